// The QR least-squares solve against numpy's lstsq, on designs with columns of very
// different sizes and rows of very different weights; and the designs it refuses. The
// bounded Levenberg-Marquardt against scipy's bounded least squares, its stops and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "vastrel/numerics/BoundedLeastSquares.h"
#include "vastrel/numerics/LeastSquaresQR.h"

using namespace vastrelMath;

namespace {

// For every problem (rows, cols, the design row by row, the values): numpy's solution.
const char* kNumpy = R"PY(
import sys, numpy as np
data = np.fromfile(sys.argv[1]); out = []; i = 0
while i < len(data):
    m, n = int(data[i]), int(data[i + 1]); i += 2
    a = data[i:i + m * n].reshape(m, n); i += m * n
    y = data[i:i + m]; i += m
    norm = np.linalg.norm(a, axis=0)
    out += list(np.linalg.lstsq(a / norm, y, rcond=None)[0] / norm)
np.array(out).tofile(sys.argv[2])
)PY";

struct Problem {
    std::size_t rows, cols;
    std::vector<double> a;  // row by row
    std::vector<double> y;
};

// Polynomial columns of x in [0, 1000] (sizes from 1 to 1e15), rows weighted over
// `weightDecades` decades, values of a known polynomial plus noise.
Problem MakeProblem(std::mt19937& gen, std::size_t rows, std::size_t cols, double weightDecades, double noise) {
    std::uniform_real_distribution<double> x(0, 1000), u(-1, 1);
    std::normal_distribution<double> n(0, 1);
    Problem p{rows, cols, {}, {}};
    for (std::size_t i = 0; i < rows; ++i) {
        const double xi = x(gen), w = std::pow(10.0, weightDecades * u(gen));
        double v = 0;
        for (std::size_t k = 0; k < cols; ++k) {
            const double t = std::pow(xi, static_cast<double>(k));
            p.a.push_back(w * t);
            v += std::cos(double(k)) * t / std::pow(1000.0, static_cast<double>(k));
        }
        p.y.push_back(w * (v + noise * n(gen)));
    }
    return p;
}

std::vector<double> Solve(const Problem& p, TLeastSquaresSummary& summary) {
    LeastSquaresQR qr(p.rows, p.cols);
    for (std::size_t i = 0; i < p.rows; ++i) {
        for (std::size_t k = 0; k < p.cols; ++k) qr.Column(k)[i] = p.a[i * p.cols + k];
    }
    qr.Equilibrate();
    qr.Factorise(TLeastSquaresOptions(), summary);
    std::vector<double> c(p.cols, std::numeric_limits<double>::quiet_NaN());
    if (summary.Solved()) qr.Solve(p.y.data(), c.data());
    return c;
}

// The fitted values of a solution at the problem's rows, weights taken off.
std::vector<double> Fitted(const Problem& p, const std::vector<double>& c) {
    std::vector<double> f(p.rows, 0.0);
    for (std::size_t i = 0; i < p.rows; ++i) {
        for (std::size_t k = 0; k < p.cols; ++k) f[i] += p.a[i * p.cols + k] * c[k];
    }
    return f;
}

}  // namespace

TEST(LeastSquaresQR, AgreesWithNumpy) {
    std::mt19937 gen(19);
    std::vector<Problem> problems;
    for (std::size_t cols : {1u, 3u, 6u}) {
        for (double decades : {0.0, 3.0}) {
            for (double noise : {0.0, 1e-3}) problems.push_back(MakeProblem(gen, 200, cols, decades, noise));
        }
    }
    problems.push_back(MakeProblem(gen, 2000, 6, 1, 1e-3));
    std::vector<double> flat;
    for (const auto& p : problems) {
        flat.push_back(static_cast<double>(p.rows));
        flat.push_back(static_cast<double>(p.cols));
        flat.insert(flat.end(), p.a.begin(), p.a.end());
        flat.insert(flat.end(), p.y.begin(), p.y.end());
    }
    orvextest::TempDir dir;
    orvextest::WriteDoubles(dir.file("p.bin"), flat);
    ASSERT_EQ(orvextest::RunPython({"-c", kNumpy, dir.file("p.bin"), dir.file("c.bin")}), 0);
    const std::vector<double> ref = orvextest::ReadDoubles(dir.file("c.bin"));
    std::size_t at = 0;
    for (std::size_t k = 0; k < problems.size(); ++k) {
        const Problem& p = problems[k];
        SCOPED_TRACE(testing::Message() << "problem " << k << ": " << p.cols << " columns");
        TLeastSquaresSummary summary;
        const std::vector<double> c = Solve(p, summary);
        ASSERT_TRUE(summary.Solved()) << summary.message;
        EXPECT_EQ(summary.rank, p.cols);
        const std::vector<double> want(ref.begin() + static_cast<long>(at), ref.begin() + static_cast<long>(at + p.cols));
        at += p.cols;
        // Judged by the fitted values, which the conditioning of the columns leaves
        // well defined: to 1e-10 of the largest value.
        const auto got = Fitted(p, c), expected = Fitted(p, want);
        double scale = 0;
        for (double v : p.y) scale = std::max(scale, std::fabs(v));
        for (std::size_t i = 0; i < p.rows; ++i) ASSERT_NEAR(got[i], expected[i], 1e-10 * scale) << i;
    }
}

