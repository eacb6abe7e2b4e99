// The image area window in the started viewer (offscreen): the overview hidden in a low
// window, the typed centre in the three systems with its errors, a click in the overview
// moving the view, and the frame inside the red window when zoomed out.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest/QTest>

#include <cmath>
#include <string>

#include "DialogScript.h"
#include "MainWindowRun.h"
#include "SeriesFrames.h"
#include "SyntheticFrame.h"
#include "ViewerTestEnv.h"
#include "uKezSurvey.h"
#include "ufmImageArea.h"
#include "ufmImageTuningGeom.h"
#include "ufrFrameDock.h"

namespace {

using viewertest::DialogScript;
using viewertest::MainWindowRun;
using viewertest::PumpUntil;
using viewertest::ViewerFolders;

// Writes a synthetic frame with a plate, adds it to the survey and makes it active. The plate ties
// pixels to the sky, which the typed sky centres need. The survey keeps the frame; the tests just
// use the pointer.
TKezFits* PlateFrame(const ViewerFolders& f, int w = 400, int h = 300) {
    viewertest::FrameSpec spec = viewertest::At(0, w, h);
    spec.withPlate = true;
    spec.plate = orvextest::QvtPlate(150.25, 30.5, 2.0, 17.0, w, h);
    TKezFits* fits = KezSurvey->AddFits(viewertest::WriteFrame(f.Base() + "s/", "step1.fits", spec));
    fits->SetActive(true);
    // The condition is never true, so this runs the event loop for the full 100 ms and lets the
    // windows take up the new frame.
    PumpUntil([] { return false; }, 100);
    return fits;
}

// Sends real key events instead of setting the text, so what the field does with single keys, such
// as turning a comma into a point, takes part.
void Type(QLineEdit* edit, const char* text) {
    edit->clear();
    QTest::keyClicks(edit, text);
}

TEST(ImageArea, LowWindowHidesTheOverview) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageArea* a = fmImageArea;
    a->ShowDock();
    PlateFrame(f);
    // 116 and 117 lie on both sides of the limit. The later 80 and 240 show that the overview
    // hides and returns again when the height changes back.
    for (auto [h, shown] : {std::pair{116, false}, std::pair{117, true}, std::pair{80, false}, std::pair{240, true}}) {
        a->DockFrame->SetContentSize(216, h);
        const int height = h;  // clang 14 cannot capture a structured binding
        PumpUntil([&] { return a->height() == height; }, 2000);
        ASSERT_EQ(a->height(), h);
        EXPECT_EQ(a->Image1->isVisible(), shown) << h;
    }
    // The coordinate row still works.
    a->BtnDisplayCentrPoint->setChecked(true);
    Type(a->Edit1, "100");
    Type(a->Edit2, "80");
    a->SpeedButton1->click();
    // The typed 100 comes back with three decimals, which shows that the window took the value and
    // rewrote the field.
    EXPECT_EQ(a->Edit1->text().toStdString(), "100.000");
}

