/*
 * Checks how dates, times and instants are written as text, above all that rounding the seconds
 * carries correctly. Fixed examples come first, then the carries for a time alone and for a date
 * with its time, then a sweep that reads the written text back. The last test brackets the clock
 * stamps between two system readings. The tests start in UTC, and the last one then changes the
 * zone to show that local time is used.
 */
#include "vastrel/time/Dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

#include <sys/time.h>

using namespace vastrelUtils;

namespace {

// The fraction is 32707.25 seconds out of 86400: 9 hours, 5 minutes and 7.25 seconds.
const double kMjd = 60436.378556134259;  // 2024-05-06 09:05:07.25

// TZ belongs to the whole process and ClockStamps leaves it changed, so it is set again before
// each test. The C library takes up the new value through tzset.
class TextsUtc : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

// True when the text has the shape of the pattern: '9' stands for any digit, every other
// character for itself.
bool Shaped(const std::string& text, const std::string& pattern) {
    // Comparing the lengths first keeps pattern[i] in range below.
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        // Since '9' means a digit, a pattern cannot ask for a literal nine.
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
    }
    return true;
}

// At today's size of the seconds count a double still resolves about a quarter of a microsecond,
// enough for the 1e-6 tolerances below.
double Epoch(const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec * 1e-6; }

// Seconds since 1970 of a "YYYY-MM-DD?hh:mm:ss" text read as UTC.
double ParseUtc(const std::string& text) {
    // Fields are taken by position and anything after the seconds is ignored, so callers add the
    // fraction themselves. tm counts years from 1900 and months from 0.
    std::tm tm {};
    tm.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(text.substr(5, 2)) - 1;
    tm.tm_mday = std::stoi(text.substr(8, 2));
    tm.tm_hour = std::stoi(text.substr(11, 2));
    tm.tm_min = std::stoi(text.substr(14, 2));
    tm.tm_sec = std::stoi(text.substr(17, 2));
    // timegm ignores TZ; mktime would apply the local zone and hide the offset that the last test
    // measures.
    return static_cast<double>(::timegm(&tm));
}

}  // namespace

