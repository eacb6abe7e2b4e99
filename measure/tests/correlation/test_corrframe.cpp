// Correlation frame: Gaussian super-objects, agreement of both frames with a direct
// correlation over single- and multi-fragment grids, exact matches, the zeroed border, the
// noise factor, the plan store and the handling of unusable blob sigmas.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "TempDir.h"
#include "measure/correlation/CorrFrame.h"
#include "vastrel/core/FuncRes.h"

namespace fs = std::filesystem;
using namespace vastrelMath;

#if defined(__SANITIZE_ADDRESS__)
// Fresh allocations hold NaN under the address sanitizer, so a cell left unwritten shows
// up in the results instead of passing with whatever memory happened to hold.
extern "C" const char* __asan_default_options() { return "malloc_fill_byte=255"; }
#endif

namespace {

constexpr double kPi = 3.141592653589793;

Matrix2D<double> RandomFrame(uint64_t rows, uint64_t cols, unsigned seed, double lo = 0.0,
                             double hi = 1.0) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(lo, hi);
    Matrix2D<double> m(rows, cols);
    for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = u(gen);
    return m;
}

// Both frames computed cell by cell from their definition: offsets from the floored centre,
// fill beyond the frame, local mean and variance over the footprint.
struct Direct {
    Matrix2D<double> unnorm, norm, var;
};

Direct DirectCorrelation(const Matrix2D<double>& frame, const TParamNumericallyModel& so,
                         double fill) {
    const int64_t rows = int64_t(frame.rows), cols = int64_t(frame.cols);
    const double N = double(so.Pixels.size());
    double m = 0.0;
    for (const auto& p : so.Pixels) m += p.A;
    m /= N;
    double ss = 0.0;
    for (const auto& p : so.Pixels) ss += (p.A - m) * (p.A - m);
    const double sigmaS = std::sqrt(ss / N);
    const int64_t cx = int64_t(std::floor(so.Xc)), cy = int64_t(std::floor(so.Yc));

    std::vector<double> C(frame.size(), 0.0), S1(frame.size(), 0.0), S2(frame.size(), 0.0);
    // Outer loop over the super-object so the inner one runs along whole frame rows.
    for (const auto& p : so.Pixels) {
        const int64_t dx = p.x - cx, dy = p.y - cy;
        const double w = p.A - m;
        for (int64_t r = 0; r < rows; ++r) {
            const int64_t rr = r + dy;
            const bool rowIn = rr >= 0 && rr < rows;
            for (int64_t c = 0; c < cols; ++c) {
                const int64_t cc = c + dx;
                // About the fill value, so a footprint wholly outside the frame has exactly
                // no variance; the correlation ignores the constant.
                const double v =
                    (rowIn && cc >= 0 && cc < cols) ? frame.data[rr * cols + cc] - fill : 0.0;
                const size_t k = size_t(r * cols + c);
                C[k] += w * v;
                S1[k] += v;
                S2[k] += v * v;
            }
        }
    }
    Direct d{Matrix2D<double>(frame.rows, frame.cols), Matrix2D<double>(frame.rows, frame.cols),
             Matrix2D<double>(frame.rows, frame.cols)};
    for (size_t k = 0; k < C.size(); ++k) {
        d.unnorm.data[k] = C[k];
        const double mu = S1[k] / N;
        const double var = S2[k] / N - mu * mu;
        d.var.data[k] = var;
        d.norm.data[k] = var > 0 ? C[k] / (N * sigmaS * std::sqrt(var)) : 0.0;
    }
    return d;
}

double MaxAbs(const Matrix2D<double>& m) {
    double r = 0.0;
    for (uint64_t i = 0; i < m.size(); ++i) r = std::max(r, std::fabs(m.data[i]));
    return r;
}

// Largest difference relative to the larger of 1 and the reference's magnitude.
double RelDiff(const Matrix2D<double>& got, const Matrix2D<double>& want) {
    EXPECT_EQ(got.rows, want.rows);
    EXPECT_EQ(got.cols, want.cols);
    if (got.rows != want.rows || got.cols != want.cols) return 1.0;
    const double scale = std::max(1.0, MaxAbs(want));
    double worst = 0.0;
    for (uint64_t i = 0; i < got.size(); ++i) {
        const double d = std::fabs(got.data[i] - want.data[i]) / scale;
        // A value that is not a number is the worst difference, not one to skip.
        if (!(d <= worst)) worst = std::isnan(d) ? std::numeric_limits<double>::infinity() : d;
    }
    return worst;
}

struct GaussCase {
    double sigma;
    double factor;
    int side;
    double centre;
};

}  // namespace

TEST(GaussSuperObject, SizesCentresAndValues) {
    const GaussCase cases[] = {
        {2.0, 6.0, 13, 6}, {0.4, 6.0, 3, 1}, {1.0, 6.0, 7, 3}, {0.1, 6.0, 1, 0}, {1.5, 4.0, 7, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sigma);
        const TParamNumericallyModel so = createGaussSuperObj2(c.sigma, c.factor);
        ASSERT_EQ(so.Pixels.size(), size_t(c.side * c.side));
        EXPECT_EQ(so.Xc, c.centre);
        EXPECT_EQ(so.Yc, c.centre);
        int32_t w = 0, h = 0;
        calcSizeSuperObj(so, w, h);
        EXPECT_EQ(w, c.side);
        EXPECT_EQ(h, c.side);
        // Row-major order starting at (0, 0), each value the sampled Gaussian.
        for (size_t k = 0; k < so.Pixels.size(); ++k) {
            const pixel& p = so.Pixels[k];
            EXPECT_EQ(p.x, int(k) % c.side);
            EXPECT_EQ(p.y, int(k) / c.side);
            const double d2 =
                (p.x - c.centre) * (p.x - c.centre) + (p.y - c.centre) * (p.y - c.centre);
            const double want =
                std::exp(-d2 / (2 * c.sigma * c.sigma)) / (2 * kPi * c.sigma * c.sigma);
            EXPECT_NEAR(p.A, want, 1e-15 * want + 1e-300);
        }
    }
}

TEST(GaussSuperObject, NoSquareForUnusableSigma) {
    for (double s : {0.0, -1.0, -0.5, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(), 1e12}) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(createGaussSuperObj2(s, 6.0).Pixels.empty());
    }
}

