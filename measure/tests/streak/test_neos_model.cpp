// The chain-of-spots model of a streak, its parameter layout and bounds, and the fit in
// rejection passes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "TempDir.h"
#include "ap.h"
#include "measure/streak/NeosKeltranaModel.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/text/Text.h"

using namespace NeosKeltrana;

namespace {

// Checks the chain model twice: first against DirectChain, a plain sum written apart from
// ChainSum, then by fitting pixels drawn from known values. Render turns a Truth into pixels,
// Start makes the fit's starting object from such a list, and Fit hands both to
// make_alm_neosAnomalPixel. The fit takes its pixel list by non-const reference and leaves
// rejection marks in it, so tests that compare several fits copy the rendered list before each
// one.
constexpr double kPi = 3.141592653589793;

// The model as written: N spots s_j = j Lambda / (N - 1) - Lambda / 2, Lambda = sig (N - 1).
double DirectChain(double x, double y, double X, double Y, double fi, double sig, int N) {
    // The angle is in degrees and turns the chain from the x axis towards growing y, so 0 runs
    // along a row and 90 down a column.
    const double c = std::cos(fi / 180 * kPi), s = std::sin(fi / 180 * kPi);
    // Neighbouring spots end up exactly one sigma apart: N = 3 and sig = 1.5 give lambda = 3 and
    // offsets -1.5, 0 and 1.5. N must be at least 2 here, because N = 1 would make each offset 0 /
    // 0.
    const double lambda = sig * (N - 1);
    double sum = 0;
    for (int j = 0; j < N; ++j) {
        const double sj = j * lambda / (N - 1) - lambda / 2;
        const double dx = x - (c * sj + X), dy = y - (s * sj + Y);
        // Every spot has height 1. The amplitude is left to the callers, which multiply the sum by
        // a squared.
        sum += std::exp((dx * dx + dy * dy) / (-2 * sig * sig));
    }
    return sum;
}

// The amplitude is stored as its root: a = 3 means spots of height 9. The tests fill this by
// position, so the field order matters.
struct Truth {
    double fi, a, sig, X, Y;
    int N;
};

// The model's pixels over a box around the chain, with optional Gaussian noise.
std::vector<TXYA> Render(const Truth& t, int halfSide, double noise = 0, uint32_t seed = 1) {
    // A fixed seed gives the same noise on each run, so tolerances chosen for one seed hold on the
    // next run with the same library.
    std::mt19937 gen(seed);
    std::normal_distribution<double> n(0, 1);
    std::vector<TXYA> pixels;
    // The centre is cut to whole pixels before the box is laid out, so halfSide 14 gives 29 x 29 =
    // 841 pixels. Rows are the outer loop; the matrix file test reads the first 17 pixels as one
    // row and depends on that.
    for (int y = int(t.Y) - halfSide; y <= int(t.Y) + halfSide; ++y)
        for (int x = int(t.X) - halfSide; x <= int(t.X) + halfSide; ++x)
            pixels.push_back(TXYA{x, y, t.a * t.a * DirectChain(x, y, t.X, t.Y, t.fi, t.sig, t.N) + noise * n(gen), 0});
    return pixels;
}

// The flux is summed from the same pixels the fit will see, noise and spoiled values included, so
// the starting amplitude is only as good as that sum.
TFittObject Start(const std::vector<TXYA>& pixels, double Xw, double Yw, double angle, int number = 0) {
    TFittObject o;
    o.Number = number;
    o.Xw = Xw;
    o.Yw = Yw;
    o.Angle = angle;
    for (const auto& p : pixels) {
        o.Pixels.push_back(pixel{p.X, p.Y, p.A, 0, 0});
        o.Asegm += p.A;
    }
    return o;
}

// One pass is the default, so rejection cannot change a fit unless a test asks for more passes.
// The empty directory and the false flag go together; the matrix file test calls the model
// directly to pass a real directory and true.
std::vector<TfunkkoefBlurr> Fit(std::vector<TXYA>& pixels, const std::vector<TFittObject>& objects, int N,
                                double s0, bool fitSigma, int passes = 1, int percent = 20, double nSko = 10,
                                int minCount = 10, double lo = 0.5, double hi = 3.0) {
    return make_alm_neosAnomalPixel(0, pixels, 20, objects, N, s0, lo, hi, "", fitSigma, 0, false, passes,
                                    percent, nSko, minCount);
}

// A result of 0 means that f returned normally. Only VastrelException is caught, so an exception
// of another type still fails the test that called this.
int CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const VastrelException& e) {
        return e.getCode();
    }
    return 0;
}

}  // namespace

