/*
 * Moves an image by a fractional offset and adds the moved copies to a running sum, either through
 * the Fourier domain, by bilinear mixing of four neighbours, or by spreading each pixel with a 3x3
 * kernel. The Stack functions build the moved image in a scratch buffer and then call Add, so the
 * accumulator is added to and never cleared; the caller has to zero it before the first frame.
 * Images are flat arrays of R rows by C columns, stored row by row. InvertImage stands apart and
 * flips brightness in place.
 */
#include "measure/correlation/SubPixelShift.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "FftwBuffers.h"
#include "measure/correlation/ComplexArray.h"
#include "measure/correlation/FourierHelpers.h"
#include "vastrel/numerics/FrameOps.h"

namespace vastrelMath {

namespace {

// Kernel weights by row offset + 1 and column offset + 1; they add up to 4.
constexpr double kSquareKernel[3][3] = {{0.25, 0.5, 0.25}, {0.5, 1.0, 0.5}, {0.25, 0.5, 0.25}};

void Add(const double* values, std::size_t n, double* accumulator) {
    for (std::size_t i = 0; i < n; ++i) accumulator[i] += values[i];
}

// Whole part toward zero, the side the second cell lies on and the weight it takes, so
// that the content lands around x - d for either sign of d.
struct Split {
    int64_t whole = 0;
    int side = 1;
    double fraction = 0;
};

Split SplitOffset(double d) {
    Split s;
    s.whole = static_cast<int64_t>(std::trunc(d));
    s.side = d >= 0 ? 1 : -1;
    s.fraction = d >= 0 ? Frac(d) : std::fabs(d - std::trunc(d));
    return s;
}

}  // namespace

double InvertImage(Matrix2D<double>& frame) {
    if (frame.empty()) return 0.0;
    // The clamp at zero means a frame without positive values is just negated. Otherwise the
    // brightest cell becomes 0: cells 1, 5, 3 turn into 4, 0, 2 and 5 is returned.
    const double m = std::max(0.0, findMax(frame));
    for (uint64_t i = 0; i < frame.size(); ++i) frame.data[i] = m - frame.data[i];
    return m;
}

void ShiftFourierFrac(const double* input, int C, int R, double dx, double dy, double* output) {
    const std::size_t n = fftwbuf::Cells(R, C);
    if (n == 0) return;
    // Plans takes the column count first, while Cells takes the row count first.
    fftwbuf::Plans plans(C, R);
    fftwbuf::Complex work1(n), work2(n);
    // FFTW does not normalise, so a forward and a backward transform together multiply the data by
    // R * C. The scale takes that factor out again, 1/16 for a 4 x 4 image.
    ShiftFourierFrac(input, C, R, dx, dy, C / 2, R / 2,
                     1.0 / (static_cast<double>(R) * static_cast<double>(C)), output, plans.forward,
                     plans.backward, work1.p, work2.p);
}

// The two work arrays swap roles: work1 holds the image and later the phased spectrum, work2 the
// spectrum and later the result. They must be different arrays of R * C cells, and the plans must
// have been made for this size and for out-of-place use. Both are overwritten.
void ShiftFourierFrac(const double* input, int C, int R, double dx, double dy, int halfC,
                      int halfR, double scale, double* output, const fftw_plan& forward,
                      const fftw_plan& backward, fftw_complex* work1, fftw_complex* work2) {
    if (fftwbuf::Cells(R, C) == 0) return;
    doubleArrayToComplex(input, R, C, work1);
    fftw_execute_dft(forward, work1, work2);
    addingPhaseToImageSpectrum(work2, dx, dy, halfC, halfR, R, C, work1);
    fftw_execute_dft(backward, work1, work2);
    complexArrayToDouble(work2, R, C, scale, output);
}

void StackFourierFrac(const double* input, int C, int R, double dx, double dy,
                      double* accumulator) {
    const std::size_t n = fftwbuf::Cells(R, C);
    if (n == 0) return;
    std::vector<double> shifted(n);
    ShiftFourierFrac(input, C, R, dx, dy, shifted.data());
    Add(shifted.data(), n, accumulator);
}

// The caller owns the shifted buffer and the work arrays, so a long series of frames can be
// stacked without allocating or planning again. The contents of shifted are replaced on each call.
void StackFourierFrac(const double* input, double* shifted, int C, int R, double dx, double dy,
                      int halfC, int halfR, double scale, const fftw_plan& forward,
                      const fftw_plan& backward, fftw_complex* work1, fftw_complex* work2,
                      double* accumulator) {
    const std::size_t n = fftwbuf::Cells(R, C);
    if (n == 0) return;
    ShiftFourierFrac(input, C, R, dx, dy, halfC, halfR, scale, shifted, forward, backward, work1,
                     work2);
    Add(shifted, n, accumulator);
}

// The weights add up to 1 and pull content toward lower x and y. With fx = 0.25, fy = 0, a cell of
// 8 and a right neighbour of 4, the result is 8 * 0.75 + 4 * 0.25 = 7. Neighbours past the last
// column or row count as 0, so those edges fade.
void BiLiShFracArray(const double* input, const int& C, const int& R, const double& fx,
                     const double& fy, double* output) {
    if (fftwbuf::Cells(R, C) == 0) return;
    const int64_t cols = C;
    const int64_t rows = R;
    for (int64_t y = 0; y < rows; ++y) {
        const bool hasDown = y + 1 < rows;
        for (int64_t x = 0; x < cols; ++x) {
            const bool hasRight = x + 1 < cols;
            const int64_t k = y * cols + x;
            const double v = input[k];
            const double right = hasRight ? input[k + 1] : 0.0;
            const double down = hasDown ? input[k + cols] : 0.0;
            const double diagonal = hasRight && hasDown ? input[k + cols + 1] : 0.0;
            output[k] = v * (1 - fx) * (1 - fy) + right * fx * (1 - fy) + down * (1 - fx) * fy +
                        diagonal * fx * fy;
        }
    }
}

void StackBiLiFrac(const double* input, const int& C, const int& R, const double& fx,
                   const double& fy, double* accumulator) {
    const std::size_t n = fftwbuf::Cells(R, C);
    if (n == 0) return;
    std::vector<double> moved(n);
    BiLiShFracArray(input, C, R, fx, fy, moved.data());
    Add(moved.data(), n, accumulator);
}

void StackSquareFrac(const double* input, int C, int R, double dx, double dy,
                     double* accumulator) {
    const std::size_t n = fftwbuf::Cells(R, C);
    if (n == 0) return;
    // Content moved beyond the frame (or by no number at all) reaches no cell.
    if (!(std::fabs(dx) < C + 2.0) || !(std::fabs(dy) < R + 2.0)) return;
    // The range test has to come first: it also keeps the casts to int64_t within range, since
    // converting a huge or NaN double is undefined.
    const Split sx = SplitOffset(dx);
    const Split sy = SplitOffset(dy);
    // The first digit of each name stands for the step in x and the second for the step in y. The
    // four weights add up to 1, so splitting a value over four cells keeps its total.
    const double w00 = (1 - sx.fraction) * (1 - sy.fraction);
    const double w10 = sx.fraction * (1 - sy.fraction);
    const double w01 = (1 - sx.fraction) * sy.fraction;
    const double w11 = sx.fraction * sy.fraction;
    std::vector<double> spread(n, 0.0);
    const int64_t cols = C;
    const int64_t rows = R;
    for (int64_t y = 0; y < rows; ++y) {
        for (int64_t x = 0; x < cols; ++x) {
            const double v = input[y * cols + x];
            for (int kr = -1; kr <= 1; ++kr) {
                const int64_t Y0 = y - sy.whole + kr;
                const int64_t Y1 = Y0 - sy.side;
                // Y1 lies one row before or after Y0 depending on the side, and this test keeps
                // both inside the frame for either case. A kernel row that fails it is dropped
                // whole, not clamped to the edge.
                if (Y1 < 1 || Y0 > rows - 2) continue;
                for (int kc = -1; kc <= 1; ++kc) {
                    const int64_t X0 = x - sx.whole + kc;
                    const int64_t X1 = X0 - sx.side;
                    if (X1 < 1 || X0 > cols - 2) continue;
                    const double q = v * kSquareKernel[kr + 1][kc + 1];
                    spread[Y0 * cols + X0] += w00 * q;
                    spread[Y0 * cols + X1] += w10 * q;
                    spread[Y1 * cols + X0] += w01 * q;
                    spread[Y1 * cols + X1] += w11 * q;
                }
            }
        }
    }
    // The division works on this frame's buffer alone; applied to the accumulator it would also
    // scale the frames stacked earlier.
    DivArray(R, C, spread.data(), 9.0);
    Add(spread.data(), n, accumulator);
}

}  // namespace vastrelMath
