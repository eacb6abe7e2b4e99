// Frame segments of the automatic processing: the preselection grid, the Gauss radius,
// the growing order, and the two near-plateau checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "ThrownCode.h"
#include "measure/correlation/CorrFrame.h"
#include "measure/detection/FrameSegments.h"
#include "vastrel/numerics/ContourShape.h"

using namespace vastrelMath;

namespace {

TRecPeak Peak(int32_t x, int32_t y, double snr) {
    TRecPeak p;
    p.X = x;
    p.Y = y;
    p.SN = snr;
    return p;
}

TObjKontur Contour(int32_t x, int32_t y) {
    TObjKontur k;
    k.Peak.X = x;
    k.Peak.Y = y;
    k.Xw = x;
    k.Yw = y;
    return k;
}

// A long combined segment along a frame axis (angle 0 or 90 degrees), with one member.
TObjKontur Long(double xw, double yw, double angle, int32_t member) {
    TObjKontur k = Contour(int32_t(xw), int32_t(yw));
    k.Xw = xw;
    k.Yw = yw;
    k.Angle = angle;
    k.Length = 60;
    k.Numbers = {member};
    return k;
}

// Stars of many brightnesses spread over a frame on noise of 5, 12 pixels or more from
// its edges.
orvextest::SynthFrame ManyStars(int width, int height, int count) {
    orvextest::SynthFrame f;
    f.width = width;
    f.height = height;
    f.noise = 5;
    for (int i = 0; i < count; ++i)
        f.stars.push_back({12.0 + (i * 37) % (width - 24) + 0.3 * (i % 3),
                           12.0 + (i * 53) % (height - 24) + 0.2 * (i % 4), 150.0 * (1 + (i * 7) % 40), 1.5});
    return f;
}

// A rendered frame with its correlation frames and masks, for pGetSegmentsDiurnal at a
// star sigma of 1.5.
struct Segmenting {
    Matrix2D<double> frame;
    orvextest::TempDir dir;
    vastrelMath::TRunFiles input;
    vastrelMath::TSegmentOptions fitt;
    double noise = 5, mean = 1000, scale = 1.0;
    Matrix2D<double> corr, third;
    Matrix2D<bool> blank, segmentMask;
    explicit Segmenting(const orvextest::SynthFrame& f)
        : frame(orvextest::RenderFrame(f)), blank(frame.rows, frame.cols), segmentMask(frame.rows, frame.cols) {
        input.log = dir.file("segments.log");
        third = GetCorrFrame({}, input, frame, 1.5, mean, corr, scale);
    }
};

}  // namespace

TEST(FrameSegments, GridKeepsTheStrongestPeaksPerCell) {
    // A 402 x 402 frame in 4 x 4 cells of 100 x 100; 500 / 16 = 31 peaks per cell.
    std::vector<TRecPeak> peaks;
    for (int i = 0; i < 40; ++i) peaks.push_back(Peak(10 + i, 20, 100 - i));  // cell (0, 0)
    peaks.push_back(Peak(60, 60, 100 - 30));                                 // ties the 31st
    peaks.push_back(Peak(150, 50, 5));                                        // cell (1, 0)
    peaks.push_back(Peak(50, 150, 6));                                        // cell (0, 1)
    peaks.push_back(Peak(399, 399, 7));                                       // cell (3, 3)
    peaks.push_back(Peak(400, 10, 99));                                       // past the last full column
    peaks.push_back(Peak(10, 401, 99));                                       // past the last full row
    GetNumPeaks(500, 4, 402, 402, peaks);

    ASSERT_EQ(peaks.size(), 31u + 3u);
    // Cells column by column: (0, 0) strongest first, the earlier of equal ones kept;
    // then (0, 1), (1, 0) and (3, 3).
    for (int i = 0; i < 31; ++i) EXPECT_EQ(peaks[size_t(i)].X, 10 + i) << i;
    EXPECT_EQ(peaks[31].Y, 150);
    EXPECT_EQ(peaks[32].X, 150);
    EXPECT_EQ(peaks[33].X, 399);
}