// Three rows, three columns, weights twelve decades apart: solved exactly, as the
// refinement keeps the small rows' say.
TEST(LeastSquaresQR, WeightsManyDecadesApart) {
    const double w[3] = {1e6, 1e-6, 1.0 / 9};
    const double rows[3][3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    const double values[3] = {5, 7, 8};
    LeastSquaresQR qr(3, 3);
    std::vector<double> y(3);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t k = 0; k < 3; ++k) qr.Column(k)[i] = w[i] * rows[i][k];
        y[i] = w[i] * values[i];
    }
    qr.Equilibrate();
    TLeastSquaresSummary summary;
    qr.Factorise(TLeastSquaresOptions(), summary);
    ASSERT_TRUE(summary.Solved());
    std::vector<double> c(3);
    qr.Solve(y.data(), c.data());
    EXPECT_NEAR(c[0], 2, 1e-12);
    EXPECT_NEAR(c[1], 3, 1e-12);
    EXPECT_NEAR(c[2], 5, 1e-12);
    // Factorised once, solved again for other values.
    const double other[3] = {1, 2, 3};
    for (std::size_t i = 0; i < 3; ++i) y[i] = w[i] * other[i];
    qr.Solve(y.data(), c.data());
    EXPECT_NEAR(c[0], 1, 1e-12);
    EXPECT_NEAR(c[1], 2, 1e-12);
    EXPECT_NEAR(c[2], 1, 1e-12);
}

TEST(LeastSquaresQR, DesignsWithoutOneSolution) {
    TLeastSquaresSummary summary;
    EXPECT_EQ(summary.state, TLeastSquaresSummary::State::NotRun);
    EXPECT_EQ(summary.message, "not run");

    LeastSquaresQR few(2, 3);
    few.Factorise(TLeastSquaresOptions(), summary);
    EXPECT_EQ(summary.state, TLeastSquaresSummary::State::RankDeficient);
    EXPECT_FALSE(few.Factorised());

    // The third column is the sum of the first two.
    LeastSquaresQR dependent(5, 3);
    for (std::size_t i = 0; i < 5; ++i) {
        dependent.Column(0)[i] = double(i);
        dependent.Column(1)[i] = double(i * i);
        dependent.Column(2)[i] = double(i + i * i);
    }
    dependent.Equilibrate();
    dependent.Factorise(TLeastSquaresOptions(), summary);
    EXPECT_EQ(summary.state, TLeastSquaresSummary::State::RankDeficient);
    EXPECT_EQ(summary.rank, 2u);

    LeastSquaresQR zero(4, 2);
    for (std::size_t i = 0; i < 4; ++i) zero.Column(0)[i] = 1;
    zero.Factorise(TLeastSquaresOptions(), summary);
    EXPECT_EQ(summary.state, TLeastSquaresSummary::State::RankDeficient);
    EXPECT_EQ(summary.rank, 1u);

    LeastSquaresQR bad(3, 1);
    bad.Column(0)[1] = std::nan("");
    bad.Factorise(TLeastSquaresOptions(), summary);
    EXPECT_EQ(summary.state, TLeastSquaresSummary::State::BadInput);

    TLeastSquaresOptions wrong;
    wrong.rankTolerance = -1;
    std::string why;
    EXPECT_FALSE(wrong.IsValid(&why));
    EXPECT_FALSE(why.empty());
    LeastSquaresQR fine(3, 1);
    fine.Factorise(wrong, summary);
    EXPECT_EQ(summary.state, TLeastSquaresSummary::State::BadInput);
}