TEST(GetCorrFrame, AgreesWithDirectCorrelation) {
    struct Case {
        uint64_t rows, cols;
        double sigma;
        int part;
        double fill;
    };
    // One part; a 2 x 3 grid (every corner, edge and middle variant); one row and one column
    // of parts; odd sizes smaller than the super-object's reach along one axis; parts
    // narrower than the borders (the grid is coarsened rather than read outside the frame).
    const Case cases[] = {
        {100, 100, 2.0, 1000, 0.5}, {250, 300, 1.5, 100, 0.3}, {60, 410, 1.0, 100, 0.0},
        {390, 47, 1.2, 130, 0.7},   {9, 31, 2.0, 1000, 0.2},   {333, 221, 0.7, 90, 1.0},
        {100, 120, 2.0, 5, 0.5},    {64, 64, 2.0, 1, 0.1},
    };
    unsigned seed = 11;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
        const Matrix2D<double> frame = RandomFrame(c.rows, c.cols, seed++);
        const TParamNumericallyModel so = createGaussSuperObj2(c.sigma, 6.0);
        const Direct want = DirectCorrelation(frame, so, c.fill);

        Matrix2D<double> unnorm;
        double noise = 0, zero = 0, invDev = 0;
        const Matrix2D<double> norm =
            fastCorr2big(frame, so, unnorm, c.fill, c.part, noise, zero, invDev, "");
        EXPECT_LT(RelDiff(unnorm, want.unnorm), 1e-9);
        EXPECT_LT(RelDiff(norm, want.norm), 1e-9);

        Matrix2D<double> unnorm2;
        const Matrix2D<double> norm2 =
            fastCorr2big_test(frame, so, unnorm2, c.fill, c.part, noise, zero, invDev);
        EXPECT_LT(RelDiff(unnorm2, want.unnorm), 1e-9);
        EXPECT_LT(RelDiff(norm2, want.norm), 1e-9);
    }
}

// Noise about a background with a few stars, the kind of frame the callers correlate.
Matrix2D<double> SkyFrame(uint64_t rows, uint64_t cols, unsigned seed, double background,
                          double noise, int stars) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> n(background, noise);
    Matrix2D<double> m(rows, cols);
    for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = n(gen);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int s = 0; s < stars; ++s) {
        const double x = u(gen) * double(cols), y = u(gen) * double(rows);
        const double a = 20 * noise * (1 + 4 * u(gen));
        for (uint64_t r = 0; r < rows; ++r)
            for (uint64_t c = 0; c < cols; ++c) {
                const double d2 = (double(c) - x) * (double(c) - x) + (double(r) - y) * (double(r) - y);
                if (d2 < 100) m(r, c) += a * std::exp(-d2 / 4.5);
            }
    }
    return m;
}

// The fast form (real transforms, shared work arrays) against the plain one (complex
// transforms, arrays of its own): the same frames to rounding, over grids of one and of
// many parts, odd and even fragment sides, Gaussian and irregular super-objects.
TEST(GetCorrFrame, FastAndPlainFormsAgreeOnRandomFrames) {
    struct Case {
        const char* name;
        uint64_t rows, cols;
        double sigma;  // 0: an irregular, off-centre super-object
        int part;
        double fill;
    };
    const Case cases[] = {
        {"one part", 120, 100, 2.0, 1000, 1000},
        {"3 x 4 parts", 700, 900, 2.0, 230, 1000},
        {"one row of parts", 90, 1000, 1.0, 300, 995},
        {"one column, odd sides", 777, 61, 1.3, 250, 1000},
        {"irregular super-object", 400, 500, 0, 150, 1002},
        // Taken as it is (no fill to work about): a background near 0 keeps the local
        // variance from cancelling, as the callers' fill value does.
        {"fill 0", 200, 260, 1.5, 100, 0},
    };
    unsigned seed = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix2D<double> frame =
            SkyFrame(c.rows, c.cols, seed++, c.fill == 0 ? 3 : 1000, 10, 12);
        TParamNumericallyModel so;
        if (c.sigma > 0) {
            so = createGaussSuperObj2(c.sigma, 6.0);
        } else {
            std::mt19937_64 gen(seed);
            std::uniform_real_distribution<double> u(0.0, 1.0);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 9; ++x)
                    if (u(gen) < 0.8) so.Pixels.push_back(pixel{x, y, u(gen), 0, 0});
            so.Xc = 2.7;
            so.Yc = 4.2;
        }
        Matrix2D<double> unnormFast, unnormPlain;
        double noiseFast = 0, zeroFast = 0, invFast = 0, noisePlain = 0, zeroPlain = 0, invPlain = 0;
        const Matrix2D<double> fast = fastCorr2big(frame, so, unnormFast, c.fill, c.part, noiseFast,
                                                   zeroFast, invFast, "");
        const Matrix2D<double> plain = fastCorr2big_test(frame, so, unnormPlain, c.fill, c.part,
                                                         noisePlain, zeroPlain, invPlain);
        EXPECT_LT(RelDiff(unnormFast, unnormPlain), 1e-12);
        EXPECT_LT(RelDiff(fast, plain), 1e-12);
        EXPECT_NEAR(noiseFast, noisePlain, 1e-12 * noisePlain);
        EXPECT_NEAR(zeroFast, zeroPlain, 1e-12 * noisePlain);
        EXPECT_EQ(invFast, invPlain);
        EXPECT_EQ(fast.id, frame.id);
        EXPECT_EQ(unnormFast.id, frame.id);
    }
}

// Largest difference of two frames as RelDiff gives it, over the cells finite in both; a
// cell finite in one and not in the other is the worst difference.
double FiniteRelDiff(const Matrix2D<double>& got, const Matrix2D<double>& want) {
    if (got.rows != want.rows || got.cols != want.cols) return 1.0;
    double scale = 1.0;
    for (uint64_t i = 0; i < want.size(); ++i)
        if (std::isfinite(want.data[i])) scale = std::max(scale, std::fabs(want.data[i]));
    double worst = 0.0;
    for (uint64_t i = 0; i < got.size(); ++i) {
        if (std::isfinite(got.data[i]) != std::isfinite(want.data[i]))
            return std::numeric_limits<double>::infinity();
        if (std::isfinite(got.data[i])) worst = std::max(worst, std::fabs(got.data[i] - want.data[i]) / scale);
    }
    return worst;
}