TEST(FrameSegments, PreselectionCutsAtTheSnrOnlyWhenSomePeakPassesIt) {
    struct Case {
        std::string name;
        std::vector<double> snr;
        std::vector<double> kept;  // in the order kept
    };
    const std::vector<Case> cases = {
        {"only the peaks above 7, brightest first", {3, 9, 7, 12, 2}, {12, 9}},
        {"none above 7: all of them", {3, 7, 6.5, 2}, {7, 6.5, 3, 2}},
        {"no peaks", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TRecPeak> peaks;
        for (size_t i = 0; i < c.snr.size(); ++i) peaks.push_back(Peak(10 + int32_t(i), 10, c.snr[i]));
        PreselectPeaks(7.0, 500, 400, 400, peaks);
        std::vector<double> kept;
        for (const TRecPeak& p : peaks) kept.push_back(p.SN);
        EXPECT_EQ(kept, c.kept);
    }
    // The grid limit still applies after the cut: 31 per cell.
    std::vector<TRecPeak> many;
    for (int i = 0; i < 50; ++i) many.push_back(Peak(5 + i, 5, 8 + i));
    PreselectPeaks(7.0, 500, 400, 400, many);
    EXPECT_EQ(many.size(), 31u);
    EXPECT_EQ(many.front().SN, 57);
}

TEST(FrameSegments, GaussRadius) {
    Matrix2D<double> frame(10, 10);
    frame(1, 1) = 1090;  // 90 above the background: the Gaussian falls to 20 at sqrt(2 ln 4.5) sigma
    frame(2, 2) = 900;   // below the background
    frame(3, 3) = 1015;  // never rises to 2 x noise
    std::vector<TRecPeak> peaks = {Peak(1, 1, 0), Peak(2, 2, 0), Peak(3, 3, 0)};
    pcGaussRadius(peaks, 1.5, 10, 1000, frame);
    EXPECT_NEAR(peaks[0].Radius, std::sqrt(2 * 1.5 * 1.5 * std::log(90.0 / 20)), 1e-12);
    EXPECT_EQ(peaks[1].Radius, 1);
    EXPECT_EQ(peaks[2].Radius, 1);
}

TEST(FrameSegments, ThreeLongAlignedSegmentsAreFlagged) {
    struct Case {
        std::string name;
        std::vector<TObjKontur> longs;
        bool flagged;
    };
    const std::vector<Case> cases = {
        {"three in a row", {Long(100, 200, 0.5, 3), Long(300, 202, 179, 4), Long(600, 197.5, -1, 5)}, true},
        {"two in a row", {Long(100, 200, 0.5, 3), Long(300, 202, 179, 4)}, false},
        {"three in a column", {Long(50, 100, 90, 3), Long(53, 300, -89, 4), Long(46, 600, 92, 5)}, true},
        {"third one 5 pixels off the second", {Long(100, 200, 0.5, 3), Long(300, 202, 179, 4), Long(600, 207, 0, 5)},
         false},
        {"third one not along the row", {Long(100, 200, 0.5, 3), Long(300, 202, 179, 4), Long(600, 200, 4, 5)},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three members first, then the long combined segments.
        std::vector<TObjKontur> contours = {Contour(10, 10), Contour(20, 10), Contour(30, 10)};
        contours.insert(contours.end(), c.longs.begin(), c.longs.end());
        for (size_t i = 3; i < contours.size(); ++i) contours[i].Numbers = {int32_t(i - 3)};
        pCheckPlatoLineSegment(contours);
        for (size_t i = 0; i < contours.size(); ++i) {
            const bool member = i < 3 && i < c.longs.size();
            const bool expected = c.flagged && (i >= 3 || member);
            EXPECT_EQ(contours[i].State, expected ? bcNearPlato : bcOk) << i;
        }
    }
    // A segment shorter than 50 starts no check, but joins one.
    std::vector<TObjKontur> contours = {Long(100, 200, 0, 0), Long(300, 200, 0, 1), Long(600, 200, 0, 2)};
    for (TObjKontur& k : contours) k.Length = 40;
    pCheckPlatoLineSegment(contours);
    for (const TObjKontur& k : contours) EXPECT_EQ(k.State, bcOk);
    contours[0].Length = 50;
    pCheckPlatoLineSegment(contours);
    for (const TObjKontur& k : contours) EXPECT_EQ(k.State, bcNearPlato);
}

TEST(FrameSegments, SegmentsBesideAPlateauBelowTheLimit) {
    // Two far contours make the grid cells 10 pixels wide, so the plateau at (500, 500)
    // reaches the contours of the cells around it.
    std::vector<TObjKontur> contours = {Contour(0, 0), Contour(1000, 1000)};
    TObjKontur plateau = Contour(500, 500);
    plateau.Peak.Type = ptPeak1;
    plateau.Radius = 6;
    contours.push_back(plateau);
    struct Near {
        int32_t x, y;
        double corr;
        bool flagged;
    };
    const std::vector<Near> near = {{505, 505, 0.59, true},  {505, 505, 0.6, false}, {495, 507, 0.1, true},
                                    {511, 500, 0.1, true},   {512, 500, 0.1, false}, {500, 500, 0.0, true}};
    for (const Near& n : near) {
        TObjKontur k = Contour(n.x, n.y);
        k.Peak.Corr = n.corr;
        contours.push_back(k);
    }
    pCheckBadSegmentNearPlato(contours);
    EXPECT_EQ(contours[2].State, bcOk);
    for (size_t i = 0; i < near.size(); ++i)
        EXPECT_EQ(contours[3 + i].State, near[i].flagged ? bcNearPlato : bcOk)
            << near[i].x << ", " << near[i].y << " corr " << near[i].corr;
}

TEST(FrameSegments, FaintestPeakIsGrownFirst) {
    // Two stars 7 pixels apart, one four times brighter (too unequal to be combined), and
    // a few single ones.
    orvextest::SynthFrame f;
    f.width = f.height = 160;
    f.noise = 5;
    f.stars = {{60.0, 80.0, 1.5e4, 1.5}, {67.0, 80.0, 6e4, 1.5}, {30.2, 30.6, 4e4, 1.5},
               {120.7, 40.3, 2e4, 1.5},  {110.4, 120.8, 8e4, 1.5}};
    Segmenting s(f);
    const Matrix2D<double>& frame = s.frame;
    const Matrix2D<bool>& segmentMask = s.segmentMask;
    const std::vector<TObjKontur> segments = pGetSegmentsDiurnal(s.fitt, s.input, frame, s.corr, s.third, s.blank,
                                                                 s.segmentMask, s.noise, s.mean, s.scale, 1.5, true);

    // The single segments come in the order they were grown: faintest first.
    std::vector<double> snr;
    for (const TObjKontur& k : segments)
        if (k.Numbers.empty()) snr.push_back(k.Peak.SN);
    ASSERT_GE(snr.size(), 5u);
    EXPECT_TRUE(std::is_sorted(snr.begin(), snr.end()));

    // The faint star keeps the pixels between the two.
    const TObjKontur* faint = nullptr;
    const TObjKontur* bright = nullptr;
    for (const TObjKontur& k : segments) {
        if (std::abs(k.Peak.X - 60) <= 1 && k.Peak.Y == 80) faint = &k;
        if (std::abs(k.Peak.X - 67) <= 1 && k.Peak.Y == 80) bright = &k;
    }
    ASSERT_NE(faint, nullptr);
    ASSERT_NE(bright, nullptr);
    auto holds = [](const TObjKontur* k, int32_t x, int32_t y) {
        return std::any_of(k->Pixels.begin(), k->Pixels.end(), [&](const pixel& p) { return p.x == x && p.y == y; });
    };
    EXPECT_TRUE(holds(faint, 62, 80));
    EXPECT_FALSE(holds(bright, 62, 80));
    // Every segment pixel is in the segment mask; no pixel is in two segments.
    Matrix2D<int> owners(frame.rows, frame.cols);
    for (const TObjKontur& k : segments) {
        if (!k.Numbers.empty()) continue;
        for (const pixel& p : k.Pixels) {
            EXPECT_TRUE(segmentMask(uint64_t(p.y), uint64_t(p.x)));
            EXPECT_EQ(++owners(uint64_t(p.y), uint64_t(p.x)), 1);
        }
    }
}

// The third correlation frame, handed over, is let go once its peaks are read, and the
// frame-sized arrays the segments make after it (their search mask and what the growing
// marks) take its pages, the label map of the merging those of the correlation frame: none
// is fresh, whose every page the kernel would zero at its first touch.
TEST(FrameSegments, TheArraysAfterTheThirdFrameTakeItsPages) {
    orvextest::SynthFrame f;
    f.width = 4096;  // the smallest masks the store keeps: 8 MiB of bools
    f.height = 2048;
    f.noise = 5;
    f.stars = {{600.3, 800.6, 3e4, 1.5}, {3000.7, 1500.2, 2e4, 1.5}, {2100.4, 300.8, 5e4, 1.5}};
    Segmenting s(f);
    const std::size_t mapped = MappedLargeBytes();
    const std::vector<TObjKontur> segments =
        pGetSegmentsDiurnal(s.fitt, s.input, s.frame, std::move(s.corr),
                            TNormalisedCorr::Owning(std::move(s.third)), s.blank, s.segmentMask, s.noise, s.mean,
                            s.scale, 1.5, true);
    EXPECT_EQ(MappedLargeBytes() - mapped, 0u);
    EXPECT_GE(segments.size(), 3u);
    ReleaseLargeBlocks();
}

// The correlation frame, handed over, is let go once the contours are grown on it: what
// comes after takes its pages rather than fresh ones, and the segments are those of a call
// that keeps it.
TEST(FrameSegments, TheMergingTakesThePagesOfTheCorrelationFrame) {
    orvextest::SynthFrame f;
    f.width = 4096;  // the smallest masks the store keeps: 8 MiB of bools
    f.height = 2048;
    f.noise = 5;
    f.stars = {{600.3, 800.6, 3e4, 1.5}, {3000.7, 1500.2, 2e4, 1.5}, {2100.4, 300.8, 5e4, 1.5},
               {2104.9, 303.1, 4e3, 1.5}};
    Segmenting s(f);
    Matrix2D<bool> blank = s.blank, segmentMask = s.segmentMask;
    double noise = s.noise, mean = s.mean, scale = s.scale;
    const std::vector<TObjKontur> kept = pGetSegmentsDiurnal(s.fitt, s.input, s.frame, s.corr, s.third, blank,
                                                             segmentMask, noise, mean, scale, 1.5, true);
    ASSERT_GE(kept.size(), 3u);
    ReleaseLargeBlocks();

    const std::size_t mapped = MappedLargeBytes();
    const std::vector<TObjKontur> handed =
        pGetSegmentsDiurnal(s.fitt, s.input, s.frame, std::move(s.corr), TNormalisedCorr::Viewing(s.third), s.blank,
                            s.segmentMask, s.noise, s.mean, s.scale, 1.5, true);
    const std::size_t fresh = MappedLargeBytes() - mapped;
    EXPECT_TRUE(s.corr.empty());
    // The search mask and what the growing marks are fresh; nothing frame-sized is.
    EXPECT_LT(fresh, s.frame.size() * sizeof(int32_t));
    ASSERT_EQ(handed.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        TObjKontur want = kept[i];
        want.Peak.Id = handed[i].Peak.Id;  // a number drawn afresh for every peak
        EXPECT_EQ(handed[i], want) << "segment " << i;
    }
    EXPECT_EQ(s.noise, noise);
    EXPECT_EQ(s.mean, mean);
    ReleaseLargeBlocks();
}

// The normalised correlation computed at the cells asked for (its maxima taken of the peaks
// kept, after the scan and the preselection) gives the segments of the whole frame read
// during the scan: stars of many brightnesses on noise, with and without the preselection
// (of the pre-fitting), with diagnostics (which show every peak's maximum) and without.
TEST(FrameSegments, ThirdFrameComputedAtThePeaksKeptGivesTheWholeFramesSegments) {
    orvextest::SynthFrame f = ManyStars(300, 260, 60);
    int corrs = 0;
    for (const bool preselect : {true, false})
        for (const bool diagnostics : {false, true}) {
            SCOPED_TRACE(std::string(preselect ? "preselection" : "no preselection") +
                         (diagnostics ? ", diagnostics" : ""));
            Segmenting s(f);
            s.input.diagnostics = diagnostics;
            s.input.debugFolder = s.dir.path().string() + "/";
            Matrix2D<bool> blank = s.blank, segmentMask = s.segmentMask;
            double noise = s.noise, mean = s.mean, scale = s.scale;
            const std::vector<TObjKontur> whole = pGetSegmentsDiurnal(s.fitt, s.input, s.frame, s.corr, s.third,
                                                                      blank, segmentMask, noise, mean, scale, 1.5,
                                                                      preselect);
            Matrix2D<double> corr;
            double computedScale = 1.0;
            TNormalisedCorr third = GetCorrFrames({}, s.input, s.frame, 1.5, s.mean, corr, computedScale);
            ASSERT_TRUE(third.computed());
            ASSERT_EQ(computedScale, s.scale);
            const std::vector<TObjKontur> computed =
                pGetSegmentsDiurnal(s.fitt, s.input, s.frame, std::move(corr), std::move(third), s.blank,
                                    s.segmentMask, s.noise, s.mean, s.scale, 1.5, preselect);
            ASSERT_EQ(computed.size(), whole.size());
            for (size_t i = 0; i < whole.size(); ++i) {
                TObjKontur want = whole[i];
                want.Peak.Id = computed[i].Peak.Id;  // a number drawn afresh for every peak
                EXPECT_EQ(computed[i], want) << "segment " << i;
                corrs += whole[i].Peak.Corr > 0;
            }
            EXPECT_EQ(s.noise, noise);
            EXPECT_EQ(s.mean, mean);
        }
    EXPECT_GT(corrs, 100);  // the peaks' maxima were compared
}

// A single segment's shape is that of its pixels in the order they are listed: measured
// again, it is unchanged (a group's is not: its length is measured on its pixels by rows).
// Stars of many brightnesses, some side by side, and noise, with and without the
// preselection, with a bad area (whose groups end as one segment each) and without.
TEST(FrameSegments, ASingleSegmentsShapeIsThatOfItsPixelsAsListed) {
    orvextest::SynthFrame f = ManyStars(300, 260, 60);
    for (int k = 0; k < 8; ++k)  // pairs side by side, some in the bad area
        for (const double dx : {0.0, 5.0 + 0.5 * k})
            f.stars.push_back({40.0 + 30 * k + dx, 30.0 + 25 * k + 0.3 * dx, 2000.0 + 400 * k + 30 * dx, 1.5});
    size_t measured = 0, combined = 0;
    for (const bool preselect : {true, false})
        for (const bool badArea : {false, true}) {
            SCOPED_TRACE(std::string(preselect ? "preselection" : "no preselection") + (badArea ? ", bad area" : ""));
            Segmenting s(f);
            if (badArea) s.fitt.badImageAreas = {{100, 60, 220, 200}};
            const std::vector<TObjKontur> segments =
                pGetSegmentsDiurnal(s.fitt, s.input, s.frame, s.corr, s.third, s.blank, s.segmentMask, s.noise,
                                    s.mean, s.scale, 1.5, preselect);
            const TStrobe area = badArea ? s.fitt.badImageAreas[0] : TStrobe{};
            for (size_t i = 0; i < segments.size(); ++i) {
                const TObjKontur& k = segments[i];
                combined += !k.Numbers.empty();
                const bool inArea =
                    area.xmin <= k.Peak.X && k.Peak.X <= area.xmax && area.ymin <= k.Peak.Y && k.Peak.Y <= area.ymax;
                if (!k.Numbers.empty() || inArea) continue;
                TObjKontur again = k;
                calcEccentricityInternal(again);
                EXPECT_EQ(again, k) << "segment " << i;
                measured += k.Pixels.size() >= 3;
            }
        }
    EXPECT_GT(measured, 200u);
    EXPECT_GT(combined, 0u);
}

// Options the detection cannot run with are refused by field, value and rule before any
// work; the summary counts what was found, and says "not run" until the detection ran.
TEST(FrameSegments, OptionsAreCheckedAndTheSummaryCountsTheSegments) {
    struct Bad {
        const char* says;
        void (*set)(vastrelMath::TSegmentOptions&);
    } bad[] = {
        {"statistics.sigma = 0", [](vastrelMath::TSegmentOptions& o) { o.statistics.sigma = 0; }},
        {"statistics.border = -1", [](vastrelMath::TSegmentOptions& o) { o.statistics.border = -1; }},
        {"peakSnr = ", [](vastrelMath::TSegmentOptions& o) { o.peakSnr = std::nan(""); }},
        {"preselectionLimit = -5", [](vastrelMath::TSegmentOptions& o) { o.preselectionLimit = -5; }},
        {"combineRadius = -2", [](vastrelMath::TSegmentOptions& o) { o.combineRadius = -2; }},
        {"brightnessRatio = 0: not a number above 0", [](vastrelMath::TSegmentOptions& o) { o.brightnessRatio = 0; }},
        {"strobeSide = 0", [](vastrelMath::TSegmentOptions& o) { o.strobeSide = 0; }},
    };
    orvextest::SynthFrame f;
    f.width = f.height = 200;
    f.noise = 5;
    f.stars = {{40.2, 40.6, 4e4, 1.5}, {150.7, 60.3, 2e4, 1.5}, {60.4, 150.8, 8e4, 1.5}, {150.3, 150.2, 3e4, 1.5}};
    // Two equal stars close enough to form a group: one combined segment, with them as
    // its members.
    f.stars.push_back({100.2, 100.4, 3e4, 1.5});
    f.stars.push_back({107.2, 100.4, 3e4, 1.5});
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.says);
        Segmenting s(f);
        b.set(s.fitt);
        std::string why;
        EXPECT_FALSE(s.fitt.IsValid(&why));
        EXPECT_EQ(why.rfind(b.says, 0), 0u) << why;
        vastrelMath::TSegmentSummary summary;
        EXPECT_EQ(orvextest::ThrownCode([&] {
                      pGetSegmentsDiurnal(s.fitt, s.input, s.frame, s.corr, s.third, s.blank, s.segmentMask, s.noise,
                                          s.mean, s.scale, 1.5, false, &summary);
                  }),
                  5);
        EXPECT_FALSE(summary.Found());
        EXPECT_EQ(summary.message, "not run");
    }
    EXPECT_TRUE(vastrelMath::TSegmentOptions{}.IsValid(nullptr));

    Segmenting s(f);
    vastrelMath::TSegmentSummary summary;
    const std::vector<TObjKontur> segments = pGetSegmentsDiurnal(s.fitt, s.input, s.frame, s.corr, s.third, s.blank,
                                                                 s.segmentMask, s.noise, s.mean, s.scale, 1.5, false,
                                                                 &summary);
    ASSERT_TRUE(summary.Found());
    EXPECT_EQ(summary.message, "found");
    EXPECT_EQ(summary.segments, int32_t(segments.size()));
    EXPECT_EQ(summary.points + summary.combined, summary.segments);
    EXPECT_EQ(summary.combined, std::count_if(segments.begin(), segments.end(),
                                              [](const TObjKontur& k) { return !k.Numbers.empty(); }));
    EXPECT_EQ(summary.combined, 1);
    EXPECT_EQ(summary.plateaus, 0);
    EXPECT_GE(summary.points, 4);
}

