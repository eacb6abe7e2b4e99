/*
 * Converts numbers, dates, times and angles to and from text, and holds the text, file and
 * point-list helpers around that. Floating-point values are written with std::to_chars and read
 * with std::from_chars, so the process locale cannot change the decimal separator. Format parses a
 * pattern and hands each floating-point directive to one of the helpers Exponent, Fixed, General
 * or Number; the date and time writers build on Format. Dates pass through a modified Julian day
 * shifted to the date-time number, and times through whole milliseconds. Refused input is reported
 * by exceptions, except in the functions that return a flag or a default.
 */
#include "uKezStrConvert.h"

#include <charconv>
#include <cstdlib>
#include <cxxabi.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <typeinfo>

#include <sys/stat.h>

#include "uKezLanguage.h"
#include "vastrel/time/Dates.h"

namespace {

// MJD of 1899-12-30, day 0 of the date-time number.
constexpr double kDateNumberMjd = 15018.0;
constexpr int64_t kMsPerDay = 86400000;

std::string NonFinite(double v) {
    // NaN has to be tested first: it fails v > 0 and would otherwise come out as "-Inf".
    if (std::isnan(v)) return "Nan";
    return v > 0 ? "+Inf" : "-Inf";
}

// Significant digits (no point, no sign) and decimal exponent of |v|, rounded to
// `precision` digits; trailing zeros removed.
void Decompose(double v, int precision, std::string& digits, int& exponent) {
    char buf[64];
    // The scientific form puts one digit before the point, so precision - 1 digits follow it. With
    // precision 3, 1234.5 becomes "1.23e+03", which gives the digits "123" and the exponent 3.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, precision - 1);
    std::string s(buf, res.ptr);
    const std::size_t e = s.find('e');
    digits.clear();
    for (std::size_t i = 0; i < e; ++i)
        if (s[i] != '.') digits += s[i];
    // std::stoi accepts the sign and leading zeros, so "+03" reads as 3.
    exponent = std::stoi(s.substr(e + 1));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

std::string General(double v, int precision) {
    if (!std::isfinite(v)) return NonFinite(v);
    // Zero has no leading significant digit to place; negative zero also compares equal here and
    // loses its sign.
    if (v == 0) return "0";
    if (precision < 1) precision = 1;
    // 17 significant digits are enough to tell any two doubles apart, so more would add nothing.
    if (precision > 17) precision = 17;
    std::string digits;
    int exp = 0;
    Decompose(v, precision, digits, exp);
    std::string out = v < 0 ? "-" : "";
    // The exponent is the one after rounding. With precision 15, 1e14 is written out in full, 1e15
    // becomes "1E15", 0.00001 stays "0.00001" and 0.000001 becomes "1E-6".
    if (exp >= precision || exp < -5) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(exp);
        return out;
    }
    if (exp < 0) {
        // For 0.0012 the digits are "12" and the exponent is -3, so two zeros go between the point
        // and the digits.
        out += "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
        return out;
    }
    // An exponent of 3 means four digits before the point: "12345" becomes "1234.5", while "12" is
    // filled up to "1200".
    const std::size_t whole = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= whole) {
        out += digits + std::string(whole - digits.size(), '0');
    } else {
        out += digits.substr(0, whole) + "." + digits.substr(whole);
    }
    return out;
}

std::string Fixed(double v, int decimals) {
    if (!std::isfinite(v)) return NonFinite(v);
    // The largest double has 309 digits before the point, so the buffer holds any value with a
    // moderate number of decimals.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // When the decimals asked for do not fit in the buffer, the general form with 15 digits is
    // returned instead.
    if (res.ec != std::errc()) return General(v, 15);
    std::string s(buf, res.ptr);
    // "-0.00" reads better as "0.00".
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

// "-d.ddd…E+ddd" with `precision` digits in all, as the platform's %e writes it.
std::string Exponent(double v, int precision) {
    if (!std::isfinite(v)) return NonFinite(v);
    if (precision < 1) precision = 1;
    if (precision > 18) precision = 18;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision - 1);
    std::string s(buf, res.ptr);
    const std::size_t e = s.find('e');
    // to_chars writes at least two exponent digits and a small "e"; the tail is rebuilt with three
    // digits, so 1250 with precision 3 goes from "1.25e+03" to "1.25E+003".
    int exp = std::stoi(s.substr(e + 1));
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%03d", exp < 0 ? '-' : '+', std::abs(exp));
    return s.substr(0, e) + tail;
}