namespace {

// y = a exp(-b t) + c at 40 times, with noise: three parameters, the normal equations
// from the Jacobian.
class Decay : public TLeastSquaresProblem {
public:
    Decay(std::vector<double> t, std::vector<double> y) : t_(std::move(t)), y_(std::move(y)) {}
    double Evaluate(const std::vector<double>& x, TNormalEquations* at) override {
        ++evaluations;
        if (at) at->Clear();
        double F = 0;
        for (std::size_t i = 0; i < t_.size(); ++i) {
            const double e = std::exp(-x[1] * t_[i]);
            const double r = y_[i] - (x[0] * e + x[2]);
            F += r * r;
            if (!at) continue;
            const double g[3] = {e, -x[0] * t_[i] * e, 1};
            for (std::size_t a = 0; a < 3; ++a) {
                at->g[a] += r * g[a];
                for (std::size_t b = a; b < 3; ++b) at->H[a * 3 + b] += g[a] * g[b];
            }
        }
        if (at)
            for (std::size_t a = 0; a < 3; ++a) at->D[a] = at->H[a * 3 + a];
        return F;
    }
    const std::vector<double>& Times() const { return t_; }
    const std::vector<double>& Values() const { return y_; }
    int evaluations = 0;

private:
    std::vector<double> t_, y_;
};

Decay MakeDecay(std::mt19937& gen, double a, double b, double c, double noise) {
    std::normal_distribution<double> n(0, noise);
    std::vector<double> t, y;
    for (int i = 0; i < 40; ++i) {
        t.push_back(0.25 * i);
        y.push_back(a * std::exp(-b * t.back()) + c + n(gen));
    }
    return Decay(t, y);
}

// Per problem the times, values, start and bounds in; scipy's bounded least squares
// (trust region reflective, tolerances at their floor) out.
const char* kScipy = R"PY(
import sys, numpy as np
from scipy.optimize import least_squares
data = np.fromfile(sys.argv[1]); out = []; i = 0
while i < len(data):
    m = int(data[i]); i += 1
    t = data[i:i + m]; y = data[i + m:i + 2 * m]; i += 2 * m
    x0 = data[i:i + 3]; lo = data[i + 3:i + 6]; hi = data[i + 6:i + 9]; i += 9
    f = lambda x: x[0] * np.exp(-x[1] * t) + x[2] - y
    out += list(least_squares(f, x0, bounds=(lo, hi), method="trf", xtol=1e-15, ftol=1e-15, gtol=1e-15).x)
np.array(out).tofile(sys.argv[2])
)PY";

}  // namespace

