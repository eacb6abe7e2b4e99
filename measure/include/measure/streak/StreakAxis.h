#pragma once
// The frame of a streak: origin at its centre (xc, yc), x' along the streak at the given
// angle (degrees, from the frame's X axis towards its Y axis) and y' across it;
//   x' = c (x - xc) + s (y - yc),  y' = c (y - yc) - s (x - xc),  c, s of the angle;
// the selection of points in a band of x', and the anti-aliased Xiaolin Wu line the
// cross-sections of a streak are sampled along. Pixel coordinates are taken as they are
// (whole column and row, no half-pixel offset). Values and both marks travel unchanged.
#include <cstdint>
#include <vector>

#include "vastrel/core/Matrix2D.h"

namespace vastrelMath {

// The pixels in the streak frame, in list order.
std::vector<pixelD> coordTransform(const std::vector<pixel>& pixels, double xc, double yc,
                                   double angle);
// Streak-frame points back in frame coordinates, in list order.
std::vector<pixelD> coordTransformInvers(const std::vector<pixelD>& points, double xc, double yc,
                                         double angle);
// One streak-frame point (xr, yr) in frame coordinates.
void coordTransXYInvers(double xr, double yr, double xc, double yc, double angle, double& x,
                        double& y);
// The points with lo < x < hi, in list order.
std::vector<pixelD> getPartPixels(std::vector<pixelD> points, double lo, double hi);

// Xiaolin Wu line from (x0, y0) to (x1, y1), appended to the lists (they are not
// cleared): per step along the line's main axis two cells with their coverage weights as
// values (marks 0) and the step's coordinate along that axis (the column, or the row of
// a steep line). Steps run from the rounded first end to the rounded second end, both
// ends included, the ends' weights scaled by their gaps. Integer parts truncate towards
// zero and rounding is half away from zero. steep: |y1 - y0| > |x1 - x0|; gradient: the
// slope along the main axis, 1 for equal ends. Throws VastrelException 1003 for a
// coordinate that is not finite or beyond 1e9 in size.
void xiaolinWu(double x0, double y0, double x1, double y1, std::vector<pixelD>& cells,
               std::vector<int32_t>& steps, bool& steep, double& gradient);

}  // namespace vastrelMath