// The segment mask is handed over unset by the processing: whatever it holds on entry, the
// segments and the mask they leave are those of a cleared one. Stars (some side by side,
// so combined) on a frame whose size is no multiple of anything, with the user's areas
// (one across the frame's edge), a bad area, with and without the preselection.
TEST(FrameSegments, TheSegmentMasksContentOnEntryIsNeverRead) {
    orvextest::SynthFrame f = ManyStars(301, 257, 40);
    for (int k = 0; k < 4; ++k)
        for (const double dx : {0.0, 6.0})
            f.stars.push_back({40.0 + 60 * k + dx, 200.0 - 30 * k, 3000.0 + 500 * k, 1.5});
    struct Case {
        const char* name;
        std::vector<TStrobe> excluded, bad;
    };
    const std::vector<Case> cases = {
        {"no areas", {}, {}},
        {"user's areas, one across the edge", {{20, 30, 60, 70}, {280, 240, 400, 300}}, {}},
        {"bad area", {}, {{100, 60, 220, 200}}},
        {"both", {{0, 0, 301, 10}}, {{150, 100, 200, 150}}},
    };
    size_t segments = 0;
    for (const Case& c : cases)
        for (const bool preselect : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (preselect ? ", preselection" : ", no preselection"));
            Segmenting s(f);
            s.fitt.excludedAreas = c.excluded;
            s.fitt.badImageAreas = c.bad;
            auto run = [&](Matrix2D<bool>& segmentMask) {
                Matrix2D<bool> blank = s.blank;
                double noise = s.noise, mean = s.mean, scale = s.scale;
                std::vector<TObjKontur> found = pGetSegmentsDiurnal(s.fitt, s.input, s.frame, s.corr, s.third, blank,
                                                                    segmentMask, noise, mean, scale, 1.5, preselect);
                return std::make_pair(std::move(found), std::make_pair(noise, mean));
            };
            Matrix2D<bool> cleared(s.frame.rows, s.frame.cols);
            const auto want = run(cleared);
            // Stripes of set cells, some across the rows' ends, and the rest unset.
            Matrix2D<bool> garbage(s.frame.rows, s.frame.cols);
            for (uint64_t i = 0; i < garbage.size(); ++i) garbage.data[i] = (i / 7) % 3 == 0;
            const auto got = run(garbage);
            ASSERT_EQ(got.first.size(), want.first.size());
            for (size_t i = 0; i < want.first.size(); ++i) {
                TObjKontur k = want.first[i];
                k.Peak.Id = got.first[i].Peak.Id;  // a number drawn afresh for every peak
                EXPECT_EQ(got.first[i], k) << "segment " << i;
            }
            EXPECT_EQ(got.second, want.second);
            EXPECT_TRUE(std::equal(garbage.data, garbage.data + garbage.size(), cleared.data));
            segments += want.first.size();
        }
    EXPECT_GT(segments, 200u);
}

