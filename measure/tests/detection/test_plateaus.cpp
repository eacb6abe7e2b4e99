#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "measure/detection/PeakDetector.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/numerics/FrameOps.h"

namespace {

constexpr double kBg = 100, kNoise = 10, kTop = 1000;  // threshold 730, tolerance 90

struct Frame {
    Matrix2D<double> image;
    explicit Frame(uint64_t n = 40) : image(n, n) {
        for (uint64_t i = 0; i < image.size(); ++i) image.data[i] = kBg;
    }
    void Block(int row, int col, int height, int width, double v = kTop) {
        for (int r = row; r < row + height; ++r)
            for (int c = col; c < col + width; ++c) image(r, c) = v;
    }
};

vastrelMath::TSegmentOptions Settings(int border = 5) {
    vastrelMath::TSegmentOptions f;
    f.statistics.border = border;
    return f;
}

struct Outcome {
    std::vector<TRecPeak> peaks;
    Matrix2D<bool> mask;
    int32_t ids = 0;  // records drawn: one per plateau pixel, two per plateau
};

Outcome Search(const Matrix2D<double>& image, const vastrelMath::TSegmentOptions& fitt) {
    Outcome o;
    o.mask = Matrix2D<bool>(image.rows, image.cols);
    const int32_t before = TRecPeak::idCounter;
    PeakDetector d;
    o.peaks = d.SearchPlatoPeaks(fitt, image, kBg, kNoise, o.mask);
    o.ids = TRecPeak::idCounter - before;
    return o;
}

using Cells = std::set<std::pair<int, int>>;
Cells Set(const Matrix2D<bool>& m) {
    Cells s;
    for (uint64_t r = 0; r < m.rows; ++r)
        for (uint64_t c = 0; c < m.cols; ++c)
            if (m(r, c)) s.insert({int(r), int(c)});
    return s;
}

}  // namespace

TEST(PlateauSearch, SquareBlocks) {
    struct Case {
        int side;
        int pixels;  // plateau pixels: the block without its corners
        bool plateau;
        int row, col;  // the peak
    };
    const Case cases[] = {{3, 5, false, 0, 0}, {4, 12, true, 12, 12}, {5, 21, true, 12, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + " x " + std::to_string(c.side));
        Frame f;
        f.Block(10, 10, c.side, c.side);
        const Outcome o = Search(f.image, Settings());
        EXPECT_EQ(o.ids, c.pixels + (c.plateau ? 2 : 0));
        if (!c.plateau) {
            EXPECT_TRUE(o.peaks.empty());
            EXPECT_TRUE(Set(o.mask).empty());
            continue;
        }
        ASSERT_EQ(o.peaks.size(), 1u);
        const TRecPeak& p = o.peaks[0];
        EXPECT_EQ(p.Type, ptPeak1);
        EXPECT_EQ(p.Y, c.row);
        EXPECT_EQ(p.X, c.col);
        EXPECT_EQ(p.Brightness, kTop);
        EXPECT_DOUBLE_EQ(p.SN, (kTop - kBg) / kNoise);
        EXPECT_EQ(p.SNNotNorm, 0);
        EXPECT_EQ(p.AuxValue, 0);
        EXPECT_EQ(p.Corr, 0);
        EXPECT_EQ(p.AuxIndex, -1);
        EXPECT_EQ(p.Id, 0);
    }
}

TEST(PlateauSearch, MaskCoversElevenByElevenAroundEveryMemberButNotRowOrColumnZero) {
    Frame f;
    f.Block(3, 3, 5, 5);  // members: rows and columns 3 .. 7 without the corners
    const Outcome o = Search(f.image, Settings(1));
    ASSERT_EQ(o.peaks.size(), 1u);
    Cells want;
    for (int r = 3; r <= 7; ++r)
        for (int c = 3; c <= 7; ++c) {
            if ((r == 3 || r == 7) && (c == 3 || c == 7)) continue;
            for (int i = r - 5; i <= r + 5; ++i)
                for (int j = c - 5; j <= c + 5; ++j)
                    if (i >= 1 && j >= 1) want.insert({i, j});
        }
    EXPECT_EQ(Set(o.mask), want);
    EXPECT_FALSE(o.mask(12, 12));  // only the block's missing corner (7, 7) was that near
    EXPECT_TRUE(o.mask(12, 11));
}

