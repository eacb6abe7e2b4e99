#include "measure/correlation/NonEquispacedFft.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "FftwBuffers.h"

namespace vastrelMath {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kMaxCutoff = 16;

// Kaiser-Bessel window of one axis with n grid cells and half-width m (in cells), shape
// parameter b = pi (2 - 1/oversampling).
struct Window {
    int N = 0;
    int64_t n = 0;
    int m = 0;
    double b = 0;

    // The window at t cells from a node, |t| <= m: sinh(b s) / (pi s), s = sqrt(m^2 - t^2),
    // with one exponential (its cancellation for small b s costs nothing next to the peak).
    double At(double t) const {
        const double s2 = double(m) * m - t * t;
        const double bs = s2 > 0 ? b * std::sqrt(s2) : 0.0;
        if (bs < 1e-4) return b / kPi * (1.0 + bs * bs / 6.0);
        const double e = std::exp(bs);
        return (e - 1.0 / e) * b / (2.0 * kPi * bs);
    }
    // n times the window's Fourier transform at frequency k (|k| <= N/2): the factor every
    // coefficient is divided by before gridding.
    double Hat(int64_t k) const {
        const double w = 2.0 * kPi * double(k) / double(n);
        return std::cyl_bessel_i(0.0, m * std::sqrt(b * b - w * w));
    }
};

Window MakeWindow(int N, const TNfftOptions& options) {
    Window w;
    w.N = N;
    w.n = int64_t(options.oversampling) * N;
    w.m = options.cutoff;
    w.b = kPi * (2.0 - 1.0 / options.oversampling);
    return w;
}

int64_t Wrap(int64_t v, int64_t n) {
    const int64_t r = v % n;
    return r < 0 ? r + n : r;
}

// Cells of one axis a node reaches: the first one's index on the padded grid (below) and the
// window values of it and the ones after it.
struct Reach {
    int64_t first = 0;
    int count = 0;
    double value[2 * kMaxCutoff + 1] = {};

    void Fill(const Window& w, double x) {
        const double u = double(w.n) * (x - std::floor(x));
        const int64_t lo = static_cast<int64_t>(std::ceil(u - w.m));
        const int64_t hi = static_cast<int64_t>(std::floor(u + w.m));
        first = lo + w.m;
        count = static_cast<int>(hi - lo + 1);
        for (int i = 0; i < count; ++i) value[i] = w.At(u - double(lo + i));
    }
};

}  // namespace

bool TNfftOptions::IsValid(std::string* why) const {
    if (oversampling < 2 || oversampling > 16) {
        if (why) *why = "oversampling outside 2 .. 16";
        return false;
    }
    if (cutoff < 1 || cutoff > kMaxCutoff) {
        if (why) *why = "window cut-off outside 1 .. 16";
        return false;
    }
    return true;
}

