#include <cmath>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/sky/Sky.h"

namespace vastrelUtils {

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kUnknownSky = -100.0;

bool IsPlateModelLength(size_t count) { return count == 3 || count == 6 || count == 10 || count == 21; }

}  // namespace

void cXYCenterFrame(int32_t width, int32_t height, double& x0, double& y0) {
    x0 = width * 0.5 + 0.5;
    y0 = height * 0.5 + 0.5;
}

void cXYCenter(int32_t width, int32_t height, double x, double y, double& xc, double& yc) {
    double x0 = 0, y0 = 0;
    cXYCenterFrame(width, height, x0, y0);
    xc = x - x0;
    yc = (height - y) - y0;
}

void cXYCorner(double xc, double yc, int32_t height, double x0, double y0, double& x, double& y) {
    x = xc + x0;
    y = (height - y0) - yc;
}

void XYToConer(std::vector<double>& xs, std::vector<double>& ys, int32_t height, double x0, double y0) {
    for (size_t i = 0; i < xs.size(); ++i) {
        double x = 0, y = 0;
        // A shorter Y list only has its own entries turned.
        cXYCorner(xs[i], i < ys.size() ? ys[i] : 0.0, height, x0, y0, x, y);
        xs[i] = x;
        if (i < ys.size()) ys[i] = y;
    }
}

double CalcCoordFromPlate2(const std::vector<double>& c, double x, double y) {
    if (!IsPlateModelLength(c.size())) return 0;
    double v = c[0] * x + c[1] * y + c[2];
    if (c.size() >= 6) v += c[3] * x * y + c[4] * x * x + c[5] * y * y;
    if (c.size() >= 10) {
        // Third order in the order x^3, y^3, x*y^2, x^2*y.
        v += c[6] * x * x * x + c[7] * y * y * y + c[8] * x * y * y + c[9] * x * x * y;
    }
    if (c.size() >= 21) {
        const double x2 = x * x, y2 = y * y;
        v += c[10] * x2 * x2 + c[11] * x2 * x * y + c[12] * x2 * y2 + c[13] * x * y2 * y + c[14] * y2 * y2;
        v += c[15] * x2 * x2 * x + c[16] * x2 * x2 * y + c[17] * x2 * x * y2 + c[18] * x2 * y2 * y +
             c[19] * x * y2 * y2 + c[20] * y2 * y2 * y;
    }
    return v;
}

void calculateHiEta(double ra0, double de0, double ra, double de, double& xi, double& eta, bool negate) {
    const double dra = ra - ra0;
    const double d = std::cos(de0) * std::cos(de) * std::cos(dra) + std::sin(de0) * std::sin(de);
    xi = std::cos(de) * std::sin(dra) / d;
    if (negate) xi = -xi;
    eta = (std::cos(de0) * std::sin(de) - std::sin(de0) * std::cos(de) * std::cos(dra)) / d;
}

double cRA(double ra0, double de0, double xi, double eta, bool negate) {
    const double d0 = de0 * kDegToRad;
    const double s = negate ? -xi : xi;
    return ra0 + std::atan2(s, std::cos(d0) - eta * std::sin(d0)) * kRadToDeg;
}

double cRA(double ra0, double de0, double xi, double eta) { return cRA(ra0, de0, xi, eta, true); }

double cDE(double de0, double xi, double eta) {
    const double d0 = de0 * kDegToRad;
    return std::asin((std::sin(d0) + eta * std::cos(d0)) / std::sqrt(1 + xi * xi + eta * eta)) * kRadToDeg;
}

void cRADE(double xc, double yc, double ra0, double de0, const std::vector<double>& xConstants,
           const std::vector<double>& yConstants, double& ra, double& de) {
    // Constants of another length describe no plate: a position through the plate
    // centre would look valid, so the position is marked unknown instead.
    if (!IsPlateModelLength(xConstants.size()) || !IsPlateModelLength(yConstants.size())) {
        ra = kUnknownSky;
        de = kUnknownSky;
        return;
    }
    const double xi = CalcCoordFromPlate2(xConstants, xc, yc);
    const double eta = CalcCoordFromPlate2(yConstants, xc, yc);
    ra = cRA(ra0, de0, xi, eta, true);
    de = cDE(de0, xi, eta);
    CheckRA360_1(ra);
}

void cRADE(int32_t width, int32_t height, double x, double y, double ra0, double de0,
           const std::vector<double>& xConstants, const std::vector<double>& yConstants, double& ra,
           double& de) {
    double xc = 0, yc = 0;
    cXYCenter(width, height, x, y, xc, yc);
    cRADE(xc, yc, ra0, de0, xConstants, yConstants, ra, de);
}

void CheckRA360_1(double& ra) {
    if (ra > 360) ra -= 360;
    if (ra < 0) ra += 360;
}

void CheckRA360(std::vector<double>& ras) {
    for (double& ra : ras) CheckRA360_1(ra);
}

double calcM(double flux, const std::vector<double>& plate) {
    if (!(flux > 0) || plate.size() < 2) return -1;
    return plate[0] * vastrelMath::cInstrumentMag(flux) + plate[1];
}

}  // namespace vastrelUtils