TEST(PlateauSearch, CornerTouchingGroupsStayApart) {
    Frame f;
    f.Block(10, 10, 5, 5);
    f.Block(15, 15, 5, 5);  // (14,14) and (15,15) touch only at their corners
    const Outcome o = Search(f.image, Settings());
    ASSERT_EQ(o.peaks.size(), 2u);
    EXPECT_EQ(std::make_pair(o.peaks[0].Y, o.peaks[0].X), std::make_pair(12, 12));
    EXPECT_EQ(std::make_pair(o.peaks[1].Y, o.peaks[1].X), std::make_pair(17, 17));
}

TEST(PlateauSearch, CentroidMustLieStrictlyInsideTheBorder) {
    struct Case {
        const char* name;
        int row, col, height, width;
        bool want;
    };
    // With border 5 the scan starts at row and column 5: a bar of rows 4..5 has its
    // plateau pixels all on row 5, so the centroid lies on the border.
    const Case cases[] = {
        {"bar on rows 4-5", 4, 10, 2, 10, false},
        {"bar on rows 5-6", 5, 10, 2, 10, true},
        {"bar on columns 4-5", 10, 4, 10, 2, false},
        {"bar on columns 5-6", 10, 5, 10, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame f;
        f.Block(c.row, c.col, c.height, c.width);
        const Outcome o = Search(f.image, Settings(5));
        EXPECT_EQ(o.peaks.size(), c.want ? 1u : 0u);
        EXPECT_EQ(Set(o.mask).empty(), !c.want);
    }
}

TEST(PlateauSearch, NeighboursMustAgreeWithinTheTolerance) {
    // Rows alternate between the top and a value one tolerance (90) or just under it lower:
    // at the tolerance only the two row neighbours agree, too few.
    for (double step : {90.0, 89.0}) {
        SCOPED_TRACE(step);
        Frame f;
        for (int r = 10; r < 15; ++r) f.Block(r, 10, 1, 5, (r % 2) ? kTop : kTop - step);
        const Outcome o = Search(f.image, Settings());
        EXPECT_EQ(o.peaks.size(), step == 90.0 ? 0u : 1u);
        EXPECT_EQ(o.ids, step == 90.0 ? 0 : 21 + 2);
    }
}

TEST(PlateauSearch, IdsFollowTheGroupSlotsAndBordersBelowOneCountAsOne) {
    Frame f;
    f.Block(5, 30, 4, 4);
    f.Block(12, 5, 5, 5);
    f.Block(25, 15, 4, 4);
    const Outcome o = Search(f.image, Settings());
    ASSERT_EQ(o.peaks.size(), 3u);
    const std::pair<int, int> want[] = {{7, 32}, {14, 7}, {27, 17}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(o.peaks[i].Id, i);
        EXPECT_EQ(std::make_pair(o.peaks[i].Y, o.peaks[i].X), want[i]);
    }

    // A block on the frame's first rows: borders 0 and -3 scan like border 1.
    Frame top;
    top.Block(0, 10, 5, 5);
    const Outcome one = Search(top.image, Settings(1));
    ASSERT_EQ(one.peaks.size(), 1u);
    for (int border : {0, -3}) {
        SCOPED_TRACE(border);
        const Outcome o2 = Search(top.image, Settings(border));
        ASSERT_EQ(o2.peaks.size(), 1u);
        EXPECT_EQ(o2.peaks[0].X, one.peaks[0].X);
        EXPECT_EQ(o2.peaks[0].Y, one.peaks[0].Y);
        EXPECT_EQ(Set(o2.mask), Set(one.mask));
    }

    Matrix2D<bool> wrong(40, 39);
    PeakDetector d;
    EXPECT_THROW(d.SearchPlatoPeaks(Settings(), f.image, kBg, kNoise, wrong), VastrelException);
}

// A frame of several hundred rows is swept in bands: plateaus across the bands' edges are
// found whole, once, in scan order, each pixel's record made once.
TEST(PlateauSearch, TallFramesGiveEachPlateauOnceAcrossTheBandEdges) {
    Frame f(40);
    f.image = Matrix2D<double>(700, 40);
    for (uint64_t i = 0; i < f.image.size(); ++i) f.image.data[i] = kBg;
    const std::pair<int, int> corners[] = {{100, 30}, {254, 10}, {510, 20}, {600, 5}};
    for (const auto& [r, c] : corners) f.Block(r, c, 4, 4);
    const Outcome o = Search(f.image, Settings());
    ASSERT_EQ(o.peaks.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(o.peaks[i].Y, corners[i].first + 2) << i;
        EXPECT_EQ(o.peaks[i].X, corners[i].second + 2) << i;
    }
    EXPECT_EQ(o.ids, 4 * (12 + 2));  // twelve pixels of each block have four alike neighbours
}

// The threshold's top is the frame's maximum as findMax gives it, whatever band holds it,
// and not a number where the frame's first value is not.
TEST(PlateauHelpers, TheTopIsTheFramesMaximumInEveryBand) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        uint64_t rows, cols;
        std::vector<std::pair<uint64_t, double>> cells;  // (index, value)
    };
    const Case cases[] = {
        {"the largest in the last, short band", 600, 33, {{599 * 33 + 32, 900}, {10, 800}}},
        {"a band starting with NaN", 600, 33, {{256 * 33, nan}, {256 * 33 + 1, 5000}}},
        {"NaN first of all", 600, 33, {{0, nan}, {40, 5000}}},
        {"every value below 0", 300, 17, {{5, -3}, {300 * 17 - 1, -2}}},
        {"infinity in the second band", 520, 8, {{300 * 8, inf}}},
        {"one small frame", 3, 3, {{4, 700.7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix2D<double> image(c.rows, c.cols);
        const bool negative = std::string(c.name).find("below") != std::string::npos;
        for (uint64_t i = 0; i < image.size(); ++i) image.data[i] = negative ? -50.0 - double(i % 7) : double(i % 97);
        for (const auto& [i, v] : c.cells) image.data[i] = v;
        PeakDetector d;
        double tol = 0, wantTol = 0;
        const double got = d.CalcPlatoThreshBright(image, kBg, 0.5, tol);
        const double top = std::min(std::trunc(vastrelMath::findMax(image)), 60000.0);
        const double want = kBg + 0.5 * (top - kBg);
        wantTol = 0.1 * (top - kBg);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            EXPECT_EQ(got, want);
            EXPECT_EQ(tol, wantTol);
        }
        // The maximum taken once and told gives the same threshold.
        const double maximum = d.FrameMaximum(image);
        EXPECT_EQ(std::isnan(maximum), std::isnan(vastrelMath::findMax(image)));
        if (!std::isnan(maximum)) {
            EXPECT_EQ(maximum, vastrelMath::findMax(image));
        }
        PeakDetector told;
        told.KnowFrameMaximum(image, maximum);
        double toldTol = 0;
        const double toldGot = told.CalcPlatoThreshBright(image, kBg, 0.5, toldTol);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(toldGot));
        } else {
            EXPECT_EQ(toldGot, got);
            EXPECT_EQ(toldTol, tol);
        }
    }
}

