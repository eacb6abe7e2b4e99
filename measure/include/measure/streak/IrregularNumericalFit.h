#pragma once
// Fit of one or more irregular objects in a window with a numerical model: a template
// (in practice a super-object) shifted by fractions of a pixel through its spectrum and
// scaled per object, the shifted copies adding up. Bounded Levenberg-Marquardt in passes
// that drop anomalous pixels between them.
//
// Grid: W columns by H rows, element (row y, column x) at y * W + x. The caller lays the
// template on it with its reference point at (cx, cy) and hands over its unnormalised
// forward spectrum; a column k stands for the frequency k when k <= trunc(cx), else k - W
// (rows likewise with cy). Parameters, three per object: amplitude (relative to the
// template), x shift and y shift (grid pixels, relative to cx, cy). The optimiser-level
// callbacks are in IrregularNumericalFitFits.h, so this header stays free of ALGLIB.
#include <cstdint>
#include <string>
#include <vector>

#include "measure/correlation/FftwTypes.h"
#include "measure/correlation/SuperObject.h"
#include "vastrel/records/FitResult.h"

// What the model functions work on; the arrays and plans are the caller's.
struct TDataIFNM {
    std::vector<pixel> Pixels;       // kept pixels, grid coordinates
    fftw_complex* Spectrum = nullptr;  // template spectrum S
    fftw_complex* Model = nullptr;     // sum of the shifted templates
    fftw_complex* Work = nullptr;      // one shifted spectrum
    fftw_complex* Image1 = nullptr;    // shifted template; derivative by amplitude
    fftw_complex* Image2 = nullptr;    // derivative by x shift
    fftw_complex* Image3 = nullptr;    // derivative by y shift
    int32_t HalfX = 0;                 // trunc(cx)
    int32_t HalfY = 0;                 // trunc(cy)
    int32_t W = 0;
    int32_t H = 0;
    int32_t Objects = 0;
    fftw_plan Forward = nullptr;  // kept, not used by the model functions
    fftw_plan Backward = nullptr;
};

// Residual RMS and the counts of the last optimiser run; termination 0: no run.
struct TerrAndRep {
    double RMS = 0;
    int32_t TerminationType = 0;
    int32_t IterationsCount = 0;
    int32_t NFunc = 0;
    int32_t NJac = 0;
    int32_t NGrad = 0;
    int32_t NHess = 0;
    int32_t NCholesky = 0;
    bool operator==(const TerrAndRep&) const = default;
};

namespace vastrelMath {

// Fits the objects to the window pixels (background already removed from them; the
// objects' pixels are frame values, the background is removed here). Positions come back
// in frame pixels less the fractional parts of x0 and y0. No object, or an object whose
// start amplitude is not above 0, runs no fit: the start values come back with
// termination type 0. An optimiser error passes to the caller.
std::vector<TOutIFNM> CalcIrregularFittingNumericallyAnomalPixel(
    const std::vector<pixel>& window, double background, const std::vector<TFittObject>& objects,
    const std::vector<pixel>& templatePixels, double x0, double y0, int32_t border,
    TerrAndRep& statistics, int32_t iterationLimit, fftw_plan forward, fftw_plan backward,
    int32_t W, int32_t H, double cx, double cy, fftw_complex* spectrum, fftw_complex* model,
    fftw_complex* work, fftw_complex* image1, fftw_complex* image2, fftw_complex* image3,
    double epsg, double epsf, double epsx, std::vector<pixel>& modelList,
    std::vector<pixel>& residualList, const std::vector<pixel>& unusedPixels,
    const std::string& unusedText, int32_t passes, int32_t percent, double k,
    int32_t minimumPoints);

// Start values: per object the largest of its pixel values / the template's largest value,
// and its weighted centre less (cx, cy).
std::vector<double> make_init_params_IFNM(const std::vector<TFittObject>& objects,
                                          const std::vector<pixel>& templatePixels, double cx,
                                          double cy);
// Amplitudes within [low, high] times their start, shifts within the margins of theirs.
void make_init_boundary_IFNM(const std::vector<double>& start, int32_t objects, double low,
                             double high, int32_t marginX, int32_t marginY,
                             std::vector<double>& lower, std::vector<double>& upper);
// |amplitude| (1 for 0) for the amplitudes, 1 for the shifts.
void make_scale_IFNM(const std::vector<double>& start, int32_t objects,
                     std::vector<double>& scales);
// Grid that holds the spread of the object centres plus the largest object or template box
// and a border a on both sides.
void pCalcSizeArrayNumericallyModel(const std::vector<TFittObject>& objects,
                                    const std::vector<pixel>& templatePixels, int32_t a,
                                    int32_t& W, int32_t& H);
TDataIFNM setDataIrregularFiting(const std::vector<pixel>& pixels, fftw_complex* spectrum,
                                 fftw_complex* model, int32_t objects, int32_t halfX,
                                 int32_t halfY, int32_t W, int32_t H, fftw_plan forward,
                                 fftw_plan backward, fftw_complex* work, fftw_complex* image1,
                                 fftw_complex* image2, fftw_complex* image3);
// Model and residual at every window pixel (grid coordinates; the residual keeps the
// pixel's flag) and the RMS of the residuals.
double calcStandardDeviation(const std::vector<pixel>& window, const fftw_complex* spectrum,
                             int32_t objects, double cx, double cy, int32_t H, int32_t W,
                             fftw_plan backward, const std::vector<double>& parameters,
                             std::vector<pixel>& modelList, std::vector<pixel>& residualList);
VihodExt NeighOutIFNM_To_Res_Sav(const TOutIFNM& out, const TerrAndRep& statistics,
                                 const TFittObject& object, int32_t strobeSize,
                                 double background, double noise, BlobCode code);
void MinusConst(std::vector<pixel>& pixels, double value);

}  // namespace vastrelMath
