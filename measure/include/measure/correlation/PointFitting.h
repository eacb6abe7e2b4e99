#pragma once
// Point objects of a frame: every point contour becomes a group of one fitting object,
// its background plate is estimated in a square strobe around it and subtracted, and
// the object gets a failure result, a plateau result (saturated peak) or the Gaussian
// fit. The result goes into the caller's result list at the contour's KonturIndex.
//
// Each thread has its own strobe buffer (plate_mas), so the contours of a frame are
// fitted on several threads at once.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "measure/correlation/FitCriteria.h"
#include "measure/correlation/FitDebugFiles.h"
#include "measure/correlation/RunFiles.h"
#include "measure/correlation/StrobePlate.h"
#include "vastrel/records/FitResult.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/text/Enums.h"

namespace FittingNeighbours {

// The background plate under an object: its estimator (a TTypeCalcUnderGroundBlob value;
// undetermined takes the plane fit), whether pixels at or below it are dropped rather than
// set to 0, and the side of the square it is estimated in: the larger of minimumSide and
// sideFactor times each side of the objects' box (pixels).
struct TBackgroundOptions {
    int32_t method = ugAverage;
    bool positiveOnly = false;
    int32_t minimumSide = 31;
    double sideFactor = 2.0;

    bool IsValid(std::string* why) const;
    bool operator==(const TBackgroundOptions&) const = default;
};

// Anomalous pixels, left out of a refit: the rounds, the per cent of the pixels a round may
// drop, the fewest pixels kept, and the residual in noise sigmas that marks one.
struct TAnomalousPixelOptions {
    int32_t rounds = 1;
    int32_t percent = 20;
    int32_t minimumPixels = 10;
    double sigmas = 10.0;

    bool IsValid(std::string* why) const;
    bool operator==(const TAnomalousPixelOptions&) const = default;
};

struct TPointFitOptions {
    TBackgroundOptions background;
    TAnomalousPixelOptions anomalous;
    // The Gaussian fit: its model (a TModelFitting value; undetermined fits nothing),
    // whether the amplitude is fitted while the width is held, the optimiser's function,
    // gradient and step tolerances (ALGLIB 3.19 heeds the step alone), its iteration limit
    // (0: none), and the scales of the amplitude (ADU), the position and the width (pixels).
    int32_t model = mdPixel;
    bool fitAmplitude = true;
    double functionTolerance = 0.0001;
    double gradientTolerance = 1e-7;
    double stepTolerance = 0.001;
    int32_t iterationLimit = 30;
    double amplitudeScale = 100.0;
    double positionScale = 1.0;
    double widthScale = 1.0;
    // Side, in pixels, of the square whose sum is each result's strobe brightness.
    int32_t strobeSide = 5;

    // False, with the field (the sub-record's fields as background.method and so on), its
    // value and the rule broken in *why, for a value the fits cannot run with.
    bool IsValid(std::string* why) const;
    bool operator==(const TPointFitOptions&) const = default;
};

// What a pass of point fits did, from the results it wrote.
struct TPointFitSummary {
    enum class State { NotRun, Fitted };
    State state = State::NotRun;
    std::string message = "not run";
    int32_t objects = 0;          // point contours taken
    int32_t failed = 0;           // results with a failure code (no plate, no pixels, ...)
    int32_t saturated = 0;        // fitted as a saturated plateau
    int32_t converged = 0;        // the optimiser met a tolerance
    int32_t iterationLimit = 0;   // stopped at the iteration limit
    int64_t iterations = 0;       // over all fits

