// The colour tuning window in the started viewer (offscreen): the histogram range by
// buttons, edits and a drag, the tone edits and curve, the Fix switches carrying settings
// from frame to frame, Default without a frame, and stored settings brought into range.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QtTest/QTest>

#include <cmath>
#include <functional>
#include <string>

#include "MainWindowRun.h"
#include "SeriesFrames.h"
#include "ViewerTestEnv.h"
#include "uKezProfile.h"
#include "uKezSurvey.h"
#include "ufmImageTuningColor.h"

namespace {

using viewertest::MainWindowRun;
using viewertest::PumpUntil;
using viewertest::ViewerFolders;

// Runs the started viewer with two frames on disk and works the colour tuning window by clicks,
// typed text and sent mouse events, checking the frame and the window after each step. Range, tone
// and palette exist twice, in the frame and as values kept by the window. Values set directly on a
// frame reach the window with its Redraw. When another frame becomes active, the Fix switches
// decide whether the kept values go to that frame or its own are shown. The viewer has to be
// running before Series adds its frames, since they go into the global survey.
void Type(QLineEdit* edit, const char* text) {
    edit->clear();
    // Sent as single key presses, so whatever the edit does with unwanted characters happens as it
    // would for a user.
    QTest::keyClicks(edit, text);
    // Return makes the window take the text over.
    QTest::keyClick(edit, Qt::Key_Return);
}

std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

std::pair<int, int> Range(TKezFits* f) {
    int32_t lo = 0, hi = 0;
    f->GetHistRange(lo, hi);
    return {lo, hi};
}

// Two frames of one series, the first active and shown.
struct Series {
    explicit Series(const ViewerFolders& f) {
        a = KezSurvey->AddFits(viewertest::WriteFrame(f.Base() + "s/", "step1.fits", viewertest::At(0, 80, 60)));
        b = KezSurvey->AddFits(viewertest::WriteFrame(f.Base() + "s/", "step2.fits", viewertest::At(30, 80, 60)));
        // Only the first frame is made active; tests that need the second one activate it
        // themselves.
        a->SetActive(true);
        // The condition is never true, so this simply runs the event loop for 100 ms and lets the
        // window catch up with the new frame.
        PumpUntil([] { return false; }, 100);
    }
    TKezFits* a;
    TKezFits* b;
};

void Mouse(QWidget* w, QEvent::Type type, int x) {
    // The button state is the one after the event, so a release has no button down while a press
    // or move has the left one. Shift is held throughout.
    QMouseEvent e(type, QPointF(x, 10), w->mapToGlobal(QPoint(x, 10)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), Qt::ShiftModifier);
    QApplication::sendEvent(w, &e);
}

TEST(TuningColor, RangeButtonsAndEdits) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageTuningColor* c = fmImageTuningColor;
    c->ShowDock();
    Series s(f);
    struct Case {
        const char* name;
        std::pair<int, int> before;
        std::function<void()> act;
        std::pair<int, int> after;
    };
    // The end that is changed wins and the other gives way: low + 1 on (5, 5) takes high along to
    // 6, and 300 typed as low lifts high from 200 to 300. Input that is no number leaves the range
    // as it was.
    const Case cases[] = {
        {"low + 1 on (5, 5)", {5, 5}, [&] { c->BtnHimInc1->click(); }, {6, 6}},
        {"high - 1 on (5, 5)", {5, 5}, [&] { c->BtnHimDec2->click(); }, {4, 4}},
        {"all - 1", {5, 9}, [&] { c->BtnHimDecAll->click(); }, {4, 8}},
        {"all + 1", {5, 9}, [&] { c->BtnHimIncAll->click(); }, {6, 10}},
        {"low - 1", {5, 9}, [&] { c->BtnHimDec1->click(); }, {4, 9}},
        {"high + 1", {5, 9}, [&] { c->BtnHimInc2->click(); }, {5, 10}},
        {"300 typed as low with high 200", {100, 200}, [&] { Type(c->EditHim1, "300"); }, {300, 300}},
        {"-7 typed as high with low 3", {3, 200}, [&] { Type(c->EditHim2, "-7"); }, {-7, -7}},
        {"letters dropped", {3, 200}, [&] { Type(c->EditHim2, "1x2"); }, {3, 12}},
        {"a lone minus is not a number", {3, 200}, [&] { Type(c->EditHim1, "-"); }, {3, 200}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts from its own range, so the order of the rows does not matter.
        s.a->SetHistRange(k.before.first, k.before.second);
        s.a->Redraw();
        k.act();
        EXPECT_EQ(Range(s.a), k.after);
        EXPECT_EQ(Text(c->EditHim1), std::to_string(k.after.first));
        EXPECT_EQ(Text(c->EditHim2), std::to_string(k.after.second));
    }
    // The bars: one per index of the range, the bins' counts cut at the peak's, 0 beyond the bins.
    const TFitsHistogram& h = s.a->Histogram();
    // The last five bins and five indexes beyond them: with 1000 bins the range is 995 to 1004,
    // ten bars, of which 1000 to 1004 must be 0.
    s.a->SetHistRange(h.Count() - 5, h.Count() + 4);
    s.a->Redraw();
    ASSERT_EQ(c->HimBars.size(), 10u);
    for (const auto& [x, bar] : c->HimBars) {
        // Bins is read only for indexes it has; the others count as 0.
        const double count = x < h.Count() ? h.Bins[size_t(x)] : 0;
        // The minimum is needed because a bin may hold more than the one at Peak, and its bar is
        // then cut to that height.
        EXPECT_EQ(bar, std::min<double>(count, h.Bins[size_t(h.Peak)])) << x;
    }
    EXPECT_EQ(c->HimAxisMin, h.Count() - 5);
    EXPECT_EQ(c->HimAxisMax, h.Count() + 4);
    EXPECT_EQ(c->HimAxisTop, int(h.Bins[size_t(h.Peak)]));
}

TEST(TuningColor, DragOfTheChartWidthMovesByTheShownBins) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageTuningColor* c = fmImageTuningColor;
    c->ShowDock();
    Series s(f);
    // A chart view is a scroll area and gets its mouse events through the viewport, so they are
    // sent there.
    QWidget* vp = c->ChartHim->viewport();
    const int w = c->ChartHim->width();
    // Above 50 pixels, w / 20 is at least 2, so the small drag below is a real movement.
    ASSERT_GT(w, 50);
    // Both ends are included, so 100 bins are shown and a drag over the whole width is worth 100.
    s.a->SetHistRange(100, 199);
    s.a->Redraw();
    Mouse(vp, QEvent::MouseButtonPress, w);
    EXPECT_TRUE(c->ChartHimLabelI->isVisible());
    // A twentieth of the width to the left: 5 of the 100 bins shown.
    Mouse(vp, QEvent::MouseMove, w - w / 20);
    // The label has a sign and three digits: on a chart 400 wide, 20 pixels to the left are 5 bins
    // and read "dI = +005".
    EXPECT_EQ(c->ChartHimLabeldI->text().toStdString(), "dI = " + std::string(c->HimDragShift(w - w / 20) >= 0 ? "+" : "") +
                                                             (std::abs(c->HimDragShift(w - w / 20)) < 10 ? "00" : "0") +
                                                             std::to_string(c->HimDragShift(w - w / 20)));
    EXPECT_EQ(c->HimDragShift(w - w / 20), (int)std::lround(double(w / 20) * 100 / w));
    Mouse(vp, QEvent::MouseMove, w + w / 10);
    // A tenth of the width to the right of the press is 10 bins down.
    EXPECT_EQ(c->ChartHimLabeldI->text().toStdString(), "dI = -010");
    Mouse(vp, QEvent::MouseButtonRelease, 0);
    EXPECT_FALSE(c->ChartHimLabelI->isVisible());
    // The release position decides, not the last move: from w to 0 is the full width to the left,
    // so the range goes up by 100 although the label last read -010.
    EXPECT_EQ(Range(s.a), std::make_pair(200, 299));
    // To the right: the range moves down.
    Mouse(vp, QEvent::MouseButtonPress, 0);
    Mouse(vp, QEvent::MouseButtonRelease, w / 2);
    // Half the width is 50 bins, counted from the new press and from the range the first drag
    // left: 200 - 50 = 150.
    EXPECT_EQ(Range(s.a), std::make_pair(150, 249));
}