// Fixed form with "," between thousands.
std::string Number(double v, int decimals) {
    std::string s = Fixed(v, decimals);
    // Grouping would treat the text as digits and turn "+Inf" into "+,Inf".
    if (!std::isfinite(v)) return s;
    const bool neg = s[0] == '-';
    const std::size_t start = neg ? 1 : 0;
    std::size_t point = s.find('.');
    // With 0 decimals there is no point; the whole part then runs to the end and the substr(point)
    // below is empty.
    if (point == std::string::npos) point = s.size();
    std::string whole = s.substr(start, point - start);
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A comma goes in where the count of digits still to come is a multiple of three:
        // "1234567" gets one with 6 left and one with 3 left. The test i > 0 keeps "123" from
        // starting with a comma.
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
        grouped += whole[i];
    }
    return (neg ? "-" : "") + grouped + s.substr(point);
}

[[noreturn]] void BadFormat(const std::string& format) {
    throw EConvertError("Format \"" + format + "\" invalid or incompatible with argument");
}

}  // namespace

// A Float is refused rather than truncated. An Unsigned above the int64_t range comes back
// negative.
int64_t TFormatArg::AsInteger() const {
    if (kind_ == Kind::Integer) return int_;
    if (kind_ == Kind::Unsigned) return static_cast<int64_t>(uint_);
    throw EConvertError("Invalid argument: a whole number is expected");
}

uint64_t TFormatArg::AsUnsigned() const {
    if (kind_ == Kind::Unsigned) return uint_;
    // A negative value wraps modulo 2^64, so -1 formatted with %x gives sixteen F digits.
    if (kind_ == Kind::Integer) return static_cast<uint64_t>(int_);
    throw EConvertError("Invalid argument: a whole number is expected");
}

double TFormatArg::AsFloat() const {
    if (kind_ == Kind::Float) return float_;
    // A double holds whole numbers exactly up to 2^53; larger ones may be rounded here.
    if (kind_ == Kind::Integer) return static_cast<double>(int_);
    if (kind_ == Kind::Unsigned) return static_cast<double>(uint_);
    throw EConvertError("Invalid argument: a number is expected");
}

std::string Format(const std::string& format, std::initializer_list<TFormatArg> args) {
    return Format(format, std::vector<TFormatArg>(args));
}