TEST(NeosModel, ResidualOfThreeSpots) {
    // N = 3, sigma 1, angle 0, centre (10, 10), a = 2: the spots lie at 9, 10 and 11.
    for (const bool fitSigma : {true, false}) {
        SCOPED_TRACE(fitSigma ? "sigma fitted" : "sigma from the defaults");
        TVoidFittingLong d;
        d.N = 3;
        d.nObj = 1;
        // One pixel sits on the middle spot, the other is 3, 2 and 1 pixels from the spots, which
        // gives the exponents -4.5, -2 and -0.5 expected below.
        d.Pixels = {TXYA{10, 10, 5, 0}, TXYA{12, 10, 0, 0}};
        d.use.useFi = d.use.useA = d.use.useX = d.use.useY = true;
        d.use.useSig = fitSigma;
        // The flags have to be set first, since the slot numbers are worked out from them.
        cIndexLongMeasurParam(d.use);
        // The row holds angle, flux, sigma, X and Y. Its sigma of 1 is what the four-number vector
        // relies on; the 99 would show up in the residuals if it were taken for the fitted
        // amplitude.
        d.defaults = {{0, 99, 1, 0, 0}};
        alglib::real_1d_array x(fitSigma ? "[0,2,1,10,10]" : "[0,2,10,10]");
        alglib::real_1d_array f("[0,0]");
        LongProbability_fvec(x, f, &d);
        // The residual is observed minus model, in that order: 5 - 4 * 2.2131 = -3.852. Swapping
        // the sign would leave the sum of squares alone but fail here.
        EXPECT_NEAR(f[0], 5 - 4 * (1 + 2 * std::exp(-0.5)), 1e-14);
        EXPECT_NEAR(f[1], -4 * (std::exp(-4.5) + std::exp(-2) + std::exp(-0.5)), 1e-14);
    }
}

TEST(NeosModel, ChainEqualsTheWrittenSum) {
    // The sum is taken from the nearest spot outwards; it must equal the plain sum of
    // exponentials everywhere: beside, beyond the ends, far off, at any angle and length.
    // Both carry the rounding of their exponents, a few 1e-12 at 40 pixels and sigma 0.35.
    for (const int N : {2, 3, 8, 31, 120})
        for (const double sig : {0.35, 1.5, 3.9})
            for (const double fi : {0.0, 37.3, 90.0, 181.0, -64.0}) {
                SCOPED_TRACE("N " + std::to_string(N) + " sigma " + std::to_string(sig) + " angle " + std::to_string(fi));
                double worst = 0;
                for (int y = -40; y <= 40; y += 3)
                    for (int x = -40; x <= 40; x += 2) {
                        const double direct = DirectChain(x, y, 1.3, -0.6, fi, sig, N);
                        const double ours = ChainSum(x, y, 1.3, -0.6, fi, sig, N);
                        // A relative error needs a divisor that has not underflowed. At sigma 0.35
                        // a pixel 40 away lies over 100 sigmas off and the plain sum is 0, so
                        // there the chain sum only has to be vanishingly small too.
                        if (direct > 1e-300) worst = std::max(worst, std::fabs(ours - direct) / direct);
                        else EXPECT_LT(ours, 1e-290);
                    }
                EXPECT_LT(worst, 1e-11);
            }
    // At 90 degrees the spots lie down the column.
    EXPECT_NEAR(ChainSum(10, 11, 10, 10, 90, 1, 3), 1 + 2 * std::exp(-0.5) * 0 + std::exp(-0.5) + std::exp(-2), 1e-14);
    // One column beside a vertical chain, each squared distance is 1 plus the squared offset along
    // it, so exp(-0.5) factors out of all three terms.
    EXPECT_NEAR(ChainSum(11, 10, 10, 10, 90, 1, 3), std::exp(-0.5) * (1 + 2 * std::exp(-0.5)), 1e-14);
    // With no spots, or a negative count, the sum must be exactly 0.
    EXPECT_EQ(ChainSum(10, 10, 10, 10, 0, 1, 0), 0);
    EXPECT_EQ(ChainSum(10, 10, 10, 10, 0, 1, -4), 0);
    // One spot sits on the centre.
    EXPECT_NEAR(ChainSum(11, 10, 10, 10, 0, 2, 1), std::exp(-1.0 / 8), 1e-15);
}

