// Sub-pixel weights of cut aperture pixels: the set-up, the window, the sums inside a
// circle and the mask that one call leaves to the next.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ThrownCode.h"
#include "measure/correlation/SuperResolution.h"
#include "measure/correlation/WeightedApertures.h"
#include "superresolution_support.h"

using namespace vastrelMath;

namespace {

constexpr double kBackground = 100.25;

// A rows x cols frame: background plus the whole-number pixel integrals of p in frame
// coordinates (u the column, v the row).
Matrix2D<double> PolynomialFrame(const std::vector<srtest::Term>& p, int rows, int cols) {
    Matrix2D<double> f(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) f(r, c) = kBackground + srtest::CellValue(p, c, r);
    return f;
}

Matrix2D<double> NoisyStarFrame(std::mt19937& gen, int rows, int cols, double xc, double yc) {
    std::normal_distribution<double> noise(0, 4);
    Matrix2D<double> f(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const double d2 = (c + 0.5 - xc) * (c + 0.5 - xc) + (r + 0.5 - yc) * (r + 0.5 - yc);
            f(r, c) = kBackground + 2000 * std::exp(-d2 / 8) + noise(gen);
        }
    return f;
}

double GridSum(const Matrix2D<double>& g) {
    double s = 0;
    for (uint64_t k = 0; k < g.size(); ++k) s += g.data[k];
    return s;
}

pixel At(int x, int y) {
    pixel p;
    p.x = x;
    p.y = y;
    return p;
}

}  // namespace

TEST(WeightedApertures, DegreeOfWindowSize) {
    const int table[][2] = {{3, 2}, {5, 3}, {7, 4}, {8, 2}, {9, 5}, {15, 5}, {1, 2}, {4, 2}, {6, 2}, {-3, 2}};
    for (const auto& t : table) EXPECT_EQ(cPolynomSuperResolution(t[0]), t[1]) << "size " << t[0];
}

TEST(WeightedApertures, SetUp) {
    TSuperResolution sr;
    EXPECT_TRUE(sr.arrayC.empty() && sr.strobe.empty() && sr.mask.empty() && sr.subPixel.empty());
    set_superresolution(5, 9, sr);
    EXPECT_EQ(sr.polynomDegree, 3);
    EXPECT_EQ(sr.strobe.rows, 5u);
    EXPECT_EQ(sr.strobe.cols, 5u);
    EXPECT_EQ(sr.subPixel.rows, 9u);
    EXPECT_EQ(sr.subPixel.cols, 9u);
    EXPECT_EQ(sr.arrayC.rows, 25u);
    EXPECT_EQ(sr.arrayC.cols, 10u);
    EXPECT_EQ(sr.arraySubC.rows, 81u);
    EXPECT_EQ(sr.arraySubC.cols, 10u);
    EXPECT_EQ(superresolution::calcNumberBadPix(sr.mask), 0);
    // The 81 sub-cells tile the central pixel: their integrals add up to its row.
    for (uint64_t m = 0; m < 10; ++m) {
        double sum = 0;
        for (uint64_t k = 0; k < 81; ++k) sum += sr.arraySubC(k, m);
        EXPECT_NEAR(sum, sr.arrayC(2 * 5 + 2, m), 1e-12 * std::fabs(sr.arrayC(12, m))) << "term " << m;
    }
    // A second set-up replaces every field.
    sr.mask(1, 1) = false;
    sr.strobe(0, 0) = 17;
    set_superresolution(7, 4, sr);
    EXPECT_EQ(sr.polynomDegree, 4);
    EXPECT_EQ(sr.mask.rows, 7u);
    EXPECT_EQ(superresolution::calcNumberBadPix(sr.mask), 0);
    EXPECT_EQ(sr.strobe(0, 0), 0);
    EXPECT_EQ(sr.arrayC.cols, 15u);
    EXPECT_EQ(sr.subPixel.rows, 4u);
    // Windows that cannot fix a polynomial, and grids without cells, are refused.
    for (int a : {2, 1, 0, -5}) EXPECT_EQ(orvextest::ThrownCode([&] { set_superresolution(a, 9, sr); }), 5) << a;
    EXPECT_EQ(orvextest::ThrownCode([&] { set_superresolution(5, 0, sr); }), 5);
}

