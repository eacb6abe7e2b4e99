// Axis fits through section centres: the masked line and parabola against numpy.polyfit,
// the clipping that never gives a point back, the F test against scipy's F quantile, the
// mean general line, the intersections, and the small mask and statistics operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "measure/streak/StreakCentre.h"

using namespace vastrelMath;

namespace {

const char* const kPolyfit = R"PY(
import sys
import numpy as np
x = np.fromfile(sys.argv[1]); y = np.fromfile(sys.argv[2]); keep = np.fromfile(sys.argv[3]) == 0
out = []
for deg in (1, 2):
    c = np.polyfit(x[keep], y[keep], deg)[::-1]
    out += list(c) + [0.0] * (3 - len(c))
np.array(out).tofile(sys.argv[4])
)PY";

const char* const kFQuantile = R"PY(
import sys
import numpy as np
from scipy.stats import f
args = np.fromfile(sys.argv[1]).reshape(-1, 2)
np.array([f.isf(a, 1, nu) for nu, a in args]).tofile(sys.argv[2])
)PY";

std::vector<double> RunScript(const orvextest::TempDir& dir, const char* script,
                              const std::vector<std::vector<double>>& inputs) {
    orvextest::WriteAll(dir.file("s.py"), script);
    std::vector<std::string> args{dir.file("s.py")};
    for (size_t i = 0; i < inputs.size(); ++i) {
        args.push_back(dir.file("in" + std::to_string(i)));
        orvextest::WriteDoubles(args.back(), inputs[i]);
    }
    args.push_back(dir.file("out"));
    EXPECT_EQ(orvextest::RunPython(args), 0);
    return orvextest::ReadDoubles(dir.file("out"));
}

TEST(StreakCurves, MaskedLineAndParabolaEqualPolyfitOnTheKeptPoints) {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 0.3);
    orvextest::TempDir dir;
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<double> x, y, flags;
        std::vector<bool> mask;
        for (int i = 0; i < 25; ++i) {
            x.push_back(30 + 0.7 * i + noise(rng));
            y.push_back(12 - 0.4 * x.back() + 0.02 * trial * x.back() * x.back() + noise(rng));
            mask.push_back(i % 4 == trial);
            if (mask.back()) y.back() += 50;  // rejected points would pull a fit away
            flags.push_back(mask.back() ? 1 : 0);
        }
        const std::vector<double> ref = RunScript(dir, kPolyfit, {x, y, flags});
        ASSERT_EQ(ref.size(), 6u);
        const TMNKcurve line = calculationLine(x, y, mask);
        const TMNKcurve parabola = calculationParabola(x, y, mask);
        EXPECT_FALSE(line.swapped);
        EXPECT_FALSE(parabola.swapped);
        EXPECT_NEAR(line.c0, ref[0], 1e-7 * std::fabs(ref[0]) + 1e-9);
        EXPECT_NEAR(line.c1, ref[1], 1e-7 * std::fabs(ref[1]) + 1e-9);
        EXPECT_EQ(line.c2, 0);
        EXPECT_NEAR(parabola.c0, ref[3], 1e-6 * std::fabs(ref[3]) + 1e-8);
        EXPECT_NEAR(parabola.c1, ref[4], 1e-6 * std::fabs(ref[4]) + 1e-8);
        EXPECT_NEAR(parabola.c2, ref[5], 1e-6 * std::fabs(ref[5]) + 1e-10);
    }
}

