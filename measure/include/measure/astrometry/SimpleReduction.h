#pragma once
// One-variable reduction fits: y = P(x) of degree 1, 2, 3 or 5 by weighted least
// squares, the one-dimensional sibling of the plate fits (PlateFit.h). Coefficients stand
// slope first, constant term second, then the coefficients of x^2, x^3, ... in
// increasing order.
//
// As the plate fits do, a fit solves its linear model directly (the answer ALGLIB's
// fitter converges to): the completion code is 1 and the iteration count 0; a design
// whose columns depend on each other (fewer points than coefficients) goes to ALGLIB's
// linear fitter, whose code comes back. ALGLIB's weights multiply the residuals, and a
// point of sigma s weighs 1 / s^2. Errors ALGLIB's fitter would raise (no points, lists
// of different lengths, a value or weight that is not finite, a sigma of 0) are raised as
// alglib::ap_error.
#include <cstdint>
#include <memory>
#include <vector>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/numerics/AlglibTypes.h"

namespace SimpleReduction {

// The polynomials; each reads as many coefficients as its degree needs, and a shorter
// list throws VastrelException (403).
double LinearReductionModel(const std::vector<double>& c, double x);
double LinearReductionModel(const alglib::real_1d_array& c, double x);
double QuadraticReductionModel(const std::vector<double>& c, double x);
double QuadraticReductionModel(const alglib::real_1d_array& c, double x);
double CubicReductionModel(const std::vector<double>& c, double x);
double CubicReductionModel(const alglib::real_1d_array& c, double x);
double FifthReductionModel(const std::vector<double>& c, double x);
double FifthReductionModel(const alglib::real_1d_array& c, double x);

class SimpleReductionMNKBase {
public:
    SimpleReductionMNKBase();
    virtual ~SimpleReductionMNKBase();
    SimpleReductionMNKBase(const SimpleReductionMNKBase&) = delete;
    SimpleReductionMNKBase& operator=(const SimpleReductionMNKBase&) = delete;

    // The partial derivatives of the model by its coefficients at x; the base writes x
    // into out[0] only.
    virtual void fillGradient(double* out, double x);
    // The polynomial at x; -1 in the base.
    virtual double model(double x, const alglib::real_1d_array& c);

    // The coefficients of the values y as the polynomial of the abscissae x (note the
    // order), each point weighted by 1 / sigma^2 (1 without a sigma list). A sigma list
    // shorter than the values throws std::out_of_range before anything is fitted.
    std::vector<double> CalculateSimple(const std::vector<double>* y, const std::vector<double>* x, int& code,
                                        int& iterations, const std::vector<double>* sigma);
    // The same over a matrix of n rows and one column of abscissae and n values.
    std::vector<double> MakeOptimizationWithW(const alglib::real_2d_array& points, const alglib::real_1d_array& values,
                                              int& code, int& iterations, const std::vector<double>* sigma);

    // ALGLIB callbacks; ptr is the fit object, x[0] the abscissa.
    static void modelPolinomBuilderFunc(const alglib::real_1d_array& c, const alglib::real_1d_array& x,
                                        double& func, void* ptr);
    static void modelPolinomBuilderGrad(const alglib::real_1d_array& c, const alglib::real_1d_array& x,
                                        double& func, alglib::real_1d_array& grad, void* ptr);

    int64_t constCount = 0;
    double gradientTolerance = 1e-8;  // not used by the fit
    double functionTolerance = 0;
    double stepTolerance = 0;
    int64_t iterationLimit = 100;
    std::unique_ptr<alglib::minlmstate> state;  // not used by the fit

protected:
    explicit SimpleReductionMNKBase(int64_t count);
};

class PlateMNKLinearDirect : public SimpleReductionMNKBase {
public:
    PlateMNKLinearDirect() : SimpleReductionMNKBase(2) {}
    void fillGradient(double* out, double x) override;
    double model(double x, const alglib::real_1d_array& c) override { return LinearReductionModel(c, x); }
};

class PlateMNKQuadraticDirect : public SimpleReductionMNKBase {
public:
    PlateMNKQuadraticDirect() : SimpleReductionMNKBase(3) {}
    void fillGradient(double* out, double x) override;
    double model(double x, const alglib::real_1d_array& c) override { return QuadraticReductionModel(c, x); }
};

class PlateMNKCubicDirect : public SimpleReductionMNKBase {
public:
    PlateMNKCubicDirect() : SimpleReductionMNKBase(4) {}
    void fillGradient(double* out, double x) override;
    double model(double x, const alglib::real_1d_array& c) override { return CubicReductionModel(c, x); }
};

class PlateMNKFifthDirect : public SimpleReductionMNKBase {
public:
    PlateMNKFifthDirect() : SimpleReductionMNKBase(6) {}
    void fillGradient(double* out, double x) override;
    double model(double x, const alglib::real_1d_array& c) override { return FifthReductionModel(c, x); }
};

// True for the coefficient counts that name a polynomial: 2, 3, 4 and 6.
bool IsReductionCount(int count);
// The fit object of a coefficient count; another count throws VastrelException (5).
std::unique_ptr<SimpleReductionMNKBase> MakeReductionFit(int count);
// The polynomial of a list of 2, 3, 4 or 6 coefficients at x; -1 for any other length.
double ReductionValue(const std::vector<double>& c, double x);

}  // namespace SimpleReduction

namespace WMnkNS {

// Two empty matrices, made in member order (each takes the next matrix identifier).
class WMnk {
public:
    WMnk() = default;
    Matrix2D<double> first;
    Matrix2D<double> second;
};

}  // namespace WMnkNS
