#pragma once
// Super-object models and the small operations over pixel lists, super-objects, complex
// grids, contours, fitting objects and fit results that the correlation and fitting stages
// pass between them.
//
// x is the column and y the row. Extremes use strict comparisons, so the first element wins
// ties; box sizes count pixels inclusively (max - min + 1). Lists taken by value are the
// callee's own copy. Operations that need a first element leave their outputs alone (or
// return an empty or zero result) for an empty input instead of reading past it.
#include <cstdint>
#include <vector>

#include "measure/correlation/FftwTypes.h"
#include "vastrel/records/Blob.h"
#include "vastrel/records/FitResult.h"
#include "vastrel/core/Matrix2D.h"

// Numerical super-object: its pixels and its centre, in the coordinates of the pixels.
struct TParamNumericallyModel {
    std::vector<pixel> Pixels;
    double Xc = 0;
    double Yc = 0;
    bool operator==(const TParamNumericallyModel&) const = default;
};

// One Gaussian spot of a path model: offset from the model centre (column, row) and
// amplitude.
struct TParmGauss {
    double X = 0;
    double Y = 0;
    double A = 0;
    bool operator==(const TParmGauss&) const = default;
};

// Path model of a streak or an irregular object: spots of one common sigma (pixels).
struct TParamUniformModel {
    std::vector<TParmGauss> points;
    double sigma = 0;
    bool operator==(const TParamUniformModel&) const = default;
};

// Position and amplitude of one object row, as the irregular-object fitter takes them.
struct TOutIFNM {
    double X = 0;
    double Y = 0;
    double A = 0;
    bool operator==(const TOutIFNM&) const = default;
};

// Per-contour correlation values; contours are ordered by the third.
struct TParametrsCorrelation {
    double P1 = 0;
    double P2 = 0;
    double Corr = 0;
    bool operator==(const TParametrsCorrelation&) const = default;
};

