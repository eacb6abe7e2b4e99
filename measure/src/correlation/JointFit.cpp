#include "measure/correlation/JointFit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace FittingNeighbours {

namespace {

constexpr double kPi = 3.141592653589793;

// Gauss-Newton steps before the full Hessian: they find the valley of the minimum as
// ALGLIB's did; where the valley is long and flat they zigzag along it and stop on the
// iteration limit short of the minimum, which the full Hessian reaches in a few steps.
constexpr int32_t kGaussNewtonSteps = 8;

thread_local JointOptimiser optimiserInUse = JointOptimiser::Own;

// Where each object's amplitude, sigma, X and Y are in the parameter vector (-1: fixed at
// its default value).
struct Layout {
    struct Object {
        std::array<int32_t, 4> index{-1, -1, -1, -1};
        std::array<double, 4> fixed{-1, -1, -1, -1};
    };
    std::vector<Object> objects;
    int32_t background = -1;
    double fixedBackground = -1;

    Layout(const TVoidFittingShort& d, size_t n) {
        const TuseParamInGauss& use = d.Use;
        if (use.fitBkg && n > 0) background = 0;
        const std::array<int32_t, 4> offsets{use.idxA, use.idxSig, use.idxX, use.idxY};
        for (int32_t j = 0; j < d.Count; ++j) {
            Object o;
            const auto row = static_cast<size_t>(j);
            const bool hasRow = row < d.Columns.size() && d.Columns[row].size() >= 5;
            for (size_t c = 0; c < 4; ++c) {
                const int64_t i = offsets[c] >= 0 ? int64_t(j) * use.nPar + offsets[c] : -1;
                if (i >= 0 && size_t(i) < n)
                    o.index[c] = static_cast<int32_t>(i);
                else if (hasRow)
                    o.fixed[c] = d.Columns[row][c + 1];
            }
            // The background of a model without a free one is the last object's default.
            if (hasRow) fixedBackground = d.Columns[row][0];
            objects.push_back(o);
        }
    }
};

struct Derivatives {
    std::vector<double> H, D, g;
    explicit Derivatives(size_t n) : H(n * n), D(n), g(n) {}
};

// Sum of squared residuals at x and, with derivatives, half its Hessian H (n x n, upper
// triangle; the Gauss-Newton part plus the residuals times the model's second
// derivatives), D the diagonal of the Gauss-Newton part and g = sum of residual times
// model gradient (minus half the gradient).
class Problem {
public:
    Problem(const TVoidFittingShort& d, size_t n) : d_(d), layout_(d, n), n_(n), grad_(n) {}

    // Whether H takes in the second derivatives.
    void UseFullHessian(bool full) { full_ = full; }

    double Evaluate(const std::vector<double>& x, Derivatives* out) {
        spots_.clear();
        for (const auto& o : layout_.objects) {
            auto value = [&](size_t c) {
                return o.index[c] >= 0 ? x[size_t(o.index[c])] : o.fixed[c];
            };
            const double A = value(0), s = value(1);
            const double unit = 1 / (2 * kPi * s * s);
            spots_.push_back(Spot{A * unit, value(2), value(3), 1 / (2 * s * s), 1 / (s * s),
                                  1 / s, unit, o.index});
        }
        terms_.resize(spots_.size());
        const double B = layout_.background >= 0 ? x[0] : layout_.fixedBackground;
        if (out) {
            std::fill(out->H.begin(), out->H.end(), 0.0);
            std::fill(out->D.begin(), out->D.end(), 0.0);
            std::fill(out->g.begin(), out->g.end(), 0.0);
        }
        double F = 0;
        for (const pixel& p : d_.Pixels) {
            const double px = p.x - d_.WindowX;
            const double py = p.y - d_.WindowY;
            double M = B;
            for (size_t j = 0; j < spots_.size(); ++j) {
                const Spot& s = spots_[j];
                Term& t = terms_[j];
                t.dx = px - s.X;
                t.dy = py - s.Y;
                t.r2 = t.dx * t.dx + t.dy * t.dy;
                t.e = std::exp(-t.r2 * s.inv2S2);
                t.v = s.peak * t.e;
                M += t.v;
            }
            const double r = p.A - M;
            F += r * r;
            if (out) Accumulate(r, *out);
        }
        return F;
    }

private:
    struct Spot {
        double peak, X, Y, inv2S2, invS2, invS, unit;  // unit: 1 / (2 pi s^2)
        std::array<int32_t, 4> index;
    };
    struct Term {
        double dx, dy, r2, e, v;
    };

