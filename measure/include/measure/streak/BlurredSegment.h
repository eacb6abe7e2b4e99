#pragma once
// The image of a trailed object: a straight segment of uniform brightness blurred by a
// circular Gaussian, its exact derivatives, and the bounded Levenberg-Marquardt fit of
// one or more such segments to a trail's pixels, in rounds between which pixels with
// anomalous residuals are left out.
//
// x is the column and y the row, both in frame pixels; a pixel's model value is the
// model at its centre. Per object the parameters are, in this order: A (total
// brightness, background removed), s (blur sigma), x0 and y0 (segment centre) and the
// segment vector (vx, vy) from its start to its end, of length L = sqrt(vx^2 + vy^2).
// The model does not change when (vx, vy) becomes (-vx, -vy).
//
// This header names ALGLIB types: the streak fit's own sources and tests include it;
// callers of the fit include StreakFit.h.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "measure/correlation/AnomalousPixels.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/numerics/AlglibTypes.h"
#include "vastrel/records/FitResult.h"

namespace NeosKeltranaAnalytic {

// One blurred segment.
struct SegmentParams {
    double A = 0;
    double s = 0;
    double x0 = 0;
    double y0 = 0;
    double vx = 0;
    double vy = 0;
};

// Model value at (x, y). A zero segment vector gives the limit of the model, the point
// Gaussian A / (2 pi s^2) exp(-r^2 / (2 s^2)).
double BlurredSegmentValue(const SegmentParams& p, double x, double y);
// Derivatives of the model value at (x, y) with respect to A, s, x0, y0, vx, vy.
std::array<double, 6> BlurredSegmentGradient(const SegmentParams& p, double x, double y);

// Which parameters are free, their positions within one object's block of the parameter
// vector (-1 when fixed) and the block length.
struct TuseParamInLongA {
    bool fitA = true;
    bool fitSig = false;
    bool fitX0 = true;
    bool fitY0 = true;
    bool fitV = true;  // vx and vy together
    int32_t indA = -1;
    int32_t indSig = -1;
    int32_t indX0 = -1;
    int32_t indY0 = -1;
    int32_t indVx = -1;
    int32_t indVy = -1;
    int32_t nPar = 0;
    bool operator==(const TuseParamInLongA&) const = default;
};

// Bound settings: amplitude factors of the start, sigma range, position shifts from the
// start, and the range of each component of the segment vector.
struct TBNDLongA {
    double kAmin = 0;
    double kAmax = 5;
    double SigMin = 0.5;
    double SigMax = 4;
    double dXYmin = -5;
    double dXYmax = 5;
    double Vmin = 0;
    double Vmax = 0;
    bool operator==(const TBNDLongA&) const = default;
};

// Per object one row [A0, s0, 0, 0, vx0, vy0]; fixed parameters are read from it.
using TDefaultsLong = std::vector<std::vector<double>>;

// Fit record of one object.
struct TfunkkoefBlurr {
    double rms = 0;        // over all strobe pixels, rejected ones included
    int32_t Index = 0;     // the fitting object's Number
    int32_t Id = 0;        // the fitting object's peak number
    double X = 0;          // fitted centre
    double Y = 0;
    double Peak = 0;       // A / (2 sqrt(2 pi) L s)
    double A = 0;
    double Sigma = 0;
    double Angle = 0;      // atan2(vy, vx), degrees in (-180, 180]
    double Length = 0;     // L
    int32_t Termination = 0;
    int32_t Iterations = 0;
    std::vector<pixel> Residuals;  // per strobe pixel: value - model
    std::vector<pixel> Model;      // per strobe pixel: model
    bool operator==(const TfunkkoefBlurr&) const = default;
};

// What the optimiser's callbacks see: the working pixels of the current round and how to
// read the objects' parameters. Owned by one fit; its pixels do not change while it runs.
struct TLongFitContext {
    int32_t Count = 0;
    std::vector<TXYA> Pixels;
    TuseParamInLongA Use;
    TDefaultsLong Defaults;
    // The point of the last residuals and, per pixel and object, the exponential and erf
    // sum they were made of: the optimiser asks for the Jacobian at the point it has just
    // tried and accepted, which then reuses them.
    std::vector<double> LastPoint;
    std::vector<std::array<double, 2>> LastTerms;
};

// Positions of the free parameters in the order A, s, x0, y0, (vx, vy); nPar = count.
void cIndexLongMeasurParam(TuseParamInLongA& use);
// Index in the parameter vector of position `position` of object `object`.
int32_t GetIndVectorXLong(int32_t object, int32_t count, int32_t position);
// "[0,0,...]" with objects * count zeros, the text form ALGLIB vectors are made from.
std::string MakeStrParamLong(int32_t objects, int32_t count);
// The parameters of object `object`: free ones from x, fixed ones from the table; x0 and
// y0 always from x.
SegmentParams ObjectSegment(const TuseParamInLongA& use, const alglib::real_1d_array& x,
                            int32_t object, const TDefaultsLong& defaults);

// Starting trail length of an object: its Length, at least 1 pixel, so that the segment
// vector starts off zero and its range and scale are never empty.
double StartLength(const TFittObject& object);

// One row per object: [Asegm, s0, 0, 0, vx0, vy0].
void setDefaultsLongA(const std::vector<TFittObject>& objects, TDefaultsLong& defaults, double s0,
                      double unused);
// Fills the layout's positions, and returns the starting vector with a zero scale vector
// of the same length.
alglib::real_1d_array pMakeInitParamsLongAnalytic(int32_t count,
                                                  const std::vector<TFittObject>& objects,
                                                  double s0, TuseParamInLongA& use,
                                                  alglib::real_1d_array& scale);
// Starting values of the free parameters: Asegm, s0, the weighted centre (Xw, Yw) and
// the trail vector from StartLength and Angle.
void setVectorParamLong(alglib::real_1d_array& x, const std::vector<TFittObject>& objects,
                        double s0, const TuseParamInLongA& use);
// Bounds and scales of every object's block from the starting vector.
void pMake_BNDLong_LUAnalytic(alglib::real_1d_array& lower, alglib::real_1d_array& upper,
                              const alglib::real_1d_array& start, int32_t count,
                              const TBNDLongA& bounds, const TuseParamInLongA& use,
                              alglib::real_1d_array& scale);

// Residuals value - sum of the objects' models over the context's pixels; the second also
// fills the Jacobian of the residuals (minus the model's derivatives) for the free
// parameters. ptr is the TLongFitContext.
void LongProbability_fvec_analytic(const alglib::real_1d_array& x, alglib::real_1d_array& fi,
                                   void* ptr);
void LongProbability_fvec_analytic_jac(const alglib::real_1d_array& x, alglib::real_1d_array& fi,
                                       alglib::real_2d_array& jac, void* ptr);

// Fit records of the objects from the parameter vector and the optimiser's report; each
// record's residual and model lists and RMS are those of all objects' models together
// over the strobe pixels.
std::vector<TfunkkoefBlurr> pGetResALM(const alglib::real_1d_array& x, const TuseParamInLongA& use,
                                       const TDefaultsLong& defaults,
                                       const alglib::minlmreport& report,
                                       const std::vector<TXYA>& pixels,
                                       const std::vector<TFittObject>& objects);
// Residual (value - model) and model lists over the strobe pixels for the records'
// segments (rebuilt from angle and length); returns the RMS over all of them, 0 for
// no pixels.
double calcResidual(const std::vector<TFittObject>& objects,
                    const std::vector<TfunkkoefBlurr>& records, const std::vector<TXYA>& pixels,
                    std::vector<pixel>& residuals, std::vector<pixel>& model);

// The fit in rounds. Every round runs the optimiser (iteration limit iterLimit, all
// tolerances 0) on the kept pixels from the previous round's solution, then marks as
// rejected in `pixels` each pixel whose residual lies outside mean +- k * deviation.
// The rounds go on while fewer than maxRounds have run, fewer than percent % of the
// pixels are rejected and more than minKept pixels are kept. s is fitted when fitSigma is
// set or s0 is not above 0 (then starting from 1). Returns one record per object.
// Throws VastrelException 1003 for objects without pixels or with an Asegm not above 0.
// With `quick` our optimiser damps by each step's gain (BoundedLeastSquares.h): fewer sums
// of squares a fit, but in a curved valley more steps, so at the iteration limit a fit may
// stop farther from its minimum; for a fit that later fits refine or that only decides
// whether they run.
// On our optimiser a fit also ends once the steps still to come would move no parameter
// by more than a hundredth of its standard error (BoundedLeastSquares.h's noiseTolerance),
// or, but for a quick fit, once the Gauss-Newton step, where its model is trusted, would
// lower the sum of squares by at most (0.05)^2 / 2 of its variance (decreaseTolerance).
std::vector<TfunkkoefBlurr> make_alm_neosAnomalPixel_analytic(
    std::vector<TXYA>& pixels, double unused, int32_t iterLimit,
    const std::vector<TFittObject>& objects, double s0, int32_t maxRounds, int32_t percent,
    double k, int32_t minKept, bool fitSigma, bool quick = false);

// Whether the fits above end below the noise (the default) or run on to their step
// tolerance or iteration limit. Per thread; the choice is there to compare the two.
void SetStopBelowNoise(bool stop);
// Whether, while they stop below the noise, the fits also stop on the Gauss-Newton step's
// small decrease (the default). Per thread, to compare the two.
void SetStopOnSmallDecrease(bool stop);
// Whether the model takes its erf and erfc from the quick kernel (the default; within
// 5e-15 of each value) or from the C library. Per thread, to compare the two.
void SetQuickErf(bool quick);

}  // namespace NeosKeltranaAnalytic
