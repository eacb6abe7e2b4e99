/*
 * Estimates how brightness is spread inside the central pixel of a small window by fitting a
 * polynomial whose integrals over the pixels match the measured values. setCarray builds the basis
 * matrices, one for the window's pixels and one for the sub-cells; pCalculationSubPixel then runs
 * the fit and evaluates it on the finer grid. Optional rejection fits once, clips outlying
 * residuals into the mask and fits again. Matrix rows of a basis follow the cells column by
 * column, and the code that reads them relies on that order. In the mask, true marks a good pixel.
 */
#include "measure/correlation/SuperResolution.h"

#include <cmath>
#include <string>

#include "vastrel/core/FuncRes.h"
#include "vastrel/numerics/MatrixAlgebra.h"

namespace {

constexpr int kBadParameter = 5;
constexpr int kSizeMismatch = 1401;

// Exponents of u and v of the basis monomials, in coefficient order.
constexpr int kPowU[21] = {0, 1, 0, 1, 2, 0, 1, 2, 3, 0, 1, 3, 2, 4, 0, 4, 1, 3, 2, 5, 0};
constexpr int kPowV[21] = {0, 0, 1, 1, 0, 2, 2, 1, 0, 3, 3, 1, 2, 0, 4, 1, 4, 2, 3, 0, 5};

// Any degree other than 3, 4 or 5 falls back to the 6 terms of a quadratic.
int TermsOfDegree(int degree) {
    switch (degree) {
        case 3: return 10;
        case 4: return 15;
        case 5: return 21;
        default: return 6;
    }
}

// Integral of t^p over [a, b].
double PowerIntegral(int p, double a, double b) {
    // The products start at a and b themselves, so p steps give the power p + 1 of the
    // antiderivative. For p = 2 over 1 to 3 the result is (27 - 1) / 3, about 8.67.
    double pa = a, pb = b;
    for (int k = 0; k < p; ++k) {
        pa *= a;
        pb *= b;
    }
    return (pb - pa) / (p + 1);
}

[[noreturn]] void Mismatch(const std::string& what) {
    vastrelUtils::ThrowErrCode(kSizeMismatch, "super-resolution: " + what);
}

// The window, its mask and the pixel basis must describe the same cells.
void CheckWindow(const Matrix2D<int>& window, const Matrix2D<bool>& mask, const Matrix2D<double>& C) {
    if (window.empty()) Mismatch("empty window");
    if (mask.rows != window.rows || mask.cols != window.cols) Mismatch("mask and window differ in size");
    if (C.rows != window.size() || C.cols == 0) Mismatch("basis rows do not match the window's pixels");
}

void CheckExtents(const Matrix2D<double>& residuals, const Matrix2D<bool>& mask, long cols, long rows) {
    // Negative extents are cut to 0 before the cast, which would otherwise turn them into huge
    // unsigned values. They pass the test, and the callers' loops then do nothing.
    const auto r = static_cast<uint64_t>(rows < 0 ? 0 : rows), c = static_cast<uint64_t>(cols < 0 ? 0 : cols);
    if (r > residuals.rows || r > mask.rows || c > residuals.cols || c > mask.cols)
        Mismatch("extent beyond the residuals or the mask");
}

// Calls take(residual) for the true mask elements of the first rows x cols.
template <class Take>
void ForEachGood(const Matrix2D<double>& residuals, const Matrix2D<bool>& mask, long cols, long rows, Take take) {
    CheckExtents(residuals, mask, cols, rows);
    for (long r = 0; r < rows; ++r)
        for (long c = 0; c < cols; ++c)
            if (mask(static_cast<uint64_t>(r), static_cast<uint64_t>(c)))
                take(residuals(static_cast<uint64_t>(r), static_cast<uint64_t>(c)));
}

// Integer division picks the exact middle for odd sizes and the later of the two middle cells for
// even ones: index 2 for both 5 and 4.
bool CentreGood(const Matrix2D<bool>& mask) { return mask(mask.rows / 2, mask.cols / 2); }

int CentreValue(const Matrix2D<int>& window) { return window(window.rows / 2, window.cols / 2); }

double Dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) s += a[i] * b[i];
    return s;
}

// Plain least squares by the normal equations: the coefficients and the inverse of the
// normal matrix, which the constrained fit reuses.
std::vector<double> PlainFit(const Matrix2D<int>& window, const Matrix2D<double>& C, Matrix2D<double>& inverse) {
    // With Ct the transpose of C, this computes inverse(Ct * C) * Ct * window. The inverse exists
    // only if the basis columns are independent, so the window needs at least as many pixels as
    // terms; 16 pixels cannot settle the 21 terms of degree 5.
    const Matrix2D<double> Ct = superresolution::TransponMatrix(C);
    inverse = superresolution::MatrixInverse(superresolution::UmnogenieMatrix2Arr(Ct, C));
    return superresolution::UmnogenieMatrix1Arr(superresolution::UmnogenieMatrix2Arr(inverse, Ct), window);
}

