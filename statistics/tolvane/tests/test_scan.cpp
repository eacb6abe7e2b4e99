// The series scan, the title-page lines from frame headers, folder paths and makePath.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TolvaneTest.h"

namespace fs = std::filesystem;
using namespace tolvanetest;

namespace {

// An astrometry program over `series` with these counts.
std::string AstrometryConfig(const orvextest::TempDir& dir, const std::string& framesCountMax = "500") {
    // The file always has the same name inside `dir`, so a second call in one test replaces the
    // configuration of the first.
    const std::string conf = dir.file("a.conf");
    orvextest::WriteAll(conf, ConfigXml("ReportAstrometry", {{"framesCountMax", framesCountMax},
                                                             {"starsCountMax", "100"},
                                                             {"reportAllStar", "1"},
                                                             {"reportRefStar", "1"}}));
    return conf;
}

// gtest's ASSERT macros need a function returning void, and a failure here leaves the helper but
// not the calling test. The test then runs on without the frame and fails again at its own frame
// checks.
void WriteFrame(const std::string& path, const orvextest::SynthFrame& f) {
    ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0) << path;
}

// The scan of the program's series, as process runs it before the mode's step.
int Scan(programProbe& p) {
    // `config.seriesPath` already ends in a separator by now, because the constructor added one if
    // it was missing. `process` is not run, so a test sees the frames as the scan left them and
    // can set other members before it asks for the title lines.
    p._scanSeriesPath(p.config.seriesPath);
    return p.errorCode;
}

// Keeps the order of `frames`, so a comparison with this list checks the sorting as well as the
// selection. A name is what follows `STEP-` in the file name, extension included.
std::vector<std::string> Names(const programProbe& p) {
    std::vector<std::string> names;
    for (const auto& f : p.frames) names.push_back(f.name);
    return names;
}

// Two codes are told apart: 110 for a folder that is missing or has nothing in it, 111 for one
// that has files but no frame among them.
TEST(Scan, MissingOrEmptyFolderOrNoFrame) {
    orvextest::TempDir dir;
    const std::string conf = AstrometryConfig(dir);
    fs::create_directory(dir.file("empty"));
    fs::create_directory(dir.file("others"));
    // Each of these five names breaks one rule for a frame: no `STEP-` prefix, a foreign
    // extension, no extension, a prefix in lower case, and a dot ahead of the prefix. The contents
    // don't matter, as a file with the right name would be taken even if unreadable.
    orvextest::WriteAll(dir.file("others/img.fit"), "x");
    orvextest::WriteAll(dir.file("others/STEP-1.txt"), "x");
    orvextest::WriteAll(dir.file("others/STEP-2"), "x");
    orvextest::WriteAll(dir.file("others/step-3.fit"), "x");
    orvextest::WriteAll(dir.file("others/.STEP-4.fit"), "x");
    struct Case {
        std::string series;
        int code;
    };
    // `missing` is never created, unlike the other two folders.
    for (const Case& c : {Case{"missing", 110}, Case{"empty", 110}, Case{"others", 111}}) {
        SCOPED_TRACE(c.series);
        programProbe p(conf, dir.file(c.series), dir.file("out"));
        EXPECT_EQ(p.process(), c.code);
        EXPECT_TRUE(p.frames.empty());
        // The same arguments go through the program itself, to check that the code `process`
        // returns also becomes the exit code and selects the printed text.
        const RunOutcome run = RunTolvane(dir, {conf, dir.file(c.series), dir.file("out")});
        EXPECT_EQ(run.out, Expected(c.code));
        EXPECT_EQ(run.exitCode, c.code);
    }
}

