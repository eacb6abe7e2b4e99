// Runs the built mezlar on frames, tasks and configurations the tests write.
#include <gtest/gtest.h>

#include <fitsio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MezlarRunFolder.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "Unprivileged.h"
#include "WriterTrials.h"
#include "Mezlar.h"
#include "measure/astrometry/SkyPositions.h"
#include "vastrel/records/Convert.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/fits/FitsImage.h"
#include "vastrel/config/MezlarTask.h"
#include "vastrel/formats/ObjectList.h"
#include "vastrel/formats/TextFile.h"

namespace fs = std::filesystem;
using namespace vastrelUtils;
using orvextest::ReadAll;
using orvextest::ShellQuote;
using orvextest::TempDir;
using orvextest::WriteAll;

namespace {

using mezlartest::ProgramFolder;

bool LogHas(const std::string& log, const std::string& text) {
    for (const std::string& line : ReadFromFile(log))
        if (line.size() >= 27 && line.substr(27) == text) return true;
    return false;
}

// A frame with a star at (100.3, 80.7) and a hot pixel brighter than the star beside it.
std::string WriteStarFrame(const std::string& path) {
    orvextest::SynthFrame f;
    f.noise = 10;
    f.stars.push_back({100.3, 80.7, 5.0e4, 1.5});
    Matrix2D<double> m = orvextest::StoredFrame(f);
    // The peak search wants every ring pixel of a hot pixel below its neighbour
    // threshold; a flat patch keeps a chance noise spike from hiding it.
    for (int r = 76; r <= 78; ++r)
        for (int c = 95; c <= 97; ++c) m(r, c) = 1000;
    m(77, 96) = 21000;
    EXPECT_EQ(psFit(path, m, -32, TDOUBLE), 0);
    return path;
}

// A base frame for tracks: no stars, a linear plate of 1.5" per pixel about RA 150, DE 30.
std::string WritePlateBase(const ProgramFolder& s) {
    orvextest::SynthFrame f;
    f.withPlate = true;
    f.plate = orvextest::LinearPlate(150.0, 30.0, 1.5, 0.0);
    const std::string base = s.series + "/base.fits";
    EXPECT_EQ(orvextest::WriteSyntheticFrame(base, f), 0);
    return base;
}

}  // namespace

TEST(MezlarPeak, FindsTheStarNotTheHotPixelAndWritesDataAndResult) {
    ProgramFolder s;
    const std::string frame = WriteStarFrame(s.series + "/f01.fits");
    TMezlarPeakTask t = s.peakTask(frame);
    t.SearchPeak = 5;
    t.Mark = {101.2, 79.6, "", ""};
    ASSERT_TRUE(WritePeakTask(s.task(), t));
    ASSERT_EQ(s.run({s.task(), "peak"}), 0) << ReadAll(s.dir.file("stderr.txt"));

    EXPECT_EQ(ReadAll(s.data()), "100\t81\n");
    double x = 0, y = 0;
    std::string error;
    ASSERT_TRUE(ReadPeakData(s.data(), x, y, error));
    const auto r = s.results();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Code, 0);
    EXPECT_EQ(orvextest::RunTool("xmllint --noout " + ShellQuote(s.result())), 0);

    for (const char* line : {"Start", "path=", "param=peak", "sPeak", "Stop"})
        EXPECT_TRUE(LogHas(s.log, line) || ReadAll(s.log).find(line) != std::string::npos) << line;
    EXPECT_TRUE(LogHas(s.log, "RunDir=" + s.prog));
    EXPECT_TRUE(LogHas(s.log, "XPeak = 100.0 YPeak = 81.0"));
    // One stamp-only line per measured mark in the series' process log.
    EXPECT_EQ(ReadFromFile(s.series + "/vastrel/logs/process.log").size(), 1u);
}

TEST(MezlarPeak, MarksOutsideTheBorderFailOneByOne) {
    ProgramFolder s;
    const std::string frame = WriteStarFrame(s.series + "/f01.fits");
    // Two marks through the marks writer's form: the peak reader takes every MARK.
    TMezlarMarksTask t;
    t.Frame = frame;
    t.Marks = {{2.0, 100, "", ""}, {101.2, 79.6, "", ""}, {100, 251.5, "", ""}};
    t.Data = s.data();
    t.Code = s.result();
    ASSERT_TRUE(WriteMarksTask(s.task(), t));
    ASSERT_EQ(s.run({s.task(), "peak"}), 0);
    EXPECT_EQ(ReadAll(s.data()), "0\t0\n100\t81\n0\t0\n");
    const auto r = s.results();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].Code, 406);
    // As every result file of the system: "Comment" holds the code's text and
    // "Description" the detail.
    EXPECT_EQ(r[0].Comment, "The measurement coordinates are beyond the frame size");
    EXPECT_EQ(r[0].Description, "x = 2.0 out of 5...251");
    EXPECT_EQ(r[1].Code, 0);
    EXPECT_EQ(r[2].Description, "y = 251.5 out of 5...251");
}

namespace {

// A peak task written as text, so that its numbers can be anything a hostile file holds.
void WritePeakTaskText(const ProgramFolder& s, const std::string& frame, const std::string& searchPeak,
                       const std::vector<std::pair<std::string, std::string>>& marks) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<MEZLAR>\n<FRAME>" + frame +
                      "</FRAME>\n<SEARCHPEAK>" + searchPeak + "</SEARCHPEAK>\n<MARKS>\n";
    for (const auto& [x, y] : marks) xml += "<MARK><X>" + x + "</X><Y>" + y + "</Y></MARK>\n";
    xml += "</MARKS>\n<DATA>" + s.data() + "</DATA>\n<CODE>" + s.result() + "</CODE>\n</MEZLAR>\n";
    WriteAll(s.task(), xml);
}

}  // namespace

TEST(MezlarPeak, HostileNumbersFailTheirMarkAndTheSearchStaysInTheWindow) {
    ProgramFolder s;
    const std::string frame = WriteStarFrame(s.series + "/f01.fits");

    // A half-size of two thousand million pixels searches the window, not the square:
    // the star (the hot pixel is no candidate) is found at once.
    WritePeakTaskText(s, frame, "2000000000",
                      {{"101.2", "79.6"}, {"nan", "80"}, {"100", "inf"}, {"-1e300", "5"}, {"1e300", "5"}});
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(s.run({s.task(), "peak"}), 0) << ReadAll(s.dir.file("stderr.txt"));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60));
    EXPECT_EQ(ReadAll(s.data()), "100\t81\n0\t0\n0\t0\n0\t0\n0\t0\n");
    auto r = s.results();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].Code, 0);
    for (size_t i = 1; i < r.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].Code, 406);
    }
    EXPECT_EQ(r[1].Description, "x = nan out of 5...251");
    EXPECT_EQ(r[2].Description, "y = inf out of 5...251");

    // A half-size that no whole number of pixels can hold is a task error of each mark.
    for (const char* searchPeak : {"1e11", "nan", "-inf"}) {
        SCOPED_TRACE(searchPeak);
        WritePeakTaskText(s, frame, searchPeak, {{"101.2", "79.6"}, {"50", "50"}});
        ASSERT_EQ(s.run({s.task(), "peak"}), 0) << ReadAll(s.dir.file("stderr.txt"));
        EXPECT_EQ(ReadAll(s.data()), "0\t0\n0\t0\n");
        r = s.results();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].Code, 5);
        EXPECT_EQ(r[1].Code, 5);
        EXPECT_EQ(r[0].Description.rfind("SEARCHPEAK = ", 0), 0u) << r[0].Description;
    }
}

