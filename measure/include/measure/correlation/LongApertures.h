#pragma once
// Long apertures of trailed objects: rectangles of a length along the trail and a width
// across it, centred on the object and turned by the trail's angle (degrees, the along
// axis turning from the column axis toward the row axis).
//
// For a column offset dx and row offset dy from the centre:
//   along = dx cos(angle) + dy sin(angle),  across = dy cos(angle) - dx sin(angle).
// At whole multiples of 90 degrees the sine and cosine are taken exactly, so an upright
// aperture keeps both of its sides.
//
// The scans visit every pixel offset of the turned rectangle's bounding box, rows in
// the outer loop from the lowest up and columns inside, so collected pixels come out
// row by row. Pixels in row 0 or column 0 are never taken. Lists are appended to.
#include <vector>

#include "vastrel/core/Matrix2D.h"

namespace vastrelMath {

// a - b.
double shiftCoordinatePxl(double a, double b);
// u = x cos + y sin, v = y cos - x sin.
void rotationCoordinatePxl(double x, double y, double angle, double& u, double& v);
// along and across of (x - xc, y - yc).
void transformationCoordinatePxl(double x, double y, double xc, double yc, double angle, double& along,
                                 double& across);
// |across| <= width / 2 and |along| <= length / 2, both inclusive (square ends).
bool pCheckBelongPxlLongAperture(int x, int y, double xc, double yc, double length, double width, double angle);

// Sets true the mask elements of the aperture around (row, column).
void blanckPixLongApertur(int row, int column, double length, double width, double angle, Matrix2D<bool>& mask);

// Takes the pixels whose mask element is false and whose value - background exceeds the
// threshold. A mask of another size than the frame throws VastrelException (code 1401).
double calcPixLongApertur(const Matrix2D<double>& frame, const Matrix2D<bool>& mask, int column, int row,
                          double background, double length, double width, double angle, double threshold,
                          std::vector<pixel>& pixels);
// Takes every pixel; the centre is truncated toward zero.
double calcPixLongApertur(double row, double column, const Matrix2D<int>& frame, double background, double length,
                          double width, double angle, std::vector<pixel>& pixels);
// Takes the pixels whose value - background exceeds the threshold.
double calcPixLongApertur(int row, int column, const Matrix2D<double>& frame, double background, double length,
                          double width, double angle, double threshold, std::vector<pixel>& pixels);

}  // namespace vastrelMath
