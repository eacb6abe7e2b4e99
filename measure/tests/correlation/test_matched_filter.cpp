// Matched filtering: the analytic streak spectrum, the filter core against
// scipy.ndimage.correlate, the model images and the self-response super-object.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <tuple>
#include <random>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "measure/correlation/ComplexArray.h"
#include "measure/correlation/MatchedFilter.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Row-major buffer in FFTW's complex layout: cell (i, j) sits at i * C + j with the real part in
// [0] and the imaginary part in [1]. The size_t casts come first, so the products are formed in
// size_t rather than int.
struct Grid {
    std::vector<fftw_complex> a;
    int R, C;
    Grid(int r, int c) : a(size_t(r) * c), R(r), C(c) {}
    std::complex<double> at(int i, int j) const {
        return {a[size_t(i) * C + j][0], a[size_t(i) * C + j][1]};
    }
    fftw_complex* p() { return a.data(); }
};

// The seed fixes the frame, so a failing case can be repeated. The range reaches below zero, so
// the filters also meet negative input.
Matrix2D<double> RandomFrame(uint64_t rows, uint64_t cols, unsigned seed) {
    Matrix2D<double> m(rows, cols);
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> d(-5.0, 20.0);
    for (uint64_t k = 0; k < m.size(); ++k) m.data[k] = d(gen);
    return m;
}

std::vector<double> Values(const Matrix2D<double>& m) { return {m.data, m.data + m.size()}; }

// scipy.ndimage.correlate of the frame with the weights (mode 'wrap'), the weights' element
// (oy, ox) over the output element.
const char* kCorrelate = R"PY(
import sys, numpy as np
from scipy import ndimage
R, C, H, W, oy, ox = (int(v) for v in sys.argv[1:7])
f = np.fromfile(sys.argv[7]).reshape(R, C)
w = np.fromfile(sys.argv[8]).reshape(H, W)
ndimage.correlate(f, w, mode='wrap', origin=(oy - H // 2, ox - W // 2)).tofile(sys.argv[9])
)PY";

// Runs the reference correlation in Python, passing arrays as raw doubles and the shape on the
// command line. The script turns (oy, ox) into scipy's origin, which counts from the middle H //
// 2, W // 2: for H = 4, oy = 1 the origin is -1, for W = 5, ox = 3 it is +1. Any element inside
// the weights is a valid anchor.
std::vector<double> ScipyCorrelate(const Matrix2D<double>& frame, const std::vector<double>& w,
                                   int H, int W, int oy, int ox) {
    orvextest::TempDir dir;
    orvextest::WriteDoubles(dir.file("f.bin"), Values(frame));
    orvextest::WriteDoubles(dir.file("w.bin"), w);
    const int rc = orvextest::RunPython(
        {"-c", kCorrelate, std::to_string(frame.rows), std::to_string(frame.cols),
         std::to_string(H), std::to_string(W), std::to_string(oy), std::to_string(ox),
         dir.file("f.bin"), dir.file("w.bin"), dir.file("out.bin")});
    // Has to be EXPECT: gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(rc, 0);
    return orvextest::ReadDoubles(dir.file("out.bin"));
}

void ExpectClose(const std::vector<double>& a, const Matrix2D<double>& b, double tol) {
    // Guards the indexing below. A failure leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.size(), b.size());
    double worst = 0;
    for (size_t k = 0; k < a.size(); ++k) worst = std::max(worst, std::fabs(a[k] - b.data[k]));
    EXPECT_LT(worst, tol);
}

}  // namespace

