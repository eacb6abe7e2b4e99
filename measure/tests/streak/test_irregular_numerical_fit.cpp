// The numerical irregular-model fit: the phase-ramp shift against scipy's fourier_shift,
// the Jacobian against central differences, recovery of a shifted and scaled template
// from a noisy window, the shift bounds, the fractional start position and the runs that
// fit nothing.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "ap.h"
#include "measure/correlation/ComplexArray.h"
#include "measure/streak/IrregularFitting.h"
#include "measure/streak/IrregularNumericalFitFits.h"

using namespace vastrelMath;

namespace {

// The template shape about its reference point (0, 0): uneven, two Gaussians.
double Shape(double x, double y) {
    // The smaller lobe at (2, 1) breaks the symmetry in x, in y and under their exchange, so a
    // flipped sign or swapped axis cannot go unnoticed. The largest value on whole pixels is about
    // 108.8, at (0, 0).
    return 100 * (std::exp(-(x * x + y * y) / (2 * 1.5 * 1.5)) +
                  0.5 * std::exp(-((x - 2) * (x - 2) + (y - 1) * (y - 1)) / (2 * 1.2 * 1.2)));
}

// Coordinates are moved by 7 to run from 0 to 14, which puts the reference point at pixel (7, 7).
std::vector<pixel> TemplatePixels() {
    std::vector<pixel> t;
    for (int y = -7; y <= 7; ++y)
        for (int x = -7; x <= 7; ++x) t.push_back(pixel{x + 7, y + 7, Shape(x, y), 0, 0});
    return t;
}

// A W x H grid with its arrays and plans; the template's reference point at (cx, cy).
struct Grid {
    int32_t W, H;
    double cx, cy;
    fftw_plan forward = nullptr, backward = nullptr;
    // Owns the seven buffers; the named pointers below only alias them. The destructor frees
    // buffers and plans, so pass a Grid by reference, since a copy would release them a second
    // time.
    std::vector<fftw_complex*> arrays;
    fftw_complex *image, *spectrum, *model, *work, *i1, *i2, *i3;

    Grid(int32_t w, int32_t h, double x, double y) : W(w), H(h), cx(x), cy(y) {
        // EXPECT and not ASSERT, because a fatal gtest assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_EQ(setPlanForwardBackward(int64_t(W), int64_t(H), forward, backward).code, 0);
        for (int k = 0; k < 7; ++k)
            arrays.push_back(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * size_t(W * H))));
        image = arrays[0], spectrum = arrays[1], model = arrays[2], work = arrays[3];
        i1 = arrays[4], i2 = arrays[5], i3 = arrays[6];
        // The loop below writes only the real parts of a 15 x 15 patch, so every other value the
        // transform reads comes from this call.
        initializationComplexArray(image, H, W);
        // The reference point must lie at least 7 cells from each edge or the patch leaves the
        // buffer. On the 16 x 18 grid with (7, 8) it covers columns 0 .. 14 and rows 1 .. 15.
        for (int y = -7; y <= 7; ++y)
            for (int x = -7; x <= 7; ++x) image[(int(cy) + y) * W + int(cx) + x][0] = Shape(x, y);
    }
    // Must run before any residual or fit, which get the spectrum and not the image. FFTW lets a
    // plan run on other arrays only if their alignment matches the planned ones, hence fftw_malloc
    // above.
    void Transform() { fftw_execute_dft(forward, image, spectrum); }
    ~Grid() {
        for (auto* a : arrays) fftw_free(a);
        fftw_destroy_plan(forward);
        fftw_destroy_plan(backward);
    }
    TDataIFNM Data(const std::vector<pixel>& kept, int32_t objects) {
        return setDataIrregularFiting(kept, spectrum, model, objects, int32_t(cx), int32_t(cy), W,
                                      H, forward, backward, work, i1, i2, i3);
    }
};

alglib::real_1d_array Array(const std::vector<double>& v) {
    alglib::real_1d_array a;
    a.setcontent(alglib::ae_int_t(v.size()), v.data());
    return a;
}

// The grid size is written into the script and must match the Grid in the test below. Parameters
// arrive as amplitude, dx, dy, but fourier_shift takes one shift per axis with rows first, hence
// (dy, dx).
constexpr const char* kScipyShift = R"(
import sys, numpy as np
from scipy import ndimage
W, H, a, dx, dy = 16, 18, *np.fromfile(sys.argv[1], dtype=np.float64)[:3]
t = np.fromfile(sys.argv[2], dtype=np.float64).reshape(H, W)
s = np.real(np.fft.ifft2(ndimage.fourier_shift(np.fft.fft2(t), (dy, dx)))) * a
s.astype(np.float64).tofile(sys.argv[3])
)";

