// The user marks over a frame on a real X server (Xvfb, through xvfb-run), in developer
// mode: an overlay with one mark of each of the six kinds and a mark too small to be a
// figure, grabbed from the screen (peerlux-marks.png beside the test programs) and checked
// at the marks' pixels; with no kind chosen nothing is drawn.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>

#include <cmath>
#include <filesystem>
#include <string>

#include "MainWindowRun.h"
#include "SeriesFrames.h"
#include "TempDir.h"
#include "ViewerTestEnv.h"
#include "uKezObjects.h"
#include "uKezSurvey.h"
#include "ufmImageView.h"
#include "ufrFrameDock.h"

namespace {

using viewertest::MainWindowRun;
using viewertest::PumpUntil;

QImage Screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

struct Mark {
    const char* kind;
    double x, y;
    int size;
    const char* hex;
    QRgb colour;
    // Pixels of the figure relative to its centre, h the half-size.
    std::vector<QPoint> on;
};

TEST(MarksShot, SixKindsInTheirColoursAndNoneWithAnEmptyEnsemble) {
    viewertest::ViewerFolders f;
    std::filesystem::create_directories(f.Cfg() + "peerlux");
    orvextest::WriteAll(f.Ini(), "[TKezProfile]\nDevMode=1\n");
    MainWindowRun run(f);
    ASSERT_NE(KezObjects, nullptr);
    ASSERT_NE(KezObjects->VariantUsr, nullptr) << "developer mode";
    fmImageView->ShowDock();
    fmImageView->DockFrame->setGeometry(0, 0, 420, 360);
    PumpUntil([] { return false; }, 200);
    viewertest::FrameSpec spec = viewertest::At(0, 120, 90);
    const std::string folder = f.Base() + "s/";
    TKezFits* fits = KezSurvey->AddFits(viewertest::WriteFrame(folder, "step1.fits", spec));
    fits->SetActive(true);
    PumpUntil([] { return false; }, 300);

    const int h = 7;
    const std::vector<Mark> marks = {
        {"Square", 20, 20, 14, "FF0000", qRgb(255, 0, 0), {{-h, -h}, {h, h}, {h, -h}, {0, -h}}},
        {"Circle", 50, 20, 14, "00FF00", qRgb(0, 255, 0), {{-h, 0}, {h, 0}, {0, -h}, {0, h}}},
        {"Triangle", 80, 20, 14, "0000FF", qRgb(0, 0, 255), {{0, -h}, {-h, h}, {h, h}, {0, h}}},
        {"Cross", 20, 60, 14, "FF00FF", qRgb(255, 0, 255), {{0, 0}, {0, -h}, {-h, 0}, {h, 0}}},
        {"Crossbuck", 50, 60, 14, "00FFFF", qRgb(0, 255, 255), {{0, 0}, {-h, -h}, {h, h}, {h, -h}}},
        {"Pixel", 80, 60, 14, "FFFF00", qRgb(255, 255, 0), {{0, 0}}},
        // Size 3: half-size 1, below 2, so one pixel whatever the kind.
        {"Square", 100, 75, 3, "FF8000", qRgb(255, 128, 0), {{0, 0}}}};
    std::string text = "KezName\tKezX\tKezY\tKezDraw\tKezKind\tKezSize\tKezColor\tKezText\n";
    for (const Mark& m : marks)
        text += "step1.fits\t" + std::to_string(m.x) + "\t" + std::to_string(m.y) + "\t1\t" + m.kind + "\t" +
                std::to_string(m.size) + "\t" + m.hex + "\t\n";
    orvextest::WriteAll(folder + "marks.toc", text);
    KezObjects->VariantUsr->Open(folder + "marks.toc");
    ASSERT_EQ(KezObjects->VariantUsr->State, lsOpen);
    KezObjects->Redraw();
    PumpUntil([] { return false; }, 500);
    const QImage screen = Screen();
    screen.save(QString(ORVEX_BINARY_DIR "/tests/peerlux-marks.png"));

    // A frame pixel on the screen, as the list maps it to the display image.
    const TKezFitsViewState view = fits->GetViewState();
    ASSERT_DOUBLE_EQ(view.Scale, 1.0);
    const auto onScreen = [&](double x, double y) {
        double sx = 0, sy = 0;
        fits->Geometry.FrameToScene(x, y, sx, sy);
        const QPoint p(static_cast<int>(std::floor(sx)) - view.SceneX, static_cast<int>(std::floor(sy)) - view.SceneY);
        return fmImageView->Image1->mapToGlobal(p);
    };
    for (const Mark& m : marks) {
        SCOPED_TRACE(std::string(m.kind) + " " + m.hex);
        const QPoint c = onScreen(m.x, m.y);
        for (const QPoint& d : m.on) EXPECT_EQ(screen.pixel(c + d) & 0xFFFFFF, m.colour & 0xFFFFFF) << d.x() << "," << d.y();
        // Nothing of that colour a little way off the figure.
        EXPECT_NE(screen.pixel(c + QPoint(h + 3, h + 3)) & 0xFFFFFF, m.colour & 0xFFFFFF);
    }
    // The small mark is one pixel: none of its neighbours has its colour.
    const QPoint tiny = onScreen(100, 75);
    for (const QPoint& d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1), QPoint(-1, -1), QPoint(1, 1)})
        EXPECT_NE(screen.pixel(tiny + d) & 0xFFFFFF, 0xFF8000u);

    // No kind chosen: no mark on the screen.
    KezObjects->VariantUsr->SetDrawEnsemble(0);
    PumpUntil([] { return false; }, 500);
    const QImage plain = Screen();
    for (const Mark& m : marks) {
        SCOPED_TRACE(std::string("ensemble 0: ") + m.kind);
        const QPoint c = onScreen(m.x, m.y);
        for (const QPoint& d : m.on) EXPECT_NE(plain.pixel(c + d) & 0xFFFFFF, m.colour & 0xFFFFFF);
    }
}

}  // namespace
