#include "measure/streak/BlurredSegment.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "../correlation/OptimiserStates.h"
#include "SegmentSweep.h"
#include "measure/correlation/JointFit.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/numerics/AlglibAdapter.h"
#include "vastrel/numerics/BoundedLeastSquares.h"
#include "vastrel/numerics/VectorMath.h"

namespace NeosKeltranaAnalytic {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kBadInput = 1003;

// Our optimiser stops when a step moves the parameters by less than this many of their
// scales (a millionth of a pixel for the centre).
constexpr double kStepTolerance = 1e-6;

// ... or once the steps still to come would move no parameter by more than this many of
// its standard errors: most streak fits are faint, under damping their steps shrink by a
// constant factor, and a third of their iterations changed nothing their errors can tell.
constexpr double kNoiseTolerance = 0.01;

// ... or once the Gauss-Newton step would lower the sum by at most this many variances:
// the minimum is then within 0.035 of its errors. A faint fit whose steps overshoot and
// shrink slowly reaches it long before the steps' sum falls to the tolerance above. Not a
// quick fit: what it ends at decides which fits run after it, and on faint trails a
// decision moved by that share of the errors turned out otherwise (2 of 6,400).
constexpr double kDecreaseTolerance = 0.05 * 0.05 / 2;

thread_local bool stopBelowNoise = true;
thread_local bool stopOnSmallDecrease = true;
thread_local bool quickErf = true;

// Sigma a fit starts from when the caller knows none.
constexpr double kUnknownSigmaStart = 1.0;

// The model's erf and erfc (erfc where complement): the quick kernel, as its fits need no
// more, at a pixel as over many (Sweep), so that both give the same bits.
void ModelErfs(const double* in, const bool* complement, double* out, size_t n) {
    if (quickErf) return vastrelMath::vecmath::QuickErfOrErfc(in, complement, out, n);
    vastrelMath::vecmath::ErfOrErfc(in, complement, out, n);
}

double ModelErf(double x, bool complement) {
    double y;
    ModelErfs(&x, &complement, &y, 1);
    return y;
}

// erf(a) + erf(b) for a + b > 0. Beyond an end of the segment one argument is negative
// and the plain sum loses every digit to cancellation; the erfc form keeps them.
double ErfSum(double a, double b) {
    if (b < 0) return ModelErf(-b, true) - ModelErf(a, true);
    if (a < 0) return ModelErf(-a, true) - ModelErf(b, true);
    return ModelErf(a, false) + ModelErf(b, false);
}

using sweep::Segment;
using sweep::Prepare;

// The exponential across the segment and the erf sum along it at a pixel.
using Terms = std::array<double, 2>;

// Model value and, when grad is given, its derivatives by (A, s, x0, y0, vx, vy). The
// terms are taken from `known` when given (they must be those of this segment and pixel),
// and stored into `keep` when given.
double Evaluate(const Segment& g, double x, double y, std::array<double, 6>* grad, const Terms* known = nullptr,
                Terms* keep = nullptr) {
    const SegmentParams& p = g.p;
    if (g.m == 0) {
        // The segment has shrunk to a point; its image is the Gaussian itself, and the
        // model is even in (vx, vy), so the trail derivatives vanish.
        const double dx = x - p.x0;
        const double dy = y - p.y0;
        const double s = p.s;
        const double r2 = dx * dx + dy * dy;
        const double v = p.A / (2 * kPi * s * s) * std::exp(-r2 / (2 * s * s));
        if (grad)
            *grad = {v / p.A, v * (r2 / (s * s * s) - 2 / s), v * dx / (s * s), v * dy / (s * s),
                     0.0, 0.0};
        return v;
    }
    const sweep::Place w = sweep::PlaceAt(g, x, y);
    double E = 0, S = 0;
    if (known) {
        E = (*known)[0];
        S = (*known)[1];
    } else {
        S = ErfSum(w.uK, w.uJ);
        E = std::exp(w.across);
    }
    if (keep) *keep = {E, S};
    const double value = g.C * E * S;
    if (grad) *grad = sweep::GradientAt(g, w, E, S, std::exp(-w.uK * w.uK), std::exp(-w.uJ * w.uJ));
    return value;
}

// One segment's model over a list of pixels (a segment of length above 0); every value is
// what Evaluate gives at the pixel, to the bit.
class Sweep {
public:
    // The places of the pixels and, unless `known` holds them (E and S per pixel, at
    // `stride` apart from the segment's first), their terms.
    void Prepare(const Segment& g, const TXYA* pixels, size_t n, const Terms* known, size_t stride) {
        x_.resize(n);
        y_.resize(n);
        for (size_t j = 0; j < n; ++j) {
            x_[j] = double(pixels[j].X);
            y_[j] = double(pixels[j].Y);
        }
        Prepare(g, x_.data(), y_.data(), n, known, stride);
    }

