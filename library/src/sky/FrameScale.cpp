#include <algorithm>
#include <cmath>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/sky/Sky.h"

namespace vastrelUtils {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kUnknownSky = -100.0;

// Frame diagonal in pixels from the longer side, truncated.
int32_t Diagonal(int32_t width, int32_t height) {
    const double m = std::max(width, height);
    return static_cast<int32_t>(std::sqrt(2.0 * m * m));
}

// Angle (arcminutes) under which n pixels of size p appear at focal length f.
double OpticsAngle(double n, double p, double f) { return 2.0 * std::atan(n * p / (2.0 * f)) * 180.0 / kPi * 60.0; }

// Cosine of a declination; an unknown declination (-100) is taken as the equator, as
// a cosine of -100 degrees would turn the field of view negative.
double CosDec(double de) { return de == kUnknownSky ? 1.0 : std::cos(de * kDegToRad); }

// Constant i of a list, 0 when the list is shorter.
double Constant(const std::vector<double>& c, size_t i) { return i < c.size() ? c[i] : 0.0; }

// Scales and fields of view from one pixel scale s (arcseconds per pixel).
TAstroData FromScale(double s, int32_t width, int32_t height, double ra, double de) {
    TAstroData out;
    out.SCALEX = s;
    out.SCALE = s;
    out.FOV = width * s / 60 / CosDec(de);
    out.FOVY = height * s / 60;
    out.FOVDIAGX = Diagonal(width, height) * s / 60;
    out.FOVDIAGY = out.FOVDIAGX;
    out.CRVAL1 = ra;
    out.CRVAL2 = de;
    return out;
}

}  // namespace

TAstroData calcAstroData(const TAstroInput& input, const TFitHead& head) {
    TAstroData out;
    const int32_t d = Diagonal(head.NAXIS1, head.NAXIS2);
    if (input.Scale > 0) {
        out.FOV = head.NAXIS1 * input.Scale / 60;
        out.FOVY = head.NAXIS2 * input.Scale / 60;
        out.FOVDIAGX = d * input.Scale / 60;
        out.FOVDIAGY = out.FOVDIAGX;
    } else {
        // The height goes with XBIN and the width with YBIN.
        const double ph = head.XBIN * input.PixelHeight;
        const double pw = head.YBIN * input.PixelWidth;
        const double f = input.FocalLength;
        if (f > 0 && ph > 0 && pw > 0) {
            const double c = CosDec(input.DE);
            out.FOVY = OpticsAngle(head.NAXIS2, ph, f);
            out.FOV = OpticsAngle(head.NAXIS1, pw, f) / c;
            out.FOVDIAGY = OpticsAngle(d, ph, f);
            out.FOVDIAGX = OpticsAngle(d, pw, f) / c;
        }
    }
    if (out.FOVY > 0) {
        out.SCALEX = out.FOVY * 60 / head.NAXIS2;
        out.SCALE = out.SCALEX;
    }
    out.CRVAL1 = input.RA;
    out.CRVAL2 = input.DE;
    return out;
}

TAstroData calcAstroData(const TFitHead& head) {
    if (head.CO1.empty()) return calcAstroDataWCS(head);
    return calcAstroDataQVT(head.RA, head.DE, head.NAXIS1, head.NAXIS2, head.CO1, head.CO2);
}

TAstroData calcAstroDataWCS(const TFitHead& head) {
    return FromScale(cScale_WCS(head), head.NAXIS1, head.NAXIS2, head.RA, head.DE);
}

TAstroData calcAstroDataQVT(double ra, double de, int32_t width, int32_t height,
                            const std::vector<double>& xConstants, const std::vector<double>& yConstants) {
    return FromScale(CalcMxyFromPlate(Constant(xConstants, 1), Constant(yConstants, 1)), width, height, ra, de);
}

TAstroData CAstroFromWCS(double cd11, double cd12, double cd21, double cd22, int32_t width, int32_t height) {
    TAstroData out;
    out.CD1_1 = cd11;
    out.CD1_2 = cd12;
    out.CD2_1 = cd21;
    out.CD2_2 = cd22;
    const double sx = std::sqrt(cd11 * cd11 + cd21 * cd21);
    const double sy = std::sqrt(cd12 * cd12 + cd22 * cd22);
    out.SCALEX = sx * 3600;
    out.SCALE = sy * 3600;
    out.Rotation = std::atan2(cd12, cd22) * 180.0 / kPi;
    out.Skew = std::atan2(-(cd11 * cd12 + cd21 * cd22), cd11 * cd22 - cd21 * cd12) * 180.0 / kPi;
    out.FOV = width * out.SCALEX / 60;
    out.FOVY = height * out.SCALE / 60;
    // No matrix, no focus: left at 0 rather than infinite.
    const double combined = std::sqrt(sx * sx + sy * sy);
    if (combined > 0) out.FOCUS = 1 / combined;
    return out;
}

TAstroData CAstroFromWCS(const TFitHead& head) {
    return CAstroFromWCS(head.CD1_1, head.CD1_2, head.CD2_1, head.CD2_2, head.NAXIS1, head.NAXIS2);
}

TAstroData CAstroFromPl(const std::vector<double>& xConstants, const std::vector<double>& yConstants,
                        int32_t width, int32_t height) {
    // The CD matrix needs the first two constants of both lists.
    if (xConstants.size() < 2 || yConstants.size() < 2) {
        TAstroData out;
        out.SCALEX = 1;
        out.SCALE = 1;
        return out;
    }
    const double a = vastrelMath::ToDegree(xConstants[0]);
    const double b = vastrelMath::ToDegree(xConstants[1]);
    const double c = vastrelMath::ToDegree(yConstants[0]);
    const double e = vastrelMath::ToDegree(yConstants[1]);
    TAstroData out = CAstroFromWCS(-a, b, c, -e, width, height);
    // The reference pixel is the pixel that cRADE maps onto the plate centre,
    // (x0, h - y0) counted from 0, given as FITS counts it, from 1.
    double x0 = 0, y0 = 0;
    cXYCenterFrame(width, height, x0, y0);
    out.CRPIX1 = x0 + 1;
    out.CRPIX2 = (height - y0) + 1;
    return out;
}

double cScale_WCS(const TFitHead& head) {
    return std::sqrt(head.CD1_2 * head.CD1_2 + head.CD2_2 * head.CD2_2) * 3600;
}

void CalcFOVHard(double de, int32_t width, int32_t height, double pixelHeight, double pixelWidth,
                 double focalLength, double& fov, double& fovy) {
    fovy = OpticsAngle(height, pixelHeight, focalLength);
    fov = OpticsAngle(width, pixelWidth, focalLength) / CosDec(de);
}

double CalcMxyFromPlate(double p, double q) { return std::sqrt(p * p + q * q) / kDegToRad * 3600; }

}  // namespace vastrelUtils
