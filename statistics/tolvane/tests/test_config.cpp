// The configuration file: result codes 101 to 105 from the built program, the keys of
// each root, the value rules and the defaults that absent keys keep.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "TolvaneTest.h"

namespace fs = std::filesystem;
using namespace tolvanetest;

namespace {

// Writes small configuration files and checks what the program makes of them. The failure codes
// are taken from the built program, from its output and its exit status; the finer rules are read
// from a programProbe, which loads the file in its constructor and leaves the result in errorCode
// and config. Most tests use one path again and again, so the file has to be written before the
// probe that reads it is built. Nothing is shared between tests, as each has its own temporary
// folder.
const char* kAstrometry = "ReportAstrometry";

// Each failing configuration, run as the program with a series folder that does not
// exist: the configuration's code is printed and returned, the series never looked at.
TEST(Config, FailureCodesFromTheProgram) {
    orvextest::TempDir dir;
    const std::string good = dir.file("good.conf");
    orvextest::WriteAll(good, ConfigXml(kAstrometry, {{"reportAllStar", "1"}}));
    // The link points to a valid file, so its code 101 comes from being a link and not from its
    // content.
    fs::create_symlink(good, dir.file("link.conf"));
    fs::create_directory(dir.file("folder.conf"));
    orvextest::WriteAll(dir.file("broken.conf"), "<ReportAstrometry><a></ReportAstrometry>");
    orvextest::WriteAll(dir.file("noroot.conf"), "<?xml version=\"1.0\"?>\n<!-- nothing here -->\n");
    // Differs from a good file only in the case of the root name, which is enough for code 104.
    orvextest::WriteAll(dir.file("lower.conf"), ConfigXml("reportastrometry", {{"reportAllStar", "1"}}));
    auto comparator = ComparatorKeys();
    comparator.pop_back();  // no "minCADev"
    orvextest::WriteAll(dir.file("comparator.conf"), ConfigXml("StatisticComparator", comparator));
    // measurementMea alone is not enough: etalonMea is the key that this root cannot do without.
    orvextest::WriteAll(dir.file("satellite.conf"), ConfigXml("ReportSatellite", {{"measurementMea", "m.mea"}}));

    struct Case {
        std::string file;
        int code;
        bool comparatorCall;
    };
    const Case cases[] = {
        {"missing.conf", 101, false},   {"link.conf", 101, false},   {"folder.conf", 101, false},
        {"broken.conf", 102, false},    {"noroot.conf", 103, false}, {"lower.conf", 104, false},
        {"comparator.conf", 105, true}, {"satellite.conf", 105, false},
    };
    const std::string series = dir.file("no-such-series");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The order is configuration, series, reference, output. The reference is passed in the
        // comparator call alone, which therefore has four paths and not three.
        std::vector<std::string> args{dir.file(c.file), series};
        if (c.comparatorCall) args.push_back(dir.file("reference.dat"));
        args.push_back(dir.file("out"));
        const RunOutcome run = RunTolvane(dir, args);
        EXPECT_EQ(run.out, Expected(c.code));
        EXPECT_EQ(run.exitCode, c.code);
    }
    // No failing configuration may leave an output folder behind.
    EXPECT_FALSE(fs::exists(dir.file("out")));
}

TEST(Config, ComparatorWithoutOneKeyReadsAllOthers) {
    orvextest::TempDir dir;
    auto keys = ComparatorKeys();
    keys.pop_back();
    const std::string conf = dir.file("c.conf");
    orvextest::WriteAll(conf, ConfigXml("StatisticComparator", keys));
    // The missing key is the last of the list, and the checks below show that the keys before it
    // were still stored. Code 105 thus does not mean an empty config; only the absent value stays
    // at its default of 0.
    programProbe p(conf, dir.str(), dir.file("ref.dat"), dir.file("out"));
    EXPECT_EQ(p.errorCode, 105);
    EXPECT_EQ(p.config.mode, 3);
    EXPECT_EQ(p.config.framesCountMax, 10);
    EXPECT_EQ(p.config.starsCountMax, 1000);
    EXPECT_FALSE(p.config.compJustCreateStatistic);
    EXPECT_TRUE(p.config.compJustReffStars);
    EXPECT_EQ(p.config.epsParameters.raValue, 0.1);
    EXPECT_EQ(p.config.epsParameters.decValue, 0.2);
    EXPECT_EQ(p.config.epsParameters.caValue, 0.3);
    EXPECT_EQ(p.config.minDevParameters.raValue, 0.05);
    EXPECT_EQ(p.config.minDevParameters.decValue, 0.06);
    EXPECT_EQ(p.config.minDevParameters.caValue, 0);
    EXPECT_EQ(p.config.epsParameters.frameName, "");
    // process hands back the code of the failed load and reads no frames.
    EXPECT_EQ(p.process(), 105);
    EXPECT_TRUE(p.frames.empty());

    // Complete, the same file loads without a code; the paths of the four-path call.
    orvextest::WriteAll(conf, ConfigXml("StatisticComparator", ComparatorKeys()));
    programProbe q(conf, dir.str(), "ref.dat", dir.file("out"));
    EXPECT_EQ(q.errorCode, 0);
    EXPECT_EQ(q.config.minDevParameters.caValue, 0.07);
    // The reference path is kept as given, while the output path gets a closing slash. With four
    // paths it goes to comparatorPath, and reportPath stays empty.
    EXPECT_EQ(q.config.referencePath, "ref.dat");
    EXPECT_EQ(q.config.comparatorPath, dir.file("out") + "/");
    EXPECT_EQ(q.config.reportPath, "");
}

