#pragma once
// Julian and calendar dates, clock readings and the date and time texts of the
// system's files. A point in time is an MJD (JD = MJD + 2400000.5); the calendar is
// proleptic Gregorian. Clock readings are local time.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

// A calendar date and time; all zero when a routine could not fill it.
struct TDateTime {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    double second = 0;
    bool operator==(const TDateTime&) const = default;
};

namespace vastrelUtils {

using TTimePoint = std::chrono::system_clock::time_point;

// Numbers.
double MJDtoJD(double mjd);
double JDtoMJD(double jd);
// A day outside its month counts on from the first; an impossible month or year gives 0.
double YMDToMJD(int year, int month, int day);
// Leaves the fields as they were when the MJD is outside the calendar's range.
void MJDToYMD(double mjd, int& year, int& month, int& day);
double DateTimeToMJD(int year, int month, int day, int hour, int minute, double second);
double DateTimeToMJD(const TDateTime& dt);
double TimeToDay(int hour, int minute, double second);
// Splits the fraction of a day (or of an MJD) into hour, minute and second.
void DayToTime(double day, int& hour, int& minute, double& second);
void MJDToDateTime(double mjd, int& year, int& month, int& day, int& hour, int& minute, double& second);
TDateTime MJDToDateTime(double mjd);
double SetPrecision(double x, int decimals);
// Days since 1899-12-31 00:00.
double JDToLazDate(double jd);

// Clock.
std::time_t Now();
TTimePoint GetNow();
// Seconds since the point, in whole milliseconds.
double GetDiff(const TTimePoint& since);
void SysToDateTime(std::time_t t, int& year, int& month, int& day, int& hour, int& minute, int& second);
void NowToCode(int& year, int& month, int& day, int& hour, int& minute, int& second);
TDateTime NowToCode();
double NowToMJD();

// Readers of date and time texts.
double TimeToDay(const std::string& time, const std::string& separator);  // -1 on a bad shape
int DateToMJD(const std::string& date, const std::string& separator);     // 0 on a bad shape
int DateToMJD(const std::string& year, const std::string& month, const std::string& day);
// Fixed positions; too short a text throws std::out_of_range.
double StrTELToTime(const std::string& text);  // HHMMSS[decimals]
int StrTELToDate(const std::string& text);     // DDMMYY, year 20YY
TDateTime StrToDateTime(const std::string& text, const std::string& dateSeparator,
                        const std::string& dateTimeSeparator, const std::string& timeSeparator);
TDateTime StrDateTimeToDTCode(const std::string& date, const std::string& time);

// Strict readers for the dates and times of outside files (frame headers, TDM epochs,
// telegrams, MEA files). Unlike DateToMJD and TimeToDay, which count a day past its month
// on and take any hour, these refuse a text that is no day of the calendar (year 1 to
// 9999) or no time of the clock (hour 0-23, minute 0-59, second below 60: the day
// fractions hold no leap second): false, and why says what is wrong with which field.
// Fields are digits only (the seconds with decimals), blanks around them allowed.
bool ReadCalendarDate(const std::string& text, char separator, int& mjd, std::string& why);
bool ReadTimeOfDay(const std::string& text, char separator, double& dayFraction, std::string& why);
// Splits "date T time" at the T, or at a blank where a camera program wrote one for it;
// false when either part is missing.
bool SplitDateAndTime(const std::string& text, std::string& date, std::string& time);
// The compact groups of telegrams and MEA files: DDMMYY (year 20YY), exactly six digits,
// and hhmmss followed by any decimals of the second, digits only.
bool ReadDateGroup(const std::string& group, int& mjd, std::string& why);
bool ReadTimeGroup(const std::string& group, double& dayFraction, std::string& why);

// Writers of date and time texts.
std::string DateToStr(int year, int month, int day, const std::string& separator);
std::string MJDToDate(double mjd, const std::string& separator);
std::string NowToDate(const std::string& separator);
std::string DateOfNight(double mjd, double offsetHours, const std::string& separator);
std::string DateTimeToStr(int year, int month, int day, int hour, int minute, double second,
                          const std::string& dateSeparator, const std::string& timeSeparator,
                          const std::string& dateTimeSeparator, int decimals);
std::string DateTimeToStr(const TDateTime& dt, const std::string& dateSeparator,
                          const std::string& timeSeparator, const std::string& dateTimeSeparator,
                          int decimals);
std::string MJDToDateTime(double mjd, const std::string& dateSeparator, const std::string& timeSeparator,
                          const std::string& dateTimeSeparator, int decimals);
std::string SysToDateTime(std::time_t t);

std::string DayToTime(int hour, int minute, double second, int decimals, const std::string& separator);
std::string DayToTime(double day, int decimals, const std::string& separator);
std::string DayToTimeTEL(double day);
std::string DayToTimeMEA(double day, int decimals, bool round);

std::string MJDToDateTEL(int mjd);  // DD.MM.YYYY
std::string MJDToDateMEA(int mjd);  // DDMMYY; a year of one digit throws std::out_of_range

std::string NowToDateTimeLin();
std::string NowToDateTime(const std::string& separator);
std::string NowToDateTimeWin(bool fraction, const std::string& dateTimeSeparator);
std::string NowToDateTimeWin(bool fraction, const std::string& dateSeparator, const std::string& timeSeparator,
                             const std::string& dateTimeSeparator);

}  // namespace vastrelUtils
