/*
 * Checks the solvers that turn plate values back into a point: given two constant lists and two
 * target values, Convert finds the X and Y at which both polynomials reach their targets. Each
 * solver object keeps the equations of its last Convert, and Converged and Residual are then asked
 * about a point alone, so they belong after the solve they judge. The termination code tells how a
 * run ended, not whether the equations were met; Converged answers that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ap.h"
#include "measure/astrometry/PlateInverse.h"
#include "vastrel/core/FuncRes.h"
#include "test_plate_synth.h"

using namespace PlateEqSolverNS;

TEST(PlateInverse, LinearSolvesAtTheStartPoint) {
    PlateEqSolverLinear s;
    int code = -1, iterations = -1;
    // The equations are 2X + 1 = 5 and 4Y - 2 = 6, both solved by 2. Constants are in the plate
    // term order, so the third is the constant term.
    auto p = s.Convert({2, 0, 1}, {0, 4, -2}, 5, 6, code, iterations);
    EXPECT_NEAR(p.first, 2, 1e-12);
    EXPECT_NEAR(p.second, 2, 1e-12);
    EXPECT_GT(code, 0);
    EXPECT_GE(iterations, 0);
    EXPECT_TRUE(s.Converged(p));
    p = s.Convert({1, 0, 0}, {0, 1, 0}, -3.5, 7.25, code, iterations);
    EXPECT_DOUBLE_EQ(p.first, -3.5);
    EXPECT_DOUBLE_EQ(p.second, 7.25);
    // The solver keeps the lists and targets of its last solve.
    EXPECT_EQ(s.first, (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(s.second, (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(s.target1, -3.5);
    EXPECT_EQ(s.target2, 7.25);
}

TEST(PlateInverse, QuadraticCorrection) {
    PlateEqSolverQuadratic s;
    int code = -1, iterations = -1;
    const auto p = s.Convert({1, 0, 0, 0, 0.001, 0}, {0, 1, 0, 0, 0, 0}, 10, 5, code, iterations);
    EXPECT_NEAR(p.first + 0.001 * p.first * p.first, 10, 1e-9);
    EXPECT_NEAR(p.second, 5, 1e-9);
    // X + 0.001 * X^2 = 10 has two roots, about 9.902 and -1009.9. This expects the one near the
    // undistorted answer 10, which the two equation checks above would not tell from the far one.
    EXPECT_NEAR(p.first, (-1 + std::sqrt(1 + 0.04)) / 0.002, 1e-9);
    EXPECT_TRUE(s.Converged(p));
}

// Points of fifth-order plates of pixel and of radian scale come back from their values.
TEST(PlateInverse, FifthOrderRoundTrip) {
    using namespace platesynth;
    const Plate direct = MakeDirectPlate(21, 3, 1000, 3, 2e-4);
    // The same half-width of 1000 pixels expressed in the units of the inverse plate, whose inputs
    // are standard coordinates.
    const double half = 1000 * kScale;
    const Plate inverse = MakeInversePlate(21, 4, half, 3, 40);
    std::mt19937 gen(8);
    std::uniform_real_distribution<double> u(-1, 1);
    // One solver alternates between the two plates, so nothing left from the previous solve may
    // influence the next.
    PlateEqSolverFifth s;
    for (int i = 0; i < 50; ++i) {
        const double X = 1000 * u(gen), Y = 1000 * u(gen);
        int code = -1, iterations = -1;
        const double t1 = ReductionModelsNs::PlateValue(21, direct.co1.data(), X, Y);
        const double t2 = ReductionModelsNs::PlateValue(21, direct.co2.data(), X, Y);
        auto p = s.Convert(direct.co1, direct.co2, t1, t2, code, iterations);
        EXPECT_NEAR(p.first, X, 1e-6);
        EXPECT_NEAR(p.second, Y, 1e-6);
        EXPECT_TRUE(s.Converged(p));

        const double xi = half * u(gen), eta = half * u(gen);
        const double x = ReductionModelsNs::PlateValue(21, inverse.co1.data(), xi, eta);
        const double y = ReductionModelsNs::PlateValue(21, inverse.co2.data(), xi, eta);
        p = s.Convert(inverse.co1, inverse.co2, x, y, code, iterations);
        // The tolerance shrinks with the scale and so stays equal to a millionth of a pixel.
        EXPECT_NEAR(p.first, xi, 1e-6 * kScale);
        EXPECT_NEAR(p.second, eta, 1e-6 * kScale);
    }
}

TEST(PlateInverse, SingularLinearTermsRaiseTheLibrarysError) {
    PlateEqSolverLinear s;
    int code = -1, iterations = -1;
    // The X and Y coefficients (1, 2) and (2, 4) are proportional: 1 * 4 - 2 * 2 = 0, so the
    // linear part has no inverse.
    EXPECT_THROW(s.Convert({1, 2, 0}, {2, 4, 1}, 1, 1, code, iterations), alglib::ap_error);
}

// Equations without a solution give a point that Converged does not accept; a run cut
// short at the iteration limit still reports the solver's code and count.
TEST(PlateInverse, RunsThatDoNotSolve) {
    PlateEqSolverQuadratic s;
    int code = -1, iterations = -1;
    // u + u^2 = -1 has no real root.
    auto p = s.Convert({1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 0}, -1, 2, code, iterations);
    // Shows only that the solver wrote a code; the run ends normally although there is no
    // solution.
    EXPECT_NE(code, -1);
    EXPECT_FALSE(s.Converged(p));
    // The closest the first equation can come is at u = -0.5, where it is still off by 0.75.
    EXPECT_GT(s.Residual(p.first, p.second), 0.1);

    // A strongly curved plate solved with one iteration allowed.
    s.iterationLimit = 1;
    code = iterations = -1;
    p = s.Convert({1, 0, 0, 0, 0.5, 0.3}, {0, 1, 0, 0.4, 0, 0.2}, 40, 30, code, iterations);
    // Code 5 is ALGLIB's report that the iteration limit ended the run.
    EXPECT_EQ(code, 5);
    EXPECT_EQ(iterations, 1);
    // The limit is a member and stays in force for later solves until it is set again.
    s.iterationLimit = 1000;
    p = s.Convert({1, 0, 0, 0, 0.5, 0.3}, {0, 1, 0, 0.4, 0, 0.2}, 40, 30, code, iterations);
    EXPECT_TRUE(s.Converged(p));
    // A NaN coordinate must count as not converged, whatever equations are held.
    EXPECT_FALSE(s.Converged({std::nan(""), 0}));
}

TEST(PlateInverse, DefaultsAndShortLists) {
    PlateEqSolverCubic s;
    EXPECT_EQ(s.variables, 2);
    EXPECT_EQ(s.functionTolerance, 1e-9);
    EXPECT_EQ(s.iterationLimit, 1000);
    EXPECT_EQ(s.maxStep, 0);
    EXPECT_EQ(s.target1, 0);
    EXPECT_EQ(s.target2, 0);
    EXPECT_TRUE(s.first.empty());
    int code = -1, iterations = -1;
    EXPECT_THROW(s.Convert({1, 0}, {0, 1, 0}, 1, 1, code, iterations), VastrelException);
    // Six constants make a full quadratic list, but the cubic solver needs ten in each.
    EXPECT_THROW(s.Convert({1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, 1, 1, code, iterations), VastrelException);
}