    // The same at the pixels' coordinates x, y (not the sweep's own).
    void Prepare(const Segment& g, const double* x, const double* y, size_t n, const Terms* known, size_t stride) {
        ++prepared_;
        n_ = n;
        sweep::PlacesOf(g, x, y, n, places_);
        E_.resize(n);
        S_.resize(n);
        if (known) {
            for (size_t j = 0; j < n; ++j) {
                E_[j] = known[j * stride][0];
                S_[j] = known[j * stride][1];
            }
            return;
        }
        // ErfSum: erf(a) + erf(b), or beyond an end erfc(-b) - erfc(a) or erfc(-a) - erfc(b).
        const std::vector<double>& uK = places_.uK;
        const std::vector<double>& uJ = places_.uJ;
        if (quickErf) {
            // In one pass, both ends' terms of every pixel (ErfSum's, to the bit).
            vastrelMath::vecmath::QuickErfSums(uK.data(), uJ.data(), S_.data(), n);
            vastrelMath::vecmath::Exp(places_.across.data(), E_.data(), n);
            return;
        }
        first_.resize(n);
        second_.resize(n);
        complement_.resize(n);
        sweep::ErfArguments(uK.data(), uJ.data(), n, first_.data(), second_.data(), complement_.data());
        const bool* complement = reinterpret_cast<const bool*>(complement_.data());
        ModelErfs(first_.data(), complement, S_.data(), n);
        // The far end's erfc is taken only where it can change the difference: mostly it
        // lies below half a unit in the last place of the near end's.
        later_.resize(n);
        args_.resize(n);
        flags_.resize(n);
        const size_t count =
            sweep::FarEnds(S_.data(), second_.data(), complement_.data(), n, later_.data(), args_.data(), flags_.data());
        ModelErfs(args_.data(), reinterpret_cast<const bool*>(flags_.data()), args_.data(), count);
        for (size_t k = 0; k < count; ++k) {
            const uint32_t j = later_[k];
            S_[j] = complement_[j] ? S_[j] - args_[k] : S_[j] + args_[k];
        }
        vastrelMath::vecmath::Exp(places_.across.data(), E_.data(), n);
    }

    // Counts the calls of Prepare: a caller that finds it where it left it may take the
    // derivatives of the segment it prepared without preparing it again.
    uint64_t Prepared() const { return prepared_; }

    double Value(const Segment& g, size_t j) const { return g.C * E_[j] * S_[j]; }
    // r[j] -= Value(g, j) for every pixel.
    void Subtract(const Segment& g, double* r) const {
        const double* E = E_.data();
        const double* S = S_.data();
        for (size_t j = 0; j < n_; ++j) r[j] -= g.C * E[j] * S[j];
    }
    Terms TermsAt(size_t j) const { return {E_[j], S_[j]}; }

    // The derivatives, after Prepare.
    const sweep::Gradients& Derivatives(const Segment& g) {
        P_.resize(n_);
        Q_.resize(n_);
        for (size_t j = 0; j < n_; ++j) {
            P_[j] = -places_.uK[j] * places_.uK[j];
            Q_[j] = -places_.uJ[j] * places_.uJ[j];
        }
        vastrelMath::vecmath::Exp(P_.data(), P_.data(), n_);
        vastrelMath::vecmath::Exp(Q_.data(), Q_.data(), n_);
        sweep::GradientsOf(g, places_, E_.data(), S_.data(), P_.data(), Q_.data(), n_, gradients_);
        return gradients_;
    }

private:
    size_t n_ = 0;
    uint64_t prepared_ = 0;
    std::vector<double> x_, y_, E_, S_, P_, Q_, first_, second_, args_;
    std::vector<char> complement_, flags_;
    std::vector<uint32_t> later_;
    sweep::Places places_;
    sweep::Gradients gradients_;
};

Sweep& ThreadSweep() {
    thread_local Sweep sweep;
    return sweep;
}

TLongFitContext& Context(void* ptr) { return *static_cast<TLongFitContext*>(ptr); }

std::vector<Segment> Segments(const TLongFitContext& c, const alglib::real_1d_array& x) {
    std::vector<Segment> out;
    out.reserve(static_cast<size_t>(std::max(c.Count, 0)));
    for (int32_t i = 0; i < c.Count; ++i) out.push_back(Prepare(ObjectSegment(c.Use, x, i, c.Defaults)));
    return out;
}

bool SamePoint(const std::vector<double>& a, const alglib::real_1d_array& x) {
    if (a.size() != size_t(x.length())) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != x[alglib::ae_int_t(i)]) return false;
    return true;
}

