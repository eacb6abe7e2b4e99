/*
 * Checks vu::lHorizons, which turns the text between $$SOE and $$EOE into points of a
 * TrackVtorichka, given either as a list of lines or as a file path. The cases start from one
 * fixture, kTable, and damage or rearrange copies of its lines, so they depend on fixed column
 * positions, which the first test pins down. A result of 0 means both markers were found and -1
 * that a marker or the file is missing, while a data line that cannot be read throws a
 * VastrelException. Points join the track as lines are read, so those before a failure stay in it.
 */
#include <erfa.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/Horizons.h"

using orvextest::TempDir;
using orvextest::WriteAll;
namespace vu = vastrelUtils;

namespace {

// An observer table as Horizons prints it (quantities 1, 3, 9 and the rate and position
// angle of motion), cut to the columns the reader uses.
const std::vector<std::string> kTable{
    "*******************************************************************************",
    "Target body name: 433 Eros (A898 PA)              {source: JPL#659}",
    "Center-site name: GEOCENTRIC",
    " Date__(UT)__HR:MN:SC.fff     R.A._____(ICRF)_____DEC  dRA*cosD d(DEC)/dt  APmag   S-brt   "
    "      Sky_motion  Sky_mot_PA",
    "*******************************************************************************",
    "$$SOE",
    " 2024-Mar-15 03:25:30.500 *m  10 20 30.12 +10 20 30.1   -1.234567    0.567890   15.32   6.123    "
    "12.34567    123.4567",
    " 2024-Mar-15 23:59:59.999 *m  10 20 31.50 -00 20 30.1   -1.234599    0.567801   15.33   6.124        "
    "12.5       124.0",
    " 2024-Dec-31 00:00:00.000 *m  23 59 59.99 -89 59 59.9        -1.2         0.5    7.01     6.0      "
    "0.0012    359.9999",
    "$$EOE",
    "*******************************************************************************",
};

// Modified Julian Date of a calendar day at 0h. ERFA splits the Julian date into the constant
// 2400000.5 (djm0) and the MJD (djm), so the second part alone is what a point holds in date.
double Mjd(int y, int m, int d) {
    double djm0 = 0, djm = 0;
    EXPECT_EQ(eraCal2jd(y, m, d, &djm0, &djm), 0);
    return djm;
}

std::vector<std::string> Lines(size_t first, size_t last) {
    return {kTable.begin() + static_cast<long>(first), kTable.begin() + static_cast<long>(last)};
}

}  // namespace

// Guards the offsets that later tests use in replace and substr; if the fixture is shifted, this
// test shows why the others break.
TEST(HorizonsTable, FixtureHasTheColumnLayout) {
    const std::string& l = kTable[6];
    EXPECT_EQ(l.substr(1, 11), "2024-Mar-15");
    EXPECT_EQ(l.substr(13, 12), "03:25:30.500");
    EXPECT_EQ(l.substr(30, 11), "10 20 30.12");
    EXPECT_EQ(l.substr(42, 11), "+10 20 30.1");
    EXPECT_EQ(l.substr(79, 6), " 15.32");
    EXPECT_EQ(l.substr(95, 10), "  12.34567");
    EXPECT_EQ(l.substr(107, 10), "  123.4567");
    // 117 is the end of the last field, 107 + 10, so a line one character shorter would already
    // cut the angle.
    for (size_t i = 6; i < 9; ++i) EXPECT_EQ(kTable[i].size(), 117u);
}

