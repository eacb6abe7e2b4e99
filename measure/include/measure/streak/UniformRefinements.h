#pragma once
// Further least-squares refinements of the uniform model of an irregular object (a scale
// between a model image and the data; amplitudes on real-coordinate pixels; amplitude,
// length, position and sigma of a chain of equal spots along a polyline; spot positions
// along X), a sum of equal spots at section points, and small operations on section
// polylines. The callbacks are in UniformRefinementsFits.h.
//
// The callbacks that take real-coordinate pixels use the pixel's column and row, the
// coordinates truncated toward zero.
#include <cstdint>
#include <vector>

#include "measure/correlation/SuperObject.h"
#include "measure/streak/StreakCentre.h"

// Data and model values of one scale fit, same length and order.
struct TdataForRefinementUniformModelAmpl {
    std::vector<pixelD> data;
    std::vector<pixelD> model;
};

// As TdataForRefinementUniformModel, on real-coordinate pixels.
struct TdataForRefinementUniformModelD {
    std::vector<pixelD> pixels;
    std::vector<TParmGauss> points;
    double sigma = 0;
    double x0 = 0;
    double y0 = 0;
    double k = 0;
    double background = 0;
};

// A chain of n equal spots laid along the base polyline (only its X and Y are read).
struct TdataForRefinementUniformModelADXcSig {
    std::vector<pixelD> data;
    std::vector<pixelD> model;
    std::vector<TSectParam> base;
    std::vector<TSectParam> chain;
    int n = 0;
};

namespace vastrelMath {

// The scale s of model to data, started at the mean data value within 0 .. 100000 times
// it. Data whose mean is not positive leave no such range: the result is 0.
double estimationIrregularModelParametersAmpl(const std::vector<pixelD>& data,
                                              const std::vector<pixelD>& model,
                                              int32_t maxIterations, double epsG, double epsF,
                                              double epsX);
// sqrt(sum (data - s model)^2 / n); NaN for no data.
double calcRMSmodel(const std::vector<pixelD>& data, const std::vector<pixelD>& model, double s);

// One start per spot, its X; bounds X - 3 .. X + 3 (the scales are left alone).
std::vector<double> make_init_params_IAF_X(const TParamUniformModel& model);
void make_init_border_scale_params_IAF_X(const TParamUniformModel& model,
                                         const std::vector<double>& start,
                                         std::vector<double>& lower, std::vector<double>& upper,
                                         std::vector<double>& scale);

// n points X_i = c - L/2 + L/(n - 1) i on the polyline (one point at c for n = 1; none for
// n below 1); other fields 0.
std::vector<TSectParam> recalcSectParam(const std::vector<TSectParam>& polyline, const double& L,
                                        const double& c, const int& n);
// Y of the polyline at X from the first segment holding it; 0 where none does.
double searchIntervalLimits(const std::vector<TSectParam>& polyline, double X);
double calcYcoord(double x, double x1, double y1, double x2, double y2);
// Spots of the given spacing covering the length: length/spacing + 1, rounded up past a
// fraction.
int calcNumberGaus(double length, double spacing);

// out[i] keeps its other fields and takes pixel i's x, y and the sum of equal spots of
// amplitude A and sigma at the sections' points.
void calcModelSuperObj(const std::vector<pixelD>& pixels, const std::vector<TSectParam>& sections,
                       double A, double sigma, std::vector<pixelD>& out);

// Spot positions (or section points) from the streak-axis frame back into the frame.
TParamUniformModel coordTransformInvers(const TParamUniformModel& model, double x0, double y0,
                                        double angle);
std::vector<TSectParam> coordTransformInvers(const std::vector<TSectParam>& sections, double x0,
                                             double y0, double angle);

}  // namespace vastrelMath
