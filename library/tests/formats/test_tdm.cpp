// CCSDS TDM in key-value notation: writing, reading back and the reader's tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>

#include "../text/CommaLocale.h"
#include "FormatsTestHelpers.h"
#include "TempDir.h"
#include "vastrel/time/Dates.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/Tdm.h"

using namespace vastrelUtils;
using formatstest::Meas;

namespace {

// Two tracks of unequal length, so that a swapped or merged track shows up in the counts. The
// values sit near the edges of their ranges: right ascensions 0.0000001 and 359.9999999,
// declinations just short of 0 and 90, magnitudes 0 and -1.5. The last two must be written as real
// magnitudes, since -1 is the value that stands for none.
std::vector<TrackVtorichka> TwoTracks() {
    TrackVtorichka a;
    a.Header.Observatory = "OBS-A";
    a.Header.Telescope = "TEL-1";
    a.Header.ObjectName = "25544";
    a.Blobs = {Meas(59287, 0.87855466435185, 123.4567891, -5.5, 9.25),
               Meas(59287, 0.87856123456789, 0.0000001, 89.9999999, 12.3456)};
    TrackVtorichka b;
    b.Header.Observatory = "OBS-B";  // only the first track's originator is written
    b.Header.Telescope = "TEL-2";
    b.Header.ObjectName = "43013";
    b.Header.ReferenceFrame = "EME2000";
    b.Blobs = {Meas(59288, 0.0123456789, 359.9999999, -89.1234567, -1.5), Meas(59288, 0.5, 200.25, 10.75, 0),
               Meas(59288, 0.99999, 1.5, -0.0000001, 15.1)};
    return {a, b};
}

// The creation date, "" when the line is missing.
std::string CreationDate(const std::string& text) {
    // The leading newline ties the key to the start of a line, so the same words inside another
    // value are not taken for it.
    const std::string key = "\nCREATION_DATE = ";
    const auto at = text.find(key);
    if (at == std::string::npos) return "";
    const auto start = at + key.size();
    // With no newline after the date, find gives npos and the count becomes huge; substr then
    // stops at the end of the text.
    return text.substr(start, text.find('\n', start) - start);
}

// Swaps the one part of the message that changes from run to run for a fixed word, so the rest can
// be compared as a whole. The text must contain a CREATION_DATE line; 16 is the length of
// "CREATION_DATE = ", which puts the position on the first character of the date.
std::string MaskCreationDate(std::string text) {
    const std::string date = CreationDate(text);
    const auto at = text.find("CREATION_DATE = ") + 16;
    return text.replace(at, date.size(), "<masked>");
}

// Same instant to 1e-5 s, carrying whole days.
void ExpectSameTime(const TRecLabelPervichka_File& want, const TRecLabelPervichka_File& got) {
    // Days and fractions are subtracted apart before they are added, which keeps the digits a sum
    // like 59287.8785 would lose. Example: 59287 with 1 - 1e-12 against 59288 with 0 gives 1 - (1
    // - 1e-12) days, about 8.6e-8 s, although the day numbers differ. The limit leaves room for
    // epochs written to five decimals of a second, which are off by up to 5e-6 s.
    const double diff = ((got.date - want.date) + (got.time - want.time)) * 86400.0;
    EXPECT_LE(std::fabs(diff), 1e-5) << "day " << got.date << " frac " << got.time;
}

}  // namespace

