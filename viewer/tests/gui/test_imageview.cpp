// The image view in the started viewer (offscreen): stepping through a series and its
// limits, the blink delay and the picture size inputs, dragging up to the scene's edge,
// blinking while frames are freed, the sky region kept from frame to frame, the scale
// edit, the fit to the window and where a click with Ctrl goes.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "DialogScript.h"
#include "MainWindowRun.h"
#include "SeriesFrames.h"
#include "ViewerTestEnv.h"
#include "uKezSurvey.h"
#include "ufmImageTuningGeom.h"
#include "ufmImageView.h"
#include "ufmInputQuery.h"
#include "ufmManagerMeasurers.h"
#include "ufmPhotomTask.h"
#include "ufrFrameDock.h"

namespace {

using viewertest::DialogScript;
using viewertest::MainWindowRun;
using viewertest::PumpUntil;
using viewertest::ViewerFolders;

// A series of frames 0, 10, 20 ... seconds apart; the frames in time order.
std::vector<TKezFits*> Series(const ViewerFolders& f, const std::string& name, int count, int width = 64,
                              int height = 48) {
    std::vector<TKezFits*> frames;
    for (int i = 0; i < count; ++i) {
        const std::string path = viewertest::WriteFrame(f.Base() + name + "/", "step" + std::to_string(i + 1) + ".fits",
                                                        viewertest::At(10 * i, width, height));
        frames.push_back(KezSurvey->AddFits(path));
    }
    return frames;
}

void Settle() { PumpUntil([] { return false; }, 100); }

void Activate(TKezFits* fits) {
    fits->SetActive(true);
    Settle();
}

// Answers the next input query with a text.
DialogScript& Enter(DialogScript& script, const std::string& text, std::string* prompt = nullptr) {
    return script.Do([text, prompt](QWidget* w) {
        auto* q = qobject_cast<TfmInputQuery*>(w);
        ASSERT_NE(q, nullptr);
        if (prompt) *prompt = q->Label1->text().toStdString();
        q->Edit1->setText(QString::fromStdString(text));
        q->Button1->click();
    });
}

TEST(ImageView, NavigationWrapsBothWaysAndASingleFrameHasNone) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageView* v = fmImageView;
    const auto three = Series(f, "s1", 3);
    Activate(three[0]);
    EXPECT_EQ(v->LabelNavigation->text().toStdString(), "1/3");
    EXPECT_TRUE(v->BtnPrevious->isEnabled() && v->BtnNext->isEnabled() && v->BtnBlink->isEnabled());
    EXPECT_TRUE(v->BtnGifSaveRgnWin->isEnabled());
    v->BtnPrevious->click();
    EXPECT_EQ(KezSurvey->GetActiveFits(), three[2]);
    EXPECT_EQ(v->LabelNavigation->text().toStdString(), "3/3");
    v->BtnNext->click();
    EXPECT_EQ(KezSurvey->GetActiveFits(), three[0]);
    v->BtnNext->click();
    EXPECT_EQ(KezSurvey->GetActiveFits(), three[1]);
    EXPECT_EQ(v->Fits, three[1]);

    const auto one = Series(f, "s2", 1);
    Activate(one[0]);
    EXPECT_EQ(v->LabelNavigation->text().toStdString(), "1/1");
    EXPECT_FALSE(v->BtnPrevious->isEnabled());
    EXPECT_FALSE(v->BtnNext->isEnabled());
    EXPECT_FALSE(v->BtnBlink->isEnabled());
    EXPECT_FALSE(v->BtnGifSaveRgnWin->isEnabled());
    EXPECT_TRUE(v->BtnBmpSaveRgnWin->isEnabled());
    v->BtnNavigationClick(20);
    v->BtnNavigationClick(10);
    EXPECT_EQ(KezSurvey->GetActiveFits(), one[0]);
    // The view of the former series let go of its frame.
    EXPECT_FALSE(three[1]->IsActive());
    one[0]->SetActive(false);
    EXPECT_EQ(v->LabelNavigation->text().toStdString(), "...");
    EXPECT_FALSE(v->BtnBmpSaveRgnWin->isEnabled());
    EXPECT_EQ(v->Fits, nullptr);
}

