/*
 * Checks how FITS headers become TFitHead records, through a reader with built-in keyword lists
 * and one whose lists come from the configuration. Most tests write a small synthetic frame
 * carrying just the keys in question, read it back with one or both readers, and compare fields
 * with values worked out by hand or by ERFA. The tables pin which keyword wins, what an absent or
 * unreadable value turns into, and what reason is given when a frame has no usable instant. In the
 * records MJDDay, DayFraction and the calendar fields describe the middle of the exposure, while
 * StartDayFraction describes its start.
 */
#include <erfa.h>
#include <fitsio.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "../text/CommaLocale.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/fits/FitsHeader.h"

using namespace vastrelUtils;
using orvextest::SynthFrame;
using orvextest::TempDir;

namespace {

// Equals 1e-8 / 86400, so 1e-8 s as a fraction of a day. The readers' DayFraction carries this on
// top of start plus half the exposure. Checks to 1e-15 have to add it; those to 1e-12 or looser do
// not notice it.
constexpr double kGuard = 1.1574074074074073e-13;

// MJD of a calendar date by ERFA, independent of the library's own date code.
int ErfaMJD(int y, int m, int d) {
    // ERFA returns the Julian date in two parts, and the second is the MJD at 0h, a whole number,
    // so the cast loses nothing. For 2024-05-06 it is 60436. The returned status is not looked at,
    // so the date must be a valid one.
    double djm0 = 0, djm = 0;
    eraCal2jd(y, m, d, &djm0, &djm);
    return int(djm);
}

// A frame with only the keys a test names (plus what CFITSIO needs).
SynthFrame Bare(int w = 32, int h = 24) {
    SynthFrame f;
    f.width = w;
    f.height = h;
    f.bitpix = 8;
    f.noise = 0;
    // A SynthFrame starts with the keys of a whole observation. Without clearing them, a test of
    // an absent key would find the default one.
    f.keys.clear();
    return f;
}

// EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
// that returns one. The frame stays in the directory, so a test can read the same file again with
// the configured reader.
TFitHead ReadBuiltIn(const TempDir& dir, const SynthFrame& f, const std::string& name = "f.fits") {
    const std::string path = dir.file(name);
    EXPECT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
    return lHeadInf(path);
}

// Names within a list are tried in order. OBJCTRA and OBJCTDEC stand before RA and DEC here, while
// the built-in reader tries them the other way round. DATE-OBS serves as both date and time
// source, as it may hold either or both.
THeaderKeys ConfiguredKeys() {
    THeaderKeys k;
    k.ExposureTime = {"EXPOSURE", "EXPTIME"};
    k.ObservationDate = {"DATE-OBS"};
    k.ObservationTime = {"DATE-OBS", "UTSTART"};
    k.Telescope = {"TELESCOP"};
    k.Filter = {"FILTER"};
    k.RA = {"OBJCTRA", "RA"};
    k.DE = {"OBJCTDEC", "DEC"};
    k.FocalLength = {"FOCALLEN"};
    k.PixelWidth = {"XPIXSZ"};
    k.PixelHeight = {"YPIXSZ"};
    k.Temperature = {"CCD-TEMP"};
    k.ImageType = {"IMAGETYP"};
    k.Aperture = {"APTDIA"};
    k.Instrument = {"INSTRUME"};
    k.Altitude = {"ALT-OBS"};
    k.Latitude = {"SITELAT"};
    k.Longitude = {"SITELONG"};
    k.Observer = {"OBSERVER"};
    k.XBIN = {"XBINNING"};
    k.YBIN = {"YBINNING"};
    return k;
}

}  // namespace