std::string Format(const std::string& format, const std::vector<TFormatArg>& args) {
    std::string out;
    // One counter serves both values and "*": "%*d" with the arguments 5 and 42 takes 5 as the
    // width, then 42 as the value.
    std::size_t next = 0;
    std::size_t i = 0;
    const std::size_t n = format.size();
    auto argAt = [&](std::size_t index) -> const TFormatArg& {
        if (index >= args.size()) throw EConvertError("No argument for format \"" + format + "\"");
        return args[index];
    };
    // A number or "*" (taken from the arguments); -1 when there is neither.
    auto readNumber = [&]() -> int {
        if (i < n && format[i] == '*') {
            ++i;
            return static_cast<int>(argAt(next++).AsInteger());
        }
        if (i >= n || format[i] < '0' || format[i] > '9') return -1;
        int v = 0;
        while (i < n && format[i] >= '0' && format[i] <= '9') {
            v = v * 10 + (format[i] - '0');
            // The check follows every digit, so v stays far below the limit of int however many
            // digits the pattern has.
            if (v > 100000) BadFormat(format);
            ++i;
        }
        return v;
    };
    while (i < n) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        ++i;
        if (i >= n) BadFormat(format);
        if (format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // This number may be an argument index or a width, and the character after it decides. In
        // "%1:5d" the 1 is an index and 5 the width; in "%5d" the 5 is the width.
        int first = readNumber();
        if (i < n && format[i] == ':') {
            if (first < 0) BadFormat(format);
            // Indexes count from 0, and later directives go on from here: "%1:s %s" uses arguments
            // 1 and 2.
            next = static_cast<std::size_t>(first);
            ++i;
            first = -1;
        }
        bool left = false;
        if (first < 0 && i < n && format[i] == '-') {
            left = true;
            ++i;
        }
        int width = first >= 0 ? first : readNumber();
        // -1 stands for no precision given, which lets each type apply its own default below. A
        // point without a number, as in "%.f", means 0.
        int precision = -1;
        if (i < n && format[i] == '.') {
            ++i;
            precision = readNumber();
            if (precision < 0) precision = 0;
        }
        if (i >= n) BadFormat(format);
        // The type letter is lowered, so "%D" works like "%d".
        const char type = static_cast<char>(format[i] >= 'A' && format[i] <= 'Z' ? format[i] - 'A' + 'a' : format[i]);
        ++i;
        // The value is taken after width and precision, which is why the arguments for "*" must
        // come before it.
        const TFormatArg& arg = argAt(next++);
        const bool isText = arg.kind() == TFormatArg::Kind::Text;
        std::string piece;
        if (type == 'd' || type == 'u' || type == 'x') {
            if (isText || arg.kind() == TFormatArg::Kind::Float) BadFormat(format);
            // The sign exists for %d alone; %u and %x show a negative argument as its unsigned
            // 64-bit value.
            const bool negative = type == 'd' && arg.kind() == TFormatArg::Kind::Integer && arg.AsInteger() < 0;
            std::string digits;
            if (type == 'x') {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(arg.AsUnsigned()));
                digits = buf;
            } else {
                // Cutting the "-" off the text, instead of negating the number, also works for the
                // smallest int64_t, which has no positive counterpart. The sign returns after zero
                // padding, so "%.3d" of -7 gives "-007".
                digits = negative ? std::to_string(arg.AsInteger()).substr(1) : std::to_string(arg.AsUnsigned());
            }
            // The precision of a whole number is its least count of digits.
            if (precision > 0 && digits.size() < static_cast<std::size_t>(precision))
                digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
            piece = (negative ? "-" : "") + digits;
        } else if (type == 'e' || type == 'f' || type == 'g' || type == 'n') {
            if (isText) BadFormat(format);
            const double v = arg.AsFloat();
            // Without a precision, e and g use 15 significant digits, and f and n use 2 decimals.
            if (type == 'e') piece = Exponent(v, precision < 0 ? 15 : precision);
            if (type == 'f') piece = Fixed(v, precision < 0 ? 2 : precision);
            if (type == 'g') piece = General(v, precision < 0 ? 15 : precision);
            if (type == 'n') piece = Number(v, precision < 0 ? 2 : precision);
        } else if (type == 's') {
            if (!isText) BadFormat(format);
            piece = arg.AsText();
            // For a text the precision is its greatest length in bytes: "%.3s" of "abcdef" gives
            // "abc".
            if (precision >= 0 && piece.size() > static_cast<std::size_t>(precision))
                piece.resize(static_cast<std::size_t>(precision));
        } else {
            BadFormat(format);
        }
        // The width is a minimum and cuts nothing. "%5s" of "ab" puts three blanks in front,
        // "%-5s" puts them behind.
        if (width > 0 && piece.size() < static_cast<std::size_t>(width)) {
            const std::string pad(static_cast<std::size_t>(width) - piece.size(), ' ');
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}

// Compares byte for byte, case included; an empty list matches nothing.
bool MatchStr(const std::string& text, const std::vector<std::string>& values) {
    for (const auto& v : values)
        if (v == text) return true;
    return false;
}

bool MatchText(const std::string& text, const std::vector<std::string>& values) {
    const std::string t = LowerCaseAscii(text);
    for (const auto& v : values)
        if (LowerCaseAscii(v) == t) return true;
    return false;
}

std::string ExceptionClassName(const std::exception& e) {
    int status = 0;
    // std::exception is polymorphic, so typeid gives the class of the object thrown, not of the
    // reference. If demangling fails, the raw type name is used.
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string out = (status == 0 && name) ? name : typeid(e).name();
    // __cxa_demangle allocates its result with malloc, so it has to be released with free, which
    // accepts null too.
    std::free(name);
    return out;
}

std::string LowerCaseAscii(std::string text) {
    // Explicit ranges are used instead of tolower, so the locale plays no part and the bytes of
    // UTF-8 characters stay unchanged.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string UpperCaseAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string TrimText(const std::string& text) {
    // In the two loops below, the cast to unsigned char matters where char is signed: bytes of
    // UTF-8 characters would be negative there, count as below 33 and be trimmed away. In a text
    // of blanks b reaches e and the result is empty.
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) < 33) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) < 33) --e;
    return text.substr(b, e - b);
}

