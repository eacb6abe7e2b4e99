/*
 * Fixes the texts and integer codes of the library's enumerations and the reading of a
 * three-number text into a point. Tables pair values with their texts and are run through the
 * writer and the reader; values outside a table and the texts in kStrangers then show the
 * fallback, which differs between enumerations. Expected values are plain numbers, so renumbering
 * an enumeration makes these tests fail. The last test changes the process locale and puts it back
 * before it checks its results.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <utility>
#include <vector>

#include "CommaLocale.h"
#include "TempDir.h"
#include "vastrel/text/Enums.h"

using namespace vastrelUtils;

namespace {

// E only labels the table for the reader: the alias doesn't use it, so Table<TService> and
// Table<BlobCode> are the same type, and each test casts the int itself.
template <typename E>
using Table = std::vector<std::pair<int, std::string>>;

// Texts that match no literal: near misses of real literals, blanks, case, empty.
const std::vector<std::string> kStrangers = {"", " ", "x", "unknown", "ok ", " asteroids", "Asteroids",
                                             "STROKE ", "stroke", "Cl ", "cl", "A2 ", "byTime", "ASTEROIDS"};

}  // namespace

// Value 0 writes the same text as the out-of-range values 7, -1 and 100. That text reads back as
// 0, just as an unmatched text does, so a round trip turns 7 into 0.
TEST(Enums, Service) {
    const Table<TService> t = {{1, "asteroids"}, {2, "satellites"}, {3, "variablestars"},
                               {4, "alignment"}, {5, "identification"}, {6, "vazudo"}};
    for (const auto& [v, s] : t) {
        EXPECT_EQ(ServiceToStr(TService(v)), s);
        EXPECT_EQ(StrToService(s), v);
    }
    EXPECT_EQ(ServiceToStr(TService(0)), "Service_Uncknown");
    EXPECT_EQ(StrToService("Service_Uncknown"), 0);
    for (int v : {7, -1, 100}) EXPECT_EQ(ServiceToStr(TService(v)), "Service_Uncknown");
    for (const auto& s : kStrangers) EXPECT_EQ(StrToService(s), 0) << '"' << s << '"';
    // A trailing blank is enough to miss the match, so the reader must not trim its input.
    EXPECT_EQ(StrToService("asteroids "), 0);
}

// The fallback is a real value here: an unmatched text reads as 0, the same result as "DIURNAL",
// and the number 2 is written as "DIURNAL".
TEST(Enums, TypeFrame) {
    EXPECT_EQ(TypeFrameToStr(TTypeFrame(0)), "DIURNAL");
    EXPECT_EQ(TypeFrameToStr(TTypeFrame(1)), "STROKE");
    EXPECT_EQ(StrToTypeFrame("DIURNAL"), 0);
    EXPECT_EQ(StrToTypeFrame("STROKE"), 1);
    for (int v : {2, -1, 99}) EXPECT_EQ(TypeFrameToStr(TTypeFrame(v)), "DIURNAL");
    for (const auto& s : kStrangers) EXPECT_EQ(StrToTypeFrame(s), 0) << '"' << s << '"';
}

// All three conversions fall back to 0, so an out-of-range code such as 10 comes out as "ok" and
// can't be told from a real 0.
TEST(Enums, BlobCode) {
    const Table<BlobCode> t = {{0, "ok"},          {1, "pltEr"},          {2, "bpx"}, {3, "nearplato"},
                               {4, "1PeakIsStar"}, {5, "partStroke"},     {6, "partStrokeStar"},
                               {7, "star"},        {8, "ic"},             {9, "bad_parts"}};
    for (const auto& [v, s] : t) {
        EXPECT_EQ(BlobErrorCodeToStr(BlobCode(v)), s);
        EXPECT_EQ(BlobErrorCodeToInt(BlobCode(v)), v);
        EXPECT_EQ(IntToBlobErrorCode(v), v);
    }
    for (int v : {10, -1, 1000}) {
        EXPECT_EQ(BlobErrorCodeToStr(BlobCode(v)), "ok");
        EXPECT_EQ(BlobErrorCodeToInt(BlobCode(v)), 0);
        EXPECT_EQ(IntToBlobErrorCode(v), 0);
    }
}

// Text and number follow different rules. Values 3, 4 and 5 have texts of their own but convert to
// -1, like values out of range, while 6 stays 6. So 3 writes "prShLong" yet gives -1 from both
// integer conversions.
TEST(Enums, TypeBlob) {
    struct Row {
        int value;
        const char* text;
        int asInt;
    };
    const Row rows[] = {{0, "prShort", 0},  {1, "prLong", 1},    {2, "prLongStar", 2}, {3, "prShLong", -1},
                        {4, "prBadPix", -1}, {5, "prALLBlob", -1}, {6, "prTriangle", 6}};
    for (const auto& r : rows) {
        // Adds the row's text to a failure message, which would otherwise not say which row
        // failed.
        SCOPED_TRACE(r.text);
        EXPECT_EQ(TypeBlobToStr(r.value), r.text);
        EXPECT_EQ(TypeBlobToInt(TTypeBlob(r.value)), r.asInt);
        EXPECT_EQ(IntToTypeBlob(r.value), r.asInt);
    }
    for (int v : {-1, 7, 42}) {
        EXPECT_EQ(TypeBlobToStr(v), "prUnckType");
        EXPECT_EQ(TypeBlobToInt(TTypeBlob(v)), -1);
        EXPECT_EQ(IntToTypeBlob(v), -1);
    }
}

// 1 is the value that survives; 0 and the other numbers tried all give 0, not -1 as the blob types
// do.
TEST(Enums, PeakType) {
    EXPECT_EQ(PeakTypeToInt(TPeakType(1)), 1);
    EXPECT_EQ(IntToPeakType(1), 1);
    for (int v : {0, 2, -1, 7}) {
        EXPECT_EQ(PeakTypeToInt(TPeakType(v)), 0);
        EXPECT_EQ(IntToPeakType(v), 0);
    }
}

// The catalogue texts start at 2. Value 1 is written as "iNoCat", like 0 and the out-of-range
// values, and that text reads as 0, so 1 doesn't survive a round trip.
TEST(Enums, StarCatalogue) {
    const Table<TSeliNetStarCat> t = {{2, "TYCHO2"}, {3, "UCAC4"},      {4, "UCAC5"}, {5, "USNOB1"},
                                      {6, "NOMAD1"}, {7, "GAIA2"},      {8, "PanSTARRS1"}, {9, "SDSS9"},
                                      {10, "APASS9"}, {11, "VSX"},      {12, "Seqcharts"}};
    for (const auto& [v, s] : t) {
        EXPECT_EQ(iCatToStr(TSeliNetStarCat(v)), s);
        EXPECT_EQ(StrToiCat(s), v);
    }
    EXPECT_EQ(iCatToStr(TSeliNetStarCat(0)), "iNoCat");
    EXPECT_EQ(iCatToStr(TSeliNetStarCat(1)), "iNoCat");
    EXPECT_EQ(iCatToStr(TSeliNetStarCat(13)), "iNoCat");
    EXPECT_EQ(iCatToStr(TSeliNetStarCat(-1)), "iNoCat");
    EXPECT_EQ(StrToiCat("iNoCat"), 0);
    // Case counts: "UCAC4" reads as 3, its lower-case form as 0.
    EXPECT_EQ(StrToiCat("ucac4"), 0);
    for (const auto& s : kStrangers) EXPECT_EQ(StrToiCat(s), 0);
}

TEST(Enums, WrittenAndReadTextForms) {
    // Enumerations with a writer and a reader: value, text, and what any other value writes.
    {
        const Table<TModeFitting> t = {{0, "Auto"}, {1, "Diurnal"}, {2, "Stroke"}, {3, "DiffFrame"}};
        for (const auto& [v, s] : t) {
            EXPECT_EQ(ModeFittingToStr(TModeFitting(v)), s);
            EXPECT_EQ(StrToModeFitting(s), v);
        }
        EXPECT_EQ(ModeFittingToStr(TModeFitting(4)), "Auto");
        for (const auto& s : kStrangers) EXPECT_EQ(StrToModeFitting(s), 0);
    }
    {
        const Table<THowMakeTr> t = {{0, "STROB"}, {1, "SFAST"}, {2, "HOUGH"}, {3, "GSOHO"},
                                     {4, "MOSKH"}, {5, "MANUA"}, {6, "STACK"}, {7, "UNKNO"}};
        for (const auto& [v, s] : t) {
            EXPECT_EQ(HowMakeToStr(THowMakeTr(v)), s);
            EXPECT_EQ(StrToHowMake(s), v);
        }
        // The fallback is the last listed value, 7, and not 0 as for the fitting modes above; the
        // reader agrees with it below.
        EXPECT_EQ(HowMakeToStr(THowMakeTr(8)), "UNKNO");
        EXPECT_EQ(HowMakeToStr(THowMakeTr(-1)), "UNKNO");
        for (const auto& s : kStrangers) EXPECT_EQ(StrToHowMake(s), 7);
    }
    {
        const Table<TTypeAmpl> t = {{0, "FITTING"}, {1, "APERT"}, {2, "UndefAmpl"}};
        for (const auto& [v, s] : t) {
            EXPECT_EQ(TypeAmplToStr(TTypeAmpl(v)), s);
            EXPECT_EQ(StrToTypeAmpl(s), v);
        }
        // An out-of-range value writes "UNDEF", while the listed value 2 writes "UndefAmpl". Both
        // texts read back as 2.
        EXPECT_EQ(TypeAmplToStr(TTypeAmpl(3)), "UNDEF");
        EXPECT_EQ(StrToTypeAmpl("UNDEF"), 2);
        for (const auto& s : kStrangers) EXPECT_EQ(StrToTypeAmpl(s), 2);
    }
    {
        const Table<TPrVKBrac> t = {{0, "Cl"}, {1, "Dm"}, {2, "Dx"}};
        for (const auto& [v, s] : t) {
            // One name serves both directions: given the enumeration it returns the text, and
            // given a string, as in the next line, it returns the value.
            EXPECT_EQ(TPrVKBracToStr(TPrVKBrac(v)), s);
            EXPECT_EQ(TPrVKBracToStr(s), v);
        }
        EXPECT_EQ(TPrVKBracToStr(TPrVKBrac(3)), "Cl");
        for (const auto& s : kStrangers) EXPECT_EQ(TPrVKBracToStr(s), 0);
    }
}

TEST(Enums, TextOnlyReaders) {
    struct Case {
        const char* text;
        int want;
    };
    // The reader is a generic parameter because each function returns a type of its own; the casts
    // to int let one table form serve them all. `other` is the result expected for each text in
    // kStrangers.
    auto check = [](const char* name, auto reader, std::vector<Case> cases, int other) {
        SCOPED_TRACE(name);
        for (const auto& c : cases) EXPECT_EQ(static_cast<int>(reader(c.text)), c.want) << c.text;
        for (const auto& s : kStrangers) EXPECT_EQ(static_cast<int>(reader(s)), other) << '"' << s << '"';
    };
    check("next formation", StrToTypeNextFormation, {{"ByTime", 0}, {"ByCount", 1}}, 2);
    // An unmatched text gives 1 here, the value of "ByRadius", so the caller can't tell the two
    // apart. The sky and coordinate readers below do the same with "WithSky" and "RADE".
    check("aperture", StrToTApertureSize, {{"AutoCalculation", 0}, {"ByRadius", 1}, {"ByFWHM", 2}}, 1);
    // The numbers are the reverse of those for the next formation: "ByCount" is 0 here and 1
    // there, so the two readers are not interchangeable.
    check("frames addition", StrToTFramesAddition, {{"ByCount", 0}, {"ByTime", 1}}, 2);
    check("background", StrToTypeCalcUnderGroundBlob,
          {{"ABC", 0}, {"C", 1}, {"ABCIteration", 2}, {"Average", 3}, {"CIteration", 4}, {"NoSubtraction", 5}},
          -1);
    check("triangle", StrToTriangleModelType, {{"Analytic", 0}, {"Numeric", 1}, {"StrokeAnalitic", 2}}, -1);
    check("model", StrToModelFitting, {{"Pixel", 0}, {"SubPixel", 1}, {"PixelNumeric", 2}}, -1);
    check("speed limit", StrToTSpeedLimit, {{"VisibleMotion", 0}, {"ArcsecPerMin", 1}}, 2);
    check("sort key", StrToTypeSort_Record, {{"A2", 3}, {"A3", 4}}, 9);
    check("with sky", StrToIdentificationWithSky, {{"WithSky", 1}, {"BetweenFrames", 0}}, 1);
    check("ra de or xy", StrToRaDeorXY, {{"RADE", 1}, {"XY", 0}}, 1);

    // The empty text in particular.
    EXPECT_EQ(StrToTApertureSize(""), 1);
    EXPECT_EQ(StrToTypeCalcUnderGroundBlob(""), -1);
    EXPECT_EQ(StrToHowMake(""), 7);
}

// The text is ordered time;ra;de but the struct ra, de, time, so "60000.5;123.4;-5.6" becomes
// {123.4, -5.6, 60000.5}.
TEST(CastPoint, Fields) {
    struct Case {
        const char* text;
        TCastPoint want;  // ra, de, time
    };
    // Each field gives its leading number: "-5.6x" reads as -5.6, " 60000.5" skips the blank, and
    // "abc" gives 0 without spoiling the fields after it. Fields after the third are ignored.
    const Case cases[] = {
        {"60000.5;123.4;-5.6", {123.4, -5.6, 60000.5}},
        {"", {0, 0, 0}},
        {"60000.5;123.4;-5.6;9;9", {123.4, -5.6, 60000.5}},
        {" 60000.5; 123.4 ;-5.6x", {123.4, -5.6, 60000.5}},
        {"abc;1e2;+2.5", {100, 2.5, 0}},
        {";;", {0, 0, 0}},
        // Fewer than three fields: the missing ones read as 0.
        {"60000.5", {0, 0, 60000.5}},
        {"60000.5;123.4", {123.4, 0, 60000.5}},
        {";", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TCastPoint p = StrToCast(c.text);
        EXPECT_DOUBLE_EQ(p.ra, c.want.ra);
        EXPECT_DOUBLE_EQ(p.de, c.want.de);
        EXPECT_DOUBLE_EQ(p.time, c.want.time);
    }
}

TEST(CastPoint, PointStaysTheSeparatorWhateverTheLocale) {
    // Must live until the locale is restored, since a comma locale may have to be built inside
    // this folder.
    orvextest::TempDir dir;
    ASSERT_TRUE(orvextest::SwitchToCommaLocale(dir.str())) << orvextest::kNoCommaLocale;
    const TCastPoint p = StrToCast("60000.25;123.5;-5.75");
    // Only the parsing needs the comma locale; restoring it before the checks keeps it out of
    // later tests.
    orvextest::RestoreCLocale();
    // These fractions are exact in binary, so plain equality is enough. A reader that expected a
    // comma would stop at the point and give 60000.
    EXPECT_EQ(p.time, 60000.25);
    EXPECT_EQ(p.ra, 123.5);
    EXPECT_EQ(p.de, -5.75);
}
