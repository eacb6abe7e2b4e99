#include <gtest/gtest.h>

#include <fitsio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "ThrownCode.h"
#include "measure/detection/BadPixels.h"
#include "measure/detection/FittingLog.h"
#include "measure/detection/Masks.h"
#include "measure/detection/SettingsOptions.h"
#include "Mezlar.h"
#include "measure/detection/Window.h"
#include "vastrel/fits/FitsImage.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/files/Paths.h"
#include "vastrel/formats/TextFile.h"

using orvextest::ReadAll;
using orvextest::TempDir;

namespace {

Matrix2D<double> Flat(uint64_t rows, uint64_t cols, double v) {
    Matrix2D<double> m(rows, cols);
    for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = v;
    return m;
}

Matrix2D<double> Noisy(uint64_t rows, uint64_t cols, double mean, double sigma, uint32_t seed) {
    Matrix2D<double> m(rows, cols);
    std::mt19937 gen(seed);
    std::normal_distribution<double> n(mean, sigma);
    for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = n(gen);
    return m;
}

std::set<std::pair<int, int>> Positions(const std::vector<pixel>& list) {
    std::set<std::pair<int, int>> s;
    for (const pixel& p : list) s.insert({p.x, p.y});
    return s;
}

std::vector<std::pair<int32_t, int32_t>> ReadPairs(const std::string& path) {
    const std::string bytes = ReadAll(path);
    std::vector<std::pair<int32_t, int32_t>> out;
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        int32_t x, y;
        std::memcpy(&x, bytes.data() + i, 4);
        std::memcpy(&y, bytes.data() + i + 4, 4);
        out.push_back({x, y});
    }
    return out;
}

}  // namespace

TEST(WindowPlacement, MarkInsideClampedWindows) {
    const Matrix2D<double> w(100, 100);
    struct Case {
        int x, y, column, row;
    };
    for (const Case& c : {Case{500, 500, 50, 50}, Case{20, 500, 20, 50}, Case{1990, 30, 50, 30}}) {
        int32_t col = -1, row = -1;
        getXYCrop(w, c.x, c.y, 2000, 2000, 100, col, row);
        EXPECT_EQ(col, c.column) << c.x;
        EXPECT_EQ(row, c.row) << c.y;
    }
}

TEST(WindowPlacement, PeakSearchVisitsA2RSquareAndTakesTheFirstOfEqualMaxima) {
    Matrix2D<double> w = Flat(40, 40, 0);
    TRecPeak start;
    start.X = 20;
    start.Y = 20;
    int32_t c = 0, r = 0;
    double v = 0;
    // Outside the square (x0 + 5) is never visited; (x0 - 5, y0 - 5) is.
    w(20, 25) = 900;
    w(25, 20) = 900;
    w(15, 15) = 50;
    getXYPeak(w, 5, start, 0, 1, 1000, 1000, c, r, v);
    EXPECT_EQ(c, 15);
    EXPECT_EQ(r, 15);
    EXPECT_EQ(v, 50);
    // Equal maxima: the upper row wins, then the left column; values are truncated.
    w(17, 22) = 80;
    w(17, 18) = 80;
    w(19, 16) = 80;
    getXYPeak(w, 5, start, 0, 1, 1000, 1000, c, r, v);
    EXPECT_EQ(c, 18);
    EXPECT_EQ(r, 17);
    EXPECT_EQ(v, 80);
    // A later pixel beats the truncated value of the one taken.
    w(19, 16) = 80.5;
    getXYPeak(w, 5, start, 0, 1, 1000, 1000, c, r, v);
    EXPECT_EQ(c, 16);
    EXPECT_EQ(r, 19);

    // Nothing above 0: the start stays.
    Matrix2D<double> neg = Flat(40, 40, -5);
    getXYPeak(neg, 5, start, 0, 1, 1, 1, c, r, v);
    EXPECT_EQ(c, 20);
    EXPECT_EQ(r, 20);
    EXPECT_EQ(v, 0);

    // A hot pixel is passed over for the star beside it; near the window's edge the
    // square is clipped rather than read outside.
    Matrix2D<double> star = Flat(40, 40, 100);
    star(20, 18) = 50000;  // single hot pixel, ring flat
    star(22, 22) = 3000;
    star(21, 22) = star(23, 22) = star(22, 21) = star(22, 23) = 2500;
    star(21, 21) = star(21, 23) = star(23, 21) = star(23, 23) = 2000;
    getXYPeak(star, 5, start, 100, 10, 5, 5, c, r, v);
    EXPECT_EQ(c, 22);
    EXPECT_EQ(r, 22);
    TRecPeak corner;
    getXYPeak(star, 5, corner, 100, 10, 5, 5, c, r, v);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(r, 1);
}