bool TryStrToInt(const std::string& s, int& value) {
    const std::size_t start = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    // Refuses an empty text and a lone sign, which also makes the s[0] further down valid.
    if (start >= s.size()) return false;
    for (std::size_t i = start; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    // std::from_chars accepts a leading "-" but not a "+", so the plus is stepped over. The digit
    // check above has already refused forms like "+-5".
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
    // A number outside the range of int, such as "2147483648", fails here and leaves value as it
    // was.
    return ec == std::errc() && end == s.data() + s.size();
}

namespace {

// The program's substitution of the printable ASCII characters "!" to "~": the character
// with code 33 + i is stored as kScramble[i]. Other characters are kept.
constexpr char kScramble[] =
    R"KEZ(2WG0Ir,$ZxAsb5`%P.l>#1d|j4ku;=VN!QT}{w*MeDhiEOpfzc@nUL&('C8)q[g9:t3Yv/a?JR-+KyH]Fo^_\7X"m~S<6B)KEZ";
// That is 94 characters and the terminating zero. The assertion covers the length alone;
// DecodeText also needs each character to occur exactly once, or its inverse table would have
// gaps.
static_assert(sizeof kScramble == 95, "one substitute for each printable character");

}  // namespace

std::string EncodeText(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Blanks, control characters and bytes above 126 pass through, so the length does not
        // change.
        if (u >= 33 && u <= 126) c = kScramble[u - 33];
    }
    return out;
}

std::string DecodeText(const std::string& text) {
    // Built once, at the first call, by turning kScramble around: the substitute's code selects
    // the place and the original character is stored there. C++ makes this initialization of a
    // local static thread-safe.
    static const std::string inverse = [] {
        std::string inv(94, ' ');
        for (int i = 0; i < 94; ++i) inv[static_cast<unsigned char>(kScramble[i]) - 33] = static_cast<char>(33 + i);
        return inv;
    }();
    std::string out = text;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 33 && u <= 126) c = inverse[u - 33];
    }
    return out;
}

bool IsValidDate(int year, int month, int day) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it is used as an index into kDays.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    // By the Gregorian rule 2000 is a leap year and 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

TKezDateTime EncodeDate(int year, int month, int day) {
    if (!IsValidDate(year, month, day)) throw EConvertError("Invalid date");
    // For 2000-01-01 the modified Julian day is 51544, so the result is 36526.
    return vastrelUtils::YMDToMJD(year, month, day) - kDateNumberMjd;
}

TKezDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        throw EConvertError("Invalid time");
    // The largest count, 86399999, fits in an int. The cast comes before the division, which would
    // otherwise drop the fraction; 12:00 gives 43200000 / 86400000 = 0.5.
    return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / kMsPerDay;
}

void DecodeDate(TKezDateTime date, int& year, int& month, int& day) {
    // A value that is not finite leaves all three at 0, which DateToText then writes as
    // "0000-00-00".
    year = month = day = 0;
    if (!std::isfinite(date)) return;
    // Truncation goes towards zero, to agree with DecodeTime: -1.25 is day -1, 1899-12-29, and its
    // fraction 0.25 counts forward as 06:00.
    vastrelUtils::MJDToYMD(std::trunc(date) + kDateNumberMjd, year, month, day);
}

void DecodeTime(TKezDateTime time, int& hour, int& minute, int& second, int& millisecond) {
    double whole = 0;
    const double frac = std::isfinite(time) ? std::fabs(std::modf(time, &whole)) : 0.0;
    // Most times have no exact binary fraction, so rounding to the nearest millisecond is needed;
    // truncating could show one millisecond less.
    int64_t ms = std::llround(frac * kMsPerDay);
    // A fraction a hair below one day stays on its own day.
    if (ms >= kMsPerDay) ms = kMsPerDay - 1;
    // The count is taken apart from the smallest unit up: 0.75 gives 64800000 ms, then 64800 s,
    // then 1080 min, which is 18:00.
    millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    second = static_cast<int>(ms % 60);
    ms /= 60;
    minute = static_cast<int>(ms % 60);
    hour = static_cast<int>(ms / 60);
}

