// The comparator on objects and reference files written here: per-frame figures, the
// flags and the compare code, names and matching, reference reading, and the calls of
// the test-data saver (through a recording saver loaded in a child process).
#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Comparator.h"
#include "SyntheticFrame.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using Params = comparator::StatisticParameters;

namespace {

// Checks the comparator by building it over small made-up series and reading back both the tables
// it writes and its inner state. The probe class opens that state, so a test can overwrite
// obsParameters after construction and then ask for the code or the table, with no stars needed to
// produce those figures. Star and SeriesObjects make the input, Expected works out the same
// figures independently, and Lines and Fields take the written tables apart. For the saver calls
// this same binary is started again: kSaverChild is initialised before main and, when its
// environment variable is set, does the child's work and exits.
class comparatorProbe : public comparator {
public:
    using comparator::comparator;
    using comparator::allFrameNames;
    using comparator::compareFlags;
    using comparator::objects;
    using comparator::obsParameters;
    using comparator::referenceNames;
    using comparator::validParameters;
};

// A closing line break adds no empty entry, and a last line without one still counts, so the size
// of the result is the number of lines in the text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t pos = 0;
    while (true) {
        const size_t tab = line.find('\t', pos);
        // On the last field tab is npos, and npos - pos still exceeds what is left of the line, so
        // substr takes everything to the end. An empty line gives one empty field, and a trailing
        // TAB gives a final empty one.
        fields.push_back(line.substr(pos, tab - pos));
        if (tab == std::string::npos) return fields;
        pos = tab + 1;
    }
}

// An object whose Ra residual on the sky is dRa and Dec residual dDec (degrees).
frameObject Star(int frame, double raRef, double decRef, double dRa, double dDec) {
    frameObject o;
    o.frameIndex = frame;
    o.raRef = raRef;
    o.decRef = decRef;
    // dec has to be set before ra, because the Ra offset is divided by the cosine of the measured
    // declination, the same one Expected multiplies by. At dec 60 a dRa of 0.001 is stored as an
    // offset of about 0.002 and comes back as 0.001.
    o.dec = decRef + dDec;
    o.ra = raRef + dRa / std::cos(o.dec * ERFA_DD2R);
    return o;
}

// Figures of one frame computed here without the program's classes: spreads by the
// two-pass formula, central angles by ERFA.
Params Expected(const std::vector<frameObject>& objects, int frame) {
    // Works on the raw objects in degrees and turns to arcseconds at the end. Called only for
    // frames with several stars: with a single one the divisors n - 1 below are zero.
    std::vector<double> ra, dec, sep;
    for (const auto& o : objects) {
        if (o.frameIndex != frame) continue;
        ra.push_back((o.ra - o.raRef) * std::cos(o.dec * ERFA_DD2R));
        dec.push_back(o.dec - o.decRef);
        sep.push_back(eraSeps(o.ra * ERFA_DD2R, o.dec * ERFA_DD2R, o.raRef * ERFA_DD2R, o.decRef * ERFA_DD2R) *
                      ERFA_DR2D);
    }
    // Sample spread: the mean is found first, then the squared distances from it are summed and
    // divided by n - 1.
    auto sd = [](const std::vector<double>& v) {
        double m = 0, s = 0;
        for (double x : v) m += x / double(v.size());
        for (double x : v) s += (x - m) * (x - m);
        return std::sqrt(s / double(v.size() - 1));
    };
    // The central angle is a distance and has no sign, so no mean is taken off: the squares are
    // summed as they are. The divisor is still n - 1, not n, which is why a lone star gives an
    // infinite value here and not its own distance.
    double rms = 0;
    for (double x : sep) rms += x * x;
    return {"", sd(ra) * 3600, sd(dec) * 3600, std::sqrt(rms / double(sep.size() - 1)) * 3600};
}

// Three frames: seven stars on the first, none on the second, four on the third, and
// two stars of frames that are not in the list.
std::vector<frameObject> SeriesObjects() {
    // The fixed seed makes each call in a run return the same objects, so a test may call this
    // twice, or once here and once in the child process, and still speak of one series.
    std::mt19937_64 rng(5);
    std::normal_distribution<double> g(0, 0.3 / 3600);
    std::vector<frameObject> objects;
    // The scatter is 0.3 arcseconds, doubled in Dec on frame 0 and tripled in Ra on frame 2. The
    // frames and columns thus have different figures, and a swapped column or a wrong frame would
    // show.
    for (int i = 0; i < 7; ++i) objects.push_back(Star(0, 150 + i * 0.01, 30 + i * 0.02, g(rng), 2 * g(rng)));
    for (int i = 0; i < 4; ++i) objects.push_back(Star(2, 151 + i * 0.01, -10 + i * 0.02, 3 * g(rng), g(rng)));
    // The residuals of the two stray stars are a whole degree, thousands of times the scatter, so
    // counting either of them into a listed frame would spoil its figures plainly.
    objects.push_back(Star(3, 150, 30, 1, 1));
    objects.push_back(Star(-1, 150, 30, 1, 1));
    return objects;
}

