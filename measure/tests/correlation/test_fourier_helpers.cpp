// Gaussian PSF, sinc, phase ramps, shifts through the spectrum, transfer functions and the
// streak model, checked against direct sums.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "measure/correlation/ComplexArray.h"
#include "measure/correlation/FourierHelpers.h"

namespace {

constexpr double kPi = 3.141592653589793;
using cd = std::complex<double>;

// Memory from fftw_malloc has to go back through fftw_free, so the unique_ptr needs its own
// deleter.
struct FftwFree {
    void operator()(fftw_complex* p) const { fftw_free(p); }
};
using CArray = std::unique_ptr<fftw_complex, FftwFree>;

// NaN in both parts marks cells not yet written. A comparison with NaN fails, so an output cell
// that the tested function leaves out fails its check instead of passing by chance.
CArray Make(size_t n) {
    auto* p = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
    for (size_t i = 0; i < n; ++i) p[i][0] = p[i][1] = std::numeric_limits<double>::quiet_NaN();
    return CArray(p);
}

// The fixed seed repeats the same image on each run; the imaginary part is 0 as for real data.
CArray RandomReal(size_t n, unsigned seed) {
    CArray a = Make(n);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(0.0, 10.0);
    for (size_t i = 0; i < n; ++i) {
        a.get()[i][0] = d(gen);
        a.get()[i][1] = 0.0;
    }
    return a;
}

cd At(const fftw_complex* a, size_t k) { return cd(a[k][0], a[k][1]); }

// Direct two-dimensional DFT, sign -1 forward, +1 backward (unnormalised).
std::vector<cd> Dft(const std::vector<cd>& in, int R, int C, int sign) {
    // Cells are row-major, k = r * C + c. The quadruple sum does not depend on FFTW, but its cost
    // grows with the square of the cell count, so it suits tiny grids.
    std::vector<cd> out(size_t(R) * C);
    for (int kr = 0; kr < R; ++kr)
        for (int kc = 0; kc < C; ++kc) {
            cd s = 0;
            for (int r = 0; r < R; ++r)
                for (int c = 0; c < C; ++c)
                    s += in[size_t(r) * C + c] *
                         std::polar(1.0, sign * 2 * kPi * (double(kr) * r / R + double(kc) * c / C));
            out[size_t(kr) * C + kc] = s;
        }
    return out;
}

// Shift by (dx, dy) computed directly: DFT, ramp with signed frequencies (halves N/2),
// inverse DFT.
std::vector<cd> DirectShift(const fftw_complex* img, int R, int C, double dx, double dy) {
    std::vector<cd> in(size_t(R) * C);
    for (size_t k = 0; k < in.size(); ++k) in[k] = At(img, k);
    std::vector<cd> spectrum = Dft(in, R, C, -1);
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            // Index N/2 keeps its positive sign: 4 rows give 0, 1, 2, -1 and 5 columns give 0, 1,
            // 2, -2, -1. At a fractional shift the unpaired row 2 leaves an imaginary part, so the
            // shift test compares the real part alone.
            const double fr = r <= R / 2 ? r : r - R;
            const double fc = c <= C / 2 ? c : c - C;
            // The minus sign moves the content towards larger columns and rows for positive dx and
            // dy.
            spectrum[size_t(r) * C + c] *= std::polar(1.0, -2 * kPi * (fc * dx / C + fr * dy / R));
        }
    std::vector<cd> out = Dft(spectrum, R, C, +1);
    // Forward and backward sums together scale by R * C, which is divided out here.
    for (auto& v : out) v /= double(R) * C;
    return out;
}