TEST(SpectrumDisplacement3, LengthZeroIsARealGaussianWithTheAmplitudeAtTheOrigin) {
    // Even and odd sizes, because the half index R / 2 is its own mirror only when the size is
    // even.
    for (auto [R, C] : {std::pair{16, 24}, std::pair{15, 9}}) {
        SCOPED_TRACE(std::to_string(R) + "x" + std::to_string(C));
        Grid s(R, C);
        SpectrumDisplacement3(s.p(), 0, 0, 7.5, 1.3, 0, 0, R, C);
        EXPECT_DOUBLE_EQ(s.at(0, 0).real(), 7.5);
        for (int i = 0; i < R; ++i)
            for (int j = 0; j < C; ++j) {
                // Signed frequency of an index, with the half index counted as positive: for R =
                // 16, i = 8 gives 8 and i = 9 gives -7; for R = 15, i = 7 gives 7 and i = 8 gives
                // -7.
                const double m = i <= R / 2 ? i : i - R, n = j <= C / 2 ? j : j - C;
                const double w = 2 * kPi * 1.3;
                const double g = 7.5 * std::exp(-(std::pow(w * m / R, 2) + std::pow(w * n / C, 2)) / 2);
                ASSERT_NEAR(s.at(i, j).real(), g, 1e-14);
                ASSERT_EQ(s.at(i, j).imag(), 0.0);
            }
    }
}

TEST(SpectrumDisplacement3, HalfIndexIsPositiveAndAStreakAlongTheColumnsHasSincZeros) {
    const int R = 16, C = 32;
    Grid s(R, C);
    // A shift of 0.3 rows turns the phase at +R/2 the other way from -R/2.
    SpectrumDisplacement3(s.p(), 0, 0, 1, 0.5, 0.3, 0.2, R, C);
    // Gaussian factor at half a cycle per pixel with sigma 0.5, about 0.29.
    const double g = std::exp(-std::pow(2 * kPi * 0.5 * 0.5, 2) / 2);
    // The shift arguments come row first, then column, while the streak's lengths come column
    // first. A shift of 0.3 rows at +1/2 cycle per pixel gives the phase -0.3 pi, hence the minus
    // sign; reading the index as -R / 2 would flip it.
    EXPECT_NEAR(s.at(R / 2, 0).imag(), -g * std::sin(kPi * 0.3), 1e-14);
    EXPECT_NEAR(s.at(0, C / 2).imag(), -g * std::sin(kPi * 0.2), 1e-14);

    // Lx = 8: zeros where 8 n / 32 is a non-zero integer (n = +-4, +-8, +-12, 16).
    SpectrumDisplacement3(s.p(), 8, 0, 3, 0.4, 0, 0, R, C);
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            const int n = j <= C / 2 ? j : j - C;
            const std::complex<double> v = s.at(i, j);
            // n = 0 is left out because the sinc is 1 there. At n = 4 the streak spans 8 * 4 / 32
            // = 1 whole period and averages to zero. The remainder test also works for negative n,
            // as -4 % 4 is 0.
            if (n != 0 && n % 4 == 0) {
                ASSERT_LT(std::abs(v), 1e-15) << i << "," << j;
            } else {
                ASSERT_GT(std::abs(v), 1e-6) << i << "," << j;
            }
        }
}

