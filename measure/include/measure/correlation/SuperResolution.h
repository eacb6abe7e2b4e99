#pragma once
// Polynomial super-resolution of one pixel: a two-dimensional polynomial whose integral
// over every pixel of a small window matches that pixel (least squares, optionally with
// the central pixel matched exactly and outliers rejected first), integrated over a finer
// grid of cells inside the window's central pixel.
//
// Window pixel (row r, column c) of an R-row window has the flat index c * R + r (column
// by column); u runs along columns and v along rows from the window's outer corner, so
// the pixel covers u in [c, c + 1] and v in [r, r + 1]. Coefficients follow the monomial
// order 1, u, v, uv, u^2, v^2, uv^2, u^2v, u^3, v^3, uv^3, u^3v, u^2v^2, u^4, v^4, u^4v,
// uv^4, u^3v^2, u^2v^3, u^5, v^5; degree 2 takes the first 6, 3 the first 10, 4 the first
// 15, 5 all 21, and any other degree is taken as 2.
//
// Windows, masks and basis matrices that do not fit one another throw VastrelException
// (code 1401) instead of being read past their ends.
#include <vector>

#include "vastrel/core/Matrix2D.h"

class superresolution {
public:
    superresolution() = delete;

    // n = a * b cells; K terms for the degree.
    static void getSizeArrayC(int a, int b, int degree, int& n, int& K);
    // Row c * rows + r holds the exact integrals of the K monomials over the cell
    // u in [colOffset + c * colStep, colOffset + (c + 1) * colStep],
    // v in [rowOffset + r * rowStep, rowOffset + (r + 1) * rowStep].
    static Matrix2D<double> setCarray(int rows, int cols, double rowStep, double colStep, int degree,
                                      int rowOffset, int colOffset);

    static Matrix2D<double> TransponMatrix(const Matrix2D<double>& A);
    static Matrix2D<double> UmnogenieMatrix2Arr(const Matrix2D<double>& A, const Matrix2D<double>& B);
    // M * x.
    static std::vector<double> UmnogenieMatrix1Arr(const Matrix2D<double>& M, const std::vector<double>& x);
    // x^T * M (square M).
    static std::vector<double> UmnogenieMatrix1Arr(const std::vector<double>& x, const Matrix2D<double>& M);
    // M * w, w the window taken column by column.
    static std::vector<double> UmnogenieMatrix1Arr(const Matrix2D<double>& M, const Matrix2D<int>& W);
    // ALGLIB's inverse, its status not examined: a singular matrix gives what ALGLIB
    // leaves.
    static Matrix2D<double> MatrixInverse(const Matrix2D<double>& A);

    // Number of false elements.
    static int calcNumberBadPix(const Matrix2D<bool>& mask);
    // Mean of the residuals at true mask elements of the first rows x cols (0/0 when there
    // are none).
    static double calcMean(const Matrix2D<double>& residuals, const Matrix2D<bool>& mask, long cols, long rows);
    // Root mean squared deviation from mean at true elements; 0.2 when that is exactly 0.
    static double calcRms(const Matrix2D<double>& residuals, const Matrix2D<bool>& mask, double mean, long cols,
                          long rows);
    // mask = lower < residual < upper, element by element.
    static void calcbrac(const Matrix2D<double>& residuals, Matrix2D<bool>& mask, long cols, long rows, double upper,
                         double lower);
    // Up to `iterations` passes of nSigma clipping of the residuals, rewriting the whole
    // mask each pass; nothing happens when a quarter or more of the mask is already false.
    // degree is not used.
    static void CalculationBlank(const Matrix2D<double>& residuals, int iterations, double nSigma,
                                 Matrix2D<bool>& mask, int degree);

    // Plain least squares over every window pixel; mask and degree are not used.
    static void pCalculationCoefficientsWithOutLinearEqualities(const Matrix2D<int>& window,
                                                                const Matrix2D<bool>& mask, int degree,
                                                                const Matrix2D<double>& C,
                                                                std::vector<double>& coefficients);
    // Least squares whose integral over the central pixel equals the central value;
    // mask and degree are not used.
    static void pCalculationCoefficientsWithLinearEqualities(const Matrix2D<int>& window,
                                                             const Matrix2D<bool>& mask, int degree,
                                                             const Matrix2D<double>& C,
                                                             std::vector<double>& coefficients);
    // residual = model - value at true mask elements; the others keep what they hold (a
    // residual matrix of another size is replaced by a zero one first).
    static void pCalculationResidual(const Matrix2D<int>& window, const Matrix2D<bool>& mask,
                                     const Matrix2D<double>& C, const std::vector<double>& coefficients,
                                     Matrix2D<double>& residuals);
    // The fit: optional rejection (which rewrites the mask), then the constrained fit
    // when the mask's centre is true, else the plain one.
    static void pCalculationPolynomialCoefficients(const Matrix2D<int>& window, Matrix2D<bool>& mask,
                                                   const Matrix2D<double>& C, int degree, double nSigma,
                                                   int iterations, bool reject, std::vector<double>& coefficients);
    // subRows x subCols grid from given coefficients: element (j, i) is sub-cell basis
    // row i * subRows + j times the coefficients, or the central value spread evenly when
    // the mask's centre is false.
    static void pCalculationBrightnessSubPixel(const Matrix2D<int>& window, const Matrix2D<bool>& mask,
                                               const Matrix2D<double>& subC, const std::vector<double>& coefficients,
                                               int subRows, int subCols, Matrix2D<double>& grid);
    // The whole chain into a grid that the caller has sized.
    static void pCalculationSubPixel(const Matrix2D<int>& window, Matrix2D<bool>& mask, const Matrix2D<double>& C,
                                     const Matrix2D<double>& subC, int degree, bool reject, double nSigma,
                                     int iterations, Matrix2D<double>& grid);
};
