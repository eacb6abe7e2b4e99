#pragma once
// Flat FFTW complex and real arrays (row-major, column index fastest) and the plan pair
// every FFT routine of the correlation and fitting code makes per call.
//
// Counts m, n: the first m*n elements are touched; m*n <= 0 does nothing. Where a form
// names rows and columns, the grid is rows x columns with element (r, c) at r*cols + c.
// Output arrays are distinct from inputs unless an operation works in place.
#include <cstdint>
#include <vector>

#include "measure/correlation/FftwTypes.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/core/Matrix2D.h"

// Forward and backward two-dimensional complex plans (estimate mode, unnormalised
// backward) for a grid of `cols` columns and `rows` rows; made against temporary buffers,
// to be run with fftw_execute_dft on fftw_malloc arrays of that size. The caller destroys
// both. Code 1000 (comment "1".."3": the buffer that failed) leaves the plans untouched.
TFuncRes setPlanForwardBackward(const int64_t& cols, const int64_t& rows, fftw_plan& forward,
                                fftw_plan& backward);

void initializationComplexArray(fftw_complex* a, int rows, int cols);
void initializationComplexArrayOnes(fftw_complex* a, int rows, int cols);
void initializationArrayVar(double* a, int rows, int cols, double value);
void plusVar(const double* source, int m, int n, double value, double* destination);

void conj(fftw_complex* a, int m, int n);
void conj(const fftw_complex* a, int m, int n, fftw_complex* destination);
void setZeroIm(fftw_complex* a, int m, int n);
// Turns an unnormalised backward transform into the true inverse.
void normBDFT(fftw_complex* a, int m, int n);
// result = a * b, element by element.
void timesMatchedFilter(fftw_complex* result, const fftw_complex* a, const fftw_complex* b, int m,
                        int n);

void calcAbsSpectrum(const fftw_complex* input, fftw_complex* result, int m, int n);
void calcAbsSpectrum(const fftw_complex* input, double* result, int m, int n);
void calcAbs(const double* source, double* destination, int m, int n);
void logarithm(const double* source, int64_t m, int64_t n, double* destination);

void doubleArrayToComplex(const double* source, int64_t m, int64_t n, fftw_complex* destination);
void complexArrayToDouble(const fftw_complex* source, int64_t m, int64_t n, double* destination);
void complexArrayToDouble(const fftw_complex* source, int m, int n, double scale,
                          double* destination);
void complexArrayImagToDouble(const fftw_complex* source, int64_t m, int64_t n,
                              double* destination);
double calcSumPixelList(const fftw_complex* a, int64_t m, int64_t n);

// 1 where threshold < value (strict), else 0; the complex form writes real parts only.
void creatBinaryMask(const fftw_complex* input, int m, int n, double threshold,
                     fftw_complex* result);
void creatBinaryMask(const double* input, int m, int n, double threshold, double* result);

// Smallest and largest (real) value; min and max are left alone when m*n <= 0.
void searchMinMaxVal(const fftw_complex* a, int m, int n, double& min, double& max);
void searchMinMaxVal(const double* a, int m, int n, double& min, double& max);

// x -> (x - inMin) * (outMax - outMin) * (1 / (inMax - inMin)) + outMin.
void RangeReductionArray(const fftw_complex* input, int m, int n, double inMin, double inMax,
                         double outMin, double outMax, fftw_complex* output);
// Truncated toward zero to a 64-bit integer whose low 32 bits are stored.
void RangeReductionArray(const double* input, int m, int n, double inMin, double inMax,
                         double outMin, double outMax, uint32_t* output);
void RangeReductionArray(const uint32_t* input, int m, int n, double inMin, double inMax,
                         double outMin, double outMax, double* output);

// Quadrant swaps of a rows x cols grid; input and output distinct.
void fftshift(const fftw_complex* input, fftw_complex* output, int rows, int cols);
void fftshift(const double* input, double* output, int rows, int cols);
void ifftshift(const fftw_complex* input, fftw_complex* output, int rows, int cols);
void ifftshift(const double* input, double* output, int rows, int cols);
// Output (r + rowShift, c + colShift) circularly = input (r, c); negative shifts wrap too.
void circshift(const double* input, double* output, int rows, int cols, int rowShift,
               int colShift);

// Output zeroed, then the input placed at its top-left (cut where it does not fit).
void complexArrayResize(const fftw_complex* input, int64_t rowsIn, int64_t colsIn,
                        int64_t rowsOut, int64_t colsOut, fftw_complex* output);
// Source rows of `cols` values copied to destination rows of stride `colsOut`; the rest of
// the destination is left as it is. `unused` is not read.
void ArrayCopyAndResize(const double* source, const int64_t& rows, const int64_t& cols,
                        const int64_t& unused, const int64_t& colsOut, double* destination);

void convertMatrix2DToComplexArray(Matrix2D<double> m, fftw_complex* output);
void convertComplexArrayToMatrix2D(const fftw_complex* input, Matrix2D<double>& m);
// Grid of (rows + by*k) x (cols + bx*k) holding m at row by*k/2, column bx*k/2 (truncated)
// and the fill value everywhere else.
void convertMatrix2DToComplexArray(Matrix2D<double>& m, int bx, int by, double fill, int k,
                                   fftw_complex* output);
// Inverse of the placement above: out's cells from the grid window at (by*k/2, bx*k/2).
void convertComplexArray2Matrix2D(const fftw_complex* input, int rowStride, int unused, int bx,
                                  int by, int k, Matrix2D<double>& out);
// Grid of (rows + 2 by) x (cols + 2 bx), zero but for the pixels inside cols x rows,
// each placed at (y + by, x + bx).
void convertPixelListToComplex2DarrayWithBorder(const std::vector<pixel>& pixels, int cols,
                                                int rows, int bx, int by, fftw_complex* output);

Matrix2D<double> addBorderArray(const Matrix2D<double>& m, int border, double value);
Matrix2D<double> repmat(const Matrix2D<double>& m, const int& p, const int& q);
Matrix2D<double> minus(const Matrix2D<double>& m, double value);

// PSF with values below 1 % of its maximum cleared and the rest scaled to sum to 1
// (real parts of the output only).
void editPSFComplexArray(const fftw_complex* input, int m, int n, fftw_complex* output);
