/*
 * Splits text into element records, writes records back as text and decodes their fixed columns
 * into numbers. `parseTLEs` sorts lines by length and by the part of the record it expects, then
 * hands each complete record to `_checkTLE`, which wants a result of 0 from `tle_checksum` for
 * both element lines. `TLEs2text` can apply the same test before writing. `parse_elements` is a
 * path of its own: it calls `tle_checksum` itself, stops on a negative code because the columns
 * may then not exist, and goes on decoding when just the check digit is wrong.
 */
#include "CheckerTLE.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kElementLineLength = 69;
// One less than the length of an element line, so that length alone tells a name from a first
// element line.
constexpr std::size_t kNameLineMax = 68;
constexpr double kTwoPi = 6.283185307179586476925286766559;
// Degrees with four implied decimals to radians.
constexpr double kAngleUnit = 1.7453292519943296e-6;

// Column `c` (counted from 1) of an element line.
const char* Col(const char* line, int c) { return line + c - 1; }

// The C library's base-10 prefix parse, narrowed without wrapping.
int32_t ReadInt(const char* p) {
    // Stops at the first character that is no digit and gives 0 when there is none. On overflow
    // strtol returns the limit of long, which the two tests below bring into range.
    const long v = std::strtol(p, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The same, reading only columns `from` to `to`.
int32_t ReadIntColumns(const char* line, int from, int to) {
    // Filled with zeros, so the copied columns end in a terminator as long as there are at most 15
    // of them. The widest call reads columns 52 to 63, which is 12.
    char field[16] = {};
    std::memcpy(field, Col(line, from), static_cast<std::size_t>(to - from + 1));
    return ReadInt(field);
}

// Angle field: the digits up to the next blank, decimal points skipped. Accumulated in
// a double so that a malformed, long field cannot overflow.
double ReadAngle(const char* p) {
    while (*p == ' ') ++p;
    double v = 0;
    for (; *p && *p != ' '; ++p)
        if (*p != '.') v = v * 10 + (*p - '0');
    // The unit assumes four decimals in the field: "51.6416" is gathered as 516416 and becomes
    // about 0.9013 rad.
    return v * kAngleUnit;
}

// "+" or "-" followed by eight hexadecimal digits; anything else reads as 0.
double get_high_value(const char* p) {
    if (p[0] != '+' && p[0] != '-') return 0;
    // Eight hexadecimal digits fill 32 bits exactly, so the value cannot overflow. The sign is
    // applied after the conversion to double.
    uint32_t v = 0;
    for (int i = 1; i <= 8; ++i) {
        const char c = p[i];
        uint32_t d;
        if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
        else return 0;
        v = v * 16 + d;
    }
    return p[0] == '-' ? -static_cast<double>(v) : static_cast<double>(v);
}

// Sign, five mantissa digits with an implied leading decimal point, exponent sign and
// exponent digit ("-11606-4" is -0.11606e-4). An exponent that is not a digit leaves the
// mantissa unscaled.
double sci(const char* p) {
    // For "-11606-4" the read stops at the second minus with -11606, scaled below to -0.11606.
    // Then `p[7]` is 4 and `p[6]` is a minus, so four factors of 0.1 follow.
    const int32_t mantissa = ReadInt(p);
    if (mantissa == 0) return 0;
    double v = mantissa * 1e-5;
    const char e = p[7];
    if (e >= '0' && e <= '9') {
        const double factor = p[6] == '-' ? 0.1 : 10.0;
        for (int i = 0; i < e - '0'; ++i) v *= factor;
    }
    return v;
}

}  // namespace

int tle_checksum(const char* line) {
    // The order of the tests matters: the second character is read only after the first proved to
    // be a digit, so an empty string is not read past its end.
    if (!line || (line[0] != '1' && line[0] != '2') || line[1] != ' ') return -1;
    const std::size_t length = std::strlen(line);
    if (length < kElementLineLength) return -2;
    // Sums the first 68 characters: digits count their value, a minus counts 1, and other
    // permitted characters count nothing.
    int sum = 0;
    for (std::size_t i = 0; i < kElementLineLength - 1; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c >= '1' && c <= '9') sum += c - '0';
        else if (c == '-') sum += 1;
        else if (c < 32 || c > 'z') return -2;
    }
    // A blank or a control character such as a carriage return may follow the check digit; a
    // visible character may not.
    if (length > kElementLineLength) {
        const unsigned char next = static_cast<unsigned char>(line[kElementLineLength]);
        if (next >= 33 && next <= 127) return -3;
    }
    const int written = static_cast<unsigned char>(line[kElementLineLength - 1]) - '0';
    // The remainder can be negative and is moved into 0 to 9: a sum of 3 against a written 7 gives
    // -4 and so 6.
    const int r = (sum - written) % 10;
    return r < 0 ? r + 10 : r;
}

