#pragma once
// The streak half of the fitting step of a frame crop: every contour that has a member
// list is fitted alone as a blurred segment (BlurredSegment.h) after its background
// plate is removed, and gets one fit result of kind prLong at its own index in the
// caller's result list. A contour that cannot be fitted gets a failure result instead.
// Contours without members that detection takes for short trails are fitted the same way
// (FitLoneTrails) and kept where the fit measures a trail.
#include <cstdint>
#include <vector>

#include "measure/correlation/AnomalousPixels.h"
#include "measure/correlation/RunFiles.h"
#include "measure/streak/StreakFitOptions.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"

namespace NeosKeltranaAnalytic {

struct TfunkkoefBlurr;

// Fits every contour whose member list (Numbers) is not empty; the result of contour k
// goes to results[k], and entries of other contours are left alone. The contour's
// State is its BlobCode: a non-zero one gives a failure result with that code, and so
// does a contour without pixels (code ok) or one whose background plate fails (pltEr).
// sigma is the blur of the segments, kept fixed; one not above 0 is fitted. Logs
// "Start fitting_neos_corr" and "End fitting_neos_corr" to files.log. Options that are not
// valid throw VastrelException with code 5 before any fit; errors of the optimiser leave
// at once, without the end line.
void fitting_neos_corr(const TStreakFitOptions& options, const vastrelMath::TRunFiles& files,
                       const std::vector<TObjKontur>& contours, const Matrix2D<double>& frame,
                       const Matrix2D<bool>& mask, double noise, double background, double sigma,
                       std::vector<VihodExt>& results, TStreakFitSummary* summary = nullptr);
// The same on up to `threads` threads (the one above takes the processors that are free):
// the results are those of one thread, which fits the contours in order, each seeing the
// pieces the ones before it joined.
void fitting_neos_corr(const TStreakFitOptions& options, const vastrelMath::TRunFiles& files,
                       const std::vector<TObjKontur>& contours, const Matrix2D<double>& frame,
                       const Matrix2D<bool>& mask, double noise, double background, double sigma,
                       std::vector<VihodExt>& results, int threads, TStreakFitSummary* summary = nullptr);

// A short trail whose contour did not fall apart is a contour without members. Each of
// `candidates` (contours without members whose light lies along a line) is fitted as a
// streak on its own, seeing no other's joins; where the fit measures a trail (a result
// "ok" or a part of a stroke, at least kTrailLengthSigmas blur sigmas long) the result
// goes to results[k], as a part of a stroke where it gives the segment of a streak
// measured already. Returns the contours so measured, in the order given; the others'
// entries are left alone for the point fits. The summary counts those measured. Options
// that are not valid throw VastrelException with code 5.
// Two stars in one contour (at most about three sigmas apart) fit up to six sigmas.
constexpr double kTrailLengthSigmas = 6.5;
// A faint piece too short for a line of its own may come with the line along which the
// rest of its trail lies (centre, angle in degrees, length in pixels; `starts[i]` for
// `candidates[i]`, none where shorter or of no length): its fit starts along that line,
// on the frame's band about it as well as the contour's pixels.
struct TLineStart {
    double x = 0, y = 0, angle = 0, length = 0;
};
std::vector<size_t> FitLoneTrails(const TStreakFitOptions& options, const std::vector<TObjKontur>& contours,
                                  const std::vector<size_t>& candidates, const Matrix2D<double>& frame,
                                  const Matrix2D<bool>& mask, double noise, double background, double sigma,
                                  std::vector<VihodExt>& results, TStreakFitSummary* summary = nullptr,
                                  const std::vector<TLineStart>& starts = {});
// The same on up to `threads` threads (the one above takes the processors that are free
// when there are two candidates or more): the results are those of one thread.
std::vector<size_t> FitLoneTrails(const TStreakFitOptions& options, const std::vector<TObjKontur>& contours,
                                  const std::vector<size_t>& candidates, const Matrix2D<double>& frame,
                                  const Matrix2D<bool>& mask, double noise, double background, double sigma,
                                  std::vector<VihodExt>& results, TStreakFitSummary* summary,
                                  const std::vector<TLineStart>& starts, int threads);

// Result of a fit: the object's head, the fitted centre, brightness, sigma, angle and
// length, the optimiser's report, the object's pixels, and the derived values.
VihodExt TfunkkoefBlurr_To_VihodExt(const TfunkkoefBlurr& record, const TFittObject& object,
                                    int32_t strobeSize, double background, double noise,
                                    BlobCode code);
// Failure result: the object's head at its whole-pixel peak, kind prLong, the code.
VihodExt SetFailNeos(const TFittObject& object, int32_t strobeSize, double background,
                     double noise, BlobCode code);
// Every object's pixels in list order, each tagged with its object's position.
std::vector<TXYA> GetStrobPixels(const std::vector<TFittObject>& objects);
// The fit of the given objects together, with those rounds of anomalous pixels.
std::vector<TfunkkoefBlurr> pIterations_alm_neos_analytic(const FittingNeighbours::TAnomalousPixelOptions& anomalous,
                                                          const std::vector<TFittObject>& objects, double unused,
                                                          int32_t iterLimit, double sigma, bool fitSigma);

// -1, 1 or 0 as a is smaller than, larger than or equal to b.
int compare(double a, double b);
// Raises width and height to the largest (xmax - xmin + 1) and (ymax - ymin + 1) of the
// contours' Strob rectangles.
void searchMaxSize(const std::vector<const TObjKontur*>& contours, int32_t& width,
                   int32_t& height);
// Box of a pixel list, started from the first pixel; an empty list leaves the outputs.
void SearchMinMax(const std::vector<pixel>& pixels, int32_t& xmin, int32_t& ymin, int32_t& xmax,
                  int32_t& ymax);

}  // namespace NeosKeltranaAnalytic