    // One pixel's share of H, D and g, its residual r.
    void Accumulate(double r, Derivatives& out) {
        std::fill(grad_.begin(), grad_.end(), 0.0);
        if (layout_.background >= 0) grad_[0] = 1;
        for (size_t j = 0; j < spots_.size(); ++j) {
            const Spot& s = spots_[j];
            const Term& t = terms_[j];
            const double qs = (t.r2 * s.invS2 - 2) * s.invS;  // d ln v / d sigma
            const double dA = t.e * s.unit;
            const double dS = t.v * qs;
            const double dX = t.v * t.dx * s.invS2;
            const double dY = t.v * t.dy * s.invS2;
            const std::array<double, 4> first{dA, dS, dX, dY};
            for (size_t c = 0; c < 4; ++c)
                if (s.index[c] >= 0) grad_[size_t(s.index[c])] += first[c];
            if (!full_) continue;
            // Second derivatives of the spot by (A, sigma, X, Y), upper triangle.
            const double invS4 = s.invS2 * s.invS2;
            const double second[4][4] = {
                {0, dA * qs, dA * t.dx * s.invS2, dA * t.dy * s.invS2},
                {0, t.v * (qs * qs - 3 * t.r2 * invS4 + 2 * s.invS2), dX * (qs - 2 * s.invS),
                 dY * (qs - 2 * s.invS)},
                {0, 0, t.v * (t.dx * t.dx * invS4 - s.invS2), t.v * t.dx * t.dy * invS4},
                {0, 0, 0, t.v * (t.dy * t.dy * invS4 - s.invS2)}};
            for (size_t a = 0; a < 4; ++a) {
                if (s.index[a] < 0) continue;
                for (size_t b = a; b < 4; ++b) {
                    if (s.index[b] < 0) continue;
                    const size_t i = size_t(std::min(s.index[a], s.index[b]));
                    const size_t k = size_t(std::max(s.index[a], s.index[b]));
                    out.H[i * n_ + k] -= r * second[a][b];
                }
            }
        }
        for (size_t i = 0; i < n_; ++i) {
            const double gi = grad_[i];
            if (gi == 0) continue;
            out.g[i] += r * gi;
            out.D[i] += gi * gi;
            double* row = &out.H[i * n_];
            for (size_t k = i; k < n_; ++k) row[k] += gi * grad_[k];
        }
    }

    const TVoidFittingShort& d_;
    Layout layout_;
    size_t n_;
    std::vector<double> grad_;
    std::vector<Spot> spots_;
    std::vector<Term> terms_;
    bool full_ = false;
};

// Solves (H + lambda D) step = g over the free parameters by Cholesky; false when the
// damped matrix is not positive (the full Hessian need not be far from the minimum).
bool DampedStep(const Derivatives& at, const std::vector<size_t>& free, size_t n, double lambda,
                std::vector<double>& work, std::vector<double>& step) {
    const std::vector<double>& H = at.H;
    const std::vector<double>& g = at.g;
    const size_t f = free.size();
    work.assign(f * f, 0.0);
    double largest = 0;
    for (size_t i : free) largest = std::max(largest, at.D[i]);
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
    std::vector<double> y(f);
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

}  // namespace

bool JointFitApplies(const std::vector<double>& x, const std::vector<double>& scale,
                     const std::vector<double>& lower, const std::vector<double>& upper) {
    const size_t n = x.size();
    if (n == 0 || scale.size() != n || lower.size() != n || upper.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !(scale[i] > 0) || !std::isfinite(scale[i])) return false;
        if (!(lower[i] <= x[i]) || !(x[i] <= upper[i])) return false;
    }
    return true;
}

void SetJointOptimiser(JointOptimiser optimiser) { optimiserInUse = optimiser; }

JointOptimiser CurrentJointOptimiser() { return optimiserInUse; }

JointFitReport FitJointGaussians(const TVoidFittingShort& data, std::vector<double>& x,
                                 const std::vector<double>& scale,
                                 const std::vector<double>& lower,
                                 const std::vector<double>& upper, double epsx, int32_t maxIter) {
    JointFitReport report;
    const size_t n = x.size();
    if (!JointFitApplies(x, scale, lower, upper)) return report;
    Problem problem(data, n);
    std::vector<double> step, work;
    struct Point {
        std::vector<double> x;
        Derivatives at;
        double F = 0;
    };
    Point now{x, Derivatives(n)}, trial{x, Derivatives(n)};
    std::vector<size_t> free;
    now.F = problem.Evaluate(now.x, &now.at);
    if (!std::isfinite(now.F)) return report;
    double lambda = 1e-3;
    for (;;) {
        if (report.iterations >= maxIter) {
            report.termination = 5;
            break;
        }
        if (report.iterations == kGaussNewtonSteps) {
            problem.UseFullHessian(true);
            now.F = problem.Evaluate(now.x, &now.at);
        }
        // A parameter on its bound that the descent would push beyond it stays there.
        const std::vector<double>& g = now.at.g;
        free.clear();
        for (size_t i = 0; i < n; ++i) {
            const bool held =
                (now.x[i] <= lower[i] && g[i] < 0) || (now.x[i] >= upper[i] && g[i] > 0);
            if (!held) free.push_back(i);
        }
        if (free.empty()) {
            report.termination = 2;
            break;
        }
        // The damping grows until a step lowers the sum of squares.
        double moved = -1;  // the step taken, in units of scale; -1 none yet
        while (moved < 0 && lambda <= 1e12) {
            if (!DampedStep(now.at, free, n, lambda, work, step)) {
                lambda *= 10;
                continue;
            }
            for (size_t i = 0; i < n; ++i)
                trial.x[i] = std::clamp(now.x[i] + step[i], lower[i], upper[i]);
            trial.F = problem.Evaluate(trial.x, &trial.at);
            if (!(std::isfinite(trial.F) && trial.F < now.F)) {
                lambda *= 10;
                continue;
            }
            lambda = std::max(lambda * 0.1, 1e-9);
            double sum = 0;
            for (size_t i = 0; i < n; ++i) {
                const double v = (trial.x[i] - now.x[i]) / scale[i];
                sum += v * v;
            }
            moved = std::sqrt(sum);
            std::swap(now, trial);
        }
        if (moved < 0) {
            report.termination = 7;
            break;
        }
        ++report.iterations;
        if (moved <= epsx) {
            report.termination = 2;
            break;
        }
    }
    x = now.x;
    return report;
}

}  // namespace FittingNeighbours
