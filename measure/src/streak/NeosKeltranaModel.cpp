/*
 * Fits streaks to pixel brightness by bounded least squares, each as a chain of N Gaussian spots
 * one sigma apart. The fitted parameters of all objects lie in one flat vector. Start values,
 * bounds and model all find their slots through the numbering set by cIndexLongMeasurParam, so
 * that must run first. ALGLIB asks LongProbability_fvec for the residuals at each trial vector,
 * and that builds one Chain per object and adds their light. An outer loop repeats the fit after
 * anomalous pixels are sorted out, starting from the last solution.
 */
#include "measure/streak/NeosKeltranaModel.h"

#include <algorithm>
#include <cmath>

#include "NeosChain.h"
#include "StreakContours.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/Dumps.h"
#include "vastrel/numerics/AlglibAdapter.h"
#include "vastrel/text/Text.h"

namespace NeosKeltrana {

namespace detail {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kInvE = 0.36787944117144233;  // e^-1
// A spot below this share of the sum so far no longer changes it: the spots beyond it
// fall off faster than a geometric series of ratio e^-1/2.
constexpr double kNegligible = 1e-18;

// A missing object or column reads as 0, so a short defaults table gives zeros and no access out
// of range.
double RowValue(const TDefaultsLong& defaults, int32_t i, size_t column) {
    if (i < 0 || static_cast<size_t>(i) >= defaults.size()) return 0;
    const auto& row = defaults[static_cast<size_t>(i)];
    return column < row.size() ? row[column] : 0;
}

}  // namespace

ChainParams ObjectParams(const TuseParamInLong& use, const alglib::real_1d_array& x, int32_t i,
                         const TDefaultsLong& defaults) {
    auto slot = [&](int32_t k, size_t column) {
        // The test k >= 0 is needed besides the range test: for object 1 with 4 parameters, k = -1
        // gives index 3, which is valid but belongs to object 0.
        const alglib::ae_int_t at = GetIndVectorXLong(i, use.nParam, k);
        if (k >= 0 && at >= 0 && at < x.length()) return x[at];
        return RowValue(defaults, i, column);
    };
    // The column numbers must match the order in which setDefaultsLong fills a row: angle,
    // amplitude, sigma, X, Y.
    return ChainParams{slot(use.indFi, 0), slot(use.indA, 1), slot(use.indSig, 2),
                       slot(use.indX, 3), slot(use.indY, 4)};
}

Chain::Chain(double X, double Y, double fi, double sig, int32_t N)
    : X_(X), Y_(Y), c_(std::cos(fi / 180 * kPi)), s_(std::sin(fi / 180 * kPi)), sig_(sig), N_(N) {}

// Plain sum over all spots, with the chain centred on X_, Y_: for N_ = 4 the spots sit at -1.5,
// -0.5, 0.5 and 1.5 sigma. Sum falls back on it when its own shortcut cannot be used.
double Chain::Direct(double x, double y) const {
    double sum = 0;
    const double twoS2 = 2 * sig_ * sig_;
    for (int32_t j = 0; j < N_; ++j) {
        const double sj = (j - 0.5 * (N_ - 1)) * sig_;
        const double dx = x - (c_ * sj + X_);
        const double dy = y - (s_ * sj + Y_);
        sum += std::exp((dx * dx + dy * dy) / -twoS2);
    }
    return sum;
}

double Chain::Sum(double x, double y) const {
    if (N_ < 1) return 0;
    const double dx = x - X_;
    const double dy = y - Y_;
    // Along and across the chain, in sigmas; t counts spots from the first one.
    const double along = (c_ * dx + s_ * dy) / sig_;
    const double across = (c_ * dy - s_ * dx) / sig_;
    const double t = along + 0.5 * (N_ - 1);
    // A zero or NaN sigma ends up here. Without this exit a NaN would pass through round and clamp
    // into the integer cast, which is undefined for it.
    if (!std::isfinite(t) || !std::isfinite(across)) return Direct(x, y);
    // Spot j contributes exp(-(across^2 + (t - j)^2) / 2): the nearest one is taken
    // directly and its neighbours by their ratios, which shrink by e^-1 per spot.
    const double nearest = std::clamp(std::round(t), 0.0, double(N_ - 1));
    const int32_t jn = static_cast<int32_t>(nearest);
    const double d = t - nearest;
    const double top = std::exp(-0.5 * (across * across + d * d));
    // No other spot is closer, so when the nearest one underflows to zero the rest do too.
    if (top == 0) return 0;
    double sum = top;
    double e = top;
    // The step from distance d to d - 1 multiplies the term by exp(d - 0.5), and each further step
    // by e^-1 more. With d = 0 the terms are 1, then 0.607, then 0.607 * 0.223 = 0.135, which is
    // exp(-2) as it should be.
    double ratio = std::exp(d - 0.5);
    for (int32_t j = jn + 1; j < N_; ++j) {
        e *= ratio;
        sum += e;
        if (e < sum * kNegligible) break;
        ratio *= kInvE;
    }
    // The same walk toward the first spot, where the distance grows from d to d + 1; hence the
    // changed sign of d. It must restart from the nearest term, not from where the first loop
    // stopped.
    e = top;
    ratio = std::exp(-d - 0.5);
    for (int32_t j = jn - 1; j >= 0; --j) {
        e *= ratio;
        sum += e;
        if (e < sum * kNegligible) break;
        ratio *= kInvE;
    }
    return sum;
}

}  // namespace detail

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kBadInput = 1003;
// Step for the numerical derivatives: the fit gives ALGLIB the residuals only and no Jacobian.
constexpr double kDiffStep = 1e-6;

