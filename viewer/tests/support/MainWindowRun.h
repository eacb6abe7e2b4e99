#pragma once
// The viewer in the test's own process: the global objects for a program folder of the
// test (ViewerFolders), the icons and the main window, shown offscreen and started (the
// splash shortened).
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <functional>
#include <thread>

#include "ViewerQtApp.h"
#include "ViewerTestEnv.h"
#include "uKezGlobals.h"
#include "uKezLanguage.h"
#include "udmIcon.h"
#include "ufmMain.h"

namespace viewertest {

// Lets GUI events run until done() holds or the limit passes; whether it held.
inline bool PumpUntil(const std::function<bool()>& done, int limitMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class MainWindowRun {
public:
    explicit MainWindowRun(const ViewerFolders& f, bool start = true, int splashMs = 100) {
        EnsureQtApp();
        made_ = CreateGlobalObjects(f.Exe());
        EXPECT_TRUE(made_);
        dmIcon = new TdmIcon();
        TfmMain::SplashTime = splashMs;
        main = new TfmMain();
        main->show();
        if (start) {
            EXPECT_TRUE(PumpUntil([this] { return main->Started(); }));
        }
    }
    ~MainWindowRun() { End(); }
    MainWindowRun(const MainWindowRun&) = delete;
    MainWindowRun& operator=(const MainWindowRun&) = delete;

    // Ends as a closed viewer does: the window hides (tool settings saved, tool windows
    // freed), is destroyed (its own place saved), and the global objects are freed (the
    // profile writes its flags).
    void End() {
        if (main) {
            main->hide();
            delete main;
            main = nullptr;
        }
        delete dmIcon;
        dmIcon = nullptr;
        if (made_) FreeGlobalObjects();
        made_ = false;
        RestoreBuiltInTexts();
    }

    TfmMain* main = nullptr;

private:
    bool made_ = false;
};

}  // namespace viewertest