// Super-objects that fill a box: the Gaussian and other products of a row and a column
// (off-centre, and centred but not symmetric about the centre, whose noise factor then
// needs the transform) are summed directly; one a millionth away from a product and one of
// random values are not, and only the transforms give the plain form's frames for them.
// A box of w x h pixels, each the product of a random value of its column and one of its row.
TParamNumericallyModel Product(std::mt19937_64& gen, int w, int h, double xc, double yc) {
    std::uniform_real_distribution<double> u(-0.5, 1.0);
    std::vector<double> g(static_cast<size_t>(w)), v(static_cast<size_t>(h));
    for (double& a : g) a = u(gen);
    for (double& a : v) a = u(gen);
    TParamNumericallyModel so;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) so.Pixels.push_back(pixel{x, y, g[size_t(x)] * v[size_t(y)], 0, 0});
    so.Xc = xc;
    so.Yc = yc;
    return so;
}

TParamNumericallyModel BoxSuperObject(int kind, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-0.5, 1.0);
    TParamNumericallyModel so;
    switch (kind) {
        case 0:
            return createGaussSuperObj2(2.0, 6.0);
        case 1:
            return Product(gen, 7, 9, 1.6, 5.3);
        case 4:
            return Product(gen, 7, 5, 3.0, 2.0);
        case 2:
            so = createGaussSuperObj2(2.0, 6.0);
            so.Pixels[2 * 13 + 9].A *= 1.0 + 1e-6;
            return so;
        default:
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 5; ++x) so.Pixels.push_back(pixel{x, y, u(gen), 0, 0});
            so.Xc = so.Yc = 2.0;
            return so;
    }
}

// Both forms on frames of awkward sizes, with and without a fill to work about: single
// cells, frames smaller than the super-object, single rows and columns, grids of parts
// narrower than the super-object's reach, and a frame holding a value that is not a number
// (which the transforms spread over its whole fragment).
TEST(GetCorrFrame, DirectSumsGiveWhatTheTransformsGive) {
    struct Frame {
        const char* name;
        uint64_t rows, cols;
        int part;
        double background, fill;
        bool nan;
    };
    const Frame frames[] = {
        {"1 x 1", 1, 1, 1000, 1000, 1000, false},
        {"smaller than the box", 5, 7, 1000, 1000, 995, false},
        {"box-sized", 12, 13, 1000, 3, 0, false},
        {"one column", 13, 1, 1000, 1000, 1000, false},
        {"one row", 1, 40, 1000, 1000, 1000, false},
        {"parts narrower than the box", 37, 23, 10, 1000, 1000, false},
        {"odd, many parts", 101, 67, 30, 1000, 1003, false},
        {"non-square grid, fill 0", 260, 190, 64, 3, 0, false},
        {"thin column of parts", 300, 5, 50, 1000, 1000, false},
        {"not a number", 90, 70, 40, 1000, 1000, true},
    };
    const char* const kinds[] = {"Gaussian", "off-centre product", "nearly a product", "random box",
                                 "centred product"};
    unsigned seed = 70;
    for (const Frame& f : frames) {
        Matrix2D<double> frame = SkyFrame(f.rows, f.cols, seed++, f.background, 10, 3);
        if (f.nan) frame(f.rows / 3, f.cols / 2) = std::numeric_limits<double>::quiet_NaN();
        for (int kind = 0; kind < 5; ++kind) {
            SCOPED_TRACE(std::string(f.name) + ", " + kinds[kind]);
            const TParamNumericallyModel so = BoxSuperObject(kind, seed);
            Matrix2D<double> unnormFast, unnormPlain;
            double noiseFast = 0, zeroFast = 0, invFast = 0, noisePlain = 0, zeroPlain = 0, invPlain = 0;
            const Matrix2D<double> fast =
                fastCorr2big(frame, so, unnormFast, f.fill, f.part, noiseFast, zeroFast, invFast, "");
            const Matrix2D<double> plain =
                fastCorr2big_test(frame, so, unnormPlain, f.fill, f.part, noisePlain, zeroPlain, invPlain);
            EXPECT_LT(FiniteRelDiff(unnormFast, unnormPlain), 1e-12);
            EXPECT_LT(FiniteRelDiff(fast, plain), 1e-12);
            EXPECT_NEAR(noiseFast, noisePlain, 1e-12 * noisePlain);
            EXPECT_NEAR(zeroFast, zeroPlain, 1e-12 * noisePlain);
            EXPECT_EQ(invFast, invPlain);
        }
    }
}

// Work kept between calls never leaks into the next one: frames of other sizes and other
// super-objects in between leave the results as a first call gives them. FFTW is not reset,
// so a plan the caller holds still works, and the caller's unnormalised frame of the right
// size is filled in place.
TEST(GetCorrFrame, CallsShareWorkArraysButNotResults) {
    const int n = 16;
    auto* in = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
    auto* out = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
    fftw_plan callers = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE);

    TRunFiles input;
    TCorrelationOptions dev;
    dev.fragmentSide = 200;
    const Matrix2D<double> big = SkyFrame(450, 380, 3, 1000, 10, 8);
    const Matrix2D<double> small = SkyFrame(90, 70, 4, 1000, 10, 2);
    struct Call {
        const Matrix2D<double>* frame;
        double sigma;
    };
    // Sigma 2.1 gives a super-object of sigma 2's size and centre, with other values.
    const Call calls[] = {{&big, 2.0}, {&small, 2.0}, {&big, 1.5}, {&small, 0.8},
                          {&big, 2.0}, {&big, 2.1}, {&big, 1.5}};
    for (const auto& c : calls) {
        SCOPED_TRACE(std::to_string(c.frame->rows) + " rows, sigma " + std::to_string(c.sigma));
        Matrix2D<double> unnorm(c.frame->rows, c.frame->cols);
        const double* storage = unnorm.data;
        double noise = 0;
        const Matrix2D<double> norm = GetCorrFrame(dev, input, *c.frame, c.sigma, 1000, unnorm, noise);
        EXPECT_EQ(unnorm.data, storage);
        EXPECT_EQ(unnorm.id, c.frame->id);

        const TParamNumericallyModel so = createGaussSuperObj2(c.sigma, dev.kernelSideSigmas);
        Matrix2D<double> unnormPlain;
        double noisePlain = 0, zero = 0, inv = 0;
        const Matrix2D<double> plain = fastCorr2big_test(*c.frame, so, unnormPlain, 1000, 200,
                                                         noisePlain, zero, inv);
        EXPECT_LT(RelDiff(norm, plain), 1e-12);
        EXPECT_NEAR(noise, noisePlain, 1e-12 * noisePlain);
        const uint64_t b = std::max<uint64_t>(3, uint64_t(dev.kernelSideSigmas * c.sigma));
        double worst = 0;
        for (uint64_t r = b; r + b < unnorm.rows; ++r)
            for (uint64_t k = b; k + b < unnorm.cols; ++k)
                worst = std::max(worst, std::fabs(unnorm(r, k) - unnormPlain(r, k)));
        EXPECT_LT(worst, 1e-12 * MaxAbs(unnormPlain));
    }

    // The caller's plan still transforms: a unit impulse at 1 gives exp(-2 pi i k / n).
    for (int k = 0; k < n; ++k) in[k][0] = in[k][1] = 0;
    in[1][0] = 1;
    fftw_execute(callers);
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(out[k][0], std::cos(2 * kPi * k / n), 1e-12);
        EXPECT_NEAR(out[k][1], -std::sin(2 * kPi * k / n), 1e-12);
    }
    fftw_destroy_plan(callers);
    fftw_free(in);
    fftw_free(out);
}