// Free minima and minima on a bound (the offset held below the noise's, the rate above
// its truth) as scipy finds them.
TEST(BoundedLeastSquares, AgreesWithScipy) {
    struct Case {
        const char* name;
        double a, b, c, noise;
        std::vector<double> start, lower, upper;
    };
    const std::vector<Case> cases{
        {"free", 5, 0.7, 1, 0.05, {1, 0.1, 0}, {0, 0, -10}, {100, 10, 10}},
        {"free, start far", 5, 0.7, 1, 0.05, {50, 5, -5}, {0, 0, -10}, {100, 10, 10}},
        {"no noise", 3, 1.3, -2, 0, {1, 1, 0}, {0, 0, -10}, {100, 10, 10}},
        {"offset on its upper bound", 5, 0.7, 1, 0.05, {1, 0.1, 0}, {0, 0, -10}, {100, 10, 0.5}},
        {"rate on its lower bound", 5, 0.7, 1, 0.05, {6, 2, 0}, {0, 1.0, -10}, {100, 10, 10}},
    };
    std::mt19937 gen(5);
    std::vector<Decay> problems;
    std::vector<double> flat;
    for (const Case& c : cases) {
        problems.push_back(MakeDecay(gen, c.a, c.b, c.c, c.noise));
        flat.push_back(double(problems.back().Times().size()));
        for (const auto* v : {&problems.back().Times(), &problems.back().Values(), &c.start, &c.lower, &c.upper})
            flat.insert(flat.end(), v->begin(), v->end());
    }
    orvextest::TempDir dir;
    orvextest::WriteDoubles(dir.file("p.bin"), flat);
    ASSERT_EQ(orvextest::RunPython({"-c", kScipy, dir.file("p.bin"), dir.file("x.bin")}), 0);
    const std::vector<double> ref = orvextest::ReadDoubles(dir.file("x.bin"));
    ASSERT_EQ(ref.size(), 3 * cases.size());
    using Damping = TBoundedLeastSquaresOptions::Damping;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        for (const Damping damping : {Damping::Tenfold, Damping::Gain}) {
            const Case& c = cases[k];
            SCOPED_TRACE(testing::Message() << c.name << (damping == Damping::Gain ? ", damping by gain" : ", tenfold damping"));
            std::vector<double> x = c.start;
            TBoundedLeastSquaresOptions options;
            options.stepTolerance = 1e-12;
            options.iterationLimit = 200;
            options.damping = damping;
            const auto summary = FitBoundedLeastSquares(problems[k], x, {1, 1, 1}, c.lower, c.upper, options);
            ASSERT_EQ(summary.state, TBoundedLeastSquaresSummary::State::Fitted) << summary.message;
            EXPECT_TRUE(summary.termination == 2 || summary.termination == 7) << summary.termination;
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_NEAR(x[i], ref[3 * k + i], 1e-7 * (1 + std::fabs(ref[3 * k + i]))) << "parameter " << i;
                EXPECT_GE(x[i], c.lower[i]);
                EXPECT_LE(x[i], c.upper[i]);
            }
            EXPECT_NEAR(summary.sumOfSquares, problems[k].Evaluate(x, nullptr), 1e-12 * (1 + summary.sumOfSquares));
        }
    }
}