TEST(StreakCurves, SingularSystemsAreFittedWithTheAxesExchanged) {
    const std::vector<double> x(6, 12.5);
    const std::vector<double> y{1, 2, 3, 4, 5, 6};
    const std::vector<bool> mask(6, false);
    for (const TMNKcurve& c : {calculationLine(x, y, mask), calculationParabola(x, y, mask)}) {
        EXPECT_TRUE(c.swapped);
        EXPECT_NEAR(c.c0, 12.5, 1e-9);
        EXPECT_NEAR(c.c1, 0, 1e-9);
        EXPECT_NEAR(c.c2, 0, 1e-9);
        // A swapped curve is read as x of y: it meets the horizontal line y = 3.25 there.
        double px = 0, py = 0;
        ASSERT_TRUE(calcCoordIntersectionPoint(0, 1, -3.25, c, 12, 13, 1, 6, px, py));
        EXPECT_NEAR(px, 12.5, 1e-9);
        EXPECT_NEAR(py, 3.25, 1e-9);
        EXPECT_NEAR(calcResidualDispersion(x, y, c, mask), 0, 1e-12);
    }
    // No points at all: zeros.
    const TMNKcurve none = calculationLine({}, {}, {});
    EXPECT_EQ(none.c0, 0);
    EXPECT_EQ(none.c1, 0);
}

TEST(StreakCurves, ClippingFlagsOutliersAndNeverGivesAPointBack) {
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0, 0.1);
    std::vector<double> x, y;
    for (int i = 0; i < 40; ++i) {
        x.push_back(i);
        y.push_back(5 + 0.3 * i + noise(rng));
    }
    y[7] += 6;
    y[31] -= 6;
    std::vector<bool> mask(40, false);
    mask[12] = mask[20] = true;  // good points rejected beforehand stay rejected
    sigmaClippingCurve(x, y, 3, 3, mask);
    EXPECT_TRUE(mask[7]);
    EXPECT_TRUE(mask[31]);
    EXPECT_TRUE(mask[12]);
    EXPECT_TRUE(mask[20]);
    EXPECT_LT(std::count(mask.begin(), mask.end(), true), 8);
    // Every pass only adds flags.
    for (int passes = 0; passes < 4; ++passes) {
        std::vector<bool> before = mask;
        sigmaClippingCurve(x, y, 0.5, passes, mask);
        for (size_t i = 0; i < mask.size(); ++i)
            if (before[i]) {
                EXPECT_TRUE(mask[i]) << i;
            }
    }
}

// F of the parabola against the line, as the test forms it.
double FRatio(const std::vector<double>& x, const std::vector<double>& y) {
    const std::vector<bool> keep(x.size(), false);
    const double rp = calcResidualDispersion(x, y, calculationParabola(x, y, keep), keep);
    const double rl = calcResidualDispersion(x, y, calculationLine(x, y, keep), keep);
    return (rl - rp) / rp * double(x.size() - 3);
}

TEST(StreakCurves, FTestKeepsTheParabolaExactlyFromScipysQuantileOn) {
    struct Case {
        int n;
        double alpha;
    };
    const std::vector<Case> cases{{4, 0.05}, {8, 0.05}, {23, 0.01}, {12, 0.2}};
    std::vector<double> args;
    for (const Case& c : cases) args.insert(args.end(), {double(c.n - 3), c.alpha});
    orvextest::TempDir dir;
    const std::vector<double> quantile = RunScript(dir, kFQuantile, {args});
    ASSERT_EQ(quantile.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE("n " + std::to_string(c.n) + " alpha " + std::to_string(c.alpha));
        std::vector<double> x, base;
        for (int i = 0; i < c.n; ++i) {
            x.push_back(i);
            base.push_back(2 + 0.5 * i + 0.3 * std::sin(2.3 * i * i + 1));  // fixed scatter
        }
        auto withCurvature = [&](double e) {
            std::vector<double> y = base;
            for (int i = 0; i < c.n; ++i) y[size_t(i)] += e * i * i;
            return y;
        };
        // The curvature e at which F reaches a target, by bisection (F grows with e here).
        auto curvatureFor = [&](double target) {
            double lo = 0, hi = 10;
            EXPECT_LT(FRatio(x, withCurvature(lo)), target);
            for (int it = 0; it < 200; ++it) {
                const double mid = 0.5 * (lo + hi);
                (FRatio(x, withCurvature(mid)) < target ? lo : hi) = mid;
            }
            return hi;
        };
        const std::vector<bool> keep(x.size(), false);
        const std::vector<double> above = withCurvature(curvatureFor(quantile[k] * 1.0001));
        const std::vector<double> below = withCurvature(curvatureFor(quantile[k] * 0.9999));
        EXPECT_NE(choiceParameterCurve(x, above, c.alpha, keep).c2, 0);
        EXPECT_EQ(choiceParameterCurve(x, below, c.alpha, keep).c2, 0);
    }
}