// A Gaussian perturbed a millionth away from a product of a row and a column: the
// transforms correlate it, where the Gaussian itself is summed directly.
TParamNumericallyModel NotSeparable(double sigma) {
    TParamNumericallyModel so = createGaussSuperObj2(sigma, 6.0);
    so.Pixels[2 * 9 + 5].A *= 1.0 + 1e-6;
    return so;
}

// Both frames about a fill of 150 with the Gaussian of blob sigma `sigma` (summed directly)
// or with NotSeparable(sigma), a fresh workspace's or what the last call kept.
Matrix2D<double> CorrelateKind(bool gaussian, const Matrix2D<double>& frame, double sigma, Matrix2D<double>& unnorm,
                               double& noise) {
    const TRunFiles in;
    const TCorrelationOptions dev;
    double zero = 0, invDev = 0;
    return gaussian ? GetCorrFrame(dev, in, frame, sigma, 150.0, unnorm, noise)
                    : fastCorr2big(frame, NotSeparable(sigma), unnorm, 150.0, dev.fragmentSide, noise, zero, invDev, "");
}

// Work arrays of frame-sized fragments come from the store of large blocks and go back to
// it when let go: the masks made after the correlation have their pages, not fresh ones. The
// direct sums take none: a Gaussian's frame maps fresh little more than the frame it
// returns, and leaves nothing held after its call.
TEST(GetCorrFrame, LargeWorkArraysGoBackToTheStoreOfLargeBlocks) {
    const Matrix2D<double> frame = RandomFrame(2048, 2048, 5, 100.0, 200.0);  // fragments over 1024 x 1024
    const std::size_t frameBytes = frame.size() * sizeof(double);
    for (const bool gaussian : {false, true}) {
        SCOPED_TRACE(gaussian ? "the Gaussian, summed directly" : "through the transforms");
        ReleaseCorrFrameWork();
        ReleaseLargeBlocks();
        Matrix2D<double> unnorm(frame.rows, frame.cols);
        double noise = 0;
        const std::size_t before = MappedLargeBytes();
        const Matrix2D<double> norm = CorrelateKind(gaussian, frame, 2.0, unnorm, noise);
        ASSERT_EQ(norm.size(), frame.size());
        const std::size_t fresh = MappedLargeBytes() - before;
        const std::size_t kept = KeptLargeBytes();
        ReleaseCorrFrameWork();
        if (gaussian) {
            EXPECT_LE(fresh, frameBytes + 2 * kLargeBlockBytes);
            EXPECT_EQ(KeptLargeBytes(), kept);
            continue;
        }
        EXPECT_GE(fresh, frameBytes + 5 * kLargeBlockBytes);
        EXPECT_GE(KeptLargeBytes() - kept, 5 * kLargeBlockBytes);
        const std::size_t mapped = MappedLargeBytes();
        const Matrix2D<bool> mask(4096, 4096);
        EXPECT_EQ(MappedLargeBytes(), mapped);
    }
    ReleaseLargeBlocks();
}

// Strips of one pass keep what they took of the super-object's spectrum between their
// correlation frames: the transforms its two spectra (two arrays that do not go back to the
// store), the direct sums its noise factor. A frame and noise factor made with what was
// kept, of the same super-object or after another's, are the ones a fresh workspace makes.
TEST(GetCorrFrame, KeptSpectraServeTheSameSuperObjectOnly) {
    const Matrix2D<double> frame = RandomFrame(2048, 2048, 6, 100.0, 200.0);  // fragments over 1024 x 1024
    for (const bool gaussian : {false, true}) {
        SCOPED_TRACE(gaussian ? "the Gaussian, summed directly" : "through the transforms");
        ReleaseCorrFrameWork();
        ReleaseLargeBlocks();
        auto correlate = [&](double sigma, bool keep) {
            Matrix2D<double> unnorm(frame.rows, frame.cols);
            double noise = 0;
            const Matrix2D<double> norm = CorrelateKind(gaussian, frame, sigma, unnorm, noise);
            ReleaseCorrFrameWork(keep);
            std::vector<double> values(norm.data, norm.data + norm.rows * norm.cols);
            values.push_back(noise);
            return values;
        };
        // Of one side and centre (13 x 13), so on one grid: only their values tell them apart.
        const std::vector<double> sigma21 = correlate(2.1, false);
        ReleaseLargeBlocks();
        const std::vector<double> sigma20 = correlate(2.0, false);
        const std::size_t all = KeptLargeBytes();  // all the call made: its arrays and the two frames
        ASSERT_NE(sigma20, sigma21);
        ASSERT_NE(sigma20.back(), sigma21.back());
        ASSERT_GT(all, 0u);

        ReleaseLargeBlocks();
        EXPECT_EQ(correlate(2.0, true), sigma20);
        if (!gaussian) {
            EXPECT_LT(KeptLargeBytes(), all);
        }
        EXPECT_EQ(correlate(2.0, true), sigma20);
        EXPECT_EQ(correlate(2.1, true), sigma21);
        EXPECT_EQ(correlate(2.0, true), sigma20);
        ReleaseCorrFrameWork();
        EXPECT_EQ(KeptLargeBytes(), all);
    }
    ReleaseLargeBlocks();
}

