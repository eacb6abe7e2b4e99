#pragma once
// Automatic processing of a whole frame, for the outside processing modules: the frame
// is cut into overlapping rectangles; on each the background and the typical star image
// are estimated (pre-fitting), every object is found (FrameSegments.h) and fitted as a
// point object or a streak, and the results are brought into frame coordinates and
// merged into one list without duplicates. A large rectangle goes in overlapping strips
// of whole rows that share its background and star image, so that the memory held
// follows the frame's width (docs/processing-modules.md). At the end come the binary result file
// (files.results), the segment pixel file (files.pixelObjects), the frame's statistics in
// its FITS header (SIGMBLOB, FWHMBLOB, MEAN-ADU, RMS-ADU and the rest, from the first
// rectangle) and, with files.diagnostics, debug overlays and correlation frames in
// files.debugFolder.
//
// FullBranch is a group of functions without state; results travel in the caller's
// lists. Failures of the reading and writing steps, and a rectangle with fewer than 5
// segments (code 1003), arrive as VastrelException.
#include <cstdint>
#include <string>
#include <vector>

#include "measure/astrometry/FrameRanges.h"
#include "measure/correlation/CorrFrame.h"
#include "measure/correlation/ObjStrob.h"
#include "measure/correlation/PointFitting.h"
#include "measure/correlation/RunFiles.h"
#include "measure/detection/FittingLog.h"
#include "measure/detection/SegmentOptions.h"
#include "measure/streak/StreakFitOptions.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitHead.h"
#include "vastrel/records/FitResult.h"
#include "vastrel/records/Neighbours.h"

struct TPorogs;

namespace FullBranch {

struct TFrameProcessingOptions {
    // The rectangles the frame is processed in: their width and height and how far each
    // reaches into its neighbours, pixels.
    int32_t tileWidth = 8000;
    int32_t tileHeight = 8000;
    int32_t tileOverlap = 70;
    // The detection (its background statistics are the rectangles' too, its rectangles
    // of frame pixels are moved into each rectangle's own), the correlation frame, the
    // point fits (the pre-fitting's and the main pass's) and the streak fits.
    vastrelMath::TSegmentOptions segments;
    vastrelMath::TCorrelationOptions correlation;
    FittingNeighbours::TPointFitOptions pointFit;
    NeosKeltranaAnalytic::TStreakFitOptions streakFit;

    // False, with the field (segments.statistics.sigma and so on for the sub-records), its
    // value and the rule broken in *why, for a value the processing cannot run with.
    bool IsValid(std::string* why) const;
    bool operator==(const TFrameProcessingOptions&) const = default;
};

// What the automatic processing of a frame did, over all its rectangles.
struct TFrameProcessingSummary {
    enum class State { NotRun, Processed };
    State state = State::NotRun;
    std::string message = "not run";
    int32_t rectangles = 0;
    int64_t results = 0;                       // written to the result file
    FittingNeighbours::TPointFitSummary preFit;  // the pre-fitting's point fits
    vastrelMath::TSegmentSummary segments;      // the main pass's detection
    FittingNeighbours::TPointFitSummary pointFit;
    NeosKeltranaAnalytic::TStreakFitSummary streakFit;