TEST(MezlarPeak, FrameCutShortFailsEveryMarkWithOpenFailure) {
    ProgramFolder s;
    const std::string frame = WriteStarFrame(s.series + "/f01.fits");
    // The header is whole, the pixels stop after the first rows.
    fs::resize_file(frame, 2880 * 4);
    WritePeakTaskText(s, frame, "5", {{"101.2", "79.6"}, {"50", "50"}});
    ASSERT_EQ(s.run({s.task(), "peak"}), 0) << ReadAll(s.dir.file("stderr.txt"));
    EXPECT_EQ(ReadAll(s.data()), "0\t0\n0\t0\n");
    const auto r = s.results();
    ASSERT_EQ(r.size(), 2u);
    for (const auto& one : r) {
        EXPECT_EQ(one.Code, 950);
        EXPECT_EQ(one.Description, frame);
    }
}

TEST(MezlarPeak, ResultFileThatCannotBeWrittenIsReportedAndFails) {
    ProgramFolder s;
    const std::string frame = WriteStarFrame(s.series + "/f01.fits");
    for (const std::string& code : {s.work, s.dir.file("missing/mezlar.result")}) {
        SCOPED_TRACE(code);
        TMezlarPeakTask t = s.peakTask(frame);
        t.Mark = {101.2, 79.6, "", ""};
        t.Code = code;
        ASSERT_TRUE(WritePeakTask(s.task(), t));
        for (const char* mode : {"peak", "tracks", "PEAK"}) {
            EXPECT_EQ(s.run({s.task(), mode}), MezlarResultUnwritableStatus);
            EXPECT_NE(ReadAll(s.dir.file("stderr.txt")).find("result file cannot be written: " + code),
                      std::string::npos);
        }
        EXPECT_FALSE(fs::exists(s.data()));
        EXPECT_TRUE(LogHas(s.log, "result file cannot be written: " + code));
    }
    EXPECT_TRUE(fs::is_directory(s.work));
}

TEST(MezlarPeak, FramesNarrowerThanTheCropAndMarksNearTheEdge) {
    // The window is clamped on both sides of a 64-pixel frame, and on one side near the
    // edge of a large one; the mark must land on the star all the same.
    struct Case {
        int width, height;
        double sx, sy;  // star
        double mx, my;  // mark
        const char* want;
    };
    for (const Case& c : {Case{64, 48, 30.2, 20.6, 31.4, 19.2, "30\t21\n"},
                          Case{256, 256, 8.2, 200.4, 9.5, 201.5, "8\t200\n"},
                          Case{256, 256, 247.3, 9.4, 246.1, 10.2, "247\t9\n"}}) {
        SCOPED_TRACE(c.want);
        ProgramFolder s;
        orvextest::SynthFrame f;
        f.width = c.width;
        f.height = c.height;
        f.noise = 5;
        f.stars.push_back({c.sx, c.sy, 3.0e4, 1.2});
        const std::string frame = s.series + "/f.fits";
        ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
        TMezlarPeakTask t = s.peakTask(frame);
        t.Mark = {c.mx, c.my, "", ""};
        ASSERT_TRUE(WritePeakTask(s.task(), t));
        ASSERT_EQ(s.run({s.task(), "peak"}), 0);
        EXPECT_EQ(ReadAll(s.data()), c.want);
    }
}

TEST(MezlarPeak, MissingFrameGives401AndLeavesTheDataFile) {
    ProgramFolder s;
    TMezlarPeakTask t = s.peakTask(s.series + "/nothing.fits");
    WriteAll(s.data(), "keep\n");
    ASSERT_TRUE(WritePeakTask(s.task(), t));
    EXPECT_EQ(s.run({s.task(), "peak"}), 0);
    const auto r = s.results();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Code, 401);
    EXPECT_EQ(r[0].Comment, "Fit-frame not found");
    EXPECT_EQ(r[0].Description, t.Frame);
    EXPECT_EQ(ReadAll(s.data()), "keep\n");
}

TEST(MezlarEntry, NoUserConfigurationEndsWith123InStatusAndResultFile) {
    ProgramFolder s(false);
    const std::string frame = WriteStarFrame(s.series + "/f01.fits");
    TMezlarPeakTask pt = s.peakTask(frame);
    pt.Mark = {100, 80, "", ""};
    ASSERT_TRUE(WritePeakTask(s.task(), pt));
    EXPECT_EQ(s.run({s.task(), "peak"}), 123);
    auto r = s.results();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Code, 123);
    EXPECT_FALSE(LogHas(s.log, "Stop"));
    EXPECT_NE(ReadAll(s.log).find(" Code=123"), std::string::npos);

    EXPECT_EQ(r[0].Description, "no user configuration (*.conf) in or below " + s.series);

    TMezlarTracksTask tt = s.tracksTask(frame);
    ASSERT_TRUE(WriteTracksTask(s.task(), tt));
    fs::remove(s.result());
    EXPECT_EQ(s.run({s.task(), "tracks"}), 123);
    r = s.results();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Code, 123);

    // No profile either: still 123, with the profile's failure in the log and the result.
    fs::remove(s.prog + "/orvex/orvex.xml");
    for (const char* mode : {"peak", "marks"}) {
        SCOPED_TRACE(mode);
        fs::remove(s.result());
        fs::remove(s.log);
        if (std::string(mode) == "marks")
            ASSERT_TRUE(WriteMarksTask(s.task(), s.marksTask(frame, {{100, 80, "", ""}})));
        else
            ASSERT_TRUE(WritePeakTask(s.task(), pt));
        EXPECT_EQ(s.run({s.task(), mode}), 123);
        r = s.results();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].Code, 123);
        EXPECT_EQ(r[0].Description, "no user configuration (*.conf) in or below " + s.series +
                                        "; Error loading configuration parameters, file missing: lConfig=" + s.prog +
                                        "/orvex/orvex.xml");
        EXPECT_NE(ReadAll(s.log).find(" Code=138//"), std::string::npos) << ReadAll(s.log);
        EXPECT_NE(ReadAll(s.log).find(" Code=123//"), std::string::npos) << ReadAll(s.log);
    }
}