// Deliberately out of order: frameIndex is a position in this list, so frame 0 is 0003.fit and
// frame 1, the one without stars, is 0001.fit. The statistic file keeps this order, while the
// compare table is sorted by name.
const std::vector<std::string> kFrames{"0003.fit", "0001.fit", "0002.fit"};

TEST(Comparator, FiguresOfEachFrame) {
    orvextest::TempDir dir;
    const std::vector<frameObject> objects = SeriesObjects();
    comparatorProbe c(dir.file("none.dat"), dir.str() + "/", kFrames, Params(), Params(), objects);
    // The central angles are filled in by the constructor, for the stray stars too, before any
    // file is written.
    for (const auto& o : c.objects) EXPECT_NE(o.centerAngle, 0);
    c.writeStatisticDataToFile();
    const auto lines = Lines(orvextest::ReadAll(dir.file("statisticData.dat")));
    ASSERT_EQ(lines.size(), 3u);
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(kFrames[size_t(f)]);
        const auto fields = Fields(lines[size_t(f)]);
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(fields[0], kFrames[size_t(f)]);
        // The point and four decimals make five characters: in "0.3127" the size is 6 and the
        // point is at 1.
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(fields[size_t(k)].size() - fields[size_t(k)].find('.'), 5u);
        if (f == 1) {
            // A frame without stars still gets its line, with zeros and not NaN, so line numbers
            // stay in step with the frame list.
            EXPECT_EQ(lines[1], "0001.fit\t0.0000\t0.0000\t0.0000");
            continue;
        }
        const Params want = Expected(objects, f);
        // Rounding to four decimals can move a value by 0.00005 at most; the tolerance is that
        // plus a little room for floating-point error.
        EXPECT_NEAR(std::stod(fields[1]), want.raValue, 5.1e-5);
        EXPECT_NEAR(std::stod(fields[2]), want.decValue, 5.1e-5);
        EXPECT_NEAR(std::stod(fields[3]), want.caValue, 5.1e-5);
        EXPECT_GT(want.caValue, 0.1);
    }
}

// One row of the table: the observed figure o, the reference r, the two Ra thresholds, and the
// flag text and compare code that they must give.
struct FlagCase {
    double o, r, eps, minDev;
    std::string flag;
    int code;
};

// One Ra figure against its reference; the Dec and central-angle figures equal theirs.
TEST(Comparator, FlagsOfOneFigure) {
    // The flags "1", "1*" and "10" all go with code 1, and "0" and "0*" with code 0. The fourth
    // and fifth rows differ only in minDev: 0.58 lies 0.08 above 0.5, which is worse with a
    // minimum of 0.05 but not with 0.1. The last row has a zero reference.
    const FlagCase cases[] = {
        {0.7, 0.5, 0.1, 0.05, "1*", 1}, {0.5, 0.5, 0, 0, "0", 0},     {0.3, 0.5, 0, 0, "0*", 0},
        {0.58, 0.5, 0.1, 0.05, "1", 1}, {0.58, 0.5, 0.1, 0.1, "0", 0}, {0.65, 0.5, 0.5, 0, "10", 1},
        {0.39, 0.5, 0.5, 0, "0*", 0},   {0.45, 0.5, 0, 0, "0", 0},     {0.5, 0, 0, 0, "1*", 1},
    };
    orvextest::TempDir dir;
    for (const FlagCase& fc : cases) {
        SCOPED_TRACE(std::to_string(fc.o) + " against " + std::to_string(fc.r) + " eps " + std::to_string(fc.eps) +
                     " min " + std::to_string(fc.minDev));
        orvextest::WriteAll(dir.file("ref.dat"), "F1\t" + std::to_string(fc.r) + "\t1\t1\n");
        // The Dec and central-angle thresholds are zero, yet both flags stay "0", because those
        // figures equal their references of 1 exactly.
        comparatorProbe c(dir.file("ref.dat"), dir.str() + "/", {"F1"}, {"", fc.eps, 0, 0}, {"", fc.minDev, 0, 0},
                          {});
        // No objects are passed, so the figure is put in by hand. This must come before the
        // writing and the code, which are worked out from obsParameters when they are called.
        c.obsParameters[0] = {"F1", fc.o, 1, 1};
        c.writeCompareDataToFile();
        EXPECT_EQ(c.getCompareCode(), fc.code);
        const auto lines = Lines(orvextest::ReadAll(dir.file("compareData.dat")));
        ASSERT_EQ(lines.size(), 2u);
        const auto fields = Fields(lines[1]);
        ASSERT_EQ(fields.size(), 14u);
        EXPECT_EQ(fields[11], fc.flag);
        EXPECT_EQ(fields[12], "0");
        EXPECT_EQ(fields[13], "0");
    }
}

