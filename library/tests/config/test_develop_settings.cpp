/*
 * Checks the readers of the develop and ulmast settings files. A test writes a small XML file into
 * a temporary folder, runs one reader over it and looks at the outputs the caller passed in or got
 * back. Expected structs start from their defaults and change just the fields the file names, so
 * comparing whole structs shows a missed key as well as a stray write. The readers differ in how
 * they treat a missing or broken file and repeated blocks, and the tests pin those differences one
 * reader at a time.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConfigTestHelpers.h"
#include "TempDir.h"
#include "vastrel/config/DevelopSettings.h"
#include "vastrel/core/FuncRes.h"

using namespace vastrelUtils;
using configtest::writeXml;
using orvextest::TempDir;
using orvextest::WriteAll;

namespace {

// Leaves both ModelingMode and develop unclosed, so parsing fails after a value has already
// appeared. The name is fixed: calls for the same folder give the same path.
std::string brokenFile(const TempDir& dir) { return writeXml(dir, "broken.xml", "<develop><ModelingMode>true"); }

// Keeps the three outputs of lDevelopFitting together. read() expects a true result, so it suits
// missing files, which count as success, but not broken ones, which throw. dontCreateTmp starts as
// true so that a false afterwards can only come from the file.
struct Fitting {
    TFitt fitt;
    TDevFitting dev;
    bool dontCreateTmp = true;
    void read(const std::string& path) { EXPECT_TRUE(lDevelopFitting(path, fitt, dev, dontCreateTmp)); }
};

}  // namespace

// One file fills two structs: general fitting values go to TFitt, the rest to TDevFitting, and
// DontCreateTmp goes to the separate flag. Nested blocks such as ALMEPS, DetectTypeFrame and
// Stroke/centerSuperObj end up as flat fields of TDevFitting.
TEST(DevelopFitting, WritesEveryKeyOverTheSettings) {
    TempDir dir;
    const std::string path = writeXml(dir, "develop-fitting.xml",
                                      "<develop>\n"
                                      "<kBrightForPlato>0.55</kBrightForPlato><ModelingMode>true</ModelingMode>\n"
                                      "<StrobeSizeCoefficient>2.5</StrobeSizeCoefficient>"
                                      "<MinStrobeSize>41</MinStrobeSize>\n"
                                      "<BackgroundRejectionLevel>2.75</BackgroundRejectionLevel>"
                                      "<A3StrobeSize>7</A3StrobeSize>\n"
                                      "<BrightnessDifference>4.5</BrightnessDifference>"
                                      "<PadCalculation>NoSubtraction</PadCalculation>\n"
                                      "<DontCreateTmp>false</DontCreateTmp>"
                                      "<always_use_automatic_frame_type>true</always_use_automatic_frame_type>\n"
                                      "<segment_corrframe>512</segment_corrframe><ModelType>SubPixel</ModelType>\n"
                                      "<SNRPeakPreDetection>6.5</SNRPeakPreDetection>"
                                      "<FrameSegmentationDW>4000</FrameSegmentationDW>\n"
                                      "<FrameSegmentationDH>3000</FrameSegmentationDH>"
                                      "<FrameSegmentationCover>60</FrameSegmentationCover><BorderXY>9</BorderXY>\n"
                                      "<useAALM>false</useAALM>\n"
                                      "<ALMEPS><ALM_epsf>0.002</ALM_epsf><ALM_epsg>1e-6</ALM_epsg>"
                                      "<ALM_epsx>0.01</ALM_epsx><ALM_iter>45</ALM_iter><ALM_scaleA>50</ALM_scaleA>"
                                      "<ALM_scaleXY>2</ALM_scaleXY><ALM_scaleS>3</ALM_scaleS></ALMEPS>\n"
                                      "<AnomalPixexl><numIterAP>2</numIterAP><percentAP>15</percentAP>"
                                      "<minCountPixAP>12</minCountPixAP><nSkoAP>8.5</nSkoAP></AnomalPixexl>\n"
                                      "<DetectTypeFrame><LevGetHightPix>4</LevGetHightPix>"
                                      "<LevSeparateNoiseSignalPix>3.5</LevSeparateNoiseSignalPix>"
                                      "<TrExenNotDurnal>0.6</TrExenNotDurnal></DetectTypeFrame>\n"
                                      "<Stroke><TriangleModelType>Numeric</TriangleModelType>"
                                      "<AnaliticTri><useAnaliticMatchedFilter>true</useAnaliticMatchedFilter>"
                                      "</AnaliticTri>"
                                      "<centerSuperObj><FTest>false</FTest><Section>true</Section>"
                                      "<CetnterOld>true</CetnterOld><Fitting>false</Fitting>"
                                      "<CenterHist>false</CenterHist><DeltaXSection>1.5</DeltaXSection>"
                                      "<K_SKO>2.5</K_SKO><K_Length>0.9</K_Length><FTestAlfa>0.05</FTestAlfa>"
                                      "<NumIter>5</NumIter><NumPixelsStrip>4</NumPixelsStrip></centerSuperObj>"
                                      "<useRadon>false</useRadon><alm_iter_long>35</alm_iter_long></Stroke>\n"
                                      "</develop>\n");
    Fitting f;
    f.fitt.HotPixels = 17;  // untouched by the file
    f.read(path);
    EXPECT_DOUBLE_EQ(f.fitt.kBrightForPlato, 0.55);
    // Two root keys land inside StatThresh under other names: BackgroundRejectionLevel 2.75
    // becomes sigma and BorderXY 9 becomes border. The file has no key for iterations, so that
    // member must keep its default.
    EXPECT_DOUBLE_EQ(f.fitt.StatThresh.sigma, 2.75);
    EXPECT_EQ(f.fitt.StatThresh.border, 9);
    EXPECT_EQ(f.fitt.StatThresh.iterations, TFitt{}.StatThresh.iterations);
    EXPECT_EQ(f.fitt.A3StrobeSize, 7);
    EXPECT_DOUBLE_EQ(f.fitt.BrightnessDifference, 4.5);
    EXPECT_DOUBLE_EQ(f.fitt.SNRPeakPreDetection, 6.5);
    EXPECT_DOUBLE_EQ(f.fitt.HotPixels, 17);
    EXPECT_FALSE(f.dontCreateTmp);

    // Starts from the defaults and repeats the file's values field by field. A key added to the
    // XML above needs its line here too, or the comparison at the end fails.
    TDevFitting e;
    e.ModelingMode = true;
    e.StrobeSizeCoefficient = 2.5;
    e.MinStrobeSize = 41;
    e.PadCalculation = ugNoSubtraction;
    e.always_use_automatic_frame_type = true;
    e.segment_corrframe = 512;
    e.ModelType = mdSubPixel;
    e.FrameSegmentationDW = 4000;
    e.FrameSegmentationDH = 3000;
    e.FrameSegmentationCover = 60;
    e.useAALM = false;
    e.ALM_epsf = 0.002;
    e.ALM_epsg = 1e-6;
    e.ALM_epsx = 0.01;
    e.ALM_iter = 45;
    e.ALM_scaleA = 50;
    e.ALM_scaleXY = 2;
    e.ALM_scaleS = 3;
    e.numIterAP = 2;
    e.percentAP = 15;
    e.minCountPixAP = 12;
    e.nSkoAP = 8.5;
    e.LevGetHightPix = 4;
    e.LevSeparateNoiseSignalPix = 3.5;
    e.TrExenNotDurnal = 0.6;
    e.TriangleModelType = tmNumeric;
    // The text "true" is stored as the number 1 here; a later test expects 0 when the element is
    // absent from its block.
    e.useAnaliticMatchedFilter = 1;
    e.FTest = false;
    e.Section = true;
    e.CetnterOld = true;
    e.Fitting = false;
    e.CenterHist = false;
    e.DeltaXSection = 1.5;
    e.K_SKO = 2.5;
    e.K_Length = 0.9;
    e.FTestAlfa = 0.05;
    e.NumIter = 5;
    e.NumPixelsStrip = 4;
    e.useRadon = false;
    e.alm_iter_long = 35;
    EXPECT_EQ(f.dev, e);
}

// A file that parses but holds no keys is not the same as no file. PadCalculation and ModelType
// are written even when their elements are absent and become undefined, while TriangleModelType
// stays at its default because there is no Stroke block to trigger it.
TEST(DevelopFitting, EmptyRootSetsOnlyTheTwoEnumerationsUndetermined) {
    TempDir dir;
    Fitting f;
    f.read(writeXml(dir, "d.xml", "<develop/>"));
    TDevFitting e;
    e.PadCalculation = ugUndefined;
    e.ModelType = mdUndefined;
    EXPECT_EQ(f.dev, e);
    EXPECT_EQ(f.fitt, TFitt{});
    EXPECT_TRUE(f.dontCreateTmp);
}

// Names are matched exactly, with regard to case and without trimming: "Average" gives ugAverage,
// but "average" and " Average" both give ugUndefined. An unknown name is no error, since read()
// still expects success.
TEST(DevelopFitting, EnumerationTexts) {
    struct Case {
        std::string pad;
        TTypeCalcUnderGroundBlob expected;
    } cases[] = {{"ABC", ugABC},         {"C", ugC},           {"ABCIteration", ugABCIteration},
                 {"Average", ugAverage}, {"CIteration", ugCIteration}, {"NoSubtraction", ugNoSubtraction},
                 {"average", ugUndefined}, {" Average", ugUndefined}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pad);
        Fitting f;
        f.read(writeXml(dir, "d.xml", "<d><PadCalculation>" + c.pad + "</PadCalculation>"
                                      "<ModelType>PixelNumeric</ModelType></d>"));
        EXPECT_EQ(f.dev.PadCalculation, c.expected);
        // ModelType follows PadCalculation in the same file, so this also shows that an unknown
        // pad name does not stop the reading of the other enumeration.
        EXPECT_EQ(f.dev.ModelType, mdPixelNumeric);
    }
}

// Repeated blocks are applied one after another to the same struct, so a later one overwrites what
// it names. What happens to a key the later block lacks depends on the key:
// useAnaliticMatchedFilter falls back to 0, whereas TriangleModelType and the AnomalPixexl values
// stay as they were.
TEST(DevelopFitting, RepeatedBlocksAreReadInTurn) {
    TempDir dir;
    Fitting f;
    // Starts at 1 so that the 0 expected below must have been written by the reader. The first
    // AnaliticTri sets 1 again and the empty second one turns it to 0.
    f.dev.useAnaliticMatchedFilter = 1;
    f.read(writeXml(dir, "d.xml",
                    "<d><Stroke><TriangleModelType>StrokeAnalitic</TriangleModelType>"
                    "<AnaliticTri><useAnaliticMatchedFilter>true</useAnaliticMatchedFilter></AnaliticTri>"
                    "<AnaliticTri/></Stroke>"
                    "<Stroke><alm_iter_long>9</alm_iter_long></Stroke>"
                    "<AnomalPixexl><percentAP>33</percentAP></AnomalPixexl>"
                    "<ALMEPS><ALM_iter>5</ALM_iter></ALMEPS><ALMEPS><ALM_iter>6</ALM_iter></ALMEPS></d>"));
    EXPECT_EQ(f.dev.useAnaliticMatchedFilter, 0);  // the last AnaliticTri decides
    EXPECT_EQ(f.dev.TriangleModelType, tmStrokeAnalitic);  // kept from the first Stroke
    EXPECT_EQ(f.dev.alm_iter_long, 9);
    // Both ALMEPS blocks are read: 5 is stored first and then replaced by 6.
    EXPECT_EQ(f.dev.ALM_iter, 6);
    const TDevFitting d;
    // The AnomalPixexl block names percentAP alone, so that field becomes 33 and its three
    // neighbours must still equal the defaults.
    EXPECT_EQ(f.dev.percentAP, 33);
    EXPECT_EQ(f.dev.numIterAP, d.numIterAP);
    EXPECT_EQ(f.dev.minCountPixAP, d.minCountPixAP);
    EXPECT_EQ(f.dev.nSkoAP, d.nSkoAP);

    // A Stroke without the type, first of its kind, leaves it undetermined.
    Fitting g;
    g.read(writeXml(dir, "e.xml", "<d><Stroke/></d>"));
    EXPECT_EQ(g.dev.TriangleModelType, tmUndefined);
}

// useAALM is a child of the root, yet it takes effect only if an ALMEPS block exists as well, even
// an empty one. Placed inside ALMEPS it is ignored. The default is true, so of the three files
// just the second one, with the root key and the block, ends with false.
TEST(DevelopFitting, UseAALMAtTheRootCountsOnlyWithAnAlmepsBlock) {
    TempDir dir;
    Fitting without;
    without.read(writeXml(dir, "a.xml", "<d><useAALM>false</useAALM></d>"));
    EXPECT_TRUE(without.dev.useAALM);
    Fitting with;
    with.read(writeXml(dir, "b.xml", "<d><useAALM>false</useAALM><ALMEPS/></d>"));
    EXPECT_FALSE(with.dev.useAALM);
    Fitting inside;
    inside.read(writeXml(dir, "c.xml", "<d><ALMEPS><useAALM>false</useAALM></ALMEPS></d>"));
    EXPECT_TRUE(inside.dev.useAALM);
}

TEST(DevelopFitting, MissingFileIsIgnoredButBrokenFileThrows) {
    TempDir dir;
    Fitting f;
    // Nothing was written under this name. The reader reports success and leaves all three outputs
    // alone, so PadCalculation and ModelType keep their defaults here, unlike with an empty root.
    f.read(dir.file("develop-fitting.xml"));
    EXPECT_EQ(f.dev, TDevFitting{});
    EXPECT_EQ(f.fitt, TFitt{});
    EXPECT_TRUE(f.dontCreateTmp);

    const std::string broken = brokenFile(dir);
    try {
        // Called directly because no result is expected: a file that exists but does not parse
        // must end in the exception.
        lDevelopFitting(broken, f.fitt, f.dev, f.dontCreateTmp);
        // Without this line a reader that returned normally would skip the handler and the test
        // would pass unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 5);
        EXPECT_STREQ(e.what(), "Failed to read parameter");
        // The comment of the exception carries the path, which tells the user which of the
        // settings files could not be read.
        EXPECT_EQ(e.getComment(), broken);
    }
    // The exception leaves the struct as it was, so a caller that catches it still holds usable
    // defaults.
    EXPECT_EQ(f.dev, TDevFitting{});
}

// This reader returns its settings by value and treats a missing and a broken file alike: no
// exception, the defaults, and a flag that keeps the caller's value.
TEST(DevelopAstro, DefaultsForMissingOrBrokenFile) {
    TempDir dir;
    for (const std::string& p : {dir.file("none.xml"), brokenFile(dir)}) {
        bool flag = false;
        const TDevAstro a = lDevelopAstro(p, flag);
        EXPECT_FALSE(flag);
        EXPECT_EQ(a, TDevAstro{});
        // The comparison with TDevAstro{} would still hold if a default were changed in the struct
        // itself. These literal values pin the defaults, so changing one on purpose means changing
        // it here too.
        EXPECT_EQ(a.astroIterations, 3);
        EXPECT_EQ(a.maxAstroStars, 5000000);
        EXPECT_DOUBLE_EQ(a.smallFOV, 40.0);
        EXPECT_EQ(a.timeWaitExternalAstro, 300);
        EXPECT_TRUE(a.use_zolvix);
        EXPECT_FALSE(a.use_ASTAP);
    }
}

TEST(DevelopAstro, ReadsTheKeysOfTheRoot) {
    TempDir dir;
    const std::string path = writeXml(
        dir, "develop-astro.xml",
        "<d><DontCreateTmp>true</DontCreateTmp><astroIterations>4</astroIterations>"
        "<min_radius_ident_firstiter_pix>6</min_radius_ident_firstiter_pix>"
        "<min_radius_ident_seconditer_pix>2.5</min_radius_ident_seconditer_pix>"
        "<NBlob_secident>300</NBlob_secident><KStar_secident>1.25</KStar_secident>"
        "<K_FirstNumAstro>0.5</K_FirstNumAstro><TrResBlesk>0.3</TrResBlesk><few_measurements>8</few_measurements>"
        "<dist12_measur>11</dist12_measur><AutoSetAstroPolinom>false</AutoSetAstroPolinom>"
        "<PersentMxy>0.2</PersentMxy><NumBlUsed>150</NumBlUsed><Accuracy_NScale>3</Accuracy_NScale>"
        "<SnailSteps>12</SnailSteps><minpair5>60</minpair5><minpair3>30</minpair3>"
        "<timeWaitExternalAstro>120</timeWaitExternalAstro><timeWaitHorizon>15</timeWaitHorizon>"
        "<useselectRS_near_vastrel>true</useselectRS_near_vastrel><use_new_rademoov>true</use_new_rademoov>"
        "<TrMinNumPairFragment>8</TrMinNumPairFragment><use_triangle_iteration>false</use_triangle_iteration>"
        "<use_zolvix>false</use_zolvix><GAIA2ASGAIA3>true</GAIA2ASGAIA3><useDBCatalog>false</useDBCatalog>"
        "<smallFOV>30</smallFOV><enlargeFOV>2</enlargeFOV><maxAstroStars>100000</maxAstroStars>"
        "<saveAccuracy>true</saveAccuracy><use_ASTAP>true</use_ASTAP></d>");
    // Starts opposite to the value in the file, so the true expected below proves that
    // DontCreateTmp was read.
    bool flag = false;
    const TDevAstro a = lDevelopAstro(path, flag);
    EXPECT_TRUE(flag);
    TDevAstro e;
    e.astroIterations = 4;
    e.min_radius_ident_firstiter_pix = 6;
    e.min_radius_ident_seconditer_pix = 2.5;
    e.NBlob_secident = 300;
    e.KStar_secident = 1.25;
    e.K_FirstNumAstro = 0.5;
    e.TrResBlesk = 0.3;
    e.few_measurements = 8;
    e.dist12_measur = 11;
    e.AutoSetAstroPolinom = false;
    e.PersentMxy = 0.2;
    e.NumBlUsed = 150;
    e.Accuracy_NScale = 3;
    e.SnailSteps = 12;
    e.minpair5 = 60;
    e.minpair3 = 30;
    e.timeWaitExternalAstro = 120;
    e.timeWaitHorizon = 15;
    e.useselectRS_near_vastrel = true;
    e.use_new_rademoov = true;
    e.TrMinNumPairFragment = 8;
    e.use_triangle_iteration = false;
    e.use_zolvix = false;
    e.GAIA2ASGAIA3 = true;
    e.useDBCatalog = false;
    e.smallFOV = 30;
    e.enlargeFOV = 2;
    e.maxAstroStars = 100000;
    e.saveAccuracy = true;
    e.use_ASTAP = true;  // without pathASTAPcat the path stays empty
    EXPECT_EQ(a, e);
}

// Settings count only inside CommonSettings; the nameWL "outside" placed directly under the root
// must not show up. Several CommonSettings blocks are applied in order: single values are
// replaced, while the deletelevelWL lists are appended to each other.
TEST(DevelopLocalPhoto, ReadsOnlyCommonSettingsAndCollectsLevels) {
    TempDir dir;
    const std::string path = writeXml(
        dir, "develop-photo.xml",
        "<d><nameWL>outside</nameWL><DontCreateTmp>false</DontCreateTmp>"
        "<CommonSettings><DontCreateTmp>false</DontCreateTmp><useSyntFrame>true</useSyntFrame><useWL>true</useWL>"
        "<nameWL>wl</nameWL><levelWL>6</levelWL><deletelevelWL>2;4</deletelevelWL><useRawFrame>true</useRawFrame>"
        "<usePemrWeight>true</usePemrWeight><dUT1>0.1</dUT1><useFracPix>false</useFracPix>"
        "<levelBracAnomalInWin>4</levelBracAnomalInWin><RejectPixelsBySNR>false</RejectPixelsBySNR>"
        "<RejectPixelsBySMR>false</RejectPixelsBySMR>"
        "<RejectPixelsByModelDeviation>false</RejectPixelsByModelDeviation>"
        "<SNRForPixelsRejection>2</SNRForPixelsRejection><SMRForPixelsRejection>3</SMRForPixelsRejection>"
        "<ModelDeviationForPixelsRejection>9</ModelDeviationForPixelsRejection><minNoisePix>40</minNoisePix>"
        "<numSubPixSquare>8</numSubPixSquare><numSubPixSuper>7</numSubPixSuper><nMatrSuper>3</nMatrSuper>"
        "<addInner>12</addInner><addOuter>18</addOuter><thresMinDistCheckStar>4</thresMinDistCheckStar>"
        "<thresRSearchVSXBlob>9</thresRSearchVSXBlob></CommonSettings>"
        "<CommonSettings><deletelevelWL>6</deletelevelWL><addOuter>25</addOuter></CommonSettings>"
        "<CommonSettings><deletelevelWL>;x;-3</deletelevelWL></CommonSettings></d>");
    bool flag = true;
    const TDevPhoto p = lDevelopLocalPhoto(path, flag);
    EXPECT_FALSE(flag);
    TDevPhoto e;
    e.useSyntFrame = true;
    e.useWL = true;
    e.nameWL = "wl";
    e.levelWL = 6;
    // The three lists join up: "2;4" gives 2 and 4, "6" gives 6, and ";x;-3" gives 0 for the empty
    // piece, 0 for the piece that is no number, and -3. Pieces that cannot be read are therefore
    // kept as zeros and not dropped.
    e.deletelevelWL = {2, 4, 6, 0, 0, -3};
    e.useRawFrame = true;
    e.usePemrWeight = true;
    e.dUT1 = 0.1;
    e.useFracPix = false;
    e.levelBracAnomalInWin = 4;
    e.RejectPixelsBySNR = false;
    e.RejectPixelsBySMR = false;
    e.RejectPixelsByModelDeviation = false;
    e.SNRForPixelsRejection = 2;
    e.SMRForPixelsRejection = 3;
    e.ModelDeviationForPixelsRejection = 9;
    e.minNoisePix = 40;
    e.numSubPixSquare = 8;
    e.numSubPixSuper = 7;
    e.nMatrSuper = 3;
    e.addInner = 12;
    // The second block replaces the first block's 18. It does not mention addInner, which stays at
    // 12, so a later block does not reset the keys it lacks.
    e.addOuter = 25;
    e.thresMinDistCheckStar = 4;
    e.thresRSearchVSXBlob = 9;
    EXPECT_EQ(p, e);

    // Shared by the two calls below. Neither a file without CommonSettings nor a missing file may
    // change it, and both calls must return plain defaults.
    bool kept = true;
    EXPECT_EQ(lDevelopLocalPhoto(writeXml(dir, "root.xml", "<d><nameWL>x</nameWL><dUT1>1</dUT1></d>"), kept),
              TDevPhoto{});
    EXPECT_EQ(lDevelopLocalPhoto(dir.file("none.xml"), kept), TDevPhoto{});
    EXPECT_TRUE(kept);
}

// The reader hands everything back through separate output arguments. Where Storage is repeated,
// the last one decides both the Local flag and the path.
TEST(DevelopOnline, ClonReadsEveryOutputAndTheLastStorage) {
    TempDir dir;
    const std::string path = writeXml(
        dir, "develop-clon.xml",
        "<d><DontCreateTmp>false</DontCreateTmp><keep_tle_days>3</keep_tle_days>"
        "<MaxTimeWaitInter>600</MaxTimeWaitInter><MinTimeWaitInter>60</MinTimeWaitInter>"
        "<TimeWaitCosm>10</TimeWaitCosm><TimeWaitPO>11</TimeWaitPO><TimeWaitVO1>12</TimeWaitVO1>"
        "<TimeWaitVO2>13</TimeWaitVO2><TimeWaitStack>14</TimeWaitStack><TimeWaitPhoto>15</TimeWaitPhoto>"
        "<TimeWaitSpaceTrack>16</TimeWaitSpaceTrack><TimeWaitVSX>17</TimeWaitVSX>"
        "<AttemptsUpDownloadS3>4</AttemptsUpDownloadS3><SaveFrameLog>true</SaveFrameLog><iTest>true</iTest>"
        "<EveryNewFrames>5</EveryNewFrames><NumInterFrames>6</NumInterFrames><SaveSegments>true</SaveSegments>"
        "<PathOutDir2>/out2</PathOutDir2>"
        "<Storage><Local>false</Local><Path>/s3</Path></Storage>"
        "<Storage><Local>true</Local><Path>/local</Path></Storage></d>");
    // Each flag starts opposite to the value in the file, so an output that was never written
    // would be noticed.
    bool dct = true, saveSeg = false, saveLog = false, local = false, iTest = false;
    int32_t v[14] = {};
    std::string storage, out2;
    // The fourteen numbers are told apart by position alone, and exchanging two of them would
    // still compile. Their values in the file all differ, so the comparison below reveals a swap:
    // v[0] must be 3 from keep_tle_days, v[1] 600 from MaxTimeWaitInter and v[13] 6 from
    // NumInterFrames.
    lDevelopClon(path, dct, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13],
                 saveSeg, saveLog, local, iTest, storage, out2);
    EXPECT_FALSE(dct);
    const std::vector<int32_t> got(v, v + 14);
    EXPECT_EQ(got, (std::vector<int32_t>{3, 600, 60, 10, 11, 12, 13, 14, 15, 16, 17, 4, 5, 6}));
    EXPECT_TRUE(saveSeg);
    EXPECT_TRUE(saveLog);
    EXPECT_TRUE(local);
    EXPECT_TRUE(iTest);
    EXPECT_EQ(storage, "/local");
    EXPECT_EQ(out2, "/out2");

    // Marker values that no file here contains. A broken file raises no exception in this reader,
    // so unchanged markers are the sign that it left the outputs alone.
    v[0] = -7;
    storage = "kept";
    lDevelopClon(brokenFile(dir), dct, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11],
                 v[12], v[13], saveSeg, saveLog, local, iTest, storage, out2);
    EXPECT_EQ(v[0], -7);
    EXPECT_EQ(storage, "kept");
}

// Two groups of keys fill one TDevVO: some are read at the root, the others inside sat blocks. The
// first file uses the root group and the second the sat group, each into a fresh struct, so a key
// taken from the wrong level would break one of the comparisons.
TEST(DevelopOnline, InterFrameSettingsAtTheRootAndInSat) {
    TempDir dir;
    const std::string rootOnly = writeXml(
        dir, "a.xml",
        "<d><DontCreateTmp>false</DontCreateTmp><MinAllowMaxVHok>25</MinAllowMaxVHok>"
        "<Threshold_Matching_DelNear>1.5</Threshold_Matching_DelNear>"
        "<Threshold_Disp_DelNear>2.5</Threshold_Disp_DelNear><use_two_frames_for_mpc>false</use_two_frames_for_mpc>"
        "<timewait_ravik_perframe_second>45</timewait_ravik_perframe_second>"
        "<corr_response_checkframes>7</corr_response_checkframes>"
        "<corr_response_threshold>0.5</corr_response_threshold><brac_all_ic>true</brac_all_ic>"
        "<TrMinRES>99</TrMinRES></d>");
    TDevVO dev;
    bool dct = true;
    ASSERT_TRUE(ldevelop_interaip(rootOnly, dev, dct));
    EXPECT_FALSE(dct);
    TDevVO e;
    e.MinAllowMaxVHok = 25;
    e.Threshold_Matching_DelNear = 1.5;
    e.Threshold_Disp_DelNear = 2.5;
    e.use_two_frames_for_mpc = false;
    e.timewait_ravik_perframe_second = 45;
    e.corr_response_checkframes = 7;
    e.corr_response_threshold = 0.5;
    e.brac_all_ic = true;
    EXPECT_EQ(dev, e);  // TrMinRES outside sat is not read

    const std::string withSat = writeXml(
        dir, "b.xml",
        "<d><sat><subseries_coefficient>4</subseries_coefficient><TrPersentRES>0.3</TrPersentRES>"
        "<TrMinRES>6</TrMinRES><identification_radius>2.5</identification_radius>"
        "<threshDiurnalSeria>3.5</threshDiurnalSeria><threshPersentMotionGroup>0.1</threshPersentMotionGroup>"
        "<threshMinMotionGroup>1.5</threshMinMotionGroup><TrDispXTrack>2.2</TrDispXTrack>"
        "<TrDispXYTrack>3.3</TrDispXYTrack><TrRMSBlesk>2.4</TrRMSBlesk><freshTLEdays>5</freshTLEdays>"
        "<identify_with_catalog>false</identify_with_catalog></sat><sat><TrMinRES>8</TrMinRES></sat></d>");
    TDevVO s;
    ASSERT_TRUE(ldevelop_interaip(withSat, s, dct));
    TDevVO es;
    es.subseries_coefficient = 4;
    es.TrPersentRES = 0.3;
    // The second sat block replaces 6 with 8. It names nothing else, and the remaining values of
    // the first block, such as subseries_coefficient 4, must survive it.
    es.TrMinRES = 8;
    es.identification_radius = 2.5;
    es.threshDiurnalSeria = 3.5;
    es.threshPersentMotionGroup = 0.1;
    es.threshMinMotionGroup = 1.5;
    es.TrDispXTrack = 2.2;
    es.TrDispXYTrack = 3.3;
    es.TrRMSBlesk = 2.4;
    es.freshTLEdays = 5;
    es.identify_with_catalog = false;
    EXPECT_EQ(s, es);

    // Here a missing and a broken file both give false without an exception, whereas
    // lDevelopFitting returns true for the first and throws for the second. The struct must stay
    // at its defaults in both cases.
    TDevVO untouched;
    EXPECT_FALSE(ldevelop_interaip(dir.file("none.xml"), untouched, dct));
    EXPECT_FALSE(ldevelop_interaip(brokenFile(dir), untouched, dct));
    EXPECT_EQ(untouched, TDevVO{});
}

namespace {

// Holds the outputs of lUlmastXML, which takes them by position. Neighbouring arguments are
// strings, so a swapped pair would still compile; keep the order in read() in step with the
// function. A sleep of -1 means that no file has set it.
struct Ulmast {
    std::string folder, host, port, name, user, password, stop, quarantine, service, tmp, stUser, stPassword;
    int32_t sleep = -1;
    void read(const std::string& path) {
        lUlmastXML(path, folder, host, port, name, user, password, stop, quarantine, service, tmp, sleep, stUser,
                   stPassword);
    }
};

// The database and space-track blocks both have user and password children, so the reader must
// tell them apart by their parent. Both passwords begin alike, which lets the output test look for
// the two with a single search.
const std::string kUlmast =
    "<ulmast><ProcessingFolderPath>/data/proc</ProcessingFolderPath><TimeSleep>30</TimeSleep>"
    "<database><host>db.local</host><port>5432</port><name>orvex</name><user>reader</user>"
    "<password>s3cr3t-db</password></database>"
    "<space-track><user>st-user</user><password>s3cr3t-st</password></space-track></ulmast>";

}  // namespace

TEST(UlmastSettings, ReadsAccountsAndDerivesTheWorkFolders) {
    TempDir dir;
    Ulmast u;
    u.read(writeXml(dir, "ulmast.xml", kUlmast));
    // The folder comes back with a closing slash that the file does not have. The work folders are
    // built by appending to it, so without the slash the names would run together.
    EXPECT_EQ(u.folder, "/data/proc/");
    EXPECT_EQ(u.host, "db.local");
    EXPECT_EQ(u.port, "5432");
    EXPECT_EQ(u.name, "orvex");
    EXPECT_EQ(u.user, "reader");
    EXPECT_EQ(u.password, "s3cr3t-db");
    EXPECT_EQ(u.sleep, 30);
    EXPECT_EQ(u.stUser, "st-user");
    EXPECT_EQ(u.stPassword, "s3cr3t-st");
    // The stop file does not depend on the processing folder: it is a fixed relative path, the
    // same in the tests that use other folders.
    EXPECT_EQ(u.stop, "orvex/vizazozu.stop");
    EXPECT_EQ(u.quarantine, "/data/proc/ulmast/quarantin/");
    EXPECT_EQ(u.service, "/data/proc/ulmast/service/");
    EXPECT_EQ(u.tmp, "/data/proc/ulmast/tmp/");
}

// A broken file raises no exception, and the work folders are still derived, from the folder the
// caller passed in. A slash is added only where it is missing, so "/callers/" and "/callers" give
// the same result. An empty folder gets none, because a lone slash would turn the relative path
// into one at the file system root. In the last case the file's own folder replaces the caller's
// "x".
TEST(UlmastSettings, DerivedPathsForBrokenFileAndSeparatorForms) {
    TempDir dir;
    struct Case {
        std::string file;
        std::string callerFolder;
        std::string quarantine;
    } cases[] = {
        {"<u><broken>", "/callers/", "/callers/ulmast/quarantin/"},
        {"<u><broken>", "/callers", "/callers/ulmast/quarantin/"},
        {"<u><broken>", "", "ulmast/quarantin/"},
        {"<u><ProcessingFolderPath>/p/</ProcessingFolderPath></u>", "x", "/p/ulmast/quarantin/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.callerFolder);
        Ulmast u;
        u.folder = c.callerFolder;
        u.host = "kept";
        u.read(writeXml(dir, "u.xml", c.file));
        EXPECT_EQ(u.quarantine, c.quarantine);
        // "ulmast/tmp/" has 11 characters. A tmp shorter than that would make the start position
        // wrap around and substr throw, so this also fails when tmp was never derived.
        EXPECT_EQ(u.tmp.substr(u.tmp.size() - 11), "ulmast/tmp/");
        EXPECT_EQ(u.stop, "orvex/vizazozu.stop");
        // No case file has a database block, so the preset host must stay, and sleep likewise
        // keeps its starting value.
        EXPECT_EQ(u.host, "kept");
        EXPECT_EQ(u.sleep, -1);
    }
}

// With no file at all the reader derives nothing: the folder does not even gain its slash, and
// quarantine and stop stay empty. This differs from a broken file, where the paths are still
// built.
TEST(UlmastSettings, MissingFileChangesNothingAndITestSharesTheSleepSlot) {
    TempDir dir;
    Ulmast u;
    u.folder = "/p";
    u.read(dir.file("none.xml"));
    EXPECT_EQ(u.folder, "/p");
    EXPECT_EQ(u.quarantine, "");
    EXPECT_EQ(u.stop, "");

    Ulmast t;
    // Both keys write the same variable: TimeSleep puts 30 there and iTest then leaves 1, so a
    // file with both loses its sleep time.
    t.read(writeXml(dir, "t.xml", "<u><TimeSleep>30</TimeSleep><iTest>1</iTest></u>"));
    EXPECT_EQ(t.sleep, 1);
}

TEST(UlmastSettings, PasswordsAreNeitherPrintedNorLogged) {
    TempDir dir;
    const std::string path = writeXml(dir, "ulmast.xml", kUlmast);
    // Capturing starts after the file is written and covers just the reader. Both streams are
    // collected before the first check, since the message of a failed check would otherwise go
    // into the captured text and not to the screen.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Ulmast u;
    u.read(path);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(err.find("s3cr3t"), std::string::npos);
    // Nothing else appears in the folder: no log beside the settings file.
    size_t files = 0;
    // Counts whatever lies in the folder; the settings file itself is the one entry expected.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
    // Proves that the password really was read. Without this the searches above would also succeed
    // for a reader that did nothing.
    EXPECT_EQ(u.password, "s3cr3t-db");
}
