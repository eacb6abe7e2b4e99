#include <algorithm>
#include <cmath>

#include <sys/time.h>

#include "DateInternal.h"
#include "NumberRead.h"
#include "vastrel/time/Dates.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

namespace {

std::string Two(int v) { return v <= 9 ? "0" + IntToStr(v) : IntToStr(v); }

std::string PadSeconds(const std::string& s) {
    return vastrelTimeText::ReadDouble(s) < 10 ? "0" + s : s;
}

bool StartsWith60(const std::string& s) { return s.size() >= 2 && s[0] == '6' && s[1] == '0'; }

// The seconds text in the decimals asked for; a value that rounds to 60 is carried into
// the minute and hour, and hour 24 turns to 0.
std::string RoundedSeconds(int& hour, int& minute, double second, int decimals) {
    std::string s = Str9(second, decimals);
    if (StartsWith60(s)) {
        s = Str9(0, decimals);
        ++minute;
    }
    if (minute == 60) {
        minute = 0;
        ++hour;
    }
    if (hour == 24) hour = 0;
    return s;
}

std::string Pad6(long v) {
    std::string s = std::to_string(v);
    return s.size() < 6 ? std::string(6 - s.size(), '0') + s : s;
}

std::string Pad3(long v) {
    std::string s = std::to_string(v);
    return s.size() < 3 ? std::string(3 - s.size(), '0') + s : s;
}

// The clock once, with its local fields and microseconds.
void ClockNow(int& y, int& mo, int& d, int& h, int& mi, int& s, long& usec) {
    timeval tv {};
    ::gettimeofday(&tv, nullptr);
    SysToDateTime(tv.tv_sec, y, mo, d, h, mi, s);
    usec = tv.tv_usec;
}

}  // namespace

std::string DateToStr(int year, int month, int day, const std::string& separator) {
    return IntToStr(year) + separator + Two(month) + separator + Two(day);
}

std::string MJDToDate(double mjd, const std::string& separator) {
    int y = 0, m = 0, d = 0;
    MJDToYMD(mjd, y, m, d);
    return DateToStr(y, m, d, separator);
}

std::string NowToDate(const std::string& separator) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    NowToCode(y, mo, d, h, mi, s);
    return DateToStr(y, mo, d, separator);
}

std::string DateOfNight(double mjd, double offsetHours, const std::string& separator) {
    double t = vastrelMath::Frac(mjd) + offsetHours / 24;
    // A moment between midnight and noon belongs to the night that began the evening before.
    return MJDToDate(t >= 0 && t < 0.5 ? mjd - 1 : mjd, separator);
}

// Seconds that round up to 60 carry into the minute, the hour and the date, so that a
// written time never shows second 60 nor a date one day behind its time.
std::string DateTimeToStr(int year, int month, int day, int hour, int minute, double second,
                          const std::string& dateSeparator, const std::string& timeSeparator,
                          const std::string& dateTimeSeparator, int decimals) {
    std::string s = Str9(second, decimals);
    if (StartsWith60(s)) {
        s = Str9(0, decimals);
        if (++minute == 60) {
            minute = 0;
            if (++hour == 24) {
                hour = 0;
                vastrelTimeText::NextDay(year, month, day);
            }
        }
    }
    return DateToStr(year, month, day, dateSeparator) + dateTimeSeparator + Two(hour) + timeSeparator +
           Two(minute) + timeSeparator + PadSeconds(s);
}

std::string DateTimeToStr(const TDateTime& dt, const std::string& dateSeparator,
                          const std::string& timeSeparator, const std::string& dateTimeSeparator,
                          int decimals) {
    return DateTimeToStr(dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second, dateSeparator,
                         timeSeparator, dateTimeSeparator, decimals);
}

std::string MJDToDateTime(double mjd, const std::string& dateSeparator, const std::string& timeSeparator,
                          const std::string& dateTimeSeparator, int decimals) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    vastrelTimeText::SplitMJD(mjd, y, mo, d, h, mi, s);
    if (h == 24) {
        // The split rounded the end of a day up to its midnight.
        h = 0;
        vastrelTimeText::NextDay(y, mo, d);
    }
    return DateTimeToStr(y, mo, d, h, mi, s, dateSeparator, timeSeparator, dateTimeSeparator, decimals);
}

