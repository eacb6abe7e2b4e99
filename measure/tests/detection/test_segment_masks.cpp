#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <cmath>
#include <limits>
#include <random>
#include <type_traits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "measure/detection/Masks.h"
#include "measure/detection/SegmentMasks.h"
#include "vastrel/core/FuncRes.h"

using namespace vastrelMath;

namespace {

using Cells = std::set<std::pair<int, int>>;

template <typename T>
Cells NonZero(const Matrix2D<T>& m) {
    Cells s;
    for (uint64_t r = 0; r < m.rows; ++r)
        for (uint64_t c = 0; c < m.cols; ++c)
            if (m(r, c) != 0) s.insert({int(r), int(c)});
    return s;
}

template <typename T>
Matrix2D<T> Filled(uint64_t n, T v) {
    Matrix2D<T> m(n, n);
    for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = v;
    return m;
}

// The dilation by its definition: every positive element of the input, in row-major
// order, writes itself along its column and then its row into elements of the output
// still 0, never into the first or last row or column.
template <typename T>
Matrix2D<T> DilatedByDefinition(const Matrix2D<T>& in, int arm) {
    Matrix2D<T> out(in);
    const int64_t rows = int64_t(in.rows), cols = int64_t(in.cols);
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < cols; ++c) {
            const T v = in(r, c);
            if (!(v > 0)) continue;
            for (int64_t k = std::max<int64_t>(r - arm, 1); k <= r + arm && k < rows - 1; ++k)
                if (out(k, c) == 0) out(k, c) = v;
            for (int64_t k = std::max<int64_t>(c - arm, 1); k <= c + arm && k < cols - 1; ++k)
                if (out(r, k) == 0) out(r, k) = v;
        }
    return out;
}

// Random maps of mostly zeros (some of them -0), positive values that meet, negative ones
// and, for doubles, values that are not numbers.
template <typename T>
Matrix2D<T> RandomMap(uint64_t rows, uint64_t cols, std::mt19937& gen, double density) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Matrix2D<T> m(rows, cols);
    for (uint64_t i = 0; i < m.size(); ++i) {
        const double x = u(gen);
        if (x < density) {
            m.data[i] = T(1 + int(u(gen) * 50));
        } else if (x < density + 0.05) {
            m.data[i] = T(-1 - int(u(gen) * 5));
        } else if (x < density + 0.1 && std::is_floating_point_v<T>) {
            m.data[i] = std::numeric_limits<T>::quiet_NaN();
        } else if (x < density + 0.2 && std::is_floating_point_v<T>) {
            m.data[i] = T(-0.0);
        }
    }
    return m;
}

template <typename T>
bool SameElements(const Matrix2D<T>& a, const Matrix2D<T>& b) {
    if (a.rows != b.rows || a.cols != b.cols) return false;
    for (uint64_t i = 0; i < a.size(); ++i) {
        const bool bothNan = a.data[i] != a.data[i] && b.data[i] != b.data[i];
        if (!bothNan && (a.data[i] != b.data[i] || std::signbit(double(a.data[i])) != std::signbit(double(b.data[i]))))
            return false;
    }
    return true;
}

}  // namespace

