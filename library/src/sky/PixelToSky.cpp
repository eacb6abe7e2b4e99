/*
 * Converts between pixels, centred plate coordinates and sky positions, mostly in degrees. A pixel
 * is first moved to the frame centre with Y turned upwards, then the plate constants give standard
 * coordinates, and the tangent point turns those into RA and DE. The plate and tangent arithmetic
 * is left to SkyPlate and TangentPoint; what is added here is the handling of unusable constants
 * and of RA outside one turn.
 */
#include <cmath>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/sky/Sky.h"
#include "vastrel/sky/SkyPlate.h"

namespace vastrelUtils {

namespace {
constexpr double kUnknownSky = -100.0;
}  // namespace

// A frame 100 pixels wide gives x0 = 50.5. The forward and backward conversions must use the same
// centre, or positions shift on the way back.
void cXYCenterFrame(int32_t width, int32_t height, double& x0, double& y0) {
    x0 = width * 0.5 + 0.5;
    y0 = height * 0.5 + 0.5;
}

void cXYCenter(int32_t width, int32_t height, double x, double y, double& xc, double& yc) {
    double x0 = 0, y0 = 0;
    cXYCenterFrame(width, height, x0, y0);
    xc = x - x0;
    // Y is counted from the opposite edge before centring: with height 100 and y0 = 50.5, y = 30
    // gives yc = 19.5.
    yc = (height - y) - y0;
}

void cXYCorner(double xc, double yc, int32_t height, double x0, double y0, double& x, double& y) {
    x = xc + x0;
    // Undoes cXYCenter: (100 - 50.5) - 19.5 gives back 30.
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
    return IsPlateCount(c.size()) ? PlateValue(c.size(), c.data(), x, y) : 0;
}

void calculateHiEta(double ra0, double de0, double ra, double de, double& xi, double& eta, bool negate) {
    // Angles here are in radians, unlike the degrees taken by cRA and cDE.
    TangentPoint::FromRadians(ra0, de0).ToStandard(ra, de, xi, eta, negate);
}

double cRA(double ra0, double de0, double xi, double eta, bool negate) {
    return TangentPoint::FromDegrees(ra0, de0).RaOf(xi, eta, negate);
}

double cRA(double ra0, double de0, double xi, double eta) { return cRA(ra0, de0, xi, eta, true); }

// The declination does not depend on the RA of the tangent point, so 0 stands in for it.
double cDE(double de0, double xi, double eta) { return TangentPoint::FromDegrees(0, de0).DeOf(xi, eta); }

void cRADE(double xc, double yc, double ra0, double de0, const std::vector<double>& xConstants,
           const std::vector<double>& yConstants, double& ra, double& de) {
    // Constants of another length describe no plate: a position through the plate
    // centre would look valid, so the position is marked unknown instead.
    if (!SkyPlate::Describes(xConstants, yConstants)) {
        ra = kUnknownSky;
        de = kUnknownSky;
        return;
    }
    // The SkyPlate constructor reports an error for unsupported list lengths, so the check above
    // has to come first.
    SkyPlate(xConstants, yConstants, ra0, de0).RelativeToSky(xc, yc, ra, de);
    WrapRA360(ra);
}

void cRADE(int32_t width, int32_t height, double x, double y, double ra0, double de0,
           const std::vector<double>& xConstants, const std::vector<double>& yConstants, double& ra,
           double& de) {
    double xc = 0, yc = 0;
    cXYCenter(width, height, x, y, xc, yc);
    cRADE(xc, yc, ra0, de0, xConstants, yConstants, ra, de);
}

// Shifts by one turn at most: 370 becomes 10, but 725 becomes 365. Exactly 360 stays 360.
void CheckRA360_1(double& ra) {
    if (ra > 360) ra -= 360;
    if (ra < 0) ra += 360;
}

void WrapRA360(double& ra) {
    // fmod is exact, so a value within one turn comes out as CheckRA360_1 gives it.
    if (ra > 360) ra = std::fmod(ra, 360.0);
    // The remainder keeps the sign of ra, so -725 leaves -5 and ends as 355.
    if (ra < 0) ra = std::fmod(ra, 360.0) + 360;
}

void CheckRA360(std::vector<double>& ras) {
    for (double& ra : ras) CheckRA360_1(ra);
}

double calcM(double flux, const std::vector<double>& plate) {
    // Written as !(flux > 0) so that a NaN flux also gives -1.
    if (!(flux > 0) || plate.size() < 2) return -1;
    return plate[0] * vastrelMath::cInstrumentMag(flux) + plate[1];
}

}  // namespace vastrelUtils