TEST(HorizonsTable, DataLinesBecomePoints) {
    TrackVtorichka track;
    EXPECT_EQ(vu::lHorizons(kTable, track), 0);
    ASSERT_EQ(track.Blobs.size(), 3u);
    const auto& a = track.Blobs[0];
    EXPECT_EQ(a.date, Mjd(2024, 3, 15));
    // Time is a fraction of a day: 03:25:30.5 is 12330.5 s, and 12330.5 / 86400 is about 0.142714.
    EXPECT_NEAR(a.time, (3 + 25 / 60.0 + 30.5 / 3600) / 24, 1e-12);
    // Right ascension is stored in degrees, 15 to the hour: 10.3417 h gives 155.1255.
    EXPECT_NEAR(a.RA, 15 * (10 + 20 / 60.0 + 30.12 / 3600), 1e-9);
    EXPECT_NEAR(a.DE, 10 + 20 / 60.0 + 30.1 / 3600, 1e-9);
    EXPECT_DOUBLE_EQ(a.m, 15.32);
    const auto& b = track.Blobs[1];
    EXPECT_NEAR(b.time, (23 + 59 / 60.0 + 59.999 / 3600) / 24, 1e-12);
    // As a number, -00 is just 0, so the sign has to come from the text and apply to minutes and
    // seconds too, giving about -0.341694.
    EXPECT_NEAR(b.DE, -(20 / 60.0 + 30.1 / 3600), 1e-9);  // "-00" keeps its sign
    const auto& c = track.Blobs[2];
    EXPECT_EQ(c.date, Mjd(2024, 12, 31));
    EXPECT_EQ(c.time, 0);
    EXPECT_NEAR(c.DE, -(89 + 59 / 60.0 + 59.9 / 3600), 1e-9);
    EXPECT_DOUBLE_EQ(c.m, 7.01);
    // Rate and angle come from the last data line.
    EXPECT_DOUBLE_EQ(track.Header.V(), 0.0012);
    EXPECT_DOUBLE_EQ(track.Header.PA, 359.9999);
    // The other fields keep the defaults of a new point.
    EXPECT_EQ(a.ra_ref, -1);
    EXPECT_EQ(a.filtr, "R");
}

// The result depends on having seen both markers, in whatever order, and the points on lying after
// the start and before the end. A table with no end therefore returns -1 and still delivers its
// three points.
TEST(HorizonsTable, MarkersDecideTheResult) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int result;
        size_t points;
    };
    std::vector<std::string> twice = kTable;
    // A second block behind the first $$EOE: its line would make four points if reading resumed at
    // the new $$SOE.
    twice.insert(twice.end(), {"$$SOE", kTable[6], "$$EOE"});
    const Case cases[] = {
        {"two lines", {"$$SOE", kTable[6], kTable[7], "$$EOE"}, 0, 2},
        {"no end", Lines(5, 9), -1, 3},
        {"no start", {kTable[6], kTable[7], "$$EOE"}, -1, 0},
        {"empty", {}, -1, 0},
        {"nothing after the end is data", twice, 0, 3},
        {"end before start: both seen, nothing read", {"$$EOE", "$$SOE", kTable[6]}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackVtorichka track;
        EXPECT_EQ(vu::lHorizons(c.lines, track), c.result);
        EXPECT_EQ(track.Blobs.size(), c.points);
    }
    TrackVtorichka two;
    vu::lHorizons(std::vector<std::string>{"$$SOE", kTable[6], kTable[7], "$$EOE"}, two);
    // Rate and angle follow the last line read, here kTable[7], and not a fixed place in the
    // table.
    EXPECT_DOUBLE_EQ(two.Header.V(), 12.5);
    EXPECT_DOUBLE_EQ(two.Header.PA, 124.0);
}

TEST(HorizonsTable, FileFormAppendsAndMissingFileLeavesTrack) {
    TempDir dir;
    std::string text;
    // CRLF line ends, so the file form has to recognise the markers with a carriage return behind
    // them.
    for (const auto& l : kTable) text += l + "\r\n";
    WriteAll(dir.file("eph.txt"), text);
    TrackVtorichka track;
    track.Blobs.emplace_back();  // not cleared
    EXPECT_EQ(vu::lHorizons(dir.file("eph.txt"), track), 0);
    // One point was there before and three were read, so the first new one is at index 1.
    EXPECT_EQ(track.Blobs.size(), 4u);
    EXPECT_DOUBLE_EQ(track.Blobs[1].m, 15.32);

    TrackVtorichka untouched;
    untouched.Header.PA = 5;
    untouched.Blobs.emplace_back();
    EXPECT_EQ(vu::lHorizons(dir.file("none.txt"), untouched), -1);
    EXPECT_EQ(untouched.Blobs.size(), 1u);
    EXPECT_EQ(untouched.Header.PA, 5);
}

