/*
 * Turns lists of pixels into dense matrices that cover just their bounding box. Every overload
 * follows the same path: Box finds the inclusive limits, Strobe allocates a zero matrix of that
 * size, and each pixel is written at row y - y0, column x - x0. Positions without a pixel stay 0,
 * and if a position occurs twice the later entry wins. Memory depends on the extent of the box and
 * not on the number of pixels, so one distant pixel can make the matrix very large.
 */
#include "measure/correlation/StrobeMatrix.h"

#include <cmath>

namespace {

// Zero strobe of the box [x0, x1] x [y0, y1].
Matrix2D<double> Strobe(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    // Both limits belong to the box, hence the + 1: x from 3 to 5 needs three columns. Rows come
    // first in the matrix, so the y extent is the first argument.
    return Matrix2D<double>(static_cast<uint64_t>(y1 - y0 + 1), static_cast<uint64_t>(x1 - x0 + 1));
}

// Reads points[0] to start the limits, so the list must not be empty; each caller returns earlier
// in that case. The accessors let one routine serve pixel types with differently named
// coordinates.
template <typename P, typename X, typename Y>
void Box(const std::vector<P>& points, X xOf, Y yOf, int64_t& x0, int64_t& y0, int64_t& x1,
         int64_t& y1) {
    x0 = x1 = xOf(points[0]);
    y0 = y1 = yOf(points[0]);
    for (const P& p : points) {
        const int64_t x = xOf(p), y = yOf(p);
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
    }
}

}  // namespace

namespace vastrelMath {

// Pixels (3, 7) and (5, 8) give two rows by three columns with x0 = 3 and y0 = 7, and the second
// lands at row 1, column 2. Adding x0 and y0 to column and row restores the original position.
Matrix2D<double> ListToStrob(const std::vector<pixel>& pixels, int32_t& x0, int32_t& y0,
                             double scale) {
    x0 = y0 = 0;
    if (pixels.empty()) return Matrix2D<double>(0, 0);
    const auto xOf = [](const pixel& p) { return int64_t(p.x); };
    const auto yOf = [](const pixel& p) { return int64_t(p.y); };
    int64_t bx0, by0, bx1, by1;
    Box(pixels, xOf, yOf, bx0, by0, bx1, by1);
    Matrix2D<double> s = Strobe(bx0, by0, bx1, by1);
    for (const pixel& p : pixels) s(uint64_t(p.y - by0), uint64_t(p.x - bx0)) = p.A * scale;
    x0 = static_cast<int32_t>(bx0);
    y0 = static_cast<int32_t>(by0);
    return s;
}

Matrix2D<double> ListToStrob(std::vector<pixelD> pixels, int32_t& x0, int32_t& y0) {
    x0 = y0 = 0;
    if (pixels.empty()) return Matrix2D<double>(0, 0);
    // Coordinates are truncated toward zero, so 2.9 becomes 2 and both -0.4 and 0.4 become 0. The
    // box and the writes below must use the same conversion, or an index could fall outside the
    // matrix.
    const auto xOf = [](const pixelD& p) { return int64_t(static_cast<int32_t>(p.x)); };
    const auto yOf = [](const pixelD& p) { return int64_t(static_cast<int32_t>(p.y)); };
    int64_t bx0, by0, bx1, by1;
    Box(pixels, xOf, yOf, bx0, by0, bx1, by1);
    Matrix2D<double> s = Strobe(bx0, by0, bx1, by1);
    for (const pixelD& p : pixels) s(uint64_t(yOf(p) - by0), uint64_t(xOf(p) - bx0)) = p.A;
    x0 = static_cast<int32_t>(bx0);
    y0 = static_cast<int32_t>(by0);
    return s;
}

Matrix2D<double> ListToStrob(const std::vector<TIPXY>& pixels, int32_t mode) {
    if (pixels.empty()) return Matrix2D<double>(0, 0);
    const auto xOf = [](const TIPXY& p) { return int64_t(p.X); };
    const auto yOf = [](const TIPXY& p) { return int64_t(p.Y); };
    int64_t bx0, by0, bx1, by1;
    Box(pixels, xOf, yOf, bx0, by0, bx1, by1);
    Matrix2D<double> s = Strobe(bx0, by0, bx1, by1);
    // Mode 0 stores P and mode 1 stores I; any other mode still returns a matrix of the right
    // size, filled with zeros.
    if (mode != 0 && mode != 1) return s;
    for (const TIPXY& p : pixels)
        s(uint64_t(p.Y - by0), uint64_t(p.X - bx0)) = mode == 0 ? p.P : p.I;
    return s;
}

Matrix2D<double> ListToStrob(const std::vector<pixelAper>& pixels, int32_t index) {
    if (pixels.empty()) return Matrix2D<double>(0, 0);
    const auto xOf = [](const pixelAper& p) { return int64_t(p.x); };
    const auto yOf = [](const pixelAper& p) { return int64_t(p.y); };
    int64_t bx0, by0, bx1, by1;
    Box(pixels, xOf, yOf, bx0, by0, bx1, by1);
    Matrix2D<double> s = Strobe(bx0, by0, bx1, by1);
    // Index -1 selects A and 0 upwards selects an entry of Values. Anything lower gives zeros, and
    // leaving here keeps negative numbers away from the cast to size_t.
    if (index < -1) return s;
    for (const pixelAper& p : pixels) {
        double v = 0;
        if (index == -1)
            v = p.A;
        else if (static_cast<size_t>(index) < p.Values.size())  // a short list reads as 0, not past its end
            v = p.Values[static_cast<size_t>(index)];
        s(uint64_t(p.y - by0), uint64_t(p.x - bx0)) = v;
    }
    return s;
}

}  // namespace vastrelMath
