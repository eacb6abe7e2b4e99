#pragma once
// Time spans of observation series, the right-ascension wrap, and the position angle and
// angular speed of a motion between two sky positions. Times are days (MJD), angles
// degrees; intervals come out in minutes.
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/records/FitHead.h"

namespace vastrelMath {

// One minute in days. Intervals are divided by it, not multiplied by 1440, so that
// stored results keep their last bits.
inline constexpr double kMinuteDays = 1.0 / 1440.0;

// Observation time of a record: day number plus day fraction.
double BlobTime(const TRecLabelPervichka_File& blob);
double HeadTime(const TFitHead& head);

// (t2 - t1) in minutes.
double Calc_dtime3(double t1, double t2);

// Smallest t[j] - t[i] over i < j, minutes, in the order given (a list out of time
// order can give a negative result); 0 for fewer than two times.
double CalcGlobMin_dtime3(const std::vector<double>& times);
double CalcGlobMin_dtime3(const std::vector<TRecLabelPervichka_File>& blobs);
double CalcGlobMin_dtime3(const std::vector<THeadBlobs>& frames);
double CalcGlobMin_dtime3(const std::vector<TFitHead>& heads);

// Largest interval between neighbouring headers, minutes; 0 for fewer than two.
double CalcMax_dtime3(const std::vector<TFitHead>& heads);

// Moves ra by at most one turn: above 360 loses 360, then below 0 gains 360.
void CheckRA360(double& ra);
void CheckRA3602(std::vector<double>& ras);

// Offsets of a displacement of the given length along position angle pa at
// declination de: dRA a right-ascension difference (divided by cos de), dDE a
// declination difference, both in the unit of length.
void CalcDeltaRADE(double pa, double length, double de, double& dRA, double& dDE);

// Position angle of the motion from (ra1, de1) to (ra2, de2), 0 <= PA < 360, north
// through east; deRef is the declination whose cosine shrinks the ra difference.
double CalcPA(double ra1, double de1, double ra2, double de2, double deRef);

// Angular speed between two positions at times t1 and t2 (days), arcseconds per minute.
double CalcVelo(double t1, double ra1, double de1, double t2, double ra2, double de2, double deRef);

// The same two on the sphere, for motion along the great circle from (ra1, de1) to
// (ra2, de2): the position angle of its direction at the first position (0 <= PA <
// 360, north through east; 0 for one place given twice), and the arc between them over
// the time from t1 to t2 (days), arcseconds per minute. The flat forms above shrink the
// right ascension by one cosine, which near a pole is far off.
double GreatCirclePA(double ra1, double de1, double ra2, double de2);
double GreatCircleVelo(double t1, double ra1, double de1, double t2, double ra2, double de2);

// Time order of blobs: strictly earlier first, for stable sorts.
bool sortBlobByTime(const TRecLabelPervichka_File& a, const TRecLabelPervichka_File& b);

}  // namespace vastrelMath