TEST(GetCorrFrame, MultiFragmentFrameAgreesWithDirectCorrelation) {
    // 2672 rows by 1500 columns: 3 x 2 parts of 890/892 rows and 750 columns.
    const Matrix2D<double> frame = RandomFrame(2672, 1500, 7, 100.0, 200.0);
    TRunFiles in;
    TCorrelationOptions dev;
    Matrix2D<double> unnorm(frame.rows, frame.cols);
    double noise = 0, zero = 0;
    const TParamNumericallyModel so = createGaussSuperObj2(2.0, dev.kernelSideSigmas);
    const Matrix2D<double> norm =
        GetCorrFrame(dev, in, so, frame, 2.0, 150.0, unnorm, noise, zero, false);
    const Direct want = DirectCorrelation(frame, so, 150.0);
    EXPECT_LT(RelDiff(unnorm, want.unnorm), 1e-9);
    EXPECT_LT(RelDiff(norm, want.norm), 1e-9);
    EXPECT_LE(MaxAbs(norm), 1.0 + 1e-12);
}

TEST(GetCorrFrame, FragmentCellsBeyondTheFrameNeverHoldStaleMemory) {
    // Parts of 2 x 2 cells with a 5 x 5 super-object: the read windows of the first parts
    // reach one column and row past the frame. Those fragment cells must still be defined;
    // freed blocks full of NaN are left on the heap so that stale memory would show.
    const TParamNumericallyModel so = createGaussSuperObj2(0.75, 6.0);
    ASSERT_EQ(so.Pixels.size(), 25u);
    for (const auto& dims : {std::pair<uint64_t, uint64_t>{4, 4}, {4, 6}, {6, 4}}) {
        SCOPED_TRACE(std::to_string(dims.first) + "x" + std::to_string(dims.second));
        const Matrix2D<double> frame = RandomFrame(dims.first, dims.second, 31);
        const Direct want = DirectCorrelation(frame, so, 0.5);
        for (int round = 0; round < 2; ++round) {
            {
                std::vector<fftw_complex*> blocks;
                for (int k = 0; k < 32; ++k) {
                    auto* b = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * 49));
                    for (int c = 0; c < 49; ++c)
                        b[c][0] = b[c][1] = std::numeric_limits<double>::quiet_NaN();
                    blocks.push_back(b);
                }
                for (auto* b : blocks) fftw_free(b);
            }
            Matrix2D<double> unnorm;
            double noise = 0, zero = 0, invDev = 0;
            const Matrix2D<double> norm = round == 0
                ? fastCorr2big(frame, so, unnorm, 0.5, 2, noise, zero, invDev, "")
                : fastCorr2big_test(frame, so, unnorm, 0.5, 2, noise, zero, invDev);
            EXPECT_LT(RelDiff(unnorm, want.unnorm), 1e-9);
            EXPECT_LT(RelDiff(norm, want.norm), 1e-9);
        }
    }
}

TEST(GetCorrFrame, OffCentreSuperObjectsAgreeWithDirectCorrelation) {
    // Super-objects of the caller's own: centre near a corner of the box, outside the box,
    // pixels at negative coordinates; on a grid of several parts.
    std::mt19937_64 gen(99);
    std::uniform_real_distribution<double> u(-1.0, 2.0);
    struct Case {
        int x0, y0, w, h;
        double xc, yc;
    };
    const Case cases[] = {
        {0, 0, 9, 5, 0.2, 4.9}, {3, 4, 6, 7, 11.5, 2.0}, {-4, -2, 5, 8, -1.0, 3.3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xc);
        TParamNumericallyModel so;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                pixel p;
                p.x = c.x0 + x;
                p.y = c.y0 + y;
                p.A = u(gen);
                so.Pixels.push_back(p);
            }
        so.Xc = c.xc;
        so.Yc = c.yc;
        const Matrix2D<double> frame = RandomFrame(200, 230, 17);
        const Direct want = DirectCorrelation(frame, so, 0.25);
        Matrix2D<double> unnorm;
        double noise = 0, zero = 0, invDev = 0;
        const Matrix2D<double> norm =
            fastCorr2big(frame, so, unnorm, 0.25, 60, noise, zero, invDev, "");
        EXPECT_LT(RelDiff(unnorm, want.unnorm), 1e-9);
        // Where the footprint lies wholly beyond the frame there is no variance; the
        // transforms leave rounding noise there rather than an exact 0.
        for (uint64_t i = 0; i < norm.size(); ++i) {
            if (want.var.data[i] > 0) {
                ASSERT_NEAR(norm.data[i], want.norm.data[i], 1e-9) << i;
            } else {
                ASSERT_NEAR(norm.data[i], 0.0, 1e-6) << i;
            }
        }
    }
}

TEST(GetCorrFrame, ScaledSuperObjectGivesOneAtItsCentre) {
    const TParamNumericallyModel so = createGaussSuperObj2(2.0, 6.0);
    // Background 1000 with noise, passed as the fill value the way the callers do; over the
    // footprint centred at column 40, row 30 the frame is scale x super-object + 1000.
    for (double scale : {250.0, -3.0, 1e5}) {
        SCOPED_TRACE(scale);
        Matrix2D<double> frame = RandomFrame(80, 90, 3, 990.0, 1010.0);
        for (const auto& p : so.Pixels)
            frame(uint64_t(30 + p.y - 6), uint64_t(40 + p.x - 6)) = scale * p.A + 1000.0;
        TRunFiles in;
        TCorrelationOptions dev;
        Matrix2D<double> unnorm(frame.rows, frame.cols);
        double noise = 0;
        const Matrix2D<double> norm = GetCorrFrame(dev, in, frame, 2.0, 1000.0, unnorm, noise);
        EXPECT_NEAR(norm(30, 40), scale > 0 ? 1.0 : -1.0, 1e-10);
        // Everywhere else the match is worse.
        for (uint64_t i = 0; i < norm.size(); ++i)
            if (i != 30 * 90 + 40) {
                EXPECT_LT(std::fabs(norm.data[i]), 1.0 - 1e-6);
            }
    }
}