TEST(Delatation, SingleSourcesSpreadOnlyInsideTheInnerRowsAndColumns) {
    struct Case {
        const char* name;
        int row, col;
        Cells want;
    };
    const Case cases[] = {
        {"centre", 2, 2, {{2, 2}, {1, 2}, {3, 2}, {2, 1}, {2, 3}}},
        {"top-left corner", 0, 0, {{0, 0}, {1, 0}, {0, 1}}},
        {"bottom-right corner", 4, 4, {{4, 4}, {3, 4}, {4, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix2D<double> d(5, 5);
        d(c.row, c.col) = 7;
        const int64_t id = d.id;
        delatation(d, 1);
        EXPECT_EQ(NonZero(d), c.want);
        for (const auto& [r, k] : c.want) EXPECT_EQ(d(r, k), 7);
        EXPECT_EQ(d.id, id);

        Matrix2D<short> s(5, 5);
        s(c.row, c.col) = 7;
        delatation(s, 1);
        EXPECT_EQ(NonZero(s), c.want);
    }
}

TEST(Delatation, ArmsSpreadFromTheInputOnlyAndTheFirstSourceWinsWhereTheyMeet) {
    // 9 at (1,3) comes before 7 at (3,1) in row-major order; both arms reach (3,3) and (1,1).
    Matrix2D<short> m(6, 6);
    m(1, 3) = 9;
    m(3, 1) = 7;
    delatation(m, 2);
    EXPECT_EQ(m(3, 3), 9);
    EXPECT_EQ(m(1, 1), 9);
    EXPECT_EQ(m(3, 2), 7);
    EXPECT_EQ(m(1, 4), 9);
    // A written value is no source: (3,3) does not spread further.
    EXPECT_EQ(m(3, 4), 0);
    EXPECT_EQ(m(4, 3), 0);
    EXPECT_EQ(m(4, 1), 7);
    // The last row and column are never written by an arm.
    EXPECT_EQ(m(5, 1), 0);
    EXPECT_EQ(m(1, 5), 0);
}

TEST(Delatation, EqualsItsDefinitionOnRandomMaps) {
    struct Case {
        uint64_t rows, cols;
        int arm;
        double density;
    };
    // Single elements, lines, maps narrower than the arms, the windows of the growing (32
    // and 102 wide) sparse and crowded, arms of none to more than the map; rows whose inner
    // elements are one vector of doubles or of shorts, a few more, or a whole number of both.
    const Case cases[] = {
        {1, 1, 1, 0.5},   {1, 9, 2, 0.5},   {9, 1, 2, 0.5},   {2, 2, 1, 0.9},  {3, 7, 3, 0.3},
        {32, 32, 1, 0.1}, {32, 32, 1, 0.6}, {32, 32, 2, 0.3}, {17, 23, 0, 0.4}, {17, 23, 5, 0.2},
        {6, 40, 9, 0.1},  {102, 102, 1, 0.3}, {5, 6, 1, 0.4}, {5, 7, 1, 0.4},  {4, 18, 1, 0.4},
        {4, 19, 1, 0.4},  {3, 34, 1, 0.5},
    };
    std::mt19937 gen(5);
    for (const Case& c : cases) {
        for (int trial = 0; trial < 4; ++trial) {
            SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols) + " arm " + std::to_string(c.arm) +
                         " trial " + std::to_string(trial));
            Matrix2D<double> d = RandomMap<double>(c.rows, c.cols, gen, c.density);
            const Matrix2D<double> wantD = DilatedByDefinition(d, c.arm);
            const int64_t id = d.id;
            delatation(d, c.arm);
            EXPECT_TRUE(SameElements(d, wantD));
            EXPECT_EQ(d.id, id);

            Matrix2D<short> s = RandomMap<short>(c.rows, c.cols, gen, c.density);
            const Matrix2D<short> wantS = DilatedByDefinition(s, c.arm);
            delatation(s, c.arm);
            EXPECT_TRUE(SameElements(s, wantS));
        }
    }
}

TEST(Erosia, FullMapKeepsTheCoreAndLeavesTheRestAlone) {
    const Matrix2D<short> full = Filled<short>(10, 1);
    Matrix2D<short> dest = Filled<short>(10, 5);
    erosia(full, 10, 3, 5, dest);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
            const bool core = r >= 4 && r <= 8 && c >= 4 && c <= 8;
            EXPECT_EQ(dest(r, c), core ? 1 : 5);
        }

    // Count 0 marks the complement inside the range; a hole makes its cross incomplete.
    Matrix2D<short> holed = full;
    holed(6, 6) = 0;
    Matrix2D<short> inverse(10, 10);
    erosia(holed, 10, 3, 0, inverse);
    EXPECT_EQ(NonZero(inverse), (Cells{{5, 6}, {6, 5}, {6, 6}, {6, 7}, {7, 6}}));

    Matrix2D<short> untouched = Filled<short>(10, 5);
    erosia(full, 10, 6, 5, untouched);  // b > n - b
    EXPECT_EQ(NonZero(untouched).size(), 100u);
    for (uint64_t i = 0; i < untouched.size(); ++i) EXPECT_EQ(untouched.data[i], 5);
}

