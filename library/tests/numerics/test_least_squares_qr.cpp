// The QR least-squares solve against numpy's lstsq, on designs with columns of very
// different sizes and rows of very different weights; and the designs it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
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
