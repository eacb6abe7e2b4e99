/*
 * Shifts images by fractions of a pixel and builds Gaussian spots and model spectra for fitting,
 * all on FFTW complex arrays. A shift goes forward to the spectrum, multiplies it by a phase ramp
 * and comes back; psf2otf uses such a shift to bring a spot's centre to the origin before
 * transforming it. Arrays are stored row by row, with element (r, c) at r * C + c, and spectra
 * start at zero frequency with negative frequencies in the upper half. The order of C and R in the
 * parameter lists differs between functions, so check it at every call.
 */
#include "measure/correlation/FourierHelpers.h"

#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "measure/correlation/ComplexArray.h"

namespace {

constexpr double kPi = 3.141592653589793;

struct FftwFree {
    void operator()(fftw_complex* p) const { fftw_free(p); }
};
using Buffer = std::unique_ptr<fftw_complex, FftwFree>;

// Negative sizes count as 0 and at least one element is requested, so a null result means failure
// and is thrown. fftw_malloc gives the alignment that fftw_execute_dft expects when a plan runs on
// other arrays than it was made for.
Buffer Allocate(int R, int C) {
    const size_t n = static_cast<size_t>(R > 0 ? R : 0) * static_cast<size_t>(C > 0 ? C : 0);
    auto* p = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (n > 0 ? n : 1)));
    if (!p) throw std::bad_alloc();
    return Buffer(p);
}

// Destroys a plan pair on every way out.
struct PlanPair {
    // References, so the destructor also nulls the caller's own variables and no destroyed plan
    // stays reachable through them.
    fftw_plan& forward;
    fftw_plan& backward;
    ~PlanPair() {
        if (forward) fftw_destroy_plan(forward);
        if (backward) fftw_destroy_plan(backward);
        forward = nullptr;
        backward = nullptr;
    }
};

// Signed frequency of index k along N samples with half index h.
inline double Freq(int64_t k, int64_t h, int64_t N) { return static_cast<double>(k <= h ? k : k - N); }

// Multiplies a spectrum by scale and by exp(i phi), which moves the image by dx columns and dy
// rows, towards higher indexes when positive. For C = 8 and halfC = 4, index 4 is frequency 4 and
// index 5 is -3.
void Ramp(const fftw_complex* in, double scale, double dx, double dy, int64_t halfC, int64_t halfR,
          int64_t C, int64_t R, fftw_complex* out) {
    if (R <= 0 || C <= 0) return;
    for (int64_t r = 0; r < R; ++r) {
        const double fr = Freq(r, halfR, R);
        for (int64_t c = 0; c < C; ++c) {
            const double fc = Freq(c, halfC, C);
            const double phi = -2.0 * kPi * (fc * dx / static_cast<double>(C) + fr * dy / static_cast<double>(R));
            const double cs = std::cos(phi);
            const double sn = std::sin(phi);
            const int64_t k = r * C + c;
            // Both parts are read before either is written, so out may be the same array as in.
            const double re = in[k][0];
            const double im = in[k][1];
            out[k][0] = scale * (re * cs - im * sn);
            out[k][1] = scale * (re * sn + im * cs);
        }
    }
}

// Fills a spot centred on (R / 2, C / 2) with integer halves, so 5 columns have their centre at
// column 2. psf2otf without explicit centre relies on the same halves.
void Gauss(double twoVar, double norm, int C, int R, fftw_complex* output) {
    if (R <= 0 || C <= 0) return;
    const int64_t r0 = R / 2;
    const int64_t c0 = C / 2;
    for (int64_t r = 0; r < R; ++r) {
        for (int64_t c = 0; c < C; ++c) {
            // Squared distance in 64-bit integers, which large arrays would overflow in int.
            const int64_t d2 = (r - r0) * (r - r0) + (c - c0) * (c - c0);
            output[r * C + c][0] = std::exp(-static_cast<double>(d2) / twoVar) / norm;
            output[r * C + c][1] = 0.0;
        }
    }
}