// The maximum wherever it lies in a band, in rows of any length, with NaN, infinity and
// zeros of both signs about: the vector sweep gives what findMax gives.
TEST(PlateauHelpers, TheMaximumAtEveryPlaceOfARow) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double rest, top;  // every other value, and the one placed
        double nanEvery;   // a NaN at every this many cells after the first (0: none)
    };
    const Case cases[] = {
        {"a number above noise", 0, 7.5, 0},   {"above NaN", -3, 2, 5},
        {"infinity", 1, inf, 0},               {"below 0", -9, -2, 0},
        {"0 among values below it", -1, 0, 0}, {"-0 among values below it", -1, -0.0, 3},
        {"+0 among -0", -0.0, 0, 0},           {"-0 among +0", 0, -0.0, 0},
    };
    for (const uint64_t cols : {3, 8, 13, 19}) {
        for (const Case& c : cases) {
            for (uint64_t at = 0; at < 2 * cols; ++at) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(cols) + " columns, at " + std::to_string(at));
                Matrix2D<double> image(2, cols);
                for (uint64_t i = 0; i < image.size(); ++i)
                    image.data[i] = c.nanEvery > 0 && i > 0 && i % uint64_t(c.nanEvery) == 0 ? nan : c.rest;
                image.data[at] = c.top;
                const double got = PeakDetector().FrameMaximum(image), want = vastrelMath::findMax(image);
                EXPECT_EQ(std::isnan(got), std::isnan(want));
                if (!std::isnan(want)) {
                    EXPECT_EQ(got, want);
                    EXPECT_EQ(std::signbit(got), std::signbit(want));
                }
            }
        }
    }
}

