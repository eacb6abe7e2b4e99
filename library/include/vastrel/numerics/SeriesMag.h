#pragma once
// Small computations over frames, tracks and positions: subseries by exposure gaps,
// frame time differences, identification marks, instrumental magnitudes,
// signal-to-noise, track direction, range and Doppler velocity, coordinate
// differences, Gaussian brightness and radius, map positions, whole-hour time zones
// and the magnitude order of a photometric catalogue.
#include <map>
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/records/FitResult.h"
#include "vastrel/records/Neighbours.h"

namespace vastrelMath {

// Splits the frames into subseries (first and last frame index of each) where the gap
// before a frame stands out against its neighbours; with resplit, one long subseries
// of 21 frames or more is cut into runs of ten.
void SetSubSeries2(double ratio, const std::vector<THeadBlobs>& frames, bool resplit, std::vector<int>& starts,
                   std::vector<int>& ends);
// (t of frame i - t of frame j) in minutes, t = MJDDay + DayFraction; throws
// std::out_of_range for an index outside the list.
double cdeltaMin(int i, int j, const std::vector<THeadBlobs>& frames);
// Sets id_ic of every blob a representative links to the representative's position.
void iICtoBlob(const std::vector<TRepresent>& representatives, std::vector<THeadBlobs>& frames);
// mInstr of every blob; mInstr1000 (reduced to range R) of the blobs of tracks with a
// NORAD number.
void CalcInstrMagnitude(std::vector<TrackVtorichka>& tracks, double R);
// (value - background) / noise, 0 without noise.
double cSN3(double value, double background, double noise);
// Direction of the line between two points, 0 to 180 degrees; NaN for equal points.
// The frame sizes do not change the result.
double cAngleBetweenPoints(double x1, double y1, double x2, double y2, int sizeX, int sizeY);
// Range and radial velocity of a range-Doppler position (x, y) on a frame of
// columns x rows: range = c (rows - y) f, velocity = -(x - floor(columns / 2)) e C / (2 d).
void cDistAndVelo(int columns, int rows, double c, double d, double e, double f, double x, double y,
                  double& range, double& velocity);
// Right ascension difference at a declination, arcseconds (degrees in).
double RaDelta(double ra1, double ra2, double dec);
// Declination difference, arcseconds (degrees in).
double DeDelta(double de1, double de2);
// Total brightness of a two-dimensional Gaussian.
double calcPSFbrightness(const double& sigma, const double& amplitude);
// Radius at which the Gaussian falls to level; NaN when level exceeds the amplitude.
double calcGaussRadius(const double& sigma, const double& amplitude, const double& level);
// 0-based position of key in the map's key order; -1 when absent.
int GetMapCount(const std::map<std::string, int>& map, const std::string& key);
// Whole hours of a longitude in degrees, truncated toward zero (0 for a non-finite one).
int CalcDeltaUTC(double longitude);
// Orders the catalogue's stars, identifiers and magnitude rows by magnitude, brightest
// first, with the library's quicksort order for equal magnitudes.
void pSortBlobsBy_m(TAdvanceCat& catalogue);

}  // namespace vastrelMath
