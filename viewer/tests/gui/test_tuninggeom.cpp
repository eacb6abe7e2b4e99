// The geometry window in the started viewer (offscreen): the scale and rotation edits and
// buttons with their limits, the flips, the view centre kept through changes, the
// geometry carried to the next active frame, the scale text shown by the image view, and
// stored values brought into their ranges.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "MainWindowRun.h"
#include "SeriesFrames.h"
#include "ViewerTestEnv.h"
#include "uKezSurvey.h"
#include "ufmImageTuningGeom.h"
#include "ufmImageView.h"

namespace {

using viewertest::MainWindowRun;
using viewertest::PumpUntil;
using viewertest::ViewerFolders;

// Enters text as a user would: clear() empties the edit from code, then the characters arrive as
// key presses, so whatever the edit refuses from the keyboard is refused here too. Return commits
// the entry. With an empty text no character is sent, and Return alone commits the empty edit.
void Type(QLineEdit* edit, const char* text) {
    edit->clear();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

// A frame of a series of its own, active and shown (the view centred on it).
TKezFits* ShowFrame(const ViewerFolders& f, const std::string& series, int width = 400, int height = 300) {
    const std::string path = viewertest::WriteFrame(f.Base() + series + "/", "step1.fits", viewertest::At(0, width, height));
    TKezFits* fits = KezSurvey->AddFits(path);
    // Activation is what ties the frame to the geometry window. The pump after it waits on a
    // condition that is never true, so it runs events for its whole limit instead of stopping
    // early.
    fits->SetActive(true);
    // The view centres itself once the activation's events are done.
    PumpUntil([] { return false; }, 100);
    return fits;
}

TEST(TuningGeom, EditsAndButtonsKeepTheirLimits) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageTuningGeom* g = fmImageTuningGeom;
    struct Case {
        const char* name;
        std::function<void()> before;
        std::function<void()> act;
        double scale;
        double rotation;
    };
    // The rows run in order on one window and lean on each other. A row that sets just the scale
    // expects the rotation 0 it found, and the three last rows expect the scale 1 that "clockwise
    // at 355" set. One step there goes 355 + 5 = 360, which wraps to 0; a step back from 0 gives
    // 355, and a typed 450 becomes 450 - 360 = 90. Inserting or moving a row can therefore break
    // its successors.
    const Case cases[] = {
        {"999 typed", [&] { g->SetScale(1); }, [&] { Type(g->EditScl, "999"); }, 9.99, 0},
        {"zoom out at 0.1", [&] { g->SetScale(0.1); }, [&] { g->BtnSclDec->click(); }, 0.1, 0},
        {"zoom in at 9.95", [&] { g->SetScale(9.95); }, [&] { g->BtnSclInc->click(); }, 9.99, 0},
        {"min", [&] { g->SetScale(3); }, [&] { g->BtnSclMin->click(); }, 0.1, 0},
        {"max", [&] { g->SetScale(3); }, [&] { g->BtnSclMax->click(); }, 9.99, 0},
        {"600%", [&] { g->SetScale(3); }, [&] { g->BtnScl600->click(); }, 6, 0},
        {"letters are dropped", [&] { g->SetScale(1.5); }, [&] {
             // The keys a and b never enter the edit, so 2 and 0 remain and Return commits 20
             // percent, a scale of 0.2.
             g->EditScl->clear();
             QTest::keyClicks(g->EditScl, "2a0b");
             QTest::keyClick(g->EditScl, Qt::Key_Return);
         }, 0.2, 0},
        {"an empty scale edit keeps the scale", [&] { g->SetScale(1.5); }, [&] { Type(g->EditScl, ""); }, 1.5, 0},
        {"clockwise at 355", [&] { g->SetScale(1); g->SetRotation(355); }, [&] { g->BtnRotInc->click(); }, 1, 0},
        {"counter-clockwise at 0", [&] { g->SetRotation(0); }, [&] { g->BtnRotDec->click(); }, 1, 355},
        {"450 typed", [&] { g->SetRotation(10); }, [&] { Type(g->EditRot, "450"); }, 1, 90},
        {"270 button", [&] { g->SetRotation(10); }, [&] { g->BtnRot270->click(); }, 1, 270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        c.act();
        EXPECT_NEAR(g->Scl, c.scale, 1e-9);
        EXPECT_NEAR(g->Rot, c.rotation, 1e-9);
        // The edit shows the scale as a whole percentage, so 9.99 must read 999. lround covers a
        // product a hair below the whole number, which a plain cast would cut to one less.
        EXPECT_EQ(Text(g->EditScl), std::to_string(std::lround(c.scale * 100)));
        EXPECT_EQ(Text(g->EditRot), std::to_string(std::lround(c.rotation)));
    }
}

// A vertical flip turns the rotation into its negative, brought back into the circle, and toggles
// the Y mirror: 30 becomes 360 - 30 = 330, and a second flip gives 30 and an unmirrored Y again.
TEST(TuningGeom, FlipVerticalNegatesTheRotationAndMirrorsY) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageTuningGeom* g = fmImageTuningGeom;
    g->ShowDock();
    g->SetMirror(false, false);
    g->SetRotation(30);
    g->BtnMirrVert->click();
    EXPECT_DOUBLE_EQ(g->Rot, 330);
    EXPECT_FALSE(g->MirX);
    EXPECT_TRUE(g->MirY);
    EXPECT_TRUE(g->BtnMirTyFx->isChecked());
    // The bytes C2 B0 are the degree sign in UTF-8. The label puts Y before X and marks a mirrored
    // axis with a minus. Its 100% depends on the window starting at scale 1, as this test sets no
    // scale.
    EXPECT_EQ(g->LabelRes->text().toStdString(), "[100%]  [330\xC2\xB0]  [-Y+X]");
    g->BtnMirrVert->click();
    EXPECT_DOUBLE_EQ(g->Rot, 30);
    EXPECT_FALSE(g->MirY);
    EXPECT_TRUE(g->BtnMirFyFx->isChecked());
    EXPECT_EQ(g->LabelRes->text().toStdString(), "[100%]  [30\xC2\xB0]  [+Y+X]");
    // Flip horizontal at 0: the rotation stays 0 and X is mirrored.
    g->SetRotation(0);
    g->BtnMirrHoriz->click();
    EXPECT_DOUBLE_EQ(g->Rot, 0);
    EXPECT_TRUE(g->MirX);
    EXPECT_TRUE(g->BtnMirFyTx->isChecked());
}

TEST(TuningGeom, ChangesKeepTheFramePixelAtTheViewCentre) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageTuningGeom* g = fmImageTuningGeom;
    TKezFits* fits = ShowFrame(f, "s1");
    ASSERT_EQ(g->Fits, fits);
    // Off the frame's centre, so that a change about the wrong point shows.
    fits->CenterOn(101.3, 77.8);
    // The changes build on each other, and the reset has to stay last for the checks after the
    // loop. Before it, the rotation 17 with both axes mirrored is flipped vertically, which leaves
    // 343 with X alone mirrored, so the reset has something to undo in the scale, the rotation and
    // a flip.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"scale 2.5", [&] { g->SetScale(2.5); }},
        {"zoom in", [&] { g->BtnSclInc->click(); }},
        {"rotation 90", [&] { g->BtnRot090->click(); }},
        {"rotation 17 typed", [&] { Type(g->EditRot, "17"); }},
        {"mirror X and Y", [&] { g->BtnMirTyTx->click(); }},
        {"flip vertical", [&] { g->BtnMirrVert->click(); }},
        {"default: all", [&] { g->BtnDefaultItemClick(20); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Read anew before each change, so the half pixel of rounding is allowed per change and
        // does not add up over the list.
        const TKezPointD before = fits->GetViewCenter();
        change();
        const TKezPointD after = fits->GetViewCenter();
        // The scene origin is whole: half a scene pixel, at scale 1 or more.
        EXPECT_NEAR(after.X, before.X, 0.5);
        EXPECT_NEAR(after.Y, before.Y, 0.5);
    }
    EXPECT_DOUBLE_EQ(fits->GetScale(), 1);
    EXPECT_DOUBLE_EQ(fits->GetRotation(), 0);
    EXPECT_FALSE(fits->GetFlipX() || fits->GetFlipY());
}

TEST(TuningGeom, GeometrySetWithoutAFrameGoesToTheNextFrame) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageTuningGeom* g = fmImageTuningGeom;
    // With no frame the window itself has to hold the values that the buttons set; the frame shown
    // below must then take them over on activation.
    ASSERT_EQ(g->Fits, nullptr);
    g->BtnScl200->click();
    g->BtnRot180->click();
    g->BtnMirFyTx->click();
    TKezFits* fits = ShowFrame(f, "s1");
    EXPECT_DOUBLE_EQ(fits->GetScale(), 2);
    EXPECT_DOUBLE_EQ(fits->GetRotation(), 180);
    EXPECT_TRUE(fits->GetFlipX());
    EXPECT_FALSE(fits->GetFlipY());
    EXPECT_EQ(Text(g->EditScl), "200");
    EXPECT_EQ(Text(fmImageView->EditScl), "200");
    // The leaving frame hands its geometry back, and the next one takes it.
    g->SetScale(3);
    fits->SetActive(false);
    EXPECT_EQ(g->Fits, nullptr);
    EXPECT_DOUBLE_EQ(g->Scl, 3);
    const std::string other = viewertest::WriteFrame(f.Base() + "s1/", "step2.fits", viewertest::At(10, 400, 300));
    TKezFits* next = KezSurvey->AddFits(other);
    next->SetActive(true);
    // Read straight after SetActive, with no events pumped in between, so the geometry must reach
    // the frame within that call. The rotation 180 has come through the first frame unchanged.
    EXPECT_DOUBLE_EQ(next->GetScale(), 3);
    EXPECT_DOUBLE_EQ(next->GetRotation(), 180);
}

