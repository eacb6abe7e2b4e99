#pragma once
// Field helpers of the fixed-column report and ephemeris readers: locale-free number
// reading, blank splitting, and day texts that carry a rounded time into the next date.
#include <string>
#include <string_view>
#include <vector>

namespace vastrelFixedText {

// strtod rules without the locale: leading white space, an optional sign, as much of the
// text as forms a number; 0 when none does.
double ReadPrefix(std::string_view text);
// True and the value when the text begins (after white space) with a number, strtod
// rules; the rest of the text is not looked at.
bool ReadLeading(std::string_view text, double& value);
// True and the value when the text, without blanks around it, is one number and nothing
// else (an optional sign included).
bool ReadWhole(std::string_view text, double& value);
// The text with every blank removed.
std::string NoBlanks(std::string_view text);
// The non-empty pieces between blanks.
std::vector<std::string> Words(std::string_view text);
// Columns first..last (from 1) of a line; the part that exists, "" past its end.
std::string Cols(const std::string& line, size_t first, size_t last);
bool IsBlank(std::string_view text);

// Right ascension text (RAToStr with all three fields) of any angle, taken into 0..360
// degrees first; a text rounded up to 24 h reads 00 h. Fixed-width reports have no room
// for a sign or an hour 24.
std::string RAText(double ra, int decimals, const std::string& separator);

// The day number and time-of-day text (DayToTime with `decimals` and `separator`) of
// an MJD day number and day fraction; when the time rounds to the end of the day, the
// day is the next one and the time 00:00:00.
struct DayText {
    double day = 0;
    std::string time;
};
DayText DayAndTime(int day, double fraction, int decimals, const std::string& separator);

}  // namespace vastrelFixedText
