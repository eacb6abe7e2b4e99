// Whole runs of the built tolvane in its three modes on series it is given: the files it
// leaves, the reports as PDF readers see them, and the result codes of its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../../pdf/tests/PdfTestUtil.h"
#include "SyntheticFrame.h"
#include "TolvaneSeries.h"
#include "Unprivileged.h"
#include "WriterTrials.h"

namespace fs = std::filesystem;
using namespace tolvanetest;

namespace {

const std::vector<std::pair<std::string, std::string>> kBothReports = {
    {"framesCountMax", "500"}, {"starsCountMax", "100000"}, {"reportAllStar", "true"}, {"reportRefStar", "true"}};
// The all-stars report alone: half the work, for tests of what is read.
const std::vector<std::pair<std::string, std::string>> kAllStarsOnly = {
    {"framesCountMax", "500"}, {"starsCountMax", "100000"}, {"reportAllStar", "true"}, {"reportRefStar", "false"}};

std::string Text(const std::string& pdf, int page = 0) {
    std::vector<std::string> args = {"pdftotext", "-layout"};
    if (page > 0) args.insert(args.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    args.insert(args.end(), {pdf, "-"});
    std::string out;
    EXPECT_EQ(pdftest::Run(args, &out), 0) << pdf;
    return out;
}

bool QpdfCheck(const std::string& pdf, std::string* out) { return pdftest::Run({"qpdf", "--check", pdf}, out) == 0; }

// Share of the pixels darker than mid-grey in a rectangle of a page rendered at 72 dpi
// (x and y in points from the lower left corner, as the page is drawn).
double DarkShare(const std::string& pdf, int page, int x0, int y0, int x1, int y1, const std::string& scratch) {
    const std::string prefix = scratch + "/page";
    if (pdftest::Run({"pdftoppm", "-f", std::to_string(page), "-l", std::to_string(page), "-r", "72", "-gray",
                      "-singlefile", pdf, prefix}) != 0)
        return -1;
    const std::string image = orvextest::ReadAll(prefix + ".pgm");
    std::istringstream header(image);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    header >> magic >> width >> height >> maxValue;
    if (magic != "P5" || maxValue != 255) return -1;
    const size_t start = static_cast<size_t>(header.tellg()) + 1;
    if (image.size() < start + size_t(width) * size_t(height)) return -1;
    size_t dark = 0, all = 0;
    for (int row = height - y1; row < height - y0; ++row) {
        for (int column = x0; column < x1; ++column, ++all)
            if (static_cast<unsigned char>(image[start + size_t(row) * size_t(width) + size_t(column)]) < 128) ++dark;
    }
    return all ? double(dark) / double(all) : -1;
}

// What each page of a report shows, from its first page; every page after the first
// carries its number.
using PageTexts = std::vector<std::vector<std::string>>;

void ExpectPages(const std::string& pdf, const PageTexts& pages) {
    std::string info;
    ASSERT_EQ(pdftest::Run({"pdfinfo", pdf}, &info), 0);
    EXPECT_EQ(pdftest::InfoField(info, "Pages"), std::to_string(pages.size()));
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const std::string text = Text(pdf, int(p + 1));
        for (const std::string& want : pages[p]) EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
        if (p > 0) {
            EXPECT_TRUE(std::regex_search(text, std::regex("(^|\n) *" + std::to_string(p + 1) + " *\n"))) << text;
        }
    }
}

const PageTexts kAstrometryPages = {
    {"Report Astrometry"},
    {"Table 1. The main statistical parameters of regression model",
     "Table 2. Distribution of measurements with critical residual values by Ra",
     "Table 3. Distribution of measurements with critical residual values by De",
     "Table 4. Distribution of measurements with critical residual values by Magnitude"},
    {"Table 5. The main statistical parameters of regression model by frames"},
    {"Table 6. The quantiles of absolute residual distribution"},
    {"Table 7. The quantiles of residual distribution"},
    {"Picture 1. Histogram of Ra residuals", "Picture 2. Histogram of De residuals"},
    {"Picture 3. Vector diagram of position residuals. Binned residual in 20x20 cells"},
    {"Picture 4. Vector diagram of position residuals. Maximum residual in 20x20 cells"},
    {"Table 8. Stars with the maximum residual sorted by the Central Angle"},
    {"Picture 5. Dependence of Ra residuals from stellar magnitude",
     "Table 9. Average residual and RMS of Ra in the stellar magnitude ranges"},
    {"Picture 6. Dependence of De residuals from stellar magnitude",
     "Table 10. Average residual and RMS of De in the stellar magnitude ranges"},
    {"Picture 7. Dependence of Ra residuals from Signal-to-noise ratio",
     "Table 11. Average residuals and RMS of Ra in the SNR ranges"},
    {"Picture 8. Dependence of De residuals from Signal-to-noise ratio",
     "Table 12. Average residuals and RMS of De in the SNR ranges"},
    {"Picture 9. Dependence of Ra residuals from X coordinate",
     "Table 13. Average residuals and error of Ra in the X coordinate ranges"},
    {"Picture 10. Dependence of De residuals from Y coordinate",
     "Table 14. Average residuals and error of De in the Y coordinate ranges"},
};

TEST(Runs, AstrometryReports) {
    orvextest::TempDir dir;
    const std::string series = dir.file("series");
    SeriesOptions options;
    WriteSeries(series, options);
    const std::string config = dir.file("a.conf");
    orvextest::WriteAll(config, ConfigXml("ReportAstrometry", kBothReports));
    const std::string out = dir.file("out");

    const ProgramRun run = RunTolvane({config, series, out});
    ASSERT_EQ(run.out, Expected(0)) << run.err;
    EXPECT_EQ(run.exitCode, 0);

    struct Kind {
        std::string name, subtitle;
        size_t objects;
    };
    // Every star has a catalogue position; every third one is a reference star.
    const Kind kinds[] = {{"allStars", "Report Astrometry. All stars", 200},
                          {"refStars", "Report Astrometry. Reference stars", 70}};
    const std::regex fields(
        R"(\d+(\t-?\d+\.\d{3}){3}(\t-?\d+\.\d{12}){6}(\t-?\d+\.\d{5}){3}(\t-?\d+\.\d{12}){2})");
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string folder = out + "/" + kind.name + "/";
        const std::vector<std::string> lines = Lines(orvextest::ReadAll(folder + "objsData.dat"));
        ASSERT_EQ(lines.size(), kind.objects + 1);
        EXPECT_EQ(Split(lines[0], '\t').size(), 15u);
        std::vector<int> perFrame(5);
        for (size_t k = 1; k < lines.size(); ++k) {
            EXPECT_TRUE(std::regex_match(lines[k], fields)) << lines[k];
            perFrame.at(std::stoul(lines[k])) += 1;
            EXPECT_EQ(Split(lines[k], '\t').back(), "0.000000000000");  // stars carry no time
        }
        // The table astropy wrote counts like the others.
        EXPECT_EQ(perFrame[2], int(kind.objects / 5));
        EXPECT_GT(Lines(orvextest::ReadAll(folder + "sectorBinTable.dat")).size(), 20u);
        for (const char* png : {"RaDeviation_count.png", "DecDeviation_count.png", "Ra_DecAver.png", "Ra_DecMax.png"})
            EXPECT_EQ(orvextest::ReadAll(folder + png).substr(0, 4), "\x89PNG") << png;

        const std::string pdf = out + "/" + kind.name + ".pdf";
        std::string verdict;
        EXPECT_TRUE(QpdfCheck(pdf, &verdict)) << verdict;
        const std::string text = Text(pdf, 1);
        for (const std::string& want : {std::string("Vastrel"), kind.subtitle, std::string("Frames count: 5"),
                                        std::string("Frame size: 400 x 300 pixel")})
            EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
        ExpectPages(pdf, kAstrometryPages);

        // Every plot of the folder is in the file, at its size, and the file stays small:
        // written as hexadecimal digits these plots took 22 MB, deflated under 200 kB.
        std::string list;
        ASSERT_EQ(pdftest::Run({"pdfimages", "-list", pdf}, &list), 0);
        size_t plots = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".png") ++plots;
        EXPECT_EQ(pdftest::ImageRows(list).size(), plots) << list;
        EXPECT_LT(fs::file_size(pdf), 500'000u);
        // Texts inside text objects, table frames and plots outside them.
        for (const std::string& stream : pdftest::PageStreams(orvextest::ReadAll(pdf)))
            EXPECT_EQ(pdftest::MisplacedOperator(stream), "");
    }