// A shared profile or user configuration that is missing or broken leaves the run on
// default settings; the log says so with the loader's code and detail.
TEST(MezlarEntry, BrokenProfileOrConfigurationIsLogged) {
    struct Case {
        const char* name;
        bool removeProfile;
        const char* profile;  // written when not null
        const char* conf;     // the series' user configuration, when not null
        std::string logged;   // after " Code="; the folder of the test stands for "@"
    };
    const Case cases[] = {
        {"profile missing", true, nullptr, nullptr,
         "138//Error loading configuration parameters, file missing: //lConfig=@/prog/orvex/orvex.xml"},
        {"profile broken", false, "<root><modulesPaths>", nullptr,
         "139//Error loading configuration file, file broken.//@/prog/orvex/orvex.xml"},
        {"configuration broken", false, nullptr, "<?xml version=\"1.0\"?>\n<root>\n<Version>",
         "139//Error loading configuration file, file broken.//"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder s;
        if (c.removeProfile) fs::remove(s.prog + "/orvex/orvex.xml");
        if (c.profile) WriteAll(s.prog + "/orvex/orvex.xml", c.profile);
        if (c.conf) WriteAll(s.series + "/vastrel/series.conf", c.conf);
        TMezlarPeakTask t = s.peakTask(WriteStarFrame(s.series + "/f01.fits"));
        t.SearchPeak = 5;
        t.Mark = {101.2, 79.6, "", ""};
        ASSERT_TRUE(WritePeakTask(s.task(), t));
        ASSERT_EQ(s.run({s.task(), "peak"}), 0);
        const auto r = s.results();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].Code, 0);
        std::string want = " Code=" + c.logged;
        const auto at = want.find('@');
        if (at != std::string::npos) want.replace(at, 1, s.dir.str());
        EXPECT_NE(ReadAll(s.log).find(want), std::string::npos) << ReadAll(s.log);
        EXPECT_TRUE(LogHas(s.log, "Stop"));
        // The result file says the settings were not all read, with the loader's code.
        const std::string code = std::string(c.logged).substr(0, 3);
        EXPECT_NE(r[0].Description.find("(settings not all read: " + code + " "), std::string::npos)
            << r[0].Description;
    }

    // Without its profile mezlar still reads the series' configuration: its header keys
    // reach the tracks mode, and the log names the configuration in use.
    {
        ProgramFolder s;
        fs::remove(s.prog + "/orvex/orvex.xml");
        const std::string base = WritePlateBase(s);
        TMezlarTracksTask t = s.tracksTask(base);
        ASSERT_TRUE(WriteTracksTask(s.task(), t));
        ASSERT_EQ(s.run({s.task(), "tracks"}), 0) << ReadAll(s.dir.file("stderr.txt"));
        EXPECT_TRUE(LogHas(s.log, s.series + "/vastrel/series.conf")) << ReadAll(s.log);
    }

    // Settings read whole leave no such line.
    ProgramFolder s;
    TMezlarPeakTask t = s.peakTask(WriteStarFrame(s.series + "/f01.fits"));
    t.Mark = {101.2, 79.6, "", ""};
    ASSERT_TRUE(WritePeakTask(s.task(), t));
    ASSERT_EQ(s.run({s.task(), "peak"}), 0);
    EXPECT_EQ(ReadAll(s.log).find(" Code="), std::string::npos) << ReadAll(s.log);
}

TEST(MezlarEntry, CommandLineAndModes) {
    ProgramFolder s;
    TMezlarPeakTask t = s.peakTask(s.series + "/none.fits");
    ASSERT_TRUE(WritePeakTask(s.task(), t));

    // Wrong argument counts and unreadable tasks: a usage line and a failure status.
    struct Case {
        std::vector<std::string> args;
    };
    WriteAll(s.dir.file("broken.xml"), "<MEZLAR><FRAME>");
    WriteAll(s.dir.file("other.xml"), "<?xml version=\"1.0\"?>\n<PackPattern><Mode>PACK</Mode></PackPattern>\n");
    for (const Case& c : {Case{{}}, Case{{s.task()}}, Case{{s.task(), "peak", "x"}}, Case{{s.dir.file("no.xml"), "peak"}},
                          Case{{s.dir.file("broken.xml"), "tracks"}}, Case{{s.work, "peak"}},
                          Case{{s.dir.file("other.xml"), "peak"}}}) {
        SCOPED_TRACE(c.args.size());
        EXPECT_EQ(s.run(c.args), 2);
        EXPECT_NE(ReadAll(s.dir.file("stderr.txt")).find("usage: mezlar"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(s.result()));

    // A mode of another spelling runs nothing, yet that is no success: the result file
    // says so, the status is the usage status and the log ends the run as usual.
    for (const char* mode : {"Marks", "mark", "PEAK"}) {
        SCOPED_TRACE(mode);
        fs::remove(s.result());
        EXPECT_EQ(s.run({s.task(), mode}), MezlarUsageStatus);
        EXPECT_NE(ReadAll(s.dir.file("stderr.txt")).find(std::string("unknown mode \"") + mode), std::string::npos);
        const auto r = s.results();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].Code, MezlarUnknownModeCode);
        EXPECT_EQ(r[0].Description, std::string("mode=") + mode);
        EXPECT_FALSE(fs::exists(s.data()));
    }
    EXPECT_TRUE(LogHas(s.log, "Stop"));
    EXPECT_TRUE(LogHas(s.log, "unknown mode: PEAK"));
    fs::remove(s.result());
}

namespace {

// A mark-file line set for a track whose marks lie at the given pixels of the base frame.
// With a band the file has a "filtr" column holding it.
std::vector<std::string> MarkLines(const TPlateRec& plate, const std::vector<std::pair<double, double>>& xy,
                                   const std::vector<double>& times, const std::string& norad, const std::string& dir,
                                   int num, const std::string& band = "") {
    TrackVtorichka t;
    t.Header.NORAD = norad;
    t.Header.MPCChecker = "CHK" + std::to_string(num);
    for (size_t i = 0; i < xy.size(); ++i) {
        TRecLabelPervichka_File b;
        CalcRaDe(xy[i].first, xy[i].second, plate, b.RA, b.DE);
        b.date = 60400;
        b.time = times[i];
        b.A = 1000.0 * double(i + 1);
        b.X_f = xy[i].first;
        b.Y_f = xy[i].second;
        if (!band.empty()) b.filtr = band;
        t.Blobs.push_back(b);
        t.Candidates.push_back("blank");
        t.Cast.push_back("blank");
    }
    const std::string p = dir + "/marks-" + std::to_string(num) + ".tmp";
    const std::string header = band.empty() ? getHeadTrack() : getHeadTrack() + "\tfiltr:Text";
    sHeadTrack(p, false, header);
    sTrack(p, "", "", "", num, false, t, "T" + std::to_string(num), header);
    return ReadFromFile(p);
}

}  // namespace