TEST(WeightedApertures, WindowAroundPixel) {
    Matrix2D<double> frame(8, 10);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 10; ++c) frame(r, c) = 10 + r * 10 + c + 0.9;
    // 3 rows by 5 columns around column 4, row 3: rows 2..4, columns 2..6.
    Matrix2D<int> window(3, 5);
    GetStrobe(frame, window, 4, 3, 10.0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(window(r, c), (r + 2) * 10 + (c + 2)) << r << "," << c;
    // Truncation toward zero on both sides of the background.
    frame(3, 4) = 7.1;
    frame(3, 5) = 12.9;
    frame(3, 6) = std::numeric_limits<double>::quiet_NaN();
    frame(2, 2) = 1e12;
    frame(2, 3) = -1e12;
    GetStrobe(frame, window, 4, 3, 10.0);
    EXPECT_EQ(window(1, 2), -2);
    EXPECT_EQ(window(1, 3), 2);
    EXPECT_EQ(window(1, 4), 0);
    EXPECT_EQ(window(0, 0), INT_MAX);
    EXPECT_EQ(window(0, 1), INT_MIN);
    // The window stays inside the frame: touching each edge is fine, one further is not.
    Matrix2D<int> five(5, 5);
    const int inside[][2] = {{2, 2}, {7, 5}, {2, 5}, {7, 2}};
    for (const auto& p : inside) EXPECT_EQ(orvextest::ThrownCode([&] { GetStrobe(frame, five, p[0], p[1], 0); }), 0);
    const int outside[][2] = {{1, 3}, {3, 1}, {8, 3}, {3, 6}, {-40, 3}, {3, INT_MAX}};
    for (const auto& p : outside)
        EXPECT_EQ(orvextest::ThrownCode([&] { GetStrobe(frame, five, p[0], p[1], 0); }), 957)
            << "column " << p[0] << ", row " << p[1];
}

// A frame of whole-number pixel integrals of a cubic: every sub-cell of a pixel is the
// cubic's integral over it, and the sum inside a circle through the pixel is the sum of
// the sub-cells whose centres it holds.
TEST(WeightedApertures, CubicFrameThroughTheWholePath) {
    const auto& p = srtest::Cubic();
    const Matrix2D<double> frame = PolynomialFrame(p, 40, 50);
    TSuperResolution sr;
    set_superresolution(5, 9, sr);
    struct Case {
        int x, y;
        double xc, yc, radius;
    } cases[] = {{20, 30, 17.3, 27.9, 4.1}, {12, 8, 13.6, 6.2, 2.0}, {33, 15, 33.5, 15.5, 0.3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << k.x << ", " << k.y);
        const double got =
            pcSumSuperResolutionPix(k.xc, k.yc, At(k.x, k.y), frame, k.radius, sr, 10, 9, false, kBackground);
        double want = 0, all = 0;
        int counted = 0;
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j) {
                const double cell = srtest::Integral(p, k.x + j / 9.0, k.x + (j + 1) / 9.0, k.y + i / 9.0,
                                                     k.y + (i + 1) / 9.0);
                ASSERT_NEAR(sr.subPixel(i, j), cell, 1e-7) << "sub-cell " << i << ", " << j;
                all += cell;
                if (std::hypot(k.x + (j + 0.5) / 9 - k.xc, k.y + (i + 0.5) / 9 - k.yc) <= k.radius) {
                    want += cell;
                    ++counted;
                }
            }
        EXPECT_GT(counted, 0);
        EXPECT_LT(counted, 81);
        EXPECT_NEAR(got, want, 1e-6);
        EXPECT_NEAR(all, srtest::CellValue(p, k.x, k.y), 1e-6);
    }
}

// A circle holding the whole pixel gives the window's central value; one missing it, 0.
TEST(WeightedApertures, WholeAndMissedPixel) {
    std::mt19937 gen(1);
    const Matrix2D<double> frame = NoisyStarFrame(gen, 30, 30, 15.2, 14.7);
    TSuperResolution sr;
    set_superresolution(5, 9, sr);
    for (const auto& xy : {std::pair{13, 15}, std::pair{17, 12}, std::pair{15, 15}}) {
        SCOPED_TRACE(testing::Message() << "pixel " << xy.first << ", " << xy.second);
        const pixel p = At(xy.first, xy.second);
        const double central = std::trunc(frame(xy.second, xy.first) - kBackground);
        EXPECT_NEAR(pcSumSuperResolutionPix(15.2, 14.7, p, frame, 5.0, sr, 10, 9, false, kBackground), central,
                    1e-8 * std::fabs(central));
        EXPECT_EQ(pcSumSuperResolutionPix(30.0, 2.0, p, frame, 5.0, sr, 10, 9, false, kBackground), 0.0);
    }
}

TEST(WeightedApertures, UniformFrame) {
    for (double v : {37.8, 5.0, -5.5}) {
        SCOPED_TRACE(testing::Message() << "v " << v);
        Matrix2D<double> frame(20, 20);
        for (uint64_t k = 0; k < frame.size(); ++k) frame.data[k] = kBackground + v;
        TSuperResolution sr;
        set_superresolution(5, 9, sr);
        pGetSuperResolution(At(9, 11), frame, sr, 10, 9, false, kBackground);
        for (uint64_t k = 0; k < 81; ++k) ASSERT_NEAR(sr.subPixel.data[k], std::trunc(v) / 81, 1e-10);
    }
}

