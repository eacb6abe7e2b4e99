// Satellite lists, element-set files, the checker's element output and the comparison line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/SatLists.h"

using namespace vastrelUtils;

namespace {

// Modulo-10 sum of the digits, minus signs counting 1, of the first 68 columns.
std::string WithCheckDigit(const std::string& line68) {
    // Letters, spaces, points and plus signs count as 0. Whatever stands from column 69 on is cut
    // off first, so the last digit in the literals below is only a placeholder.
    int sum = 0;
    for (char c : line68.substr(0, 68)) {
        if (c >= '0' && c <= '9') sum += c - '0';
        if (c == '-') sum += 1;
    }
    return line68.substr(0, 68) + std::to_string(sum % 10);
}

// One set with a name line and one without, to cover both forms the writer has to handle. Their
// signs, exponents and blank padding exercise the column layout too.
std::vector<TTLEstr> TwoSets() {
    TTLEstr iss;
    iss.Line0 = "0 ISS (ZARYA)";
    iss.Line1 = WithCheckDigit("1 25544U 98067A   21073.87855466  .00001264  00000-0  31220-4 0  9990");
    iss.Line2 = WithCheckDigit("2 25544  51.6443 107.5831 0003082 143.5513 330.2151 15.48983716273894");
    TTLEstr geo;  // no name line
    geo.Line1 = WithCheckDigit("1 43013U 17073A   21074.50000000 -.00000123  00000+0  00000+0 0  9994");
    geo.Line2 = WithCheckDigit("2 43013   0.0512  91.2345 0001234 250.1234 120.5678  1.00271234 12345");
    return {iss, geo};
}

// The shell gets both texts in single quotes, so neither may contain one; the script below uses
// double quotes throughout. Standard error joins the output, so a Python traceback shows up in the
// failed comparison. If the command cannot be started, the result is empty.
std::string RunPython(const std::string& script, const std::string& arg) {
    const std::string cmd = "/usr/bin/python3 -c '" + script + "' '" + arg + "' 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        // A line longer than the buffer arrives in pieces, which the appending puts together
        // again.
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

}  // namespace

TEST(SatLists, ElementSetsAreAcceptedByAnIndependentParser) {
    orvextest::TempDir dir;
    const std::string path = dir.file("sets.tle");
    s3LEstr(path, TwoSets());
    // Strict column layout and check digits (sgp4.io), then the fields through the
    // library's own parser.
    const std::string script =
        "import sys\n"
        "from sgp4 import io\n"
        "from sgp4.api import Satrec\n"
        "from sgp4.earth_gravity import wgs72\n"
        "lines = open(sys.argv[1]).read().split(\"\\n\")\n"
        "assert lines[-1] == \"\", \"last line has no line feed\"\n"
        "lines = lines[:-1]\n"
        "assert len(lines) % 3 == 0\n"
        "for i in range(0, len(lines), 3):\n"
        "    l0, l1, l2 = lines[i:i + 3]\n"
        "    io.verify_checksum(l1, l2)\n"
        "    io.twoline2rv(l1, l2, wgs72)\n"
        "    s = Satrec.twoline2rv(l1, l2)\n"
        "    print(l0, s.satnum, s.epochyr, \"%.8f\" % s.epochdays, \"%.4f\" % s.inclo, \"%.7f\" % s.ecco)\n";
    // The parser gives the inclination in radians: 51.6443 degrees is 0.9014. The eccentricity
    // field has an implied decimal point, so 0003082 reads as 0.0003082. The nameless set must
    // still get a "0" line, or the file would not divide into groups of three.
    EXPECT_EQ(RunPython(script, path),
              "0 ISS (ZARYA) 25544 21 73.87855466 0.9014 0.0003082\n"
              "0 43013 21 74.50000000 0.0009 0.0001234\n");
}

TEST(SatLists, ElementSetsReadBack) {
    orvextest::TempDir dir;
    const std::string path = dir.file("sets.tle");
    const auto sets = TwoSets();
    s3LEstr(path, sets);
    const auto back = l3LEstr(path);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], sets[0]);
    // The empty name was written as "0" and comes back that way, so this set is compared line by
    // line and not as a whole.
    EXPECT_EQ(back[1].Line0, "0");
    EXPECT_EQ(back[1].Line1, sets[1].Line1);
    EXPECT_EQ(back[1].Line2, sets[1].Line2);

    // An empty list still replaces the file, leaving it with no content instead of the earlier
    // sets.
    s3LEstr(path, {});
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(orvextest::ReadAll(path), "");
    EXPECT_THROW(s3LEstr(dir.file("no/folder/x.tle"), sets), VastrelException);
}

