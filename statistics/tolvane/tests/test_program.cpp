// The built program: banner, result line and exit status for each argument count and
// for whole runs of the three modes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TolvaneTest.h"

namespace fs = std::filesystem;
using namespace tolvanetest;

namespace {

TEST(Program, WrongArgumentCounts) {
    orvextest::TempDir dir;
    const std::vector<std::vector<std::string>> calls = {
        {}, {"a"}, {"a", "b"}, {"a", "b", "c", "d", "e"}, {"a", "b", "c", "d", "e", "f"}};
    for (const auto& args : calls) {
        SCOPED_TRACE(std::to_string(args.size()) + " arguments");
        const RunOutcome run = RunTolvane(dir, args);
        EXPECT_EQ(run.out, Expected(100));
        EXPECT_EQ(run.exitCode, 100);
    }
}

TEST(Program, WholeRunsOfEachMode) {
    orvextest::TempDir dir;
    const std::string series = dir.file("series");
    fs::create_directory(series);
    ASSERT_EQ(orvextest::WriteSyntheticFrame(series + "/STEP-0001.fit", SeriesFrame("Q1")), 0);
    const std::string astrometry = dir.file("a.conf");
    orvextest::WriteAll(astrometry, ConfigXml("ReportAstrometry", {{"reportAllStar", "true"}}));
    const std::string satellite = dir.file("s.conf");
    orvextest::WriteAll(satellite, ConfigXml("ReportSatellite", {{"etalonMea", "ref.mea"}}));
    const std::string comparator = dir.file("c.conf");
    orvextest::WriteAll(comparator, ConfigXml("StatisticComparator", ComparatorKeys()));

    struct Case {
        std::string name;
        std::vector<std::string> args;
        int code;
    };
    // Each run gets past the scan to its mode's step, which finds nothing to work on.
    const Case cases[] = {
        {"astrometry", {astrometry, series, dir.file("out")}, 112},
        {"astrometry, series with a separator", {astrometry, series + "/", dir.file("out/")}, 112},
        {"astrometry, no series", {astrometry, dir.file("none"), dir.file("out")}, 110},
        {"comparator", {comparator, series, dir.file("ref.dat"), dir.file("out")}, 121},
        {"comparator, no series", {comparator, dir.file("none"), dir.file("ref.dat"), dir.file("out")}, 110},
        // The satellite mode reads measurement files, not frames: no scan.
        {"satellite", {satellite, dir.file("none"), dir.file("out")}, 2011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunOutcome run = RunTolvane(dir, c.args);
        EXPECT_EQ(run.out, Expected(c.code));
        EXPECT_EQ(run.exitCode, c.code & 0xff);
    }
}

}  // namespace