// Shift through the spectrum with plans made by or handed to the caller.
void ShiftWith(const fftw_complex* image, double dx, double dy, int R, int C, fftw_plan forward,
               fftw_plan backward, fftw_complex* output) {
    // With a missing plan or an empty size the output is left as it was.
    if (R <= 0 || C <= 0 || !forward || !backward) return;
    Buffer spectrum = Allocate(R, C);
    Buffer ramped = Allocate(R, C);
    // An out-of-place complex transform leaves its input as it was.
    fftw_execute_dft(forward, const_cast<fftw_complex*>(image), spectrum.get());
    // FFTW does not normalise: forward followed by backward multiplies the image by R * C, which
    // this factor undoes.
    const double scale = 1.0 / (static_cast<double>(R) * static_cast<double>(C));
    Ramp(spectrum.get(), scale, dx, dy, C / 2, R / 2, C, R, ramped.get());
    fftw_execute_dft(backward, ramped.get(), output);
    setZeroIm(output, R, C);
}

}  // namespace

// Value at (x, y) of a Gaussian of unit volume centred on (x0, y0). Sigma must not be 0, as it
// divides.
double calc2DGaus(int x, int y, double sigma, int x0, int y0) {
    const int64_t dx = int64_t(x) - x0;
    const int64_t dy = int64_t(y) - y0;
    const double s2 = sigma * sigma;
    return std::exp(-static_cast<double>(dx * dx + dy * dy) / (2.0 * s2)) / (2.0 * kPi * s2);
}

// The same Gaussian given by its variance: v = 4 here equals sigma = 2 in calc2DGaus.
double calc2DGausSQRsigma(int x, int y, double v, int x0, int y0) {
    const int64_t dx = int64_t(x) - x0;
    const int64_t dy = int64_t(y) - y0;
    return std::exp(-static_cast<double>(dx * dx + dy * dy) / (2.0 * v)) / (2.0 * kPi * v);
}

void calcPSF(const double& sigma, int C, int R, fftw_complex* output) {
    const double s2 = sigma * sigma;
    Gauss(2.0 * s2, 2.0 * kPi * s2, C, R, output);
}

void calcPSFSQRsigma(const double& v, int C, int R, fftw_complex* output) {
    Gauss(2.0 * v, 2.0 * kPi * v, C, R, output);
}

double sinc(double x) {
    // The limit at 0, where the formula below would be 0 / 0.
    if (x == 0.0) return 1.0;
    return std::sin(kPi * x) / kPi / x;
}

// Applies the shift without normalisation, so the caller has to divide by R * C at some point
// after a backward transform.
void addingPhaseToImageSpectrum(const fftw_complex* spectrum, double dx, double dy, int R, int C,
                                fftw_complex* output) {
    Ramp(spectrum, 1.0, dx, dy, C / 2, R / 2, C, R, output);
}

void addingPhaseToImageSpectrum(const fftw_complex* spectrum, const double& dx, const double& dy,
                                const int& halfC, const int& halfR, const int& R, const int& C,
                                fftw_complex* output) {
    Ramp(spectrum, 1.0, dx, dy, halfC, halfR, C, R, output);
}

// Takes the normalising factor from the caller. Here C comes before R, while the
// addingPhaseToImageSpectrum overloads take R first; swapped arguments compile without a warning.
void shiftImageFractionalPixel(const fftw_complex* spectrum, const double& scale, const double& dx,
                               const double& dy, const int& halfC, const int& halfR, const int& C,
                               const int& R, fftw_complex* output) {
    Ramp(spectrum, scale, dx, dy, halfC, halfR, C, R, output);
}

// Makes its own plans for a single shift and destroys them on return, which is costly when
// repeated for many images of one size.
void shifftImage(const fftw_complex* image, double dx, double dy, int R, int C,
                 fftw_complex* output) {
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;
    const TFuncRes res = setPlanForwardBackward(C, R, forward, backward);
    // Thrown only for a non-empty size; with an empty one the call ends quietly in ShiftWith.
    if (res.code == 1000 && R > 0 && C > 0) throw std::bad_alloc();
    PlanPair guard{forward, backward};
    ShiftWith(image, dx, dy, R, C, forward, backward, output);
}