// A vector of n zeros (not parsed from their text, which cost a fit's set-up more than its
// bounds).
alglib::real_1d_array Zeros(int64_t n) {
    alglib::real_1d_array v;
    v.setlength(alglib::ae_int_t(std::max<int64_t>(n, 0)));
    std::fill(v.getcontent(), v.getcontent() + v.length(), 0.0);
    return v;
}

int64_t ParameterCount(int32_t objects, int32_t count) { return std::max<int64_t>(0, int64_t(objects) * count); }

double Degrees(double radians) {
    const double d = radians * 180 / kPi;
    return d <= -180 ? d + 360 : d;
}

// A trail's fits from several starts on one band have as many pixels.
FittingNeighbours::OptimiserStates& ThreadOptimiserStates() {
    thread_local FittingNeighbours::OptimiserStates states(16);
    return states;
}

}  // namespace

double BlurredSegmentValue(const SegmentParams& p, double x, double y) {
    return Evaluate(Prepare(p), x, y, nullptr);
}

std::array<double, 6> BlurredSegmentGradient(const SegmentParams& p, double x, double y) {
    std::array<double, 6> g{};
    Evaluate(Prepare(p), x, y, &g);
    return g;
}

void cIndexLongMeasurParam(TuseParamInLongA& use) {
    use.indA = use.indSig = use.indX0 = use.indY0 = use.indVx = use.indVy = -1;
    int32_t n = 0;
    if (use.fitA) use.indA = n++;
    if (use.fitSig) use.indSig = n++;
    if (use.fitX0) use.indX0 = n++;
    if (use.fitY0) use.indY0 = n++;
    if (use.fitV) {
        use.indVx = n++;
        use.indVy = n++;
    }
    use.nPar = n;
}

int32_t GetIndVectorXLong(int32_t object, int32_t count, int32_t position) {
    return object * count + position;
}

std::string MakeStrParamLong(int32_t objects, int32_t count) {
    std::string s = "[";
    const int64_t n = ParameterCount(objects, count);
    for (int64_t i = 0; i < n; ++i) s += i == 0 ? "0" : ",0";
    return s + "]";
}

namespace {

SegmentParams SegmentOf(const TuseParamInLongA& use, const double* x, int32_t object, const TDefaultsLong& defaults) {
    const std::vector<double>& row = defaults[static_cast<size_t>(object)];
    auto at = [&](int32_t position) { return x[GetIndVectorXLong(object, use.nPar, position)]; };
    SegmentParams p;
    p.A = use.indA >= 0 ? at(use.indA) : row[0];
    p.s = use.indSig >= 0 ? at(use.indSig) : row[1];
    p.x0 = at(use.indX0);
    p.y0 = at(use.indY0);
    p.vx = use.indVx >= 0 ? at(use.indVx) : row[4];
    p.vy = use.indVy >= 0 ? at(use.indVy) : row[5];
    return p;
}

// The streak fit's least squares for our own optimiser: the same model and terms as
// ALGLIB's callbacks, the normal equations formed from the Jacobian's columns.
class StreakProblem : public vastrelMath::TLeastSquaresProblem {
public:
    explicit StreakProblem(const TLongFitContext& c) : c_(c) {
        x_.reserve(c.Pixels.size());
        y_.reserve(c.Pixels.size());
        a_.reserve(c.Pixels.size());
        for (const TXYA& p : c.Pixels) {
            x_.push_back(double(p.X));
            y_.push_back(double(p.Y));
            a_.push_back(p.A);
        }
    }