// Compares the whole text, so the order of the lines, the spacing and the number of decimals are
// all fixed here: five for seconds, seven for angles, four for magnitudes. START_TIME and
// STOP_TIME are the epochs of the first and the last measurement. The second fraction,
// 0.87856123456789 of a day, is 75907.690667 s, which is written as 21:05:07.69067.
TEST(Tdm, WritesTheMessageLineForLine) {
    orvextest::TempDir dir;
    const std::string path = dir.file("out.tdm");
    sTDM(path, {TwoTracks()[0]});
    EXPECT_EQ(MaskCreationDate(orvextest::ReadAll(path)),
              "CCSDS_TDM_VERS = 2.0\n"
              "CREATION_DATE = <masked>\n"
              "ORIGINATOR = OBS-A\n"
              "META_START\n"
              "TIME_SYSTEM = UTC\n"
              "START_TIME = 2021-03-14T21:05:07.12300\n"
              "STOP_TIME = 2021-03-14T21:05:07.69067\n"
              "PARTICIPANT_1 = TEL-1\n"
              "PARTICIPANT_2 = 25544\n"
              "MODE = SEQUENTIAL\n"
              "PATH = 2,1\n"
              "ANGLE_TYPE = RADEC\n"
              "REFERENCE_FRAME = ICRF\n"
              "META_STOP\n"
              "DATA_START\n"
              "ANGLE_1 = 2021-03-14T21:05:07.12300 123.4567891\n"
              "ANGLE_2 = 2021-03-14T21:05:07.12300 -5.5000000\n"
              "MAG = 2021-03-14T21:05:07.12300 9.2500\n"
              "ANGLE_1 = 2021-03-14T21:05:07.69067 0.0000001\n"
              "ANGLE_2 = 2021-03-14T21:05:07.69067 89.9999999\n"
              "MAG = 2021-03-14T21:05:07.69067 12.3456\n"
              "DATA_STOP\n");
}