TEST(NeosModel, SlotsAndVectorTexts) {
    TuseParamInLong all{true, true, true, true, true};
    cIndexLongMeasurParam(all);
    // With everything fitted, an object's block runs angle, amplitude, sigma, X, Y.
    EXPECT_EQ((std::vector<int32_t>{all.indFi, all.indA, all.indSig, all.indX, all.indY, all.nParam}),
              (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    TuseParamInLong four{true, true, false, true, true};
    cIndexLongMeasurParam(four);
    // A parameter that is not fitted gets slot -1 and those after it move down by one, so X and Y
    // must be reached through their slots and not by fixed positions.
    EXPECT_EQ((std::vector<int32_t>{four.indFi, four.indA, four.indSig, four.indX, four.indY, four.nParam}),
              (std::vector<int32_t>{0, 1, -1, 2, 3, 4}));
    // The index is object times block length plus slot: 2 * 4 + 3 = 11.
    EXPECT_EQ(GetIndVectorXLong(2, 4, 3), 11);
    // Two objects of three parameters need six zeros, in the text form that alglib's array
    // constructor reads.
    EXPECT_EQ(MakeStrParamLong(2, 3), "[0,0,0,0,0,0]");
    EXPECT_EQ(MakeStrParamLong(0, 5), "[]");
    EXPECT_EQ(MakeStrParamLong(-1, 5), "[]");
    EXPECT_EQ(MakeStrParamLong(3, 1), "[0,0,0]");
    // A parameter count of 0 still gives one zero for each object, while an object count of 0 or
    // less gives an empty vector.
    EXPECT_EQ(MakeStrParamLong(2, 0), "[0,0]");
}

TEST(NeosModel, StartVectorAndBounds) {
    std::vector<TFittObject> objects(2);
    objects[0].Angle = 30;
    objects[0].Xw = 12.5;
    objects[0].Yw = 7.25;
    objects[0].Asegm = 400;
    objects[1].Angle = -10;
    objects[1].Xw = 40;
    objects[1].Yw = 41;
    objects[1].Asegm = 900;
    // Solving the flux for the amplitude gives a = sqrt(400 / (7 * 2 pi * 2.25)), about 2.01, for
    // the first object and about 3.02 for the second.
    const double a0 = StartAmplitude(400, 7, 1.5), a1 = StartAmplitude(900, 7, 1.5);
    // The start amplitude gives the chain the object's flux: N a^2 2 pi sigma^2 = Asegm.
    EXPECT_NEAR(7 * a0 * a0 * 2 * kPi * 1.5 * 1.5, 400, 1e-10);

    for (const bool fitSigma : {true, false}) {
        SCOPED_TRACE(fitSigma ? "sigma fitted" : "sigma fixed");
        TuseParamInLong use{true, true, fitSigma, true, true};
        alglib::real_1d_array scale;
        // The trailing numbers are the scales for angle, amplitude, position and sigma, then an
        // angle added to each start. Position comes before sigma in this call but after it in the
        // vector, which is easy to mix up.
        const alglib::real_1d_array x =
            pMakeInitParamsLong(2, objects, 1.5, {a0, a1}, use, scale, 0.1, 2, 3, 0.5, 5);
        const int n = fitSigma ? 5 : 4;
        // These lengths are asserted, not just expected, because the loops below index up to 2 *
        // n.
        ASSERT_EQ(x.length(), 2 * n);
        ASSERT_EQ(scale.length(), 2 * n);
        // The added 5 degrees turn the starting angles 30 and -10 into 35 and -5.
        std::vector<double> expected = {35, a0}, scales = {0.1, 2};
        if (fitSigma) {
            expected.push_back(1.5);
            scales.push_back(0.5);
        }
        expected.insert(expected.end(), {12.5, 7.25, -5, a1});
        scales.insert(scales.end(), {3, 3, 0.1, 2});
        if (fitSigma) {
            expected.push_back(1.5);
            scales.push_back(0.5);
        }
        expected.insert(expected.end(), {40, 41});
        scales.insert(scales.end(), {3, 3});
        for (int i = 0; i < 2 * n; ++i) {
            EXPECT_DOUBLE_EQ(x[i], expected[size_t(i)]) << i;
            EXPECT_DOUBLE_EQ(scale[i], scales[size_t(i)]) << i;
        }

        alglib::real_1d_array lo, hi;
        // The limits are of three kinds: factors on the starting amplitude (0 and 5), absolute
        // values for sigma (0.9 and 2.2), and offsets from the start for position and angle. X =
        // 12.5 may thus move between 7.5 and 17.5.
        pMake_BNDLong_LU(lo, hi, x, 2, TBNDLong{0, 5, 0.9, 2.2, -5, 5, -2, 2}, use);
        for (int i = 0; i < 2; ++i) {
            const int b = i * n;
            EXPECT_DOUBLE_EQ(lo[b + use.indFi], x[b + use.indFi] - 2);
            EXPECT_DOUBLE_EQ(hi[b + use.indFi], x[b + use.indFi] + 2);
            EXPECT_DOUBLE_EQ(lo[b + use.indA], 0);
            EXPECT_DOUBLE_EQ(hi[b + use.indA], 5 * x[b + use.indA]);
            // Without this test the slot of -1 would point at the last parameter of the previous
            // object, or before the array for the first one.
            if (fitSigma) {
                EXPECT_DOUBLE_EQ(lo[b + use.indSig], 0.9);
                EXPECT_DOUBLE_EQ(hi[b + use.indSig], 2.2);
            }
            for (const int k : {use.indX, use.indY}) {
                EXPECT_DOUBLE_EQ(lo[b + k], x[b + k] - 5);
                EXPECT_DOUBLE_EQ(hi[b + k], x[b + k] + 5);
            }
        }
    }
    // The list starts with a stray row to show that it is replaced, not added to. The new rows
    // take flux and sigma but keep angle 0, even though the objects have angles of their own.
    TDefaultsLong defaults = {{7, 7}};
    setDefaultsLong(objects, defaults, 1.75);
    EXPECT_EQ(defaults, (TDefaultsLong{{0, 400, 1.75, 0, 0}, {0, 900, 1.75, 0, 0}}));
}

TEST(NeosModel, FitRecoversAChainItCanDraw) {
    const Truth t{23, 3, 1.5, 30.4, 25.7, 9};
    std::vector<TXYA> pixels = Render(t, 14);
    // The start is off by half a pixel in X and Y and by one degree, so the fit has to move to
    // pass.
    const std::vector<TFittObject> objects = {Start(pixels, 30.9, 25.2, 22, 4)};
    for (const bool fitSigma : {true, false}) {
        SCOPED_TRACE(fitSigma ? "sigma fitted" : "sigma given");
        std::vector<TXYA> strobe = pixels;
        // A sigma that is not fitted stays as given, so the second round must start from the true
        // 1.5; the first starts from 1.3 and has to find it.
        const std::vector<TfunkkoefBlurr> r = Fit(strobe, objects, t.N, fitSigma ? 1.3 : 1.5, fitSigma);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NEAR(r[0].X, t.X, 1e-5);
        EXPECT_NEAR(r[0].Y, t.Y, 1e-5);
        EXPECT_NEAR(r[0].Fi, t.fi, 1e-4);
        EXPECT_NEAR(r[0].Sig, t.sig, 1e-5);
        EXPECT_NEAR(r[0].AmpParam, t.a, 1e-5);
        // The flux is that of all nine spots: 9 * 9 * 2 pi * 2.25, about 1145.
        EXPECT_NEAR(r[0].A, t.N * t.a * t.a * 2 * kPi * t.sig * t.sig, 1e-3);
        EXPECT_DOUBLE_EQ(r[0].LengthPath, (t.N - 1) * r[0].Sig);
        EXPECT_EQ(r[0].N, t.N);
        EXPECT_EQ(r[0].Id, 4);
        EXPECT_LT(r[0].Residual, 1e-6);
        EXPECT_GT(r[0].Iterations, 0);
        EXPECT_GT(r[0].TypeEndIter, 0);
        ASSERT_EQ(r[0].ModelPixels.size(), pixels.size());
        // A step of 37 in rows of 29 lands on a different column each time, so the samples spread
        // over the box.
        for (size_t k = 0; k < pixels.size(); k += 37) EXPECT_NEAR(r[0].ModelPixels[k].A, pixels[k].A, 1e-6);
    }
}

TEST(NeosModel, RejectionPassesStopAsTheSettingsSay) {
    // A chain with noise and a block of spoiled pixels: a second pass without them would
    // change the fit, so a run that stopped after one pass equals a run of one pass.
    const Truth t{10, 3, 1.5, 30.4, 25.7, 9};
    std::vector<TXYA> pixels = Render(t, 12, 0.2, 7);
    size_t spoiled = 0;
    for (auto& p : pixels)
        if (p.X >= 34 && p.X <= 38 && p.Y >= 22 && p.Y <= 23) {
            p.A += 40;
            ++spoiled;
        }
    // Five columns by two rows make ten pixels. The count guards the case table below, whose
    // limits are chosen around it.
    ASSERT_EQ(spoiled, 10u);
    const std::vector<TFittObject> objects = {Start(pixels, 30, 26, 12)};
    std::vector<TXYA> once = pixels;
    const auto one = Fit(once, objects, t.N, 1.5, true, 1, 20, 3);
    // Marks are left even by a single pass, so the list can be inspected after the fit.
    EXPECT_GE(anomalousPixels::calcNumberBadPix(once), 10);

    struct Case {
        const char* name;
        int passes, percent, minCount;
        bool more;
    };
    // The box holds 625 pixels. A limit of 20 percent allows 125 marks, but 1 percent allows about
    // 6, fewer than the ten spoiled ones. Asking for all 625 to be kept fails as soon as one is
    // marked.
    for (const Case c : {Case{"room for more passes", 3, 20, 10, true},
                         Case{"too many pixels marked", 3, 1, 10, false},
                         Case{"too few pixels kept", 3, 20, int(pixels.size()), false},
                         Case{"one pass asked", 1, 20, 10, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<TXYA> strobe = pixels;
        const auto r = Fit(strobe, objects, t.N, 1.5, true, c.passes, c.percent, 3, c.minCount);
        // Exact equality of the records is meant: the same pixels and start take the same steps,
        // so only a further pass can make a difference.
        EXPECT_EQ(r == one, !c.more);
        if (c.more) {
            // Without the spoiled pixels the fit comes back to the chain.
            EXPECT_LT(std::hypot(r[0].X - t.X, r[0].Y - t.Y), std::hypot(one[0].X - t.X, one[0].Y - t.Y));
            EXPECT_NEAR(r[0].X, t.X, 0.02);
            EXPECT_NEAR(r[0].Y, t.Y, 0.02);
        }
    }
}

TEST(NeosModel, PassesKeepTheFirstBounds) {
    // The chain lies 7 pixels right of the start: the first pass stops at the bound
    // (start + 5); the later ones start there but may not pass it.
    const Truth t{0, 3, 1.5, 37.0, 25.0, 7};
    std::vector<TXYA> pixels = Render(t, 16, 0.05, 3);
    const std::vector<TFittObject> objects = {Start(pixels, 30.0, 25.0, 0)};
    std::vector<TXYA> strobe = pixels;
    // With 100 percent allowed and no minimum count, neither rejection limit ends the run early,
    // so later passes get their chance to cross the bound.
    const auto r = Fit(strobe, objects, t.N, 1.5, true, 4, 100, 10, 0);
    // Bounds laid anew around the first result would reach 40 and let the fit arrive at the true
    // 37.
    EXPECT_LE(r[0].X, 35.0 + 1e-9);
    // The lower limit rules out a fit that passes merely by staying near its start at 30.
    EXPECT_GT(r[0].X, 34.0);
}

TEST(NeosModel, RejectionJudgesEveryPixelAgainstTheWholeModel) {
    // Two chains fitted together. Record 0's pixel lists hold object 0's model alone,
    // record 1's both; the marks come from the residuals against both, so an exact fit
    // with a little noise marks (almost) nothing.
    const Truth t0{0, 3, 1.5, 20.3, 20.6, 5}, t1{90, 2.5, 1.5, 38.2, 21.1, 5};
    std::vector<TXYA> pixels;
    std::mt19937 gen(11);
    std::normal_distribution<double> n(0, 0.05);
    for (int y = 10; y <= 32; ++y)
        for (int x = 10; x <= 48; ++x)
            pixels.push_back(TXYA{x, y,
                                  t0.a * t0.a * DirectChain(x, y, t0.X, t0.Y, t0.fi, t0.sig, t0.N) +
                                      t1.a * t1.a * DirectChain(x, y, t1.X, t1.Y, t1.fi, t1.sig, t1.N) + n(gen),
                                  0});
    std::vector<TXYA> left, right;
    // The box is cut at column 29, so each object's own list, and hence its starting flux, covers
    // one chain.
    for (const auto& p : pixels) (p.X < 29 ? left : right).push_back(p);
    std::vector<TFittObject> objects = {Start(left, 20, 20, 1, 0), Start(right, 38, 21, 89, 1)};
    // Both chains must be fitted on the joined list, since each pixel is judged against the sum of
    // the two.
    std::vector<TXYA> strobe = GetStrobPixels(objects);
    ASSERT_EQ(strobe.size(), pixels.size());
    const auto r = Fit(strobe, objects, 5, 1.5, true, 1, 20, 4, 10);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(r[0].X, t0.X, 0.01);
    EXPECT_NEAR(r[1].Y, t1.Y, 0.01);
    EXPECT_LE(anomalousPixels::calcNumberBadPix(strobe), 3);

    // Record 0 leaves object 1's chain out, record 1 does not.
    size_t k1 = 0;
    while (strobe[k1].X != 38 || strobe[k1].Y != 21) ++k1;
    // The pixel lies on object 1's chain and more than 14 from the nearest spot of object 0, where
    // that spot has faded to practically nothing.
    EXPECT_LT(r[0].ModelPixels[k1].A, 1e-3);
    // The rendered list is row by row with 39 columns, so (38, 21) is entry 11 * 39 + 28 = 457.
    // The strobe's order is not assumed, hence the search above.
    EXPECT_NEAR(r[1].ModelPixels[k1].A, pixels[size_t((21 - 10) * 39 + (38 - 10))].A, 0.2);
    // Record 0's residual still contains all the light of the other chain, so it says little about
    // how well object 0 was fitted.
    EXPECT_GT(r[0].Residual, 10 * r[1].Residual);
}

TEST(NeosModel, MatrixFilesOfAFit) {
    const Truth t{0, 3, 1.5, 20.3, 20.6, 7};
    std::vector<TXYA> pixels = Render(t, 8, 0.5, 5);
    const std::vector<TFittObject> objects = {Start(pixels, 20, 20, 0)};
    orvextest::TempDir dir;
    // The leading 3 and the N of 7 reappear in the file names, and the directory is given with its
    // closing slash.
    const auto r = make_alm_neosAnomalPixel(3, pixels, 20, objects, 7, 1.5, 1, 2, dir.str() + "/", true, 0, true, 1,
                                            20, 10, 10);
    // The name contains the fitted residual, so it can only be built after the fit.
    const std::string base = dir.file("Obj_3_N_7_Res_" + vastrelUtils::Str9(r[0].Residual, 1));
    EXPECT_TRUE(std::regex_match(base, std::regex(".*/Obj_3_N_7_Res_[0-9]+\\.[0-9]$")));
    ASSERT_TRUE(std::filesystem::exists(base + "_Model.txt"));
    ASSERT_TRUE(std::filesystem::exists(base + "_Pixels.txt"));
    // 17 x 17 pixels: the observed values row by row, 5 decimals, a tab after each.
    const std::string observed = orvextest::ReadAll(base + "_Pixels.txt");
    std::string firstRow;
    for (int x = 0; x < 17; ++x) firstRow += vastrelUtils::Str9(pixels[size_t(x)].A, 5) + "\t";
    // The row ends in a tab as well, before its line break.
    EXPECT_EQ(observed.substr(0, observed.find('\n')), firstRow);
    EXPECT_EQ(std::count(observed.begin(), observed.end(), '\n'), 17);
    const std::string model = orvextest::ReadAll(base + "_Model.txt");
    EXPECT_EQ(model.substr(0, model.find('\t')), vastrelUtils::Str9(r[0].ModelPixels[0].A, 5));
    EXPECT_EQ(vastrelUtils::Str9(12.43, 1), "12.4");
}

TEST(NeosModel, WhatItDoesNotFit) {
    const Truth t{0, 3, 1.5, 20.3, 20.6, 5};
    std::vector<TXYA> pixels = Render(t, 6);
    TFittObject o = Start(pixels, 20, 20, 0);
    std::vector<TXYA> none;
    EXPECT_EQ(CodeOf([&] { Fit(none, {o}, 5, 1.5, true); }), 1003);
    EXPECT_EQ(CodeOf([&] { Fit(pixels, {o}, 0, 1.5, true); }), 1003);
    // An amplitude interval [0, 5 a0] needs a positive start.
    for (const double asegm : {0.0, -50.0, std::nan("")}) {
        SCOPED_TRACE("Asegm " + std::to_string(asegm));
        // NaN needs its own case because it fails every comparison: a check written as "not above
        // zero" catches it, one written as "zero or less" does not.
        o.Asegm = asegm;
        EXPECT_EQ(CodeOf([&] { Fit(pixels, {o}, 5, 1.5, true); }), 1003);
    }
    // No objects is a valid request with an empty answer, unlike no pixels or no spots, which
    // raise 1003.
    EXPECT_TRUE(Fit(pixels, {}, 5, 1.5, true).empty());
}
