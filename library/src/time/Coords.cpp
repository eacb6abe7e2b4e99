/*
 * Converts right ascension and declination between degrees and text in units, minutes and seconds.
 * The writers hand the magnitude to Sexagesimal and put the sign in front, with right ascension
 * divided by 15 to get hours. The StrTo and pStrTelegramma readers check no ranges. ReadTelegramRA
 * and ReadTelegramDE go through GroupValue, which checks digits and ranges, and they report
 * failure by false and a message in why.
 */
#include "vastrel/time/Coords.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "NumberRead.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

using vastrelTimeText::Fields;
using vastrelTimeText::ReadDouble;

namespace {

// Returned for text with neither one nor three fields; it lies outside both 0 to 360 and -90 to 90
// degrees.
constexpr double kUnknown = -100;

// A whole number held in a double, as digits (no exponent, no point).
std::string WholeText(double v) {
    // The largest double has 309 digits before the point, so 400 characters hold any value.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::string Two(double v) { return v < 10 ? "0" + WholeText(v) : WholeText(v); }

// Units, minutes and seconds of a non-negative value, the seconds text rounded to the
// decimals asked for and carried into the minutes and units when it reaches 60.
std::string Sexagesimal(double value, int32_t decimals, const std::string& separator, bool withSeconds) {
    double units = std::trunc(value);
    double r = (value - units) * 60;
    double minutes = std::trunc(r);
    double seconds = (r - minutes) * 60;
    std::string s;
    // Without seconds the minutes are cut, not rounded: 5.999 gives minute 59 of unit 5.
    if (withSeconds) {
        s = Str9(seconds, decimals);
        // The seconds are rounded as text, so the carry has to be found in the text. For 9.9999999
        // with two decimals the seconds are 59.99964 and round to 60.00; minute 59 then becomes
        // 60, and the result is unit 10, minute 0, second 0.
        if (s.size() >= 2 && s[0] == '6' && s[1] == '0') {
            s = Str9(0, decimals);
            minutes += 1;
            if (minutes == 60) {
                minutes = 0;
                units += 1;
            }
        }
        if (ReadDouble(s) < 10) s = "0" + s;
    }
    std::string text = Two(units) + separator + Two(minutes);
    if (withSeconds) text += separator + s;
    return text;
}

}  // namespace

std::string RAToStr(double ra, int32_t decimals, const std::string& separator, bool withSeconds) {
    // The sign is taken before fabs, as Sexagesimal expects a value that is not negative. 157.5
    // degrees become 10.5 hours, that is 10 h 30 min.
    return (ra < 0 ? "-" : "") + Sexagesimal(std::fabs(ra) / 15, decimals, separator, withSeconds);
}

std::string DEToStr(double de, int32_t decimals, const std::string& separator, bool withSeconds) {
    return (de < 0 ? "-" : "+") + Sexagesimal(std::fabs(de), decimals, separator, withSeconds);
}

double StrToRA(const std::string& hours, const std::string& minutes, const std::string& seconds) {
    return (ReadDouble(hours) + ReadDouble(minutes) / 60 + ReadDouble(seconds) / 3600) * 15;
}

double StrToDE(const std::string& degrees, const std::string& minutes, const std::string& seconds) {
    // The degrees lose their sign first so that minutes and seconds add to the magnitude: -10 30
    // 00 gives -10.5 and not -9.5.
    double v = std::fabs(ReadDouble(degrees)) + ReadDouble(minutes) / 60 + ReadDouble(seconds) / 3600;
    // The sign comes from the text, so that -00 keeps a declination between -1 and 0 negative.
    return !degrees.empty() && degrees[0] == '-' ? -v : v;
}

double StrRAToDecimal(const std::string& text) {
    std::vector<std::string> f = Fields(text, " ");
    if (f.size() == 3) return StrToRA(f[0], f[1], f[2]);
    if (f.size() != 1) return kUnknown;
    f = Fields(text, ":");
    if (f.size() == 3) return StrToRA(f[0], f[1], f[2]);
    if (f.size() != 1) return kUnknown;
    // A single number is returned as it stands, without the factor 15: "10.5" stays 10.5, while
    // "10:30:00" gives 157.5.
    return ReadDouble(text);
}

double StrDEToDecimal(const std::string& text) {
    std::vector<std::string> f = Fields(text, " ");
    if (f.size() == 3) return StrToDE(f[0], f[1], f[2]);
    if (f.size() != 1) return kUnknown;
    f = Fields(text, ":");
    if (f.size() == 3) return StrToDE(f[0], f[1], f[2]);
    if (f.size() != 1) return kUnknown;
    f = Fields(text, ".");
    // dd.mm.ss.ss, as the VOVED report writes it: the fourth piece holds the decimals of
    // the seconds, worth up to a second of arc.
    if (f.size() == 4) return StrToDE(f[0], f[1], f[2] + "." + f[3]);
    // A plain decimal such as "12.5" splits into two pieces at the point and so arrives here.
    return ReadDouble(text);
}

// Fixed columns hhmmss, with further digits as decimals of the second: "123456789" is 12 h 34 min
// 56.789 s, about 188.7366 degrees. The text needs at least six characters, because substr throws
// std::out_of_range when it starts past the end.
double pStrTelegrammaToRA(const std::string& text) {
    std::string h = text.substr(0, 2);
    std::string m = text.substr(2, 2);
    std::string s = text.substr(4, 2) + "." + text.substr(6);
    return StrToRA(h, m, s);
}

// The sign takes the first column, so the text needs at least seven characters. It stays in front
// of the degrees, where StrToDE looks for it: "-003015" gives about -0.50417.
double pStrTelegrammaToDE(const std::string& text) {
    std::string d = text.substr(0, 3);
    std::string m = text.substr(3, 2);
    std::string s = text.substr(5, 2) + "." + text.substr(7);
    return StrToDE(d, m, s);
}

namespace {

bool DigitsOnly(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Units, minutes and seconds of a digit group "UUMMSS[decimals]" starting at from.
bool GroupValue(const std::string& group, std::size_t from, std::size_t unitDigits, int maxUnits, double maxValue,
                 double& value, std::string& why) {
    // from must not lie past the end of group, or substr throws; ReadTelegramDE makes sure of this
    // by testing for an empty group first.
    const std::string digits = group.substr(from);
    if (digits.size() < unitDigits + 4 || !DigitsOnly(digits)) {
        why = "'" + group + "' is not " + std::to_string(unitDigits + 4) + " or more digits";
        return false;
    }
    const int units = std::stoi(digits.substr(0, unitDigits));
    const int minutes = std::stoi(digits.substr(unitDigits, 2));
    const std::string secondsText = digits.substr(unitDigits + 2, 2) + "." + digits.substr(unitDigits + 4);
    double seconds = 0;
    std::from_chars(secondsText.data(), secondsText.data() + secondsText.size(), seconds);
    value = units + minutes / 60.0 + seconds / 3600;
    // value is already set when the limits are tested, so callers pass a local and copy it on
    // success. maxValue matters for declination: 900000 passes, but 900001 has 90 units and is
    // still above 90.
    if (units > maxUnits || minutes > 59 || !(seconds < 60) || value > maxValue) {
        why = "'" + group + "' is out of range";
        return false;
    }
    return true;
}

}  // namespace

bool ReadTelegramRA(const std::string& group, double& degrees, std::string& why) {
    double hours = 0;
    if (!GroupValue(group, 0, 2, 23, 24, hours, why)) {
        why = "right ascension " + why;
        return false;
    }
    degrees = hours * 15;
    return true;
}

bool ReadTelegramDE(const std::string& group, double& degrees, std::string& why) {
    double value = 0;
    if (group.empty() || (group[0] != '+' && group[0] != '-') || !GroupValue(group, 1, 2, 90, 90, value, why)) {
        // GroupValue has written its own message if it ran, so the sign is tested again to replace
        // why just when the sign was the cause.
        if (group.empty() || (group[0] != '+' && group[0] != '-')) why = "'" + group + "' does not start with + or -";
        why = "declination " + why;
        return false;
    }
    degrees = group[0] == '-' ? -value : value;
    return true;
}

}  // namespace vastrelUtils