// A hot pixel of 60,000 ADU on a star's wing (found at 3 and 5 px from a star of
// 7,000 ADU) was taken for the star's peak: the ring pixels towards the star are bright,
// so neither of the old counts called it hot. It stands far above both neighbours along
// its row or its column, and the peak stays the star's, at every distance from 2 to 7 px
// on either axis, for faint and bright stars, with a little noise on the background.
TEST(WindowPlacement, HotPixelOnAStarsWingIsNotThePeak) {
    const double background = 1000, noise = 30, sigma = 3 / 2.3548;  // FWHM 3 px
    std::mt19937 random(89);
    std::normal_distribution<double> gauss(0, noise);
    for (const double amplitude : {2000.0, 7000.0, 20000.0}) {
        for (int distance = 2; distance <= 7; ++distance) {
            for (const bool alongRow : {true, false}) {
                SCOPED_TRACE(std::to_string(amplitude) + " ADU, " + std::to_string(distance) + " px along the " +
                             (alongRow ? "row" : "column"));
                Matrix2D<double> w = Flat(61, 61, 0);
                for (uint64_t r = 0; r < w.rows; ++r)
                    for (uint64_t k = 0; k < w.cols; ++k) {
                        const double dx = double(k) - 30.2, dy = double(r) - 29.8;
                        w(r, k) = background + gauss(random) +
                                  amplitude * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
                    }
                const double starPeak = w(30, 30);
                if (alongRow)
                    w(30, 30 + distance) = 60000;
                else
                    w(30 + distance, 30) = 60000;
                TRecPeak start;
                start.X = 30;
                start.Y = 30;
                int32_t c = 0, r = 0;
                double v = 0;
                getXYPeak(w, 10, start, background, noise, DetectBadPix::DefaultHotPixels, 2.0, c, r, v);
                EXPECT_EQ(c, 30);
                EXPECT_EQ(r, 30);
                EXPECT_EQ(v, std::trunc(starPeak));
            }
        }
    }
}

TEST(WindowPlacement, HugeHalfSizesSearchTheWindowOnly) {
    // The square is clipped to the window before the loops: the largest half-size costs
    // what the window costs, and finds what a half-size as large as the window finds.
    Matrix2D<double> w = Flat(40, 30, 100);
    w(3, 27) = 700;
    w(36, 2) = 900;
    Matrix2D<double> corr = Flat(40, 30, 0);
    corr(38, 1) = 5;
    corr(0, 0) = 4;
    for (const TRecPeak& start : {TRecPeak{}, [] {
                                      TRecPeak p;
                                      p.X = 29;
                                      p.Y = -2000000000;
                                      return p;
                                  }()}) {
        int32_t c = 0, r = 0;
        double v = 0;
        const auto t0 = std::chrono::steady_clock::now();
        getXYPeak(w, std::numeric_limits<int32_t>::max(), start, 0, 1, 1e9, 1e9, c, r, v);
        EXPECT_EQ(c, 2);
        EXPECT_EQ(r, 36);
        EXPECT_EQ(v, 900);
        getXYPeak(w, corr, 0, 0, std::numeric_limits<int32_t>::max(), start, 0, 0, 0, 0, c, r, v);
        EXPECT_EQ(c, 1);
        EXPECT_EQ(r, 38);
        EXPECT_EQ(v, 100);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    }
}