// Of six valid frames three are taken. `STEP-0002.FIT` fails on the case of its extension,
// `img.fit` on its prefix, and `STEP-0005.fit.bak` because the last extension is the one that
// counts.
TEST(Scan, TakesStepFramesWithLowerCaseExtensions) {
    orvextest::TempDir dir;
    const std::string series = dir.file("series");
    fs::create_directory(series);
    WriteFrame(series + "/STEP-0001.fit", SeriesFrame("Q1"));
    WriteFrame(series + "/STEP-0002.FIT", SeriesFrame("Q2"));
    WriteFrame(series + "/STEP-0003.fits", SeriesFrame("Q3"));
    WriteFrame(series + "/STEP-0004.fts", SeriesFrame("Q4"));
    WriteFrame(series + "/img.fit", SeriesFrame("Q5"));
    WriteFrame(series + "/STEP-0005.fit.bak", SeriesFrame("Q6"));
    programProbe p(AstrometryConfig(dir), series, dir.file("out"));
    EXPECT_EQ(Scan(p), 0);
    // Fatal, because the loop below indexes three elements.
    ASSERT_EQ(p.frames.size(), 3u);
    EXPECT_EQ(Names(p), (std::vector<std::string>{"0001.fit", "0003.fits", "0004.fts"}));
    const std::string qvtIds[] = {"Q1", "Q3", "Q4"};
    // `index` is the position among the frames taken, not the number in the file name: `0003.fits`
    // has index 1, since `STEP-0002.FIT` was passed over.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.frames[i].index, i);
        EXPECT_EQ(p.frames[i].qvtId, qvtIds[i]);
        EXPECT_EQ(p.frames[i].head.QVTID, qvtIds[i]);
        EXPECT_EQ(p.frames[i].path, series + "/STEP-" + p.frames[i].name);
    }
}