// A maximum told serves the frame it was told of alone: another frame of the same size
// takes its own.
TEST(PlateauHelpers, AMaximumToldServesItsOwnFrameAlone) {
    Matrix2D<double> a(5, 5), b(5, 5);
    a(2, 2) = 500;
    b(1, 3) = 900;
    PeakDetector d;
    d.KnowFrameMaximum(a, 700);
    double tol = 0;
    EXPECT_DOUBLE_EQ(d.CalcPlatoThreshBright(a, 100, 0.5, tol), 400);
    EXPECT_DOUBLE_EQ(d.CalcPlatoThreshBright(b, 100, 0.5, tol), 500);
    EXPECT_DOUBLE_EQ(tol, 80);
    const Matrix2D<double> wider(5, 6);
    EXPECT_DOUBLE_EQ(d.CalcPlatoThreshBright(wider, 100, 0.5, tol), 50);
}

TEST(PlateauGrouping, FollowsTheRunAndColumnMerges) {
    // A U: (row, col) in scan order, indices 0 .. 6.
    const std::pair<int, int> cells[] = {{0, 0}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
    std::vector<TRecPeak> pixels;
    for (const auto& [r, c] : cells) {
        TRecPeak p;
        p.Y = r;
        p.X = c;
        pixels.push_back(p);
    }
    // A duplicate of (2,1) and a lone pixel.
    pixels.push_back(pixels[5]);
    pixels.back().Brightness = 7;
    TRecPeak lone;
    lone.Y = 4;
    lone.X = 4;
    pixels.push_back(lone);

    PeakDetector d;
    std::vector<std::vector<TRecPeak>> groups;
    d.pGroupPix(5, 5, pixels, groups);
    ASSERT_EQ(groups.size(), pixels.size());
    // The bottom run joins the left column's label 0; the right column's label 1 is the
    // upper one where column 2 meets row 2, so the whole U ends in slot 1.
    const std::vector<int> want1 = {1, 3, 0, 2, 4, 5, 6};
    ASSERT_EQ(groups[1].size(), want1.size());
    for (size_t i = 0; i < want1.size(); ++i) EXPECT_EQ(groups[1][i], pixels[want1[i]]) << i;
    for (int s : {0, 2, 3, 4}) EXPECT_TRUE(groups[s].empty()) << s;
    for (int s : {5, 6, 7, 8}) {
        ASSERT_EQ(groups[s].size(), 1u) << s;
        EXPECT_EQ(groups[s][0], pixels[s]) << s;
    }
}

// The grouping on a label map of the whole frame, step by step: every cell -1 but those of
// the pixels (the first pixel on a cell), row runs to their leftmost label, then column by
// column each labelled cell's group taken over by the one above it.
std::vector<std::vector<int>> GroupsOnAFullLabelMap(int columns, int rows, const std::vector<TRecPeak>& pixels) {
    std::vector<std::vector<int>> members(pixels.size());
    std::vector<int> labels(size_t(rows) * size_t(columns), -1);
    auto at = [&](int r, int c) -> int& { return labels[size_t(r) * size_t(columns) + size_t(c)]; };
    for (size_t i = 0; i < pixels.size(); ++i) {
        members[i].push_back(int(i));
        const TRecPeak& p = pixels[i];
        if (p.Y >= 0 && p.X >= 0 && p.Y < rows && p.X < columns && at(p.Y, p.X) == -1) at(p.Y, p.X) = int(i);
    }
    for (int r = 0; r < rows; ++r)
        for (int c = 1; c < columns; ++c)
            if (at(r, c) != -1 && at(r, c - 1) != -1) {
                members[at(r, c - 1)].push_back(at(r, c));
                at(r, c) = at(r, c - 1);
            }
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r + 1 < rows; ++r) {
            const int upper = at(r, c), lower = at(r + 1, c);
            if (upper == -1 || lower == -1 || upper == lower || members[lower].empty()) continue;
            for (int m : members[lower]) {
                at(pixels[m].Y, pixels[m].X) = upper;
                members[upper].push_back(m);
            }
            members[lower].clear();
        }
    return members;
}

