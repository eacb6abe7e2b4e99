// The non-equispaced transform against its direct sum, the Radon grids, and the Radon
// transform's projections: their sums, a point's peak and skimage's projections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "measure/correlation/NonEquispacedFft.h"
#include "measure/correlation/Radon.h"
#include "vastrel/core/FuncRes.h"

using namespace vastrelMath;

namespace {

constexpr double kPi = 3.141592653589793;

std::vector<double> RandomImage(int NN, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-1.0, 3.0);
    std::vector<double> f(std::size_t(NN) * NN);
    for (double& v : f) v = d(gen);
    return f;
}

struct Radon {
    std::vector<double> Rf, radius, angle;
};

Radon Transform(const std::vector<double>& f, int NN, int T, double t0, double t1, int S) {
    Radon r;
    r.Rf.assign(std::size_t(T) * S, -1e300);
    r.radius.assign(r.Rf.size(), -1e300);
    r.angle.assign(r.Rf.size(), -1e300);
    EXPECT_EQ(RadonTransformation(NN, T, t0, t1, S, f.data(), r.Rf.data(), r.radius.data(), r.angle.data()), 0);
    return r;
}

}  // namespace

// Random coefficients (square and oblong, even and odd sizes) at random nodes, some of them
// outside the unit torus or on its seam: the fast form meets the direct sum to 1e-8 of sum |fhat|.
TEST(NonEquispacedFft, MatchesTheDirectSum) {
    struct Case {
        int N0, N1;
        std::size_t M;
    };
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> coef(-1.0, 1.0), node(-0.5, 0.5), far(-3.0, 3.0);
    for (const Case c : {Case{16, 16, 300}, Case{32, 32, 500}, Case{12, 20, 200}, Case{7, 9, 200}, Case{1, 6, 50}}) {
        SCOPED_TRACE(testing::Message() << c.N0 << " x " << c.N1);
        std::vector<fftw_complex> fhat(std::size_t(c.N0) * c.N1);
        double l1 = 0;
        for (auto& a : fhat) {
            a[0] = coef(gen);
            a[1] = coef(gen);
            l1 += std::hypot(a[0], a[1]);
        }
        std::vector<double> x(2 * c.M);
        for (std::size_t j = 0; j < x.size(); ++j) x[j] = j % 10 == 3 ? far(gen) : node(gen);
        // Nodes on the torus' seam, one a hair below it (its remainder rounds up to 1).
        x[0] = -1e-18, x[1] = 0.5, x[2] = -0.5, x[3] = 1.0;
        std::vector<fftw_complex> fast(c.M), direct(c.M);
        TNfftSummary summary;
        EXPECT_FALSE(summary.Done());
        EXPECT_EQ(summary.message, "not run");
        NfftTrafo(fhat.data(), c.N0, c.N1, x.data(), c.M, TNfftOptions{}, fast.data(), summary);
        ASSERT_TRUE(summary.Done()) << summary.message;
        NfftTrafoDirect(fhat.data(), c.N0, c.N1, x.data(), c.M, direct.data());
        double worst = 0;
        for (std::size_t j = 0; j < c.M; ++j)
            worst = std::max(worst, std::hypot(fast[j][0] - direct[j][0], fast[j][1] - direct[j][1]));
        EXPECT_LT(worst, 1e-8 * l1) << "largest error " << worst << " of sum |fhat| " << l1;
    }
}

TEST(NonEquispacedFft, RefusesWhatItCannotRun) {
    fftw_complex fhat[4] = {{1, 0}, {0, 0}, {0, 0}, {0, 0}};
    double x[2] = {0.1, 0.2};
    fftw_complex f[1] = {{7, 7}};
    for (const auto& [options, N] : {std::pair{TNfftOptions{1, 4}, 2}, std::pair{TNfftOptions{2, 0}, 2},
                                     std::pair{TNfftOptions{}, 0}}) {
        TNfftSummary summary;
        NfftTrafo(fhat, N, 2, x, 1, options, f, summary);
        EXPECT_EQ(summary.state, TNfftSummary::State::BadInput);
        EXPECT_NE(summary.message, "not run");
        EXPECT_EQ(f[0][0], 7);
    }
}