TEST(WindowPlacement, TilesShiftsAndUserRectangles) {
    const std::vector<ObjStrob> four = setParamSegmentation(1000, 600, 400, 300, 10);
    const std::vector<ObjStrob> want = {{0, 0, 409, 309}, {0, 300, 409, 599}, {400, 0, 999, 309}, {400, 300, 999, 599}};
    EXPECT_EQ(four, want);
    EXPECT_EQ(setParamSegmentation(500, 500, 8000, 8000, 70), (std::vector<ObjStrob>{{0, 0, 499, 499}}));
    EXPECT_TRUE(setParamSegmentation(500, 500, 0, 100, 0).empty());

    std::vector<TStrobe> rects = {{100, 100, 200, 200}};
    shiftUserBlank(10, 20, rects);
    EXPECT_EQ(rects[0], (TStrobe{90, 80, 190, 180}));

    std::vector<VihodExt> res(1);
    res[0].X = 10.5;
    res[0].Peak.X = 10;
    res[0].Xc = 3;
    res[0].Yw = 4;
    res[0].Pixels = {{5, 6, 1, 0}};
    shiftRes_Sav(2, 3, res);
    EXPECT_EQ(res[0].X, 8.5);
    EXPECT_EQ(res[0].Peak.X, 8);
    EXPECT_EQ(res[0].Xc, 1);
    EXPECT_EQ(res[0].Yw, 1);
    EXPECT_EQ(res[0].Pixels[0], (pixel{3, 3, 1, 0}));
    std::vector<TObjKontur> k(1);
    k[0].Pixels = {{5, 6, 1, 0}};
    k[0].Xw = 5;
    shiftKontur(-1, -1, k);
    EXPECT_EQ(k[0].Pixels[0].y, 7);
    EXPECT_EQ(k[0].Xw, 6);
}

TEST(BadPixelTests, HotAndColdRulesAtOnePixel) {
    Matrix2D<double> f = Flat(5, 5, 100);
    f(2, 2) = 300.9;
    // Whole-number value against the threshold: 300.9 counts as 300.
    EXPECT_FALSE(DetectBadPix::cHotOtklik(f, 2, 2, 300, 150, 6, 0, 100, 6.0));
    EXPECT_TRUE(DetectBadPix::cHotOtklik(f, 2, 2, 299, 150, 6, 0, 100, 6.0));
    // A count of 0 makes any pixel hot.
    EXPECT_TRUE(DetectBadPix::cHotOtklik(f, 1, 1, 1e9, 0, 0, 0, 100, 6.0));
    // Steep with only two ring pixels low: hot, standing far above both its neighbours
    // along the row (and the column); with its row neighbours bright (a star's core on
    // both sides) and the column's too, it is not.
    Matrix2D<double> s = Flat(5, 5, 120);
    s(2, 2) = 10000;
    s(1, 2) = s(3, 2) = 100;
    EXPECT_TRUE(DetectBadPix::cHotOtklik(s, 2, 2, 500, 110, 6, 0, 100, 6.0));
    s(2, 1) = s(2, 3) = s(1, 2) = s(3, 2) = 5000;
    EXPECT_FALSE(DetectBadPix::cHotOtklik(s, 2, 2, 500, 110, 6, 0, 100, 6.0));
    s(2, 1) = 1700;  // one row neighbour far below: the other is not
    EXPECT_FALSE(DetectBadPix::cHotOtklik(s, 2, 2, 500, 110, 6, 0, 100, 6.0));
    s(2, 3) = 1700;  // both are, whatever lies beyond
    EXPECT_TRUE(DetectBadPix::cHotOtklik(s, 2, 2, 500, 110, 6, 0, 100, 6.0));

    Matrix2D<double> c = Flat(5, 5, 100);
    c(2, 2) = 10;
    EXPECT_TRUE(DetectBadPix::cColdOtklik(c, 2, 2, 50, 80, 6));
    c(1, 1) = c(1, 2) = c(1, 3) = 0;  // only five neighbours above
    EXPECT_FALSE(DetectBadPix::cColdOtklik(c, 2, 2, 50, 80, 6));
    EXPECT_TRUE(DetectBadPix::cColdOtklik(c, 1, 1, -1e9, 80, 0));

    // Frames too small for the scans give nothing.
    EXPECT_TRUE(DetectBadPix::Detect_Hot_Pix(Flat(2, 9, 100), 100, 1, 1, 2, 0, 0).empty());
    EXPECT_TRUE(DetectBadPix::Detect_Cold_Pix(Flat(9, 2, 100), 100, 1, 1, 2, 0).empty());
}

