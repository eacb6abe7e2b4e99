// MEA measurement reports and their comparison form.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "TempDir.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/Mea.h"

using namespace vastrelUtils;

namespace {

// Takes the time in seconds from midnight and stores it as a fraction of a day; ra and de are
// degrees. The seconds are not limited to 0 to 86400, and DateAndTimeGroupsStayWithinTheDay
// depends on being able to pass values outside it.
TRecLabelPervichka_File Meas(int day, double seconds, double ra, double de, double m) {
    TRecLabelPervichka_File b;
    b.date = day;
    b.time = seconds / 86400.0;
    b.RA = ra;
    b.DE = de;
    b.m = m;
    return b;
}

// MPCData stays empty, so such a track has no predicted positions until a test adds them.
TrackVtorichka Track(const std::string& name, std::vector<TRecLabelPervichka_File> blobs) {
    TrackVtorichka t;
    t.Header.Telescope = "TEL-7";
    t.Header.ObjectName = name;
    t.Blobs = std::move(blobs);
    return t;
}

// The fourth decimal is finer than the millisecond the time group keeps, so 07.1235 s appears in
// the reports as 07123 followed by a 0.
constexpr double kT0 = 21 * 3600 + 5 * 60 + 7.1235;  // 21:05:07.1235

// The values cover both signs of DE, RA close to 0 and to 360, a declination below one degree, and
// magnitudes below ten, at zero and below zero. Each of these needs its own padding or sign in the
// fixed-width groups.
std::vector<TrackVtorichka> TwoTracks() {
    auto a = Track("25544", {Meas(59287, kT0, 123.4567891, -5.5, 12.34), Meas(59287, kT0 + 1.5, 124.0, -5.25, 9.5)});
    auto b = Track("ABC", {Meas(59288, 3600.0042, 0.001, 89.5, -1.2), Meas(59288, 3601.25, 359.5, 0.0001, 0.0)});
    b.Header.Telescope = "OTHER";  // only the first track's telescope goes into the header
    return {a, b};
}

}  // namespace

// Day 59287 is 14 March 2021, written day, month, year as 140321. RA goes out in hours:
// 123.4567891 / 15 = 8.2304526 h, which is 08 h 13 m 49.6294 s, hence 0813496294. DE keeps degrees
// and a sign that is written for positive values too, so 0.0001 degrees, or 0.36 arc seconds,
// becomes +0000003600.
TEST(Mea, WritesHeaderAndOneLinePerMeasurement) {
    orvextest::TempDir dir;
    const std::string path = dir.file("r.mea");
    sMEA(path, TwoTracks());
    // The whole file is compared, so padding counts: this form writes the magnitude with two
    // integer digits, 9.5 as 09.50 and -1.2 as -01.20.
    EXPECT_EQ(orvextest::ReadAll(path),
              "TEL-7 2000.0 UTC\n"
              "25544   140321 2105071230 0813496294 -0530000000 001 12.34\n"
              "25544   140321 2105086230 0816000000 -0515000000 001 09.50\n"
              "ABC     150321 0100000040 0000002400 +8930000000 001 -01.20\n"
              "ABC     150321 0100012500 2358000000 +0000003600 001 00.00\n");
}