TEST(TuningGeom, EveryScaleReachesTheImageViewsEdit) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageTuningGeom* g = fmImageTuningGeom;
    TfmImageView* v = fmImageView;
    for (bool withFrame : {false, true}) {
        SCOPED_TRACE(withFrame ? "with a frame" : "without a frame");
        if (withFrame) ShowFrame(f, "s1");
        g->SetScale(1);
        // Each way starts from the scale the one before it left, so the order is part of the test:
        // 150 goes to 160 by the wheel and back to 150, then the view's button steps to 160 again.
        // The scale is set to 1 ahead of the list, so both passes begin alike.
        const std::pair<const char*, std::function<void()>> ways[] = {
            {"400% button", [&] { g->BtnScl400->click(); }},
            {"typed in the window", [&] { Type(g->EditScl, "150"); }},
            {"wheel up", [&] {
                 // An angle delta of 120 is one notch of a common mouse wheel in Qt. sendEvent
                 // delivers before it returns, so the event can live on the stack.
                 QWheelEvent up(QPointF(10, 10), QPointF(v->Image1->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, 120),
                                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                 QApplication::sendEvent(v->Image1, &up);
             }},
            {"wheel down", [&] {
                 QWheelEvent down(QPointF(10, 10), QPointF(v->Image1->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, -120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                 QApplication::sendEvent(v->Image1, &down);
             }},
            {"view's zoom in", [&] { v->BtnSclInc->click(); }},
            {"view's 100%", [&] { v->BtnSclOne->trigger(); }},
            {"typed in the view", [&] { Type(v->EditScl, "250"); }},
        };
        // Matched to the ways by position; a way added above needs its text here, or the index
        // runs past the end.
        const char* expected[] = {"400", "150", "160", "150", "160", "100", "250"};
        int i = 0;
        for (const auto& [name, way] : ways) {
            SCOPED_TRACE(name);
            way();
            EXPECT_EQ(Text(v->EditScl), expected[i]);
            EXPECT_EQ(Text(g->EditScl), expected[i]);
            ++i;
        }
    }
}

TEST(TuningGeom, StoredScaleAndRotationAreBroughtIntoTheirRanges) {
    struct Case {
        const char* scl;
        const char* rot;
        double scale;
        double rotation;
    };
    // A scale of 0 is raised to 0.1 and 25 is lowered to 9.99. The rotation wraps instead of
    // stopping at a limit: -30 + 360 = 330 and 720 - 2 * 360 = 0. Text that is no number gives
    // scale 1 and rotation 0.
    const Case cases[] = {{"0", "-30", 0.1, 330}, {"25", "720", 9.99, 0}, {"1.5", "45", 1.5, 45}, {"abc", "x", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scl) + " " + c.rot);
        ViewerFolders f;
        std::filesystem::create_directories(f.Cfg() + "peerlux");
        // The file has to be in place before MainWindowRun starts the viewer, since the values are
        // checked right after the start. The folders object is new for each case, so a row does
        // not build on the one before.
        orvextest::WriteAll(f.Ini(), std::string("[TKezProfile]\nAppSaveParameters=1\nAppSaveWindows=0\n\n") +
                                         "[fmImageTuningGeom]\nScl=" + c.scl + "\nRot=" + c.rot + "\n");
        MainWindowRun run(f);
        EXPECT_NEAR(fmImageTuningGeom->Scl, c.scale, 1e-12);
        EXPECT_NEAR(fmImageTuningGeom->Rot, c.rotation, 1e-12);
        EXPECT_EQ(Text(fmImageView->EditScl), std::to_string(std::lround(c.scale * 100)));
        // The next frame gets a usable geometry.
        TKezFits* fits = ShowFrame(f, "s1");
        // isfinite is false for NaN and infinity alike, the results that a division by a zero
        // scale would give.
        EXPECT_TRUE(std::isfinite(fits->GetViewCenter().X));
    }
}

}  // namespace
