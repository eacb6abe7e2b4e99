#pragma once
#include "measure/correlation/ObjStrob.h"
// Results of the Gaussian point fits, their residuals, trimmed quality values and the
// criteria that compare two fits of the same pixels; the conversion of a result into
// the shared fit result.
//
// FittingNeighbours is a namespace rather than a class so that the point-fitting driver
// can add its own operations to it from its own header.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vastrel/text/Enums.h"
#include "vastrel/records/FitResult.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/Neighbours.h"

// One fitted object.
struct TALM {
    double X = 0;  // frame pixels
    double Y = 0;
    double A = 0;    // integrated flux above the background
    double Bkg = 0;  // 0 in the point-object fits
    double Sig = 0;  // Gaussian sigma, pixels
    double RMSFit = 0;
    double FitQ1 = 0;  // -1 for failure and plateau results
    double FitQ2 = 0;
    int32_t Iter = 0;
    int32_t TypeEndIter = 0;
    double ParExtra = 0;
    double Fi = 0;
    double LengthPath = 0;
    int32_t N = 0;
    std::vector<TIPXY> Residuals;
    bool operator==(const TALM&) const = default;
};

// Strobe of a fitting group: box of the objects' fitting boxes, frame pixels.

// Pixels ordered by x, then y, then value.
bool operator<(const pixel& a, const pixel& b);

namespace FittingNeighbours {

// Model of the group's Gaussians (no background term) at every pixel; the TIPXY of each
// pixel goes to residualPixels (emptied first) and value - model to residuals (appended).
// Every result gets the group's RMSFit (spread of all residuals about their 2 %-trimmed
// mean), FitQ1, FitQ2 and the whole residual-pixel list. With writeStrobe the strobe
// matrices go to folder (SetStrobeData).
void cResiduals2DGauss(const std::vector<pixel>& pixels, std::vector<TALM>& results,
                       const ObjStrob& strobe, const std::string& folder, int32_t group,
                       bool writeStrobe, std::vector<double>& residuals, double noise,
                       std::vector<TIPXY>& residualPixels);
// Per pixel in order: TIPXY (model, value, x, y, mark2, bad), value - model and the
// sum of the unit-amplitude Gaussians, each appended.
void cResDataModel2D(const std::vector<pixel>& pixels, const std::vector<TALM>& results,
                     const std::vector<double>& sig2, const std::vector<double>& norm,
                     std::vector<TIPXY>& residualPixels, std::vector<double>& residuals,
                     std::vector<double>& weights);
// Measured, residual, model and per-result matrices over the strobe, one line per
// column, into folder + "/0ADU_<group>.txt", "/0RES<group>.txt", "/0Model<group>.txt"
// and "/mi_<k>_<group>.txt". A file that cannot be opened is skipped.
void SetStrobeData(const std::vector<pixel>& pixels, const std::vector<TALM>& results,
                   const ObjStrob& strobe, const std::string& folder, int32_t group);

// Ascending values without the k = max(1, int(n * fraction)) smallest and largest;
// empty when nothing would be left.
std::vector<double> pBracdouble(std::vector<double> values, double fraction);
// The same with I - P as key, entries in ascending residual order.
std::vector<TIPXY> pBracIPXY(std::vector<TIPXY> pixels, double fraction);
// Trimmed sum of (residual / noise)^2; 0 for no pixels.
double cHI_1(std::vector<TIPXY> pixels, double noise, double fraction);
// m * sum (I/SI - P/SP)^2 / (P/SP) over the trimmed pixels; 0 when none is left.
double cHI_2(std::vector<TIPXY> pixels, double fraction);
// RMS deviation of the residuals from their mean.
double cRMSFITT(std::vector<TIPXY> pixels);
// Likelihood contrast of two models on the same pixels, paired by position:
// sum((I2 - P2)^2 - (I2 - P1)^2) / (2 noise^2); pairs stop at the shorter list.
double cKSI(std::vector<TIPXY> first, std::vector<TIPXY> second, double noise);
// Pair fit (first) against merged fit (second): contrast, chi-square bound, trimmed
// spreads of a and b, q1 of a and b, q2 of a and b; all -1 when a residual list is
// empty or the compared pixel counts differ. third only needs residuals; text has no
// effect.
std::array<double, 8> cKSI_Small(VihodExt first, VihodExt second, VihodExt third,
                                 double noise, double probability, std::string text);
// Chi-square value exceeded with tail probability p at v degrees of freedom
// (Cornish-Fisher); -1 for p outside [0.001, 0.999].
double cHI(double v, double p);

std::vector<TIPXY> GetIPXY_Obj(std::vector<TIPXY> pixels, int32_t mark);
std::vector<TIPXY> GetIPXY_ObjAdd(std::vector<TIPXY> pixels, int32_t added);

// Shared fit result of one object; the derived values are completed from noise.
// strobeSize and background have no effect.
VihodExt GetResalm_Gauss2D(const TALM& result, const TFittObject& object, TTypeBlob model,
                           int32_t strobeSize, double background, double noise, BlobCode code);
// Keeps the results with A > 2.
void pEraseFailBlobs(std::vector<VihodExt>& results);

// Value-weighted centroid of the object's pixels relative to (x0, y0); NaN for none.
std::pair<double, double> calc_xy(TFittObject object, double x0, double y0);
// Sum of the values of the pixels whose bad field equals tag.
double CalcSumBr_multi(const std::vector<pixel>& pixels, int32_t tag);
bool sortDouble(double a, double b);
bool compare_points(const pixel& a, const pixel& b);
// Equal x, y and value (the tags are not compared).
bool equal_points(const pixel& a, const pixel& b);

}  // namespace FittingNeighbours