TEST(Mea, RightAscensionFieldStaysWithinTheDay) {
    orvextest::TempDir dir;
    const std::string path = dir.file("ra.mea");
    // 360 - 1e-9 degrees rounds up to 24 h at four decimals of a second and has to wrap to 0
    // instead of printing hour 24. -15 degrees is the same direction as 345, which is 23 h.
    const struct {
        double ra;
        const char* field;
    } cases[] = {{360 - 1e-9, " 0000000000 "}, {-15, " 2300000000 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ra);
        sMEA(path, {Track("N", {Meas(59287, kT0, c.ra, 1, 1)})});
        const std::string text = orvextest::ReadAll(path);
        EXPECT_NE(text.find(std::string(c.field) + "+0100000000 001 01.00\n"), std::string::npos) << text;
    }
}

// A time fraction outside 0 to 1 moves the date along with the clock, so date and time have to be
// worked out together.
TEST(Mea, DateAndTimeGroupsStayWithinTheDay) {
    orvextest::TempDir dir;
    const std::string path = dir.file("t.mea");
    // 1.25 days after the start of 14 March is 06:00 on the 15th, and -0.25 is 18:00 on the 13th.
    // The last instant shows that milliseconds are cut off, not rounded, since rounding would
    // reach 24:00:00. A time that is not a number is written as midnight of the given date.
    const struct {
        const char* what;
        double seconds;
        const char* start;
    } cases[] = {
        {"fraction above one", 1.25 * 86400, "N       150321 0600000000 "},
        {"negative fraction", -0.25 * 86400, "N       130321 1800000000 "},
        {"last instant of the day", 86400 * (1 - 1e-15), "N       140321 2359599990 "},
        {"not a number", std::nan(""), "N       140321 0000000000 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sMEA(path, {Track("N", {Meas(59287, c.seconds, 1, 1, 1)})});
        const std::string text = orvextest::ReadAll(path);
        // The leading newline ties the match to the start of a line, so the name column is checked
        // as well.
        EXPECT_NE(text.find(std::string("\n") + c.start + "0004000000 +0100000000 001 01.00\n"), std::string::npos)
            << text;
    }
}

// Nine characters overrun the padded name column. The name is not cut, and one space still parts
// it from the date, which the reader needs to tell the fields apart.
TEST(Mea, LongNameIsWrittenWhole) {
    orvextest::TempDir dir;
    const std::string path = dir.file("r.mea");
    sMEA(path, {Track("123456789", {Meas(59287, kT0, 1, 1, 1)})});
    const std::string text = orvextest::ReadAll(path);
    EXPECT_NE(text.find("\n123456789 140321 "), std::string::npos) << text;
}

TEST(Mea, ComparisonReportAddsTheElementColumns) {
    orvextest::TempDir dir;
    const std::string path = dir.file("c.mea");
    auto tracks = TwoTracks();
    // One prediction for two measurements: entry i belongs to measurement i, so only the first
    // line gets comparison columns. V2 is the predicted RA and V3 the predicted DE, in degrees.
    tracks[0].MPCData.resize(1);
    tracks[0].MPCData[0].V2 = 123.4567;
    tracks[0].MPCData[0].V3 = -5.5001;
    sMEA_TLE(path, tracks);
    const std::string text = orvextest::ReadAll(path);
    // The nested find picks out the first two lines with their newlines. The residuals are
    // measured minus predicted in arc seconds: 123.4567891 - 123.4567 = 0.0000891 degrees, times
    // 3600 is 0.32076. The RA residual is not scaled by the cosine of DE.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
              "TEL-7 2000.0 UTC\tMJD\tRAmea\tDEmea\tRAtle\tDEtle\tresRA\tresDE\n"
              "25544   140321 2105071230 0813496294 -0530000000 001 12.34\t59287.8785547\t123.4567891\t"
              "-5.5000000\t123.4567000\t-5.5001000\t0.3207600\t0.3600000\n");
    // Measurements without a predicted position get no comparison columns; the plain
    // magnitude has nothing added.
    EXPECT_NE(text.find("\n25544   140321 2105086230 0816000000 -0515000000 001 9.50\n"), std::string::npos);
    EXPECT_NE(text.find("\nABC     150321 0100000040 0000002400 +8930000000 001 -1.20\n"), std::string::npos);
}

TEST(Mea, BothFormsReadBack) {
    orvextest::TempDir dir;
    const auto tracks = TwoTracks();
    for (bool comparison : {false, true}) {
        SCOPED_TRACE(comparison);
        // Both passes use the same name, so the second report has to replace the first; leftover
        // lines would upset the track and measurement counts.
        const std::string path = dir.file("r.mea");
        comparison ? sMEA_TLE(path, tracks) : sMEA(path, tracks);
        const auto back = plMEATrack(path, "ORIG");
        ASSERT_EQ(back.size(), 2u);
        for (std::size_t t = 0; t < 2; ++t) {
            EXPECT_EQ(back[t].Header.ObjectName, tracks[t].Header.ObjectName);
            // The reader puts the name column into NORAD as well, even when it is not a number, as
            // with ABC.
            EXPECT_EQ(back[t].Header.NORAD, tracks[t].Header.ObjectName);
            EXPECT_EQ(back[t].Header.Telescope, "TEL-7");
            EXPECT_EQ(back[t].Header.Observatory, "ORIG");
            ASSERT_EQ(back[t].Blobs.size(), 2u);
            for (std::size_t i = 0; i < 2; ++i) {
                const auto& w = tracks[t].Blobs[i];
                const auto& g = back[t].Blobs[i];
                EXPECT_EQ(g.date, w.date);
                // A whole millisecond is allowed because the writer cuts the time off. The angles
                // below are rounded, so half of their last digit is enough: 0.00005 s of time for
                // RA and 0.00005 arc seconds for DE.
                EXPECT_LE(std::fabs(g.time - w.time) * 86400, 0.001 + 1e-7);
                EXPECT_LE(std::fabs(g.RA - w.RA) * 3600 / 15, 0.00005 + 1e-9);
                EXPECT_LE(std::fabs(g.DE - w.DE) * 3600, 0.00005 + 1e-9);
                EXPECT_NEAR(g.m, w.m, 0.005 + 1e-9);
            }
        }
    }
}

TEST(Mea, ReaderGroupsByNameAndSkipsEmptyLines) {
    const std::vector<std::string> lines = {
        "T 2000.0 UTC",
        "AAA     140321 2105071230 0813496294 -0530000000 001 12.34",
        "BBB     140321 2105071230 0813496294 -0530000000 001 1.5",
        "AAA     140321 2105081230 0813496294 -0530000000 001 12.5\t1\t2",
        "",
        "aaa     140321 2105071230 0813496294 -0530000000 001 12.34",
        "",
    };
    // Tracks come out in the order their names first appear. The second AAA line joins the first
    // track although BBB lies between them, and aaa is a separate name because case counts.
    const auto t = lMEATrack(lines, "O");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].Header.ObjectName, "AAA");
    EXPECT_EQ(t[1].Header.ObjectName, "BBB");
    EXPECT_EQ(t[2].Header.ObjectName, "aaa");
    ASSERT_EQ(t[0].Blobs.size(), 2u);
    // The tab-separated columns after the magnitude are ignored, which lets one reader take both
    // report forms.
    EXPECT_DOUBLE_EQ(t[0].Blobs[1].m, 12.5);
    EXPECT_TRUE(lMEATrack(std::vector<std::string> {}, "O").empty());
    EXPECT_TRUE(lMEATrack(std::vector<std::string> {"T 2000.0 UTC"}, "O").empty());
}

