// The loaders of frame objects: stars from the frames' tables (window, kind, limit,
// frames without a table), satellite measurements paired by time from two MEA files,
// and the text table.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TolvaneSeries.h"

using namespace tolvanetest;

namespace {

// De and magnitude differ between measurement and catalogue, by 0.001 and 0.5, so a mix-up of the
// two would show. A raCatalogue of 0 or below makes a star that the loader drops when it reads the
// photometric catalogue.
TBlobTable Star(double ra, double de, double raCatalogue) {
    TBlobTable s;
    s.ra = ra;
    s.de = de;
    s.ra_photocat = raCatalogue;
    s.de_photocat = de + 0.001;
    s.m = 11;
    s.m_photocat = 11.5;
    return s;
}

// A series of `frames` frames of which only those in `tables` get the given stars.
struct Series {
    // Must stay declared before series, whose initializer calls dir.file; members are initialized
    // in the order of declaration.
    orvextest::TempDir dir;
    std::string series = dir.file("series");

    Series(int frames, const std::vector<std::pair<int, std::vector<TBlobTable>>>& tables) {
        SeriesOptions o;
        o.width = 64;
        o.height = 48;
        std::filesystem::create_directories(series);
        for (int f = 0; f < frames; ++f) WriteFrame(series, f, o);
        for (const auto& [frame, stars] : tables) WriteTable(series, QvtId(frame), stars);
    }

    // A scanned program of an astrometry configuration with these keys.
    std::unique_ptr<programProbe> Program(const std::vector<std::pair<std::string, std::string>>& keys) {
        const std::string config = dir.file("a.conf");
        orvextest::WriteAll(config, ConfigXml("ReportAstrometry", keys));
        auto p = std::make_unique<programProbe>(config, series, dir.file("out"));
        // The scan has to come before _getStarsData, as it fills the list of frames whose tables
        // are then looked up. The check after it is an EXPECT because ASSERT cannot stand in a
        // function that returns a value.
        p->_scanSeriesPath(p->config.seriesPath);
        EXPECT_EQ(p->errorCode, 0);
        return p;
    }
};

// starsCountMax must stay first: LimitStopsInTheFirstTable changes it through keys[0].
const std::vector<std::pair<std::string, std::string>> kWindow = {
    {"starsCountMax", "1000"}, {"strobMinRa", "100"}, {"strobMaxRa", "200"},
    {"strobMinDe", "-10"},     {"strobMaxDe", "10"}};

TEST(StarsLoader, WindowBordersAreStrictAndFieldsAreTaken) {
    TBlobTable inside = Star(150, 5, 150.001);
    inside.x = 12.5;
    inside.y = 7.25;
    inside.snr_peak = 33;
    inside.fwhm = 2.75;
    // Frame 0 has no table. Of the eight stars in frame 1 the first four lie on one border each
    // and drop out, the last two fall by their catalogue Ra of 0 and -1, and two remain: inside
    // and the one 0.0001 degrees within a corner.
    Series s(2, {{1,
                  {Star(100, 0, 1), Star(200, 0, 1), Star(150, -10, 1), Star(150, 10, 1), inside,
                   Star(199.9999, -9.9999, 199.5), Star(150, 0, 0), Star(150, 0, -1)}}});
    auto p = s.Program(kWindow);
    const std::vector<frameObject> objects = p->_getStarsData(false);
    EXPECT_EQ(p->errorCode, 0);
    ASSERT_EQ(objects.size(), 2u);
    const frameObject& o = objects[0];
    EXPECT_EQ(o.x, 12.5);
    EXPECT_EQ(o.y, 7.25);
    EXPECT_EQ(o.ra, 150);
    EXPECT_EQ(o.dec, 5);
    EXPECT_EQ(o.raRef, 150.001);
    EXPECT_EQ(o.decRef, 5.001);
    EXPECT_EQ(o.mag, 11);
    EXPECT_EQ(o.magRef, 11.5);
    EXPECT_EQ(o.snr, 33);
    EXPECT_EQ(o.fwhm, 2.75);
    EXPECT_EQ(o.frameIndex, 1);
    EXPECT_EQ(o.time, 0);
    EXPECT_EQ(objects[1].ra, 199.9999);
    // The range of the reference positions.
    EXPECT_EQ(p->minRa, 150.001);
    EXPECT_EQ(p->maxRa, 199.5);
    // The same sum as in Star, so that both sides round alike and can be compared exactly.
    EXPECT_EQ(p->minDe, -9.9999 + 0.001);
    EXPECT_EQ(p->maxDe, 5.001);
}

TEST(StarsLoader, ReferenceStars) {
    // The two catalogues of this star disagree: 150.01 in the photometric one, raRef in the
    // reference one. The result therefore shows which was read.
    const auto reference = [](int flag, double raRef) {
        TBlobTable s = Star(150, 1, 150.01);
        s.astrometric_star = flag;
        s.ra_ref = raRef;
        s.de_ref = 1.002;
        s.m_ref = 12.25;
        return s;
    };
    // Only the fourth star qualifies: the flag has to be exactly 1, so 0 and 2 fail, and the
    // reference Ra has to be above 0, so 0 and -1 fail.
    Series s(1, {{0, {reference(1, 0), reference(0, 150.02), reference(2, 150.02), reference(1, 150.02),
                      reference(1, -1)}}});
    auto p = s.Program(kWindow);
    const std::vector<frameObject> objects = p->_getStarsData(true);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].raRef, 150.02);
    EXPECT_EQ(objects[0].decRef, 1.002);
    EXPECT_EQ(objects[0].magRef, 12.25);
    // All stars take the photometric catalogue instead.
    const std::vector<frameObject> all = p->_getStarsData(false);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[3].raRef, 150.01);
}