// How a fit stops, and what it refuses (leaving the start as it was).
TEST(BoundedLeastSquares, StopsAndRefusals) {
    std::mt19937 gen(9);
    Decay decay = MakeDecay(gen, 5, 0.7, 1, 0.05);
    const std::vector<double> start{50, 5, -5}, scale{1, 1, 1}, lower{0, 0, -10}, upper{100, 10, 10};
    {
        SCOPED_TRACE("iteration limit");
        std::vector<double> x = start;
        TBoundedLeastSquaresOptions options;
        options.iterationLimit = 2;
        const auto s = FitBoundedLeastSquares(decay, x, scale, lower, upper, options);
        EXPECT_EQ(s.termination, 5);
        EXPECT_EQ(s.iterations, 2);
        EXPECT_LT(s.sumOfSquares, decay.Evaluate(start, nullptr));
    }
    {
        SCOPED_TRACE("a coarse tolerance stops sooner than a fine one");
        std::vector<double> coarse = start, fine = start;
        TBoundedLeastSquaresOptions options;
        options.iterationLimit = 200;
        options.stepTolerance = 1e-2;
        const auto c = FitBoundedLeastSquares(decay, coarse, scale, lower, upper, options);
        options.stepTolerance = 1e-12;
        const auto f = FitBoundedLeastSquares(decay, fine, scale, lower, upper, options);
        EXPECT_EQ(c.termination, 2);
        EXPECT_LT(c.iterations, f.iterations);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(coarse[i], fine[i], 0.05) << i;
    }
    {
        SCOPED_TRACE("at the minimum already: no evaluations beyond a few");
        std::vector<double> x = start;
        TBoundedLeastSquaresOptions options;
        options.iterationLimit = 200;
        FitBoundedLeastSquares(decay, x, scale, lower, upper, options);
        decay.evaluations = 0;
        const std::vector<double> minimum = x;
        const auto s = FitBoundedLeastSquares(decay, x, scale, lower, upper, options);
        EXPECT_EQ(s.state, TBoundedLeastSquaresSummary::State::Fitted);
        EXPECT_LE(decay.evaluations, 8);
        // The counts a fit reports (as ALGLIB's function and Jacobian evaluations).
        EXPECT_EQ(s.evaluations + s.normalEquations, decay.evaluations);
        EXPECT_GE(s.evaluations, 1);
        EXPECT_GE(s.normalEquations, 1);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(x[i], minimum[i], 1e-9 * (1 + std::fabs(minimum[i])));
    }
    struct Refusal {
        const char* name;
        std::vector<double> start, scale, lower, upper;
        TBoundedLeastSquaresOptions options;
    };
    TBoundedLeastSquaresOptions negativeLimit, badTolerance, badNoiseTolerance, negativeNoiseTolerance,
        badDecreaseTolerance, negativeDecreaseTolerance;
    negativeLimit.iterationLimit = -1;
    badTolerance.stepTolerance = std::numeric_limits<double>::quiet_NaN();
    badNoiseTolerance.noiseTolerance = std::numeric_limits<double>::quiet_NaN();
    negativeNoiseTolerance.noiseTolerance = -0.01;
    badDecreaseTolerance.decreaseTolerance = std::numeric_limits<double>::infinity();
    negativeDecreaseTolerance.decreaseTolerance = -1e-3;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Refusal> refusals{
        {"start outside its bounds", {50, 5, 20}, scale, lower, upper, {}},
        {"start not a number", {50, nan, 0}, scale, lower, upper, {}},
        {"scale of 0", start, {1, 0, 1}, lower, upper, {}},
        {"sizes differ", start, {1, 1}, lower, upper, {}},
        {"no parameters", {}, {}, {}, {}, {}},
        {"negative iteration limit", start, scale, lower, upper, negativeLimit},
        {"tolerance not a number", start, scale, lower, upper, badTolerance},
        {"noise tolerance not a number", start, scale, lower, upper, badNoiseTolerance},
        {"noise tolerance below 0", start, scale, lower, upper, negativeNoiseTolerance},
        {"decrease tolerance not finite", start, scale, lower, upper, badDecreaseTolerance},
        {"decrease tolerance below 0", start, scale, lower, upper, negativeDecreaseTolerance},
        {"sum of squares at the start not finite", {50, -800, 0}, scale, {0, -1000, -10}, upper, {}},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        std::vector<double> x = r.start;
        const auto s = FitBoundedLeastSquares(decay, x, r.scale, r.lower, r.upper, r.options);
        EXPECT_EQ(s.state, TBoundedLeastSquaresSummary::State::Refused);
        EXPECT_FALSE(s.message.empty());
        EXPECT_EQ(s.termination, 0);
        ASSERT_EQ(x.size(), r.start.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_TRUE(x[i] == r.start[i] || (std::isnan(x[i]) && std::isnan(r.start[i])));
    }
    TBoundedLeastSquaresSummary never;
    EXPECT_EQ(never.state, TBoundedLeastSquaresSummary::State::NotRun);
    EXPECT_EQ(never.message, "not run");
}

namespace {

// Rosenbrock's valley as least squares, r = (10 (y - x^2), 1 - x): the steps the normal
// equations foretell leave it at every turn.
class Valley : public TLeastSquaresProblem {
public:
    double Evaluate(const std::vector<double>& x, TNormalEquations* at) override {
        ++evaluations;
        const double r[2] = {10 * (x[1] - x[0] * x[0]), 1 - x[0]};
        if (at) {
            // The derivatives of the residuals: the model's, less.
            const double j[2][2] = {{-20 * x[0], 10}, {-1, 0}};
            at->Clear();
            for (std::size_t k = 0; k < 2; ++k)
                for (std::size_t a = 0; a < 2; ++a) {
                    at->g[a] -= j[k][a] * r[k];
                    for (std::size_t b = a; b < 2; ++b) at->H[a * 2 + b] += j[k][a] * j[k][b];
                }
            at->D = {at->H[0], at->H[3]};
        }
        return r[0] * r[0] + r[1] * r[1];
    }
    int evaluations = 0;
};

}  // namespace

// Damping by the gain of each step reaches the valley's minimum as the tenfold one does,
// trying fewer steps in vain along the way.
TEST(BoundedLeastSquares, GainDampingTriesFewerStepsInACurvedValley) {
    using Damping = TBoundedLeastSquaresOptions::Damping;
    const std::vector<std::vector<double>> starts{{-1.2, 1}, {-1.9, 2}, {0.5, -1.5}, {2, 3.5}};
    int tenfold = 0, gain = 0;
    for (const auto& start : starts) {
        SCOPED_TRACE(testing::Message() << "start " << start[0] << ", " << start[1]);
        for (const Damping damping : {Damping::Tenfold, Damping::Gain}) {
            Valley valley;
            std::vector<double> x = start;
            TBoundedLeastSquaresOptions options;
            options.iterationLimit = 500;
            options.stepTolerance = 1e-12;
            options.damping = damping;
            const auto s = FitBoundedLeastSquares(valley, x, {1, 1}, {-5, -5}, {5, 5}, options);
            EXPECT_TRUE(s.termination == 2 || s.termination == 7) << s.termination;
            EXPECT_NEAR(x[0], 1, 1e-6);
            EXPECT_NEAR(x[1], 1, 1e-6);
            // Every sum of squares taken beyond one per step was a step refused.
            const int refused = s.evaluations - 1 - s.iterations;
            std::printf("start %5.1f %5.1f %-8s steps %3d refused %3d\n", start[0], start[1],
                        damping == Damping::Gain ? "gain" : "tenfold", s.iterations, refused);
            (damping == Damping::Gain ? gain : tenfold) += refused;
        }
    }
    EXPECT_LT(gain, tenfold);
}

// A fit told its residuals' count stops once the steps to come would move no parameter by
// more than the given share of its standard error: within that share of the minimum that
// a fit to the floor of the step tolerance reaches, and in fewer steps; without more
// residuals than parameters it has no errors and runs on.
TEST(BoundedLeastSquares, NoiseToleranceStopsWithinTheErrors) {
    struct Case {
        double noise;
        std::vector<double> start;
    };
    const std::vector<Case> cases{{0.02, {50, 5, -5}}, {0.3, {50, 5, -5}}, {1.5, {2, 0.2, 3}}, {1.5, {90, 9, -9}}};
    const std::vector<double> scale{1, 1, 1}, lower{0, 0, -10}, upper{100, 10, 10};
    std::mt19937 gen(17);
    constexpr double kTolerance = 0.01;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "noise " << c.noise << ", start " << c.start[0] << ", " << c.start[1]);
        Decay decay = MakeDecay(gen, 5, 0.7, 1, c.noise);
        TBoundedLeastSquaresOptions options;
        options.iterationLimit = 200;
        options.stepTolerance = 1e-12;
        std::vector<double> minimum = c.start;
        const auto fine = FitBoundedLeastSquares(decay, minimum, scale, lower, upper, options);
        ASSERT_TRUE(fine.termination == 2 || fine.termination == 7) << fine.termination;
        // The standard errors at the minimum: var (J^T J)^-1 by cofactors.
        TNormalEquations at(3);
        const double F = decay.Evaluate(minimum, &at);
        double h[3][3];
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) h[a][b] = at.H[std::min(a, b) * 3 + std::max(a, b)];
        const double cof[3] = {h[1][1] * h[2][2] - h[1][2] * h[2][1], h[0][0] * h[2][2] - h[0][2] * h[2][0],
                               h[0][0] * h[1][1] - h[0][1] * h[1][0]};
        const double det = h[0][0] * cof[0] - h[0][1] * (h[1][0] * h[2][2] - h[1][2] * h[2][0]) +
                           h[0][2] * (h[1][0] * h[2][1] - h[1][1] * h[2][0]);
        const double variance = F / double(decay.Times().size() - 3);

        std::vector<double> x = c.start;
        options.noiseTolerance = kTolerance;
        options.residuals = decay.Times().size();
        const auto s = FitBoundedLeastSquares(decay, x, scale, lower, upper, options);
        EXPECT_EQ(s.termination, 2);
        EXPECT_LT(s.iterations, fine.iterations);
        for (int i = 0; i < 3; ++i) {
            const double error = std::sqrt(variance * cof[i] / det);
            EXPECT_LE(std::fabs(x[i] - minimum[i]), kTolerance * error) << "parameter " << i;
        }
        EXPECT_NEAR(s.sumOfSquares, decay.Evaluate(x, nullptr), 1e-12 * s.sumOfSquares);

        std::vector<double> few = c.start;
        options.residuals = 3;
        const auto none = FitBoundedLeastSquares(decay, few, scale, lower, upper, options);
        EXPECT_EQ(none.iterations, fine.iterations);
        EXPECT_EQ(few, minimum);
    }
}

