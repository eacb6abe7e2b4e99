// Satellite telegram reports: the written digit groups and the reader's line classes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "FormatsTestHelpers.h"
#include "TempDir.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/Telegram.h"

using namespace vastrelUtils;
using formatstest::Meas;

namespace {

// Header.NORAD is left at its default. The writer takes its third header field from ObjectName, so
// a NORAD found after reading back was set by the reader.
TrackVtorichka Track(const std::string& obs, const std::string& tel, const std::string& name,
                     std::vector<TRecLabelPervichka_File> blobs) {
    TrackVtorichka t;
    t.Header.Observatory = obs;
    t.Header.Telescope = tel;
    t.Header.ObjectName = name;
    t.Blobs = std::move(blobs);
    return t;
}

// 2021-03-14 21:05:07.123 and 21:05:08.996
std::vector<TrackVtorichka> Example() {
    // Meas takes the day as MJD, the fraction of that day, right ascension and declination in
    // degrees, and the magnitude. MJD 59287 is 14 March 2021.
    return {Track("OBS", "TEL", "25544",
                  {Meas(59287, 0.87855466435185, 123.4567891, -5.5, 12.3),
                   Meas(59287, (21 * 3600 + 5 * 60 + 8.996) / 86400.0, 5.0, 45.123456, 9.3)})};
}

}  // namespace

// The groups are the date as DDMMYY, the time and the right ascension as HHMMSS plus hundredths,
// the signed declination as DDMMSS plus hundredths, and 001 followed by tenths of a magnitude.
// 123.4567891 degrees divided by 15 is 8 h 13 min 49.63 s, hence 08134963; 12.3 gives 123 and so
// 001123. The second time ends in 8.996 s, which rounds to 9.00 and is written 0900, where cutting
// digits off would give 0899.
TEST(Telegram, WritesHeaderDigitGroupsEndAndBlankLine) {
    orvextest::TempDir dir;
    const std::string path = dir.file("t.txt");
    sTelegramma(path, Example());
    EXPECT_EQ(orvextest::ReadAll(path),
              "OBS TEL 25544\n"
              "140321 21050712 08134963 -05300000 001123\n"
              "140321 21050900 00200000 +45072444 001093\n"
              "END\n"
              "\n");
}

// The tenths are held between 000 and 999 so that the group keeps its width: 0.04 rounds to 000,
// -1.0 is raised to 000, and 100.0 and 150.0 are lowered to 999. Unbounded, 100.0 would need four
// digits.
TEST(Telegram, MagnitudeGroupKeepsSixCharacters) {
    orvextest::TempDir dir;
    const std::string path = dir.file("m.txt");
    const double mags[] = {9.25, 0.04, 99.9, -1.0, 100.0, 150.0};
    // 9.25 lies exactly halfway between two tenths, so the null entry skips the exact comparison
    // and only the length and the prefix are checked.
    const char* want[] = {nullptr, "001000", "001999", "001000", "001999", "001999"};
    for (std::size_t i = 0; i < std::size(mags); ++i) {
        SCOPED_TRACE(mags[i]);
        sTelegramma(path, {Track("O", "T", "N", {Meas(59287, 0.5, 10, 10, mags[i])})});
        const std::string text = orvextest::ReadAll(path);
        // The first line is the header, so the measurement starts after the first line end, and
        // its magnitude is whatever follows the last blank.
        const auto start = text.find('\n') + 1;
        const std::string line = text.substr(start, text.find('\n', start) - start);
        const std::string group = line.substr(line.rfind(' ') + 1);
        EXPECT_EQ(group.size(), 6u);
        EXPECT_EQ(group.substr(0, 3), "001");
        if (want[i] != nullptr) {
            EXPECT_EQ(group, want[i]);
        }
    }
}