// The band of a track's rows: its mark file's "filtr" column, else the base frame's filter
// key, else the configuration's filter; with none of them the band is blank, not made up.
TEST(MezlarTracks, TheBandComesFromTheMarksTheFrameOrTheConfiguration) {
    struct Case {
        const char* what;
        std::string filterKeys;  // of the configuration's header keys
        std::string basic;       // its basic settings
        std::string band;        // of the track whose marks name none
    } cases[] = {
        {"the frame's FILTER key", "<Filter><string>FILTER</string></Filter>",
         "<basicSettings><Filter>I</Filter></basicSettings>", "V"},
        {"no filter key: the configuration's filter", "", "<basicSettings><Filter>I</Filter></basicSettings>", "I"},
        {"neither", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder s(false);
        // The plate centre's keys, without which the plate is none.
        WriteAll(s.series + "/vastrel/series.conf",
                 "<?xml version=\"1.0\"?>\n<root>\n<Version>1</Version>\n<HeaderSettings><headerKeys>"
                 "<RA><string>CRVAL1</string></RA><DE><string>CRVAL2</string></DE>" +
                     c.filterKeys + "</headerKeys></HeaderSettings>" + c.basic + "\n</root>\n");
        const std::string base = WritePlateBase(s);  // FILTER = 'V'
        const TPlateRec plate = FitHeadToPlate(lHeadInf(base));
        const std::vector<std::pair<double, double>> xy = {{50.5, 60.25}, {60.5, 65.25}};
        TMezlarTracksTask t = s.tracksTask(base);
        t.HeaderLine = getHeadTrack() + "\tfiltr:Text";
        t.Tracks = {{1, "own band", "NORAD", "", MarkLines(plate, xy, {0.5, 0.6}, "", s.dir.str(), 1, "B")},
                    {2, "no band", "NORAD", "", MarkLines(plate, xy, {0.5, 0.6}, "", s.dir.str(), 2)}};
        ASSERT_TRUE(WriteTracksTask(s.task(), t));
        ASSERT_EQ(s.run({s.task(), "tracks"}), 0) << ReadAll(s.dir.file("stderr.txt"));
        for (const auto& r : s.results()) EXPECT_EQ(r.Code, 0) << r.Description;
        const std::vector<TrackVtorichka> out = lListTrack(s.data());
        ASSERT_EQ(out.size(), 2u);
        for (const auto& b : out[0].Blobs) EXPECT_EQ(b.filtr, "B");
        ASSERT_EQ(out[1].Blobs.size(), 2u);
        for (const auto& b : out[1].Blobs) EXPECT_EQ(b.filtr, c.band);
    }
}

TEST(MezlarTracks, FitsTracksWritesTheObjectListAndOneResultPerTrack) {
    ProgramFolder s;
    const std::string base = WritePlateBase(s);
    const TPlateRec plate = FitHeadToPlate(lHeadInf(base));
    ASSERT_FALSE(plate.CO1.empty());

    const std::vector<std::pair<double, double>> xy = {{50.5, 60.25}, {60.5, 65.25}, {70.5, 70.25}};
    TMezlarTracksTask t = s.tracksTask(base);
    // Track 3 fails on two marks at one time; track 5 passes and keeps its mark file's
    // NORAD since the task gives none; track 8 has a mark file without marks.
    t.Tracks = {{3, "dup", "NORAD", "11111", MarkLines(plate, xy, {0.5, 0.5, 0.6}, "", s.dir.str(), 3)},
                {5, "good", "NORAD", "", MarkLines(plate, xy, {0.5, 0.5000001, 0.6}, "25544", s.dir.str(), 5)},
                {8, "empty", "NORAD", "9", {getHeadTrack()}}};
    ASSERT_TRUE(WriteTracksTask(s.task(), t));
    ASSERT_EQ(s.run({s.task(), "tracks"}), 0) << ReadAll(s.dir.file("stderr.txt"));

    const auto r = s.results();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].Code, 408);
    EXPECT_EQ(r[1].Code, 0);
    EXPECT_EQ(r[2].Code, 409);

    const std::vector<std::string> lines = ReadFromFile(s.data());
    ASSERT_EQ(lines.size(), 2u + 3 + 1);
    EXPECT_EQ(lines[0], "v2");
    EXPECT_EQ(lines[1], getHeadTrack());
    EXPECT_EQ(lines.back(), "---");

    const std::vector<TrackVtorichka> out = lListTrack(s.data());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Header.N, 5);
    EXPECT_EQ(out[0].Header.NORAD, "25544");
    EXPECT_EQ(out[0].Header.MPCChecker, "CHK5");
    EXPECT_EQ(out[0].Header.TrMade, hmMANUA);
    // The motion was fitted: the marks step 10 pixels in x for every 5 in y, so any
    // linear fit over time moves in that direction.
    // The motion was fitted: the marks lie on the line y = x / 2 + 35, so the fitted
    // start point lies on it too, within the track, and the track moves.
    EXPECT_GT(out[0].Header.X0, 50.5);
    EXPECT_LT(out[0].Header.X0, 70.5);
    EXPECT_NEAR(out[0].Header.Y0, out[0].Header.X0 / 2 + 35, 0.01);
    EXPECT_GT(out[0].Header.V(), 0);
    ASSERT_EQ(out[0].Blobs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(out[0].Blobs[i].X_bf, xy[i].first, 0.01) << i;
        EXPECT_NEAR(out[0].Blobs[i].Y_bf, xy[i].second, 0.01) << i;
        EXPECT_NEAR(out[0].Blobs[i].mInstr, -2.5 * std::log10(1000.0 * double(i + 1) / 1e10), 1e-3) << i;
    }
    EXPECT_TRUE(LogHas(s.log, "Using configs:"));
    EXPECT_TRUE(LogHas(s.log, s.series + "/vastrel/series.conf"));
}

TEST(MezlarTracks, AFailureThrownInsideTheModeEndsTheRunWithItsCode) {
    orvextest::SynthFrame withPlate;
    withPlate.withPlate = true;
    withPlate.plate = orvextest::LinearPlate(150.0, 30.0, 1.5, 0.0);
    orvextest::SynthFrame zeroPlate = withPlate;  // plate keys whose equations never solve
    zeroPlate.plate.co1 = {0, 0, 0};
    zeroPlate.plate.co2 = {0, 0, 0};
    struct Case {
        const char* name;
        orvextest::SynthFrame base;
        int code;  // in the result file
    };
    for (const Case& c : {Case{"no plate keys", orvextest::SynthFrame{}, 403},
                          Case{"plate without solution", zeroPlate, CodeSingularMatrix}}) {
        SCOPED_TRACE(c.name);
        ProgramFolder s;
        ASSERT_EQ(orvextest::WriteSyntheticFrame(s.dir.file("other.fits"), withPlate), 0);
        const TPlateRec plate = FitHeadToPlate(lHeadInf(s.dir.file("other.fits")));
        const std::string base = s.series + "/base.fits";
        ASSERT_EQ(orvextest::WriteSyntheticFrame(base, c.base), 0);

        TMezlarTracksTask t = s.tracksTask(base);
        t.Tracks = {{1, "a", "NORAD", "", MarkLines(plate, {{10, 10}, {20, 20}}, {0.1, 0.2}, "", s.dir.str(), 1)}};
        ASSERT_TRUE(WriteTracksTask(s.task(), t));
        const int status = s.run({s.task(), "tracks"});
        const auto r = s.results();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].Code, c.code);
        EXPECT_EQ(r[0].Comment, GetTextCode(c.code));
        if (c.code == CodeSingularMatrix) {
            EXPECT_NE(r[0].Description.find("the linear terms of the plate of " + base), std::string::npos)
                << r[0].Description;
        }
        // The parent sees the low 8 bits (1006 arrives as 238).
        EXPECT_EQ(status, c.code & 255);
        EXPECT_FALSE(LogHas(s.log, "Stop"));
        EXPECT_NE(ReadAll(s.log).find(" Code=" + std::to_string(c.code) + "//"), std::string::npos);
    }
}

// A plate that is not linear reaches only part of the sky around it: a track with a
// mark beyond that part fails with its own code, in the result file and in the log,
// instead of being measured at the solver's last guess. The other tracks are measured.
TEST(MezlarTracks, MarksThePlateDoesNotSolveFailTheirTrack) {
    ProgramFolder s;
    orvextest::SynthFrame linear;
    linear.withPlate = true;
    linear.plate = orvextest::LinearPlate(150.0, 30.0, 1.5, 0.0);
    ASSERT_EQ(orvextest::WriteSyntheticFrame(s.dir.file("linear.fits"), linear), 0);
    const TPlateRec sky = FitHeadToPlate(lHeadInf(s.dir.file("linear.fits")));

    // The base plate's first equation, X + X^2 / 1000 (in pixels of 1.5"), never goes
    // below -250 pixels: a mark 400 pixels west of the centre on the linear plate has
    // no place on it.
    orvextest::SynthFrame curved = linear;
    const double sr = linear.plate.co1[0];
    curved.plate.co1 = {sr, 0, 0, 0, sr / 1000, 0};
    curved.plate.co2 = {0, sr, 0, 0, 0, 0};
    const std::string base = s.series + "/base.fits";
    ASSERT_EQ(orvextest::WriteSyntheticFrame(base, curved), 0);
    const TPlateRec plate = FitHeadToPlate(lHeadInf(base));
    ASSERT_EQ(plate.CO1.size(), 6u);

    const std::vector<std::pair<double, double>> good = {{100, 100}, {110, 105}, {120, 110}};
    const std::vector<std::pair<double, double>> far = {{100, 100}, {128.5 - 400, 128.5}, {120, 110}};
    {
        // The premise, checked with the library itself: only the far mark is unsolved.
        std::vector<TRecLabelPervichka_File> blobs(3);
        for (size_t i = 0; i < 3; ++i) CalcRaDe(far[i].first, far[i].second, sky, blobs[i].RA, blobs[i].DE);
        TPlateSolveReport report;
        report.logPath = s.dir.file("premise.log");
        CalcXY(blobs, plate, &report);
        ASSERT_EQ(report.unsolved, std::vector<std::size_t>{1});
    }

    TMezlarTracksTask t = s.tracksTask(base);
    t.Tracks = {{1, "far", "NORAD", "", MarkLines(sky, far, {0.1, 0.2, 0.3}, "", s.dir.str(), 1)},
                {2, "good", "NORAD", "", MarkLines(sky, good, {0.1, 0.2, 0.3}, "", s.dir.str(), 2)}};
    ASSERT_TRUE(WriteTracksTask(s.task(), t));
    ASSERT_EQ(s.run({s.task(), "tracks"}), 0);

    const auto r = s.results();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].Code, CodeUnsolvedPosition);
    EXPECT_EQ(r[0].Comment, GetTextCode(CodeUnsolvedPosition));
    const std::string marks = s.work + "/" + MezlarMarksPrefix + "1.data";
    EXPECT_EQ(r[0].Description, "mark 2 of 3 in " + marks + " is not solved by the plate of " + base);
    EXPECT_EQ(r[1].Code, 0);

    const std::string log = ReadAll(s.log);
    EXPECT_NE(log.find(" Code=" + std::to_string(CodeUnsolvedPosition) + "//" + r[0].Comment + "//" +
                       r[0].Description),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Plate equations not solved for RA "), std::string::npos);

    const std::vector<TrackVtorichka> out = lListTrack(s.data());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Header.N, 2);
}