TEST(BadPixelTests, ThresholdsDefaultWhenTheConfigurationGivesNone) {
    TFitt fitt;
    EXPECT_EQ(DetectBadPix::HotFactor(fitt.HotPixels), DetectBadPix::DefaultHotPixels);
    EXPECT_EQ(DetectBadPix::ColdFactor(fitt.NegativePixels), DetectBadPix::DefaultNegativePixels);
    EXPECT_EQ(DetectBadPix::HotFactor(-2), DetectBadPix::DefaultHotPixels);
    EXPECT_EQ(DetectBadPix::HotFactor(8), 8);
    EXPECT_EQ(DetectBadPix::ColdFactor(3), 3);
    // The settings' thresholds reach the detection so.
    TPorogs s;
    EXPECT_EQ(FullBranch::BadPixelOptions(s).hotSigmas, DetectBadPix::DefaultHotPixels);
    s.Fitt.HotPixels = 8;
    s.Fitt.NegativePixels = 3;
    EXPECT_EQ(FullBranch::BadPixelOptions(s).hotSigmas, 8);
    EXPECT_EQ(FullBranch::BadPixelOptions(s).coldSigmas, 3);

    // Options the detection cannot run with are refused by field, value and rule.
    struct Bad {
        const char* says;
        void (*set)(DetectBadPix::TBadPixelOptions&);
    } bad[] = {{"hotSigmas = 0: not a number above 0", [](DetectBadPix::TBadPixelOptions& o) { o.hotSigmas = 0; }},
               {"coldSigmas = ", [](DetectBadPix::TBadPixelOptions& o) { o.coldSigmas = std::nan(""); }},
               {"statistics.sigma = -1", [](DetectBadPix::TBadPixelOptions& o) { o.statistics.sigma = -1; }},
               {"tileWidth = 0", [](DetectBadPix::TBadPixelOptions& o) { o.tileWidth = 0; }},
               {"tileHeight = -8", [](DetectBadPix::TBadPixelOptions& o) { o.tileHeight = -8; }}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.says);
        DetectBadPix::TBadPixelOptions o;
        b.set(o);
        std::string why;
        EXPECT_FALSE(o.IsValid(&why));
        EXPECT_EQ(why.rfind(b.says, 0), 0u) << why;
        std::vector<pixel> found;
        EXPECT_EQ(orvextest::ThrownCode([&] { DetectBadPix::pDetectBadPix(o, {}, found); }), 5);
    }
    EXPECT_TRUE(DetectBadPix::TBadPixelOptions{}.IsValid(nullptr));
}

