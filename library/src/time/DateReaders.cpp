/*
 * Reads dates and times from text or fixed columns without range checks or messages. The fields
 * become numbers through ReadInt and ReadDouble and go on to YMDToMJD or TimeToDay; a wrong number
 * of fields gives 0 for a date and -1 for a time.
 */
#include <cmath>
#include <vector>

#include "DateInternal.h"
#include "NumberRead.h"
#include "vastrel/time/Dates.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

using vastrelTimeText::Fields;
using vastrelTimeText::ReadDouble;
using vastrelTimeText::ReadInt;

namespace {

int ToIntDay(double mjd) {
    // The negated test also catches NaN. Casting a value outside the int range would be undefined,
    // so such days become 0.
    if (!(mjd > -2147483648.0 && mjd < 2147483648.0)) return 0;
    return static_cast<int>(mjd);
}

}  // namespace

double TimeToDay(const std::string& time, const std::string& separator) {
    std::vector<std::string> f = Fields(time, separator);
    if (f.size() != 3) return -1;
    return TimeToDay(ReadInt(f[0]), ReadInt(f[1]), ReadDouble(f[2]));
}

int DateToMJD(const std::string& date, const std::string& separator) {
    std::vector<std::string> f = Fields(date, separator);
    // 0 is also the MJD of 17 November 1858, so the number alone does not tell a failure from that
    // day.
    if (f.size() != 3) return 0;
    return DateToMJD(f[0], f[1], f[2]);
}

int DateToMJD(const std::string& year, const std::string& month, const std::string& day) {
    return ToIntDay(YMDToMJD(ReadInt(year), ReadInt(month), ReadInt(day)));
}

double StrTELToTime(const std::string& text) {
    std::string h = text.substr(0, 2);
    std::string m = text.substr(2, 2);
    std::string s = text.substr(4, 2) + "." + text.substr(6);
    return TimeToDay(ReadInt(h), ReadInt(m), ReadDouble(s));
}

// Columns are DDMMYY with the year taken as 20YY: "290224" gives 60369.
int StrTELToDate(const std::string& text) {
    std::string d = text.substr(0, 2);
    std::string m = text.substr(2, 2);
    std::string y = "20" + text.substr(4, 2);
    return ToIntDay(YMDToMJD(ReadInt(y), ReadInt(m), ReadInt(d)));
}

TDateTime StrToDateTime(const std::string& text, const std::string& dateSeparator,
                        const std::string& dateTimeSeparator, const std::string& timeSeparator) {
    TDateTime dt;
    if (dateTimeSeparator.empty()) return dt;
    std::vector<std::string> parts;
    Pars9(text, parts, dateTimeSeparator);
    if (parts.size() != 2) return dt;
    double m = DateToMJD(parts[0], dateSeparator) + TimeToDay(parts[1], timeSeparator);
    vastrelTimeText::SplitMJD(m, dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second);
    return dt;
}

TDateTime StrDateTimeToDTCode(const std::string& date, const std::string& time) {
    TDateTime dt;
    // Date and time are converted apart, so the seconds are not rounded by being added to a large
    // day number, as happens in StrToDateTime.
    MJDToYMD(DateToMJD(date, "-"), dt.year, dt.month, dt.day);
    DayToTime(TimeToDay(time, ":"), dt.hour, dt.minute, dt.second);
    return dt;
}

}  // namespace vastrelUtils