TEST(Erosia, SmallMarginsStayOnTheInnerElements) {
    // n - b + 1 reaches past the map for b < 3; the cross must still read inside it.
    for (int b : {0, 1, 2}) {
        SCOPED_TRACE(b);
        const Matrix2D<short> full = Filled<short>(6, 1);
        Matrix2D<short> dest(6, 6);
        erosia(full, 6, b, 5, dest);
        Cells want;
        for (int r = std::max(b + 1, 1); r <= 4; ++r)
            for (int c = std::max(b + 1, 1); c <= 4; ++c) want.insert({r, c});
        EXPECT_EQ(NonZero(dest), want);
    }
}

TEST(Scaling, EnlargeAndReduceByBlocks) {
    Matrix2D<short> m(2, 2);
    m(0, 1) = 3;
    m(1, 0) = 4;
    const Matrix2D<short> big = scalingArray(m, 3);
    ASSERT_EQ(big.rows, 6u);
    ASSERT_EQ(big.cols, 6u);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(big(r, c), m(r / 3, c / 3));
    EXPECT_NE(big.id, m.id);

    Matrix2D<double> d(1, 2);
    d(0, 0) = 1.5;
    d(0, 1) = -2.0;
    const Matrix2D<double> dbig = scalingArray(d, 2);
    ASSERT_EQ(dbig.rows, 2u);
    ASSERT_EQ(dbig.cols, 4u);
    EXPECT_EQ(dbig(1, 1), 1.5);
    EXPECT_EQ(dbig(1, 2), -2.0);

    const Matrix2D<short> same = scalingArray(m, 1);
    EXPECT_EQ(same.id, m.id);
    EXPECT_EQ(NonZero(same), NonZero(m));

    // 7 x 7 reduced by 3: 2 x 2, the last row and column dropped; each cell takes the
    // first non-zero element of its block in row-major order.
    Matrix2D<short> seven(7, 7);
    seven(1, 2) = 4;  // block (0,0): row 1 comes before row 2
    seven(2, 0) = 5;
    seven(4, 4) = 6;  // block (1,1)
    seven(6, 6) = 9;  // last row and column: dropped
    seven(0, 6) = 9;
    const Matrix2D<short> small = rescalingArray(seven, 3);
    ASSERT_EQ(small.rows, 2u);
    ASSERT_EQ(small.cols, 2u);
    EXPECT_EQ(small(0, 0), 4);
    EXPECT_EQ(small(0, 1), 0);
    EXPECT_EQ(small(1, 0), 0);
    EXPECT_EQ(small(1, 1), 6);
    EXPECT_EQ(rescalingArray(seven, 1).id, seven.id);

    EXPECT_THROW(scalingArray(m, 0), VastrelException);
    EXPECT_THROW(rescalingArray(m, 0), VastrelException);
}

TEST(AddCross, StampsTheDiscOnlyForExactlyThreeElements) {
    const Matrix2D<double> values(12, 12);
    for (int count : {2, 3, 4}) {
        SCOPED_TRACE(count);
        Matrix2D<short> map(12, 12);
        for (int i = 0; i < count; ++i) map(1, 1 + i) = 2;
        const Cells before = NonZero(map);
        const bool stamped = addCross(map, values);
        EXPECT_EQ(stamped, count == 3);
        if (count != 3) {
            EXPECT_EQ(NonZero(map), before);
            continue;
        }
        Cells disc = before;
        for (int r = 4; r <= 8; ++r)
            for (int c = 4; c <= 8; ++c)
                if (!(std::abs(r - 6) == 2 && std::abs(c - 6) == 2)) disc.insert({r, c});
        EXPECT_EQ(NonZero(map), disc);
        int ones = 0;
        for (uint64_t i = 0; i < map.size(); ++i) ones += map.data[i] == 1;
        EXPECT_EQ(ones, 21);
    }
}