TEST(StarsLoader, FramesWithoutTableAddNothing) {
    // Frame 1 is the gap. It leaves no error, and the objects of the next table keep frame number
    // 2 rather than a count of the tables read.
    Series s(3, {{0, {Star(150, 0, 150)}}, {2, {Star(151, 0, 151), Star(152, 0, 152)}}});
    auto p = s.Program(kWindow);
    const std::vector<frameObject> objects = p->_getStarsData(false);
    EXPECT_EQ(p->errorCode, 0);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].frameIndex, 0);
    EXPECT_EQ(objects[1].frameIndex, 2);
    EXPECT_EQ(objects[2].raRef, 152);
}

TEST(StarsLoader, FrameIdentifierStaysInsideTheResults) {
    // "../../outside" leads from vastrel/dataPO/ to a table beside the series folder
    // (the folders on the way exist).
    Series s(1, {});
    ASSERT_EQ(orvextest::WriteSyntheticFrame(s.series + "/STEP-0002.fit", SeriesFrame("../../outside")), 0);
    std::filesystem::create_directories(s.series + "/vastrel/dataPO");
    std::filesystem::create_directories(s.series + "/outside");
    ASSERT_EQ(writeFITSTable({Star(150, 0, 150)}, s.dir.file("outside.tableblob"), ""), 0);
    // The identifier appears twice, as folder and as file name. The first use ends in the series'
    // own folder outside, and two more steps up reach the temporary folder. The system resolves
    // each .. through a real folder, hence the folders made above.
    const std::string reached = s.series + "/vastrel/dataPO/../../outside/../../outside.tableblob";
    // Shows that the plain path does lead to the table; otherwise the empty result below could
    // just mean a wrong path.
    ASSERT_TRUE(std::filesystem::equivalent(reached, s.dir.file("outside.tableblob")));
    auto p = s.Program(kWindow);
    ASSERT_EQ(p->frames.size(), 2u);
    ASSERT_EQ(p->frames[1].qvtId, "../../outside");
    EXPECT_TRUE(p->_getStarsData(false).empty());
    // The star at 150, 0 would pass the window, so 112, the code for no star found, means that its
    // table was not used.
    EXPECT_EQ(p->errorCode, 112);
}

TEST(StarsLoader, NoQualifyingStar) {
    Series s(2, {{0, {Star(150, 0, -1), Star(50, 0, 50)}}});
    auto p = s.Program(kWindow);
    EXPECT_TRUE(p->_getStarsData(false).empty());
    EXPECT_EQ(p->errorCode, 112);
}

