// Time spans, right-ascension wrap, position angle and angular speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "measure/astrometry/TimeAngles.h"

using namespace vastrelMath;

namespace {

// Checks the time and angle helpers against values worked out by hand: intervals in minutes from
// times in days, wrapping of right ascension, and position angle, speed and offsets in degrees or
// arcseconds. Small builders fill only the day, the fraction and a tag, which is what the interval
// and ordering functions are tested on. Most comparisons allow for rounding; the exact ones pin a
// constant or a particular way of computing.
TRecLabelPervichka_File BlobAt(int day, double fraction, int tag = 0) {
    TRecLabelPervichka_File b;
    b.date = day;
    b.time = fraction;
    b.iB = tag;
    return b;
}

TFitHead HeadAt(int day, double fraction) {
    TFitHead h;
    h.MJDDay = day;
    h.DayFraction = fraction;
    return h;
}

}  // namespace

TEST(TimeAngles, MinutesAreDividedByTheMinuteConstant) {
    EXPECT_EQ(kMinuteDays, 0.0006944444444444445);
    EXPECT_NEAR(Calc_dtime3(60000.0, 60000.5), 720.0, 1e-9);
    // Exact on purpose: multiplying by 1440 instead of dividing by the constant could differ in
    // the last bits.
    EXPECT_EQ(Calc_dtime3(60000.0, 60000.5), (60000.5 - 60000.0) / 0.0006944444444444445);
    EXPECT_NEAR(Calc_dtime3(1.0, 0.5), -720.0, 1e-9);
}

TEST(TimeAngles, ShortestIntervalOfAList) {
    struct Case {
        std::vector<double> times;
        double minutes;
    };
    const double m = kMinuteDays;
    // Steps are signed and taken between neighbours: 0.01 to 0.005 is -0.005 days, or -7.2
    // minutes, which is below the first step of 14.4. Fewer than two times give 0.
    const Case cases[] = {
        {{}, 0},
        {{5.0}, 0},
        {{0, 3 * m}, 3},
        {{0, 0.01, 0.005}, -7.2},  // used in the order given
        {{0, 2 * m, 6 * m}, 2},
        {{0, 5 * m, 6 * m, 20 * m}, 1},
    };
    for (const Case& c : cases) EXPECT_NEAR(CalcGlobMin_dtime3(c.times), c.minutes, 1e-6) << c.times.size();
}

TEST(TimeAngles, ShortestIntervalOfRecordsUsesDayPlusFraction) {
    const double m = kMinuteDays;
    // The first step crosses midnight: 0.2 days, or 288 minutes, so the 4 minutes after it win.
    // Fractions alone would give -0.8 days there and a negative minimum.
    const std::vector<TRecLabelPervichka_File> blobs = {BlobAt(60000, 0.9), BlobAt(60001, 0.1),
                                                        BlobAt(60001, 0.1 + 4 * m)};
    EXPECT_NEAR(CalcGlobMin_dtime3(blobs), 4, 1e-5);
    EXPECT_EQ(CalcGlobMin_dtime3(std::vector<TRecLabelPervichka_File>{}), 0);

    std::vector<THeadBlobs> frames(3);
    frames[0].Head = HeadAt(60000, 0.5);
    frames[1].Head = HeadAt(60000, 0.5 + 7 * m);
    frames[2].Head = HeadAt(60000, 0.5 + 9 * m);
    EXPECT_NEAR(CalcGlobMin_dtime3(frames), 2, 1e-5);

    // From 0.999 to 0.001 of the next day is 0.002 days, or 2.88 minutes.
    const std::vector<TFitHead> heads = {HeadAt(59999, 0.999), HeadAt(60000, 0.001)};
    EXPECT_NEAR(CalcGlobMin_dtime3(heads), 0.002 * 1440, 1e-5);
}

TEST(TimeAngles, LongestNeighbourInterval) {
    const double m = kMinuteDays;
    EXPECT_NEAR(CalcMax_dtime3({HeadAt(60000, 0), HeadAt(60000, m), HeadAt(60000, 3 * m)}), 2, 1e-6);
    EXPECT_EQ(CalcMax_dtime3({HeadAt(60000, 0)}), 0);
    EXPECT_EQ(CalcMax_dtime3({}), 0);
    // Neighbours only: the span from first to last is not an interval.
    EXPECT_NEAR(CalcMax_dtime3({HeadAt(60000, 0), HeadAt(60000, 5 * m), HeadAt(60000, 9 * m)}), 5, 1e-6);
}

