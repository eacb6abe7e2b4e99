// The colour tuning window beside a frame on a real X server (Xvfb, through xvfb-run):
// the frame shown in palette "Hot", inverse off, grabbed from the screen
// (peerlux-color.png beside the test programs) and checked at known pixels: the star's
// peak and the sky in the view, and both ends of the palette strip.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>

#include <set>
#include <string>

#include "MainWindowRun.h"
#include "SeriesFrames.h"
#include "ViewerTestEnv.h"
#include "uKezSurvey.h"
#include "ufmImageTuningColor.h"
#include "ufmImageView.h"
#include "ufrFrameDock.h"

namespace {

using viewertest::MainWindowRun;
using viewertest::PumpUntil;

QImage Screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb At(const QImage& screen, QWidget* w, QPoint p) { return screen.pixel(w->mapToGlobal(p)) & 0xFFFFFF; }

TEST(ColorShot, HotPaletteBesideTheFrame) {
    viewertest::ViewerFolders f;
    MainWindowRun run(f);
    fmImageView->ShowDock();
    TfmImageTuningColor* c = fmImageTuningColor;
    c->ShowDock();
    c->SpeedButtonPageClick(2);
    // Side by side: the colour window to the right of the view.
    QWidget* viewFrame = fmImageView->DockFrame;
    QWidget* colourFrame = c->DockFrame;
    viewFrame->setGeometry(0, 0, 420, 360);
    colourFrame->setGeometry(430, 0, 360, 280);
    PumpUntil([] { return false; }, 200);
    ASSERT_FALSE(viewFrame->geometry().intersects(colourFrame->geometry()));
    viewertest::FrameSpec spec = viewertest::At(0, 120, 90);
    spec.stars = {{60.0, 45.0, 2.0e5, 2.5}};
    TKezFits* fits = KezSurvey->AddFits(viewertest::WriteFrame(f.Base() + "s/", "step1.fits", spec));
    fits->SetActive(true);
    PumpUntil([] { return false; }, 300);
    // Hot, inverse off, chosen in the window as a user does.
    c->ComboBoxPal->setCurrentIndex(1);
    c->ComboBoxPalSelect();
    ASSERT_FALSE(c->CheckBoxPal->isChecked());
    PumpUntil([] { return false; }, 500);
    const QImage screen = Screen();
    screen.save(QString(ORVEX_BINARY_DIR "/tests/peerlux-color.png"));

    const TFitsPalette* hot = FindFitsPalette("Hot");
    const std::set<uint32_t> hotColours(hot->Colors.begin(), hot->Colors.end());
    EXPECT_EQ(c->ComboBoxPal->currentText().toStdString(), "Hot");
    // The view: the frame's star peak (full level: white) and the sky (dark, a red tone).
    const TKezRect v = fits->GetSceneRect();
    const QPoint star(60 - v.Left, 45 - v.Top), sky(10 - v.Left, 10 - v.Top);
    const QRgb peak = At(screen, fmImageView->Image1, star);
    const QRgb background = At(screen, fmImageView->Image1, sky);
    EXPECT_EQ(peak, fits->GetBitmap()->pixel(star) & 0xFFFFFF);
    EXPECT_EQ(background, fits->GetBitmap()->pixel(sky) & 0xFFFFFF);
    EXPECT_TRUE(hotColours.count(peak)) << std::hex << peak;
    EXPECT_TRUE(hotColours.count(background)) << std::hex << background;
    EXPECT_EQ(peak, 0xFFFFFFu);
    EXPECT_EQ(qBlue(background), 0);
    EXPECT_LT(qGreen(background), qRed(background) + 1);
    // Every picture pixel on the screen is a Hot colour (the frame covers the sampled area).
    for (int dy = -20; dy <= 20; dy += 5)
        for (int dx = -30; dx <= 30; dx += 5) {
            const QRgb p = At(screen, fmImageView->Image1, star + QPoint(dx, dy));
            ASSERT_TRUE(hotColours.count(p)) << dx << "," << dy << " " << std::hex << p;
        }
    // The palette strip, direct order: black at the left, white at the right.
    QLabel* strip = c->ImagePal;
    ASSERT_TRUE(strip->isVisible());
    const int mid = strip->height() / 2;
    EXPECT_EQ(At(screen, strip, QPoint(0, mid)), hot->Colors[0]);
    EXPECT_EQ(At(screen, strip, QPoint(strip->width() - 1, mid)), hot->Colors[255]);
    const QRgb middle = At(screen, strip, QPoint(strip->width() / 2, mid));
    EXPECT_EQ(qRed(middle), 255);  // past the first third the red is full
    EXPECT_LT(qBlue(middle), 10);
}

}  // namespace