// Names are compared as bytes, not as numbers: `10.fit` comes before `2.fit` because '1' is less
// than '2', and after `1.fit` because '.' is less than '0'. The limit cuts the sorted list, so 2
// keeps `1.fit` and `10.fit`. A limit of 0 or below still leaves one frame.
TEST(Scan, FrameLimitFollowsByteOrder) {
    orvextest::TempDir dir;
    const std::string series = dir.file("series");
    fs::create_directory(series);
    // Created out of order, so that the expected order has to come from the scan. Plain text will
    // do, since an unreadable file still counts as a frame.
    for (const char* n : {"STEP-2.fit", "STEP-10.fit", "STEP-3.fit", "STEP-1.fit", "STEP-20.fit"})
        orvextest::WriteAll(series + "/" + n, "not a frame");
    struct Case {
        std::string limit;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"2", {"1.fit", "10.fit"}},
        {"0", {"1.fit"}},
        {"-4", {"1.fit"}},
        {"4", {"1.fit", "10.fit", "2.fit", "20.fit"}},
        {"500", {"1.fit", "10.fit", "2.fit", "20.fit", "3.fit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("framesCountMax " + c.limit);
        programProbe p(AstrometryConfig(dir, c.limit), series, dir.file("out"));
        EXPECT_EQ(Scan(p), 0);
        EXPECT_EQ(Names(p), c.names);
    }
}

// A file that is no FITS at all is still a frame, with every header value unset.
TEST(Scan, UnreadableFrameIsTaken) {
    orvextest::TempDir dir;
    const std::string series = dir.file("series");
    fs::create_directory(series);
    orvextest::WriteAll(series + "/STEP-0001.fit", "garbage, not FITS");
    WriteFrame(series + "/STEP-0002.fit", SeriesFrame("Q2"));
    programProbe p(AstrometryConfig(dir), series, dir.file("out"));
    EXPECT_EQ(Scan(p), 0);
    ASSERT_EQ(p.frames.size(), 2u);
    // A nonzero `Status` marks the failed read. The scan itself still returns 0, and the frame
    // keeps its place ahead of the readable one.
    EXPECT_NE(p.frames[0].head.Status, 0);
    EXPECT_EQ(p.frames[0].qvtId, "HeadNone");
    EXPECT_EQ(p.frames[0].head.NAXIS1, -1);
    EXPECT_EQ(p.frames[1].qvtId, "Q2");
    // The lines come from `frames[0]`, here the unreadable one, although the second frame has a
    // full header.
    const report::SeriesInfo info = p._getSeriesInfo();
    ASSERT_EQ(info.infoLines.size(), 19u);
    // The size line is the exception: it prints the unset -1 as it stands, where the lines checked
    // below replace it with words.
    EXPECT_EQ(info.infoLines[1], "Frame size: -1 x -1 pixel");
    // The reader's unset markers are no values to print.
    const std::vector<std::string> unknown = {
        "Aperture: not in the frame's header",
        "Focal length: not in the frame's header",
        "Pixel size: not in the frame's header",
        "Pixel scale: not in the frame's header",
        "Date Observation: not in the frame's header",
        "Start time Observation: not in the frame's header",
    };
    EXPECT_EQ(std::vector<std::string>(info.infoLines.begin() + 2, info.infoLines.begin() + 8), unknown);
    // These are the telescope, observer, object and the two catalogue lines. Exposure, filter and
    // polynomial degree, at 8, 9 and 13, are not checked here.
    for (size_t line : {10u, 11u, 12u, 14u, 15u})
        EXPECT_NE(info.infoLines[line].find(": not in the frame's header"), std::string::npos) << info.infoLines[line];
}

TEST(SeriesInfo, TitleLinesOfTheFirstFrame) {
    orvextest::TempDir dir;
    const std::string series = dir.file("series");
    fs::create_directory(series);
    orvextest::SynthFrame first = SeriesFrame("Q1");
    // Width and height differ, so that swapping them would show.
    first.width = 4096;
    first.height = 10;
    first.SetKey("APERTURE", 500.0);
    // 23:59:50 plus half of 30 s: the middle of the exposure is on the next day, its
    // start on this one.
    first.SetKey("DATE-OBS", "2024-05-06T23:59:50.000");
    WriteFrame(series + "/STEP-0001.fit", first);
    orvextest::SynthFrame second = SeriesFrame("Q2");
    // Must not appear in the result: the second frame adds to the count and nothing else.
    second.SetKey("TELESCOP", "Other");
    WriteFrame(series + "/STEP-0002.fit", second);

    programProbe p(AstrometryConfig(dir), series, dir.file("out"));
    ASSERT_EQ(Scan(p), 0);
    // Set by hand after the scan, so the range lines have known values. They also pin the number
    // format, six significant digits with an exponent where needed: 1e6 prints as `1e+06` and 1e-5
    // as `1e-05`.
    p.minRa = 0.5;
    p.maxRa = 1e6;
    p.minDe = -12.25;
    p.maxDe = 1e-5;
    const report::SeriesInfo info = p._getSeriesInfo();
    EXPECT_EQ(info.title, "Vastrel");
    EXPECT_EQ(info.subtitle, "Report Astrometry");
    EXPECT_EQ(info.framesCount, 2);
    EXPECT_EQ(info.frameWidth, 4096);
    EXPECT_EQ(info.frameHeight, 10);
    EXPECT_EQ(info.startDate, "");
    // The pixel scale is 206265 arcseconds per radian times pixel size over focal length: 206265 *
    // 0.009 / 1000 gives about 1.8564.
    const std::vector<std::string> expected = {
        "Frames count: 2",
        "Frame size: 4096 x 10 pixel",
        "Aperture: 500 mm",
        "Focal length: 1000 mm",
        "Pixel size: 0.009 x 0.009 mm",
        "Pixel scale: 1.85638 x 1.85638 \"/pixel",
        "Date Observation: 2024-05-06",
        "Start time Observation: 23:59:50",
        "Exposition time: 30 sec",
        "Filter: Rc",
        "Telescope: Test-250",
        "Observer: Test Observer",
        "Object: FIELD-1",
        "Degree of astroreduction polynomial: 2",
        "Reference astrometry Catalog: UCAC4",
        "Reference photometry Catalog: APASS",
        "",
        "RA range: 0.5 : 1e+06",
        "DE range: -12.25 : 1e-05",
    };
    // Comparing the whole list fixes the order and the count of 19, which the other tests rely on
    // when they pick lines by index.
    EXPECT_EQ(info.infoLines, expected);
}

// The series' user configuration says which keys its camera writes and how its filters
// are spelt: the header is read with them, and what the frame lacks is said so.
TEST(SeriesInfo, HeaderReadWithTheSeriesConfiguration) {
    orvextest::TempDir dir;
    const std::string series = dir.file("series");
    fs::create_directories(series + "/vastrel");
    orvextest::SynthFrame f = SeriesFrame("Q1");
    // As a camera leaves it: its own filter key and words, no catalogue keys.
    for (const char* key : {"FLTR-CAT", "ASTROCAT", "PHOTOCAT", "FILTER"}) f.RemoveKey(key);
    f.SetKey("FILT-NAM", "Johnson V");
    // The edits to the configuration below concern the filter alone, so the exposure must be found
    // under this key without one.
    f.SetKey("EXPOSURE", 60.0);
    f.RemoveKey("EXPTIME");
    WriteFrame(series + "/STEP-0001.fit", f);
    std::string conf = orvextest::ReadAll(ORVEX_BINARY_DIR "/bin/orvex/default/satellites-default.conf");
    // Changes the first match only. The assertion stops the test data from silently staying as it
    // was if the default configuration no longer holds the text, though it leaves just the lambda,
    // not the test.
    const auto replace = [&conf](const std::string& from, const std::string& to) {
        const size_t at = conf.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        conf.replace(at, from.size(), to);
    };
    replace("<string>FILTER</string>", "<string>FILT-NAM</string>");
    // This entry gives the spelling found in the header, which is reported as plain `V`.
    replace("<string>V</string>", "<string>Johnson V</string>");
    // Has to be in place before the scan, which reads the headers with it.
    orvextest::WriteAll(series + "/vastrel/series.conf", conf);

    programProbe p(AstrometryConfig(dir), series, dir.file("out"));
    ASSERT_EQ(Scan(p), 0);
    const std::vector<std::string> lines = p._getSeriesInfo().infoLines;
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[6], "Date Observation: 2024-05-06");
    EXPECT_EQ(lines[7], "Start time Observation: 21:30:00");
    EXPECT_EQ(lines[8], "Exposition time: 60 sec");
    EXPECT_EQ(lines[9], "Filter: V");
    EXPECT_EQ(lines[14], "Reference astrometry Catalog: not in the frame's header");
    EXPECT_EQ(lines[15], "Reference photometry Catalog: not in the frame's header");
    // `HeadNone` is the reader's marker for an absent text value and must not reach the title
    // page.
    for (const std::string& line : lines) EXPECT_EQ(line.find("HeadNone"), std::string::npos) << line;
}

