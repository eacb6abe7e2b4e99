/*
 * Works on two-dimensional grids held as flat row-major arrays, element (r, c) at r * cols + c,
 * and makes the FFTW plans that transform them. Real grids are widened to complex, padded or
 * shifted, multiplied, scaled and reduced to real values again. The raw-pointer functions write
 * into buffers the caller has allocated, and no size can be checked from a pointer. Element loops
 * take their length from Count, so a size of zero or less does nothing. Several functions write
 * only the real parts, which matters when the output buffer is fresh.
 */
#include "measure/correlation/ComplexArray.h"

#include <fftw3.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

namespace {

// Element count of an m x n operation; 0 when the product is not positive.
int64_t Count(int64_t m, int64_t n) {
    // Parameters are 64-bit, so int sizes are widened before the product: 50000 x 50000 is 2.5e9,
    // more than an int holds.
    if (m <= 0 || n <= 0) return 0;
    return m * n;
}

// Positive remainder, so that negative shifts wrap like positive ones.
int64_t Wrap(int64_t v, int64_t size) {
    // In C++ the remainder takes the sign of v: -1 % 5 is -1, which becomes 4. size must be
    // positive, which Shift checks first.
    const int64_t r = v % size;
    return r < 0 ? r + size : r;
}

// Moves element (r, c) to (r + dr, c + dc) with wrap-around. Input and output must not overlap,
// since an element would be overwritten before it is read.
template <typename T>
void Shift(const T* input, T* output, int rows, int cols, int64_t dr, int64_t dc) {
    if (rows <= 0 || cols <= 0) return;
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t rr = Wrap(r + dr, rows);
        for (int64_t c = 0; c < cols; ++c) {
            const int64_t cc = Wrap(c + dc, cols);
            // fftw_complex is an array of two doubles by default and cannot be assigned whole, so
            // its parts are copied one by one.
            if constexpr (std::is_same_v<T, fftw_complex>) {
                output[rr * cols + cc][0] = input[r * cols + c][0];
                output[rr * cols + cc][1] = input[r * cols + c][1];
            } else {
                output[rr * cols + cc] = input[r * cols + c];
            }
        }
    }
}

// Truncation toward zero of a value that may not fit a 64-bit integer.
int64_t TruncToInt64(double v) {
    // Converting a NaN or an out-of-range double to an integer is undefined, so these cases are
    // settled before the cast. The upper literal rounds to 2^63 as a double, hence >= and not >.
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

}  // namespace

// Plans are made for out-of-place transforms of rows x cols, with cols varying fastest. On failure
// the result is code 1000 with the number of the buffer that could not be had, and forward and
// backward are left as they were. The caller owns both plans.
TFuncRes setPlanForwardBackward(const int64_t& cols, const int64_t& rows, fftw_plan& forward,
                                fftw_plan& backward) {
    TFuncRes res = vastrelUtils::GetErrCode(0, "");
    // A grid FFTW cannot take is reported like a first buffer that could not be had.
    if (cols < 1 || rows < 1 || cols > INT_MAX || rows > INT_MAX ||
        static_cast<uint64_t>(cols) * static_cast<uint64_t>(rows) >
            std::numeric_limits<size_t>::max() / sizeof(fftw_complex)) {
        return vastrelUtils::GetErrCode(1000, "1");
    }
    const size_t bytes = sizeof(fftw_complex) * static_cast<size_t>(cols) * static_cast<size_t>(rows);
    fftw_complex* buffers[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < 3; ++k) {
        buffers[k] = static_cast<fftw_complex*>(fftw_malloc(bytes));
        if (!buffers[k]) {
            // Frees the buffers already obtained, so an early return leaks nothing.
            for (int j = 0; j < k; ++j) fftw_free(buffers[j]);
            return vastrelUtils::GetErrCode(1000, std::to_string(k + 1));
        }
    }
    const int r = static_cast<int>(rows);
    const int c = static_cast<int>(cols);
    // FFTW_ESTIMATE plans without running transforms, so the uninitialised buffers do no harm.
    forward = fftw_plan_dft_2d(r, c, buffers[0], buffers[1], FFTW_FORWARD, FFTW_ESTIMATE);
    backward = fftw_plan_dft_2d(r, c, buffers[1], buffers[2], FFTW_BACKWARD, FFTW_ESTIMATE);
    // The plans outlive these buffers, so plain fftw_execute would use freed memory. Run them with
    // fftw_execute_dft on separate input and output arrays aligned as fftw_malloc aligns them.
    for (auto* b : buffers) fftw_free(b);
    return res;
}

