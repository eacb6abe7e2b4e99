#pragma once
// Aperture photometry on a frame: the brightness inside a circle around a position, with
// a sub-pixel (super-resolution) estimate for the pixels its edge cuts; overlapping
// apertures of neighbouring fitted objects share their common pixels in proportion to the
// objects' amplitudes; long apertures that suppress repeated detections along a direction.
//
// Rows are y, columns x; pixel (column k, row i) covers [k, k + 1) x [i, i + 1), so its
// centre is (k + 0.5, i + 0.5), and aperture centres are given in the same coordinates.
// The last row and column of a frame are never part of a circle aperture.
//
// Fit results: the peak pixel (Peak.X, Peak.Y) is the aperture centre, Aux2 the group index
// (-1 for the head of a group or an object without one), Numbers the neighbour list
// (positions in the result list), A the amplitude; the aperture sum is written to Astrob.
#include <cstdint>
#include <vector>

#include "measure/correlation/WeightedApertures.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"

namespace vastrelMath {

// Sum of value - background over the pixels whose centre lies closer than radius + 0.5 to
// (x, y) and whose value - background exceeds the threshold; cut pixels away from the frame
// edges (by the model's window) take the super-resolution estimate when asked. The pixels
// that contributed are appended.
double CircleAperture(const Matrix2D<double>& frame, double y, double x, double radius,
                      double background, double threshold, int32_t srParam1, int32_t srParam2,
                      bool useSuperResolution, TSuperResolution& sr, std::vector<pixel>& pixels);
// The same box and coverage without a threshold; all pixels inside are appended, their
// instrumental magnitudes (of the value, of the background, and their difference) summed.
// Cut pixels inside the super-resolution border contribute their estimate when it is on
// and nothing when it is off.
double calcPixCircleApertur(int32_t srParam1, int32_t srParam2, double y, double x,
                            const double& radius, const Matrix2D<double>& frame,
                            double background, std::vector<pixel>& pixels,
                            bool useSuperResolution, TSuperResolution& sr, double& magnitudeSum,
                            double& backgroundMagnitudeSum, double& differenceMagnitudeSum);
// Sets the aperture sum (radius 5, threshold 2 x noise) of every result.
void CalcCircleAperture(const Matrix2D<double>& frame, double background, double noise,
                        std::vector<VihodExt>& results);
// Pixels of the long aperture around (row, column), with 1 <= y < rows and 0 < x < columns.
std::vector<pixel> GetPixBelongAperture(int32_t rows, int32_t columns, double rowCentre,
                                        double columnCentre, double length, double width,
                                        double angle);
// Keeps, of the contours whose peaks lie in one long aperture (width 5) of an earlier
// kept contour, only that earlier one.
void BracLongPeakBySegment(int32_t columns, int32_t rows, double length, double angle,
                           std::vector<TObjKontur>& contours);

}  // namespace vastrelMath