TEST(RadonGrids, AngleRangeSteps) {
    struct Case {
        int T;
        double t0, t1;
        double step;
    };
    for (const Case c : {Case{5, 30, 30, 1}, Case{181, 0, 180, 1}, Case{4, -10, 50, 20}, Case{1, 20, 70, 0}}) {
        SCOPED_TRACE(testing::Message() << c.T << " directions " << c.t0 << " .. " << c.t1);
        const int S = 6;
        std::vector<double> x(2 * c.T * S), w(c.T * S), radius(c.T * S), angle(c.T * S);
        EXPECT_EQ(polar_grid_mod2(c.T, c.t0, c.t1, S, x.data(), w.data(), radius.data(), angle.data()), 0);
        const double W = c.T * (9 + 0.25);
        for (int i = 0; i < c.T; ++i)
            for (int s = 0; s < S; ++s) {
                const int j = i * S + s;
                const double theta = c.t0 + i * c.step;
                EXPECT_DOUBLE_EQ(angle[j], theta);
                EXPECT_EQ(radius[j], s - 3);
                EXPECT_NEAR(x[2 * j], (s - 3) / 6.0 * std::cos(theta * kPi / 180), 1e-15);
                EXPECT_NEAR(x[2 * j + 1], (s - 3) / 6.0 * std::sin(theta * kPi / 180), 1e-15);
                EXPECT_DOUBLE_EQ(w[j], s == 3 ? 0.25 / W : std::abs(s - 3) / W);
            }
    }
}

// T = S = 4: directions -pi/2, -pi/4, 0, pi/4; radii -2, -1, 0, 1 over 4; W = 17. The
// angle-range grid puts its four radii on the same integer frequencies.
TEST(RadonGrids, PolarGridOfFour) {
    std::vector<double> x(32), w(16);
    ASSERT_EQ(polar_grid(4, 4, x.data(), w.data()), 0);
    const double directions[4] = {-kPi / 2, -kPi / 4, 0, kPi / 4};
    const double radii[4] = {-2, -1, 0, 1};
    for (int t = 0; t < 4; ++t)
        for (int r = 0; r < 4; ++r) {
            SCOPED_TRACE(testing::Message() << "direction " << t << " radius " << r);
            const int j = t * 4 + r;
            EXPECT_NEAR(x[2 * j], radii[r] / 4 * std::cos(directions[t]), 1e-15);
            EXPECT_NEAR(x[2 * j + 1], radii[r] / 4 * std::sin(directions[t]), 1e-15);
            EXPECT_DOUBLE_EQ(w[j], r == 2 ? 0.25 / 17 : std::abs(radii[r]) / 17);
        }
    std::vector<double> radius(16), angle(16);
    polar_grid_mod2(4, 0, 90, 4, x.data(), w.data(), radius.data(), angle.data());
    EXPECT_EQ(std::vector<double>(radius.begin(), radius.begin() + 4), (std::vector<double>{-2, -1, 0, 1}));
}

TEST(RadonGrids, Linogram) {
    std::vector<double> x(2 * 16), w(16);
    ASSERT_EQ(linogram_grid(4, 4, x.data(), w.data()), 0);
    // t = -2 (slope -1), t = 1 (first coordinate -r/4 * 1 ... slope 4 (1 - 1) / 4 = 0).
    const int j = 0 * 4 + 0;  // t = -2, r = -2
    EXPECT_DOUBLE_EQ(x[2 * j], -0.5);
    EXPECT_DOUBLE_EQ(x[2 * j + 1], 4.0 * (-2 + 1) / 4 * -2 / 4);
    const int k = 3 * 4 + 3;  // t = 1, r = 1
    EXPECT_DOUBLE_EQ(x[2 * k], -4.0 * (1 - 1) / 4 * 1 / 4);
    EXPECT_DOUBLE_EQ(x[2 * k + 1], 0.25);
}

