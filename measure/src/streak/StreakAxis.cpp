/*
 * Turns pixels into a rotated frame about a centre and back, selects points by their place along
 * its x axis, and draws antialiased lines as weighted cells. The two directions use the same
 * cosine and sine with opposite signs, so a round trip needs the same centre and angle. The line
 * drawing works on its own and appends to the caller's lists.
 */
#include "measure/streak/StreakAxis.h"

#include <cmath>
#include <utility>

#include "vastrel/core/FuncRes.h"

namespace vastrelMath {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kBadInput = 1003;
// Steps are whole int32 coordinates; a line beyond this is no frame's.
constexpr double kLargestCoordinate = 1e9;

struct Rotation {
    double c;
    double s;
};

Rotation Of(double angle) {
    const double phi = angle / 180 * kPi;
    return {std::cos(phi), std::sin(phi)};
}

double fpart(double v) { return v - std::trunc(v); }
double rfpart(double v) { return 1 - fpart(v); }

}  // namespace

// Pixel coordinates are used as they stand, with no half-pixel offset, and the value and marks are
// carried along.
std::vector<pixelD> coordTransform(const std::vector<pixel>& pixels, double xc, double yc,
                                   double angle) {
    const Rotation r = Of(angle);
    std::vector<pixelD> out;
    out.reserve(pixels.size());
    for (const pixel& p : pixels) {
        const double dx = p.x - xc;
        const double dy = p.y - yc;
        out.push_back(pixelD{r.c * dx + r.s * dy, r.c * dy - r.s * dx, p.A, p.bad, p.mark2});
    }
    return out;
}

// Rotates first and then adds the centre: (3, 0) at 90 degrees about (10, 20) goes to about (10,
// 23).
std::vector<pixelD> coordTransformInvers(const std::vector<pixelD>& points, double xc, double yc,
                                         double angle) {
    const Rotation r = Of(angle);
    std::vector<pixelD> out;
    out.reserve(points.size());
    for (const pixelD& p : points)
        out.push_back(
            pixelD{xc + r.c * p.x - r.s * p.y, yc + r.s * p.x + r.c * p.y, p.A, p.bad, p.mark2});
    return out;
}

void coordTransXYInvers(double xr, double yr, double xc, double yc, double angle, double& x,
                        double& y) {
    const Rotation r = Of(angle);
    x = xc + r.c * xr - r.s * yr;
    y = yc + r.s * xr + r.c * yr;
}

// Both limits are exclusive, so a point exactly at lo or hi is left out.
std::vector<pixelD> getPartPixels(std::vector<pixelD> points, double lo, double hi) {
    std::vector<pixelD> out;
    for (const pixelD& p : points)
        if (lo < p.x && p.x < hi) out.push_back(p);
    return out;
}

void xiaolinWu(double x0, double y0, double x1, double y1, std::vector<pixelD>& cells,
               std::vector<int32_t>& steps, bool& steep, double& gradient) {
    // Written as a negated comparison so that NaN is refused too; the limit keeps the int32 steps
    // from overflowing.
    for (const double v : {x0, y0, x1, y1})
        if (!(std::fabs(v) <= kLargestCoordinate))
            vastrelUtils::ThrowErrCode(kBadInput, "line end outside the frame's range");

    // Steep lines have their axes exchanged, so steps and gradient then refer to y: (1, 1) to (2,
    // 5) has gradient 0.25.
    steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    // After the exchange dx is 0 just when both ends coincide, and the fixed 1 avoids 0 / 0.
    gradient = dx == 0 ? 1.0 : dy / dx;
    const double g = gradient;

    // Cell (u, v) of the line's own frame, stored in frame order.
    auto plot = [&](double u, double v, double weight) {
        if (steep)
            cells.push_back(pixelD{v, u, weight, 0, 0});
        else
            cells.push_back(pixelD{u, v, weight, 0, 0});
    };

    const double xe = std::round(x0);
    const double ye = y0 + g * (xe - x0);
    // Share of the end column the line covers: a start at 2.25 rounds to 2 and covers 0.25 of it,
    // up to 2.5.
    const double xgap = rfpart(x0 + 0.5);
    const double yp = std::trunc(ye);
    plot(xe, yp, rfpart(ye) * xgap);
    plot(xe, yp + 1, fpart(ye) * xgap);
    steps.push_back(static_cast<int32_t>(xe));
    double intery = ye + g;

    const double xe2 = std::round(x1);
    const double ye2 = y1 + g * (xe2 - x1);
    const double xgap2 = fpart(x1 + 0.5);
    const double yp2 = std::trunc(ye2);

    // The end columns are excluded, having weights of their own. Each column's two weights add up
    // to 1, and intery already starts one column past the first.
    for (double u = xe + 1; u < xe2; u += 1) {
        const double v = std::trunc(intery);
        plot(u, v, rfpart(intery));
        plot(u, v + 1, fpart(intery));
        steps.push_back(static_cast<int32_t>(u));
        intery += g;
    }

    plot(xe2, yp2, rfpart(ye2) * xgap2);
    plot(xe2, yp2 + 1, fpart(ye2) * xgap2);
    // If both ends round to the same column, it is plotted and listed twice.
    steps.push_back(static_cast<int32_t>(xe2));
}

}  // namespace vastrelMath
