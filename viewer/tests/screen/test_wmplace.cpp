// "Position by default" under a window manager (openbox, started by the test on the Xvfb
// server of xvfb-run; scripts/setup installs it). The manager maximises the window
// after the command has returned, so the tool windows must be placed by the size the
// window takes then: the managers along both sides and the image view in the middle of
// the final docking area, not of the un-maximised one.
#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <string>

#include "MainWindowRun.h"
#include "ViewerTestEnv.h"
#include "uKezDockBounds.h"
#include "ufmImageView.h"
#include "ufmManagerObjects.h"
#include "ufmManagerSurvey.h"
#include "ufrFrameDock.h"

namespace {

using viewertest::MainWindowRun;
using viewertest::PumpUntil;

void Settle(int ms) { PumpUntil([] { return false; }, ms); }

std::string Text(const TDockRect& r) {
    return "(" + std::to_string(r.Left) + ", " + std::to_string(r.Top) + ", " + std::to_string(r.Right) + ", " +
           std::to_string(r.Bottom) + ")";
}

TEST(WindowManager, DefaultPositionsFollowTheMaximisedWindow) {
    viewertest::EnsureQtApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const QString openbox = QStandardPaths::findExecutable("openbox");
    ASSERT_FALSE(openbox.isEmpty()) << "no window manager: openbox is not installed (scripts/setup installs it)";
    QProcess wm;
    wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    wm.start(openbox, {"--sm-disable"});
    ASSERT_TRUE(wm.waitForStarted(10000)) << "openbox did not start";
    // The process runs before the manager has taken the screen, and a window mapped in
    // its first tenth of a second or so is never framed (the main window was not, on a
    // loaded machine): a small one is shown, anew and given longer each time, until the
    // manager frames it.
    bool managing = false;
    for (int wait = 250; wait <= 16000 && !managing; wait *= 2) {
        QWidget probe;
        probe.setGeometry(20, 20, 60, 40);
        probe.show();
        managing = PumpUntil([&] { return probe.frameGeometry().top() < probe.geometry().top(); }, wait);
    }
    ASSERT_TRUE(managing) << "openbox framed no window";

    viewertest::ViewerFolders f;
    MainWindowRun run(f);
    TfmMain* main = run.main;
    // Framed by the manager: its title bar lies outside the window's own geometry.
    ASSERT_TRUE(PumpUntil([&] { return main->frameGeometry().top() < main->geometry().top(); }, 30000))
        << "openbox did not take the window";
    main->showNormal();
    main->setGeometry(200, 150, 800, 600);
    ASSERT_TRUE(PumpUntil([&] { return !main->isMaximized() && main->DockArea->width() < 900; }, 30000))
        << "the window was not made smaller";
    Settle(500);
    const int before = main->DockArea->width();

    main->anWinPosDefault->trigger();
    ASSERT_TRUE(PumpUntil([&] { return main->isMaximized() && main->DockArea->width() > before + 100; }, 30000))
        << "the window was not maximised";
    // Any later adjustment of the manager (frame extents) comes within this.
    Settle(1000);

    const int r = main->DockArea->width(), b = main->DockArea->height();
    struct Expected {
        const char* name;
        TfmFormDock* form;
        TDockRect bounds;
    };
    const Expected expected[] = {
        {"survey manager", fmManagerSurvey, {0, 0, 380, b}},
        {"object manager", fmManagerObjects, {r - 380, 0, r, b}},
        {"image view", fmImageView, TDockRect::Bounds((r - 400) / 2, (b - 400) / 2, 400, 400)},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(e.form && e.form->DockFrame);
        EXPECT_TRUE(e.form->DockFrame->IsShowing());
        EXPECT_EQ(Text(e.form->DockFrame->Bounds()), Text(e.bounds))
            << "in a docking area of " << r << " x " << b << " (" << before << " wide before)";
    }

    run.End();
    wm.terminate();
    wm.waitForFinished(10000);
}

}  // namespace
