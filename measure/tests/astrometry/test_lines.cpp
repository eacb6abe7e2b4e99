// Straight lines, motion residuals and the criteria of a motion fit.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "measure/astrometry/Lines.h"
#include "measure/astrometry/MotionFit.h"
#include "measure/astrometry/TimeAngles.h"

using namespace vastrelMath;

TEST(Lines, BothFormsGiveTheLineOfYOnX) {
    struct Case {
        std::vector<double> x, y;
        double a, b;
    };
    const Case cases[] = {
        {{1, 2, 3}, {2, 4, 6}, 0, 2},
        {{0, 1, 2, 3}, {0, 1, 5, 3}, 0.3, 1.3},
        {{-1, 0, 1}, {5, 3, 1}, 3, -2},
        {{4, 4, 4}, {1, 2, 3}, 0, 0},  // one abscissa
        {{}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        const TMNKLine l3 = cMNKLine3(c.x, c.y);
        const TMNKLine l2 = cMNKLine2(c.y, c.x);
        EXPECT_NEAR(l3.a, c.a, 1e-12) << c.x.size();
        EXPECT_NEAR(l3.b, c.b, 1e-12) << c.x.size();
        EXPECT_NEAR(l2.a, c.a, 1e-12) << c.x.size();
        EXPECT_NEAR(l2.b, c.b, 1e-12) << c.x.size();
    }
}

TEST(Lines, WorstPointAndMeanSquareResidual) {
    int worst = -7;
    const double ms = cMNKvar({0, 1, 2, 3}, {0, 1, 5, 3}, worst);
    EXPECT_EQ(worst, 2);
    // Residuals -0.3, -0.6, 2.1, -1.2.
    EXPECT_NEAR(ms, (0.09 + 0.36 + 4.41 + 1.44) / 4, 1e-12);

    worst = -7;
    EXPECT_NEAR(cMNKvar({1, 2, 3}, {2, 4, 6}, worst), 0, 1e-24);
    EXPECT_EQ(worst, 0);

    // Equal largest residuals: the first wins.
    worst = -7;
    cMNKvar({0, 1, 2, 3}, {1, -1, -1, 1}, worst);
    EXPECT_EQ(worst, 0);
}

namespace {

// For each set (n, then n abscissae and n values): numpy's least-squares line on the
// abscissae taken about their mean, as slope, intercept at x = 0, mean square residual
// and the index of the largest absolute residual.
const char* kNumpyLines = R"PY(
import sys, numpy as np
data = np.fromfile(sys.argv[1])
out, i = [], 0
while i < len(data):
    n = int(data[i]); x = data[i + 1:i + 1 + n]; y = data[i + 1 + n:i + 1 + 2 * n]; i += 1 + 2 * n
    xm = x.mean()
    a = np.column_stack([np.ones(n), x - xm])
    (c, b), *_ = np.linalg.lstsq(a, y, rcond=None)
    r = y - (c + b * (x - xm))
    out += [b, c - b * xm, np.mean(r * r), float(np.argmax(np.abs(r)))]
np.array(out).tofile(sys.argv[2])
)PY";

}  // namespace

// Tracks timed in MJD (about 60,000 days) over spans of minutes: the lines and their
// mean square residuals agree with numpy's fit on centred abscissae.
TEST(Lines, MjdAbscissaeAgainstNumpy) {
    std::mt19937 gen(31);
    std::uniform_real_distribution<double> start(59000, 62000), span(1, 30), speed(-50, 50), unit(-1, 1);
    std::uniform_int_distribution<int> count(3, 40);
    struct Set {
        std::vector<double> x, y;
    };
    std::vector<Set> sets;
    std::vector<double> flat;
    for (int k = 0; k < 300; ++k) {
        Set s;
        const int n = count(gen);
        const double t0 = start(gen), minutes = span(gen), v = speed(gen), noise = k % 3 == 0 ? 0 : 0.3;
        for (int i = 0; i < n; ++i) {
            const double t = t0 + minutes / 1440 * (i + 0.3 * unit(gen)) / n;
            s.x.push_back(t);
            s.y.push_back(800 + v * (t - t0) * 1440 + noise * unit(gen));
        }
        flat.push_back(n);
        flat.insert(flat.end(), s.x.begin(), s.x.end());
        flat.insert(flat.end(), s.y.begin(), s.y.end());
        sets.push_back(std::move(s));
    }
    orvextest::TempDir dir;
    orvextest::WriteDoubles(dir.file("sets.bin"), flat);
    ASSERT_EQ(orvextest::RunPython({"-c", kNumpyLines, dir.file("sets.bin"), dir.file("lines.bin")}), 0);
    const std::vector<double> ref = orvextest::ReadDoubles(dir.file("lines.bin"));
    ASSERT_EQ(ref.size(), sets.size() * 4);
    for (std::size_t k = 0; k < sets.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "set " << k);
        const double b = ref[k * 4], a = ref[k * 4 + 1], var = ref[k * 4 + 2];
        const double xm = sets[k].x[0];
        const TMNKLine l3 = cMNKLine3(sets[k].x, sets[k].y);
        const TMNKLine l2 = cMNKLine2(sets[k].y, sets[k].x);
        EXPECT_NEAR(l3.b, b, 1e-9 * std::fabs(b) + 1e-6);
        EXPECT_NEAR(l2.b, b, 1e-9 * std::fabs(b) + 1e-6);
        // The intercept at x = 0 is large; its own rounding is that of b * x.
        const double aTol = 1e-9 * (std::fabs(a) + std::fabs(b * xm)) + 1e-6;
        EXPECT_NEAR(l3.a, a, aTol);
        EXPECT_NEAR(l2.a, a, aTol);
        int worst = -1;
        const double ms = cMNKvar(sets[k].x, sets[k].y, worst);
        EXPECT_NEAR(ms, var, 1e-9 * var + 1e-18);
        if (var > 1e-6) {
            EXPECT_EQ(worst, static_cast<int>(ref[k * 4 + 3]));
        }
    }
}