TKezDateTime TextToDate(const std::string& text) {
    int y = 0, m = 0, d = 0;
    // The length test comes first because substr throws when its start lies beyond the end.
    // IsValidDate is asked here so that an impossible date raises EKezStrConvert, not the
    // EConvertError of EncodeDate.
    if (text.size() != 10 || !TryStrToInt(text.substr(0, 4), y) || !TryStrToInt(text.substr(5, 2), m) ||
        !TryStrToInt(text.substr(8, 2), d) || !IsValidDate(y, m, d))
        throw EKezStrConvert(rstextincorrectvalue + ": date");
    return EncodeDate(y, m, d);
}

std::string DateToText(TKezDateTime date) {
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    // Precision pads with zeros where a width would pad with blanks, so year 5 is written "0005".
    return Format("%.4d-%.2d-%.2d", {y, m, d});
}

TKezDateTime TextToTime(const std::string& text) {
    int h = 0, mi = 0, s = 0, ms = 0;
    std::string fraction = text.size() > 9 ? text.substr(9, 3) : std::string();
    // "12:30:45.5" has the fraction "5", which becomes "500" ms. Digits after the third were cut
    // above, not rounded.
    fraction.append(3 - fraction.size(), '0');
    // The ranges are tested here, ahead of EncodeTime, so that the caller gets EKezStrConvert with
    // the translated text.
    if (text.size() < 8 || !TryStrToInt(text.substr(0, 2), h) || !TryStrToInt(text.substr(3, 2), mi) ||
        !TryStrToInt(text.substr(6, 2), s) || !TryStrToInt(fraction, ms) || h < 0 || h > 23 || mi < 0 || mi > 59 ||
        s < 0 || s > 59 || ms < 0 || ms > 999)
        throw EKezStrConvert(rstextincorrectvalue + ": time");
    return EncodeTime(h, mi, s, ms);
}

std::string TimeToText(TKezDateTime time) {
    int h = 0, mi = 0, s = 0, ms = 0;
    DecodeTime(time, h, mi, s, ms);
    return Format("%.2d:%.2d:%.2d.%.3d", {h, mi, s, ms});
}

void SplitDateTime(TKezDateTime dateTime, int& year, int& month, int& day, int& hour, int& minute,
                   double& seconds) {
    // Date and time can be taken separately because DecodeTime does not round up into the next
    // day.
    DecodeDate(dateTime, year, month, day);
    int s = 0, ms = 0;
    DecodeTime(dateTime, hour, minute, s, ms);
    // The seconds carry the milliseconds as their fraction: 5 s and 250 ms give 5.25.
    seconds = s + ms / 1000.0;
}

std::string JoinDateTime(int year, int month, int day, int hour, int minute, double seconds) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 60) throw EConvertError("Invalid time");
    const double whole = std::floor(seconds);
    const int ms = static_cast<int>(std::nearbyint((seconds - whole) * 1000));  // halves to even
    // Composing checks the parts; a millisecond count rounded up to 1000 moves on to the
    // next second instead of failing.
    TKezDateTime dt = EncodeDate(year, month, day);
    // Called for its range check on hour and minute; the result is not needed.
    EncodeTime(hour, minute, static_cast<int>(whole), 0);
    // The total reaches at most 86400000, so the carry is 0 or 1 day. 2023-12-31 23:59:59.9996
    // rounds to 1000 ms and comes out as 2024-01-01T00:00:00.000.
    const int64_t total = ((hour * 60 + minute) * 60 + static_cast<int64_t>(whole)) * 1000 + ms;
    dt += static_cast<double>(total / kMsPerDay);
    int y = 0, m = 0, d = 0;
    DecodeDate(dt, y, m, d);
    int64_t rest = total % kMsPerDay;
    const int outMs = static_cast<int>(rest % 1000);
    rest /= 1000;
    return Format("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d",
                  {y, m, d, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60),
                   outMs});
}

double StrToFloatDot(const std::string& text) {
    const std::string t = TrimText(text);
    std::size_t start = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    // Only digits or a point may start the number: no "inf", "nan" or hexadecimal forms.
    if (start >= t.size() || !((t[start] >= '0' && t[start] <= '9') || t[start] == '.'))
        throw EConvertError("\"" + text + "\" is an invalid float");
    // std::from_chars does not accept a leading "+", so it is skipped.
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    double v = 0;
    auto [end, ec] = std::from_chars(first, t.data() + t.size(), v, std::chars_format::general);
    // The whole text must be used up: in "1,5" parsing stops at the comma and the text is refused.
    // A number beyond the range of double, such as "1e999", is refused as well.
    if (ec != std::errc() || end != t.data() + t.size()) throw EConvertError("\"" + text + "\" is an invalid float");
    return v;
}