TEST(Radon, ZeroImageAndBadSizes) {
    const int NN = 16, T = 9, S = 16;
    const Radon r = Transform(std::vector<double>(NN * NN, 0.0), NN, T, 0, 160, S);
    for (double v : r.Rf) EXPECT_EQ(v, 0.0);
    std::vector<double> f(NN * NN, 1.0), Rf(T * 15, 5.0);
    for (const auto& [t, s] : {std::pair{T, 15}, std::pair{0, 16}, std::pair{T, 0}}) {
        SCOPED_TRACE(testing::Message() << t << " x " << s);
        try {
            RadonTransformation(NN, t, 0, 160, s, f.data(), Rf.data(), nullptr, nullptr);
            ADD_FAILURE() << "accepted";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 5);
        }
    }
    for (double v : Rf) EXPECT_EQ(v, 5.0);
}

// Through the fast transform or the direct sum of the same nodes, the same projections; each
// sums to the image's sum.
TEST(Radon, ProjectionsSumToTheImageAndMatchTheDirectSum) {
    const int NN = 32, T = 13, S = 32;
    const std::vector<double> f = RandomImage(NN, 3);
    double total = 0, scale = 0;
    for (double v : f) total += v, scale += std::fabs(v);
    const Radon r = Transform(f, NN, T, -17.5, 163, S);

    std::vector<double> x(2 * T * S), w(T * S);
    polar_grid_mod2(T, -17.5, 163, S, x.data(), w.data(), nullptr, nullptr);
    std::vector<fftw_complex> coef(NN * NN), slices(T * S);
    for (int i = 0; i < NN * NN; ++i) coef[i][0] = f[i], coef[i][1] = 0;
    NfftTrafoDirect(coef.data(), NN, NN, x.data(), T * S, slices.data());
    std::vector<double> direct(T * S);
    RadonProjectionsFromSlices(slices.data(), T, S, direct.data());

    for (int t = 0; t < T; ++t) {
        SCOPED_TRACE(testing::Message() << "direction " << r.angle[t * S]);
        double sum = 0;
        for (int s = 0; s < S; ++s) {
            sum += r.Rf[t * S + s];
            EXPECT_NEAR(r.Rf[t * S + s], direct[t * S + s], 1e-8 * scale);
        }
        EXPECT_NEAR(sum, total, 1e-9 * scale);
    }
}

// A single bright pixel: each projection peaks at the sample nearest to the pixel's
// projected position (row offset cos theta + column offset sin theta from the centre) and
// holds all of the pixel's value, also 6 px off the centre of a 16 x 16 image.
TEST(Radon, PointPeaksAtItsProjection) {
    struct Case {
        int NN, S, row, col;
    };
    for (const Case p : {Case{32, 48, 16, 22}, Case{32, 48, 9, 25}, Case{32, 32, 23, 10}, Case{16, 16, 8, 14}}) {
        SCOPED_TRACE(testing::Message() << p.NN << " x " << p.NN << ", pixel row " << p.row << " column " << p.col);
        const int NN = p.NN, S = p.S, T = 19;
        std::vector<double> f(NN * NN, 0.0);
        f[p.row * NN + p.col] = 5;
        const Radon r = Transform(f, NN, T, 0, 180, S);
        for (int t = 0; t < T; ++t) {
            SCOPED_TRACE(testing::Message() << "direction " << r.angle[t * S]);
            const double theta = r.angle[t * S] * kPi / 180;
            const double at = S / 2 + (p.row - NN / 2) * std::cos(theta) + (p.col - NN / 2) * std::sin(theta);
            const auto row = r.Rf.begin() + t * S;
            const int peak = int(std::max_element(row, row + S) - row);
            EXPECT_LE(std::fabs(peak - at), 0.5 + 1e-9);
            double sum = 0;
            for (int s = 0; s < S; ++s) sum += row[s];
            EXPECT_NEAR(sum, 5, 1e-9);
        }
    }
}