// Injected bad pixels on tile edges, on the frame's last inner row and column and
// inside tiles are all found and written; the frame's own edge is never tested.
TEST(BadPixelTests, WholeFrameDetectionFindsInjectedPixelsOnTileEdgesToo) {
    TempDir dir;
    Matrix2D<double> f = Noisy(48, 64, 1000, 10, 7);
    const std::set<std::pair<int, int>> hot = {{20, 12}, {31, 10}, {32, 30}, {62, 46}, {5, 23}};
    const std::set<std::pair<int, int>> cold = {{40, 23}, {10, 40}, {33, 24}};
    for (auto [x, y] : hot) f(y, x) = 5000;
    for (auto [x, y] : cold) f(y, x) = 500;
    f(5, 0) = 9000;  // frame edge
    const std::string path = dir.file("frame.fits");
    ASSERT_EQ(vastrelUtils::psFit(path, f, -64, TDOUBLE), 0);

    struct Case {
        const char* name;
        int32_t dw, dh;
    };
    for (const Case& c : {Case{"one tile", 8000, 8000}, Case{"four tiles", 32, 24}}) {
        SCOPED_TRACE(c.name);
        vastrelMath::TRunFiles s;
        s.frame = path;
        s.hotPixels = dir.file("hot.bin");
        s.coldPixels = dir.file("cold.bin");
        s.debugFolder = dir.str() + "/";
        s.frameId = "F1";
        DetectBadPix::TBadPixelOptions o;
        o.tileWidth = c.dw;
        o.tileHeight = c.dh;
        std::vector<pixel> found = {{-1, -1, 0, 0}};  // appended to, never cleared
        DetectBadPix::pDetectBadPix(o, s, found);
        ASSERT_EQ(found.size(), 1 + hot.size() + cold.size());
        EXPECT_EQ(found[0].x, -1);
        const std::vector<pixel> hotFound(found.begin() + 1, found.begin() + 1 + long(hot.size()));
        const std::vector<pixel> coldFound(found.begin() + 1 + long(hot.size()), found.end());
        EXPECT_EQ(Positions(hotFound), hot);
        EXPECT_EQ(Positions(coldFound), cold);
        for (const pixel& p : hotFound) EXPECT_EQ(p.A, 5000);
        const auto pairs = ReadPairs(s.hotPixels);
        const std::set<std::pair<int, int>> written(pairs.begin(), pairs.end());
        EXPECT_EQ(written, hot);
        EXPECT_EQ(ReadPairs(s.coldPixels).size(), cold.size());
        // Blanked with their diagonal neighbours, the found pixels sit in the background.
        int w = 0, h = 0;
        Matrix2D<double> back = vastrelUtils::lFITSArray(path, w, h);
        DetectBadPix::BlankByHOTArroundBrightness(found, back);
        for (const pixel& p : std::vector<pixel>(found.begin() + 1, found.end()))
            EXPECT_NEAR(back(p.y, p.x), 1000, 50) << p.x << "," << p.y;
        // No diagnostics by default: no overlays.
        EXPECT_FALSE(vastrelUtils::FileExists(dir.file("F1_ArrHot.toc")));
    }

    vastrelMath::TRunFiles s;
    s.frame = path;
    s.hotPixels = dir.file("hot.bin");
    s.coldPixels = dir.file("no/such/folder/cold.bin");  // skipped quietly
    s.debugFolder = dir.str() + "/";
    s.frameId = "F1";
    s.diagnostics = true;
    std::vector<pixel> found;
    DetectBadPix::pDetectBadPix({}, s, found);
    EXPECT_EQ(found.size(), hot.size() + cold.size());
    EXPECT_TRUE(vastrelUtils::FileExists(dir.file("F1_ArrHot.toc")));
    EXPECT_TRUE(vastrelUtils::FileExists(dir.file("F1_ArrCold.toc")));

    s.frame = dir.file("missing.fits");
    found.clear();
    EXPECT_THROW(DetectBadPix::pDetectBadPix({}, s, found), VastrelException);
    EXPECT_TRUE(found.empty());
}

TEST(BadPixelTests, BlankingReplacesListedPixels) {
    Matrix2D<double> f = Flat(6, 6, 10);
    f(2, 2) = 5000;
    f(1, 1) = 40;  // diagonal neighbour, brightest
    f(1, 2) = 900;  // straight above: not looked at
    f(5, 5) = 7000;
    f(4, 4) = 3000;  // its only diagonal inside, but listed itself
    const std::vector<pixel> list = {{2, 2, 0, 0}, {5, 5, 0, 0}, {4, 4, 0, 0}, {9, 9, 0, 0}};
    DetectBadPix::BlankByHOTArroundBrightness(list, f);
    EXPECT_EQ(f(2, 2), 40);
    EXPECT_EQ(f(5, 5), 0);
    EXPECT_EQ(f(4, 4), 10);  // listed (5, 5) does not feed it

    std::vector<double> arr(6 * 4, 1.0);
    DetectBadPix::BlankByHOT({{5, 3, 0, 0}, {6, 0, 0, 0}, {0, 4, 0, 0}}, -7, 6, 4, arr.data());
    EXPECT_EQ(arr[3 * 6 + 5], -7);
    EXPECT_EQ(std::count(arr.begin(), arr.end(), -7.0), 1);
}

