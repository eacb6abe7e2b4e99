/*
 * Checks the headers, observation times and file names of a series of frames. The header tests
 * write small synthetic frames with chosen date and exposure keys into a temporary folder, read
 * them back through lHead or GetObjDateTime, and compare order, status and mid-exposure instant
 * with values worked out beforehand. lHead takes its key names and prefix from the settings, while
 * GetObjDateTime is given only a path and a string to fill. The name tests write no files: they
 * run tables of path strings through GetIDFrame, GetSeriaName, GetSeriaPath and GetFNStep.
 */
#include <gtest/gtest.h>

#include <erfa.h>
#include <fitsio.h>

#include <cmath>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/fits/Series.h"

using namespace vastrelUtils;

namespace {

// Kept tiny and without noise because only the header matters here. The frame already carries
// DATE-OBS and EXPTIME, so a test that needs either one absent has to call RemoveKey.
orvextest::SynthFrame SmallFrame() {
    orvextest::SynthFrame f;
    f.width = 16;
    f.height = 12;
    f.noise = 0;
    return f;
}

// The MJD of a calendar date and time, by ERFA.
double Mjd(int y, int mo, int d, int h, int mi, double s) {
    // ERFA splits the date in two: djm0 is the fixed offset 2400000.5 and djm the MJD at midnight,
    // so only djm goes into the sum. A non-zero return would mean a date it does not accept.
    double djm0 = 0, djm = 0;
    EXPECT_EQ(eraCal2jd(y, mo, d, &djm0, &djm), 0);
    return djm + (h * 3600.0 + mi * 60.0 + s) / 86400.0;
}

}  // namespace

// The paths go in out of time order, so the result shows a real sort: the second, third and first
// path come out in that order.
TEST(SeriesHeaders, ListComesOutInTimeOrderWithProcessedFrameNames) {
    orvextest::TempDir dir;
    struct Frame {
        std::string name;
        std::string dateObs;  // exposure start; 60 s exposures
    };
    // Mid-exposure MJD 60000.9, 60000.1 and 60000.5 (2023-02-25).
    const std::vector<Frame> frames = {
        {"f001.fit", "2023-02-25T21:35:30"},
        {"f002.fits", "2023-02-25T02:23:30"},
        {"m31.f003.fit", "2023-02-25T11:59:30"},
    };
    std::vector<std::string> paths;
    for (const auto& fr : frames) {
        auto f = SmallFrame();
        f.SetKey("DATE-OBS", fr.dateObs);
        f.SetKey("EXPTIME", 60.0);
        paths.push_back(dir.file(fr.name));
        ASSERT_EQ(orvextest::WriteSyntheticFrame(paths.back(), f), 0);
    }

    // DATE-OBS is named for both date and time because its value holds both, as in
    // 2023-02-25T21:35:30.
    TPorogs settings;
    settings.HeaderKeys.ObservationDate = {"DATE-OBS"};
    settings.HeaderKeys.ObservationTime = {"DATE-OBS"};
    settings.HeaderKeys.ExposureTime = {"EXPTIME"};

    std::vector<TFitHead> out(5);  // replaced, not appended to
    lHead(settings, "/work/out", paths, out);
    ASSERT_EQ(out.size(), 3u);
    const std::vector<size_t> order = {1, 2, 0};
    // The start 02:23:30 plus half of 60 s is 02:24:00, or 8640 s of 86400 s, hence 60000.1.
    const double mids[] = {60000.1, 60000.5, 60000.9};
    // Only the last extension is dropped, .fit or .fits, so the inner dot of m31.f003.fit
    // survives.
    const std::vector<std::string> stems = {"f002", "m31.f003", "f001"};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(out[k].Status, 0);
        EXPECT_EQ(out[k].FitsFileName, paths[order[k]]);
        EXPECT_EQ(out[k].FileName, "/work/out/STEP-" + stems[k]);
        // A tolerance of 1e-9 day is 86.4 microseconds.
        EXPECT_NEAR(out[k].MJDDay + out[k].DayFraction, mids[k], 1e-9);
        // Ties the expected numbers to the calendar through ERFA, so a wrong constant in mids
        // would show up as well.
        EXPECT_NEAR(out[k].MJDDay + out[k].DayFraction, Mjd(2023, 2, 25, 0, 0, 0) + (mids[k] - 60000.0), 1e-9);
    }

    // The prefix comes from the settings.
    settings.Extension.StepPrefix = "P_";
    // The same vector is used again and must shrink from 3 entries to 1.
    lHead(settings, "rel", {paths[0]}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].FileName, "rel/P_f001");
}

