#pragma once
// Small conversions that every part of the viewer uses when it reads or writes object
// lists, task files, reports and dialogs: text matching, dates and times as text, numbers
// as text with "." as the decimal separator whatever the process locale, right ascension
// and declination with range checks, whole-file reading and a list of points read from
// text. Nothing here keeps state or touches the process locale.
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

// A conversion that checks its input refused it (date, time, Ra, De). The message is the
// current language's "Incorrect value" followed by ": date", ": time", ": Ra" or ": De".
class EKezStrConvert : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that is not a number, a format that does not fit its arguments, or a date or
// time that does not exist.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An index outside a list.
class EListError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// A file that cannot be opened or read.
class EFOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A date-time number: whole days since 1899-12-30 00:00, the fraction of a day is the
// time of day. Object tables and frames compare observation times in this form.
using TKezDateTime = double;

// One argument of Format: a whole number, a floating-point number or a text.
class TFormatArg {
public:
    enum class Kind { Integer, Unsigned, Float, Text };
    TFormatArg(int v) : kind_(Kind::Integer), int_(v) {}
    TFormatArg(long v) : kind_(Kind::Integer), int_(v) {}
    TFormatArg(long long v) : kind_(Kind::Integer), int_(v) {}
    TFormatArg(unsigned v) : kind_(Kind::Unsigned), uint_(v) {}
    TFormatArg(unsigned long v) : kind_(Kind::Unsigned), uint_(v) {}
    TFormatArg(unsigned long long v) : kind_(Kind::Unsigned), uint_(v) {}
    TFormatArg(double v) : kind_(Kind::Float), float_(v) {}
    TFormatArg(const char* v) : kind_(Kind::Text), text_(v ? v : "") {}
    TFormatArg(std::string v) : kind_(Kind::Text), text_(std::move(v)) {}

    Kind kind() const { return kind_; }
    int64_t AsInteger() const;
    uint64_t AsUnsigned() const;
    double AsFloat() const;
    const std::string& AsText() const { return text_; }

private:
    Kind kind_;
    int64_t int_ = 0;
    uint64_t uint_ = 0;
    double float_ = 0;
    std::string text_;
};

// The platform's text formatting: "%" [index ":"] ["-"] [width] ["." precision] type, with
// the types d, u, x, e, f, g, n, s and "%%"; width and precision may be "*". Numbers are
// written with "." as the decimal separator. A directive that does not fit its argument,
// or too few arguments, throws EConvertError.
std::string Format(const std::string& format, std::initializer_list<TFormatArg> args);
std::string Format(const std::string& format, const std::vector<TFormatArg>& args);

// The class name of an exception, for the error texts ("Class name: %s").
std::string ExceptionClassName(const std::exception& e);

// ASCII letters only; other characters stay as they are.
std::string LowerCaseAscii(std::string text);
std::string UpperCaseAscii(std::string text);
// Without the leading and trailing characters below 33 (blanks, line ends, controls).
std::string TrimText(const std::string& text);
// An optional sign and decimal digits, nothing else, in the range of int.
bool TryStrToInt(const std::string& text, int& value);

bool MatchStr(const std::string& text, const std::vector<std::string>& values);
// Ignores the case of ASCII letters only.
bool MatchText(const std::string& text, const std::vector<std::string>& values);

// Restores a text that the configuration stores scrambled (the report mail password).
// This is obfuscation, not protection: anyone with the program can undo it. A decoded
// text must never be logged, shown or put into a message.
std::string DecodeText(const std::string& text);
// The inverse of DecodeText, for storing such a text.
std::string EncodeText(const std::string& text);

// "YYYY?MM?DD": exactly 10 characters, separators not examined, a real calendar date.
TKezDateTime TextToDate(const std::string& text);
std::string DateToText(TKezDateTime date);
// "hh?mm?ss[?fff]": at least 8 characters; up to three digits of fraction from the tenth
// character, padded on the right with "0".
TKezDateTime TextToTime(const std::string& text);
std::string TimeToText(TKezDateTime time);
void SplitDateTime(TKezDateTime dateTime, int& year, int& month, int& day, int& hour, int& minute,
                   double& seconds);
// "YYYY-MM-DDThh:mm:ss.sss". Milliseconds are rounded half to even; a rounding up to the
// next second carries into the minute (and on to the next day).
std::string JoinDateTime(int year, int month, int day, int hour, int minute, double seconds);

// Calendar helpers of the date-time number; EncodeDate and EncodeTime throw EConvertError
// for a date or time that does not exist.
bool IsValidDate(int year, int month, int day);
TKezDateTime EncodeDate(int year, int month, int day);
TKezDateTime EncodeTime(int hour, int minute, int second, int millisecond);
void DecodeDate(TKezDateTime date, int& year, int& month, int& day);
void DecodeTime(TKezDateTime time, int& hour, int& minute, int& second, int& millisecond);

// Throws EConvertError for a text that is not a number ("1,5" is not one).
double StrToFloatDot(const std::string& text);
double StrToFloatDefDot(const std::string& text, double defaultValue);
// The shortest general form with 15 significant digits ("0.1", "2", "1E20", "Nan").
std::string FloatToStrDot(double value);
// Fixed form with the given number of decimals ("2.000").
std::string FloatToStrFDot(uint16_t decimals, double value);
std::string FormatDot(const std::string& format, std::initializer_list<TFormatArg> args);

// Right ascension in degrees, 0 <= value < 360; declination in degrees, -90 to 90.
double StrToRa(const std::string& text);
double StrToDe(const std::string& text);

// The folder part of a path up to and with its last "/" ("" when it has none), and the
// name after it.
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);

// The whole text of a file, every line followed by "\n"; EFOpenError when it can't be read.
std::string LoadTextFromFile(const std::string& fileName);

// A point of TPntsList.
struct TPnt {
    double X = 0;
    double Y = 0;
};

// A list of points, read from a text of numbers separated by ";".
class TPntsList {
public:
    TPntsList() = default;

    void Add(double x, double y);
    void Clear();
    // EListError for an index outside the list.
    TPnt GetPoint(int index) const;
    int Count() const { return static_cast<int>(points_.size()); }
    // Replaces the points by the pairs of the text; a pair with a part that is not a number
    // is skipped, a last number without a partner is ignored.
    void SetText(const std::string& text);

private:
    std::vector<TPnt> points_;
};
