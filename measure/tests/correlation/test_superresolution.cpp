// Polynomial super-resolution: exact reproduction of polynomials, the constrained fit
// against numpy's solve of its KKT system, the even spread of an untrusted centre, the
// degree rule and the rejection passes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "ThrownCode.h"
#include "measure/correlation/SuperResolution.h"
#include "superresolution_support.h"

namespace {

Matrix2D<bool> AllTrue(uint64_t rows, uint64_t cols) {
    Matrix2D<bool> m(rows, cols);
    for (uint64_t k = 0; k < m.size(); ++k) m.data[k] = true;
    return m;
}

Matrix2D<int> PolynomialWindow(const std::vector<srtest::Term>& p, int a) {
    Matrix2D<int> w(a, a);
    for (int r = 0; r < a; ++r)
        for (int c = 0; c < a; ++c) w(r, c) = static_cast<int>(srtest::CellValue(p, c, r));
    return w;
}

double MaxAbs(const Matrix2D<int>& w) {
    double m = 0;
    for (uint64_t k = 0; k < w.size(); ++k) m = std::max(m, std::fabs(double(w.data[k])));
    return m;
}

double GridSum(const Matrix2D<double>& g) {
    double s = 0;
    for (uint64_t k = 0; k < g.size(); ++k) s += g.data[k];
    return s;
}

// Smooth surface plus whole-number noise, as a window of a star's wing looks.
Matrix2D<int> NoisyWindow(std::mt19937& gen, int a) {
    std::uniform_int_distribution<int> noise(-6, 6);
    Matrix2D<int> w(a, a);
    const double c0 = a / 2.0;
    for (int r = 0; r < a; ++r)
        for (int c = 0; c < a; ++c) {
            const double d2 = (c + 0.5 - c0 - 0.3) * (c + 0.5 - c0 - 0.3) + (r + 0.5 - c0 + 0.2) * (r + 0.5 - c0 + 0.2);
            w(r, c) = static_cast<int>(900 * std::exp(-d2 / 4.5)) + 40 + noise(gen);
        }
    return w;
}

}  // namespace

// A window of exact pixel integrals of a polynomial the fit can hold gives sub-cells that
// are that polynomial's integrals, with and without the central constraint and rejection.
TEST(SuperResolution, ReproducesPolynomialsExactly) {
    struct Case {
        int a, degree, s;
        bool cubic;
    } cases[] = {{3, 2, 9, false}, {4, 2, 5, false}, {5, 3, 9, true}, {5, 3, 4, false},
                 {7, 4, 9, true},  {9, 5, 9, true},  {9, 5, 3, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "window " << k.a << ", degree " << k.degree << ", grid " << k.s
                                        << (k.cubic ? ", cubic" : ", quadratic"));
        const auto& p = k.cubic ? srtest::Cubic() : srtest::Quadratic();
        const Matrix2D<int> window = PolynomialWindow(p, k.a);
        const Matrix2D<double> C = superresolution::setCarray(k.a, k.a, 1, 1, k.degree, 0, 0);
        const Matrix2D<double> subC =
            superresolution::setCarray(k.s, k.s, 1.0 / k.s, 1.0 / k.s, k.degree, k.a / 2, k.a / 2);
        const double tolerance = 1e-8 * MaxAbs(window);
        for (bool reject : {false, true}) {
            SCOPED_TRACE(reject ? "with rejection" : "without rejection");
            Matrix2D<bool> mask = AllTrue(k.a, k.a);
            Matrix2D<double> grid(k.s, k.s);
            superresolution::pCalculationSubPixel(window, mask, C, subC, k.degree, reject, 3.0, 3, grid);
            const double h = k.a / 2, step = 1.0 / k.s;
            for (int j = 0; j < k.s; ++j)
                for (int i = 0; i < k.s; ++i) {
                    const double want = srtest::Integral(p, h + i * step, h + (i + 1) * step, h + j * step,
                                                         h + (j + 1) * step);
                    ASSERT_NEAR(grid(j, i), want, tolerance) << "sub-cell row " << j << ", column " << i;
                }
        }
        // The plain fit holds the polynomial too: the model reproduces every pixel.
        std::vector<double> beta;
        superresolution::pCalculationCoefficientsWithOutLinearEqualities(window, AllTrue(k.a, k.a), k.degree, C, beta);
        const std::vector<double> model = superresolution::UmnogenieMatrix1Arr(C, beta);
        for (int c = 0; c < k.a; ++c)
            for (int r = 0; r < k.a; ++r) ASSERT_NEAR(model[c * k.a + r], window(r, c), tolerance);
    }
}