    bool Fitted() const { return state == State::Fitted; }
};

inline constexpr int kPlateSide = 400;
// The calling thread's strobe buffer [row][column]; its corner is the strobe origin of
// the thread's last background step.
double (*plate_mas())[kPlateSide];
extern const std::string Slash;

// Fits every contour that is not flagged and has no links (streak contours have links).
// mask: true leaves a pixel out of the background; a mask smaller than the frame leaves
// the rest in. sigma <= 0 fits the width too. Log lines go to files.log. Options that are
// not valid throw VastrelException with code 5 before any fit.
void MakeFittingNeighbours_corr(const TPointFitOptions& options, const vastrelMath::TRunFiles& files,
                                const std::vector<TObjKontur>& contours, const Matrix2D<double>& frame,
                                const Matrix2D<bool>& mask, double noise, double background, double sigma,
                                std::vector<VihodExt>& results, TPointFitSummary* summary = nullptr);

// One group. With debug, and a group inside the developers' test box, the pixel list and
// fit data go to "<index padded to six digits>/" in the working directory.
void fittPointObject(const TPointFitOptions& options, const TObjKontur& contour,
                     std::vector<TFittObject>& group, const Matrix2D<double>& frame,
                     const Matrix2D<bool>& mask, double noise, double background, double sigma,
                     int32_t index, bool debug, std::vector<VihodExt>& results);

// The fitting object of contour index, numbered index; empty for an index outside the list.
std::vector<TFittObject> pGetGroup(const std::vector<TObjKontur>& contours, int32_t index);

// The square extractBackground reads around a group of bounds `strobe`: its side before
// the plate buffer's limit, and its corner (x0, y0), the origin of the plate's slopes.
int64_t PlateSquare(const ObjStrob& strobe, const TBackgroundOptions& options, int32_t& x0, int32_t& y0);

// Fills plate_mas around the group, estimates the plate by method (a PadCalculation
// value), subtracts it from the group's pixels and returns it; Fail when unusable.
PlateCalc::plate extractBackground(std::vector<TFittObject>& group, const TBackgroundOptions& options,
                                   int32_t method, bool positiveOnly, double noise,
                                   double background, const Matrix2D<double>& frame,
                                   const Matrix2D<bool>& mask, ObjStrob& strobe);

// Subtracts the plate (strobe origin x0, y0) from every object's pixels; values at or
// below it become 0 (or are dropped with positiveOnly) and mark the object.
std::vector<TFittObject> ExtractPlate_multi(PlateCalc::plate& plate, bool positiveOnly,
                                            std::vector<TFittObject>& group, int32_t x0,
                                            int32_t y0);

// An object without pixels, or whose values are all equal.
bool checkplato(const std::vector<TFittObject>& group);
// The developers' test box of peaks (columns 1028..1062, rows 600..638).
bool checGlobularCluster(const std::vector<TFittObject>& group);
// Weighted centre, amplitude max(1, Asegm), quality -1.
std::vector<TALM> GetFailBlobbyPlate(const std::vector<TFittObject>& group);
// Position of a saturated plateau from its widest row and column.
std::vector<TALM> PlatoFitt(const std::vector<TFittObject>& group);
// Indexes of the pixels in the fullest row (first from the top) / column (first from the
// left).
std::vector<int32_t> cXWide(const TFittObject& object);
std::vector<int32_t> cYWide(const TFittObject& object);

// The Gaussian fit of a background-free group; false (results untouched) without pixels.
bool alm_Gauss2D_Iterations(const TAnomalousPixelOptions& anomalous, std::vector<TFittObject>& group,
                            double noise, double background, ObjStrob& strobe, int32_t modelType,
                            bool fitBkg, bool fitSigma, bool useAALM, double epsf, double epsg,
                            double epsx, int32_t maxIter, double scaleA, double scaleXY,
                            double scaleS, int32_t index, bool debug, double sigma,
                            const std::string& folder, std::ofstream& pixelListStream,
                            std::ofstream& fitDataStream, std::vector<TALM>& results);

// All objects' pixels, bad = the object's index; with two or more objects sorted by x, y,
// value and without repeats.
std::vector<pixel> GetUniqListPix(const std::vector<TFittObject>& group);

// Frame window [x0, x0 + width) x [y0, y0 + height) into a zeroed 100 x 100 buffer.
void copy_mas2(int32_t x0, int32_t y0, int32_t width, int32_t height, double (*buffer)[100],
               int32_t cols, int32_t rows, const Matrix2D<double>& frame);
// Clears the cells of the same window whose frame pixel is masked.
void BlankPix(int32_t x0, int32_t y0, int32_t width, int32_t height, double (*buffer)[kPlateSide],
              int32_t cols, int32_t rows, const Matrix2D<bool>& mask, double unused);

}  // namespace FittingNeighbours