// Right ascension wraps around the circle, and the result must still be a valid hour after
// rounding. 360 - 1e-9 is below a full turn but rounds to 24 h, which has to become 00000000
// because the reader refuses hour 24. -15 degrees wraps to 345, or 23 h, and 375 wraps to 15, or 1
// h.
TEST(Telegram, RightAscensionGroupStaysWithinTheDay) {
    orvextest::TempDir dir;
    const std::string path = dir.file("ra.txt");
    const struct {
        double ra;
        const char* group;
    } cases[] = {{360 - 1e-9, "00000000"}, {-15, "23000000"}, {375, "01000000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ra);
        sTelegramma(path, {Track("O", "T", "N", {Meas(59287, 0.5, c.ra, 10, 12)})});
        const std::string text = orvextest::ReadAll(path);
        // The text searched for begins and ends with a line end, so the whole measurement line has
        // to match, not just a part of it.
        EXPECT_NE(text.find(std::string("\n140321 12000000 ") + c.group + " +10000000 001120\n"), std::string::npos)
            << text;
    }
}

// A fraction outside one day carries into the date group: day 59287 plus 1.25 is 06:00 on 15
// March, and minus 0.25 is 18:00 on 13 March. A fraction that is not a number carries nothing, so
// the date stays and the time is written as zeros.
TEST(Telegram, DateAndTimeGroupsStayWithinTheDay) {
    orvextest::TempDir dir;
    const std::string path = dir.file("t.txt");
    const struct {
        const char* what;
        double frac;
        const char* groups;
    } cases[] = {
        {"fraction above one", 1.25, "150321 06000000"},
        {"negative fraction", -0.25, "130321 18000000"},
        {"not a number", std::nan(""), "140321 00000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sTelegramma(path, {Track("O", "T", "N", {Meas(59287, c.frac, 1, 1, 12)})});
        const std::string text = orvextest::ReadAll(path);
        // One degree of right ascension is 4 minutes of time, hence 00040000.
        EXPECT_NE(text.find(std::string("\n") + c.groups + " 00040000 +01000000 001120\n"), std::string::npos)
            << text;
    }
}

TEST(Telegram, ReadsBackWhatItWrote) {
    orvextest::TempDir dir;
    const std::string path = dir.file("t.txt");
    auto tracks = Example();
    // 0.99999995 of a day is 86399.99568 s, which rounds to 86400.00, so the line is written for
    // MJD 59301 at 00000000. The declination of -0.001 degrees is -3.6 arcseconds: its degrees are
    // zero, so the minus survives only through the sign character of the group.
    tracks.push_back(Track("OBS2", "TEL2", "43013", {Meas(59300, 0.99999995, 359.99, -0.001, 0.5)}));  // rounds to the next midnight
    sTelegramma(path, tracks);
    const auto back = lTelegramma(path);
    ASSERT_EQ(back.size(), 2u);
    for (std::size_t t = 0; t < back.size(); ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(back[t].Header.Observatory, tracks[t].Header.Observatory);
        EXPECT_EQ(back[t].Header.Telescope, tracks[t].Header.Telescope);
        EXPECT_EQ(back[t].Header.ObjectName, tracks[t].Header.ObjectName);
        // The reader stores the third header field in both ObjectName and NORAD.
        EXPECT_EQ(back[t].Header.NORAD, tracks[t].Header.ObjectName);
        ASSERT_EQ(back[t].Blobs.size(), tracks[t].Blobs.size());
        for (std::size_t i = 0; i < back[t].Blobs.size(); ++i) {
            const auto& w = tracks[t].Blobs[i];
            const auto& g = back[t].Blobs[i];
            // Day and fraction are compared together because the last measurement comes back one
            // day later with a fraction of zero. The sum is 1 - 0.99999995 of a day, or 0.00432 s;
            // the fractions alone would differ by almost a whole day.
            const double seconds = ((g.date - w.date) + (g.time - w.time)) * 86400.0;
            // The bounds are half a unit of the last written digit, the most that rounding can
            // lose, plus a small allowance for floating-point error.
            EXPECT_LE(std::fabs(seconds), 0.005 + 1e-6);
            EXPECT_LE(std::fabs(g.RA - w.RA) * 3600 / 15, 0.005 + 1e-6);  // seconds of time
            EXPECT_LE(std::fabs(g.DE - w.DE) * 3600, 0.005 + 1e-6);       // arcseconds
            EXPECT_LE(std::fabs(g.m - w.m), 0.05 + 1e-9);
        }
    }
}

// The header line keeps its three fields whatever the texts: an originator with blanks
// (as a task gives it) or an empty telescope would otherwise hide the track's
// measurements from every reader.
TEST(Telegram, HeaderTextsWithBlanksOrNothingStillReadBack) {
    orvextest::TempDir dir;
    const std::string path = dir.file("t.txt");
    auto tracks = Example();
    tracks[0].Header.Observatory = "Sample Survey Observatory";
    tracks[0].Header.Telescope = "";
    tracks[0].Header.ObjectName = "ISS  (ZARYA)";
    // A header is split at blanks, so each blank inside a text is written as one underscore, two
    // in a row giving two, and an empty text as a dash. This is one way: the reader returns
    // underscores and dash as they stand. The 41 characters compared below are the first line with
    // its line end.
    sTelegramma(path, tracks);
    EXPECT_EQ(orvextest::ReadAll(path).substr(0, 41), "Sample_Survey_Observatory - ISS__(ZARYA)\n");
    const auto back = lTelegramma(path);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].Header.Observatory, "Sample_Survey_Observatory");
    EXPECT_EQ(back[0].Header.Telescope, "-");
    EXPECT_EQ(back[0].Header.ObjectName, "ISS__(ZARYA)");
    EXPECT_EQ(back[0].Blobs.size(), tracks[0].Blobs.size());
}

