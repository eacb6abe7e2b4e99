#pragma once
// Sub-pixel weights of the pixels that a circular aperture's edge cuts: the pixel is
// split into a grid of sub-cells by polynomial super-resolution of the window around it,
// and the sub-cells whose centres lie inside the circle are summed.
//
// x is the column and y the row; pixel (x, y) covers [x, x + 1] x [y, y + 1].
#include <cstdint>

#include "vastrel/core/Matrix2D.h"

// Prepared matrices of one aperture run; set_superresolution fills every field.
struct TSuperResolution {
    Matrix2D<double> arrayC;     // basis of the window pixels (a * a by K)
    Matrix2D<double> arraySubC;  // basis of the sub-cells of the central pixel (s * s by K)
    Matrix2D<int> strobe;        // the window, a by a: value - background truncated toward zero
    Matrix2D<bool> mask;         // good pixels of the window; carried from call to call
    Matrix2D<double> subPixel;   // brightness of each sub-cell, s by s
    int32_t polynomDegree = 0;
};

namespace vastrelMath {

// Polynomial degree for a window size: 5 -> 3, 7 -> 4, other sizes below 9 -> 2, 9 and
// above -> 5.
int cPolynomSuperResolution(int size);

// Prepares sr for an a by a window and an s by s sub-cell grid. A window below 3 by 3
// cannot fix even the six terms of degree 2, and a grid needs a cell: either throws
// VastrelException (code 5).
void set_superresolution(int a, int s, TSuperResolution& sr);

// window(r, c) = frame(y - R/2 + r, x - C/2 + c) - background, truncated toward zero,
// for the window's own R rows and C columns. A window reaching past the frame throws
// VastrelException (code 957); a value no int holds is clamped (NaN counts as 0).
void GetStrobe(const Matrix2D<double>& frame, Matrix2D<int>& window, int x, int y, double background);

// Fills sr.strobe around (p.x, p.y) and sr.subPixel from it (rejection, when asked, runs
// at most 3 passes at 3 sigma). The two int arguments are not used.
void pGetSuperResolution(const pixel& p, const Matrix2D<double>& frame, TSuperResolution& sr, int, int, bool reject,
                         double background);

// Sum of the sub-cells of pixel (x, y) whose centres lie within radius of (xc, yc),
// the radius itself included.
double cSumSuperResolution(const Matrix2D<double>& grid, double xc, double yc, const double& radius, int x, int y);

// pGetSuperResolution for p, then the part of its sub-cells inside the circle.
double pcSumSuperResolutionPix(double xc, double yc, const pixel& p, const Matrix2D<double>& frame,
                               const double& radius, TSuperResolution& sr, int, int, bool reject, double background);

}  // namespace vastrelMath