// The streak filter of a unit pixel at the origin is the streak itself: a uniform line of
// length L blurred by a Gaussian, centred on the origin and wrapped, summing to the amplitude.
TEST(StreakFilter, UnitPixelGivesTheBlurredStreakAtTheOrigin) {
    // Unequal sides expose swapped axes. The streak ends 7 cells from the origin, over 12 sigmas
    // short of the nearest wrap, so the closed form below needs no wrapped copies.
    const int R = 64, C = 72;
    const double L = 14, sigma = 2, A = 50;
    for (double angle : {0.0, 90.0, 33.0, -120.0}) {
        SCOPED_TRACE(angle);
        Matrix2D<double> frame(R, C);
        frame(0, 0) = 1;
        Matrix2D<double> out;
        double rms = 0, dc = 0;
        MatchedFiltr::pRunSoglFiltr(frame, L, angle, sigma, A, out, rms, dc);
        ASSERT_EQ(out.rows, uint64_t(R));
        ASSERT_EQ(out.cols, uint64_t(C));
        EXPECT_EQ(out.id, frame.id);
        const double t = angle * kPi / 180;
        double sum = 0, worst = 0, peak = 0;
        for (int r = 0; r < R; ++r)
            for (int c = 0; c < C; ++c) {
                // Coordinates wrapped about the origin: row 63 of 64 is y = -1.
                const double y = r <= R / 2 ? r : r - R, x = c <= C / 2 ? c : c - C;
                // u runs along the streak and v across it. x counts columns and y rows, so 90
                // degrees lies along the rows' index.
                const double u = x * std::cos(t) + y * std::sin(t);
                const double v = -x * std::sin(t) + y * std::cos(t);
                // Normal distribution function at the two ends of the line; their difference is
                // the unit line blurred along u. At the centre it is Phi(3.5) - Phi(-3.5), about
                // 0.9995, which makes the peak about 0.71 for these values.
                const double Phi1 = 0.5 * std::erfc(-(u + L / 2) / (sigma * std::sqrt(2.0)));
                const double Phi2 = 0.5 * std::erfc(-(u - L / 2) / (sigma * std::sqrt(2.0)));
                const double expect = A / L * std::exp(-v * v / (2 * sigma * sigma)) /
                                      (std::sqrt(2 * kPi) * sigma) * (Phi1 - Phi2);
                worst = std::max(worst, std::fabs(out(r, c) - expect));
                peak = std::max(peak, expect);
                sum += out(r, c);
            }
        // The spectrum is sampled only up to half a cycle per pixel, where its Gaussian has
        // dropped to about 3e-9 for sigma 2, so the cut costs far less than this tolerance.
        EXPECT_LT(worst, 1e-6 * peak);
        // With a unit pixel as input the output's sum is the filter's zero-frequency value, which
        // is the amplitude.
        EXPECT_NEAR(sum, A, 1e-9);
        EXPECT_DOUBLE_EQ(dc, A);
        Grid s(R, C);
        SpectrumDisplacement3(s.p(), L * std::cos(t), L * std::sin(t), A, sigma, 0, 0, R, C);
        double sq = 0;
        // Real parts are enough: a streak centred on the origin has a real spectrum. By Parseval,
        // the sum over R * C equals the sum of the squared filter weights, so rms is the filter's
        // gain for white noise.
        for (auto& e : s.a) sq += e[0] * e[0];
        EXPECT_NEAR(rms, std::sqrt(sq / (R * C)), 1e-12);
    }
}