std::vector<double> BasisRow(const Matrix2D<double>& C, uint64_t k) {
    std::vector<double> row(C.cols);
    for (uint64_t m = 0; m < C.cols; ++m) row[m] = C(k, m);
    return row;
}

}  // namespace

void superresolution::getSizeArrayC(int a, int b, int degree, int& n, int& K) {
    n = a * b;
    K = TermsOfDegree(degree);
}

// Each matrix row belongs to one cell and holds the integral of every monomial over that cell,
// with u running along the columns and v along the rows. Working with integrals instead of point
// values lets the same coefficients describe whole pixels and their parts. A column offset of 2
// with a step of 0.5 makes cell c = 1 span u from 2.5 to 3.
Matrix2D<double> superresolution::setCarray(int rows, int cols, double rowStep, double colStep, int degree,
                                            int rowOffset, int colOffset) {
    if (rows < 0 || cols < 0)
        vastrelUtils::ThrowErrCode(kBadParameter, "super-resolution: negative cell grid size");
    int n = 0, K = 0;
    getSizeArrayC(rows, cols, degree, n, K);
    Matrix2D<double> basis(static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols), static_cast<uint64_t>(K));
    for (int c = 0; c < cols; ++c) {
        const double u0 = colOffset + c * colStep, u1 = colOffset + (c + 1) * colStep;
        for (int r = 0; r < rows; ++r) {
            const double v0 = rowOffset + r * rowStep, v1 = rowOffset + (r + 1) * rowStep;
            // Cells are numbered down each column first. The central row lookup, the residuals and
            // the sub-pixel grid use the same formula, so all of them have to change together.
            const uint64_t k = static_cast<uint64_t>(c) * static_cast<uint64_t>(rows) + static_cast<uint64_t>(r);
            for (int m = 0; m < K; ++m)
                basis(k, static_cast<uint64_t>(m)) = PowerIntegral(kPowU[m], u0, u1) * PowerIntegral(kPowV[m], v0, v1);
        }
    }
    return basis;
}

Matrix2D<double> superresolution::TransponMatrix(const Matrix2D<double>& A) { return vastrelUtils::TransponMatrix(A); }

Matrix2D<double> superresolution::UmnogenieMatrix2Arr(const Matrix2D<double>& A, const Matrix2D<double>& B) {
    return vastrelUtils::UmnogenieMatrix2Arr(A, B);
}

std::vector<double> superresolution::UmnogenieMatrix1Arr(const Matrix2D<double>& M, const std::vector<double>& x) {
    return vastrelUtils::UmnogenieMatrix1Arr(M, x);
}

// Here the vector stands on the left of the matrix; the overload with the matrix first takes it on
// the right.
std::vector<double> superresolution::UmnogenieMatrix1Arr(const std::vector<double>& x, const Matrix2D<double>& M) {
    return vastrelUtils::UmnogenieMatrix1Arr(x, M);
}

std::vector<double> superresolution::UmnogenieMatrix1Arr(const Matrix2D<double>& M, const Matrix2D<int>& W) {
    return vastrelUtils::UmnogenieMatrix1Arr(M, W);
}

Matrix2D<double> superresolution::MatrixInverse(const Matrix2D<double>& A) {
    int64_t info = 0;
    alglib::matinvreport report;
    return vastrelUtils::MatrixInverse(A, info, report);
}

int superresolution::calcNumberBadPix(const Matrix2D<bool>& mask) {
    int bad = 0;
    for (uint64_t i = 0; i < mask.size(); ++i) bad += mask.data[i] ? 0 : 1;
    return bad;
}

// Averages the good cells of the first rows x cols. At least one cell must be good, otherwise the
// result is 0 / 0, which is NaN.
double superresolution::calcMean(const Matrix2D<double>& residuals, const Matrix2D<bool>& mask, long cols, long rows) {
    double sum = 0;
    long n = 0;
    ForEachGood(residuals, mask, cols, rows, [&](double v) {
        sum += v;
        ++n;
    });
    return sum / static_cast<double>(n);
}