    double Evaluate(const std::vector<double>& x, vastrelMath::TNormalEquations* at) override {
        const size_t n = c_.Pixels.size();
        const size_t count = static_cast<size_t>(std::max(c_.Count, 0));
        if (at && x == lastX_) return Normal(x, *at);
        segments_.clear();
        for (int32_t i = 0; i < c_.Count; ++i) segments_.push_back(Prepare(SegmentOf(c_.Use, x.data(), i, c_.Defaults)));
        lastX_ = x;
        terms_.resize(n * count);
        residuals_ = a_;
        Sweep& sweep = ThreadSweep();
        for (size_t i = 0; i < count; ++i) {
            const Segment& g = segments_[i];
            if (g.m == 0) {
                for (size_t j = 0; j < n; ++j)
                    residuals_[j] -= NeosKeltranaAnalytic::Evaluate(g, c_.Pixels[j].X, c_.Pixels[j].Y, nullptr, nullptr, &terms_[j * count + i]);
                continue;
            }
            sweep.Prepare(g, x_.data(), y_.data(), n, nullptr, 0);
            sweep.Subtract(g, residuals_.data());
            // The last segment's terms stay in the sweep for the normal equations.
            if (i + 1 != count)
                for (size_t j = 0; j < n; ++j) terms_[j * count + i] = sweep.TermsAt(j);
        }
        swept_ = count > 0 && segments_.back().m != 0 ? sweep.Prepared() : 0;
        double F = 0;
        for (double r : residuals_) F += r * r;
        // The normal equations come at this point, and the sum is a chain of adds as long
        // as the pixels: taken once.
        lastF_ = F;
        if (at) Normal(x, *at);
        return F;
    }

private:
    // The normal equations at the point evaluated last.
    double Normal(const std::vector<double>& x, vastrelMath::TNormalEquations& at) {
        const size_t n = c_.Pixels.size();
        const size_t count = segments_.size();
        const size_t p = x.size();
        const std::array<int32_t, 6> positions = {c_.Use.indA,  c_.Use.indSig, c_.Use.indX0,
                                                  c_.Use.indY0, c_.Use.indVx,  c_.Use.indVy};
        columns_.assign(p, nullptr);
        own_.resize(p);
        Sweep& sweep = ThreadSweep();
        at.Clear();
        for (size_t i = 0; i < count; ++i) {
            const Segment& g = segments_[i];
            const auto object = static_cast<int32_t>(i);
            if (g.m == 0) {
                for (size_t k = 0; k < positions.size(); ++k)
                    if (positions[k] >= 0) {
                        const auto column = size_t(GetIndVectorXLong(object, c_.Use.nPar, positions[k]));
                        own_[column].resize(n);
                        columns_[column] = own_[column].data();
                    }
                for (size_t j = 0; j < n; ++j) {
                    std::array<double, 6> grad{};
                    NeosKeltranaAnalytic::Evaluate(g, c_.Pixels[j].X, c_.Pixels[j].Y, &grad, &terms_[j * count + i]);
                    for (size_t k = 0; k < positions.size(); ++k)
                        if (positions[k] >= 0)
                            own_[size_t(GetIndVectorXLong(object, c_.Use.nPar, positions[k]))][j] = grad[k];
                }
                continue;
            }
            // The fit asks for the normal equations where it took the sum of squares last:
            // a single segment is then in the sweep as it was prepared.
            if (i + 1 != count)
                sweep.Prepare(g, x_.data(), y_.data(), n, &terms_[i], count);
            else if (sweep.Prepared() != swept_)
                sweep.Prepare(g, x_.data(), y_.data(), n, nullptr, 0);
            const sweep::Gradients& grad = sweep.Derivatives(g);
            // The last segment's columns may stay in the sweep; the others' are copied
            // before the sweep serves the next one.
            for (size_t k = 0; k < positions.size(); ++k)
                if (positions[k] >= 0) {
                    const auto column = size_t(GetIndVectorXLong(object, c_.Use.nPar, positions[k]));
                    if (i + 1 == count) {
                        columns_[column] = grad.d[k].data();
                        continue;
                    }
                    own_[column].assign(grad.d[k].begin(), grad.d[k].end());
                    columns_[column] = own_[column].data();
                }
        }
        sweep::NormalSums(columns_.data(), p, residuals_.data(), n, at.H.data(), at.g.data());
        for (size_t a = 0; a < p; ++a) at.D[a] = at.H[a * p + a];
        return lastF_;
    }