    // The histogram of Ra residuals fills its place on the page; the margin beside it stays white.
    EXPECT_GT(DarkShare(out + "/allStars.pdf", 6, 40, 430, 530, 710, dir.str()), 0.02);
    EXPECT_EQ(DarkShare(out + "/allStars.pdf", 6, 545, 100, 600, 700, dir.str()), 0.0);

    // The residuals keep the spread they were made with.
    const std::string check = dir.file("check.py");
    orvextest::WriteAll(check, R"(
import sys, numpy as np
d = np.loadtxt(sys.argv[1], skiprows=1)
for column, spread in ((8, 0.3), (9, 0.3), (3, 0.05)):
    s = np.std(d[:, column], ddof=1)
    if abs(s / spread - 1) > 0.2: print('column', column + 1, 'spread', s)
    if abs(np.mean(d[:, column])) > spread * 0.3: print('column', column + 1, 'mean', np.mean(d[:, column]))
)");
    const std::string verdict = dir.file("check.out");
    orvextest::RunTool("/usr/bin/python3 " + orvextest::ShellQuote(check) + " " +
                       orvextest::ShellQuote(out + "/allStars/objsData.dat") + " >" + orvextest::ShellQuote(verdict) +
                       " 2>&1");
    EXPECT_EQ(orvextest::ReadAll(verdict), "");

    // "Ra residual RMS, asec" of all objects is numpy's spread of column 9, on the page
    // and in "statisticRejection.dat".
    const std::string spread = dir.file("spread.py");
    orvextest::WriteAll(spread, "import sys, numpy as np\n"
                                "d = np.loadtxt(sys.argv[1], skiprows=1)\n"
                                "print('%.3f' % np.std(d[:, 8], ddof=1), end='')\n");
    const std::string numpyText = dir.file("spread.out");
    orvextest::RunTool("/usr/bin/python3 " + orvextest::ShellQuote(spread) + " " +
                       orvextest::ShellQuote(out + "/allStars/objsData.dat") + " >" + orvextest::ShellQuote(numpyText));
    const std::string numpy = orvextest::ReadAll(numpyText);
    const std::vector<std::string> rejection = Lines(orvextest::ReadAll(out + "/allStars/statisticRejection.dat"));
    ASSERT_EQ(rejection.size(), 4u);
    EXPECT_EQ(Split(rejection[0], '\t').at(10), "Ra residual RMS, asec");
    EXPECT_EQ(Split(rejection[1], '\t').at(10), numpy);
    EXPECT_TRUE(std::regex_search(Text(out + "/allStars.pdf", 2),
                                  std::regex("Ra residual RMS, asec +" + numpy + " ")))
        << numpy << "\n" << Text(out + "/allStars.pdf", 2);
}

TEST(Runs, NoQualifyingStarWritesNoReport) {
    orvextest::TempDir dir;
    const std::string series = dir.file("series");
    WriteSeries(series, Small(2));
    const std::string config = dir.file("a.conf");
    // The window lies beside every star.
    std::vector<std::pair<std::string, std::string>> keys = kBothReports;
    keys.push_back({"strobMinRa", "200"});
    orvextest::WriteAll(config, ConfigXml("ReportAstrometry", keys));
    const ProgramRun run = RunTolvane({config, series, dir.file("out")});
    EXPECT_EQ(run.out, Expected(112));
    EXPECT_EQ(run.exitCode, 112);
    for (const char* file : {"allStars.pdf", "refStars.pdf", "allStars/objsData.dat", "refStars"})
        EXPECT_FALSE(fs::exists(dir.file("out/") + file)) << file;
}