// The overload with a TFuncRes reports a fault there and still returns what was read before it.
// Reading stops at the fault: in the cases with four and six groups a valid measurement follows
// the bad line, yet the track comes back empty.
TEST(Telegram, LineClasses) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::size_t> measurements;  // per track returned
        int code;
        // Counted from 1 with empty lines included; it is not looked at when the expected code is
        // 0.
        int line;  // of the fault
    };
    const std::string m = "140321 21050712 08134963 -05300000 001123";
    // END adds a track even when no header opened one, so END alone yields one empty track. In the
    // case with two blanks the line opens no track, the measurement after it is skipped as lying
    // outside, and END still adds an empty track. When the closing END is missing, the fault is
    // put on the last line and the open track is kept.
    const Case cases[] = {
        {"no lines", {}, {}, 0, 0},
        {"header with a blank is not a header", {"O T  N", m, "END"}, {0}, 0, 0},
        {"measurements outside a track ignored", {m, "O T N", "END", m, "END"}, {0, 0}, 0, 0},
        {"END alone", {"END"}, {0}, 0, 0},
        {"empty lines ignored", {"O T N", "", m, "", m, "END"}, {2}, 0, 0},
        // A file cut after a measurement, or inside one, has lost what came after.
        {"closing line missing", {"O T N", m, "END", "", "O T M", m}, {1, 1}, 5, 6},
        {"a line of four groups inside a track", {"O T N", "1 2 3 4", m, "END"}, {0}, 5, 2},
        {"a measurement cut inside a group", {"O T N", m, "140321 21050712 0813"}, {1}, 5, 3},
        {"six groups", {"O T N", m + " 7", m, "END"}, {0}, 5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFuncRes r;
        const auto t = lTelegramma(c.lines, r);
        EXPECT_EQ(r.code, c.code);
        if (c.code != 0) {
            // rfind with position 0 can match only at the very start, so the comment has to begin
            // with the line number.
            EXPECT_EQ(r.comment.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << r.comment;
        }
        ASSERT_EQ(t.size(), c.measurements.size());
        for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i].Blobs.size(), c.measurements[i]);
    }
}

// Only END separates tracks. A header met inside an open track does not start another one, so the
// result is a single track with the later texts.
TEST(Telegram, SecondHeaderOverwritesTheTextsAndKeepsMeasurements) {
    const std::vector<std::string> lines = {"O1 T1 N1", "140321 21050712 08134963 -05300000 001123", "O2 T2 N2",
                                            "END"};
    const auto t = lTelegramma(lines);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].Header.Observatory, "O2");
    EXPECT_EQ(t[0].Header.Telescope, "T2");
    EXPECT_EQ(t[0].Header.NORAD, "N2");
    EXPECT_EQ(t[0].Blobs.size(), 1u);
}

