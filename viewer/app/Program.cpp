#include "Program.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include "uKezApplication.h"
#include "uKezGlobals.h"
#include "udmIcon.h"
#include "ufmMain.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// A session that ends (SIGTERM, SIGHUP) or Ctrl+C closes the viewer's windows as the user
// would, so the run folder is removed and the settings are written.
void CloseOnSignals(QApplication& app) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char buf[16];
        while (::read(signalPipe[0], buf, sizeof buf) > 0) {
        }
        if (fmMain)
            fmMain->CloseBySession();
        else
            QApplication::closeAllWindows();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace

int RunPeerlux(int argc, char** argv) {
    TKezApplication app(argc, argv);
    CloseOnSignals(app);
    if (!CreateGlobalObjects()) return 1;
    QApplication::setApplicationDisplayName(QString());
    int status = 0;
    {
        // The icons first: the main window's actions take theirs when it is made.
        dmIcon = new TdmIcon(&app);
        auto main = std::make_unique<TfmMain>();
        main->show();
        status = app.exec();
        main.reset();
        delete dmIcon;
        dmIcon = nullptr;
    }
    FreeGlobalObjects();
    return status;
}