TEST(CheckOutBorder, SeesOnlyOnesOnTheRing) {
    struct Case {
        int row, col;
        short value;
        int want;
    };
    const Case cases[] = {{4, 10, 1, 1}, {15, 10, 1, 1}, {10, 4, 1, 1}, {10, 15, 1, 1}, {4, 10, 2, 0},
                          {15, 10, 2, 0}, {10, 4, 2, 0},  {10, 15, 2, 0}, {5, 10, 1, 0},  {3, 10, 1, 0},
                          {10, 16, 1, 0}, {14, 14, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col) + " = " + std::to_string(c.value));
        Matrix2D<short> map(20, 20);
        map(c.row, c.col) = c.value;
        EXPECT_EQ(checkOutBorder(map, 3), c.want);
    }
}

TEST(CreatingListPixels, DropsFourLeadingAndThreeTrailingRowsAndColumns) {
    Matrix2D<double> frame(20, 20);
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c) frame(r, c) = 100 * r + c;
    // A 21 x 21 map centred on (10, 10) covers frame rows and columns -1 .. 19.
    Matrix2D<short> map = Filled<short>(21, 1);
    TRecPeak peak;
    peak.X = 10;
    peak.Y = 10;
    const std::vector<pixel> list = creatingListPixels(frame, map, peak);
    Cells got;
    for (const pixel& p : list) {
        got.insert({p.y, p.x});
        EXPECT_EQ(p.A, frame(p.y, p.x));
        EXPECT_EQ(p.bad, 0);
    }
    Cells want;
    for (int y = 4; y <= 16; ++y)
        for (int x = 4; x <= 16; ++x) want.insert({y, x});
    EXPECT_EQ(got, want);
    EXPECT_EQ(list.size(), want.size());
    // Row-major order of the map.
    EXPECT_EQ(list.front().x, 4);
    EXPECT_EQ(list.front().y, 4);
    EXPECT_EQ(list[1].x, 5);

    // Element (i, j) of a 5 x 5 map is frame pixel (peak - 3 + i, peak - 3 + j).
    Matrix2D<short> small(5, 5);
    small(1, 4) = 1;
    const std::vector<pixel> one = creatingListPixels(frame, small, peak);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].y, 8);
    EXPECT_EQ(one[0].x, 11);
}

// Sparse maps of odd and even sides (a few elements in a row of four or not), negative
// elements among the positive ones, about the frame's middle and across each of its edges
// (of a frame wider than tall): the list is the plain scan's, element by element, in
// order.
TEST(CreatingListPixels, SparseMapsListWhatAPlainScanLists) {
    constexpr int64_t kRows = 90, kCols = 100;
    Matrix2D<double> frame(kRows, kCols);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) frame(r, c) = 1000 * r + c + 0.5;
    std::mt19937 random(7);
    for (int side : {1, 3, 4, 5, 21, 32, 33, 66}) {
        for (double share : {0.0, 0.02, 0.3, 1.0}) {
            for (const auto& [px, py] :
                 {std::pair{40 + side % 7, 42 - side % 5}, {2, 60}, {97, 5}, {50, 88}, {1, 1}}) {
                SCOPED_TRACE(std::to_string(side) + " x " + std::to_string(side) + ", share " + std::to_string(share) +
                             ", peak at " + std::to_string(px) + ", " + std::to_string(py));
                Matrix2D<short> map(side, side);
                std::uniform_real_distribution<double> u(0, 1);
                for (uint64_t k = 0; k < map.size(); ++k) {
                    const double x = u(random);
                    map.data[k] = x < share ? short(1 + int(x * 7)) : (x > 0.97 ? short(-1) : short(0));
                }
                TRecPeak peak;
                peak.X = px;
                peak.Y = py;
                std::vector<pixel> want;
                const int64_t e = (int64_t(side) - 1) / 2 + 1;
                for (int64_t i = 0; i < side; ++i)
                    for (int64_t j = 0; j < side; ++j) {
                        if (!(map(i, j) > 0)) continue;
                        const int64_t y = peak.Y + i - e, x = peak.X + j - e;
                        if (y <= 3 || y >= kRows - 3 || x <= 3 || x >= kCols - 3) continue;
                        want.push_back({int32_t(x), int32_t(y), frame(y, x), 0, 0});
                    }
                EXPECT_EQ(creatingListPixels(frame, map, peak), want);
            }
        }
    }
}