// The whole example: 0.7, 0.5 and 0.3 against 0.5 with Ra thresholds 0.1 and 0.05.
TEST(Comparator, ThreeFiguresOfOneFrame) {
    orvextest::TempDir dir;
    orvextest::WriteAll(dir.file("ref.dat"), "F1\t0.5\t0.5\t0.5\n");
    comparatorProbe c(dir.file("ref.dat"), dir.str() + "/", {"F1"}, {"", 0.1, 0, 0}, {"", 0.05, 0, 0}, {});
    c.obsParameters[0] = {"F1", 0.7, 0.5, 0.3};
    // The code is asked for before any table is written, so it must not depend on
    // writeCompareDataToFile having run.
    EXPECT_EQ(c.getCompareCode(), 1);
    c.writeCompareDataToFile(dir.file("cmp.dat"));
    EXPECT_EQ(orvextest::ReadAll(dir.file("cmp.dat")),
              "FrameID\tFrameName\trmsRa_obs\trmsDe_obs\trmsCA_obs\trmsRa_valid\trmsDe_valid\trmsCA_valid"
              "\tRa_O-C\tDe_O-C\tCA_O-C\tRa_flag\tDe_flag\tCA_flag\n"
              "1\tF1\t0.7000\t0.5000\t0.3000\t0.5000\t0.5000\t0.5000\t0.2000\t0.0000\t-0.2000\t1*\t0\t0*\n");
    // Two frames each worse in one figure still give 1; a frame worse in two gives 2.
    orvextest::WriteAll(dir.file("ref.dat"), "F1\t0.5\t0.5\t0.5\nF2\t0.5\t0.5\t0.5\n");
    // With empty thresholds any rise above the reference counts as worse.
    comparatorProbe two(dir.file("ref.dat"), dir.str() + "/", {"F1", "F2"}, {}, {}, {});
    two.obsParameters[0] = {"F1", 0.9, 0.5, 0.5};
    two.obsParameters[1] = {"F2", 0.5, 0.9, 0.5};
    // The code is the number of worse figures in the worst frame, not a sum over frames: F1 is
    // worse in Ra alone and F2 in Dec alone, so it is 1 and not 2.
    EXPECT_EQ(two.getCompareCode(), 1);
    comparatorProbe worse(dir.file("ref.dat"), dir.str() + "/", {"F1", "F2"}, {}, {}, {});
    // F1 keeps the zeros of a frame without stars, which are better than 0.5, so the code of 2
    // comes from F2 alone.
    worse.obsParameters[1] = {"F2", 0.9, 0.5, 0.9};
    EXPECT_EQ(worse.getCompareCode(), 2);
}