// The samples are values of the continuous density 1 / (2 pi sigma^2) * exp(-d^2 / (2 sigma^2));
// they are not rescaled to sum to 1 over the grid.
TEST(GaussPsf, SamplesCarryTheContinuousNormalisation) {
    CArray p = Make(25);
    calcPSF(1.0, 5, 5, p.get());
    const double peak = 1.0 / (2 * kPi);
    EXPECT_DOUBLE_EQ(p.get()[2 * 5 + 2][0], peak);
    // Direct neighbours have d^2 = 1, hence exp(-0.5); the corner below has d^2 = 4 + 4 = 8, hence
    // exp(-4).
    for (int k : {1 * 5 + 2, 3 * 5 + 2, 2 * 5 + 1, 2 * 5 + 3})
        EXPECT_DOUBLE_EQ(p.get()[k][0], std::exp(-0.5) * peak);
    EXPECT_DOUBLE_EQ(p.get()[0][0], std::exp(-4.0) * peak);
    for (int k = 0; k < 25; ++k) EXPECT_EQ(p.get()[k][1], 0.0);

    // An even grid centres on element (2, 2), not between cells.
    CArray q = Make(16);
    calcPSF(1.0, 4, 4, q.get());
    EXPECT_DOUBLE_EQ(q.get()[2 * 4 + 2][0], peak);
    // Element (1, 1) lies one step off in both axes, d^2 = 2, which gives exp(-1).
    EXPECT_DOUBLE_EQ(q.get()[1 * 4 + 1][0], std::exp(-1.0) * peak);

    // Rectangular grid: columns first; the variance form agrees with the sigma form.
    const double sigma = 1.7;
    CArray a = Make(6 * 7), b = Make(6 * 7);
    // 7 columns and 6 rows both halve to 3 in integer division, so the centre is (3, 3).
    calcPSF(sigma, 7, 6, a.get());
    calcPSFSQRsigma(sigma * sigma, 7, 6, b.get());
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c) {
            EXPECT_DOUBLE_EQ(a.get()[r * 7 + c][0], calc2DGaus(c, r, sigma, 3, 3));
            // Squaring sigma outside the function can round differently, so the two forms are
            // compared with a tolerance.
            EXPECT_NEAR(b.get()[r * 7 + c][0], a.get()[r * 7 + c][0], 1e-16);
            EXPECT_NEAR(calc2DGausSQRsigma(c, r, sigma * sigma, 3, 3), a.get()[r * 7 + c][0], 1e-16);
        }
}

TEST(Sinc, ValuesAtZeroIntegersAndHalf) {
    EXPECT_EQ(sinc(0.0), 1.0);
    // Pi is not exact in double, so sin(pi * x) at whole x leaves a residue near 1e-16 and the
    // zero needs a tolerance. At x = 0 the quotient would be 0 / 0, so the exact 1 above needs its
    // own case.
    EXPECT_NEAR(sinc(1.0), 0.0, 1e-16);
    EXPECT_NEAR(sinc(-2.0), 0.0, 1e-16);
    EXPECT_DOUBLE_EQ(sinc(0.5), 2.0 / kPi);
    EXPECT_DOUBLE_EQ(sinc(-0.5), 2.0 / kPi);
}

// Frequency of every column, read back from the phase of a ramp of dx on ones
// (dx small enough that every phase stays inside (-pi, pi)).
std::vector<int> ColumnFrequencies(int C, int halfC, double dx = 0.5) {
    CArray ones = Make(C), out = Make(C);
    // A spectrum of ones leaves the bare ramp in the output, and one row with dy = 0 keeps the row
    // term out of it.
    initializationComplexArrayOnes(ones.get(), 1, C);
    const double dy = 0.0;
    const int halfR = 0, R = 1;
    addingPhaseToImageSpectrum(ones.get(), dx, dy, halfC, halfR, R, C, out.get());
    std::vector<int> f;
    for (int c = 0; c < C; ++c) {
        const double phi = std::arg(At(out.get(), c));
        // Inverts phi = -2 pi f dx / C. For C = 5, dx = 0.5 and f = 2 the phase is -0.4 pi and the
        // formula returns 2; lround removes the rounding error.
        f.push_back(int(std::lround(-phi * C / (2 * kPi * dx))));
    }
    return f;
}

