#pragma once
// Strobe of a point list: a zero-filled matrix just covering the points' box, each point's
// value at (y - y0, x - x0); where points share a cell the later one wins. Every strobe is
// a new matrix with its own identifier. An empty list gives a 0 x 0 strobe (origin 0, 0).
#include <cstdint>
#include <vector>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/Neighbours.h"

namespace vastrelMath {

// Values times scale; the box origin comes back in x0, y0.
Matrix2D<double> ListToStrob(const std::vector<pixel>& pixels, int32_t& x0, int32_t& y0,
                             double scale);
// Coordinates truncated toward zero.
Matrix2D<double> ListToStrob(std::vector<pixelD> pixels, int32_t& x0, int32_t& y0);
// mode 0: model values P, mode 1: measured values I, any other mode: all zero.
Matrix2D<double> ListToStrob(const std::vector<TIPXY>& pixels, int32_t mode);
// index -1: the points' values A; below -1: all zero; from 0: element index of each
// point's further values (0 where a point has fewer).
Matrix2D<double> ListToStrob(const std::vector<pixelAper>& pixels, int32_t index);

}  // namespace vastrelMath
