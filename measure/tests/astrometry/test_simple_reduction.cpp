/*
 * Checks weighted polynomial fits with 2, 3, 4 and 6 coefficients, the functions that evaluate
 * them, and the numbering of matrices. Coefficient lists put the slope first, the constant second
 * and then the higher powers, and the fits, the model functions and the numpy reference all depend
 * on that order. A fit takes y before x, returns the coefficients, and writes its code and
 * iteration count through references; a null sigma pointer means equal weights. The comparison
 * with numpy sends its data sets through a binary file to a Python script and reads the results
 * back in the same order, so Python with numpy must be available.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "ap.h"
#include "measure/astrometry/SimpleReduction.h"
#include "vastrel/core/FuncRes.h"

namespace sr = SimpleReduction;

namespace {

// A size mismatch leaves this helper before any element is indexed, but the calling test carries
// on.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tol) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], tol) << "coefficient " << k;
}

// `setcontent` copies the values, so the vector may be a temporary.
alglib::real_1d_array Array(const std::vector<double>& v) {
    alglib::real_1d_array a;
    a.setcontent(static_cast<alglib::ae_int_t>(v.size()), v.data());
    return a;
}

// numpy's weighted polynomial fit (its weights multiply the residuals, as ALGLIB's do),
// reordered slope first, constant second, then the higher powers.
const char* kNumpyPolyfit = R"PY(
import sys, numpy as np
data = np.fromfile(sys.argv[1])
out, i = [], 0
while i < len(data):
    deg, n = int(data[i]), int(data[i + 1]); i += 2
    x, y, s = data[i:i + n], data[i + n:i + 2 * n], data[i + 2 * n:i + 3 * n]; i += 3 * n
    c = np.polyfit(x, y, deg, w=1 / s)[::-1]
    out += [c[1], c[0]] + list(c[2:])
np.array(out).tofile(sys.argv[2])
)PY";

}  // namespace

TEST(SimpleReduction, StraightLineThroughFourPoints) {
    const std::vector<double> x{0, 1, 2, 3}, y{1, 3, 5, 7};
    sr::PlateMNKLinearDirect fit;
    // Starting both at -1 shows that the call really writes them: the checks below expect 1 and 0.
    int code = -1, iterations = -1;
    ExpectNear(fit.CalculateSimple(&y, &x, code, iterations, nullptr), {2, 1}, 1e-12);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(iterations, 0);
}

TEST(SimpleReduction, ModelFunctionsAndTheBase) {
    // The slope comes first: 2 * 3 + 1 = 7. The quadratic below gives 0 * 2 + 1 + 1 * 4 = 5, and
    // the cubic 1 * 2 + 0 + 0 + 8 = 10.
    EXPECT_EQ(sr::LinearReductionModel(std::vector<double>{2, 1}, 3), 7);
    EXPECT_EQ(sr::QuadraticReductionModel(std::vector<double>{0, 1, 1}, 2), 5);
    EXPECT_EQ(sr::CubicReductionModel(std::vector<double>{1, 0, 0, 1}, 2), 10);
    EXPECT_EQ(sr::FifthReductionModel(std::vector<double>{1, 2, 3, 4, 5, 6}, 2), 2 + 2 + 12 + 32 + 80 + 192);
    EXPECT_EQ(sr::CubicReductionModel(Array({1, 0, 0, 1}), 2), 10);
    // A negative x checks the sign of the odd power: 1 + (-2)^5 = -31.
    EXPECT_EQ(sr::FifthReductionModel(Array({0, 1, 0, 0, 0, 1}), -2), -31);
    // A list too short for its degree names no polynomial.
    try {
        sr::QuadraticReductionModel(std::vector<double>{1, 2}, 1);
        ADD_FAILURE() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 403);
    }

    sr::SimpleReductionMNKBase base;
    EXPECT_EQ(base.constCount, 0);
    EXPECT_EQ(base.iterationLimit, 100);
    for (double x : {-5.0, 0.0, 3.5}) EXPECT_EQ(base.model(x, Array({1, 2})), -1);
    // The 9s are markers: the base writes x into the first place and must leave the second alone.
    double g[3] = {9, 9, 9};
    base.fillGradient(g, 2.5);
    EXPECT_EQ(g[0], 2.5);
    EXPECT_EQ(g[1], 9);

    // The callbacks evaluate the object they are handed.
    sr::PlateMNKQuadraticDirect quad;
    // The gradient gets its three places before the call, one per coefficient, as ALGLIB hands it
    // to a callback.
    alglib::real_1d_array point = Array({2}), grad = Array({0, 0, 0});
    double value = 0;
    // At x = 2 the value is 2 + 2 + 12 = 16, and the derivatives by slope, constant and square
    // term are x, 1 and x squared: 2, 1, 4.
    sr::SimpleReductionMNKBase::modelPolinomBuilderGrad(Array({1, 2, 3}), point, value, grad, &quad);
    EXPECT_EQ(value, 1 * 2 + 2 + 3 * 4);
    EXPECT_EQ(grad[0], 2);
    EXPECT_EQ(grad[1], 1);
    EXPECT_EQ(grad[2], 4);
    // The same coefficients with the base object give -1, so the result depends on the object
    // passed and not on the coefficient count.
    sr::SimpleReductionMNKBase::modelPolinomBuilderFunc(Array({1, 2, 3}), point, value, &base);
    EXPECT_EQ(value, -1);
}

// A sigma of 0.5 weighs 4 in the sum of squares: the point counts as four points of
// weight 1. Without sigmas every weight is 1.
TEST(SimpleReduction, SigmaWeighsItsPoint) {
    const std::vector<double> x{0, 1, 2, 3, 4}, y{1.2, 2.9, 5.3, 6.8, 9.5};
    std::vector<double> sigma{1, 1, 1, 0.5, 1};
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Only the point with sigma 0.5 is repeated, four times in all. Its residual is multiplied
        // by 1 / 0.5 = 2, which squares to 4.
        for (int k = 0; k < (i == 3 ? 4 : 1); ++k) {
            xs.push_back(x[i]);
            ys.push_back(y[i]);
        }
    }
    sr::PlateMNKLinearDirect fit;
    int code = -1, iterations = -1;
    const auto weighted = fit.CalculateSimple(&y, &x, code, iterations, &sigma);
    const auto repeated = fit.CalculateSimple(&ys, &xs, code, iterations, nullptr);
    ExpectNear(weighted, repeated, 1e-12);
    const std::vector<double> ones(x.size(), 1.0);
    // The tolerance is 0: sigmas of 1 and no sigmas must give identical coefficients.
    ExpectNear(fit.CalculateSimple(&y, &x, code, iterations, nullptr),
               fit.CalculateSimple(&y, &x, code, iterations, &ones), 0);
    const auto plain = fit.CalculateSimple(&y, &x, code, iterations, nullptr);
    // Guards the test data: on points too close to a line, weighted and plain fits would agree and
    // the checks above would prove little.
    EXPECT_GT(std::fabs(weighted[0] - plain[0]) + std::fabs(weighted[1] - plain[1]), 1e-3);
}

TEST(SimpleReduction, AgreesWithNumpyForEveryDegree) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> unit(-1, 1), spread(0.2, 3);
    std::vector<double> flat;
    struct Set {
        int count;
        std::vector<double> x, y, s;
    };
    std::vector<Set> sets;
    for (int count : {2, 3, 4, 6}) {
        for (int k = 0; k < 20; ++k) {
            Set set{count, {}, {}, {}};
            // At least two points more than coefficients, so each fit is overdetermined: from 4
            // points for the first line up to 27 for the last fifth-degree set.
            const int n = count + 2 + k;
            // Instrumental magnitudes lie around 10 to 20.
            const double x0 = 10 + 5 * (unit(gen) + 1);
            std::vector<double> c(static_cast<std::size_t>(count));
            for (double& v : c) v = unit(gen);
            for (int i = 0; i < n; ++i) {
                const double x = x0 + 3 * unit(gen);
                set.x.push_back(x);
                // The true polynomial is taken about x0, where its argument stays within 3 of zero
                // and the values stay moderate. The fit itself receives the unshifted x.
                set.y.push_back(sr::ReductionValue(c, x - x0) + 0.05 * unit(gen));
                set.s.push_back(spread(gen));
            }
            // The order is a contract with the script: degree, point count, then all x, all y and
            // all sigmas, everything stored as doubles.
            flat.push_back(count - 1);
            flat.push_back(n);
            flat.insert(flat.end(), set.x.begin(), set.x.end());
            flat.insert(flat.end(), set.y.begin(), set.y.end());
            flat.insert(flat.end(), set.s.begin(), set.s.end());
            sets.push_back(std::move(set));
        }
    }
    orvextest::TempDir dir;
    orvextest::WriteDoubles(dir.file("sets.bin"), flat);
    // Asserted, because without a successful run there is no result to read.
    ASSERT_EQ(orvextest::RunPython({"-c", kNumpyPolyfit, dir.file("sets.bin"), dir.file("fits.bin")}), 0);
    const std::vector<double> ref = orvextest::ReadDoubles(dir.file("fits.bin"));
    // The script writes the coefficients of all sets without separators, so this offset advances
    // by the length of each fit.
    std::size_t at = 0;
    for (const Set& set : sets) {
        SCOPED_TRACE(testing::Message() << set.count << " coefficients, " << set.x.size() << " points");
        const auto fit = sr::MakeReductionFit(set.count);
        int code = -1, iterations = -1;
        const std::vector<double> c = fit->CalculateSimple(&set.y, &set.x, code, iterations, &set.s);
        ASSERT_LE(at + c.size(), ref.size());
        // The fits agree where it matters: in the values of the polynomials over the points.
        const std::vector<double> want(ref.begin() + static_cast<std::ptrdiff_t>(at),
                                       ref.begin() + static_cast<std::ptrdiff_t>(at + c.size()));
        at += c.size();
        for (double x : set.x) EXPECT_NEAR(sr::ReductionValue(c, x), sr::ReductionValue(want, x), 1e-7);
        // Coefficients are compared only up to degree 2. With x between about 7 and 23 the higher
        // powers are nearly dependent, and rather different coefficients can describe almost the
        // same curve. The tolerance scales with the constant term.
        if (set.count <= 3) ExpectNear(c, want, 1e-6 * (1 + std::fabs(want[1])));
        EXPECT_EQ(code, 1);
    }
    // Every coefficient numpy wrote has been used, so the two sides agree on the number of sets
    // and their lengths.
    EXPECT_EQ(at, ref.size());
}

TEST(SimpleReduction, WhatTheFitterRefuses) {
    sr::PlateMNKLinearDirect fit;
    int code = -1, iterations = -1;
    // Each list breaks one condition: two sigmas for three points, a sigma of 0 that would need an
    // infinite weight, no points at all, and two y values for three x values.
    const std::vector<double> x{0, 1, 2}, y{1, 2, 3}, shortSigma{1, 1}, zeroSigma{1, 0, 1}, none, shortY{1, 2};
    EXPECT_THROW(fit.CalculateSimple(&y, &x, code, iterations, &shortSigma), std::out_of_range);
    EXPECT_THROW(fit.CalculateSimple(&y, &x, code, iterations, &zeroSigma), alglib::ap_error);
    EXPECT_THROW(fit.CalculateSimple(&none, &none, code, iterations, nullptr), alglib::ap_error);
    EXPECT_THROW(fit.CalculateSimple(&shortY, &x, code, iterations, nullptr), alglib::ap_error);
    try {
        // No model has five coefficients; the supported counts go from 4 to 6.
        sr::MakeReductionFit(5);
        ADD_FAILURE() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 5);
    }
    // Fewer points than coefficients: ALGLIB's linear fitter passes through both.
    sr::PlateMNKQuadraticDirect quad;
    const std::vector<double> x2{1, 2}, y2{3, 5};
    const auto c = quad.CalculateSimple(&y2, &x2, code, iterations, nullptr);
    // Infinitely many parabolas pass through two points, so the test checks the values there and
    // not the coefficients.
    EXPECT_NEAR(sr::QuadraticReductionModel(c, 1), 3, 1e-9);
    EXPECT_NEAR(sr::QuadraticReductionModel(c, 2), 5, 1e-9);
    EXPECT_GT(code, 0);
}

TEST(SimpleReduction, ValueByTheLengthOfTheList) {
    EXPECT_EQ(sr::ReductionValue({1, 0, 0, 1}, 2), 10);
    // Here an unsupported length, five or none, returns -1, where asking for a fitter with five
    // coefficients throws.
    EXPECT_EQ(sr::ReductionValue({1, 2, 3, 4, 5}, 2), -1);
    EXPECT_EQ(sr::ReductionValue({}, 2), -1);
}

TEST(WMnk, MatricesTakeConsecutiveIdentifiers) {
    // Read at run time, because the counter is shared by the whole process and other code may
    // already have created matrices.
    const int64_t before = Matrix2D<double>::idCounter;
    WMnkNS::WMnk a, b, c;
    EXPECT_EQ(Matrix2D<double>::idCounter, before + 6);
    const WMnkNS::WMnk* objects[] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        // Each object takes two identifiers, `first` before `second`: `a` gets before and before +
        // 1, `b` the next two, `c` the last two.
        EXPECT_EQ(objects[k]->first.id, before + 2 * k);
        EXPECT_EQ(objects[k]->second.id, before + 2 * k + 1);
        EXPECT_TRUE(objects[k]->first.empty());
        EXPECT_TRUE(objects[k]->second.empty());
    }
}