// Noisy windows: the constrained coefficients against numpy's KKT solve, the plain ones
// against numpy's least squares (numpy builds its own basis from the monomial table), and
// the sub-cells summing to the central value.
TEST(SuperResolution, ConstrainedFitAgreesWithNumpy) {
    const char* script = R"PY(
import sys, numpy as np
POW = [(0,0),(1,0),(0,1),(1,1),(2,0),(0,2),(1,2),(2,1),(3,0),(0,3),(1,3),(3,1),(2,2),(4,0),(0,4),
       (4,1),(1,4),(3,2),(2,3),(5,0),(0,5)]
def integ(p, a, b): return (b**(p+1) - a**(p+1)) / (p+1)
data = np.fromfile(sys.argv[1]); out = []; i = 0
while i < len(data):
    a, K = int(data[i]), int(data[i+1]); i += 2
    win = data[i:i+a*a].reshape(a, a); i += a*a          # row by row
    C = np.zeros((a*a, K)); y = np.zeros(a*a)
    for c in range(a):
        for r in range(a):
            C[c*a + r] = [integ(pu, c, c+1) * integ(pv, r, r+1) for pu, pv in POW[:K]]
            y[c*a + r] = win[r, c]
    k0 = (a//2)*a + a//2
    kkt = np.zeros((K+1, K+1)); kkt[:K, :K] = 2 * C.T @ C; kkt[:K, K] = C[k0]; kkt[K, :K] = C[k0]
    rhs = np.concatenate([2 * C.T @ y, [y[k0]]])
    out += list(np.linalg.solve(kkt, rhs)[:K])
    out += list(np.linalg.lstsq(C, y, rcond=None)[0])
np.array(out).tofile(sys.argv[2])
)PY";
    struct Case {
        int a, degree, K;
    } cases[] = {{3, 2, 6}, {5, 3, 10}, {5, 3, 10}, {7, 4, 15}, {9, 5, 21}};
    std::mt19937 gen(7);
    std::vector<Matrix2D<int>> windows;
    std::vector<double> flat;
    for (const Case& k : cases) {
        windows.push_back(NoisyWindow(gen, k.a));
        flat.push_back(k.a);
        flat.push_back(k.K);
        for (int r = 0; r < k.a; ++r)
            for (int c = 0; c < k.a; ++c) flat.push_back(windows.back()(r, c));
    }
    orvextest::TempDir dir;
    orvextest::WriteDoubles(dir.file("in.bin"), flat);
    ASSERT_EQ(orvextest::RunPython({"-c", script, dir.file("in.bin"), dir.file("out.bin")}), 0);
    const std::vector<double> ref = orvextest::ReadDoubles(dir.file("out.bin"));
    std::size_t at = 0;
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& k = cases[n];
        SCOPED_TRACE(testing::Message() << "window " << k.a << ", degree " << k.degree);
        ASSERT_LE(at + 2 * k.K, ref.size());
        const Matrix2D<int>& window = windows[n];
        const Matrix2D<double> C = superresolution::setCarray(k.a, k.a, 1, 1, k.degree, 0, 0);
        Matrix2D<bool> mask = AllTrue(k.a, k.a);
        std::vector<double> constrained, plain;
        superresolution::pCalculationPolynomialCoefficients(window, mask, C, k.degree, 3.0, 3, false, constrained);
        superresolution::pCalculationCoefficientsWithOutLinearEqualities(window, mask, k.degree, C, plain);
        ASSERT_EQ(constrained.size(), static_cast<std::size_t>(k.K));
        // Coefficients of high powers are small: each is judged by its largest effect on
        // a pixel of the window, against the window's scale.
        for (int m = 0; m < k.K; ++m) {
            double reach = 0;
            for (uint64_t row = 0; row < C.rows; ++row) reach = std::max(reach, std::fabs(C(row, m)));
            const double tolerance = 1e-7 * MaxAbs(window) / reach;
            EXPECT_NEAR(constrained[m], ref[at + m], tolerance) << "constrained coefficient " << m;
            EXPECT_NEAR(plain[m], ref[at + k.K + m], tolerance) << "plain coefficient " << m;
        }
        at += 2 * k.K;
        // The constraint in force: the sub-cells tile the central pixel and add up to it.
        const Matrix2D<double> subC = superresolution::setCarray(9, 9, 1.0 / 9, 1.0 / 9, k.degree, k.a / 2, k.a / 2);
        Matrix2D<double> grid(9, 9);
        superresolution::pCalculationSubPixel(window, mask, C, subC, k.degree, false, 3.0, 3, grid);
        EXPECT_NEAR(GridSum(grid), window(k.a / 2, k.a / 2), 1e-9 * MaxAbs(window));
        // Without the constraint the noisy centre is not matched.
        std::vector<double> cells = superresolution::UmnogenieMatrix1Arr(subC, plain);
        double plainSum = 0;
        for (double v : cells) plainSum += v;
        EXPECT_GT(std::fabs(plainSum - window(k.a / 2, k.a / 2)), 1e-6);
    }
}