// A series folder without what a run needs: the printed result stays "Error code: N"
// alone, and standard error names the file that was looked for and what was wrong.
TEST(Runs, FailuresNameWhatWasLookedFor) {
    orvextest::TempDir dir;
    const std::string astrometry = dir.file("a.conf"), satellite = dir.file("s.conf");
    orvextest::WriteAll(astrometry, ConfigXml("ReportAstrometry", kBothReports));
    orvextest::WriteAll(satellite,
                        ConfigXml("ReportSatellite", {{"etalonMea", "ref.mea"}, {"measurementMea", "mea.mea"}}));
    struct Case {
        std::string name;
        std::string config;
        std::function<void(const std::string&)> make;  // the series folder's content
        int code;
        std::vector<std::string> said;  // on standard error; SERIES stands for the folder
        std::vector<std::string> notSaid = {};
    };
    const std::vector<Case> cases = {
        {"frames without QVTID",
         astrometry,
         [](const std::string& series) {
             fs::create_directories(series);
             orvextest::SynthFrame f;
             f.width = 40;
             f.height = 30;
             for (const char* name : {"STEP-0001.fit", "STEP-0002.fit"})
                 ASSERT_EQ(orvextest::WriteSyntheticFrame(series + "/" + name, f), 0);
         },
         112,
         {"SERIES/vastrel/dataPO/QVTID/QVTID.tableblob",
          "SERIES/STEP-0001.fit: no QVTID in its header, so no table to look for",
          "SERIES/STEP-0002.fit: no QVTID in its header, so no table to look for"},
         {"HeadNone"}},
        {"frames without tables",
         astrometry,
         [](const std::string& series) {
             fs::create_directories(series);
             for (int frame = 0; frame < 2; ++frame) WriteFrame(series, frame, Small(2));
         },
         112,
         {"SERIES/vastrel/dataPO/Q0001/Q0001.tableblob: not found",
          "SERIES/vastrel/dataPO/Q0002/Q0002.tableblob: not found"}},
        {"a table that is no table",
         astrometry,
         [](const std::string& series) {
             fs::create_directories(series + "/vastrel/dataPO/Q0001");
             WriteFrame(series, 0, Small(1));
             orvextest::WriteAll(TablePath(series, "Q0001"), "not FITS");
         },
         113,
         {"A star table cannot be read: SERIES/vastrel/dataPO/Q0001/Q0001.tableblob (CFITSIO status "}},
        {"no star inside the window",
         dir.file("window.conf"),
         [&](const std::string& series) {
             WriteSeries(series, Small(1));
             std::vector<std::pair<std::string, std::string>> keys = kBothReports;
             keys.push_back({"strobMinRa", "200"});
             orvextest::WriteAll(dir.file("window.conf"), ConfigXml("ReportAstrometry", keys));
         },
         112,
         {"SERIES/vastrel/dataPO/Q0001/Q0001.tableblob: 40 rows, none inside the window"}},
        {"no frame", astrometry, [](const std::string& series) { orvextest::WriteAll(series + "/notes.txt", "x"); },
         111, {"No frame in the series folder SERIES/: frames are the files named STEP-*.fit"}},
        {"no reference MEA file", satellite, [](const std::string& series) { fs::create_directories(series); },
         2011, {"SERIES/ref.mea"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string series = dir.file(std::to_string(&c - cases.data()) + "-series");
        fs::create_directories(series);
        c.make(series);
        const ProgramRun run = RunTolvane({c.config, series, dir.file("out")});
        EXPECT_EQ(run.out, Expected(c.code));
        EXPECT_EQ(run.exitCode, c.code & 0xff);
        for (std::string want : c.said) {
            for (size_t at; (at = want.find("SERIES")) != std::string::npos;) want.replace(at, 6, series);
            EXPECT_NE(run.err.find(want), std::string::npos) << want << "\n" << run.err;
        }
        for (const std::string& unwanted : c.notSaid)
            EXPECT_EQ(run.err.find(unwanted), std::string::npos) << unwanted << "\n" << run.err;
    }
}

// One table of the series cannot be read: a report without its stars would look
// complete, so the run fails naming the table and writes neither report nor comparison.
TEST(Runs, AnUnreadableTableFailsTheRun) {
    orvextest::TempDir dir;
    const std::string series = dir.file("series");
    WriteSeries(series, Small(3));
    const std::string table = TablePath(series, QvtId(1));
    const std::string good = orvextest::ReadAll(table);
    struct Damage {
        const char* name;
        std::string content;
        bool unreadable = false;
    };
    // A table of another layout of the same width: its first column (int code) as a float.
    std::string otherLayout = good;
    otherLayout.replace(otherLayout.find("TFORM1  = '1J      '"), 20, "TFORM1  = '1E      '");
    const std::string frame = dir.file("frame.fits");
    orvextest::SynthFrame image;
    image.width = 16;
    image.height = 16;
    ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, image), 0);
    const Damage damages[] = {
        {"garbage", "not FITS at all"},
        {"cut in its rows", good.substr(0, good.size() - 2880)},
        {"empty", ""},
        {"unreadable", good, true},
        {"a frame, no table", orvextest::ReadAll(frame)},
        {"another layout", otherLayout},
        // CFITSIO copied this column name past its buffer and stopped tolvane
        {"a column name of 70 characters",
         orvextest::ReadAll(ORVEX_SOURCE_DIR "/fuzz/regressions/tolvane/ttype1-70-characters-overflow")},
    };
    const std::string astrometry = dir.file("a.conf"), comparator = dir.file("c.conf");
    orvextest::WriteAll(astrometry, ConfigXml("ReportAstrometry", kBothReports));
    // Statistics only: no reference file is needed to reach the tables.
    std::vector<std::pair<std::string, std::string>> keys = ComparatorKeys();
    for (auto& [key, value] : keys)
        if (key == "compJustCreateStatistic") value = "true";
    orvextest::WriteAll(comparator, ConfigXml("StatisticComparator", keys));
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        orvextest::WriteAll(table, d.content);
        const std::string out = dir.file(std::string("out-") + d.name);
        if (d.unreadable) {
            // Root reads any file: the run gives root up.
            fs::permissions(table, fs::perms::none);
            for (const auto& e : fs::recursive_directory_iterator(dir.str()))
                if (e.path() != table) fs::permissions(e.path(), fs::perms::all);
            fs::permissions(dir.str(), fs::perms::all);
            const std::string said = dir.file("said.txt");
            const int status = orvextest::RunUnprivileged([&] {
                const ProgramRun run = RunTolvane({astrometry, series, out});
                orvextest::WriteAll(said, run.out + run.err);
                return run.exitCode;
            });
            EXPECT_EQ(status, 113);
            EXPECT_NE(orvextest::ReadAll(said).find("A star table cannot be read: " + table), std::string::npos)
                << orvextest::ReadAll(said);
            continue;
        }
        const ProgramRun report = RunTolvane({astrometry, series, out});
        EXPECT_EQ(report.out, Expected(113));
        EXPECT_EQ(report.exitCode, 113);
        EXPECT_NE(report.err.find("A star table cannot be read: " + table), std::string::npos) << report.err;
        for (const char* file : {"allStars.pdf", "refStars.pdf", "allStars/objsData.dat"})
            EXPECT_FALSE(fs::exists(out + "/" + file)) << file;
        const ProgramRun compare = RunTolvane({comparator, series, dir.file("ref.dat"), out + "-compare"});
        EXPECT_EQ(compare.out, Expected(113));
        EXPECT_NE(compare.err.find(table), std::string::npos) << compare.err;
        EXPECT_FALSE(fs::exists(out + "-compare/statisticData_refStars.dat"));
    }
    orvextest::WriteAll(table, good);
    EXPECT_EQ(RunTolvane({astrometry, series, dir.file("out-whole")}).out, Expected(0));
}