void initializationComplexArray(fftw_complex* a, int rows, int cols) {
    const int64_t n = Count(rows, cols);
    for (int64_t i = 0; i < n; ++i) a[i][0] = a[i][1] = 0.0;
}

void initializationComplexArrayOnes(fftw_complex* a, int rows, int cols) {
    const int64_t n = Count(rows, cols);
    for (int64_t i = 0; i < n; ++i) {
        a[i][0] = 1.0;
        a[i][1] = 0.0;
    }
}

void initializationArrayVar(double* a, int rows, int cols, double value) {
    const int64_t n = Count(rows, cols);
    for (int64_t i = 0; i < n; ++i) a[i] = value;
}

void plusVar(const double* source, int m, int n, double value, double* destination) {
    const int64_t k = Count(m, n);
    for (int64_t i = 0; i < k; ++i) destination[i] = source[i] + value;
}

void conj(fftw_complex* a, int m, int n) {
    const int64_t k = Count(m, n);
    for (int64_t i = 0; i < k; ++i) a[i][1] = -a[i][1];
}

void conj(const fftw_complex* a, int m, int n, fftw_complex* destination) {
    const int64_t k = Count(m, n);
    for (int64_t i = 0; i < k; ++i) {
        destination[i][0] = a[i][0];
        destination[i][1] = -a[i][1];
    }
}

void setZeroIm(fftw_complex* a, int m, int n) {
    const int64_t k = Count(m, n);
    for (int64_t i = 0; i < k; ++i) a[i][1] = 0.0;
}

// FFTW leaves its transforms unscaled, so forward then backward multiplies a grid by m * n; this
// divides it out. Call it once per round trip.
void normBDFT(fftw_complex* a, int m, int n) {
    const int64_t k = Count(m, n);
    const double d = static_cast<double>(k);
    for (int64_t i = 0; i < k; ++i) {
        a[i][0] /= d;
        a[i][1] /= d;
    }
}

// Plain complex product with no conjugation; conjugate one factor with conj first if a correlation
// is wanted. Both parts are computed before either is stored, so result may be a or b.
void timesMatchedFilter(fftw_complex* result, const fftw_complex* a, const fftw_complex* b, int m,
                        int n) {
    const int64_t k = Count(m, n);
    for (int64_t i = 0; i < k; ++i) {
        const double re = a[i][0] * b[i][0] - a[i][1] * b[i][1];
        const double im = a[i][0] * b[i][1] + a[i][1] * b[i][0];
        result[i][0] = re;
        result[i][1] = im;
    }
}

void calcAbsSpectrum(const fftw_complex* input, fftw_complex* result, int m, int n) {
    const int64_t k = Count(m, n);
    for (int64_t i = 0; i < k; ++i) {
        // Stored in a local first, so input and result may be the same array.
        const double v = std::sqrt(input[i][0] * input[i][0] + input[i][1] * input[i][1]);
        result[i][0] = v;
        result[i][1] = 0.0;
    }
}

void calcAbsSpectrum(const fftw_complex* input, double* result, int m, int n) {
    const int64_t k = Count(m, n);
    for (int64_t i = 0; i < k; ++i)
        result[i] = std::sqrt(input[i][0] * input[i][0] + input[i][1] * input[i][1]);
}

void calcAbs(const double* source, double* destination, int m, int n) {
    const int64_t k = Count(m, n);
    for (int64_t i = 0; i < k; ++i) destination[i] = std::fabs(source[i]);
}

// Values are not guarded: zero gives minus infinity and a negative value NaN.
void logarithm(const double* source, int64_t m, int64_t n, double* destination) {
    const int64_t k = Count(m, n);
    for (int64_t i = 0; i < k; ++i) destination[i] = std::log(source[i]);
}

void doubleArrayToComplex(const double* source, int64_t m, int64_t n, fftw_complex* destination) {
    const int64_t k = Count(m, n);
    for (int64_t i = 0; i < k; ++i) {
        destination[i][0] = source[i];
        destination[i][1] = 0.0;
    }
}

// Keeps the real part and drops the imaginary one without looking at it.
void complexArrayToDouble(const fftw_complex* source, int64_t m, int64_t n, double* destination) {
    const int64_t k = Count(m, n);
    for (int64_t i = 0; i < k; ++i) destination[i] = source[i][0];
}

