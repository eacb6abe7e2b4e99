#pragma once
// The uniform model of an irregular or curved trail: round Gaussian spots of one common
// sigma along its track. Sections across the object's mean axis each give one spot from a
// Gaussian profile fit; the median section sigma becomes the common sigma; then all
// amplitudes are refined together against the pixels, bounded by their section values so
// the refinement can only lower them. Angles are degrees; spot positions are relative to
// the object's centre (x0, y0), frame orientation.
#include <cstdint>
#include <vector>

#include "measure/correlation/SuperObject.h"
#include "measure/streak/StreakCentre.h"

// What the amplitude refinement's callbacks work on.
struct TdataForRefinementUniformModel {
    std::vector<pixel> pixels;
    std::vector<TParmGauss> points;
    double sigma = 0;
    double x0 = 0;
    double y0 = 0;
    double k = 0;  // 1 / (2 sigma^2)
    double background = 0;
};

namespace vastrelMath {

// The whole chain with a section step of 0.5 px; spots of zero amplitude are dropped.
TParamUniformModel calcParametersIrregularModel(const std::vector<pixel>& pixels, double x0,
                                                double y0, double angle, int32_t maxIterations);
// The fitted sections, in order; sections with 2 or fewer non-zero samples are left out.
std::vector<TSectParam> initialApproximationParametersIrregularModel(
    const std::vector<pixel>& pixels, double x0, double y0, double angle, double step,
    int32_t maxIterations, double background);
// One section's Gaussian fit; the centre is fitted along Y for a steep section, else X,
// and the other coordinate taken on the section line.
TSectParam estimationSectionParameters(const std::vector<double>& brightness,
                                       const std::vector<double>& xs,
                                       const std::vector<double>& ys, double x1, double y1,
                                       double x2, double y2, double sigma0, bool steep,
                                       int32_t maxIterations, double epsG, double epsF,
                                       double epsX);
// [brightness-weighted mean coordinate, first largest brightness, sigma0].
std::vector<double> make_init_params_section(const std::vector<double>& brightness,
                                             const std::vector<double>& xs,
                                             const std::vector<double>& ys, double sigma0,
                                             bool steep);
// Spots from the sections, amplitudes refined within [0, section amplitude]. No sections
// give a model without spots.
TParamUniformModel estimationIrregularModelParameters(const std::vector<pixel>& pixels,
                                                      const std::vector<TSectParam>& sections,
                                                      double sigma, double x0, double y0,
                                                      int32_t maxIterations, double background,
                                                      double epsG, double epsF, double epsX);
std::vector<double> make_init_params_EPIM(const TParamUniformModel& model);
// A exp(-((ix - (X + x0))^2 + (iy - (Y + y0))^2) k).
double calcPathUniformModel(int32_t ix, int32_t iy, double x0, double y0, double A, double X,
                            double Y, double k);

}  // namespace vastrelMath