namespace {

// A sum of squares F0 + c |x - m|^2 over `residuals` residuals whose normal matrix states
// the curvature `overstated` times too high (the gradient exact): the Gauss-Newton steps go
// 1 / overstated of the way and the fit creeps, as a faint trail's does in its valley.
class Bowl : public TLeastSquaresProblem {
public:
    Bowl(std::vector<double> minimum, double curvature, double overstated, double floor)
        : m_(std::move(minimum)), c_(curvature), k_(overstated), floor_(floor) {}
    double Evaluate(const std::vector<double>& x, TNormalEquations* at) override {
        double F = floor_;
        if (at) at->Clear();
        const size_t n = m_.size();
        for (size_t i = 0; i < n; ++i) {
            F += c_ * (x[i] - m_[i]) * (x[i] - m_[i]);
            if (!at) continue;
            at->g[i] = c_ * (m_[i] - x[i]);
            at->H[i * n + i] = at->D[i] = k_ * c_;
        }
        return F;
    }
    // The distance of x from the minimum in standard errors, the largest of the parameters'.
    double Errors(const std::vector<double>& x, size_t residuals) const {
        const double error = std::sqrt(floor_ / double(residuals - m_.size()) / c_);
        double worst = 0;
        for (size_t i = 0; i < m_.size(); ++i) worst = std::max(worst, std::fabs(x[i] - m_[i]) / error);
        return worst;
    }

private:
    std::vector<double> m_;
    double c_, k_, floor_;
};

}  // namespace