TEST(PhaseRamp, SignedFrequenciesAndScale) {
    // The frequency equals the column index up to and including the half index passed in; beyond
    // it C is subtracted.
    EXPECT_EQ(ColumnFrequencies(5, 2), (std::vector<int>{0, 1, 2, -2, -1}));
    EXPECT_EQ(ColumnFrequencies(4, 2), (std::vector<int>{0, 1, 2, -1}));
    // A negative half index makes every index negative.
    EXPECT_EQ(ColumnFrequencies(3, -1, 0.25), (std::vector<int>{-3, -2, -1}));

    // The value form computes the halves itself; zero shift copies the spectrum.
    const int R = 3, C = 4;
    CArray s = RandomReal(12, 5), o = Make(12);
    // An imaginary part that grows with k makes the checks below cover the full complex product.
    for (int k = 0; k < 12; ++k) s.get()[k][1] = 0.25 * k;
    // A phase of 0 multiplies by exactly 1, so the copy can be compared without a tolerance.
    addingPhaseToImageSpectrum(s.get(), 0.0, 0.0, R, C, o.get());
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(o.get()[k][0], s.get()[k][0]);
        EXPECT_EQ(o.get()[k][1], s.get()[k][1]);
    }

    // Scaled form (columns before rows) equals scale times the plain ramp.
    CArray plain = Make(12), scaled = Make(12);
    addingPhaseToImageSpectrum(s.get(), 0.3, -1.2, R, C, plain.get());
    const double scale = -2.5, dx = 0.3, dy = -1.2;
    const int hc = C / 2, hr = R / 2;
    // The input is multiplied by the ramp and the scale and no transform takes place, so it must
    // already be a spectrum.
    shiftImageFractionalPixel(s.get(), scale, dx, dy, hc, hr, C, R, scaled.get());
    for (int k = 0; k < 12; ++k) {
        EXPECT_NEAR(scaled.get()[k][0], scale * plain.get()[k][0], 1e-12);
        EXPECT_NEAR(scaled.get()[k][1], scale * plain.get()[k][1], 1e-12);
    }
    // Row frequencies: element (1, 0) of a 3-row grid turns by -2 pi dy / 3.
    const cd want = At(s.get(), 4) * std::polar(1.0, -2 * kPi * (dy / R));
    // Element 4 is row 1, column 0 of a 4-column grid: the column frequency is 0 and the dy term
    // alone remains, a turn of +0.8 pi for dy = -1.2.
    EXPECT_NEAR(plain.get()[4][0], want.real(), 1e-12);
    EXPECT_NEAR(plain.get()[4][1], want.imag(), 1e-12);
}

TEST(SpatialShift, WholeAndFractionalShiftsAgreeWithDirectDft) {
    const int R = 4, C = 5;
    CArray img = RandomReal(20, 9), out = Make(20);
    // One column to the right, circularly.
    shifftImage(img.get(), 1.0, 0.0, R, C, out.get());
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            EXPECT_NEAR(out.get()[r * C + (c + 1) % C][0], img.get()[r * C + c][0], 1e-12);
            // The imaginary part has to be exactly 0, so shifftImage must clear it; an inverse
            // transform alone would leave rounding residue.
            EXPECT_EQ(out.get()[r * C + (c + 1) % C][1], 0.0);
        }
    // Two rows down.
    shifftImage(img.get(), 0.0, 2.0, R, C, out.get());
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c)
            EXPECT_NEAR(out.get()[((r + 2) % R) * C + c][0], img.get()[r * C + c][0], 1e-12);

    struct Case {
        double dx, dy;
    };
    // Fractional and negative shifts, with opposite signs on the two axes, so that a sign or axis
    // error shows against the direct sum.
    for (const Case cs : {Case{0.3, -1.7}, Case{-2.25, 0.5}}) {
        const auto want = DirectShift(img.get(), R, C, cs.dx, cs.dy);
        shifftImage(img.get(), cs.dx, cs.dy, R, C, out.get());
        for (int k = 0; k < 20; ++k) {
            EXPECT_NEAR(out.get()[k][0], want[k].real(), 1e-11);
            EXPECT_EQ(out.get()[k][1], 0.0);
        }
        // Plans handed over are used and destroyed; the output may be the image itself.
        CArray copy = Make(20);
        for (int k = 0; k < 20; ++k) {
            copy.get()[k][0] = img.get()[k][0];
            copy.get()[k][1] = 0.0;
        }
        fftw_plan fwd = nullptr, bwd = nullptr;
        // The pair is planned anew for each case because the call below consumes it. Columns come
        // before rows here, the reverse of shifftImage.
        ASSERT_EQ(setPlanForwardBackward(C, R, fwd, bwd).code, 0);
        shifftImage(copy.get(), cs.dx, cs.dy, R, C, fwd, bwd, copy.get());
        // The handles are set to null in the caller's variables, so the test has nothing left to
        // destroy.
        EXPECT_EQ(fwd, nullptr);
        EXPECT_EQ(bwd, nullptr);
        for (int k = 0; k < 20; ++k) EXPECT_NEAR(copy.get()[k][0], want[k].real(), 1e-11);
    }
}

