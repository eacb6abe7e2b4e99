/*
 * Converts between calendar dates, clock times and MJD, and reads the system clock. ERFA does the
 * calendar part, while the time of day is plain arithmetic on days of 86400 s. SplitMJD joins the
 * two directions' inverse steps, MJDToYMD for the date and DayToTime for the clock, and
 * MJDToDateTime runs through it. The Now functions that return fields or an MJD use local time, as
 * they pass through localtime_r.
 */
#include "vastrel/time/Dates.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include <erfa.h>

#include "DateInternal.h"
#include "vastrel/core/Matrix2D.h"

namespace vastrelUtils {

double MJDtoJD(double mjd) { return mjd + 2400000.5; }

double JDtoMJD(double jd) { return jd - 2400000.5; }

double YMDToMJD(int year, int month, int day) {
    double djm0 = 0, djm = 0;
    // -3 (day outside its month) still yields the date counted on from the first.
    int status = eraCal2jd(year, month, day, &djm0, &djm);
    // An unusable year or month gives 0, which is also a valid MJD.
    if (status == -1 || status == -2) return 0;
    return djm0 + djm - 2400000.5;
}

void MJDToYMD(double mjd, int& year, int& month, int& day) {
    int iy = 0, im = 0, id = 0;
    double fd = 0;
    // On a value that is not finite, or one ERFA refuses, the outputs keep what they held, so
    // callers should set them beforehand.
    if (!std::isfinite(mjd)) return;
    // The MJD goes in as the second part: summed into one JD first, an instant a few
    // microseconds before midnight rounds onto the next day.
    if (eraJd2cal(2400000.5, mjd, &iy, &im, &id, &fd) != 0) return;
    year = iy;
    month = im;
    day = id;
}

double DateTimeToMJD(int year, int month, int day, int hour, int minute, double second) {
    // Nothing is range checked: hour 24 simply gives the midnight that starts the next day.
    return YMDToMJD(year, month, day) + (minute / 60.0 + hour + second / 3600) / 24;
}

double DateTimeToMJD(const TDateTime& dt) {
    return DateTimeToMJD(dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second);
}

double TimeToDay(int hour, int minute, double second) { return (second / 3600 + (minute / 60.0 + hour)) / 24; }

// Rounds by writing the number in fixed decimals and reading it back, so 1.23456 with 2 decimals
// becomes 1.23. A negative count means 6 decimals, and x comes back unchanged if the writing
// fails.
double SetPrecision(double x, int decimals) {
    if (decimals < 0) decimals = 6;
    // Beyond this many decimals every double is already exact.
    if (decimals > 1100) return x;
    // 330 characters leave room for a sign, 309 digits and the point in front of the decimals.
    std::string buf(330 + static_cast<std::size_t>(decimals), '\0');
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return x;
    double out = x;
    std::from_chars(buf.data(), end, out);
    return out;
}

void DayToTime(double day, int& hour, int& minute, double& second) {
    double f = vastrelMath::Frac(day) + 1e-14;
    // A full hour stored slightly low must not be cut to the hour before: 5.9999999999996 rounds
    // to 6, giving 06:00:00 instead of 05:59:59.999. The 1e-14 of a day added above is about 0.9
    // ns, and 12 decimals of an hour are steps of 3.6 ns.
    double h = SetPrecision(24 * f, 12);
    if (!std::isfinite(h)) {
        hour = minute = 0;
        second = 0;
        return;
    }
    // hour can come out as 24 when the time lies within a few nanoseconds of the end of the day.
    hour = static_cast<int>(h);
    double r = (h - hour) * 60;
    minute = static_cast<int>(r);
    second = (r - minute) * 60;
}

void MJDToDateTime(double mjd, int& year, int& month, int& day, int& hour, int& minute, double& second) {
    vastrelTimeText::SplitMJD(mjd, year, month, day, hour, minute, second);
}

TDateTime MJDToDateTime(double mjd) {
    TDateTime dt;
    MJDToDateTime(mjd, dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second);
    return dt;
}

double JDToLazDate(double jd) { return jd - 2400000.5 - DateTimeToMJD(1899, 12, 31, 0, 0, 0); }

std::time_t Now() { return std::time(nullptr); }

TTimePoint GetNow() { return std::chrono::system_clock::now(); }

double GetDiff(const TTimePoint& since) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(GetNow() - since).count();
    // The integer division cuts to whole milliseconds: 1234567890 ns gives 1.234 s. The system
    // clock can be set back, so the difference may be negative.
    return static_cast<double>(ns / 1000000) * 0.001;
}

void SysToDateTime(std::time_t t, int& year, int& month, int& day, int& hour, int& minute, int& second) {
    std::tm tm {};
    if (!localtime_r(&t, &tm)) {
        year = month = day = hour = minute = second = 0;
        return;
    }
    // std::tm counts years from 1900 and months from 0.
    year = tm.tm_year + 1900;
    month = tm.tm_mon + 1;
    day = tm.tm_mday;
    hour = tm.tm_hour;
    minute = tm.tm_min;
    second = tm.tm_sec;
}

void NowToCode(int& year, int& month, int& day, int& hour, int& minute, int& second) {
    SysToDateTime(Now(), year, month, day, hour, minute, second);
}

TDateTime NowToCode() {
    TDateTime dt;
    int sec = 0;
    NowToCode(dt.year, dt.month, dt.day, dt.hour, dt.minute, sec);
    dt.second = sec;
    return dt;
}

// The result is the MJD of the local clock, in whole seconds, and not of UTC.
double NowToMJD() {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    NowToCode(y, mo, d, h, mi, s);
    return DateTimeToMJD(y, mo, d, h, mi, s);
}

}  // namespace vastrelUtils

namespace vastrelTimeText {

void SplitMJD(double mjd, int& year, int& month, int& day, int& hour, int& minute, double& second) {
    // floor also picks the right day before MJD 0, where a cast would not: -0.25 belongs to day
    // -1. For a value that is not finite the date stays untouched and DayToTime sets the clock to
    // zero.
    if (std::isfinite(mjd)) vastrelUtils::MJDToYMD(std::floor(mjd), year, month, day);
    vastrelUtils::DayToTime(mjd, hour, minute, second);
}

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

int DaysIn(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12, as it indexes the table directly. The century rule makes February
    // 2000 29 days long and February 1900 28.
    return kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
}

void NextDay(int& year, int& month, int& day) {
    // The month tests come first so that DaysIn is not called with a month outside its table.
    if (month < 1 || month > 12 || day < 1 || day > DaysIn(year, month)) {
        ++day;
        return;
    }
    // From 2023-12-31 the day becomes 32 and is set to 1, the month becomes 13 and is set to 1,
    // and the year moves to 2024.
    if (++day <= DaysIn(year, month)) return;
    day = 1;
    if (++month <= 12) return;
    month = 1;
    ++year;
}

}  // namespace vastrelTimeText
