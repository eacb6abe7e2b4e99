#pragma once
// Trailed objects (streaks) of a frame fitted with a numerically differentiated blur
// model: a chain of N equal circular Gaussian spots of one sigma, spaced one sigma apart
// along a segment through the centre (X, Y) at angle Fi, the spot height being the square
// of an amplitude parameter a. Every contour with linked segments gets its background
// plate removed and is fitted for five chain lengths N; the fit of the smallest residual
// becomes its result, of kind prLong, at the contour's index in the caller's list.
//
// The flux of a fitted streak is A = N a^2 2 pi Sig^2 (frame units over the background),
// its chain length LengthPath = (N - 1) Sig. In the fit result (VihodExt) the angle,
// chain length, spot count and eccentricity are kept in FitStat2, FitStat3, FitStatN and
// FitStat1; the accessors below name them.
//
// The optimiser level (parameter vectors, bounds, the model callback) is in
// NeosKeltranaModel.h. Not re-entrant: the background step shares the point fit's strobe
// buffer, and records draw peak and matrix numbers from unlocked counters.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "measure/correlation/AnomalousPixels.h"
#include "measure/correlation/StrobePlate.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"
#include "measure/streak/StreakFitOptions.h"

namespace NeosKeltrana {

// Which parameters are fitted, and their slots in an object's block of the parameter
// vector (block order Fi, a, sigma, X, Y; -1 when not fitted).
struct TuseParamInLong {
    bool useFi = false;
    bool useA = false;
    bool useSig = false;
    bool useX = false;
    bool useY = false;
    int32_t indFi = -1;
    int32_t indA = -1;
    int32_t indSig = -1;
    int32_t indX = -1;
    int32_t indY = -1;
    int32_t nParam = 0;
    bool operator==(const TuseParamInLong&) const = default;
};

// Bounds: a between kMinA and kMaxA times its start, sigma in [minSig, maxSig], X and Y
// within [dMinXY, dMaxXY] of their start, Fi within [dMinFi, dMaxFi] of its start.
struct TBNDLong {
    double kMinA = 0;
    double kMaxA = 0;
    double minSig = 0;
    double maxSig = 0;
    double dMinXY = 0;
    double dMaxXY = 0;
    double dMinFi = 0;
    double dMaxFi = 0;
    bool operator==(const TBNDLong&) const = default;
};

// Per object one row (Fi, a, sigma, -, -): the values of the parameters not fitted.
using TDefaultsLong = std::vector<std::vector<double>>;

// What the model callback reads: the spot count, the object count, the observations of
// the current pass, the slot layout and the defaults.
struct TVoidFittingLong {
    int32_t N = 0;
    int32_t nObj = 0;
    std::vector<TXYA> Pixels;
    TuseParamInLong use;
    TDefaultsLong defaults;
};

// Result of one object of one fit.
struct TfunkkoefBlurr {
    double Residual = 0;  // RMS of the residuals over the strobe pixels
    int32_t Id = 0;       // the object's Number
    int32_t PeakId = 0;
    double X = 0;
    double Y = 0;
    double AmpParam = 0;  // a; 0 when not fitted
    double A = 0;         // flux N a^2 2 pi Sig^2, or the object's Asegm when a is not fitted
    double Sig = 0;
    double Exc = 0;
    double Fi = 0;          // degrees
    double LengthPath = 0;  // (N - 1) Sig, first to last spot
    int32_t N = 0;
    int32_t TypeEndIter = 0;
    int32_t Iterations = 0;
    std::vector<pixel> ResidualPixels;  // per strobe pixel: value - model
    std::vector<pixel> ModelPixels;     // per strobe pixel: model
    bool operator==(const TfunkkoefBlurr&) const = default;
};

// ---- Driver ----

// Fits every contour whose Numbers list is not empty; results[i] belongs to contour i
// and is replaced for those contours only (entries beyond the list's end are not
// written). A contour with a non-zero State gets the failure result with that code
// without being fitted; one without pixels, or whose pixels do not add up to a positive
// flux after the background plate, the failure result with code ok; a failed plate
// code pltEr. The blur starts from the mean piece sigma (4-pixel pieces), bounded by the
// smallest and largest; with no usable piece it stays 1 and is not fitted. With log the
// file "fittingBlurr_out.txt" in the working directory gets the contour count and each
// fitted contour's input and output blocks, and every candidate fit writes its model and
// pixel matrices there.
void fitting_neos_corr(const NeosKeltranaAnalytic::TStreakFitOptions& options, const std::vector<TObjKontur>& contours,
                       const Matrix2D<double>& frame, const Matrix2D<bool>& mask, double noise,
                       double background, bool log, std::vector<VihodExt>& results);

// The chain lengths tried for an object of Length L at sigma s: N from nHigh down to
// nLow + 1, nLow = max(2, trunc((L - 7s) / s)), nHigh = max(3, trunc((L - 2s) / s)). An
// L that is not a number counts as 0.
void CandidateRange(double length, double sigma, int32_t& nLow, int32_t& nHigh);
// Position of the candidate whose first record has the smallest Residual; the earlier
// one on equal residuals; 0 for an empty list.
size_t BestCandidate(const std::vector<std::vector<TfunkkoefBlurr>>& candidates);

// The records of the best candidate N for the objects (their background removed and
// their Asegm summed), with the input and output blocks written to out when log is set.
std::vector<TfunkkoefBlurr> pMake_alm_neos(const FittingNeighbours::TAnomalousPixelOptions& anomalous, std::ostream& out,
                                           int32_t contourIndex,
                                           std::vector<TFittObject> objects,
                                           PlateCalc::plate plate, int32_t iterLimit,
                                           double sigma0, double sigmaLow, double sigmaHigh,
                                           bool log, const std::string& folder, bool fitSigma,
                                           double angleOffset);
// One fit with N spots of the objects' pixels, with those rounds of anomalous pixels.
std::vector<TfunkkoefBlurr> pIterations_alm_neos(const FittingNeighbours::TAnomalousPixelOptions& anomalous,
                                                 int32_t contourIndex,
                                                 std::vector<TFittObject>& objects,
                                                 int32_t iterLimit, int32_t N, double sigma0,
                                                 double sigmaLow, double sigmaHigh,
                                                 bool writeFiles, const std::string& folder,
                                                 bool fitSigma, double angleOffset);

// ---- The fit ----

// Every object's pixels, object after object, each tagged with its object's position.
std::vector<TXYA> GetStrobPixels(const std::vector<TFittObject>& objects);

// The fit of the objects with N spots on the strobe pixels, in passes: each pass runs
// the optimiser (only the iteration limit stops it) from the previous solution within
// the first pass's bounds, then marks in pixels those whose residual against the whole
// model lies outside mean +- nSko deviations; the next pass fits the others. The passes
// go on while fewer than numIter have run, fewer than percent % of the pixels are marked
// and more than minCount are kept. Start: Fi = Angle + angleOffset, a =
// sqrt(Asegm / (2 N pi sigma0^2)), sigma0 (fitted within [sigmaLow, sigmaHigh] when
// fitSigma is set), (Xw, Yw). With writeFiles the model and pixel matrices of the last
// pass go to folder + "Obj_<contour>_N_<N>_Res_<residual, 1 decimal>_Model.txt" and
// "..._Pixels.txt". Returns the last pass's records, one per object. Throws
// VastrelException 1003 without pixels, for N below 1, or for an object whose start
// amplitude is not positive.
std::vector<TfunkkoefBlurr> make_alm_neosAnomalPixel(
    int32_t contourIndex, std::vector<TXYA>& pixels, int32_t iterLimit,
    const std::vector<TFittObject>& objects, int32_t N, double sigma0, double sigmaLow,
    double sigmaHigh, const std::string& folder, bool fitSigma, double angleOffset,
    bool writeFiles, int32_t numIterAP, int32_t percentAP, double nSkoAP,
    int32_t minCountPixAP);

// Start amplitude parameter of an object: sqrt(Asegm / (2 N pi sigma0^2)), so that the
// chain's flux N a^2 2 pi sigma0^2 starts at Asegm.
double StartAmplitude(double asegm, int32_t N, double sigma0);

// Sum over the N spots of exp(-((x - (c s_j + X))^2 + (y - (s s_j + Y))^2) / (2 sig^2)),
// c and s of the angle fi (degrees), s_j = j sig - (N - 1) sig / 2; 0 for N below 1.
double ChainSum(double x, double y, double X, double Y, double fi, double sig, int32_t N);

// ---- Results, logs and list utilities ----

// Residual (value - model) and model of every strobe pixel for the records' objects
// (records past the object count, and records with N below 1, add nothing); the model is
// AmpParam^2 times the chain sum. Returns the RMS of the residuals, 0 for no pixels.
double calcResidual(const std::vector<TFittObject>& objects, std::vector<TfunkkoefBlurr> records,
                    const std::vector<TXYA>& pixels, std::vector<pixel>& residualPixels,
                    std::vector<pixel>& modelPixels);

// The fit result of an object: its number, peak and segment measures, the record's
// values, its pixels, kind prLong and the derived values.
VihodExt TfunkkoefBlurr_To_VihodExt(const TfunkkoefBlurr& record, const TFittObject& object,
                                    int32_t strobeSize, double background, double noise,
                                    BlobCode code);
// The failure result: Index 0, the object's peak and segment measures, the peak pixel as
// position, kind prLong, the code.
VihodExt SetFailNeos(const TFittObject& object, int32_t strobeSize, double background,
                     double noise, BlobCode code);

// The log's input block of an object and its output block (model of the object's pixels,
// fitted values, plate).
void pInPutTo_ofstream(std::ostream& out, TFittObject object, double sigma0, double angleOffset);
void pOutPutTo_ofstream(std::ostream& out, TFittObject object, PlateCalc::plate plate,
                        TfunkkoefBlurr record);

// Matrix of the list's box (rows by y, columns by x), each pixel's value at its place, a
// later pixel overwriting an earlier one; 1 x 1 holding 0 for an empty list.
Matrix2D<double> ListToStrob(const std::vector<pixel>& pixels);
Matrix2D<double> ListToStrob(const std::vector<TXYA>& pixels);
// Box of a list, started from its first pixel; an empty list leaves the outputs alone.
void SearchMinMax(const std::vector<pixel>& pixels, int32_t& minX, int32_t& minY, int32_t& maxX,
                  int32_t& maxY);
void SearchMinMax(const std::vector<TXYA>& pixels, int32_t& minX, int32_t& minY, int32_t& maxX,
                  int32_t& maxY);
// Raises width and height to the largest box (Rect) width and height of the contours.
void searchMaxSize(const std::vector<const TObjKontur*>& contours, int32_t& width,
                   int32_t& height);
// qsort comparison of two doubles: -1, 1, or 0 (also when either is not a number).
int compare(const void* a, const void* b);

// ---- Reading a streak's fit result ----

inline double StreakAngle(const VihodExt& r) { return r.FitStat2; }
inline double StreakChainLength(const VihodExt& r) { return r.FitStat3; }
inline int32_t StreakSpots(const VihodExt& r) { return r.FitStatN; }

}  // namespace NeosKeltrana