// A false centre spreads the central value evenly over an S x T grid, whatever the
// polynomial would say there.
TEST(SuperResolution, FalseCentreSpreadsCentralValue) {
    std::mt19937 gen(3);
    const Matrix2D<int> window = NoisyWindow(gen, 5);
    const int y0 = window(2, 2);
    const Matrix2D<double> C = superresolution::setCarray(5, 5, 1, 1, 3, 0, 0);
    struct Grid {
        int S, T;
    } grids[] = {{9, 9}, {3, 4}, {1, 1}};
    for (const Grid& g : grids) {
        SCOPED_TRACE(testing::Message() << g.S << " x " << g.T);
        const Matrix2D<double> subC = superresolution::setCarray(g.S, g.T, 1.0 / g.S, 1.0 / g.T, 3, 2, 2);
        Matrix2D<bool> mask = AllTrue(5, 5);
        mask(2, 2) = false;
        Matrix2D<double> grid(g.S, g.T);
        superresolution::pCalculationSubPixel(window, mask, C, subC, 3, false, 3.0, 3, grid);
        for (uint64_t k = 0; k < grid.size(); ++k) ASSERT_DOUBLE_EQ(grid.data[k], double(y0) / g.S / g.T);
        // The second stage alone, for any coefficients, sizes its own grid.
        Matrix2D<double> alone;
        superresolution::pCalculationBrightnessSubPixel(window, mask, subC, std::vector<double>(10, 1.0), g.S, g.T,
                                                        alone);
        ASSERT_EQ(alone.rows, static_cast<uint64_t>(g.S));
        ASSERT_EQ(alone.cols, static_cast<uint64_t>(g.T));
        for (uint64_t k = 0; k < alone.size(); ++k) ASSERT_DOUBLE_EQ(alone.data[k], double(y0) / g.S / g.T);
    }
}

// Degrees outside 2 to 5 behave as degree 2: six terms, the same basis and the same fit.
TEST(SuperResolution, OtherDegreesActAsTwo) {
    const Matrix2D<double> two = superresolution::setCarray(5, 5, 1, 1, 2, 0, 0);
    const int terms[][2] = {{2, 6}, {3, 10}, {4, 15}, {5, 21}};
    for (const auto& t : terms) {
        int n = 0, K = 0;
        superresolution::getSizeArrayC(5, 7, t[0], n, K);
        EXPECT_EQ(n, 35);
        EXPECT_EQ(K, t[1]) << "degree " << t[0];
    }
    std::mt19937 gen(11);
    const Matrix2D<int> window = NoisyWindow(gen, 5);
    const Matrix2D<double> subC2 = superresolution::setCarray(9, 9, 1.0 / 9, 1.0 / 9, 2, 2, 2);
    Matrix2D<bool> mask = AllTrue(5, 5);
    Matrix2D<double> want(9, 9);
    superresolution::pCalculationSubPixel(window, mask, two, subC2, 2, false, 3.0, 3, want);
    for (int degree : {-5, 0, 1, 6, 7, 100}) {
        SCOPED_TRACE(testing::Message() << "degree " << degree);
        int n = 0, K = 0;
        superresolution::getSizeArrayC(5, 5, degree, n, K);
        EXPECT_EQ(K, 6);
        const Matrix2D<double> C = superresolution::setCarray(5, 5, 1, 1, degree, 0, 0);
        ASSERT_EQ(C.cols, 6u);
        for (uint64_t k = 0; k < C.size(); ++k) ASSERT_EQ(C.data[k], two.data[k]);
        const Matrix2D<double> subC = superresolution::setCarray(9, 9, 1.0 / 9, 1.0 / 9, degree, 2, 2);
        Matrix2D<double> grid(9, 9);
        superresolution::pCalculationSubPixel(window, mask, C, subC, degree, false, 3.0, 3, grid);
        for (uint64_t k = 0; k < grid.size(); ++k) ASSERT_EQ(grid.data[k], want.data[k]);
    }
}

