#include "Program.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "projectmanager/log/uWulLog.h"
#include "projectmanager/profile/uWulProfile.h"
#include "projectmanager/service/uWulService.h"
#include "projectmanager/sysutils/uWulDialogs.h"
#include "projectmanager/sysutils/uWulSysUtils.h"
#include "udmMain.h"
#include "ufmMain.h"
#include "uWulGuiServices.h"

namespace {

const char* const Title = "Orvex Project Manager";

// An error that escapes an event handler is shown, and the program goes on.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            wul::ShowError(Title, error.what());
        } catch (...) {
            wul::ShowError(Title, "Unknown error");
        }
        return false;
    }
};

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// A desktop session that ends (SIGTERM, SIGHUP) or Ctrl+C closes open message boxes and
// the main window, so that the profiles and the log are written.
void CloseOnSignals(QApplication& app) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char buffer[16];
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        while (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            if (QApplication::activeModalWidget() == modal) break;
        }
        if (wul::fmMain != nullptr) wul::fmMain->CloseBySession();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &action, nullptr);
}

}  // namespace

std::unique_ptr<QWidget> CreateMainWindow() { return std::make_unique<wul::TfmMain>(); }

int RunProjectManager(int argc, char** argv, const TMainWindowFactory& createMainWindow) {
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    TApplication app(argc, argv);
    QApplication::setApplicationName("orvexprojectmanager");
    QApplication::setApplicationDisplayName(Title);
    wul::TWulQtDialogs dialogs;
    wul::TWulQtFilesUi filesUi;
    wul::SetWulDialogs(&dialogs);
    wul::SetWulFilesUi(&filesUi);
    CloseOnSignals(app);

    int status = 0;
    if (wul::TWulUniqueInstance::Check()) {
        std::string failure;
        std::unique_ptr<wul::TWulLog> log;
        std::unique_ptr<wul::TWulProfile> profile;
        try {
            log = std::make_unique<wul::TWulLog>(std::filesystem::path(wul::RunningExeName()).parent_path().string());
            wul::SetWulLog(log.get());
            profile = std::make_unique<wul::TWulProfile>();
            wul::SetWulProfile(profile.get());
            // SQLite is linked with the program: there is no library file to look for.
            wul::TdmMain dataModule;
            std::unique_ptr<QWidget> main = createMainWindow();
            main->show();
            status = app.exec();
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "Unknown error";
        }
        // However the run ended: the monitor first (it reads the profile), then the
        // profile (its changes are written now), then the log.
        wul::StopConnectionStatus();
        wul::SetWulProfile(nullptr);
        profile.reset();
        wul::SetWulLog(nullptr);
        log.reset();
        wul::TWulUniqueInstance::Release();
        if (!failure.empty()) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            status = 1;
        }
    }
    wul::SetWulFilesUi(nullptr);
    wul::SetWulDialogs(nullptr);
    return status;
}
