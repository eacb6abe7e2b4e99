#pragma once
// Hand fitting of one mark: the window cut around the mark, its background and
// correlation frame, the detected peak that belongs to the mark, the segment grown from
// it, the choice between a point object and a trail, and the fit. Results come back in
// frame coordinates, one per segment.
//
// FullBranch is a group of functions without state; results travel in the caller's
// lists. Failures of the steps (a missing frame, a frame that can't be read) arrive as
// VastrelException; a segment that can't be fitted gets a result with its BlobCode.
#include <cstdint>
#include <string>
#include <vector>

#include "measure/correlation/CorrFrame.h"
#include "measure/correlation/PointFitting.h"
#include "measure/correlation/RunFiles.h"
#include "measure/detection/FittingLog.h"
#include "measure/detection/SegmentOptions.h"
#include "measure/streak/StreakFitOptions.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/fits/FitsFrame.h"
#include "vastrel/records/Blob.h"
#include "vastrel/records/FitHead.h"
#include "vastrel/records/FitResult.h"
#include "vastrel/records/RecPeak.h"
#include "vastrel/records/Task.h"

struct TPorogs;

namespace FullBranch {

struct THandFitOptions {
    // Side, in pixels, of the square window cut around the mark.
    int32_t windowSide = 100;
    // The window's background statistics, the peak search (its border, equal neighbours
    // and plateau level) and the contour around the chosen peak, as the detection takes
    // them; the correlation frame; the fits.
    vastrelMath::TSegmentOptions segments;
    vastrelMath::TCorrelationOptions correlation;
    FittingNeighbours::TPointFitOptions pointFit;
    NeosKeltranaAnalytic::TStreakFitOptions streakFit;

    // False, with the field (segments.statistics.sigma and so on for the sub-records), its
    // value and the rule broken in *why, for a value the hand fit cannot run with.
    bool IsValid(std::string* why) const;
    bool operator==(const THandFitOptions&) const = default;
};

// What the hand fit of a mark did.
struct THandFitSummary {
    enum class State { NotRun, Measured, LeavesWindow };
    State state = State::NotRun;
    std::string message = "not run";
    // The window in the frame: its corner and size, pixels.
    int32_t windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
    bool peakFound = false;  // a detected peak near the mark took its place
    int32_t segments = 0;    // grown from the peak
    vastrelMath::TCorrelationSummary correlation;
    FittingNeighbours::TPointFitSummary pointFit;
    NeosKeltranaAnalytic::TStreakFitSummary streakFit;