// A segment mask the caller drops, of a frame the third frame was computed from (its sums
// found every value finite): the frame's statistics without the segments leave out the
// sweep that only completes that mask, and the segments, noise and mean are those of a
// call that reads it. The mask still holds every segment pixel and nothing the completed
// one does not. A NaN on a row the statistics' sampled passes leave out sends the
// correlation through its transforms (no third frame computed): it is found as before.
TEST(FrameSegments, ADroppedSegmentMaskLeavesTheFiguresAsTheyWere) {
    const orvextest::SynthFrame f = ManyStars(1100, 1000, 300);
    for (const bool nan : {false, true}) {
        SCOPED_TRACE(nan ? "a NaN pixel" : "finite");
        Segmenting s(f);
        if (nan) s.frame(5 + 4 * 100 + 1, 500) = std::numeric_limits<double>::quiet_NaN();
        struct Run {
            std::vector<TObjKontur> segments;
            Matrix2D<bool> mask;
            double noise, mean;
        };
        const auto run = [&](SegmentMaskAfter after) {
            Matrix2D<double> corr;
            double scale = 1.0;
            TNormalisedCorr third = GetCorrFrames({}, s.input, s.frame, 1.5, s.mean, corr, scale);
            EXPECT_EQ(third.computed(), !nan);
            Run r{{}, Matrix2D<bool>(s.frame.rows, s.frame.cols), s.noise, s.mean};
            Matrix2D<bool> blank = s.blank;
            r.segments = pGetSegmentsDiurnal(s.fitt, s.input, s.frame, std::move(corr), std::move(third), blank,
                                             r.mask, r.noise, r.mean, scale, 1.5, false, nullptr, after);
            return r;
        };
        const Run read = run(SegmentMaskAfter::Read), dropped = run(SegmentMaskAfter::Dropped);
        ASSERT_EQ(dropped.segments.size(), read.segments.size());
        if (!nan) EXPECT_GT(read.segments.size(), 200u);
        for (size_t i = 0; i < read.segments.size(); ++i) {
            TObjKontur want = read.segments[i];
            want.Peak.Id = dropped.segments[i].Peak.Id;  // a number drawn afresh for every peak
            EXPECT_EQ(dropped.segments[i], want) << "segment " << i;
            for (const pixel& p : want.Pixels) EXPECT_TRUE(dropped.mask(uint64_t(p.y), uint64_t(p.x)));
        }
        EXPECT_EQ(std::bit_cast<uint64_t>(dropped.noise), std::bit_cast<uint64_t>(read.noise));
        EXPECT_EQ(std::bit_cast<uint64_t>(dropped.mean), std::bit_cast<uint64_t>(read.mean));
        EXPECT_EQ(std::isnan(read.mean), nan);
        uint64_t extra = 0, missed = 0;
        for (uint64_t i = 0; i < read.mask.size(); ++i) {
            extra += dropped.mask.data[i] && !read.mask.data[i];
            missed += read.mask.data[i] && !dropped.mask.data[i];
        }
        EXPECT_EQ(extra, 0u);
        // Without the last sweep the clips miss pixels of the rows the passes leave out.
        EXPECT_EQ(missed > 0, !nan);
    }
}