// Every refusal of StrToFloatDot, an empty text included, ends in defaultValue.
double StrToFloatDefDot(const std::string& text, double defaultValue) {
    try {
        return StrToFloatDot(text);
    } catch (const EConvertError&) {
        return defaultValue;
    }
}

std::string FloatToStrDot(double value) { return General(value, 15); }

std::string FloatToStrFDot(uint16_t decimals, double value) { return Fixed(value, decimals); }

std::string FormatDot(const std::string& format, std::initializer_list<TFormatArg> args) {
    return Format(format, args);
}

double StrToRa(const std::string& text) {
    const double v = StrToFloatDot(text);
    // 360 is refused, not wrapped to 0. A text that is no number raises EConvertError from
    // StrToFloatDot instead, so a caller has two exception types to expect.
    if (v < 0 || v >= 360) throw EKezStrConvert(rstextincorrectvalue + ": Ra");
    return v;
}

double StrToDe(const std::string& text) {
    const double v = StrToFloatDot(text);
    // Both poles are included. As with StrToRa, a range error and a text that is no number raise
    // different types.
    if (v < -90 || v > 90) throw EKezStrConvert(rstextincorrectvalue + ": De");
    return v;
}

std::string ExtractFilePath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The slash stays with the folder, so folder and name joined give the path again.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What follows the folder part: "a/b.txt" gives "b.txt", and a path ending in "/" gives "".
std::string ExtractFileName(const std::string& path) { return path.substr(ExtractFilePath(path).size()); }

std::string LoadTextFromFile(const std::string& fileName) {
    struct stat st {};
    std::ifstream in;
    // Checked before opening, because a folder may open as a stream on some platforms and opening
    // a pipe can block.
    if (::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode)) in.open(fileName, std::ios::binary);
    if (!in.is_open()) throw EFOpenError("Unable to open file \"" + fileName + "\"");
    std::ostringstream ss;
    ss << in.rdbuf();
    // bad() reports a real read error; an empty file does not set it and gives an empty text.
    if (in.bad()) throw EFOpenError("Unable to read file \"" + fileName + "\"");
    const std::string data = ss.str();
    // Lines end at CR LF, LF or CR; each comes back followed by "\n".
    std::string out;
    out.reserve(data.size() + 1);
    std::size_t i = 0;
    while (i < data.size()) {
        const std::size_t eol = data.find_first_of("\r\n", i);
        // A last line without a line end gets one. When the data does end with one, the loop stops
        // without adding an empty line.
        if (eol == std::string::npos) {
            out.append(data, i, std::string::npos);
            out += '\n';
            break;
        }
        out.append(data, i, eol - i);
        out += '\n';
        // CR LF is stepped over as one line end, so "a\r\nb" becomes "a\nb\n"; a CR or LF alone
        // counts as one.
        i = eol + ((data[eol] == '\r' && eol + 1 < data.size() && data[eol + 1] == '\n') ? 2 : 1);
    }
    return out;
}

void TPntsList::Add(double x, double y) { points_.push_back({x, y}); }

void TPntsList::Clear() { points_.clear(); }

TPnt TPntsList::GetPoint(int index) const {
    // Negative indexes are caught before the cast to size_t would turn them into huge ones.
    if (index < 0 || index >= Count()) throw EListError(Format("List index (%d) out of bounds", {index}));
    return points_[static_cast<std::size_t>(index)];
}

void TPntsList::SetText(const std::string& text) {
    // The old points go first, so a text without usable pairs leaves an empty list.
    Clear();
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t p = text.find(';', start);
        // Empty parts are kept so that the numbers stay paired: in "1;2;;4;5;6" the pair with the
        // empty part is dropped and (1,2) and (5,6) remain.
        parts.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    if (parts.size() < 2) return;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        // Each pair has its own try, so a bad one does not end the loop. Both numbers are read
        // before Add, so no half-filled point gets into the list.
        try {
            const double x = StrToFloatDot(parts[i]);
            const double y = StrToFloatDot(parts[i + 1]);
            Add(x, y);
        } catch (const EConvertError&) {
        }
    }
}