// A mark file without the columns a mark needs fails its track with that said, rather
// than as marks at one time (every mark would read as RA 0, DE 0 at midnight).
TEST(MezlarTracks, AMarkFileWithoutTheColumnsAMarkNeedsFailsItsTrack) {
    ProgramFolder s;
    const std::string base = WritePlateBase(s);
    TMezlarTracksTask t = s.tracksTask(base);
    t.Tracks = {{1, "no time", "NORAD", "", {"N:Int\tRA:Float:deg\tDE:Float:deg", "1\t150.0\t30.0", "1\t150.01\t30.01"}},
                {2, "no place", "NORAD", "", {"N:Int\tdate:Date\ttime:Time", "2\t2024-05-06\t21:30:00.0",
                                              "2\t2024-05-06\t21:31:00.0"}}};
    ASSERT_TRUE(WriteTracksTask(s.task(), t));
    ASSERT_EQ(s.run({s.task(), "tracks"}), 0) << ReadAll(s.dir.file("stderr.txt"));
    const auto r = s.results();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].Code, 409);
    EXPECT_EQ(r[0].Description, "no column date, time in " + s.work + "/" + MezlarMarksPrefix + "1.data");
    EXPECT_EQ(r[1].Code, 409);
    EXPECT_EQ(r[1].Description, "no column RA, DE in " + s.work + "/" + MezlarMarksPrefix + "2.data");
}

TEST(MezlarTracks, ADataFileWithoutHeaderFailsEveryTrack) {
    ProgramFolder s;
    const std::string base = WritePlateBase(s);
    const TPlateRec plate = FitHeadToPlate(lHeadInf(base));
    TMezlarTracksTask t;
    t.FrameBase = base;
    t.Data = s.data();
    t.Code = s.result();
    t.Tracks = {{1, "a", "NORAD", "", MarkLines(plate, {{10, 10}, {20, 20}}, {0.1, 0.2}, "", s.dir.str(), 1)},
                {2, "b", "NORAD", "", MarkLines(plate, {{30, 10}, {40, 20}}, {0.1, 0.2}, "", s.dir.str(), 2)}};
    ASSERT_TRUE(WriteTracksTask(s.task(), t));
    WriteAll(s.data(), "v2\n");  // the version line alone
    ASSERT_EQ(s.run({s.task(), "tracks"}), 0);
    const auto r = s.results();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].Code, 409);
    EXPECT_EQ(r[1].Code, 409);
    const auto lines = ReadFromFile(s.data());
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], "v2");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "---"), 0);
}

// Tracks whose rows cannot be handed back are not measured tracks: a data file that
// cannot be written ends the run with code 7, and the old data file stays as it was.
// The write fails on a file-size limit of 1 KiB, which the result file keeps within and
// the rewritten data file (its header alone has 62 columns) does not.
TEST(MezlarTracks, ADataFileThatCannotBeWrittenEndsTheRunWith7) {
    ProgramFolder s;
    const std::string base = WritePlateBase(s);
    const TPlateRec plate = FitHeadToPlate(lHeadInf(base));
    TMezlarTracksTask t = s.tracksTask(base);
    t.Tracks = {{1, "a", "NORAD", "", MarkLines(plate, {{10, 10}, {20, 20}, {30, 30}}, {0.1, 0.2, 0.3}, "",
                                                s.dir.str(), 1)}};
    ASSERT_TRUE(WriteTracksTask(s.task(), t));
    const std::string before = ReadAll(s.data());
    ASSERT_GT(before.size(), 0u);
    ASSERT_LT(before.size(), 1024u);
    // Past the limit a write fails with EFBIG instead of the signal ending the program.
    const int status = orvextest::RunTool("bash -c " + ShellQuote("trap '' XFSZ; ulimit -f 1; exec \"$@\"") +
                                          " limit " + ShellQuote(s.exe) + " " + ShellQuote(s.task()) + " tracks 2>" +
                                          ShellQuote(s.dir.file("stderr.txt")));
    EXPECT_EQ(status, 7) << ReadAll(s.dir.file("stderr.txt"));
    const auto r = s.results();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Code, 7);
    EXPECT_EQ(r[0].Description, s.data());
    EXPECT_EQ(ReadAll(s.data()), before);
    EXPECT_FALSE(fs::exists(s.data() + ".part"));
    EXPECT_FALSE(LogHas(s.log, "Stop"));
}