TEST(FitsHeader, BuiltInReaderTakesAnOrdinaryObservation) {
    TempDir dir;
    // No keys are set: the values expected below come from the defaults of SynthFrame.
    SynthFrame f;
    f.width = 64;
    f.height = 40;
    const std::string path = dir.file("obs.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
    const TFitHead h = lHeadInf(path);
    EXPECT_EQ(h.Status, 0);
    EXPECT_EQ(h.FileName, path);
    EXPECT_EQ(h.NAXIS1, 64);
    EXPECT_EQ(h.NAXIS2, 40);
    EXPECT_EQ(h.BITPIX, 16);
    EXPECT_EQ(h.BZERO, 32768);
    EXPECT_EQ(h.BSCALE, 1);
    EXPECT_EQ(h.ExposureTime, 30);
    EXPECT_EQ(h.XBIN, 1);
    EXPECT_EQ(h.YBIN, 1);
    // The record holds millimetres.
    EXPECT_DOUBLE_EQ(h.PixelWidth, 0.009);
    EXPECT_DOUBLE_EQ(h.PixelHeight, 0.009);
    EXPECT_EQ(h.FocalLength, 1000);
    EXPECT_EQ(h.Aperture, 250);
    EXPECT_EQ(h.Temperature, -20);
    EXPECT_DOUBLE_EQ(h.RA, 150.0);
    EXPECT_DOUBLE_EQ(h.DE, 30.0);
    EXPECT_EQ(h.Filter, "V");
    EXPECT_EQ(h.FilterClean, "V");
    EXPECT_EQ(h.FilterCat, "V");  // no FLTR-CAT key: the frame's own filter
    EXPECT_EQ(h.Telescope, "Test-250");
    EXPECT_EQ(h.Instrument, "SynthCam");
    EXPECT_EQ(h.Observer, "Test Observer");
    EXPECT_EQ(h.OBJECT, "FIELD-1");
    EXPECT_EQ(h.ImageType, "Light Frame");
    EXPECT_DOUBLE_EQ(h.ObsSite.latitude, 55.75);
    EXPECT_DOUBLE_EQ(h.ObsSite.longitude, 37.6167);
    EXPECT_EQ(h.ObsSite.altitude, 150);
    EXPECT_FALSE(h.ObsSite.known);  // the built-in reader leaves the flag alone
    EXPECT_EQ(h.MJDDay, ErfaMJD(2024, 5, 6));
    // The start 21:30:00 is 21.5/24 of a day. The exposure is 30 s, so the middle is 15 s later,
    // and the calendar fields below give 21:30:15 rather than the start.
    EXPECT_NEAR(h.StartDayFraction, 21.5 / 24, 1e-12);
    EXPECT_NEAR(h.DayFraction, 21.5 / 24 + 15.0 / 86400, 1e-12);
    EXPECT_EQ(h.Year, 2024);
    EXPECT_EQ(h.Month, 5);
    EXPECT_EQ(h.Day, 6);
    EXPECT_EQ(h.Hour, 21);
    EXPECT_EQ(h.Minute, 30);
    EXPECT_NEAR(h.Second, 15.0, 1e-6);
    EXPECT_EQ(h.CountCO, 0);
    EXPECT_TRUE(h.KMTN.Names.empty());
    // In a frame that was opened, most keys that are absent leave -1 as a marker. Extra (1) and
    // TypeFrame (tfDiurnal) have defaults of their own, so -1 cannot be used to test for them.
    EXPECT_EQ(h.HeadBlob.StepMath, -1);
    EXPECT_EQ(h.HeadBlob.Extra, 1);
    EXPECT_EQ(h.HeadBlob.TypeFrame, tfDiurnal);
    EXPECT_EQ(h.SHIFTX, -1);
    EXPECT_EQ(h.PPM, (std::vector<double>{-1, -1}));
    EXPECT_EQ(h.FOVRA, -1);

    // Records: every card of the header in order, as CFITSIO gives them.
    fitsfile* fp = nullptr;
    int s = 0, n = 0;
    fits_open_diskfile(&fp, path.c_str(), READONLY, &s);
    // The count leaves out the END card, so Records must not contain it either.
    fits_get_hdrspace(fp, &n, nullptr, &s);
    ASSERT_EQ(h.Records.size(), size_t(n));
    char card[FLEN_CARD];
    for (int i = 1; i <= n; ++i) {
        fits_read_record(fp, i, card, &s);
        // CFITSIO numbers the cards from 1, the vector from 0.
        EXPECT_EQ(h.Records[size_t(i - 1)], card);
    }
    fits_close_file(fp, &s);
    // rfind with position 0 can match at the start only, which makes it a test for a prefix.
    EXPECT_EQ(h.Records[0].rfind("SIMPLE", 0), 0u);
}

TEST(FitsHeader, KeywordOrderDecidesAndTheFirstFoundWins) {
    struct Case {
        const char* what;
        // The value field is written as given: text has to bring its own quotes, numbers have
        // none. In the "X before Y" cases the winner is listed last, so a reader that simply took
        // the first card in the header would fail.
        std::vector<std::pair<std::string, std::string>> raw;  // key, value field
        // A pointer to member lets one table check different fields of the record.
        double TFitHead::*member;
        double expected;
    } cases[] = {
        {"CRVAL1 before RA", {{"RA", "'10 30 00'"}, {"CRVAL1", "157.6"}}, &TFitHead::RA, 157.6},
        {"RA text alone", {{"RA", "'10 30 00'"}}, &TFitHead::RA, 157.5},
        {"RA before OBJCTRA", {{"OBJCTRA", "'01 00 00'"}, {"RA", "'02 00 00'"}}, &TFitHead::RA, 30.0},
        {"bad RA text falls through", {{"RA", "'10 30'"}, {"OBJCTRA", "'01 00 00'"}}, &TFitHead::RA, 15.0},
        // Text that is no angle is not read as 0 degrees.
        {"RA garbage falls through", {{"RA", "'garbage'"}, {"OBJCTRA", "'01 00 00'"}}, &TFitHead::RA, 15.0},
        {"RA with letters falls through", {{"RA", "'10h30m00s'"}, {"OBJCTRA", "'01:00:00'"}}, &TFitHead::RA, 15.0},
        {"RA garbage alone is unknown", {{"RA", "'garbage'"}}, &TFitHead::RA, -100},
        {"RA nan is unknown", {{"RA", "'nan'"}}, &TFitHead::RA, -100},
        {"DEC garbage alone is unknown", {{"DEC", "'north'"}}, &TFitHead::DE, -100},
        {"DEC of the dotted form", {{"DEC", "'-05.30.00.00'"}}, &TFitHead::DE, -5.5},
        {"DEC with colons", {{"DEC", "'-05:30:00'"}}, &TFitHead::DE, -5.5},
        {"DEC before OBJCTDEC", {{"OBJCTDEC", "'-10 30 00'"}, {"DEC", "'+20 15 00'"}}, &TFitHead::DE, 20.25},
        {"OBJDEC before OBJCTDEC", {{"OBJCTDEC", "'-10 30 00'"}, {"OBJDEC", "'-00 30 00'"}}, &TFitHead::DE, -0.5},
        {"XPIXSIZ before XPIXSZ", {{"XPIXSZ", "12.0"}, {"XPIXSIZ", "0.024"}}, &TFitHead::PixelWidth, 0.024},
        {"EXPOSURE before EXPTIME", {{"EXPTIME", "10.0"}, {"EXPOSURE", "20.0"}}, &TFitHead::ExposureTime, 20},
        {"EXP-TIME before EXPTIME", {{"EXPTIME", "10.0"}, {"EXP-TIME", "5.0"}}, &TFitHead::ExposureTime, 5},
        {"FOC_LEN first, abs", {{"FOCALLEN", "500.0"}, {"FOC_LEN", "-750.0"}}, &TFitHead::FocalLength, 750},
        {"APERTURE before APTDIA", {{"APTDIA", "100.0"}, {"APERTURE", "200.0"}}, &TFitHead::Aperture, 200},
        {"TEMPERAT before CCD-TEMP", {{"CCD-TEMP", "-5.0"}, {"TEMPERAT", "-30.0"}}, &TFitHead::Temperature, -30},
        {"CDELT1 before CD1_1", {{"CD1_1", "0.002"}, {"CDELT1", "0.001"}}, &TFitHead::CD1_1, 0.001},
        {"CDELT2 into CD2_1", {{"CD2_1", "0.004"}, {"CDELT2", "0.003"}}, &TFitHead::CD2_1, 0.003},
        {"CROTA1 before CROTA2", {{"CROTA2", "4.0"}, {"CROTA1", "3.0"}}, &TFitHead::CROTA, 3},
        {"CROTA2 alone", {{"CROTA2", "4.0"}}, &TFitHead::CROTA, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SynthFrame f = Bare();
        for (const auto& [k, v] : c.raw) f.SetRawKey(k, v);
        const TFitHead h = ReadBuiltIn(dir, f);
        EXPECT_NEAR(h.*c.member, c.expected, 1e-9);
    }
}

TEST(FitsHeader, PixelSizesInMicrometresAreScaledToMillimetres) {
    struct Case {
        std::string value;
        // A value above 1 is taken as micrometres and divided by 1000, so 1.5 becomes 0.0015.
        // Exactly 1.0 is still millimetres and stays as it is.
        double expected;
    } cases[] = {{"9.0", 0.009}, {"0.009", 0.009}, {"1.0", 1.0}, {"1.5", 0.0015}, {"24", 0.024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TempDir dir;
        SynthFrame f = Bare();
        f.SetRawKey("XPIXSZ", c.value);
        f.SetRawKey("PIXHEIGHT", c.value);
        const TFitHead h = ReadBuiltIn(dir, f);
        EXPECT_DOUBLE_EQ(h.PixelWidth, c.expected);
        EXPECT_DOUBLE_EQ(h.PixelHeight, c.expected);
        // Only the width is checked here: ConfiguredKeys looks for the height in YPIXSZ, and this
        // frame has PIXHEIGHT.
        const TFitHead g = lHeadInf(dir.file("f.fits"), ConfiguredKeys(), TFiltersID{}, "R");
        EXPECT_DOUBLE_EQ(g.PixelWidth, c.expected);
    }
}

TEST(FitsHeader, MidExposureTimeCrossesMidnight) {
    TempDir dir;
    SynthFrame f = Bare();
    // 23:59:50 plus half of 30 s is 24:00:05, so the middle falls on May 7 at 00:00:05.
    f.SetKey("DATE-OBS", "2024-05-06T23:59:50");
    f.SetKey("EXPOSURE", 30.0);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "built-in" : "configured");
        ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("f.fits"), f), 0);
        const TFitHead h = pass == 0 ? lHeadInf(dir.file("f.fits"))
                                     : lHeadInf(dir.file("f.fits"), ConfiguredKeys(), TFiltersID{}, "R");
        const double t = (23 * 3600 + 59 * 60 + 50) / 86400.0;
        EXPECT_EQ(h.MJDDay, ErfaMJD(2024, 5, 7));
        // The day that was carried into MJDDay is taken off the fraction. The next line checks the
        // same instant, 5 s after midnight, without the guard and therefore more loosely.
        EXPECT_NEAR(h.DayFraction, t + 15.0 / 86400 + kGuard - 1, 1e-15);
        EXPECT_NEAR(h.DayFraction, 5.0 / 86400, 1e-12);
        EXPECT_EQ(h.Year, 2024);
        EXPECT_EQ(h.Month, 5);
        EXPECT_EQ(h.Day, 7);
        EXPECT_EQ(h.Hour, 0);
        EXPECT_EQ(h.Minute, 0);
        EXPECT_NEAR(h.Second, 5.0, 1e-6);
        if (pass == 0) {
            // The start keeps its fraction of the evening before, about 0.99988, while MJDDay has
            // moved on with the middle. After such a crossing, MJDDay + StartDayFraction is not
            // the start of the exposure.
            EXPECT_NEAR(h.StartDayFraction, t, 1e-15);
        }
    }
}

