/*
 * Estimates the width of a profile by a bounded Gaussian fit, finds the balance point of a sum of
 * Gaussians, and reorders contours by a key. Both numerical jobs run the same way: a start vector
 * is built, bounds are set around it, and ALGLIB calls back into a target function that reads its
 * data through an untyped pointer. That pointer must therefore refer to exactly the type the
 * callback casts to, and must outlive the optimiser call. The two sorts build a key per contour,
 * obtain an index from QuickSort, and replace the caller's vector with a rearranged copy.
 */
#include "measure/correlation/ProfileSigma.h"

#include <algorithm>
#include <cmath>

#include "optimization.h"

#include "vastrel/core/FuncRes.h"
#include "vastrel/numerics/AlglibAdapter.h"
#include "vastrel/numerics/Sort.h"

namespace vastrelMath {

namespace {

constexpr int kBadInput = 1003;
constexpr double kDiffStep = 1e-6;
constexpr double kSqrt2 = 1.4142135623730951;

}  // namespace

// The order of the parameters is centre, amplitude, sigma, and function_sigma and pcalcSigmaPart
// rely on it. The amplitude starts at half the largest A, so a peak of 120 starts at 60; an empty
// list gives 0.
alglib::real_1d_array make_init_params_sig(std::vector<pixelD> points) {
    alglib::real_1d_array p("[0,0,0]");
    double M = points.empty() ? 0.0 : points.front().A;
    for (const pixelD& q : points) M = std::max(M, q.A);
    p[0] = 0;
    p[1] = M / 2;
    p[2] = 1.5;
    return p;
}

// Fills one residual per point, measured minus model, and leaves the squaring and summing to the
// Levenberg-Marquardt solver. f must already hold as many entries as there are points.
void function_sigma(const alglib::real_1d_array& p, alglib::real_1d_array& f, void* ptr) {
    const auto& points = *static_cast<const std::vector<pixelD>*>(ptr);
    const double twoS2 = 2 * p[2] * p[2];
    for (size_t i = 0; i < points.size(); ++i) {
        const double d = points[i].y - p[0];
        f[static_cast<alglib::ae_int_t>(i)] = points[i].A - p[1] * std::exp(-d * d / twoS2);
    }
}

// Fits A = amplitude * exp(-(y - centre)^2 / (2 sigma^2)) and returns only sigma. The report is
// not consulted, so the result is the last estimate however the solver stopped.
double pcalcSigmaPart(std::vector<pixelD> points, int32_t iterLimit) {
    if (points.empty()) vastrelUtils::ThrowErrCode(kBadInput, "profile sigma of no points");
    alglib::real_1d_array p = make_init_params_sig(points);
    const double a = p[1];
    alglib::real_1d_array lower("[0,0,0]");
    alglib::real_1d_array upper("[0,0,0]");
    // The centre may move only 10 either way from 0, so the y values have to be given relative to
    // a point near the expected peak.
    lower[0] = -10;
    upper[0] = 10;
    // A negative profile would turn the amplitude interval round; ALGLIB is given it in
    // order.
    lower[1] = std::min(a / 3, 2 * a);
    // With a peak of 120 the start a is 60 and the interval is 20 to 120, so the fitted amplitude
    // cannot exceed the largest measured value. A peak of 0 pins the amplitude at 0.
    upper[1] = std::max(a / 3, 2 * a);
    // The lower bound keeps sigma away from 0, where the exponent in function_sigma would divide
    // by zero.
    lower[2] = 0.1;
    upper[2] = 4;

    alglib::minlmstate state;
    // The number of residuals is fixed here and must match what function_sigma writes. Derivatives
    // come from finite differences with step kDiffStep.
    alglib::minlmcreatev(static_cast<alglib::ae_int_t>(points.size()), p, kDiffStep, state);
    alglibAdapter::minlmsetcond(state, 0, 0, 0, iterLimit);
    alglib::minlmsetbc(state, lower, upper);
    alglib::minlmoptimize(state, function_sigma, nullptr, &points);
    alglib::minlmreport report;
    alglib::minlmresults(state, p, report);
    return p[2];
}

// Normal cumulative distribution at a, with mean b and standard deviation c: 0.5 at a = b, tending
// to 1 far above it for positive c.
double distributionFunction(double a, double b, double c) {
    return (std::erf((a - b) / kSqrt2 / c) + 1) / 2;
}

// Splits the weight of every Gaussian at c[0] into the parts below and above, and returns the
// absolute difference. Equal weights at X = 0 and X = 4 balance at 2, where the two phi values add
// up to 1.
void function1_func(const alglib::real_1d_array& c, double& f, void* ptr) {
    const auto& model = *static_cast<const TParamUniformModel*>(ptr);
    double left = 0;
    double right = 0;
    for (const TParmGauss& g : model.points) {
        const double phi = distributionFunction(c[0], g.X, model.sigma);
        left += g.A * phi;
        right += g.A * (1 - phi);
    }
    f = std::fabs(left - right);
}

namespace {

// The optimiser is given the square of the target: the same minimum, but smooth there.
// ALGLIB 3.19's line search stops without a step at the kink of |L - R|.
void SquaredBalance(const alglib::real_1d_array& c, double& f, void* ptr) {
    function1_func(c, f, ptr);
    f *= f;
}

}  // namespace

alglib::real_1d_array make_init_ParamsX(double value) {
    alglib::real_1d_array v("[0]");
    v[0] = value;
    return v;
}

// Searches no further than 10 either side of x0, so a balance point outside that range cannot be
// returned. The start value also fixes the bounds, which makes a reasonable x0 a precondition.
double calcMedianX(const TParamUniformModel& model, double x0) {
    alglib::real_1d_array c = make_init_ParamsX(x0);
    const alglib::real_1d_array lower = make_init_ParamsX(x0 - 10);
    const alglib::real_1d_array upper = make_init_ParamsX(x0 + 10);
    alglib::minbleicstate state;
    alglib::minbleiccreatef(c, kDiffStep, state);
    alglib::minbleicsetbc(state, lower, upper);
    alglibAdapter::BleicConditions conditions(state);
    conditions.minbleicsetinnercond(1e-5, 0.01, 0.01);
    conditions.minbleicsetoutercond(0.01, 0.01);
    conditions.minbleicsetmaxits(200);
    // The callback takes a non-const pointer, so it is given a local copy and the caller's model
    // stays const.
    TParamUniformModel data = model;
    alglib::minbleicoptimize(state, SquaredBalance, nullptr, &data);
    alglib::minbleicreport report;
    alglib::minbleicresults(state, c, report);
    return c[0];
}

void SortBySigma(std::vector<TObjKontur>& contours) {
    std::vector<double> keys;
    keys.reserve(contours.size());
    for (const TObjKontur& c : contours) keys.push_back(c.Sigma);
    std::vector<size_t> index;
    vastrelUtils::QuickSort(keys, index);
    std::vector<TObjKontur> sorted(contours.size());
    for (size_t i = 0; i < index.size(); ++i) sorted[i] = contours[index[i]];
    contours = std::move(sorted);
}

// Record j must describe contour j on entry. Only the contours are rearranged, so the two lists no
// longer correspond by position afterwards; surplus records are ignored.
void SortByCorr(std::vector<TObjKontur>& contours,
                const std::vector<TParametrsCorrelation>& correlation) {
    const size_t n = contours.size();
    if (correlation.size() < n)
        vastrelUtils::ThrowErrCode(kBadInput, "fewer correlation records than contours");
    std::vector<double> keys;
    keys.reserve(n);
    for (size_t j = 0; j < n; ++j) keys.push_back(correlation[j].Corr);
    std::vector<size_t> index;
    vastrelUtils::QuickSort(keys, index);
    std::vector<TObjKontur> sorted;
    sorted.reserve(n);
    for (size_t i = 0; i < n; ++i) sorted.push_back(contours[n - 1 - index[i]]);
    contours = std::move(sorted);
}

}  // namespace vastrelMath