TEST(Config, SatelliteKeys) {
    orvextest::TempDir dir;
    const std::string conf = dir.file("s.conf");
    // The key must be present but may be empty: this file loads with code 0, while the one without
    // etalonMea gives 105.
    orvextest::WriteAll(conf, ConfigXml("ReportSatellite", {{"etalonMea", ""}}));
    programProbe empty(conf, dir.str(), dir.file("out"));
    EXPECT_EQ(empty.errorCode, 0);
    EXPECT_EQ(empty.config.mode, 2);
    EXPECT_EQ(empty.config.etalonMea, "");
    EXPECT_EQ(empty.config.measurementMea, "");

    orvextest::WriteAll(conf, "<ReportSatellite><etalonMea/><measurementMea>  m 1.mea </measurementMea>"
                              "<framesCountMax>3</framesCountMax></ReportSatellite>");
    programProbe texts(conf, dir.str(), dir.file("out"));
    EXPECT_EQ(texts.errorCode, 0);
    // Blanks at both ends and inside are part of the value; the text is not trimmed.
    EXPECT_EQ(texts.config.measurementMea, "  m 1.mea ");
    EXPECT_EQ(texts.config.framesCountMax, 500);  // a key of another mode is not read
}

TEST(Config, AstrometryDefaultsAndMends) {
    orvextest::TempDir dir;
    const std::string conf = dir.file("a.conf");
    // Only unknown and foreign keys: the counts keep their defaults, both report flags
    // are written false, the window is the whole sky.
    orvextest::WriteAll(conf, ConfigXml(kAstrometry, {{"etalonMea", "x.mea"}, {"FramesCountMax", "7"}}));
    programProbe p(conf, dir.str(), dir.file("out"));
    EXPECT_EQ(p.errorCode, 0);
    EXPECT_EQ(p.config.mode, 1);
    EXPECT_EQ(p.config.framesCountMax, 500);
    EXPECT_EQ(p.config.starsCountMax, 1000000);
    EXPECT_FALSE(p.config.reportAllStar);
    EXPECT_FALSE(p.config.reportRefStar);
    EXPECT_EQ(p.config.strobMinRa, 0);
    EXPECT_EQ(p.config.strobMaxRa, 360);
    EXPECT_EQ(p.config.strobMinDe, -90);
    EXPECT_EQ(p.config.strobMaxDe, 90);
    EXPECT_FALSE(p.config.withoutStrob);
    EXPECT_EQ(p.config.etalonMea, "");

    // Read as integers these are 0, -5 and 0. A star count below 1 is refused with 105 in both
    // modes that read it.
    for (const char* stars : {"0", "-5", "none"}) {
        SCOPED_TRACE(stars);
        orvextest::WriteAll(conf, ConfigXml(kAstrometry, {{"starsCountMax", stars}}));
        programProbe bad(conf, dir.str(), dir.file("out"));
        EXPECT_EQ(bad.errorCode, 105);
        auto keys = ComparatorKeys();
        // Index 1 is starsCountMax, so this line depends on the order of the pairs in
        // ComparatorKeys.
        keys[1].second = stars;
        orvextest::WriteAll(conf, ConfigXml("StatisticComparator", keys));
        programProbe badComparator(conf, dir.str(), "ref", dir.file("out"));
        EXPECT_EQ(badComparator.errorCode, 105);
    }
    // Unlike the star count, a frame count of 0 is accepted and kept; 1 is the smallest star count
    // that loads.
    orvextest::WriteAll(conf, ConfigXml(kAstrometry, {{"framesCountMax", "0"}, {"starsCountMax", "1"}}));
    programProbe zeroFrames(conf, dir.str(), dir.file("out"));
    EXPECT_EQ(zeroFrames.errorCode, 0);
    EXPECT_EQ(zeroFrames.config.framesCountMax, 0);
    EXPECT_EQ(zeroFrames.config.starsCountMax, 1);
}