// A frame that cannot be opened is neither dropped nor fatal: it keeps its entry, with a non-zero
// Status and both file names filled in, so a caller can tell which one failed. The missing path is
// given last and comes out first.
TEST(SeriesHeaders, UnreadableFramesAreSortedWithTheOthers) {
    orvextest::TempDir dir;
    auto f = SmallFrame();
    f.SetKey("DATE-OBS", "2023-02-25T12:00:00");
    const std::string good = dir.file("good.fit");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(good, f), 0);
    const std::string missing = dir.file("missing.fit");

    TPorogs settings;
    settings.HeaderKeys.ObservationDate = {"DATE-OBS"};
    settings.HeaderKeys.ObservationTime = {"DATE-OBS"};
    std::vector<TFitHead> out;
    lHead(settings, "/w", {good, missing}, out);
    ASSERT_EQ(out.size(), 2u);
    // The unopened frame keeps the default instant 0 and so sorts first.
    EXPECT_NE(out[0].Status, 0);
    EXPECT_EQ(out[0].FitsFileName, missing);
    EXPECT_EQ(out[0].FileName, "/w/STEP-missing");
    EXPECT_EQ(out[1].Status, 0);
    EXPECT_EQ(out[1].FitsFileName, good);

    // An empty list must also clear the two entries left by the call before.
    lHead(settings, "/w", {}, out);
    EXPECT_TRUE(out.empty());
}

TEST(SeriesHeaders, ObservationTimeIsTheMidExposureInstant) {
    orvextest::TempDir dir;
    struct Case {
        std::string dateObs;
        double exposure;  // < 0: no EXPOSURE key
        std::string text;
    };
    // The expected text is start plus half the exposure with seven decimals: 12:00:00 + 30 s, then
    // 23:59:50 + 15 s, which carries into the next day. An exposure of 0 is valid and gives the
    // start itself.
    const std::vector<Case> cases = {
        {"2024-05-06T12:00:00", 60, "2024-05-06T12:00:30.0000000"},
        {"2024-05-06T23:59:50", 30, "2024-05-07T00:00:05.0000000"},  // crosses midnight
        {"2024-05-06T09:05:07.25", 0, "2024-05-06T09:05:07.2500000"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        auto f = SmallFrame();
        // Leaves EXPOSURE as the only exposure key in the frame, so the half added can come from
        // nowhere else.
        f.RemoveKey("EXPTIME");
        f.SetKey("DATE-OBS", cases[i].dateObs);
        if (cases[i].exposure >= 0) f.SetKey("EXPOSURE", cases[i].exposure);
        const std::string path = dir.file("t" + std::to_string(i) + ".fit");
        ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
        std::string text = "before";
        EXPECT_EQ(GetObjDateTime(path, text), 0);
        EXPECT_EQ(text, cases[i].text);
    }
}

// The one string is passed to every failing call and must still read "before" after each, so a
// partial write on an error path would be noticed.
TEST(SeriesHeaders, ObservationTimeFailures) {
    orvextest::TempDir dir;
    std::string text = "before";
    EXPECT_NE(GetObjDateTime(dir.file("none.fit"), text), 0);
    EXPECT_EQ(text, "before");

    // A frame without DATE-OBS has no observation time to give.
    auto f = SmallFrame();
    f.RemoveKey("DATE-OBS");
    f.SetKey("EXPOSURE", 10.0);
    const std::string path = dir.file("nodate.fit");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
    EXPECT_EQ(GetObjDateTime(path, text), KEY_NO_EXIST);
    EXPECT_EQ(text, "before");

    // Not a FITS file at all.
    const std::string junk = dir.file("junk.fit");
    orvextest::WriteAll(junk, "plain text, not a frame\n");
    EXPECT_NE(GetObjDateTime(junk, text), 0);
    EXPECT_EQ(text, "before");

    // A DATE-OBS that holds only the day gives no time of day to report.
    auto dayOnly = SmallFrame();
    dayOnly.SetKey("DATE-OBS", "2024-05-06");
    dayOnly.SetKey("EXPOSURE", 60.0);
    const std::string dayPath = dir.file("dayonly.fit");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dayPath, dayOnly), 0);
    EXPECT_EQ(GetObjDateTime(dayPath, text), KEY_NO_EXIST);
    EXPECT_EQ(text, "before");

    // No exposure, one that is none, or a date that is no day: no instant, rather than the
    // start given as the middle, a date 0-00-00 or 1858-11-17.
    const struct {
        const char* what;
        std::string dateObs;
        const char* exposure;  // raw value field; nullptr: no EXPOSURE key
        int status;
    } refused[] = {
        {"no exposure", "2024-05-06T12:00:00", nullptr, KEY_NO_EXIST},
        {"an exposure of 1E300", "2024-05-06T12:00:00", "1E300", BAD_DOUBLEKEY},
        {"a negative exposure", "2024-05-06T12:00:00", "-5", BAD_DOUBLEKEY},
        {"30 February", "2024-02-30T12:00:00", "60", BAD_DATE},
        {"hour 25", "2024-05-06T25:00:00", "60", KEY_NO_EXIST},
    };
    // The codes tell the reasons apart: an exposure out of range gives BAD_DOUBLEKEY and an
    // impossible day BAD_DATE, but hour 25 is answered like a missing time, with KEY_NO_EXIST.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        auto g = SmallFrame();
        g.RemoveKey("EXPTIME");
        g.SetKey("DATE-OBS", c.dateObs);
        if (c.exposure) g.SetRawKey("EXPOSURE", c.exposure);
        // One name serves every round, so the writer has to replace the file left by the round
        // before.
        const std::string p = dir.file("refused.fit");
        ASSERT_EQ(orvextest::WriteSyntheticFrame(p, g), 0);
        EXPECT_EQ(GetObjDateTime(p, text), c.status);
        EXPECT_EQ(text, "before");
    }
}

