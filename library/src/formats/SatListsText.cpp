/*
 * Turns text into numbers, pieces and epochs, and a day with its fraction back into an epoch. The
 * lenient readers answer bad text with 0 or a marker value and ignore what follows a number, while
 * the strict ones return false, so a caller picks by whether it must report bad input. Number
 * reading does not depend on the locale the program has set, so the decimal separator is always a
 * point.
 */
#include "SatListsText.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdlib>

#include "vastrel/time/Dates.h"
#include "vastrel/text/Text.h"

namespace vastrelSatText {

namespace {

// A fixed set instead of isspace, which follows the locale and is undefined for negative char
// values.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Index after leading white space and one sign; sets negative.
std::size_t SkipSign(const std::string& text, bool& negative) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

}  // namespace

// "12.5abc" gives 12.5, while "--5" and "abc" give 0. A value out of range also gives 0, not
// infinity.
double ReadDouble(const std::string& text) {
    bool negative = false;
    std::size_t i = SkipSign(text, negative);
    // from_chars would take a second sign.
    if (i >= text.size() || text[i] == '+' || text[i] == '-') return 0;
    double v = 0;
    auto [p, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v, std::chars_format::general);
    if (ec != std::errc()) return 0;
    return negative ? -v : v;
}

double StrtodC(const std::string& text) {
    // Created once, on the first call, and kept for the life of the program.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

int ReadInt(const std::string& text) {
    bool negative = false;
    std::size_t i = SkipSign(text, negative);
    if (i >= text.size() || text[i] == '+' || text[i] == '-') return 0;
    long long v = 0;
    auto [p, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v, 10);
    // Too long even for long long. The sign was taken off before parsing, so it has to pick the
    // end of the range here.
    if (ec == std::errc::result_out_of_range) return negative ? INT_MIN : INT_MAX;
    if (ec != std::errc()) return 0;
    // v is not negative here, so negating it cannot overflow. "-3000000000" then ends as INT_MIN.
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

std::vector<std::string> Fields(const std::string& text, const std::string& separator) {
    std::vector<std::string> f;
    vastrelUtils::Pars9(text, f, separator);
    return f;
}

std::vector<std::string> Words(const std::string& text) { return vastrelUtils::split(" ", text, false); }

std::string TdmEpoch(int day, double fraction) {
    // Whole days of the fraction belong to the date; a fraction that is no number counts as 0.
    const double whole = std::isfinite(fraction) ? std::floor(fraction) : 0;
    // Because of floor, -0.25 becomes 0.75 of the day before, not a negative time.
    fraction = std::isfinite(fraction) ? fraction - whole : 0;
    // Converting a double outside the int range is undefined, hence the clamp before the cast.
    day += static_cast<int>(std::clamp(whole, -1e6, 1e6));
    std::string time = vastrelUtils::DayToTime(fraction, 5, ":");
    // A fraction of 0.99999999999 is less than a microsecond short of midnight and rounds to
    // 00:00:00.00000. The test against 0.5 keeps a real start of day, such as fraction 0, from
    // moving on a day.
    if (fraction > 0.5 && time == "00:00:00.00000") ++day;
    return vastrelUtils::MJDToDate(day, "-") + "T" + time;
}

// Counts the pieces only; "xTy" passes too.
bool IsTdmEpoch(const std::string& epoch) { return Fields(epoch, "T").size() == 2; }

void ReadTdmEpoch(const std::string& epoch, int& day, double& fraction) {
    std::vector<std::string> parts = Fields(epoch, "T");
    if (parts.size() != 2) {
        day = 0;
        fraction = -1;
        return;
    }
    day = vastrelUtils::DateToMJD(parts[0], "-");
    fraction = vastrelUtils::TimeToDay(parts[1], ":");
}

bool ReadTdmEpoch(const std::string& epoch, int& day, double& fraction, std::string& why) {
    std::vector<std::string> parts = Fields(epoch, "T");
    if (parts.size() != 2) {
        why = "'" + epoch + "' is not of the form YYYY-MM-DDThh:mm:ss";
        return false;
    }
    // The time is not looked at once the date has failed, so day and fraction are of use only
    // after true.
    if (!vastrelUtils::ReadCalendarDate(parts[0], '-', day, why) ||
        !vastrelUtils::ReadTimeOfDay(parts[1], ':', fraction, why)) {
        why = "'" + epoch + "': " + why;
        return false;
    }
    return true;
}

bool ReadFiniteNumber(const std::string& text, double& value) {
    const auto b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return false;
    const auto e = text.find_last_not_of(" \t") + 1;
    std::size_t i = b;
    // from_chars takes a minus only.
    if (text[i] == '+' && ++i < e && text[i] == '-') return false;
    if (i >= e) return false;
    double v = 0;
    const auto [p, ec] = std::from_chars(text.data() + i, text.data() + e, v, std::chars_format::general);
    // The end check refuses "4.5x", and isfinite refuses "inf" and "nan", which from_chars
    // accepts. value is written only after both, so a failure leaves it as it was.
    if (ec != std::errc() || p != text.data() + e || !std::isfinite(v)) return false;
    value = v;
    return true;
}

std::string UtcNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm {};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

}  // namespace vastrelSatText