TEST(FitsHeader, DateAndTimeKeysAndTheirFallbacks) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> text;  // quoted keys
        // The two ways of having no date differ: 0 for a date key that was found but could not be
        // read, -1 for no date key at all.
        int mjd;
        double start;  // -1 unknown
    } cases[] = {
        {"date-only DATE-OBS, time from UTSTART", {{"DATE-OBS", "2024-05-06"}, {"UTSTART", "12:00:00"}}, 60436, 0.5},
        {"DATE-OBS time wins over UTSTART", {{"DATE-OBS", "2024-05-06T06:00:00"}, {"UTSTART", "12:00:00"}}, 60436, 0.25},
        {"DATE-BEG last", {{"DATE_OBS", "2024-05-06"}, {"DATE-BEG", "18:00:00"}}, 60436, 0.75},
        {"a day-first date gives 0 and stops the search", {{"DATE-OBS", "06/05/24"}, {"DATE_OBS", "2024-05-06"}}, 0, -1},
        {"no date at all", {{"UTSTART", "12:00:00"}}, -1, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SynthFrame f = Bare();
        for (const auto& [k, v] : c.text) f.SetKey(k, v);
        const TFitHead h = ReadBuiltIn(dir, f);
        // No exposure key: the middle is the start.
        EXPECT_EQ(h.ExposureTime, 0);
        // Exact comparison works because 0.5, 0.25, 0.75 and -1 have exact binary forms.
        EXPECT_EQ(h.StartDayFraction, c.start);
        // The sum is made for an unknown start too, so DayFraction is then -1 + kGuard. A test for
        // DayFraction == -1 would miss it.
        EXPECT_NEAR(h.DayFraction, c.start + kGuard, 1e-15);
        EXPECT_EQ(h.MJDDay, c.mjd);
    }
}