TEST(StreakCurves, FTestWithFewerThanFourKeptPointsTakesTheLine) {
    const std::vector<double> x{1, 2, 3, 4, 5};
    const std::vector<double> y{1, 4, 9, 16, 25};
    const std::vector<bool> mask{false, true, false, true, false};
    const TMNKcurve c = choiceParameterCurve(x, y, 0.05, mask);
    EXPECT_EQ(c.c2, 0);
    EXPECT_NEAR(c.c1, 6, 1e-9);  // through (1, 1), (3, 9), (5, 25)
    EXPECT_NEAR(c.c0, -19.0 / 3, 1e-9);
}

TEST(StreakCurves, MeanGeneralLine) {
    auto sections = [](const std::vector<double>& x, const std::vector<double>& y) {
        std::vector<TSectParam> s;
        for (size_t i = 0; i < x.size(); ++i) s.push_back(TSectParam{x[i], y[i], 1, 0});
        return s;
    };
    double A = 0, B = 0, C = 0;
    // Exactly horizontal centres: y on x (b = 0 does not turn the fit around).
    calcMeanGeneralEquationLine(sections({1, 2, 3, 4}, {7, 7, 7, 7}), 3, 2, A, B, C);
    EXPECT_EQ(A, 0);
    EXPECT_EQ(B, 5);
    EXPECT_NEAR(C, -35, 1e-12);
    // A line through the origin (a = 0) stays y on x as well.
    calcMeanGeneralEquationLine(sections({1, 2, 3, 4}, {2, 4, 6, 8}), 3, 0, A, B, C);
    EXPECT_NEAR(A, -10, 1e-12);
    EXPECT_EQ(B, 5);
    EXPECT_NEAR(C, 0, 1e-12);
    // All x equal: x on y.
    calcMeanGeneralEquationLine(sections({3, 3, 3, 3}, {1, 2, 5, 9}), 3, 1, A, B, C);
    EXPECT_EQ(A, 5);
    EXPECT_NEAR(B, 0, 1e-12);
    EXPECT_NEAR(C, -15, 1e-12);
    // No centres: the line x = 0.
    calcMeanGeneralEquationLine({}, 3, 1, A, B, C);
    EXPECT_EQ(A, 5);
    EXPECT_EQ(B, 0);
    EXPECT_EQ(C, 0);
    // An outlier goes in the first pass and the next pass fits the rest exactly.
    std::vector<double> x, y;
    for (int i = 0; i < 12; ++i) {
        x.push_back(i);
        y.push_back(1 + 0.5 * i + (i == 6 ? 4 : 0));
    }
    calcMeanGeneralEquationLine(sections(x, y), 2, 1, A, B, C);
    EXPECT_NEAR(-A / B, 0.5, 1e-12);
    EXPECT_NEAR(-C / B, 1, 1e-12);
}

TEST(StreakCurves, IntersectionsAreGeneral) {
    double x = 7, y = 8;
    // A horizontal line (A = 0) with a slanted one.
    ASSERT_TRUE(calcCoordIntersectionPoint(0, 1, -4, 1, -1, 0, x, y));
    EXPECT_NEAR(x, 4, 1e-12);
    EXPECT_NEAR(y, 4, 1e-12);
    // Parallel lines: nothing, and the outputs stay.
    x = 7;
    y = 8;
    EXPECT_FALSE(calcCoordIntersectionPoint(1, 2, 3, 2, 4, 1, x, y));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    // Curve form: a line parallel to a straight curve, and a parabola missed by the box.
    EXPECT_FALSE(calcCoordIntersectionPoint(-2, 1, 0, TMNKcurve{1, 2, 0, false}, 0, 10, 0, 10, x, y));
    EXPECT_EQ(x, -100);
    EXPECT_EQ(y, -100);
    EXPECT_FALSE(calcCoordIntersectionPoint(1, 1, -100, TMNKcurve{0, 0, 1, false}, 0, 3, 0, 3, x, y));
    EXPECT_EQ(x, -100);
    // Both roots of y = x^2 with x + y = 2 (x = 1 and x = -2) in the box: the first,
    // -((A + c1 B) + sqrt D) / (2 B c2) = -2, wins.
    ASSERT_TRUE(calcCoordIntersectionPoint(1, 1, -2, TMNKcurve{0, 0, 1, false}, -3, 3, 0, 5, x, y));
    EXPECT_NEAR(x, -2, 1e-12);
    EXPECT_NEAR(y, 4, 1e-12);
    // A nearly straight parabola keeps the digits of its near root.
    ASSERT_TRUE(calcCoordIntersectionPoint(-1, 0.5, 0, TMNKcurve{3, 0.2, 1e-14, false}, 0, 10, 0, 10, x, y));
    EXPECT_NEAR(x, 5.0 / 3, 1e-9);
}

