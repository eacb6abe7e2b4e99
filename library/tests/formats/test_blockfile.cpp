// Block measurement files: objects, their measurement lines and closing lines.
#include <gtest/gtest.h>

#include <cmath>

#include "TempDir.h"
#include "vastrel/formats/BlockFile.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/TextFile.h"

using namespace vastrelUtils;

namespace {

// Six lines come before the first object, and the second of them becomes the telescope. The line
// numbers expected in the error tests count these six.
std::vector<std::string> Opening() { return {"MEASUREMENTS", "Zeiss 600 / camera 2", "a", "b", "c", "d"}; }

std::vector<std::string> With(std::vector<std::string> body) {
    auto lines = Opening();
    lines.insert(lines.end(), body.begin(), body.end());
    return lines;
}

// Builds a measurement line of seven words. The word count matters: a line with an eighth word is
// not taken as a measurement.
std::string M(const std::string& time, const std::string& ra = "08:13:49.63", const std::string& de = "-05:30:00.0",
              const std::string& mag = "12.3") {
    return "14.03.2021 " + time + " x " + ra + " " + de + " y " + mag;
}

}  // namespace

TEST(BlockFile, OneObjectWithThreeMeasurements) {
    orvextest::TempDir dir;
    const std::string path = dir.file("block.txt");
    // The second line has a declination of -00:30:36, whose sign is lost if the degrees are read
    // as the plain number 0. The third lies one millisecond before midnight.
    Write(path, With({"25544 1998-067A", M("21:05:07.123"), M("21:05:08.5", "00:00:00.36", "-00:30:36", "9"),
                      M("23:59:59.999", "23:59:59.99", "+89:59:59.9", "-1.25"), "END OF OBJECT"}));
    const auto t = lckako_meas(path, "ORIG");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].Header.Observatory, "ORIG");
    // The telescope is the whole line, blanks included, while the object line below is split at
    // its blank.
    EXPECT_EQ(t[0].Header.Telescope, "Zeiss 600 / camera 2");
    EXPECT_EQ(t[0].Header.ObjectName, "25544");
    EXPECT_EQ(t[0].Header.NORAD, "25544");
    EXPECT_EQ(t[0].Header.Text6, "1998-067A");
    ASSERT_EQ(t[0].Blobs.size(), 3u);
    const auto& b = t[0].Blobs;
    // 59287 is the Modified Julian Date of 14 March 2021. The last measurement must not be rounded
    // into the next day.
    for (const auto& m : b) EXPECT_EQ(m.date, 59287);
    // The time is stored as a fraction of a day, so 86400 turns it back into seconds, here
    // 75907.123.
    EXPECT_NEAR(b[0].time * 86400, 21 * 3600 + 5 * 60 + 7.123, 1e-6);
    // Right ascension is written in hours and stored in degrees, 15 to the hour.
    EXPECT_NEAR(b[0].RA, (8 + 13 / 60.0 + 49.63 / 3600) * 15, 1e-9);
    EXPECT_NEAR(b[0].DE, -5.5, 1e-9);
    EXPECT_DOUBLE_EQ(b[0].m, 12.3);
    EXPECT_NEAR(b[1].RA, 0.36 / 3600 * 15, 1e-12);
    // 30/60 + 36/3600 is 0.51, and the result must be -0.51.
    EXPECT_NEAR(b[1].DE, -(30 / 60.0 + 36 / 3600.0), 1e-12);
    EXPECT_DOUBLE_EQ(b[1].m, 9);
    EXPECT_NEAR(b[2].DE, 89 + 59 / 60.0 + 59.9 / 3600, 1e-9);
    EXPECT_DOUBLE_EQ(b[2].m, -1.25);
}