TEST(FittingLog, LinesGoToTheLatestFileOnly) {
    TempDir dir;
    FittingLogger& log = FittingLogger::Instance();
    EXPECT_EQ(&log, &FittingLogger::Instance());
    log.InitializeQvt(dir.file("a.log"));
    log.WriteInfo("first");
    log.WriteDebug("never");
    log.InitializeQvt(dir.file("b.log"));
    log.WriteInfo("second");
    const auto a = vastrelUtils::ReadFromFile(dir.file("a.log"));
    const auto b = vastrelUtils::ReadFromFile(dir.file("b.log"));
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // "YYYY-MM-DD HH:MM:SS.ffffff text"
    ASSERT_EQ(a[0].size(), 26u + 1 + 5);
    EXPECT_EQ(a[0].substr(27), "first");
    EXPECT_EQ(a[0][4], '-');
    EXPECT_EQ(a[0][10], ' ');
    EXPECT_EQ(a[0][19], '.');
    EXPECT_EQ(b[0].substr(27), "second");
    log.InitializeQvt(dir.file("missing/c.log"));
    log.WriteInfo("lost");  // no folder: nothing, no failure
}

// Frames large enough to be shared among threads, of sizes that end inside a piece: every
// cell below the level is set, and no other, as a plain loop sets them.
TEST(MaskOps, LowCellsOfLargeFramesAreSetAsByAPlainLoop) {
    const std::pair<uint64_t, uint64_t> sizes[] = {{1024, 1024}, {1100, 1001}, {2049, 513}};
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    for (const auto& [rows, cols] : sizes) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
        Matrix2D<double> f(rows, cols);
        for (uint64_t i = 0; i < f.size(); ++i) f.data[i] = u(gen);
        Matrix2D<double> expected = f, alone = f;
        Matrix2D<bool> expectedMask(rows, cols), mask(rows, cols);
        for (uint64_t i = 0; i < f.size(); ++i)
            if (expected.data[i] < -2.5) {
                expected.data[i] = 0.25;
                expectedMask.data[i] = true;
            }
        vastrelMath::SetCountInMatrix(-2.5, 0.25, f, mask);
        vastrelMath::SetCountInMatrix(-2.5, 0.25, alone);
        EXPECT_TRUE(std::equal(f.data, f.data + f.size(), expected.data));
        EXPECT_TRUE(std::equal(alone.data, alone.data + alone.size(), expected.data));
        EXPECT_TRUE(std::equal(mask.data, mask.data + mask.size(), expectedMask.data));
    }
}

TEST(MaskOps, RectanglesLevelsAndBorders) {
    Matrix2D<bool> mask(30, 30);
    vastrelMath::BlankByUser({{10, 20, 12, 21}, {28, 28, 40, 40}}, mask);
    int set = 0;
    for (uint64_t i = 0; i < mask.size(); ++i) set += mask.data[i];
    EXPECT_EQ(set, 2 + 4);
    EXPECT_TRUE(mask(20, 10));
    EXPECT_TRUE(mask(20, 11));
    EXPECT_FALSE(mask(20, 12));

    Matrix2D<double> f = Flat(2, 2, 5);
    f(0, 0) = 4.999;
    Matrix2D<bool> m(2, 2);
    vastrelMath::SetCountInMatrix(5, -1, f, m);
    EXPECT_EQ(f(0, 0), -1);
    EXPECT_TRUE(m(0, 0));
    EXPECT_EQ(f(0, 1), 5);
    EXPECT_FALSE(m(0, 1));

    const Matrix2D<double> fr(10, 10);
    const Matrix2D<bool> mk(10, 10);
    EXPECT_TRUE(vastrelMath::CheckBorder(fr, 0, 5));
    EXPECT_FALSE(vastrelMath::CheckBorder(fr, 1, 5));
    EXPECT_FALSE(vastrelMath::CheckBorder(mk, 0, 5));
    EXPECT_TRUE(vastrelMath::CheckBorder(mk, 9, 5));

    EXPECT_EQ(vastrelMath::Brac1Arr({1, 2, 3, 4}, 2, 1, 1), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(vastrelMath::CalcMath1Arr({9, 1, 3}, 1), 2);
    EXPECT_EQ(vastrelMath::CalcMath1Arr({9, 1, 3}, 3), 0);
    EXPECT_NEAR(vastrelMath::CalcSKO1Arr({9, 1, 3}, 1, 2), 1, 1e-12);
    EXPECT_NEAR(vastrelMath::cPointToLine(0, 0, 10, 0, 3, 4), 4, 1e-12);
}

TEST(MaskOps, LabelMaps) {
    std::vector<TObjKontur> k(2);
    k[0].Peak.X = 0;
    k[0].Peak.Y = 0;
    k[1].Peak.X = 4;
    k[1].Peak.Y = 0;
    Matrix2D<int32_t> lab(1, 5);
    for (uint64_t i = 0; i < lab.size(); ++i) lab.data[i] = -1;
    vastrelMath::FillMatrixByPix(0, -1, k, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}, lab);
    vastrelMath::FillMatrixByPix(1, -1, k, {{2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}}, lab);
    // (2, 0) is a tie and stays with the earlier holder; (3, 0) goes to the nearer peak.
    EXPECT_EQ(lab(0, 2), 0);
    EXPECT_EQ(lab(0, 3), 1);
    EXPECT_EQ(lab(0, 4), 1);

    Matrix2D<int32_t> m(10, 10);
    for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = -1;
    m(2, 2) = 0;                    // single
    m(2, 6) = m(2, 7) = 1;          // pair
    m(6, 6) = m(6, 7) = m(7, 6) = m(7, 7) = 2;  // 2 x 2 block
    vastrelMath::BracSinglePix(m, 1, -1);
    EXPECT_EQ(m(2, 2), -1);
    EXPECT_EQ(m(2, 6), -1);
    EXPECT_EQ(m(2, 7), -1);
    EXPECT_EQ(m(6, 6), 2);
    EXPECT_EQ(m(7, 7), 2);

    std::vector<TObjKontur> two(2);
    two[0].Pixels = {{1, 1, 1, 0}, {2, 1, 1, 0}};
    two[1].Pixels = {{2, 1, 1, 0}, {3, 1, 1, 0}};
    Matrix2D<int32_t> a(3, 5);
    vastrelMath::MakeObjKontur(two, a);
    EXPECT_EQ(a(1, 2), 0);
    EXPECT_EQ(a(0, 0), -1);
    vastrelMath::SetDataSegments(two, a);
    EXPECT_EQ(a(1, 2), 1);
}