TEST(CalcParamContour, RadiusFromTheOutlineAndSumFromTheSegment) {
    TObjKontur k;
    k.Peak.X = 10;
    k.Peak.Y = 10;
    k.Border = {{11, 10, 0, 0, 0}, {10, 12, 0, 0, 0}, {13, 10, 0, 0, 0}};
    k.Pixels = {{10, 10, 50, 0, 0}, {11, 10, 30, 0, 0}, {12, 10, 5, 0, 0}};
    calcParamContour(k, 10);
    EXPECT_DOUBLE_EQ(k.Radius, 2.0);
    EXPECT_DOUBLE_EQ(k.Asegm, 40 + 20 - 5);

    k.Border.push_back({10, 8, 0, 0, 0});
    calcParamContour(k, 10);
    EXPECT_DOUBLE_EQ(k.Radius, 4.0);

    k.Border.clear();
    calcParamContour(k, 10);
    EXPECT_EQ(k.Radius, 0);
    EXPECT_EQ(k.Asegm, 0);
    EXPECT_EQ(CalcSumBr_Contour({}, 10), 0);
}

// The radius is the mean distance of the outline from the peak, to the last bit as the
// library's hypot gives it: outlines near the peak and far from it, on every side, with a
// peak near the frame's origin and one far out.
TEST(CalcParamContour, RadiusToTheLastBitAtEveryOffset) {
    struct Case {
        const char* name;
        int32_t peakX, peakY, reach, step;
    };
    const Case cases[] = {
        {"near, every offset", 70, 70, 66, 1},
        {"far, every third offset", 5000, 3000, 300, 3},
        {"at the origin", 0, 0, 70, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(7);
        for (int32_t dy = -c.reach; dy <= c.reach; dy += c.step) {
            TObjKontur k;
            k.Peak.X = c.peakX;
            k.Peak.Y = c.peakY;
            double sum = 0;
            for (int32_t dx = -c.reach; dx <= c.reach; dx += c.step) {
                const int32_t wobble = int32_t(random() % 3) - 1;  // rows of the outline not all alike
                k.Border.push_back({c.peakX + dx, c.peakY + dy + wobble, 0, 0, 0});
                sum += std::hypot(double(dx), double(dy + wobble));
            }
            double want = sum / double(k.Border.size());
            if (k.Border.size() >= 4) want += 2;
            calcParamContour(k, 0);
            ASSERT_EQ(k.Radius, want) << "row " << dy;
        }
    }
}

TEST(InnerArrayOperations, DifferenceCopyAndPeaksTouchOnlyInnerElements) {
    Matrix2D<short> a = Filled<short>(5, 3), b = Filled<short>(5, 1), c = Filled<short>(5, 9);
    differenceArrays(a, b, c, 5);
    for (int r = 0; r < 5; ++r)
        for (int k = 0; k < 5; ++k) {
            const bool inner = r >= 1 && r <= 3 && k >= 1 && k <= 3;
            EXPECT_EQ(c(r, k), inner ? 2 : 9);
        }
    Matrix2D<short> untouched = Filled<short>(5, 9);
    differenceArrays(a, b, untouched, 2);
    EXPECT_EQ(NonZero(untouched).size(), 25u);
    EXPECT_EQ(untouched(1, 1), 9);

    Matrix2D<short> src(5, 5), dst = Filled<short>(5, 7);
    src(1, 1) = 4;
    src(2, 2) = -1;
    copyArray(src, dst, 5);
    EXPECT_EQ(dst(1, 1), 1);
    EXPECT_EQ(dst(2, 2), 0);
    EXPECT_EQ(dst(3, 3), 0);
    EXPECT_EQ(dst(0, 0), 7);
    EXPECT_EQ(dst(4, 2), 7);

    Matrix2D<short> map = Filled<short>(5, 1);
    map(3, 3) = 2;
    Matrix2D<double> values(5, 5);
    values(1, 2) = 5;  // strict maximum, marked 1
    values(3, 3) = 8;  // strict maximum, but marked 2
    values(0, 0) = 9;  // on the edge
    values(2, 3) = 4;
    const std::vector<pixel> peaks = gettingPeaks(map, values);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].x, 1);  // the row
    EXPECT_EQ(peaks[0].y, 2);  // the column
    EXPECT_EQ(peaks[0].A, 5);
}