TEST(StreakCurves, SmallOperations) {
    int dx = 0, dy = 0;
    double fx = 0, fy = 0;
    calcShiftXY(0, 0, -2.5, 3.25, dx, dy, fx, fy);
    EXPECT_EQ(dx, -2);
    EXPECT_EQ(dy, 3);
    EXPECT_DOUBLE_EQ(fx, -0.5);
    EXPECT_DOUBLE_EQ(fy, 0.25);
    EXPECT_EQ(calcRms({5, 5, 5, 40}, {false, false, false, true}, 5), 1e-10);
    EXPECT_TRUE(std::isnan(calcMean({1, 2}, {true, true})));
    std::vector<bool> mask{false, false, true};
    calcbrac({1, 2, 3}, mask, 3, 1);
    EXPECT_EQ(mask, (std::vector<bool>{true, false, true}));
    // A value the given mask rejected can come back in through the masked clipping step.
    EXPECT_EQ(calcCenzor({1, 1.1, 0.9, 1.05}, 3, {false, false, false, true}),
              (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(calcCenzor({1, 1.1, 0.9, 9}, 3, {false, false, false, true}),
              (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(cModel(2, TMNKcurve{1, 2, 3, false}), 17);
    const TSectParam s = estimationSectionMaxBrightnessAndXY({1, 4, 4, 2}, {10, 11, 12, 13}, {0, 0, 0, 0},
                                                             10, 5, 13, 8, false);
    EXPECT_EQ(s.A, 4);
    EXPECT_EQ(s.X, 11);
    EXPECT_EQ(s.Y, 6);
    EXPECT_EQ(calcNumFalseElementVector({true, false, false}), 2);
    std::vector<bool> out{false, false, true};
    getCenzorVectorTwoCurve({1, 2, 3}, {}, {true, true, false}, {true, false, false}, out);
    EXPECT_EQ(out, (std::vector<bool>{true, false, true}));
    EXPECT_DOUBLE_EQ(rangeReduction(5, 0, 10, 100, 200), 150);
    EXPECT_DOUBLE_EQ(calcCoordPointByEquationLineTwoPoint(2, 10, 0, 20, 4), 15);
    EXPECT_EQ(ipart(-2.7), -2);
    EXPECT_NEAR(fpart(-2.75), -0.75, 1e-15);
    EXPECT_NEAR(rfpart(2.25), 0.75, 1e-15);
}

TEST(StreakCurves, HalfBrightnessIndex) {
    auto points = [](const std::vector<double>& v) {
        std::vector<pixelD> p;
        for (const double a : v) p.push_back(pixelD{0, 0, a, 0, 0});
        return p;
    };
    EXPECT_EQ(calcIndxMedianA(points({1, 1, 1, 1}), 0), 1);
    EXPECT_EQ(calcIndxMedianA(points({0, 0, 0}), 0), 0);
    EXPECT_EQ(calcIndxMedianA({}, 0), 0);
    // Values at or below the threshold do not count.
    EXPECT_EQ(calcIndxMedianA(points({-5, 1, 0, 1, 1, 1}), 0), 3);
}

}  // namespace
