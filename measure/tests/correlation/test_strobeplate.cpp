// Background plates of a strobe: planes and constants, with and without rejection.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "measure/correlation/StrobePlate.h"

using PlateCalc::kStrobeCols;
using PlateCalc::plate;
using PlateCalc::PlateCalculation;

namespace {

using Strobe = std::unique_ptr<double[][kStrobeCols]>;

Strobe blankStrobe() { return std::make_unique<double[][kStrobeCols]>(kStrobeCols); }

// v = A * row + B * column + C over an m x n strobe.
Strobe planeStrobe(int m, int n, double A, double B, double C) {
    Strobe s = blankStrobe();
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < m; ++k) s[r][k] = A * r + B * k + C;
    return s;
}

// Least-squares plane over a complete m x n grid, where the normal equations decouple.
plate fullGridFit(int m, int n, const double (*s)[kStrobeCols]) {
    double mr = (n - 1) / 2.0, mk = (m - 1) / 2.0, mv = 0;
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < m; ++k) mv += s[r][k];
    mv /= m * n;
    double cr = 0, ck = 0, vr = 0, vk = 0;
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < m; ++k) {
            cr += (r - mr) * (s[r][k] - mv);
            ck += (k - mk) * (s[r][k] - mv);
            vr += (r - mr) * (r - mr);
            vk += (k - mk) * (k - mk);
        }
    plate p;
    p.A = cr / vr;
    p.B = ck / vk;
    p.C = mv - p.A * mr - p.B * mk;
    return p;
}

int zeros(int m, int n, const double (*s)[kStrobeCols]) {
    int z = 0;
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < m; ++k)
            if (s[r][k] == 0) ++z;
    return z;
}

}  // namespace

TEST(StrobePlate, ExactPlaneRecoveredInOnePassAndLeftIntact) {
    const int m = 31, n = 27;
    Strobe s = planeStrobe(m, n, 2, 3, 100);
    const plate p = PlateCalculation::CalcConstPlateMulti(m, n, m * n, s.get());
    EXPECT_EQ(p, (plate{2, 3, 100, false}));
    EXPECT_EQ(zeros(m, n, s.get()), 0);

    // A plane with fractional coefficients; the whole 400 x 400 strobe.
    Strobe big = planeStrobe(400, 400, 0.37, -0.21, 512.5);
    const plate q = PlateCalculation::CalcConstPlateMulti(400, 400, 400 * 400, big.get());
    EXPECT_NEAR(q.A, 0.37, 1e-9);
    EXPECT_NEAR(q.B, -0.21, 1e-9);
    EXPECT_NEAR(q.C, 512.5, 1e-7);
    EXPECT_FALSE(q.Fail);

    Strobe again = planeStrobe(m, n, 2, 3, 100);
    PlateCalculation calc;  // the estimators are usable on an instance too
    EXPECT_EQ(calc.CalcConstPlateWithBrack(m, n, 0, again.get(), 3), (plate{2, 3, 100, false}));
    EXPECT_EQ(zeros(m, n, again.get()), 0);
}

TEST(StrobePlate, NothingPresentOrSingularGivesZeroPlane) {
    Strobe empty = blankStrobe();
    EXPECT_EQ(PlateCalculation::CalcConstPlateMulti(31, 31, 961, empty.get()), plate{});
    EXPECT_EQ(PlateCalculation::CalcConstPlateWithBrack(31, 31, 961, empty.get(), 3), plate{});
    EXPECT_TRUE(std::isnan(PlateCalculation::CalcCByStrobPixs(31, 31, empty.get()).C));
    EXPECT_TRUE(std::isnan(PlateCalculation::CalcCByStrobPixsWithBrack(31, 31, empty.get(), 3).C));

    // Every present cell in one row, or in one column.
    Strobe row = blankStrobe();
    for (int k = 0; k < 20; ++k) row[5][k] = 10 + k;
    EXPECT_EQ(PlateCalculation::CalcConstPlateMulti(20, 20, 400, row.get()), plate{});
    Strobe col = blankStrobe();
    for (int r = 0; r < 20; ++r) col[r][3] = 10 + r;
    EXPECT_EQ(PlateCalculation::CalcConstPlateMulti(20, 20, 400, col.get()), plate{});

    Strobe s = planeStrobe(10, 10, 1, 1, 50);
    EXPECT_EQ(PlateCalculation::CalcConstPlateMulti(10, 0, 100, s.get()), plate{});
    EXPECT_TRUE(std::isnan(PlateCalculation::CalcCByStrobPixs(10, 0, s.get()).C));
    EXPECT_TRUE(std::isnan(PlateCalculation::CalcCByStrobPixsWithBrack(10, 0, s.get(), 3).C));
}