    const TLongFitContext& c_;
    std::vector<double> x_, y_, a_;  // the pixels' coordinates and values
    uint64_t swept_ = 0;         // the sweep's count after the last segment of the last sum; 0 none
    std::vector<Segment> segments_;
    std::vector<double> lastX_, residuals_;
    double lastF_ = 0;  // the sum of squares of residuals_
    std::vector<Terms> terms_;
    std::vector<std::vector<double>> own_;
    std::vector<const double*> columns_;
};

}  // namespace

SegmentParams ObjectSegment(const TuseParamInLongA& use, const alglib::real_1d_array& x,
                            int32_t object, const TDefaultsLong& defaults) {
    return SegmentOf(use, x.getcontent(), object, defaults);
}

double StartLength(const TFittObject& object) { return std::max(object.Length, 1.0); }

void setDefaultsLongA(const std::vector<TFittObject>& objects, TDefaultsLong& defaults, double s0,
                      double /*unused*/) {
    defaults.assign(objects.size(), std::vector<double>(6, 0.0));
    for (size_t i = 0; i < objects.size(); ++i) {
        const TFittObject& o = objects[i];
        const double L = StartLength(o);
        const double theta = o.Angle / 180 * kPi;
        defaults[i] = {o.Asegm, s0, 0.0, 0.0, L * std::cos(theta), L * std::sin(theta)};
    }
}

alglib::real_1d_array pMakeInitParamsLongAnalytic(int32_t count,
                                                  const std::vector<TFittObject>& objects,
                                                  double s0, TuseParamInLongA& use,
                                                  alglib::real_1d_array& scale) {
    cIndexLongMeasurParam(use);
    const int64_t n = ParameterCount(count, use.nPar);
    alglib::real_1d_array x = Zeros(n);
    scale = Zeros(n);
    setVectorParamLong(x, objects, s0, use);
    return x;
}

void setVectorParamLong(alglib::real_1d_array& x, const std::vector<TFittObject>& objects,
                        double s0, const TuseParamInLongA& use) {
    for (size_t i = 0; i < objects.size(); ++i) {
        const TFittObject& o = objects[i];
        const auto obj = static_cast<int32_t>(i);
        auto set = [&](int32_t position, double v) {
            if (position >= 0) x[GetIndVectorXLong(obj, use.nPar, position)] = v;
        };
        const double L = StartLength(o);
        const double theta = o.Angle / 180 * kPi;
        set(use.indA, o.Asegm);
        set(use.indSig, s0);
        set(use.indX0, o.Xw);
        set(use.indY0, o.Yw);
        set(use.indVx, L * std::cos(theta));
        set(use.indVy, L * std::sin(theta));
    }
}

void pMake_BNDLong_LUAnalytic(alglib::real_1d_array& lower, alglib::real_1d_array& upper,
                              const alglib::real_1d_array& start, int32_t count,
                              const TBNDLongA& b, const TuseParamInLongA& use,
                              alglib::real_1d_array& scale) {
    const int64_t n = ParameterCount(count, use.nPar);
    lower = Zeros(n);
    upper = Zeros(n);
    scale = Zeros(n);
    const double width = b.dXYmax - b.dXYmin;
    for (int32_t i = 0; i < count; ++i) {
        auto set = [&](int32_t position, double lo, double hi, double sc) {
            if (position < 0) return;
            const int32_t j = GetIndVectorXLong(i, use.nPar, position);
            lower[j] = lo;
            upper[j] = hi;
            scale[j] = sc / width;
        };
        auto startOf = [&](int32_t position) { return start[GetIndVectorXLong(i, use.nPar, position)]; };
        if (use.indA >= 0) {
            const double A0 = startOf(use.indA);
            set(use.indA, b.kAmin * A0, b.kAmax * A0, b.kAmax * A0 - b.kAmin * A0);
        }
        set(use.indSig, b.SigMin, b.SigMax, b.SigMax - b.SigMin);
        if (use.indX0 >= 0) {
            const double v = startOf(use.indX0);
            set(use.indX0, v + b.dXYmin, v + b.dXYmax, width);
        }
        if (use.indY0 >= 0) {
            const double v = startOf(use.indY0);
            set(use.indY0, v + b.dXYmin, v + b.dXYmax, width);
        }
        set(use.indVx, b.Vmin, b.Vmax, b.Vmax - b.Vmin);
        set(use.indVy, b.Vmin, b.Vmax, b.Vmax - b.Vmin);
    }
}