// The basis holds the exact integrals of its monomials: each cell of a grid at an offset
// and with unequal steps, for the terms whose integrals are easy to state.
TEST(SuperResolution, BasisCellsAndOrder) {
    const Matrix2D<double> C = superresolution::setCarray(2, 3, 0.5, 0.25, 5, 1, 2);
    ASSERT_EQ(C.rows, 6u);
    ASSERT_EQ(C.cols, 21u);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 2; ++r) {
            SCOPED_TRACE(testing::Message() << "cell row " << r << ", column " << c);
            const double u0 = 2 + c * 0.25, u1 = u0 + 0.25, v0 = 1 + r * 0.5, v1 = v0 + 0.5;
            const uint64_t k = c * 2 + r;
            EXPECT_DOUBLE_EQ(C(k, 0), (u1 - u0) * (v1 - v0));
            EXPECT_NEAR(C(k, 1), (u1 * u1 - u0 * u0) / 2 * (v1 - v0), 1e-14);         // u
            EXPECT_NEAR(C(k, 2), (u1 - u0) * (v1 * v1 - v0 * v0) / 2, 1e-14);         // v
            EXPECT_NEAR(C(k, 7), (std::pow(u1, 3) - std::pow(u0, 3)) / 3 * (v1 * v1 - v0 * v0) / 2, 1e-12);  // u^2 v
            EXPECT_NEAR(C(k, 20), (u1 - u0) * (std::pow(v1, 6) - std::pow(v0, 6)) / 6, 1e-12);               // v^5
        }
}

TEST(SuperResolution, ResidualsOnlyAtGoodPixels) {
    std::mt19937 gen(5);
    const Matrix2D<int> window = NoisyWindow(gen, 5);
    const Matrix2D<double> C = superresolution::setCarray(5, 5, 1, 1, 3, 0, 0);
    std::vector<double> beta;
    Matrix2D<bool> mask = AllTrue(5, 5);
    superresolution::pCalculationCoefficientsWithOutLinearEqualities(window, mask, 3, C, beta);
    mask(1, 3) = false;
    Matrix2D<double> residuals(5, 5);
    residuals(1, 3) = 7.5;
    superresolution::pCalculationResidual(window, mask, C, beta, residuals);
    EXPECT_EQ(residuals(1, 3), 7.5);
    const std::vector<double> model = superresolution::UmnogenieMatrix1Arr(C, beta);
    EXPECT_DOUBLE_EQ(residuals(4, 0), model[0 * 5 + 4] - window(4, 0));
    EXPECT_DOUBLE_EQ(residuals(0, 4), model[4 * 5 + 0] - window(0, 4));
}

TEST(SuperResolution, MeanRmsAndBand) {
    Matrix2D<double> res(2, 3);
    Matrix2D<bool> mask = AllTrue(2, 3);
    for (uint64_t k = 0; k < res.size(); ++k) res.data[k] = 4.25;
    EXPECT_DOUBLE_EQ(superresolution::calcMean(res, mask, 3, 2), 4.25);
    EXPECT_EQ(superresolution::calcRms(res, mask, 4.25, 3, 2), 0.2);
    // Mean and spread at true elements only.
    res(0, 0) = 100;
    mask(0, 0) = false;
    res(1, 2) = 2.25;
    EXPECT_DOUBLE_EQ(superresolution::calcMean(res, mask, 3, 2), (4.25 * 4 + 2.25) / 5);
    EXPECT_DOUBLE_EQ(superresolution::calcRms(res, mask, 4.25, 3, 2), std::sqrt(4.0 / 5));
    // No true element: 0/0.
    Matrix2D<bool> none(2, 3);
    EXPECT_TRUE(std::isnan(superresolution::calcMean(res, none, 3, 2)));
    EXPECT_TRUE(std::isnan(superresolution::calcRms(res, none, 0, 3, 2)));
    // The band is strict on both sides and rewrites every element.
    superresolution::calcbrac(res, mask, 3, 2, 4.25, 2.25);
    EXPECT_FALSE(mask(0, 1));  // 4.25 == upper
    EXPECT_FALSE(mask(1, 2));  // 2.25 == lower
    superresolution::calcbrac(res, mask, 3, 2, 200, -1);
    for (uint64_t k = 0; k < mask.size(); ++k) EXPECT_TRUE(mask.data[k]);
    EXPECT_EQ(superresolution::calcNumberBadPix(none), 6);
    // Extents past the matrices are refused rather than read.
    EXPECT_EQ(orvextest::ThrownCode([&] { superresolution::calcMean(res, mask, 4, 2); }), 1401);
}