void complexArrayToDouble(const fftw_complex* source, int m, int n, double scale,
                          double* destination) {
    const int64_t k = Count(m, n);
    for (int64_t i = 0; i < k; ++i) destination[i] = source[i][0] * scale;
}

void complexArrayImagToDouble(const fftw_complex* source, int64_t m, int64_t n,
                              double* destination) {
    const int64_t k = Count(m, n);
    for (int64_t i = 0; i < k; ++i) destination[i] = source[i][1];
}

double calcSumPixelList(const fftw_complex* a, int64_t m, int64_t n) {
    const int64_t k = Count(m, n);
    double s = 0.0;
    for (int64_t i = 0; i < k; ++i) s += a[i][0];
    return s;
}

// Strict comparison: a value equal to the threshold, or a NaN, gives 0. The imaginary parts of
// result are not written and keep what they held.
void creatBinaryMask(const fftw_complex* input, int m, int n, double threshold,
                     fftw_complex* result) {
    const int64_t k = Count(m, n);
    for (int64_t i = 0; i < k; ++i) result[i][0] = threshold < input[i][0] ? 1.0 : 0.0;
}

void creatBinaryMask(const double* input, int m, int n, double threshold, double* result) {
    const int64_t k = Count(m, n);
    for (int64_t i = 0; i < k; ++i) result[i] = threshold < input[i] ? 1.0 : 0.0;
}

// Compares real parts. An empty grid leaves min and max untouched, so give them values beforehand.
// A NaN in the first element stays as the result, while later ones are skipped.
void searchMinMaxVal(const fftw_complex* a, int m, int n, double& min, double& max) {
    const int64_t k = Count(m, n);
    if (k == 0) return;
    min = max = a[0][0];
    for (int64_t i = 1; i < k; ++i) {
        if (a[i][0] < min) min = a[i][0];
        if (a[i][0] > max) max = a[i][0];
    }
}

void searchMinMaxVal(const double* a, int m, int n, double& min, double& max) {
    const int64_t k = Count(m, n);
    if (k == 0) return;
    min = max = a[0];
    for (int64_t i = 1; i < k; ++i) {
        if (a[i] < min) min = a[i];
        if (a[i] > max) max = a[i];
    }
}

// Maps inMin to outMin and inMax to outMax linearly, without clipping values outside the input
// range. Only real parts are written. inMin and inMax must differ, or the factor is not finite.
void RangeReductionArray(const fftw_complex* input, int m, int n, double inMin, double inMax,
                         double outMin, double outMax, fftw_complex* output) {
    const int64_t k = Count(m, n);
    const double f = (outMax - outMin) * (1.0 / (inMax - inMin));
    for (int64_t i = 0; i < k; ++i) output[i][0] = (input[i][0] - inMin) * f + outMin;
}

// Fractions are cut toward zero: 5 in the range 0 to 10 mapped to 0 to 255 is 127.5 and is stored
// as 127.
void RangeReductionArray(const double* input, int m, int n, double inMin, double inMax,
                         double outMin, double outMax, uint32_t* output) {
    const int64_t k = Count(m, n);
    const double f = (outMax - outMin) * (1.0 / (inMax - inMin));
    for (int64_t i = 0; i < k; ++i) {
        const int64_t v = TruncToInt64((input[i] - inMin) * f + outMin);
        // Keeps the low 32 bits instead of clamping, so -1 becomes 4294967295 and 4294967296
        // becomes 0.
        output[i] = static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
    }
}

void RangeReductionArray(const uint32_t* input, int m, int n, double inMin, double inMax,
                         double outMin, double outMax, double* output) {
    const int64_t k = Count(m, n);
    const double f = (outMax - outMin) * (1.0 / (inMax - inMin));
    for (int64_t i = 0; i < k; ++i) output[i] = (static_cast<double>(input[i]) - inMin) * f + outMin;
}

// Brings element (0, 0) to (rows / 2, cols / 2), the centre.
void fftshift(const fftw_complex* input, fftw_complex* output, int rows, int cols) {
    Shift(input, output, rows, cols, rows / 2, cols / 2);
}

void fftshift(const double* input, double* output, int rows, int cols) {
    Shift(input, output, rows, cols, rows / 2, cols / 2);
}