TEST(TuningColor, ToneEditsAndCurve) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageTuningColor* c = fmImageTuningColor;
    c->ShowDock();
    Series s(f);
    struct Case {
        QLineEdit* edit;
        const char* typed;
        double b, cn, g;
        const char* shown;
    };
    // The rows build on each other, since the tone is not reset between them: the -0.5 of the
    // second row is still expected in the last. A comma counts as a decimal point, 5 and 9 are cut
    // to the limits 1 and 3, and ".." brings back the old 2.00.
    const Case cases[] = {
        {c->EditTonBrightness, "5", 1, 1, 1, "1.00"},
        {c->EditTonBrightness, "-0,5", -0.5, 1, 1, "-0.50"},
        {c->EditTonContrast, "-2", -0.5, 2, 1, "2.00"},
        {c->EditTonGamma, "0.25", -0.5, 2, 0.25, "0.25"},
        {c->EditTonGamma, "9", -0.5, 2, 3, "3.00"},
        {c->EditTonContrast, "..", -0.5, 2, 3, "2.00"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        Type(k.edit, k.typed);
        const TFitsTone t = s.a->GetTone();
        EXPECT_DOUBLE_EQ(t.Brightness, k.b);
        EXPECT_DOUBLE_EQ(t.Contrast, k.cn);
        EXPECT_DOUBLE_EQ(t.Gamma, k.g);
        EXPECT_EQ(Text(k.edit), k.shown);
    }
    // The track bars follow; a bar moves the frame's tone.
    EXPECT_EQ(c->TrackBarTonContrast->value(), 200);
    c->TrackBarTonBrightness->setValue(30);
    EXPECT_DOUBLE_EQ(s.a->GetTone().Brightness, 0.3);
    EXPECT_EQ(Text(c->EditTonBrightness), "0.30");
    // Gamma 0: a flat curve at 255 (0.5 contrast + 0.5 + brightness), cut to 0 .. 255.
    for (const auto& [b, cn, level] : {std::tuple{0.0, 0.4, 178.5}, std::tuple{0.8, 2.0, 255.0}, std::tuple{-1.0, 0.2, 0.0}}) {
        c->EditTonBrightness->setText(QString::number(b));
        c->EditTonContrast->setText(QString::number(cn));
        // Gamma is typed last because the expected level depends on all three values, so the two
        // texts set before must be in effect by then.
        Type(c->EditTonGamma, "0");
        ASSERT_EQ(c->TonCurve.size(), 256u);
        for (double v : c->TonCurve) ASSERT_DOUBLE_EQ(v, level);
    }
}

