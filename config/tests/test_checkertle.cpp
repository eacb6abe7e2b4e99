// The TLE checker: check digits, splitting text into records and back, loading files,
// and the decoding of element lines, judged against python3-sgp4.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <QProcess>
#include <QStringList>

#include "CheckerTLE.h"
#include "TempDir.h"

using orvextest::TempDir;
using orvextest::WriteAll;

namespace {

const std::string kIss1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
const std::string kIss2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";
// Check digit written independently of the code under test: digits count their value,
// a minus sign 1, everything else 0.
std::string WithCheckDigit(std::string line68) {
    int sum = 0;
    for (char c : line68) {
        if (c >= '0' && c <= '9') sum += c - '0';
        if (c == '-') sum += 1;
    }
    // Only the last digit of the sum is kept. The first 68 characters of kIss1 add up to 157,
    // which gives its check digit 7.
    return line68 + static_cast<char>('0' + sum % 10);
}

// The check digit moved by `delta` (mod 10).
std::string MoveCheckDigit(std::string line, int delta) {
    // Index 68 is column 69, so the line must already have its check digit. The remainder of a
    // negative number is negative in C++, hence the added 10: digit 0 moved by -1 gives -1, then
    // 9.
    line[68] = static_cast<char>('0' + ((line[68] - '0' + delta) % 10 + 10) % 10);
    return line;
}

// A second set (geostationary) for lists of more than one record.
const std::string kGeo1 =
    WithCheckDigit("1 43013U 17073A   24001.25000000  .00000012  00000-0  00000-0 0  999");
const std::string kGeo2 =
    WithCheckDigit("2 43013   0.0512  91.2345 0001234 250.1234 120.5678  1.00271234 1234");

using Log = CheckerTLE::Log;
using TLE = CheckerTLE::TLE;

// The results from 0 to 9 fit the sum less the check digit, modulo 10. For kIss1 the sum ends in
// 7, so a check digit of 8 gives 7 - 8 = -1, that is 9, and a digit of 6 gives 1.
TEST(TleChecksum, Table) {
    const std::string correct = kIss1;
    struct Case {
        std::string name;
        std::string line;
        int expected;
    };
    // Column 9 holds a blank, which counts nothing.
    std::string minus = correct;
    minus[8] = '-';
    std::string letter = correct;
    letter[8] = 'Q';
    std::string tilde = correct;
    tilde[9] = '~';
    std::string high = correct;
    // Where char is signed this byte is a negative number, so the refusal has to hold for values
    // below the blank as well as for those above the printable range.
    high[9] = static_cast<char>(0xC3);
    std::string tab = correct;
    tab[9] = '\t';
    // The cases also fix the order of the tests: an empty line gives -1 for its beginning, not -2
    // for its length. A check character that is no digit counts by its code less that of '0'. 'B'
    // is 18, and 7 - 18 = -11 gives 9; 'A' is 17, and 7 - 17 = -10 gives 0. After column 69 a
    // blank or a line feed ends the element line, while other characters give -3.
    const Case cases[] = {
        {"correct line 1", correct, 0},
        {"correct line 2", kIss2, 0},
        {"check digit one up", MoveCheckDigit(correct, 1), 9},
        {"check digit one down", MoveCheckDigit(correct, -1), 1},
        {"minus counts one", minus, 1},
        {"minus with its count", MoveCheckDigit(minus, 1), 0},
        {"letter counts nothing", letter, 0},
        {"begins 3", "3 " + correct.substr(2), -1},
        {"begins 1x", "1x" + correct.substr(2), -1},
        {"empty", "", -1},
        {"60 characters", correct.substr(0, 60), -2},
        {"68 characters", correct.substr(0, 68), -2},
        {"tilde in column 10", tilde, -2},
        {"byte above 127", high, -2},
        {"control character", tab, -2},
        {"X in column 70", correct + "X", -3},
        {"DEL in column 70", correct + "\x7f", -3},
        {"blank and more text after it", correct + " more text", 0},
        {"line feed after it", correct + "\n", 0},
        {"check character B", correct.substr(0, 68) + "B", 9},
        {"check character A happens to fit", correct.substr(0, 68) + "A", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tle_checksum(c.line.c_str()), c.expected);
    }
    // A null pointer is answered like a line with a wrong beginning, so callers need not test for
    // it first.
    EXPECT_EQ(tle_checksum(nullptr), -1);
}

TEST(CheckTLE, ReasonsInOrder) {
    struct Case {
        std::string name;
        TLE tle;
        bool ok;
        std::string reason;
    };
    const Case cases[] = {
        {"valid", {"ISS", kIss1, kIss2}, true, "TLE validated successfully."},
        {"name of 69 characters", {std::string(69, 'N'), kIss1, kIss2}, true, "TLE validated successfully."},
        {"name of 70 characters", {std::string(70, 'N'), kIss1, kIss2}, false, "Line #0 has size > 69."},
        {"bad line 1 and a long name", {std::string(70, 'N'), "x", kIss2}, false, "Line #0 has size > 69."},
        {"bad line 1", {"", MoveCheckDigit(kIss1, 1), kIss2}, false, "Line #1 is not TLE line."},
        {"bad line 2", {"", kIss1, kIss2.substr(0, 68)}, false, "Line #2 is not TLE line."},
        // Positions are not compared with the line numbers.
        {"two first lines", {"", kIss1, kIss1}, true, "TLE validated successfully."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old content shows that the reason is replaced on success too, not only on failure.
        std::string reason = "old";
        EXPECT_EQ(_checkTLE(reason, c.tle), c.ok);
        EXPECT_EQ(reason, c.reason);
    }
}

bool SameRecords(const std::vector<TLE>& a, const std::vector<TLE>& b) {
    // Equal sizes are needed before the loop may use one index for both lists. The order of the
    // records counts as well.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].line0 != b[i].line0 || a[i].line1 != b[i].line1 || a[i].line2 != b[i].line2) return false;
    return true;
}

TEST(ParseTLEs, Table) {
    const std::string badLine2 = MoveCheckDigit(kIss2, 3);
    struct Case {
        std::string name;
        std::string text;
        int result;
        std::vector<TLE> records;
        Log log;
    };
    const Case cases[] = {
        {"name line, final line feed", "ISS (ZARYA)\n" + kIss1 + "\n" + kIss2 + "\n", 0,
         {{"ISS (ZARYA)", kIss1, kIss2}},
         {"1 problem-free TLEs were parsed."}},
        {"no name", kIss1 + "\n" + kIss2, 0, {{"", kIss1, kIss2}}, {"1 problem-free TLEs were parsed."}},
        {"two names", "FIRST\nSECOND\n" + kIss1 + "\n" + kIss2, 1, {{"", kIss1, kIss2}},
         {"TextLine #1 is not TLE line.", "1 problem-free TLEs were parsed."}},
        {"carriage returns", "ISS\r\n" + kIss1 + "\r\n" + kIss2 + "\r\n", 1, {},
         {"TextLine #1 is not TLE line.", "TextLine #2 is not TLE line.", "0 problem-free TLEs were parsed."}},
        {"wrong check digit on line 2", "ISS\n" + kIss1 + "\n" + badLine2 + "\n", 1, {},
         {"Line #2. TLE is not valid. Line #2 is not TLE line.", "0 problem-free TLEs were parsed."}},
        {"cut off, no final line feed", "GEO\n" + kGeo1 + "\n" + kGeo2 + "\n\nISS\n" + kIss1, 0,
         {{"GEO", kGeo1, kGeo2}},
         {"1 problem-free TLEs were parsed."}},
        {"cut off, final line feed", "ISS\n" + kIss1 + "\n", 1, {},
         {"TextLine #2 is not TLE line.", "0 problem-free TLEs were parsed."}},
        // The offending line is dropped even though it could start the next record.
        {"name where line 2 belongs", "ISS\n" + kIss1 + "\nGEO\n" + kGeo1 + "\n" + kGeo2, 1,
         {{"", kGeo1, kGeo2}},
         {"TextLine #2 is not TLE line.", "1 problem-free TLEs were parsed."}},
        {"blank lines around two records", "\n\nGEO\n" + kGeo1 + "\n" + kGeo2 + "\n\n\n" + kIss1 + "\n" + kIss2 + "\n\n",
         0,
         {{"GEO", kGeo1, kGeo2}, {"", kIss1, kIss2}},
         {"2 problem-free TLEs were parsed."}},
        {"blank line inside a record", "ISS\n\n" + kIss1 + "\n" + kIss2, 1, {{"", kIss1, kIss2}},
         {"TextLine #1 is not TLE line.", "1 problem-free TLEs were parsed."}},
        {"name of 68 characters", std::string(68, 'N') + "\n" + kIss1 + "\n" + kIss2, 0,
         {{std::string(68, 'N'), kIss1, kIss2}},
         {"1 problem-free TLEs were parsed."}},
        // 69 characters make an element line, so the name turns into a bad line 1.
        {"name of 69 characters", std::string(69, 'N') + "\n" + kIss1 + "\n" + kIss2, 1, {},
         {"Line #1. TLE is not valid. Line #1 is not TLE line.", "0 problem-free TLEs were parsed."}},
        {"only line feeds", "\n\n", 0, {}, {"0 problem-free TLEs were parsed."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The records found replace what the vector held, while log lines are added behind the
        // earlier ones; both start filled to show the difference.
        std::vector<TLE> records = {{"old", "old", "old"}};
        Log log = {"earlier"};
        EXPECT_EQ(CheckerTLE::parseTLEs(log, records, c.text), c.result);
        EXPECT_TRUE(SameRecords(records, c.records)) << records.size() << " records";
        Log expected = {"earlier"};
        expected.insert(expected.end(), c.log.begin(), c.log.end());
        EXPECT_EQ(log, expected);
    }
}

// Empty text has its own result, 2, and leaves the caller's records alone. Text of line feeds
// alone, in the table above, gives 0 and empties them.
TEST(ParseTLEs, EmptyTextLeavesRecords) {
    std::vector<TLE> records = {{"KEEP", kIss1, kIss2}};
    Log log;
    EXPECT_EQ(CheckerTLE::parseTLEs(log, records, ""), 2);
    EXPECT_EQ(log, Log{"TLEs text is empty."});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].line0, "KEEP");
}

TEST(TLEs2text, Table) {
    const TLE iss = {"ISS", kIss1, kIss2};
    const TLE geo = {"GEO", kGeo1, kGeo2};
    const TLE noName = {"", kIss1, kIss2};
    const TLE bad = {"BAD", kIss1, MoveCheckDigit(kIss2, 1)};
    struct Case {
        std::string name;
        std::vector<TLE> records;
        bool check;
        int result;
        std::string text;
        Log log;
    };
    // Two line feeds stand between records and none after the last. They go in front of a written
    // record that is not at index 0, so leaving out the first record still leaves them at the
    // start of the text, while leaving out the last adds nothing. An empty name writes no line at
    // all. Without the check a wrong digit is written as it stands and the result stays 0.
    const Case cases[] = {
        {"two named", {iss, geo}, true, 0, "ISS\n" + kIss1 + "\n" + kIss2 + "\n\nGEO\n" + kGeo1 + "\n" + kGeo2,
         {"Successfully written 2 TLEs."}},
        {"no name", {noName}, true, 0, kIss1 + "\n" + kIss2, {"Successfully written 1 TLEs."}},
        {"none", {}, true, 0, "", {"Successfully written 0 TLEs."}},
        {"first left out", {bad, geo}, true, 1, "\n\nGEO\n" + kGeo1 + "\n" + kGeo2,
         {"TLE #0 is not valid. Line #2 is not TLE line.", "Successfully written 1 TLEs."}},
        {"second left out", {geo, bad}, true, 1, "GEO\n" + kGeo1 + "\n" + kGeo2,
         {"TLE #1 is not valid. Line #2 is not TLE line.", "Successfully written 1 TLEs."}},
        {"no check", {bad, geo}, false, 0,
         "BAD\n" + kIss1 + "\n" + bad.line2 + "\n\nGEO\n" + kGeo1 + "\n" + kGeo2,
         {"Successfully written 2 TLEs."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "old";
        Log log;
        EXPECT_EQ(CheckerTLE::TLEs2text(log, text, c.records, c.check), c.result);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(log, c.log);
    }
}

TEST(TLEs2text, ParsesBackToTheSameRecords) {
    // The nameless record stands in the middle, where the blank line before it must not be read
    // back as its name or as a fault.
    const std::vector<TLE> records = {{"ISS", kIss1, kIss2}, {"", kGeo1, kGeo2}, {"GEO", kGeo1, kGeo2}};
    std::string text;
    Log log;
    ASSERT_EQ(CheckerTLE::TLEs2text(log, text, records, true), 0);
    std::vector<TLE> back;
    EXPECT_EQ(CheckerTLE::parseTLEs(log, back, text), 0);
    EXPECT_TRUE(SameRecords(back, records));
}

TEST(LoadFromFile, ReadsBytesAndReportsFailures) {
    TempDir dir;
    // The zero byte is appended as a single char because a string literal would end at it.
    // Together with the carriage return and the 0xff it shows that nothing is translated or cut
    // short on reading.
    const std::string bytes = std::string("ISS\r\n") + '\0' + "\xff tail";
    const std::string path = dir.file("sets.txt");
    WriteAll(path, bytes);
    std::string text = "old";
    Log log;
    EXPECT_EQ(CheckerTLE::LoadFromFile(log, text, path), 0);
    EXPECT_EQ(text, bytes);
    EXPECT_TRUE(log.empty());

    WriteAll(dir.file("empty.txt"), "");
    // An empty file is a successful read. Refusing empty text is left to parseTLEs.
    EXPECT_EQ(CheckerTLE::LoadFromFile(log, text, dir.file("empty.txt")), 0);
    EXPECT_EQ(text, "");

    // A missing file, a directory and an empty path fail alike: result 2, one log line, and the
    // caller's text unchanged.
    for (const std::string& bad : {dir.file("missing.txt"), dir.str(), std::string()}) {
        SCOPED_TRACE(bad);
        text = "kept";
        log.clear();
        EXPECT_EQ(CheckerTLE::LoadFromFile(log, text, bad), 2);
        EXPECT_EQ(text, "kept");
        EXPECT_EQ(log, Log{"The file " + bad + " cannot be read."});
    }
}

// ---------------------------------------------------------------- parse_elements

struct SetFields {
    // The fields are kept as they are printed, not as physical values. The eccentricity and the
    // digits of ndot have their decimal point implied, so ecc 1859667 means 0.1859667 and
    // ndotDigits 12345 means .00012345. The strings nddot and bstar must be eight characters long,
    // sign or blank first: " 28098-4" is 0.28098e-4.
    int satnum;
    char classification;
    const char* designator;
    int year;
    double day;
    char ndotSign;
    int ndotDigits;
    const char* nddot;
    const char* bstar;
    int elnum;
    double incl, node;
    int ecc;
    double argp, mo, n;
    int revnum;
};

std::pair<std::string, std::string> MakeSet(const SetFields& f) {
    char l1[80], l2[80];
    // Each width is that of a fixed column. The day takes 12 characters with leading zeros, so day
    // 1.0 becomes 001.00000000, and the ephemeris type is always 0.
    std::snprintf(l1, sizeof l1, "1 %05d%c %-8s %02d%012.8f %c.%08d %s %s 0 %4d", f.satnum, f.classification,
                  f.designator, f.year, f.day, f.ndotSign, f.ndotDigits, f.nddot, f.bstar, f.elnum);
    std::snprintf(l2, sizeof l2, "2 %05d %8.4f %8.4f %07d %8.4f %8.4f %11.8f%5d", f.satnum, f.incl, f.node, f.ecc,
                  f.argp, f.mo, f.n, f.revnum);
    // A value too wide for its column would push all later columns to the right; the length shows
    // it before the check digit is added as column 69.
    EXPECT_EQ(std::string(l1).size(), 68u) << l1;
    EXPECT_EQ(std::string(l2).size(), 68u) << l2;
    return {WithCheckDigit(l1), WithCheckDigit(l2)};
}

std::vector<std::pair<std::string, std::string>> Sets() {
    std::vector<std::pair<std::string, std::string>> sets = {{kIss1, kIss2}, {kGeo1, kGeo2}};
    // The values sit at the ends of their fields. Years 57 and 56 are the first and the last of
    // the two-digit range, 1957 and 2056, and 2056 is a leap year, so its day 366.99999999 exists.
    // Revolution number 99999 fills its five columns and touches the mean motion before it,
    // leaving no blank to split at.
    const SetFields fields[] = {
        {5, 'U', "58002B", 57, 1.0, ' ', 12345, " 12345-5", " 28098-4", 999, 34.2682, 348.7242, 1859667, 331.7664,
         19.3264, 10.82419157, 41366},
        {99999, 'C', "56001ABC", 56, 366.99999999, '-', 99999999, "-99999-9", "-99999+9", 1, 179.9999, 359.9999,
         9999999, 359.9999, 0.0001, 0.00001234, 99999},
        {40000, 'S', "00001A", 0, 59.12345678, ' ', 1, " 10000+1", " 00000+0", 12, 98.7654, 0.0, 1, 0.0, 180.0,
         14.5, 0},
        {23456, 'U', "99999Z", 99, 100.0, '-', 10, " 00000-0", " 10000-0", 4321, 63.4, 270.0, 7200000, 270.0,
         10.5, 2.00612345, 12345},
    };
    for (const SetFields& f : fields) sets.push_back(MakeSet(f));
    return sets;
}

// sgp4's reading of each set: one line of fields per set.
std::vector<std::vector<std::string>> Sgp4Fields(const std::vector<std::pair<std::string, std::string>>& sets) {
    TempDir dir;
    std::string lines;
    for (const auto& s : sets) lines += s.first + "\n" + s.second + "\n";
    WriteAll(dir.file("sets.tle"), lines);
    // Sixteen numbers and two texts are printed for each set, in the order that AgreesWithSgp4
    // indexes them. repr writes a double with enough digits to read back the same value, so the
    // text between the processes costs no precision.
    const char* script =
        "import sys\n"
        "from sgp4.api import Satrec\n"
        "from sgp4.io import compute_checksum\n"
        "lines = open(sys.argv[1]).read().splitlines()\n"
        "for i in range(0, len(lines), 2):\n"
        "    a, b = lines[i], lines[i + 1]\n"
        "    s = Satrec.twoline2rv(a, b)\n"
        "    print(' '.join(repr(v) for v in (s.jdsatepoch + s.jdsatepochF, s.inclo, s.nodeo, s.ecco, s.argpo,\n"
        "        s.mo, s.no_kozai, s.ndot, s.nddot, s.bstar, s.satnum, s.revnum, s.elnum, s.ephtype,\n"
        "        compute_checksum(a), compute_checksum(b))), s.classification, s.intldesg)\n";
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, QString::fromStdString(dir.file("sets.tle"))});
    // This is false both when the interpreter cannot be started and when it runs for more than a
    // minute. The test goes on, but a missing row then stops the caller at its count of rows.
    EXPECT_TRUE(p.waitForFinished(60000));
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << err;
    std::istringstream out(p.readAllStandardOutput().toStdString());
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(out, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        // Splitting at blanks relies on the two texts at the end of the row having none inside. An
        // empty one would leave the row short of the 18 words the caller asks for.
        for (std::string w; words >> w;) row.push_back(w);
        rows.push_back(row);
    }
    return rows;
}

void ExpectRelative(double actual, double expected, const char* what) {
    // The floor keeps the division defined when the expected value is 0, as with the zero drag
    // terms. The bound is then so small that practically only 0 passes.
    const double scale = std::max(std::fabs(expected), 1e-300);
    EXPECT_LE(std::fabs(actual - expected) / scale, 1e-12) << what << ": " << actual << " vs " << expected;
}

// Removes the blanks that pad the designator to eight characters, since the words read from sgp4
// come without them.
std::string Trimmed(const char* s) {
    std::string t(s);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

TEST(ParseElements, AgreesWithSgp4) {
    const auto sets = Sets();
    const auto rows = Sgp4Fields(sets);
    ASSERT_EQ(rows.size(), sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
        SCOPED_TRACE(sets[i].first + " / " + sets[i].second);
        const auto& r = rows[i];
        // Stops the test before the indexes up to 17 are used on a shorter row.
        ASSERT_EQ(r.size(), 18u);
        // sgp4 agrees that the check digits are right, and so must we.
        EXPECT_EQ(std::stoi(r[14]), sets[i].first[68] - '0');
        EXPECT_EQ(std::stoi(r[15]), sets[i].second[68] - '0');
        TleElements e;
        ASSERT_EQ(parse_elements(sets[i].first.c_str(), sets[i].second.c_str(), e), 0);
        // The epoch is compared by absolute difference, in days. Near 2.4 million a double has
        // steps of about 5e-10, and 1e-8 is one unit of the last decimal in the day field, a
        // little under a millisecond.
        EXPECT_NEAR(e.epoch, std::stod(r[0]), 1e-8);
        // sgp4 holds angles in radians and mean motion in radians per minute, so agreement to
        // 1e-12 fixes the units of TleElements as well as its digits.
        ExpectRelative(e.inclination, std::stod(r[1]), "inclination");
        ExpectRelative(e.ascendingNode, std::stod(r[2]), "node");
        ExpectRelative(e.eccentricity, std::stod(r[3]), "eccentricity");
        ExpectRelative(e.argumentOfPerigee, std::stod(r[4]), "perigee");
        ExpectRelative(e.meanAnomaly, std::stod(r[5]), "mean anomaly");
        ExpectRelative(e.meanMotion, std::stod(r[6]), "mean motion");
        ExpectRelative(e.halfMeanMotionDot, std::stod(r[7]), "ndot");
        ExpectRelative(e.sixthMeanMotionDdot, std::stod(r[8]), "nddot");
        ExpectRelative(e.bstar, std::stod(r[9]), "bstar");
        EXPECT_EQ(e.noradNumber, std::stoi(r[10]));
        EXPECT_EQ(e.revolutionNumber, std::stoi(r[11]));
        EXPECT_EQ(e.elementSetNumber, std::stoi(r[12]));
        // The type is stored as the character from the line, and sgp4 gives a number.
        EXPECT_EQ(e.ephemerisType - '0', std::stoi(r[13]));
        EXPECT_EQ(std::string(1, e.classification), r[16]);
        EXPECT_EQ(Trimmed(e.internationalDesignator), r[17]);
        EXPECT_EQ(std::string(e.internationalDesignator).size(), 8u);
    }
}

std::string Line1WithEpoch(const char* yearDay) {
    std::string l = kIss1.substr(0, 68);
    // Overwrites columns 19 to 32, two digits of year and twelve characters of day. The text must
    // be exactly 14 characters long, or every later column moves. The old check digit was cut off
    // above because the new digits change the sum.
    l.replace(18, 14, yearDay);
    return WithCheckDigit(l);
}

TEST(ParseElements, Goldens) {
    TleElements e;
    // Day 1.0 is the midnight that opens 1 January, so day 1.5 of 2024 is noon, and a Julian date
    // is a whole number at noon.
    ASSERT_EQ(parse_elements(Line1WithEpoch("24001.50000000").c_str(), kIss2.c_str(), e), 0);
    EXPECT_DOUBLE_EQ(e.epoch, 2460311.0);
    // 1957 January 1.0 and 2056 January 1.0.
    ASSERT_EQ(parse_elements(Line1WithEpoch("57001.00000000").c_str(), kIss2.c_str(), e), 0);
    EXPECT_DOUBLE_EQ(e.epoch, 2435839.5);
    ASSERT_EQ(parse_elements(Line1WithEpoch("56001.00000000").c_str(), kIss2.c_str(), e), 0);
    // The two dates are 99 years with 24 leap days apart: 99 * 365 + 24 = 36159, the difference
    // between the two expected values.
    EXPECT_DOUBLE_EQ(e.epoch, 2471998.5);

    // A day field that reads on past its three digits (here to the point) is no day of a
    // year, nor are day 0 and day 367: no epoch is made of them.
    for (const char* epoch : {"0899999999999.", "08000.00000000", "08367.00000000", "08-01.00000000"}) {
        SCOPED_TRACE(epoch);
        EXPECT_EQ(parse_elements(Line1WithEpoch(epoch).c_str(), kIss2.c_str(), e), -105);
    }
    // 2008 is a leap year, so day 366 is its last and is accepted where day 367 was not.
    ASSERT_EQ(parse_elements(Line1WithEpoch("08366.50000000").c_str(), kIss2.c_str(), e), 0);
    // The first term is day 0 of 1900. The 108 years up to the end of 2007 add 365 days each and
    // 26 leap days, 1900 not being one; then come day 366 and the half day.
    EXPECT_DOUBLE_EQ(e.epoch, 2415019.5 + 365 * 108 + 26 + 366 + 0.5);
    // The checker's round-three input, as it came.
    std::istringstream file(
        orvextest::ReadAll(std::string(ORVEX_SOURCE_DIR) + "/library/tests/data/bad-inputs/tle-epochday-overflow.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    // The element lines are taken from the second and third text lines, so the vector must reach
    // that far before it is indexed.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(parse_elements(lines[1].c_str(), lines[2].c_str(), e), -105);

    // Both lines are sound by themselves here, only in the wrong order. This has its own result,
    // shared with a null pointer.
    EXPECT_EQ(parse_elements(kIss2.c_str(), kIss1.c_str(), e), -104);
    EXPECT_EQ(parse_elements(nullptr, kIss2.c_str(), e), -104);
    EXPECT_EQ(parse_elements(("1x" + kIss1.substr(2)).c_str(), kIss2.c_str(), e), -101);
    EXPECT_EQ(parse_elements(kIss1.substr(0, 60).c_str(), kIss2.c_str(), e), -102);
    EXPECT_EQ(parse_elements((kIss1 + "X").c_str(), kIss2.c_str(), e), -103);
    EXPECT_EQ(parse_elements(kIss1.c_str(), ("2x" + kIss2.substr(2)).c_str(), e), -1);
    EXPECT_EQ(parse_elements(kIss1.c_str(), kIss2.substr(0, 50).c_str(), e), -2);
    EXPECT_EQ(parse_elements(kIss1.c_str(), (kIss2 + "X").c_str(), e), -3);
}

TEST(ParseElements, WrongCheckDigitsStillFillEveryField) {
    TleElements good;
    ASSERT_EQ(parse_elements(kIss1.c_str(), kIss2.c_str(), good), 0);
    struct Case {
        std::string line1, line2;
        int result;
    };
    const Case cases[] = {
        {MoveCheckDigit(kIss1, 1), kIss2, 1},
        {kIss1, MoveCheckDigit(kIss2, 4), 2},
        {MoveCheckDigit(kIss1, 5), MoveCheckDigit(kIss2, 5), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        TleElements e;
        ASSERT_EQ(parse_elements(c.line1.c_str(), c.line2.c_str(), e), c.result);
        // Exact equality is right for these doubles: the same digits go through the same
        // arithmetic, and the check digit must have no part in it.
        EXPECT_EQ(e.epoch, good.epoch);
        EXPECT_EQ(e.halfMeanMotionDot, good.halfMeanMotionDot);
        EXPECT_EQ(e.sixthMeanMotionDdot, good.sixthMeanMotionDdot);
        EXPECT_EQ(e.bstar, good.bstar);
        EXPECT_EQ(e.inclination, good.inclination);
        EXPECT_EQ(e.ascendingNode, good.ascendingNode);
        EXPECT_EQ(e.eccentricity, good.eccentricity);
        EXPECT_EQ(e.argumentOfPerigee, good.argumentOfPerigee);
        EXPECT_EQ(e.meanAnomaly, good.meanAnomaly);
        EXPECT_EQ(e.meanMotion, good.meanMotion);
        EXPECT_EQ(e.noradNumber, 25544);
        EXPECT_EQ(e.elementSetNumber, 292);
        // The line ends in 563537: five digits of revolution number, then the check digit 7.
        EXPECT_EQ(e.revolutionNumber, 56353);
        EXPECT_EQ(e.classification, 'U');
        EXPECT_EQ(e.ephemerisType, '0');
        EXPECT_STREQ(e.internationalDesignator, "98067A  ");
    }
}

// Ephemeris type "H" carries six signed hexadecimal values in place of the elements.
TEST(ParseElements, HighPrecisionType) {
    std::string l1 = kIss1.substr(0, 68);
    // Three values of nine characters, a sign and eight digits, with a blank between them fill the
    // 29 columns from 34 to 62. Column 63, set next, holds the type that makes the parser read
    // them this way.
    l1.replace(33, 29, "+0000000A -00000010 +0000FFFF");
    l1[62] = 'H';
    std::string l2 = kIss2.substr(0, 68);
    l2.replace(33, 29, "-00002710 +0000zz00 +000186A0");
    TleElements e;
    // The result is 0 even though the check digits were not made to fit.
    ASSERT_EQ(parse_elements(MoveCheckDigit(WithCheckDigit(l1), 1).c_str(), WithCheckDigit(l2).c_str(), e), 0);
    EXPECT_EQ(e.inclination, 10.0);
    EXPECT_EQ(e.ascendingNode, -16.0);
    EXPECT_EQ(e.eccentricity, 65535.0);
    EXPECT_DOUBLE_EQ(e.argumentOfPerigee, -1.0);
    EXPECT_EQ(e.meanAnomaly, 0.0);  // not hexadecimal
    EXPECT_DOUBLE_EQ(e.meanMotion, 10.0);
}

}  // namespace