// Clipping passes over fixed residuals: passes tighten, every pass rewrites the whole
// mask, and nothing is done at a quarter of false elements or without passes.
TEST(SuperResolution, RejectionPasses) {
    // 5 x 5: 23 zeros, 100 and 10. Pass 1 rejects 100 only, pass 2 also 10.
    Matrix2D<double> res(5, 5);
    res(1, 1) = 100;
    res(3, 2) = 10;
    for (int passes : {0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << passes << " passes");
        Matrix2D<bool> mask = AllTrue(5, 5);
        superresolution::CalculationBlank(res, passes, 3.0, mask, 3);
        EXPECT_EQ(mask(1, 1), passes == 0);
        EXPECT_EQ(mask(3, 2), passes < 2);
        EXPECT_EQ(superresolution::calcNumberBadPix(mask), std::min(passes, 2));
    }
    // Earlier rejections are judged again: five false zeros come back (q = 6).
    Matrix2D<bool> mask = AllTrue(5, 5);
    for (int k = 0; k < 5; ++k) mask(4, k) = false;
    superresolution::CalculationBlank(res, 1, 3.0, mask, 3);
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(mask(4, k)) << k;
    EXPECT_FALSE(mask(1, 1));
    // A quarter or more already false: left alone.
    Matrix2D<bool> quarter = AllTrue(5, 5);
    for (int k = 0; k < 6; ++k) quarter(k % 5, k / 5 + 3) = false;
    const Matrix2D<bool> before = quarter;
    superresolution::CalculationBlank(res, 3, 3.0, quarter, 3);
    for (uint64_t k = 0; k < quarter.size(); ++k) EXPECT_EQ(quarter.data[k], before.data[k]) << k;
    // Passes stop once a quarter is false: 4 x 4 (q = 4), four large residuals rejected in
    // pass 1 at one sigma; a second pass would also have rejected the 5.
    Matrix2D<double> r4(4, 4);
    r4(0, 0) = r4(0, 3) = r4(3, 0) = r4(3, 3) = 1000;
    r4(1, 2) = 5;
    Matrix2D<bool> m4 = AllTrue(4, 4);
    superresolution::CalculationBlank(r4, 3, 1.0, m4, 3);
    EXPECT_EQ(superresolution::calcNumberBadPix(m4), 4);
    EXPECT_TRUE(m4(1, 2));
}

// Rejection inside the fit: an outlier at the centre is rejected and the central value is
// then spread evenly; without rejection the constraint holds it and the grid is not flat.
TEST(SuperResolution, RejectedCentreSpreadsEvenly) {
    const Matrix2D<int> smooth = PolynomialWindow(srtest::Quadratic(), 5);
    Matrix2D<int> window = smooth;
    window(2, 2) += 5000;
    std::mt19937 gen(2);
    std::uniform_int_distribution<int> noise(-3, 3);
    for (uint64_t k = 0; k < window.size(); ++k) window.data[k] += noise(gen);
    const Matrix2D<double> C = superresolution::setCarray(5, 5, 1, 1, 3, 0, 0);
    const Matrix2D<double> subC = superresolution::setCarray(9, 9, 1.0 / 9, 1.0 / 9, 3, 2, 2);
    Matrix2D<bool> mask = AllTrue(5, 5);
    Matrix2D<double> grid(9, 9);
    superresolution::pCalculationSubPixel(window, mask, C, subC, 3, true, 3.0, 3, grid);
    EXPECT_FALSE(mask(2, 2));
    for (uint64_t k = 0; k < grid.size(); ++k) ASSERT_DOUBLE_EQ(grid.data[k], window(2, 2) / 81.0);

    Matrix2D<bool> kept = AllTrue(5, 5);
    superresolution::pCalculationSubPixel(window, kept, C, subC, 3, false, 3.0, 3, grid);
    EXPECT_EQ(superresolution::calcNumberBadPix(kept), 0);
    EXPECT_NEAR(GridSum(grid), window(2, 2), 1e-8);
    EXPECT_GT(grid(4, 4) - grid(0, 0), 1.0);
}

