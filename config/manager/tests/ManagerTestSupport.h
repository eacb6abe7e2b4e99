#pragma once
// A temporary program folder for the editor window ("orvex/default" with the shipped
// schema and default configurations, an empty "orvex/conf"), a recorder that reads and
// answers the window's message boxes, and lookups of the window's parts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "EditorMessageBox.h"
#include "Manager.h"
#include "ParamSimple.h"
#include "ParamTitle.h"
#include "ParamsArea.h"
#include "ParamsTree.h"
#include "ParamsWidget.h"
#include "TempDir.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace managertest {

namespace fs = std::filesystem;

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

struct ProgramFolder {
    orvextest::TempDir dir;
    std::string defaults = dir.file("orvex/default");
    std::string conf = dir.file("orvex/conf");

    ProgramFolder() {
        fs::create_directories(defaults);
        fs::create_directories(conf);
        for (const auto& e : fs::directory_iterator(ORVEX_SOURCE_DIR "/config/schema"))
            fs::copy_file(e.path(), defaults + "/" + e.path().filename().string());
    }
    std::string Default(const std::string& service) const { return defaults + "/" + service + "-default.conf"; }
    std::string Xsd() const { return defaults + "/schema-userconf.xsd"; }
};

// Records every box; answers from a queue, then with Ok (or No for a question).
struct Boxes {
    std::vector<EditorMessage> seen;
    std::deque<QMessageBox::StandardButton> answers;
    EditorMessageBox previous;

    Boxes() {
        previous = setEditorMessageBox([this](QWidget*, const EditorMessage& m) {
            seen.push_back(m);
            if (!answers.empty()) {
                const QMessageBox::StandardButton a = answers.front();
                answers.pop_front();
                return a;
            }
            return (m.buttons & QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::No;
        });
    }
    ~Boxes() { setEditorMessageBox(previous); }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
};

// A modal dialog that no handler answers (one the behaviour under test should not have
// opened) is reported and rejected, so that a fault fails the test instead of hanging it.
// Handlers answer within milliseconds; a dialog still up after three checks 200 ms
// apart has none.
class UnexpectedDialogs {
public:
    UnexpectedDialogs() {
        timer.setInterval(200);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal != last) {
                last = modal;
                ticks = 0;
                return;
            }
            if (++ticks < 3) return;
            ADD_FAILURE() << "unexpected dialog \"" << modal->windowTitle().toStdString() << "\"";
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            else modal->close();
            last = nullptr;
            ticks = 0;
        });
        timer.start();
    }

private:
    QTimer timer;
    QPointer<QWidget> last;
    int ticks = 0;
};

// A window started in the program folder with the given arguments after the program.
inline std::unique_ptr<Manager> Start(const ProgramFolder& folder, const QStringList& args = {}) {
    const QString dir = Q(folder.dir.str());
    const ManagerStartupSource previous = setManagerStartupSource([dir, args] {
        return ManagerStartup{dir, QStringList{dir + "/orvexconfigmanager"} + args};
    });
    auto window = std::make_unique<Manager>();
    setManagerStartupSource(previous);
    return window;
}

inline QAction* Action(const QWidget* window, const QString& text) {
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == text) return a;
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
}

inline QString Info(const QMainWindow* window) {
    const QList<QLabel*> labels = window->statusBar()->findChildren<QLabel*>();
    return labels.isEmpty() ? QString("<no info line>") : labels.front()->text();
}

inline ParamsTree* Tree(const QWidget* window) { return window->findChild<ParamsTree*>(); }
inline ParamsWidget* Pages(const QWidget* window) { return window->findChild<ParamsWidget*>(); }
inline QString TitleLine(const QWidget* window) { return window->findChild<ParamTitle*>()->text(); }

// The tree item with the given text, anywhere in the tree.
inline QModelIndex Item(const QWidget* window, const QString& text) {
    auto* model = qobject_cast<QStandardItemModel*>(Tree(window)->model());
    if (model) {
        const QList<QStandardItem*> found = model->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        if (!found.isEmpty()) return found.front()->index();
    }
    ADD_FAILURE() << "no tree item " << text.toStdString();
    return {};
}

// The row with the given title on the page on show.
inline ParamSimple* Row(const QWidget* window, const QString& title) {
    auto* page = qobject_cast<ParamsArea*>(Pages(window)->currentWidget());
    if (page)
        for (ParamSimple* row : page->getParamSimples())
            if (row->toolTip() == title) return row;
    ADD_FAILURE() << "no row " << title.toStdString() << " on the page on show";
    return nullptr;
}

inline QString Caption(const std::string& path, bool unsaved = false) {
    return Q(path) + (unsaved ? "*" : "") + " - Orvex Config Manager";
}

}  // namespace managertest