TEST(Comparator, NamesSortedAndMatchedByBeginning) {
    orvextest::TempDir dir;
    orvextest::WriteAll(dir.file("ref.dat"),
                        "0001.fit.x\t0.1\t0.2\t0.3\n0002.fit\t0.4\t0.5\t0.6\n0001.fit.y\t9\t9\t9\n");
    const std::vector<frameObject> objects = SeriesObjects();
    // Position 0 is 0003.fit, so it takes the seven stars of frame 0. The four stars of frame 2
    // are now outside the list and must be ignored.
    comparatorProbe c(dir.file("ref.dat"), dir.str() + "/", {"0003.fit", "0001.fit"}, {}, {}, objects);
    c.writeCompareDataToFile();
    const auto lines = Lines(orvextest::ReadAll(dir.file("compareData.dat")));
    // The header and three rows: 0001.fit.y also begins with 0001.fit, so it gets no row of its
    // own even though its figures are not used.
    ASSERT_EQ(lines.size(), 4u);
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 1; i < lines.size(); ++i) rows.push_back(Fields(lines[i]));
    EXPECT_EQ(rows[0][0], "1");
    EXPECT_EQ(rows[0][1], "0001.fit");
    EXPECT_EQ(rows[1][0], "2");
    EXPECT_EQ(rows[1][1], "0002.fit");
    EXPECT_EQ(rows[2][0], "3");
    EXPECT_EQ(rows[2][1], "0003.fit");
    // 0001.fit: its figures (frame 1 of the list has no objects) and the first
    // reference beginning with its name.
    EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 2, rows[0].end()),
              (std::vector<std::string>{"0.0000", "0.0000", "0.0000", "0.1000", "0.2000", "0.3000", "-0.1000",
                                        "-0.2000", "-0.3000", "0*", "0*", "0*"}));
    // Reference only.
    EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 2, rows[1].end()),
              (std::vector<std::string>{"NaN", "NaN", "NaN", "0.4000", "0.5000", "0.6000", "NaN", "NaN", "NaN", "NaN",
                                        "NaN", "NaN"}));
    // Series only.
    const Params want = Expected(objects, 0);
    // The observed figures are written although there is no reference; the nine columns after
    // them, references, differences and flags, are NaN.
    EXPECT_NEAR(std::stod(rows[2][2]), want.raValue, 5.1e-5);
    EXPECT_EQ(std::vector<std::string>(rows[2].begin() + 5, rows[2].end()),
              (std::vector<std::string>(9, "NaN")));
    // Frames known to one side only do not raise the code, and 0001.fit is better than its
    // reference in all three figures.
    EXPECT_EQ(c.getCompareCode(), 0);
}

TEST(Comparator, UnreadableReference) {
    orvextest::TempDir dir;
    fs::create_directory(dir.file("folder"));
    orvextest::WriteAll(dir.file("empty.dat"), "");
    // A path that does not exist, a directory and a file of no bytes must all act as an empty
    // reference, not as an error.
    for (const char* ref : {"missing.dat", "folder", "empty.dat"}) {
        SCOPED_TRACE(ref);
        comparatorProbe c(dir.file(ref), dir.str() + "/", kFrames, {"", 0.1, 0.1, 0.1}, {}, SeriesObjects());
        EXPECT_TRUE(c.referenceNames.empty());
        EXPECT_EQ(c.getCompareCode(), 0);
        c.writeCompareDataToFile(dir.file("cmp.dat"));
        const auto lines = Lines(orvextest::ReadAll(dir.file("cmp.dat")));
        // The header and one row for each frame of the series: without a reference the table is
        // still complete, and only its last nine columns are NaN.
        ASSERT_EQ(lines.size(), 4u);
        for (size_t i = 1; i < 4; ++i) {
            const auto fields = Fields(lines[i]);
            ASSERT_EQ(fields.size(), 14u);
            EXPECT_EQ(std::vector<std::string>(fields.begin() + 5, fields.end()), std::vector<std::string>(9, "NaN"));
        }
    }
    // Output files that cannot be made are left out without harm.
    comparatorProbe c(dir.file("missing.dat"), dir.file("no-folder/"), kFrames, {}, {}, SeriesObjects());
    c.writeCompareDataToFile();
    c.writeStatisticDataToFile();
    EXPECT_FALSE(fs::exists(dir.file("no-folder")));
}