// Times are MJD near 60000, whose last bits are some 1e-8 of a minute: hence 1e-7.
TEST(Lines, ModelValuesAndRmsOfAMotion) {
    TVelosity v;
    v.X0 = 10;
    v.Y0 = 20;
    v.Vx = 2;
    v.Vy = -1;
    const double u = kMinuteDays;
    const std::vector<double> T = {60000, 60000 + u, 60000 + 3 * u};
    const std::vector<double> A = {10, 13, 16};  // model 10, 12, 16
    const std::vector<double> B = {20, 19, 17};  // exact
    // Lists that already hold values keep them, and the sums use the new values.
    std::vector<double> ma = {99, 98}, mb = {97};
    double ra = -1, rb = -1;
    CalcDispSglag(A, B, T, u, v, 0, ma, mb, ra, rb);
    ASSERT_EQ(ma.size(), 5u);
    ASSERT_EQ(mb.size(), 4u);
    EXPECT_NEAR(ma[2], 10, 1e-7);
    EXPECT_NEAR(ma[3], 12, 1e-7);
    EXPECT_NEAR(ma[4], 16, 1e-7);
    EXPECT_NEAR(mb[3], 17, 1e-7);
    EXPECT_NEAR(ra, std::sqrt(1.0 / 3), 1e-7);
    EXPECT_NEAR(rb, 0, 1e-7);

    // Origin 1: t counts from the second time.
    std::vector<double> ma2, mb2;
    CalcDispSglag(A, B, T, u, v, 1, ma2, mb2, ra, rb);
    EXPECT_NEAR(ma2[0], 8, 1e-7);
    EXPECT_NEAR(ma2[1], 10, 1e-7);
}

TEST(Lines, DifferencesAreAppended) {
    std::vector<double> out = {1, 2, 3};
    CalcArrNev({5, 6, 7, 8}, {1, 1, 1, 10}, out);
    EXPECT_EQ(out, (std::vector<double>{1, 2, 3, 4, 5, 6, -2}));
}

TEST(Lines, StudentStatisticsOfTheSpeeds) {
    double tx = -1, ty = -1;
    cStudent(3, 4, 1, 1, {0, kMinuteDays}, tx, ty);
    EXPECT_EQ(tx, 0);
    EXPECT_EQ(ty, 0);

    // Four points one unit apart: tau 0..3, S1 = 6, S2 = 14, n S2 - S1^2 = 20.
    const double u = kMinuteDays;
    const std::vector<double> T = {0, u, 2 * u, 3 * u};
    cStudent(2, -3, 0.5, 0, T, tx, ty);
    const double sx = std::sqrt(0.5 * 4 / 2) * std::sqrt(4.0 / 20);
    EXPECT_NEAR(tx, 2 / sx, 1e-9);
    EXPECT_EQ(ty, 0);  // no dispersion
}

TEST(Lines, FisherTypeRatios) {
    double fx = 7, fy = 8, fxy = 9;
    cFisher(1, 1, 1, 5, 5, fx, fy, fxy);
    EXPECT_EQ(fx, 7);
    EXPECT_EQ(fy, 8);
    EXPECT_EQ(fxy, 9);

    cFisher(2, 1, 1, 5, 5, fx, fy, fxy);
    EXPECT_EQ(fx, 0);
    EXPECT_EQ(fy, 0);
    EXPECT_EQ(fxy, 0);

    // n = 5: g = 6, a = 0.5 * 5, b = 0, c = a.
    fx = fy = fxy = 1;
    cFisher(5, 0.5, 0, 12.5, 4, fx, fy, fxy);
    EXPECT_NEAR(fx, 6 * (12.5 - 2.5) / 2.5, 1e-12);
    EXPECT_EQ(fy, 0);
    EXPECT_NEAR(fxy, 6 * (16.5 - 2.5) / 2.5, 1e-12);
}