bool _checkTLE(std::string& reason, const CheckerTLE::TLE& tle) {
    if (tle.line0.size() > kElementLineLength) {
        reason = "Line #0 has size > 69.";
        return false;
    }
    // Wrong check digits and the negative codes for malformed lines are refused alike, with the
    // same reason.
    if (tle_checksum(tle.line1.c_str()) != 0) {
        reason = "Line #1 is not TLE line.";
        return false;
    }
    if (tle_checksum(tle.line2.c_str()) != 0) {
        reason = "Line #2 is not TLE line.";
        return false;
    }
    reason = "TLE validated successfully.";
    return true;
}

int CheckerTLE::parseTLEs(Log& log, std::vector<TLE>& tles, const std::string& text) {
    if (text.empty()) {
        log.push_back("TLEs text is empty.");
        return 2;
    }
    tles.clear();
    bool problem = false;
    int part = 0;  // 0: name or first element line, 1: first element line, 2: second
    TLE record;
    auto restart = [&] {
        record = TLE{};
        part = 0;
    };

    std::size_t n = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t length = line.size();

        // Has to come before the name test, which would otherwise take the blank line for an empty
        // name. A blank line inside a record reaches the last branch and drops that record.
        if (length == 0 && part == 0) {
            // blank lines between records
        } else if (part == 0 && length <= kNameLineMax) {
            record.line0 = line;
            part = 1;
        } else if (length == kElementLineLength && part <= 1) {
            // Reached with or without a name before it: a line of 69 characters in part 0 is too
            // long for a name, so `line0` stays empty.
            record.line1 = line;
            part = 2;
        } else if (length == kElementLineLength && part == 2) {
            record.line2 = line;
            std::string reason;
            if (_checkTLE(reason, record)) {
                tles.push_back(record);
            } else {
                log.push_back("Line #" + std::to_string(n) + ". TLE is not valid. " + reason);
                problem = true;
            }
            restart();
        } else {
            // Drops the line together with what was gathered of its record; it is not tried again
            // as the start of a new one. Two names in a row therefore lose both.
            log.push_back("TextLine #" + std::to_string(n) + " is not TLE line.");
            problem = true;
            restart();
        }

        if (end == std::string::npos) break;
        start = end + 1;
        ++n;
    }
    log.push_back(std::to_string(tles.size()) + " problem-free TLEs were parsed.");
    return problem ? 1 : 0;
}

int CheckerTLE::TLEs2text(Log& log, std::string& text, const std::vector<TLE>& tles, bool check) {
    std::string out;
    std::size_t written = 0;
    bool leftOut = false;
    for (std::size_t i = 0; i < tles.size(); ++i) {
        const TLE& tle = tles[i];
        std::string reason;
        if (check && !_checkTLE(reason, tle)) {
            log.push_back("TLE #" + std::to_string(i) + " is not valid. " + reason);
            leftOut = true;
            continue;
        }
        if (i != 0) out += "\n\n";
        if (!tle.line0.empty()) out += tle.line0 + "\n";
        out += tle.line1 + "\n" + tle.line2;
        ++written;
    }
    text = out;
    log.push_back("Successfully written " + std::to_string(written) + " TLEs.");
    return leftOut ? 1 : 0;
}

int CheckerTLE::LoadFromFile(Log& log, std::string& text, const std::string& path) {
    std::string content;
    bool ok = false;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, got);
        // A folder opens on Linux but fails on the first read.
        ok = !std::ferror(f);
        std::fclose(f);
    }
    // A read error part of the way discards what was already read, so the caller does not get half
    // a file.
    if (!ok) {
        log.push_back("The file " + path + " cannot be read.");
        return 2;
    }
    text = content;
    return 0;
}

