/*
 * Fits and evaluates polynomials of one variable with 2, 3, 4 or 6 coefficients. MakeReductionFit
 * picks the fit class for a count; CalculateSimple packs the samples into ALGLIB arrays and hands
 * them to MakeOptimizationWithW, which solves the weighted linear least squares by QR, with a
 * separate path for a design that does not solve. The fit classes differ in the row of terms that
 * fillGradient writes, and that row keeps the coefficient order Polynomial reads: slope, constant,
 * then rising powers. A fitted vector can therefore go straight to ReductionValue.
 */
#include "measure/astrometry/SimpleReduction.h"

#include <string>

#include "LinearDesign.h"
#include "measure/astrometry/PlateModels.h"
#include "optimization.h"
#include "vastrel/core/FuncRes.h"

namespace SimpleReduction {

namespace {

// The polynomial of `count` coefficients out of a list of `have`.
double Polynomial(const double* c, std::size_t have, std::size_t count, double x) {
    // Comes first because the lines below index c without a check of their own.
    Plates::RequireConstants(have, count);
    // Slope first, constant second; the terms are added from left to right.
    double v = c[0] * x + c[1];
    if (count > 2) v += c[2] * x * x;
    if (count > 3) v += c[3] * x * x * x;
    // Takes two coefficients in one step, so count goes from 4 to 6 and must not be 5, which would
    // read c[5] as well. With c = {2, 1, 3}, count 3 and x = 2 the sum is 4 + 1 + 12 = 17.
    if (count > 4) v += c[4] * x * x * x * x + c[5] * x * x * x * x * x;
    return v;
}

double Of(const std::vector<double>& c, std::size_t count, double x) { return Polynomial(c.data(), c.size(), count, x); }
double Of(const alglib::real_1d_array& c, std::size_t count, double x) {
    return Polynomial(c.getcontent(), static_cast<std::size_t>(c.length()), count, x);
}

// The powers of x from the first on, after the slope and the constant term.
void Powers(double* out, double x, std::size_t count) {
    // out[k] is the factor of coefficient k in Polynomial, so the two orders must change together:
    // x = 2 and count 4 give 2, 1, 4, 8. The first two slots are written whatever count is, so out
    // needs room for at least two.
    out[0] = x;
    out[1] = 1;
    double p = x;
    for (std::size_t k = 2; k < count; ++k) {
        p *= x;
        out[k] = p;
    }
}

}  // namespace

double LinearReductionModel(const std::vector<double>& c, double x) { return Of(c, 2, x); }
double LinearReductionModel(const alglib::real_1d_array& c, double x) { return Of(c, 2, x); }
double QuadraticReductionModel(const std::vector<double>& c, double x) { return Of(c, 3, x); }
double QuadraticReductionModel(const alglib::real_1d_array& c, double x) { return Of(c, 3, x); }
double CubicReductionModel(const std::vector<double>& c, double x) { return Of(c, 4, x); }
double CubicReductionModel(const alglib::real_1d_array& c, double x) { return Of(c, 4, x); }
double FifthReductionModel(const std::vector<double>& c, double x) { return Of(c, 6, x); }
double FifthReductionModel(const alglib::real_1d_array& c, double x) { return Of(c, 6, x); }

SimpleReductionMNKBase::SimpleReductionMNKBase() : state(std::make_unique<alglib::minlmstate>()) {}
SimpleReductionMNKBase::SimpleReductionMNKBase(int64_t count)
    : constCount(count), state(std::make_unique<alglib::minlmstate>()) {}
// Defaulted here because unique_ptr needs the complete type alglib::minlmstate to destroy it, and
// optimization.h is included above.
SimpleReductionMNKBase::~SimpleReductionMNKBase() = default;

void SimpleReductionMNKBase::fillGradient(double* out, double x) { out[0] = x; }
double SimpleReductionMNKBase::model(double, const alglib::real_1d_array&) { return -1; }

void PlateMNKLinearDirect::fillGradient(double* out, double x) { Powers(out, x, 2); }
void PlateMNKQuadraticDirect::fillGradient(double* out, double x) { Powers(out, x, 3); }
void PlateMNKCubicDirect::fillGradient(double* out, double x) { Powers(out, x, 4); }
void PlateMNKFifthDirect::fillGradient(double* out, double x) { Powers(out, x, 6); }

// Takes y before x. Both pointers are dereferenced straight away and must not be null; lists of
// different length are rejected later, in MakeOptimizationWithW.
std::vector<double> SimpleReductionMNKBase::CalculateSimple(const std::vector<double>* y, const std::vector<double>* x,
                                                            int& code, int& iterations,
                                                            const std::vector<double>* sigma) {
    alglib::real_2d_array points;
    points.setlength(static_cast<alglib::ae_int_t>(x->size()), 1);
    for (std::size_t i = 0; i < x->size(); ++i) points[static_cast<alglib::ae_int_t>(i)][0] = (*x)[i];
    alglib::real_1d_array values;
    values.setcontent(static_cast<alglib::ae_int_t>(y->size()), y->data());
    return MakeOptimizationWithW(points, values, code, iterations, sigma);
}

// The model is linear in its coefficients, so no iterative search is run and iterations is 0 on
// both paths. Each row of the design is the fillGradient of one point, and code tells the caller
// which way the solution was reached.
std::vector<double> SimpleReductionMNKBase::MakeOptimizationWithW(const alglib::real_2d_array& points,
                                                                  const alglib::real_1d_array& values, int& code,
                                                                  int& iterations, const std::vector<double>* sigma) {
    const auto n = static_cast<std::size_t>(values.length());
    const std::vector<double> weights = Plates::linear::Weights(sigma, n);
    if (static_cast<std::size_t>(points.rows()) != n || (n > 0 && points.cols() < 1)) {
        throw alglib::ap_error("one-variable fit: points and values differ in number");
    }
    const auto k = constCount > 0 ? static_cast<std::size_t>(constCount) : 0;
    Plates::linear::CheckInput(k, n, values.getcontent(), weights);
    // Holds this and points by reference, so it must not outlive the call.
    const Plates::linear::Terms terms = [this, &points](std::size_t i, double* row) {
        fillGradient(row, points[static_cast<alglib::ae_int_t>(i)][0]);
    };
    iterations = 0;
    vastrelMath::LeastSquaresQR qr;
    vastrelMath::TLeastSquaresSummary summary;
    Plates::linear::Factorise(n, k, terms, weights, qr, summary);
    if (summary.Solved()) {
        code = Plates::linear::kSolvedCode;
        return Plates::linear::Solve(qr, values.getcontent(), weights);
    }
    // Reached when the factorisation did not solve; the terms are passed again instead of the
    // factorisation, and code is set by the callee.
    return Plates::linear::SolveSingular(n, k, terms, values.getcontent(), weights, code);
}

// ALGLIB callbacks are plain functions, so the object travels in ptr, which must have been made
// from a SimpleReductionMNKBase pointer for the cast to be valid.
void SimpleReductionMNKBase::modelPolinomBuilderFunc(const alglib::real_1d_array& c, const alglib::real_1d_array& x,
                                                     double& func, void* ptr) {
    func = static_cast<SimpleReductionMNKBase*>(ptr)->model(x[0], c);
}

// Writes the derivatives straight into the storage of grad, which must already have one element
// per coefficient.
void SimpleReductionMNKBase::modelPolinomBuilderGrad(const alglib::real_1d_array& c, const alglib::real_1d_array& x,
                                                     double& func, alglib::real_1d_array& grad, void* ptr) {
    auto* self = static_cast<SimpleReductionMNKBase*>(ptr);
    func = self->model(x[0], c);
    self->fillGradient(grad.getcontent(), x[0]);
}

// Keep in step with the switch in MakeReductionFit; 5 is left out because Polynomial adds the
// fourth and fifth powers together.
bool IsReductionCount(int count) { return count == 2 || count == 3 || count == 4 || count == 6; }

std::unique_ptr<SimpleReductionMNKBase> MakeReductionFit(int count) {
    switch (count) {
        case 2: return std::make_unique<PlateMNKLinearDirect>();
        case 3: return std::make_unique<PlateMNKQuadraticDirect>();
        case 4: return std::make_unique<PlateMNKCubicDirect>();
        case 6: return std::make_unique<PlateMNKFifthDirect>();
        default: break;
    }
    vastrelUtils::ThrowErrCode(5, "one-variable fit of " + std::to_string(count) +
                                      " coefficients; a fit has 2, 3, 4 or 6");
}

// Gives -1 for a list of another length, an empty one included. A real polynomial can also yield
// -1, as {0, -1} does, so check the length where the difference matters.
double ReductionValue(const std::vector<double>& c, double x) {
    const int count = static_cast<int>(c.size());
    return IsReductionCount(count) ? Of(c, c.size(), x) : -1;
}

}  // namespace SimpleReduction
