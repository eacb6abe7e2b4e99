#pragma once
// Joint fit of a group of point objects, each a circular two-dimensional Gaussian of its
// own flux, width and position, on the group's background-free pixels with ALGLIB's
// bounded Levenberg-Marquardt optimiser (groups of two or more with the analytic model:
// our own, JointFit.h); pixels whose residual lies far from the others are rejected
// between passes.
//
// Parameter vector: an optional common background at index 0, then one block of nPar
// values per object in the order amplitude, sigma, X, Y (only the free ones). Pixel
// coordinates are frame pixels; a pixel's bad field is its object tag within the group
// and, during the passes, its rejection mark.
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "measure/correlation/FitCriteria.h"
#include "vastrel/numerics/AlglibTypes.h"
#include "vastrel/records/FitResult.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/Neighbours.h"

// Bounds of the Gaussian fit.
struct TBND {
    double kAmin = 0.5;   // lower amplitude bound, times the object's Asegm
    double kAmax = 5.0;   // upper amplitude bound, times Asegm
    double SigMin = 0.5;  // pixels
    double SigMax = 24.0;
    double dXYmin = -3.0;  // the position box is taken symmetric from dXYmax
    double dXYmax = 3.0;   // half-width of the position box around the start
    double Bmin = 0.0;     // common background
    double Bmax = 0.0;     // 8 x noise in the fit
    bool operator==(const TBND&) const = default;
};

// One row of five values per object (background, amplitude, sigma, 0, 0) for the
// parameters that are not free.
using TDefaults2D = std::vector<std::vector<double>>;

namespace FittingNeighbours {

// Series precision of the pixel-integrated model.
inline constexpr double epsilon_verm = 1e-6;

// The fit of a group, one TALM per object in group order. pixels is the group's pixel
// list (GetUniqListPix); its rejection marks are set by the passes. modelType 0 "Pixel"
// (analytic Jacobian), 1 "SubPixel" (pixel-integrated), 2 "PixelNumeric"; any other
// value returns the start values. residuals receives the last pass's residuals. With
// debug the pixel lists and the parameter vectors go to the two streams (when open).
// A pixel list whose values do not add up to a positive flux is not fitted: each object
// gets the failure result (amplitude max(1, Asegm), qualities -1) at its peak pixel, and
// residuals is left empty. Optimiser states are kept per thread for the next fits of the
// same shape; like the rest of the fitting code this is not for concurrent use.
std::vector<TALM> alm_Gauss2DAnomalPixel(std::vector<pixel>& pixels, std::vector<TFittObject> group,
                                         double noise, const ObjStrob& strobe, int32_t modelType,
                                         double sigma, bool fitBkg, bool fitSigma, bool useAALM,
                                         double epsf, double epsg, double epsx, int32_t maxIter,
                                         double scaleA, double scaleXY, double scaleS,
                                         const std::string& folder, int32_t index,
                                         std::vector<double>& residuals, bool debug,
                                         int32_t numIterAP, int32_t percentAP, double nSkoAP,
                                         int32_t minCountPixAP, std::ofstream& pixelListStream,
                                         std::ofstream& fitDataStream);

// Assigns the offsets of the free parameters (amplitude, sigma, X, Y; the first at 1
// with a common background, else 0) and nPar; returns the last offset assigned.
int32_t cCircleMeasurParam(TuseParamInGauss& use);
int32_t GetIndVectorX(int32_t object, int32_t blockLength, int32_t offset);
// (B, A, sigma, X, Y) of one object: free values from x, the others from the defaults;
// -1 where neither has one.
std::array<double, 5> pGetDataVector(const TuseParamInGauss& use, const alglib::real_1d_array& x,
                                     int32_t object, const TDefaults2D& defaults);
// "[0,0,...]" with one zero per parameter ("[0," first with the common flag).
std::string MakeStrParam(int32_t objects, int32_t blockLength, bool common);
alglib::real_1d_array pMakeInitParams(int32_t objects, double backgroundStart, double sigmaStart,
                                      TuseParamInGauss& use, std::vector<TFittObject> group,
                                      alglib::real_1d_array& scale, double scaleA,
                                      double scaleXY, double scaleS, int32_t x0, int32_t y0);
void setVectorParam(alglib::real_1d_array& x, std::vector<TFittObject> group, double sigmaStart,
                    double x0, double y0, const TuseParamInGauss& use);
void setVectorParamScale(alglib::real_1d_array& scale, std::vector<TFittObject> group,
                         double scaleA, double scaleXY, double scaleS,
                         const TuseParamInGauss& use);
// Start positions into each object's AuxD1 (X) and AuxD2 (Y).
void cStartPointsForNeigh(const std::vector<pixel>& pixels, int32_t x0, int32_t y0,
                          std::vector<TFittObject>& group);
// The point of the circle of radius r around the peak, on the line from the centroid
// through the peak, farther from the centroid.
std::pair<double, double> calcstartpoint(const TFittObject& object, int32_t x0, int32_t y0,
                                         double cx, double cy, double px, double py, double r);
void setDefaults2D(std::vector<TFittObject> group, TDefaults2D& defaults, double sigma,
                   int32_t x0, int32_t y0);
// Least-squares flux of a unit Gaussian of the given width at (X, Y).
double calcA(std::vector<pixel> pixels, double x0, double y0, double sigma, double X, double Y);
void pMake_BND_LU(alglib::real_1d_array& lower, alglib::real_1d_array& upper,
                  alglib::real_1d_array start, std::vector<TFittObject> group, const TBND& bounds,
                  const TuseParamInGauss& use);

// ALGLIB callbacks; ptr is a TVoidFittingShort (WindowX/WindowY origin, Count objects,
// Pixels of the pass, Columns the defaults, Use the layout).
void fvec_2Dgauss(const alglib::real_1d_array& x, alglib::real_1d_array& fi, void* ptr);
void fvec_2Dgauss_underPix(const alglib::real_1d_array& x, alglib::real_1d_array& fi, void* ptr);
void jac_2Dgauss(const alglib::real_1d_array& x, alglib::real_1d_array& fi,
                 alglib::real_2d_array& jac, void* ptr);

// Half of erf(a / sqrt 2) by its series, to the term below eps; 0.5 beyond a = 5.
double fv_Vm(double a, double eps);
// Mass inside [lo, hi] of a normal distribution of centre c and width w.
double VERm(double lo, double hi, double c, double w, double eps);
double cSummaModel(double x, double y, double s, double d, double e);

// Results of a fit; a position farther than shiftLimit from the peak pixel, or moved 2 or
// more from the start, becomes the weighted centre.
std::vector<TALM> pGetResALM(std::vector<TFittObject> group, double x0, double y0,
                             alglib::real_1d_array x, alglib::real_1d_array start,
                             alglib::minlmreport report, TuseParamInGauss use,
                             TDefaults2D defaults, double shiftLimit);

}  // namespace FittingNeighbours