TEST(TrackHelpers, IdenticalTimesAndGridSearch) {
    TrackVtorichka t;
    TRecLabelPervichka_File a, b;
    a.date = b.date = 60400;
    a.time = 0.5;
    b.time = 0.5 + 0.0005 / 86400.0;  // half a millisecond later
    t.Blobs = {a, b};
    EXPECT_EQ(vastrelUtils::CheckForIdenticalDate(t).code, 0);
    t.Blobs.push_back(a);
    const TFuncRes dup = vastrelUtils::CheckForIdenticalDate(t);
    EXPECT_EQ(dup.code, 408);
    EXPECT_FALSE(dup.comment.empty());  // a result file needs text in every field
    t.Blobs.resize(1);
    EXPECT_EQ(vastrelUtils::CheckForIdenticalDate(t).code, 0);

    // 2 x 2 grid over 0..10 (3 cells per side); blobs 0 and 2 near (2, 2), 1 far away.
    std::vector<TRecLabelPervichka_File> blobs(3);
    blobs[0].X_bf = 3.5;
    blobs[0].Y_bf = 2;
    blobs[1].X_bf = 9;
    blobs[1].Y_bf = 9;
    blobs[2].X_bf = 2.5;
    blobs[2].Y_bf = 2;
    std::vector<std::vector<int32_t>> counts(3, std::vector<int32_t>(3, 0));
    std::vector<std::vector<std::vector<int32_t>>> index(3, std::vector<std::vector<int32_t>>(3));
    index[0][0] = {0, 2};
    counts[0][0] = 2;
    index[1][1] = {1};
    counts[1][1] = 1;
    const auto near = vastrelUtils::SearchingNearBlobs(2, 0, 10, 0, 10, counts, index, 2, 2, 3, blobs);
    ASSERT_EQ(near.size(), 2u);
    EXPECT_EQ(near[0].X_bf, 2.5);  // nearest first
    EXPECT_EQ(near[1].X_bf, 3.5);
    EXPECT_TRUE(vastrelUtils::SearchingNearBlobs(2, 0, 10, 0, 10, counts, index, 2, 2, 0.1, blobs).empty());
}