TEST(StrobePlate, RejectionPassesDependOnTheCellCount) {
    const int m = 31, n = 31;
    auto withOutliers = [&] {
        Strobe s = planeStrobe(m, n, 1.5, -0.5, 200);
        s[3][4] += 3000;
        s[20][7] += 2500;
        s[29][30] += 4000;
        return s;
    };
    // a = m * n: more than a quarter of the cells stay, so one pass only, even though the
    // outliers were cleared; the plane is the fit over every cell.
    Strobe one = withOutliers();
    const plate expected = fullGridFit(m, n, one.get());
    const plate p = PlateCalculation::CalcConstPlateMulti(m, n, m * n, one.get());
    EXPECT_NEAR(p.A, expected.A, 1e-9);
    EXPECT_NEAR(p.B, expected.B, 1e-9);
    EXPECT_NEAR(p.C, expected.C, 1e-7);
    EXPECT_GT(std::fabs(p.C - 200), 1.0);
    EXPECT_EQ(one[3][4], 0);
    EXPECT_EQ(one[20][7], 0);
    EXPECT_EQ(one[29][30], 0);

    // A large count lets the passes go on while the variance moves: the plane comes back.
    Strobe more = withOutliers();
    const plate q = PlateCalculation::CalcConstPlateMulti(m, n, 100 * m * n, more.get());
    EXPECT_NEAR(q.A, 1.5, 1e-9);
    EXPECT_NEAR(q.B, -0.5, 1e-9);
    EXPECT_NEAR(q.C, 200, 1e-7);

}

TEST(StrobePlate, BracketedPlaneOnANoisyStrobe) {
    // Hot cells are cleared by the inner 2-sigma pass; the k-sigma refit then removes the
    // bias they left in the first plane.
    const int m = 31, n = 31;
    Strobe s = planeStrobe(m, n, 1.5, -0.5, 200);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 5.0);
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < m; ++k) s[r][k] += noise(rng);
    s[3][4] += 300;
    s[20][7] += 250;
    s[29][30] += 400;
    const plate b = PlateCalculation::CalcConstPlateWithBrack(m, n, 12345, s.get(), 3);
    EXPECT_NEAR(b.A, 1.5, 0.08);
    EXPECT_NEAR(b.B, -0.5, 0.08);
    EXPECT_NEAR(b.C, 200, 2.0);
    EXPECT_EQ(s[3][4], 0);
    EXPECT_EQ(s[20][7], 0);
    EXPECT_EQ(s[29][30], 0);
    // The inner passes also clear the noise tails beyond 2 sigma (about 5 %).
    EXPECT_LT(zeros(m, n, s.get()), 100);
}

TEST(StrobePlate, ConstantsIgnoreMissingCells) {
    Strobe s = blankStrobe();
    s[0][0] = 10;
    s[0][1] = 20;
    s[1][0] = -5;  // not above 0: missing
    s[1][1] = 30;
    s[2][2] = 1000;  // outside the 2 x 2 used
    const plate p = PlateCalculation::CalcCByStrobPixs(2, 2, s.get());
    EXPECT_EQ(p, (plate{0, 0, 20, false}));
}

TEST(StrobePlate, ConstantRejectsABrightCellOnlyBeyondKRms) {
    // One bright cell among N: its deviation is sqrt(N - 1) times the RMS that includes it.
    struct Case {
        int cells;
        bool removed;
    };
    for (const Case c : {Case{9, false}, Case{16, true}, Case{25, true}}) {
        Strobe s = blankStrobe();
        for (int i = 0; i < c.cells; ++i) s[0][i] = 100;
        s[0][0] = 500;
        const plate p = PlateCalculation::CalcCByStrobPixsWithBrack(c.cells, 1, s.get(), 3);
        if (c.removed) {
            EXPECT_DOUBLE_EQ(p.C, 100) << c.cells;
            EXPECT_EQ(s[0][0], 0) << c.cells;
        } else {
            EXPECT_DOUBLE_EQ(p.C, 100 + 400.0 / c.cells) << c.cells;
            EXPECT_EQ(s[0][0], 500) << c.cells;
        }
        EXPECT_EQ(p.A, 0);
        EXPECT_EQ(p.B, 0);
    }
}