// Sets a zone far from UTC, writes a file and checks that the date in it lies between two clock
// readings taken around the call. A date in local time would be 20700 s too late and fail the
// upper bound.
TEST(Tdm, CreationDateIsUtcWhateverTheLocalZone) {
    orvextest::TempDir dir;
    const std::string path = dir.file("out.tdm");
    const char* old = std::getenv("TZ");
    // The value is copied because setenv may invalidate the string getenv returned; after that the
    // old pointer serves just to tell an unset TZ from an empty one.
    const std::string saved = old ? old : "";
    // POSIX gives the offset as what is added to local time to reach UTC, hence the minus sign for
    // a zone east of Greenwich. The tzset call makes the C library take up the new value.
    setenv("TZ", "NPT-5:45", 1);  // local clock 5 h 45 min ahead of UTC
    tzset();
    const std::time_t before = std::time(nullptr);
    sTDM(path, TwoTracks());
    const std::time_t after = std::time(nullptr);
    // The zone is put back before the checks, because a failing ASSERT leaves the test at once and
    // later tests in the process would run in the wrong zone.
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();

    const std::string date = CreationDate(orvextest::ReadAll(path));
    // The fixed positions used below need exactly the 19 characters of YYYY-MM-DDThh:mm:ss, so a
    // date of another length must end the test here.
    ASSERT_EQ(date.size(), 19u) << date;
    for (std::size_t i : {4u, 7u}) EXPECT_EQ(date[i], '-');
    EXPECT_EQ(date[10], 'T');
    for (std::size_t i : {13u, 16u}) EXPECT_EQ(date[i], ':');
    std::tm tm {};
    tm.tm_year = std::stoi(date.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(date.substr(5, 2)) - 1;
    tm.tm_mday = std::stoi(date.substr(8, 2));
    tm.tm_hour = std::stoi(date.substr(11, 2));
    tm.tm_min = std::stoi(date.substr(14, 2));
    tm.tm_sec = std::stoi(date.substr(17, 2));
    // timegm reads the fields as UTC, where mktime would apply the local zone and spoil the
    // comparison with std::time.
    const std::time_t written = timegm(&tm);
    EXPECT_GE(written, before);
    EXPECT_LE(written, after);
}

// Writes both tracks to one file and reads them back in order. The originator belongs to the
// message and not to a segment, so the second track comes back with "OBS-A" in place of its own
// "OBS-B".
TEST(Tdm, TwoTracksReadBackWithTheirTimesAnglesAndMagnitudes) {
    orvextest::TempDir dir;
    const std::string path = dir.file("two.tdm");
    const auto tracks = TwoTracks();
    sTDM(path, tracks);
    const auto back = lTDM(path);
    // The loops below index the read tracks by the written ones, so a wrong count has to stop the
    // test first.
    ASSERT_EQ(back.size(), 2u);
    for (std::size_t t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(back[t].Header.Observatory, "OBS-A");
        EXPECT_EQ(back[t].Header.Telescope, tracks[t].Header.Telescope);
        EXPECT_EQ(back[t].Header.ObjectName, tracks[t].Header.ObjectName);
        EXPECT_EQ(back[t].Header.ReferenceFrame, "ICRF");  // not carried into tracks read
        ASSERT_EQ(back[t].Blobs.size(), tracks[t].Blobs.size());
        for (std::size_t i = 0; i < tracks[t].Blobs.size(); ++i) {
            const auto& w = tracks[t].Blobs[i];
            const auto& g = back[t].Blobs[i];
            ExpectSameTime(w, g);
            // Seven decimals are written, so rounding moves an angle by up to 5e-8 degrees; the
            // limit is twice that. The magnitude with four decimals follows the same reasoning.
            EXPECT_NEAR(g.RA, w.RA, 1e-7);
            EXPECT_NEAR(g.DE, w.DE, 1e-7);
            EXPECT_NEAR(g.m, w.m, 1e-4);
        }
    }
}

// A measurement without a magnitude (the unknown -1 of a frame without a photometric
// plate) gets no MAG line, not "MAG = -1.0000"; read back it is complete at its angles,
// whether it stands alone, between measured ones or last in its block.
TEST(Tdm, MeasurementsWithoutMagnitudeHaveNoMagLineAndReadBack) {
    orvextest::TempDir dir;
    const std::string path = dir.file("nomag.tdm");
    TrackVtorichka a;
    a.Header.Observatory = "OBS";
    a.Header.Telescope = "TEL";
    a.Header.ObjectName = "25544";
    // The missing magnitudes stand first and last around a measured one. The second track has none
    // at all, so there the next ANGLE_1 or the end of the block has to close a measurement in
    // place of a MAG line.
    a.Blobs = {Meas(59287, 0.1, 10.0, 20.0, -1), Meas(59287, 0.2, 11.0, 21.0, 12.5), Meas(59287, 0.3, 12.0, 22.0, -1)};
    TrackVtorichka b = a;
    b.Header.ObjectName = "43013";
    b.Blobs = {Meas(59287, 0.4, 13.0, 23.0, -1), Meas(59287, 0.5, 14.0, 24.0, -1)};
    sTDM(path, {a, b});
    const std::string text = orvextest::ReadAll(path);
    // The angles in this test are positive, so this text could come from nothing but a magnitude
    // of -1 written out.
    EXPECT_EQ(text.find("-1.0000"), std::string::npos) << text;
    size_t mags = 0;
    // The step past each match keeps the next search from finding the same line again. Of the five
    // measurements just the one with 12.5 may have a MAG line.
    for (size_t at = 0; (at = text.find("\nMAG = ", at)) != std::string::npos; ++at) ++mags;
    EXPECT_EQ(mags, 1u) << text;

    const auto back = lTDM(path);
    ASSERT_EQ(back.size(), 2u);
    const std::vector<TrackVtorichka> want = {a, b};
    for (size_t t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(back[t].Blobs.size(), want[t].Blobs.size());
        for (size_t i = 0; i < want[t].Blobs.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectSameTime(want[t].Blobs[i], back[t].Blobs[i]);
            EXPECT_NEAR(back[t].Blobs[i].RA, want[t].Blobs[i].RA, 1e-7);
            EXPECT_NEAR(back[t].Blobs[i].DE, want[t].Blobs[i].DE, 1e-7);
            // Exact equality holds here: 12.5 survives four decimals unchanged, and the reader has
            // to give a measurement without a MAG line the same -1 it was written from.
            EXPECT_EQ(back[t].Blobs[i].m, want[t].Blobs[i].m);
        }
    }
}

TEST(Tdm, InstantRoundingToMidnightCarriesIntoTheDate) {
    orvextest::TempDir dir;
    const std::string path = dir.file("midnight.tdm");
    TrackVtorichka t;
    // This is 86.4 ns before midnight, less than half of the last written decimal, so the seconds
    // round up to a full day. The carry has to reach the date: 24:00:00 or 23:59:60 would be
    // refused by lTDM when the file is read.
    t.Blobs = {Meas(59287, 1.0 - 1e-12, 10, 20, 5)};
    sTDM(path, {t});
    EXPECT_NE(orvextest::ReadAll(path).find("ANGLE_1 = 2021-03-15T00:00:00.00000 10.0000000\n"), std::string::npos);
    const auto back = lTDM(path);
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(back[0].Blobs.size(), 1u);
    ExpectSameTime(t.Blobs[0], back[0].Blobs[0]);
}

// A fraction outside 0 to 1 shifts the day: 1.25 becomes 06:00 of the next day and -0.25 becomes
// 18:00 of the day before. A fraction that is not a number is written as the start of its own day.
TEST(Tdm, WholeDaysOfTheFractionMoveIntoTheDate) {
    orvextest::TempDir dir;
    const std::string path = dir.file("days.tdm");
    const struct {
        double frac;
        const char* epoch;
    } cases[] = {{1.25, "2021-03-15T06:00:00.00000"},
                 {-0.25, "2021-03-13T18:00:00.00000"},
                 {std::nan(""), "2021-03-14T00:00:00.00000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frac);
        TrackVtorichka t;
        t.Blobs = {Meas(59287, c.frac, 10, 20, 5)};
        sTDM(path, {t});
        EXPECT_NE(orvextest::ReadAll(path).find(std::string("ANGLE_1 = ") + c.epoch + " 10.0000000\n"),
                  std::string::npos);
    }
}

// An empty list must neither create a file nor truncate one that is there, so the call is made
// once without and once with a file at the path.
TEST(Tdm, EmptyListWritesNoFileAndLeavesAnOldOne) {
    orvextest::TempDir dir;
    const std::string path = dir.file("old.tdm");
    sTDM(path, {});
    EXPECT_FALSE(std::filesystem::exists(path));
    orvextest::WriteAll(path, "keep me\n");
    sTDM(path, {});
    EXPECT_EQ(orvextest::ReadAll(path), "keep me\n");
}

TEST(Tdm, TrackWithoutMeasurementsHasEmptyTimesAndReadsBackEmpty) {
    orvextest::TempDir dir;
    const std::string path = dir.file("empty.tdm");
    TrackVtorichka t;
    t.Header.ObjectName = "X";
    sTDM(path, {t});
    const std::string text = orvextest::ReadAll(path);
    // Without a first and a last measurement the two time lines stay, with nothing after the
    // equals sign. The reader has to accept them and still return the track with its header.
    EXPECT_NE(text.find("START_TIME = \nSTOP_TIME = \n"), std::string::npos);
    const auto back = lTDM(path);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].Header.ObjectName, "X");
    EXPECT_TRUE(back[0].Blobs.empty());
}