namespace {

// A frame of the kind the hand measures: stars, the plate constants and a photometric plate.
orvextest::SynthFrame MeasurableFrame() {
    orvextest::SynthFrame f;
    f.withPlate = true;
    f.plate = orvextest::LinearPlate(150.0, 30.0, 1.5, 0.0);
    f.stars = {{100.3, 80.7, 5.0e4, 1.5}, {160.6, 190.2, 3.0e4, 1.8}};
    f.SetKey("SIGMBLOB", 1.5);
    f.SetKey("PPM1_1", 0.9);
    f.SetKey("PPM1_2", 1.0);
    return f;
}

// The outcome of one mode on one frame: exit status, standard error, the result codes
// with their descriptions, and the data file.
struct ModeRun {
    int status = -1;
    std::string err;
    std::vector<std::pair<int, std::string>> results;
    std::string data;
};

// Runs marks (both stars), peak (both stars) and tracks (the frame as base) on `frame`;
// `unprivileged` runs mezlar as a user whom file modes bind.
std::vector<ModeRun> RunEveryMode(const ProgramFolder& s, const std::string& frame, bool unprivileged = false) {
    std::vector<ModeRun> runs;
    orvextest::SynthFrame f = MeasurableFrame();
    EXPECT_EQ(orvextest::WriteSyntheticFrame(s.dir.file("plate-of.fits"), f), 0);
    const TPlateRec plate = FitHeadToPlate(lHeadInf(s.dir.file("plate-of.fits")));
    for (const std::string mode : {"marks", "peak", "tracks"}) {
        fs::remove(s.result());
        fs::remove(s.data());
        fs::remove(s.dir.file("marks-1.tmp"));
        if (mode == "marks") {
            EXPECT_TRUE(WriteMarksTask(s.task(), s.marksTask(frame, {{100.0, 81.0, "", ""}, {160.0, 190.0, "", ""}})));
        } else if (mode == "peak") {
            TMezlarPeakTask t = s.peakTask(frame);
            t.SearchPeak = 5;
            t.Mark = {101.2, 79.6, "", ""};
            EXPECT_TRUE(WritePeakTask(s.task(), t));
        } else {
            TMezlarTracksTask t = s.tracksTask(frame);
            t.Tracks = {{1, "a", "NORAD", "",
                         MarkLines(plate, {{50.5, 60.25}, {60.5, 65.25}, {70.5, 70.25}}, {0.5, 0.55, 0.6}, "",
                                   s.dir.str(), 1)}};
            EXPECT_TRUE(WriteTracksTask(s.task(), t));
        }
        ModeRun r;
        const std::string err = s.dir.file("stderr-" + mode + ".txt");
        const std::string command =
            ShellQuote(s.exe) + " " + ShellQuote(s.task()) + " " + mode + " 2>" + ShellQuote(err);
        r.status = unprivileged ? orvextest::RunUnprivileged([&] { return orvextest::RunTool(command); })
                                : orvextest::RunTool(command);
        r.err = ReadAll(err);
        for (const auto& one : s.results()) r.results.push_back({one.Code, one.Description});
        r.data = fs::exists(s.data()) ? ReadAll(s.data()) : "<none>";
        runs.push_back(r);
    }
    return runs;
}

std::string WriteFrameFile(const std::string& path, const orvextest::SynthFrame& f) {
    EXPECT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
    return path;
}

// The frame's file with the raw value field of a key of its first header rewritten.
void EditCard(const std::string& path, const std::string& key, const std::string& value) {
    std::string bytes = ReadAll(path);
    const size_t at = bytes.find(key + std::string(8 - key.size(), ' ') + "=");
    ASSERT_NE(at, std::string::npos) << key;
    bytes.replace(at + 10, 20, std::string(20 - value.size(), ' ') + value);
    WriteAll(path, bytes);
}

// The measurable frame's keys over a cube of two planes.
void WriteCube(const std::string& path) {
    const std::string plain = path + ".plain";
    WriteFrameFile(plain, MeasurableFrame());
    fitsfile* in = nullptr;
    fitsfile* out = nullptr;
    int status = 0;
    fits_open_diskfile(&in, plain.c_str(), READONLY, &status);
    fits_create_diskfile(&out, path.c_str(), &status);
    long naxes[3] = {256, 256, 2};
    fits_create_img(out, SHORT_IMG, 3, naxes, &status);
    int n = 0;
    fits_get_hdrspace(in, &n, nullptr, &status);
    char card[FLEN_CARD];
    for (int i = 1; i <= n && status == 0; ++i)
        if (fits_read_record(in, i, card, &status) == 0 && fits_get_keyclass(card) > TYP_CMPRS_KEY)
            fits_write_record(out, card, &status);
    std::vector<short> pixels(256 * 256 * 2, 100);
    fits_write_img(out, TSHORT, 1, LONGLONG(pixels.size()), pixels.data(), &status);
    fits_close_file(out, &status);
    fits_close_file(in, &status);
    EXPECT_EQ(status, 0);
    fs::remove(plain);
}

}  // namespace

// A frame tile-compressed by zembra or by fpack, or a plain image that stands after a
// table, is measured as the plain frame it holds: every mode gives the same data file to
// the byte and the same results.
TEST(MezlarFrames, TileCompressedFramesGiveTheRowsOfThePlainFrame) {
    ProgramFolder s;
    const std::string plain = WriteFrameFile(s.dir.file("plain.fits"), MeasurableFrame());
    const std::string zembra = s.dir.file("zembra.fits.fz"), fpack = s.dir.file("fpack.fits.fz"),
                      afterTable = s.dir.file("after-table.fits");
    WriteAll(s.dir.file("pack.xml"), "<PackPattern><Mode>PACK</Mode><ResPath>" + s.dir.file("pack.result") +
                                         "</ResPath><FitsList><input><string>" + plain +
                                         "</string></input></FitsList><OutputFitsList><output><string>" + zembra +
                                         "</string></output></OutputFitsList></PackPattern>");
    ASSERT_EQ(orvextest::RunTool(ShellQuote(ORVEX_BINARY_DIR "/bin/zembra") + " " + ShellQuote(s.dir.file("pack.xml"))),
              0);
    ASSERT_TRUE(fs::exists(zembra));
    ASSERT_EQ(orvextest::RunTool("fpack -S " + ShellQuote(plain) + " > " + ShellQuote(fpack)), 0);
    ASSERT_EQ(orvextest::WriteImageAfterTable(plain, afterTable), 0);

    const std::string frame = s.series + "/STEP-0001.fits";
    fs::copy_file(plain, frame);
    const std::vector<ModeRun> expected = RunEveryMode(s, frame);
    ASSERT_EQ(expected.size(), 3u);
    // The runs measure something: two rows in marks, the star's peak, one track.
    for (const ModeRun& r : expected) {
        EXPECT_EQ(r.status, 0) << r.err;
        for (const auto& [code, description] : r.results) EXPECT_EQ(code, 0) << description;
    }
    EXPECT_EQ(expected[0].results.size(), 2u);
    EXPECT_EQ(expected[1].data, "100\t81\n");
    for (const std::string& form : {plain, zembra, fpack, afterTable}) {
        SCOPED_TRACE(form);
        fs::copy_file(form, frame, fs::copy_options::overwrite_existing);
        const std::vector<ModeRun> runs = RunEveryMode(s, frame);
        for (size_t m = 0; m < runs.size(); ++m) {
            SCOPED_TRACE(m);
            EXPECT_EQ(runs[m].status, expected[m].status) << runs[m].err;
            EXPECT_EQ(runs[m].results, expected[m].results);
            EXPECT_EQ(runs[m].data, expected[m].data);
        }
    }
}

