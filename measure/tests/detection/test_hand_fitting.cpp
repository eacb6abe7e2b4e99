// Hand fitting of one mark: the choice of the peak, the point-or-trail rule, the
// saturation count, and the window placed around marks near the frame's edges.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "ThrownCode.h"
#include "measure/detection/HandFitting.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/formats/TextFile.h"

namespace {

TRecPeak Peak(int32_t x, int32_t y, double corrSnr) {
    TRecPeak p;
    p.X = x;
    p.Y = y;
    p.SNNotNorm = corrSnr;
    return p;
}

// The texts of the log lines, without their stamps.
std::vector<std::string> LogTexts(const std::string& path) {
    std::vector<std::string> out;
    for (const std::string& line : vastrelUtils::ReadFromFile(path))
        if (line.size() > 27) out.push_back(line.substr(27));
    return out;
}

}  // namespace

TEST(HandFitting, NearestPeakTakesTheLargestCorrelationSnrWithinTheRadius) {
    const TRecPeak mark = Peak(50, 50, 0);
    struct Case {
        const char* name;
        std::vector<TRecPeak> peaks;
        size_t within;
        int chosen;  // index into peaks, -1 for none
    };
    const std::vector<Case> cases = {
        {"the larger SNR, not the nearer peak", {Peak(51, 50, 4.0), Peak(53, 51, 6.0), Peak(60, 50, 9.0)}, 2, 1},
        {"equal SNRs: the first", {Peak(52, 50, 6.0), Peak(49, 51, 6.0)}, 2, 0},
        {"exactly at the radius counts", {Peak(53, 54, 2.0)}, 1, 0},
        {"just beyond the radius does not", {Peak(55, 51, 2.0)}, 0, -1},
        {"SNR not above 0 counts but is never chosen", {Peak(50, 51, 0.0), Peak(51, 51, -3.0)}, 2, -1},
        {"no peaks", {}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRecPeak chosen = Peak(-7, -7, -7);
        const std::vector<TRecPeak> within = FullBranch::GetNearestPeak(5.0, mark, c.peaks, chosen);
        EXPECT_EQ(within.size(), c.within);
        if (c.chosen < 0) {
            EXPECT_EQ(chosen.X, -7);
        } else {
            EXPECT_EQ(chosen, c.peaks[size_t(c.chosen)]);
        }
    }
}

TEST(HandFitting, TrailOrPointByEccentricityAndBrightnessRatio) {
    // A window with the mean 1000 everywhere and 2000 in the pixel (6, 6) that holds the
    // weighted centre (5.7, 6.2): a peak of 2200 stands 1.2 times as high above the mean,
    // one of 2300 1.3 times. Pixel (5, 6), which truncating the centre would take, lies
    // off the ridge of a slanting trail, at 1100: measured there, every trail would be a
    // point.
    Matrix2D<double> window(20, 20);
    for (uint64_t i = 0; i < window.size(); ++i) window.data[i] = 1000;
    window(6, 6) = 2000;
    window(6, 5) = 1100;
    auto segment = [](double exc, double peak, std::vector<int32_t> members) {
        TObjKontur s;
        s.Exc = exc;
        s.Xw = 5.7;
        s.Yw = 6.2;
        s.Peak.X = 8;
        s.Peak.Y = 8;
        s.Peak.Brightness = peak;
        s.Numbers = std::move(members);
        // Distances from the peak: 0, 3 (kept), sqrt(10) and 4 (dropped).
        s.Pixels = {{8, 8, 1, 0}, {8, 11, 1, 0}, {5, 8, 1, 0}, {9, 11, 1, 0}, {12, 8, 1, 0}};
        return s;
    };
    struct Case {
        const char* name;
        double exc, peak;
        std::vector<int32_t> members;
        std::vector<int32_t> wantMembers;
        size_t wantPixels;
    };
    for (const Case& c : {Case{"trail", 0.9, 2200, {}, {0}, 5}, Case{"trail keeps its first member", 0.9, 2200, {3, 7}, {3}, 5},
                          Case{"ratio 1.3: point", 0.9, 2300, {}, {}, 3},
                          Case{"eccentricity 0.8: point", 0.8, 2200, {}, {}, 3}}) {
        SCOPED_TRACE(c.name);
        TObjKontur s = segment(c.exc, c.peak, c.members);
        FullBranch::ChooseTrailOrPoint(s, window, 1000);
        EXPECT_EQ(s.Numbers, c.wantMembers);
        EXPECT_EQ(s.Pixels.size(), c.wantPixels);
        if (c.wantPixels == 3) {
            for (const pixel& p : s.Pixels) EXPECT_LE(std::hypot(p.x - 8, p.y - 8), 3.0);
        }
    }
}

TEST(HandFitting, SaturatedWhenMoreThanFourPixelsSitAtATopOf60000) {
    struct Case {
        const char* name;
        std::vector<double> values;
        TPeakType want;
    };
    for (const Case& c : {Case{"five within 100", {60050, 60000, 59960, 59990, 60020, 40000}, ptPeak1},
                          Case{"four within 100", {60050, 60000, 59950, 59990, 60020, 40000}, ptPeak0},
                          Case{"top below 60000", {59999, 59999, 59999, 59999, 59999, 59999}, ptPeak0},
                          Case{"no pixels", {}, ptPeak0}}) {
        SCOPED_TRACE(c.name);
        TObjKontur s;
        for (size_t i = 0; i < c.values.size(); ++i) s.Pixels.push_back({int32_t(i), 0, c.values[i], 0});
        FullBranch::MarkSaturated(s);
        EXPECT_EQ(s.Peak.Type, c.want);
    }
}

// Marks near the edges: the window is clamped to the frame, the mark lies at its own
// column inside it, and the results come back in frame coordinates. A mark beside the
// star takes its peak; one farther than SEARCHPEAK from it stays where it is.
TEST(HandFitting, WindowsAtTheEdgesOfTheFrame) {
    struct Case {
        const char* name;
        int width, height;
        double sx, sy;      // star
        double mx, my;      // mark beside the star
        const char* peak;   // the star's peak in the window
        double ex, ey;      // mark on empty sky
        const char* empty;  // that mark in the window
    };
    for (const Case& c :
         {Case{"20.5 from the left edge", 300, 200, 22.4, 100.3, 20.5, 100.0, "XPeak = 22.0 YPeak = 50.0", 20.5, 130.0,
               "XPeak = 20.0 YPeak = 50.0"},
          Case{"near the right edge", 300, 200, 281.2, 60.6, 279.5, 60.0, "XPeak = 52.0 YPeak = 51.0", 279.5, 90.0,
               "XPeak = 50.0 YPeak = 50.0"},
          Case{"frame narrower than the crop", 64, 48, 31.2, 20.4, 30.5, 21.0, "XPeak = 31.0 YPeak = 20.0", 30.5, 35.0,
               "XPeak = 30.0 YPeak = 35.0"}}) {
        SCOPED_TRACE(c.name);
        orvextest::TempDir dir;
        orvextest::SynthFrame f;
        f.width = c.width;
        f.height = c.height;
        f.bitpix = -32;
        f.stars = {{c.sx, c.sy, 5.0e4, 1.5}};
        f.SetKey("SIGMBLOB", 1.5);
        const std::string frame = dir.file("f.fits");
        ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
        const TFitHead head = vastrelUtils::lHeadInf(frame);
        TPorogs settings;
        settings.Input.FitPath = frame;
        TParamFittingHAND task;
        task.FRAME = frame;
        task.LEVELSNR = 8.0;
        FittingLogger& logger = FittingLogger::Instance();

        for (const bool beside : {true, false}) {
            SCOPED_TRACE(beside ? "mark beside the star" : "mark on empty sky");
            const std::string log = dir.file(beside ? "beside.log" : "empty.log");
            logger.InitializeQvt(log);
            std::vector<VihodExt> results;
            const TFuncRes r = FullBranch::pFittingHand(settings, beside ? c.mx : c.ex, beside ? c.my : c.ey, task,
                                                        logger, head, results);
            EXPECT_EQ(r.code, 0);
            int xpeak = 0;
            for (const std::string& l : LogTexts(log)) {
                if (l.rfind("XPeak = ", 0) != 0) continue;
                if (xpeak++ == 0) {
                    EXPECT_EQ(l, beside ? c.peak : c.empty);
                }
            }
            EXPECT_EQ(xpeak, 2);
            if (!beside) continue;
            ASSERT_EQ(results.size(), 1u);
            EXPECT_NEAR(results[0].X, c.sx, 0.1);
            EXPECT_NEAR(results[0].Y, c.sy, 0.1);
            EXPECT_NEAR(results[0].Peak.X, c.sx, 1.0);
            EXPECT_NEAR(results[0].Peak.Y, c.sy, 1.0);
        }
    }
}

// Light running from the peak to an open side of the window, on windows of 100 x 100
// with a sky of 1000 and noise 10: trails that run on, faint or wide, but not a star
// alone, beside a neighbour, on a sloping sky, a trail ending short of the seen edge,
// nor one that runs only to a side at the frame's edge.
TEST(HandFitting, LightRunsToTheWindowEdgeAlongTrailsOnly) {
    constexpr uint64_t kBorder = 9;
    const FullBranch::TWindowSides all;
    struct Case {
        const char* what;
        std::vector<orvextest::SynthStar> stars;
        std::vector<orvextest::SynthTrail> trails;
        double slope;  // sky ADU per column
        FullBranch::TWindowSides open;
        bool runs;
    } cases[] = {
        {"a trail across the window", {}, {{-20, 30.3, 120, 70.8, 1500 * 146, 1.5}}, 0, all, true},
        {"a faint trail across it (ridge 2.4 sigma)", {}, {{-20, 30.3, 120, 70.8, 90 * 146, 1.5}}, 0, all, true},
        {"a wide trail across it", {}, {{50.2, -30, 49.6, 130, 1500 * 160, 2.5}}, 0, all, true},
        {"a trail from the peak on to one side", {}, {{49.7, 50.2, 49.7, 130, 1500 * 80, 1.5}}, 0, all, true},
        {"a faint trail 3 pixels beside the peak", {}, {{-20, 53.1, 120, 53.1, 90 * 140, 1.5}}, 0, all, true},
        {"a trail ending 6 pixels short of the seen edge", {}, {{50.3, 30.4, 50.3, 84, 1500 * 54, 1.5}}, 0, all,
         false},
        {"a trail ending 15 pixels short of the seen edge", {}, {{50.3, 20.4, 50.3, 75.6, 1500 * 55, 1.5}}, 0, all,
         false},
        {"a trail running only to the frame's edge", {}, {{49.7, 50.2, 49.7, 130, 1500 * 80, 1.5}}, 0,
         {true, true, true, false}, false},
        {"a star", {{50.2, 49.8, 2e5, 1.5}}, {}, 0, all, false},
        {"a star and a neighbour near the edge", {{50.2, 49.8, 2e5, 1.5}, {84.5, 50.3, 2e5, 1.5}}, {}, 0, all, false},
        {"a star on a sloping sky", {{50.2, 49.8, 2e5, 1.5}}, {}, 0.5, all, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orvextest::SynthFrame f;
        f.width = f.height = 100;
        f.stars = c.stars;
        f.trails = c.trails;
        Matrix2D<double> window = orvextest::RenderFrame(f);
        for (uint64_t r = 0; r < window.rows; ++r)
            for (uint64_t col = 0; col < window.cols; ++col) window(r, col) += c.slope * (double(col) - 50);
        EXPECT_EQ(FullBranch::LightRunsToWindowEdge(window, 10, 50, 50, kBorder, c.open), c.runs);
    }
    // Of the many lines tried, none takes the noise beyond a faint trail's end for light
    // running on, whatever the noise.
    int runs = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        orvextest::SynthFrame f;
        f.width = f.height = 100;
        f.seed = seed;
        f.trails = {{50.3, 20.4, 50.3, 78.6, 90 * 58, 1.5}};
        runs += FullBranch::LightRunsToWindowEdge(orvextest::RenderFrame(f), 10, 50, 50, kBorder, all);
    }
    EXPECT_EQ(runs, 0);
}

// The hand fit with its options says what it did: the window, the peak taken, the
// segments and the fits, or that the object leaves the window; options it cannot run with
// are refused before the frame is read, and settings with such a value end with the
// settings code naming it.
TEST(HandFitting, TheSummarySaysWhatTheFitDid) {
    orvextest::TempDir dir;
    orvextest::SynthFrame f;
    f.width = f.height = 300;
    f.bitpix = -32;
    f.stars = {{80.4, 90.6, 5.0e4, 1.5}};
    f.trails = {{150.2, 40.3, 290.7, 260.1, 1500 * 260, 1.5}};
    f.SetKey("SIGMBLOB", 1.5);
    const std::string frame = dir.file("f.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
    const TFitHead head = vastrelUtils::lHeadInf(frame);
    TParamFittingHAND task;
    task.FRAME = frame;
    FittingLogger& logger = FittingLogger::Instance();
    logger.InitializeQvt(dir.file("hand.log"));
    vastrelMath::TRunFiles files;
    files.frame = frame;

    FullBranch::THandFitSummary summary;
    EXPECT_FALSE(summary.Measured());
    EXPECT_EQ(summary.message, "not run");
    std::vector<VihodExt> results;
    ASSERT_EQ(FullBranch::FitMark({}, files, 81.0, 90.0, task, logger, head, nullptr, results, &summary).code, 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NEAR(results[0].X, 80.4, 0.1);
    ASSERT_TRUE(summary.Measured());
    EXPECT_EQ(summary.message, "measured: 1 object");
    EXPECT_EQ(summary.windowX, 31);
    EXPECT_EQ(summary.windowY, 40);
    EXPECT_EQ(summary.windowWidth, 100);
    EXPECT_EQ(summary.windowHeight, 100);
    EXPECT_TRUE(summary.peakFound);
    EXPECT_EQ(summary.segments, 1);
    EXPECT_TRUE(summary.correlation.Made());
    EXPECT_EQ(summary.correlation.border, 9u);
    EXPECT_TRUE(summary.pointFit.Fitted());
    EXPECT_EQ(summary.pointFit.objects, 1);
    EXPECT_TRUE(summary.streakFit.Fitted());
    EXPECT_EQ(summary.streakFit.objects, 0);

    // The trail runs on past the window: no results, and the summary says so.
    std::vector<VihodExt> none;
    const TFuncRes leaves = FullBranch::FitMark({}, files, 220.5, 150.2, task, logger, head, nullptr, none, &summary);
    EXPECT_EQ(leaves.code, vastrelUtils::CodeObjectLeavesWindow);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(summary.state, FullBranch::THandFitSummary::State::LeavesWindow);
    EXPECT_EQ(summary.message, leaves.comment);
    EXPECT_FALSE(summary.pointFit.Fitted());

    // Refused before the frame is read: a missing one would give code 1.
    FullBranch::THandFitOptions bad;
    bad.windowSide = 0;
    std::string why;
    EXPECT_FALSE(bad.IsValid(&why));
    EXPECT_EQ(why, "windowSide = 0: not a side of pixels above 0");
    bad.windowSide = 100;
    bad.streakFit.anomalous.percent = 200;
    EXPECT_FALSE(bad.IsValid(&why));
    EXPECT_EQ(why, "streakFit.anomalous.percent = 200: not a per cent (0 to 100)");
    TParamFittingHAND missing = task;
    missing.FRAME = dir.file("missing.fits");
    EXPECT_EQ(orvextest::ThrownCode([&] {
                  FullBranch::FitMark(bad, files, 81.0, 90.0, missing, logger, head, nullptr, results);
              }),
              5);
    TPorogs settings;
    settings.Input.FitPath = frame;
    settings.HandCropSize = -4;
    try {
        FullBranch::pFittingHand(settings, 81.0, 90.0, missing, logger, head, results);
        ADD_FAILURE() << "no error";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 142);
        EXPECT_EQ(e.getComment(),
                  "hand fit options: windowSide = -4: not a side of pixels above 0 (settings HandCropSize)");
    }
}
