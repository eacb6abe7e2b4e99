/*
 * Checks dense matrix transposition, products, inversion and text export, then the stop-condition
 * helpers that sit beside ALGLIB's optimisers. Matrix cases build row-major operands with Make,
 * run one operation and flatten the result with Values; small integer data allows exact
 * comparison, while inverses and fits use tolerances. Optimiser cases follow ALGLIB's order:
 * create a state, set conditions on it, optimise with a callback, then read the results. The
 * callbacks are free functions without shared state, so each problem is defined by its start
 * point, its bounds and the function passed in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/numerics/AlglibAdapter.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/numerics/MatrixAlgebra.h"

using namespace vastrelUtils;

namespace {

// Fills row by row and stops at the shorter of the two sizes, so surplus values are dropped and a
// short list leaves the remaining cells as the constructor made them.
Matrix2D<double> Make(uint64_t rows, uint64_t cols, const std::vector<double>& v) {
    Matrix2D<double> m(rows, cols);
    for (uint64_t i = 0; i < m.size() && i < v.size(); ++i) m.data[i] = v[i];
    return m;
}

// The empty case returns early so that no pointer range is formed from a matrix without elements.
std::vector<double> Values(const Matrix2D<double>& m) {
    return m.empty() ? std::vector<double>() : std::vector<double>(m.data, m.data + m.size());
}

}  // namespace

TEST(MatrixAlgebra, Transpose) {
    const Matrix2D<double> a = Make(2, 3, {1, 2, 3, 4, 5, 6});
    // Read before the call, because the result must carry exactly this id; creating another matrix
    // between here and the call could use it up.
    const int64_t next = Matrix2D<double>::idCounter;
    const Matrix2D<double> t = TransponMatrix(a);
    EXPECT_EQ(t.id, next);
    ASSERT_EQ(t.rows, 3u);
    ASSERT_EQ(t.cols, 2u);
    // Element (0,1) of the 2x3 input, value 2, moves to (1,0), which is flat index 1*2+0 = 2 in
    // the 3x2 result.
    EXPECT_EQ(Values(t), (std::vector<double>{1, 4, 2, 5, 3, 6}));
    // The shape is swapped even without elements: 0x4 becomes 4x0, not a default 0x0 matrix.
    const Matrix2D<double> e = TransponMatrix(Matrix2D<double>(0, 4));
    EXPECT_EQ(e.rows, 4u);
    EXPECT_EQ(e.cols, 0u);
}

TEST(MatrixAlgebra, Products) {
    const Matrix2D<double> a = Make(2, 2, {1, 2, 3, 4});
    const Matrix2D<double> sq = UmnogenieMatrix2Arr(a, a);
    // Row 1 shows the operand order: 3*1+4*3 = 15 and 3*2+4*4 = 22.
    EXPECT_EQ(Values(sq), (std::vector<double>{7, 10, 15, 22}));
    EXPECT_NE(sq.id, a.id);

    const Matrix2D<double> r = Make(2, 3, {1, 0, 2, -1, 3, 1});
    const Matrix2D<double> s = Make(3, 2, {3, 1, 2, 1, 1, 0});
    // Non-square operands expose mixed-up row and column counts: 2x3 by 3x2 gives 2x2, starting
    // with 1*3+0*2+2*1 = 5.
    EXPECT_EQ(Values(UmnogenieMatrix2Arr(r, s)), (std::vector<double>{5, 1, 4, 2}));

    // The argument order selects the product: matrix first sums along rows (1+2, 3+4), vector
    // first sums down columns (1+3, 2+4).
    EXPECT_EQ(UmnogenieMatrix1Arr(a, std::vector<double>{1, 1}), (std::vector<double>{3, 7}));
    EXPECT_EQ(UmnogenieMatrix1Arr(std::vector<double>{1, 1}, a), (std::vector<double>{4, 6}));
    EXPECT_EQ(UmnogenieMatrix1Arr(std::vector<double>{1, 2, 3}, s), (std::vector<double>{10, 3}));

    // Row i of A times B taken column by column.
    Matrix2D<int> w(2, 3);
    for (int i = 0; i < 6; ++i) w.data[i] = i + 1;  // (1 2 3; 4 5 6): columns 1,4 2,5 3,6
    // Row 1 has weights only at both ends, so it picks the first and last entries of w in column
    // order: 1*1 + 2*6 = 13. The row of ones gives the plain sum, 21.
    const Matrix2D<double> big = Make(2, 6, {1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 2});
    EXPECT_EQ(UmnogenieMatrix1Arr(big, w), (std::vector<double>{21, 1 + 12}));

    // Empty first operand gives an empty result, a zero inner size zeros.
    EXPECT_TRUE(UmnogenieMatrix2Arr(Matrix2D<double>(0, 2), a).empty());
    // The outer sizes survive a zero inner size: 2x0 by 0x3 is a 2x3 matrix whose six cells are
    // empty sums, hence 0.
    const Matrix2D<double> z = UmnogenieMatrix2Arr(Matrix2D<double>(2, 0), Matrix2D<double>(0, 3));
    EXPECT_EQ(Values(z), std::vector<double>(6, 0.0));
    EXPECT_TRUE(UmnogenieMatrix1Arr(Matrix2D<double>(0, 2), std::vector<double>{1, 2}).empty());
    EXPECT_EQ(UmnogenieMatrix1Arr(Matrix2D<double>(3, 0), std::vector<double>{}), std::vector<double>(3, 0.0));
    // The result length comes from the matrix, not the vector: two columns give two zeros,
    // although the vector has no entry for either row.
    EXPECT_EQ(UmnogenieMatrix1Arr(std::vector<double>{}, a), std::vector<double>(2, 0.0));
    EXPECT_EQ(UmnogenieMatrix1Arr(a, Matrix2D<int>()), std::vector<double>(2, 0.0));
}

TEST(MatrixAlgebra, InverseOfRegularMatrices) {
    int64_t info = 0;
    alglib::matinvreport rep;
    // The determinant is 4*6-7*2 = 10, so the inverse is (6 -7; -2 4)/10, which gives the expected
    // values below.
    const Matrix2D<double> a = Make(2, 2, {4, 7, 2, 6});
    const Matrix2D<double> inv = MatrixInverse(a, info, rep);
    EXPECT_EQ(info, 1);
    const std::vector<double> want{0.6, -0.7, -0.2, 0.4};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(inv.data[i], want[i], 1e-14);
    // ALGLIB's r1 is a reciprocal condition number, so it must be positive for an invertible
    // matrix.
    EXPECT_GT(rep.r1, 0);

    // A bigger one: the product with the original is the identity.
    const Matrix2D<double> b = Make(4, 4, {5, 1, 0, 2, 1, 4, 1, 0, 0, 1, 3, 1, 2, 0, 1, 6});
    const Matrix2D<double> bi = MatrixInverse(b);
    const Matrix2D<double> id = UmnogenieMatrix2Arr(b, bi);
    for (uint64_t i = 0; i < 4; ++i)
        for (uint64_t j = 0; j < 4; ++j) EXPECT_NEAR(id(i, j), i == j ? 1.0 : 0.0, 1e-13);
    EXPECT_EQ(Values(b)[0], 5);  // the argument is left alone

    EXPECT_TRUE(MatrixInverse(Matrix2D<double>()).empty());
}

TEST(MatrixAlgebra, SingularMatrices) {
    int64_t info = 0;
    alglib::matinvreport rep;
    const Matrix2D<double> s = Make(2, 2, {1, 2, 2, 4});
    // This overload reports singularity through info, where ALGLIB's -3 means singular, and still
    // returns a matrix of the input's size. Callers must check info before using the values.
    const Matrix2D<double> leftovers = MatrixInverse(s, info, rep);
    EXPECT_EQ(info, -3);
    EXPECT_EQ(leftovers.rows, 2u);

    // Without info the failure must not pass for an inverse, also where ALGLIB itself
    // reports success for an exactly singular matrix with a condition number beyond 1e16.
    for (const Matrix2D<double>& m : {s, Make(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}), Make(1, 1, {0})}) {
        // A try block instead of EXPECT_THROW, so that the code, text and comment of the exception
        // can be examined. An exception of another type would escape and fail the test.
        try {
            (void)MatrixInverse(m);
            ADD_FAILURE() << "no failure reported";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), CodeSingularMatrix);
            EXPECT_STREQ(e.what(), GetTextCode(CodeSingularMatrix).c_str());
            EXPECT_NE(e.getComment().find("MatrixInverse"), std::string::npos);
        }
    }

    // A non-finite element is a different failure from singularity: it surfaces as ALGLIB's own
    // exception even in the overload that has info.
    const Matrix2D<double> bad = Make(2, 2, {1, std::numeric_limits<double>::quiet_NaN(), 0, 1});
    EXPECT_THROW((void)MatrixInverse(bad, info, rep), alglib::ap_error);
}

TEST(MatrixAlgebra, ArrayToTxt) {
    orvextest::TempDir dir;
    // The last argument of arrayToTxt picks the column of this table. The first count is the
    // number of values per line and the second the number of lines, so 4, 1 puts four values on
    // one line.
    const double values[4][2] = {{1, 9}, {2, 9}, {3, 9.5}, {4, -0.25}};
    const std::string folder = dir.str() + "/";
    arrayToTxt(folder, "re.txt", values, 2, 2, 0);
    EXPECT_EQ(orvextest::ReadAll(dir.file("re.txt")), "1\t2\t\n3\t4\t\n");
    arrayToTxt(folder, "im.txt", values, 4, 1, 1);
    EXPECT_EQ(orvextest::ReadAll(dir.file("im.txt")), "9\t9\t9.5\t-0.25\t\n");
    // Rewriting truncates; no separator is added between folder and name.
    arrayToTxt(dir.str(), "/re.txt", values, 1, 1, 0);
    EXPECT_EQ(orvextest::ReadAll(dir.file("re.txt")), "1\t\n");
    // A folder that does not exist: nothing written, nothing thrown.
    EXPECT_NO_THROW(arrayToTxt(folder + "missing/", "x.txt", values, 2, 2, 0));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

namespace {

// Both residuals vanish at (3, -1), the solution expected below. No Jacobian is supplied;
// minlmcreatev differentiates numerically with the given step.
void Residuals(const alglib::real_1d_array& x, alglib::real_1d_array& fi, void*) {
    fi[0] = x[0] - 3;
    fi[1] = 2 * (x[1] + 1);
}

// The start point 0 is below 100, so the first evaluation already yields NaN.
void NaNResiduals(const alglib::real_1d_array& x, alglib::real_1d_array& fi, void*) {
    fi[0] = x[0] > 100 ? 0 : std::numeric_limits<double>::quiet_NaN();
}

// The free minimum is (2, 0), outside the box used below, so the upper bound of 1 on x[0] has to
// become active.
void Parabola(const alglib::real_1d_array& x, double& f, void*) { f = (x[0] - 2) * (x[0] - 2) + x[1] * x[1]; }

// The fitted parameters come first and the data point second, as ALGLIB's fitting callback
// requires.
void Line(const alglib::real_1d_array& c, const alglib::real_1d_array& x, double& f, void*) {
    f = c[0] + c[1] * x[0];
}

}  // namespace

TEST(AlglibAdapter, LevenbergMarquardtConditions) {
    alglib::real_1d_array x = "[0, 0]";
    alglib::minlmstate state;
    alglib::minlmcreatev(2, x, 1e-6, state);
    vastrelMath::alglibAdapter::minlmsetcond(state, 1e-8, 0, 0, 100);
    alglib::minlmoptimize(state, Residuals);
    alglib::minlmreport rep;
    alglib::minlmresults(state, x, rep);
    EXPECT_GT(rep.terminationtype, 0);
    EXPECT_NEAR(x[0], 3, 1e-6);
    EXPECT_NEAR(x[1], -1, 1e-6);

    // Values that turn NaN stop the run with the adapter's NaN code.
    alglib::real_1d_array y = "[0]";
    // The state object is created anew for one residual, so its conditions are set again before
    // optimising.
    alglib::minlmcreatev(1, y, 1e-6, state);
    vastrelMath::alglibAdapter::minlmsetcond(state, 0, 0, 0, 50);
    alglib::minlmoptimize(state, NaNResiduals);
    alglib::minlmresults(state, y, rep);
    EXPECT_TRUE(vastrelMath::alglibAdapter::IsNaNTermination(rep.terminationtype)) << rep.terminationtype;
}

TEST(AlglibAdapter, BleicConditionsAndLsfit) {
    alglib::real_1d_array x = "[0, 1]";
    alglib::real_1d_array lo = "[-5, -5]";
    alglib::real_1d_array hi = "[1, 5]";
    alglib::minbleicstate state;
    alglib::minbleiccreatef(x, 1e-6, state);
    alglib::minbleicsetbc(state, lo, hi);
    // The helper is tied to this state, so its setters must run before minbleicoptimize.
    vastrelMath::alglibAdapter::BleicConditions cond(state);
    cond.minbleicsetinnercond(0, 0, 1e-9);
    cond.minbleicsetoutercond(1e-4, 1e-4);
    cond.minbleicsetmaxits(200);
    // Still the inner step tolerance: the later outer call with 1e-4 must not overwrite it.
    EXPECT_EQ(cond.epsx(), 1e-9);
    EXPECT_EQ(cond.maxits(), 200);
    alglib::minbleicoptimize(state, Parabola);
    alglib::minbleicreport rep;
    alglib::minbleicresults(state, x, rep);
    EXPECT_GT(rep.terminationtype, 0);
    EXPECT_NEAR(x[0], 1, 1e-6);  // held at the bound
    EXPECT_NEAR(x[1], 0, 1e-4);

    // One row per point and one column per variable; the values lie exactly on 1 + 2x, so the fit
    // should recover c = (1, 2).
    alglib::real_2d_array pts = "[[0],[1],[2],[3]]";
    alglib::real_1d_array ys = "[1, 3, 5, 7]";
    alglib::real_1d_array c = "[0, 0]";
    alglib::lsfitstate ls;
    alglib::lsfitcreatef(pts, ys, c, 1e-6, ls);
    vastrelMath::alglibAdapter::lsfitsetcond(ls, 0, 0, 100);
    alglib::lsfitfit(ls, Line);
    alglib::lsfitreport lrep;
    alglib::ae_int_t info = 0;
    alglib::lsfitresults(ls, info, c, lrep);
    EXPECT_GT(info, 0);
    EXPECT_NEAR(c[0], 1, 1e-6);
    EXPECT_NEAR(c[1], 2, 1e-6);
}