void LongProbability_fvec_analytic(const alglib::real_1d_array& x, alglib::real_1d_array& fi,
                                   void* ptr) {
    TLongFitContext& c = Context(ptr);
    const std::vector<Segment> segs = Segments(c, x);
    c.LastPoint.assign(x.getcontent(), x.getcontent() + x.length());
    c.LastTerms.resize(c.Pixels.size() * segs.size());
    double* out = fi.getcontent();
    const size_t n = c.Pixels.size();
    for (size_t j = 0; j < n; ++j) out[j] = c.Pixels[j].A;
    // Segment by segment, each pixel's segments subtracted in their order.
    Sweep& sweep = ThreadSweep();
    for (size_t i = 0; i < segs.size(); ++i) {
        const Segment& g = segs[i];
        if (g.m == 0) {
            for (size_t j = 0; j < n; ++j)
                out[j] -= Evaluate(g, c.Pixels[j].X, c.Pixels[j].Y, nullptr, nullptr, &c.LastTerms[j * segs.size() + i]);
            continue;
        }
        sweep.Prepare(g, c.Pixels.data(), n, nullptr, 0);
        for (size_t j = 0; j < n; ++j) {
            out[j] -= sweep.Value(g, j);
            c.LastTerms[j * segs.size() + i] = sweep.TermsAt(j);
        }
    }
}

void LongProbability_fvec_analytic_jac(const alglib::real_1d_array& x, alglib::real_1d_array& fi,
                                       alglib::real_2d_array& jac, void* ptr) {
    const TLongFitContext& c = Context(ptr);
    const std::vector<Segment> segs = Segments(c, x);
    const bool shared = SamePoint(c.LastPoint, x) && c.LastTerms.size() == c.Pixels.size() * segs.size();
    const alglib::ae_int_t cols = jac.cols();
    const std::array<int32_t, 6> positions = {c.Use.indA,  c.Use.indSig, c.Use.indX0,
                                              c.Use.indY0, c.Use.indVx,  c.Use.indVy};
    double* values = fi.getcontent();
    const size_t n = c.Pixels.size();
    // The rows of the Jacobian, taken once: ALGLIB's row operator is not inlined.
    double* const* rows = jac.c_ptr()->ptr.pp_double;
    for (size_t j = 0; j < n; ++j) {
        std::fill(rows[j], rows[j] + cols, 0.0);
        values[j] = c.Pixels[j].A;
    }
    Sweep& sweep = ThreadSweep();
    for (size_t i = 0; i < segs.size(); ++i) {
        const Segment& g = segs[i];
        const auto object = static_cast<int32_t>(i);
        if (g.m == 0) {
            for (size_t j = 0; j < n; ++j) {
                std::array<double, 6> grad{};
                values[j] -= Evaluate(g, c.Pixels[j].X, c.Pixels[j].Y, &grad,
                                      shared ? &c.LastTerms[j * segs.size() + i] : nullptr);
                for (size_t k = 0; k < positions.size(); ++k)
                    if (positions[k] >= 0) rows[j][GetIndVectorXLong(object, c.Use.nPar, positions[k])] = -grad[k];
            }
            continue;
        }
        sweep.Prepare(g, c.Pixels.data(), n, shared ? &c.LastTerms[i] : nullptr, segs.size());
        const sweep::Gradients& grad = sweep.Derivatives(g);
        // The free derivatives' columns and where they go in a row.
        std::array<const double*, 6> from{};
        std::array<int32_t, 6> to{};
        size_t free = 0;
        for (size_t k = 0; k < positions.size(); ++k)
            if (positions[k] >= 0) {
                from[free] = grad.d[k].data();
                to[free++] = GetIndVectorXLong(object, c.Use.nPar, positions[k]);
            }
        for (size_t j = 0; j < n; ++j) {
            values[j] -= sweep.Value(g, j);
            for (size_t k = 0; k < free; ++k) rows[j][to[k]] = -from[k][j];
        }
    }
}

