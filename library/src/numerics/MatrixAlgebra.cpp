/*
 * Dense matrix helpers: transpose, products, inversion through ALGLIB and a tab-separated text
 * dump. The products return early on an empty left matrix but do not compare the inner sizes, so
 * matching them is up to the caller. Of the two inversions, one hands back ALGLIB's verdict for
 * the caller to check, and the other builds on it and throws when the result cannot be used.
 */
#include "vastrel/numerics/MatrixAlgebra.h"

#include <fstream>
#include <limits>

#include "vastrel/core/FuncRes.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

Matrix2D<double> TransponMatrix(const Matrix2D<double>& A) {
    Matrix2D<double> T(A.cols, A.rows);
    if (A.empty()) return T;
    for (uint64_t i = 0; i < A.cols; ++i)
        for (uint64_t j = 0; j < A.rows; ++j) T(i, j) = A(j, i);
    return T;
}

Matrix2D<double> UmnogenieMatrix2Arr(const Matrix2D<double>& A, const Matrix2D<double>& B) {
    Matrix2D<double> C(A.rows, B.cols);
    if (C.empty() || A.empty()) return C;
    for (uint64_t i = 0; i < A.rows; ++i)
        for (uint64_t j = 0; j < B.cols; ++j) {
            double s = 0;
            for (uint64_t k = 0; k < A.cols; ++k) s += A(i, k) * B(k, j);
            C(i, j) = s;
        }
    return C;
}

// v needs at least A.cols elements, one for each column.
std::vector<double> UmnogenieMatrix1Arr(const Matrix2D<double>& A, const std::vector<double>& v) {
    std::vector<double> r(A.rows, 0.0);
    if (A.empty()) return r;
    for (uint64_t i = 0; i < A.rows; ++i) {
        double s = 0;
        for (uint64_t j = 0; j < A.cols; ++j) s += A(i, j) * v[j];
        r[i] = s;
    }
    return r;
}

// Row vector times matrix. The inner loop runs over v, so v may not be longer than A.rows; a
// shorter one acts as if padded with zeros.
std::vector<double> UmnogenieMatrix1Arr(const std::vector<double>& v, const Matrix2D<double>& A) {
    std::vector<double> r(A.cols, 0.0);
    if (A.empty()) return r;
    for (uint64_t j = 0; j < A.cols; ++j) {
        double s = 0;
        for (uint64_t i = 0; i < v.size(); ++i) s += v[i] * A(i, j);
        r[j] = s;
    }
    return r;
}

// B is read as one long vector, column after column, so A needs B.rows * B.cols columns. With
// B.rows = 2, element B(1, 2) multiplies column 2 * 2 + 1 = 5 of A.
std::vector<double> UmnogenieMatrix1Arr(const Matrix2D<double>& A, const Matrix2D<int>& B) {
    std::vector<double> r(A.rows, 0.0);
    if (A.empty() || B.empty()) return r;
    for (uint64_t i = 0; i < A.rows; ++i) {
        double s = 0;
        for (uint64_t k = 0; k < B.cols; ++k)
            for (uint64_t m = 0; m < B.rows; ++m) s += A(i, k * B.rows + m) * B(m, k);
        r[i] = s;
    }
    return r;
}

Matrix2D<double> MatrixInverse(const Matrix2D<double>& A, int64_t& info, alglib::matinvreport& report) {
    if (A.empty()) {
        // Nothing to invert; ALGLIB refuses an order of 0.
        info = 1;
        return Matrix2D<double>(A.rows, A.cols);
    }
    alglib::real_2d_array a;
    a.setlength(static_cast<alglib::ae_int_t>(A.rows), static_cast<alglib::ae_int_t>(A.cols));
    for (uint64_t i = 0; i < A.rows; ++i)
        for (uint64_t j = 0; j < A.cols; ++j)
            a(static_cast<alglib::ae_int_t>(i), static_cast<alglib::ae_int_t>(j)) = A(i, j);
    alglib::ae_int_t code = 0;
    // ALGLIB inverts in place, which is why A was copied into a first. The order passed is A.cols,
    // so A has to be square.
    alglib::rmatrixinverse(a, static_cast<alglib::ae_int_t>(A.cols), code, report);
    info = code;
    Matrix2D<double> R(A.rows, A.cols);
    for (uint64_t i = 0; i < A.rows; ++i)
        for (uint64_t j = 0; j < A.cols; ++j)
            R(i, j) = a(static_cast<alglib::ae_int_t>(i), static_cast<alglib::ae_int_t>(j));
    return R;
}

Matrix2D<double> MatrixInverse(const Matrix2D<double>& A) {
    int64_t info = 0;
    alglib::matinvreport report;
    Matrix2D<double> R = MatrixInverse(A, info, report);
    // ALGLIB still says 1 for some exactly singular matrices, whose reciprocal condition
    // number then sits below the machine epsilon and the "inverse" has no correct digit.
    const bool singular = info != 1 || (!A.empty() && !(report.r1 >= std::numeric_limits<double>::epsilon()));
    if (singular)
        ThrowErrCode(CodeSingularMatrix,
                     "MatrixInverse: the matrix cannot be inverted (singular or nearly so), info " +
                         std::to_string(info));
    return R;
}

// folder and name are joined as they are, so folder must end with its separator. An existing file
// is overwritten, and a file that cannot be opened is skipped silently.
void arrayToTxt(const std::string& folder, const std::string& name, const double (*values)[2], int perLine,
                int lines, int part) {
    std::ofstream out(folder + name, std::ios::out | std::ios::trunc);
    if (!out) return;
    // Part 0 writes the first number of each pair, any other value the second.
    const int half = part == 0 ? 0 : 1;
    for (int l = 0; l < lines; ++l) {
        for (int j = 0; j < perLine; ++j) {
            const long long k = static_cast<long long>(l) * perLine + j;
            out << FloatToStr(values[k][half]) << '\t';
        }
        out << '\n';
    }
}

}  // namespace vastrelUtils
