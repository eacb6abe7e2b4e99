#pragma once
// Frame positions to the sky and back through plate constants about a plate centre
// (tangent-plane projection), the photometric plate, and the frame's scale, rotation
// and field of view. Angles are degrees at the interface unless named otherwise;
// standard coordinates are radians; -100 marks an unknown sky value.
#include <cstdint>
#include <vector>

#include "vastrel/records/FitHead.h"

// Astrometric summary of a frame. Every producer starts from all zeros.
struct TAstroData {
    double CRVAL1 = 0;    // degrees, RA of the reference point
    double CRVAL2 = 0;    // degrees, Dec of the reference point
    double CRPIX1 = 0;    // pixels
    double CRPIX2 = 0;
    double CD1_1 = 0;     // degrees per pixel
    double CD1_2 = 0;
    double CD2_1 = 0;
    double CD2_2 = 0;
    double SCALEX = 0;    // arcseconds per pixel along X
    double SCALE = 0;     // arcseconds per pixel along Y
    double Rotation = 0;  // degrees
    double Skew = 0;      // degrees
    double FOV = 0;       // arcminutes, along the width
    double FOVY = 0;      // arcminutes, along the height
    double FOVDIAGX = 0;  // arcminutes
    double FOVDIAGY = 0;
    double FOCUS = 0;     // pixels per degree

    bool operator==(const TAstroData&) const = default;
};

// The optics of a frame as the caller knows them.
struct TAstroInput {
    double Leading = 0;      // no routine reads it
    double PixelHeight = 0;  // used with the frame height; unit of FocalLength
    double PixelWidth = 0;   // used with the frame width
    double FocalLength = 0;
    double Scale = 0;        // arcseconds per pixel; 0 or less when unknown
    double RA = 0;           // degrees
    double DE = 0;           // degrees; -100 when unknown
};

namespace vastrelUtils {

// Frame reference point (w * 0.5 + 0.5, h * 0.5 + 0.5).
void cXYCenterFrame(int32_t width, int32_t height, double& x0, double& y0);
// Position relative to the reference point with the Y axis turned:
// x' = x - x0, y' = (h - y) - y0.
void cXYCenter(int32_t width, int32_t height, double x, double y, double& xc, double& yc);
// Back to the frame: x = x' + x0, y = (h - y0) - y'.
void cXYCorner(double xc, double yc, int32_t height, double x0, double y0, double& x, double& y);
// cXYCorner in place over two lists.
void XYToConer(std::vector<double>& xs, std::vector<double>& ys, int32_t height, double x0, double y0);

// The plate polynomial of 3, 6, 10 or 21 constants at (x', y'); 0 for any other length.
double CalcCoordFromPlate2(const std::vector<double>& constants, double xc, double yc);

// Standard coordinates of (ra, de) about (ra0, de0), all in radians; with negate the
// sign of xi is turned (as the astrometric reduction always asks).
void calculateHiEta(double ra0, double de0, double ra, double de, double& xi, double& eta, bool negate);
// Right ascension (degrees, not wrapped) of standard coordinates about (ra0, de0) degrees.
double cRA(double ra0, double de0, double xi, double eta, bool negate);
double cRA(double ra0, double de0, double xi, double eta);
// Declination (degrees) of standard coordinates about a plate centre at declination de0,
// by ERFA's atan2 form, exact also within arcseconds of a pole.
double cDE(double de0, double xi, double eta);

// Sky position of a frame pixel (counted from 0) through plate constants (SkyPlate);
// ra in 0..360, whatever the plate centre's. Constants of an unsupported length give -100 for both.
void cRADE(int32_t width, int32_t height, double x, double y, double ra0, double de0,
           const std::vector<double>& xConstants, const std::vector<double>& yConstants, double& ra,
           double& de);
// The same from a centre-relative position.
void cRADE(double xc, double yc, double ra0, double de0, const std::vector<double>& xConstants,
           const std::vector<double>& yConstants, double& ra, double& de);

// Moves ra by at most one turn towards 0..360 (370 -> 10, -30 -> 330, 360 stays).
void CheckRA360_1(double& ra);
void CheckRA360(std::vector<double>& ras);
// Moves ra by whole turns into 0..360 (800 -> 80, -400 -> 320, 360 stays): the range of
// every sky position a plate gives, whatever right ascension its centre was written with.
void WrapRA360(double& ra);

// Magnitude k0 * m + k1 of a flux (m the instrumental magnitude); -1 for a flux that is
// not positive or a plate without two constants.
double calcM(double flux, const std::vector<double>& plate);

// From a known scale or from the optics.
TAstroData calcAstroData(const TAstroInput& input, const TFitHead& head);
// From the header's plate constants, or its WCS keys when it has none.
TAstroData calcAstroData(const TFitHead& head);
TAstroData calcAstroDataWCS(const TFitHead& head);
TAstroData calcAstroDataQVT(double ra, double de, int32_t width, int32_t height,
                            const std::vector<double>& xConstants, const std::vector<double>& yConstants);
// CD matrix, scales, rotation, skew and focus from linear plate constants; the reference
// pixel (FITS, counted from 1) is the pixel that cRADE maps onto the plate centre.
TAstroData CAstroFromPl(const std::vector<double>& xConstants, const std::vector<double>& yConstants,
                        int32_t width, int32_t height);
TAstroData CAstroFromWCS(double cd11, double cd12, double cd21, double cd22, int32_t width, int32_t height);
TAstroData CAstroFromWCS(const TFitHead& head);
// Y pixel scale of the header's CD matrix, arcseconds per pixel.
double cScale_WCS(const TFitHead& head);
// Fields of view (arcminutes) from the optics; outputs in the order FOV, FOVY.
void CalcFOVHard(double de, int32_t width, int32_t height, double pixelHeight, double pixelWidth,
                 double focalLength, double& fov, double& fovy);
// Pixel scale (arcseconds per pixel) of two plate constants in radians per pixel.
double CalcMxyFromPlate(double p, double q);

}  // namespace vastrelUtils