TEST(Telegram, ShortDigitGroupOrNoDateGivesCodeWithItsLineAndKeepsWhatWasRead) {
    const std::string good = "140321 21050712 08134963 -05300000 001123";
    // The first five lines cut one group short each, in the order date, time, right ascension,
    // declination, magnitude. Further down, hour 24 and minute or second 60 are just past their
    // ranges, -91 degrees lies beyond the pole, and 005300000 has the right length but a digit
    // where the sign belongs.
    const std::vector<std::string> bad = {"1403 21050712 08134963 -05300000 001123",
                                          "140321 2105 08134963 -05300000 001123",
                                          "140321 21050712 0813 -05300000 001123",
                                          "140321 21050712 08134963 -0530 001123",
                                          "140321 21050712 08134963 -05300000 00",
                                          // dates no calendar has: would read as MJD 0 or a day of
                                          // another month
                                          "aaaaaa bbbbbbbb cccccccc dddddddd eeeeee",
                                          "000000 21050712 08134963 -05300000 001123",
                                          "001024 21050712 08134963 -05300000 001123",
                                          "011324 21050712 08134963 -05300000 001123",
                                          "300223 21050712 08134963 -05300000 001123",
                                          "1403x1 21050712 08134963 -05300000 001123",
                                          // times and positions no clock or sky has
                                          "140321 24050712 08134963 -05300000 001123",
                                          "140321 21600712 08134963 -05300000 001123",
                                          "140321 21056012 08134963 -05300000 001123",
                                          "140321 21050712 24134963 -05300000 001123",
                                          "140321 21050712 08604963 -05300000 001123",
                                          "140321 21050712 08134963 -91000000 001123",
                                          "140321 21050712 08134963 +05600000 001123",
                                          "140321 21050712 08134963 005300000 001123",
                                          "140321 21050712 08134963 -05300000 001a23"};
    for (const auto& line : bad) {
        SCOPED_TRACE(line);
        // The bad line stands seventh because the empty fourth line counts. The valid measurement
        // after it is not read, so the second track ends up with 1 measurement and not 2.
        const std::vector<std::string> lines = {"A B C", good, "END", "", "O T N", good, line, good, "END"};
        TFuncRes r;
        const auto t = lTelegramma(lines, r);
        EXPECT_EQ(r.code, 5);
        EXPECT_NE(r.comment.find("line 7"), std::string::npos) << r.comment;
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[0].Header.NORAD, "C");
        EXPECT_EQ(t[1].Header.NORAD, "N");
        EXPECT_EQ(t[1].Blobs.size(), 1u);
        // The overload without a TFuncRes throws the same code and comment instead. ADD_FAILURE
        // does not leave the test, so the remaining bad lines are still tried if one is accepted.
        try {
            lTelegramma(lines);
            ADD_FAILURE() << "no exception";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 5);
            EXPECT_NE(e.getComment().find("line 7"), std::string::npos);
        }
    }
    // 29 February of a leap year is a day.
    TFuncRes leap;
    EXPECT_EQ(lTelegramma({"O T N", "290224 21050712 08134963 -05300000 001123", "END"}, leap).at(0).Blobs.size(), 1u);
    EXPECT_EQ(leap.code, 0);
    orvextest::TempDir dir;
    const std::string path = dir.file("bad.txt");
    orvextest::WriteAll(path, "O T N\r\n" + bad[0] + "\r\nEND\r\n");
    TFuncRes r;
    lTelegramma(path, r);
    EXPECT_EQ(r.code, 5);
    EXPECT_NE(r.comment.find(path + ": line 2"), std::string::npos) << r.comment;
}

TEST(Telegram, FilesThatAreNotThere) {
    orvextest::TempDir dir;
    // A missing file reads as no tracks, even through the overload that throws on faulty contents.
    EXPECT_TRUE(lTelegramma(dir.file("missing.txt")).empty());
    const std::string path = dir.file("keep.txt");
    // An empty list of tracks leaves the disk alone: it neither creates a file nor clears one that
    // exists.
    sTelegramma(path, {});
    EXPECT_FALSE(std::filesystem::exists(path));
    orvextest::WriteAll(path, "old\n");
    sTelegramma(path, {});
    EXPECT_EQ(orvextest::ReadAll(path), "old\n");
    try {
        sTelegramma(dir.file("no/folder/t.txt"), Example());
        ADD_FAILURE() << "no exception";
    } catch (const VastrelException& e) {
        // Code 7 marks a file that cannot be written, as opposed to code 5 for faults in what was
        // read.
        EXPECT_EQ(e.getCode(), 7);
    }
}

// Telegrams whose date groups are all zeros or letters once read as 1858-11-17.
TEST(Telegram, BadInputsAreRefusedWithTheirLine) {
    const std::string bad = std::string(ORVEX_SOURCE_DIR) + "/library/tests/data/bad-inputs/";
    for (const char* file : {"telegram-zero-date.txt", "telegram-garbage.txt"}) {
        SCOPED_TRACE(file);
        TFuncRes r;
        lTelegramma(bad + file, r);
        EXPECT_EQ(r.code, 5);
        EXPECT_EQ(r.comment.rfind(bad + file + ": line 2: date '", 0), 0u) << r.comment;
    }
}
