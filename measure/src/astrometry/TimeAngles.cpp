/*
 * Turns dates into day counts and compares times and sky positions. The time helpers reduce blobs,
 * frames or headers to day numbers and measure gaps through Calc_dtime3. Motion between two
 * positions comes in two forms: CalcPA and CalcVelo work on a flat patch scaled by the cosine of a
 * reference declination, while GreatCirclePA and GreatCircleVelo share Towards and work on the
 * sphere. Angles go in and out in degrees, speeds come out in arcseconds per minute.
 */
#include "measure/astrometry/TimeAngles.h"

#include <algorithm>
#include <cmath>

#include "vastrel/core/Matrix2D.h"

namespace vastrelMath {

double BlobTime(const TRecLabelPervichka_File& blob) { return static_cast<double>(blob.date) + blob.time; }

double HeadTime(const TFitHead& head) { return static_cast<double>(head.MJDDay) + head.DayFraction; }

double Calc_dtime3(double t1, double t2) { return (t2 - t1) / kMinuteDays; }

// Differences are signed, later index minus earlier, so a list out of time order can give a
// negative minimum. Fewer than two times give 0, the same value as two equal times.
double CalcGlobMin_dtime3(const std::vector<double>& times) {
    const size_t n = times.size();
    if (n <= 1) return 0;
    double best = Calc_dtime3(times[0], times[1]);
    for (size_t i = 0; i + 1 < n; ++i)
        for (size_t j = i + 1; j < n; ++j) best = std::min(best, Calc_dtime3(times[i], times[j]));
    return best;
}

double CalcGlobMin_dtime3(const std::vector<TRecLabelPervichka_File>& blobs) {
    std::vector<double> times;
    times.reserve(blobs.size());
    for (const auto& b : blobs) times.push_back(BlobTime(b));
    return CalcGlobMin_dtime3(times);
}

double CalcGlobMin_dtime3(const std::vector<THeadBlobs>& frames) {
    std::vector<double> times;
    times.reserve(frames.size());
    for (const auto& f : frames) times.push_back(HeadTime(f.Head));
    return CalcGlobMin_dtime3(times);
}

double CalcGlobMin_dtime3(const std::vector<TFitHead>& heads) {
    std::vector<double> times;
    times.reserve(heads.size());
    for (const auto& h : heads) times.push_back(HeadTime(h));
    return CalcGlobMin_dtime3(times);
}

// Looks at neighbours only, so the result is the longest gap between consecutive frames when heads
// are in time order.
double CalcMax_dtime3(const std::vector<TFitHead>& heads) {
    if (heads.size() <= 1) return 0;
    double best = Calc_dtime3(HeadTime(heads[0]), HeadTime(heads[1]));
    for (size_t i = 1; i + 1 < heads.size(); ++i)
        best = std::max(best, Calc_dtime3(HeadTime(heads[i]), HeadTime(heads[i + 1])));
    return best;
}

// Shifts by one turn at most: 365 becomes 5 and -10 becomes 350, while exactly 360 stays 360.
void CheckRA360(double& ra) {
    if (ra > 360) ra -= 360;
    if (ra < 0) ra += 360;
}

void CheckRA3602(std::vector<double>& ras) {
    for (double& ra : ras) CheckRA360(ra);
}

// Position angle runs from north through east. Dividing by cos(de) turns an arc on the sky into a
// coordinate step: pa 90, length 10 at de 60 gives dRA 20 and dDE about 0. Close to a pole dRA
// grows without bound.
void CalcDeltaRADE(double pa, double length, double de, double& dRA, double& dDE) {
    const double p = ToRadian(pa);
    dRA = std::sin(p) * length / std::cos(ToRadian(de));
    dDE = std::cos(p) * length;
}

// The RA difference is taken as it stands, so both values must lie on the same side of the 0/360
// step.
double CalcPA(double ra1, double de1, double ra2, double de2, double deRef) {
    double pa = ToDegree(std::atan2(std::cos(ToRadian(deRef)) * (ra2 - ra1), de2 - de1));
    if (pa < 0) pa += 360;
    return pa;
}

// A move of 0.001 degree in declination over 0.01 day is 3.6 arcseconds in 14.4 minutes, or 0.25.
// Equal times divide by zero.
double CalcVelo(double t1, double ra1, double de1, double t2, double ra2, double de2, double deRef) {
    const double dDE = (de2 - de1) * 3600;
    const double dRA = std::cos(ToRadian(deRef)) * (ra2 - ra1) * 3600;
    return std::sqrt(dDE * dDE + dRA * dRA) / ((t2 - t1) * 1440);
}

namespace {

// The direction from the first position to the second in the first's local frame: its
// east and north parts and the cosine of the arc, each times the arc's sine or cosine.
struct Direction {
    double east = 0, north = 0, along = 1;
};

// Only the sine and cosine of the RA difference enter, so a pair such as 359.9 and 0.1 needs no
// wrapping.
Direction Towards(double ra1, double de1, double ra2, double de2) {
    const double d1 = ToRadian(de1), d2 = ToRadian(de2), da = ToRadian(ra2 - ra1);
    Direction d;
    d.east = std::sin(da) * std::cos(d2);
    d.north = std::cos(d1) * std::sin(d2) - std::sin(d1) * std::cos(d2) * std::cos(da);
    d.along = std::sin(d1) * std::sin(d2) + std::cos(d1) * std::cos(d2) * std::cos(da);
    return d;
}

}  // namespace

double GreatCirclePA(double ra1, double de1, double ra2, double de2) {
    const Direction d = Towards(ra1, de1, ra2, de2);
    double pa = ToDegree(std::atan2(d.east, d.north));
    if (pa < 0) pa += 360;
    // A tiny negative angle plus 360 rounds to exactly 360, which this folds back to 0 to keep the
    // result below 360.
    return pa >= 360 ? 0 : pa;
}

double GreatCircleVelo(double t1, double ra1, double de1, double t2, double ra2, double de2) {
    const Direction d = Towards(ra1, de1, ra2, de2);
    // The atan2 form keeps its precision for arcs of arcseconds, where an arccosine of
    // a value next to 1 loses it.
    const double arc = ToDegree(std::atan2(std::hypot(d.east, d.north), d.along)) * 3600;
    return arc / ((t2 - t1) * 1440);
}

// Strictly less, as std::sort requires: two blobs of equal time must both compare false.
bool sortBlobByTime(const TRecLabelPervichka_File& a, const TRecLabelPervichka_File& b) {
    return BlobTime(a) < BlobTime(b);
}

}  // namespace vastrelMath