// The identifier is the file name without its folder and with both prefixes taken out. They are
// removed inside the name too, so a-STEP-b.fit becomes a-b.fit, while a folder called STEP-x has
// no effect.
TEST(SeriesNames, FrameIdentifier) {
    const TExtension ext;
    struct Case {
        std::string path, id;
    };
    for (const Case& c : {Case{"/x/STEP-FQVT-m1.fit", "m1.fit"}, Case{"m1.fit", "m1.fit"},
                          Case{"/x/a-STEP-b.fit", "a-b.fit"}, Case{"/STEP-x/m2.fit", "m2.fit"},
                          Case{"/d/FQVT-m3.fits", "m3.fits"}, Case{"", ""}}) {
        EXPECT_EQ(GetIDFrame(c.path, ext), c.id) << c.path;
    }
    TExtension other;
    other.StepPrefix = "S_";
    other.QvtPrefix = "Q_";
    // With other prefixes set, both come off the same name, Q_ first and then S_.
    EXPECT_EQ(GetIDFrame("/a/Q_S_m1.fit", other), "m1.fit");
}

// The series is the folder just before the first path component that is exactly "vastrel",
// compared with case. So vastrel2 and Vastrel do not count, and of two matches the first one
// decides. Without a match both results are empty; for /vastrel/x the name is empty but the folder
// is "/".
TEST(SeriesNames, SeriesNameAndPath) {
    struct Case {
        std::string path, name, folder;
    };
    for (const Case& c : {Case{"/data/obs/s1/vastrel/data/x.txt", "s1", "/data/obs/s1/"},
                          Case{"/vastrel/x", "", "/"}, Case{"s1/vastrel", "s1", "s1/"}, Case{"vastrel/x", "", ""},
                          Case{"/a/vastrel2/b", "", ""}, Case{"/a/vastrel/b/vastrel/c", "a", "/a/"},
                          Case{"/a/Vastrel/b", "", ""}, Case{"", "", ""}}) {
        EXPECT_EQ(GetSeriaName(c.path), c.name) << c.path;
        EXPECT_EQ(GetSeriaPath(c.path), c.folder) << c.path;
    }
}

// The FQVT- prefix is replaced by STEP-, a STEP- already there is not doubled, and a bare name
// gets one. Only the file name is changed: the folder /d/STEP-s1/ stays as it is.
TEST(SeriesNames, ProcessedFramePath) {
    const TPorogs settings;
    struct Case {
        std::string path, step;
    };
    for (const Case& c : {Case{"/d/s1/FQVT-m31_005.fit", "/d/s1/STEP-m31_005.fit"},
                          Case{"/d/s1/STEP-m1.fit", "/d/s1/STEP-m1.fit"}, Case{"/d/s1/m1.fit", "/d/s1/STEP-m1.fit"},
                          Case{"/d/STEP-s1/m1.fit", "/d/STEP-s1/STEP-m1.fit"}, Case{"/m1.fit", "/STEP-m1.fit"},
                          // No folder: the processed frame lies beside it, not inside "m1.fit/".
                          Case{"m1.fit", "STEP-m1.fit"}, Case{"FQVT-m2.fit", "STEP-m2.fit"}}) {
        EXPECT_EQ(GetFNStep(settings, c.path), c.step) << c.path;
    }
}