TEST(ImageView, MouseButtonsStepWhenAsked) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageView* v = fmImageView;
    const auto frames = Series(f, "s1", 3);
    Activate(frames[1]);
    QTest::mouseClick(v->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(KezSurvey->GetActiveFits(), frames[1]);
    v->BtnNavigationUseMouse->trigger();
    QTest::mouseClick(v->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(KezSurvey->GetActiveFits(), frames[0]);
    QTest::mouseClick(v->Image1, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(KezSurvey->GetActiveFits(), frames[1]);
}

TEST(ImageView, BlinkDelayInput) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageView* v = fmImageView;
    EXPECT_EQ(v->TimerBlink->interval(), 1000);
    const std::pair<const char*, int> cases[] = {{"50", 100}, {"20000", 10000}, {"abc", 10000}, {" 2500 ", 2500}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        DialogScript script;
        std::string prompt;
        Enter(script, text, &prompt);
        v->BtnBlinkDelay->trigger();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(prompt, "Put delay a blink: 100..10000 ms");
        EXPECT_EQ(v->TimerBlink->interval(), expected);
        EXPECT_EQ(v->BtnBlinkDelay->text().toStdString(), "Delay a blink: " + std::to_string(expected) + " ms");
    }
}

TEST(ImageView, SizeOfThePictureInput) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageView* v = fmImageView;
    // Room for every size the input allows.
    run.main->showNormal();
    run.main->setGeometry(0, 0, 2000, 2900);
    Settle();
    struct Case {
        const char* text;
        int width;  // 0: unchanged
        int height;
    };
    const Case cases[] = {{"800X600", 800, 600}, {"x600", 0, 0},    {"800x", 0, 0},
                          {"ab", 0, 0},          {"300x abc", 300, 600}, {"50x9999", 100, 2500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QSize before = v->Image1->size();
        const QSize chrome = v->DockFrame->size() - before;
        DialogScript script;
        Enter(script, c.text);
        v->SizeItem->trigger();
        Settle();
        EXPECT_TRUE(script.Done());
        if (c.width == 0) {
            EXPECT_EQ(v->Image1->size(), before);
            EXPECT_EQ(v->DockFrame->size(), before + chrome);
            continue;
        }
        // The dock frame takes the picture's size and its own chrome; a picture narrower
        // than the frame's smallest width leaves the frame at that width.
        EXPECT_EQ(v->DockFrame->height(), c.height + chrome.height());
        EXPECT_EQ(v->DockFrame->width(), std::max(c.width + chrome.width(), v->DockFrame->minimumWidth()));
        if (v->DockFrame->width() > v->DockFrame->minimumWidth()) {
            EXPECT_EQ(v->Image1->size(), QSize(c.width, c.height));
            EXPECT_EQ(v->SizeItem->text().toStdString(), "Size region of window scene: " + std::to_string(c.width) +
                                                             "x" + std::to_string(c.height));
            EXPECT_EQ(v->ViewRect.size(), v->Image1->size());
        }
    }
}

TEST(ImageView, DragStopsAtTheSceneEdge) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageView* v = fmImageView;
    TKezFits* fits = Series(f, "s1", 1, 600, 500)[0];
    Activate(fits);
    ASSERT_EQ(v->Fits, fits);
    const TKezRect region = fits->GetSceneRegion();
    ASSERT_EQ(region, (TKezRect{0, 0, 600, 500}));
    const TKezRect start = fits->GetSceneRect();
    ASSERT_LT(start.Right, 600);
    // Centred on the frame.
    EXPECT_NEAR(start.Left + start.Right / 2.0, 300, 1);
    EXPECT_NEAR(start.Top + start.Bottom / 2.0, 250, 1);

    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(v->Image1, Qt::LeftButton, Qt::ShiftModifier, from);
        EXPECT_TRUE(v->Dragging());
        EXPECT_TRUE(v->ImageLabelX->isVisible() && v->ImageLabelY->isVisible());
        QMouseEvent move(QEvent::MouseMove, to, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(v->Image1, &move);
        const std::string label = v->ImageLabeldXdY->text().toStdString();
        QTest::mouseRelease(v->Image1, Qt::LeftButton, Qt::ShiftModifier, to);
        EXPECT_FALSE(v->Dragging());
        EXPECT_FALSE(v->ImageLabeldXdY->isVisible());
        return label;
    };
    // A small drag moves the view by the mouse's way back.
    std::string label = drag(QPoint(100, 100), QPoint(90, 100));
    EXPECT_EQ(label, " dX = +010 \r\n dY = +000 ");
    EXPECT_EQ(fits->GetSceneRect().Left, start.Left + 10);
    EXPECT_EQ(v->ScrollBar2->value(), start.Left + 10);
    EXPECT_EQ(v->ScrollBar1->value(), start.Top);
    // Far to the lower right: the view stops 100 pixels beyond the frame's top left.
    label = drag(QPoint(100, 100), QPoint(5000, 5000));
    TKezRect r = fits->GetSceneRect();
    EXPECT_EQ(r.Left, -100);
    EXPECT_EQ(r.Top, -100);
    EXPECT_EQ(label, " dX = -" + Format("%.3d", {start.Left + 10 + 100}) + " \r\n dY = -" +
                         Format("%.3d", {start.Top + 100}) + " ");
    // And the other way, 100 pixels beyond its bottom right.
    drag(QPoint(100, 100), QPoint(-5000, -5000));
    r = fits->GetSceneRect();
    EXPECT_EQ(r.Left + r.Right, 700);
    EXPECT_EQ(r.Top + r.Bottom, 600);
    EXPECT_EQ(v->ViewRect, QRect(r.Left, r.Top, r.Right, r.Bottom));
    EXPECT_EQ(v->SceneRect, QRect(-100, -100, 800, 700));
    // The scroll bars end at the largest position they allow.
    v->ScrollBar2->setValue(-100);
    EXPECT_EQ(fits->GetSceneRect().Left, -100);
    // Without Shift nothing is dragged.
    QTest::mousePress(v->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(v->Dragging());
    QTest::mouseRelease(v->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
}

TEST(ImageView, FreeingFramesKeepsBlinkingWhileTwoRemain) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageView* v = fmImageView;
    const auto frames = Series(f, "s1", 3);
    Activate(frames[0]);
    v->BtnBlink->click();
    EXPECT_TRUE(v->Blinking());
    EXPECT_EQ(v->BtnBlink->toolTip().toStdString(), "Stop blink");
    bool state = false;
    v->FormState(0, state);
    EXPECT_TRUE(state);
    // A tick steps to the next frame.
    v->TimerBlinkTimer();
    EXPECT_EQ(KezSurvey->GetActiveFits(), frames[1]);
    frames[2]->Release();
    EXPECT_TRUE(v->Blinking());
    EXPECT_TRUE(v->BtnBlink->isEnabled());
    frames[0]->Release();
    EXPECT_FALSE(v->Blinking());
    EXPECT_FALSE(v->BtnBlink->isEnabled());
    EXPECT_EQ(v->BtnBlink->toolTip().toStdString(), "Start blink");
    // Another series' activation stops it too.
    const auto other = Series(f, "s2", 2);
    Activate(other[0]);
    v->BtnBlink->click();
    EXPECT_TRUE(v->Blinking());
    Activate(frames[1]);
    EXPECT_FALSE(v->Blinking());
}

// The angle between two sky positions, arcseconds.
double Separation(double ra1, double de1, double ra2, double de2) {
    const double k = M_PI / 180;
    const double c = std::sin(de1 * k) * std::sin(de2 * k) + std::cos(de1 * k) * std::cos(de2 * k) * std::cos((ra1 - ra2) * k);
    return std::acos(std::min(1.0, c)) / k * 3600;
}

TEST(ImageView, SteppingKeepsTheSkyAtTheViewCentre) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageView* v = fmImageView;
    const double scale = 1.5;  // arcseconds a pixel
    auto frame = [&](const char* name, int seconds, double ra, double de, double rotation) {
        viewertest::FrameSpec spec = viewertest::At(seconds, 300, 240);
        spec.withPlate = true;
        spec.plate = orvextest::QvtPlate(ra, de, scale, rotation, 300, 240);
        return KezSurvey->AddFits(viewertest::WriteFrame(f.Base() + "s1/", name, spec));
    };
    // The second frame points 31 and 18 arcseconds away and is turned by 2 degrees.
    TKezFits* a = frame("step1.fits", 0, 150.0, 30.0, 0);
    TKezFits* b = frame("step2.fits", 10, 150.01, 30.005, 2);
    ASSERT_TRUE(a->HasEquSys() && b->HasEquSys());
    Activate(a);
    fmImageTuningGeom->SetScale(2);
    a->CenterOn(70.4, 180.6);
    auto skyAtCentre = [](TKezFits* fits) {
        const TKezPointD c = fits->GetViewCenter();
        double ra = 0, de = 0;
        fits->XYToRaDe(c.X, c.Y, ra, de);
        return std::pair{ra, de};
    };
    for (bool aligned : {true, false}) {
        SCOPED_TRACE(aligned ? "aligned on the base frame" : "not aligned");
        if (v->BtnBaseEnable->isChecked() != aligned) v->BtnBaseEnable->click();
        Activate(a);
        const auto [ra0, de0] = skyAtCentre(a);
        v->BtnNext->click();
        ASSERT_EQ(v->Fits, b);
        const auto [ra1, de1] = skyAtCentre(b);
        if (aligned)
            EXPECT_LT(Separation(ra0, de0, ra1, de1), scale);
        else
            EXPECT_GT(Separation(ra0, de0, ra1, de1), 10 * scale);
        v->BtnNext->click();
        ASSERT_EQ(v->Fits, a);
        const auto [ra2, de2] = skyAtCentre(a);
        EXPECT_LT(Separation(ra0, de0, ra2, de2), scale);
    }
}