// The configured reader with the default configuration's lists (no TIME-OBS or UT in
// most headers): a FITS date with its time gives the time; a header without any time
// is said to be one, naming the keys tried, instead of an instant made from -1.
TEST(FitsHeader, ConfiguredReaderTakesTheTimeOfAFitsDateWhenNoTimeKeyGivesOne) {
    THeaderKeys keys;
    keys.ExposureTime = {"EXPTIME", "EXPOSURE"};
    keys.ObservationDate = {"DATE-OBS"};
    // DATE-OBS is deliberately absent from this list, so a time found in it has to come from the
    // fallback to the date keys.
    keys.ObservationTime = {"TIME-OBS", "UT"};
    const int day = ErfaMJD(2026, 12, 15);
    const double start = (2 * 3600 + 13 * 60 + 27.35) / 86400.0;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> text;
        int mjd;        // of the mid-exposure instant; 0: no instant
        double start;   // -1: unknown
        // Compared as a prefix, so a case may give just the beginning of the reason; %s stands for
        // the path of the frame.
        const char* missing;  // what the reason names; nullptr: none
    } cases[] = {
        {"date with time and milliseconds", {{"DATE-OBS", "2026-12-15T02:13:27.350"}}, day, start, nullptr},
        {"a time key wins over the date's time",
         {{"DATE-OBS", "2026-12-15T05:00:00"}, {"UT", "02:13:27.350"}},
         day, start, nullptr},
        {"date only, time from TIME-OBS", {{"DATE-OBS", "2026-12-15"}, {"TIME-OBS", "02:13:27.35"}}, day, start,
         nullptr},
        {"date only and no time key", {{"DATE-OBS", "2026-12-15"}}, 0, -1,
         "no observation time in %s (ObservationTime keys tried: TIME-OBS, UT; then the time part of a date in "
         "DATE-OBS)"},
        {"a date with T and nothing after it", {{"DATE-OBS", "2026-12-15T"}}, 0, -1, "no observation time"},
        {"no date", {{"TIME-OBS", "02:13:27.35"}}, 0, start,
         "no observation date in %s (ObservationDate keys tried: DATE-OBS)"},
        {"nothing", {}, 0, -1, "no observation date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SynthFrame f = Bare();
        // Each case has a good exposure, so a missing instant can come only from the date or the
        // time.
        f.SetKey("EXPTIME", 60.0);
        for (const auto& [k, v] : c.text) f.SetKey(k, v);
        ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("f.fits"), f), 0);
        const TFitHead h = lHeadInf(dir.file("f.fits"), keys, TFiltersID{}, "R");
        // Holds for the case without a date as well: the start is read from TIME-OBS although no
        // instant can be formed from it.
        EXPECT_NEAR(h.StartDayFraction, c.start, 1e-12);
        EXPECT_EQ(ObservationTimeKnown(h), c.mjd != 0);
        const std::string reason = MissingObservationTime(h, keys);
        if (c.mjd != 0) {
            EXPECT_EQ(h.MJDDay, c.mjd);
            EXPECT_NEAR(h.DayFraction, c.start + 30.0 / 86400, 1e-12);
            EXPECT_EQ(h.Hour, 2);
            EXPECT_EQ(h.Minute, 13);
            // 27.35 s plus half of the 60 s exposure.
            EXPECT_NEAR(h.Second, 57.35, 1e-6);
            // The reason is empty exactly when the instant is known, so a caller can rely on
            // either one.
            EXPECT_EQ(reason, "");
        } else {
            std::string expected = c.missing;
            const size_t at = expected.find("%s");
            // The path exists only once the TempDir does, so it is put into the text here and not
            // in the table.
            if (at != std::string::npos) expected.replace(at, 2, dir.file("f.fits"));
            EXPECT_EQ(reason.substr(0, expected.size()), expected) << reason;
        }
    }
    // Not opened: no time either.
    const TFitHead none = lHeadInf("/no/such/frame.fits", keys, TFiltersID{}, "R");
    EXPECT_FALSE(ObservationTimeKnown(none));
}

// A date-time with a blank for its T, as some camera programs write it, is that instant.
TEST(FitsHeader, DateTimeWithABlankForTheTReadsRight) {
    THeaderKeys keys;
    keys.ExposureTime = {"EXPTIME"};
    // ObservationTime stays empty, which leaves the text of the date as the one source of the
    // time.
    keys.ObservationDate = {"DATE-OBS"};
    const double start = (22 * 3600 + 14 * 60 + 31.5) / 86400.0;
    // The last form adds blanks before, between and after the parts; none of them may shift the
    // result.
    for (const char* text : {"2024-04-06 22:14:31.5", "2024-04-06T22:14:31.5", " 2024-04-06  22:14:31.5 "}) {
        SCOPED_TRACE(text);
        TempDir dir;
        SynthFrame f = Bare();
        f.SetKey("EXPTIME", 30.0);
        f.SetKey("DATE-OBS", text);
        ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("f.fits"), f), 0);
        // Both readers have to agree on the same file.
        for (const TFitHead& h : {lHeadInf(dir.file("f.fits"), keys, TFiltersID{}, "R"), lHeadInf(dir.file("f.fits"))}) {
            EXPECT_TRUE(ObservationTimeKnown(h)) << h.ObservationTimeFault;
            EXPECT_EQ(h.MJDDay, ErfaMJD(2024, 4, 6));
            EXPECT_NEAR(h.StartDayFraction, start, 1e-12);
            EXPECT_EQ(h.Hour, 22);
            EXPECT_EQ(h.Minute, 14);
            // 31.5 s plus half of the 30 s exposure.
            EXPECT_NEAR(h.Second, 46.5, 1e-6);
        }
    }
}