// Writes value into slot k of object i when the slot exists.
void SetSlot(alglib::real_1d_array& v, int32_t i, const TuseParamInLong& use, int32_t k,
             double value) {
    if (k < 0) return;
    const alglib::ae_int_t at = GetIndVectorXLong(i, use.nParam, k);
    if (at >= 0 && at < v.length()) v[at] = value;
}

}  // namespace

double ChainSum(double x, double y, double X, double Y, double fi, double sig, int32_t N) {
    return detail::Chain(X, Y, fi, sig, N).Sum(x, y);
}

// Inverts the flux of the chain: a spot of height a^2 holds 2 * pi * sigma^2 * a^2, and N of them
// together give asegm. With N = 4 and sigma0 = 2 a flux of 402.1 is divided by 100.5, so a is 2
// and the height 4. Negative flux gives NaN, which the fit refuses.
double StartAmplitude(double asegm, int32_t N, double sigma0) {
    return std::sqrt(asegm / (2 * N * kPi * sigma0 * sigma0));
}

// Gives consecutive slots to the fitted parameters and -1 to the others. With all but sigma
// fitted, angle, amplitude, X and Y get 0, 1, 2 and 3, and nParam is 4.
void cIndexLongMeasurParam(TuseParamInLong& use) {
    use.indFi = use.indA = use.indSig = use.indX = use.indY = -1;
    int32_t next = 0;
    auto number = [&](bool fitted, int32_t& slot) {
        if (fitted) slot = next++;
    };
    number(use.useFi, use.indFi);
    number(use.useA, use.indA);
    number(use.useSig, use.indSig);
    number(use.useX, use.indX);
    number(use.useY, use.indY);
    use.nParam = next;
}

// Objects follow one another in blocks of n: object 1 with n = 4 has its slot 2 at index 6.
int32_t GetIndVectorXLong(int32_t i, int32_t n, int32_t k) { return i * n + k; }

