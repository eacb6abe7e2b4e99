/*
 * Checks the plate polynomials, their term vectors and their derivatives against a separate table
 * of powers, so that the order of the constants is pinned down in one place. The polynomials come
 * as free functions over a list or an ALGLIB array and as methods of the solvers, and each form is
 * run through orders with 3, 6, 10 and 21 constants. Setting a single constant to 1 isolates its
 * term, which is then compared with the same monomial computed by std::pow. The remaining tests
 * cover list lengths, the linear reordering and which counts are valid.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "ap.h"
#include "measure/astrometry/PlateInverse.h"
#include "measure/astrometry/PlateModels.h"
#include "vastrel/core/FuncRes.h"

using namespace ReductionModelsNs;

namespace {

using Model = double (*)(const std::vector<double>&, double, double);
using ArrayModel = double (*)(const alglib::real_1d_array&, double, double);

// Ties a constant count to the two overloads of its polynomial, so that one loop can test every
// order in both forms.
struct Order {
    std::size_t count;
    Model model;
    ArrayModel arrayModel;
};

// Each function name appears twice on purpose: the type of the member being filled selects the
// vector or the array overload.
const Order kOrders[] = {
    {3, LinearReductionModel, LinearReductionModel},
    {6, QuadraticReductionModel, QuadraticReductionModel},
    {10, CubicReductionModel, CubicReductionModel},
    {21, FifthReductionModel, FifthReductionModel},
};

// Powers (a, b) of X^a * Y^b, constant by constant, in the plate term order.
const int kPowers[21][2] = {{1, 0}, {0, 1}, {0, 0}, {1, 1}, {2, 0}, {0, 2}, {3, 0}, {0, 3}, {1, 2}, {2, 1}, {4, 0},
                            {3, 1}, {2, 2}, {1, 3}, {0, 4}, {5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 5}};

// The reference value for term k, from the table alone: k = 9 has powers (2, 1), so at (2, 3) it
// gives 4 * 3 = 12.
double Monomial(int k, double X, double Y) { return std::pow(X, kPowers[k][0]) * std::pow(Y, kPowers[k][1]); }

// With one constant at 1 and the rest at 0, a polynomial returns the bare value of term k. k must
// be below count, as the index is not checked.
std::vector<double> Only(std::size_t count, std::size_t k) {
    std::vector<double> c(count, 0);
    c[k] = 1;
    return c;
}

}  // namespace

TEST(PlateModels, WorkedValues) {
    EXPECT_DOUBLE_EQ(LinearReductionModel({2, 3, 5}, 1, 1), 10);
    EXPECT_DOUBLE_EQ(LinearReductionModel({2, 3, 5}, 0, 0), 5);  // the constant is the third
    EXPECT_DOUBLE_EQ(QuadraticReductionModel(Only(6, 3), 2, 3), 6);   // X*Y
    EXPECT_DOUBLE_EQ(QuadraticReductionModel(Only(6, 4), 2, 3), 4);   // X^2
    // X*Y^2 comes before X^2*Y in the plate term order, which is easy to get backwards; at (2, 3)
    // they give 18 and 12 and so cannot be mistaken for each other.
    EXPECT_DOUBLE_EQ(CubicReductionModel(Only(10, 8), 2, 3), 18);     // X*Y^2
    EXPECT_DOUBLE_EQ(CubicReductionModel(Only(10, 9), 2, 3), 12);     // X^2*Y
    EXPECT_DOUBLE_EQ(FifthReductionModel(Only(21, 11), 2, 3), 24);    // X^3*Y
    EXPECT_DOUBLE_EQ(FifthReductionModel(Only(21, 20), 2, 3), 243);   // Y^5
}

// Every constant of every order multiplies the term the plate term order gives it, in
// the list and the array form alike.
TEST(PlateModels, EachConstantMultipliesItsTerm) {
    // Different sizes and one negative sign make swapped powers or a lost sign visible.
    const double X = 1.7, Y = -2.3;
    for (const auto& o : kOrders) {
        for (std::size_t k = 0; k < o.count; ++k) {
            SCOPED_TRACE(testing::Message() << "count " << o.count << " constant " << k);
            const auto c = Only(o.count, k);
            alglib::real_1d_array a;
            a.setcontent(static_cast<alglib::ae_int_t>(c.size()), c.data());
            EXPECT_NEAR(o.model(c, X, Y), Monomial(int(k), X, Y), 1e-12);
            EXPECT_NEAR(o.arrayModel(a, X, Y), Monomial(int(k), X, Y), 1e-12);
        }
    }
}

TEST(PlateModels, LongerListsUseTheirOrdersShare) {
    std::vector<double> c(30);
    // No value is zero, so a model that read past its own share of the list would give a different
    // result.
    for (std::size_t k = 0; k < c.size(); ++k) c[k] = 0.1 * double(k + 1);
    for (const auto& o : kOrders) {
        const std::vector<double> own(c.begin(), c.begin() + long(o.count));
        EXPECT_DOUBLE_EQ(o.model(c, 1.3, 0.7), o.model(own, 1.3, 0.7)) << o.count;
    }
}

TEST(PlateModels, ShortListsAreRefused) {
    for (const auto& o : kOrders) {
        const std::vector<double> c(o.count - 1, 1.0);
        alglib::real_1d_array a;
        a.setcontent(static_cast<alglib::ae_int_t>(c.size()), c.data());
        EXPECT_THROW(o.model(c, 1, 1), VastrelException) << o.count;
        EXPECT_THROW(o.arrayModel(a, 1, 1), VastrelException) << o.count;
    }
}

TEST(PlateModels, TermVectors) {
    double t[21];
    PlateTerms(10, 2, 3, t);
    const std::vector<double> cubic(t, t + 10);
    EXPECT_EQ(cubic, (std::vector<double>{2, 3, 1, 6, 4, 9, 8, 27, 18, 12}));
    // The buffer still holds cubic terms beyond the sixth entry, so only the six just written are
    // compared. PlateTerms fills the caller's array, which needs room for the count asked for.
    PlateTerms(6, 2, 3, t);
    EXPECT_EQ(std::vector<double>(t, t + 6), (std::vector<double>{2, 3, 1, 6, 4, 9}));
    PlateTerms(21, 2, 3, t);
    for (int k = 0; k < 21; ++k) EXPECT_DOUBLE_EQ(t[k], Monomial(k, 2, 3)) << k;
}

// The solvers' derivatives are the exact ones: checked against the monomials' own
// derivatives term by term, and against a central difference of the whole polynomial.
TEST(PlateModels, SolverDerivativesAreExact) {
    PlateEqSolverNS::PlateEqSolverLinear lin;
    PlateEqSolverNS::PlateEqSolverQuadratic quad;
    PlateEqSolverNS::PlateEqSolverCubic cub;
    PlateEqSolverNS::PlateEqSolverFifth fifth;
    PlateEqSolverNS::PlateEqSolverBase* solvers[] = {&lin, &quad, &cub, &fifth};
    // Runs parallel to the solvers array: entry s is the number of constants solver s expects.
    const std::size_t counts[] = {3, 6, 10, 21};
    const double X = 1.3, Y = -0.8;
    for (int s = 0; s < 4; ++s) {
        const std::size_t n = counts[s];
        for (std::size_t k = 0; k < n; ++k) {
            const auto c = Only(n, k);
            const int a = kPowers[k][0], b = kPowers[k][1];
            // A term without X has derivative 0, and the test for a == 0 avoids a power of -1. For
            // X^3*Y at (1.3, -0.8) this gives 3 * 1.69 * -0.8 = -4.056, and the Y derivative below
            // gives 1.3^3 = 2.197.
            const double dx = a == 0 ? 0 : a * std::pow(X, a - 1) * std::pow(Y, b);
            const double dy = b == 0 ? 0 : b * std::pow(X, a) * std::pow(Y, b - 1);
            EXPECT_NEAR(solvers[s]->modelDiffByX(X, Y, c), dx, 1e-12) << n << " " << k;
            EXPECT_NEAR(solvers[s]->modelDiffByY(X, Y, c), dy, 1e-12) << n << " " << k;
            EXPECT_DOUBLE_EQ(solvers[s]->model(X, Y, c), Monomial(int(k), X, Y));
        }
        std::vector<double> c(n);
        for (std::size_t k = 0; k < n; ++k) c[k] = std::sin(double(k) + 1.0);
        // Subtracting two nearly equal values and dividing by 2e-6 magnifies rounding, so the
        // comparison allows 1e-7 where the exact formulas above are held to 1e-12.
        const double h = 1e-6;
        const double numX = (solvers[s]->model(X + h, Y, c) - solvers[s]->model(X - h, Y, c)) / (2 * h);
        const double numY = (solvers[s]->model(X, Y + h, c) - solvers[s]->model(X, Y - h, c)) / (2 * h);
        EXPECT_NEAR(solvers[s]->modelDiffByX(X, Y, c), numX, 1e-7) << n;
        EXPECT_NEAR(solvers[s]->modelDiffByY(X, Y, c), numY, 1e-7) << n;
    }
    // The linear plate's derivatives are its first two constants wherever it is taken.
    EXPECT_DOUBLE_EQ(lin.modelDiffByX(100, -50, {2, 3, 5}), 2);
    EXPECT_DOUBLE_EQ(lin.modelDiffByY(100, -50, {2, 3, 5}), 3);
    // The base answers -1 to everything.
    PlateEqSolverNS::PlateEqSolverBase base;
    // The base can be created and called, so a solver that lacks an override yields -1 as if it
    // were a value, with no error.
    EXPECT_EQ(base.model(1, 2, {1, 2, 3}), -1);
    EXPECT_EQ(base.modelDiffByX(1, 2, {1, 2, 3}), -1);
    EXPECT_EQ(base.modelDiffByY(1, 2, {1, 2, 3}), -1);
}

TEST(PlateModels, InOutConvertor) {
    InOutConvertor conv;
    // Moves the third element to the front and keeps the rest in order, including anything after
    // the third. ConvertLinearOutput undoes this by moving the first element to third place.
    const std::vector<double> in = conv.ConvertLinearInput({1, 2, 3, 4});
    EXPECT_EQ(in, (std::vector<double>{3, 1, 2, 4}));
    EXPECT_EQ(conv.ConvertLinearOutput(in), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(conv.ConvertLinearOutput({2, 3, 4}), (std::vector<double>{3, 4, 2}));
    // Both directions need at least three elements, and an empty list is refused in the same way.
    EXPECT_THROW(conv.ConvertLinearInput({1, 2}), VastrelException);
    EXPECT_THROW(conv.ConvertLinearOutput({}), VastrelException);
}

TEST(PlateModels, PlateCounts) {
    for (std::size_t n = 0; n < 30; ++n) {
        // The count 15 of a full fourth-order polynomial is not accepted, although 3, 6, 10 and 21
        // are the full counts of orders one, two, three and five.
        EXPECT_EQ(IsPlateCount(n), n == 3 || n == 6 || n == 10 || n == 21) << n;
    }
}
