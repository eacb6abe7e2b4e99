#pragma once
// The sample survey of the demo: one series of frames of a field with background stars,
// an asteroid and a satellite whose true positions are known, the user configuration
// beside it and a program folder that runs the built programs on it.
//
// Positions are projected onto the frames with the gnomonic formulas below, not through
// the processing library, so that what the programs measure is compared against a sky
// they did not compute.
#include <string>
#include <vector>

namespace samplesurvey {

inline constexpr int kWidth = 1024;
inline constexpr int kHeight = 1024;
inline constexpr int kFrames = 6;
inline constexpr double kExposure = 30.0;      // seconds
inline constexpr double kCadence = 180.0;      // seconds from one start to the next
inline constexpr double kArcsecPerPixel = 1.5;
inline constexpr double kRotation = 0.4;       // degrees, of the frame's axes against north
inline constexpr double kCentreRa = 187.25;    // 12 29 00.0
inline constexpr double kCentreDe = -3.25;     // -03 15 00
inline constexpr double kStarSigma = 1.2;      // pixels, the header's SIGMBLOB

inline const std::string kSeriesFolder = "survey/series1";
inline const std::string kConfName = "survey.conf";
inline const std::string kTruthName = "truth.txt";
inline const std::string kAsteroidId = "DEMO001";  // its temporary designation
inline const std::string kSatelliteId = "91234";   // its NORAD number

// The plate of every frame: tangent point and the linear constants (radians per pixel)
// of the header keys CO1_n and CO2_n. A pixel (x, y), counted from 0, is taken relative
// to the reference point, X = x - (w/2 + 0.5) and Y = (h - y) - (h/2 + 0.5); then
// -xi = co1[0] X + co1[1] Y + co1[2] and eta = co2[0] X + co2[1] Y + co2[2].
struct Plate {
    double ra0 = kCentreRa;
    double de0 = kCentreDe;
    double co1[3] = {0, 0, 0};
    double co2[3] = {0, 0, 0};
};
Plate SurveyPlate();

// Standard coordinates (radians) of a sky position (degrees) about the tangent point;
// false for a point 90 degrees or more away from it.
bool SkyToStandard(double ra0, double de0, double ra, double de, double& xi, double& eta);
void StandardToSky(double ra0, double de0, double xi, double eta, double& ra, double& de);
// Frame pixel of a sky position through the plate, and back.
bool SkyToPixel(const Plate& plate, double ra, double de, double& x, double& y);
void PixelToSky(const Plate& plate, double x, double y, double& ra, double& de);

// The TAN WCS that gives the same sky positions as the plate (FITS pixels count from 1).
struct Wcs {
    double crpix1 = 0, crpix2 = 0;
    double cd11 = 0, cd12 = 0, cd21 = 0, cd22 = 0;  // degrees per pixel
};
Wcs PlateWcs(const Plate& plate);

// One object's true place on one frame, at mid-exposure, and where the demo clicks it.
struct TruthRow {
    int frame = 0;          // from 1
    std::string file;       // frame file name
    std::string midTime;    // UTC, YYYY-MM-DDThh:mm:ss.sss
    std::string kind;       // "asteroid" or "satellite"
    std::string id;
    double ra = 0, de = 0;  // degrees
    double x = 0, y = 0;    // pixels from 0
    double clickX = 0, clickY = 0;
    double mag = 0;         // V
};

// Writes the sample into `folder` (made when missing); the programs to link and the
// product folder "orvex" are taken from `programFolder`. Refuses to write over anything
// it would make. False with the reason in `error`.
bool WriteSampleSurvey(const std::string& folder, const std::string& programFolder, std::vector<TruthRow>& truth,
                       std::string& error);

}  // namespace samplesurvey