// Without an exposure of the lists, or with one that is none, the middle of the exposure
// is unknown: the header gives no instant and says why, naming the key and its value or
// the keys tried, rather than taking the start for the middle.
TEST(FitsHeader, ExposureMissingOrUnreadableGivesNoInstant) {
    THeaderKeys keys;
    // The built-in reader looks at EXPOSURE first, this list at EXPTIME. With both keys
    // unreadable, each reader therefore names a different one as the culprit.
    keys.ExposureTime = {"EXPTIME", "EXPOSURE"};
    keys.ObservationDate = {"DATE-OBS"};
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> raw;  // key, value field as written
        // The range is closed at both ends: 0 and 86400 s are accepted, 86401 is refused.
        double exposure;     // read; -1: refused
        const char* reason;  // configured reader; %s the path
        const char* builtIn; // built-in reader (EXPOSURE, EXP-TIME, EXPTIME)
    } cases[] = {
        {"none", {}, -1, "no exposure time in %s (ExposureTime keys tried: EXPTIME, EXPOSURE)",
         "no exposure time in %s (keys tried: EXPOSURE, EXP-TIME, EXPTIME)"},
        {"1E300", {{"EXPTIME", "1E300"}}, -1, "EXPTIME = 1E300 in %s: not an exposure of 0 to 86400 s",
         "EXPTIME = 1E300 in %s: not an exposure of 0 to 86400 s"},
        {"negative", {{"EXPTIME", "-30"}}, -1, "EXPTIME = -30 in %s: not an exposure", "EXPTIME = -30"},
        {"longer than a day", {{"EXPTIME", "86401"}}, -1, "EXPTIME = 86401 in %s", "EXPTIME = 86401"},
        {"text", {{"EXPTIME", "'thirty'"}}, -1, "EXPTIME = 'thirty' in %s", "EXPTIME = 'thirty'"},
        {"NaN", {{"EXPTIME", "'NaN'"}}, -1, "EXPTIME = 'NaN' in %s", "EXPTIME = 'NaN'"},
        {"the first that is none is named", {{"EXPTIME", "'x'"}, {"EXPOSURE", "'y'"}}, -1, "EXPTIME = 'x' in %s",
         "EXPOSURE = 'y' in %s"},
        {"a later key that reads wins", {{"EXPTIME", "'x'"}, {"EXPOSURE", "20"}}, 20, nullptr, nullptr},
        {"zero", {{"EXPTIME", "0"}}, 0, nullptr, nullptr},
        {"a whole day", {{"EXPTIME", "86400"}}, 86400, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SynthFrame f = Bare();
        f.SetKey("DATE-OBS", "2024-04-06T22:14:31.5");
        for (const auto& [k, v] : c.raw) f.SetRawKey(k, v);
        const std::string path = dir.file("f.fits");
        ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
        const auto expected = [&](const char* text) {
            std::string e = text;
            const size_t at = e.find("%s");
            if (at != std::string::npos) e.replace(at, 2, path);
            return e;
        };
        const TFitHead configured = lHeadInf(path, keys, TFiltersID{}, "R");
        const TFitHead builtIn = lHeadInf(path);
        if (c.exposure >= 0) {
            EXPECT_TRUE(ObservationTimeKnown(configured)) << configured.ObservationTimeFault;
            EXPECT_EQ(configured.ExposureTime, c.exposure);
            // For the whole-day exposure the middle is 80071.5 + 43200 = 123271.5 s, past
            // midnight. fmod removes the full day and leaves 36871.5 / 86400, about 0.42675. The
            // shorter exposures are not changed by it.
            EXPECT_NEAR(configured.DayFraction, std::fmod((22 * 3600 + 14 * 60 + 31.5 + c.exposure / 2) / 86400, 1.0), 1e-9);
            continue;
        }
        EXPECT_FALSE(ObservationTimeKnown(configured));
        EXPECT_FALSE(ObservationTimeKnown(builtIn));
        const std::string reason = MissingObservationTime(configured, keys);
        // A prefix test again: several cases give only the key and its value.
        EXPECT_EQ(reason.rfind(expected(c.reason), 0), 0u) << reason;
        EXPECT_EQ(builtIn.ObservationTimeFault.rfind(expected(c.builtIn), 0), 0u) << builtIn.ObservationTimeFault;
        // The record keeps the reader's contract: 0 s for an exposure not read.
        EXPECT_EQ(configured.ExposureTime, 0);
    }
}

