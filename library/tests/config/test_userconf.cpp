/*
 * Checks how the configuration readers turn XML text into records. A test writes a small document
 * to a temporary file, has a reader load it, and compares the resulting fields with the values in
 * the text or with the defaults for keys left out. `kFull` is one large document that several
 * tests share, while `Root` wraps a fragment for a single rule. `Conf` ties a text to its file and
 * loads it into a new record; tests about values already in the record call the reader directly
 * with a record of their own. The last tests cover the separate readers for header and filter
 * keys, which add to what the record holds or report why a file could not be read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/config/UserConf.h"
#include "vastrel/io/XmlDocument.h"

using namespace vastrelUtils;
using orvextest::TempDir;
using orvextest::WriteAll;
using Strings = std::vector<std::string>;

namespace {

// The gaps and repeats here matter as much as the values. Longitude, QuidanceError and rangeY are
// left out so that their defaults show, intraframeProcessing and filterKeys occur twice, and one
// path and one TLE are empty. Adding a key or merging sections changes what several tests expect.
const std::string kFull = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <Version>2.7</Version>
  <Service>satellites</Service>
  <basicSettings>
    <Filter>R</Filter>
    <Telescope>  Big scope  </Telescope>
    <FocalLength>1200.5</FocalLength>
    <Latitude>48.5</Latitude>
    <Altitude>310</Altitude>
    <Observatory>Hill top</Observatory>
    <PixelWidth>9</PixelWidth>
    <PixelHeight>0.009</PixelHeight>
    <PixelScale>1.55</PixelScale>
    <UseBinningFromHeader>true</UseBinningFromHeader>
  </basicSettings>
  <ULMAST>
    <WaitLastFrameTime>4.5</WaitLastFrameTime>
    <SubseriesCount>12</SubseriesCount>
    <AddRADE>true</AddRADE>
    <IsSeriesFormed>true</IsSeriesFormed>
    <WaitLastFrame>ByCount</WaitLastFrame>
  </ULMAST>
  <intraframeProcessing>
    <artifactsFilter>
      <HotPixels>7.5</HotPixels>
      <NegativePixels>-3</NegativePixels>
      <IsDetect>true</IsDetect>
    </artifactsFilter>
    <ImageDetection>
      <FittingType>Stroke</FittingType>
      <DetectionAtEqualityPixels>4</DetectionAtEqualityPixels>
      <snrPeakPointObject>3</snrPeakPointObject>
      <snrPeakStrokeStar>3.5</snrPeakStrokeStar>
      <CorrelationResponse>2.8</CorrelationResponse>
      <DoNotSelectStarsOnFrame>(10;10-100;100)</DoNotSelectStarsOnFrame>
    </ImageDetection>
    <DifferenceFrame>
      <filter>Gauss</filter>
      <numberMedianFrames>7</numberMedianFrames>
      <sigmaFit>1.5</sigmaFit>
      <snrPeak>4</snrPeak>
      <SNRNeNormCorrelationResponse>3.3</SNRNeNormCorrelationResponse>
      <combineRadius>2.5</combineRadius>
      <threshRMSContour>1.2</threshRMSContour>
      <threshRMSContourPlato>1.4</threshRMSContourPlato>
    </DifferenceFrame>
    <brightnessFramesAlignment>
      <UseMasterDark>false</UseMasterDark>
      <UseMasterFlat>true</UseMasterFlat>
      <UseFHF>false</UseFHF>
      <MedianWindow>9</MedianWindow>
      <BinningCoefficient>2</BinningCoefficient>
      <ProcessingRawFolder>raw</ProcessingRawFolder>
      <ProcessingRawDark><path>d1.fits</path><path>d2.fits</path></ProcessingRawDark>
      <ProcessingRawFlat><path>f1.fits</path><path></path><path>f2.fits</path><path>f3.fits</path></ProcessingRawFlat>
    </brightnessFramesAlignment>
  </intraframeProcessing>
  <intraframeProcessing>
    <artifactsFilter><HotPixels>9</HotPixels></artifactsFilter>
    <brightnessFramesAlignment><MedianWindow>99</MedianWindow></brightnessFramesAlignment>
  </intraframeProcessing>
  <Identification>
    <astroPhotoMetryCatalogs><INetAstrometric>UCAC4</INetAstrometric></astroPhotoMetryCatalogs>
    <astroPhotoMetry>
      <AstrometryReductionDegree>3</AstrometryReductionDegree>
      <StarsRejectionThreshold>0.8</StarsRejectionThreshold>
      <FragmentsNumber>6</FragmentsNumber>
      <use_astrometry_net>true</use_astrometry_net>
    </astroPhotoMetry>
  </Identification>
  <interframeasteroids>
    <use_find_orb>true</use_find_orb>
    <TypeSpeedLimit>ArcsecPerMin</TypeSpeedLimit>
    <mpc_load_mag>21.5</mpc_load_mag>
    <MakeTracksOnFrames>1,2,3</MakeTracksOnFrames>
    <DmThreshold>0.7</DmThreshold>
    <RadiusOfFixidity>3</RadiusOfFixidity>
  </interframeasteroids>
  <interframesatellites>
    <DoDetectionLEO>true</DoDetectionLEO>
    <VelocityFast>150</VelocityFast>
    <identification_radius_geo>8</identification_radius_geo>
  </interframesatellites>
  <autoframestacking>
    <run_stacking>false</run_stacking>
    <rangeX>7.9</rangeX>
    <userSubseries>x</userSubseries>
    <rms_xy>0.9</rms_xy>
  </autoframestacking>
  <lightCurves>
    <SetApertureSize>ByFWHM</SetApertureSize>
    <ApertureSize>6</ApertureSize>
    <AAVSOCode>ABC</AAVSOCode>
  </lightCurves>
  <ReportSettings>
    <MPCReport>
      <MPCcode>C32</MPCcode>
      <OBS>A. Observer</OBS>
      <NET>Gaia DR3</NET>
      <IsMagnitudeValueToReport>false</IsMagnitudeValueToReport>
      <NumberingTracksInZoneMask2>Z*</NumberingTracksInZoneMask2>
    </MPCReport>
  </ReportSettings>
  <HeaderSettings>
    <headerKeys>
      <ExposureTime><string>EXPTIME</string><string>EXPOSURE</string></ExposureTime>
      <Instrument><string>INSTRUME</string></Instrument>
      <YBIN><string>YBINNING</string></YBIN>
    </headerKeys>
    <filterKeys><R><string>Red</string></R><B><string>Blue</string></B></filterKeys>
    <filterKeys><R><string>Rc</string></R></filterKeys>
  </HeaderSettings>
  <TLEs>
    <TLE><Line0>SAT A</Line0><Line1>1 00001U</Line1><Line2>2 00001</Line2></TLE>
    <TLE/>
    <TLE><Line0>SAT B</Line0></TLE>
  </TLEs>
</root>
)";

// `path` is initialised from `dir`, so `dir` must stay declared before it: members are built in
// declaration order, and the constructor body then writes to a finished path.
struct Conf {
    TempDir dir;
    std::string path = dir.file("series.conf");
    explicit Conf(const std::string& text) { WriteAll(path, text); }
    // Starts from a new TPorogs on each call, so nothing from an earlier load can show in the
    // result. The checks are EXPECT because gtest's ASSERT macros return without a value and do
    // not compile in a function that returns one.
    TPorogs Load(bool tle, TFuncRes* out = nullptr) {
        TPorogs p;
        TFuncRes r = LoadUserConfXML(path, p, tle);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.comment, "");
        if (out) *out = r;
        return p;
    }
};

// The body is pasted in unescaped, so it must itself be well-formed XML. An empty body gives a
// root element without children.
std::string Root(const std::string& body) { return "<?xml version=\"1.0\"?>\n<root>" + body + "</root>\n"; }

}  // namespace

// Guards the other tests: if an edit damages the fixture's markup, this failure points to the
// fixture rather than to the reader.
TEST(UserConf, FixtureIsWellFormedForAnIndependentParser) {
    Conf c(kFull);
    const std::string cmd = "xmllint --noout '" + c.path + "'";
    // The shell's exit status is nonzero for malformed XML and also when xmllint is not installed,
    // so the tool is a requirement of this test.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(UserConf, RootLevelBasicAndUlmast) {
    Conf c(kFull);
    TPorogs p = c.Load(true);
    EXPECT_EQ(p.Version, "2.7");
    EXPECT_EQ(p.Service, svSatellites);

    const TBasicSettings& b = p.BasicSettings;
    // The blanks around the text in the file survive: values are not trimmed.
    EXPECT_EQ(b.Telescope, "  Big scope  ");
    EXPECT_EQ(b.Observatory, "Hill top");
    EXPECT_EQ(b.Filter, "R");
    EXPECT_DOUBLE_EQ(b.FocalLength, 1200.5);
    // The file says 9 for the width and 0.009 for the height, and both end as 0.009: the larger
    // number is divided by 1000, the small one is taken as it stands.
    EXPECT_DOUBLE_EQ(b.PixelWidth, 0.009);
    EXPECT_DOUBLE_EQ(b.PixelHeight, 0.009);
    EXPECT_DOUBLE_EQ(b.PixelScale, 1.55);
    EXPECT_TRUE(b.UseBinningFromHeader);
    EXPECT_DOUBLE_EQ(b.Latitude, 48.5);
    // Longitude is not in the file. The latitude of 48.5 is enough on its own for SiteKnown below.
    EXPECT_DOUBLE_EQ(b.Longitude, 0.0);
    EXPECT_DOUBLE_EQ(b.Altitude, 310);
    EXPECT_TRUE(b.SiteKnown);

    const TUlmast& u = p.Ulmast;
    EXPECT_DOUBLE_EQ(u.WaitLastFrameTime, 4.5);
    // Has no key in the file, so 0.2 is the default that loading leaves.
    EXPECT_DOUBLE_EQ(u.QuidanceError, 0.2);
    EXPECT_EQ(u.SubseriesCount, 12);
    EXPECT_TRUE(u.AddRADE);
    EXPECT_FALSE(u.AddDate);
    EXPECT_EQ(u.IsSeriesFormed, 1);
    EXPECT_EQ(u.WaitLastFrame, nfByCount);
}

// Fixes the edges of two rules. A pixel width of exactly 1 is kept, while 9 becomes 0.009. A site
// counts as known once one coordinate differs from zero: 0 and 0 written out are the same as no
// site, while a longitude of -30.25 alone is a site. Rows without a width expect 0.
TEST(UserConf, PixelSizeAndSiteRules) {
    struct {
        std::string body;
        double width;
        bool site;
    } cases[] = {
        {"<PixelWidth>9</PixelWidth>", 0.009, false},
        {"<PixelWidth>0.009</PixelWidth>", 0.009, false},
        {"<PixelWidth>1</PixelWidth>", 1.0, false},
        {"<Longitude>0</Longitude><Latitude>0</Latitude>", 0.0, false},
        {"<Longitude>-30.25</Longitude>", 0.0, true},
    };
    for (const auto& k : cases) {
        Conf c(Root("<basicSettings>" + k.body + "</basicSettings>"));
        TPorogs p = c.Load(false);
        EXPECT_DOUBLE_EQ(p.BasicSettings.PixelWidth, k.width) << k.body;
        EXPECT_EQ(p.BasicSettings.SiteKnown, k.site) << k.body;
    }
}

// The record is dirtied first, with an old TLE and HotPixels at 42, so the test passes only if
// loading resets the sections. On a new record, a reader that touched nothing would pass too.
TEST(UserConf, RootOnlyLeavesEverySectionAtItsDefaults) {
    Conf c(Root(""));
    TPorogs p;
    p.InterFrameSatellites.TLEs.push_back({"old", "1", "2"});
    p.Fitt.HotPixels = 42;
    TFuncRes r = LoadUserConfXML(c.path, p, true);
    EXPECT_EQ(r.code, 0);
    // An untouched record serves as the yardstick, so a changed default needs no edit in the
    // comparisons below.
    const TPorogs d;
    EXPECT_EQ(p.Service, svUnknown);
    EXPECT_TRUE(p.InterFrameSatellites.TLEs.empty());
    EXPECT_EQ(p.Fitt, d.Fitt);
    EXPECT_EQ(p.BasicSettings, d.BasicSettings);
    EXPECT_EQ(p.MasterFrame, d.MasterFrame);
    EXPECT_EQ(p.Astro, d.Astro);
    EXPECT_EQ(p.InterFrameIC, d.InterFrameIC);
    EXPECT_EQ(p.Stacking, d.Stacking);
    EXPECT_EQ(p.MPC, d.MPC);
    EXPECT_EQ(p.Curves, d.Curves);
    EXPECT_EQ(p.QVTDIntraframeThresh, d.QVTDIntraframeThresh);
    EXPECT_EQ(p.HeaderKeys, d.HeaderKeys);
    // Absent enumeration keys convert the empty text.
    EXPECT_EQ(p.VO.TypeSpeedLimit, slUndefined);
    EXPECT_EQ(p.Ulmast.WaitLastFrame, nfUndefined);
    // The four filters exist without any HeaderSettings. Spellings runs parallel to Filters by
    // index, hence four empty lists rather than an empty vector.
    EXPECT_EQ(p.FiltersID.Filters, (Strings{"R", "V", "B", "I"}));
    EXPECT_EQ(p.FiltersID.Spellings, std::vector<Strings>(4));
}

TEST(UserConf, IntraFrameSection) {
    Conf c(kFull);
    TPorogs p = c.Load(false);
    const TFitt& f = p.Fitt;
    EXPECT_EQ(f.FittingType, mfStroke);
    EXPECT_DOUBLE_EQ(f.HotPixels, 9);  // the second section overrides
    // Set only in the first section. The second one overrides HotPixels but leaves this alone, so
    // the two sections merge key by key.
    EXPECT_DOUBLE_EQ(f.NegativePixels, -3);
    EXPECT_TRUE(f.IsDetect);
    EXPECT_EQ(f.DetectionAtEqualityPixels, 4);
    EXPECT_DOUBLE_EQ(f.snrPeakStrokeStar, 3.5);
    // ImageDetection gives 3 and DifferenceFrame's snrPeak gives 4 for the same field.
    // CorrelationResponse below is overridden the same way, 2.8 by 3.3.
    EXPECT_DOUBLE_EQ(f.snrPeakPointObject, 4);  // difference frame wins
    EXPECT_DOUBLE_EQ(f.CorrelationResponse, 3.3);
    EXPECT_DOUBLE_EQ(f.combineRadius, 2.5);
    EXPECT_DOUBLE_EQ(f.threshRMSContour, 1.2);
    EXPECT_DOUBLE_EQ(f.threshRMSContourPlato, 1.4);
    // The text (10;10-100;100) yields its four numbers in the order written.
    const std::vector<TStrobe> one = {{10, 10, 100, 100}};
    EXPECT_EQ(f.DoNotSelectStarsOnFrame, one);
    EXPECT_EQ(f.AreaWithBadImages, one);  // absent: repeats the text before it
    // No key in the file: the default.
    EXPECT_DOUBLE_EQ(f.SNRPeakPreDetection, 7.0);

    const TQVTDIntraframeThresh& t = p.QVTDIntraframeThresh;
    EXPECT_EQ(t.filter, ftGauss);
    EXPECT_EQ(t.numberMedianFrames, 7);
    EXPECT_DOUBLE_EQ(t.sigmaFit, 1.5);
    EXPECT_DOUBLE_EQ(t.nSigmaNegative, 5.0);

    const TMasterFrame& m = p.MasterFrame;  // from the first section only
    // The second section's 99 is ignored, unlike its HotPixels above.
    EXPECT_EQ(m.MedianWindow, 9);
    EXPECT_EQ(m.BinningCoefficient, 2);
    EXPECT_EQ(m.ProcessingRawFolder, "raw");
    EXPECT_FALSE(m.UseFHF);
    EXPECT_TRUE(m.ProcessingRawDark.empty());  // switched off
    // The file has four path elements. The empty one is skipped and the rest keep their order.
    EXPECT_EQ(m.ProcessingRawFlat, (Strings{"f1.fits", "f2.fits", "f3.fits"}));
}

// The text last read is carried from one ImageDetection element to the next. In the second case
// the first element leaves (1;1-2;2) behind, and the second element, having no area keys, fills
// both lists from it; its missing FittingType also turns Diurnal back into mfAuto. An area with
// three numbers instead of four gives an empty list, and areas written back to back give one entry
// apiece.
TEST(UserConf, ImageDetectionWorkingTextAndFilter) {
    struct {
        const char* what;
        std::string section;
        TModeFitting mode;
        std::vector<TStrobe> notSelect, bad;
        int32_t filter;
    } cases[] = {
        {"malformed area",
         "<ImageDetection><DoNotSelectStarsOnFrame>(10;10-100)</DoNotSelectStarsOnFrame>"
         "<AreaWithBadImages>(1;2-3;4)(5;6-7;8)</AreaWithBadImages></ImageDetection>",
         mfAuto, {}, {{1, 2, 3, 4}, {5, 6, 7, 8}}, 1},  // no difference frame: filter kept
        {"second element without mode parses the areas text",
         "<ImageDetection><FittingType>Diurnal</FittingType>"
         "<AreaWithBadImages>(1;1-2;2)</AreaWithBadImages></ImageDetection>"
         "<ImageDetection><snrPeakStrokeStar>5</snrPeakStrokeStar></ImageDetection>"
         "<DifferenceFrame><filter>CorrCircle</filter></DifferenceFrame><DifferenceFrame/>",
         mfAuto, {{1, 1, 2, 2}}, {{1, 1, 2, 2}}, 0},
        {"absent filter gives the undetermined one",
         "<ImageDetection><FittingType>DiffFrame</FittingType></ImageDetection>"
         "<DifferenceFrame><sigmaFit>2</sigmaFit></DifferenceFrame>",
         mfDiffFrame, {}, {}, 2},
    };
    for (const auto& k : cases) {
        Conf c(Root("<intraframeProcessing>" + k.section + "</intraframeProcessing>"));
        TPorogs p;
        // A starting value that tells the outcomes apart: 1 afterwards means the filter was not
        // touched, 2 that a DifferenceFrame had settings but no filter. The empty DifferenceFrame
        // in the second case does not produce that 2, so the earlier element's filter stands.
        p.QVTDIntraframeThresh.filter = 1;
        ASSERT_EQ(LoadUserConfXML(c.path, p, false).code, 0);
        EXPECT_EQ(p.Fitt.FittingType, k.mode) << k.what;
        EXPECT_EQ(p.Fitt.DoNotSelectStarsOnFrame, k.notSelect) << k.what;
        EXPECT_EQ(p.Fitt.AreaWithBadImages, k.bad) << k.what;
        EXPECT_EQ(p.QVTDIntraframeThresh.filter, k.filter) << k.what;
    }
    // Names are matched with their case: the fixture's Gauss is recognised, gauss is not.
    EXPECT_EQ(StrToFilterType("gauss"), ftOther);
}

// The paths are in the file in both rounds, so only the switch decides whether the lists are
// filled.
TEST(UserConf, MasterFrameListsFollowTheirSwitch) {
    for (bool on : {true, false}) {
        const std::string flag = on ? "true" : "false";
        Conf c(Root("<intraframeProcessing><brightnessFramesAlignment>"
                    "<UseMasterBias>" + flag + "</UseMasterBias><UseMasterDarkFlat>" + flag +
                    "</UseMasterDarkFlat>"
                    "<ProcessingRawBias><path>b1</path><path>b2</path></ProcessingRawBias>"
                    "<ProcessingRawDarkFlat><path>df</path></ProcessingRawDarkFlat>"
                    "</brightnessFramesAlignment></intraframeProcessing>"));
        TPorogs p = c.Load(false);
        // The parentheses around the braced lists are needed: the preprocessor would otherwise
        // split the macro's arguments at the comma between b1 and b2.
        EXPECT_EQ(p.MasterFrame.ProcessingRawBias, on ? (Strings{"b1", "b2"}) : Strings{});
        EXPECT_EQ(p.MasterFrame.ProcessingRawDarkFlat, on ? (Strings{"df"}) : Strings{});
    }
}

TEST(UserConf, IdentificationAndPlateConstants) {
    Conf full(kFull);
    TPorogs p = full.Load(false);
    EXPECT_EQ(p.Astro.INetAstrometric, iUCAC4);
    // Only the astrometric catalogue is named in the file, yet the photometric one comes out as
    // UCAC4 too.
    EXPECT_EQ(p.Astro.INetPhotometric, iUCAC4);
    EXPECT_EQ(p.Astro.AstrometryReductionDegree, 3);
    EXPECT_EQ(p.Astro.PlateConstantsCount, 10);
    EXPECT_DOUBLE_EQ(p.Astro.StarsRejectionThreshold, 0.8);
    EXPECT_EQ(p.Astro.FragmentsNumber, 6);
    EXPECT_DOUBLE_EQ(p.Astro.MaxPixelScale, 180.0);
    EXPECT_TRUE(p.Astro.use_astrometry_net);

    // Indexed by degree. Degrees 1, 3 and 5 give the number of terms of a full polynomial in two
    // variables, (n+1)(n+2)/2: 2*3/2 = 3, 4*5/2 = 10, 6*7/2 = 21. Zero and the even degrees give
    // 0. The loop's upper bound must match the array's last index.
    const int16_t want[] = {0, 3, 0, 10, 0, 21, 0};
    for (int degree = 0; degree <= 6; ++degree) {
        Conf c(Root("<Identification><astroPhotoMetry><AstrometryReductionDegree>" + std::to_string(degree) +
                    "</AstrometryReductionDegree></astroPhotoMetry></Identification>"));
        EXPECT_EQ(c.Load(false).Astro.PlateConstantsCount, want[degree]) << degree;
    }
}

TEST(UserConf, InterFrameSatelliteAndStackingSections) {
    Conf c(kFull);
    TPorogs p = c.Load(false);
    const TVO& v = p.VO;
    EXPECT_TRUE(v.use_find_orb);
    EXPECT_EQ(v.TypeSpeedLimit, slArcsecPerMin);
    EXPECT_DOUBLE_EQ(v.mpc_load_mag, 21.5);
    // This limit and the identification angle below have no key in the file and show their
    // defaults.
    EXPECT_DOUBLE_EQ(v.speedlimit, 200.0);
    EXPECT_DOUBLE_EQ(v.mpc_ident_angle, 15.0);
    EXPECT_EQ(v.MakeTracksOnFrames, "1,2,3");
    // One section, interframeasteroids, feeds two records: the track frames go to VO, the two
    // thresholds below to InterFrameIC. A missing frame list stays empty.
    EXPECT_EQ(p.InterFrameIC.MakeICFromFrames, "");
    EXPECT_DOUBLE_EQ(p.InterFrameIC.DmThreshold, 0.7);
    EXPECT_DOUBLE_EQ(p.InterFrameIC.RadiusOfFixidity, 3);

    const TInterFrameSatellites& s = p.InterFrameSatellites;
    EXPECT_TRUE(s.DoDetectionLEO);
    EXPECT_FALSE(s.DoDetectionGEO);
    EXPECT_DOUBLE_EQ(s.VelocityFast, 150);
    EXPECT_DOUBLE_EQ(s.identification_radius_geo, 8);
    EXPECT_DOUBLE_EQ(s.identification_radius_leo, 4.0);
    EXPECT_TRUE(s.TLEs.empty());  // not asked for

    const TStacking& st = p.Stacking;
    EXPECT_FALSE(st.run_stacking);
    // The file says 7.9: the fraction is cut off, not rounded.
    EXPECT_EQ(st.rangeX, 7);
    EXPECT_EQ(st.rangeY, 5);
    // The file's x is not a number and reads as 0, without failing the load.
    EXPECT_EQ(st.userSubseries, 0);
    EXPECT_DOUBLE_EQ(st.rms_xy, 0.9);
    EXPECT_DOUBLE_EQ(st.snr_peak, 3.0);

    struct {
        const char* text;
        TSpeedLimit want;
    } units[] = {{"VisibleMotion", slVisibleMotion}, {"ArcsecPerMin", slArcsecPerMin}, {"arcsecpermin", slUndefined}};
    for (const auto& u : units) {
        // The first literal is made a std::string so that + joins texts; two plain char pointers
        // cannot be added.
        Conf k(Root(std::string("<interframeasteroids><TypeSpeedLimit>") + u.text +
                    "</TypeSpeedLimit></interframeasteroids>"));
        EXPECT_EQ(k.Load(false).VO.TypeSpeedLimit, u.want) << u.text;
    }
}

TEST(UserConf, TleListOnlyWhenAskedAndOnlyFromElementSets) {
    Conf c(kFull);
    TPorogs p = c.Load(true);
    // The fixture has three TLE elements. The empty one is dropped, while SAT B, which has just a
    // Line0, is kept with blank lines.
    const std::vector<TTLEstr> want = {{"SAT A", "1 00001U", "2 00001"}, {"SAT B", "", ""}};
    EXPECT_EQ(p.InterFrameSatellites.TLEs, want);

    // The first TLE holds bare text instead of line elements. The list then stays empty, even
    // though the second TLE has a Line0.
    Conf textOnly(Root("<TLEs><TLE>SAT A</TLE><TLE><Line0>B</Line0></TLE></TLEs>"));
    EXPECT_TRUE(textOnly.Load(true).InterFrameSatellites.TLEs.empty());
}

TEST(UserConf, LightCurvesReportAndKeys) {
    Conf c(kFull);
    TPorogs p = c.Load(false);
    EXPECT_EQ(p.Curves.SetApertureSize, asByFWHM);
    EXPECT_DOUBLE_EQ(p.Curves.ApertureSize, 6);
    // Not in the file: the default stays beside the size of 6 that was read.
    EXPECT_DOUBLE_EQ(p.Curves.ApertureSizeByFWHM, 1.5);
    EXPECT_EQ(p.Curves.AAVSOCode, "ABC");

    EXPECT_EQ(p.MPC.Header.COD, "C32");
    EXPECT_EQ(p.MPC.Header.OBS, "A. Observer");
    EXPECT_FALSE(p.MPC.Header.IsMagnitudeValueToReport);
    EXPECT_EQ(p.MPC.NumberingTracksInZoneMask2, "Z*");
    EXPECT_EQ(p.MPC.Header.COM, "");
    EXPECT_EQ(p.MPC.Header.NET, "Gaia DR3");

    EXPECT_EQ(p.HeaderKeys.ExposureTime, (Strings{"EXPTIME", "EXPOSURE"}));
    EXPECT_EQ(p.HeaderKeys.YBIN, (Strings{"YBINNING"}));
    EXPECT_TRUE(p.HeaderKeys.Instrument.empty());
    EXPECT_EQ(p.FiltersID.Filters, (Strings{"R", "V", "B", "I"}));
    const std::vector<Strings> spell = {{"Red", "Rc"}, {}, {"Blue"}, {}};
    EXPECT_EQ(p.FiltersID.Spellings, spell);
}

// Loads into a record that a full load has already filled, to separate what is reset from what is
// kept.
TEST(UserConf, SecondLoadReplacesSectionsWhole) {
    Conf first(kFull);
    TPorogs p = first.Load(true);
    Conf second(Root("<intraframeProcessing><ImageDetection><FittingType>Diurnal</FittingType></ImageDetection>"
                     "</intraframeProcessing><HeaderSettings/>"));
    ASSERT_EQ(LoadUserConfXML(second.path, p, false).code, 0);
    EXPECT_EQ(p.Fitt.FittingType, mfDiurnal);
    EXPECT_TRUE(p.Fitt.DoNotSelectStarsOnFrame.empty());
    // Back to the default rather than the 9 of the first load: a section that appears with other
    // keys does not keep the old ones.
    EXPECT_DOUBLE_EQ(p.Fitt.HotPixels, 0);
    EXPECT_TRUE(p.HeaderKeys.ExposureTime.empty());
    EXPECT_EQ(p.BasicSettings.Observatory, "observatory");
    // The list is emptied even though this load did not ask for TLEs.
    EXPECT_TRUE(p.InterFrameSatellites.TLEs.empty());
    // An absent Version clears the field, whereas GetVersionConf keeps the caller's string in that
    // case.
    EXPECT_EQ(p.Version, "");
    // Filled in place: the first load's value stays where the second has no key.
    EXPECT_EQ(p.QVTDIntraframeThresh.numberMedianFrames, 7);
}

TEST(UserConf, MissingAndBrokenFilesLeaveTheRecordAlone) {
    TempDir dir;
    const std::string missing = dir.file("none.conf");
    const std::string broken = dir.file("broken.conf");
    WriteAll(broken, "<root><Version>1</root>");
    // Confirms that the text really is malformed, here a Version element left unclosed. A missing
    // xmllint would pass this line too, but FixtureIsWellFormedForAnIndependentParser fails then.
    ASSERT_NE(std::system(("xmllint --noout '" + broken + "' 2>/dev/null").c_str()), 0);

    TPorogs p;
    p.BasicSettings.Observatory = "kept";
    p.Version = "v";
    // A snapshot of the whole record, so that a change to any compared field by a failed load is
    // noticed, not just to the two set above.
    const TPorogs before = p;

    TFuncRes r = LoadUserConfXML(missing, p, true);
    EXPECT_EQ(r.code, 138);
    EXPECT_EQ(r.text, "Error loading configuration parameters, file missing: ");
    // The two failures are worded differently: a missing file has an equals sign before the path
    // and repeats the comment in items, while a broken one has a space and puts the bare path in
    // items.
    EXPECT_EQ(r.comment, "Load user conf.=" + missing);
    EXPECT_EQ(r.items, Strings{"Load user conf.=" + missing});
    EXPECT_EQ(p, before);

    r = LoadUserConfXML(broken, p, true);
    EXPECT_EQ(r.code, 139);
    EXPECT_EQ(r.text, "Error loading configuration file, file broken.");
    EXPECT_EQ(r.comment, "Load user conf. " + broken);
    EXPECT_EQ(r.items, Strings{broken});
    EXPECT_EQ(p, before);

    std::string version = "old";
    EXPECT_EQ(GetVersionConf(missing, version).code, 138);
    EXPECT_EQ(GetVersionConf(broken, version).comment, "Load user conf. " + broken);
    EXPECT_EQ(version, "old");
    // Reuses the same path: the malformed text is overwritten, so the file is readable from here
    // on.
    WriteAll(broken, Root("<Version> 4.0 </Version>"));
    EXPECT_EQ(GetVersionConf(broken, version).code, 0);
    EXPECT_EQ(version, " 4.0 ");
    WriteAll(broken, Root(""));
    EXPECT_EQ(GetVersionConf(broken, version).code, 0);
    // A file without a Version element is no error: the code is 0 and the string keeps its
    // previous value.
    EXPECT_EQ(version, " 4.0 ");
}

// The name attribute selects the list, and its case counts: exposuretime and the key without a
// name are passed over, as is the empty string element.
TEST(HeaderKeys, KeyElementsAppendByName) {
    TempDir dir;
    const std::string path = dir.file("keys.xml");
    WriteAll(path, Root("<key name=\"ExposureTime\"><string>EXPTIME</string><string></string></key>"
                        "<key name=\"exposuretime\"><string>LOWER</string></key>"
                        "<key><string>NONAME</string></key>"
                        "<key name=\"Instrument\"><string>INSTRUME</string></key>"
                        "<key name=\"ExposureTime\"><string>EXPOSURE</string></key>"));
    TvastrelXmlDocument doc(path);
    ASSERT_TRUE(doc.LoadFile());
    THeaderKeys k;
    // An entry from before the call shows that the reader appends rather than replaces.
    k.ExposureTime = {"FIRST"};
    HeaderKeyXML(doc.RootElement(), k);
    EXPECT_EQ(k.ExposureTime, (Strings{"FIRST", "EXPTIME", "EXPOSURE"}));
    EXPECT_EQ(k.Instrument, (Strings{"INSTRUME"}));
    // With just the two checked lists copied in, comparing whole records shows that LOWER and
    // NONAME did not end up in some other list.
    THeaderKeys expected;
    expected.ExposureTime = k.ExposureTime;
    expected.Instrument = k.Instrument;
    EXPECT_EQ(k, expected);
}

TEST(HeaderKeys, FileOfItemElementsAppendsOnEveryCall) {
    TempDir dir;
    const std::string path = dir.file("header.xml");
    WriteAll(path, Root("<Observer><string>OBSERVER</string></Observer><YBIN><string>YBINNING</string></YBIN>"
                        "<Observer><string>AUTHOR</string></Observer><Other><string>X</string></Other>"));
    THeaderKeys k;
    ASSERT_EQ(lHeaderKeyXML(path, k).code, 0);
    // The second call adds everything again, duplicates included, so two entries become four. A
    // caller who wants just the file's keys must pass an empty record.
    ASSERT_EQ(lHeaderKeyXML(path, k).code, 0);
    EXPECT_EQ(k.Observer, (Strings{"OBSERVER", "AUTHOR", "OBSERVER", "AUTHOR"}));
    EXPECT_EQ(k.YBIN, (Strings{"YBINNING", "YBINNING"}));
}

TEST(FilterKeys, ChildrenAreFiltersWithTheirHeaderSpellings) {
    TempDir dir;
    const std::string path = dir.file("filters.xml");
    WriteAll(path, Root("<R><header>Red</header></R><V><header>Vis</header><string>no</string></V>"
                        "<R><header>Rc</header><header></header></R>"));
    TFiltersID f;
    ASSERT_EQ(lFiltrKeyXML(path, f).code, 0);
    EXPECT_EQ(f.Filters, (Strings{"R", "V", "R"}));
    // Spellings are gathered by filter name, while Filters keeps one entry per element. R occurs
    // twice, so both of its positions hold the combined Red and Rc. The spellings come from header
    // elements here; the string element under V and the empty header add nothing.
    const std::vector<Strings> spell = {{"Red", "Rc"}, {"Vis"}, {"Red", "Rc"}};
    EXPECT_EQ(f.Spellings, spell);
}

TEST(KeyFiles, MissingAndBrokenFilesReport) {
    TempDir dir;
    const std::string missing = dir.file("none.xml");
    const std::string broken = dir.file("broken.xml");
    WriteAll(broken, "<root><R></root>");
    // Gives both readers one signature. The lambdas capture nothing, so they convert to plain
    // function pointers; their records are dropped because only the returned result is checked.
    struct {
        const char* reader;
        TFuncRes (*call)(const std::string&);
    } readers[] = {
        {"lHeaderKeyXML", [](const std::string& p) { THeaderKeys k; return lHeaderKeyXML(p, k); }},
        {"lFiltrKeyXML", [](const std::string& p) { TFiltersID f; return lFiltrKeyXML(p, f); }},
    };
    for (const auto& r : readers) {
        TFuncRes res = r.call(missing);
        EXPECT_EQ(res.code, 138) << r.reader;
        EXPECT_EQ(res.comment, std::string(r.reader) + "=" + missing);
        EXPECT_EQ(res.items, Strings{res.comment});
        res = r.call(broken);
        EXPECT_EQ(res.code, 139) << r.reader;
        // Just the path, without the reader's name that the missing-file comment starts with.
        EXPECT_EQ(res.comment, broken);
        EXPECT_EQ(res.items, Strings{broken});
    }
}