// Builds the text form from which an ALGLIB vector of zeros is made, as its length comes from the
// number of entries. For n = 2 and k = 4 it lists eight zeros; k below 2 gives n of them. The
// count is 64-bit so that the product cannot overflow.
std::string MakeStrParamLong(int32_t n, int32_t k) {
    if (n <= 0) return "[]";
    const int64_t count = k < 2 ? int64_t(n) : int64_t(n) * k;
    std::string s = "[";
    for (int64_t i = 0; i < count; ++i) s += i == 0 ? "0" : ",0";
    return s + "]";
}

void setDefaultsLong(const std::vector<TFittObject>& objects, TDefaultsLong& defaults,
                     double sigma) {
    defaults.resize(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        defaults[i].resize(5);
        // These values count only for parameters without a slot in the vector; in the fit below
        // that can be sigma alone.
        defaults[i] = {0, objects[i].Asegm, sigma, 0, 0};
    }
}

void setVectorParamLong(alglib::real_1d_array& x, const std::vector<TFittObject>& objects,
                        const std::vector<double>& startAmplitudes, double sigma0,
                        const TuseParamInLong& use, double angleOffset) {
    for (size_t i = 0; i < objects.size(); ++i) {
        const auto j = static_cast<int32_t>(i);
        const TFittObject& o = objects[i];
        SetSlot(x, j, use, use.indFi, o.Angle + angleOffset);
        // An object without a start amplitude keeps what x already holds in that slot.
        if (i < startAmplitudes.size()) SetSlot(x, j, use, use.indA, startAmplitudes[i]);
        SetSlot(x, j, use, use.indSig, sigma0);
        SetSlot(x, j, use, use.indX, o.Xw);
        SetSlot(x, j, use, use.indY, o.Yw);
    }
}

void setVectorParamScaleLong(alglib::real_1d_array& scale, int32_t nObj, const TuseParamInLong& use,
                             double angleScale, double ampScale, double posScale,
                             double sigmaScale) {
    for (int32_t i = 0; i < nObj; ++i) {
        SetSlot(scale, i, use, use.indFi, angleScale);
        SetSlot(scale, i, use, use.indA, ampScale);
        SetSlot(scale, i, use, use.indSig, sigmaScale);
        SetSlot(scale, i, use, use.indX, posScale);
        SetSlot(scale, i, use, use.indY, posScale);
    }
}

alglib::real_1d_array pMakeInitParamsLong(int32_t nObj, const std::vector<TFittObject>& objects,
                                          double sigma0,
                                          const std::vector<double>& startAmplitudes,
                                          TuseParamInLong& use, alglib::real_1d_array& scale,
                                          double angleScale, double ampScale, double posScale,
                                          double sigmaScale, double angleOffset) {
    // Numbering comes first because nParam sets the length of both vectors. The caller gets use
    // back filled in and needs it for the bounds and the model.
    cIndexLongMeasurParam(use);
    const std::string zeros = MakeStrParamLong(nObj, use.nParam);
    alglib::real_1d_array x(zeros.c_str());
    setVectorParamLong(x, objects, startAmplitudes, sigma0, use, angleOffset);
    scale = alglib::real_1d_array(zeros.c_str());
    setVectorParamScaleLong(scale, nObj, use, angleScale, ampScale, posScale, sigmaScale);
    return x;
}

void pMake_BNDLong_LU(alglib::real_1d_array& lower, alglib::real_1d_array& upper,
                      const alglib::real_1d_array& start, int32_t nObj, const TBNDLong& bounds,
                      const TuseParamInLong& use) {
    // Copying the start gives both vectors the right length, and a slot that no rule below touches
    // would stay fixed at its start value.
    lower = start;
    upper = start;
    auto bound = [&](int32_t i, int32_t k, auto lo, auto hi) {
        if (k < 0) return;
        const alglib::ae_int_t at = GetIndVectorXLong(i, use.nParam, k);
        if (at < 0 || at >= start.length()) return;
        lower[at] = lo(start[at]);
        upper[at] = hi(start[at]);
    };
    for (int32_t i = 0; i < nObj; ++i) {
        // Three kinds of limits are used: angle and position move by an offset from the start,
        // amplitude by a factor, and sigma has absolute limits that ignore the start. For offsets
        // and factors the start must be the first one, before any fitting.
        bound(i, use.indFi, [&](double s) { return s + bounds.dMinFi; },
              [&](double s) { return s + bounds.dMaxFi; });
        bound(i, use.indA, [&](double s) { return s * bounds.kMinA; },
              [&](double s) { return s * bounds.kMaxA; });
        bound(i, use.indSig, [&](double) { return bounds.minSig; },
              [&](double) { return bounds.maxSig; });
        for (const int32_t k : {use.indX, use.indY})
            bound(i, k, [&](double s) { return s + bounds.dMinXY; },
                  [&](double s) { return s + bounds.dMaxXY; });
    }
}