// Sub-cell centres: (x + (j + 0.5) / T, y + (i + 0.5) / S); one exactly at the radius counts.
TEST(WeightedApertures, SubCellCentresAndTheRadius) {
    Matrix2D<double> grid(4, 4);
    for (uint64_t k = 0; k < 16; ++k) grid.data[k] = std::ldexp(1.0, static_cast<int>(k));
    // Sub-cell (0, 0) of pixel (7, 3) is centred at (7.125, 3.125), 3 below the centre.
    const double xc = 7.125, yc = 3.125 - 3;
    const double three = 3.0, under = std::nextafter(3.0, 0.0);
    EXPECT_EQ(cSumSuperResolution(grid, xc, yc, three, 7, 3), 1.0);
    EXPECT_EQ(cSumSuperResolution(grid, xc, yc, under, 7, 3), 0.0);
    // Rows and columns of an unequal grid: 2 rows by 4 columns, zero radius at the centre of
    // row 1, column 2.
    Matrix2D<double> wide(2, 4);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 4; ++j) wide(i, j) = 10 * i + j + 1;
    const double zero = 0;
    EXPECT_EQ(cSumSuperResolution(wide, 7 + 2.5 / 4, 3 + 1.5 / 2, zero, 7, 3), 13.0);
    const double big = 100;
    EXPECT_EQ(cSumSuperResolution(Matrix2D<double>(), 7, 3, big, 7, 3), 0.0);
}

// The mask: all true stays all true without rejection; with rejection the mask one call
// leaves is where the next call starts.
TEST(WeightedApertures, MaskCarriedFromCallToCall) {
    std::mt19937 gen(4);
    Matrix2D<double> frame = NoisyStarFrame(gen, 40, 40, 20.3, 19.6);
    frame(10, 30) += 20000;  // a hot pixel away from the star
    TSuperResolution sr;
    set_superresolution(5, 9, sr);
    for (const auto& xy : {std::pair{30, 10}, std::pair{18, 21}, std::pair{22, 17}}) {
        pGetSuperResolution(At(xy.first, xy.second), frame, sr, 10, 9, false, kBackground);
        EXPECT_EQ(superresolution::calcNumberBadPix(sr.mask), 0);
    }
    // The hot pixel rejected at its own centre: its value spread evenly.
    pGetSuperResolution(At(30, 10), frame, sr, 10, 9, true, kBackground);
    ASSERT_FALSE(sr.mask(2, 2));
    const double hot = std::trunc(frame(10, 30) - kBackground);
    for (uint64_t k = 0; k < 81; ++k) ASSERT_DOUBLE_EQ(sr.subPixel.data[k], hot / 81);
    // The next pixel, without rejection, inherits the false centre.
    pGetSuperResolution(At(18, 21), frame, sr, 10, 9, false, kBackground);
    EXPECT_FALSE(sr.mask(2, 2));
    const double star = std::trunc(frame(21, 18) - kBackground);
    for (uint64_t k = 0; k < 81; ++k) ASSERT_DOUBLE_EQ(sr.subPixel.data[k], star / 81);
    // With rejection the passes start from that mask and judge the centre again.
    pGetSuperResolution(At(18, 21), frame, sr, 10, 9, true, kBackground);
    EXPECT_TRUE(sr.mask(2, 2));
    EXPECT_NEAR(GridSum(sr.subPixel), star, 1e-8 * star);
    EXPECT_NE(sr.subPixel(0, 0), sr.subPixel(8, 8));
}

TEST(WeightedApertures, EdgePixelWindowIsRefused) {
    Matrix2D<double> frame(20, 20);
    TSuperResolution sr;
    set_superresolution(5, 9, sr);
    const double radius = 3;
    EXPECT_EQ(orvextest::ThrownCode([&] {
                  pcSumSuperResolutionPix(1.5, 10.5, At(1, 10), frame, radius, sr, 10, 9, false, 0);
              }),
              957);
    EXPECT_EQ(orvextest::ThrownCode([&] {
                  pcSumSuperResolutionPix(10.5, 18.5, At(10, 18), frame, radius, sr, 10, 9, false, 0);
              }),
              957);
    // A record never set up is refused, not read past.
    TSuperResolution blank;
    blank.strobe = Matrix2D<int>(5, 5);
    EXPECT_EQ(orvextest::ThrownCode([&] {
                  pcSumSuperResolutionPix(10.5, 10.5, At(10, 10), frame, radius, blank, 10, 9, false, 0);
              }),
              1401);
}
