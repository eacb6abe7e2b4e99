#pragma once
// Element-wise and structural operations on frames: arithmetic on raw arrays and
// matrices, fills, extremes, copies, flips, binning, masks, the weighted centre in a
// window, pixel lists <-> matrices, the per-pixel median of a stack and a text dump.
// None reports an error: mismatched sizes are the caller's limits, but nothing here
// reads or writes outside the arrays it is given as matrices.
#include <vector>

#include "vastrel/records/FitResult.h"
#include "vastrel/core/Matrix2D.h"

namespace vastrelMath {

// Raw arrays of a * b consecutive doubles.
// Every value v becomes |max - v|, max being the largest value.
void InversArray(int a, int b, double* values);
// target[i] -= values[i]
void SubtractionArray(int a, int b, double* target, const double* values);
// result[i] = first[i] - second[i]
void SubtractionArray(int a, int b, const double* first, const double* second, double* result);
// values[i] /= divisor
void DivArray(int a, int b, double* values, double divisor);
// target[i] += source[i]
void AddDataArray(const double* source, int a, int b, double* target);
// Largest of the a * b values; the first value when there are none (NaN without an array).
double findMax(const double* values, int a, int b);

// Largest element; NaN for an empty frame.
double findMax(const Matrix2D<double>& frame);
void SetDataArray(Matrix2D<bool>& mask, bool flag);
void SetDataArray(Matrix2D<double>& frame, double value);
void SetDataArray(Matrix2D<int>& frame, int value);
// Adds value to every element.
void PlusCount(Matrix2D<double>& frame, double value);
// Mean of all elements; 0 for an empty frame.
double CalculateAverage(const Matrix2D<double>& frame);
// Root mean square deviation from mean (divisor n); NaN for an empty frame.
double CalculateSKO(const Matrix2D<double>& frame, double mean);
// The source's elements copied in order into the target's array.
void CopyDataArray(const Matrix2D<double>& source, Matrix2D<double>& target);
// Source row r goes to target row source.rows - 1 - r; the target's cols is the row length.
void FlipYDataArray(const Matrix2D<double>& source, Matrix2D<double>& target);
// Source element i goes to target element N - 1 - i, N the target's element count.
void FlipXDataArray(const Matrix2D<double>& source, Matrix2D<double>& target);
// New rows/k x cols/k matrix of k x k block means; partial edge blocks are dropped.
// k = 1 gives a copy of the frame's values, k < 1 an empty matrix.
Matrix2D<double> BinningMatrix2d(const Matrix2D<double>& frame, int k);

// Sets the mask at (row y, column x) of every listed pixel that lies inside it.
void SetBlankBadPix(const std::vector<pixel>& pixels, Matrix2D<bool>& mask);
// Sets the square row - r .. row + r, column - r .. column + r inside the mask, leaving
// out row 0 and column 0.
void SetTrueUsedPix(int row, int column, int r, Matrix2D<bool>& mask);
// Brightness-weighted centre in the 2r x 2r window around (x, y), above the window's
// floor; (0, 0) when there is no weight, r <= 0 or (x, y) lies outside the frame.
void cWeightXY2(const Matrix2D<double>& frame, int r, double& x, double& y);

// Bounding box of the pixel list; an empty list gives min 0 and max -1.
void SearchMM(const std::vector<pixel>& pixels, int& minX, int& minY, int& maxX, int& maxY);
// Matrix of the list's values with a border of fill around their bounding box; element
// (row, column) is frame position (minX - border + column, minY - border + row).
// An empty list gives an empty matrix and minX = minY = 0.
Matrix2D<double> SegmentToMatrix(const std::vector<pixel>& pixels, double fill, int border, int& minX,
                                 int& minY);
// Distributes the labelled pixels of the label map into contours (label = contour index,
// -1 none); the list ends one longer than the largest label.
void MatrixToSegment(const Matrix2D<double>& values, const Matrix2D<int>& labels,
                     std::vector<TObjKontur>& contours);
// Per-pixel median over the frames, shaped as the first frame; empty for no frames.
Matrix2D<double> MedianFrame(const std::vector<Matrix2D<double>>& frames);
// Prints the frame to standard output, one line per row.
void coutArray(const Matrix2D<double>& frame);

}  // namespace vastrelMath