TEST(FilterCore, EqualsScipyCorrelateWithTheNumericalModel) {
    const Matrix2D<double> frame = RandomFrame(23, 30, 5);
    // A 4 x 5 super-object with holes and its centre inside its box.
    TParamNumericallyModel so;
    const int W = 5, H = 4;
    std::vector<double> weights(W * H, 0.0);
    std::mt19937_64 gen(9);
    std::uniform_real_distribution<double> d(0.1, 3.0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Leaves 7 of the 20 cells out of the pixel list; their weights stay 0. The centre (3,
            // 1) is kept, since 3 + 2 = 5 is not a multiple of 3.
            if ((x + 2 * y) % 3 == 0) continue;
            pixel p;
            p.x = x;
            p.y = y;
            p.A = d(gen);
            weights[y * W + x] = p.A;
            so.Pixels.push_back(p);
        }
    // The centre is off the box's middle in both axes, so a filter that used the middle instead
    // would fail the comparison.
    so.Xc = 3;
    so.Yc = 1;
    Matrix2D<double> out(frame.rows, frame.cols);
    double rms = 0, dc = 0;
    // The last argument must match the model behind the pointer: false for the pixel list, true
    // for the path model.
    MatchedFiltr::pRunMatchedFilterIrregularImage(frame, &so, out, rms, dc, false);
    ExpectClose(ScipyCorrelate(frame, weights, H, W, 1, 3), out, 1e-11);
    EXPECT_NEAR(dc, vastrelMath::calcSumPixelList(so.Pixels), 1e-12);

    // The Gaussian filter is the same filter with the Gaussian super-object.
    const TParamNumericallyModel g = MatchedFiltr::createGaussSuperObj(0.8, 0.001);
    Matrix2D<double> viaGauss, direct(frame.rows, frame.cols);
    MatchedFiltr::pSetGaussFilter(frame, 0.8, viaGauss);
    MatchedFiltr::pRunMatchedFilterIrregularImage(frame, &g, direct, rms, dc, false);
    ExpectClose(Values(direct), viaGauss, 1e-13);

    // A larger out keeps its size and gets the frame at its top left.
    Matrix2D<double> big(30, 40);
    // A marker outside the 23 x 30 corner that the result may fill; it must survive the call.
    big(29, 39) = 77;
    MatchedFiltr::pRunMatchedFilterIrregularImage(frame, &so, big, rms, dc, false);
    EXPECT_EQ(big.rows, 30u);
    // The same cell has different flat positions in the two matrices (5 * 40 + 7 against 5 * 30 +
    // 7), so writing with the frame's row length would show here.
    EXPECT_NEAR(big(5, 7), out(5, 7), 1e-12);
    EXPECT_EQ(big(29, 39), 77);
}

TEST(FilterCore, EqualsScipyCorrelateWithThePathModelImage) {
    const int R = 20, C = 26;
    const Matrix2D<double> frame = RandomFrame(R, C, 11);
    TParamUniformModel path;
    path.sigma = 0.6;
    // Points are X, Y, A, with X and Y relative to the image's middle. Here A is a spot's peak
    // height, not its sum.
    path.points = {{-2.5, -1, 3}, {0, 0.5, 5}, {2, 1.25, 2}};
    // The model image: the spots around (C/2, R/2), inside the box of the spots plus ten
    // sigmas.
    std::vector<double> image(R * C, 0.0);
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            // One box around all the spots, not one for each. With C / 2 = 13 and R / 2 = 10 it
            // keeps columns 5 to 21 and rows 3 to 17.
            if (j < -2.5 - 6 + C / 2 || j > 2 + 6 + C / 2 || i < -1 - 6 + R / 2 || i > 1.25 + 6 + R / 2)
                continue;
            for (const TParmGauss& p : path.points) {
                const double dx = j - (C / 2 + p.X), dy = i - (R / 2 + p.Y);
                image[i * C + j] += p.A * std::exp(-(dx * dx + dy * dy) / (2 * 0.36));
            }
        }
    Grid built(R, C);
    MatchedFiltr::buildModelLongIrregular(built.p(), &path, R, C);
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            ASSERT_NEAR(built.at(i, j).real(), image[i * C + j], 1e-13) << i << "," << j;
            ASSERT_EQ(built.at(i, j).imag(), 0.0);
        }
    // Cells beyond the ten sigmas stay exactly 0.
    EXPECT_EQ(built.at(R / 2, C / 2 + 2 + 7).real(), 0.0);
    // Column 21 lies exactly on the box's edge, which is inclusive. The value there is tiny, of
    // the order of 1e-23, but not zero.
    EXPECT_GT(built.at(R / 2, C / 2 + 2 + 6).real(), 0.0);

    Matrix2D<double> out(R, C);
    double rms = 0, dc = 0;
    // The spots stay around the image's middle instead of being moved to the origin. The reference
    // is therefore anchored at element (0, 0), and an output cell weighs the frame around the
    // point R / 2 rows and C / 2 columns further on, wrapped.
    MatchedFiltr::pRunMatchedFilterIrregularImage(frame, &path, out, rms, dc, true);
    // The image's element (R/2, C/2) lies over the output element.
    ExpectClose(ScipyCorrelate(frame, image, R, C, 0, 0), out, 1e-10);
    double sum = 0;
    for (double v : image) sum += v;
    EXPECT_NEAR(dc, sum, 1e-10);
}

