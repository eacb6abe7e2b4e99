/*
 * Fits a group of 2D Gaussians and one shared background to a window's pixels by bounded least
 * squares, then refits on the pixel list that a check of the residuals hands back. The free
 * parameters travel as one flat vector: cCircleMeasurParam numbers the slots, and the start,
 * scale, bound and result code all rely on that numbering, so it has to run first. Fixed
 * parameters come from a table of defaults, and pGetDataVector merges both sources into one row
 * per object. The optimiser callbacks work on thread-local buffers, through which the residual
 * callback also hands its exponentials to the Jacobian callback.
 */
#include "measure/correlation/GaussFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "OptimiserStates.h"
#include "measure/correlation/AnomalousPixels.h"
#include "measure/correlation/FitDebugFiles.h"
#include "measure/correlation/JointFit.h"
#include "vastrel/numerics/AlglibAdapter.h"
#include "vastrel/numerics/VectorMath.h"

namespace FittingNeighbours {

namespace {

constexpr double kPi = 3.141592653589793;

// Shift limit of the results: a fit that moved farther falls back to the weighted centre.
constexpr double kShiftLimit = 2.0;
// Start values for the free parameters. The width start applies when sigma is fitted; a fixed
// sigma comes from the caller through the defaults table instead.
constexpr double kBackgroundStart = 5.0;
constexpr double kSigmaStart = 1.0;

// One object's Gaussian with the normalisations worked out once per callback.
struct Spot {
    // A is the volume under the Gaussian, not its height. With A = 100 and s = 1 the height, peak,
    // is 100 / 6.283 = 15.9.
    double A = 0;
    double s = 0;
    double twoS2 = 0;  // 2 s^2
    double norm = 0;   // 2 pi s^2
    double peak = 0;   // A / (2 pi s^2)
    double X = 0;
    double Y = 0;
    // Factors of the derivatives by sigma and by the position.
    double sigmaTerm = 0;     // 1 / (pi s^3)
    double sigmaDivisor = 0;  // 2 pi s^5
    double shiftDivisor = 0;  // 2 pi s^4
};

// The background of the model and every object's spot (in a buffer the thread's callbacks
// share); -1 background with no objects.
double Spots(const alglib::real_1d_array& x, const TVoidFittingShort& d,
             const std::vector<Spot>*& out) {
    // The buffer is overwritten by the next Spots call on the same thread, so a callback must
    // finish with the pointer it gets before anything calls Spots again.
    thread_local std::vector<Spot> spots;
    double B = -1;
    spots.resize(static_cast<size_t>(std::max(d.Count, 0)));
    for (int32_t j = 0; j < d.Count; ++j) {
        const auto v = pGetDataVector(d.Use, x, j, d.Columns);
        // The background is read once per object, but each read gives the same number: slot 0 of x
        // when it is fitted, otherwise column 0 of that object's defaults, which SetDefaults2D
        // sets to 0.
        B = v[0];
        Spot& s = spots[static_cast<size_t>(j)];
        s.A = v[1];
        s.s = v[2];
        s.twoS2 = 2 * v[2] * v[2];
        s.norm = kPi * s.twoS2;
        s.peak = s.A / s.norm;
        s.X = v[3];
        s.Y = v[4];
        const double s2 = s.s * s.s;
        s.sigmaTerm = 1 / (kPi * s2 * s.s);
        s.sigmaDivisor = 2 * kPi * s2 * s2 * s.s;
        s.shiftDivisor = 2 * kPi * s2 * s2;
    }
    out = &spots;
    return B;
}

// While a fit runs, the Gaussians' exponentials at the last point its residuals were taken
// at: ALGLIB asks for the Jacobian at the point it has just tried and accepted, which then
// reuses them.
struct LastResiduals {
    // Callbacks compare this with their own data pointer, so a callback run for other data neither
    // fills nor reads the store.
    const void* fit = nullptr;  // the running fit's data; null outside a fit
    bool valid = false;
    std::vector<double> x;
    // Laid out pixel by pixel: spot j at pixel k sits at k * count + j. With 3 spots, pixel 2 and
    // spot 1 are at 7. The writer and the reader must keep the same order.
    std::vector<double> e;  // per pixel, one per spot
};

// The optimiser passes its callbacks nothing but the data pointer, so the store is reached through
// the thread. Fits on different threads therefore never share one.
LastResiduals& ThreadLastResiduals() {
    thread_local LastResiduals last;
    return last;
}

// Marks the fit whose residuals and Jacobian may share their exponentials, for as long as
// it runs.
struct SharedExponentials {
    // A null fit switches the sharing off, because no callback runs with a null data pointer.
    // Clearing valid matters as well: a later fit may have its data at the same address as an
    // earlier one, and would otherwise match stale exponentials.
    explicit SharedExponentials(const void* fit) {
        LastResiduals& last = ThreadLastResiduals();
        last.fit = fit;
        last.valid = false;
    }
    // Runs when the optimiser throws too, so no mark outlives the data it points to.
    ~SharedExponentials() {
        LastResiduals& last = ThreadLastResiduals();
        last.fit = nullptr;
        last.valid = false;
    }
    SharedExponentials(const SharedExponentials&) = delete;
    SharedExponentials& operator=(const SharedExponentials&) = delete;
};

// The comparison is exact on purpose: exponentials of a point that is merely close would give a
// Jacobian for the wrong place. A NaN equals nothing, so such a point is computed afresh.
bool SamePoint(const std::vector<double>& a, const alglib::real_1d_array& x) {
    if (a.size() != size_t(x.length())) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != x[alglib::ae_int_t(i)]) return false;
    return true;
}

bool AllFinite(const alglib::real_1d_array& v) {
    for (alglib::ae_int_t i = 0; i < v.length(); ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Bounds are tested for NaN alone, not with AllFinite, because an infinite bound is a legal way to
// tell ALGLIB that a side has no limit.
bool AnyNaN(const alglib::real_1d_array& v) {
    for (alglib::ae_int_t i = 0; i < v.length(); ++i)
        if (std::isnan(v[i])) return true;
    return false;
}

// Difference step of the fits without a Jacobian.
constexpr double kDiffStep = 1e-5;

// A frame's point fits come in some 60 pixel counts (a star's window grows with its
// brightness); 16 states made a fresh one for every third fit, 64 for a few dozen.
OptimiserStates& ThreadOptimiserStates() {
    // One pool per thread, so a state is never used by two fits at once and no lock is needed.
    thread_local OptimiserStates states(64);
    return states;
}

// One optimiser run on the pass pixels in data: ours for the analytic model (unless the
// comparison asks for ALGLIB's), ALGLIB's otherwise. x keeps its values when
// the model type is unknown or ALGLIB cannot start (no pixels, a start or bound that is
// not a number, a setting it refuses): the fit then reports its start values rather than
// throwing.
void Optimise(int32_t modelType, alglib::real_1d_array& x, const alglib::real_1d_array& scale,
              const alglib::real_1d_array& lower, const alglib::real_1d_array& upper, double epsg,
              double epsf, double epsx, int32_t maxIter, TVoidFittingShort& data,
              alglib::minlmreport& report) {
    // On these early returns report is left as the caller passed it in.
    if (modelType != 0 && modelType != 1 && modelType != 2) return;
    const auto m = static_cast<alglib::ae_int_t>(data.Pixels.size());
    if (m == 0 || x.length() == 0 || !AllFinite(x) || AnyNaN(lower) || AnyNaN(upper)) return;
    // JointFitApplies can still decline the problem, in which case control falls through to
    // ALGLIB. Of the stopping rules, just epsx and maxIter reach our own optimiser; epsg and epsf
    // have no part in it.
    if (modelType == 0 && data.Count >= 1 && CurrentJointOptimiser() == JointOptimiser::Own) {
        auto values = [](const alglib::real_1d_array& v) {
            return std::vector<double>(v.getcontent(), v.getcontent() + v.length());
        };
        std::vector<double> own = values(x);
        const std::vector<double> s = values(scale), lo = values(lower), hi = values(upper);
        if (JointFitApplies(own, s, lo, hi)) {
            const JointFitReport r = FitJointGaussians(data, own, s, lo, hi, epsx, maxIter);
            for (size_t i = 0; i < own.size(); ++i) x[alglib::ae_int_t(i)] = own[i];
            // The counters are copied into ALGLIB's report type so that GetResults and the debug
            // output need not know which optimiser ran.
            report.iterationscount = r.iterations;
            report.terminationtype = r.termination;
            report.nfunc = r.evaluations;
            report.njac = r.normalEquations;
            return;
        }
    }
    OptimiserStates& states = ThreadOptimiserStates();
    // Declared outside the try so that the handler can drop a state whose run threw. It is still
    // null there if Get itself threw.
    alglib::minlmstate* state = nullptr;
    try {
        state = &states.Get(x, m, modelType == 0, kDiffStep);
        // Conditions, scale and bounds are set for each run, since a pooled state may still hold
        // those of an earlier fit.
        vastrelMath::alglibAdapter::minlmsetcond(*state, epsg, epsf, epsx, maxIter);
        alglib::minlmsetscale(*state, scale);
        alglib::minlmsetbc(*state, lower, upper);
        // Sharing is on for type 0 alone, the one that has a Jacobian callback to read the store.
        // The guard has to be alive while minlmoptimize runs.
        const SharedExponentials shared(modelType == 0 ? &data : nullptr);
        // Type 0 uses the Gaussian's value at the pixel centre with its analytic Jacobian, type 1
        // the Gaussian integrated over the pixel, type 2 the same values as type 0. Types 1 and 2
        // get their derivatives from differences of step kDiffStep.
        if (modelType == 0)
            alglib::minlmoptimize(*state, fvec_2Dgauss, jac_2Dgauss, nullptr, &data);
        else if (modelType == 1)
            alglib::minlmoptimize(*state, fvec_2Dgauss_underPix, nullptr, &data);
        else
            alglib::minlmoptimize(*state, fvec_2Dgauss, nullptr, &data);
        alglib::real_1d_array fitted;
        alglib::minlmreport rep;
        alglib::minlmresults(*state, fitted, rep);
        x = fitted;
        report = rep;
    } catch (const alglib::ap_error&) {
        // x is only replaced by a completed run.
        if (state) states.Drop(*state);
    }
}

// Declared ahead because the fit below calls these before their definitions. The unnamed
// namespaces further down are the same one reopened, so these signatures must match the
// definitions there.
void SetDefaults2D(const std::vector<TFittObject>& group, TDefaults2D& defaults, double sigma,
                   int32_t x0, int32_t y0, bool amplitudes = true);
alglib::real_1d_array MakeInitParams(int32_t objects, double backgroundStart, double sigmaStart,
                                     TuseParamInGauss& use, const std::vector<TFittObject>& group,
                                     alglib::real_1d_array& scale, double scaleA, double scaleXY,
                                     double scaleS, int32_t x0, int32_t y0);
void MakeBounds(alglib::real_1d_array& lower, alglib::real_1d_array& upper,
                const alglib::real_1d_array& start, const std::vector<TFittObject>& group,
                const TBND& bounds, const TuseParamInGauss& use);
std::vector<TALM> GetResults(const std::vector<TFittObject>& group, double x0, double y0,
                             const alglib::real_1d_array& x,
                             const alglib::minlmreport& report, const TuseParamInGauss& use,
                             const TDefaults2D& defaults, double shiftLimit);

}  // namespace

// Returns one result per object in the order of group, or nothing for an empty group. The group is
// taken by value because the start points are written into it. The caller's pixels have their
// marks reset and are then handed to the residual check, and residuals holds the values of the
// last pass. The debug streams are closed after their first use, so the fit dump covers the first
// pass alone.
std::vector<TALM> alm_Gauss2DAnomalPixel(std::vector<pixel>& pixels, std::vector<TFittObject> group,
                                         double noise, const ObjStrob& strobe, int32_t modelType,
                                         double sigma, bool fitBkg, bool fitSigma, bool useAALM,
                                         double epsf, double epsg, double epsx, int32_t maxIter,
                                         double scaleA, double scaleXY, double scaleS,
                                         const std::string& folder, int32_t index,
                                         std::vector<double>& residuals, bool debug,
                                         int32_t numIterAP, int32_t percentAP, double nSkoAP,
                                         int32_t minCountPixAP, std::ofstream& pixelListStream,
                                         std::ofstream& fitDataStream) {
    if (debug && pixelListStream.is_open()) {
        WritePixList(pixelListStream, group);
        pixelListStream.close();
    }
    std::vector<TALM> results;
    if (group.empty()) return results;

    // A window whose values do not add up to a positive flux would give the amplitudes
    // inverted bounds, and its weighted centre can lie anywhere: every object gets the
    // failure result, at its peak pixel.
    double flux = 0;
    for (const auto& p : pixels) flux += p.A;
    // Written as a negated comparison so that a NaN sum is caught too. An empty window sums to 0
    // and also ends here.
    if (!(flux > 0)) {
        residuals.clear();
        for (const auto& o : group) {
            TALM r;
            r.X = o.Peak.X;
            r.Y = o.Peak.Y;
            // The amplitude is the segment's own, but at least 1. The -1 in both quality fields
            // marks the failure.
            r.A = std::max(1.0, o.Asegm);
            r.FitQ1 = r.FitQ2 = -1;
            results.push_back(r);
        }
        return results;
    }

    TuseParamInGauss use;
    use.fitBkg = fitBkg;
    // A free width forces a free amplitude: the default amplitudes are worked out for the one
    // fixed sigma and would not suit a width that moves.
    use.fitA = fitSigma ? true : useAALM;
    use.fitSig = fitSigma;
    use.fitX = true;
    use.fitY = true;

    TBND bounds;
    bounds.Bmax = 8 * noise;

    // Must come before the defaults and the start vector, which both read the start points it
    // leaves in AuxD1 and AuxD2.
    cStartPointsForNeigh(pixels, 0, 0, group);
    TDefaults2D defaults;
    // A free amplitude never reads its default.
    SetDefaults2D(group, defaults, sigma, 0, 0, !use.fitA);
    const auto objects = static_cast<int32_t>(group.size());
    alglib::real_1d_array scale;
    // Besides building x and scale, this fills the slot numbers in use. MakeBounds and the copy
    // placed in data.Use depend on them, so both have to come later.
    alglib::real_1d_array x = MakeInitParams(objects, kBackgroundStart, kSigmaStart, use, group,
                                             scale, scaleA, scaleXY, scaleS, 0, 0);
    // The bounds are built around this first start and stay put over all passes, while x moves on.
    // Later passes therefore cannot wander away from the original limits step by step.
    const alglib::real_1d_array start = x;
    alglib::real_1d_array lower;
    alglib::real_1d_array upper;
    MakeBounds(lower, upper, start, group, bounds, use);
    if (debug && fitDataStream.is_open()) {
        WriteDataFitVector(fitDataStream, start, objects, sigma);
        WriteDataFitVector(fitDataStream, lower, objects, sigma);
        WriteDataFitVector(fitDataStream, upper, objects, sigma);
    }

    TVoidFittingShort data;
    data.Count = objects;
    data.Columns = defaults;
    data.Use = use;

    // The first pass fits the whole window; later passes fit what calculationPixelFitting
    // returned.
    std::vector<pixel> passPixels = pixels;
    anomalousPixels::setPixListBlank(pixels);
    int32_t passes = 0;
    for (;;) {
        data.Pixels = std::move(passPixels);
        alglib::minlmreport report;
        // x is not reset between passes, so each refit starts from the previous solution.
        Optimise(modelType, x, scale, lower, upper, epsg, epsf, epsx, maxIter, data, report);
        results = GetResults(group, 0, 0, x, report, use, defaults, kShiftLimit);

        residuals.clear();
        std::vector<TIPXY> residualPixels;
        // Residuals are taken over the full window rather than the pixels just fitted, so a pixel
        // left out of this pass is judged again. They must match pixels index by index for the
        // copy below.
        cResiduals2DGauss(pixels, results, strobe, folder, index, false, residuals, noise,
                          residualPixels);

        // A copy of the window with residuals as values and its marks cleared, so the check judges
        // the misfit and the caller's pixel values stay untouched.
        std::vector<pixel> residualList = pixels;
        for (size_t i = 0; i < residualList.size(); ++i) {
            residualList[i].A = residuals[i];
            residualList[i].bad = 0;
            residualList[i].mark2 = 0;
        }
        passPixels = anomalousPixels::calculationPixelFitting(residualList, pixels, nSkoAP);
        const int32_t bad = anomalousPixels::calcNumberBadPix(pixels);

        ++passes;
        if (debug && fitDataStream.is_open()) {
            WriteDataFitVector(fitDataStream, x, objects, sigma);
            WriteDataFitReport(fitDataStream, report);
            fitDataStream.close();
        }
        // Another pass needs passes left, few enough bad pixels and enough pixels to fit. With 121
        // pixels and percentAP = 10 the limit is 12.1, so 12 bad pixels allow a refit and 13 stop
        // it. The first pass runs whatever numIterAP is.
        const bool again = passes < numIterAP &&
                           static_cast<double>(pixels.size()) * percentAP * 0.01 > bad &&
                           static_cast<int64_t>(passPixels.size()) > minCountPixAP;
        if (!again) break;
    }
    return results;
}

// Numbers the free parameters of one object in the order A, sigma, X, Y and returns the last slot
// given, or -1 when none is free. The offsets already include the background's slot 0. With
// background, A, X and Y free: idxA = 1, idxX = 2, idxY = 3, idxSig = -1 and nPar = 3. nPar leaves
// the background out, as it is not repeated per object.
int32_t cCircleMeasurParam(TuseParamInGauss& use) {
    use.idxBkg = -1;
    use.idxA = use.idxSig = use.idxX = use.idxY = -1;
    int32_t next = use.fitBkg ? 1 : 0;
    int32_t last = -1;
    use.nPar = 0;
    auto assign = [&](bool free, int32_t& idx) {
        if (!free) return;
        idx = next++;
        last = idx;
        ++use.nPar;
    };
    assign(use.fitA, use.idxA);
    assign(use.fitSig, use.idxSig);
    assign(use.fitX, use.idxX);
    assign(use.fitY, use.idxY);
    return last;
}

// No background term is added here because offset already contains it. With 3 parameters per
// object and a fitted background, X (offset 2) of object 1 is at 1 * 3 + 2 = 5.
int32_t GetIndVectorX(int32_t object, int32_t blockLength, int32_t offset) {
    return object * blockLength + offset;
}

// Gives background, A, sigma, X, Y of one object, the same column order as a row of defaults. A
// value comes from x if it is free and inside the vector, otherwise from the defaults, and stays
// -1 if the object has no row of at least five columns.
std::array<double, 5> pGetDataVector(const TuseParamInGauss& use, const alglib::real_1d_array& x,
                                     int32_t object, const TDefaults2D& defaults) {
    std::array<double, 5> v{-1, -1, -1, -1, -1};
    const bool hasRow = object >= 0 && static_cast<size_t>(object) < defaults.size() &&
                        defaults[static_cast<size_t>(object)].size() >= 5;
    auto fromX = [&](alglib::ae_int_t i, int column) {
        if (i >= 0 && i < x.length())
            v[static_cast<size_t>(column)] = x[i];
        else if (hasRow)
            v[static_cast<size_t>(column)] =
                defaults[static_cast<size_t>(object)][static_cast<size_t>(column)];
    };
    auto fromDefaults = [&](int column) {
        if (hasRow)
            v[static_cast<size_t>(column)] =
                defaults[static_cast<size_t>(object)][static_cast<size_t>(column)];
    };
    if (use.fitBkg)
        fromX(0, 0);
    else
        fromDefaults(0);
    const int32_t k = object * use.nPar;
    // The order must stay A, sigma, X, Y: position c in this list fills column c + 1.
    const int32_t idx[4] = {use.idxA, use.idxSig, use.idxX, use.idxY};
    for (int c = 0; c < 4; ++c) {
        if (idx[c] >= 0)
            fromX(k + idx[c], c + 1);
        else
            fromDefaults(c + 1);
    }
    return v;
}

// Builds a bracketed list of zeros: 2 objects of 3 parameters with the common slot give seven
// zeros. The product is taken in 64 bits so that it cannot overflow, and negative counts are
// treated as 0.
std::string MakeStrParam(int32_t objects, int32_t blockLength, bool common) {
    std::string s = common ? "[0," : "[";
    const int64_t count = int64_t(std::max(objects, 0)) * std::max(blockLength, 0);
    for (int64_t i = 0; i < count; ++i) {
        if (i > 0) s += ",";
        s += "0";
    }
    return s + "]";
}

namespace {

// A zero vector of the parameter layout: the vector of the text MakeStrParam gives (with
// no objects, the common background alone), made without the text.
alglib::real_1d_array ZeroVector(int32_t objects, const TuseParamInGauss& use) {
    alglib::real_1d_array v;
    // With 2 objects, nPar = 3 and a fitted background the length is 1 + 6 = 7.
    const alglib::ae_int_t free =
        objects > 0 && use.nPar > 0 ? alglib::ae_int_t(objects) * use.nPar : 0;
    v.setlength((use.fitBkg ? 1 : 0) + free);
    for (alglib::ae_int_t i = 0; i < v.length(); ++i) v[i] = 0;
    return v;
}

}  // namespace

// Entry point for callers outside. It fills the slot numbers in use as well as scale, so use can
// be handed on to pMake_BND_LU afterwards.
alglib::real_1d_array pMakeInitParams(int32_t objects, double backgroundStart, double sigmaStart,
                                      TuseParamInGauss& use, std::vector<TFittObject> group,
                                      alglib::real_1d_array& scale, double scaleA,
                                      double scaleXY, double scaleS, int32_t x0, int32_t y0) {
    return MakeInitParams(objects, backgroundStart, sigmaStart, use, group, scale, scaleA, scaleXY,
                          scaleS, x0, y0);
}

namespace {

// Writes value at object j's offset when the offset is assigned and inside the vector.
void SetAt(alglib::real_1d_array& v, int32_t j, const TuseParamInGauss& use, int32_t offset,
           double value) {
    // Fixed parameters carry offset -1, and without this test object 1 with nPar = 3 would write
    // to slot 2, which belongs to object 0.
    if (offset < 0) return;
    const alglib::ae_int_t i = GetIndVectorX(j, use.nPar, offset);
    if (i >= 0 && i < v.length()) v[i] = value;
}

// The amplitude starts at the segment's flux and the position at the point cStartPointsForNeigh
// stored, moved to an origin at (x0, y0).
void SetVectorParam(alglib::real_1d_array& x, const std::vector<TFittObject>& group,
                    double sigmaStart, double x0, double y0, const TuseParamInGauss& use) {
    for (size_t j = 0; j < group.size(); ++j) {
        const auto& o = group[j];
        const auto jj = static_cast<int32_t>(j);
        if (use.fitA) SetAt(x, jj, use, use.idxA, o.Asegm);
        if (use.fitSig) SetAt(x, jj, use, use.idxSig, sigmaStart);
        if (use.fitX) SetAt(x, jj, use, use.idxX, o.AuxD1 - x0);
        if (use.fitY) SetAt(x, jj, use, use.idxY, o.AuxD2 - y0);
    }
}

// Follows the same slots as SetVectorParam, so value and scale of a parameter share an index. X
// and Y use one common scale.
void SetVectorParamScale(alglib::real_1d_array& scale, size_t objects, double scaleA,
                         double scaleXY, double scaleS, const TuseParamInGauss& use) {
    for (size_t j = 0; j < objects; ++j) {
        const auto jj = static_cast<int32_t>(j);
        if (use.fitA) SetAt(scale, jj, use, use.idxA, scaleA);
        if (use.fitSig) SetAt(scale, jj, use, use.idxSig, scaleS);
        if (use.fitX) SetAt(scale, jj, use, use.idxX, scaleXY);
        if (use.fitY) SetAt(scale, jj, use, use.idxY, scaleXY);
    }
}

alglib::real_1d_array MakeInitParams(int32_t objects, double backgroundStart, double sigmaStart,
                                     TuseParamInGauss& use, const std::vector<TFittObject>& group,
                                     alglib::real_1d_array& scale, double scaleA, double scaleXY,
                                     double scaleS, int32_t x0, int32_t y0) {
    // Has to be first: the vector length and each slot below come from nPar and the offsets it
    // sets.
    cCircleMeasurParam(use);
    alglib::real_1d_array x = ZeroVector(objects, use);
    if (use.fitBkg) x[0] = backgroundStart;
    SetVectorParam(x, group, sigmaStart, x0, y0, use);
    scale = ZeroVector(objects, use);
    // The background takes the amplitude's scale; there is no separate setting for it.
    if (use.fitBkg) scale[0] = scaleA;
    SetVectorParamScale(scale, group.size(), scaleA, scaleXY, scaleS, use);
    return x;
}

}  // namespace

void setVectorParam(alglib::real_1d_array& x, std::vector<TFittObject> group, double sigmaStart,
                    double x0, double y0, const TuseParamInGauss& use) {
    SetVectorParam(x, group, sigmaStart, x0, y0, use);
}

void setVectorParamScale(alglib::real_1d_array& scale, std::vector<TFittObject> group,
                         double scaleA, double scaleXY, double scaleS,
                         const TuseParamInGauss& use) {
    SetVectorParamScale(scale, group.size(), scaleA, scaleXY, scaleS, use);
}

// Stores a start point in AuxD1 and AuxD2 of each object. A lone object gets the weighted centre
// of the window; in a group each one starts 0.25 from its own peak, so that neighbours do not all
// begin at the same place.
void cStartPointsForNeigh(const std::vector<pixel>& pixels, int32_t x0, int32_t y0,
                          std::vector<TFittObject>& group) {
    double vmax = pixels.empty() ? 0.0 : pixels.front().A;
    for (const auto& p : pixels) vmax = std::max(vmax, p.A);
    // Weights value - vmax (all <= 0): the fainter pixels weigh more.
    double sw = 0, sx = 0, sy = 0;
    for (const auto& p : pixels) {
        // The brightest pixel weighs 0, and the minus signs cancel in the division below. Values
        // 10 at x = 0 and 4 at x = 3 weigh 0 and -6, which puts cx at 3.
        const double w = p.A - vmax;
        sw += w;
        sx += (p.x - x0) * w;
        sy += (p.y - y0) * w;
    }
    const double cx = sx / sw;
    const double cy = sy / sw;
    if (group.size() == 1) {
        group[0].AuxD1 = cx;
        group[0].AuxD2 = cy;
        return;
    }
    for (auto& o : group) {
        auto [sx0, sy0] = calcstartpoint(o, x0, y0, cx, cy, o.Peak.X, o.Peak.Y, 0.25);
        // A window of equal values has weights that sum to 0, so the centre is 0 / 0; a peak in
        // the same column as the centre makes the slope infinite. Both end up here as non-finite
        // points, and the peak pixel is used instead.
        if (!std::isfinite(sx0) || !std::isfinite(sy0)) {
            sx0 = o.Peak.X;
            sy0 = o.Peak.Y;
        }
        o.AuxD1 = sx0;
        o.AuxD2 = sy0;
    }
}

// Intersects the line through the centre (cx, cy) and the peak (px, py) with the circle of radius
// r around the peak, and returns the crossing farther from the centre. For centre (0, 0), peak (4,
// 3) and r = 0.25 the crossings are (4.2, 3.15) and (3.8, 2.85), at 5.25 and 4.75 from the centre,
// so the first is returned.
std::pair<double, double> calcstartpoint(const TFittObject& object, int32_t x0, int32_t y0,
                                         double cx, double cy, double px, double py, double r) {
    const double k = (py - cy) / (px - cx);
    const double q = cy - k * cx;
    // Putting y = k x + q into the circle's equation gives a x^2 + b x + c = 0 for the crossings.
    const double a = 1 + k * k;
    const double b = 2 * (k * (q - py) - px);
    const double c = px * px + (q - py) * (q - py) - r * r;
    const double disc = b * b - 4 * a * c;
    // The line passes through the circle's middle, so in exact terms disc is 4 r^2 (1 + k^2) and
    // not negative; rounding alone can bring it below 0. The object's own flux-weighted centre
    // then serves as the start.
    if (disc < 0) {
        double sw = 0, sx = 0, sy = 0;
        for (const auto& p : object.Pixels) {
            sw += p.A;
            sx += (p.x - x0) * p.A;
            sy += (p.y - y0) * p.A;
        }
        return {sx / sw, sy / sw};
    }
    const double x1 = (-b + std::sqrt(disc)) / (2 * a);
    const double x2 = (-b - std::sqrt(disc)) / (2 * a);
    const double y1 = k * x1 + q;
    const double y2 = k * x2 + q;
    const double d1 = std::hypot(x1 - cx, y1 - cy);
    const double d2 = std::hypot(x2 - cx, y2 - cy);
    // Choosing the far side pushes objects outwards from the common centre and so away from each
    // other.
    if (d2 < d1) return {x1, y1};
    return {x2, y2};
}

namespace {

double CalcA(const std::vector<pixel>& pixels, double x0, double y0, double sigma, double X,
             double Y);

// amplitudes: the default amplitudes, each the least-squares one at the start and width.
void SetDefaults2D(const std::vector<TFittObject>& group, TDefaults2D& defaults, double sigma,
                   int32_t x0, int32_t y0, bool amplitudes) {
    // Columns are background, A, sigma, X, Y, as pGetDataVector expects. With sigma <= 0 the
    // amplitudes stay 0, since CalcA divides by sigma squared.
    defaults.assign(group.size(), std::vector<double>{0, 0, sigma, 0, 0});
    if (sigma <= 0 || !amplitudes) return;
    for (size_t j = 0; j < group.size(); ++j)
        defaults[j][1] = CalcA(group[j].Pixels, x0, y0, sigma, group[j].AuxD1, group[j].AuxD2);
}

}  // namespace

void setDefaults2D(std::vector<TFittObject> group, TDefaults2D& defaults, double sigma,
                   int32_t x0, int32_t y0) {
    SetDefaults2D(group, defaults, sigma, x0, y0);
}

double calcA(std::vector<pixel> pixels, double x0, double y0, double sigma, double X, double Y) {
    return CalcA(pixels, x0, y0, sigma, X, Y);
}

namespace {

// Amplitude that minimises the sum of (value - A g)^2 for a fixed place and width, which is sum(v
// g) / sum(g g). Values 20 and 10 with g of 0.2 and 0.1 give 5 / 0.05 = 100. No background is
// taken off the values.
double CalcA(const std::vector<pixel>& pixels, double x0, double y0, double sigma, double X,
             double Y) {
    const double twoS2 = 2 * sigma * sigma;
    const double norm = kPi * twoS2;
    double svg = 0, sgg = 0;
    for (const auto& p : pixels) {
        const double dx = p.x - x0 - X;
        const double dy = p.y - y0 - Y;
        const double g = std::exp(-(dx * dx + dy * dy) / twoS2) / norm;
        svg += p.A * g;
        sgg += g * g;
    }
    return svg / sgg;
}

void MakeBounds(alglib::real_1d_array& lower, alglib::real_1d_array& upper,
                const alglib::real_1d_array& start, const std::vector<TFittObject>& group,
                const TBND& bounds, const TuseParamInGauss& use) {
    // Copying the start gives both vectors the right length; the free slots are then overwritten
    // with their real limits.
    lower = start;
    upper = start;
    if (use.fitBkg && start.length() > 0) {
        lower[0] = bounds.Bmin;
        upper[0] = bounds.Bmax;
    }
    for (size_t j = 0; j < group.size(); ++j) {
        const auto jj = static_cast<int32_t>(j);
        const double asegm = group[j].Asegm;
        if (use.fitA) {
            // Amplitude limits are multiples of the object's own segment flux, so bright and faint
            // objects in one group each get a range of fitting size.
            SetAt(lower, jj, use, use.idxA, bounds.kAmin * asegm);
            SetAt(upper, jj, use, use.idxA, bounds.kAmax * asegm);
        }
        if (use.fitSig) {
            SetAt(lower, jj, use, use.idxSig, bounds.SigMin);
            SetAt(upper, jj, use, use.idxSig, bounds.SigMax);
        }
        // Positions may move dXYmax either way from their start, not from the peak: a start of
        // 10.4 with dXYmax = 1.5 allows 8.9 to 11.9. The limits need start[i], so the index is
        // worked out here, with the same range checks as in SetAt.
        for (const int32_t offset : {use.fitX ? use.idxX : -1, use.fitY ? use.idxY : -1}) {
            if (offset < 0) continue;
            const alglib::ae_int_t i = GetIndVectorX(jj, use.nPar, offset);
            if (i < 0 || i >= start.length()) continue;
            lower[i] = start[i] - bounds.dXYmax;
            upper[i] = start[i] + bounds.dXYmax;
        }
    }
}

}  // namespace

void pMake_BND_LU(alglib::real_1d_array& lower, alglib::real_1d_array& upper,
                  alglib::real_1d_array start, std::vector<TFittObject> group, const TBND& bounds,
                  const TuseParamInGauss& use) {
    MakeBounds(lower, upper, start, group, bounds, use);
}

namespace {

// Pixel value less the model: the background plus every spot's share at the pixel,
// spotValue(s, px, py) giving that share at window coordinates (px, py).
template <class SpotValue>
void Residuals(const alglib::real_1d_array& x, alglib::real_1d_array& fi, void* ptr,
               SpotValue spotValue) {
    const auto& d = *static_cast<const TVoidFittingShort*>(ptr);
    const std::vector<Spot>* spots = nullptr;
    const double B = Spots(x, d, spots);
    for (size_t k = 0; k < d.Pixels.size(); ++k) {
        const pixel& p = d.Pixels[k];
        // Spot positions are in window coordinates, so the pixel has to be moved to the same
        // origin before the two are compared.
        const double px = p.x - d.WindowX;
        const double py = p.y - d.WindowY;
        double M = B;
        for (const auto& s : *spots) M += spotValue(s, px, py);
        fi[static_cast<alglib::ae_int_t>(k)] = p.A - M;
    }
}

}  // namespace

namespace {

// The exponentials of spot j at every pixel, many at a time (each the one std::exp gives),
// and the pixels' window coordinates.
struct SpotColumns {
    // Working columns with one entry per pixel. M adds up over the spots, while e and the
    // derivative columns are overwritten for each spot. Places has to run before Exponentials,
    // which takes the pixel count from px.
    std::vector<double> px, py, e, M, dA, dS, dX, dY;

    void Places(const TVoidFittingShort& d) {
        const size_t n = d.Pixels.size();
        px.resize(n);
        py.resize(n);
        for (size_t k = 0; k < n; ++k) {
            px[k] = d.Pixels[k].x - d.WindowX;
            py[k] = d.Pixels[k].y - d.WindowY;
        }
    }
    void Exponentials(const Spot& s) {
        const size_t n = px.size();
        e.resize(n);
        for (size_t k = 0; k < n; ++k) {
            const double dx = px[k] - s.X;
            const double dy = py[k] - s.Y;
            e[k] = -(dx * dx + dy * dy) / s.twoS2;
        }
        // Works in place: e holds the exponents going in and the exponentials coming out.
        vastrelMath::vecmath::Exp(e.data(), e.data(), n);
    }
};

// Kept per thread so that the many callbacks of a fit reuse the memory rather than allocating it
// each time.
SpotColumns& ThreadSpotColumns() {
    thread_local SpotColumns columns;
    return columns;
}

}  // namespace

// Fills fi with pixel value less model. If this fit is the marked one, it also stores the point
// and the exponentials for jac_2Dgauss.
void fvec_2Dgauss(const alglib::real_1d_array& x, alglib::real_1d_array& fi, void* ptr) {
    const auto& d = *static_cast<const TVoidFittingShort*>(ptr);
    const std::vector<Spot>* spots = nullptr;
    const double B = Spots(x, d, spots);
    LastResiduals& last = ThreadLastResiduals();
    const bool keep = last.fit == ptr;
    const size_t n = d.Pixels.size(), count = spots->size();
    if (keep) {
        // Marked invalid while the store is rewritten and valid again at the very end, so an
        // exception in between cannot leave a half-filled store in use.
        last.valid = false;
        last.x.assign(x.getcontent(), x.getcontent() + x.length());
        last.e.resize(n * count);
    }
    SpotColumns& c = ThreadSpotColumns();
    c.Places(d);
    // Each pixel's spots added in their order.
    c.M.assign(n, B);
    for (size_t j = 0; j < count; ++j) {
        const Spot& s = (*spots)[j];
        c.Exponentials(s);
        for (size_t k = 0; k < n; ++k) {
            if (keep) last.e[k * count + j] = c.e[k];
            c.M[k] += s.peak * c.e[k];
        }
    }
    for (size_t k = 0; k < n; ++k) fi[static_cast<alglib::ae_int_t>(k)] = d.Pixels[k].A - c.M[k];
    last.valid = keep;
}

// Uses the mean of the Gaussian over the pixel's unit square rather than its value at the centre,
// which matters for spots about as narrow as a pixel. The 2D integral splits into the product of
// two 1D ones because the spot has one width and no tilt.
void fvec_2Dgauss_underPix(const alglib::real_1d_array& x, alglib::real_1d_array& fi, void* ptr) {
    Residuals(x, fi, ptr, [](const Spot& s, double px, double py) {
        // The pixel's share of a normal distribution of width s in each direction.
        return s.A * VERm(px - 0.5, px + 0.5, s.X, s.s, epsilon_verm) *
               VERm(py - 0.5, py + 0.5, s.Y, s.s, epsilon_verm);
    });
}

// Fills the residuals and their derivatives. These are derivatives of pixel less model, so each
// has the opposite sign to the model's own. Slots follow the layout of x.
void jac_2Dgauss(const alglib::real_1d_array& x, alglib::real_1d_array& fi,
                 alglib::real_2d_array& jac, void* ptr) {
    const auto& d = *static_cast<const TVoidFittingShort*>(ptr);
    const TuseParamInGauss& use = d.Use;
    const std::vector<Spot>* spots = nullptr;
    const double B = Spots(x, d, spots);
    const LastResiduals& last = ThreadLastResiduals();
    // The stored exponentials are used when they belong to this fit, are complete and were taken
    // at exactly this x. Otherwise they are computed again, with the same result.
    const double* known =
        last.fit == ptr && last.valid && SamePoint(last.x, x) ? last.e.data() : nullptr;
    const size_t n = d.Pixels.size(), count = spots->size();
    // The rows of the Jacobian, taken once: ALGLIB's row operator is not inlined.
    double* const* rows = jac.c_ptr()->ptr.pp_double;
    SpotColumns& c = ThreadSpotColumns();
    c.Places(d);
    c.M.assign(n, B);
    // The residual falls by 1 for each unit of background, at every pixel. The background is in
    // column 0 whenever it is fitted.
    if (use.fitBkg)
        for (size_t k = 0; k < n; ++k) rows[k][0] = -1;
    c.dA.resize(n);
    c.dS.resize(n);
    c.dX.resize(n);
    c.dY.resize(n);
    for (size_t j = 0; j < count; ++j) {
        const Spot& s = (*spots)[j];
        if (known) {
            c.e.resize(n);
            for (size_t k = 0; k < n; ++k) c.e[k] = known[k * count + j];
        } else {
            c.Exponentials(s);
        }
        // The derivatives as columns (many pixels at a time), then into the rows.
        for (size_t k = 0; k < n; ++k) {
            const double e = c.e[k];
            const double dx = c.px[k] - s.X;
            const double dy = c.py[k] - s.Y;
            const double r2 = dx * dx + dy * dy;
            c.M[k] += s.peak * e;
            c.dA[k] = -e / s.norm;
            // Positive near the middle, where widening a spot of fixed volume lowers the model,
            // and negative beyond r2 = 2 s^2, where it raises it. With A = 100 and s = 1 the value
            // at the centre is 100 / pi = 31.8.
            c.dS[k] = s.A * e * (s.sigmaTerm - r2 / s.sigmaDivisor);
            c.dX[k] = s.A * (s.X - c.px[k]) * e / s.shiftDivisor;
            c.dY[k] = s.A * (s.Y - c.py[k]) * e / s.shiftDivisor;
        }
        // Same slot rule as GetIndVectorX: block start plus an offset that already includes the
        // background. A fixed parameter has index -1 and gets no column.
        const auto block = static_cast<alglib::ae_int_t>(j) * use.nPar;
        for (const auto& [index, column] : {std::pair{use.idxA, &c.dA}, std::pair{use.idxSig, &c.dS},
                                             std::pair{use.idxX, &c.dX}, std::pair{use.idxY, &c.dY}}) {
            if (index < 0) continue;
            const double* from = column->data();
            for (size_t k = 0; k < n; ++k) rows[k][block + index] = from[k];
        }
    }
    for (size_t k = 0; k < n; ++k) fi[static_cast<alglib::ae_int_t>(k)] = d.Pixels[k].A - c.M[k];
}

// Area under the standard normal curve from 0 to a, negative for negative a: fv_Vm(1) is about
// 0.3413. It sums the power series of the error function, where each term comes from the one
// before, until a term drops below eps.
double fv_Vm(double a, double eps) {
    if (std::isnan(a)) return a;
    // The area left beyond 5 is under 3e-7, so the limit value is returned in place of a long
    // alternating series.
    if (a > 5) return 0.5;
    if (a < -5) return -0.5;  // odd function; keeps the series where it converges
    const double c = a / std::sqrt(2.0);
    double t = c;
    double sum = t;
    // The series reaches eps within a few dozen terms for |a| <= 5; the cap only guards
    // against an eps that can never be met.
    for (int n = 1; std::fabs(t) >= eps && n < 400; ++n) {
        t = -t * c * c * (2.0 * n - 1) / (n * (2.0 * n + 1));
        sum += t;
    }
    return sum / std::sqrt(kPi);
}

// Probability that a normal value with centre c and width w falls between lo and hi. Both areas
// are measured from the centre, so they add when c lies inside the interval and subtract when it
// lies outside. For -0.5 to 0.5 with c = 0 and w = 1 it is 0.1915 + 0.1915 = 0.383.
double VERm(double lo, double hi, double c, double w, double eps) {
    // A zero width would divide by 0 below, so it counts as no share at all.
    if (w == 0) return 0;
    const double u = fv_Vm(std::fabs(lo - c) / w, eps);
    const double v = fv_Vm(std::fabs(hi - c) / w, eps);
    if (c <= lo) return v - u;
    if (c < hi) return u + v;
    return u - v;
}

// Sums a Gaussian with variance d, divided by e, over a square grid of whole steps around its
// centre. The grid reaches 4 s each way, cut to a whole number: s = 1.3 gives 5 steps and 11 x 11
// = 121 terms. The position arguments play no part.
double cSummaModel(double /*x*/, double /*y*/, double s, double d, double e) {
    const int h = static_cast<int>(4 * s);
    if (h < 0) return 0;
    double sum = 0;
    for (int i = -h; i <= h; ++i)
        for (int j = -h; j <= h; ++j) sum += 1 / (e * std::exp((i * i + j * j) / (2 * d)));
    return sum;
}

namespace {

// Turns the fitted vector into one result per object. Fixed parameters come through pGetDataVector
// as well, so a result is complete whichever parameters were free.
std::vector<TALM> GetResults(const std::vector<TFittObject>& group, double x0, double y0,
                             const alglib::real_1d_array& x,
                             const alglib::minlmreport& report, const TuseParamInGauss& use,
                             const TDefaults2D& defaults, double shiftLimit) {
    std::vector<TALM> out;
    out.reserve(group.size());
    for (size_t j = 0; j < group.size(); ++j) {
        const auto jj = static_cast<int32_t>(j);
        const TFittObject& o = group[j];
        const auto v = pGetDataVector(use, x, jj, defaults);
        TALM r;
        const double X = v[3] + x0;
        const double Y = v[4] + y0;
        r.X = X;
        r.Y = Y;
        // A fit gone far from its peak pixel has run off. One far from its start only is
        // kept: the start leans towards the faint pixels and can lie well off a star
        // whose segment trails noise on one side.
        const double dist = std::hypot(X - o.Peak.X, Y - o.Peak.Y);
        // With the limit at 2, a fit at (12, 11.5) for a peak at (10, 10) is 2.5 away and is
        // replaced. Just the reported position changes; background and width stay as fitted.
        if (dist > shiftLimit) {
            r.X = o.Xw;
            r.Y = o.Yw;
        }
        // An amplitude held fixed in the fit is worked out again here at the fitted place. X and Y
        // already include x0 and y0, which is why CalcA is given a zero origin.
        if (use.fitA)
            r.A = v[1];
        else
            r.A = CalcA(o.Pixels, 0, 0, v[2], X, Y);
        r.Bkg = v[0];
        r.Sig = v[2];
        // The group is fitted in one run, so its objects all carry the same iteration count and
        // end code.
        r.Iter = static_cast<int32_t>(report.iterationscount);
        r.TypeEndIter = static_cast<int32_t>(report.terminationtype);
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

// Entry point for callers outside. The start vector is accepted but not used; the shift is
// measured from each object's peak pixel.
std::vector<TALM> pGetResALM(std::vector<TFittObject> group, double x0, double y0,
                             alglib::real_1d_array x, alglib::real_1d_array /*start*/,
                             alglib::minlmreport report, TuseParamInGauss use,
                             TDefaults2D defaults, double shiftLimit) {
    return GetResults(group, x0, y0, x, report, use, defaults, shiftLimit);
}

}  // namespace FittingNeighbours