// Callback for ALGLIB, which passes back through ptr the TVoidFittingLong given to minlmoptimize.
// It writes one residual per pixel, so fi must be as long as the pixel list; the fit ensures this
// by creating the solver with that size.
void LongProbability_fvec(const alglib::real_1d_array& x, alglib::real_1d_array& fi, void* ptr) {
    const auto& d = *static_cast<const TVoidFittingLong*>(ptr);
    std::vector<detail::Chain> chains;
    std::vector<double> heights;
    chains.reserve(static_cast<size_t>(std::max(d.nObj, 0)));
    for (int32_t i = 0; i < d.nObj; ++i) {
        const detail::ChainParams p = detail::ObjectParams(d.use, x, i, d.defaults);
        chains.emplace_back(p.X, p.Y, p.Fi, p.Sig, d.N);
        // The vector holds a, while the height is its square, so a spot cannot become negative
        // whatever value the solver tries.
        heights.push_back(p.a * p.a);
    }
    for (size_t k = 0; k < d.Pixels.size(); ++k) {
        const TXYA& px = d.Pixels[k];
        double model = 0;
        for (size_t i = 0; i < chains.size(); ++i) model += heights[i] * chains[i].Sum(px.X, px.Y);
        fi[static_cast<alglib::ae_int_t>(k)] = px.A - model;
    }
}

std::vector<TXYA> GetStrobPixels(const std::vector<TFittObject>& objects) {
    return streakfit::StrobPixels(objects);
}