TEST(PlateauGrouping, SameGroupsAsOnAFullLabelMap) {
    std::srand(2024);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int columns = 1 + std::rand() % 14, rows = 1 + std::rand() % 11;
        const int percent = 10 + std::rand() % 80;
        std::vector<TRecPeak> pixels;
        for (int r = -1; r <= rows; ++r)
            for (int c = -1; c <= columns; ++c) {
                const bool inside = r >= 0 && c >= 0 && r < rows && c < columns;
                if (std::rand() % 100 >= (inside ? percent : 5)) continue;
                TRecPeak p;
                p.Y = r;
                p.X = c;
                p.Brightness = double(pixels.size());
                pixels.push_back(p);
                if (std::rand() % 10 == 0) pixels.push_back(pixels[size_t(std::rand()) % pixels.size()]);
            }
        // Not only in scan order.
        for (size_t i = pixels.size(); i > 1; --i) std::swap(pixels[i - 1], pixels[size_t(std::rand()) % i]);

        PeakDetector d;
        std::vector<std::vector<TRecPeak>> groups;
        d.pGroupPix(columns, rows, pixels, groups);
        const std::vector<std::vector<int>> want = GroupsOnAFullLabelMap(columns, rows, pixels);
        ASSERT_EQ(groups.size(), want.size());
        for (size_t g = 0; g < want.size(); ++g) {
            ASSERT_EQ(groups[g].size(), want[g].size()) << "group " << g;
            for (size_t k = 0; k < want[g].size(); ++k) EXPECT_EQ(groups[g][k], pixels[size_t(want[g][k])]);
        }
    }
}

TEST(PlateauGrouping, GroupsBecomePeaksAndContours) {
    Matrix2D<double> image(20, 20);
    std::vector<std::vector<TRecPeak>> groups(3);
    auto member = [&](int r, int c) {
        TRecPeak p;
        p.Y = r;
        p.X = c;
        image(r, c) = 100 * r + c;
        return p;
    };
    for (int c = 4; c < 9; ++c) groups[0].push_back(member(5, c));   // 5 pixels: too few
    for (int c = 4; c < 10; ++c) groups[2].push_back(member(9, c));  // 6 pixels, centroid (9, 6.5)
    std::vector<TObjKontur> contours(1);  // kept: the list is appended to
    std::vector<TRecPeak> peaks(4);       // cleared first
    Matrix2D<bool> mask(20, 20);
    PeakDetector d;
    d.GetPlato_new(image, 5, 2, 100, 10, groups, mask, contours, peaks);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].X, 7);  // 6.5 rounded away from zero
    EXPECT_EQ(peaks[0].Y, 9);
    EXPECT_EQ(peaks[0].Brightness, 907);
    EXPECT_DOUBLE_EQ(peaks[0].SN, 80.7);
    EXPECT_EQ(peaks[0].Id, 0);
    ASSERT_EQ(contours.size(), 2u);
    const TObjKontur& k = contours[1];
    EXPECT_EQ(k.Peak, peaks[0]);
    ASSERT_EQ(k.Pixels.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(k.Pixels[i].x, int(4 + i));
        EXPECT_EQ(k.Pixels[i].y, 9);
        EXPECT_EQ(k.Pixels[i].A, 900 + 4 + int(i));
        EXPECT_EQ(k.Pixels[i].bad, 0);
    }
    // The rejected group blanks nothing: rows 4 .. 14 only from the accepted one.
    for (int c = 0; c < 20; ++c) EXPECT_FALSE(mask(3, c)) << c;
    EXPECT_TRUE(mask(4, 4));
    EXPECT_TRUE(mask(14, 14));
    EXPECT_FALSE(mask(15, 9));
}