TEST(WindowRows, OperationsOnTheNonZeroRowsAloneGiveWhatTheWholeMapGives) {
    struct Case {
        uint64_t n;
        WindowRows rows;  // the map is 0 outside them
        double density;
    };
    // The windows of the growing (12, 32 and 102 wide): rows at the top, the middle and the
    // bottom, one row, all of them, none, and spans reaching past the map.
    const Case cases[] = {
        {32, {14, 17}, 0.6}, {32, {0, 0}, 0.8},   {32, {0, 31}, 0.5},  {32, {28, 31}, 0.7}, {32, {3, 6}, 0.9},
        {32, {0, -1}, 0.5},  {32, {-3, 2}, 0.6},  {32, {30, 40}, 0.6}, {102, {40, 60}, 0.5}, {12, {4, 7}, 0.7},
        {5, {1, 3}, 0.9},
    };
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (const Case& c : cases) {
        for (int trial = 0; trial < 4; ++trial) {
            SCOPED_TRACE(std::to_string(c.n) + " rows " + std::to_string(c.rows.first) + ".." +
                         std::to_string(c.rows.last) + " trial " + std::to_string(trial));
            const int n = int(c.n);
            // Marks of the growing: 1 and 2 (a pixel taken uphill or within the tolerance).
            Matrix2D<short> map(c.n, c.n);
            for (uint64_t r = 0; r < c.n; ++r)
                for (uint64_t k = 0; k < c.n; ++k)
                    if (int64_t(r) >= c.rows.first && int64_t(r) <= c.rows.last && u(gen) < c.density)
                        map(r, k) = short(u(gen) < 0.8 ? 1 : 2);

            for (int arm : {1, 2}) {
                SCOPED_TRACE("arm " + std::to_string(arm));
                Matrix2D<short> whole = map, few = map;
                delatation(whole, arm);
                // The dilation's spare array is left full of another map's values first.
                Matrix2D<short> other = Filled<short>(c.n, 7);
                delatation(other, arm);
                delatation(few, arm, c.rows);
                EXPECT_TRUE(SameElements(few, whole));
            }

            Matrix2D<short> wholeE(c.n, c.n), fewE(c.n, c.n);
            erosia(map, n, 3, 5, wholeE);
            erosia(map, n, 3, 5, fewE, c.rows);
            EXPECT_TRUE(SameElements(fewE, wholeE));
            Matrix2D<short> wholeI(c.n, c.n), fewI(c.n, c.n);
            erosia(map, n, 3, 0, wholeI);
            erosia(map, n, 3, 0, fewI, c.rows);
            EXPECT_TRUE(SameElements(fewI, wholeI)) << "the inverted erosion is 1 off the map's rows";

            Matrix2D<short> wholeD(c.n, c.n), fewD(c.n, c.n), wholeC(c.n, c.n), fewC(c.n, c.n);
            differenceArrays(map, wholeE, wholeD, n);
            differenceArrays(map, wholeE, fewD, n, c.rows);
            EXPECT_TRUE(SameElements(fewD, wholeD));
            copyArray(map, wholeC, n);
            copyArray(map, fewC, n, c.rows);
            EXPECT_TRUE(SameElements(fewC, wholeC));

            EXPECT_EQ(checkOutBorder(map, 3, c.rows), checkOutBorder(map, 3));
            Matrix2D<double> frame(200, 200);
            for (uint64_t i = 0; i < frame.size(); ++i) frame.data[i] = u(gen);
            TRecPeak peak;
            peak.X = 90;
            peak.Y = 110;
            EXPECT_EQ(creatingListPixels(frame, map, peak, c.rows), creatingListPixels(frame, map, peak));

            // Three marks inside the rows get the disc, which reaches two rows past them.
            Matrix2D<short> three(c.n, c.n);
            const int64_t first = std::clamp<int64_t>(c.rows.first, 0, n - 1);
            const int64_t last = std::clamp<int64_t>(c.rows.last, 0, n - 1);
            for (int k = 0; k < 3 && c.rows.first <= c.rows.last; ++k) three(uint64_t(first + (last - first) * k / 2), uint64_t(k)) = 1;
            for (const Matrix2D<short>* m : {&map, &three}) {
                Matrix2D<short> whole = *m, few = *m;
                EXPECT_EQ(addCross(few, frame, c.rows), addCross(whole, frame));
                EXPECT_TRUE(SameElements(few, whole));
            }
        }
    }
}