TEST(TimeAngles, RightAscensionWrapMovesAtMostOneTurn) {
    struct Case {
        double in, out;
    };
    // 360 itself stays, as only values above it lose a turn. A single turn is applied, so 725 ends
    // at 365 and -370 at -10, both still outside the range.
    for (const Case c : {Case{360, 360}, Case{-10, 350}, Case{725, 365}, Case{-370, -10}, Case{0, 0},
                         Case{359.9, 359.9}, Case{360.5, 0.5}}) {
        double ra = c.in;
        CheckRA360(ra);
        EXPECT_NEAR(ra, c.out, 1e-12) << c.in;
    }
    std::vector<double> list = {365, -5, 10};
    CheckRA3602(list);
    EXPECT_EQ(list, (std::vector<double>{5, 355, 10}));
    std::vector<double> empty;
    CheckRA3602(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(TimeAngles, PositionAngleNorthThroughEast) {
    struct Case {
        double ra1, de1, ra2, de2, pa;
    };
    const Case cases[] = {
        {10, 20, 10.1, 20, 90},   // east
        {10, 20, 10, 20.1, 0},    // north
        {10, 20, 10, 19.9, 180},  // south
        {10, 20, 9.9, 20, 270},   // west
    };
    for (const Case& c : cases) EXPECT_NEAR(CalcPA(c.ra1, c.de1, c.ra2, c.de2, c.de1), c.pa, 1e-9) << c.pa;
    // The right-ascension difference is foreshortened by cos(deRef): 60 degrees halves it.
    EXPECT_NEAR(CalcPA(0, 0, 2, 1, 60), 45, 1e-9);
    // Both differences are negative, so their ratio is the same as for 45 degrees; only their
    // signs place the angle in the south-west quadrant.
    const double pa = CalcPA(0, 0, -1, -1, 0);
    EXPECT_NEAR(pa, 225, 1e-9);
}

TEST(TimeAngles, AngularSpeedInArcsecondsPerMinute) {
    EXPECT_NEAR(CalcVelo(60000, 10, 20, 60000 + kMinuteDays, 10, 20 + 1.0 / 60, 20), 60, 1e-6);
    // 0.1 degree of right ascension at declination 60 in two minutes: 0.05 deg * 3600 / 2.
    EXPECT_NEAR(CalcVelo(60000, 10, 60, 60000 + 2 * kMinuteDays, 10.1, 60, 60), 90, 1e-6);
    // Movement in zero elapsed time has no finite speed, and the result shows that instead of a
    // plausible number.
    EXPECT_FALSE(std::isfinite(CalcVelo(60000, 10, 20, 60000, 10.1, 20, 20)));
}

TEST(TimeAngles, OffsetsOfADisplacement) {
    double dRA = 0, dDE = 0;
    // Reverses the foreshortening of CalcPA: 10 due east at declination 60 is 10 / cos(60) = 20 in
    // right ascension. The declination offset is not stretched, as the next call shows.
    CalcDeltaRADE(90, 10, 60, dRA, dDE);
    EXPECT_NEAR(dRA, 20, 1e-9);
    EXPECT_NEAR(dDE, 0, 1e-9);
    CalcDeltaRADE(0, 10, 45, dRA, dDE);
    EXPECT_NEAR(dRA, 0, 1e-9);
    EXPECT_NEAR(dDE, 10, 1e-9);
    CalcDeltaRADE(180, 4, 0, dRA, dDE);
    EXPECT_NEAR(dDE, -4, 1e-9);
}

TEST(TimeAngles, TimeOrderKeepsEqualTimesInPlace) {
    std::vector<TRecLabelPervichka_File> blobs = {BlobAt(60001, 0.1, 0), BlobAt(60000, 0.5, 1), BlobAt(60001, 0.1, 2),
                                                  BlobAt(60000, 0.9, 3)};
    EXPECT_TRUE(sortBlobByTime(blobs[1], blobs[0]));
    // Equal times must compare false both ways, as the standard sorts require of their comparison;
    // a "not later than" test would break this.
    EXPECT_FALSE(sortBlobByTime(blobs[0], blobs[2]));
    EXPECT_FALSE(sortBlobByTime(blobs[2], blobs[0]));
    // Tags 0 and 2 share a time, and the stable sort keeps 0 ahead of 2, which std::sort would not
    // promise.
    std::stable_sort(blobs.begin(), blobs.end(), sortBlobByTime);
    std::vector<int> tags;
    for (const auto& b : blobs) tags.push_back(b.iB);
    EXPECT_EQ(tags, (std::vector<int>{1, 3, 0, 2}));
}
