#include "vastrel/numerics/BoundedLeastSquares.h"

#include <algorithm>
#include <cmath>

namespace vastrelMath {

namespace {

// Relative change of a sum of squares over many pixels that rounding alone can make.
constexpr double kRounding = 1e-12;

// Solves (H + lambda D) step = g over the free parameters by Cholesky; false when the
// damped matrix is not positive (a Hessian with second derivatives need not be far from
// the minimum). `work` (f x f, the upper triangle used) and `y` (f) are scratch; F is the
// count of free parameters where known when compiled (the fits' few, whose loops then
// unroll), else 0. Every count takes the same operations in the same order.
template <size_t F>
bool DampedSolve(const TNormalEquations& at, const std::vector<size_t>& free, double lambda, double* work, double* y,
                 std::vector<double>& step) {
    const size_t n = at.Size();
    const std::vector<double>& H = at.H;
    const std::vector<double>& g = at.g;
    const size_t f = F > 0 ? F : free.size();
    double largest = 0;
    for (size_t a = 0; a < f; ++a) largest = std::max(largest, at.D[free[a]]);
    // A parameter the pixels do not see still gets a finite step.
    const double floor = largest > 0 ? 1e-12 * largest : 1.0;
    for (size_t a = 0; a < f; ++a) {
        for (size_t b = a; b < f; ++b) work[a * f + b] = H[free[a] * n + free[b]];
        work[a * f + a] += lambda * std::max(at.D[free[a]], floor);
    }
    // Upper Cholesky factor U (H = U^T U) in place.
    for (size_t a = 0; a < f; ++a) {
        double d = work[a * f + a];
        for (size_t k = 0; k < a; ++k) d -= work[k * f + a] * work[k * f + a];
        if (!(d > 0)) return false;
        d = std::sqrt(d);
        work[a * f + a] = d;
        for (size_t b = a + 1; b < f; ++b) {
            double v = work[a * f + b];
            for (size_t k = 0; k < a; ++k) v -= work[k * f + a] * work[k * f + b];
            work[a * f + b] = v / d;
        }
    }
    for (size_t a = 0; a < f; ++a) {
        double v = g[free[a]];
        for (size_t k = 0; k < a; ++k) v -= work[k * f + a] * y[k];
        y[a] = v / work[a * f + a];
    }
    step.assign(n, 0.0);
    for (size_t a = f; a-- > 0;) {
        double v = y[a];
        for (size_t k = a + 1; k < f; ++k) v -= work[a * f + k] * step[free[k]];
        step[free[a]] = v / work[a * f + a];
    }
    return true;
}

bool DampedStep(const TNormalEquations& at, const std::vector<size_t>& free, double lambda,
                std::vector<double>& work, std::vector<double>& y, std::vector<double>& step) {
    double w[64], z[8];
    switch (free.size()) {
        case 1: return DampedSolve<1>(at, free, lambda, w, z, step);
        case 2: return DampedSolve<2>(at, free, lambda, w, z, step);
        case 3: return DampedSolve<3>(at, free, lambda, w, z, step);
        case 4: return DampedSolve<4>(at, free, lambda, w, z, step);
        case 5: return DampedSolve<5>(at, free, lambda, w, z, step);
        case 6: return DampedSolve<6>(at, free, lambda, w, z, step);
        case 7: return DampedSolve<7>(at, free, lambda, w, z, step);
        case 8: return DampedSolve<8>(at, free, lambda, w, z, step);
        default:
            work.resize(free.size() * free.size());
            y.resize(free.size());
            return DampedSolve<0>(at, free, lambda, work.data(), y.data(), step);
    }
}

TBoundedLeastSquaresSummary Refused(const std::string& why) {
    TBoundedLeastSquaresSummary s;
    s.state = TBoundedLeastSquaresSummary::State::Refused;
    s.message = why;
    return s;
}

}  // namespace

void TNormalEquations::Clear() {
    std::fill(H.begin(), H.end(), 0.0);
    std::fill(D.begin(), D.end(), 0.0);
    std::fill(g.begin(), g.end(), 0.0);
}

bool TBoundedLeastSquaresOptions::IsValid(std::string* why) const {
    const auto tolerance = [why](const char* name, double value) {
        if (value >= 0 && std::isfinite(value)) return true;
        if (why) *why = std::string(name) + " = " + std::to_string(value) + ": not a finite number of 0 or more";
        return false;
    };
    if (!tolerance("stepTolerance", stepTolerance) || !tolerance("noiseTolerance", noiseTolerance) ||
        !tolerance("decreaseTolerance", decreaseTolerance))
        return false;
    if (iterationLimit < 0) {
        if (why) *why = "iterationLimit = " + std::to_string(iterationLimit) + ": below 0";
        return false;
    }
    return true;
}

bool BoundedLeastSquaresApplies(const std::vector<double>& x, const std::vector<double>& scale,
                                const std::vector<double>& lower, const std::vector<double>& upper) {
    const size_t n = x.size();
    if (n == 0 || scale.size() != n || lower.size() != n || upper.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !(scale[i] > 0) || !std::isfinite(scale[i])) return false;
        if (!(lower[i] <= x[i]) || !(x[i] <= upper[i])) return false;
    }
    return true;
}