// The low cut of a frame: every cell below the level takes the value (and is marked, in the
// form with a mask), every other cell keeps its bits, NaN and the zeros' signs among them;
// on frames of one cell, of fewer cells than a vector, and of pieces shared among threads
// with a tail; on a sky about the level (half of it cut) and on one far above it, whose few
// cells below lie alone among cells that are not.
TEST(LowCut, CellsBelowTheLevelTakeTheValueAndTheOthersKeepTheirBits) {
    const double level = 1000.0, value = 1234.5;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double special[] = {level, std::nextafter(level, -inf), std::nextafter(level, inf), nan, -nan, 0.0, -0.0,
                              -inf, inf, value, -1e300};
    struct Size {
        uint64_t rows, cols;
    } sizes[] = {{1, 1}, {3, 5}, {37, 41}, {1100, 1000}};
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (const double skyLevel : {level, level + 300}) {
        for (const Size& size : sizes)
            for (const bool marks : {false, true}) {
                SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.cols) +
                             (marks ? " with a mask" : "") + ", sky at " + std::to_string(skyLevel));
                std::normal_distribution<double> sky(skyLevel, 30.0);
                Matrix2D<double> frame(size.rows, size.cols);
                Matrix2D<bool> mask(size.rows, size.cols);
                for (uint64_t i = 0; i < frame.size(); ++i) {
                    frame.data[i] = i < std::size(special)  ? special[i]
                                    : u(gen) < 0.01 ? special[i % std::size(special)]
                                                    : sky(gen);
                    mask.data[i] = u(gen) < 0.2;
                }
                Matrix2D<double> expected = frame;
                const Matrix2D<bool> before = mask;
                Matrix2D<bool> expectedMask = mask;
                for (uint64_t i = 0; i < frame.size(); ++i)
                    if (frame.data[i] < level) {
                        expected.data[i] = value;
                        expectedMask.data[i] = true;
                    }
                if (marks)
                    SetCountInMatrix(level, value, frame, mask);
                else
                    SetCountInMatrix(level, value, frame);
                uint64_t differ = 0, lows = 0;
                for (uint64_t i = 0; i < frame.size(); ++i) {
                    differ += std::bit_cast<uint64_t>(frame.data[i]) != std::bit_cast<uint64_t>(expected.data[i]);
                    lows += expected.data[i] == value;
                }
                EXPECT_EQ(differ, 0u);
                // The form without a mask leaves the mask as it was.
                EXPECT_TRUE(std::equal(mask.data, mask.data + mask.size(), (marks ? expectedMask : before).data));
                if (frame.size() > std::size(special)) {
                    // The cut took cells: half the sky's about the level, on a large frame
                    // far above it a few.
                    if (skyLevel == level)
                        EXPECT_GT(lows, frame.size() / 4);
                    else
                        EXPECT_TRUE(lows > 0 && (frame.size() < 1000 || lows < frame.size() / 50)) << lows;
                }
            }
    }
}
