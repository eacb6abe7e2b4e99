// The main window on a real X server (Xvfb, through xvfb-run): the splash, then the window
// with its three default tool windows after the 3 s splash. The pictures the server shows
// are grabbed from its screen, kept beside the test programs (peerlux-splash.png,
// peerlux-main.png) and compared with what the widgets paint.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <string>

#include "MainWindowRun.h"
#include "ViewerTestEnv.h"
#include "ufmAbout.h"
#include "ufmImageView.h"
#include "ufmManagerObjects.h"
#include "ufmManagerSurvey.h"
#include "ufrFrameDock.h"
#include "ufrProgress.h"

namespace {

using viewertest::MainWindowRun;
using viewertest::PumpUntil;

const std::string kShots = ORVEX_BINARY_DIR "/tests/";

QImage Screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// What the server shows at a widget's place, against what the widget paints (part: a
// rectangle of the widget, all of it when empty).
bool ShownAsPainted(const QImage& screen, QWidget* w, QRect part = QRect()) {
    if (part.isEmpty()) part = w->rect();
    const QImage painted = w->grab(part).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = screen.copy(QRect(w->mapToGlobal(part.topLeft()), part.size()));
    return painted.size() == shown.size() && painted == shown;
}

TEST(Screenshot, SplashThenTheThreeDefaultWindows) {
    viewertest::EnsureQtApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    viewertest::ViewerFolders f;
    MainWindowRun run(f, false, 3000);
    TfmMain* main = run.main;
    bool splashShown = false;
    QTimer look;
    look.setSingleShot(true);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QPointer<TfrProgress> panel = main->DockArea->findChild<TfrProgress*>();
        TfmAbout* about = panel ? panel->findChild<TfmAbout*>() : nullptr;
        if (!about) return;
        const QImage screen = Screen();
        screen.copy(main->frameGeometry()).save(QString::fromStdString(kShots + "peerlux-splash.png"));
        // The picture and the text; the running bar changes between two grabs.
        splashShown = ShownAsPainted(screen, about->Image1) && ShownAsPainted(screen, about->Label1);
    });
    look.start(1500);
    ASSERT_TRUE(PumpUntil([&] { return main->Started(); }));
    EXPECT_TRUE(splashShown);
    ASSERT_TRUE(fmImageView->DockFrame->IsShowing());
    // Give the server time to show the last paint.
    PumpUntil([] { return false; }, 500);
    const QImage screen = Screen();
    screen.copy(main->frameGeometry()).save(QString::fromStdString(kShots + "peerlux-main.png"));
    EXPECT_EQ(main->DockArea->findChild<TfrProgress*>(), nullptr);
    // The image view lies on top; of the two managers their caption bars show at the left.
    EXPECT_TRUE(ShownAsPainted(screen, fmImageView->DockFrame));
    EXPECT_TRUE(ShownAsPainted(screen, fmManagerSurvey->DockFrame, QRect(0, 0, 150, 28)));
    EXPECT_TRUE(ShownAsPainted(screen, fmManagerObjects->DockFrame, QRect(0, 0, 150, 28)));
    EXPECT_TRUE(ShownAsPainted(screen, main->MainMenu1));
}

}  // namespace