// The value rules, one row per text: the integer, real and flag it reads as.
TEST(Config, ValueRules) {
    struct Case {
        std::string text;
        int integer;
        double real;
        bool flag;
    };
    // Reading stops at the first character that does not fit the type, so "2.5e1" is the integer 2
    // but the real 25. A flag is true for the whole word "true" in any case or for a nonzero
    // integer: "1e-3" is true through its leading 1, "0.9" is false, and "true " fails on its
    // blank. Values too large end at the integer maximum or at infinity.
    const Case cases[] = {
        {"12abc", 12, 12, true},
        {"abc", 0, 0, false},
        {"2.5e1", 2, 25, true},
        {"  -3", -3, -3, true},
        {"+7.5", 7, 7.5, true},
        {"0", 0, 0, false},
        {"", 0, 0, false},
        {"TRUE", 0, 0, true},
        {"tRuE", 0, 0, true},
        {"true ", 0, 0, false},
        {"yes", 0, 0, false},
        {"false", 0, 0, false},
        {"0.9", 0, 0.9, false},
        {"1e-3", 1, 0.001, true},
        {"-.5", 0, -0.5, false},
        {"+-1", 0, 0, false},
        {"99999999999", 2147483647, 99999999999.0, true},
        {"1e400", 1, HUGE_VAL, true},
    };
    orvextest::TempDir dir;
    const std::string conf = dir.file("v.conf");
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        // One text goes under several keys at once, so a row shows all three readings of it. An
        // empty element is not an absent one: it reads as 0, where an absent strobMaxDe would stay
        // at 90.
        orvextest::WriteAll(conf, ConfigXml(kAstrometry, {{"framesCountMax", c.text},
                                                          {"strobMinRa", c.text},
                                                          {"strobMaxDe", c.text},
                                                          {"reportAllStar", c.text},
                                                          {"reportRefStar", "1"},
                                                          {"withoutStrob", c.text}}));
        programProbe p(conf, dir.str(), dir.file("out"));
        // None of these texts is an error, not even a negative frame count or a window limit far
        // outside the sky.
        EXPECT_EQ(p.errorCode, 0);
        EXPECT_EQ(p.config.framesCountMax, c.integer);
        EXPECT_EQ(p.config.strobMinRa, c.real);
        EXPECT_EQ(p.config.strobMaxDe, c.real);
        EXPECT_EQ(p.config.reportAllStar, c.flag);
        EXPECT_TRUE(p.config.reportRefStar);
        EXPECT_EQ(p.config.withoutStrob, c.flag);
        // Texts are taken as they stand.
        orvextest::WriteAll(conf, ConfigXml("ReportSatellite", {{"etalonMea", c.text}}));
        programProbe s(conf, dir.str(), dir.file("out"));
        EXPECT_EQ(s.config.etalonMea, c.text);
    }
}

TEST(Config, InitializeStartsAfresh) {
    orvextest::TempDir dir;
    const std::string bad = dir.file("bad.conf");
    const std::string good = dir.file("good.conf");
    orvextest::WriteAll(bad, ConfigXml("Other", {}));
    orvextest::WriteAll(good, ConfigXml(kAstrometry, {{"strobMinRa", "10"}}));
    programProbe p(bad, dir.str(), dir.file("out"));
    EXPECT_EQ(p.errorCode, 104);
    EXPECT_EQ(p.config.mode, 0);
    // The same object is loaded again after a failure: the old code 104 must be cleared. The
    // four-path form decides which output path is filled, even though this file is of mode 1.
    p.initialize(good, dir.str(), "ref", dir.file("cmp"));
    EXPECT_EQ(p.errorCode, 0);
    EXPECT_EQ(p.config.mode, 1);
    EXPECT_EQ(p.config.strobMinRa, 10);
    EXPECT_EQ(p.config.reportPath, "");
    EXPECT_EQ(p.config.comparatorPath, dir.file("cmp") + "/");
}

}  // namespace