TEST(StarsLoader, LimitStopsInTheFirstTable) {
    std::vector<TBlobTable> first;
    for (int k = 0; k < 50; ++k) first.push_back(Star(150 + 0.01 * k, 0, 150));
    Series s(3, {{0, first}, {1, first}, {2, first}});
    std::vector<std::pair<std::string, std::string>> keys = kWindow;
    keys[0].second = "10";
    auto p = s.Program(keys);

    // Every opening of the tables is seen; the first one is the control.
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // A new inotify instance numbers its watches from 1 in the order they are added, so descriptor
    // 1 is the table folder of frame 0. Adding them after the tables are written keeps that
    // writing out of the record.
    for (int f = 0; f < 3; ++f)
        ASSERT_GE(::inotify_add_watch(watch, (s.series + "/vastrel/dataPO/" + QvtId(f)).c_str(), IN_OPEN), 0);
    const std::vector<frameObject> objects = p->_getStarsData(false);
    std::vector<int> opened;
    alignas(inotify_event) char events[4096];
    ssize_t n;
    while ((n = ::read(watch, events, sizeof events)) > 0) {
        for (char* e = events; e < events + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(e);
            opened.push_back(event->wd);
            // Events vary in length: each is a header followed by len bytes of name.
            e += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_FALSE(opened.empty());
    for (int wd : opened) EXPECT_EQ(wd, 1) << "a table after the first was opened";

    ASSERT_EQ(objects.size(), 10u);
    for (size_t k = 0; k < objects.size(); ++k) {
        EXPECT_EQ(objects[k].ra, 150 + 0.01 * double(k));
        EXPECT_EQ(objects[k].frameIndex, 0);
    }
}

TEST(StarsLoader, TextTable) {
    orvextest::TempDir dir;
    const std::string table = dir.file("stars.txt");
    // flag x y raRef ra decRef dec snr magRef mag fwhm frameIndex
    orvextest::WriteAll(table,
                        "1 10 20 150.5 150.501 -5 -5.001 40 12 12.1 2.5 3\n"
                        "0 11 21 151 151.001 -4 -4.001 41 13 13.1 2.6 4\n"
                        "1 12 22 149 149.001 -6 -6.001 42 14 14.1 2.7 5\n"
                        "1 13 x\n"
                        "1 14 24 148 148.001 -7 -7.001 43 15 15.1 2.8 6\n");
    const std::string config = dir.file("a.conf");
    orvextest::WriteAll(config, ConfigXml("ReportAstrometry", {{"starsCountMax", "100"}}));
    programProbe p(config, dir.str(), dir.file("out"));
    // The fourth line breaks off at x, and the good fifth line is not read any more. With false
    // the flag is ignored, so the second line counts too.
    const std::vector<frameObject> all = p._getStarsData_table(table, false);
    ASSERT_EQ(all.size(), 3u);  // reading stops at the value that is no number
    EXPECT_EQ(all[1].ra, 151.001);
    EXPECT_EQ(all[2].frameIndex, 5);
    EXPECT_EQ(all[2].fwhm, 2.7);
    const std::vector<frameObject> reference = p._getStarsData_table(table, true);
    ASSERT_EQ(reference.size(), 2u);
    EXPECT_EQ(reference[1].decRef, -6);
    EXPECT_EQ(p.minRa, 149);
    // -4 is the decRef of the line with flag 0, so the range is not merely that of the two objects
    // just returned.
    EXPECT_EQ(p.maxDe, -4);
    EXPECT_EQ(p.errorCode, 0);
    EXPECT_TRUE(p._getStarsData_table(dir.file("missing.txt"), false).empty());
}

// ---- satellite ----

struct Pass {
    orvextest::TempDir dir;
    // Ends in a slash because the tests append file names to it directly.
    std::string series = dir.str() + "/";

    // Writes only the configuration. The MEA files are left to each test, which must put them in
    // the folder before _getSatelliteData reads it.
    std::unique_ptr<programProbe> Program(const std::string& etalon = "ref.mea",
                                          const std::string& measured = "mea.mea") {
        const std::string config = dir.file("s.conf");
        orvextest::WriteAll(config,
                            ConfigXml("ReportSatellite", {{"etalonMea", etalon}, {"measurementMea", measured}}));
        return std::make_unique<programProbe>(config, series, dir.file("out"));
    }
};

TEST(SatelliteLoader, PairsByEqualTimes) {
    Pass pass;
    WritePass(pass.series);
    auto p = pass.Program();
    const std::vector<frameObject> objects = p->_getSatelliteData(p->config.seriesPath);
    EXPECT_EQ(p->errorCode, 0);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(p->startDate, "2024.05.06 (MeaDate: 60436)");
    struct Want {
        double time, raRef, decRef, magRef, ra, dec, mag;
    };
    // Times are days from the start day, 60436: 3610 seconds are 3610 / 86400, and the third
    // point, 100 seconds into the next day, gets 1 + 100 / 86400.
    const Want want[] = {{3610 / 86400.0, 10.6, 20.35, 8.6, 10.601, 20.351, 8.65},
                         {3630 / 86400.0, 10.8, 20.55, 8.8, 10.802, 20.552, 8.85},
                         {1 + 100 / 86400.0, 11.0, 21.0, 9.0, 11.003, 21.003, 9.05}};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE("object " + std::to_string(k));
        const frameObject& o = objects[k];
        EXPECT_NEAR(o.time, want[k].time, 1e-9);
        // Positions pass through the file's text: seconds of time and arc to 4 decimals.
        EXPECT_NEAR(o.raRef, want[k].raRef, 1e-6);
        // A step of 0.0001 seconds of time is 0.0015 arcseconds, about 4.2e-7 degrees, so rounding
        // stays within 1e-6.
        EXPECT_NEAR(o.decRef, want[k].decRef, 1e-6);
        EXPECT_NEAR(o.ra, want[k].ra, 1e-6);
        EXPECT_NEAR(o.dec, want[k].dec, 1e-6);
        EXPECT_NEAR(o.magRef, want[k].magRef, 1e-9);
        EXPECT_NEAR(o.mag, want[k].mag, 1e-9);
        EXPECT_EQ(o.x, 0);
        EXPECT_EQ(o.snr, 0);
    }
}

TEST(SatelliteLoader, FailureCodes) {
    const std::vector<MeaPoint> points = {{60436, 3600, 10.5, 20.25, 8.5}};
    struct Case {
        std::string name;
        bool reference, measured;  // written with a point, or only their first line
        bool referenceFile, measuredFile;
        std::string etalon;
        int code;
    };
    // One thing is wrong per case, so the code can be tied to it: 2011 and 2012 for a file that
    // cannot be read, 2013 and 2014 for one that reads but holds no track.
    const Case cases[] = {
        {"no reference file", true, true, false, true, "ref.mea", 2011},
        {"an empty reference name names the series folder", true, true, true, true, "", 2011},
        {"no measured file", true, true, true, false, "ref.mea", 2012},
        {"no track in the reference", false, true, true, true, "ref.mea", 2013},
        {"no track in the measurements", true, false, true, true, "ref.mea", 2014},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pass pass;
        if (c.referenceFile) {
            if (c.reference) WriteMea(pass.series + "ref.mea", "S", points);
            else orvextest::WriteAll(pass.series + "ref.mea", "T1 2000.0 UTC\n");
        }
        if (c.measuredFile) {
            if (c.measured) WriteMea(pass.series + "mea.mea", "S", points);
            else orvextest::WriteAll(pass.series + "mea.mea", "T1 2000.0 UTC\n");
        }
        auto p = pass.Program(c.etalon);
        EXPECT_TRUE(p->_getSatelliteData(p->config.seriesPath).empty());
        EXPECT_EQ(p->errorCode, c.code);
    }

    // Tracks without measurements cannot come from a file; paired directly they end with 2015.
    Pass pass;
    auto p = pass.Program();
    // One empty track on each side gets past the checks for missing tracks, so the pairing itself
    // is reached and finds nothing.
    EXPECT_TRUE(p->_pairSatelliteTracks({TrackVtorichka()}, {TrackVtorichka()}).empty());
    EXPECT_EQ(p->errorCode, 2015);
}

TEST(SatelliteLoader, MalformedLineMakesItsFileUnreadable) {
    for (const bool inReference : {true, false}) {
        SCOPED_TRACE(inReference ? "reference" : "measured");
        Pass pass;
        // The second line gives the time as 1200, four digits. The other file is well formed in
        // both rounds, so the code tells which file was refused.
        const std::string bad = "T1 2000.0 UTC\nSAT 060524 1200 1030000000 +2015000000 001 8.50\n";
        const std::vector<MeaPoint> points = {{60436, 3600, 10.5, 20.25, 8.5}};
        if (inReference) {
            orvextest::WriteAll(pass.series + "ref.mea", bad);
            WriteMea(pass.series + "mea.mea", "S", points);
        } else {
            WriteMea(pass.series + "ref.mea", "S", points);
            orvextest::WriteAll(pass.series + "mea.mea", bad);
        }
        auto p = pass.Program();
        // Capturing has to begin before the load, which writes the message, and GetCapturedStderr
        // ends it.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(p->_getSatelliteData(p->config.seriesPath).empty());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(p->errorCode, inReference ? 2011 : 2012);
        EXPECT_NE(err.find("line 2: time '1200' is not six or more digits hhmmss"), std::string::npos) << err;
    }
}

}  // namespace