// The correlation frame's statistics of a frame large enough for their last sweep to go
// along the scan (a third frame computed from the frame): the blank mask, the segments, the
// noise and the mean are those of the statistics swept on their own (a third frame held
// whole), with and without the preselection.
TEST(FrameSegments, CorrelationStatisticsAlongTheScanGiveTheirOwnSweepsMask) {
    const orvextest::SynthFrame f = ManyStars(1100, 1000, 300);
    for (const bool preselect : {true, false}) {
        SCOPED_TRACE(preselect ? "preselection" : "no preselection");
        Segmenting s(f);
        Matrix2D<bool> ownBlank = s.blank, ownMask = s.segmentMask;
        double ownNoise = s.noise, ownMean = s.mean, scale = s.scale;
        const std::vector<TObjKontur> own = pGetSegmentsDiurnal(s.fitt, s.input, s.frame, s.corr, s.third, ownBlank,
                                                                ownMask, ownNoise, ownMean, scale, 1.5, preselect);
        Matrix2D<double> corr;
        double computedScale = 1.0;
        TNormalisedCorr third = GetCorrFrames({}, s.input, s.frame, 1.5, s.mean, corr, computedScale);
        ASSERT_TRUE(third.computedFrom(s.frame));
        const std::vector<TObjKontur> along =
            pGetSegmentsDiurnal(s.fitt, s.input, s.frame, std::move(corr), std::move(third), s.blank, s.segmentMask,
                                s.noise, s.mean, computedScale, 1.5, preselect);
        ASSERT_EQ(along.size(), own.size());
        EXPECT_GT(own.size(), preselect ? 10u : 200u);
        for (size_t i = 0; i < own.size(); ++i) {
            TObjKontur want = own[i];
            want.Peak.Id = along[i].Peak.Id;  // a number drawn afresh for every peak
            EXPECT_EQ(along[i], want) << "segment " << i;
        }
        EXPECT_EQ(std::bit_cast<uint64_t>(s.noise), std::bit_cast<uint64_t>(ownNoise));
        EXPECT_EQ(std::bit_cast<uint64_t>(s.mean), std::bit_cast<uint64_t>(ownMean));
        EXPECT_TRUE(std::equal(s.blank.data, s.blank.data + s.blank.size(), ownBlank.data));
        EXPECT_GT(std::count(ownBlank.data, ownBlank.data + ownBlank.size(), true), 1000);  // the clips took pixels
    }
}