TEST(GetCorrFrame, ZeroedBorderIdentifierAndLog) {
    struct Case {
        double sigma;
        uint64_t border;
    };
    const Case cases[] = {{2.0, 12}, {0.4, 3}, {1.0, 6}};
    orvextest::TempDir dir;
    TRunFiles in;
    in.log = dir.file("task.log");
    TCorrelationOptions dev;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sigma);
        const Matrix2D<double> frame = RandomFrame(70, 64, 5, 1.0, 2.0);
        Matrix2D<double> unnorm(frame.rows, frame.cols);
        double noise = 0;
        const Matrix2D<double> norm = GetCorrFrame(dev, in, frame, c.sigma, 1.5, unnorm, noise);
        EXPECT_EQ(norm.id, frame.id);
        EXPECT_EQ(unnorm.id, frame.id);
        const Direct want = DirectCorrelation(frame, createGaussSuperObj2(c.sigma, 6.0), 1.5);
        const uint64_t b = c.border;
        for (uint64_t r = 0; r < frame.rows; ++r)
            for (uint64_t col = 0; col < frame.cols; ++col) {
                const bool edge = r < b || col < b || r >= frame.rows - b || col >= frame.cols - b;
                if (edge) {
                    ASSERT_EQ(unnorm(r, col), 0.0) << r << "," << col;
                } else {
                    ASSERT_NEAR(unnorm(r, col), want.unnorm(r, col), 1e-9) << r << "," << col;
                }
                // The normalised frame keeps its border.
                ASSERT_NEAR(norm(r, col), want.norm(r, col), 1e-9) << r << "," << col;
            }
    }
    const std::string log = orvextest::ReadAll(in.log);
    size_t starts = 0, ends = 0;
    for (size_t p = 0; (p = log.find(" Start getCorrFrame\n", p)) != std::string::npos; ++p)
        ++starts;
    for (size_t p = 0; (p = log.find(" End getCorrFrame\n", p)) != std::string::npos; ++p) ++ends;
    EXPECT_EQ(starts, 3u);
    EXPECT_EQ(ends, 3u);
    EXPECT_LT(log.find("Start getCorrFrame"), log.find("End getCorrFrame"));
}

TEST(GetCorrFrame, NoiseFactorAndZeroFrequencyOfGaussian) {
    for (double sigma : {1.0, 2.0, 0.7}) {
        SCOPED_TRACE(sigma);
        const TParamNumericallyModel so = createGaussSuperObj2(sigma, 6.0);
        double sigmaS = 0;
        calcNormSupObj(so, sigmaS);
        const double rootSum = std::sqrt(double(so.Pixels.size())) * sigmaS;
        const Matrix2D<double> frame = RandomFrame(50, 40, 9);
        Matrix2D<double> unnorm;
        double noise = 0, zero = 1, invDev = 0;
        fastCorr2big(frame, so, unnorm, 0.0, 1000, noise, zero, invDev, "");
        EXPECT_NEAR(noise, rootSum, 1e-12);
        EXPECT_NEAR(zero, 0.0, 1e-14);
        EXPECT_NEAR(invDev, 1.0 / sigmaS, 1e-9 / sigmaS);
        if (sigma == 1.0) {
            EXPECT_NEAR(noise, 0.2433, 5e-5);
            EXPECT_NEAR(rootSum, 0.2433, 5e-5);
        }
    }
}

// The plans of the transforms come with the wisdom of the plan folder; the Gaussian, summed
// directly, makes no plan (its noise factor needs no transform) and so writes none.
TEST(GetCorrFrame, PlanStoreGivesSameResultsAndWritesWisdom) {
    const Matrix2D<double> frame = RandomFrame(100, 100, 21);
    TCorrelationOptions dev;
    for (const bool gaussian : {false, true}) {
        SCOPED_TRACE(gaussian ? "the Gaussian, summed directly" : "through the transforms");
        ReleaseCorrFrameWork();
        orvextest::TempDir dir;
        auto correlate = [&](const std::string& folder, Matrix2D<double>& unnorm, double& noise) {
            TRunFiles files;
            files.planFolder = folder;
            double zero = 0, invDev = 0;
            return gaussian ? GetCorrFrame(dev, files, frame, 2.0, 0.4, unnorm, noise)
                            : fastCorr2big(frame, NotSeparable(2.0), unnorm, 0.4, dev.fragmentSide, noise, zero,
                                           invDev, folder);
        };
        Matrix2D<double> u1(100, 100), u2(100, 100), u3(100, 100);
        double n1 = 0, n2 = 0, n3 = 0;
        const Matrix2D<double> a = correlate("", u1, n1);
        const Matrix2D<double> b = correlate(dir.str(), u2, n2);
        // A 100 x 100 frame with a 13 x 13 super-object is one fragment of 117 x 117.
        const fs::path wisdom = dir.path() / "planfftw" / "117x117.wp";
        if (gaussian) {
            EXPECT_FALSE(fs::exists(wisdom));
        } else {
            EXPECT_TRUE(fs::exists(wisdom));
            EXPECT_GT(fs::file_size(wisdom), 0u);
        }
        const Matrix2D<double> c = correlate(dir.str(), u3, n3);
        for (uint64_t i = 0; i < a.size(); ++i) {
            ASSERT_NEAR(a.data[i], b.data[i], 1e-12);
            ASSERT_NEAR(a.data[i], c.data[i], 1e-12);
            ASSERT_NEAR(u1.data[i], u2.data[i], 1e-12);
        }
        EXPECT_EQ(n1, n2);
        EXPECT_EQ(n1, n3);
    }
}

TEST(GetCorrFrame, UnusableBlobSigmaGivesResultCode) {
    TRunFiles in;
    TCorrelationOptions dev;
    const Matrix2D<double> frame = RandomFrame(30, 30, 1);
    // 1e-200: too narrow for any Gaussian sample to be represented.
    for (double s : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1e-200}) {
        SCOPED_TRACE(s);
        Matrix2D<double> unnorm(30, 30);
        double noise = 0;
        try {
            GetCorrFrame(dev, in, frame, s, 0.0, unnorm, noise);
            ADD_FAILURE() << "no error";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 5);
        }
    }
    // The super-object forms refuse an empty super-object the same way.
    Matrix2D<double> unnorm;
    double noise = 0, zero = 0, invDev = 0;
    try {
        fastCorr2big_test(frame, TParamNumericallyModel{}, unnorm, 0.0, 1000, noise, zero, invDev);
        ADD_FAILURE() << "no error";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 5);
    }
}

