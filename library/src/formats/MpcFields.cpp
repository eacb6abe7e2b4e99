/*
 * Turns pieces of fixed-width text lines into numbers and words, and angles and day fractions into
 * fixed-width text. The three number readers share NumberAt, which does the parsing and tells how
 * many characters it used; they differ in what they skip around the number and in how they report
 * failure. The two text builders first bring their input into one turn or one day, then correct a
 * text that rounding pushed over the end. Nothing here keeps state between calls.
 */
#include "MpcFields.h"

#include <charconv>
#include <cmath>

#include "vastrel/time/Coords.h"
#include "vastrel/time/Dates.h"

namespace vastrelFixedText {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Longest number at the start of text (after an optional sign); length 0 when none.
size_t NumberAt(std::string_view text, double& value) {
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // from_chars takes no sign of its own; a second sign is no number.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) return 0;
    double v = 0;
    auto [end, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), v, std::chars_format::general);
    if (end == text.data() + pos) return 0;
    if (ec == std::errc::result_out_of_range) v = std::copysign(HUGE_VAL, v);  // as strtod
    value = negative ? -v : v;
    // The length counts the sign too: "-12.5 N" gives -12.5 and 5, so ReadWhole can compare it
    // with the size of its text.
    return static_cast<size_t>(end - text.data());
}

}  // namespace

double ReadPrefix(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && IsSpace(text[start])) ++start;
    double v = 0;
    return NumberAt(text.substr(start), v) > 0 ? v : 0;
}

bool ReadLeading(std::string_view text, double& value) {
    size_t start = 0;
    while (start < text.size() && IsSpace(text[start])) ++start;
    double v = 0;
    if (NumberAt(text.substr(start), v) == 0) return false;
    value = v;
    return true;
}

bool ReadWhole(std::string_view text, double& value) {
    size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    size_t end = text.size();
    while (end > start && text[end - 1] == ' ') --end;
    const std::string_view core = text.substr(start, end - start);
    double v = 0;
    // from_chars also takes the words inf and nan, and an overflowing number arrives as infinity;
    // the finite test turns these away. On failure value stays untouched.
    if (core.empty() || NumberAt(core, v) != core.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

std::string NoBlanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ') ++j;
        if (j > i) out.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string Cols(const std::string& line, size_t first, size_t last) {
    if (first == 0 || first > line.size() || last < first) return {};
    // substr cuts the count at the end of the line: columns 4 to 9 of "ABCDE" give "DE".
    return line.substr(first - 1, last - first + 1);
}

bool IsBlank(std::string_view text) {
    for (char c : text)
        if (!IsSpace(c)) return false;
    return true;
}

std::string RAText(double ra, int decimals, const std::string& separator) {
    double r = std::isfinite(ra) ? std::fmod(ra, 360.0) : ra;
    // fmod keeps the sign of its input, so -30 stays -30 and becomes 330 here.
    if (r < 0) r += 360.0;
    std::string s = vastrelUtils::RAToStr(r, decimals, separator, true);
    if (s.compare(0, 2, "24") == 0) s.replace(0, 2, "00");
    return s;
}

DayText DayAndTime(int day, double fraction, int decimals, const std::string& separator) {
    // A fraction outside 0..1 moves the day: 1.25 adds one day and leaves 0.25, -0.25 takes one
    // off and leaves 0.75. A fraction that is not finite counts as 0.
    const double whole = std::isfinite(fraction) ? std::floor(fraction) : 0;
    const double f = std::isfinite(fraction) ? fraction - whole : 0;
    DayText t{day + whole, vastrelUtils::DayToTime(f, decimals, separator)};
    // The time text wraps to 00 at the end of the day; the date must follow it.
    if (f > 0.5 && t.time.compare(0, 2, "00") == 0) {
        // The test on f tells a wrapped text from the real first hour of a day: a fraction of 0.01
        // also reads 00 but keeps its date.
        t.day += 1;
        t.time = vastrelUtils::DayToTime(0.0, decimals, separator);
    }
    return t;
}

}  // namespace vastrelFixedText
