#include "measure/correlation/JointFit.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "vastrel/numerics/BoundedLeastSquares.h"
#include "vastrel/numerics/VectorMath.h"

namespace FittingNeighbours {

namespace {

constexpr double kPi = 3.141592653589793;

// Gauss-Newton steps before the full Hessian: they find the valley of the minimum as
// ALGLIB's did; where the valley is long and flat they zigzag along it and stop on the
// iteration limit short of the minimum, which the full Hessian reaches in a few steps.
constexpr int32_t kGaussNewtonSteps = 8;

thread_local JointOptimiser optimiserInUse = JointOptimiser::Own;
thread_local GaussianForm formInUse = GaussianForm::Fast;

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

// Sum of squared residuals at x and, with the normal equations, half its Hessian H (the
// Gauss-Newton part, from the given step on plus the residuals times the model's second
// derivatives), D the diagonal of the Gauss-Newton part and g = sum of residual times
// model gradient.
class Problem : public vastrelMath::TLeastSquaresProblem {
public:
    Problem(const TVoidFittingShort& d, size_t n) : d_(d), layout_(d, n), n_(n), grad_(n) {
        lone_ = formInUse == GaussianForm::Fast ? LoneLayout() : -1;
        if (lone_ < 0) return;
        const size_t m = d_.Pixels.size();
        px_.resize(m);
        py_.resize(m);
        dx_.resize(m);
        dy_.resize(m);
        r2_.resize(m);
        exponentials_.resize(m);
        for (size_t k = 0; k < m; ++k) {
            px_[k] = d_.Pixels[k].x - d_.WindowX;
            py_[k] = d_.Pixels[k].y - d_.WindowY;
        }
    }

    double Evaluate(const std::vector<double>& x, vastrelMath::TNormalEquations* out) override {
        switch (lone_) {
            case 0: return EvaluateLone<false, false, false>(x, out);
            case 1: return EvaluateLone<false, false, true>(x, out);
            case 2: return EvaluateLone<false, true, false>(x, out);
            case 3: return EvaluateLone<false, true, true>(x, out);
            case 4: return EvaluateLone<true, false, false>(x, out);
            case 5: return EvaluateLone<true, false, true>(x, out);
            case 6: return EvaluateLone<true, true, false>(x, out);
            case 7: return EvaluateLone<true, true, true>(x, out);
            default: break;
        }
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
        // The exponentials of the point evaluated last serve its normal equations.
        const bool known = out && x == lastX_;
        lastX_ = x;
        exponentials_.resize(d_.Pixels.size() * spots_.size());
        const double B = layout_.background >= 0 ? x[0] : layout_.fixedBackground;
        if (out) out->Clear();
        double F = 0;
        size_t at = 0;
        for (const pixel& p : d_.Pixels) {
            const double px = p.x - d_.WindowX;
            const double py = p.y - d_.WindowY;
            double M = B;
            for (size_t j = 0; j < spots_.size(); ++j, ++at) {
                const Spot& s = spots_[j];
                Term& t = terms_[j];
                t.dx = px - s.X;
                t.dy = py - s.Y;
                t.r2 = t.dx * t.dx + t.dy * t.dy;
                if (!known) exponentials_[at] = std::exp(-t.r2 * s.inv2S2);
                t.e = exponentials_[at];
                t.v = s.peak * t.e;
                M += t.v;
            }
            const double r = p.A - M;
            F += r * r;
            if (out) Accumulate(r, *out);
        }
        return F;
    }

    // A single object stays on Gauss-Newton steps, as ALGLIB's were: where a point model
    // meets a trail its minimum lies in a flat valley along the trail, and the full Hessian
    // carries it further along than ALGLIB went (22 of 800 short bright trails moved by
    // more than half a pixel, most of them away from the trail's centre).
    bool AfterSteps(int32_t steps) override {
        if (steps != kGaussNewtonSteps || layout_.objects.size() < 2) return false;
        full_ = true;
        return true;
    }

private:
    struct Spot {
        double peak, X, Y, inv2S2, invS2, invS, unit;  // unit: 1 / (2 pi s^2)
        std::array<int32_t, 4> index;
    };
    struct Term {
        double dx, dy, r2, e, v;
    };

    // For a lone object whose free parameters are, in this order, the background (or
    // not), its amplitude (or not), its width (or not), X and Y: 4 the background, 2 the
    // amplitude, 1 the width; -1 for any other fit.
    int32_t LoneLayout() const {
        if (layout_.objects.size() != 1) return -1;
        const auto& index = layout_.objects.front().index;
        const bool background = layout_.background >= 0, amplitude = index[0] >= 0, width = index[1] >= 0;
        int32_t next = background ? 1 : 0;
        for (size_t c = 0; c < 4; ++c) {
            if (c < 2 && index[c] < 0) continue;
            if (index[c] != next++) return -1;
        }
        if (size_t(next) != n_) return -1;
        return (background ? 4 : 0) + (amplitude ? 2 : 0) + (width ? 1 : 0);
    }

