#pragma once
// A temporary program folder for the editor window ("orvex/default" with the shipped
// schema and default configurations, an empty "orvex/conf"), a recorder that reads and
// answers the window's message boxes, a guard against dialogs nobody answers, lookups of
// the window's parts, and the fixture the window tests share.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <memory>
#include <ostream>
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
#include "WidgetTestApp.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace managertest {

namespace fs = std::filesystem;

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

inline const QString kTitle = "Orvex Config Manager";
// The schema's supported versions.
inline const std::string kLatest = "1.1.230724";
inline const std::string kOlder = "1.0.230601";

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
    return Q(path) + (unsaved ? "*" : "") + " - " + kTitle;
}

inline int Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Valid by the command-line tool and, independently, by xmllint.
inline void ExpectValid(const ProgramFolder& folder, const std::string& file) {
    EXPECT_EQ(Run(ORVEX_BINARY_DIR "/bin/orvexconfigcli",
                  {"--validate", "-xsd", Q(folder.Xsd()), "-xml", Q(file)}),
              0)
        << file;
    EXPECT_EQ(Run("xmllint", {"--noout", "--schema", Q(folder.Xsd()), Q(file)}), 0) << file;
}

inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t p = text.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) text.replace(p, from.size(), to);
    return text;
}

// The next modal dialog must be a file dialog: its caption is recorded, then it is
// given `path` and accepted, or cancelled when `path` is empty.
inline void AnswerFileDialog(QStringList* captions, const std::string& path, QString* startDir = nullptr) {
    editortest::OnNextModal([=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            ADD_FAILURE() << "a modal widget that is not a file dialog";
            modal->close();
            return;
        }
        captions->append(dialog->windowTitle());
        if (startDir) *startDir = dialog->directory().absolutePath();
        if (path.empty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(Q(path));
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Runs the application's loop, fires `action` from inside it and reports the loop's
// result: what Quit gives, or -5 when the loop was still running well after the action.
inline int LoopResultAfter(QAction* action) {
    QTimer late;
    late.setSingleShot(true);
    QObject::connect(&late, &QTimer::timeout, [] { QCoreApplication::exit(-5); });
    QTimer::singleShot(0, [&] {
        action->trigger();
        late.start(200);
    });
    return QApplication::exec();
}

struct ManagerTest : ::testing::Test {
    ProgramFolder folder;
    Boxes boxes;
    UnexpectedDialogs unexpected;
    QStringList dialogs;

    std::string Conf(const std::string& name) const { return folder.conf + "/" + name; }
    std::string CopyDefault(const std::string& service, const std::string& name) {
        orvextest::WriteAll(Conf(name), orvextest::ReadAll(folder.Default(service)));
        return Conf(name);
    }
    void Open(Manager& w, const std::string& path) {
        AnswerFileDialog(&dialogs, path);
        Action(&w, "&Open")->trigger();
    }
    // Edits the pixel width on the "Basic settings" page.
    void EditPixelWidth(Manager& w, double value) {
        Tree(&w)->selectItem(Item(&w, "Basic settings"));
        ParamSimple* row = Row(&w, "Pixel width");
        ASSERT_NE(row, nullptr);
        row->findChild<QDoubleSpinBox*>()->setValue(value);
    }
};

}  // namespace managertest
