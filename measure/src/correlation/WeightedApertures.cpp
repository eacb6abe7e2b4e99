/*
 * Sums a pixel's light inside a circle from a grid of sub-cells instead of taking the pixel whole.
 * A TSuperResolution is sized once for a window and a grid and can then serve many pixels: each
 * call copies the window around one pixel into its strobe, computes the sub-cell values from that
 * and adds those whose centres lie in the circle. The strobe and subPixel arrays are overwritten
 * for each pixel, so calls running at once need a TSuperResolution each.
 */
#include "measure/correlation/WeightedApertures.h"

#include <cmath>
#include <limits>
#include <string>

#include "measure/correlation/SuperResolution.h"
#include "vastrel/core/FuncRes.h"

namespace {

constexpr int kBadParameter = 5;
constexpr int kWindowOutside = 957;

// Truncation toward zero; a blank (NaN) pixel counts as the background, and values past
// the int range are held at its ends rather than left undefined.
int TruncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace

namespace vastrelMath {

// The sizes 5 and 7 are tested before the range below 9, so 3, 4, 6 and 8 get degree 2, while 9
// and up get 5.
int cPolynomSuperResolution(int size) {
    if (size == 5) return 3;
    if (size == 7) return 4;
    if (size < 9) return 2;
    return 5;
}

void set_superresolution(int a, int s, TSuperResolution& sr) {
    if (a < 3 || s < 1)
        vastrelUtils::ThrowErrCode(kBadParameter, "super-resolution needs a window of at least 3 pixels and a "
                                                  "sub-cell grid of at least 1 (window " +
                                                      std::to_string(a) + ", grid " + std::to_string(s) + ")");
    const auto ua = static_cast<uint64_t>(a), us = static_cast<uint64_t>(s);
    sr.strobe = Matrix2D<int>(ua, ua);
    sr.mask = Matrix2D<bool>(ua, ua);
    for (uint64_t k = 0; k < sr.mask.size(); ++k) sr.mask.data[k] = true;
    sr.subPixel = Matrix2D<double>(us, us);
    sr.polynomDegree = cPolynomSuperResolution(a);
    sr.arrayC = superresolution::setCarray(a, a, 1, 1, sr.polynomDegree, 0, 0);
    // The sub-cells tile exactly the window's central pixel.
    sr.arraySubC = superresolution::setCarray(s, s, 1.0 / s, 1.0 / s, sr.polynomDegree, a / 2, a / 2);
}

void GetStrobe(const Matrix2D<double>& frame, Matrix2D<int>& window, int x, int y, double background) {
    if (window.empty()) return;
    // A window of 5 at y = 10 covers rows 8 to 12; an even size of 4 covers rows 8 to 11, one more
    // before the pixel than after it.
    const int64_t top = int64_t{y} - static_cast<int64_t>(window.rows / 2);
    const int64_t left = int64_t{x} - static_cast<int64_t>(window.cols / 2);
    // A window may touch the frame's last row but not pass it: with 100 rows and a window of 5, y
    // = 97 gives 95 + 5 = 100 and is taken, while y = 98 throws.
    if (top < 0 || left < 0 || top + static_cast<int64_t>(window.rows) > static_cast<int64_t>(frame.rows) ||
        left + static_cast<int64_t>(window.cols) > static_cast<int64_t>(frame.cols))
        vastrelUtils::ThrowErrCode(kWindowOutside, "super-resolution window around column " + std::to_string(x) +
                                                       ", row " + std::to_string(y) + " reaches past the frame");
    for (uint64_t r = 0; r < window.rows; ++r)
        for (uint64_t c = 0; c < window.cols; ++c)
            window(r, c) = TruncToInt(frame(static_cast<uint64_t>(top) + r, static_cast<uint64_t>(left) + c) - background);
}

void pGetSuperResolution(const pixel& p, const Matrix2D<double>& frame, TSuperResolution& sr, int, int, bool reject,
                         double background) {
    GetStrobe(frame, sr.strobe, p.x, p.y, background);
    superresolution::pCalculationSubPixel(sr.strobe, sr.mask, sr.arrayC, sr.arraySubC, sr.polynomDegree, reject, 3.0,
                                          3, sr.subPixel);
}

// A sub-cell counts whole or not at all, by its centre, with the circle's edge included. The pixel
// covers x to x + 1 in the coordinates of xc: for a circle about the pixel's middle and a 2 by 2
// grid, each centre is 0.354 away, so a radius of 0.3 gives 0 and one of 0.4 takes all four.
double cSumSuperResolution(const Matrix2D<double>& grid, double xc, double yc, const double& radius, int x, int y) {
    double sum = 0;
    const double S = static_cast<double>(grid.rows), T = static_cast<double>(grid.cols);
    for (uint64_t i = 0; i < grid.rows; ++i)
        for (uint64_t j = 0; j < grid.cols; ++j) {
            const double dx = x + (static_cast<double>(j) + 0.5) / T - xc;
            const double dy = y + (static_cast<double>(i) + 0.5) / S - yc;
            if (radius >= std::sqrt(dx * dx + dy * dy)) sum += grid(i, j);
        }
    return sum;
}

double pcSumSuperResolutionPix(double xc, double yc, const pixel& p, const Matrix2D<double>& frame,
                               const double& radius, TSuperResolution& sr, int a, int b, bool reject,
                               double background) {
    pGetSuperResolution(p, frame, sr, a, b, reject, background);
    return cSumSuperResolution(sr.subPixel, xc, yc, radius, p.x, p.y);
}

}  // namespace vastrelMath