TEST(IrregularNumericalFit, ShiftedTemplateMatchesScipyFourierShift) {
    // Splits (7, 8) give numpy's frequency order for a 16 x 18 grid.
    Grid g(16, 18, 7, 8);
    g.Transform();
    std::vector<pixel> all;
    std::vector<double> t;
    for (int y = 0; y < g.H; ++y)
        for (int x = 0; x < g.W; ++x) {
            // Pixel values of 0 turn the residual, data minus model, into the negated model, so -f
            // below is the shifted and scaled template itself.
            all.push_back(pixel{x, y, 0.0, 0, 0});
            t.push_back(g.image[y * g.W + x][0]);
        }
    orvextest::TempDir dir;
    orvextest::WriteDoubles(dir.file("t.bin"), t);
    // Each case is amplitude, x shift, y shift. Half-pixel shifts on one axis at a time come
    // first, then both axes with other scales and signs.
    const std::vector<std::vector<double>> cases = {{1, 0.5, 0}, {1, 0, 0.5}, {2.5, -0.5, 0.5}, {0.7, 1.3, -2.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << " " << c[1] << " " << c[2]);
        TDataIFNM d = g.Data(all, 1);
        alglib::real_1d_array f;
        f.setlength(alglib::ae_int_t(all.size()));
        function_IFNM(Array(c), f, &d);
        orvextest::WriteDoubles(dir.file("p.bin"), c);
        ASSERT_EQ(orvextest::RunPython({"-c", kScipyShift, dir.file("p.bin"), dir.file("t.bin"), dir.file("s.bin")}), 0);
        const auto ref = orvextest::ReadDoubles(dir.file("s.bin"));
        ASSERT_EQ(ref.size(), all.size());
        double worst = 0;
        for (size_t k = 0; k < ref.size(); ++k) worst = std::max(worst, std::fabs(-f[alglib::ae_int_t(k)] - ref[k]));
        EXPECT_LT(worst, 1e-9);
    }
}

TEST(IrregularNumericalFit, JacobianColumnsAreCentralDifferences) {
    Grid g(24, 20, 11, 9);
    g.Transform();
    std::mt19937 rng(2);
    // The random pixel values cancel in the central difference, so they must not affect the
    // Jacobian either.
    std::uniform_real_distribution<double> u(0, 50);
    std::vector<pixel> kept;
    // A sparse 7 x 7 subset of the grid, so a residual must find its model value by the pixel's
    // coordinates and not by its place in the list.
    for (int y = 3; y < 17; y += 2)
        for (int x = 2; x < 22; x += 3) kept.push_back(pixel{x, y, u(rng), 0, 0});
    // Two objects with amplitude, dx, dy each, which gives the six columns. Their overlapping
    // templates add up in one model.
    const std::vector<double> p = {2.0, 0.37, -0.61, 0.8, -2.2, 1.4};
    TDataIFNM d = g.Data(kept, 2);
    const auto m = alglib::ae_int_t(kept.size());
    alglib::real_1d_array f;
    f.setlength(m);
    alglib::real_2d_array jac;
    jac.setlength(m, 6);
    function_IFNM_jac(Array(p), f, jac, &d);
    // The truncation error falls with h squared and the rounding error grows as 1 / h. For
    // residuals of a few hundred both stay well below the tolerance of 1e-5.
    const double h = 1e-5;
    for (int j = 0; j < 6; ++j) {
        SCOPED_TRACE(j);
        auto plus = p, minus = p;
        plus[size_t(j)] += h;
        minus[size_t(j)] -= h;
        alglib::real_1d_array fp, fm;
        fp.setlength(m);
        fm.setlength(m);
        function_IFNM(Array(plus), fp, &d);
        function_IFNM(Array(minus), fm, &d);
        for (alglib::ae_int_t k = 0; k < m; ++k)
            ASSERT_NEAR(jac[k][j], (fp[k] - fm[k]) / (2 * h), 1e-5) << "residual " << k;
    }
}

struct Scene {
    std::vector<pixel> window;  // frame values, background included
    TFittObject object;
};

// A 21 x 21 window at (100, 200) holding the template scaled by `amplitude` with its
// reference point at (X0, Y0), on a background with Gaussian noise.
Scene MakeScene(double X0, double Y0, double amplitude, double background, double noise,
                unsigned seed) {
    // The fixed seed makes the noise the same in every run.
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0, 1);
    Scene s;
    for (int y = 200; y <= 220; ++y)
        for (int x = 100; x <= 120; ++x)
            s.window.push_back(pixel{x, y, background + amplitude * Shape(x - X0, y - Y0) + noise * n(rng), 0, 0});
    // The object's pixels keep the background, like the window. Fit subtracts it from its own copy
    // of the window only and passes its level along for the rest.
    s.object.Pixels = s.window;
    s.object.Xw = 110;  // a whole-pixel guess
    s.object.Yw = 209;
    return s;
}