TEST(ImageView, ScaleEditTakesDigitsAndEnter) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageView* v = fmImageView;
    Activate(Series(f, "s1", 1)[0]);
    v->EditScl->clear();
    QTest::keyClicks(v->EditScl, "5");
    QTest::keyClick(v->EditScl, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(fmImageTuningGeom->Scl, 0.1);
    EXPECT_EQ(v->EditScl->text().toStdString(), "10");
    QTest::keyClicks(v->EditScl, "x");
    EXPECT_EQ(v->EditScl->text().toStdString(), "10");
    QTest::keyClick(v->EditScl, Qt::Key_Backspace);
    EXPECT_EQ(v->EditScl->text().toStdString(), "1");
    QTest::keyClicks(v->EditScl, "20");
    QTest::keyClick(v->EditScl, Qt::Key_Enter);
    EXPECT_DOUBLE_EQ(fmImageTuningGeom->Scl, 1.2);
    EXPECT_DOUBLE_EQ(v->Fits->GetScale(), 1.2);
}

// The share of the view's rendered pixels that are black: the parts the picture leaves bare.
double BlackShare(TfmImageView* v) {
    const QImage shot = v->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shot.isNull() || shot.width() * shot.height() == 0) return 1;
    long black = 0;
    for (int y = 0; y < shot.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) black += qGray(row[x]) == 0;
    }
    return double(black) / (shot.width() * shot.height());
}

