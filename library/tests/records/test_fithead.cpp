/*
 * Checks the frame header record: its default state, the markers SetHeadNil stores, its copy
 * behaviour, and how SelectObsSite chooses between two observing sites. Tables of name, actual and
 * expected values are built by macros and compared in loops, so one list of members serves both
 * the default test and the marker test. FilledHead supplies a populated header for the tests of
 * what is kept and what is copied. A default header is not the same as a marked one: defaults are
 * largely zeros and empty texts, while SetHeadNil writes -1, -100 and "HeadNone".
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vastrel/records/FitHead.h"

using vastrelUtils::SelectObsSite;
using vastrelUtils::SetHeadNil;

namespace {

// One comparison with the member's name kept beside it, so a failure inside the loop still says
// which member was wrong.
struct NumberRow {
    const char* name;
    double actual;
    double expected;
};

struct TextRow {
    const char* name;
    std::string actual;
    std::string expected;
};

// Works only where a header named h is in scope. The member name is turned into text for the
// failure message, and the casts to double let integers, flags and floating values share one
// table.
#define NUM(member, value) NumberRow{#member, static_cast<double>(h.member), static_cast<double>(value)}
#define TEXT(member, value) TextRow{#member, h.member, value}

void CheckNumbers(const std::vector<NumberRow>& rows) {
    for (const auto& r : rows) EXPECT_EQ(r.actual, r.expected) << r.name;
}

void CheckTexts(const std::vector<TextRow>& rows) {
    for (const auto& r : rows) EXPECT_EQ(r.actual, r.expected) << r.name;
}

// The sixteen texts that carry "HeadNone" while unset.
std::vector<TextRow> MarkedTexts(const TFitHead& h, const std::string& v) {
    // The expected text is a parameter, so the same list checks the empty default and "HeadNone".
    // A text that gains a marker has to be added here to be covered by both tests.
    return {TEXT(ASTROCAT, v), TEXT(PHOTOCAT, v), TEXT(QVTID, v),     TEXT(ORG_F_EX, v),
            TEXT(FilterClean, v), TEXT(Filter, v), TEXT(FilterCat, v), TEXT(CREATOR, v),
            TEXT(ORIGIN, v),   TEXT(Observer, v), TEXT(Telescope, v), TEXT(Instrument, v),
            TEXT(OBJECT, v),   TEXT(ImageType, v), TEXT(TYPPLATE, v),  TEXT(Ametry, v)};
}

// Numbers that SetHeadNil marks, with the marker each takes.
std::vector<NumberRow> MarkedNumbers(const TFitHead& h, double one, double sky) {
    // Two markers are needed because -1 is a possible sky coordinate: RA, DE, latitude and
    // longitude take -100, which lies outside the range of a latitude or declination. The site's
    // altitude takes the -1 marker like the other numbers.
    return {NUM(NAXIS1, one),       NUM(NAXIS2, one),       NUM(XBIN, one),
            NUM(YBIN, one),         NUM(BITPIX, one),       NUM(SNAPSHOT, one),
            NUM(Aperture, one),     NUM(Temperature, one),  NUM(BZERO, one),
            NUM(BSCALE, one),       NUM(ExposureTime, one), NUM(FocalLength, one),
            NUM(PixelWidth, one),   NUM(PixelHeight, one),  NUM(FOVRA, one),
            NUM(FOVDE, one),        NUM(CRPIX1, one),       NUM(CRPIX2, one),
            NUM(CROTA, one),        NUM(CD1_1, one),        NUM(CD1_2, one),
            NUM(CD2_1, one),        NUM(CD2_2, one),        NUM(LIMIT_M, one),
            NUM(DirCPl, one),       NUM(CountCO, one),      NUM(ObsSite.altitude, one),
            NUM(RA, sky),           NUM(DE, sky),           NUM(ObsSite.latitude, sky),
            NUM(ObsSite.longitude, sky)};
}

TEST(FitHeadDefaults, ZerosAndEmptyTextsNotMarkers) {
    const TFitHead h;
    CheckNumbers(MarkedNumbers(h, 0, 0));
    CheckTexts(MarkedTexts(h, ""));
    // Not all defaults are zero: the RMS values, IC_POS and the shifts start at -1 without any
    // call to SetHeadNil.
    CheckNumbers({NUM(Status, 0),          NUM(Year, 0),          NUM(Month, 0),
                  NUM(Day, 0),             NUM(Hour, 0),          NUM(Minute, 0),
                  NUM(Second, 0),          NUM(MJDDay, 0),        NUM(DayFraction, 0),
                  NUM(StartDayFraction, 0), NUM(RMS_RA_S, -1.0),   NUM(RMS_DE_S, -1.0),
                  NUM(IC_POS, -1),         NUM(SHIFTX, -1.0),     NUM(SHIFTY, -1.0),
                  NUM(ObsSite.known, false)});
    CheckTexts({TEXT(FileName, ""), TEXT(FitsFileName, ""), TEXT(FrameName, ""),
                TEXT(TelescopeClean, "")});
    EXPECT_TRUE(h.PPM.empty());
    EXPECT_TRUE(h.CO1.empty());
    EXPECT_TRUE(h.CO2.empty());
    EXPECT_TRUE(h.Records.empty());
    EXPECT_TRUE(h.KMTN.Strobes.empty());
    EXPECT_TRUE(h.KMTN.Names.empty());
    EXPECT_TRUE(h.Forms.Row1.empty());
    EXPECT_TRUE(h.Forms.Row2.empty());
    EXPECT_TRUE(h.Forms.Row3.empty());

    // Blob statistics: fourteen -1, then Extra 1.
    CheckNumbers({NUM(HeadBlob.SigFit, -1.0),     NUM(HeadBlob.FwhmMath, -1.0),
                  NUM(HeadBlob.FwhmSTD, -1.0),    NUM(HeadBlob.Ecentricity, -1.0),
                  NUM(HeadBlob.Width, -1.0),      NUM(HeadBlob.Length, -1.0),
                  NUM(HeadBlob.Angle, -1.0),      NUM(HeadBlob.ANGELM, -1.0),
                  NUM(HeadBlob.StepMath, -1.0),   NUM(HeadBlob.StepSTD, -1.0),
                  NUM(HeadBlob.RawMath, -1.0),    NUM(HeadBlob.RawSTD, -1.0),
                  NUM(HeadBlob.RMSFit, -1.0),     NUM(HeadBlob.RMSFitSTD, -1.0),
                  NUM(HeadBlob.Extra, 1.0)});
}

// A record with a value in every member that SetHeadNil must leave alone.
TFitHead FilledHead() {
    TFitHead h;
    h.Status = 104;
    h.FileName = "/data/s1/frame.fit";
    h.FitsFileName = "/data/s1/frame.fits";
    h.FrameName = "STEP-0001";
    h.TelescopeClean = "Tel1";
    h.Year = 2024;
    h.Month = 3;
    h.Day = 14;
    h.Hour = 22;
    h.Minute = 5;
    h.Second = 7.25;
    h.MJDDay = 60383;
    h.DayFraction = 0.92;
    h.StartDayFraction = 0.91;
    h.RMS_RA_S = 0.3;
    h.RMS_DE_S = 0.4;
    h.IC_POS = 7;
    h.CO1 = {1.0, 2.0, 3.0};
    h.CO2 = {4.0, 5.0, 6.0};
    h.HeadBlob.SigFit = 1.7;
    h.HeadBlob.TypeFrame = tfStroke;
    h.KMTN.Strobes = {TStrobe{0, 0, 10, 10}};
    h.KMTN.Names = {"M"};
    h.Forms.Row1 = {1, 2, 3};
    h.SHIFTX = 2.5;
    h.SHIFTY = -3.5;
    h.Records = {"SIMPLE  =                    T", "END"};
    // The order is latitude, longitude, altitude, then the known flag. SetHeadNil overwrites the
    // three numbers but not the flag, so this one member is partly kept and partly marked.
    h.ObsSite = TObsSite{48.5, 2.3, 120.0, true};
    // Filled values that SetHeadNil must mark again.
    h.NAXIS1 = 2048;
    h.ExposureTime = 30;
    h.RA = 150;
    h.Telescope = "Tel 1";
    h.PPM = {0.5};
    return h;
}

TEST(SetHeadNil, StoresEveryMarker) {
    // Starting from a filled header shows that old values are overwritten, for example NAXIS1 from
    // 2048 to -1 and RA from 150 to -100.
    TFitHead h = FilledHead();
    SetHeadNil(h);
    CheckNumbers(MarkedNumbers(h, -1, -100));
    CheckTexts(MarkedTexts(h, "HeadNone"));
    EXPECT_EQ(h.PPM, (std::vector<double>{-1, -1}));
}

TEST(SetHeadNil, KeepsMembersWithoutMarker) {
    const TFitHead before = FilledHead();
    TFitHead h = before;
    SetHeadNil(h);

    EXPECT_EQ(h.Status, before.Status);
    EXPECT_EQ(h.FileName, before.FileName);
    EXPECT_EQ(h.FitsFileName, before.FitsFileName);
    EXPECT_EQ(h.FrameName, before.FrameName);
    EXPECT_EQ(h.TelescopeClean, before.TelescopeClean);
    EXPECT_EQ(h.Year, before.Year);
    EXPECT_EQ(h.Second, before.Second);
    EXPECT_EQ(h.MJDDay, before.MJDDay);
    EXPECT_EQ(h.DayFraction, before.DayFraction);
    EXPECT_EQ(h.StartDayFraction, before.StartDayFraction);
    EXPECT_EQ(h.RMS_RA_S, before.RMS_RA_S);
    EXPECT_EQ(h.RMS_DE_S, before.RMS_DE_S);
    EXPECT_EQ(h.IC_POS, before.IC_POS);
    EXPECT_EQ(h.CO1, before.CO1);
    EXPECT_EQ(h.CO2, before.CO2);
    EXPECT_EQ(h.HeadBlob, before.HeadBlob);
    EXPECT_EQ(h.KMTN, before.KMTN);
    EXPECT_EQ(h.Forms, before.Forms);
    EXPECT_EQ(h.SHIFTX, before.SHIFTX);
    EXPECT_EQ(h.SHIFTY, before.SHIFTY);
    EXPECT_EQ(h.Records, before.Records);
    // The flag stays true even though the coordinates beside it are now -100, so it does not tell
    // whether a site has been marked.
    EXPECT_TRUE(h.ObsSite.known);  // the flag has no marker
}

TEST(SetHeadNil, PpmBecomesExactlyTwoMarkers) {
    // The lengths below, at and above two show that the list is replaced and not appended to or
    // filled in place: one element grows to two, and five shrink to two.
    const std::vector<std::vector<double>> inputs = {
        {}, {3.0}, {3.0, 4.0}, {1, 2, 3, 4, 5}};
    for (const auto& ppm : inputs) {
        TFitHead h;
        h.PPM = ppm;
        SetHeadNil(h);
        EXPECT_EQ(h.PPM, (std::vector<double>{-1, -1})) << "from " << ppm.size() << " elements";
    }
}

TEST(SetHeadNil, IsIdempotent) {
    // The loop variable is a copy because SetHeadNil modifies its argument. The second call must
    // change nothing, which would fail if markers were appended to PPM on each call.
    for (TFitHead h : {TFitHead{}, FilledHead()}) {
        SetHeadNil(h);
        const TFitHead once = h;
        SetHeadNil(h);
        EXPECT_EQ(h, once);
    }
}

TEST(FitHeadCopy, IsDeepAndIndependent) {
    const TFitHead source = FilledHead();
    // Built separately and not copied from source. If copies shared storage, a snapshot copied
    // from source would change along with it and hide the error.
    const TFitHead snapshot = FilledHead();

    TFitHead copy(source);
    EXPECT_EQ(copy, source);
    // Each change touches storage in a different way: growing, writing an element in place, and
    // clearing, also inside nested members. None of them may show up in source.
    copy.FileName += ".bak";
    copy.Telescope[0] = 'X';
    copy.CO1.push_back(9);
    copy.CO2[0] = -9;
    copy.Records[0] = "CHANGED";
    copy.KMTN.Strobes[0].xmax = 1;
    copy.KMTN.Names.push_back("K");
    copy.Forms.Row1.clear();
    copy.PPM.push_back(1);
    EXPECT_EQ(source, snapshot);

    TFitHead assigned;
    assigned = source;
    assigned.Records.clear();
    assigned.CO1[1] = 0;
    EXPECT_EQ(source, snapshot);

    TFitHead from = FilledHead();
    // Only the target of the move is examined, because the moved-from header is left in a state
    // that should not be relied on.
    TFitHead moved(std::move(from));
    EXPECT_EQ(moved, snapshot);

    // Lists of headers copy their members deeply too.
    std::vector<TFitHead> frames(2, source);
    std::vector<TFitHead> framesCopy = frames;
    framesCopy[1].CO1.clear();
    EXPECT_EQ(frames[1].CO1, snapshot.CO1);
}

TEST(SelectObsSite, PicksBetweenSites) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        TObsSite preferred;
        TObsSite fallback;
        TObsSite expected;
    };
    // The cases fix the order of the rules. A known preferred site wins even at 0, 0, 0; otherwise
    // the fallback is returned with its own flag. If all three fallback numbers are zero, the
    // result is marked unknown even when the fallback claimed to be known: {0, 0, 0, true} gives
    // {0, 0, 0, false}. A single non-zero number, even the altitude, is enough to keep the
    // fallback as it is.
    const Case cases[] = {
        {"known preferred wins", {10, 20, 30, true}, {1, 2, 3, true}, {10, 20, 30, true}},
        {"known preferred at zero still wins", {0, 0, 0, true}, {1, 2, 3, true}, {0, 0, 0, true}},
        {"unknown preferred gives the fallback", {10, 20, 30, false}, {1, 2, 3, true},
         {1, 2, 3, true}},
        {"fallback flag is kept when clear", {10, 20, 30, false}, {1, 2, 3, false},
         {1, 2, 3, false}},
        {"zero fallback gives an unknown zero site", {10, 20, 30, false}, {0, 0, 0, true},
         {0, 0, 0, false}},
        {"negative zero counts as zero", {10, 20, 30, false}, {-0.0, 0, -0.0, true},
         {0, 0, 0, false}},
        {"altitude alone keeps the fallback", {10, 20, 30, false}, {0, 0, 150, true},
         {0, 0, 150, true}},
        {"longitude alone keeps the fallback", {10, 20, 30, false}, {0, -70.5, 0, false},
         {0, -70.5, 0, false}},
    };
    for (const auto& c : cases) {
        const TObsSite got = SelectObsSite(c.preferred, c.fallback);
        EXPECT_EQ(got, c.expected) << c.name;
    }

    // NaN is not zero: the fallback comes back as it is.
    const TObsSite withNan{0, nan, 0, true};
    const TObsSite got = SelectObsSite(TObsSite{5, 5, 5, false}, withNan);
    EXPECT_EQ(got.latitude, 0);
    EXPECT_TRUE(std::isnan(got.longitude));
    EXPECT_EQ(got.altitude, 0);
    EXPECT_TRUE(got.known);

    // A known preferred site comes back even when it holds NaN.
    const TObsSite preferredNan{nan, 1, 2, true};
    const TObsSite kept = SelectObsSite(preferredNan, TObsSite{});
    EXPECT_TRUE(std::isnan(kept.latitude));
    EXPECT_EQ(kept.longitude, 1);
    EXPECT_TRUE(kept.known);
}

}  // namespace
