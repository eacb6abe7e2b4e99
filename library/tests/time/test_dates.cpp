/*
 * Checks the calendar and clock routines as numbers rather than text. Conversions between year,
 * month, day and Modified Julian Date (MJD) are compared with the ERFA library and with known
 * days. Then a day number is split into hour, minute and second, alone and together with its date.
 * The last tests cover decimal rounding, clock readings in two time zones and elapsed time.
 */
#include "vastrel/time/Dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <thread>

#include <erfa.h>

using namespace vastrelUtils;

namespace {

// Sets TZ for the life of the object.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // The value is copied at once because the setenv below may invalidate the pointer that
        // getenv returned.
        if (had_) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // Guards in one scope end in reverse order, so a second guard first brings back the zone of
    // the first, which then restores the one from outside.
    ~ZoneGuard() {
        if (had_)
            ::setenv("TZ", old_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Tells an unset TZ from an empty one; the two have to be restored differently.
    bool had_ = false;
    std::string old_;
};

struct Ymd {
    int y, m, d;
};

}  // namespace

// The dates surround the points where calendars go wrong: leap days, century years without one
// (1700, 1900, 2100), the epoch, and the edge of the supported years at -4799. ERFA extends the
// Gregorian calendar backwards, so 4 and 15 October 1582 are 11 days apart.
TEST(Calendar, AgreesWithErfa) {
    const Ymd dates[] = {
        {2000, 2, 29}, {2024, 2, 29}, {1600, 2, 29}, {2023, 2, 28}, {2023, 3, 1},  {1900, 2, 28}, {1900, 3, 1},
        {2100, 2, 28}, {2100, 3, 1},  {1700, 3, 1},  {2000, 1, 1},  {1999, 12, 31}, {1899, 12, 31}, {1858, 11, 17},
        {1858, 11, 16}, {1582, 10, 15}, {1582, 10, 4}, {1000, 7, 4},  {1, 1, 1},     {0, 3, 1},     {-4712, 1, 1},
        {-4799, 1, 1}, {2024, 5, 6},  {2038, 1, 19}, {9999, 12, 31}};
    for (const auto& d : dates) {
        double djm0 = 0, djm = 0;
        ASSERT_EQ(eraCal2jd(d.y, d.m, d.d, &djm0, &djm), 0);
        double mjd = YMDToMJD(d.y, d.m, d.d);
        EXPECT_EQ(mjd, djm) << d.y << "-" << d.m << "-" << d.d;
        EXPECT_EQ(MJDtoJD(mjd), djm0 + djm);
        EXPECT_EQ(JDtoMJD(djm0 + djm), mjd);
        // A time of day must not change the date. The value 0.5 matters most, as the Julian Date
        // reaches its next whole number there, at noon.
        for (double frac : {0.0, 0.25, 0.5, 0.999}) {
            int y = 0, m = 0, day = 0, iy = 0, im = 0, id = 0;
            double fd = 0;
            MJDToYMD(mjd + frac, y, m, day);
            ASSERT_EQ(eraJd2cal(mjd + frac + 2400000.5, 0.0, &iy, &im, &id, &fd), 0);
            EXPECT_EQ(y, d.y);
            EXPECT_EQ(m, d.m);
            EXPECT_EQ(day, d.d);
            EXPECT_EQ(y * 10000 + m * 100 + day, iy * 10000 + im * 100 + id);
        }
    }
}

TEST(Calendar, KnownDaysAndCountingOn) {
    EXPECT_EQ(YMDToMJD(1858, 11, 17), 0);
    EXPECT_EQ(YMDToMJD(2000, 1, 1), 51544);
    EXPECT_EQ(YMDToMJD(2023, 2, 25), 60000);
    EXPECT_EQ(YMDToMJD(1899, 12, 31), 15019);
    // The day of the month is simply counted on: 30 February 2023 is 2 March, and day 0 of March
    // is 28 February, 60003.
    EXPECT_EQ(YMDToMJD(2023, 2, 30), 60005);
    EXPECT_EQ(YMDToMJD(2023, 2, 30), YMDToMJD(2023, 3, 2));
    EXPECT_EQ(YMDToMJD(2023, 3, 0), 60003);
    EXPECT_EQ(YMDToMJD(2023, 3, -1), 60002);
    // No calendar result: a month outside the year or a year before -4799.
    EXPECT_EQ(YMDToMJD(2023, 13, 1), 0);
    EXPECT_EQ(YMDToMJD(2023, 0, 1), 0);
    EXPECT_EQ(YMDToMJD(-4800, 1, 1), 0);

    EXPECT_EQ(MJDtoJD(51544.5), 2451545.0);
    EXPECT_EQ(JDtoMJD(2451545.0), 51544.5);

    int y = 0, m = 0, d = 0;
    MJDToYMD(60000.999, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20230225);
    // A negative number has to be rounded down. Cutting -0.5 to 0 would give 17 November and not
    // the 16th.
    MJDToYMD(-0.5, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18581116);
    // Outside the calendar's range the fields stay as they were.
    for (double bad : {-2468570.0 - 1, 1e9, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        // The preset 7, 8, 9 packs to 70809, so a change to one of the fields would show.
        y = 7, m = 8, d = 9;
        MJDToYMD(bad, y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, 70809) << bad;
    }

    // Halves and quarters of a day are exact in binary, which allows plain equality here.
    EXPECT_EQ(DateTimeToMJD(2024, 5, 6, 12, 0, 0), 60436.5);
    EXPECT_EQ(DateTimeToMJD(TDateTime{2024, 5, 6, 18, 0, 0}), 60436.75);
    EXPECT_EQ(TimeToDay(18, 0, 0), 0.75);
    EXPECT_DOUBLE_EQ(TimeToDay(25, 0, 0), 25.0 / 24);

    // The count starts at MJD 15019, the 31 December 1899 checked above: 51544 - 15019 = 36525.
    EXPECT_EQ(JDToLazDate(2415019.5), 0.0);
    EXPECT_EQ(JDToLazDate(2451544.5), 36525.0);
    EXPECT_EQ(JDToLazDate(2451545.0), 36525.5);
}

// Only the fraction counts, measured upwards from the start of the day, so -0.25 is 18:00. A
// fraction a few nanoseconds short of 1 gives hour 24, which the caller has to handle. The
// expected seconds differ slightly from round numbers because adding a large day number costs
// precision in the fraction.
TEST(DaySplit, Examples) {
    struct Case {
        double day;
        int hour, minute;
        double second, tol;
    };
    const Case cases[] = {
        {0.5, 12, 0, 0.0, 0.0},
        {60000.75, 18, 0, 0.0, 1e-9},
        {-0.25, 18, 0, 0.0, 1e-9},
        {0.99999999999997, 24, 0, 0.0, 0.0},
        {60436 + TimeToDay(12, 34, 56), 12, 34, 56.00000025, 1e-8},
        {TimeToDay(12, 34, 56), 12, 34, 55.9999999992, 1e-9},
        {60436.378556134259, 9, 5, 7.2500000028, 1e-9},
        {TimeToDay(23, 59, 59.996), 23, 59, 59.996, 1e-6},
    };
    for (const auto& c : cases) {
        // Starting from -1, a value these cases cannot produce, shows whether each output was
        // written.
        int h = -1, m = -1;
        double s = -1;
        DayToTime(c.day, h, m, s);
        EXPECT_EQ(h, c.hour) << c.day;
        EXPECT_EQ(m, c.minute) << c.day;
        EXPECT_NEAR(s, c.second, c.tol) << c.day;
        EXPECT_LT(s, 60.0);
    }

    int h = -1, m = -1;
    double s = -1;
    DayToTime(std::numeric_limits<double>::quiet_NaN(), h, m, s);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(m, 0);
}

TEST(DaySplit, RecordsOfAnMjd) {
    EXPECT_EQ(MJDToDateTime(60436.5), (TDateTime{2024, 5, 6, 12, 0, 0.0}));
    int y, mo, d, h, mi;
    double s;
    MJDToDateTime(60436.75, y, mo, d, h, mi, s);
    EXPECT_EQ(y * 10000 + mo * 100 + d, 20240506);
    EXPECT_EQ(h, 18);

    // Microseconds before midnight date and time stay on the same day.
    TDateTime late = MJDToDateTime(60000.9999999999);
    EXPECT_EQ(late.year * 10000 + late.month * 100 + late.day, 20230225);
    EXPECT_EQ(late.hour, 23);
    EXPECT_EQ(late.minute, 59);
    EXPECT_NEAR(late.second, 59.99999, 1e-4);
    // Before the epoch the time counts from the start of its own day.
    TDateTime before = MJDToDateTime(-0.25);
    // Putting the record's own second into the expected value limits this check to the other five
    // fields; the second follows with a tolerance.
    EXPECT_EQ(before, (TDateTime{1858, 11, 16, 18, 0, before.second}));
    EXPECT_NEAR(before.second, 0.0, 1e-6);
}

// The result matches the number printed in fixed form and read again. Exact ties go to the even
// digit, so 2.5 gives 2 and 0.125 gives 0.12, and a negative precision falls back to six decimals.
// 1e300 has 301 digits before the point, too many for a small fixed buffer.
TEST(SetPrecisionTest, RoundsAsFixedText) {
    EXPECT_EQ(SetPrecision(1.23456789, 3), 1.235);
    EXPECT_EQ(SetPrecision(2.5, 0), 2.0);
    EXPECT_EQ(SetPrecision(0.125, 2), 0.12);
    EXPECT_EQ(SetPrecision(-0.0004, 3), 0.0);
    EXPECT_EQ(SetPrecision(1.23456789, -1), 1.234568);
    EXPECT_EQ(SetPrecision(1e300, 12), 1e300);
    EXPECT_EQ(SetPrecision(0.1, 2000), 0.1);
    // NaN is not equal even to itself, so EXPECT_EQ would fail on a correct result.
    EXPECT_TRUE(std::isnan(SetPrecision(std::numeric_limits<double>::quiet_NaN(), 3)));
    EXPECT_EQ(SetPrecision(-std::numeric_limits<double>::infinity(), 3), -std::numeric_limits<double>::infinity());
}

TEST(Clock, ReadingsAndLocalZone) {
    ZoneGuard utc("UTC");
    std::time_t before = std::time(nullptr);
    std::time_t now = Now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, std::time(nullptr));

    int y, mo, d, h, mi, s;
    SysToDateTime(1714986307, y, mo, d, h, mi, s);
    EXPECT_EQ(y * 10000 + mo * 100 + d, 20240506);
    EXPECT_EQ(h * 10000 + mi * 100 + s, 90507);

    TDateTime code = NowToCode();
    // Seconds since 1970 become days, and 40587 is the MJD of that epoch. The 3 second tolerance
    // allows for whole-second clocks and a slow run.
    double utMjd = static_cast<double>(std::time(nullptr)) / 86400 + 40587;
    EXPECT_NEAR(DateTimeToMJD(code), utMjd, 3.0 / 86400);
    EXPECT_EQ(code.second, std::floor(code.second));
    NowToCode(y, mo, d, h, mi, s);
    EXPECT_NEAR(DateTimeToMJD(y, mo, d, h, mi, s), utMjd, 3.0 / 86400);
    EXPECT_NEAR(NowToMJD(), utMjd, 3.0 / 86400);

    // The clock routines read local time, never UT.
    ZoneGuard east("XYZ-05:30");
    SysToDateTime(1714986307, y, mo, d, h, mi, s);
    EXPECT_EQ(h * 10000 + mi * 100 + s, 143507);
    double local = NowToMJD();
    // Read again so that the time spent since the first reading does not count against the
    // tolerance.
    utMjd = static_cast<double>(std::time(nullptr)) / 86400 + 40587;
    EXPECT_NEAR(local - utMjd, 5.5 / 24, 3.0 / 86400);
    // The clock is read in whole seconds, so the day number times 86400 has to come back as a
    // whole number.
    EXPECT_EQ(local * 86400, std::round(local * 86400));
}

TEST(Clock, DiffInWholeMilliseconds) {
    // Moving the start 1.2349 seconds into the past tests an exact span without waiting for it.
    auto since = GetNow() - std::chrono::nanoseconds(1234900000);
    double diff = GetDiff(since);
    EXPECT_GE(diff, 1.234);
    // The upper limits are loose because a busy machine may pause the test between the two
    // readings.
    EXPECT_LT(diff, 1.3);
    EXPECT_NEAR(diff * 1000, std::round(diff * 1000), 1e-6);

    auto start = GetNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double slept = GetDiff(start);
    // sleep_for waits at least the given time, so only the lower limit can be strict.
    EXPECT_GE(slept, 0.020);
    EXPECT_LT(slept, 1.0);
}