// A night keeps the date on which it began, and the second argument of DateOfNight shifts the day
// number by hours. 60436.1 is before noon and belongs to 5 May; with 6 hours, 60436.3 becomes
// 60436.55, past noon, and belongs to 6 May. DateToStr checks no ranges: it puts one zero in front
// of a month or day below 10, which turns -1 into "0-1".
TEST_F(TextsUtc, ExamplesOnOneInstant) {
    struct Case {
        std::string got;
        const char* expected;
    };
    const Case cases[] = {
        {DateToStr(2024, 5, 6, "-"), "2024-05-06"},
        {MJDToDate(kMjd, "-"), "2024-05-06"},
        {DateTimeToStr(2024, 5, 6, 9, 5, 7.25, "-", ":", "T", 3), "2024-05-06T09:05:07.250"},
        {DateTimeToStr(TDateTime{2024, 5, 6, 9, 5, 7.25}, "-", ":", " ", 0), "2024-05-06 09:05:07"},
        {MJDToDateTime(kMjd, "-", ":", " ", 3), "2024-05-06 09:05:07.250"},
        {MJDToDateTime(kMjd, "-", "-", "T", 1), "2024-05-06T09-05-07.3"},
        {DayToTime(kMjd, 0, ":"), "09:05:07"},
        {DayToTime(kMjd, 7, ":"), "09:05:07.2500000"},
        {DayToTimeTEL(kMjd), "09:05:07.25"},
        {DayToTimeMEA(kMjd, 3, false), "090507250"},
        {DayToTimeMEA(kMjd, 2, true), "09050725"},
        {MJDToDateTEL(60436), "06.05.2024"},
        {MJDToDateMEA(60436), "060524"},
        {SysToDateTime(1714986307), "2024-05-06 09:05:07"},
        {DateToStr(2024, 12, 31, ""), "20241231"},
        {DateToStr(800, 1, 2, "::"), "800::01::02"},
        {DateToStr(-5, 13, -1, "-"), "-5-13-0-1"},
        {MJDToDate(51544, "/"), "2000/01/01"},
        {MJDToDateMEA(51544), "010100"},
        {MJDToDateTEL(51544), "01.01.2000"},
        {MJDToDate(-0.5, "-"), "1858-11-16"},
        {DateTimeToStr(2024, 5, 6, 9, 5, 9.996, "-", ":", " ", 2), "2024-05-06 09:05:10.00"},
        {DateOfNight(60436.1, 0, "-"), "2024-05-05"},
        {DateOfNight(60436.6, 0, "-"), "2024-05-06"},
        {DateOfNight(60436.3, 6, "-"), "2024-05-06"},
        {DateOfNight(60436.9, 3, "-"), "2024-05-06"},
        {DateOfNight(60436.1, -3, "-"), "2024-05-06"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
    // The year 5 has too few digits for the two-digit year of this form.
    EXPECT_THROW(MJDToDateMEA(static_cast<int>(YMDToMJD(5, 1, 1))), std::out_of_range);
}

// A time alone has no date to carry into, so midnight wraps to 00:00:00. With true, DayToTimeMEA
// rounds; with false it cuts. 23:59:59.996 therefore becomes 00000000 at two rounded decimals but
// stays 235959996 when cut to three.
TEST_F(TextsUtc, TimeOfDayCarry) {
    const struct {
        std::string got;
        const char* expected;
    } cases[] = {
        {DayToTime(9, 5, 59.6, 0, ":"), "09:06:00"},
        {DayToTime(9, 59, 59.96, 1, ":"), "10:00:00.0"},
        {DayToTime(23, 60, 5.0, 0, ":"), "00:00:05"},
        {DayToTime(TimeToDay(23, 59, 59.996), 2, ":"), "00:00:00.00"},
        {DayToTimeTEL(TimeToDay(23, 59, 59.996)), "00:00:00.00"},
        {DayToTimeMEA(TimeToDay(23, 59, 59.996), 2, true), "00000000"},
        {DayToTimeMEA(TimeToDay(23, 59, 59.996), 3, false), "235959996"},
        {DayToTime(TimeToDay(9, 5, 9.996), 2, ":"), "09:05:10.00"},
        {DayToTimeTEL(TimeToDay(9, 5, 9.996)), "09:05:10.00"},
        {DayToTimeMEA(TimeToDay(9, 5, 9.996), 2, true), "09051000"},
        // Whole milliseconds are cut to themselves, not to the millisecond before.
        {DayToTimeMEA(TimeToDay(9, 5, 9.996), 3, false), "090509996"},
        {DayToTimeTEL(TimeToDay(9, 5, 59.996)), "09:06:00.00"},
        {DayToTimeMEA(TimeToDay(9, 5, 7.25), 3, false), "090507250"},
        {DayToTimeMEA(TimeToDay(9, 5, 7.2499), 3, false), "090507249"},
        {DayToTimeMEA(TimeToDay(23, 59, 59.9999999), 3, false), "235959999"},
        {DayToTime(TimeToDay(9, 5, 7.25), 3, "-"), "09-05-07.250"},
        {DayToTime(0.5, 0, ""), "120000"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Seconds that round up to 60 carry through minute, hour and date.
TEST_F(TextsUtc, DateCarriesWithTheTime) {
    // 60000.9999999999 is 8.6 microseconds before midnight: six decimals still show the old day,
    // three round to the next. The February rows need the leap year rule, as 2024 has a 29th while
    // 2023 and 1900 do not. Only rounding causes a carry in DateTimeToStr, so a given 61.0 is
    // written as 61.
    const struct {
        std::string got;
        const char* expected;
    } cases[] = {
        {MJDToDateTime(DateTimeToMJD(2024, 5, 6, 23, 59, 59.96), "-", ":", " ", 1), "2024-05-07 00:00:00.0"},
        {MJDToDateTime(DateTimeToMJD(2024, 12, 31, 23, 59, 59.97), "-", ":", " ", 1), "2025-01-01 00:00:00.0"},
        {MJDToDateTime(DateTimeToMJD(2024, 2, 28, 23, 59, 59.6), "-", ":", "T", 0), "2024-02-29T00:00:00"},
        {MJDToDateTime(DateTimeToMJD(2023, 2, 28, 23, 59, 59.6), "-", ":", "T", 0), "2023-03-01T00:00:00"},
        {MJDToDateTime(DateTimeToMJD(1900, 2, 28, 23, 59, 59.6), "-", ":", "T", 0), "1900-03-01T00:00:00"},
        {MJDToDateTime(DateTimeToMJD(2024, 5, 6, 9, 5, 59.96), "-", ":", " ", 1), "2024-05-06 09:06:00.0"},
        {MJDToDateTime(60000.9999999999, "-", ":", " ", 3), "2023-02-26 00:00:00.000"},
        {MJDToDateTime(60000.9999999999, "-", ":", " ", 6), "2023-02-25 23:59:59.999991"},
        {MJDToDateTime(0.99999999999997, "-", ":", " ", 0), "1858-11-18 00:00:00"},
        {DateTimeToStr(2024, 5, 6, 9, 5, 59.96, "-", ":", " ", 1), "2024-05-06 09:06:00.0"},
        {DateTimeToStr(TDateTime{2024, 12, 31, 23, 59, 59.96}, "-", ":", "T", 1), "2025-01-01T00:00:00.0"},
        {DateTimeToStr(2024, 5, 6, 9, 5, 61.0, "-", ":", " ", 0), "2024-05-06 09:05:61"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST_F(TextsUtc, WrittenInstantsReadBackAndNeverShowSecond60) {
    for (int dec = 0; dec <= 4; ++dec) {
        double half = 0.5 * std::pow(10.0, -dec);
        // Steps of 7 minutes land on full hours too, such as k = 120, where the carry has to run
        // through both minute and hour.
        for (int k = 1; k <= 1440; k += 7) {
            // These offsets in seconds fall on both sides of the rounding limits. With no
            // decimals, 0.4 before the minute is 59.6 and rounds up, while 0.6 before it is 59.4
            // and stays.
            for (double before : {0.0, 1e-6, 0.004, 0.04, 0.4, 0.6}) {
                double mjd = 60675 + (k * 60.0 - before) / 86400;
                std::string text = MJDToDateTime(mjd, "-", ":", "T", dec);
                ASSERT_NE(text.substr(17, 2), "60") << text;
                ASSERT_LT(std::stoi(text.substr(14, 2)), 60) << text;
                ASSERT_LT(std::stoi(text.substr(11, 2)), 24) << text;
                double back = DateTimeToMJD(StrToDateTime(text, "-", "T", ":"));
                // The day difference is turned into seconds. It may reach half a unit of the last
                // written digit, plus a margin for the limited resolution of a day number.
                ASSERT_NEAR((back - mjd) * 86400, 0.0, half + 1e-4) << text;
            }
        }
    }
}

TEST_F(TextsUtc, ClockStamps) {
    // The stamps are taken between these two readings, so the instant in each text has to lie
    // between a and b.
    timeval a {}, b {};
    ::gettimeofday(&a, nullptr);
    std::string lin = NowToDateTimeLin();
    std::string same = NowToDateTime("T");
    std::string win = NowToDateTimeWin(true, "-", ":", " ");
    std::string winT = NowToDateTimeWin(false, "T");
    std::string date = NowToDate("/");
    ::gettimeofday(&b, nullptr);

    EXPECT_TRUE(Shaped(lin, "9999-99-99 99:99:99.999999")) << lin;
    EXPECT_TRUE(Shaped(same, "9999-99-99 99:99:99.999999")) << same;
    EXPECT_TRUE(Shaped(win, "9999-99-99 99:99:99.999")) << win;
    EXPECT_TRUE(Shaped(winT, "9999-99-99T99:99:99")) << winT;
    EXPECT_TRUE(Shaped(date, "9999/99/99")) << date;

    for (const std::string* s : {&lin, &same}) {
        // Index 19 is the decimal point, so the rest of the text reads as a fraction such as
        // .123456.
        double t = ParseUtc(*s) + std::stod(s->substr(19));
        EXPECT_GE(t, Epoch(a) - 1e-6) << *s;
        EXPECT_LE(t, Epoch(b) + 1e-6) << *s;
    }
    double w = ParseUtc(win) + std::stod(win.substr(19));
    // The stamp holds whole milliseconds and may lie up to one below the first reading; the lower
    // limit is cut the same way.
    EXPECT_GE(w, std::floor(Epoch(a) * 1000) / 1000 - 1e-6);
    EXPECT_LE(w, Epoch(b));
    EXPECT_GE(ParseUtc(winT), std::floor(Epoch(a)));
    EXPECT_LE(ParseUtc(winT), Epoch(b));
    // 40587 is the MJD of 1 January 1970. The two dates differ only if midnight passes between the
    // readings, and then either is right.
    std::string today = MJDToDate(std::floor(Epoch(b) / 86400) + 40587, "/");
    std::string yesterday = MJDToDate(std::floor(Epoch(a) / 86400) + 40587, "/");
    EXPECT_TRUE(date == today || date == yesterday) << date;

    // Local time, not UT.
    ::setenv("TZ", "XYZ+10", 1);
    ::tzset();
    // In TZ a positive offset means west of Greenwich, so this zone is 10 hours behind UTC.
    std::string west = NowToDateTimeWin(false, " ");
    // The local digits are read as if they were UTC, so the difference is the zone offset: -36000
    // seconds, give or take the time that passes.
    double diff = ParseUtc(west) - static_cast<double>(std::time(nullptr));
    EXPECT_NEAR(diff, -36000, 3);
    EXPECT_EQ(SysToDateTime(1714986307), "2024-05-05 23:05:07");
}