TEST(FitsHeader, TextValuesAreUnquotedTrimmedAndDefaulted) {
    struct Case {
        // An empty string value and an absent key must end in the same default, so the table has a
        // case for each.
        const char* filterField;  // nullptr: no FILTER key
        const char* telescopeField;
        std::string filter, telescope;
    } cases[] = {
        {"'V '", "'  Big Scope  '", "V", "Big Scope"},
        {"''", "''", "R", "TELESCOP"},
        {nullptr, nullptr, "R", "TELESCOP"},
        {"'B/V'", "'T:1'", "B/V", "T:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        TempDir dir;
        SynthFrame f = Bare();
        if (c.filterField) f.SetRawKey("FILTER", c.filterField);
        if (c.telescopeField) f.SetRawKey("TELESCOP", c.telescopeField);
        const TFitHead h = ReadBuiltIn(dir, f);
        EXPECT_EQ(h.Filter, c.filter);
        EXPECT_EQ(h.Telescope, c.telescope);
        // The clean names are made from the final value, defaults included. Which symbols are
        // dropped is left to DelForbiddenSymbols and is not pinned here.
        EXPECT_EQ(h.FilterClean, DelForbiddenSymbols("", c.filter));
        EXPECT_EQ(h.TelescopeClean, DelForbiddenSymbols("", c.telescope));
    }
}

TEST(FitsHeader, StripsPlateConstantsAndBlobStatistics) {
    TempDir dir;
    SynthFrame f = Bare(300, 200);
    // Pieces are written as x, y, width, height, and the record keeps the box around the pieces of
    // one letter as left, top, right, bottom. M01 and M02 stack to (0, 0) up to (100, 50 + 50).
    f.SetKey("STRIPM01", "0,0,100,50");
    f.SetKey("STRIPM02", "0,50,100,50");
    // STRIPK01..STRIPK10: the tenth piece is named STRIPK10.
    for (int i = 1; i <= 10; ++i) {
        const std::string key = std::string("STRIPK") + (i <= 9 ? "0" : "") + std::to_string(i);
        // The widest piece is the tenth: 100 + 50 = 150 on the right and 5 + 2 = 7 at the bottom.
        // A reader that stopped at the ninth would give 90 + 1 = 91.
        f.SetKey(key, std::to_string(10 * i) + ",5," + (i == 10 ? "50" : "1") + ",2");
    }
    f.SetKey("STRIPT02", "1,1,1,1");  // no STRIPT01: the T strip stays empty
    f.withPlate = true;
    f.plate = orvextest::LinearPlate(150, 30, 2.0, 0);
    // Three more terms for each axis bring the plate to the six that CountCO has to report.
    f.plate.co1.push_back(1e-9);
    f.plate.co1.push_back(2e-9);
    f.plate.co1.push_back(3e-9);
    f.plate.co2.push_back(4e-9);
    f.plate.co2.push_back(5e-9);
    f.plate.co2.push_back(6e-9);
    f.SetKey("MEAN-ADU", 1000.5);
    f.SetKey("FwhmSTD", 0.25);
    f.SetKey("ANGELM", 12.0);
    f.SetKey("TypeFram", "Stroke");
    const TFitHead h = ReadBuiltIn(dir, f);

    ASSERT_EQ(h.KMTN.Names, (std::vector<std::string>{"M", "K", "T", "N"}));
    ASSERT_EQ(h.KMTN.Strobes.size(), 4u);
    EXPECT_EQ(h.KMTN.Strobes[0], (TStrobe{0, 0, 100, 100}));
    EXPECT_EQ(h.KMTN.Strobes[1], (TStrobe{10, 5, 150, 7}));
    // A strip without pieces keeps the values its box starts from: left and top at the frame's
    // size, right and bottom at 0. Left greater than right therefore marks it as empty.
    EXPECT_EQ(h.KMTN.Strobes[2], (TStrobe{300, 200, 0, 0}));
    EXPECT_EQ(h.KMTN.Strobes[3], (TStrobe{300, 200, 0, 0}));

    ASSERT_EQ(h.CountCO, 6);
    ASSERT_EQ(h.CO1.size(), 6u);
    ASSERT_EQ(h.CO2.size(), 6u);
    EXPECT_DOUBLE_EQ(h.CO1[0], f.plate.co1[0]);
    EXPECT_DOUBLE_EQ(h.CO2[5], 6e-9);
    EXPECT_DOUBLE_EQ(h.RA, 150.0);  // CRVAL1
    EXPECT_DOUBLE_EQ(h.CD1_1, f.plate.cd11);
    EXPECT_DOUBLE_EQ(h.CD2_2, f.plate.cd22);
    // The middle of 300 columns counted from 1: (300 + 1) / 2.
    EXPECT_DOUBLE_EQ(h.CRPIX1, 150.5);

    // StepMath is filled from MEAN-ADU. SigFit and RawMath have no key in this frame and keep the
    // marker -1.
    EXPECT_EQ(h.HeadBlob.StepMath, 1000.5);
    EXPECT_EQ(h.HeadBlob.FwhmSTD, 0.25);
    EXPECT_EQ(h.HeadBlob.ANGELM, 12.0);
    EXPECT_EQ(h.HeadBlob.SigFit, -1.0);
    EXPECT_EQ(h.HeadBlob.RawMath, -1.0);
    EXPECT_EQ(h.HeadBlob.TypeFrame, StrToTypeFrame("Stroke"));
}

TEST(FitsHeader, PlateConstantListEndsAtAMissingOrMinusOneKey) {
    TempDir dir;
    SynthFrame f = Bare();
    f.SetKey("CO1_1", 1.5);
    f.SetKey("CO2_1", 2.5);
    // A value of -1 cannot be told from the marker for an absent key, so the list ends here
    // although CO2_2 is present. CO1_3 behind the gap is not picked up either, and the two vectors
    // stay equally long.
    f.SetKey("CO1_2", -1.0);
    f.SetKey("CO2_2", 3.0);
    f.SetKey("CO1_3", 4.0);
    const TFitHead h = ReadBuiltIn(dir, f);
    EXPECT_EQ(h.CountCO, 1);
    EXPECT_EQ(h.CO1, std::vector<double>{1.5});
    EXPECT_EQ(h.CO2, std::vector<double>{2.5});
}

TEST(FitsHeader, FilterMapping) {
    TFiltersID ids;
    ids.Filters = {"V", "R"};
    // Spellings run parallel to Filters: the list at index i holds what headers may write for the
    // filter at index i.
    ids.Spellings = {{"V", "Johnson V"}, {"Rc", "Cousins R"}};
    EXPECT_EQ(GetCatFilter(ids, "Johnson V"), "V");
    // Matching respects case, and a name that is not found comes back unchanged.
    EXPECT_EQ(GetCatFilter(ids, "v"), "v");
    EXPECT_EQ(GetCatFilter(ids, "Cousins R"), "R");
    std::string out;
    // The second argument is the filter asked for. "HeadNone" or an empty string hands the choice
    // to the frame's own filter, the third argument; any other name, such as "Rc" below, wins over
    // the frame and goes through the spellings.
    pSetFiltrCat(ids, "HeadNone", "B", out);
    EXPECT_EQ(out, "B");
    pSetFiltrCat(ids, "HeadNone", "", out);
    EXPECT_EQ(out, kUnknownFilter);
    pSetFiltrCat(ids, "", "B", out);
    EXPECT_EQ(out, "B");
    pSetFiltrCat(ids, "Rc", "B", out);
    EXPECT_EQ(out, "R");
    // Spelling lists shorter than the filter list are not read past their end.
    ids.Filters.push_back("I");
    EXPECT_EQ(GetCatFilter(ids, "I"), "I");

    struct Check {
        // The functions change their argument in place, so the loop works on a copy. "NONE" passes
        // the check for the header filter unchanged but counts as unknown for the catalogue
        // filter.
        void (*fn)(std::string&);
        std::string in, out;
    } checks[] = {
        {checkFiltrHead, "HeadNone", "R"}, {checkFiltrHead, "", "R"},         {checkFiltrHead, "NONE", "NONE"},
        {checkFiltrCat, "NONE", kUnknownFilter}, {checkFiltrCat, "HeadNone", kUnknownFilter},
        {checkFiltrCat, "", kUnknownFilter},   {checkFiltrCat, "V", "V"},
        {checkTELESCOP, "", "TELESCOP"},   {checkTELESCOP, "T1", "T1"},
    };
    for (auto& c : checks) {
        std::string v = c.in;
        c.fn(v);
        EXPECT_EQ(v, c.out) << c.in;
    }
}

// The band of a frame is its own: the processing's FLTR-CAT, else its filter key (through
// the configuration's spellings), else the configuration's filter; where none names one
// it is said to be unknown, never a band made up.
TEST(FitsHeader, TheBandIsTheFramesOwnOrUnknown) {
    TFiltersID ids;
    ids.Filters = {"V"};
    // Only "Johnson V" is listed. A header that already says "V" is not found among the spellings
    // and passes through as it is.
    ids.Spellings = {{"Johnson V"}};
    THeaderKeys keys;
    keys.Filter = {"FILTER"};
    struct Case {
        const char* what;
        const char* fltrCat;  // nullptr: no key
        const char* filter;
        const char* configured;  // the configuration's filter
        // The built-in reader is given neither spellings nor a configured filter, so "Johnson V"
        // stays as written and "Rc" cannot reach it. With FLTR-CAT "B" and FILTER "Johnson V" the
        // two disagree: the built-in reader gives B, the configured one V.
        std::string builtIn, withKeys;
    } cases[] = {
        {"a frame of the processing", "B", "Johnson V", "", "B", "V"},
        {"a camera's frame", nullptr, "V", "", "V", "V"},
        {"a camera's spelling", nullptr, "Johnson V", "", "Johnson V", "V"},
        {"FLTR-CAT NONE", "NONE", "I", "", "I", "I"},
        {"no filter, the configuration's", nullptr, nullptr, "Rc", kUnknownFilter, "Rc"},
        {"no filter anywhere", nullptr, nullptr, "", kUnknownFilter, kUnknownFilter},
        {"an empty filter key", nullptr, "", "", kUnknownFilter, kUnknownFilter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SynthFrame f = Bare();
        // SetKey with an empty string still writes the card, which is a different input from a
        // frame without the key.
        if (c.fltrCat) f.SetKey("FLTR-CAT", c.fltrCat);
        if (c.filter) f.SetKey("FILTER", c.filter);
        const std::string path = dir.file("f.fits");
        ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
        EXPECT_EQ(lHeadInf(path).FilterCat, c.builtIn);
        EXPECT_EQ(lHeadInf(path, keys, ids, c.configured).FilterCat, c.withKeys);
    }
}

TEST(FitsHeader, ConfiguredReaderUsesTheSettingsLists) {
    TempDir dir;
    SynthFrame f;
    f.width = 50;
    f.height = 40;
    // Chosen unlike the true width of 50, so that the source of NAXIS1 can be recognised.
    f.SetKey("FWQVT", 2048);
    f.SetKey("FILTER", "Johnson V");
    f.SetKey("IC_POS", 7);
    f.SetKey("DirCPl", 3);
    f.SetKey("ORG_F_EX", "orig.fit");
    f.SetKey("SHIFTX", 1.5);
    // The digits are row and column counted from 1: TFORMS12 lands in Row1[1] and TFORMS33 in
    // Row3[2]. Places without a key hold -1.
    f.SetKey("TFORMS12", 0.5);
    f.SetKey("TFORMS33", 2.0);
    f.SetKey("CDELT1", 0.001);
    f.SetKey("CD1_1", 0.002);
    const std::string path = dir.file("c.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);

    TPorogs settings;
    settings.HeaderKeys = ConfiguredKeys();
    settings.FiltersID.Filters = {"V"};
    settings.FiltersID.Spellings = {{"Johnson V"}};
    // Must not appear in the result, since the frame names a filter of its own.
    settings.BasicSettings.Filter = "B";
    const TFitHead h = lHeadInf(path, settings);
    EXPECT_EQ(h.Status, 0);
    EXPECT_EQ(h.NAXIS1, 2048);  // FWQVT wins
    EXPECT_EQ(h.NAXIS2, 40);
    EXPECT_DOUBLE_EQ(h.RA, 150.0);
    EXPECT_DOUBLE_EQ(h.DE, 30.0);
    EXPECT_TRUE(h.ObsSite.known);
    EXPECT_NEAR(h.ObsSite.latitude, 55.75, 1e-9);  // sexagesimal SITELAT
    // The text gives 37 degrees 37 minutes, where the built-in test compares with the rounded
    // 37.6167.
    EXPECT_NEAR(h.ObsSite.longitude, 37 + 37 / 60.0, 1e-9);
    EXPECT_EQ(h.ObsSite.altitude, 150);
    EXPECT_EQ(h.Filter, "Johnson V");
    EXPECT_EQ(h.FilterCat, "V");
    EXPECT_EQ(h.IC_POS, 7);
    EXPECT_EQ(h.DirCPl, 3);
    EXPECT_EQ(h.ORG_F_EX, "orig.fit");
    EXPECT_EQ(h.SHIFTX, -1.0);  // not read by this reader
    EXPECT_EQ(h.CD1_1, 0.002);  // CD before CDELT here
    EXPECT_EQ(h.Forms.Row1, (std::vector<double>{-1, 0.5, -1}));
    EXPECT_EQ(h.Forms.Row3, (std::vector<double>{-1, -1, 2.0}));
    EXPECT_NEAR(h.StartDayFraction, 21.5 / 24, 1e-12);  // the start, as the built-in reader gives it
    EXPECT_NEAR(h.DayFraction, 21.5 / 24 + 15.0 / 86400, 1e-12);

    // The same file through the built-in lists keeps the CDELT value.
    EXPECT_EQ(lHeadInf(path).CD1_1, 0.001);
}

TEST(FitsHeader, ConfiguredReaderWithEmptyListsStillReadsTheFixedKeys) {
    TempDir dir;
    SynthFrame f;
    f.width = 50;
    f.height = 40;
    f.SetKey("CRPIX1", 25.5);
    const std::string path = dir.file("c.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
    const TFitHead h = lHeadInf(path, THeaderKeys{}, TFiltersID{}, "R");
    EXPECT_EQ(h.NAXIS1, 50);
    EXPECT_EQ(h.BITPIX, 16);
    EXPECT_EQ(h.CRPIX1, 25.5);
    // The frame does carry an exposure, a site and coordinates, but with empty lists nobody looks
    // for them. The fallbacks differ by field: 0 for exposure and site, 1 for binning, -100 for
    // coordinates and -1 for the date.
    EXPECT_EQ(h.ExposureTime, 0);
    EXPECT_EQ(h.XBIN, 1);
    EXPECT_EQ(h.YBIN, 1);
    EXPECT_EQ(h.ObsSite.altitude, 0);
    EXPECT_EQ(h.ObsSite.latitude, 0);
    EXPECT_EQ(h.ObsSite.longitude, 0);
    EXPECT_FALSE(h.ObsSite.known);
    EXPECT_EQ(h.RA, -100);
    EXPECT_EQ(h.DE, -100);
    EXPECT_EQ(h.Filter, "R");
    EXPECT_EQ(h.FilterCat, "R");
    EXPECT_EQ(h.Telescope, "TELESCOP");
    EXPECT_EQ(h.MJDDay, -1);
    // Even with no time at all the guard is added, so the exact value is not -1.
    EXPECT_EQ(h.DayFraction, -1 + kGuard);
    EXPECT_EQ(h.StartDayFraction, -1);  // no time key: the start is unknown
}

TEST(FitsHeader, ListsAndUnopenableFiles) {
    TempDir dir;
    EXPECT_TRUE(lArrHeadInf({}).empty());
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("a.fits"), Bare()), 0);
    orvextest::WriteAll(dir.file("junk.fits"), "not a FITS file");
    // The good file stands between two bad ones: a failure must neither end the run nor shift the
    // later records, and each path keeps its place in the result.
    const std::vector<std::string> paths = {dir.file("missing.fits"), dir.file("a.fits"), dir.file("junk.fits")};
    for (int pass = 0; pass < 2; ++pass) {
        const auto heads = pass == 0 ? lArrHeadInf(paths) : lArrHeadInf(paths, ConfiguredKeys(), TFiltersID{}, "R");
        ASSERT_EQ(heads.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(heads[i].FileName, paths[i]);
        EXPECT_NE(heads[0].Status, 0);
        EXPECT_EQ(heads[1].Status, 0);
        EXPECT_NE(heads[2].Status, 0);
        // A failed open leaves the defaults, not the markers.
        EXPECT_EQ(heads[0].NAXIS1, 0);
        EXPECT_EQ(heads[0].Filter, "");
        // The width of Bare, so the record between the failures was really read.
        EXPECT_EQ(heads[1].NAXIS1, 32);
    }
}

TEST(FitsHeader, NumbersDoNotFollowTheProcessLocaleWhichIsLeftAlone) {
    TempDir dir;
    SynthFrame f;
    f.SetKey("EXPTIME", 12.5);
    f.SetKey("OBJCTRA", "10 30 30.5");
    f.SetKey("STRIPM01", "1,2,3,4");
    // Written before the locale changes, so the file has decimal points whatever the writer uses
    // to format numbers.
    ASSERT_EQ(orvextest::WriteSyntheticFrame(dir.file("f.fits"), f), 0);
    ASSERT_TRUE(orvextest::SwitchToCommaLocale(dir.str())) << orvextest::kNoCommaLocale;
    // Copied into a string because setlocale returns a pointer to storage that a later call may
    // overwrite.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const TFitHead h = lHeadInf(dir.file("f.fits"));
    const TFitHead g = lHeadInf(dir.file("f.fits"), ConfiguredKeys(), TFiltersID{}, "R");
    const std::string after = std::setlocale(LC_ALL, nullptr);
    // Restored before the checks, so a failing one cannot leave the comma locale to the tests that
    // follow.
    orvextest::RestoreCLocale();
    EXPECT_EQ(before, after);
    // Locale-dependent parsing would stop at the point and give 12.
    EXPECT_EQ(h.ExposureTime, 12.5);
    EXPECT_EQ(g.ExposureTime, 12.5);
    EXPECT_NEAR(h.RA, (10 + 30 / 60.0 + 30.5 / 3600) * 15, 1e-9);
    EXPECT_NEAR(g.RA, (10 + 30 / 60.0 + 30.5 / 3600) * 15, 1e-9);
    EXPECT_DOUBLE_EQ(h.PixelWidth, 0.009);
    // The commas separate the numbers of the list and must not be read as decimal marks. The box
    // is 1, 2, 1 + 3, 2 + 4.
    EXPECT_EQ(h.KMTN.Strobes.at(0), (TStrobe{1, 2, 4, 6}));
}