TEST(PlateauHelpers, ThresholdAndLabelMaps) {
    PeakDetector d;
    Matrix2D<double> image(3, 3);
    image(1, 1) = 70000.7;
    double tol = 0;
    EXPECT_DOUBLE_EQ(d.CalcPlatoThreshBright(image, 100, 0.5, tol), 100 + 0.5 * 59900);
    EXPECT_DOUBLE_EQ(tol, 5990);
    image(1, 1) = 500.9;  // truncated to 500
    EXPECT_DOUBLE_EQ(d.CalcPlatoThreshBright(image, 100, 0.5, tol), 300);
    EXPECT_DOUBLE_EQ(tol, 40);

    std::vector<TRecPeak> peaks(3);
    peaks[0].X = 1, peaks[0].Y = 2;
    peaks[1].X = 1, peaks[1].Y = 2;  // same position: the first keeps it
    peaks[2].X = 0, peaks[2].Y = 0;
    Matrix2D<int> labels(3, 3);
    d.MakeObjKonturPeak(peaks, labels);
    EXPECT_EQ(labels(2, 1), 0);
    EXPECT_EQ(labels(0, 0), 2);
    EXPECT_EQ(labels(1, 1), -1);
    d.MakeArrObjPixPeak(9, 1, peaks[0], labels);  // holds 0, not 1
    EXPECT_EQ(labels(2, 1), 0);
    d.MakeArrObjPixPeak(9, 0, peaks[0], labels);
    EXPECT_EQ(labels(2, 1), 9);
}

// The scan passes over rows of pixels below the threshold several at a time: a plateau
// at any column, up to the last ones scanned, has every pixel a plain scan finds. Of 40
// columns 30 are scanned, of 64 54 (three blocks of sixteen, then one by one).
TEST(PlateauSearch, BlocksAtEveryColumnOfTheScan) {
    constexpr int kBorder = 5;
    for (const int n : {40, 64})
    for (int col = 1; col + 4 <= n - 1; ++col) {
        SCOPED_TRACE("frame of " + std::to_string(n) + ", block at column " + std::to_string(col));
        Frame f(n);
        f.Block(10, col, 4, 4);
        f.Block(20, col, 4, 3, kTop - 50);  // members within the tolerance of the top
        const Outcome o = Search(f.image, Settings(kBorder));
        // The plain scan: pixels above 730 with 4 or more of their 8 neighbours above it
        // and within 90 of them.
        int32_t pixels = 0;
        for (int r = kBorder; r < n - kBorder; ++r)
            for (int c = kBorder; c < n - kBorder; ++c) {
                const double w = f.image(r, c);
                if (!(w > 730)) continue;
                int alike = 0;
                for (int i = -1; i <= 1; ++i)
                    for (int j = -1; j <= 1; ++j) {
                        const double v = f.image(r + i, c + j);
                        alike += (i != 0 || j != 0) && v > 730 && std::fabs(w - v) < 90;
                    }
                pixels += alike >= 4;
            }
        EXPECT_EQ(o.ids, pixels + 2 * int32_t(o.peaks.size()));
    }
}

