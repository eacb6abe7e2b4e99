/*
 * Turns written dates and times into an MJD day number or a fraction of a day, and refuses bad
 * input with a message in why. Text is cut into fields, Whole and Decimal turn the fields into
 * numbers, and CalendarDay or ClockTime checks the ranges before calling YMDToMJD or TimeToDay.
 * The mjd or dayFraction of the caller is set in that last step, so a failed read leaves it as it
 * was. SplitDateAndTime gives no message and merely cuts a joined text into the two parts.
 */
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "DateInternal.h"
#include "vastrel/time/Dates.h"

namespace vastrelUtils {

namespace {

std::string Trimmed(const std::string& text) {
    const auto b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    // The last kept index minus b, plus 1, is the length: in " 12 " the digits sit at 1 and 2, so
    // two characters are taken.
    return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

// Empty pieces are kept, so "2024--05" gives three pieces with an empty middle one, which
// AllDigits then refuses. An empty text gives one empty piece.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string::size_type from = 0;
    for (;;) {
        const auto at = text.find(separator, from);
        pieces.push_back(Trimmed(text.substr(from, at == std::string::npos ? std::string::npos : at - from)));
        if (at == std::string::npos) return pieces;
        from = at + 1;
    }
}

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A whole number of digits only; nine digits at most, so that it fits an int.
bool Whole(const std::string& text, const char* what, int& value, std::string& why) {
    if (!AllDigits(text) || text.size() > 9) {
        why = std::string(what) + " '" + text + "' is not a whole number of up to 9 digits";
        return false;
    }
    // The result of from_chars needs no check, because the test above has left one to nine digits.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return true;
}

// Digits with an optional point and decimals: no sign, no exponent, no "nan".
bool Decimal(const std::string& text, const char* what, double& value, std::string& why) {
    // Without a point, substr(0, npos) takes the whole text. "12." passes with empty decimals,
    // ".5" fails for want of a whole part, and a second point ends up in decimals, where AllDigits
    // refuses it.
    const auto point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string decimals = point == std::string::npos ? "" : text.substr(point + 1);
    const bool digits = AllDigits(whole) && (decimals.empty() || AllDigits(decimals));
    if (!digits || whole.size() > 9) {
        why = std::string(what) + " '" + text + "' is not a number of the form ss.sss";
        return false;
    }
    std::from_chars(text.data(), text.data() + text.size(), value);
    return true;
}

bool InRange(int value, int low, int high, const char* what, std::string& why) {
    if (value >= low && value <= high) return true;
    why = std::string(what) + " " + std::to_string(value) + " is not " + std::to_string(low) + " to " +
          std::to_string(high);
    return false;
}

bool ClockTime(int hour, int minute, double second, const std::string& secondText, double& dayFraction,
               std::string& why) {
    // The test stops at the first field out of range, so why names the hour before the minute.
    if (!InRange(hour, 0, 23, "hour", why) || !InRange(minute, 0, 59, "minute", why)) return false;
    // The day fractions of the system count 86400 s a day: a leap second has no place.
    if (!(second < 60)) {
        why = "second " + secondText + " is not below 60";
        return false;
    }
    dayFraction = TimeToDay(hour, minute, second);
    return true;
}

bool CalendarDay(int year, int month, int day, int& mjd, std::string& why) {
    // The month has to be checked before DaysIn, which uses it as a table index without a check of
    // its own.
    if (!InRange(year, 1, 9999, "year", why) || !InRange(month, 1, 12, "month", why)) return false;
    const int last = vastrelTimeText::DaysIn(year, month);
    if (day < 1 || day > last) {
        why = "day " + std::to_string(day) + " is not a day of " + std::to_string(year) + "-" +
              (month < 10 ? "0" : "") + std::to_string(month) + " (1 to " + std::to_string(last) + ")";
        return false;
    }
    // YMDToMJD counts on past the end of a month, so without the day check above 2023-02-30 would
    // be read as 2 March. Midnight has a whole MJD, so the cast loses nothing.
    mjd = static_cast<int>(YMDToMJD(year, month, day));
    return true;
}

}  // namespace

// With '-' as separator "2024-02-29" gives 60369. Blanks around a field and fields without leading
// zeros are accepted. With a blank as separator, two blanks in a row make an empty extra field and
// the text is refused.
bool ReadCalendarDate(const std::string& text, char separator, int& mjd, std::string& why) {
    const std::vector<std::string> f = Split(Trimmed(text), separator);
    if (f.size() != 3) {
        why = "'" + Trimmed(text) + "' is not a date of the form YYYY" + separator + "MM" + separator + "DD";
        return false;
    }
    int year = 0, month = 0, day = 0;
    return Whole(f[0], "year", year, why) && Whole(f[1], "month", month, why) && Whole(f[2], "day", day, why) &&
           CalendarDay(year, month, day, mjd, why);
}

bool ReadTimeOfDay(const std::string& text, char separator, double& dayFraction, std::string& why) {
    const std::vector<std::string> f = Split(Trimmed(text), separator);
    if (f.size() != 3) {
        why = "'" + Trimmed(text) + "' is not a time of the form hh" + separator + "mm" + separator + "ss";
        return false;
    }
    int hour = 0, minute = 0;
    double second = 0;
    // The && chain ends at the first failure and keeps its message. ClockTime also gets the
    // seconds as written, to quote them unchanged. "06:30:00" gives 6.5 / 24, about 0.27083.
    return Whole(f[0], "hour", hour, why) && Whole(f[1], "minute", minute, why) &&
           Decimal(f[2], "second", second, why) && ClockTime(hour, minute, second, f[2], dayFraction, why);
}

bool SplitDateAndTime(const std::string& text, std::string& date, std::string& time) {
    const std::string t = Trimmed(text);
    // ISO 8601 and FITS join them with a T; some camera programs write a blank instead.
    auto at = t.find('T');
    if (at == std::string::npos) at = t.find(' ');
    if (at == std::string::npos) return false;
    date = Trimmed(t.substr(0, at));
    time = Trimmed(t.substr(at + 1));
    // Both outputs have been written by now, even when the answer is false: "2024-01-02T" leaves
    // the date filled and the time empty.
    return !date.empty() && !time.empty();
}

bool ReadDateGroup(const std::string& group, int& mjd, std::string& why) {
    if (group.size() != 6 || !AllDigits(group)) {
        why = "date '" + group + "' is not six digits DDMMYY";
        return false;
    }
    // stoi cannot throw here, since the group is known to be six digits. "290224" is read as 29
    // February 2024, and the two-digit year covers 2000 to 2099.
    const int day = std::stoi(group.substr(0, 2));
    const int month = std::stoi(group.substr(2, 2));
    const int year = 2000 + std::stoi(group.substr(4, 2));
    if (!CalendarDay(year, month, day, mjd, why)) {
        why = "date '" + group + "': " + why;
        return false;
    }
    return true;
}

bool ReadTimeGroup(const std::string& group, double& dayFraction, std::string& why) {
    if (group.size() < 6 || !AllDigits(group)) {
        why = "time '" + group + "' is not six or more digits hhmmss";
        return false;
    }
    // Digits after the sixth are decimals of the second: "123456789" is 12:34:56.789. With exactly
    // six digits the text ends in a point, which from_chars accepts.
    const std::string seconds = group.substr(4, 2) + "." + group.substr(6);
    double second = 0;
    std::from_chars(seconds.data(), seconds.data() + seconds.size(), second);
    if (!ClockTime(std::stoi(group.substr(0, 2)), std::stoi(group.substr(2, 2)), second, group.substr(4, 2),
                   dayFraction, why)) {
        why = "time '" + group + "': " + why;
        return false;
    }
    return true;
}

}  // namespace vastrelUtils