TEST(SeriesInfo, PlateDegreeAndPixelScale) {
    struct Case {
        size_t constants;
        std::string degree;
    };
    // A full polynomial of degree n in two variables has (n+1)(n+2)/2 terms, so 6 constants mean
    // degree 2, as 3 * 4 / 2 = 6, and 21 mean degree 5. For a count that gives no degree the line
    // stays, with nothing after the colon.
    const Case cases[] = {{0, ""}, {1, "0"}, {3, "1"}, {6, "2"}, {10, "3"}, {15, ""}, {21, "5"}, {22, ""}};
    orvextest::TempDir dir;
    const std::string conf = AstrometryConfig(dir);
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.constants) + " constants");
        // A new folder for each case, so that the frame of the case before is not scanned again.
        const std::string series = dir.file("s" + std::to_string(run++));
        fs::create_directory(series);
        orvextest::SynthFrame f = SeriesFrame("Q");
        f.plate.co1.assign(c.constants, 1e-6);
        f.plate.co2.assign(c.constants, 1e-6);
        f.withPlate = c.constants > 0;
        // A negative pixel width: no scale along X.
        f.SetKey("XPIXSZ", -9.0);
        f.SetKey("YPIXSZ", 13.5);
        f.SetKey("FOCALLEN", 2000.0);
        WriteFrame(series + "/STEP-1.fit", f);
        programProbe p(conf, series, dir.file("out"));
        ASSERT_EQ(Scan(p), 0);
        const report::SeriesInfo info = p._getSeriesInfo();
        ASSERT_EQ(info.infoLines.size(), 19u);
        EXPECT_EQ(info.infoLines[13], "Degree of astroreduction polynomial: " + c.degree);
        // Each axis is worked out by itself. Y is 206265 * 0.0135 / 2000, about 1.3923, with the
        // header's 13.5 micrometres taken as 0.0135 mm, while the negative X width gives 0.
        EXPECT_EQ(info.infoLines[5], "Pixel scale: 0 x 1.39229 \"/pixel");
    }
}