// Every kind of frame that is there but cannot be measured gets the same answer, never
// "coordinates beyond the frame", a missing plate or a crash: marks and peak give code 950
// with the frame's path for every mark and exit 0 (peak's data a 0 0 line a mark, marks'
// data no row); tracks, whose base frame it is, ends the run with 950 (exit status 182).
// A folder is 401, as a missing frame: one result and no data file in marks and peak.
// Each says so on standard error with the frame's path.
TEST(MezlarFrames, EveryKindOfBadFrameGetsTheSameAnswerInEveryMode) {
    struct Case {
        const char* kind;
        std::function<void(const std::string&)> make;
        bool unprivileged = false;
        int code = 950;
    };
    const Case cases[] = {
        {"empty", [](const std::string& p) { WriteAll(p, ""); }},
        {"garbage", [](const std::string& p) { WriteAll(p, "not a FITS file\n"); }},
        {"a folder", [](const std::string& p) { fs::create_directories(p); }, false, 401},
        {"unreadable",
         [](const std::string& p) {
             WriteFrameFile(p, MeasurableFrame());
             fs::permissions(p, fs::perms::none);
         },
         true},
        {"cut short",
         [](const std::string& p) {
             WriteFrameFile(p, MeasurableFrame());
             fs::resize_file(p, 2880 * 4);
         }},
        {"a cube", [](const std::string& p) { WriteCube(p); }},
        {"a BITPIX of 12",
         [](const std::string& p) {
             WriteFrameFile(p, MeasurableFrame());
             EditCard(p, "BITPIX", "12");
         }},
        {"a table and no image",
         [](const std::string& p) {
             WriteAll(p, ReadAll(ORVEX_SOURCE_DIR "/fuzz/regressions/tolvane/ttype1-70-characters-overflow")
                             .replace(3520 + 10, 70, "'code'" + std::string(64, ' ')));
         }},
        {"a table whose column name overflows CFITSIO's",
         [](const std::string& p) {
             fs::copy_file(ORVEX_SOURCE_DIR "/fuzz/regressions/fitsimage/table-before-image-ttype-70-overflow", p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ProgramFolder s;
        if (c.unprivileged) {
            for (const std::string& folder : {s.dir.str(), s.prog, s.series, s.series + "/vastrel", s.work,
                                              s.prog + "/orvex", s.prog + "/orvex/logs", s.series + "/vastrel/logs"})
                fs::permissions(folder, fs::perms::all);
        }
        const std::string frame = s.series + "/f01.fits";
        c.make(frame);
        const std::vector<ModeRun> runs = RunEveryMode(s, frame, c.unprivileged);
        ASSERT_EQ(runs.size(), 3u);
        const int code = c.code;
        const std::vector<std::pair<int, std::string>> one = {{code, frame}};
        EXPECT_EQ(runs[0].status, 0) << runs[0].err;
        if (code == 950) {
            const std::vector<std::pair<int, std::string>> perMark = {{950, frame}, {950, frame}};
            EXPECT_EQ(runs[0].results, perMark);
            EXPECT_EQ(std::count(runs[0].data.begin(), runs[0].data.end(), '\n'), 1) << "the header line only";
            EXPECT_EQ(runs[1].data, "0\t0\n");
        } else {
            EXPECT_EQ(runs[0].results, one);
            EXPECT_EQ(runs[0].data, "<none>");
            EXPECT_EQ(runs[1].data, "<none>");
        }
        EXPECT_EQ(runs[1].status, 0) << runs[1].err;
        EXPECT_EQ(runs[1].results, one);
        EXPECT_EQ(runs[2].status, code & 255) << runs[2].err;
        EXPECT_EQ(runs[2].results, one);
        const std::string says = "mezlar: code " + std::to_string(code) + ", " + GetTextCode(code) + ": " + frame + "\n";
        for (const ModeRun& r : runs) EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    }

    // A base frame that is not there at all.
    ProgramFolder s;
    TMezlarTracksTask tt = s.tracksTask(s.series + "/none.fits");
    ASSERT_TRUE(WriteTracksTask(s.task(), tt));
    EXPECT_EQ(s.run({s.task(), "tracks"}), 401 & 255);
    const auto r = s.results();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Code, 401);
    EXPECT_EQ(r[0].Description, tt.FrameBase);
}

// Points that cannot be handed back are not measured points: a data file that cannot be
// written ends the run with code 7 in the result file.
TEST(MezlarPeak, DataFileThatCannotBeWrittenIsAFailure) {
    ProgramFolder s;
    TMezlarPeakTask t;
    t.Frame = WriteStarFrame(s.series + "/f01.fits");
    t.SearchPeak = 5;
    t.Mark = {101.2, 79.6, "", ""};
    t.Data = s.dir.file("no/such/folder/mezlar.data");
    t.Code = s.result();
    ASSERT_TRUE(WritePeakTask(s.task(), t));
    EXPECT_EQ(s.run({s.task(), "peak"}), 7);
    const auto r = s.results();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Code, 7);
    EXPECT_EQ(r[0].Description, t.Data);
    EXPECT_FALSE(LogHas(s.log, "Stop"));
}

// A result or data file in a folder that cannot be written: the run says so on standard
// error and ends with a status other than 0, not silently. Root writes anywhere, so the
// runs give root up.
TEST(MezlarEntry, AResultOrDataFileThatCannotBeWrittenIsSaidOnStandardError) {
    ProgramFolder s;
    orvextest::SynthFrame f;
    f.withPlate = true;
    f.plate = orvextest::LinearPlate(150.0, 30.0, 1.5, 0.0);
    f.stars.push_back({100.3, 80.7, 5.0e4, 1.5});
    const std::string frame = s.series + "/f01.fits";
    ASSERT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
    const std::string readOnly = s.dir.file("read-only"), out = s.dir.file("out");
    fs::create_directories(readOnly);
    fs::create_directories(out);
    for (const std::string& folder : {s.dir.str(), s.prog, s.series, s.series + "/vastrel"})
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    for (const std::string& folder : {s.work, out, s.prog + "/orvex/logs", s.series + "/vastrel/logs"})
        fs::permissions(folder, fs::perms::all);

    struct Case {
        const char* what;
        std::string data, result;
        std::string says;
    } cases[] = {
        {"both in a read-only folder", readOnly + "/mezlar.data", readOnly + "/mezlar.result",
         "result file cannot be written: " + readOnly + "/mezlar.result"},
        {"the data file in a read-only folder", readOnly + "/mezlar.data", s.result(),
         "code 7, Error opening file: " + readOnly + "/mezlar.data"},
        {"the result file in a read-only folder", s.data(), readOnly + "/mezlar.result",
         "result file cannot be written: " + readOnly + "/mezlar.result"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::permissions(readOnly, fs::perms::all);
        fs::remove(c.result);
        TMezlarMarksTask t = s.marksTask(frame, {{100.0, 81.0, "", ""}});
        t.Data = c.data;
        t.Code = c.result;
        ASSERT_TRUE(WriteMarksTask(s.task(), t));
        fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        const std::string err = out + "/stderr-" + std::to_string(++n) + ".txt";
        const int status = orvextest::RunUnprivileged([&] {
            return orvextest::RunTool(ShellQuote(s.exe) + " " + ShellQuote(s.task()) + " marks 2>" + ShellQuote(err));
        });
        EXPECT_EQ(status, 7) << ReadAll(err);
        EXPECT_NE(ReadAll(err).find(c.says), std::string::npos) << ReadAll(err);
        if (c.result == s.result()) {
            const auto r = s.results();
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0].Code, 7);
            EXPECT_EQ(r[0].Description, c.data);
        }
    }
    fs::permissions(readOnly, fs::perms::all);
}