// The pixels above the plateau threshold that the correlation scan passes stand for the
// plateau search's own sweep of the scan's rectangle: the plateaus, their records and the
// mask are those of the search alone, with plateaus on the frame's edges and across the
// scan's border (statistics borders below and above its 5), a scan of a strip of rows or
// of a rectangle inside, NaN pixels in the plateaus and in the correlation, frames of
// several bands, and pixels of another threshold (a plateau of 750 lies between the two) or
// of another frame, which are not taken.
TEST(PlateauSearch, PixelsTheScanPassedGiveTheSearchesOwnPlateaus) {
    enum class Given { Scan, OtherLevel, OtherFrame };
    struct Case {
        const char* name;
        int rows, cols, border;
        int firstRow, firstColumn, rowEnd, columnEnd;  // the scan's rectangle; -1: the frame's end
        Given given;
    };
    const Case cases[] = {
        {"border 1", 48, 53, 1, 0, 0, -1, -1, Given::Scan},
        {"border 3", 48, 53, 3, 0, 0, -1, -1, Given::Scan},
        {"border 5", 48, 53, 5, 0, 0, -1, -1, Given::Scan},
        {"border 8", 48, 53, 8, 0, 0, -1, -1, Given::Scan},
        {"strip of rows", 60, 45, 1, 12, 0, 41, -1, Given::Scan},
        {"rectangle inside", 60, 61, 2, 9, 14, 50, 44, Given::Scan},
        {"bands", 700, 37, 1, 0, 0, -1, -1, Given::Scan},
        {"another threshold", 48, 53, 1, 0, 0, -1, -1, Given::OtherLevel},
        {"another frame", 48, 53, 1, 0, 0, -1, -1, Given::OtherFrame},
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    uint64_t seed = 17;
    const auto next = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 33;
    };
    int plateaus = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Frame f;
        f.image = Matrix2D<double>(uint64_t(k.rows), uint64_t(k.cols));
        Matrix2D<double> corr(f.image.rows, f.image.cols);
        for (uint64_t i = 0; i < f.image.size(); ++i) {
            f.image.data[i] = kBg + double(next() % 30);
            corr.data[i] = next() % 41 == 0 ? nan : double(next() % 5);
        }
        // Blocks at the corners and the edges of the frame, across columns and rows 1 .. 8
        // (either side of the scan's border), in the middle with a NaN, and of members a
        // little below the top.
        const int R = k.rows, C = k.cols;
        const int blocks[][4] = {{0, 0, 5, 5},      {1, C - 6, 5, 5},     {R - 6, 2, 5, 6},  {R - 5, C - 5, 5, 5},
                                 {3, 17, 6, 5},     {20, 3, 5, 6},        {22, C - 9, 6, 5}, {R / 2, C / 2, 7, 7},
                                 {R - 9, 24, 5, 5}, {R / 3, C / 3, 4, 4}};
        for (const auto& b : blocks) f.Block(b[0], b[1], b[2], b[3], kTop - double(next() % 60));
        f.Block(30, 10, 5, 5, 750);  // a plateau of its own, just above the threshold
        double tolerance = 0;
        f.image(32, 12) = PeakDetector().CalcPlatoThreshBright(f.image, kBg, 0.7, tolerance);  // not above it
        f.Block(R / 2 + 2, C / 2 + 3, 1, 1, nan);
        f.image(R / 2 + 1, C / 2 + 1) = kTop;
        const vastrelMath::TSegmentOptions settings = Settings(k.border);

        Matrix2D<double> other = f.image;
        other.data[other.size() / 2 + 7] = kBg;  // its own cells, of the same size
        const Matrix2D<double>& scanned = k.given == Given::OtherFrame ? other : f.image;
        const double coefficient = k.given == Given::OtherLevel ? settings.plateauLevel + 0.05 : settings.plateauLevel;
        const int rowEnd = k.rowEnd < 0 ? R : k.rowEnd, columnEnd = k.columnEnd < 0 ? C : k.columnEnd;
        const double open = -std::numeric_limits<double>::infinity();
        PixelsAbove above;
        PeakDetector().ScanCorrCandidates(
            scanned, corr, [](int64_t, int64_t) { return 0.0; }, open, 3.0, open, open, true, 5, kBg, kNoise, 2.0, 1.0,
            3, 2.0, k.firstRow, k.firstColumn, rowEnd, columnEnd, coefficient, true, &above);
        if (k.given == Given::Scan) EXPECT_FALSE(above.pixels.empty());

        const Outcome plain = Search(f.image, settings);
        Outcome taken;
        taken.mask = Matrix2D<bool>(f.image.rows, f.image.cols);
        const int32_t before = TRecPeak::idCounter;
        taken.peaks = PeakDetector().SearchPlatoPeaks(settings, f.image, kBg, kNoise, taken.mask, &above);
        taken.ids = TRecPeak::idCounter - before;

        EXPECT_EQ(taken.ids, plain.ids);
        ASSERT_EQ(taken.peaks.size(), plain.peaks.size());
        for (size_t i = 0; i < plain.peaks.size(); ++i) {
            EXPECT_EQ(taken.peaks[i].X, plain.peaks[i].X) << i;
            EXPECT_EQ(taken.peaks[i].Y, plain.peaks[i].Y) << i;
            EXPECT_EQ(taken.peaks[i].Id, plain.peaks[i].Id) << i;
            EXPECT_EQ(taken.peaks[i].Brightness, plain.peaks[i].Brightness) << i;
        }
        EXPECT_EQ(Set(taken.mask), Set(plain.mask));
        plateaus += int(plain.peaks.size());
    }
    EXPECT_GT(plateaus, 40);
}