TEST(TuningColor, FixSwitchesCarrySettingsToTheNextFrame) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageTuningColor* c = fmImageTuningColor;
    c->ShowDock();
    Series s(f);
    // Different bin counts show whether the range is carried over as a share of the histogram or
    // as plain indexes.
    s.a->SetHistogramBins(1000);
    s.b->SetHistogramBins(2000);
    int32_t dl = 0, dh = 0;
    s.a->GetHistDefault(dl, dh);
    ASSERT_EQ(s.a->Histogram().Count(), 1000);

    // Fix on for the range and the tone: 10 bins of 1000 become 20 of 2000.
    c->FixHim->setChecked(true);
    c->FixTon->setChecked(true);
    // Set relative to the frame's default range, because it is the distance from the default that
    // is carried over.
    s.a->SetHistRange(dl + 10, dh + 10);
    s.a->SetTone(0.2, 1.5, 0.7);
    s.a->SetPalette(FindFitsPalette("Jet"), 1);
    // The window has to take over a's values before b becomes active, or it would have older ones
    // to pass on.
    s.a->Redraw();
    s.b->SetActive(true);
    int32_t bl = 0, bh = 0;
    s.b->GetHistDefault(bl, bh);
    EXPECT_EQ(s.b->Histogram().Count(), 2000);
    // 10 of 1000 bins is the same share as 20 of 2000, added to b's own default.
    EXPECT_EQ(Range(s.b), std::make_pair(bl + 20, bh + 20));
    EXPECT_DOUBLE_EQ(s.b->GetTone().Contrast, 1.5);
    int32_t order = 0;
    EXPECT_STREQ(s.b->GetPalette(order)->Name, "Jet");  // FixPal is on from the start
    EXPECT_EQ(order, 1);

    // All off: each frame keeps its own, and the window shows it after the redraw.
    c->FixHim->setChecked(false);
    c->FixTon->setChecked(false);
    c->FixPal->setChecked(false);
    s.a->SetHistRange(dl, dh);  // a's own
    s.a->SetTone(-0.4, 0.5, 2.0);
    s.a->SetPalette(FindFitsPalette("Hot"), 0);
    s.a->SetActive(true);
    // The window held b's values until now; with the switches off none of them may reach a.
    EXPECT_EQ(Range(s.a), std::make_pair(dl, dh));
    EXPECT_DOUBLE_EQ(s.a->GetTone().Brightness, -0.4);
    EXPECT_STREQ(s.a->GetPalette(order)->Name, "Hot");
    EXPECT_EQ(Text(c->EditTonBrightness), "-0.40");
    EXPECT_EQ(Text(c->EditTonGamma), "2.00");
    EXPECT_EQ(c->ComboBoxPal->currentText().toStdString(), "Hot");
    // The box shows the palette order, which is 0 for this frame.
    EXPECT_FALSE(c->CheckBoxPal->isChecked());
    EXPECT_EQ(Text(c->EditHim1), std::to_string(dl));
}