    // Evaluate for a lone object of that layout: the same arithmetic in the same order as
    // the general pass (its results to the bit), with the exponentials taken many pixels
    // at a time and the gradient and sums in registers.
    template <bool Background, bool Amplitude, bool Width>
    double EvaluateLone(const std::vector<double>& x, vastrelMath::TNormalEquations* out) {
        constexpr size_t N = (Background ? 1 : 0) + (Amplitude ? 1 : 0) + (Width ? 1 : 0) + 2;
        const Layout::Object& o = layout_.objects.front();
        auto value = [&](size_t c) { return o.index[c] >= 0 ? x[size_t(o.index[c])] : o.fixed[c]; };
        const double A = value(0), s = value(1), X = value(2), Y = value(3);
        const double unit = 1 / (2 * kPi * s * s);
        const double peak = A * unit, inv2S2 = 1 / (2 * s * s), invS2 = 1 / (s * s), invS = 1 / s;
        const bool known = out && x == lastX_;
        lastX_ = x;
        const size_t m = px_.size();
        if (!known) {
            for (size_t k = 0; k < m; ++k) {
                const double dx = px_[k] - X, dy = py_[k] - Y;
                dx_[k] = dx;
                dy_[k] = dy;
                r2_[k] = dx * dx + dy * dy;
                exponentials_[k] = -r2_[k] * inv2S2;
            }
            vastrelMath::vecmath::Exp(exponentials_.data(), exponentials_.data(), m);
        }
        const double B = Background ? x[0] : layout_.fixedBackground;
        double F = 0;
        if (!out) {
            for (size_t k = 0; k < m; ++k) {
                const double r = d_.Pixels[k].A - (B + peak * exponentials_[k]);
                F += r * r;
            }
            return F;
        }
        // The sums start at +0 and take finite terms (normal equations come only at a point
        // of finite sum of squares), so they never reach -0, and a zero term, which the
        // general pass leaves out, changes none of them. D's terms are those of H's diagonal.
        double H[N * N] = {}, g[N] = {};
        for (size_t k = 0; k < m; ++k) {
            const double e = exponentials_[k], v = peak * e;
            const double r = d_.Pixels[k].A - (B + v);
            F += r * r;
            double grad[N];
            size_t c = 0;
            if constexpr (Background) grad[c++] = 1;
            if constexpr (Amplitude) grad[c++] = e * unit;
            if constexpr (Width) grad[c++] = v * ((r2_[k] * invS2 - 2) * invS);
            grad[c++] = v * dx_[k] * invS2;
            grad[c] = v * dy_[k] * invS2;
            for (size_t i = 0; i < N; ++i) {
                g[i] += r * grad[i];
                for (size_t j = i; j < N; ++j) H[i * N + j] += grad[i] * grad[j];
            }
        }
        std::copy(H, H + N * N, out->H.begin());
        std::copy(g, g + N, out->g.begin());
        for (size_t i = 0; i < N; ++i) out->D[i] = H[i * N + i];
        return F;
    }

    // One pixel's share of H, D and g, its residual r.
    void Accumulate(double r, vastrelMath::TNormalEquations& out) {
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
    std::vector<double> lastX_, exponentials_;
    bool full_ = false;
    // A lone object's pass: the pixels' window coordinates, and at the point evaluated last
    // their offsets from the centre and squared distances.
    int32_t lone_ = -1;  // LoneLayout(), -1 the general pass
    std::vector<double> px_, py_, dx_, dy_, r2_;
};

}  // namespace

bool JointFitApplies(const std::vector<double>& x, const std::vector<double>& scale,
                     const std::vector<double>& lower, const std::vector<double>& upper) {
    return vastrelMath::BoundedLeastSquaresApplies(x, scale, lower, upper);
}

void SetJointOptimiser(JointOptimiser optimiser) { optimiserInUse = optimiser; }

JointOptimiser CurrentJointOptimiser() { return optimiserInUse; }

void SetGaussianForm(GaussianForm form) { formInUse = form; }

JointFitReport FitJointGaussians(const TVoidFittingShort& data, std::vector<double>& x,
                                 const std::vector<double>& scale,
                                 const std::vector<double>& lower,
                                 const std::vector<double>& upper, double epsx, int32_t maxIter) {
    JointFitReport report;
    if (!JointFitApplies(x, scale, lower, upper)) return report;
    Problem problem(data, x.size());
    vastrelMath::TBoundedLeastSquaresOptions options;
    options.stepTolerance = std::max(epsx, 0.0);
    options.iterationLimit = std::max(maxIter, 0);
    const vastrelMath::TBoundedLeastSquaresSummary s =
        vastrelMath::FitBoundedLeastSquares(problem, x, scale, lower, upper, options);
    report.iterations = s.iterations;
    report.termination = s.termination;
    report.evaluations = s.evaluations;
    report.normalEquations = s.normalEquations;
    return report;
}

}  // namespace FittingNeighbours
