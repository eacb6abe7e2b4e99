#pragma once
// First width of a trailed object's blur: the object is cut along its axis into pieces of
// a given length, the cross profile of each piece with enough pixels gets its own sigma
// (pcalcSigmaPart), and the mean, smallest and largest of those sigmas are returned.
#include <vector>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"

namespace vastrelMath {

// Extent along the axis of the streak-frame points lying on the axis itself
// (-1 < y < 1); 0 and 1 when no point does.
void minmaxXzeroY(const std::vector<pixelD>& points, double& minAxis, double& maxAxis);

// Piece sigmas of the object's Pixels, turned about (Xw, Yw) by its Angle. The axis
// extent is cut into trunc(extent / step) pieces (at least one) of step pixels from its
// start; a piece holds the points strictly inside it and counts when it has 4 or more.
// Without a counted piece the mean is 1 and the smallest and largest stay 1e11 and
// -1e11. Throws VastrelException 1003 for a step below 1.
void initialApproximationSIG(TFittObject object, int step, double& meanSigma, double& minSigma,
                             double& maxSigma);
// The same for a bare pixel list with centre (x, y) and angle, the background first
// subtracted from a copy of the values.
void estimationSigmaObj(std::vector<pixel>& pixels, double x, double y, double angle,
                        double background, int step, double& meanSigma, double& minSigma,
                        double& maxSigma);

}  // namespace vastrelMath