// A fit told its residuals' count stops once the Gauss-Newton step would lower the sum of
// squares by at most the given number of its variances, where the step that led there
// gained less than the normal equations foretold (it overshot: the minimum lies nearer
// than the step says): within the square root of it of the minimum, and sooner than at the
// step tolerance. Where a step gained as foretold or more (a normal matrix stating too much
// curvature, the steps creeping) the step may say too little of the distance, and the fit
// runs on; so it does from its start.
TEST(BoundedLeastSquares, DecreaseToleranceStopsWithinTheErrors) {
    constexpr double kTolerance = 0.05 * 0.05 / 2;
    constexpr double kWithin = 0.05;
    constexpr size_t kResiduals = 1000;
    struct Case {
        double stated;  // the normal matrix's curvature against the true one
        std::vector<double> start;
        bool sooner;  // ends on the decrease before the step tolerance
    };
    const std::vector<Case> cases{
        {0.6, {3, -2}, true},  {0.8, {-4, 4}, true},  {0.7, {1.01, -1.005}, true},  // overshooting
        {1, {3, -2}, false},   {2, {3, -2}, false},   {4, {0.5, 0.1}, false},  {8, {-4, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "curvature stated " << c.stated << " times, start " << c.start[0] << ", "
                                        << c.start[1]);
        Bowl bowl({1, -1}, 1e4, c.stated, double(kResiduals - 2));
        TBoundedLeastSquaresOptions options;
        options.iterationLimit = 1000;
        options.stepTolerance = 1e-9;
        options.residuals = kResiduals;
        std::vector<double> fine = c.start;
        const auto f = FitBoundedLeastSquares(bowl, fine, {1, 1}, {-10, -10}, {10, 10}, options);
        ASSERT_TRUE(f.termination == 2 || f.termination == 7) << f.termination;
        std::vector<double> x = c.start;
        options.decreaseTolerance = kTolerance;
        const auto s = FitBoundedLeastSquares(bowl, x, {1, 1}, {-10, -10}, {10, 10}, options);
        EXPECT_TRUE(s.termination == 2 || s.termination == 7) << s.termination;
        EXPECT_LE(bowl.Errors(x, kResiduals), kWithin);
        if (c.sooner)
            EXPECT_LT(s.iterations, f.iterations);
        else
            EXPECT_EQ(s.iterations, f.iterations);
    }
    // A start whose step says it lies within the tolerance, in a creeping valley (a later
    // round's, where the last one ended at its limit): 0.07 errors from the minimum.
    Bowl bowl({1, -1}, 1e4, 8, double(kResiduals - 2));
    std::vector<double> x{1.0006, -1.0007};
    TBoundedLeastSquaresOptions options;
    options.iterationLimit = 1000;
    options.stepTolerance = 1e-9;
    options.residuals = kResiduals;
    options.decreaseTolerance = kTolerance;
    const auto s = FitBoundedLeastSquares(bowl, x, {1, 1}, {-10, -10}, {10, 10}, options);
    EXPECT_GT(s.iterations, 0);
    EXPECT_LE(bowl.Errors(x, kResiduals), kWithin);
}