namespace {

// skimage's projections (circle=True: sample i at i - NN/2 from the centre) at the given
// angles, and the exact line integrals of the Gaussian blobs (amplitude, row, column,
// sigma) along this transform's direction angle + 90 degrees; both filtered with the
// transform's triangular frequency window.
const char* kSkimageRadon = R"PY(
import sys, numpy as np
from skimage.transform import radon
NN = int(sys.argv[4])
image = np.fromfile(sys.argv[1]).reshape(NN, NN)
angles = np.fromfile(sys.argv[2])
blobs = np.fromfile(sys.argv[3]).reshape(-1, 4)
S = NN
r = np.fft.fftfreq(S) * S
w = np.where(np.abs(r) < S / 2, 1 - np.abs(r) / (S / 2), 0)
window = lambda p: np.real(np.fft.ifft(np.fft.fft(p, axis=0) * w[:, None], axis=0))
sk = window(radon(image, theta=angles, circle=True))
t = np.arange(S)[:, None] - S / 2
th = np.radians(angles + 90)[None, :]
exact = sum(A * np.sqrt(2 * np.pi) * s * np.exp(-(t - (r0 - NN / 2) * np.cos(th) - (c0 - NN / 2) * np.sin(th)) ** 2 / (2 * s * s))
            for A, r0, c0, s in blobs)
np.concatenate([sk.T.ravel(), window(exact).T.ravel()]).tofile(sys.argv[5])
)PY";

}  // namespace

// Two Gaussian blobs inside the inscribed circle. skimage's angle a is this transform's
// a + 90 degrees (its projection axis is the column offset cos a - row offset sin a).
// At 0 and 90 degrees skimage rotates exactly and the two agree to 1e-8 of the peak; at
// other angles its bilinear rotation widens the blobs (by up to 0.85 % of the peak against
// the exact line integrals, for these sigmas of 3 and 4 px), so the bound there is 1.2 %.
// Against the exact line integrals this transform holds 1e-8 of the peak at every angle.
TEST(Radon, AgreesWithSkimageAndTheExactLineIntegrals) {
    const int NN = 64, S = 64;
    const std::vector<double> blobs = {10, 26, 37, 3, 4, 38, 27.5, 4};
    std::vector<double> f(NN * NN, 0.0);
    for (int r = 0; r < NN; ++r)
        for (int c = 0; c < NN; ++c)
            for (std::size_t b = 0; b < blobs.size(); b += 4) {
                const double d2 = (r - blobs[b + 1]) * (r - blobs[b + 1]) + (c - blobs[b + 2]) * (c - blobs[b + 2]);
                f[r * NN + c] += blobs[b] * std::exp(-d2 / (2 * blobs[b + 3] * blobs[b + 3]));
            }
    const std::vector<double> angles = {0, 17, 45, 90, 133.3, 179};
    orvextest::TempDir dir;
    orvextest::WriteDoubles(dir.file("image.bin"), f);
    orvextest::WriteDoubles(dir.file("angles.bin"), angles);
    orvextest::WriteDoubles(dir.file("blobs.bin"), blobs);
    ASSERT_EQ(orvextest::RunPython({"-W", "ignore", "-c", kSkimageRadon, dir.file("image.bin"), dir.file("angles.bin"),
                                    dir.file("blobs.bin"), std::to_string(NN), dir.file("radon.bin")}),
              0);
    const std::vector<double> ref = orvextest::ReadDoubles(dir.file("radon.bin"));
    const std::size_t n = angles.size() * S;
    ASSERT_EQ(ref.size(), 2 * n);
    for (std::size_t i = 0; i < angles.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "skimage angle " << angles[i]);
        const Radon r = Transform(f, NN, 1, angles[i] + 90, angles[i] + 90, S);
        const double peak = *std::max_element(ref.begin() + n + i * S, ref.begin() + n + (i + 1) * S);
        const bool exactRotation = angles[i] == 0 || angles[i] == 90;
        double toSkimage = 0, toExact = 0;
        for (int s = 0; s < S; ++s) {
            toSkimage = std::max(toSkimage, std::fabs(r.Rf[s] - ref[i * S + s]));
            toExact = std::max(toExact, std::fabs(r.Rf[s] - ref[n + i * S + s]));
        }
        EXPECT_LT(toSkimage, (exactRotation ? 1e-8 : 1.2e-2) * peak) << "largest difference " << toSkimage << " of peak " << peak;
        EXPECT_LT(toExact, 1e-8 * peak) << "largest difference " << toExact << " of peak " << peak;
    }
}