// Inside the fit too: a mask already a quarter false is left as it is, outlier and all,
// and the result is that of the fit without rejection.
TEST(SuperResolution, QuarterFalseMaskSkipsRejection) {
    Matrix2D<int> window = PolynomialWindow(srtest::Quadratic(), 5);
    window(2, 2) += 5000;
    const Matrix2D<double> C = superresolution::setCarray(5, 5, 1, 1, 3, 0, 0);
    const Matrix2D<double> subC = superresolution::setCarray(9, 9, 1.0 / 9, 1.0 / 9, 3, 2, 2);
    for (int bad : {6, 7}) {
        SCOPED_TRACE(testing::Message() << bad << " false cells");
        Matrix2D<bool> mask = AllTrue(5, 5);
        for (int k = 0; k < bad; ++k) mask(k % 5, k < 5 ? 0 : 4) = false;
        const Matrix2D<bool> before = mask;
        Matrix2D<double> rejected(9, 9), plain(9, 9);
        superresolution::pCalculationSubPixel(window, mask, C, subC, 3, true, 3.0, 3, rejected);
        for (uint64_t k = 0; k < mask.size(); ++k) ASSERT_EQ(mask.data[k], before.data[k]) << k;
        superresolution::pCalculationSubPixel(window, mask, C, subC, 3, false, 3.0, 3, plain);
        for (uint64_t k = 0; k < plain.size(); ++k) ASSERT_EQ(rejected.data[k], plain.data[k]) << k;
        EXPECT_NEAR(GridSum(rejected), window(2, 2), 1e-8 * window(2, 2));
    }
    // One false cell fewer and the outlying centre is rejected.
    Matrix2D<bool> mask = AllTrue(5, 5);
    for (int k = 0; k < 5; ++k) mask(k, 0) = false;
    Matrix2D<double> grid(9, 9);
    superresolution::pCalculationSubPixel(window, mask, C, subC, 3, true, 3.0, 3, grid);
    EXPECT_FALSE(mask(2, 2));
}

TEST(SuperResolution, MismatchedShapesAreRefused) {
    const Matrix2D<int> window(5, 5);
    const Matrix2D<double> C = superresolution::setCarray(5, 5, 1, 1, 3, 0, 0);
    const Matrix2D<double> C3 = superresolution::setCarray(3, 3, 1, 1, 3, 0, 0);
    const Matrix2D<double> subC = superresolution::setCarray(9, 9, 1.0 / 9, 1.0 / 9, 3, 2, 2);
    Matrix2D<double> grid(9, 9);
    Matrix2D<bool> small = AllTrue(3, 5);
    Matrix2D<bool> mask = AllTrue(5, 5);
    EXPECT_EQ(orvextest::ThrownCode([&] {
                  superresolution::pCalculationSubPixel(window, small, C, subC, 3, false, 3, 3, grid);
              }),
              1401);
    EXPECT_EQ(orvextest::ThrownCode([&] {
                  superresolution::pCalculationSubPixel(window, mask, C3, subC, 3, false, 3, 3, grid);
              }),
              1401);
    Matrix2D<double> big(10, 10);
    EXPECT_EQ(orvextest::ThrownCode([&] {
                  superresolution::pCalculationSubPixel(window, mask, C, subC, 3, false, 3, 3, big);
              }),
              1401);
    EXPECT_EQ(orvextest::ThrownCode([&] { superresolution::setCarray(-1, 3, 1, 1, 2, 0, 0); }), 5);
}

TEST(SuperResolution, InverseLeavesStatusUnexamined) {
    Matrix2D<double> A(3, 3);
    const double v[9] = {4, 1, 0, 1, 3, 1, 0, 1, 2};
    for (int k = 0; k < 9; ++k) A.data[k] = v[k];
    const Matrix2D<double> I = superresolution::UmnogenieMatrix2Arr(A, superresolution::MatrixInverse(A));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(I(r, c), r == c ? 1.0 : 0.0, 1e-14);
    // A singular matrix is no error here.
    EXPECT_EQ(orvextest::ThrownCode([] { superresolution::MatrixInverse(Matrix2D<double>(2, 2)); }), 0);
}