double superresolution::calcRms(const Matrix2D<double>& residuals, const Matrix2D<bool>& mask, double mean, long cols,
                                long rows) {
    double sum = 0;
    long n = 0;
    ForEachGood(residuals, mask, cols, rows, [&](double v) {
        sum += (v - mean) * (v - mean);
        ++n;
    });
    const double rms = std::sqrt(sum / static_cast<double>(n));
    // Identical residuals would make every later clipping band empty.
    return rms == 0 ? 0.2 : rms;
}

// Rewrites the mask inside the extents from the residuals alone and does not look at the old
// flags, so a cell marked false before can become true again. Both limits are exclusive.
void superresolution::calcbrac(const Matrix2D<double>& residuals, Matrix2D<bool>& mask, long cols, long rows,
                               double upper, double lower) {
    CheckExtents(residuals, mask, cols, rows);
    for (long r = 0; r < rows; ++r)
        for (long c = 0; c < cols; ++c) {
            const double v = residuals(static_cast<uint64_t>(r), static_cast<uint64_t>(c));
            mask(static_cast<uint64_t>(r), static_cast<uint64_t>(c)) = lower < v && v < upper;
        }
}

void superresolution::CalculationBlank(const Matrix2D<double>& residuals, int iterations, double nSigma,
                                       Matrix2D<bool>& mask, int /*degree*/) {
    if (residuals.rows != mask.rows || residuals.cols != mask.cols) Mismatch("residuals and mask differ in size");
    const long rows = static_cast<long>(mask.rows), cols = static_cast<long>(mask.cols);
    // Clipping stops once a quarter of the cells, rounded down, is bad: 6 of 25 in a 5 x 5 window.
    // With fewer than 4 cells the limit is 0, so nothing is clipped. While a pass runs, more than
    // three quarters of the cells are good, so the mean and rms have data to work on.
    const int quarter = static_cast<int>((rows * cols) / 4);
    int bad = calcNumberBadPix(mask);
    if (iterations <= 0 || bad >= quarter) return;
    for (int pass = 0; pass < iterations && bad < quarter; ++pass) {
        const double mean = calcMean(residuals, mask, cols, rows);
        const double rms = calcRms(residuals, mask, mean, cols, rows);
        // The limits are taken anew from the cells that survived the last pass, so the band
        // tightens as outliers drop out. A mean of 0, an rms of 2 and nSigma = 3 keep residuals
        // between -6 and 6.
        calcbrac(residuals, mask, cols, rows, mean + nSigma * rms, mean - nSigma * rms);
        bad = calcNumberBadPix(mask);
    }
}

void superresolution::pCalculationCoefficientsWithOutLinearEqualities(const Matrix2D<int>& window,
                                                                      const Matrix2D<bool>& mask, int /*degree*/,
                                                                      const Matrix2D<double>& C,
                                                                      std::vector<double>& coefficients) {
    CheckWindow(window, mask, C);
    Matrix2D<double> inverse;
    coefficients = PlainFit(window, C, inverse);
}

// Least squares under the condition that the polynomial's integral over the central pixel equals
// that pixel's value exactly. The plain solution is corrected along one direction, so no second
// matrix has to be inverted.
void superresolution::pCalculationCoefficientsWithLinearEqualities(const Matrix2D<int>& window,
                                                                   const Matrix2D<bool>& mask, int /*degree*/,
                                                                   const Matrix2D<double>& C,
                                                                   std::vector<double>& coefficients) {
    CheckWindow(window, mask, C);
    Matrix2D<double> M;
    const std::vector<double> beta0 = PlainFit(window, C, M);
    // Lagrange step from the plain solution onto the plane where the central pixel's
    // integral equals its value.
    const std::vector<double> c0 = BasisRow(C, (window.cols / 2) * window.rows + window.rows / 2);
    const double y0 = CentreValue(window);
    // g is the correction direction. The inverse of a normal matrix is symmetric, so h holds the
    // same numbers up to rounding, and s tells how much the central integral changes per unit of
    // lambda.
    const std::vector<double> g = UmnogenieMatrix1Arr(M, c0);
    const std::vector<double> h = UmnogenieMatrix1Arr(c0, M);
    const double s = Dot(h, c0);
    const double t = Dot(c0, beta0);
    // With a fitted integral t = 10, a measured y0 = 12 and s = 0.5, lambda is -4. Subtracting
    // lambda * g changes the integral by 4 * 0.5 = 2 and brings it to 12.
    const double lambda = (t - y0) / s;
    coefficients = beta0;
    for (std::size_t m = 0; m < coefficients.size() && m < g.size(); ++m) coefficients[m] -= lambda * g[m];
}