TEST(TransferFunction, CentredDeltaGivesOnesAndPsfMatchesDirectDft) {
    const int R = 6, C = 5;
    fftw_plan fwd = nullptr, bwd = nullptr;
    ASSERT_EQ(setPlanForwardBackward(C, R, fwd, bwd).code, 0);
    CArray delta = Make(30), otf = Make(30);
    initializationComplexArray(delta.get(), R, C);
    // The centre is element (3, 2) of the 6 x 5 grid, from the same integer halves that calcPSF
    // uses. Moved to the origin, a unit impulse has a transform of 1 at every frequency.
    delta.get()[(R / 2) * C + C / 2][0] = 1.0;
    psf2otf(delta.get(), C, R, fwd, otf.get());
    for (int k = 0; k < 30; ++k) {
        EXPECT_NEAR(otf.get()[k][0], 1.0, 1e-12);
        EXPECT_NEAR(otf.get()[k][1], 0.0, 1e-12);
    }
    // A given centre.
    initializationComplexArray(delta.get(), R, C);
    delta.get()[1 * C + 4][0] = 1.0;
    // The centre is passed as column 4, row 1, in that order, matching the impulse set at element
    // 1 * C + 4.
    psf2otf(delta.get(), 4, 1, C, R, fwd, otf.get());
    for (int k = 0; k < 30; ++k) EXPECT_NEAR(std::abs(At(otf.get(), k) - cd(1.0, 0.0)), 0.0, 1e-12);

    // A Gaussian PSF: the DFT of the PSF with its centre moved circularly to (0, 0).
    CArray psf = Make(30);
    calcPSF(0.9, C, R, psf.get());
    psf2otf(psf.get(), C, R, fwd, otf.get());
    // In C++ % keeps the sign of the dividend, so the size is added before the second %. Row 0 of
    // 6 gives -3 and ends at row 3, while row 3 ends at 0.
    std::vector<cd> moved(30);
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c)
            moved[size_t(((r - R / 2) % R + R) % R) * C + ((c - C / 2) % C + C) % C] =
                At(psf.get(), size_t(r) * C + c);
    const auto want = Dft(moved, R, C, -1);
    for (int k = 0; k < 30; ++k) EXPECT_NEAR(std::abs(At(otf.get(), k) - want[k]), 0.0, 1e-12);
    // The forward plan stays the caller's.
    fftw_destroy_plan(fwd);
    // Unlike shifftImage with plans, psf2otf has run three times on one plan, so both plans are
    // still valid and are destroyed here.
    fftw_destroy_plan(bwd);
}