TEST(SatLists, ElementSetReaderHoldsTheLastLinesSeen) {
    orvextest::TempDir dir;
    const std::string path = dir.file("mixed.tle");
    // The first character decides what a line is, and each "2" line completes a set from the
    // latest "0" and "1" lines. Nothing is reset in between, so "second-2" is paired with
    // "first-1", and NAMED also serves the third set. Trailing carriage returns and TABs are
    // dropped.
    orvextest::WriteAll(path,
                        "1 first-1\r\n"
                        "2 first-2\r\n"
                        "\n"
                        "# comment\n"
                        "0 NAMED\n"
                        "2 second-2\t\n"
                        "1 third-1\n"
                        "2 third-2\n");
    const auto sets = l3LEstr(path);
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0], (TTLEstr {"", "1 first-1", "2 first-2"}));
    EXPECT_EQ(sets[1], (TTLEstr {"0 NAMED", "1 first-1", "2 second-2"}));
    EXPECT_EQ(sets[2], (TTLEstr {"0 NAMED", "1 third-1", "2 third-2"}));
    EXPECT_TRUE(l3LEstr(dir.file("missing.tle")).empty());
}

TEST(SatLists, SatelliteList) {
    orvextest::TempDir dir;
    const std::string path = dir.file("sats.txt");
    // After the title every line gives an entry, even an empty one, so an entry's index follows
    // its line. A number that cannot be read becomes 0, absent columns stay empty and a fourth
    // column is ignored.
    orvextest::WriteAll(path,
                        "Number\tName\tDesignation\n"
                        "12345\tNAME\tDESIGNATION\textra\n"
                        "x\tNO NUMBER\t\n"
                        "\n"
                        "77\tONLY NAME\n"
                        "-5\r\n");
    const auto list = lNameSat(path);
    const std::vector<TSatName> want = {
        {12345, "NAME", "DESIGNATION"}, {0, "NO NUMBER", ""}, {0, "", ""}, {77, "ONLY NAME", ""}, {-5, "", ""}};
    EXPECT_EQ(list, want);
    orvextest::WriteAll(path, "title only\n");
    EXPECT_TRUE(lNameSat(path).empty());
    EXPECT_TRUE(lNameSat(dir.file("missing.txt")).empty());
}

TEST(SatLists, CheckerOutputGroups) {
    orvextest::TempDir dir;
    const std::string path = dir.file("checker.txt");
    // A "1" line opens a group and the "2" lines after it join it. The header and "1 short line",
    // with its three words, are passed over. Lines are stored whole, with their runs of spaces.
    orvextest::WriteAll(path,
                        "2 99999 orphan line with fields\n"
                        "header of the checker\n"
                        "1 25544U 98067A   21073.87855466 x\n"
                        "2 25544  51.6443 107.5831 0003082 143.5513\n"
                        "2 25544  extra   second  line    a\n"
                        "1 short line\n"
                        "1 43013U 17073A 21074.5 y z\n");
    std::vector<std::vector<std::string>> groups;
    lDunmere_tle(path, groups);
    ASSERT_EQ(groups.size(), 2u);  // the leading "2" line has no group to join
    ASSERT_EQ(groups[0].size(), 3u);
    EXPECT_EQ(groups[0][0], "1 25544U 98067A   21073.87855466 x");
    EXPECT_EQ(groups[0][2], "2 25544  extra   second  line    a");
    EXPECT_EQ(groups[1], std::vector<std::string> {"1 43013U 17073A 21074.5 y z"});

    // Groups already there stay, and a leading "2" line joins the last of them.
    groups = {{"kept"}};
    lDunmere_tle(path, groups);
    // The one group already there plus the two from the file.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0], (std::vector<std::string> {"kept", "2 99999 orphan line with fields"}));
    EXPECT_EQ(groups[1].size(), 3u);
    lDunmere_tle(dir.file("missing.txt"), groups);
    EXPECT_EQ(groups.size(), 3u);
}

TEST(SatLists, ComparisonLine) {
    TCoordSat r;
    // Each value equals its own index, and Value23 is 23, so the printed numbers reveal the order
    // of the columns directly.
    for (std::size_t i = 0; i < r.Values.size(); ++i) r.Values[i] = static_cast<double>(i);
    r.Text = "x";
    r.Value23 = 23;
    std::string want = "x";
    // The line opens with the text and Value23. The block 8 to 22 comes before 0 to 7, and index
    // 14 is moved up between 10 and 11.
    for (int i : {23, 8, 9, 10, 14, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 0, 1, 2, 3, 4, 5, 6, 7}) {
        want += "\t" + std::to_string(i) + ".000000000";
    }
    EXPECT_EQ(DiffSysCoordSatToStr(r), want);
    // With nine decimals this rounds to zero but keeps its minus sign. The search text includes
    // the next column, Values[1], to make sure the right zero is found.
    r.Values[0] = -0.0000000004;
    // Values[7] is the last column, so it is whatever follows the final TAB; the tenth decimal, 9,
    // rounds the ninth from 3 to 4.
    r.Values[7] = 1234.5678901239;
    const std::string line = DiffSysCoordSatToStr(r);
    EXPECT_NE(line.find("\t-0.000000000\t1.000000000"), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.rfind('\t') + 1), "1234.567890124");
}