namespace vastrelMath {

// ---- Fit results and objects ----

// Derived values of a fit result (relative RMS, signal-to-noise ratios, FWHM); strobeSize
// and background do not change the result. Returns the FWHM.
double CalcAndCheckSomeFittParams(const TFittObject& object, int32_t strobeSize,
                                  double background, double sigmaNoise, VihodExt& result);
// Each object's Asegm = the sum of its pixel values.
std::vector<TFittObject> CalcSumBr_multi(std::vector<TFittObject> objects);
// Shares the total of the pixel list among the objects in proportion to their peak SNR
// (each gets the whole total when no SNR is positive); nothing for an empty list.
void CalcSumBr_multiProporcia(const std::vector<pixel>& pixels,
                              std::vector<TFittObject>& objects);
TOutIFNM TBlobFromQVTToTOutIFNM(const TRecLabelPervichka_File& row);
// Copy of the list moved so that the given box starts at the border, background removed;
// the box (x1, y1, x2, y2) is moved alike.
std::vector<pixel> conversionPixelList(const std::vector<pixel>& pixels, double background,
                                       double border, int32_t& x1, int32_t& y1, int32_t& x2,
                                       int32_t& y2);
// Copy of the objects placed into one common strobe around all their pixels.
std::vector<TFittObject> conversionObjectList(const std::vector<TFittObject>& objects,
                                              double background, double border);
// Mean of (value - background) over the contour's pixels (NaN when it has none).
double calculateBrObj(const TObjKontur& contour, double background);
// Mean value of the model's pixels (NaN when it has none).
double calculateBrObj(const TParamNumericallyModel& model);
// Largest positive mean of (value - background) over the contours, and its position (0
// when none is positive).
double calculateMaxBrArrObjKontur(const std::vector<TObjKontur>& contours, double background,
                                  int32_t& index);
// Divides the contour's values by the sum of their magnitudes.
void NormirSegment(TObjKontur& contour);

// ---- Pixel lists and vectors ----

double calcSumPixelList(const std::vector<pixel>& pixels);
double calcNormPixelList(const std::vector<pixel>& pixels);
double normalizationFactor(const std::vector<pixel>& pixels);
void pNormalizationSuperObject(std::vector<pixel>& pixels);
void searchMinMaxXY(const std::vector<pixel>& pixels, int32_t& minX, int32_t& minY,
                    int32_t& maxX, int32_t& maxY);
// Over the pixels of all objects, started from the first pixel of the first object.
void searchMinMaxXY(const std::vector<TFittObject>& objects, int32_t& minX, int32_t& minY,
                    int32_t& maxX, int32_t& maxY);
void searchMinMaxXY(const std::vector<pixelD>& pixels, double& minX, double& minY, double& maxX,
                    double& maxY);
// Largest value; 0 for an empty list.
double searchMaxVal(const std::vector<pixel>& pixels);
double searchMaxVal(const std::vector<pixelD>& pixels);
double cVectorMin(const std::vector<double>& values);
double cVectorMax(const std::vector<double>& values);
// Width and height of the list's box; 1 x 1 for an empty list.
void calcSizePixelList(const std::vector<pixel>& pixels, int32_t& width, int32_t& height);
// Largest strobe width and height over the list; 0 x 0 for an empty list.
void searchMaxSize(const std::vector<TObjKontur>& contours, int32_t& width, int32_t& height);
void searchMaxSize(const std::vector<TFittObject>& objects, int32_t& width, int32_t& height);
void searchMaxSize(const std::vector<std::vector<TFittObject>>& groups, int32_t& width,
                   int32_t& height);
// Brightness-weighted centre of the points with |x - x0| < halfWidth.
void calcWeightXY(const std::vector<pixelD>& pixels, double x0, double halfWidth, double& X,
                  double& Y);
// The pixels whose value exceeds the threshold, in list order.
std::vector<pixel> eject(const std::vector<pixel>& pixels, double threshold);

// ---- Super-object models ----

// One spot of a path model at pixel (ix, iy): A exp(-((ix - (X + x0))^2 + (iy - (Y + y0))^2) k),
// k = 1 / (2 sigma^2).
double calcPathUniformModel(int32_t ix, int32_t iy, double x0, double y0, double A, double X,
                            double Y, double k);

// Moves pixels and centre so that the smallest x and y become 0.
void shiftSuperObjToZero(TParamNumericallyModel& model);
// Box of the model's pixels; 1 x 1 for an empty model.
void calcSizeSuperObj(TParamNumericallyModel model, int32_t& width, int32_t& height);
// Values below 1 % of the largest cleared, the rest scaled to sum to 1.
TParamNumericallyModel editSuperObj(const TParamNumericallyModel& model);
// Spectrum (R x C) of the model with its centre moved to the origin.
void psf2otf(const TParamNumericallyModel& model, int C, int R, const fftw_plan& forward,
             fftw_complex* output);

// ---- Complex grids ----

void pNormalizationSuperObject(fftw_complex* grid, int m, int n);
double normalizationFactor(const fftw_complex* grid, int m, int n);
double searchMaxVal(const fftw_complex* grid, int m, int n);
// R x C grid of zeros with the value of every pixel inside it.
void convertPixelListToComplex2Darray(const std::vector<pixel>& pixels, int C, int R,
                                      fftw_complex* grid);
void convertPixelListToComplex2DarrayWithBorder(const std::vector<pixel>& pixels, int C, int R,
                                                int bx, int by, fftw_complex* grid);
// R x C grid of zeros with each pixel at (y - y0 + dy, x - x0 + dx); positions unchecked.
void array1DtoArrayComplex2D(const std::vector<pixel>& pixels, int x0, int y0, int dx, int dy,
                             int C, int R, fftw_complex* grid);
void convertMatrix2DToComplexArray(const Matrix2D<double>& m, fftw_complex* grid);
// Pixels of the cells whose real part exceeds the threshold, row by row.
std::vector<pixel> eject(const fftw_complex* grid, int R, int C, double threshold);
// Local standard deviation from local means and local means of squares: where the variance
// is not positive the deviation is 1 and the cell invalid.
void calcNormImag(const fftw_complex* means, const fftw_complex* squares, int m, int n,
                  double* deviation, bool* valid);

}  // namespace vastrelMath