TEST(StreakModel, PointSegmentAndAxisDependence) {
    const int R = 6, C = 8;
    CArray m = Make(48);
    // No length, no blur: a point of amplitude A at (x0, y0).
    const double x0 = 2.0, y0 = 1.0, L0 = 0.0, th = 30.0, s0 = 0.0, A = 3.5;
    calcSpectrModelFitting(x0, y0, L0, th, s0, A, C, R, m.get());
    // The zero-frequency element is the sum over the image, so A is the total signal of the streak
    // and not its peak value.
    EXPECT_NEAR(m.get()[0][0], A, 1e-15);
    EXPECT_NEAR(m.get()[0][1], 0.0, 1e-15);
    std::vector<cd> spectrum(48);
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            // Frequencies in cycles per pixel, signed with N/2 positive as in the phase ramp.
            const double u = double(j <= C / 2 ? j : j - C) / C;
            const double v = double(i <= R / 2 ? i : i - R) / R;
            const cd want = A * std::polar(1.0, -2 * kPi * (u * x0 + v * y0));
            EXPECT_NEAR(std::abs(At(m.get(), size_t(i) * C + j) - want), 0.0, 1e-12);
            spectrum[size_t(i) * C + j] = At(m.get(), size_t(i) * C + j);
        }
    // Back in the image the whole amplitude must sit in one cell, column 2 and row 1, element 10.
    // This needs a whole-pixel position, as a fractional one would spread over the grid.
    auto img = Dft(spectrum, R, C, +1);
    for (int k = 0; k < 48; ++k) {
        const double want = k == 1 * C + 2 ? A : 0.0;
        EXPECT_NEAR(img[k].real() / (R * C), want, 1e-12) << k;
    }

    // Angle 0: the segment factor depends on the column frequency only.
    const double L = 3.0, zero = 0.0, sig = 0.0, zx = 0.0;
    calcSpectrModelFitting(zx, zx, L, zero, sig, A, C, R, m.get());
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            const double u = double(j <= C / 2 ? j : j - C) / C;
            // A streak along the columns, centred on the origin, has a real spectrum. For j = 1
            // the argument is 3 / 8, and the row i does not enter.
            EXPECT_NEAR(m.get()[i * C + j][0], A * sinc(L * u), 1e-12);
            EXPECT_NEAR(m.get()[i * C + j][1], 0.0, 1e-12);
        }

    // Blur alone: a Gaussian in frequency.
    const double sigma = 1.2;
    calcSpectrModelFitting(zx, zx, zero, zero, sigma, A, C, R, m.get());
    // Element (2, 1) has u = 1/8 and v = 2/6, so the two axes contribute different amounts to the
    // exponent.
    const double u = 1.0 / C, v = 2.0 / R;
    const double g = std::exp(-(std::pow(2 * kPi * sigma * v, 2) + std::pow(2 * kPi * sigma * u, 2)) / 2);
    EXPECT_NEAR(m.get()[2 * C + 1][0], A * g, 1e-12);
}

TEST(StreakModel, DerivativeSpectraMatchNumericalDerivatives) {
    const int R = 5, C = 6, hc = C / 2, hr = R / 2;
    // The central difference is off by an amount of the order of h^2 plus rounding of about 1e-16
    // / h, both far below the tolerance of 1e-6.
    const double x0 = 1.3, y0 = 2.1, L = 4.0, th = 25.0, sg = 0.8, A = 2.0, h = 1e-6;
    CArray base = Make(30), plus = Make(30), minus_ = Make(30), d = Make(30);
    calcSpectrModelFitting(x0, y0, L, th, sg, A, C, R, base.get());

    // The fitters pass s = -1: the ramp's derivative by the offset is -i 2 pi f / N.
    const double s = -1.0;
    struct Case {
        int mode;
        double dxp, dyp;
    };
    // Mode 1 is the derivative by x0 and mode 2 by y0. Column 3 of 6 sits on the half index, so
    // the model and the derivative must give it the same sign or they would disagree there.
    for (const Case cs : {Case{1, h, 0.0}, Case{2, 0.0, h}}) {
        const double xp = x0 + cs.dxp, yp = y0 + cs.dyp, xm = x0 - cs.dxp, ym = y0 - cs.dyp;
        calcSpectrModelFitting(xp, yp, L, th, sg, A, C, R, plus.get());
        calcSpectrModelFitting(xm, ym, L, th, sg, A, C, R, minus_.get());
        calcSpectrForJac_AXY(base.get(), s, hc, hr, R, C, cs.mode, d.get());
        for (int k = 0; k < 30; ++k) {
            const cd num = (At(plus.get(), k) - At(minus_.get(), k)) / (2 * h);
            EXPECT_NEAR(std::abs(At(d.get(), k) - num), 0.0, 1e-6) << cs.mode << " " << k;
        }
    }
    const double one = 1.0;
    // Mode 0 with a factor of 1 returns the spectrum unchanged, without a frequency factor.
    calcSpectrForJac_AXY(base.get(), one, hc, hr, R, C, 0, d.get());
    for (int k = 0; k < 30; ++k) EXPECT_EQ(At(d.get(), k), At(base.get(), k));
}

}  // namespace