TEST(ImageArea, TypedCentresAndTheirErrors) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageArea* a = fmImageArea;
    a->ShowDock();
    TKezFits* fits = PlateFrame(f);
    // Pixels of the active frame; "," typed becomes ".".
    a->ComboBox1->setCurrentIndex(0);
    Type(a->Edit1, "12,5");
    Type(a->Edit2, "40");
    EXPECT_EQ(a->Edit1->text().toStdString(), "12.5");
    // Return in a field applies the centre just as a click on SpeedButton1 does.
    QTest::keyClick(a->Edit2, Qt::Key_Return);
    TKezPointD c = fits->GetViewCenter();
    EXPECT_NEAR(c.X, 12.5, 0.5);
    EXPECT_NEAR(c.Y, 40, 0.5);
    // The field shows the centre the view really took, which may differ from the typed 12.5 by up
    // to half a pixel.
    EXPECT_EQ(a->Edit1->text().toStdString(), FormatDot("%.3f", {c.X}));

    // The sky: the ends of the ranges are accepted, beyond them refused.
    a->ComboBox1->setCurrentIndex(2);
    double ra = 0, de = 0;
    // Takes the sky position of the pixel (200, 150), so that typing it must lead back to that
    // pixel.
    fits->XYToRaDe(200, 150, ra, de);
    Type(a->Edit1, FormatDot("%.6f", {ra}).c_str());
    Type(a->Edit2, FormatDot("%.6f", {de}).c_str());
    a->SpeedButton1->click();
    c = fits->GetViewCenter();
    EXPECT_NEAR(c.X, 200, 0.75);
    EXPECT_NEAR(c.Y, 150, 0.75);
    {
        // No answer is prepared, so a dialog of any kind would show up in the script's lists. The
        // block ends this script before the next one is made.
        DialogScript script;
        Type(a->Edit1, "360");
        Type(a->Edit2, "90");
        a->SpeedButton1->click();
        EXPECT_TRUE(script.unexpected.empty());
        EXPECT_TRUE(script.seen.empty());
    }
    struct Case {
        const char* e1;
        const char* e2;
        const char* message;
    };
    // The range errors cover both fields, beyond both ends for the first one. For unreadable input
    // the message ends with the text as typed, so an empty field leaves nothing after the colon.
    const Case cases[] = {{"360.5", "10", "Number out of range: [0.0 .. 360.0]"},
                          {"-0.1", "10", "Number out of range: [0.0 .. 360.0]"},
                          {"10", "-90.5", "Number out of range: [-90.0 .. +90.0]"},
                          {"abc", "10", "Can't read the number: abc"},
                          {"10", "", "Can't read the number: "}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        // Each case starts from the same centre, so the comparison below does not depend on the
        // case before.
        fits->CenterOn(200, 150);
        const TKezRect before = fits->GetSceneRect();
        DialogScript script;
        // Prepared before the click, because the error dialog is modal.
        script.Answer(mrOk);
        Type(a->Edit1, k.e1);
        Type(a->Edit2, k.e2);
        a->SpeedButton1->click();
        PumpUntil([&] { return script.Done(); }, 5000);
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_EQ(script.seen[0].text, k.message);
        // Refused input must leave the view exactly where it was, even if the other field was
        // valid.
        EXPECT_EQ(fits->GetSceneRect(), before);
        EXPECT_TRUE(script.unexpected.empty());
    }
}

TEST(ImageArea, ClickRecentresAndTheZoomedOutFrameLiesInsideTheWindow) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageArea* a = fmImageArea;
    a->ShowDock();
    a->DockFrame->SetContentSize(216, 216);
    TKezFits* fits = PlateFrame(f, 400, 300);
    // Zoomed in: the view window is smaller than the scene.
    fmImageTuningGeom->SetScale(4);
    PumpUntil([] { return false; }, 50);
    // Off the middle and at different fractions of width and height, so that a view that did not
    // move, or swapped axes, would be noticed.
    const QPoint click(a->AreaImage.width() / 3, a->AreaImage.height() / 4);
    QTest::mouseClick(a->Image1, Qt::LeftButton, Qt::NoModifier, click);
    const TKezPointD s = fits->GetSceneCenter();
    // The overview draws a scene point at (scene + offset) * scale, so the click is turned back by
    // dividing by the scale and then subtracting the offset.
    EXPECT_NEAR(s.X, click.x() / a->AreaScale - a->AreaOffsetX, 1.0);
    EXPECT_NEAR(s.Y, click.y() / a->AreaScale - a->AreaOffsetY, 1.0);

    // Zoomed out: every black pixel of the frame lies within the red window's box.
    fmImageTuningGeom->SetScale(0.1);
    PumpUntil([] { return false; }, 50);
    const TKezRect v = fits->GetSceneRect();
    const TKezRect r = fits->GetSceneRegion();
    // Confirms that the view now reaches beyond the frame's right edge; otherwise the check below
    // would not test the zoomed out case.
    ASSERT_GT(v.Right, r.Right);
    const QImage& img = a->AreaImage;
    // The box starts empty, with the minimum at the image size and the maximum at -1. If no red
    // pixel is found, the first black one fails the test.
    int minRx = img.width(), minRy = img.height(), maxRx = -1, maxRy = -1, black = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // The mask drops the alpha byte, so that only the colour is compared.
            const QRgb p = img.pixel(x, y) & 0xFFFFFF;
            if (p == 0xFF0000) {
                minRx = std::min(minRx, x), maxRx = std::max(maxRx, x);
                minRy = std::min(minRy, y), maxRy = std::max(maxRy, y);
            }
        }
    // A second pass, because the red box is known only when the whole image has been read. The
    // outermost rows and columns of the image are left out.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 1; x < img.width() - 1; ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == 0 && y > 0 && y < img.height() - 1) {
                ++black;
                ASSERT_TRUE(x > minRx && x < maxRx && y > minRy && y < maxRy) << x << "," << y;
            }
    // Without black pixels the loop above would have checked nothing.
    EXPECT_GT(black, 4);
}

}  // namespace