// A statistic file is the next run's reference. A frame with one star has no spread
// ("nan") and an infinite RMS ("inf"): the reading goes on past it.
TEST(Comparator, StatisticFileAsNextReference) {
    orvextest::TempDir dir;
    std::vector<frameObject> objects = SeriesObjects();
    // With five names in the list, index 3 is valid as well, so the former stray star now belongs
    // to 0004.fit. That frame and 0005.fit have one star each, and 0002.fit has none.
    objects.push_back(Star(4, 10, 10, 0.0001, 0.0002));
    const std::vector<std::string> frames{"0001.fit", "0002.fit", "0003.fit", "0004.fit", "0005.fit"};
    comparatorProbe first(dir.file("none.dat"), dir.str() + "/", frames, {}, {}, objects);
    first.writeStatisticDataToFile(dir.file("run1.dat"));
    const std::string run1 = orvextest::ReadAll(dir.file("run1.dat"));
    EXPECT_NE(run1.find("0005.fit\tnan\tnan\tinf\n"), std::string::npos) << run1;

    // The reference holds the same figures rounded to four decimals, so they may differ by up to
    // 0.00005. The thresholds lie far above that, and no figure can be flagged for its rounding.
    const Params eps{"", 0.1, 0.1, 0.1}, minDev{"", 0.05, 0.05, 0.05};
    comparatorProbe second(dir.file("run1.dat"), dir.str() + "/", frames, eps, minDev, objects);
    ASSERT_EQ(second.referenceNames, frames);
    EXPECT_EQ(second.getCompareCode(), 0);
    second.writeCompareDataToFile(dir.file("cmp.dat"));
    const auto lines = Lines(orvextest::ReadAll(dir.file("cmp.dat")));
    ASSERT_EQ(lines.size(), 6u);
    // All five frames must come out as "0", including those whose figures are nan and inf on both
    // sides.
    for (size_t i = 1; i < 6; ++i) {
        const auto fields = Fields(lines[i]);
        EXPECT_EQ(std::vector<std::string>(fields.begin() + 11, fields.end()),
                  (std::vector<std::string>{"0", "0", "0"}))
            << lines[i];
    }
}