// A frame larger than any view at scale 1 covers the whole view after every size change.
TEST(ImageView, PictureFillsTheViewAfterFullScreenAndDefaultPositions) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageView* v = fmImageView;
    TKezFits* fits = Series(f, "s1", 1, 1600, 1400)[0];
    Activate(fits);
    ASSERT_NE(v->DockFrame, nullptr);
    const QSize before = v->Image1->size();
    EXPECT_LT(BlackShare(v), 0.01);
    // "Full screen" from the window menu, then "Position by default" from the Window menu.
    v->DockFrame->MenuItems.front()->trigger();
    Settle();
    const QSize full = v->Image1->size();
    EXPECT_GT(full.width(), before.width());
    EXPECT_GT(full.height(), before.height());
    EXPECT_EQ(QSize(fits->GetSceneRect().Right, fits->GetSceneRect().Bottom), full);
    EXPECT_LT(BlackShare(v), 0.01) << "after Full screen";
    run.main->anWinPosDefault->trigger();
    Settle();
    EXPECT_EQ(v->Image1->size(), before);
    EXPECT_EQ(QSize(fits->GetSceneRect().Right, fits->GetSceneRect().Bottom), before);
    EXPECT_LT(BlackShare(v), 0.01) << "after Position by default";
    v->DockFrame->MenuItems.front()->trigger();
    Settle();
    EXPECT_LT(BlackShare(v), 0.01) << "after Full screen again";
}