std::string SysToDateTime(std::time_t t) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    SysToDateTime(t, y, mo, d, h, mi, s);
    return DateTimeToStr(y, mo, d, h, mi, s, "-", ":", " ", 0);
}

std::string DayToTime(int hour, int minute, double second, int decimals, const std::string& separator) {
    const std::string s = RoundedSeconds(hour, minute, second, decimals);
    return Two(hour) + separator + Two(minute) + separator + PadSeconds(s);
}

std::string DayToTime(double day, int decimals, const std::string& separator) {
    int h = 0, m = 0;
    double s = 0;
    DayToTime(day, h, m, s);
    return DayToTime(h, m, s, decimals, separator);
}

std::string DayToTimeTEL(double day) { return DayToTime(day, 2, ":"); }

std::string DayToTimeMEA(double day, int decimals, bool round) {
    int h = 0, m = 0;
    double sec = 0;
    DayToTime(day, h, m, sec);
    std::string s;
    if (round) {
        s = RoundedSeconds(h, m, sec, decimals);
    } else {
        // A time of whole milliseconds that arrives as an MJD can sit up to half a unit
        // of the MJD's last place below itself (0.3 us today, 0.6 us after MJD 65536),
        // and the day split rounds the hours to 3.6 ns: cut as it is, 19:45:31.054 would
        // be written 19:45:31.053. The seconds are raised by more than both, but by less
        // than a quarter of the last decimal kept, before they are cut.
        const double resolution = 86400 * (std::nextafter(std::fabs(day), HUGE_VAL) - std::fabs(day));
        double allowance = std::min(2 * resolution + 4e-9, 0.25 * std::pow(10.0, -std::max(decimals, 0)));
        if (!std::isfinite(allowance)) allowance = 0;
        s = Str9(sec + allowance, 15);
        // Raised onto the next minute: carried as the rounded form carries.
        if (StartsWith60(s)) s = RoundedSeconds(h, m, 60.0, 15);
    }
    s = PadSeconds(s);
    s = replace(s, ".", "");
    if (!round) s = s.substr(0, static_cast<std::size_t>(std::max(0, decimals + 2)));
    return Two(h) + Two(m) + s;
}

std::string MJDToDateTEL(int mjd) {
    int y = 0, m = 0, d = 0;
    MJDToYMD(mjd, y, m, d);
    return Two(d) + "." + Two(m) + "." + IntToStr(y);
}

std::string MJDToDateMEA(int mjd) {
    int y = 0, m = 0, d = 0;
    MJDToYMD(mjd, y, m, d);
    std::string year = IntToStr(y);
    return Two(d) + Two(m) + year.substr(year.size() - 2);
}

std::string NowToDateTimeLin() {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    long usec = 0;
    ClockNow(y, mo, d, h, mi, s, usec);
    return DateTimeToStr(y, mo, d, h, mi, s, "-", ":", " ", 0) + "." + Pad6(usec);
}

std::string NowToDateTime(const std::string& /*separator*/) { return NowToDateTimeLin(); }

std::string NowToDateTimeWin(bool fraction, const std::string& dateTimeSeparator) {
    return NowToDateTimeWin(fraction, "-", ":", dateTimeSeparator);
}

std::string NowToDateTimeWin(bool fraction, const std::string& dateSeparator, const std::string& timeSeparator,
                             const std::string& dateTimeSeparator) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    long usec = 0;
    ClockNow(y, mo, d, h, mi, s, usec);
    std::string text = IntToStr(y) + dateSeparator + Two(mo) + dateSeparator + Two(d) + dateTimeSeparator +
                       Two(h) + timeSeparator + Two(mi) + timeSeparator + Two(s);
    if (fraction) text += "." + Pad3(usec / 1000);
    return text;
}

}  // namespace vastrelUtils