TEST(ModelImages, NumericalModelIsMovedToTheOrigin) {
    const int R = 8, C = 10;
    TParamNumericallyModel so;
    so.Xc = 2;
    so.Yc = 3;
    for (auto [x, y, a] : {std::tuple{2, 3, 5.0}, std::tuple{0, 0, 1.0}, std::tuple{9, 7, 2.0}}) {
        pixel p;
        p.x = x;
        p.y = y;
        p.A = a;
        so.Pixels.push_back(p);
    }
    Grid g(R, C);
    MatchedFiltr::buildModelNumericallyIrregular(g.p(), &so, R, C);
    // A pixel lands in row (y - Yc) mod R, column (x - Xc) mod C: (0, 0) goes to (-3, -2), which
    // wraps to (5, 8), and (9, 7) goes to row 4, column 7.
    auto expect = [&](int i, int j) {
        if (i == 0 && j == 0) return 5.0;
        if (i == R - 3 && j == C - 2) return 1.0;
        if (i == 4 && j == 7) return 2.0;
        return 0.0;
    };
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            ASSERT_NEAR(g.at(i, j).real(), expect(i, j), 1e-13) << i << "," << j;
            ASSERT_EQ(g.at(i, j).imag(), 0.0);
        }
}

TEST(GaussSuperObject, IsAUnitSumGaussianCentredInItsSquare) {
    const TParamNumericallyModel g = MatchedFiltr::createGaussSuperObj(1.5, 0.001);
    ASSERT_FALSE(g.Pixels.empty());
    // int(15) cells a side, centre 7; a level of 0.001 keeps a disc about the centre.
    double sum = 0, peak = 0;
    for (const pixel& p : g.Pixels) {
        sum += p.A;
        peak = std::max(peak, p.A);
    }
    // For a two-dimensional Gaussian the part below 0.001 of the peak holds about 0.001 of the
    // sum, so dropping it leaves roughly 0.999.
    EXPECT_GT(sum, 0.99);
    EXPECT_LT(sum, 1.0);
    for (const pixel& p : g.Pixels) {
        const double dx = p.x - g.Xc, dy = p.y - g.Yc;
        EXPECT_NEAR(p.A / peak, std::exp(-(dx * dx + dy * dy) / (2 * 2.25)), 1e-12);
        EXPECT_GT(p.A, 0.001 * peak);
    }
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    vastrelMath::searchMinMaxXY(g.Pixels, minX, minY, maxX, maxY);
    // Pixel coordinates are counted from the kept disc's box, not from the full square. The disc
    // reaches 5 cells from the centre: exp(-25 / 4.5) is above 0.001 and exp(-36 / 4.5) below it.
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(minY, 0);
    EXPECT_EQ(g.Xc - minX, maxX - g.Xc);
    // Ten sigmas are 0.5 here, which truncates to a square of no cells.
    EXPECT_TRUE(MatchedFiltr::createGaussSuperObj(0.05, 0.001).Pixels.empty());
}

