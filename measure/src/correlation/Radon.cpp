/*
 * Computes Radon projections of a square image through the Fourier slice theorem. A grid function
 * places T lines of S frequency nodes through the origin, the non-equispaced FFT evaluates the
 * image spectrum at those nodes, and an inverse one-dimensional FFT turns each line into the
 * projection for its direction. Nodes, weights, spectrum values and projections all share the
 * layout direction * S + sample, so a change of order in one place must be made in all. The zero
 * frequency or zero offset sits at index S / 2 of each line.
 */
#include "measure/correlation/Radon.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "FftwBuffers.h"
#include "measure/correlation/NonEquispacedFft.h"
#include "vastrel/core/FuncRes.h"

namespace vastrelMath {

namespace {

constexpr double kPi = 3.141592653589793;
// Code given for sizes the transform cannot take.
constexpr int kBadSizes = 5;

// Sum of all the radial weights before division, for even S. With S = 4 and T = 1 the radii -2,
// -1, 0, 1 give 2 + 1 + 0.25 + 1 = 4.25, and the formula gives 4 + 0.25, so the final weights add
// up to 1.
double GridNormaliser(int T, int S) { return T * ((0.5 * S) * (0.5 * S) + 0.25); }

// Weight grows with the radius because polar nodes thin out away from the centre. The centre gets
// 0.25 in place of 0, or it would drop out altogether.
double RadialWeight(double r, double W) { return r == 0 ? 0.25 / W : std::fabs(r) / W; }

// Swaps the two halves of an even-length line in place.
void SwapHalves(fftw_complex* line, int S) {
    const int h = S / 2;
    for (int i = 0; i < h; ++i) {
        std::swap(line[i][0], line[i + h][0]);
        std::swap(line[i][1], line[i + h][1]);
    }
}

}  // namespace

// Angles are in degrees and both ends are included: 0 to 180 with T = 5 gives 0, 45, 90, 135 and
// 180. x needs room for 2 * T * S values and w for T * S; radius and angle may be null, otherwise
// they take T * S values each.
int polar_grid_mod2(int T, double thetaMin, double thetaMax, int S, double* x, double* w,
                    double* radius, double* angle) {
    // One direction needs no step; the division by T - 1 would make it NaN.
    const double step = (thetaMax == thetaMin || T == 1) ? 1.0 : (thetaMax - thetaMin) / (T - 1);
    const double W = GridNormaliser(T, S);
    for (int i = 0; i < T; ++i) {
        const double theta = thetaMin + i * step;
        const double c = std::cos(theta / 180.0 * kPi);
        const double s = std::sin(theta / 180.0 * kPi);
        for (int k = 0; k < S; ++k) {
            const double rho = k - S / 2;
            const int64_t j = int64_t(i) * S + k;
            // Dividing by S keeps the radius in [-0.5, 0.5) for even S, the frequency range of one
            // period.
            x[2 * j] = rho / S * c;
            x[2 * j + 1] = rho / S * s;
            w[j] = RadialWeight(rho, W);
            if (radius) radius[j] = rho;
            if (angle) angle[j] = theta;
        }
    }
    return 0;
}

// Directions run over half a turn from -90 degrees, with the upper end left out since it is the
// same line as the lower one. Even T and S fill all T * S entries.
int polar_grid(int T, int S, double* x, double* w) {
    const double W = GridNormaliser(T, S);
    for (int t = -T / 2; t < T / 2; ++t) {
        for (int r = -S / 2; r < S / 2; ++r) {
            const int64_t j = int64_t(t + T / 2) * S + (r + S / 2);
            x[2 * j] = double(r) / S * std::cos(kPi * t / T);
            x[2 * j + 1] = double(r) / S * std::sin(kPi * t / T);
            w[j] = RadialWeight(r, W);
        }
    }
    return 0;
}

// Nodes lie on concentric squares instead of circles. For t < 0 the first coordinate is r / S and
// the slope rises from -1; for T = 8, t = -4 gives -1 and t = -1 gives 0.5. The other half swaps
// the roles of the coordinates to cover the steep directions.
int linogram_grid(int T, int S, double* x, double* w) {
    const double W = GridNormaliser(T, S);
    for (int t = -T / 2; t < T / 2; ++t) {
        for (int r = -S / 2; r < S / 2; ++r) {
            const int64_t j = int64_t(t + T / 2) * S + (r + S / 2);
            if (t < 0) {
                x[2 * j] = double(r) / S;
                x[2 * j + 1] = 4.0 * (t + 0.25 * T) / T * r / S;
            } else {
                x[2 * j] = -4.0 * (t - 0.25 * T) / T * r / S;
                x[2 * j + 1] = double(r) / S;
            }
            w[j] = RadialWeight(r, W);
        }
    }
    return 0;
}

// Unsuitable sizes return at once and leave Rf untouched. One in-place plan serves every
// direction, so each slice is copied into the line buffer first and the input stays unchanged.
void RadonProjectionsFromSlices(const fftw_complex* slices, int T, int S, double* Rf) {
    if (T < 1 || S < 2 || S % 2 != 0) return;
    fftwbuf::Complex line(static_cast<std::size_t>(S));
    fftwbuf::Plan plan(fftw_plan_dft_1d(S, line.p, line.p, FFTW_BACKWARD, FFTW_ESTIMATE));
    const int h = S / 2;
    for (int t = 0; t < T; ++t) {
        const fftw_complex* slice = slices + int64_t(t) * S;
        // The buffer still holds the previous direction's result and the loop below starts at
        // index 1, so the entry for r = -h has to be cleared each time.
        line.p[0][0] = line.p[0][1] = 0.0;
        for (int r = 1 - h; r <= h - 1; ++r) {
            // Triangular window that damps high frequencies: for S = 8 it is 1 at r = 0, 0.5 at r
            // = 2 and 0.25 at r = 3.
            const double window = 1.0 - std::abs(r) / (0.5 * S);
            line.p[r + h][0] = slice[r + h][0] * window;
            line.p[r + h][1] = slice[r + h][1] * window;
        }
        // FFTW expects the zero frequency at index 0, while the slice has it in the middle. The
        // second swap, after the transform, brings offset 0 back to the middle.
        SwapHalves(line.p, S);
        fftw_execute(plan.p);
        SwapHalves(line.p, S);
        // FFTW leaves its backward transform unscaled, hence the division by S.
        for (int s = 0; s < S; ++s) Rf[int64_t(t) * S + s] = line.p[s][0] / S;
    }
}

// Bad sizes and a failed transform throw, whereas a node count too large for memory or a failed
// node allocation returns 1, so callers have to handle both.
int Radon_trafo(TRadonGridFunction grid, int T, double thetaMin, double thetaMax, int S,
                const double* f, int NN, double* Rf, double* radius, double* angle) {
    if (NN < 1 || T < 1 || S < 2 || S % 2 != 0)
        vastrelUtils::ThrowErrCode(kBadSizes, "Radon transform of a " + std::to_string(NN) +
                                                  " x " + std::to_string(NN) + " image on " +
                                                  std::to_string(T) + " directions x " +
                                                  std::to_string(S) +
                                                  " samples: sizes must be positive, samples even");
    // Widened before multiplying, since T * S may exceed the range of int.
    const uint64_t M = uint64_t(T) * uint64_t(S);
    if (M > std::numeric_limits<std::size_t>::max() / (2 * sizeof(double))) return 1;
    std::unique_ptr<double[]> x(new (std::nothrow) double[2 * M]);
    std::unique_ptr<double[]> w(new (std::nothrow) double[M]);
    if (!x || !w) return 1;

    grid(T, thetaMin, thetaMax, S, x.get(), w.get(), radius, angle);

    const std::size_t cells = std::size_t(NN) * std::size_t(NN);
    fftwbuf::Complex coefficients(cells), values(M);
    for (std::size_t i = 0; i < cells; ++i) {
        coefficients.p[i][0] = f[i];
        coefficients.p[i][1] = 0.0;
    }
    TNfftSummary summary;
    NfftTrafo(coefficients.p, NN, NN, x.get(), M, TNfftOptions{}, values.p, summary);
    if (!summary.Done()) vastrelUtils::ThrowErrCode(kBadSizes, "Radon transform: " + summary.message);
    RadonProjectionsFromSlices(values.p, T, S, Rf);
    return 0;
}

int RadonTransformation(int NN, int T, double thetaMin, double thetaMax, int S, const double* f,
                        double* Rf, double* radius, double* angle) {
    return Radon_trafo(polar_grid_mod2, T, thetaMin, thetaMax, S, f, NN, Rf, radius, angle);
}

}  // namespace vastrelMath
