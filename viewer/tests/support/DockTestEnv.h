#pragma once
// Helpers of the dock and main-window tests: mouse events sent straight to a widget, a
// plain tool window, and fake outside programs first on the program path.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "TempDir.h"
#include "ViewerTestEnv.h"
#include "uKezLanguage.h"
#include "ufmFormDock.h"

namespace viewertest {

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void Press(QWidget* w, QPoint pos) { SendMouse(w, QEvent::MouseButtonPress, pos); }
inline void Move(QWidget* w, QPoint pos) { SendMouse(w, QEvent::MouseMove, pos); }
inline void Release(QWidget* w, QPoint pos) { SendMouse(w, QEvent::MouseButtonRelease, pos); }

// A tool window that counts its text refreshes and may refuse to close.
class TestForm : public TfmFormDock {
public:
    TestForm() { setObjectName("fmTest"); }
    void UpdateLanguage() override {
        ++Updates;
        SetCaption(rsfmprofilecaption + " " + Name());
        TfmFormDock::UpdateLanguage();
    }
    bool CloseQuery() override { return !Refuse; }
    int Updates = 0;
    bool Refuse = false;
};

// Writes an executable shell script.
inline void WriteScript(const std::string& path, const std::string& body) {
    orvextest::WriteAll(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// A folder of fake programs placed first on PATH for the life of the object.
class FakeBin {
public:
    FakeBin() {
        const char* path = std::getenv("PATH");
        env.Set("PATH", dir.str() + (path ? ":" + std::string(path) : std::string()));
    }
    std::string Add(const std::string& name, const std::string& body) {
        WriteScript(dir.file(name), body);
        return dir.file(name);
    }
    // Only the fake programs, nothing else, on PATH.
    void Alone() { env.Set("PATH", dir.str()); }
    orvextest::TempDir dir;
    ScopedEnv env;
};

}  // namespace viewertest