// The self-response of a straight streak super-object is its autocorrelation: along the
// streak a triangle symmetric about the centre.
TEST(TriangleSuperObject, IsTheAutocorrelationOfAStraightStreak) {
    TParamNumericallyModel streak;
    const int len = 9;
    const double profile[3] = {0.5, 1.0, 0.5};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < len; ++x) {
            pixel p;
            p.x = x + 4;  // not at the origin: the box is what counts
            p.y = y + 2;
            p.A = profile[y];
            streak.Pixels.push_back(p);
        }
    streak.Xc = 8;
    streak.Yc = 3;
    double sum = 0, norm = 0;
    // The level is low enough to keep every cell: the weakest corner is 0.25 / 13.5 of the peak,
    // so all 17 x 5 cells are expected.
    const TParamNumericallyModel tri = MatchedFiltr::createTriSuperObj(streak, 1e-9, sum, norm);

    // Brute-force autocorrelation, normalised to unit sum.
    std::vector<double> auto_((2 * len - 1) * 5, 0.0);
    double total = 0;
    for (const pixel& a : streak.Pixels)
        for (const pixel& b : streak.Pixels) {
            // Displacements run from -8 to 8 and -2 to 2; adding len - 1 and 2 makes them indices
            // from 0.
            auto_[(b.y - a.y + 2) * (2 * len - 1) + (b.x - a.x + len - 1)] += a.A * b.A;
            total += a.A * b.A;
        }
    ASSERT_EQ(tri.Pixels.size(), auto_.size());
    double sq = 0;
    for (const pixel& p : tri.Pixels) {
        const int dx = p.x - int(tri.Xc), dy = p.y - int(tri.Yc);
        // These two bounds keep the lookup in auto_ inside the array.
        ASSERT_LE(std::abs(dx), len - 1);
        ASSERT_LE(std::abs(dy), 2);
        const double want = auto_[(dy + 2) * (2 * len - 1) + dx + len - 1] / total;
        EXPECT_NEAR(p.A, want, 1e-12);
        sq += want * want;
    }
    // Along the streak's middle row: a triangle (len - |d|), symmetric.
    for (const pixel& p : tri.Pixels)
        if (p.y == int(tri.Yc)) {
            const int d = p.x - int(tri.Xc);
            double peak = 0;
            for (const pixel& q : tri.Pixels)
                if (q.y == p.y && q.x == int(tri.Xc)) peak = q.A;
            // Dividing by the row's centre value removes the cross profile's factor and leaves the
            // triangle, for example 6 / 9 at d = 3.
            EXPECT_NEAR(p.A / peak, double(len - std::abs(d)) / len, 1e-10);
        }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_NEAR(norm, std::sqrt(sq), 1e-12);
    EXPECT_EQ(tri.Xc, len - 1);
    EXPECT_EQ(tri.Yc, 2);
}

TEST(RealPart, CutsTheBordersAndDividesByTheGridSize) {
    const int R = 4, C = 5;
    Grid g(R, C);
    for (int k = 0; k < R * C; ++k) {
        g.a[k][0] = k + 1;
        // Any leak of the imaginary part into the result would be obvious.
        g.a[k][1] = -100;
    }
    std::vector<double> out(R * C, -1);
    real(out.data(), g.p(), R, C, 0, 0);
    // FFTW's transforms are unnormalised, so the copy divides by R * C = 20.
    for (int k = 0; k < R * C; ++k) EXPECT_DOUBLE_EQ(out[k], (k + 1) / 20.0);
    // Rows 1..2 and columns 1..3, in rows of 3.
    std::vector<double> inner(6, -1);
    // The divisor stays the full grid's 20 although only 6 cells are copied. The first one is (1,
    // 1), flat index 6, value 7.
    real(inner.data(), g.p(), R, C, 1, 1);
    const std::vector<double> want = {7, 8, 9, 12, 13, 14};
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(inner[k], want[k] / 20.0);
    std::vector<double> none(2, -1);
    // Cutting 2 rows from each side of 4 leaves none, and 3 columns from each side of 5 leaves -1;
    // both calls must write nothing.
    real(none.data(), g.p(), R, C, 2, 0);
    real(none.data(), g.p(), R, C, 0, 3);
    EXPECT_EQ(none, (std::vector<double>{-1, -1}));
}

TEST(PathExtremes, ScanAllPoints) {
    // The starting 99 exceeds every coordinate, so a maximum that was merged with the incoming
    // value instead of reset would stay at 99.
    double xn = 99, yn = 99, an = 99, xx = 99, yx = 99, ax = 99;
    // Each extreme is taken on its own, so they may come from different points: the smallest X
    // from the second, the smallest Y and A from the third.
    MatchedFiltr::searchMinMaxXYA({{1, 5, 2}, {-3, 7, 9}, {4, -2, -1}}, xn, yn, an, xx, yx, ax);
    EXPECT_EQ(std::vector<double>({xn, yn, an, xx, yx, ax}), (std::vector<double>{-3, -2, -1, 4, 7, 9}));
    // An empty list leaves the previous result in place.
    MatchedFiltr::searchMinMaxXYA({}, xn, yn, an, xx, yx, ax);
    EXPECT_EQ(xn, -3);
}