// A table without a magnitude says "n.a."; that is the system's unknown magnitude, not 0.
TEST(HorizonsTable, NoMagnitudeIsTheUnknownOne) {
    std::string line = kTable[7];
    // The replacement is six characters wide like the field, which leaves the rate and angle
    // columns where they were.
    line.replace(79, 6, "  n.a.");
    TrackVtorichka track;
    EXPECT_EQ(vu::lHorizons({"header", "$$SOE", line, "$$EOE"}, track), 0);
    ASSERT_EQ(track.Blobs.size(), 1u);
    EXPECT_EQ(track.Blobs[0].m, -1);
}

// An unreadable data line ends the reading with code 5 and a message made of the line number, the
// reason and the quoted line.
TEST(HorizonsTable, DamagedLineGivesCodeAndLineAndKeepsEarlierPoints) {
    std::string badMonth = kTable[7];
    badMonth.replace(6, 3, "Foo");
    std::string badTime = kTable[7];
    // Padded to the 12 characters of the field; the message shows the time without the padding.
    badTime.replace(13, 12, "23:59       ");
    std::string badRa = kTable[7];
    badRa.replace(30, 2, "xx");
    // Ends before column 107, where the position angle starts.
    const std::string cut = kTable[7].substr(0, 106);
    // Days and hours no calendar or clock has would read as another day.
    std::string badDay = kTable[7];
    // 2024 is a leap year, hence the upper limit of 29 in the expected message.
    badDay.replace(6, 6, "Feb-30");
    std::string badHour = kTable[7];
    badHour.replace(13, 2, "24");
    std::string badMagnitude = kTable[7];
    // A digit comes before the bad character, so a parser that stops there would accept the field
    // as 1.
    badMagnitude.replace(79, 6, "  1x.3");
    struct Case {
        const char* what;
        std::string line;
        std::string why;
    };
    const Case cases[] = {
        {"short", cut, "line too short"},
        {"month", badMonth, "unknown month \"Foo\""},
        {"time", badTime, "time '23:59' is not a time of the form hh:mm:ss"},
        {"30 February", badDay, "date day 30 is not a day of 2024-02 (1 to 29)"},
        {"hour 24", badHour, "time hour 24 is not 0 to 23"},
        {"magnitude", badMagnitude, "unreadable magnitude"},
        {"right ascension", badRa, "unreadable right ascension"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The damaged line is the fourth, counted from 1 with the header and the marker included.
        // The good line after it must not be read.
        const std::vector<std::string> lines{"header", "$$SOE", kTable[6], c.line, kTable[8], "$$EOE"};
        TrackVtorichka track;
        try {
            vu::lHorizons(lines, track);
            FAIL() << "no exception";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 5);
            EXPECT_EQ(e.getComment(), "line 4: " + c.why + ": \"" + c.line + "\"");
        }
        ASSERT_EQ(track.Blobs.size(), 1u);
        // The angle of kTable[6]: the header already holds the values of the last good line when
        // the exception leaves.
        EXPECT_DOUBLE_EQ(track.Header.PA, 123.4567);

        std::string text;
        for (const auto& l : lines) text += l + "\n";
        WriteAll(dir.file("eph.txt"), text);
        TrackVtorichka fromFile;
        try {
            vu::lHorizons(dir.file("eph.txt"), fromFile);
            FAIL() << "no exception";
        } catch (const VastrelException& e) {
            // rfind with position 0 matches just at the start, so this requires the path in front
            // of the line number.
            EXPECT_EQ(e.getComment().rfind(dir.file("eph.txt") + ": line 4: ", 0), 0u) << e.getComment();
        }
        EXPECT_EQ(fromFile.Blobs.size(), 1u);
    }
}

// The values are two-digit texts, not numbers. Comparing the whole map also catches a misspelt
// month or one with the wrong number.
TEST(HorizonsTable, MonthTable) {
    const auto months = vu::GetMonthCount();
    ASSERT_EQ(months.size(), 12u);
    const std::map<std::string, std::string> expected{
        {"Jan", "01"}, {"Feb", "02"}, {"Mar", "03"}, {"Apr", "04"}, {"May", "05"}, {"Jun", "06"},
        {"Jul", "07"}, {"Aug", "08"}, {"Sep", "09"}, {"Oct", "10"}, {"Nov", "11"}, {"Dec", "12"}};
    EXPECT_EQ(months, expected);
}