// Uses up the plans it is given: they are destroyed and set to null on return, even when an
// allocation throws. A caller must make new plans before the next call.
void shifftImage(const fftw_complex* image, double dx, double dy, int R, int C,
                 fftw_plan& forward, fftw_plan& backward, fftw_complex* output) {
    PlanPair guard{forward, backward};
    ShiftWith(image, dx, dy, R, C, forward, backward, output);
}

void psf2otf(const fftw_complex* psf, int C, int R, const fftw_plan& forward,
             fftw_complex* output) {
    psf2otf(psf, C / 2, R / 2, C, R, forward, output);
}

// Shifting by (-cx, -cy) wraps the spot's centre to element (0, 0), so that its position adds no
// phase to the resulting spectrum. The forward plan is only executed here and stays with the
// caller.
void psf2otf(const fftw_complex* psf, int cx, int cy, int C, int R, const fftw_plan& forward,
             fftw_complex* output) {
    if (R <= 0 || C <= 0) return;
    Buffer shifted = Allocate(R, C);
    shifftImage(psf, -static_cast<double>(cx), -static_cast<double>(cy), R, C, shifted.get());
    fftw_execute_dft(forward, shifted.get(), output);
}

// Writes directly the spectrum of a line segment of length L at angle theta in degrees, blurred by
// a Gaussian and centred on (x0, y0). No transform is run. At zero frequency the value is A, as
// both the sinc and the Gaussian factor are 1 there.
void calcSpectrModelFitting(const double& x0, const double& y0, const double& L,
                            const double& theta, const double& sigma, const double& A,
                            const int& C, const int& R, fftw_complex* output) {
    if (R <= 0 || C <= 0) return;
    const double t = theta / 180.0 * kPi;
    const double ls = L * std::sin(t);
    const double lc = L * std::cos(t);
    const double w = 2.0 * kPi * sigma;
    for (int64_t i = 0; i < R; ++i) {
        const double v = Freq(i, R / 2, R) / static_cast<double>(R);
        for (int64_t j = 0; j < C; ++j) {
            const double u = Freq(j, C / 2, C) / static_cast<double>(C);
            // The segment's transform depends on the frequency along its direction only; with L =
            // 0 this is 1 and a plain Gaussian spot remains.
            const double S = sinc(ls * v + lc * u);
            // Transform of a Gaussian of unit volume, exp(-2 pi^2 sigma^2 (u^2 + v^2)).
            const double G = std::exp(-((w * v) * (w * v) + (w * u) * (w * u)) / 2.0);
            const double phi = -2.0 * kPi * (u * x0 + v * y0);
            output[i * C + j][0] = A * S * G * std::cos(phi);
            output[i * C + j][1] = A * S * G * std::sin(phi);
        }
    }
}

// Builds one column of derivatives in the spectrum: mode 0 copies it scaled by s, mode 1
// differentiates along columns and mode 2 along rows. Another mode gives zeros.
void calcSpectrForJac_AXY(const fftw_complex* spectrum, const double& s, const int& halfC,
                          const int& halfR, const int& R, const int& C, const int& mode,
                          fftw_complex* output) {
    if (R <= 0 || C <= 0) return;
    for (int64_t r = 0; r < R; ++r) {
        const double fr = Freq(r, halfR, R);
        for (int64_t c = 0; c < C; ++c) {
            const int64_t k = r * C + c;
            const double re = spectrum[k][0] * s;
            const double im = spectrum[k][1] * s;
            double w = 0.0;
            switch (mode) {
                case 0:
                    output[k][0] = re;
                    output[k][1] = im;
                    // Continues the loop over columns, not the switch, and so skips the derivative
                    // step at the end.
                    continue;
                case 1: w = 2.0 * kPi * Freq(c, halfC, C) / static_cast<double>(C); break;
                case 2: w = 2.0 * kPi * fr / static_cast<double>(R); break;
                default:
                    output[k][0] = output[k][1] = 0.0;
                    continue;
            }
            // i w (re + i im) = -w im + i w re
            output[k][0] = -w * im;
            output[k][1] = w * re;
        }
    }
}