TEST(SeriesInfo, OtherModesGetTitleAndCountOnly) {
    orvextest::TempDir dir;
    const std::string series = dir.file("series");
    fs::create_directory(series);
    WriteFrame(series + "/STEP-1.fit", SeriesFrame("Q1"));
    const std::string conf = dir.file("c.conf");
    orvextest::WriteAll(conf, ConfigXml("StatisticComparator", ComparatorKeys()));
    // The four-argument form takes a reference file before the output folder. `ref.dat` is never
    // written, as neither the scan nor the title lines need it.
    programProbe p(conf, series, dir.file("ref.dat"), dir.file("out"));
    ASSERT_EQ(Scan(p), 0);
    const report::SeriesInfo info = p._getSeriesInfo();
    EXPECT_EQ(info.title, "Vastrel");
    EXPECT_EQ(info.framesCount, 1);
    EXPECT_EQ(info.subtitle, "");
    EXPECT_EQ(info.frameWidth, 0);
    EXPECT_TRUE(info.infoLines.empty());
}

TEST(Paths, OutputAndSeriesFoldersGetOneSeparator) {
    orvextest::TempDir dir;
    const std::string conf = AstrometryConfig(dir);
    struct Case {
        std::string given;
        std::string stored;
    };
    // A backslash counts as a separator too, so nothing is added after it. An empty path stays
    // empty, since adding a slash would turn it into the root folder.
    const Case cases[] = {{"out", "out/"}, {"out/", "out/"}, {"out\\", "out\\"}, {"", ""}, {"/a/b", "/a/b/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.given + "'");
        programProbe report(conf, c.given, c.given);
        EXPECT_EQ(report.config.reportPath, c.stored);
        EXPECT_EQ(report.config.seriesPath, c.stored);
        programProbe compare(conf, c.given, c.given, c.given);
        EXPECT_EQ(compare.config.comparatorPath, c.stored);
        // The reference is a file, not a folder, so its path is kept exactly as given.
        EXPECT_EQ(compare.config.referencePath, c.given);
    }
    // The same series written with and without its separator scans alike.
    const std::string series = dir.file("series");
    fs::create_directory(series);
    WriteFrame(series + "/STEP-1.fit", SeriesFrame("Q1"));
    programProbe plain(conf, series, "out"), slashed(conf, series + "/", "out/");
    EXPECT_EQ(Scan(plain), 0);
    EXPECT_EQ(Scan(slashed), 0);
    ASSERT_EQ(plain.frames.size(), 1u);
    ASSERT_EQ(slashed.frames.size(), 1u);
    // Equal paths show that the slash given by the caller is not doubled when the file name is
    // joined on.
    EXPECT_EQ(plain.frames[0].path, slashed.frames[0].path);
    EXPECT_EQ(plain.frames[0].path, series + "/STEP-1.fit");
}

TEST(Paths, MakePath) {
    orvextest::TempDir dir;
    const std::string deep = dir.file("one/two/three");
    // One parent exists beforehand, so `makePath` has to pass over it and create the two levels
    // below.
    fs::create_directory(dir.file("one"));
    EXPECT_TRUE(makePath(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    // `umask` can be read only by setting it, so the old value is put back at once. It belongs to
    // the whole process, and files created in between would get wider permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("one/two").c_str(), &st), 0);
    // The folder checked is the one in the middle, created on the way to `three`. With a mask of
    // 022 it gets 0755, with 077 it gets 0700.
    EXPECT_EQ(st.st_mode & 0777, 0755u & ~mask);
    EXPECT_TRUE(makePath(deep));                           // already there
    EXPECT_TRUE(makePath(dir.file("a/b/c/")));             // trailing separator
    EXPECT_TRUE(fs::is_directory(dir.file("a/b/c")));
    orvextest::WriteAll(dir.file("file"), "x");
    EXPECT_FALSE(makePath(dir.file("file")));              // names a file
    EXPECT_FALSE(makePath(dir.file("file/sub/deeper")));   // under a file
    fs::create_symlink(dir.file("one"), dir.file("link"));
    EXPECT_TRUE(makePath(dir.file("link")));               // a link to a folder is a folder
    EXPECT_FALSE(makePath(""));
}

}  // namespace