    bool Processed() const { return state == State::Processed; }
};

// The whole frame files.frame with its options: each rectangle of setParamSegmentation is
// read whole, its last row and column included; the results go to files.results, the
// segment pixels to files.pixelObjects, the first rectangle's statistics into the frame's
// header; the log lines to `logger`, the stages' lines to files.log; with
// files.diagnostics the overlays and correlation frames into files.debugFolder. Code 0
// whenever nothing is thrown; options that are not valid throw VastrelException with code
// 5, a frame that is missing or can't be read throws (1, or 950), as do a result or pixel
// file (7) and a header (951) that can't be written.
TFuncRes ProcessFrame(const TFrameProcessingOptions& options, const vastrelMath::TRunFiles& files,
                      FittingLogger& logger, TFrameProcessingSummary* summary = nullptr);

// ProcessFrame with the settings turned into options and files (settings.Input.FitPath
// and the rest); a settings value they cannot run with throws VastrelException with code
// 142 naming it. `unused` is not read.
TFuncRes Execute(FittingLogger& logger, const TPorogs& settings, const std::vector<pixel>& unused);

// Background (mean, noise) and typical star of one rectangle into `record`. The image
// gets the mean in the user's rectangles and below mean - 5 noise. Fewer than 5 segments
// throw VastrelException 1003. *summary, when given, adds the point fits.
void preFittingDiurnal_corr(const TFrameProcessingOptions& options, const vastrelMath::TRunFiles& files,
                            Matrix2D<double>& image, FittingLogger& logger, THeadBlob& record,
                            TFrameProcessingSummary* summary = nullptr);

// The star statistics of the pre-fitting from its well-fitted point objects: with more
// than 49, those of the histogram pick (pcHISTO_Sig); with fewer, or when the pick is
// empty (every sigma equal), the plain averages of FWHM::calcFHWA and
// FWHM::calcObjectParams over all of them.
struct TPreFitStatistics {
    double Fwhm = 0;
    double FwhmSko = 0;
    double Eccentricity = 0;
    double Width = 0;
    double Length = 0;
    double RmsFit = 0;
    double RmsFitSko = 0;
    double Sigma = 0;
    bool FromHistogram = false;     // the histogram pick gave the values
    std::vector<VihodExt> Used;     // the picked results (histogram branch only)
};
TPreFitStatistics PreFitStatistics(const std::string& logPath, std::vector<VihodExt> selection,
                                   const Matrix2D<double>& image, double mean);

// Every object of one rectangle, fitted; `segments` and `results` are replaced (entry i of
// results belongs to segment i), positions in rectangle coordinates. The working mean and
// noise of `record` are read and, with MEAN-ADU, RMS-ADU and SIGMBLOB, updated. sigma is
// the star sigma. The outline pixels of the segments and the pixels and residuals of the
// results are released at the end. Code 0 whenever nothing is thrown. *summary, when
// given, adds the detection and the fits. With `own` (rectangle pixels, inclusive), a lone
// segment whose peak lies outside it is not fitted: its result holds only that peak, for
// the caller to drop it. With `cut`, the image comes with the low cut of record's mean and
// noise made already (read so, or left so by preFittingDiurnal_corr), which is then not
// made again.
TFuncRes pProcessingDiurnalFrameCorr_auto(FittingLogger& logger, const TFrameProcessingOptions& options,
                                          const vastrelMath::TRunFiles& files, Matrix2D<double>& image,
                                          const TFitHead& head, std::vector<TObjKontur>& segments,
                                          std::vector<VihodExt>& results, const double& sigma, THeadBlob& record,
                                          TFrameProcessingSummary* summary = nullptr,
                                          const ObjStrob* own = nullptr, bool cut = false);

// The strips a rectangle of width x height pixels is searched in, as ProcessFrame does a
// rectangle of that size (one strip when it is too short for two): each strip's pixels and
// the part of them whose objects it answers for, both with inclusive bounds. The answered
// parts tile the rectangle.
struct TFrameStrip {
    ObjStrob area;
    ObjStrob own;
};
std::vector<TFrameStrip> FrameStrips(int32_t width, int32_t height);

// Merges one rectangle's results and segments (frame coordinates) into the frame's lists:
// the first rectangle's as they are, later ones through addBlobList2 with a grid of
// min(max(width, height) / 5, 500) cells per side.
void deletedoubleblobs(int32_t width, int32_t height, const std::vector<VihodExt>& results,
                       const std::vector<TObjKontur>& segments, std::vector<VihodFullBranch_file>& allResults,
                       std::vector<TObjKontur>& allSegments);

// Drops the results whose peak pixel equals that of a collected result in the 3 x 3 grid
// cells around them (a position that is not a number is kept), then appends the rest:
// members of a combined segment come right after it, carrying its position in the frame's
// list as id_stroke, and are not appended again on their own.
void addBlobList2(const std::vector<VihodExt>& results, const std::vector<TObjKontur>& segments, const TMUK& grid,
                  std::vector<VihodFullBranch_file>& allResults, std::vector<TObjKontur>& allSegments);

// The older single pass: the same duplicate test, each kept result appended with all its
// members, members not skipped and their combined index not set.
void addBlobList(const std::vector<VihodExt>& results, const std::vector<TObjKontur>& segments, const TMUK& grid,
                 std::vector<VihodFullBranch_file>& allResults, std::vector<TObjKontur>& allSegments);

// A saturated top: the largest value is 60000 or more and more than 4 pixels lie within
// 100 of it.
bool CheckForPlato(const std::vector<pixel>& pixels);

// target(i, j) = source(trunc(i + shift), firstColumn + j) for the rows i < source rows -
// shift and the columns from firstColumn on. Rows whose source row lies outside the
// source are left alone; a target too small throws VastrelException 1401.
void ShiftFrame(const Matrix2D<double>& source, double shift, int32_t firstColumn, Matrix2D<double>& target);

}  // namespace FullBranch