// Undoes fftshift: for size 5 the shifts are 2 and 3, a full turn together, and for size 4 they
// are 2 and 2. The two differ only for odd sizes. Widening before the + 1 keeps the largest int
// from overflowing.
void ifftshift(const fftw_complex* input, fftw_complex* output, int rows, int cols) {
    Shift(input, output, rows, cols, (int64_t(rows) + 1) / 2, (int64_t(cols) + 1) / 2);
}

void ifftshift(const double* input, double* output, int rows, int cols) {
    Shift(input, output, rows, cols, (int64_t(rows) + 1) / 2, (int64_t(cols) + 1) / 2);
}

void circshift(const double* input, double* output, int rows, int cols, int rowShift,
               int colShift) {
    Shift(input, output, rows, cols, rowShift, colShift);
}

// Keeps the top left corner and pads right and below with zeros. From 2 x 3 to 4 x 4, element (1,
// 2) moves from index 5 to 6. The output is cleared first, so it must not share memory with the
// input.
void complexArrayResize(const fftw_complex* input, int64_t rowsIn, int64_t colsIn,
                        int64_t rowsOut, int64_t colsOut, fftw_complex* output) {
    const int64_t total = Count(rowsOut, colsOut);
    for (int64_t i = 0; i < total; ++i) output[i][0] = output[i][1] = 0.0;
    if (total == 0 || rowsIn <= 0 || colsIn <= 0) return;
    // A larger input is cut to the output rather than written past it.
    const int64_t rows = std::min(rowsIn, rowsOut);
    const int64_t cols = std::min(colsIn, colsOut);
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t c = 0; c < cols; ++c) {
            output[r * colsOut + c][0] = input[r * colsIn + c][0];
            output[r * colsOut + c][1] = input[r * colsIn + c][1];
        }
    }
}

// Cuts the columns but not the rows, so destination needs rows * colsOut elements. When colsOut is
// wider than cols the extra columns are not written.
void ArrayCopyAndResize(const double* source, const int64_t& rows, const int64_t& cols,
                        const int64_t& /*unused*/, const int64_t& colsOut, double* destination) {
    if (rows <= 0 || cols <= 0 || colsOut <= 0) return;
    const int64_t width = std::min(cols, colsOut);
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < width; ++c) destination[r * colsOut + c] = source[r * cols + c];
}

void convertMatrix2DToComplexArray(Matrix2D<double> m, fftw_complex* output) {
    const uint64_t n = m.rows * m.cols;
    for (uint64_t i = 0; i < n; ++i) {
        output[i][0] = m.data[i];
        output[i][1] = 0.0;
    }
}

void convertComplexArrayToMatrix2D(const fftw_complex* input, Matrix2D<double>& m) {
    const uint64_t n = m.rows * m.cols;
    for (uint64_t i = 0; i < n; ++i) m.data[i] = input[i][0];
}

// Centres the matrix in a grid larger by by * k rows and bx * k columns and sets the rest to fill.
// Output needs that full size.
void convertMatrix2DToComplexArray(Matrix2D<double>& m, int bx, int by, double fill, int k,
                                   fftw_complex* output) {
    const int64_t rowsOut = static_cast<int64_t>(m.rows) + int64_t(by) * k;
    const int64_t colsOut = static_cast<int64_t>(m.cols) + int64_t(bx) * k;
    if (rowsOut <= 0 || colsOut <= 0) return;
    // Half the border, cut to a whole number: by = 3 and k = 1 put one row above and two below.
    const int64_t r0 = static_cast<int64_t>(double(by) * k * 0.5);
    const int64_t c0 = static_cast<int64_t>(bx * (k * 0.5));
    const int64_t r1 = r0 + static_cast<int64_t>(m.rows);
    const int64_t c1 = c0 + static_cast<int64_t>(m.cols);
    for (int64_t r = 0; r < rowsOut; ++r) {
        for (int64_t c = 0; c < colsOut; ++c) {
            fftw_complex& e = output[r * colsOut + c];
            e[1] = 0.0;
            if (r >= r0 && r < r1 && c >= c0 && c < c1)
                e[0] = m.data[(r - r0) * static_cast<int64_t>(m.cols) + (c - c0)];
            else
                e[0] = fill;
        }
    }
}