int parse_elements(const char* line1, const char* line2, TleElements& e) {
    if (!line1 || !line2 || line1[0] != '1' || line2[0] != '2') return -104;
    int result = 0;
    const int c1 = tle_checksum(line1);
    if (c1 < 0) return c1 - 100;
    if (c1 > 0) result |= 1;
    const int c2 = tle_checksum(line2);
    if (c2 < 0) return c2;
    if (c2 > 0) result |= 2;
    // Both lines now hold at least 69 characters.

    int year = *Col(line1, 20) - '0';
    // A blank in the tens column is below '0' and counts as no tens. The year is counted from
    // 1900: 57 to 99 stay as they are, and 00 to 56 become 100 to 156.
    if (static_cast<unsigned char>(*Col(line1, 19)) >= '0') year += 10 * (*Col(line1, 19) - '0');
    if (year < 57) year += 100;
    // The day field reads on to the decimal point, so a damaged one may come near INT32_MAX:
    // a day that is no day of a year gives no epoch at all.
    const int dayOfYear = ReadInt(Col(line1, 21));
    if (dayOfYear < 1 || dayOfYear > 366) return -105;
    // For year 24 and day 60: 365 * 124 + 123 / 4 + 60 = 45260 + 30 + 60 = 45350, which gives the
    // Julian date 2460369.5, midnight of 29 February 2024.
    const int wholeDays = 365 * year + (year - 1) / 4 + dayOfYear;
    e.epoch = 2415019.5 + wholeDays + ReadInt(Col(line1, 25)) * 1e-8;

    e.noradNumber = ReadInt(Col(line1, 3));
    e.classification = *Col(line1, 8);
    std::memcpy(e.internationalDesignator, Col(line1, 10), 8);
    e.internationalDesignator[8] = '\0';
    e.ephemerisType = *Col(line1, 63);
    // Bounded on the right because the check digit in column 69 follows without a blank and would
    // be read as one more digit. The same holds for the revolution number.
    e.elementSetNumber = ReadIntColumns(line1, 65, 68);
    e.revolutionNumber = ReadIntColumns(line2, 64, 68);

    if (e.ephemerisType == 'H') {
        e.inclination = get_high_value(Col(line1, 34));
        e.ascendingNode = get_high_value(Col(line1, 44));
        e.eccentricity = get_high_value(Col(line1, 54));
        e.argumentOfPerigee = get_high_value(Col(line2, 34)) * 0.0001;
        e.meanAnomaly = get_high_value(Col(line2, 44)) * 0.0001;
        e.meanMotion = get_high_value(Col(line2, 54)) * 0.0001;
        return 0;
    }

    e.inclination = ReadAngle(Col(line2, 9));
    e.ascendingNode = ReadAngle(Col(line2, 18));
    e.argumentOfPerigee = ReadAngle(Col(line2, 35));
    e.meanAnomaly = ReadAngle(Col(line2, 44));
    e.eccentricity = ReadInt(Col(line2, 27)) * 1e-7;
    // The first read stops at the decimal point and gives the whole revolutions; the second takes
    // the eight decimals. Both end at column 63, since the revolution number begins in column 64.
    const double revsPerDay = ReadIntColumns(line2, 52, 63) + ReadIntColumns(line2, 56, 63) * 1e-8;
    e.meanMotion = revsPerDay * kTwoPi / 1440.0;

    // The digits are read from behind the decimal point, so the sign in column 34 has to be
    // applied separately. The divisor is 1440 squared, and 1440 cubed for the next derivative.
    e.halfMeanMotionDot = ReadInt(Col(line1, 36)) * 1e-8 * kTwoPi / 2073600.0;
    if (*Col(line1, 34) == '-') e.halfMeanMotionDot = -e.halfMeanMotionDot;
    // A blank mantissa has to be caught here: the integer parse skips blanks and would pick up
    // digits of a later column.
    e.sixthMeanMotionDdot = *Col(line1, 46) == ' ' ? 0 : sci(Col(line1, 45)) * kTwoPi / 2985984000.0;
    e.bstar = *Col(line1, 55) == ' ' ? 0 : sci(Col(line1, 54));
    return result;
}