namespace {

// A marks run and a tracks run whose data and result files already hold an earlier
// run's, in the work folder alone, so that folder can be made full or watched.
struct WriterRun {
    std::string mode;
    std::vector<std::string> outputs;  // the files the run replaces
};

// A frame with a plate and a star, and a first marks run that leaves good files.
std::string WriteMarkedFrame(const ProgramFolder& s) {
    orvextest::SynthFrame f;
    f.withPlate = true;
    f.plate = orvextest::LinearPlate(150.0, 30.0, 1.5, 0.0);
    f.stars.push_back({100.3, 80.7, 5.0e4, 1.5});
    f.stars.push_back({60.4, 40.2, 4.0e4, 1.5});
    const std::string frame = s.series + "/f01.fits";
    EXPECT_EQ(orvextest::WriteSyntheticFrame(frame, f), 0);
    return frame;
}

// Prepares the mode's task, with earlier output in place; the task then asks for more
// than the earlier run wrote, so old and new files differ.
WriterRun PrepareWriterRun(const ProgramFolder& s, const std::string& mode) {
    if (mode == "marks") {
        const std::string frame = WriteMarkedFrame(s);
        EXPECT_EQ(s.runMarks(s.marksTask(frame, {{100.0, 81.0, "", ""}})), 0) << ReadAll(s.dir.file("stderr.txt"));
        EXPECT_TRUE(WriteMarksTask(s.task(), s.marksTask(frame, {{100.0, 81.0, "", ""}, {60.0, 40.0, "", ""}})));
        return {mode, {s.data(), s.result()}};
    }
    const std::string base = WritePlateBase(s);
    const TPlateRec plate = FitHeadToPlate(lHeadInf(base));
    TMezlarTracksTask t = s.tracksTask(base);
    t.Tracks = {{1, "a", "NORAD", "", MarkLines(plate, {{10, 10}, {20, 20}, {30, 30}}, {0.1, 0.2, 0.3}, "",
                                                s.dir.str(), 1)}};
    EXPECT_TRUE(WriteTracksTask(s.task(), t));
    EXPECT_EQ(s.run({s.task(), "tracks"}), 0) << ReadAll(s.dir.file("stderr.txt"));
    // The caller hands the data file back with its header alone, as before every run.
    t.Tracks.push_back({2, "b", "NORAD", "", MarkLines(plate, {{40, 10}, {50, 20}, {60, 30}}, {0.1, 0.2, 0.3}, "",
                                                       s.dir.str(), 2)});
    const std::string list = ReadAll(s.data());
    EXPECT_TRUE(WriteTracksTask(s.task(), t));
    WriteAll(s.data(), list);
    return {mode, {s.data(), s.result()}};
}

// The data file of the second run, whole: both marks measured, or both tracks fitted.
void ExpectWholeNewData(const ProgramFolder& s, const std::string& mode) {
    if (mode == "marks") {
        EXPECT_EQ(s.rows().Rows.size(), 2u);
    } else {
        EXPECT_EQ(lListTrack(s.data()).size(), 2u);
    }
}

std::vector<std::string> Contents(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& p : paths) out.push_back(ReadAll(p));
    return out;
}

std::string MezlarCommand(const ProgramFolder& s, const std::string& mode) {
    return ShellQuote(s.exe) + " " + ShellQuote(s.task()) + " " + mode + " 2>" +
           ShellQuote(s.dir.file("stderr.txt"));
}

// Names in the work folder that are neither the task's files nor the outputs.
std::vector<std::string> Leftovers(const ProgramFolder& s) {
    std::vector<std::string> left;
    for (const std::string& n : orvextest::NamesStartingWith(s.work, ""))
        if (n.find(".tmp") != std::string::npos || n.find(".part") != std::string::npos) left.push_back(n);
    return left;
}

}  // namespace

// On a full disk the run fails with a code and says which file it could not write, and
// the data and result files of the run before stay as they were; with room enough the
// same run succeeds, so it is the disk that failed it. A write that fails part way
// leaves no file that passes for a whole one.
TEST(MezlarWrites, AFullDiskFailsTheRunAndKeepsTheEarlierFiles) {
    for (const std::string mode : {"marks", "tracks"}) {
        for (const long freeBytes : {0L, 4096L, 8192L, 1L << 20}) {
            SCOPED_TRACE(mode + ", " + std::to_string(freeBytes) + " bytes free");
            ProgramFolder s;
            const WriterRun w = PrepareWriterRun(s, mode);
            const std::vector<std::string> before = Contents(w.outputs);
            const int status = orvextest::RunOnFullDisk(s.work, freeBytes, MezlarCommand(s, mode));
            ASSERT_LT(status, 250) << "no full file system could be made";
            const std::string err = ReadAll(s.dir.file("stderr.txt"));
            const std::vector<std::string> after = Contents(w.outputs);
            if (freeBytes == 0) {
                EXPECT_NE(status, 0);
            }
            if (freeBytes == 1L << 20) {
                EXPECT_EQ(status, 0) << err;
            }
            if (status == 0) {
                ExpectWholeNewData(s, mode);
                EXPECT_EQ(err, "");
            } else {
                // The failure names the file it could not write.
                const bool named = err.find(w.outputs[0]) != std::string::npos ||
                                   err.find(w.outputs[1]) != std::string::npos;
                EXPECT_TRUE(named) << err;
                EXPECT_EQ(after[0], before[0]) << "the data file is not the earlier one";
                if (after[1] != before[1]) {
                    // Only a result file that says the run failed may take the old one's place.
                    const auto r = s.results();
                    ASSERT_FALSE(r.empty());
                    EXPECT_NE(r.back().Code, 0);
                }
            }
            EXPECT_EQ(Leftovers(s), std::vector<std::string>{});
        }
    }
}

// A run killed as it renames a finished file into place (SIGKILL, the crash between
// writing and renaming) leaves the earlier file; the next run finishes the job and
// removes the killed run's temporary file.
TEST(MezlarWrites, AKillBetweenWriteAndRenameLeavesTheEarlierFile) {
    for (const std::string mode : {"marks", "tracks"}) {
        for (const size_t killed : {0u, 1u}) {
            ProgramFolder s;
            const WriterRun w = PrepareWriterRun(s, mode);
            SCOPED_TRACE(mode + ", killed renaming " + w.outputs[killed]);
            const std::vector<std::string> before = Contents(w.outputs);
            const auto run = orvextest::RunTraced(MezlarCommand(s, mode), w.outputs[killed]);
            EXPECT_EQ(run.status, 128 + SIGKILL);
            const std::vector<std::string> after = Contents(w.outputs);
            EXPECT_EQ(after[killed], before[killed]);
            // The data file comes first: killed at the result, the new data is whole.
            if (killed == 1) {
                EXPECT_NE(after[0], before[0]);
            }
            EXPECT_EQ(Leftovers(s).size(), 1u);

            if (mode == "tracks") WriteAll(s.data(), before[0]);
            EXPECT_EQ(orvextest::RunShell(MezlarCommand(s, mode)), 0) << ReadAll(s.dir.file("stderr.txt"));
            EXPECT_EQ(Leftovers(s), std::vector<std::string>{});
        }
    }
}

// Every file the runs put in place was on the disk, as renamed, before its rename, and
// its folder after: a power cut leaves the old file or the whole new one.
TEST(MezlarWrites, EveryReplacedFileIsFlushedBeforeItsRename) {
    for (const std::string mode : {"marks", "tracks"}) {
        SCOPED_TRACE(mode);
        ProgramFolder s;
        const WriterRun w = PrepareWriterRun(s, mode);
        const auto run = orvextest::RunTraced(MezlarCommand(s, mode));
        ASSERT_EQ(run.status, 0) << ReadAll(s.dir.file("stderr.txt"));
        for (const std::string& out : w.outputs) EXPECT_EQ(orvextest::UnflushedRenames(run, out), "");
    }
}

// The program's log folder, removed from the product folder, is made again; a log that
// cannot be written at all (a file stands where its folder would be) is said on
// standard error rather than lost without a word.
TEST(MezlarEntry, ARemovedLogFolderIsMadeAgainAndALogThatCannotBeWrittenIsSaid) {
    ProgramFolder s;
    fs::remove_all(s.prog + "/orvex/logs");
    EXPECT_EQ(s.run({}), MezlarUsageStatus);
    EXPECT_TRUE(LogHas(s.log, "Start"));
    EXPECT_EQ(ReadAll(s.dir.file("stderr.txt")).find("log cannot be written"), std::string::npos);

    fs::remove_all(s.prog + "/orvex/logs");
    WriteAll(s.prog + "/orvex/logs", "not a folder\n");
    EXPECT_EQ(s.run({}), MezlarUsageStatus);
    EXPECT_NE(ReadAll(s.dir.file("stderr.txt")).find("mezlar: log cannot be written: " + s.log + "\n"),
              std::string::npos)
        << ReadAll(s.dir.file("stderr.txt"));
}