// Options no correlation can be made with are refused by name, value and rule before any
// work; the summary says what was made, and nothing until a frame was.
TEST(GetCorrFrame, OptionsAreCheckedAndTheSummarySaysWhatWasMade) {
    struct Bad {
        double side;
        int32_t fragment;
        const char* says;
    } bad[] = {{0.0, 1000, "kernelSideSigmas = 0.000: not a number above 0"},
               {-6.0, 1000, "kernelSideSigmas = -6.000"},
               {std::numeric_limits<double>::quiet_NaN(), 1000, "kernelSideSigmas = "},
               {std::numeric_limits<double>::infinity(), 1000, "kernelSideSigmas = "},
               {6.0, 0, "fragmentSide = 0: not a whole number of pixels above 0"},
               {6.0, -20, "fragmentSide = -20"}};
    const Matrix2D<double> frame = RandomFrame(40, 36, 3, 1.0, 2.0);
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.says);
        TCorrelationOptions o;
        o.kernelSideSigmas = b.side;
        o.fragmentSide = b.fragment;
        std::string why;
        EXPECT_FALSE(o.IsValid(&why));
        EXPECT_NE(why.find(b.says), std::string::npos) << why;
        EXPECT_FALSE(o.IsValid(nullptr));
        Matrix2D<double> unnorm;
        double noise = 0;
        TCorrelationSummary summary;
        try {
            GetCorrFrame(o, {}, frame, 1.5, 0.0, unnorm, noise, &summary);
            ADD_FAILURE() << "no error";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 5);
            EXPECT_NE(e.getComment().find(b.says), std::string::npos) << e.getComment();
        }
        EXPECT_FALSE(summary.Made());
        EXPECT_EQ(summary.message, "not run");
    }

    EXPECT_TRUE(TCorrelationOptions{}.IsValid(nullptr));
    struct Good {
        double sigma, side;
        int32_t kernel;
        uint64_t border;
    } good[] = {{1.5, 6.0, 9, 9}, {2.0, 6.0, 13, 12}, {0.4, 6.0, 3, 3}, {1.5, 4.0, 7, 6}};
    for (const Good& g : good) {
        SCOPED_TRACE(g.sigma);
        TCorrelationOptions o;
        o.kernelSideSigmas = g.side;
        for (const bool both : {false, true}) {
            Matrix2D<double> unnorm;
            double noise = 0;
            TCorrelationSummary summary;
            if (both)
                GetCorrFrames(o, {}, frame, g.sigma, 0.0, unnorm, noise, &summary);
            else
                GetCorrFrame(o, {}, frame, g.sigma, 0.0, unnorm, noise, &summary);
            ASSERT_TRUE(summary.Made());
            EXPECT_EQ(summary.message, "made");
            EXPECT_EQ(summary.kernelSide, g.kernel);
            EXPECT_EQ(summary.border, g.border);
            EXPECT_EQ(summary.border, CorrFrameBorder(o, g.sigma, frame.rows, frame.cols));
            EXPECT_EQ(summary.noiseFactor, noise);
            // Only the pair of frames is ever summed directly.
            if (!both) {
                EXPECT_FALSE(summary.summedDirectly);
            }
        }
    }
}

TEST(GetCorrFrame, SinglePixelSuperObjectGivesFiniteFrames) {
    TRunFiles in;
    TCorrelationOptions dev;
    const Matrix2D<double> frame = RandomFrame(40, 50, 4, -5.0, 5.0);
    for (double s : {0.1, 0.3}) {
        SCOPED_TRACE(s);
        ASSERT_EQ(createGaussSuperObj2(s, dev.kernelSideSigmas).Pixels.size(), 1u);
        Matrix2D<double> unnorm(40, 50);
        double noise = -1;
        const Matrix2D<double> norm = GetCorrFrame(dev, in, frame, s, 0.0, unnorm, noise);
        ASSERT_EQ(norm.size(), frame.size());
        for (uint64_t i = 0; i < norm.size(); ++i) {
            ASSERT_EQ(norm.data[i], 0.0);
            ASSERT_EQ(unnorm.data[i], 0.0);
        }
        EXPECT_EQ(noise, 0.0);
    }
}

TEST(GetCorrFrame, FlatFrameHasNoCorrelation) {
    // Zero variance everywhere: the normalised frame is 0, never a division by zero.
    Matrix2D<double> frame(45, 61);
    TRunFiles in;
    TCorrelationOptions dev;
    Matrix2D<double> unnorm(45, 61);
    double noise = 0;
    const Matrix2D<double> norm = GetCorrFrame(dev, in, frame, 1.5, 0.0, unnorm, noise);
    for (uint64_t i = 0; i < norm.size(); ++i) {
        ASSERT_EQ(norm.data[i], 0.0);
        ASSERT_EQ(unnorm.data[i], 0.0);
    }
}

TEST(BlankByUser2, ExclusiveBoundsInsideTheFrame) {
    const int cols = 6, rows = 5;
    std::vector<double> data(size_t(cols * rows), 1.0);
    // [1,3) x [1,2); a strobe over the right and bottom edges; one reaching left and above.
    const std::vector<TStrobe> strobes = {{1, 1, 3, 2}, {5, 4, 9, 9}, {-2, -3, 1, 1}};
    BlankByUser2(strobes, 7.0, cols, rows, data.data());
    std::vector<double> want(size_t(cols * rows), 1.0);
    want[1 * cols + 1] = want[1 * cols + 2] = 7.0;
    want[4 * cols + 5] = 7.0;
    want[0] = 7.0;
    EXPECT_EQ(data, want);
}