// A frame smaller than the full-screen view, as the demo's 1024 x 1024 frames are on a
// 1280-px screen: its edges fall inside the view after a size change. The view grows and
// shrinks about its centre, so the frame's pixel at the centre stays there and the picture
// covers as much of the view as the frame can at its scale; a view that kept its top left
// corner left most of itself black (all of it after a small scale).
TEST(ImageView, PictureFollowsEverySizeChangeAboutTheCentre) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageView* v = fmImageView;
    const int fw = 700, fh = 560;
    TKezFits* fits = Series(f, "s1", 1, fw, fh)[0];
    Activate(fits);
    ASSERT_NE(v->DockFrame, nullptr);
    const auto fullScreen = [&] { v->DockFrame->MenuItems.front()->trigger(); };
    const auto byDefault = [&] { run.main->anWinPosDefault->trigger(); };
    const auto scale = [&](const char* percent) {
        v->EditScl->setText(percent);
        QTest::keyClick(v->EditScl, Qt::Key_Return);
    };
    struct Step {
        const char* what;
        std::function<void()> before;  // done first, its own size unchanged
        std::function<void()> change;
    };
    const Step steps[] = {
        {"Full screen", nullptr, fullScreen},
        {"Position by default", nullptr, byDefault},
        {"Full screen again", nullptr, fullScreen},
        {"Position by default after a small scale in full screen", [&] { scale("20"); }, byDefault},
        {"Full screen at the small scale", nullptr, fullScreen},
        {"Position by default at scale 1", [&] { scale("100"); }, byDefault},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.before) {
            step.before();
            Settle();
        }
        const TKezPointD centre = fits->GetViewCenter();
        const QSize old = v->Image1->size();
        step.change();
        Settle();
        const QSize now = v->Image1->size();
        ASSERT_NE(now, old);
        const double s = fits->GetScale();
        const TKezPointD moved = fits->GetViewCenter();
        EXPECT_NEAR(moved.X, centre.X, 1 / s);
        EXPECT_NEAR(moved.Y, centre.Y, 1 / s);
        // The frame at the centre of the view shows min(frame, view) in each direction.
        const double covered = std::min(1.0, fw * s / now.width()) * std::min(1.0, fh * s / now.height());
        EXPECT_GT(1 - BlackShare(v), covered - 0.02) << now.width() << "x" << now.height() << " at scale " << s;
    }
}

TEST(ImageView, FitToWindowShowsTheWholeFrame) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageView* v = fmImageView;
    TKezFits* fits = Series(f, "s1", 1, 600, 500)[0];
    Activate(fits);
    const QSize view = v->Image1->size();
    v->BtnSclVar->trigger();
    const double s = std::min(view.width() / 600.0, view.height() / 500.0);
    EXPECT_NEAR(fits->GetScale(), s, 1e-9);
    EXPECT_EQ(v->EditScl->text().toStdString(), std::to_string(std::lround(s * 100)));
    const TKezRect region = fits->GetSceneRegion();
    const TKezRect shown = fits->GetSceneRect();
    EXPECT_LE(shown.Left, region.Left);
    EXPECT_LE(shown.Top, region.Top);
    EXPECT_GE(shown.Left + shown.Right, region.Left + region.Right - 1);
    EXPECT_GE(shown.Top + shown.Bottom, region.Top + region.Bottom - 1);
    // Centring puts the frame's middle in the middle of the view.
    fits->CenterOn(10, 10);
    v->BtnBarAlign->click();
    const TKezPointD c = fits->GetViewCenter();
    EXPECT_NEAR(c.X, 300, 1 / s);
    EXPECT_NEAR(c.Y, 250, 1 / s);
}

TEST(ImageView, CtrlClickGoesToTheUpperOfMeasurerAndPhotometry) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageView* v = fmImageView;
    const auto frames = Series(f, "s1", 2);
    Activate(frames[0]);
    v->BtnBlink->click();
    ASSERT_TRUE(v->Blinking());
    TfrFrameDock* measurers = fmManagerMeasurers->DockFrame;
    TfrFrameDock* photometry = fmPhotomTask->DockFrame;
    ASSERT_FALSE(measurers->IsShowing() || photometry->IsShowing());
    auto ctrlClick = [&] { QTest::mouseClick(v->Image1, Qt::LeftButton, Qt::ControlModifier, QPoint(30, 30)); };
    // Both hidden: the upper one.
    photometry->raise();
    ctrlClick();
    EXPECT_TRUE(photometry->IsShowing());
    EXPECT_FALSE(measurers->IsShowing());
    EXPECT_TRUE(v->Blinking());
    fmPhotomTask->HideDock();
    measurers->raise();
    ctrlClick();
    EXPECT_TRUE(measurers->IsShowing());
    EXPECT_FALSE(photometry->IsShowing());
    // The upper one hidden and the other shown: the shown one.
    fmManagerMeasurers->HideDock();
    fmPhotomTask->ShowDock();
    measurers->raise();
    ctrlClick();
    EXPECT_FALSE(measurers->IsShowing());
    // A right click with Ctrl shows nothing of the stand-ins.
    fmPhotomTask->HideDock();
    photometry->raise();
    QTest::mouseClick(v->Image1, Qt::RightButton, Qt::ControlModifier, QPoint(30, 30));
    EXPECT_FALSE(photometry->IsShowing() || measurers->IsShowing());
    EXPECT_TRUE(v->Blinking());
}

}  // namespace