// The writer does not create missing folders; it reports a file it cannot open by an exception,
// unlike the XML writers, which return 1.
TEST(Tdm, UnwritablePathThrowsCode7) {
    orvextest::TempDir dir;
    try {
        sTDM(dir.file("no/such/folder/x.tdm"), TwoTracks());
        FAIL() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 7);
    }
}

// A file that does not exist gives an empty list and no exception, whereas one that is there but
// malformed throws code 5.
TEST(Tdm, MissingFileReadsAsNoTracks) {
    orvextest::TempDir dir;
    EXPECT_TRUE(lTDM(dir.file("none.tdm")).empty());
}

TEST(Tdm, ReaderRules) {
    orvextest::TempDir dir;
    // A complete measurement with no META_START or DATA_START before it belongs to no segment: it
    // is passed over without an error and makes no track.
    const std::string dataFirst =
        "ORIGINATOR = O\n"
        "ANGLE_1 = 2021-03-14T21:05:07.00000 1.0\n"
        "ANGLE_2 = 2021-03-14T21:05:07.00000 2.0\n"
        "MAG = 2021-03-14T21:05:07.00000 3.0\n";
    orvextest::WriteAll(dir.file("datafirst.tdm"), dataFirst);
    EXPECT_TRUE(lTDM(dir.file("datafirst.tdm")).empty());

    // Participants carry into a segment without its own; an ORIGINATOR line later on
    // applies from the segment it stands in.
    orvextest::WriteAll(dir.file("inherit.tdm"),
                        "ORIGINATOR = O1\r\n"
                        "META_START\n"
                        "PARTICIPANT_1 = P1\n"
                        "PARTICIPANT_2 = P2\n"
                        "META_STOP\n"
                        "DATA_START\n"
                        "ANGLE_1 = 2021-03-14T21:05:07.50000 10.5\t\n"
                        "ANGLE_2 = 2021-03-14T21:05:07.50000 -20.25\n"
                        "MAG = 2021-03-14T21:05:07.50000 7.5\n"
                        "DATA_STOP\n"
                        "META_START\n"
                        "ORIGINATOR = O2\n"
                        "META_STOP\n"
                        "DATA_START\n"
                        "\n"
                        "RANGE = 2021-03-14T21:05:08.00000 99.0\n"
                        "ANGLE_1 = 2021-03-14T21:05:08.00000 30.0\n"
                        "ANGLE_2 = 2021-03-14T21:05:08.00000 40.0\n"
                        "MAG = 2021-03-14T21:05:08.00000 8.0\n"
                        "DATA_STOP\n");
    // The input also carries a CR at the end of the first line and a tab after 10.5. Both must be
    // stripped, or the observatory would read "O1" plus a CR and the angle would not parse.
    const auto t = lTDM(dir.file("inherit.tdm"));
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].Header.Observatory, "O1");
    EXPECT_EQ(t[1].Header.Observatory, "O2");
    for (const auto& track : t) {
        EXPECT_EQ(track.Header.Telescope, "P1");
        EXPECT_EQ(track.Header.ObjectName, "P2");
    }
    ASSERT_EQ(t[0].Blobs.size(), 1u);
    // Day 59287 is the Modified Julian Date of 2021-03-14, and the fraction counts from midnight:
    // 21:05:07.5 is 75907.5 s.
    EXPECT_EQ(t[0].Blobs[0].date, 59287);
    EXPECT_NEAR(t[0].Blobs[0].time * 86400, 21 * 3600 + 5 * 60 + 7.5, 1e-5);
    EXPECT_DOUBLE_EQ(t[0].Blobs[0].RA, 10.5);
    EXPECT_DOUBLE_EQ(t[0].Blobs[0].DE, -20.25);
    EXPECT_DOUBLE_EQ(t[0].Blobs[0].m, 7.5);
    // Other data keywords and empty lines are skipped.
    ASSERT_EQ(t[1].Blobs.size(), 1u);
    EXPECT_DOUBLE_EQ(t[1].Blobs[0].RA, 30.0);
    EXPECT_DOUBLE_EQ(t[1].Blobs[0].DE, 40.0);
    EXPECT_DOUBLE_EQ(t[1].Blobs[0].m, 8.0);
}