// A frame of every kind that holds no header to read is still counted, as the frames of a
// series are, and the run goes on (exit 0), but standard error names it: its stars are not
// in the report. A frame cut in its pixels keeps its header, and with it its stars.
TEST(Runs, AFrameWhoseHeaderCannotBeReadIsNamed) {
    orvextest::TempDir dir;
    const std::string series = dir.file("series");
    WriteSeries(series, Small(3));
    const std::string config = dir.file("a.conf");
    orvextest::WriteAll(config, ConfigXml("ReportAstrometry", kAllStarsOnly));
    const std::string frame = series + "/STEP-0002.fit";
    const std::string good = orvextest::ReadAll(frame);
    std::string bitpix12 = good;
    const size_t card = bitpix12.find("BITPIX  =");
    ASSERT_NE(card, std::string::npos);
    bitpix12.replace(card + 10, 20, std::string(18, ' ') + "12");
    struct Case {
        const char* kind;
        std::function<void()> make;
        bool named;  // standard error names the frame; its stars are left out
        bool unprivileged = false;
    };
    const Case cases[] = {
        {"empty", [&] { orvextest::WriteAll(frame, ""); }, true},
        {"garbage", [&] { orvextest::WriteAll(frame, "not a FITS file\n"); }, true},
        {"a folder", [&] { fs::create_directory(frame); }, true},
        {"unreadable",
         [&] {
             orvextest::WriteAll(frame, good);
             fs::permissions(frame, fs::perms::none);
         },
         true, true},
        {"a BITPIX of 12", [&] { orvextest::WriteAll(frame, bitpix12); }, true},
        {"cut in its pixels", [&] { orvextest::WriteAll(frame, good.substr(0, 2880 * 2)); }, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        fs::remove_all(frame);
        c.make();
        const std::string out = dir.file("out" + std::to_string(n)), said = dir.file("said" + std::to_string(n++));
        int status = -1;
        if (c.unprivileged) {
            for (const auto& e : fs::recursive_directory_iterator(dir.str()))
                if (e.path() != frame) fs::permissions(e.path(), fs::perms::all);
            fs::permissions(dir.str(), fs::perms::all);
            status = orvextest::RunUnprivileged([&] {
                const ProgramRun run = RunTolvane({config, series, out});
                orvextest::WriteAll(said, run.out + run.err);
                return run.exitCode;
            });
        } else {
            const ProgramRun run = RunTolvane({config, series, out});
            orvextest::WriteAll(said, run.out + run.err);
            status = run.exitCode;
        }
        const std::string text = orvextest::ReadAll(said);
        EXPECT_EQ(status, 0) << text;
        EXPECT_EQ(text.find("A frame's header cannot be read: " + frame + " (CFITSIO status ") != std::string::npos,
                  c.named)
            << text;
        // 40 stars a frame and the line of column names.
        EXPECT_EQ(Lines(orvextest::ReadAll(out + "/allStars/objsData.dat")).size(), c.named ? 81u : 121u);
        EXPECT_NE(Text(out + "/allStars.pdf", 1).find("Frames count: 3"), std::string::npos);
    }
}

// The title page of a series as a camera and the processing leave it (no filter or
// catalogue keys of the system's own): the values come from the frames, read with the
// series' configuration, and what they do not give (no key, or a value that is none) is
// said so, never a made-up 0 s or a date of day 0.
TEST(Runs, TitlePageSaysWhatTheFramesSay) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> keys;  // raw values; "" removes the key
        std::vector<std::string> says;
    } cases[] = {
        {"every key",
         {},
         {"Date Observation: 2024-05-06", "Start time Observation: 22:14:31", "Exposition time: 30 sec", "Filter: V",
          "Telescope: Test-250", "Reference astrometry Catalog: not in the frame's header",
          "Reference photometry Catalog: not in the frame's header"}},
        {"no exposure",
         {{"EXPTIME", ""}},
         {"Date Observation: 2024-05-06", "Start time Observation: 22:14:31",
          "Exposition time: not in the frame's header"}},
        {"an exposure that is none", {{"EXPTIME", "-30.0"}}, {"Exposition time: not in the frame's header"}},
        {"a date that is none, late in its day",
         {{"DATE-OBS", "'2024-02-30T23:59:50.000'"}},
         {"Date Observation: not in the frame's header", "Start time Observation: not in the frame's header",
          "Exposition time: 30 sec"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orvextest::TempDir dir;
        const std::string series = dir.file("series");
        SeriesOptions options = Small(2);
        WriteSeries(series, options);
        for (int frame = 0; frame < 2; ++frame) {
            orvextest::SynthFrame f = SeriesFrame(QvtId(frame));
            f.width = options.width;
            f.height = options.height;
            for (const char* key : {"FLTR-CAT", "ASTROCAT", "PHOTOCAT"}) f.RemoveKey(key);
            f.SetKey("DATE-OBS", frame == 0 ? "2024-05-06T22:14:31.000" : "2024-05-06T22:17:31.000");
            if (frame == 0)
                for (const auto& [key, value] : c.keys) {
                    if (value.empty())
                        f.RemoveKey(key);
                    else
                        f.SetRawKey(key, value);
                }
            ASSERT_EQ(orvextest::WriteSyntheticFrame(series + "/STEP-" + QvtId(frame).substr(1) + ".fit", f), 0);
        }
        fs::copy_file(ORVEX_BINARY_DIR "/bin/orvex/default/satellites-default.conf", series + "/vastrel/series.conf");
        const std::string config = dir.file("a.conf");
        orvextest::WriteAll(config, ConfigXml("ReportAstrometry", kBothReports));
        const ProgramRun run = RunTolvane({config, series, dir.file("out")});
        ASSERT_EQ(run.out, Expected(0)) << run.err;
        const std::string text = Text(dir.file("out/allStars.pdf"), 1);
        for (const std::string& want : c.says) EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
        for (const char* unwanted : {"HeadNone", "Exposition time: 0 sec", "1858"})
            EXPECT_EQ(text.find(unwanted), std::string::npos) << unwanted << "\n" << text;
    }
}

// Frames tile-compressed by zembra or by fpack, or plain images after a table, are read as
// the plain frames they hold: the same data files to the byte and the same title page.
TEST(Runs, TileCompressedFramesGiveTheReportOfThePlainFrames) {
    orvextest::TempDir dir;
    const std::string series = dir.file("series");
    WriteSeries(series, Small(2));
    const std::string config = dir.file("a.conf");
    orvextest::WriteAll(config, ConfigXml("ReportAstrometry", kAllStarsOnly));
    const std::vector<std::string> names = {"STEP-0001.fit", "STEP-0002.fit"};
    const std::string plain = dir.file("plain");
    fs::create_directories(plain);
    for (const std::string& name : names) fs::copy_file(series + "/" + name, plain + "/" + name);

    using Report = std::map<std::string, std::string>;
    int runs = 0;
    const auto report = [&]() {
        const std::string out = dir.file("out" + std::to_string(runs++));
        const ProgramRun run = RunTolvane({config, series, out});
        EXPECT_EQ(run.out, Expected(0)) << run.err;
        Report files;
        for (const char* kind : {"allStars"}) {
            for (const auto& entry : fs::directory_iterator(out + "/" + kind))
                if (entry.path().extension() == ".dat")
                    files[std::string(kind) + "/" + entry.path().filename().string()] =
                        orvextest::ReadAll(entry.path().string());
            files[std::string(kind) + ".pdf, page 1"] = Text(out + "/" + kind + ".pdf", 1);
        }
        return files;
    };
    const Report expected = report();
    ASSERT_EQ(Lines(expected.at("allStars/objsData.dat")).size(), 81u);
    EXPECT_NE(expected.at("allStars.pdf, page 1").find("Frame size: 400 x 300 pixel"), std::string::npos);

    // Each form of every frame of the series, made from the plain one.
    const std::string zembra = dir.file("zembra"), fpack = dir.file("fpack"), afterTable = dir.file("after-table");
    for (const std::string& folder : {zembra, fpack, afterTable}) fs::create_directories(folder);
    std::string inputs, outputs;
    for (const std::string& name : names) {
        inputs += "<input><string>" + plain + "/" + name + "</string></input>";
        outputs += "<output><string>" + zembra + "/" + name + "</string></output>";
        ASSERT_EQ(orvextest::RunTool("fpack -S " + orvextest::ShellQuote(plain + "/" + name) + " > " +
                                     orvextest::ShellQuote(fpack + "/" + name)),
                  0);
        ASSERT_EQ(orvextest::WriteImageAfterTable(plain + "/" + name, afterTable + "/" + name), 0);
    }
    orvextest::WriteAll(dir.file("pack.xml"), "<PackPattern><Mode>PACK</Mode><ResPath>" + dir.file("pack.result") +
                                                  "</ResPath><FitsList>" + inputs + "</FitsList><OutputFitsList>" +
                                                  outputs + "</OutputFitsList></PackPattern>");
    ASSERT_EQ(orvextest::RunTool(orvextest::ShellQuote(ORVEX_BINARY_DIR "/bin/zembra") + " " +
                                 orvextest::ShellQuote(dir.file("pack.xml"))),
              0);
    for (const std::string& form : {zembra, fpack, afterTable}) {
        SCOPED_TRACE(form);
        for (const std::string& name : names) {
            ASSERT_TRUE(fs::is_regular_file(form + "/" + name)) << orvextest::ReadAll(dir.file("pack.result"));
            fs::copy_file(form + "/" + name, series + "/" + name, fs::copy_options::overwrite_existing);
        }
        const Report got = report();
        EXPECT_EQ(got.size(), expected.size());
        for (const auto& [file, content] : expected) {
            SCOPED_TRACE(file);
            const auto it = got.find(file);
            ASSERT_NE(it, got.end());
            EXPECT_EQ(it->second, content);
        }
    }
}

TEST(Runs, SatelliteReport) {
    orvextest::TempDir dir;
    const std::string series = dir.file("pass");
    fs::create_directories(series);
    WritePass(series + "/");
    const std::string config = dir.file("s.conf");
    orvextest::WriteAll(config,
                        ConfigXml("ReportSatellite", {{"etalonMea", "ref.mea"}, {"measurementMea", "mea.mea"}}));
    const std::string out = dir.file("out");
    const ProgramRun run = RunTolvane({config, series, out});
    ASSERT_EQ(run.out, Expected(0)) << run.err;

    const std::vector<std::string> lines = Lines(orvextest::ReadAll(out + "/objsData.dat"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Split(lines[1], '\t').back(), "0.041782407407");  // 3610 s of the first day
    std::string verdict;
    EXPECT_TRUE(QpdfCheck(out + "/report.pdf", &verdict)) << verdict;
    const std::string text = Text(out + "/report.pdf");
    for (const char* want : {"Report Satellite", "Reference: ref.mea", "Measurement: mea.mea",
                             "Picture 1. Histogram of Ra residuals", "Picture 2. Histogram of De residuals"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    EXPECT_EQ(text.find("Vastrel"), std::string::npos);

    // A pass whose measured times match no reference time: 112 and no report.
    WriteMea(series + "/mea.mea", "SAT1", {{60436, 3601, 10.5, 20.25, 8.5}, {60437, 101, 10.6, 20.35, 8.6}});
    const std::string none = dir.file("none");
    const ProgramRun unmatched = RunTolvane({config, series, none});
    EXPECT_EQ(unmatched.out, Expected(112));
    EXPECT_EQ(unmatched.exitCode, 112);
    EXPECT_NE(unmatched.err.find("No measurement of " + series + "/mea.mea at a time of the reference points of " +
                                 series + "/ref.mea"),
              std::string::npos)
        << unmatched.err;
    EXPECT_FALSE(fs::exists(none + "/report.pdf"));
    EXPECT_FALSE(fs::exists(none + "/objsData.dat"));

    // The whole code is printed; the exit status keeps its low eight bits.
    fs::remove(series + "/ref.mea");
    const ProgramRun missing = RunTolvane({config, series, none});
    EXPECT_EQ(missing.out, Expected(2011));
    EXPECT_EQ(missing.exitCode, 2011 & 0xff);
}

TEST(Runs, SatelliteReportPages) {
    orvextest::TempDir dir;
    const std::string pass = dir.file("pass");
    std::filesystem::create_directories(pass);
    // 40 measurements, 10 s apart, each paired with its reference point.
    std::vector<MeaPoint> reference, measured;
    for (int k = 0; k < 40; ++k) {
        reference.push_back({60436, 3600 + 10 * k, 10 + 0.01 * k, 20 + 0.01 * k, 8.5});
        measured.push_back({60436, 3600 + 10 * k, 10 + 0.01 * k + (k % 5 - 2) * 0.0001, 20 + 0.01 * k, 8.6});
    }
    WriteMea(pass + "/ref.mea", "SAT1", reference);
    WriteMea(pass + "/mea.mea", "SAT1", measured);
    const std::string config = dir.file("s.conf");
    orvextest::WriteAll(config,
                        ConfigXml("ReportSatellite", {{"etalonMea", "ref.mea"}, {"measurementMea", "mea.mea"}}));
    const std::string out = dir.file("out");
    const ProgramRun run = RunTolvane({config, pass, out});
    ASSERT_EQ(run.out, Expected(0)) << run.err;
    std::string verdict;
    EXPECT_TRUE(QpdfCheck(out + "/report.pdf", &verdict)) << verdict;
    ExpectPages(out + "/report.pdf",
                {{"Report Satellite", "Reference: ref.mea", "Measurement: mea.mea"},
                 {"Table 1. The main statistical parameters of regression model", "Ra residual RMS-2, asec",
                  "Table 4. Distribution of measurements with critical residual values by Magnitude"},
                 {"Picture 1. Histogram of Ra residuals", "Picture 2. Histogram of De residuals"},
                 {"Table 5. The quantiles of absolute residual distribution"},
                 {"Table 6. The quantiles of residual distribution"},
                 {"Table 7. Measurements with the maximum residual sorted by the Central Angle"},
                 {"Picture 3. Dependence of Ra residuals from observation time",
                  "Table 8. Average residual and RMS of Ra in the observation time ranges"},
                 {"Picture 4. Dependence of De residuals from observation time",
                  "Table 9. Average residual and RMS of De in the observation time ranges"},
                 {"Picture 5. Dependence of magnitude residuals from observation time",
                  "Table 10. Average residual and RMS of magnitude in the observation time ranges"},
                 {"Table 11. The measurements. Observations and reference values.",
                  "Start date: 2024.05.06 (MeaDate: 60436)"},
                 {"40"}});
    EXPECT_EQ(Text(out + "/report.pdf", 11).find("Start date"), std::string::npos);
    for (const char* file : {"objsData.dat", "statisticRejection.dat", "timeBinTable.dat", "time_MagDeviation.png"})
        EXPECT_TRUE(fs::exists(out + "/" + file)) << file;
}

TEST(Runs, OutputFolderThatCannotBeUsed) {
    orvextest::TempDir dir;
    const std::string series = dir.file("series");
    WriteSeries(series, Small(1));
    orvextest::WriteAll(dir.file("file"), "x");
    const std::string astrometry = dir.file("a.conf"), satellite = dir.file("s.conf"), comparator = dir.file("c.conf");
    orvextest::WriteAll(astrometry, ConfigXml("ReportAstrometry", kBothReports));
    orvextest::WriteAll(satellite, ConfigXml("ReportSatellite", {{"etalonMea", "ref.mea"}}));
    orvextest::WriteAll(comparator, ConfigXml("StatisticComparator", ComparatorKeys()));
    struct Case {
        std::string name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"astrometry under a file", {astrometry, series, dir.file("file/out")}},
        {"satellite under a file", {satellite, series, dir.file("file/out")}},
        {"comparator under a file", {comparator, series, dir.file("ref.dat"), dir.file("file/out")}},
        // The output folder of the other argument count stays empty.
        {"astrometry given four arguments", {astrometry, series, dir.file("ref.dat"), dir.file("out")}},
        {"comparator given three arguments", {comparator, series, dir.file("out")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = RunTolvane(c.args);
        EXPECT_EQ(run.out, Expected(120));
        EXPECT_EQ(run.exitCode, 120);
    }
    EXPECT_FALSE(fs::exists(dir.file("out")));
    // The scan comes first: a missing series gives its own code.
    EXPECT_EQ(RunTolvane({astrometry, dir.file("none"), dir.file("ref.dat"), dir.file("out")}).exitCode, 110);
}

TEST(Runs, Comparator) {
    orvextest::TempDir dir;
    const std::string series = dir.file("series");
    const SeriesOptions options = Small(3);
    WriteSeries(series, options);
    const auto configFor = [&](bool justStatistic, bool referenceStars) {
        std::vector<std::pair<std::string, std::string>> keys = ComparatorKeys();
        keys[2].second = justStatistic ? "true" : "false";
        keys[3].second = referenceStars ? "true" : "false";
        const std::string path = dir.file("c.conf");
        orvextest::WriteAll(path, ConfigXml("StatisticComparator", keys));
        return path;
    };
    const std::string out = dir.file("out"), reference = dir.file("reference.dat");

    // Statistics only, without a reference file: no 121 and no comparison.
    ProgramRun run = RunTolvane({configFor(true, false), series, reference, out});
    ASSERT_EQ(run.out, Expected(0)) << run.err;
    const std::vector<std::string> figures = Lines(orvextest::ReadAll(out + "/statisticData_allStars.dat"));
    ASSERT_EQ(figures.size(), 3u);
    EXPECT_EQ(figures[0].substr(0, 9), "0001.fit\t");
    EXPECT_FALSE(fs::exists(out + "/compareData_allStars.dat"));
    EXPECT_EQ(RunTolvane({configFor(false, false), series, reference, out}).exitCode, 121);

    // The same figures as reference: nothing is worse.
    orvextest::WriteAll(reference, orvextest::ReadAll(out + "/statisticData_allStars.dat"));
    run = RunTolvane({configFor(false, false), series, reference, out});
    EXPECT_EQ(run.out, Expected(0));
    EXPECT_EQ(Lines(orvextest::ReadAll(out + "/compareData_allStars.dat")).size(), 4u);

    // The reference of the second frame half as large in Ra: one figure worse.
    std::vector<std::string> fields = Split(figures[1], '\t');
    fields[1] = std::to_string(std::stod(fields[1]) / 2);
    orvextest::WriteAll(reference, figures[0] + "\n" + fields[0] + "\t" + fields[1] + "\t" + fields[2] + "\t" +
                                       fields[3] + "\n" + figures[2] + "\n");
    run = RunTolvane({configFor(false, false), series, reference, out});
    EXPECT_EQ(run.out, Expected(201));
    EXPECT_EQ(run.exitCode, 201);
    const std::vector<std::string> compared = Lines(orvextest::ReadAll(out + "/compareData_allStars.dat"));
    ASSERT_EQ(compared.size(), 4u);
    const std::vector<std::string> second = Split(compared[2], '\t');
    ASSERT_EQ(second.size(), 14u);
    EXPECT_EQ(second[1], "0002.fit");
    EXPECT_EQ(second[11], "1*");
    EXPECT_EQ(second[12], "0");

    // Statistics only, with a reference file: it is compared all the same and its code
    // kept, but no comparison file is written.
    const std::string only = dir.file("only");
    run = RunTolvane({configFor(true, false), series, reference, only});
    EXPECT_EQ(run.out, Expected(201));
    EXPECT_TRUE(fs::exists(only + "/statisticData_allStars.dat"));
    EXPECT_FALSE(fs::exists(only + "/compareData_allStars.dat"));

    // Reference stars: files of their own.
    run = RunTolvane({configFor(true, true), series, dir.file("none.dat"), out});
    EXPECT_EQ(run.out, Expected(0));
    EXPECT_EQ(Lines(orvextest::ReadAll(out + "/statisticData_refStars.dat")).size(), 3u);

    // No qualifying star: 112 stays the result, and both files are written.
    for (int frame = 0; frame < 3; ++frame) {
        std::vector<TBlobTable> stars = FrameStars(frame, options);
        for (TBlobTable& s : stars) s.ra_photocat = -1;
        WriteTable(series, QvtId(frame), stars);
    }
    const std::string empty = dir.file("empty");
    run = RunTolvane({configFor(false, false), series, reference, empty});
    EXPECT_EQ(run.out, Expected(112));
    EXPECT_EQ(run.exitCode, 112);
    EXPECT_EQ(Lines(orvextest::ReadAll(empty + "/statisticData_allStars.dat")).size(), 3u);
    EXPECT_EQ(Lines(orvextest::ReadAll(empty + "/compareData_allStars.dat")).size(), 4u);
}

// A series of two frames and an astrometry configuration for both reports.
struct SmallSeries {
    orvextest::TempDir dir;
    std::string series = dir.file("series");
    std::string config = dir.file("a.conf");
    SmallSeries() {
        WriteSeries(series, Small(2));
        orvextest::WriteAll(config, ConfigXml("ReportAstrometry", kBothReports));
    }
};

TEST(Runs, FolderNameIsNeverPartOfAScript) {
    SmallSeries s;
    const std::string log = s.dir.file("gnuplot.log");
    const std::string gnuplot = RecordingGnuplot(s.dir, log);
    const std::string pwned = s.dir.file("pwned");
    const std::string out =
        s.dir.file("out'\"; system(\"touch " + pwned + "\"); print '\n;set output \"x\"; \\ end");
    const ProgramRun run = RunTolvane({s.config, s.series, out}, gnuplot + ":/usr/bin:/bin");
    EXPECT_EQ(run.out, Expected(0)) << run.err;
    std::string verdict;
    EXPECT_TRUE(QpdfCheck(out + "/allStars.pdf", &verdict)) << verdict;
    EXPECT_TRUE(QpdfCheck(out + "/refStars.pdf", &verdict)) << verdict;
    EXPECT_EQ(orvextest::ReadAll(out + "/refStars/Ra_DecMax.png").substr(0, 4), "\x89PNG");
    EXPECT_FALSE(fs::exists(pwned));
    const auto scripts = RecordedScripts(log);
    EXPECT_EQ(scripts.size(), 20u);
    for (const auto& script : scripts)
        for (const std::string& line : script) EXPECT_EQ(line.find("pwned"), std::string::npos) << line;
}

TEST(Runs, ReportThatCannotBeWritten) {
    {
        SCOPED_TRACE("the PDF");
        SmallSeries s;
        const std::string out = s.dir.file("out");
        fs::create_directories(out + "/allStars.pdf/taken");
        const ProgramRun run = RunTolvane({s.config, s.series, out});
        EXPECT_EQ(run.out, Expected(122));
        EXPECT_EQ(run.exitCode, 122);
        EXPECT_NE(run.err.find("allStars.pdf"), std::string::npos) << run.err;
        // The run ends there.
        EXPECT_FALSE(fs::exists(out + "/refStars.pdf"));
    }
    {
        SCOPED_TRACE("objsData.dat");
        SmallSeries s;
        const std::string out = s.dir.file("out");
        fs::create_directories(out + "/allStars/objsData.dat");
        const ProgramRun run = RunTolvane({s.config, s.series, out});
        EXPECT_EQ(run.out, Expected(122));
        EXPECT_NE(run.err.find("objsData.dat"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(out + "/allStars.pdf"));
        EXPECT_FALSE(fs::exists(out + "/allStars/RaDeviation_count.png"));
    }
}

TEST(Runs, GnuplotNotFound) {
    ASSERT_FALSE(fs::exists("/usr/local/bin/gnuplot")) << "the test needs gnuplot outside /usr/local/bin";
    SmallSeries s;
    const std::string out = s.dir.file("out");
    const ProgramRun run = RunTolvane({s.config, s.series, out}, s.dir.file("no-programs"));
    EXPECT_EQ(run.out, Expected(130));
    EXPECT_EQ(run.exitCode, 130);
    EXPECT_EQ(run.err, "Can't find gnuplot neither in PATH nor in \"/usr/local/bin/\"\n");
    // A report that could not be built leaves none of its files, whole as some may be.
    EXPECT_EQ(orvextest::NamesStartingWith(out, ""), std::vector<std::string>{});
}

}  // namespace

namespace {

// The files of a folder and its subfolders, by their paths from it, sorted.
std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (!e.is_directory()) names.push_back(fs::relative(e.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string EarlierText(const std::string& name) { return "earlier " + name + "\n"; }

// A report folder as a whole astrometry run leaves it (both PDFs and both folders of data
// files and pictures), every file then given a text of its own; made once.
const std::string& EarlierReportFolder() {
    static const orvextest::TempDir dir;
    static const std::string folder = [] {
        const SmallSeries s;
        const std::string out = dir.file("earlier");
        const ProgramRun run = RunTolvane({s.config, s.series, out});
        EXPECT_EQ(run.out, Expected(0)) << run.err;
        for (const std::string& name : FilesUnder(out)) orvextest::WriteAll(out + "/" + name, EarlierText(name));
        return out;
    }();
    return folder;
}

// An astrometry run into a report folder where an earlier run left both reports.
struct ReportRun : SmallSeries {
    std::string out = dir.file("out");
    std::vector<std::string> reports = {out + "/allStars.pdf", out + "/refStars.pdf"};
    std::vector<std::string> earlierFiles = FilesUnder(EarlierReportFolder());
    std::string command;
    ReportRun() {
        fs::copy(EarlierReportFolder(), out, fs::copy_options::recursive);
        command = orvextest::ShellQuote(kTolvane) + " " + orvextest::ShellQuote(config) + " " +
                  orvextest::ShellQuote(series) + " " + orvextest::ShellQuote(out) + " >" +
                  orvextest::ShellQuote(dir.file("stdout.txt")) + " 2>" + orvextest::ShellQuote(dir.file("stderr.txt"));
    }
    std::string err() const { return orvextest::ReadAll(dir.file("stderr.txt")); }
    // The files of the earlier run that are still its own.
    std::vector<std::string> earlierKept() const {
        std::vector<std::string> kept;
        for (const std::string& name : earlierFiles)
            if (orvextest::ReadAll(out + "/" + name) == EarlierText(name)) kept.push_back(name);
        return kept;
    }
};

}  // namespace

// On a full disk the run ends with code 122, naming the file it could not write, and the
// report folder is the earlier one, every file of it; with room both reports are written.
TEST(Runs, AFullDiskEndsTheRunAndKeepsTheEarlierReports) {
    for (const long freeBytes : {0L, 256L << 10, 64L << 20}) {
        SCOPED_TRACE(std::to_string(freeBytes) + " bytes free");
        ReportRun r;
        ASSERT_GT(r.earlierFiles.size(), 20u);
        const int status = orvextest::RunOnFullDisk(r.out, freeBytes, r.command);
        ASSERT_LT(status, 250) << "no full file system could be made";
        if (freeBytes == 0) {
            EXPECT_EQ(status, 122);
        }
        if (freeBytes == 64L << 20) {
            EXPECT_EQ(status, 0) << r.err();
        }
        if (status != 0) {
            EXPECT_EQ(status, 122);
            EXPECT_EQ(orvextest::ReadAll(r.dir.file("stdout.txt")), Expected(122));
            EXPECT_NE(r.err().find(r.out + "/"), std::string::npos) << r.err();
            EXPECT_EQ(r.earlierKept(), r.earlierFiles);
        } else {
            EXPECT_EQ(r.earlierKept(), std::vector<std::string>{});
            std::string verdict;
            for (const std::string& report : r.reports) EXPECT_TRUE(QpdfCheck(report, &verdict)) << verdict;
        }
        // Nothing of the failed run is left, whole or not.
        EXPECT_EQ(FilesUnder(r.out), r.earlierFiles);
    }
}

// Killed as it puts the first file of its reports in place, the earlier report folder
// stays as it was, and the next run clears what the killed one left. Every file a run
// puts in place was on the disk first, and its folder after.
TEST(Runs, AKillBeforeTheRenameKeepsTheEarlierReportAndEveryRenameIsFlushed) {
    ReportRun whole;
    const auto run = orvextest::RunTraced(whole.command);
    ASSERT_EQ(run.status, 0) << whole.err();
    EXPECT_EQ(FilesUnder(whole.out), whole.earlierFiles);
    for (const std::string& name : whole.earlierFiles)
        EXPECT_EQ(orvextest::UnflushedRenames(run, whole.out + "/" + name), "") << name;
    // The first rename to a name of the report folder (the PDFs are renamed within the
    // run's own files first).
    const auto first = std::find_if(run.renames.begin(), run.renames.end(), [&](const auto& rename) {
        return std::count(whole.earlierFiles.begin(), whole.earlierFiles.end(),
                          fs::relative(rename.to, whole.out).string()) > 0;
    });
    ASSERT_NE(first, run.renames.end());

    ReportRun r;
    const std::string target = r.out + "/" + fs::relative(first->to, whole.out).string();
    EXPECT_EQ(orvextest::RunTraced(r.command, target).status, 128 + SIGKILL) << target;
    EXPECT_EQ(r.earlierKept(), r.earlierFiles) << target;
    EXPECT_NE(FilesUnder(r.out), r.earlierFiles) << "the killed run left nothing to clear";
    EXPECT_EQ(orvextest::RunShell(r.command), 0) << r.err();
    EXPECT_EQ(FilesUnder(r.out), r.earlierFiles);
}

// The comparator's two files take the places of the earlier ones together: on a full disk
// the run ends with 122 naming the file and both earlier files stay; with room both are
// new, each flushed before its rename and its folder after.
TEST(Runs, AComparatorOnAFullDiskKeepsItsEarlierFiles) {
    const std::vector<std::string> names = {"statisticData_refStars.dat", "compareData_refStars.dat"};
    for (const long freeBytes : {0L, 64L << 20}) {
        SCOPED_TRACE(std::to_string(freeBytes) + " bytes free");
        orvextest::TempDir dir;
        const std::string series = dir.file("series"), out = dir.file("out"), config = dir.file("c.conf");
        WriteSeries(series, Small(2));
        orvextest::WriteAll(config, ConfigXml("StatisticComparator", ComparatorKeys()));
        // The reference: the run's own figures, from a run of its own.
        const ProgramRun first = RunTolvane({config, series, dir.file("none.dat"), dir.file("first")});
        ASSERT_EQ(first.exitCode, 121) << first.err;
        std::vector<std::pair<std::string, std::string>> justStatistic = ComparatorKeys();
        justStatistic[2].second = "true";
        orvextest::WriteAll(dir.file("s.conf"), ConfigXml("StatisticComparator", justStatistic));
        ASSERT_EQ(RunTolvane({dir.file("s.conf"), series, dir.file("none.dat"), dir.file("first")}).exitCode, 0);
        const std::string reference = dir.file("reference.dat");
        fs::copy_file(dir.file("first/statisticData_refStars.dat"), reference);

        fs::create_directories(out);
        for (const std::string& name : names) orvextest::WriteAll(out + "/" + name, EarlierText(name));
        const std::string command = orvextest::ShellQuote(kTolvane) + " " + orvextest::ShellQuote(config) + " " +
                                    orvextest::ShellQuote(series) + " " + orvextest::ShellQuote(reference) + " " +
                                    orvextest::ShellQuote(out) + " >/dev/null 2>" +
                                    orvextest::ShellQuote(dir.file("stderr.txt"));
        const std::string err = dir.file("stderr.txt");
        if (freeBytes == 0) {
            const int status = orvextest::RunOnFullDisk(out, freeBytes, command);
            ASSERT_LT(status, 250) << "no full file system could be made";
            EXPECT_EQ(status, 122);
            EXPECT_NE(orvextest::ReadAll(err).find(out + "/"), std::string::npos) << orvextest::ReadAll(err);
            for (const std::string& name : names) EXPECT_EQ(orvextest::ReadAll(out + "/" + name), EarlierText(name));
        } else {
            const auto run = orvextest::RunTraced(command);
            EXPECT_EQ(run.status, 0) << orvextest::ReadAll(err);
            for (const std::string& name : names) {
                EXPECT_EQ(orvextest::ReadAll(out + "/" + name).substr(0, 2), name[0] == 's' ? "00" : "Fr") << name;
                EXPECT_EQ(orvextest::UnflushedRenames(run, out + "/" + name), "") << name;
            }
        }
        EXPECT_EQ(FilesUnder(out), (std::vector<std::string>{names[1], names[0]}));
    }
}
