/*
 * Tests the readers of small XML settings files and the range and list checks that report into a
 * TFuncRes. The reader tests write XML into a temporary folder, call the reader and compare the
 * outputs with the values set beforehand, so they pin down both the answer and what stays
 * untouched. The check tests pass a record by reference: a violation sets its code to 142 and
 * appends a phrase to its comment, while a passing check leaves the record as it was. Callers rely
 * on the exact wording, order and trailing blank of those phrases being stable here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ConfigTestHelpers.h"
#include "TempDir.h"
#include "vastrel/config/SmallSettings.h"

using namespace vastrelUtils;
using configtest::writeXml;
using orvextest::TempDir;
using orvextest::WriteAll;
using Strings = std::vector<std::string>;

namespace {

// The root is left open, so the document does not parse, although the mode element inside it is
// complete. A reader that salvaged what it had seen so far would pick up "x".
std::string brokenFile(const TempDir& dir) { return writeXml(dir, "broken.xml", "<r><mode>x</mode>"); }

}  // namespace

TEST(SmallSettings, OperationsReportMissingAndBrokenFiles) {
    TempDir dir;
    std::string n1 = "a", n2 = "b", op = "c", res = "d";
    // The two failures have different codes: -1 when there is no file, -2 when the file exists but
    // does not parse.
    EXPECT_EQ(LoadOpearations(dir.file("none.xml"), n1, n2, op, res), -1);
    EXPECT_EQ(LoadOpearations(brokenFile(dir), n1, n2, op, res), -2);
    // Comparing the four strings as one list shows that neither failure wrote to an output.
    EXPECT_EQ((Strings{n1, n2, op, res}), (Strings{"a", "b", "c", "d"}));
    EXPECT_EQ(LoadOpearations(writeXml(dir, "op.xml",
                                       "<r><number1>/f1.fits</number1><number2>2.5</number2>"
                                       "<operation>mul</operation></r>"),
                              n1, n2, op, res),
              0);
    // Values come back as text, so "2.5" is not converted. The document gives nothing for the
    // fourth output, which keeps "d" even though the call succeeded.
    EXPECT_EQ((Strings{n1, n2, op, res}), (Strings{"/f1.fits", "2.5", "mul", "d"}));
}

TEST(SmallSettings, ControlListsTakeTheirLength) {
    TempDir dir;
    const std::string angleOnly = writeXml(dir, "vo.xml", "<r><angle_deviation_limit>5</angle_deviation_limit></r>");
    Strings five{"1", "2", "3", "4", "5"};
    // The reader sets the list to two entries whatever its length was. Five entries shrink to
    // {"5", "2"}: the first is read from the file, the second has no element in it and keeps its
    // old value.
    lvo_track_control(angleOnly, five);
    EXPECT_EQ(five, (Strings{"5", "2"}));
    Strings one{"x"};
    // Growing works the same way: "x" is overwritten by "5", and the added second entry is an
    // empty string.
    lvo_track_control(angleOnly, one);
    EXPECT_EQ(one, (Strings{"5", ""}));

    Strings sat;
    // Positions in the list are fixed and do not follow the file: time_shift comes first in the
    // XML but lands second. The brightness limit is not taken over by this reader.
    lsat_track_control(writeXml(dir, "sat.xml",
                                "<r><time_shift>0.2</time_shift><angle_deviation_limit>3</angle_deviation_limit>"
                                "<brightness_deviation_limit>9</brightness_deviation_limit></r>"),
                       sat);
    EXPECT_EQ(sat, (Strings{"3", "0.2"}));

    Strings vs;
    // A document that parses but lacks the key still sizes the list, so an empty list becomes one
    // empty string.
    lvs_control(writeXml(dir, "vs.xml", "<r><other>1</other></r>"), vs);
    EXPECT_EQ(vs, Strings{""});
    lvs_control(writeXml(dir, "vs2.xml", "<r><brightness_deviation_limit>0.4</brightness_deviation_limit></r>"), vs);
    EXPECT_EQ(vs, Strings{"0.4"});

    // On failure even the length must survive. One three-entry list goes through the three readers
    // in turn, so a resize by one of them would show in the final comparison.
    for (const std::string& p : {dir.file("none.xml"), brokenFile(dir)}) {
        Strings kept{"a", "b", "c"};
        lvo_track_control(p, kept);
        lsat_track_control(p, kept);
        lvs_control(p, kept);
        EXPECT_EQ(kept, (Strings{"a", "b", "c"}));
    }
}

TEST(SmallSettings, SingleKeyReaders) {
    TempDir dir;
    std::string code = "kept";
    EXPECT_FALSE(LoadStatConfig(dir.file("none.xml"), code));
    EXPECT_FALSE(LoadStatConfig(brokenFile(dir), code));
    // The broken file has no code_station, so this covers the kept value, while the mode check
    // further down also covers a key that is present in a broken document.
    EXPECT_EQ(code, "kept");
    EXPECT_TRUE(LoadStatConfig(writeXml(dir, "s.xml", "<r><code_station>C57</code_station></r>"), code));
    EXPECT_EQ(code, "C57");
    // True means that the document was parsed, not that the key was found: an empty root succeeds
    // and leaves "C57" from the previous call.
    EXPECT_TRUE(LoadStatConfig(writeXml(dir, "s2.xml", "<r/>"), code));
    EXPECT_EQ(code, "C57");

    std::string mode = "kept";
    // No return value is looked at here; the kept string is what shows that the read failed.
    lTestTaskXML(dir.file("none.xml"), mode);
    lTestTaskXML(brokenFile(dir), mode);
    EXPECT_EQ(mode, "kept");
    lTestTaskXML(writeXml(dir, "m.xml", "<test><mode>compare</mode></test>"), mode);
    EXPECT_EQ(mode, "compare");
}

TEST(SmallSettings, ObservatoryAndStarLoaderPositions) {
    TempDir dir;
    double lon = 1, lat = 2, alt = 3;
    EXPECT_FALSE(lConfTLECompar(dir.file("none.xml"), lon, lat, alt));
    EXPECT_FALSE(lConfTLECompar(brokenFile(dir), lon, lat, alt));
    EXPECT_EQ((std::vector<double>{lon, lat, alt}), (std::vector<double>{1, 2, 3}));
    // Latitude precedes Longitude in the file, yet the outputs are filled by name. An Altitude
    // that is not a number gives 0.0 instead of the old 3, and the call still returns true.
    EXPECT_TRUE(lConfTLECompar(
        writeXml(dir, "tle.xml", "<r><Latitude>48.5</Latitude><Longitude>-10.25</Longitude><Altitude>x</Altitude></r>"),
        lon, lat, alt));
    EXPECT_EQ((std::vector<double>{lon, lat, alt}), (std::vector<double>{-10.25, 48.5, 0.0}));

    // The record is returned by value, so a failed read shows up as a default record and not as an
    // error code.
    EXPECT_EQ(LoadParamStarLoader(dir.file("none.xml")), TStarLoaderParams{});
    EXPECT_EQ(LoadParamStarLoader(brokenFile(dir)), TStarLoaderParams{});
    const TStarLoaderParams p = LoadParamStarLoader(
        writeXml(dir, "sl.xml",
                 "<r><longitude>30.5</longitude><latitude>50.25</latitude><altitude>180</altitude>"
                 "<azimuth>90</azimuth><elevation>45</elevation><radius>1.5</radius>"
                 "<datetime>2024-03-01T20:00:00</datetime></r>"));
    // The expected record starts from the defaults, so a field not set below must also equal its
    // default.
    TStarLoaderParams e;
    e.longitude = 30.5;
    e.latitude = 50.25;
    e.altitude = 180;
    e.azimuth = 90;
    e.elevation = 45;
    e.radius = 1.5;
    e.datetime = "2024-03-01T20:00:00";
    EXPECT_EQ(p, e);
}

TEST(SmallSettings, DeconvolutionPaths) {
    TempDir dir;
    TConfDave conf;
    EXPECT_FALSE(LoadParamDave(dir.file("none.xml"), conf));
    EXPECT_FALSE(LoadParamDave(brokenFile(dir), conf));
    EXPECT_EQ(conf, TConfDave{});
    EXPECT_TRUE(LoadParamDave(writeXml(dir, "dave.xml",
                                       "<r><pathInFrame>in.fits</pathInFrame><pathInSegments>in.seg</pathInSegments>"
                                       "<pathOutFrame>out.fits</pathOutFrame><pathOutSegments>out.seg"
                                       "</pathOutSegments><pathRes>r.result</pathRes></r>"),
                              conf));
    // This initializer is positional: both frames come first, then both segment files, then the
    // result. The XML uses another order, so swapped fields would be caught; reordering the
    // struct's fields means reordering this list.
    EXPECT_EQ(conf, (TConfDave{"in.fits", "out.fits", "in.seg", "out.seg", "r.result"}));

    TConfDevelopDave dev;
    // An unrelated key is enough for true, since the answer depends on the document being parsed.
    EXPECT_TRUE(LoadDevelopDave(writeXml(dir, "dd.xml", "<r><anything>1</anything></r>"), dev));
    EXPECT_FALSE(LoadDevelopDave(brokenFile(dir), dev));
    EXPECT_FALSE(LoadDevelopDave(dir.file("none.xml"), dev));
}

TEST(ValueChecks, PhrasesOfFailingChecks) {
    // The names are compared literally, so their order counts, as does the closing blank that
    // separates one phrase from the next.
    const std::string cats = "[TYCHO2, UCAC4, UCAC5, USNOB1, NOMAD1, SDSS9, GAIA2, PanSTARRS1, APASS9, APASS10] ";
    // The checks are plain function pointers, so the lambdas cannot capture locals such as cats.
    // Bounds are inclusive: 0 and 1 pass in [0; 1], while NaN fails. Numbers print with six
    // significant digits, hence 1500000 becomes 1.5e+06. In a degree list a word counts as 0, so
    // degree 0 passes for "x,1" but fails for an empty list.
    struct Case {
        std::string label;
        void (*check)(TFuncRes&);
        std::string phrase;  // "" when the check passes
    } cases[] = {
        {"gamma high", [](TFuncRes& r) { CheckDoubleMinMax("Gamma", 0, 1, 1.5, r); }, "Gamma=1.5 out of [0; 1] "},
        {"gamma at bound", [](TFuncRes& r) { CheckDoubleMinMax("Gamma", 0, 1, 1, r); }, ""},
        {"gamma low bound", [](TFuncRes& r) { CheckDoubleMinMax("Gamma", 0, 1, 0, r); }, ""},
        {"big numbers", [](TFuncRes& r) { CheckDoubleMinMax("N", 0.5, 1e6, 1500000, r); },
         "N=1.5e+06 out of [0.5; 1e+06] "},
        {"below", [](TFuncRes& r) { CheckDoubleMinMax("S", -2.25, 3, -2.5, r); }, "S=-2.5 out of [-2.25; 3] "},
        {"nan", [](TFuncRes& r) { CheckDoubleMinMax("S", 0, 1, std::nan(""), r); }, "S=nan out of [0; 1] "},
        {"degree in list", [](TFuncRes& r) { CheckAstroDegree("Degree", 3, "1,3,5", r); }, ""},
        {"degree blanks", [](TFuncRes& r) { CheckAstroDegree("Degree", 5, "1, 3, 5", r); }, ""},
        {"degree missing", [](TFuncRes& r) { CheckAstroDegree("Degree", 2, "1,3,5", r); }, "Degree=2 out of [1,3,5] "},
        {"degree empty list", [](TFuncRes& r) { CheckAstroDegree("Degree", 0, "", r); }, "Degree=0 out of [] "},
        {"degree word", [](TFuncRes& r) { CheckAstroDegree("Degree", 0, "x,1", r); }, ""},
        {"catalogue", [](TFuncRes& r) { CheckiCat("INetAstrometric", iGAIA2, r); }, ""},
        {"unnamed catalogue", [](TFuncRes& r) { CheckiCat("INetAstrometric", iSeqcharts, r); }, ""},
        {"no catalogue", [](TFuncRes& r) { CheckiCat("INetAstrometric", iNoCat, r); },
         "INetAstrometric out of " + cats},
        {"good areas",
         [](TFuncRes& r) { CheckBadAreaFrame("AreaWithBadImages", "(10;10-100;100)(300;300-400;400)", r); }, ""},
        {"no areas", [](TFuncRes& r) { CheckBadAreaFrame("AreaWithBadImages", "", r); }, ""},
        {"bad area", [](TFuncRes& r) { CheckBadAreaFrame("AreaWithBadImages", "(10;10;100;100)", r); },
         "AreaWithBadImages Should be something like: (10;10-100;100)(300;300-400;400) "},
        {"set", [](TFuncRes& r) { SetCode142("Mode", "A, B", r); }, "Mode out of [A, B] "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TFuncRes r;
        // Text already in the comment proves that phrases are appended and do not replace it.
        r.comment = "before:";
        r.items = {"item"};
        c.check(r);
        // The expected code follows from the phrase: an empty one means a pass and 0, otherwise
        // 142.
        EXPECT_EQ(r.code, c.phrase.empty() ? 0 : 142);
        EXPECT_EQ(r.comment, "before:" + c.phrase);
        EXPECT_EQ(r.text, "OK");
        EXPECT_EQ(r.items, Strings{"item"});
    }
}

TEST(ValueChecks, OneRecordCollectsSeveralViolations) {
    TFuncRes r = GetErrCode(142, "");
    const TFuncRes before = r;
    CheckDoubleMinMax("Gamma", 0, 1, 0.5, r);
    EXPECT_EQ(r, before);  // a passing check leaves a failed record alone

    TFuncRes s;
    s.comment = "";
    // Gamma 2 and degree 4 fail, SNR 5 lies within [1; 9]. The final pass must not reset the code,
    // and the two phrases stand in call order.
    CheckDoubleMinMax("Gamma", 0, 1, 2, s);
    CheckAstroDegree("Degree", 4, "1,3,5", s);
    CheckDoubleMinMax("SNR", 1, 9, 5, s);
    EXPECT_EQ(s.code, 142);
    EXPECT_EQ(s.comment, "Gamma=2 out of [0; 1] Degree=4 out of [1,3,5] ");
}