TEST(Mea, ShortFieldOrNoDateGivesCodeWithItsLineAndKeepsWhatWasRead) {
    const std::string good = "AAA     140321 2105071230 0813496294 -0530000000 001 12.34";
    // Each entry spoils one thing in an otherwise valid line. 310421 is 31 April, A A makes eight
    // fields out of seven, hour 24 and minute or second 60 are out of range, and 1e999 does not
    // fit a double.
    const std::vector<std::string> bad = {"AAA 1403 2105071230 0813496294 -0530000000 001 12.34",
                                          "AAA 140321 2105 0813496294 -0530000000 001 12.34",
                                          "AAA 140321 2105071230 0813 -0530000000 001 12.34",
                                          "AAA 140321 2105071230 0813496294 -0530 001 12.34",
                                          // dates no calendar has
                                          "AAA aaaaaa 2105071230 0813496294 -0530000000 001 12.34",
                                          "AAA 000000 2105071230 0813496294 -0530000000 001 12.34",
                                          "AAA 310421 2105071230 0813496294 -0530000000 001 12.34",
                                          // a line cut or garbled: every line after the header is a measurement
                                          "AAA     060424 2217465000 1229233522 -032",
                                          "short line",
                                          "A A     140321 2105071230 0813496294 -0530000000 001 12.34",
                                          // values no clock or sky has, and groups that are no digits
                                          "AAA 140321 2405071230 0813496294 -0530000000 001 12.34",
                                          "AAA 140321 2160071230 0813496294 -0530000000 001 12.34",
                                          "AAA 140321 2105601230 0813496294 -0530000000 001 12.34",
                                          "AAA 140321 21o5071230 0813496294 -0530000000 001 12.34",
                                          "AAA 140321 2105071230 2413496294 -0530000000 001 12.34",
                                          "AAA 140321 2105071230 0860496294 -0530000000 001 12.34",
                                          "AAA 140321 2105071230 0813496294 -9100000000 001 12.34",
                                          "AAA 140321 2105071230 0813496294 -0560000000 001 12.34",
                                          "AAA 140321 2105071230 0813496294 05300000000 001 12.34",
                                          "AAA 140321 2105071230 0813496294 -0530000000 001 abc",
                                          "AAA 140321 2105071230 0813496294 -0530000000 001 nan",
                                          "AAA 140321 2105071230 0813496294 -0530000000 001 1e999"};
    for (const auto& line : bad) {
        SCOPED_TRACE(line);
        // The bad line stands between two good ones, third in the file with the header counted, so
        // both the reported line number and the stop can be checked.
        const std::vector<std::string> lines = {"T 2000.0 UTC", good, line, good};
        TFuncRes r;
        const auto t = lMEATrack(lines, "O", r);
        EXPECT_EQ(r.code, 5);
        EXPECT_NE(r.comment.find("line 3"), std::string::npos) << r.comment;
        ASSERT_EQ(t.size(), 1u);
        // Only the measurement before the bad line is kept. Reading ends there, so the good line
        // after it is not added.
        EXPECT_EQ(t[0].Blobs.size(), 1u);
        // Without a TFuncRes to carry the code, the same input throws and the partial result is
        // lost to the caller.
        EXPECT_THROW(lMEATrack(lines, "O"), VastrelException);
    }
}