std::vector<TfunkkoefBlurr> pGetResALM(const alglib::real_1d_array& x, const TuseParamInLongA& use,
                                       const TDefaultsLong& defaults,
                                       const alglib::minlmreport& report,
                                       const std::vector<TXYA>& pixels,
                                       const std::vector<TFittObject>& objects) {
    std::vector<TfunkkoefBlurr> records;
    records.reserve(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        const SegmentParams p = ObjectSegment(use, x, static_cast<int32_t>(i), defaults);
        TfunkkoefBlurr r;
        r.Index = objects[i].Number;
        r.Id = objects[i].Peak.Id;
        r.X = p.x0;
        r.Y = p.y0;
        r.A = p.A;
        r.Sigma = p.s;
        r.Length = std::sqrt(p.vx * p.vx + p.vy * p.vy);
        r.Angle = Degrees(std::atan2(p.vy, p.vx));
        r.Peak = p.A / (2 * std::sqrt(2 * kPi) * r.Length * p.s);
        r.Termination = static_cast<int32_t>(report.terminationtype);
        r.Iterations = static_cast<int32_t>(report.iterationscount);
        records.push_back(std::move(r));
    }
    // A joint fit's residuals belong to all segments together, so every record carries
    // the same lists.
    std::vector<pixel> residuals;
    std::vector<pixel> model;
    const double rms = calcResidual(objects, records, pixels, residuals, model);
    for (size_t i = 0; i < records.size(); ++i) {
        TfunkkoefBlurr& r = records[i];
        r.rms = rms;
        if (i + 1 < records.size()) {
            r.Residuals = residuals;
            r.Model = model;
        } else {
            r.Residuals = std::move(residuals);
            r.Model = std::move(model);
        }
    }
    return records;
}

double calcResidual(const std::vector<TFittObject>& /*objects*/,
                    const std::vector<TfunkkoefBlurr>& records, const std::vector<TXYA>& pixels,
                    std::vector<pixel>& residuals, std::vector<pixel>& model) {
    std::vector<Segment> segs;
    segs.reserve(records.size());
    for (const auto& r : records) {
        const double theta = r.Angle / 180 * kPi;
        segs.push_back(Prepare({r.A, r.Sigma, r.X, r.Y, r.Length * std::cos(theta), r.Length * std::sin(theta)}));
    }
    residuals.assign(pixels.size(), pixel{});
    model.assign(pixels.size(), pixel{});
    // The segments' values summed per pixel in their order, from 0.
    std::vector<double> sum(pixels.size(), 0.0);
    Sweep& sweep = ThreadSweep();
    for (const auto& sp : segs) {
        if (sp.m == 0) {
            for (size_t j = 0; j < pixels.size(); ++j) sum[j] += Evaluate(sp, pixels[j].X, pixels[j].Y, nullptr);
            continue;
        }
        sweep.Prepare(sp, pixels.data(), pixels.size(), nullptr, 0);
        for (size_t j = 0; j < pixels.size(); ++j) sum[j] += sweep.Value(sp, j);
    }
    double ss = 0;
    for (size_t j = 0; j < pixels.size(); ++j) {
        const TXYA& px = pixels[j];
        const double m = sum[j];
        residuals[j] = pixel{px.X, px.Y, px.A - m, 0, 0};
        model[j] = pixel{px.X, px.Y, m, 0, 0};
        ss += residuals[j].A * residuals[j].A;
    }
    return pixels.empty() ? 0.0 : std::sqrt(ss / static_cast<double>(pixels.size()));
}

void SetStopBelowNoise(bool stop) { stopBelowNoise = stop; }
void SetStopOnSmallDecrease(bool stop) { stopOnSmallDecrease = stop; }
void SetQuickErf(bool quick) { quickErf = quick; }