TEST(BlockFile, ObjectsAndTheLinesAroundThem) {
    struct Case {
        const char* what;
        std::vector<std::string> body;
        std::vector<std::string> names;         // per entry; "" for an entry left new
        std::vector<std::size_t> measurements;  // per entry
    };
    const std::string m = M("21:05:07.123");
    // The cases show that an entry gets its name once it has a measurement. An object without one
    // still leaves an unnamed entry if another object follows, but a closing line right after the
    // object line does not end it, so a measurement after that line still counts.
    const Case cases[] = {
        {"two closed objects", {"A a", m, m, "end", "B b", m, "end"}, {"A", "B"}, {2, 1}},
        {"measurements outside objects ignored", {m, "A a", m, "end", m, m, "B b", m, "end", m}, {"A", "B"}, {1, 1}},
        {"object without measurements stays new", {"A a", "end", "B b", m, "end"}, {"", "B"}, {0, 1}},
        {"empty lines change nothing", {"A a", "", m, "", m, "end"}, {"A"}, {2}},
        {"no closing line at the end", {"A a", m, m}, {"A"}, {2}},
        {"longer lines ignored", {"A a", m + " z", m, "end"}, {"A"}, {1}},
        {"closing line before measurements changes nothing", {"A a", "end", m, "end"}, {"A"}, {1}},
        {"object right after measurements opens the next", {"A a", m, "B b", m, m, "end"}, {"A", "B"}, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFuncRes r;
        const auto t = lckako_meas(With(c.body), "O", r);
        // Stray, empty or overlong lines are skipped and are no error.
        EXPECT_EQ(r.code, 0);
        // Stops the test on a wrong size, because the loop below indexes the expected lists by the
        // entries found.
        ASSERT_EQ(t.size(), c.names.size());
        for (std::size_t i = 0; i < t.size(); ++i) {
            EXPECT_EQ(t[i].Header.ObjectName, c.names[i]);
            EXPECT_EQ(t[i].Blobs.size(), c.measurements[i]);
        }
    }
}

// Too little input is an empty result and no error: a missing file, the six opening lines alone,
// five of them, or none. The calls without a result object would throw if it were one.
TEST(BlockFile, ShortFilesGiveNothing) {
    orvextest::TempDir dir;
    EXPECT_TRUE(lckako_meas(dir.file("missing.txt"), "O").empty());
    auto lines = Opening();
    EXPECT_TRUE(lckako_meas(lines, "O").empty());
    lines.pop_back();
    EXPECT_TRUE(lckako_meas(lines, "O").empty());
    EXPECT_TRUE(lckako_meas(std::vector<std::string> {}, "O").empty());
}

// A time, date, position or magnitude that is none stops the reading at its line with
// what is wrong, rather than reading as time -1, a day of another month or angle -100.
TEST(BlockFile, ValuesThatAreNoneGiveCodeWithTheirLine) {
    const struct {
        std::string line;
        const char* why;
    } cases[] = {
        {M("21:05"), "'21:05' is not a time of the form hh:mm:ss"},
        {M("24:05:07"), "hour 24 is not 0 to 23"},
        {M("21:05:60"), "second 60 is not below 60"},
        {"30.02.2021 21:05:07 x 08:13:49.63 -05:30:00.0 y 12.3", "day 30 is not a day of 2021-02 (1 to 28)"},
        {M("21:05:07", "08:13"), "right ascension '08:13' is none"},
        {M("21:05:07", "08:13:49.63", "-95:30:00.0"), "declination '-95:30:00.0' is none"},
        {M("21:05:07", "08:13:49.63", "-05:30:00.0", "bright"), "magnitude 'bright' is no number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TFuncRes r;
        // Six opening lines, the object and one good measurement put the faulty line at number 9.
        lckako_meas(With({"A a", M("21:05:07"), c.line, "end"}), "O", r);
        EXPECT_EQ(r.code, 5);
        // A find from the end limited to position 0 tests for a prefix, so more text may follow
        // the quoted line.
        EXPECT_EQ(r.comment.rfind("line 9: " + std::string(c.why) + ": " + c.line, 0), 0u) << r.comment;
    }
}

TEST(BlockFile, DateWithoutThreePartsGivesCodeWithItsLineAndKeepsWhatWasRead) {
    const std::string m = M("21:05:07.123");
    // Two parts, no dots at all, and four parts.
    for (const std::string date : {"14.03", "2021-03-14", "14.03.2021.1"}) {
        SCOPED_TRACE(date);
        const auto lines = With({"A a", m, "end", "B b", m, date + " 21:05:07 x 08:13:49 -05:30:00 y 12", m, "end"});
        TFuncRes r;
        const auto t = lckako_meas(lines, "O", r);
        EXPECT_EQ(r.code, 5);
        EXPECT_NE(r.comment.find("line 12"), std::string::npos) << r.comment;
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[0].Blobs.size(), 1u);
        // The measurement before the faulty line is kept, and the good one after it is no longer
        // read.
        EXPECT_EQ(t[1].Blobs.size(), 1u);
        // Without a result object to carry the code, the same input throws, and what was read is
        // lost to the caller.
        EXPECT_THROW(lckako_meas(lines, "O"), VastrelException);
    }
}
