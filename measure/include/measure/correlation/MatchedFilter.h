#pragma once
// Matched filtering of long and irregular objects: a frame correlated in the Fourier domain
// with a model of the object (a blurred straight streak, a path of Gaussian spots or a
// numerical super-object), the models themselves, and the small window, contour and plate
// operations that locate and measure what the filters bring out.
//
// Arrays are row-major: element (row r, column c) of an R x C grid at r C + c. Where the
// transform plans cannot be made, the filters leave an all-zero result rather than run.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "measure/correlation/FftwTypes.h"
#include "measure/correlation/SuperObject.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"

// What the filter core is told of the image; it reads only width and height (the image is
// height rows of width columns). halfLenX and halfLenY: half extents of a straight streak.
struct TOptImage {
    std::string name;
    std::string name2;
    int32_t width = 0;
    int32_t height = 0;
    std::array<std::vector<double>, 5> lists;
    int32_t halfLenX = 0;
    int32_t halfLenY = 0;
    std::vector<std::string> texts;
};

// A model image builder: out (R x C complex) from the model record the builder expects.
using TBuildModel = void (*)(fftw_complex* out, const void* model, int R, int C);

class MatchedFiltr {
public:
    // Root mean square of the real parts of a rows x cols grid.
    static double calcVariance(const fftw_complex* grid, int cols, int rows);

    // ---- Filters and models ----

    // The frame filtered with a straight streak of the given length and angle (degrees),
    // blurred by sigma, of the given amplitude, centred on the origin. out takes the frame's
    // size; rms and dc: root mean square of the real parts and zero-frequency term of the
    // streak's spectrum.
    static void pRunSoglFiltr(const Matrix2D<double>& frame, double length, double angle,
                              double sigma, double amplitude, Matrix2D<double>& out, double& rms,
                              double& dc);
    // out = conjugate spectrum of the builder's image of the model. `unused` is not read.
    static void buildOTFMatchedFilter(fftw_complex* out, TBuildModel builder, const void* model,
                                      int R, int C, const fftw_plan& forward,
                                      const fftw_plan& unused);
    // Image of a path model (a TParamUniformModel) centred on (C/2, R/2), drawn within ten
    // sigmas of its spots' box and zero elsewhere; a model without spots gives zeros.
    static void buildModelLongIrregular(fftw_complex* out, const void* model, int R, int C);
    // Image of a numerical super-object (a TParamNumericallyModel) with its centre moved to
    // the origin, circularly.
    static void buildModelNumericallyIrregular(fftw_complex* out, const void* model, int R,
                                               int C);
    // The frame filtered with a path model (pathModel true: a TParamUniformModel) or a
    // numerical super-object (a TParamNumericallyModel). out keeps its size when it holds the
    // frame (the frame's cells are written at its top left), else takes the frame's size.
    static void pRunMatchedFilterIrregularImage(const Matrix2D<double>& frame, const void* model,
                                                Matrix2D<double>& out, double& rms, double& dc,
                                                bool pathModel);
    // The frame filtered with a Gaussian super-object of sigma (level 0.001).
    static void pSetGaussFilter(const Matrix2D<double>& frame, double sigma,
                                Matrix2D<double>& out);
    // Gaussian of sigma on an int(10 sigma) square, unit sum, the cells above level x its
    // maximum, moved so that the smallest x and y are 0; empty when the square is empty.
    static TParamNumericallyModel createGaussSuperObj(double sigma, double level);
    // The super-object's matched-filter response to itself, normalised to unit sum: the cells
    // above level x its maximum, centred on the middle of the response. sum and norm: of the
    // response's positive cells.
    static void calcImageAfterMatchedFilter(const TParamNumericallyModel& model,
                                            TParamNumericallyModel& out, double& sum,
                                            double& norm, double level);
    static TParamNumericallyModel createTriSuperObj(const TParamNumericallyModel& model,
                                                    double level, double& sum, double& norm);
    // Extremes of the spots; the outputs are left alone for an empty list.
    static void searchMinMaxXYA(const std::vector<TParmGauss>& points, double& XMin,
                                double& YMin, double& AMin, double& XMax, double& YMax,
                                double& AMax);

    // ---- Window maxima, contour sums and plate blanking ----
    // The windows skip row 0 and column 0; the best value starts at 0 and only a strictly
    // greater one replaces it, so the first maximum in scan order wins and a window of values
    // not above 0 gives value 0 (and coordinates 0).

    // Largest value of data (element (x, y) at x + width y) with |x' - x|, |y' - y| <= half:
    // x' outer, y' inner; result (x', y', value).
    static pixel SearchMaxPix(int width, int height, const double* data, int x, int y, int half);
    // The same on an image taken by (row, column): result (row, column, value).
    static pixel SearchMaxPix(const Matrix2D<int>& image, int row, int column, int half);
    // For each contour, the window around (row trunc(Xw), column trunc(Yw)): its largest
    // value to Peak.Brightness, its row to Peak.X and its column to Peak.Y.
    static void pSearchMaxPix(const Matrix2D<int>& image, std::vector<TObjKontur>& contours,
                              int half);
    // Sum of image(x, y) - background over the contour's pixels (x the row, y the column)
    // with 0 < x < rows and 0 < y < cols.
    static double cSumA(const Matrix2D<int>& image, const TObjKontur& contour, double background);
    // Mean of the contours' sums, also stored in mean (NaN without contours).
    static double pcSumA(const Matrix2D<int>& image, const std::vector<TObjKontur>& contours,
                         double background, double& mean);
    // Ascending order of doubles for qsort; NaN compares equal to everything.
    static int compare(const void* a, const void* b);
    // Clears plate cells (rows of 400) whose frame pixel (x0 + k, y0 + j), with
    // 0 < column < frameWidth and 0 < row < frameHeight, is masked, and the 3 x 3 plate cells
    // around a flagged one. flags (flags[row][column]) may be null. `unused` is not read.
    static void BlankPix(int x0, int y0, int plateWidth, int plateHeight, double (*plate)[400],
                         int frameWidth, int frameHeight, const Matrix2D<bool>& mask,
                         const bool* const* flags, double unused);
    // The name after the last "/" or "\", without its last "." and what follows.
    static std::string ExtractOnlyFileName(const std::string& path);
};

// out (R x C) = real part of backward(forward(image) x spectrum) / (R C), with R = height and
// C = width of the description. Always code 0. `unused` is not read.
TFuncRes cMatchedFilter(const double* image, const fftw_complex* spectrum, int unused,
                        TOptImage description, const fftw_plan& forward,
                        const fftw_plan& backward, double* out);
// Spectrum (R x C) of a uniform line of extent (Lx, Ly) centred on the origin, blurred by a
// Gaussian of sigma and moved by (colShift, rowShift); frequency index R/2 (C/2) counts as
// positive. Its zero-frequency term is the amplitude.
void SpectrumDisplacement3(fftw_complex* out, double Lx, double Ly, double amplitude,
                           double sigma, double rowShift, double colShift, int R, int C);
// out = real parts of the grid's interior (borderRows, borderCols cut on every side) / (R C),
// in rows of C - 2 borderCols.
void real(double* out, const fftw_complex* in, int R, int C, long borderRows, long borderCols);