namespace {

// A segment of two measurements; line 4 is the first ANGLE_1.
std::string Segment(const std::string& data) {
    return "META_START\n"
           "META_STOP\n"
           "DATA_START\n" +
           data;
}

const std::string kFirst =
    "ANGLE_1 = 2021-03-14T21:05:07.00000 1.0\n"
    "ANGLE_2 = 2021-03-14T21:05:07.00000 -33.0\n"
    "MAG = 2021-03-14T21:05:07.00000 3.0\n";

}  // namespace

// A line that is cut, a value that is no number or out of range, an epoch that is no
// instant, a measurement without one of its angles: the file is refused, naming the file
// and the line, rather than read with a made-up value.
TEST(Tdm, UnreadableDataIsRefusedWithItsLine) {
    struct Case {
        const char* what;
        std::string text;
        int line;        // 0: the fault is the end of the file
        const char* why;  // part of the message
    } cases[] = {
        {"no epoch", Segment(kFirst + "ANGLE_1 = 11.0\nDATA_STOP\n"), 7, "not an epoch and one value"},
        {"no value", Segment(kFirst + "ANGLE_1 =\nDATA_STOP\n"), 7, "not an epoch and one value"},
        {"an epoch without its time", Segment(kFirst + "ANGLE_1 = 2021-03-15 12.0\nDATA_STOP\n"), 7,
         "epoch '2021-03-15' is not of the form YYYY-MM-DDThh:mm:ss"},
        {"three words", Segment(kFirst + "ANGLE_1 = 2021-03-15T21:05:07 12.0 13\nDATA_STOP\n"), 7,
         "not an epoch and one value"},
        {"RA abc", Segment("ANGLE_1 = 2021-03-14T21:05:07.00000 abc\n"), 4, "value 'abc' is no number"},
        {"DE 1e999", Segment(kFirst + "ANGLE_1 = 2021-03-14T21:06:07.00000 1.0\n"
                                       "ANGLE_2 = 2021-03-14T21:06:07.00000 1e999\n"),
         8, "value '1e999' is no number"},
        {"RA nan", Segment("ANGLE_1 = 2021-03-14T21:05:07.00000 nan\n"), 4, "is no number"},
        {"MAG 12,5", Segment(kFirst + "ANGLE_1 = 2021-03-14T21:06:07.00000 1.0\n"
                                       "ANGLE_2 = 2021-03-14T21:06:07.00000 2.0\n"
                                       "MAG = 2021-03-14T21:06:07.00000 12,5\n"),
         9, "value '12,5' is no number"},
        {"RA 360", Segment("ANGLE_1 = 2021-03-14T21:05:07.00000 360\n"), 4, "not a right ascension"},
        {"RA -1", Segment("ANGLE_1 = 2021-03-14T21:05:07.00000 -1\n"), 4, "not a right ascension"},
        {"DE -90.5", Segment("ANGLE_1 = 2021-03-14T21:05:07.00000 1\nANGLE_2 = 2021-03-14T21:05:07.00000 -90.5\n"),
         5, "not a declination"},
        {"month 13", Segment("ANGLE_1 = 2021-13-14T21:05:07.00000 1.0\n"), 4, "month 13 is not 1 to 12"},
        {"30 February", Segment("ANGLE_1 = 2021-02-30T21:05:07.00000 1.0\n"), 4, "day 30 is not a day of 2021-02"},
        {"hour 24", Segment("ANGLE_1 = 2021-03-14T24:00:00.00000 1.0\n"), 4, "hour 24 is not 0 to 23"},
        {"minute 60", Segment("ANGLE_1 = 2021-03-14T21:60:00.00000 1.0\n"), 4, "minute 60 is not 0 to 59"},
        {"second 60", Segment("ANGLE_1 = 2021-03-14T23:59:60.00000 1.0\n"), 4, "second 60.00000 is not below 60"},
        {"time 3e300", Segment("ANGLE_1 = 2021-03-14T3e300:00:00 1.0\n"), 4, "hour '3e300'"},
        {"an epoch of day 1111111111", Segment("ANGLE_1 = 1111111111-01-01T00:00:00 1.0\n"), 4, "year"},
        {"a measurement without its ANGLE_2", Segment(kFirst + "ANGLE_1 = 2021-03-14T21:06:07.00000 4.0\n"
                                                                  "MAG = 2021-03-14T21:06:07.00000 6.0\n"),
         8, "the measurement of line 7 has no ANGLE_2"},
        {"an ANGLE_2 without its ANGLE_1", Segment(kFirst + "ANGLE_2 = 2021-03-14T21:06:07.00000 4.0\n"), 7,
         "without the ANGLE_1"},
        {"a MAG alone", Segment(kFirst + "MAG = 2021-03-14T21:06:07.00000 4.0\n"), 7, "without the ANGLE_1"},
        {"cut after a whole line", Segment(kFirst + "ANGLE_1 = 2021-03-14T21:06:07.00000 4.0\n"), 0,
         "ends inside the data block of line 3 (no DATA_STOP)"},
        {"cut after a MAG", Segment(kFirst), 0, "ends inside the data block of line 3"},
        {"a second segment before DATA_STOP", Segment(kFirst) + Segment(kFirst) + "DATA_STOP\n", 7,
         "META_START inside the data block of line 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orvextest::TempDir dir;
        const std::string path = dir.file("bad.tdm");
        orvextest::WriteAll(path, c.text);
        try {
            lTDM(path);
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test.
            ADD_FAILURE() << "read";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 5);
            const std::string where = c.line == 0 ? path + ": the file" : path + ": line " + std::to_string(c.line) + ": ";
            EXPECT_EQ(e.getComment().rfind(where, 0), 0u) << e.getComment();
            EXPECT_NE(e.getComment().find(c.why), std::string::npos) << e.getComment();
        }
    }
}

