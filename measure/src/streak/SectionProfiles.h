#pragma once
// What the section builders of the streak centre and of the irregular-object model share:
// tracing one section across the object and the bounded Gaussian fit of its profile.
#include <cstdint>
#include <vector>

#include "measure/streak/StreakCentre.h"

namespace vastrelMath {

// One section traced along its Xiaolin Wu line: brightness per step (less the level), the
// number of non-zero steps, the steps' points on the section line and the steep flag.
struct TracedSection {
    std::vector<double> brightness;
    std::vector<double> xs;
    std::vector<double> ys;
    int32_t count = 0;
    bool steep = false;
};
TracedSection TraceSection(const std::vector<pixel>& pixels, const pixelD& start, const pixelD& end,
                           double level);

// Gaussian profile fit (centre, amplitude, sigma) from the start, bounded to centre +- 5,
// amplitude 0 .. 2 start, sigma 0.1 .. 100 start; scaled sets the optimiser's scales from the
// start. Throws VastrelException 1003 without a positive maximum or a positive start sigma.
std::vector<double> FitProfile(TdataFitingSection& data, const std::vector<double>& start, bool scaled,
                               int32_t maxIterations, double epsG, double epsF, double epsX);

// The point of the section line at the given coordinate along its main axis.
void OnSectionLine(double t, double x1, double y1, double x2, double y2, bool steep, double& X,
                   double& Y);

}  // namespace vastrelMath