// Returns the records of the last pass. The list pixels is changed: it keeps the marks of
// anomalous pixels, which decide whether another pass follows.
std::vector<TfunkkoefBlurr> make_alm_neosAnomalPixel(
    int32_t contourIndex, std::vector<TXYA>& pixels, int32_t iterLimit,
    const std::vector<TFittObject>& objects, int32_t N, double sigma0, double sigmaLow,
    double sigmaHigh, const std::string& folder, bool fitSigma, double angleOffset,
    bool writeFiles, int32_t numIterAP, int32_t percentAP, double nSkoAP,
    int32_t minCountPixAP) {
    if (objects.empty()) return {};
    if (pixels.empty()) vastrelUtils::ThrowErrCode(kBadInput, "streak fit without pixels");
    // This must come before the start amplitudes, where N is a divisor.
    if (N < 1) vastrelUtils::ThrowErrCode(kBadInput, "streak model without spots");
    const auto nObj = static_cast<int32_t>(objects.size());

    TDefaultsLong defaults;
    setDefaultsLong(objects, defaults, sigma0);
    TuseParamInLong use;
    use.useFi = use.useA = use.useX = use.useY = true;
    // Without a slot for sigma the model reads sigma0 from the defaults row, which is why those
    // rows are built with it.
    use.useSig = fitSigma;

    // The amplitude interval is [0, 5 a0]; a start that is not positive would turn it
    // round, so such an object is not fitted at all.
    std::vector<double> amplitudes;
    for (const TFittObject& o : objects) {
        const double a0 = StartAmplitude(o.Asegm, N, sigma0);
        if (!(a0 > 0) || !std::isfinite(a0))
            vastrelUtils::ThrowErrCode(kBadInput, "streak fit of an object whose start "
                                                  "amplitude is not positive");
        amplitudes.push_back(a0);
    }

    alglib::real_1d_array scale;
    alglib::real_1d_array x =
        pMakeInitParamsLong(nObj, objects, sigma0, amplitudes, use, scale, 0, 0, 0, 0, angleOffset);
    alglib::real_1d_array lower;
    alglib::real_1d_array upper;
    // The bounds are made once from the first start. Later passes begin at the previous solution
    // but stay inside the same limits, so repeated passes cannot drift further away. As the height
    // is a squared, a factor of 5 on a lets it grow up to 25 times.
    pMake_BNDLong_LU(lower, upper, x, nObj, TBNDLong{0, 5, sigmaLow, sigmaHigh, -5, 5, -2, 2},
                     use);

    std::vector<TXYA> working = pixels;
    anomalousPixels::setPixListBlank(pixels);

    std::vector<TfunkkoefBlurr> records;
    for (int32_t passes = 0;;) {
        // The pixels are moved into data, so working is empty until it is assigned again below.
        // The object must outlive minlmoptimize, which gets only its address.
        TVoidFittingLong data{N, nObj, std::move(working), use, defaults};
        alglib::minlmstate state;
        alglib::minlmcreatev(static_cast<alglib::ae_int_t>(data.Pixels.size()), x, kDiffStep,
                             state);
        vastrelMath::alglibAdapter::minlmsetcond(state, 0, 0, 0, iterLimit);
        alglib::minlmsetbc(state, lower, upper);
        alglib::minlmoptimize(state, LongProbability_fvec, nullptr, &data);
        alglib::minlmreport report;
        // The solution overwrites x and is thereby the start of the next pass.
        alglib::minlmresults(state, x, report);

        records = pGetResALM(x, use, defaults, N, report, pixels, objects);

        // The last record's model is that of all objects together.
        const std::vector<pixel>& model = records.back().ModelPixels;
        std::vector<pixel> residuals(pixels.size());
        // Residuals are taken over all pixels and not just the fitted ones, so a pixel left out
        // earlier is judged again. Model and pixel list must have the same order and length for
        // the shared index to hold.
        for (size_t k = 0; k < pixels.size(); ++k)
            residuals[k] = pixel{pixels[k].X, pixels[k].Y, pixels[k].A - model[k].A, 0, 0};
        anomalousPixels::setPixListBlank(residuals);
        working = anomalousPixels::calculationPixelFitting(residuals, pixels, nSkoAP);
        const int32_t marked = anomalousPixels::calcNumberBadPix(pixels);
        ++passes;

        // Another pass needs passes left, a marked share below percentAP, and more than
        // minCountPixAP pixels to fit. With 200 pixels and 10 percent, 19 marked pixels allow a
        // further pass and 20 end the loop. At least one pass is made even when numIterAP is 0.
        const bool again = passes < numIterAP &&
                           static_cast<double>(pixels.size()) * (percentAP * 0.01) > marked &&
                           static_cast<int64_t>(minCountPixAP) < static_cast<int64_t>(working.size()) &&
                           !working.empty();
        if (!again) break;
    }

    if (writeFiles) {
        // The name carries N and the residual, so trials of one contour with different spot counts
        // do not overwrite each other's files.
        const std::string base = "Obj_" + vastrelUtils::IntToStr(contourIndex) + "_N_" +
                                 vastrelUtils::IntToStr(N) + "_Res_" +
                                 vastrelUtils::Str9(records.front().Residual, 1);
        vastrelUtils::arrayToTxt(folder, base + "_Model.txt", 5,
                                 ListToStrob(records.front().ModelPixels));
        vastrelUtils::arrayToTxt(folder, base + "_Pixels.txt", 5, ListToStrob(pixels));
    }
    return records;
}

}  // namespace NeosKeltrana