    bool Measured() const { return state == State::Measured; }
};

// The hand fit of the mark (x, y) (frame pixels) with its options and the run's files:
// the window read from `frame` when one is given, else from task.FRAME; the log lines to
// `logger`, the stages' lines to files.log; with files.diagnostics the fitted segments
// as the overlay files.handOverlay, naming files.frame. Code 0 whenever nothing is
// thrown, but CodeObjectLeavesWindow, with no results, when the object reaches a side of
// the window that lies inside the frame. Options that are not valid throw
// VastrelException with code 5 before the frame is read.
TFuncRes FitMark(const THandFitOptions& options, const vastrelMath::TRunFiles& files, double x, double y,
                 const TParamFittingHAND& task, FittingLogger& logger, const TFitHead& head,
                 const vastrelUtils::TOpenFitsFrame* frame, std::vector<VihodExt>& results,
                 THandFitSummary* summary = nullptr);

// Measures the mark (x, y) (frame pixels) on task.FRAME: a window of settings.HandCropSize
// around it, the peak within task.SEARCHPEAK that has the largest correlation SNR (the
// mark itself when there is none), its segment and the fit. `results` ends with one entry
// per segment, positions in frame coordinates. Unless settings.Input.DontCreateTmp, the
// fitted segments are also written as the overlay "segment.toc" in the series' temporary
// folder. Code 0 whenever nothing is thrown, but CodeObjectLeavesWindow, with no results,
// when the object reaches a side of the window that lies inside the frame (ReachesWindowEdge,
// LightRunsToWindowEdge). FitMark with the settings turned into options and files; a
// settings value they cannot run with throws VastrelException with code 142 naming it.
TFuncRes pFittingHand(const TPorogs& settings, double x, double y, const TParamFittingHAND& task,
                      FittingLogger& logger, const TFitHead& head, std::vector<VihodExt>& results);
// The same with the window read from the frame a run holds open (task.FRAME not opened).
TFuncRes pFittingHand(const TPorogs& settings, double x, double y, const TParamFittingHAND& task,
                      FittingLogger& logger, const TFitHead& head, const vastrelUtils::TOpenFitsFrame& frame,
                      std::vector<VihodExt>& results);

// The peaks within `radius` of the mark (inclusive; distances of whole pixels), in list
// order. Among them the one with the largest correlation SNR (SNNotNorm), the first on
// ties, is copied into `chosen`; a peak whose correlation SNR is not above 0 is never
// chosen, and `chosen` is left alone when none is.
std::vector<TRecPeak> GetNearestPeak(double radius, const TRecPeak& mark, const std::vector<TRecPeak>& peaks,
                                     TRecPeak& chosen);

// The segment of the peak on the window (grown on the correlation frame `corr`), the
// point-or-trail choice and the fit. sigma is the frame's star sigma; one that is not
// above 0 is fitted by both fitters. `level` is not used. Each segment's peak SNR is its
// brightness over the window's background (mean, noise). `results` ends with one entry
// per segment, in window coordinates. Code 0 whenever nothing is thrown.
TFuncRes pProcessingDiurnalFrame_Hand(const TRecPeak& peak, FittingLogger& logger, const THandFitOptions& options,
                                      const vastrelMath::TRunFiles& files, const Matrix2D<double>& window,
                                      const Matrix2D<double>& corr, double sigma, double mean, double noise,
                                      double corrNoise, double level, std::vector<VihodExt>& results,
                                      THandFitSummary* summary = nullptr);

// One blob record per result: X_bf, Y_bf the fitted position, SNRpeak and Astrob the
// peak's SNR, Exc 0, Length and Width 1; other fields of existing records are kept.
void Res_SavToPervichka(const std::vector<VihodExt>& results, std::vector<TRecLabelPervichka_File>& blobs);

// ---- the steps of pProcessingDiurnalFrame_Hand, each on one segment whose shape is known ----

// A trail when its eccentricity exceeds 0.8 and its peak stands less than 1.3 times as
// high above the mean as the window pixel that holds its brightness-weighted centre (the
// pixel whose centre is nearest): its member
// list then holds exactly one entry. Otherwise a point object, which keeps only its
// pixels within 3 pixels of its peak pixel.
void ChooseTrailOrPoint(TObjKontur& segment, const Matrix2D<double>& window, double mean);

// The sides of a window that lie inside the frame, where an object may go on beyond it.
struct TWindowSides {
    bool left = true, top = true, right = true, bottom = true;
};

// Whether the pixels of the correlation frame above `level` that are joined to (x, y)
// (side by side) reach an open side of the window: its blank border of `border` pixels.
bool ReachesWindowEdge(const Matrix2D<double>& corr, int32_t x, int32_t y, double level, uint64_t border,
                       const TWindowSides& open);

// Whether light goes on along a straight line from (x, y) to the edge of an open side
// that the window sees (inside its blank border of `border` pixels), on some line at a
// whole degree: the sum of a band of five pixels across the line, less the sky beside it,
// stays above twice its noise (from the window's background noise) over every 8 steps of
// one pixel from (x, y) to that edge, and the last 8 stand 5 times their noise above the
// sky and at least half as high as the line's median step.
bool LightRunsToWindowEdge(const Matrix2D<double>& window, double noise, int32_t x, int32_t y, uint64_t border,
                           const TWindowSides& open);

// Saturated (peak kind 1) when more than 4 of its pixels lie within 100 of its largest
// value and that value is 60000 or more.
void MarkSaturated(TObjKontur& segment);

// The sigma of the correlation kernel and the Gauss radius: the frame's star sigma, or
// 1.0 when the header gave none (a sigma not above 0 or not a number).
double KernelSigma(double starSigma);

}  // namespace FullBranch