TEST(Lines, PearsonCorrelationsWithTime) {
    const std::vector<double> T = {10, 10.5, 11, 12};
    const std::vector<double> X = {1, 2, 3, 5};  // on a line in time
    const std::vector<double> Y = {4, 3, 2, 0};  // on a falling line
    const std::vector<double> Z = {7, 7, 7, 7};  // constant
    double rx = 0, ry = 0;
    cPirson(X, Y, T, 2.75, 2.25, 0, rx, ry);
    EXPECT_NEAR(rx, 1, 1e-12);
    EXPECT_NEAR(ry, 1, 1e-12);
    cPirson(X, Z, T, 2.75, 7, 2, rx, ry);
    EXPECT_NEAR(rx, 1, 1e-12);  // the origin does not change a correlation
    EXPECT_EQ(ry, 0);
    rx = ry = 5;
    cPirson({}, {}, {}, 0, 0, 0, rx, ry);
    EXPECT_EQ(rx, 0);
    EXPECT_EQ(ry, 0);
}

TEST(Lines, SumOfSquaredDeviations) {
    double mean = 0;
    EXPECT_EQ(CalcMathSuSqrNev({1, 2, 3}, mean), 2);
    EXPECT_EQ(mean, 2);
    EXPECT_EQ(CalcMathSuSqrNev({}, mean), 0);
    EXPECT_TRUE(std::isnan(mean));
}

namespace {

std::vector<std::vector<TVOBlob>> BranchFrames() {
    const double u = kMinuteDays;
    std::vector<std::vector<TVOBlob>> frames(3);
    frames[0] = {{100, 200, 60000}, {1, 1, 60000}};
    frames[1] = {{7, 7, 60000 + u}, {102, 199, 60000 + u}};
    frames[2] = {{104, 197, 60000 + 2 * u}};  // Y one below the line
    return frames;
}

}  // namespace

TEST(Lines, BranchesOfTheInterframeSearch) {
    const auto frames = BranchFrames();
    TBranch branch;
    branch.entries = {{0, 0}, {1, 1}, {2, 0}};

    std::vector<double> X = {9, 9, 9, 9, 9}, Y, T;
    BranchToXYT(frames, branch, X, Y, T);
    EXPECT_EQ(X, (std::vector<double>{100, 102, 104}));
    EXPECT_EQ(Y, (std::vector<double>{200, 199, 197}));
    EXPECT_EQ(T[2], 60000 + 2 * kMinuteDays);

    double mx = 0, my = 0, sx = 0, sy = 0;
    CalcMathSuSqrNev(branch, frames, mx, my, sx, sy);
    EXPECT_EQ(mx, 102);
    EXPECT_NEAR(my, 198.66666666666666, 1e-9);
    EXPECT_EQ(sx, 8);

    TVelosity v;
    v.X0 = 100;
    v.Y0 = 200;
    v.Vx = 2;
    v.Vy = -1;
    const auto disp = CalcDisp(0, branch, frames, kMinuteDays, v);
    EXPECT_NEAR(disp.first, 0, 1e-12);
    EXPECT_NEAR(disp.second, 1.0 / 3, 1e-7);

    const TVelosity fit = cMNKVxVy(frames, branch, 0, kMinuteDays);
    EXPECT_NEAR(fit.Vx, 2, 1e-7);
    EXPECT_NEAR(fit.X0, 100, 1e-7);
    EXPECT_EQ(fit.t0, 60000);

    const auto empty = CalcDisp(0, TBranch{}, {}, kMinuteDays, v);
    EXPECT_TRUE(std::isnan(empty.first));
    EXPECT_TRUE(std::isnan(empty.second));
    CalcMathSuSqrNev(TBranch{}, frames, mx, my, sx, sy);
    EXPECT_TRUE(std::isnan(mx));
    EXPECT_EQ(sx, 0);

    // A blob the frames do not hold is a caller's error, reported rather than read.
    TBranch bad;
    bad.entries = {{2, 1}};
    EXPECT_THROW(BranchToXYT(frames, bad, X, Y, T), std::out_of_range);
    EXPECT_THROW(CalcDisp(0, bad, frames, kMinuteDays, v), std::out_of_range);
}
