#include "measure/correlation/EdgeTaper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "FftwBuffers.h"
#include "measure/correlation/ComplexArray.h"
#include "measure/correlation/FourierHelpers.h"
#include "vastrel/core/FuncRes.h"

namespace vastrelMath {

namespace {

// Code given for sizes that cannot be tapered.
constexpr int kBadSizes = 5;

// The PSF must leave room in the weight zone for its projections.
void CheckSizes(int64_t C, int64_t R, int64_t Cp, int64_t Rp, int64_t k) {
    // The zone must be wider than the PSF: C = 100, Cp = 10, k = 8 leaves 20 and passes, while k =
    // 9 leaves 10 and throws. The 64-bit arguments keep k * Cp from overflowing, and a pass means
    // k * Cp is below C, so the caller may repeat it in int.
    if (Cp < 1 || Rp < 1 || k < 0 || C - k * Cp <= Cp || R - k * Rp <= Rp)
        vastrelUtils::ThrowErrCode(
            kBadSizes, "edge taper of a " + std::to_string(C) + " x " + std::to_string(R) +
                           " frame with a " + std::to_string(Cp) + " x " + std::to_string(Rp) +
                           " PSF and border factor " + std::to_string(k) +
                           ": the PSF must be smaller than the weight zone");
}

// Weights of one axis from the sums of the PSF, zero-padded to a zone of N elements.
std::vector<double> AxisWeights(const fftw_complex* sums, int count, int N) {
    // CheckSizes leaves N above count, so N - 1 cells hold all the sums.
    fftwbuf::Complex projection(static_cast<std::size_t>(N - 1));
    initializationComplexArray(projection.p, 1, N - 1);
    for (int i = 0; i < count; ++i) {
        projection.p[i][0] = sums[i][0];
        projection.p[i][1] = sums[i][1];
    }
    std::vector<double> weight(static_cast<std::size_t>(N));
    calculateWeightFactorAutocorrelationProjection(projection.p, N, weight.data());
    return weight;
}

// Weights of a zone of Cz x Rz at the given offsets, blur, blend and clamp to I's range.
void Taper(const fftw_complex* grid, int Cp, int Rp, const fftw_complex* I,
           const fftw_complex* otf, int C, int R, int Cz, int Rz, int columnOffset, int rowOffset,
           fftw_complex* J) {
    fftwbuf::Complex columnSums(static_cast<std::size_t>(Cp)), rowSums(static_cast<std::size_t>(Rp));
    calculatePSFProjection(grid, Cp, Rp, columnSums.p, rowSums.p);
    const std::vector<double> betaX = AxisWeights(columnSums.p, Cp, Cz);
    const std::vector<double> betaY = AxisWeights(rowSums.p, Rp, Rz);
    const std::size_t n = fftwbuf::Cells(R, C);
    std::vector<double> alpha(n);
    calculateMaskaEdge(betaX.data(), betaY.data(), Cz, Rz, C, R, columnOffset, rowOffset,
                       alpha.data());
    fftwbuf::Plans plans(C, R);
    fftwbuf::Complex blurred(n);
    blurImage(I, otf, R, C, plans.forward, plans.backward, blurred.p);
    applyMaskaEdge(I, blurred.p, alpha.data(), R, C, J);
    double lo = 0, hi = 0;
    searchMinMaxVal(I, R, C, lo, hi);
    for (std::size_t i = 0; i < n; ++i) J[i][0] = std::clamp(J[i][0], lo, hi);
}

// The super-object's pixels in a zeroed Rp x Cp grid.
void PsfGrid(const TParamNumericallyModel& psf, int Cp, int Rp, fftwbuf::Complex& grid) {
    convertPixelListToComplex2Darray(psf.Pixels, Cp, Rp, grid.p);
}

}  // namespace

void edgetaper(const TParamNumericallyModel& psf, const fftw_complex* I, const fftw_complex* otf,
               int C, int R, int Cp, int Rp, const std::string&, fftw_complex* J) {
    CheckSizes(C, R, Cp, Rp, 0);
    fftwbuf::Complex grid(fftwbuf::Cells(Rp, Cp));
    PsfGrid(psf, Cp, Rp, grid);
    Taper(grid.p, Cp, Rp, I, otf, C, R, C, R, 0, 0, J);
}

void edgetaper(const TParamNumericallyModel& psf, const fftw_complex* I, const fftw_complex* otf,
               int C, int R, int Cp, int Rp, int k, const std::string&, fftw_complex* J) {
    CheckSizes(C, R, Cp, Rp, k);
    // A PSF with nothing to scale to unit sum is kept as it is rather than made non-finite.
    TParamNumericallyModel cleaned = editSuperObj(psf);
    if (!std::isfinite(calcSumPixelList(cleaned.Pixels))) cleaned = psf;
    fftwbuf::Complex grid(fftwbuf::Cells(Rp, Cp));
    PsfGrid(cleaned, Cp, Rp, grid);
    // C = 100, Cp = 9, k = 3 give a zone of 73 columns from offset 13 (13.5 cut down), so 13
    // columns are left on one side and 14 on the other, all with alpha 0.
    const int columnOffset = static_cast<int>(Cp * (k * 0.5));
    const int rowOffset = static_cast<int>(k * 0.5 * Rp);
    Taper(grid.p, Cp, Rp, I, otf, C, R, C - k * Cp, R - k * Rp, columnOffset, rowOffset, J);
}

void edgetaper(const fftw_complex* psf, const fftw_complex* I, int Cp, int Rp, int C, int R,
               const std::string&, fftw_complex* J) {
    CheckSizes(C, R, Cp, Rp, 0);
    const std::size_t n = fftwbuf::Cells(R, C);
    fftwbuf::Complex padded(n), otf(n);
    complexArrayResize(psf, Rp, Cp, R, C, padded.p);
    fftwbuf::Plans plans(C, R);
    // The PSF's own centre goes to (0, 0), so the blurred frame stays registered with I.
    psf2otf(padded.p, Cp / 2, Rp / 2, C, R, plans.forward, otf.p);
    Taper(psf, Cp, Rp, I, otf.p, C, R, C, R, 0, 0, J);
}

// Only real parts are summed: rows {1, 2} and {3, 4} give columnSums {4, 6} and rowSums {3, 7}.
void calculatePSFProjection(const fftw_complex* psf, int Cp, int Rp, fftw_complex* columnSums,
                            fftw_complex* rowSums) {
    if (fftwbuf::Cells(Rp, Cp) == 0) return;
    for (int c = 0; c < Cp; ++c) columnSums[c][0] = columnSums[c][1] = 0.0;
    for (int r = 0; r < Rp; ++r) {
        double s = 0.0;
        for (int c = 0; c < Cp; ++c) {
            const double v = psf[int64_t(r) * Cp + c][0];
            s += v;
            columnSums[c][0] += v;
        }
        rowSums[r][0] = s;
        rowSums[r][1] = 0.0;
    }
}

// Overwrites projection, which must hold N - 1 elements. The result is circular with period n = N
// - 1: if n = 3 and z ends up as 8, 4, 4, the weights are 1, 0.25, 0.25 and again 1, so both ends
// of the axis match.
void calculateWeightFactorAutocorrelationProjection(fftw_complex* projection, int N,
                                                    double* weight) {
    if (N < 1) return;
    const int n = N - 1;
    if (n < 1) {
        weight[0] = 0.0;
        return;
    }
    fftwbuf::Complex z(static_cast<std::size_t>(n));
    {
        // FFTW_ESTIMATE plans without touching the arrays, which matters because projection is
        // already filled.
        fftwbuf::Plan forward(fftw_plan_dft_1d(n, projection, z.p, FFTW_FORWARD, FFTW_ESTIMATE));
        fftwbuf::Plan backward(fftw_plan_dft_1d(n, projection, z.p, FFTW_BACKWARD, FFTW_ESTIMATE));
        fftw_execute(forward.p);
        calcAbsSpectrum(z.p, projection, 1, n);
        fftw_execute(backward.p);
    }
    normBDFT(z.p, 1, n);
    setZeroIm(z.p, 1, n);
    double m = z.p[0][0];
    for (int k = 1; k < n; ++k) m = std::max(m, z.p[k][0]);
    // A zero projection has no shape to taper with (its weights would be 0/0).
    const double m2 = m * m;
    for (int k = 0; k < n; ++k) weight[k] = m2 > 0 ? z.p[k][0] * z.p[k][0] / m2 : 0.0;
    weight[n] = weight[0];
}

void calculateMaskaEdge(const double* betaX, const double* betaY, int C, int R, double* alpha) {
    calculateMaskaEdge(betaX, betaY, C, R, C, R, 0, 0, alpha);
}

void calculateMaskaEdge(const double* betaX, const double* betaY, int Cz, int Rz, int C, int R,
                        int columnOffset, int rowOffset, double* alpha) {
    const std::size_t n = fftwbuf::Cells(R, C);
    std::fill(alpha, alpha + n, 0.0);
    for (int64_t r = 0; r < Rz; ++r) {
        const int64_t row = rowOffset + r;
        if (row < 0 || row >= R) continue;
        for (int64_t c = 0; c < Cz; ++c) {
            const int64_t col = columnOffset + c;
            if (col < 0 || col >= C) continue;
            // Betas of 0.25 and 0.5 give 0.75 * 0.5 = 0.375; a beta of 1 on either axis gives 0,
            // so that pixel comes wholly from the blurred frame.
            alpha[row * C + col] = (1 - betaY[r]) * (1 - betaX[c]);
        }
    }
}

// Here m is the row count and n the column count, whereas Plans takes columns first; both plans
// must be for this size.
void blurImage(const fftw_complex* I, const fftw_complex* otf, int m, int n, fftw_plan& forward,
               fftw_plan& backward, fftw_complex* output) {
    const std::size_t cells = fftwbuf::Cells(m, n);
    if (cells == 0) return;
    fftwbuf::Complex spectrum(cells), product(cells);
    // An out-of-place complex transform leaves its input as it was.
    fftw_execute_dft(forward, const_cast<fftw_complex*>(I), spectrum.p);
    timesMatchedFilter(product.p, spectrum.p, otf, m, n);
    fftw_execute_dft(backward, product.p, output);
    // FFTW's backward transform is unnormalised, so the output has to be scaled before it can be
    // blended with I.
    normBDFT(output, m, n);
    setZeroIm(output, m, n);
}

// Writes only the real parts of J. With alpha 0.25, I 100 and blurred 60 a pixel becomes 25 + 45 =
// 70.
void applyMaskaEdge(const fftw_complex* I, const fftw_complex* blurred, const double* alpha,
                    int m, int n, fftw_complex* J) {
    const std::size_t cells = fftwbuf::Cells(m, n);
    for (std::size_t i = 0; i < cells; ++i)
        J[i][0] = alpha[i] * I[i][0] + (1 - alpha[i]) * blurred[i][0];
}

}  // namespace vastrelMath
