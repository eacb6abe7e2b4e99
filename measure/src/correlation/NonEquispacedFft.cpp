#include "measure/correlation/NonEquispacedFft.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "FftwBuffers.h"

namespace vastrelMath {

namespace {

constexpr double kPi = 3.141592653589793;

// Kaiser-Bessel window of one axis with n grid cells and half-width m (in cells), shape
// parameter b = pi (2 - 1/oversampling).
struct Window {
    int N = 0;
    int64_t n = 0;
    int m = 0;
    double b = 0;

    // The window at t cells from a node, |t| <= m.
    double At(double t) const {
        const double s2 = double(m) * m - t * t;
        if (s2 <= 0) return b / kPi;
        const double s = std::sqrt(s2);
        return std::sinh(b * s) / (kPi * s);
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

// Cells of one axis a node reaches, their grid indices and window values.
struct Reach {
    std::vector<int64_t> cell;
    std::vector<double> value;

    void Fill(const Window& w, double x) {
        cell.clear();
        value.clear();
        const double u = double(w.n) * (x - std::floor(x));
        const int64_t first = static_cast<int64_t>(std::ceil(u - w.m));
        const int64_t last = static_cast<int64_t>(std::floor(u + w.m));
        for (int64_t l = first; l <= last; ++l) {
            cell.push_back(Wrap(l, w.n));
            value.push_back(w.At(u - double(l)));
        }
    }
};

}  // namespace

bool TNfftOptions::IsValid(std::string* why) const {
    if (oversampling < 2 || oversampling > 16) {
        if (why) *why = "oversampling outside 2 .. 16";
        return false;
    }
    if (cutoff < 1 || cutoff > 16) {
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

    // Each node: the window-weighted sum of the transformed grid around it.
    Reach reach0, reach1;
    for (std::size_t j = 0; j < M; ++j) {
        reach0.Fill(w0, x[2 * j]);
        reach1.Fill(w1, x[2 * j + 1]);
        double re = 0.0, im = 0.0;
        for (std::size_t a = 0; a < reach0.cell.size(); ++a) {
            const fftw_complex* row = transformed.p + reach0.cell[a] * w1.n;
            double rowRe = 0.0, rowIm = 0.0;
            for (std::size_t b = 0; b < reach1.cell.size(); ++b) {
                rowRe += row[reach1.cell[b]][0] * reach1.value[b];
                rowIm += row[reach1.cell[b]][1] * reach1.value[b];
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
