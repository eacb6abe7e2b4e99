#pragma once
// A small Levenberg-Marquardt with box bounds, for fits of a few parameters over many
// pixels. ALGLIB's general optimiser spends most of such a fit on its own bookkeeping (a
// quadratic-programming state made and freed at every step); this one solves the damped
// normal equations of the free parameters directly by Cholesky, and holds a parameter on
// its bound while the descent pushes beyond it.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vastrelMath {

// The normal equations at a point, over n parameters: H half the Hessian of the sum of
// squares (J^T J, perhaps with the residuals times the model's second derivatives; only
// its upper triangle is read), D the diagonal of J^T J (the damping's scale) and g = J^T r
// (minus half the gradient), r the data less the model.
struct TNormalEquations {
    std::vector<double> H, D, g;
    explicit TNormalEquations(size_t n = 0) : H(n * n), D(n), g(n) {}
    size_t Size() const { return g.size(); }
    void Clear();
};

class TLeastSquaresProblem {
public:
    virtual ~TLeastSquaresProblem() = default;
    // The sum of squared residuals at x and, when `at` is given, the normal equations
    // there. The fit asks for them only at the point it evaluated last, so a problem may
    // keep what it computed there.
    virtual double Evaluate(const std::vector<double>& x, TNormalEquations* at) = 0;
    // Told after each step taken; true when the problem changed what it puts into the
    // normal equations from now on (the fit takes them again at its point).
    virtual bool AfterSteps(int32_t /*steps*/) { return false; }
};

struct TBoundedLeastSquaresOptions {
    // The fit stops when a step's norm, each parameter in units of its scale, falls to
    // this; 0: only when no step lowers the sum of squares.
    double stepTolerance = 0;
    int32_t iterationLimit = 20;
    // How the damping follows the steps. Tenfold: a tenth after a step taken, ten times
    // after one refused. Gain: after a step taken lowered by how well the normal equations
    // foretold its decrease (at most to a third), after one refused raised by a factor
    // that doubles each time; a fit in a curved valley then seldom tries a step twice.
    enum class Damping { Tenfold, Gain };
    Damping damping = Damping::Tenfold;
    // Above 0: the fit stops too once the Gauss-Newton steps still to come (the one from
    // its point, summed at the rate the last fell) would move no free parameter by more
    // than this many of its standard errors (those of the normal matrix, with the sum of
    // squares per degree of freedom of `residuals` residuals; no stop without more
    // residuals than parameters). A noisy fit whose steps shrink only by a constant factor
    // otherwise crawls to the iteration limit through changes its errors cannot tell.
    double noiseTolerance = 0;
    size_t residuals = 0;
    // Above 0 (with the same residuals): the fit stops too once the Gauss-Newton step from
    // its point would lower the sum of squares by at most this many times its variance per
    // degree of freedom, d.g / var; on the quadratic model the minimum then lies within
    // sqrt(this) standard errors in every direction. The model is trusted only where the
    // step that led there was taken at its first try and lowered the sum by less than the
    // normal equations foretold (it overshot); a gain as foretold or more may show a valley
    // flatter than the normal matrix, whose minimum lies further than the step says.
    double decreaseTolerance = 0;
    bool IsValid(std::string* why) const;
};

struct TBoundedLeastSquaresSummary {
    enum class State { NotRun, Fitted, Refused };
    State state = State::NotRun;
    std::string message = "not run";
    int32_t iterations = 0;
    // As ALGLIB's: 2 the step fell to the tolerance (or the steps to come below the
    // noise), 5 the iteration limit was reached, 7 no step lowers the sum of squares; 0 not
    // fitted.
    int32_t termination = 0;
    // Sums of squares taken and normal equations formed (ALGLIB's function and Jacobian
    // evaluations).
    int32_t evaluations = 0;
    int32_t normalEquations = 0;
    double sumOfSquares = std::numeric_limits<double>::quiet_NaN();
};

// Whether a fit takes these: as many values of each, a finite start within its bounds,
// positive finite scales.
bool BoundedLeastSquaresApplies(const std::vector<double>& x, const std::vector<double>& scale,
                                const std::vector<double>& lower, const std::vector<double>& upper);

// Least squares of `problem` from x within [lower, upper]; x receives the result. Refused
// (x unchanged) where the options are not valid, BoundedLeastSquaresApplies says no or the
// start's sum of squares is not finite.
TBoundedLeastSquaresSummary FitBoundedLeastSquares(TLeastSquaresProblem& problem, std::vector<double>& x,
                                                   const std::vector<double>& scale,
                                                   const std::vector<double>& lower,
                                                   const std::vector<double>& upper,
                                                   const TBoundedLeastSquaresOptions& options);

}  // namespace vastrelMath
