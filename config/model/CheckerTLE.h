#pragma once
// Two-line element sets (TLEs) as text: splitting pasted or loaded text into records,
// writing records back as text, and the check digit and field decoding of element lines.
// No state; the text operations append their messages to the caller's log.
#include <cstdint>
#include <string>
#include <vector>

class CheckerTLE {
public:
    using Log = std::vector<std::string>;

    struct TLE {
        std::string line0;  // name line, may be empty
        std::string line1;
        std::string line2;
    };

    // 0: every record parsed; 1: some lines or records were dropped (each logged);
    // 2: empty text, `tles` untouched.
    static int parseTLEs(Log& log, std::vector<TLE>& tles, const std::string& text);
    // Records separated by one empty line, no line feed after the last. With `check`,
    // records failing `_checkTLE` are left out (logged) and the result is 1.
    static int TLEs2text(Log& log, std::string& text, const std::vector<TLE>& tles, bool check);
    // The whole file, byte for byte; 2 (text untouched) when it cannot be read.
    static int LoadFromFile(Log& log, std::string& text, const std::string& path);
};

// True when the name fits and both element lines carry a right check digit; `reason`
// says which test decided.
bool _checkTLE(std::string& reason, const CheckerTLE::TLE& tle);

// 0 to 9: the difference between the computed and the written check digit (0 = right);
// -1: not "1 " or "2 " at the start; -2: too short or a character outside space..'z';
// -3: a printable character right after the check digit.
int tle_checksum(const char* line);

struct TleElements {
    double epoch = 0;                // Julian date
    double halfMeanMotionDot = 0;    // rad/min^2
    double sixthMeanMotionDdot = 0;  // rad/min^3
    double bstar = 0;
    double inclination = 0;  // rad
    double ascendingNode = 0;
    double eccentricity = 0;
    double argumentOfPerigee = 0;
    double meanAnomaly = 0;
    double meanMotion = 0;  // rad/min
    int32_t noradNumber = 0;
    int32_t elementSetNumber = 0;
    int32_t revolutionNumber = 0;
    char classification = 0;
    char ephemerisType = 0;
    char internationalDesignator[9] = {};
};

// Decodes a pair of element lines. 0..3: decoded, bit 0 / bit 1 set when the check digit
// of line 1 / line 2 is wrong; -104: the lines do not begin "1" and "2"; -101..-103 and
// -1..-3: the checksum code of line 1 (less 100) or of line 2; -105: the epoch's day of
// the year is not 1 to 366.
int parse_elements(const char* line1, const char* line2, TleElements& elements);