TBoundedLeastSquaresSummary FitBoundedLeastSquares(TLeastSquaresProblem& problem, std::vector<double>& x,
                                                   const std::vector<double>& scale,
                                                   const std::vector<double>& lower,
                                                   const std::vector<double>& upper,
                                                   const TBoundedLeastSquaresOptions& options) {
    std::string why;
    if (!options.IsValid(&why)) return Refused(why);
    if (!BoundedLeastSquaresApplies(x, scale, lower, upper))
        return Refused("start, scales or bounds not usable (a start outside its bounds, a scale not above 0)");
    const size_t n = x.size();
    std::vector<double> step, work, y;
    struct Point {
        std::vector<double> x;
        TNormalEquations at;
        double F = 0;
    };
    Point now{x, TNormalEquations(n)}, trial{x, TNormalEquations(n)};
    std::vector<size_t> free;
    TBoundedLeastSquaresSummary report;
    const auto evaluate = [&](const std::vector<double>& at, TNormalEquations* normal) {
        ++(normal ? report.normalEquations : report.evaluations);
        return problem.Evaluate(at, normal);
    };
    now.F = evaluate(now.x, nullptr);
    if (!std::isfinite(now.F)) return Refused("the sum of squares at the start is not a finite number");
    evaluate(now.x, &now.at);
    report.state = TBoundedLeastSquaresSummary::State::Fitted;
    report.message = "fitted";
    double lambda = 1e-3, raise = 2;
    double lastErrors = -1;  // the Gauss-Newton step in standard errors at the last point; -1 none
    // Whether the quadratic model at the point may be trusted to say how far the minimum is:
    // a point reached at a step's first try with less than the foretold gain. Not the
    // start: a later round starts where the last one ended, at its iteration limit too,
    // in a valley whose floor the model does not see.
    bool trusted = false;
    // A gain this close to 1 still tells a flatter valley (seen on the streak fits: at 0.99
    // a fit stopped 0.06 errors short of its minimum).
    constexpr double kTrustedGain = 0.95;
    const bool gain = options.damping == TBoundedLeastSquaresOptions::Damping::Gain;
    const auto refused = [&] {
        if (!gain) {
            lambda *= 10;
            return;
        }
        lambda *= raise;
        raise *= 2;
    };
    for (;;) {
        if (report.iterations >= options.iterationLimit) {
            report.termination = 5;
            break;
        }
        if (report.iterations > 0 && problem.AfterSteps(report.iterations)) {
            now.F = evaluate(now.x, nullptr);
            evaluate(now.x, &now.at);
        }
        // A parameter on its bound that the descent would push beyond it stays there.
        const std::vector<double>& g = now.at.g;
        free.clear();
        for (size_t i = 0; i < n; ++i) {
            const bool held = (now.x[i] <= lower[i] && g[i] < 0) || (now.x[i] >= upper[i] && g[i] > 0);
            if (!held) free.push_back(i);
        }
        if (free.empty()) {
            report.termination = 2;
            break;
        }
        // The Gauss-Newton step d = H^-1 g moves parameter i by at most sqrt(d.g (H^-1)_ii),
        // its standard error sqrt(var (H^-1)_ii): e = sqrt(d.g / var) bounds the step of
        // every parameter in errors. Where the true curvature is below the normal matrix's
        // (a faint trail's valley), the steps fall only by a constant factor and add up to
        // many times the first: e is summed over the steps to come at the rate it fell, or
        // at the first point (a later round's start, the last one's end) taken as a
        // factor of 0.9.
        if ((options.noiseTolerance > 0 || options.decreaseTolerance > 0) && options.residuals > n) {
            double errors = -1;
            if (DampedStep(now.at, free, 0, work, y, step)) {
                double decrease = 0;
                for (size_t i : free) decrease += step[i] * g[i];
                const double variance = now.F / double(options.residuals - n);
                if (decrease >= 0 && variance > 0) errors = std::sqrt(decrease / variance);
            }
            const double rate = report.iterations == 0 ? 0.9 : lastErrors > 0 ? errors / lastErrors : 1;
            const bool settled = (errors >= 0 && rate < 1 && errors / (1 - rate) <= options.noiseTolerance) ||
                                 (trusted && errors >= 0 && errors * errors <= options.decreaseTolerance);
            lastErrors = errors;
            if (settled) {
                report.termination = 2;
                break;
            }
        }
        // The damping grows until a step lowers the sum of squares.
        double moved = -1;  // the step taken, in units of scale; -1 none yet
        bool firstTry = true;
        while (moved < 0 && lambda <= 1e12) {
            if (!DampedStep(now.at, free, lambda, work, y, step)) {
                refused();
                firstTry = false;
                continue;
            }
            double sum = 0, predicted = 0;
            for (size_t i = 0; i < n; ++i) {
                trial.x[i] = std::clamp(now.x[i] + step[i], lower[i], upper[i]);
                const double v = (trial.x[i] - now.x[i]) / scale[i];
                sum += v * v;
                predicted += (trial.x[i] - now.x[i]) * now.at.g[i];
            }
            trial.F = evaluate(trial.x, nullptr);
            if (!(std::isfinite(trial.F) && trial.F < now.F)) {
                // A step that would lower the sum by less than its rounding finds the
                // minimum reached: more damping would only cost evaluations.
                if (std::isfinite(trial.F) && predicted >= 0 && 2 * predicted <= kRounding * now.F) break;
                refused();
                firstTry = false;
                continue;
            }
            evaluate(trial.x, &trial.at);
            // The gain: the decrease against what the normal equations foretold,
            // 2 step.g - step.H.step.
            double rho = 0;
            if (gain || options.decreaseTolerance > 0) {
                double curvature = 0;
                for (size_t a = 0; a < n; ++a) {
                    const double da = trial.x[a] - now.x[a];
                    if (da == 0) continue;
                    double row = now.at.H[a * n + a] * da;
                    for (size_t b = a + 1; b < n; ++b) row += 2 * now.at.H[a * n + b] * (trial.x[b] - now.x[b]);
                    curvature += da * row;
                }
                const double foretold = 2 * predicted - curvature;
                rho = foretold > 0 ? (now.F - trial.F) / foretold : 0;
            }
            trusted = firstTry && rho <= kTrustedGain;
            if (gain) {
                lambda *= std::max(1.0 / 3, 1 - std::pow(2 * rho - 1, 3));
                lambda = std::max(lambda, 1e-9);
                raise = 2;
            } else {
                lambda = std::max(lambda * 0.1, 1e-9);
            }
            moved = std::sqrt(sum);
            std::swap(now, trial);
        }
        if (moved < 0) {
            report.termination = 7;
            break;
        }
        ++report.iterations;
        if (moved <= options.stepTolerance) {
            report.termination = 2;
            break;
        }
    }
    x = now.x;
    report.sumOfSquares = now.F;
    return report;
}

}  // namespace vastrelMath