struct FitRun {
    std::vector<TOutIFNM> out;
    TerrAndRep stats;
    std::vector<pixel> model, residual;
};

// Needs a Grid that has been transformed. The scene is left unchanged, so one scene and one grid
// can serve several runs.
FitRun Fit(Grid& g, const Scene& s, double background, int32_t border, double x0, double y0) {
    FitRun r;
    std::vector<pixel> window = s.window;
    MinusConst(window, background);
    r.out = CalcIrregularFittingNumericallyAnomalPixel(
        window, background, {s.object}, TemplatePixels(), x0, y0, border, r.stats, 100, g.forward,
        g.backward, g.W, g.H, g.cx, g.cy, g.spectrum, g.model, g.work, g.i1, g.i2, g.i3, 0, 0, 0,
        r.model, r.residual, {}, "", 3, 10, 3.0, 10);
    return r;
}

TEST(IrregularNumericalFit, RecoversShiftAndScaleFromANoisyWindow) {
    const Scene s = MakeScene(110.3, 208.3, 2.5, 1000, 1.0, 9);
    int32_t W = 0, H = 0;
    pCalcSizeArrayNumericallyModel({s.object}, TemplatePixels(), 5, W, H);
    ASSERT_EQ(W, 32);  // 1 + 21 + 2 * 5
    ASSERT_EQ(H, 32);
    Grid g(W, H, 15, 15);  // plans made before a super-object is built
    g.Transform();

    // Building a super-object meanwhile leaves these plans usable.
    std::mt19937 rng(4);
    std::vector<TObjKontur> contours(3);
    for (auto& c : contours)
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) c.Pixels.push_back(pixel{x, y, Shape(x - 4, y - 4) + rng() % 5, 0, 0});
    // A non-empty result shows the super-object was really built, not skipped, before the fit goes
    // on with the older plans.
    ASSERT_FALSE(IrregularFitting::pCreateSuperObject(contours, 0, "", true, "").Pixels.empty());

    // The guess is (110, 209), so the fit has to find a shift of 0.3 in x and -0.7 in y.
    const FitRun r = Fit(g, s, 1000, 5, 0, 0);
    ASSERT_EQ(r.out.size(), 1u);
    EXPECT_NEAR(r.out[0].X, 110.3, 0.02);
    EXPECT_NEAR(r.out[0].Y, 208.3, 0.02);
    EXPECT_NEAR(r.out[0].A, 2.5, 0.025);
    EXPECT_GT(r.stats.TerminationType, 0);
    // The RMS should equal the noise sigma of 1. Over 441 pixels it scatters by about 1 / sqrt(2 *
    // 441) = 0.03, well inside the tolerance.
    EXPECT_NEAR(r.stats.RMS, 1.0, 0.2);
    EXPECT_EQ(r.model.size(), s.window.size());
    EXPECT_EQ(r.residual.size(), s.window.size());

    // The conversion copies the fit without rounding, hence the exact comparisons. The fitted
    // amplitude goes into both A and Apre.
    const VihodExt res = NeighOutIFNM_To_Res_Sav(r.out[0], r.stats, s.object, 21, 1000, 1.0, bcOk);
    EXPECT_EQ(res.Model, prTriangle);
    EXPECT_EQ(res.X, r.out[0].X);
    EXPECT_EQ(res.A, r.out[0].A);
    EXPECT_EQ(res.Apre, r.out[0].A);
    EXPECT_EQ(res.rms, r.stats.RMS);
    EXPECT_EQ(res.Termination, r.stats.TerminationType);
    EXPECT_EQ(res.PixelCount, int32_t(s.window.size()));
}

TEST(IrregularNumericalFit, FractionalStartAndBorderTwo) {
    const Scene s = MakeScene(110.3, 208.3, 2.5, 1000, 0.0, 1);
    Grid g(32, 32, 15, 15);
    g.Transform();
    const FitRun base = Fit(g, s, 1000, 5, 0, 0);
    // Only the fractional part of the start position is taken off the result, and it keeps its
    // sign: 10.75 gives -0.75 and -10.75 gives +0.75. Rounding down instead would give -0.25 for
    // the second.
    const struct {
        double x0, y0, dx, dy;
    } cases[] = {{10.75, 0, -0.75, 0}, {-10.75, 0, 0.75, 0}, {0, 3.25, 0, -0.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << ", " << c.y0);
        const FitRun r = Fit(g, s, 1000, 5, c.x0, c.y0);
        EXPECT_NEAR(r.out[0].X, base.out[0].X + c.dx, 1e-9);
        EXPECT_NEAR(r.out[0].Y, base.out[0].Y + c.dy, 1e-9);
    }

    // Border 2: the shifts are held at their start, so the positions are the guesses.
    int32_t W = 0, H = 0;
    // The same size rule gives 1 + 21 + 2 * 2 = 26, so the reference point is 12 and the
    // template's reach of 7 still fits.
    pCalcSizeArrayNumericallyModel({s.object}, TemplatePixels(), 2, W, H);
    Grid g2(W, H, W / 2 - 1, H / 2 - 1);
    g2.Transform();
    const FitRun r = Fit(g2, s, 1000, 2, 0, 0);
    EXPECT_DOUBLE_EQ(r.out[0].X, 110);
    EXPECT_DOUBLE_EQ(r.out[0].Y, 209);
    // The amplitude is still fitted while the shifts are held, so the optimiser must report a
    // normal end.
    EXPECT_GT(r.stats.TerminationType, 0);
}