// The demo's TDM cut inside its last angle, and one whose first angles are "abc" and
// "1e999", as they came to quessel.
TEST(Tdm, BadInputsAreRefused) {
    // ORVEX_SOURCE_DIR has to be defined by the build as a string with the source folder; these
    // inputs are read in place and never written.
    const std::string bad = std::string(ORVEX_SOURCE_DIR) + "/library/tests/data/bad-inputs/";
    const struct {
        const char* file;
        const char* why;
    } cases[] = {
        {"tdm-cut-mid-line.tdm", ": the file ends inside the data block of line 15 (no DATA_STOP): it was cut"},
        {"tdm-unreadable-angles.tdm", ": line 16: ANGLE_1 value 'abc' is no number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            lTDM(bad + c.file);
            ADD_FAILURE() << "read";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 5);
            // The whole message is compared here, not a part of it, so a change of its wording in
            // the reader has to be made here too.
            EXPECT_EQ(e.getComment(), bad + c.file + c.why);
        }
    }
}

// Writes and reads both notations while the C locale uses a decimal comma. Number code that
// followed the locale would write 123,4567891, or stop reading 123.4567891 at the point.
TEST(Tdm, NumbersDoNotFollowTheProcessLocale) {
    orvextest::TempDir dir;
    ASSERT_TRUE(orvextest::SwitchToCommaLocale(dir.str())) << orvextest::kNoCommaLocale;
    const auto tracks = TwoTracks();
    sTDM(dir.file("kv.tdm"), tracks);
    const auto back = lTDM(dir.file("kv.tdm"));
    ASSERT_EQ(sTDMPOLxml(dir.file("x.xml"), tracks), 0);
    std::vector<TrackVtorichka> fromXml;
    // The result is kept and checked after the locale is back to "C", since a failing ASSERT at
    // this place would leave the comma locale on for later tests.
    const bool loaded = lTDMxml(dir.file("x.xml"), fromXml);
    std::setlocale(LC_ALL, "C");
    EXPECT_NE(orvextest::ReadAll(dir.file("kv.tdm")).find(" 123.4567891\n"), std::string::npos);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(back.size(), 2u);
    // Two tracks were written to the XML file, but lTDMxml takes the first segment alone.
    ASSERT_EQ(fromXml.size(), 1u);
    // Pointers let the same checks run on the key-value and the XML result without copying the
    // tracks.
    for (const TrackVtorichka* t : std::vector<const TrackVtorichka*> {&back[0], &fromXml[0]}) {
        ASSERT_EQ(t->Blobs.size(), 2u);
        ExpectSameTime(tracks[0].Blobs[0], t->Blobs[0]);
        EXPECT_NEAR(t->Blobs[0].RA, 123.4567891, 1e-7);
        EXPECT_NEAR(t->Blobs[0].m, 9.25, 1e-4);
    }
}