TEST(Comparator, ReadingTheReferenceFile) {
    orvextest::TempDir dir;
    struct Case {
        std::string text;
        std::vector<Params> records;
    };
    const Case cases[] = {
        // Numbers may run over line ends; the rest of the line is skipped.
        {"F1\t0.5\n0.6\n 0.7 tail text\nF2\t+1\t2e-1\t-3\n", {{"F1", 0.5, 0.6, 0.7}, {"F2", 1, 0.2, -3}}},
        // A number that cannot be read ends the reading; what was read stays.
        {"F1\t0.5\tx\t1\nF2\t1\t1\t1\n", {{"F1", 0.5, 0, 0}}},
        // A last piece without a TAB is no record.
        {"F1\t1\t1\t1\n\n", {{"F1", 1, 1, 1}}},
        {"F1\t1\t1\t1\nno tab here\n", {{"F1", 1, 1, 1}}},
        // Names are taken as they stand, blanks included.
        {" F 1 \t1\t2\t3", {{" F 1 ", 1, 2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        orvextest::WriteAll(dir.file("ref.dat"), c.text);
        comparatorProbe cmp(dir.file("ref.dat"), dir.str() + "/", {}, {}, {}, {});
        // Checked with ASSERT because the loop below indexes validParameters and referenceNames by
        // the expected count.
        ASSERT_EQ(cmp.validParameters.size(), c.records.size());
        for (size_t i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ(cmp.validParameters[i].frameName, c.records[i].frameName);
            EXPECT_EQ(cmp.referenceNames[i], c.records[i].frameName);
            EXPECT_EQ(cmp.validParameters[i].raValue, c.records[i].raValue);
            EXPECT_EQ(cmp.validParameters[i].decValue, c.records[i].decValue);
            EXPECT_EQ(cmp.validParameters[i].caValue, c.records[i].caValue);
        }
    }
}

// 100000 lines are read whole; a line after them is not.
TEST(Comparator, LongReferenceFile) {
    orvextest::TempDir dir;
    std::string text;
    char name[16];
    // The numbers are padded to six digits so that sorting by name keeps them in numeric order,
    // and "G" sorts after all of them.
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(name, sizeof name, "F%06d", i);
        text += std::string(name) + "\t0.25\t0.5\t0.75\n";
    }
    text += "G\t1\t1\t1\n";
    orvextest::WriteAll(dir.file("ref.dat"), text);
    comparatorProbe c(dir.file("ref.dat"), dir.str() + "/", {"F000000", "F099999", "G"}, {}, {}, {});
    ASSERT_EQ(c.referenceNames.size(), 100000u);
    EXPECT_EQ(c.referenceNames.back(), "F099999");
    // F000000 and F099999 match reference names and add nothing. G lies past the limit, so it is
    // known from the series alone and makes the one extra name.
    EXPECT_EQ(c.allFrameNames.size(), 100001u);
    c.writeCompareDataToFile();
    const auto lines = Lines(orvextest::ReadAll(dir.file("compareData.dat")));
    ASSERT_EQ(lines.size(), 100002u);
    // Index 0 is the header, so the index equals the FrameID. The frame has no stars: its zeros
    // stand against 0.25, 0.5 and 0.75, and the differences are negative.
    EXPECT_EQ(lines[100000], "100000\tF099999\t0.0000\t0.0000\t0.0000\t0.2500\t0.5000\t0.7500\t-0.2500\t-0.5000"
                             "\t-0.7500\t0*\t0*\t0*");
    EXPECT_EQ(Fields(lines[100001])[1], "G");
    EXPECT_EQ(Fields(lines[100001])[5], "NaN");
}

// ---- the test-data saver, recorded in a child process ----

// The child: the comparator over a fixed series, its statistic file written to the
// path in TOLVANE_SAVER_CHILD, with the recording saver loaded in place of the stand-in.
const bool kSaverChild = [] {
    // Runs while the globals are initialised, before main and so before any test. kFrames must
    // stay defined above this point, since globals of one file are initialised in the order they
    // are written.
    const char* statFile = std::getenv("TOLVANE_SAVER_CHILD");
    if (!statFile) return false;
    comparator c("", std::getenv("TOLVANE_SAVER_OUTPUT"), kFrames, {}, {}, SeriesObjects());
    c.writeStatisticDataToFile(statFile);
    // Ends the child here; going on would run the whole test suite inside it.
    std::exit(0);
}();

std::string SelfPath() {
    char buf[4096];
    // readlink does not end the text with a zero byte, so the string is built from the returned
    // length. A failure gives -1 and with it an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

TEST(Comparator, SaverCallsFollowEachStatisticLine) {
    ASSERT_FALSE(kSaverChild);
    orvextest::TempDir dir;
    const std::string recording = ORVEX_BINARY_DIR "/tests/narsen-recording";
    // Without the recording library the child could load another one in its place and leave no
    // record, so its absence is reported here.
    ASSERT_TRUE(fs::exists(recording + "/libnarsen.so"));
    struct Case {
        std::string statFile;
        bool written;
    };
    for (const Case& c : {Case{dir.file("stat.dat"), true}, Case{dir.file("no-folder/stat.dat"), false}}) {
        SCOPED_TRACE(c.statFile);
        const std::string record = dir.file("calls.txt");
        // The recorder appends to its file, so the calls of the first case would otherwise be
        // counted again in the second.
        fs::remove(record);
        const std::string output = dir.str() + "/";
        // The variables are set for the child alone. The watched file is the very statistic file
        // that the child writes, which lets each call record how far the writing has come.
        const int rc = orvextest::RunTool(
            "LD_LIBRARY_PATH=" + orvextest::ShellQuote(recording) + " NARSEN_RECORD=" + orvextest::ShellQuote(record) +
            " NARSEN_WATCH=" + orvextest::ShellQuote(c.statFile) + " TOLVANE_SAVER_CHILD=" +
            orvextest::ShellQuote(c.statFile) + " TOLVANE_SAVER_OUTPUT=" + orvextest::ShellQuote(output) + " " +
            orvextest::ShellQuote(SelfPath()));
        ASSERT_EQ(rc, 0);
        const auto calls = Lines(orvextest::ReadAll(record));
        // Three frames with three figures each, the frame without stars included, and as many when
        // the statistic file cannot be made.
        ASSERT_EQ(calls.size(), 9u);
        const auto stat = Lines(orvextest::ReadAll(c.statFile));
        EXPECT_EQ(stat.size(), c.written ? 3u : 0u);
        for (size_t f = 0; f < 3; ++f)
            for (size_t k = 0; k < 3; ++k) {
                SCOPED_TRACE(calls[f * 3 + k]);
                // Splitting at '|' keeps the empty group as an empty piece. The temporary paths
                // must not hold that character, or the count of six would fail.
                std::vector<std::string> parts;
                std::stringstream in(calls[f * 3 + k]);
                for (std::string p; std::getline(in, p, '|');) parts.push_back(p);
                ASSERT_EQ(parts.size(), 6u);
                EXPECT_EQ(parts[0], output);
                EXPECT_EQ(parts[1], "");
                EXPECT_EQ(parts[2], kFrames[f]);
                EXPECT_EQ(parts[3], "param00" + std::to_string(k + 1));
                if (c.written) {
                    // The saver gets the same rounded text that stands in the file. Field 0 is the
                    // frame name, so figure k is field k + 1.
                    EXPECT_EQ(parts[4], Fields(stat[f])[k + 1]);
                    // Made right after the frame's line, before the next one.
                    EXPECT_EQ(parts[5], std::to_string(f + 1));
                } else {
                    // The recorder cannot open a file that was never made, so its line count stays
                    // at -1.
                    EXPECT_EQ(parts[5], "-1");
                }
            }
    }
}

}  // namespace
