#pragma once
// Dense products, transposition and inversion of small matrices for the least-squares
// steps of the fitting code, and a text dump of one part of a complex array.
#include <cstdint>
#include <string>
#include <vector>

#include "ap.h"
#include "linalg.h"
#include "vastrel/core/Matrix2D.h"

namespace vastrelUtils {

// A transposed: cols x rows of A, element (i, j) = A(j, i).
Matrix2D<double> TransponMatrix(const Matrix2D<double>& A);

// A * B (rows of A by cols of B, summing over the cols of A). B must have at least as
// many rows as A has columns.
Matrix2D<double> UmnogenieMatrix2Arr(const Matrix2D<double>& A, const Matrix2D<double>& B);

// A * v, one value per row of A (v at least cols of A long).
std::vector<double> UmnogenieMatrix1Arr(const Matrix2D<double>& A, const std::vector<double>& v);

// v^T * A, one value per column of A (A at least v.size() rows).
std::vector<double> UmnogenieMatrix1Arr(const std::vector<double>& v, const Matrix2D<double>& A);

// A * w, w being B taken column by column (entry k * B.rows + m is B(m, k)); A needs
// B.rows * B.cols columns.
std::vector<double> UmnogenieMatrix1Arr(const Matrix2D<double>& A, const Matrix2D<int>& B);

// Inverse of the square matrix A by ALGLIB's rmatrixinverse. info and report are the
// solver's: info 1 when inverted, -3 when A is singular or nearly so (the result then
// holds whatever the solver left in its array). Infinite or NaN values make ALGLIB
// throw its alglib::ap_error, which passes to the caller.
Matrix2D<double> MatrixInverse(const Matrix2D<double>& A, int64_t& info, alglib::matinvreport& report);

// The same without info and report. A singular matrix (info other than 1, or a
// reciprocal condition number below the machine epsilon) throws VastrelException with
// CodeSingularMatrix, since the caller has nothing else to tell a failed inversion from
// an inverse.
Matrix2D<double> MatrixInverse(const Matrix2D<double>& A);

// Writes folder + name (no separator added): lines rows of perLine values, each value
// the real (part 0) or imaginary (part 1) half of values[l * perLine + j] followed by a
// tab. A file that cannot be opened is silently not written.
void arrayToTxt(const std::string& folder, const std::string& name, const double (*values)[2], int perLine,
                int lines, int part);

}  // namespace vastrelUtils