// Cuts the centre back out of a grid padded by the function above; bx, by and k must be the same,
// so that the offsets agree. rowStride is the padded width, and out must already have the wanted
// size, as it sets how much is read.
void convertComplexArray2Matrix2D(const fftw_complex* input, int rowStride, int /*unused*/, int bx,
                                  int by, int k, Matrix2D<double>& out) {
    const int64_t r0 = static_cast<int64_t>(by * (0.5 * k));
    const int64_t c0 = static_cast<int64_t>(bx * (0.5 * k));
    for (uint64_t r = 0; r < out.rows; ++r)
        for (uint64_t c = 0; c < out.cols; ++c)
            out.data[r * out.cols + c] =
                input[(r0 + static_cast<int64_t>(r)) * rowStride + c0 + static_cast<int64_t>(c)][0];
}

// Pixels not listed stay zero, and of two pixels at one place the later wins. With cols 10, bx 2
// and by 1 a grid row has 14 elements, so pixel (0, 0) lands at 14 + 2 = 16.
void convertPixelListToComplex2DarrayWithBorder(const std::vector<pixel>& pixels, int cols,
                                                int rows, int bx, int by, fftw_complex* output) {
    const int64_t gridCols = int64_t(cols) + 2 * int64_t(bx);
    const int64_t gridRows = int64_t(rows) + 2 * int64_t(by);
    const int64_t total = Count(gridRows, gridCols);
    for (int64_t i = 0; i < total; ++i) output[i][0] = output[i][1] = 0.0;
    if (total == 0) return;
    for (const pixel& p : pixels) {
        // Tests against the area without its border, so a stray pixel is dropped instead of
        // landing in the border or the next row.
        if (p.x < 0 || p.x >= cols || p.y < 0 || p.y >= rows) continue;
        output[(int64_t(p.y) + by) * gridCols + int64_t(p.x) + bx][0] = p.A;
    }
}

// A negative border counts as 0 and gives a copy; it is tested before the cast, which would turn
// it into a huge unsigned number.
Matrix2D<double> addBorderArray(const Matrix2D<double>& m, int border, double value) {
    const uint64_t b = border > 0 ? static_cast<uint64_t>(border) : 0;
    Matrix2D<double> out(m.rows + 2 * b, m.cols + 2 * b);
    for (uint64_t i = 0; i < out.size(); ++i) out.data[i] = value;
    for (uint64_t r = 0; r < m.rows; ++r)
        for (uint64_t c = 0; c < m.cols; ++c) out(r + b, c + b) = m(r, c);
    return out;
}

// Tiles m p times down and q times across; a count of zero or less gives a matrix without
// elements.
Matrix2D<double> repmat(const Matrix2D<double>& m, const int& p, const int& q) {
    const uint64_t tp = p > 0 ? static_cast<uint64_t>(p) : 0;
    const uint64_t tq = q > 0 ? static_cast<uint64_t>(q) : 0;
    Matrix2D<double> out(m.rows * tp, m.cols * tq);
    for (uint64_t i = 0; i < tp; ++i)
        for (uint64_t j = 0; j < tq; ++j)
            for (uint64_t r = 0; r < m.rows; ++r)
                for (uint64_t c = 0; c < m.cols; ++c) out(i * m.rows + r, j * m.cols + c) = m(r, c);
    return out;
}

Matrix2D<double> minus(const Matrix2D<double>& m, double value) {
    Matrix2D<double> out(m);
    for (uint64_t i = 0; i < out.size(); ++i) out.data[i] -= value;
    return out;
}

// Drops values under a hundredth of the peak and scales the rest to a sum of 1, so that convolving
// with the result keeps the total flux. Real parts 100, 50 and 0.5 have a cut of 1 and become
// 0.667, 0.333 and 0. Imaginary parts of output are left as they were.
void editPSFComplexArray(const fftw_complex* input, int m, int n, fftw_complex* output) {
    const int64_t k = Count(m, n);
    if (k == 0) return;
    double peak = input[0][0];
    for (int64_t i = 1; i < k; ++i) peak = std::max(peak, input[i][0]);
    const double cut = peak / 100.0;
    double sum = 0.0;
    for (int64_t i = 0; i < k; ++i) {
        output[i][0] = input[i][0] >= cut ? input[i][0] : 0.0;
        sum += output[i][0];
    }
    // An all-zero PSF stays zero instead of turning into NaN.
    if (sum == 0.0) return;
    const double scale = 1.0 / sum;
    for (int64_t i = 0; i < k; ++i) output[i][0] *= scale;
}