// The normalised frame computed at the cells asked for is, to the bit, the frame the
// correlation makes: every cell and every 5 x 5 maximum, over grids of one and many parts
// (parts narrower than the box among them, and a part's last strip of columns narrower
// than the box), frames smaller than the box, blob sigmas of
// several box sizes, fills of 0 and of the background. The unnormalised frame is the same
// too. A frame with a cell that is not a number is not summed directly: its normalised
// frame is kept whole, and read the same.
TEST(GetCorrFrames, NormalisedFrameComputedAtCellsIsTheFrameToTheBit) {
    struct Case {
        const char* name;
        uint64_t rows, cols;
        int part;
        double sigma, background, fill;
        bool nan;
    };
    const Case cases[] = {
        {"one part", 120, 90, 1000, 1.5, 1000, 1000, false},
        {"strips of columns, the last narrower than the box", 40, 133, 1000, 1.5, 1000, 1000, false},
        {"many parts", 211, 167, 40, 1.5, 1000, 1003, false},
        {"parts narrower than the box", 61, 47, 8, 1.5, 1000, 1000, false},
        {"sigma 1, fill 0", 150, 130, 50, 1.0, 3, 0, false},
        {"wide box", 97, 140, 64, 2.3, 500, 500, false},
        {"smaller than the box", 6, 8, 1000, 1.5, 1000, 999, false},
        {"one row", 1, 60, 20, 1.5, 1000, 1000, false},
        {"not a number", 80, 70, 30, 1.5, 1000, 1000, true},
        // The frame's values are tested in pieces, these two's not a number in a later one.
        {"not a number past the first piece", 600, 300, 100, 1.5, 1000, 1000, true},
        {"not a number, pieces enough for threads", 700, 800, 256, 1.5, 1000, 1000, true},
    };
    unsigned seed = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix2D<double> frame = SkyFrame(c.rows, c.cols, seed++, c.background, 10, 4);
        if (c.nan) frame(c.rows / 2, c.cols / 3) = std::numeric_limits<double>::quiet_NaN();
        TRunFiles in;
        TCorrelationOptions dev;
        dev.fragmentSide = c.part;
        Matrix2D<double> unnormWhole, unnormAt;
        double noiseWhole = 0, noiseAt = 0;
        const Matrix2D<double> whole = GetCorrFrame(dev, in, frame, c.sigma, c.fill, unnormWhole, noiseWhole);
        const TNormalisedCorr at = GetCorrFrames(dev, in, frame, c.sigma, c.fill, unnormAt, noiseAt);
        EXPECT_EQ(at.computed(), !c.nan);
        // Computed from this frame, whose every value its sums then read finite.
        EXPECT_EQ(at.computedFrom(frame), !c.nan);
        EXPECT_FALSE(at.computedFrom(unnormAt));
        // Each row's largest value, as the sums read the rows.
        if (!c.nan) {
            ASSERT_EQ(at.rowLargest().size(), frame.rows);
            for (uint64_t r = 0; r < frame.rows; ++r)
                EXPECT_EQ(at.rowLargest()[r], *std::max_element(&frame(r, 0), &frame(r, 0) + frame.cols)) << r;
        }
        ASSERT_EQ(at.rows(), frame.rows);
        ASSERT_EQ(at.cols(), frame.cols);
        EXPECT_EQ(noiseAt, noiseWhole);
        ASSERT_EQ(unnormAt.size(), unnormWhole.size());
        EXPECT_EQ(std::memcmp(unnormAt.data, unnormWhole.data, unnormAt.size() * sizeof(double)), 0);
        const TNormalisedCorr held = TNormalisedCorr::Viewing(whole);
        int64_t differ = 0;
        for (int64_t r = 0; r < int64_t(frame.rows); ++r)
            for (int64_t col = 0; col < int64_t(frame.cols); ++col) {
                // As the peak search reads a cell: at least 0 (a cell that is not a number too).
                const double cell = std::max(0.0, whole(uint64_t(r), uint64_t(col)));
                const double one = at.MaxAround(r, col, 0), five = at.MaxAround(r, col, 2);
                if (std::memcmp(&one, &cell, sizeof one) != 0) ++differ;
                const double want = held.MaxAround(r, col, 2);
                if (std::memcmp(&five, &want, sizeof five) != 0) ++differ;
            }
        EXPECT_EQ(differ, 0);
    }
}

// A value that is not finite spreads over its whole fragment through the transforms; the
// sums, which test the values as they read them, leave such a frame to the transforms
// wherever the value lies: at a corner, on an edge, in the last part read, between parts.
// Both frames are then the plain form's, their values that are not finite at the same cells.
TEST(GetCorrFrames, AValueNotFiniteAnywhereLeavesTheFrameToTheTransforms) {
    const uint64_t rows = 150, cols = 130;
    const int part = 40;
    const std::pair<uint64_t, uint64_t> places[] = {
        {0, 0}, {rows - 1, cols - 1}, {0, cols - 1}, {rows - 1, 0}, {75, 64}, {40, 40}, {39, 129}, {149, 80},
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), inf, -inf};
    unsigned seed = 900;
    for (const auto& [r, c] : places)
        for (const double bad : values) {
            SCOPED_TRACE("at " + std::to_string(r) + ", " + std::to_string(c) + ": " + std::to_string(bad));
            Matrix2D<double> frame = SkyFrame(rows, cols, seed++, 1000, 10, 4);
            frame(r, c) = bad;
            TRunFiles in;
            TCorrelationOptions dev;
            dev.fragmentSide = part;
            Matrix2D<double> unnormAt, unnormPlain;
            double noiseAt = 0, noisePlain = 0, zero = 0, inv = 0;
            const TNormalisedCorr at = GetCorrFrames(dev, in, frame, 1.5, 1000, unnormAt, noiseAt);
            EXPECT_FALSE(at.computed());
            EXPECT_FALSE(at.computedFrom(frame));
            const Matrix2D<double> plain = fastCorr2big_test(frame, createGaussSuperObj2(1.5, dev.kernelSideSigmas),
                                                             unnormPlain, 1000, part, noisePlain, zero, inv);
            Matrix2D<double> unnormWhole;
            double noiseWhole = 0;
            const Matrix2D<double> whole = GetCorrFrame(dev, in, frame, 1.5, 1000, unnormWhole, noiseWhole);
            // The border is zeroed in the frames made here, not in the plain form's.
            const uint64_t b = CorrFrameBorder(dev, 1.5, rows, cols);
            for (uint64_t y = 0; y < rows; ++y)
                for (uint64_t x = 0; x < cols; ++x)
                    if (y < b || y + b >= rows || x < b || x + b >= cols) unnormPlain(y, x) = 0;
            EXPECT_LT(FiniteRelDiff(unnormAt, unnormPlain), 1e-12);
            EXPECT_LT(FiniteRelDiff(whole, plain), 1e-12);
            EXPECT_EQ(std::memcmp(unnormAt.data, unnormWhole.data, unnormAt.size() * sizeof(double)), 0);
        }
}
