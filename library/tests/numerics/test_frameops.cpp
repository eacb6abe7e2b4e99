/*
 * Checks the frame helpers against small frames whose results can be worked out by hand, first on
 * raw arrays and then on matrices, masks, pixel lists and stacks of frames. Make turns a list of
 * numbers into a matrix, a helper runs on it, and Values or SetFlags turns the result back into a
 * vector that can be compared whole. Matrices are indexed (row, column) while pixels and centres
 * are given as x, y, so the two orders swap between input and expectation. Many calls pass empty,
 * mismatched or off-frame input, and some of those have no expectation after them: they pass by
 * returning without a crash.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "vastrel/numerics/FrameOps.h"

using namespace vastrelMath;

namespace {

// Fills row by row through the flat data array and stops at the shorter of the two sizes, so a
// list of the wrong length never writes past the matrix; elements without a value keep what the
// constructor left.
Matrix2D<double> Make(uint64_t rows, uint64_t cols, const std::vector<double>& v) {
    Matrix2D<double> m(rows, cols);
    for (uint64_t i = 0; i < m.size() && i < v.size(); ++i) m.data[i] = v[i];
    return m;
}

// An empty matrix is answered before its data pointer is used to form a range.
std::vector<double> Values(const Matrix2D<double>& m) {
    return m.empty() ? std::vector<double>() : std::vector<double>(m.data, m.data + m.size());
}

// Scans row by row, so the pairs come out sorted by row and then column; the mask tests rely on
// this when they compare whole lists or only the first entry.
std::vector<std::pair<uint64_t, uint64_t>> SetFlags(const Matrix2D<bool>& m) {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (uint64_t r = 0; r < m.rows; ++r)
        for (uint64_t c = 0; c < m.cols; ++c)
            if (m(r, c)) out.emplace_back(r, c);
    return out;
}

}  // namespace

TEST(FrameOpsRaw, ArithmeticOnRawArrays) {
    std::vector<double> v{1, 5, 3, -2, 0, 4};
    // Each element becomes the maximum less itself: with a maximum of 5, the 1 turns into 4 and
    // the -2 into 7.
    InversArray(2, 3, v.data());
    EXPECT_EQ(v, (std::vector<double>{4, 0, 2, 7, 5, 1}));

    std::vector<double> target{10, 20, 30, 40}, sub{1, 2, 3, 4};
    SubtractionArray(2, 2, target.data(), sub.data());
    EXPECT_EQ(target, (std::vector<double>{9, 18, 27, 36}));

    std::vector<double> result(4, -1);
    // With a fifth argument the difference goes there and target is only read: 9 - 1 = 8, 18 - 2 =
    // 16. The -1 placeholders must all be overwritten.
    SubtractionArray(1, 4, target.data(), sub.data(), result.data());
    EXPECT_EQ(result, (std::vector<double>{8, 16, 24, 32}));

    DivArray(4, 1, result.data(), 8);
    EXPECT_EQ(result, (std::vector<double>{1, 2, 3, 4}));
    std::vector<double> z{1, 0};
    // Division by zero is passed through to floating point: 1 / 0 gives infinity and 0 / 0 gives
    // NaN.
    DivArray(1, 2, z.data(), 0);
    EXPECT_TRUE(std::isinf(z[0]));
    EXPECT_TRUE(std::isnan(z[1]));

    // The source comes first, the sizes in the middle.
    std::vector<double> acc{1, 1, 1};
    AddDataArray(result.data(), 1, 3, acc.data());
    EXPECT_EQ(acc, (std::vector<double>{2, 3, 4}));

    const std::vector<double> m{3, -1, 7, 2};
    EXPECT_EQ(findMax(m.data(), 2, 2), 7);
    EXPECT_EQ(findMax(m.data(), 0, 2), 3);  // no elements: the first value
    // With no elements there is no first value to fall back on when the pointer is null, so NaN is
    // expected and the pointer must not be read.
    EXPECT_TRUE(std::isnan(findMax(static_cast<const double*>(nullptr), 0, 0)));
}

// The largest value is the plain loop's (v > max ? v : max, in order) to the bit: lists of
// every length up to 70 with NaN first, NaN elsewhere, infinities, equal maxima and zeros
// of both signs as the largest value (whose sign the order decides).
TEST(FrameOpsRaw, LargestValueIsThePlainLoopsToTheBit) {
    // The order of the comparison matters: anything compared with NaN is false, so a NaN in first
    // place stays to the end while a later one is skipped, and of two equal zeros the earlier
    // keeps its sign.
    const auto plain = [](const std::vector<double>& v) {
        double m = v[0];
        for (size_t i = 1; i < v.size(); ++i)
            if (v[i] > m) m = v[i];
        return m;
    };
    // Comparing with == would call 0.0 and -0.0 equal and a NaN different from itself, so the bit
    // patterns are compared instead.
    const auto bits = [](double x) {
        uint64_t b = 0;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    std::mt19937 random(11);
    for (int trial = 0; trial < 2000; ++trial) {
        const size_t n = 1 + size_t(trial % 70);
        std::vector<double> v(n);
        // The kind changes only after all 70 lengths have been run, so lengths and kinds combine:
        // trial 75 has 6 elements and kind 1.
        const int kind = trial / 70 % 6;
        // Multiples of 1/8 from -125 to 125, which a double holds exactly.
        for (double& x : v) x = double(int(random() % 2001) - 1000) / 8;
        if (kind == 1) v[random() % n] = nan;
        if (kind == 2) v[0] = nan;
        // Infinity is written second, so it survives even when both draws pick the same element.
        if (kind == 3) v[random() % n] = -inf, v[random() % n] = inf;
        // Kind 4 mixes zeros of both signs with values of -1 or less, so the largest is usually a
        // zero whose sign depends on position; kind 5 has no positive zero.
        if (kind >= 4)
            for (double& x : v) x = random() % 3 == 0 ? (kind == 4 ? 0.0 : -0.0) : (random() % 2 ? -0.0 : -1.0 - x * x);
        const Matrix2D<double> m = Make(1, n, v);
        EXPECT_EQ(bits(findMax(m)), bits(plain(v))) << "trial " << trial;
        EXPECT_EQ(bits(findMax(v.data(), 1, int(n))), bits(plain(v))) << "trial " << trial;
    }
}

TEST(FrameOpsRaw, EmptyRawArraysAreLeftAlone) {
    std::vector<double> v{5, 1};
    // A size of zero or below means no elements, even when only one of the two is negative; the
    // calls with null pointers would crash if a helper read anything.
    InversArray(0, 2, v.data());
    InversArray(2, -1, v.data());
    EXPECT_EQ(v, (std::vector<double>{5, 1}));
    InversArray(0, 0, nullptr);
    SubtractionArray(0, 5, nullptr, nullptr);
    AddDataArray(nullptr, 3, 0, nullptr);
    DivArray(-2, 3, nullptr, 1);
}

TEST(FrameOpsMatrix, FillsExtremesMeanAndNoise) {
    Matrix2D<double> f = Make(2, 3, {1, 2, 3, 4, 5, -6});
    EXPECT_EQ(findMax(f), 5);
    PlusCount(f, 1);
    EXPECT_EQ(Values(f), (std::vector<double>{2, 3, 4, 5, 6, -5}));
    SetDataArray(f, 2.5);
    EXPECT_EQ(Values(f), std::vector<double>(6, 2.5));

    Matrix2D<bool> mask(2, 2);
    SetDataArray(mask, true);
    EXPECT_EQ(SetFlags(mask).size(), 4u);
    Matrix2D<int> labels(3, 1);
    SetDataArray(labels, -1);
    for (uint64_t i = 0; i < labels.size(); ++i) EXPECT_EQ(labels.data[i], -1);

    const Matrix2D<double> g = Make(1, 4, {2, 4, 4, 6});
    EXPECT_DOUBLE_EQ(CalculateAverage(g), 4);
    // The second argument is the centre the squares are taken about. Around the mean of 4 they are
    // 4, 0, 0, 4, which average to 2; around 0 the result is the root mean square.
    EXPECT_DOUBLE_EQ(CalculateSKO(g, 4), std::sqrt(2.0));  // population form
    EXPECT_DOUBLE_EQ(CalculateSKO(g, 0), std::sqrt((4 + 16 + 16 + 36) / 4.0));

    const Matrix2D<double> empty;
    // An empty frame has an average of 0 but a deviation and a maximum of NaN, so callers must not
    // expect one common marker for "no data".
    EXPECT_EQ(CalculateAverage(empty), 0);
    EXPECT_TRUE(std::isnan(CalculateSKO(empty, 0)));
    EXPECT_TRUE(std::isnan(findMax(empty)));
    Matrix2D<double> e2(0, 5);
    SetDataArray(e2, 1.0);
    PlusCount(e2, 1.0);
}

TEST(FrameOpsMatrix, CopyAndFlips) {
    const Matrix2D<double> src = Make(3, 2, {1, 2, 3, 4, 5, 6});

    Matrix2D<double> same(3, 2);
    CopyDataArray(src, same);
    EXPECT_EQ(Values(same), Values(src));
    // A larger target takes the elements in order and keeps the rest.
    Matrix2D<double> big = Make(2, 4, std::vector<double>(8, -1));
    CopyDataArray(src, big);
    EXPECT_EQ(Values(big), (std::vector<double>{1, 2, 3, 4, 5, 6, -1, -1}));
    // A smaller one is filled without writing past its end.
    Matrix2D<double> small(1, 2);
    CopyDataArray(src, small);
    EXPECT_EQ(Values(small), (std::vector<double>{1, 2}));

    Matrix2D<double> fy(3, 2);
    FlipYDataArray(src, fy);
    EXPECT_EQ(Values(fy), (std::vector<double>{5, 6, 3, 4, 1, 2}));

    const Matrix2D<double> six = Make(2, 3, {1, 2, 3, 4, 5, 6});
    Matrix2D<double> fx(2, 3);
    // The whole element order is reversed, so the rows change places too; mirroring the columns
    // alone would give 3 2 1, 6 5 4.
    FlipXDataArray(six, fx);
    EXPECT_EQ(Values(fx), (std::vector<double>{6, 5, 4, 3, 2, 1}));

    // Mismatched targets stay inside their arrays.
    Matrix2D<double> shortY(2, 2);
    FlipYDataArray(src, shortY);
    EXPECT_EQ(Values(shortY), (std::vector<double>{5, 6, 3, 4}));  // source row 0 has no place
    Matrix2D<double> shortX(1, 2);
    FlipXDataArray(six, shortX);
    // The target's size decides which elements take part: the first two of the source, reversed,
    // not its last two.
    EXPECT_EQ(Values(shortX), (std::vector<double>{2, 1}));
    Matrix2D<double> none;
    FlipXDataArray(six, none);
    FlipYDataArray(none, fy);
    CopyDataArray(none, fy);
}

TEST(FrameOpsMatrix, BinningAveragesFullBlocks) {
    Matrix2D<double> f(5, 7);
    for (uint64_t i = 0; i < f.size(); ++i) f.data[i] = static_cast<double>(i * i % 17);
    // Read directly before the call because the result is expected to carry this very value as its
    // id; constructing another matrix in between could upset the comparison.
    const int64_t before = Matrix2D<double>::idCounter;
    const Matrix2D<double> b = BinningMatrix2d(f, 2);
    EXPECT_EQ(b.id, before);
    // Only whole blocks count: 5 / 2 gives 2 rows and 7 / 2 gives 3 columns, so the last row and
    // column of f are dropped.
    ASSERT_EQ(b.rows, 2u);
    ASSERT_EQ(b.cols, 3u);
    for (uint64_t R = 0; R < 2; ++R)
        for (uint64_t C = 0; C < 3; ++C) {
            const double want = (f(2 * R, 2 * C) + f(2 * R, 2 * C + 1) + f(2 * R + 1, 2 * C) + f(2 * R + 1, 2 * C + 1)) / 4;
            EXPECT_DOUBLE_EQ(b(R, C), want) << R << "," << C;
        }
    EXPECT_DOUBLE_EQ(b(1, 2), (f(2, 4) + f(2, 5) + f(3, 4) + f(3, 5)) / 4);

    // A block of one pixel is the pixel itself.
    const Matrix2D<double> one = BinningMatrix2d(f, 1);
    EXPECT_EQ(one.rows, 5u);
    EXPECT_EQ(one.cols, 7u);
    EXPECT_EQ(Values(one), Values(f));
    EXPECT_NE(one.id, f.id);

    const Matrix2D<double> third = BinningMatrix2d(f, 3);
    ASSERT_EQ(third.rows, 1u);
    ASSERT_EQ(third.cols, 2u);
    double s = 0;
    for (uint64_t r = 0; r < 3; ++r)
        for (uint64_t c = 3; c < 6; ++c) s += f(r, c);
    EXPECT_DOUBLE_EQ(third(0, 1), s / 9);

    // A block of 6 does not fit into 5 rows, so no full block exists; sizes of zero or below give
    // an empty matrix as well.
    EXPECT_TRUE(BinningMatrix2d(f, 6).empty());
    EXPECT_TRUE(BinningMatrix2d(f, 0).empty());
    EXPECT_TRUE(BinningMatrix2d(f, -2).empty());
    EXPECT_TRUE(BinningMatrix2d(Matrix2D<double>(), 2).empty());
}

TEST(FrameOpsMasks, BadPixelsAndUsedSquares) {
    Matrix2D<bool> mask(4, 5);
    // Entries are x, y, so {1, 2} sets row 2, column 1. The last three lie outside the 4 x 5 mask
    // (x = 5, y = 4, x = -1) and must be skipped.
    SetBlankBadPix({{1, 2, 0, 0}, {4, 3, 0, 0}, {5, 0, 0, 0}, {0, 4, 0, 0}, {-1, 1, 0, 0}}, mask);
    EXPECT_EQ(SetFlags(mask), (std::vector<std::pair<uint64_t, uint64_t>>{{2, 1}, {3, 4}}));

    struct Case {
        int row, col, r;
        size_t count;
        std::vector<std::pair<uint64_t, uint64_t>> first;
    };
    const std::vector<Case> cases{
        {0, 0, 1, 1, {{1, 1}}},          // row 0 and column 0 are never set
        {5, 5, 1, 9, {{4, 4}}},          // the whole 3 x 3 square
        {5, 5, 0, 1, {{5, 5}}},
        {5, 5, -1, 0, {}},
        {9, 9, 2, 9, {{7, 7}}},          // clipped at the far edges
        {20, 20, 3, 0, {}},              // wholly outside
        {1, 6, 2, 15, {{1, 4}}},         // rows 1..3, columns 4..8
    };
    for (const Case& c : cases) {
        Matrix2D<bool> m(10, 10);
        SetTrueUsedPix(c.row, c.col, c.r, m);
        const auto flags = SetFlags(m);
        EXPECT_EQ(flags.size(), c.count) << c.row << "," << c.col << " r " << c.r;
        // Guards front() against an empty list; a wrong count has already been reported by then.
        if (!c.first.empty() && !flags.empty()) {
            EXPECT_EQ(flags.front(), c.first.front());
        }
    }
    Matrix2D<bool> empty;
    SetTrueUsedPix(1, 1, 1, empty);
    SetBlankBadPix({{0, 0, 0, 0}}, empty);
}

TEST(FrameOpsWindow, WeightedCentreAboveTheWindowFloor) {
    Matrix2D<double> f(12, 12);
    SetDataArray(f, 10.0);
    f(6, 7) = 30;  // inside the window around (5, 5) with r = 3
    f(5, 4) = 20;
    double x = 5.7, y = 5.2;
    // The window's smallest value, 10, is taken off first, leaving weights of 20 at column 7, row
    // 6 and 10 at column 4, row 5: x = 180 / 30 = 6. The start point is overwritten with the
    // result.
    cWeightXY2(f, 3, x, y);
    EXPECT_DOUBLE_EQ(x, (20.0 * 7 + 10.0 * 4) / 30);
    EXPECT_DOUBLE_EQ(y, (20.0 * 6 + 10.0 * 5) / 30);

    // The window ends one short of ix + r and iy + r.
    Matrix2D<double> g(12, 12);
    // Column 8 is 5 + 3, just outside, and everything else in the new matrix is zero, so no weight
    // is left and the centre falls back to (0, 0).
    g(5, 8) = 50;
    x = 5, y = 5;
    cWeightXY2(g, 3, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    g(5, 2) = 50;  // ix - r is inside
    x = 5, y = 5;
    cWeightXY2(g, 3, x, y);
    EXPECT_DOUBLE_EQ(x, 2);
    EXPECT_DOUBLE_EQ(y, 5);

    // Row 0 never takes part.
    Matrix2D<double> h(6, 6);
    // If row 0 counted, this 9 would pull x to (9 * 2 + 3 * 3) / 12 = 2.25; the expected 3 comes
    // from the other pixel alone.
    h(0, 2) = 9;
    h(1, 3) = 3;
    x = 2, y = 1;
    cWeightXY2(h, 2, x, y);
    EXPECT_DOUBLE_EQ(x, 3);
    EXPECT_DOUBLE_EQ(y, 1);

    struct Case {
        double x, y;
        int r;
    };
    // No radius, no weight, or a start point off the frame: (0, 0).
    for (const Case& c : std::vector<Case>{{5, 5, 0}, {5, 5, -2}, {12, 3, 2}, {3, -1, 2}, {NAN, 3, 2}}) {
        Matrix2D<double> flat(12, 12);
        SetDataArray(flat, c.r == 0 ? 4.0 : 7.0);
        // For a negative radius the bright pixel sits right at the start point, so the (0, 0)
        // cannot be put down to a flat frame.
        if (c.r < 0) flat(5, 5) = 100;
        double cx = c.x, cy = c.y;
        cWeightXY2(flat, c.r, cx, cy);
        EXPECT_EQ(cx, 0);
        EXPECT_EQ(cy, 0);
    }
    double ex = 1, ey = 1;
    cWeightXY2(Matrix2D<double>(), 2, ex, ey);
    EXPECT_EQ(ex, 0);
}

TEST(FrameOpsSegments, PixelListToMatrix) {
    int minX = -5, minY = -5;
    // One pixel with a border of 2 on each side gives 1 + 2 * 2 = 5 rows and columns, with the
    // pixel in the middle. The minima are outputs, and their -5 must be replaced.
    Matrix2D<double> m = SegmentToMatrix({{10, 20, 7, 0}}, 0, 2, minX, minY);
    EXPECT_EQ(minX, 10);
    EXPECT_EQ(minY, 20);
    ASSERT_EQ(m.rows, 5u);
    ASSERT_EQ(m.cols, 5u);
    for (uint64_t r = 0; r < 5; ++r)
        for (uint64_t c = 0; c < 5; ++c) EXPECT_EQ(m(r, c), (r == 2 && c == 2) ? 7 : 0);

    const std::vector<pixel> list{{3, 1, 1, 0}, {5, 2, 2, 0}, {3, 1, 9, 0}, {4, 4, 4, 0}};
    int x0, y0, x1, y1;
    SearchMM(list, x0, y0, x1, y1);
    EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({3, 1, 5, 4}));
    // y runs from 1 to 4 and x from 3 to 5; a border of 1 makes 4 + 2 rows and 3 + 2 columns, and
    // elements without a pixel hold the background, here -1.
    m = SegmentToMatrix(list, -1, 1, minX, minY);
    ASSERT_EQ(m.rows, 6u);
    ASSERT_EQ(m.cols, 5u);
    // Frame position of element (row, column) is (minX - border + column, minY - border + row).
    for (const pixel& p : list) {
        const double want = (p.x == 3 && p.y == 1) ? 9 : p.A;  // listed twice: the later value
        EXPECT_EQ(m(p.y - minY + 1, p.x - minX + 1), want);
    }
    EXPECT_EQ(m(0, 0), -1);

    // A negative border trims the edge without writing outside.
    m = SegmentToMatrix(list, 0, -1, minX, minY);
    ASSERT_EQ(m.rows, 2u);
    ASSERT_EQ(m.cols, 1u);
    EXPECT_EQ(m(0, 0), 0);
    EXPECT_EQ(m(1, 0), 0);

    SearchMM({}, x0, y0, x1, y1);
    // An empty list is signalled by a maximum below the minimum.
    EXPECT_LT(x1, x0);
    m = SegmentToMatrix({}, 1, 3, minX, minY);
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(minY, 0);
}

TEST(FrameOpsSegments, LabelMapToContours) {
    Matrix2D<double> values(3, 4);
    // Each value encodes its position as 100 + row * 4 + column, so 111 can only have come from
    // row 2, column 3.
    for (uint64_t i = 0; i < values.size(); ++i) values.data[i] = 100 + static_cast<double>(i);
    Matrix2D<int> labels(3, 4);
    SetDataArray(labels, -1);
    labels(0, 1) = 3;
    labels(2, 3) = 3;
    labels(1, 0) = 0;

    std::vector<TObjKontur> contours;
    MatrixToSegment(values, labels, contours);
    // The label is the index into the list, so a largest label of 3 needs four contours, and the
    // unused labels 1 and 2 stay as empty entries.
    ASSERT_EQ(contours.size(), 4u);
    ASSERT_EQ(contours[3].Pixels.size(), 2u);
    EXPECT_EQ(contours[3].Pixels[0], (pixel{1, 0, 101, 0}));
    EXPECT_EQ(contours[3].Pixels[1], (pixel{3, 2, 111, 0}));
    EXPECT_EQ(contours[0].Pixels, (std::vector<pixel>{{0, 1, 104, 0}}));
    EXPECT_TRUE(contours[1].Pixels.empty());

    // Contours already in the list keep their content; those past the largest label go.
    std::vector<TObjKontur> kept(6);
    kept[0].Pixels.push_back({9, 9, 1, 1});
    kept[0].Text = "kept";
    MatrixToSegment(values, labels, kept);
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].Text, "kept");
    // New pixels are appended behind the old ones, so a caller who wants a fresh result must pass
    // an empty list.
    ASSERT_EQ(kept[0].Pixels.size(), 2u);
    EXPECT_EQ(kept[0].Pixels[1], (pixel{0, 1, 104, 0}));

    Matrix2D<int> none(2, 2);
    SetDataArray(none, -1);
    none(1, 1) = -7;  // not a label: left out
    std::vector<TObjKontur> one(20);
    MatrixToSegment(values, none, one);
    // Without any label the list still shrinks to one empty contour rather than none.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0].Pixels.empty());

    Matrix2D<int> far(1, 2);
    far(0, 0) = 12000;
    far(0, 1) = -1;
    std::vector<TObjKontur> grown;
    MatrixToSegment(values, far, grown);
    ASSERT_EQ(grown.size(), 12001u);
    EXPECT_EQ(grown[12000].Pixels.size(), 1u);

    // A value matrix smaller than the label map gives 0 where it has no element.
    Matrix2D<int> wide(1, 6);
    SetDataArray(wide, 1);
    Matrix2D<double> narrow(1, 2);
    narrow(0, 1) = 5;
    std::vector<TObjKontur> w;
    MatrixToSegment(narrow, wide, w);
    ASSERT_EQ(w.size(), 2u);
    ASSERT_EQ(w[1].Pixels.size(), 6u);
    EXPECT_EQ(w[1].Pixels[1].A, 5);
    EXPECT_EQ(w[1].Pixels[5].A, 0);
}

TEST(FrameOpsStack, MedianFrame) {
    struct Case {
        std::vector<double> atPixel;
        double median;
    };
    // An even count takes the mean of the two middle values: 1, 2, 4, 5 gives (2 + 4) / 2 = 3.
    const std::vector<Case> cases{{{1, 5, 2}, 2}, {{1, 5, 2, 4}, 3}, {{8}, 8}, {{-1, -3}, -2}, {{2, 2, 2, 9, 1}, 2}};
    for (const Case& c : cases) {
        std::vector<Matrix2D<double>> frames;
        for (double v : c.atPixel) frames.push_back(Make(2, 2, {0, v, 1, 1}));
        // Kept to show afterwards that finding the median has not reordered or changed the input
        // frames.
        const std::vector<Matrix2D<double>> before = frames;
        const Matrix2D<double> m = MedianFrame(frames);
        ASSERT_EQ(m.rows, 2u);
        ASSERT_EQ(m.cols, 2u);
        EXPECT_NE(m.id, frames[0].id);
        EXPECT_EQ(m(0, 1), c.median);
        EXPECT_EQ(m(1, 0), 1);
        for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(Values(frames[i]), Values(before[i]));
    }
    EXPECT_TRUE(MedianFrame({}).empty());

    // A frame with fewer elements than the first is left out where it has none.
    std::vector<Matrix2D<double>> uneven;
    uneven.push_back(Make(1, 3, {1, 1, 10}));
    uneven.push_back(Make(1, 2, {3, 3}));
    uneven.push_back(Make(1, 3, {5, 5, 20}));
    const Matrix2D<double> m = MedianFrame(uneven);
    // The third element exists in only two frames, so its median is (10 + 20) / 2 = 15, while the
    // first two use all three.
    EXPECT_EQ(Values(m), (std::vector<double>{3, 3, 15}));

    // NaN values do not upset the ordering.
    std::vector<Matrix2D<double>> withNan;
    for (double v : std::vector<double>{1.0, NAN, 3.0, 2.0, NAN}) withNan.push_back(Make(1, 1, {v}));
    // NaN counts as larger than every number instead of being dropped: the order is 1, 2, 3, NaN,
    // NaN with 3 in the middle, where leaving the NaNs out would give 2.
    EXPECT_EQ(MedianFrame(withNan)(0, 0), 3);
}

TEST(FrameOpsPrint, CoutArrayWritesRows) {
    const Matrix2D<double> f = Make(2, 2, {1, 2.5, 1e6, 1.0 / 3});
    testing::internal::CaptureStdout();
    coutArray(f);
    coutArray(Matrix2D<double>());
    // The output opens with a newline, each value is followed by a space and each row by a
    // newline; the empty matrix adds only the opening newline. Numbers use the stream's default
    // six digits.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n1 2.5 \n1e+06 0.333333 \n\n");
}
