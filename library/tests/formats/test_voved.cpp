/*
 * Checks the VOVED text report written by sVOVED, the reader lckako_meas that takes such a report
 * back, and lHeadersVOVED, which collects header entries from XML. Tests build tracks from Point
 * values and write them into a TempDir, then compare either the whole text, one measurement line,
 * or the values read back. Angles go in as degrees and times as fractions of a day, while the
 * report shows sexagesimal fields with hundredths, so much of the checking is about rounding and
 * carry. Each test has its own folder and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/BlockFile.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/formats/Voved.h"

using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;
namespace vu = vastrelUtils;

namespace {

// Date is a Modified Julian Date and time a fraction of that day, so 60384 with 0.5 prints as
// 15.03.2024 12:00:00.00. Both angles are in degrees, right ascension included.
TRecLabelPervichka_File Point(int date, double time, double ra, double de, double m) {
    TRecLabelPervichka_File p;
    p.date = date;
    p.time = time;
    p.RA = ra;
    p.DE = de;
    p.m = m;
    return p;
}

}  // namespace

TEST(VovedReport, WholeFile) {
    // The first track has measurements and no Text5, the second has Text5 and no measurements, so
    // one report covers both forms of the name line and an empty block.
    TempDir dir;
    std::vector<TrackVtorichka> tracks(2);
    tracks[0].Header.ObjectName = "12345";
    tracks[0].Header.Telescope = "ORI-40";
    tracks[0].Blobs = {Point(60384, 0.5, 150 + 1.0 / 240, -5.5, 12.34), Point(60384, 0.75, 10, 0.25, 7.0)};
    tracks[1].Header.ObjectName = "obj";
    tracks[1].Header.Text5 = "2024-001A";
    tracks[1].Header.Telescope = "other";
    const std::string path = dir.file("report.txt");
    vu::sVOVED(path, tracks);
    // The telescope line comes once, from the first track; "other" of the second appears nowhere.
    // Blocks are numbered from 1. The name line holds Text5 and then ObjectName, with ObjectName
    // standing in for an empty Text5, hence "12345 12345". A track without measurements still gets
    // its number, names and column heading.
    EXPECT_EQ(ReadAll(path),
              "Measurements\n"
              "ORI-40\n"
              "conversion\n"
              "1\n"
              "\n"
              "#VOVED   #INTER\n"
              "12345 12345\n"
              "   Data        UT           CU           DE      RMS  m\n"
              "15.03.2024 12:00:00.00  10:00:01.00 -05.30.00.00 001 12.3\n"
              "15.03.2024 18:00:00.00  00:40:00.00 +00.15.00.00 001 07.0\n"
              "2\n"
              "\n"
              "#VOVED   #INTER\n"
              "2024-001A obj\n"
              "   Data        UT           CU           DE      RMS  m\n");
}

TEST(VovedReport, MeasurementColumnsMagnitudesAndCarry) {
    struct Case {
        const char* what;
        TRecLabelPervichka_File p;
        std::string line;
    };
    // Rounding has to happen before a value is split into fields, or a 60.00 could be printed. 59
    // min 59.999 s rounds to a full hour or degree. Time 0.9999999 is 86399.991 s and stays at
    // 23:59:59.99, while 0.99999995 is 86399.996 s, rounds to 86400.00 and moves 31.12.2024 on to
    // 01.01.2025. Right ascension wraps instead: just under 360 degrees becomes 0 h, and -15
    // degrees, or -1 h, becomes 23 h.
    const Case cases[] = {
        {"magnitude 9.96", Point(60384, 0.5, 0, 0, 9.96), "15.03.2024 12:00:00.00  00:00:00.00 +00.00.00.00 001 10.0"},
        {"magnitude 9.4", Point(60384, 0.5, 0, 0, 9.4), "15.03.2024 12:00:00.00  00:00:00.00 +00.00.00.00 001 09.4"},
        {"negative magnitude", Point(60384, 0.5, 0, 0, -1.04),
         "15.03.2024 12:00:00.00  00:00:00.00 +00.00.00.00 001 -1.0"},
        {"seconds carry", Point(60384, 0.5, 15 * (59.0 / 60 + 59.999 / 3600), -(59.0 / 60 + 59.999 / 3600), 15),
         "15.03.2024 12:00:00.00  01:00:00.00 -01.00.00.00 001 15.0"},
        {"last hundredth of the day", Point(60675, 0.9999999, 0, 0, 15),
         "31.12.2024 23:59:59.99  00:00:00.00 +00.00.00.00 001 15.0"},
        {"midnight carries into the date", Point(60675, 0.99999995, 0, 0, 15),
         "01.01.2025 00:00:00.00  00:00:00.00 +00.00.00.00 001 15.0"},
        {"right ascension rounding up to 24 h", Point(60384, 0.5, 360 - 1e-9, 0, 15),
         "15.03.2024 12:00:00.00  00:00:00.00 +00.00.00.00 001 15.0"},
        {"negative right ascension", Point(60384, 0.5, -15, 0, 15),
         "15.03.2024 12:00:00.00  23:00:00.00 +00.00.00.00 001 15.0"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TrackVtorichka> tracks(1);
        tracks[0].Blobs = {c.p};
        vu::sVOVED(dir.file("r.txt"), tracks);
        const std::vector<std::string> lines = vu::ReadFromFile(dir.file("r.txt"));
        // Eight lines come before the first measurement: three of heading, the block number, a
        // blank, the #VOVED mark, the names and the column titles. The measurement is therefore
        // the ninth line, index 8.
        ASSERT_EQ(lines.size(), 9u);
        const std::string& l = lines[8];
        EXPECT_EQ(l, c.line);
        // Columns 1-10 date, 12-22 time, 25-35 RA, 37-48 DE, 50-52 RMS, 54-57 magnitude.
        ASSERT_EQ(l.size(), 57u);
        // These columns must hold blanks whatever the values are, since a magnitude of 10.0 or a
        // negative one must not push its neighbours aside.
        EXPECT_EQ(l[10], ' ');
        EXPECT_EQ(l.substr(22, 2), "  ");
        EXPECT_EQ(l[35], ' ');
        EXPECT_EQ(l.substr(48, 5), " 001 ");
    }
}

// An empty list makes no file at all and raises nothing. The failing path is therefore tried with
// one track, so that there is something to write; the exception then carries code 7 and the path
// as its comment.
TEST(VovedReport, EmptyListAndUnwritablePath) {
    TempDir dir;
    vu::sVOVED(dir.file("r.txt"), {});
    EXPECT_FALSE(std::filesystem::exists(dir.file("r.txt")));
    try {
        vu::sVOVED(dir.file("no/r.txt"), std::vector<TrackVtorichka>(1));
        // Reached only if sVOVED returns normally; without it a silent failure to write would pass
        // the test.
        FAIL() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 7);
        EXPECT_EQ(e.getComment(), dir.file("no/r.txt"));
    }
}

// Each element under the root gives one entry, made of addtofilename and telescop. A field that is
// absent becomes an empty string, the leading blank of " _A1" is kept, and unknown elements such
// as other are ignored.
TEST(VovedHeaders, EntriesInDocumentOrder) {
    TempDir dir;
    const std::string path = dir.file("headers.xml");
    WriteAll(path,
             "<?xml version=\"1.0\"?>\n<headers>\n"
             "  <first><addtofilename> _A1</addtofilename><telescop>ORI-40</telescop></first>\n"
             "  <!-- a comment is no entry -->\n"
             "  <second><telescop>ORI-22</telescop><other>x</other></second>\n"
             "  <second><addtofilename>B</addtofilename></second>\n"
             "</headers>\n");
    // The list starts with an entry of its own to show that reading appends and does not clear.
    std::vector<TSSMASHAED> list{{"keep", "me"}};
    vu::lHeadersVOVED(path, list);
    // Entries that share a name are each read once.
    EXPECT_EQ(list, (std::vector<TSSMASHAED>{{"keep", "me"}, {" _A1", "ORI-40"}, {"", "ORI-22"}, {"B", ""}}));
}

TEST(VovedHeaders, MissingBrokenOrEmptyFileLeavesList) {
    TempDir dir;
    // The element a is never closed, so the document does not parse, although a telescop value
    // stands before the fault. Nothing of it may reach the list.
    WriteAll(dir.file("broken.xml"), "<headers><a><telescop>x</telescop></headers>");
    WriteAll(dir.file("empty.xml"), "<headers/>");
    for (const char* name : {"none.xml", "broken.xml", "empty.xml"}) {
        std::vector<TSSMASHAED> list{{"a", "b"}};
        vu::lHeadersVOVED(dir.file(name), list);
        EXPECT_EQ(list, (std::vector<TSSMASHAED>{{"a", "b"}})) << name;
    }
}

// The conversion tool reads VOVED reports with the block-file reader: what the writer
// puts down, including the hundredths of the seconds of arc, comes back.
TEST(VovedReport, WrittenAndReadBackKeepTheFractionOfTheSeconds) {
    TempDir dir;
    std::vector<TrackVtorichka> tracks(1);
    tracks[0].Header.ObjectName = "12345";
    tracks[0].Header.Telescope = "ORI-40";
    const double de1 = 12 + 20.0 / 60 + 44.44 / 3600;
    // The declination lies between 0 and -1 degree, so its degrees field is zero and the minus
    // must survive as "-00". A reader that took the sign from the numeric value of the degrees
    // would return a positive angle.
    const double de2 = -(0 + 0.0 / 60 + 1.23 / 3600);
    const double ra = 15 * (10 + 0.0 / 60 + 1.5 / 3600);
    tracks[0].Blobs = {Point(60436, 0.25 + 0.25 / 86400, ra, de1, 12.3), Point(60436, 0.5, ra, de2, 9.4)};
    vu::sVOVED(dir.file("r.txt"), tracks);
    const std::vector<TrackVtorichka> back = vu::lckako_meas(dir.file("r.txt"), "observatory");
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(back[0].Blobs.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& a = tracks[0].Blobs[i];
        const auto& b = back[0].Blobs[i];
        EXPECT_EQ(b.date, a.date);
        // Each tolerance is half of the last digit written: 0.005 s of time as a fraction of a
        // day, the same 0.005 s times 15 for right ascension in degrees, 0.005 seconds of arc for
        // declination, and 0.05 for a magnitude with one decimal.
        EXPECT_NEAR(b.time, a.time, 0.005 / 86400);
        EXPECT_NEAR(b.RA, a.RA, 0.005 * 15 / 3600);
        EXPECT_NEAR(b.DE, a.DE, 0.005 / 3600);
        EXPECT_NEAR(b.m, a.m, 0.05);
    }

    // A line written by hand reads as its fields say, and writes back the same.
    WriteAll(dir.file("hand.txt"),
             "Measurements\nORI-40\nconversion\n1\n\n#VOVED   #INTER\n12345 12345\n"
             "   Data        UT           CU           DE      RMS  m\n"
             "06.05.2024 06:00:00.25  10:00:01.50 +12.20.44.44 001 12.3\n"
             "06.05.2024 12:00:00.00  10:00:01.50 -00.00.01.23 001 09.4\n");
    const std::vector<TrackVtorichka> hand = vu::lckako_meas(dir.file("hand.txt"), "observatory");
    ASSERT_EQ(hand.size(), 1u);
    ASSERT_EQ(hand[0].Blobs.size(), 2u);
    // Here the fields hold the exact decimal values, so no rounding by the writer comes in and the
    // angles must match almost to the last bit.
    EXPECT_DOUBLE_EQ(hand[0].Blobs[0].DE, de1);
    EXPECT_DOUBLE_EQ(hand[0].Blobs[1].DE, de2);
    EXPECT_DOUBLE_EQ(hand[0].Blobs[0].RA, ra);
    vu::sVOVED(dir.file("again.txt"), hand);
    // Writing what was read must give the same bytes, which also holds the heading, the telescope
    // and the doubled name in place.
    EXPECT_EQ(ReadAll(dir.file("again.txt")), ReadAll(dir.file("hand.txt")));
}