void NfftTrafo(const fftw_complex* fhat, int N0, int N1, const double* x, std::size_t M,
               const TNfftOptions& options, fftw_complex* f, TNfftSummary& summary) {
    summary = TNfftSummary{};
    std::string why;
    if (!options.IsValid(&why)) {
        summary.state = TNfftSummary::State::BadInput;
        summary.message = why;
        return;
    }
    if (N0 < 1 || N1 < 1) {
        summary.state = TNfftSummary::State::BadInput;
        summary.message = "no coefficients";
        return;
    }
    const Window w0 = MakeWindow(N0, options);
    const Window w1 = MakeWindow(N1, options);

    // Coefficients divided by the window's transform, on the oversampled grid.
    std::vector<double> hat0(static_cast<std::size_t>(N0)), hat1(static_cast<std::size_t>(N1));
    for (int i = 0; i < N0; ++i) hat0[i] = w0.Hat(i - N0 / 2);
    for (int i = 0; i < N1; ++i) hat1[i] = w1.Hat(i - N1 / 2);
    const std::size_t cells = std::size_t(w0.n) * std::size_t(w1.n);
    fftwbuf::Complex grid(cells), transformed(cells);
    for (std::size_t i = 0; i < cells; ++i) grid.p[i][0] = grid.p[i][1] = 0.0;
    for (int i0 = 0; i0 < N0; ++i0) {
        const int64_t r = Wrap(i0 - N0 / 2, w0.n);
        for (int i1 = 0; i1 < N1; ++i1) {
            const int64_t c = Wrap(i1 - N1 / 2, w1.n);
            const double d = hat0[i0] * hat1[i1];
            const fftw_complex& a = fhat[int64_t(i0) * N1 + i1];
            grid.p[r * w1.n + c][0] = a[0] / d;
            grid.p[r * w1.n + c][1] = a[1] / d;
        }
    }
    {
        fftwbuf::Plan plan(fftw_plan_dft_2d(static_cast<int>(w0.n), static_cast<int>(w1.n), grid.p,
                                            transformed.p, FFTW_FORWARD, FFTW_ESTIMATE));
        fftw_execute(plan.p);
    }

    // The transformed grid repeated periodically by m + 1 cells beyond every side, so that
    // every node's cells are consecutive: grid cell l sits at padded cell l + m.
    const int64_t m = options.cutoff;
    const int64_t rows = w0.n + 2 * m + 1, cols = w1.n + 2 * m + 1;
    fftwbuf::Complex padded(std::size_t(rows) * std::size_t(cols));
    for (int64_t r = 0; r < rows; ++r) {
        const fftw_complex* from = transformed.p + Wrap(r - m, w0.n) * w1.n;
        fftw_complex* to = padded.p + r * cols;
        for (int64_t c = 0; c < cols; ++c) {
            const int64_t k = Wrap(c - m, w1.n);
            to[c][0] = from[k][0];
            to[c][1] = from[k][1];
        }
    }

    // Each node: the window-weighted sum of the transformed grid around it.
    Reach reach0, reach1;
    for (std::size_t j = 0; j < M; ++j) {
        reach0.Fill(w0, x[2 * j]);
        reach1.Fill(w1, x[2 * j + 1]);
        double re = 0.0, im = 0.0;
        for (int a = 0; a < reach0.count; ++a) {
            const fftw_complex* row = padded.p + (reach0.first + a) * cols + reach1.first;
            double rowRe = 0.0, rowIm = 0.0;
            for (int b = 0; b < reach1.count; ++b) {
                rowRe += row[b][0] * reach1.value[b];
                rowIm += row[b][1] * reach1.value[b];
            }
            re += rowRe * reach0.value[a];
            im += rowIm * reach0.value[a];
        }
        f[j][0] = re;
        f[j][1] = im;
    }
    summary.state = TNfftSummary::State::Done;
    summary.message = "done";
}

void NfftTrafoDirect(const fftw_complex* fhat, int N0, int N1, const double* x, std::size_t M,
                     fftw_complex* f) {
    if (N0 < 1 || N1 < 1) return;
    std::vector<std::complex<double>> e0(static_cast<std::size_t>(N0)), e1(static_cast<std::size_t>(N1));
    for (std::size_t j = 0; j < M; ++j) {
        for (int i = 0; i < N0; ++i) e0[i] = std::polar(1.0, -2.0 * kPi * (i - N0 / 2) * x[2 * j]);
        for (int i = 0; i < N1; ++i) e1[i] = std::polar(1.0, -2.0 * kPi * (i - N1 / 2) * x[2 * j + 1]);
        std::complex<double> s = 0.0;
        for (int i0 = 0; i0 < N0; ++i0) {
            std::complex<double> row = 0.0;
            const fftw_complex* a = fhat + int64_t(i0) * N1;
            for (int i1 = 0; i1 < N1; ++i1) row += std::complex<double>(a[i1][0], a[i1][1]) * e1[i1];
            s += row * e0[i0];
        }
        f[j][0] = s.real();
        f[j][1] = s.imag();
    }
}

}  // namespace vastrelMath