std::vector<TfunkkoefBlurr> make_alm_neosAnomalPixel_analytic(
    std::vector<TXYA>& pixels, double /*unused*/, int32_t iterLimit,
    const std::vector<TFittObject>& objects, double s0, int32_t maxRounds, int32_t percent,
    double k, int32_t minKept, bool fitSigma, bool quick) {
    if (objects.empty()) return {};
    if (pixels.empty()) vastrelUtils::ThrowErrCode(kBadInput, "streak fit without pixels");
    for (const auto& o : objects)
        if (!(o.Asegm > 0) || !std::isfinite(o.Asegm))
            vastrelUtils::ThrowErrCode(kBadInput, "streak fit of an object whose summed "
                                                  "brightness is not above 0");
    // A caller without a star sigma passes none; the blur is then fitted.
    if (!(s0 > 0)) {
        fitSigma = true;
        s0 = kUnknownSigmaStart;
    }

    std::vector<TXYA> working = pixels;
    anomalousPixels::setPixListBlank(pixels);

    const auto count = static_cast<int32_t>(objects.size());
    TDefaultsLong defaults;
    setDefaultsLongA(objects, defaults, s0, 0);
    TuseParamInLongA use;
    use.fitSig = fitSigma;
    alglib::real_1d_array scale;
    alglib::real_1d_array x = pMakeInitParamsLongAnalytic(count, objects, s0, use, scale);
    const double L0 = StartLength(objects.front());
    TBNDLongA bounds;
    bounds.Vmin = -1.5 * L0;
    bounds.Vmax = 1.5 * L0;
    alglib::real_1d_array lower;
    alglib::real_1d_array upper;
    pMake_BNDLong_LUAnalytic(lower, upper, x, count, bounds, use, scale);

    const double total = static_cast<double>(pixels.size());
    std::vector<TfunkkoefBlurr> records;
    for (int32_t round = 0;; ++round) {
        TLongFitContext context;
        context.Count = count;
        context.Pixels = working;
        context.Use = use;
        context.Defaults = defaults;

        alglib::minlmreport report;
        if (FittingNeighbours::CurrentJointOptimiser() == FittingNeighbours::JointOptimiser::Own) {
            StreakProblem problem(context);
            std::vector<double> own(x.getcontent(), x.getcontent() + x.length());
            // ALGLIB takes a start outside the bounds onto them; so does this fit.
            for (size_t i = 0; i < own.size(); ++i)
                own[i] = std::max(lower[alglib::ae_int_t(i)], std::min(own[i], upper[alglib::ae_int_t(i)]));
            const auto values = [](const alglib::real_1d_array& v) {
                return std::vector<double>(v.getcontent(), v.getcontent() + v.length());
            };
            vastrelMath::TBoundedLeastSquaresOptions options;
            options.stepTolerance = kStepTolerance;
            options.iterationLimit = std::max(iterLimit, 0);
            options.noiseTolerance = stopBelowNoise ? kNoiseTolerance : 0;
            options.decreaseTolerance = stopBelowNoise && stopOnSmallDecrease && !quick ? kDecreaseTolerance : 0;
            options.residuals = context.Pixels.size();
            if (quick) options.damping = vastrelMath::TBoundedLeastSquaresOptions::Damping::Gain;
            const vastrelMath::TBoundedLeastSquaresSummary summary =
                vastrelMath::FitBoundedLeastSquares(problem, own, values(scale), values(lower), values(upper), options);
            for (size_t i = 0; i < own.size(); ++i) x[alglib::ae_int_t(i)] = own[i];
            report.iterationscount = summary.iterations;
            report.terminationtype = summary.termination;
            report.nfunc = summary.evaluations;
            report.njac = summary.normalEquations;
        } else {
            FittingNeighbours::OptimiserStates& states = ThreadOptimiserStates();
            alglib::minlmstate& state = states.Get(x, static_cast<alglib::ae_int_t>(context.Pixels.size()), true, 0);
            try {
                vastrelMath::alglibAdapter::minlmsetcond(state, 0, 0, 0, iterLimit);
                alglib::minlmsetscale(state, scale);
                alglib::minlmsetbc(state, lower, upper);
                alglib::minlmoptimize(state, LongProbability_fvec_analytic, LongProbability_fvec_analytic_jac,
                                      nullptr, &context);
            } catch (...) {
                states.Drop(state);
                throw;
            }
            alglib::minlmresults(state, x, report);
        }

        records = pGetResALM(x, use, defaults, report, pixels, objects);
        std::vector<pixel> residuals = records.front().Residuals;
        anomalousPixels::setPixListBlank(residuals);
        working = anomalousPixels::calculationPixelFitting(residuals, pixels, k);
        const int32_t rejected = anomalousPixels::calcNumberBadPix(pixels);

        const bool more = round + 1 < maxRounds && rejected < total * percent * 0.01 &&
                          static_cast<int64_t>(minKept) < static_cast<int64_t>(working.size()) &&
                          !working.empty();
        if (!more) break;
    }
    return records;
}

}  // namespace NeosKeltranaAnalytic