TEST(IrregularNumericalFit, NothingToFit) {
    const Scene s = MakeScene(110.3, 208.3, 2.5, 1000, 0.0, 1);
    Grid g(32, 32, 15, 15);
    g.Transform();
    TerrAndRep stats;
    // A non-zero value set beforehand, so that the 0 expected below proves the call resets it.
    stats.TerminationType = 7;
    std::vector<pixel> model, residual;
    const auto none = CalcIrregularFittingNumericallyAnomalPixel(
        s.window, 1000, {}, TemplatePixels(), 0, 0, 5, stats, 100, g.forward, g.backward, g.W,
        g.H, g.cx, g.cy, g.spectrum, g.model, g.work, g.i1, g.i2, g.i3, 0, 0, 0, model, residual,
        {}, "", 3, 10, 3.0, 10);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(stats.TerminationType, 0);

    // All object pixels below the background: the start amplitude is negative.
    Scene dark = s;
    // Only the object's pixels change; the window still holds the bright shape. The start
    // amplitude is therefore (900 - 1000) / 108.8, about -0.92, and it comes back with the guessed
    // position because no fit runs.
    for (auto& p : dark.object.Pixels) p.A = 900;
    const FitRun r = Fit(g, dark, 1000, 5, 0, 0);
    ASSERT_EQ(r.out.size(), 1u);
    EXPECT_EQ(r.stats.TerminationType, 0);
    EXPECT_DOUBLE_EQ(r.out[0].X, 110);
    EXPECT_DOUBLE_EQ(r.out[0].Y, 209);
    EXPECT_DOUBLE_EQ(r.out[0].A, -100 / searchMaxVal(TemplatePixels()));
}

TEST(IrregularNumericalFit, StartValuesBoundsAndScales) {
    std::vector<TFittObject> objects(2);
    objects[0].Pixels = {{0, 0, 5, 0, 0}, {1, 0, 20, 0, 0}};
    objects[0].Xw = 12;
    objects[0].Yw = 10;
    objects[1].Pixels = {{0, 0, 0, 0, 0}};
    objects[1].Xw = 7.5;
    objects[1].Yw = 3;
    const std::vector<pixel> tmpl = {{0, 0, 10, 0, 0}};
    const auto start = make_init_params_IFNM(objects, tmpl, 10, 10);
    // Per object: brightest pixel over the template's maximum, then the guess minus the reference
    // point. The first gives 20 / 10 = 2, 12 - 10 = 2 and 10 - 10 = 0; the second 0 / 10 = 0, 7.5
    // - 10 = -2.5 and 3 - 10 = -7.
    EXPECT_EQ(start, (std::vector<double>{2, 2, 0, 0, -2.5, -7}));
    std::vector<double> lo, hi, sc;
    make_init_boundary_IFNM(start, 2, 0.01, 30, 3, 3, lo, hi);
    // Amplitude bounds are factors of the start value, 0.01 * 2 = 0.02 and 30 * 2 = 60, while
    // shifts may move 3 either way. A start amplitude of 0 makes both its bounds 0 and so holds it
    // there.
    EXPECT_EQ(lo, (std::vector<double>{0.02, -1, -3, 0, -5.5, -10}));
    EXPECT_EQ(hi, (std::vector<double>{60, 5, 3, 0, 0.5, -4}));
    make_scale_IFNM(start, 2, sc);
    // An amplitude is scaled by its start value, but one that starts at 0 gets 1, since ALGLIB
    // does not accept a zero scale. Shifts have scale 1.
    EXPECT_EQ(sc, (std::vector<double>{2, 1, 1, 1, 1, 1}));
    // Without objects the start vector still has the three zeros of one object and is not empty.
    EXPECT_EQ(make_init_params_IFNM({}, tmpl, 0, 0), (std::vector<double>{0, 0, 0}));
}

}  // namespace