TEST(TuningColor, DefaultWithoutAFrameChangesOnlyTheKeptValues) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageTuningColor* c = fmImageTuningColor;
    c->ShowDock();
    Series s(f);
    s.a->SetTone(0.5, 2, 2);
    s.a->SetPalette(FindFitsPalette("Cool"), 1);
    s.a->SetHistRange(7, 70);
    s.a->Redraw();
    // Deactivating the zone takes the frame out of the window, while the window keeps the values
    // it last showed.
    s.a->GetZone()->SetActive(false);
    ASSERT_EQ(c->Fits, nullptr);
    EXPECT_DOUBLE_EQ(c->Ton[0], 0.5);
    // Item 20 resets tone, range and palette together; further down, 12 resets the palette with
    // its order and 10 the range.
    c->BtnDefaultItemClick(20);
    EXPECT_EQ(c->Ton, (std::array<double, 3>{0, 1, 1}));
    // The kept range is a shift of both ends from a frame's default, so zeros stand for the
    // default range of whichever frame comes next.
    EXPECT_EQ(c->HimShift, (std::array<double, 2>{0, 0}));
    EXPECT_STREQ(c->Pal->Name, "GrayScale");
    EXPECT_EQ(Text(c->EditTonContrast), "1.00");
    // Without a frame there is no range to show in numbers.
    EXPECT_EQ(Text(c->EditHim1), "...");
    // The frame keeps its own.
    EXPECT_DOUBLE_EQ(s.a->GetTone().Brightness, 0.5);
    int32_t order = 0;
    EXPECT_STREQ(s.a->GetPalette(order)->Name, "Cool");
    EXPECT_EQ(Range(s.a), std::make_pair(7, 70));

    // With a frame, each item resets the frame.
    s.a->SetActive(true);
    // The order is checked along with the name because the frame was given order 1 above.
    c->BtnDefaultItemClick(12);
    EXPECT_STREQ(s.a->GetPalette(order)->Name, "GrayScale");
    EXPECT_EQ(order, 0);
    c->BtnDefaultItemClick(10);
    int32_t dl = 0, dh = 0;
    s.a->GetHistDefault(dl, dh);
    EXPECT_EQ(Range(s.a), std::make_pair(dl, dh));
}

TEST(TuningColor, StoredSettingsAreBroughtIntoRange) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmImageTuningColor* c = fmImageTuningColor;
    KezProfile->AppSaveParameters = true;
    KezProfile->AppSaveWindows = true;
    TStorIni& ini = *KezProfile->Ini;
    ini.WriteFloat("fmImageTuningColor", "Ton.Brightness", 5);
    ini.WriteFloat("fmImageTuningColor", "Ton.Contrast", -1);
    ini.WriteFloat("fmImageTuningColor", "Ton.Gamma", 2.5);
    ini.WriteString("fmImageTuningColor", "Pal.Value", "Rainbow");
    ini.WriteInteger("fmImageTuningColor", "Pal.Order", 1);
    ini.WriteBool("fmImageTuningColor", "FixTon", true);
    c->LoadSettings();
    // Brightness 5 is cut to 1, contrast -1 is raised to 0 and gamma 2.5 is kept as it is.
    EXPECT_EQ(c->Ton, (std::array<double, 3>{1, 0, 2.5}));
    // "Rainbow" gives no palette, so the default one is used; the stored order 1 is kept all the
    // same.
    EXPECT_STREQ(c->Pal->Name, "GrayScale");
    EXPECT_EQ(c->PalOrder, 1);
    EXPECT_TRUE(c->FixTon->isChecked());
    // The next frame takes them without a refusal.
    Series s(f);
    // The Fix switch for the tone was loaded as on, so the frame takes the loaded tone when it
    // becomes active.
    EXPECT_DOUBLE_EQ(s.a->GetTone().Brightness, 1);
    EXPECT_DOUBLE_EQ(s.a->GetTone().Gamma, 2.5);
    // And they are written back as they are now.
    c->Ton = {0.25, 1, 1};
    c->Pal = FindFitsPalette("Bonnet");
    c->SaveSettings();
    // The fallback 9 differs from the expected value, so a key that was not written would show up
    // here.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("fmImageTuningColor", "Ton.Brightness", 9), 0.25);
    EXPECT_EQ(ini.ReadString("fmImageTuningColor", "Pal.Value", ""), "Bonnet");
}

}  // namespace