TEST(Mea, FilesThatAreNotThere) {
    orvextest::TempDir dir;
    // A missing file counts as no tracks, not as an error: no exception here, and code 0 in the
    // form with a TFuncRes.
    EXPECT_TRUE(plMEATrack(dir.file("missing.mea"), "O").empty());
    TFuncRes r;
    EXPECT_TRUE(plMEATrack(dir.file("missing.mea"), "O", r).empty());
    EXPECT_EQ(r.code, 0);
    const std::string path = dir.file("keep.mea");
    // With no tracks there is no telescope for the header, and neither writer creates a file.
    sMEA(path, {});
    sMEA_TLE(path, {});
    EXPECT_FALSE(std::filesystem::exists(path));
    // The writers do not create missing folders; they throw.
    EXPECT_THROW(sMEA(dir.file("no/folder/x.mea"), TwoTracks()), VastrelException);
    EXPECT_THROW(sMEA_TLE(dir.file("no/folder/x.mea"), TwoTracks()), VastrelException);
}

// A MEA file cut inside its second measurement, as it came to quessel.
TEST(Mea, CutFileIsRefusedWithItsLine) {
    const std::string path = std::string(ORVEX_SOURCE_DIR) + "/library/tests/data/bad-inputs/mea-cut-mid-line.mea";
    TFuncRes r;
    const auto t = plMEATrack(path, "O", r);
    EXPECT_EQ(r.code, 5);
    // rfind from position 0 tests for a prefix. The path comes before the line number because this
    // reader knows the file, while lMEATrack is given only lines.
    EXPECT_EQ(r.comment.rfind(path + ": line 3: not a measurement of seven fields: ", 0), 0u) << r.comment;
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].Blobs.size(), 1u);
}