// Residuals are model minus measurement: a fitted 10.5 against a measured 12 gives -1.5. Cells
// whose mask is false are not written.
void superresolution::pCalculationResidual(const Matrix2D<int>& window, const Matrix2D<bool>& mask,
                                           const Matrix2D<double>& C, const std::vector<double>& coefficients,
                                           Matrix2D<double>& residuals) {
    CheckWindow(window, mask, C);
    if (coefficients.size() != C.cols) Mismatch("coefficients do not match the basis");
    if (residuals.rows != window.rows || residuals.cols != window.cols)
        residuals = Matrix2D<double>(window.rows, window.cols);
    const std::vector<double> model = UmnogenieMatrix1Arr(C, coefficients);
    for (uint64_t c = 0; c < window.cols; ++c)
        for (uint64_t r = 0; r < window.rows; ++r)
            if (mask(r, c)) residuals(r, c) = model[c * window.rows + r] - window(r, c);
}

void superresolution::pCalculationPolynomialCoefficients(const Matrix2D<int>& window, Matrix2D<bool>& mask,
                                                         const Matrix2D<double>& C, int degree, double nSigma,
                                                         int iterations, bool reject,
                                                         std::vector<double>& coefficients) {
    CheckWindow(window, mask, C);
    // Sets the coefficient vector to the width of the basis, whatever size the caller passed in.
    coefficients.assign(C.cols, 0.0);
    // The first fit exists to produce residuals; clipping them updates the caller's mask, and the
    // coefficients are then computed again below. Without rejection the mask stays as it came in.
    if (reject) {
        pCalculationCoefficientsWithOutLinearEqualities(window, mask, degree, C, coefficients);
        Matrix2D<double> residuals(window.rows, window.cols);
        pCalculationResidual(window, mask, C, coefficients, residuals);
        CalculationBlank(residuals, iterations, nSigma, mask, degree);
    }
    // The exact condition is imposed only if the central pixel is good, since a bad value there
    // would force the polynomial through it. The mask chooses between the two fits here and does
    // not weight their pixels.
    if (CentreGood(mask))
        pCalculationCoefficientsWithLinearEqualities(window, mask, degree, C, coefficients);
    else
        pCalculationCoefficientsWithOutLinearEqualities(window, mask, degree, C, coefficients);
}

void superresolution::pCalculationBrightnessSubPixel(const Matrix2D<int>& window, const Matrix2D<bool>& mask,
                                                     const Matrix2D<double>& subC,
                                                     const std::vector<double>& coefficients, int subRows, int subCols,
                                                     Matrix2D<double>& grid) {
    if (window.empty()) Mismatch("empty window");
    if (mask.rows != window.rows || mask.cols != window.cols) Mismatch("mask and window differ in size");
    if (subRows < 0 || subCols < 0) vastrelUtils::ThrowErrCode(kBadParameter, "super-resolution: negative grid size");
    const auto S = static_cast<uint64_t>(subRows), T = static_cast<uint64_t>(subCols);
    if (grid.rows != S || grid.cols != T) grid = Matrix2D<double>(S, T);
    if (!CentreGood(mask)) {
        // Without a trusted central value the polynomial says nothing reliable inside it.
        const double even = static_cast<double>(CentreValue(window)) / subRows / subCols;
        for (uint64_t k = 0; k < grid.size(); ++k) grid.data[k] = even;
        return;
    }
    if (subC.rows < S * T || subC.cols != coefficients.size()) Mismatch("sub-cell basis does not match the grid");
    // Each sub-cell receives the polynomial's integral over its area. If the sub-cells tile the
    // central pixel, they add up to the pixel's integral, which the constrained fit has set to the
    // measured value.
    const std::vector<double> cells = UmnogenieMatrix1Arr(subC, coefficients);
    for (uint64_t j = 0; j < S; ++j)
        for (uint64_t i = 0; i < T; ++i) grid(j, i) = cells[i * S + j];
}

// The size of grid on entry sets the number of sub-cells, so the caller must size it beforehand
// and build subC for the same layout. The mask may come back changed when reject is set.
void superresolution::pCalculationSubPixel(const Matrix2D<int>& window, Matrix2D<bool>& mask,
                                           const Matrix2D<double>& C, const Matrix2D<double>& subC, int degree,
                                           bool reject, double nSigma, int iterations, Matrix2D<double>& grid) {
    std::vector<double> coefficients;
    pCalculationPolynomialCoefficients(window, mask, C, degree, nSigma, iterations, reject, coefficients);
    pCalculationBrightnessSubPixel(window, mask, subC, coefficients, static_cast<int>(grid.rows),
                                   static_cast<int>(grid.cols), grid);
}
