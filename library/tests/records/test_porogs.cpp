/*
 * Pins down the defaults, some member types and the copy and move behaviour of the settings record
 * TPorogs. The default tests build a local record p, turn its members into rows of name, actual
 * and expected value through the TEXT and NUM macros, and hand the rows to CheckTexts and
 * CheckNumbers, which name a differing member and go on to the next row. Lists are tested for
 * emptiness apart from these tables, and freshly built sub-records are compared with those inside
 * a default record. The copy test takes its source and its untouched reference from two calls of
 * FilledRecord.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vastrel/records/Porogs.h"

namespace {

// One text check. The two strings are owned copies, so a row doesn't depend on the record it was
// built from, while name points at a string literal made by the macro and lives as long as the
// program.
struct TextRow {
    const char* name;
    std::string actual;
    std::string expected;
};

// One numeric check. Integers, flags, enumerations and reals share the single type double so that
// one table can hold them; double represents 32-bit integers exactly, so an entry such as 5000000
// loses nothing on the way.
struct NumberRow {
    const char* name;
    double actual;
    double expected;
};

// The # operator turns the whole dotted path into the row's name: TEXT(Subfolders.Root, "vastrel")
// becomes TextRow{"Subfolders.Root", p.Subfolders.Root, "vastrel"}. The record isn't a parameter,
// so a variable called p must be in scope where the macro is used.
#define TEXT(member, value) TextRow{#member, p.member, value}
// Both sides are cast because brace initialisation refuses the implicit narrowing of an integer
// variable to double. NUM(MasterFrame.UseFHF, true) therefore compares 1.0 with 1.0. A member kept
// as float would fail for a default like 0.2, since 0.2f widened to double differs from the double
// literal 0.2.
#define NUM(member, value) NumberRow{#member, static_cast<double>(p.member), static_cast<double>(value)}

// Uses EXPECT rather than ASSERT so that one run reports the whole set of differing members. A
// failure is located in this loop, not at the table row, which makes the streamed name the means
// of finding the member.
void CheckTexts(const std::vector<TextRow>& rows) {
    for (const auto& r : rows) EXPECT_EQ(r.actual, r.expected) << r.name;
}

// Compares with plain == and no tolerance, so a default rounded through a narrower type would show
// up here even if it printed the same. A NaN default would fail too, as NaN equals nothing.
void CheckNumbers(const std::vector<NumberRow>& rows) {
    // Defaults are stored from the same literals, so they compare exactly.
    for (const auto& r : rows) EXPECT_EQ(r.actual, r.expected) << r.name;
}

// The types the readers and the binary writers rely on.
static_assert(std::is_same_v<decltype(TAstro::AstrometryReductionDegree), int16_t>);
// These assertions cover what the numeric table can't see: NUM converts to double, so a
// PlateConstantsCount widened to int32_t would still compare equal to 0 there, but stops the build
// here.
static_assert(std::is_same_v<decltype(TAstro::PlateConstantsCount), int16_t>);
static_assert(std::is_same_v<decltype(TDevFitting::alm_iter_long), int16_t>);
static_assert(std::is_same_v<decltype(TDevFitting::useAnaliticMatchedFilter), int32_t>);
// For the enumerated members the type itself is fixed, because the table compares just the number,
// 3 for PadCalculation, and would accept a plain integer.
static_assert(std::is_same_v<decltype(TDevFitting::PadCalculation), TTypeCalcUnderGroundBlob>);
static_assert(std::is_same_v<decltype(TDevFitting::ModelType), TModelFitting>);
static_assert(std::is_same_v<decltype(TDevFitting::TriangleModelType), TTriangleModelType>);
static_assert(std::is_same_v<decltype(TQVTDIntraframeThresh::filter), int32_t>);
static_assert(std::is_same_v<decltype(TUlmast::IsSeriesFormed), int32_t>);
static_assert(std::is_same_v<decltype(TFitt::StatThresh), TStatThresh>);
static_assert(std::is_same_v<decltype(TFitt::DoNotSelectStarsOnFrame), std::vector<TStrobe>>);
static_assert(std::is_same_v<decltype(TPorogs::Service), TService>);

// Checks the text members of an untouched record. The table isn't tied to the record's layout, so
// a new text member needs a row added by hand; without one its default goes unchecked while the
// test still passes.
TEST(PorogsDefaults, EveryText) {
    const TPorogs p;
    // An empty expected text is a check in its own right: it fails if the record starts to supply
    // a value of its own, as Exe.DunmerePath does with "dunmere.jar". Equal values are no mistake
    // either; Subfolders.Logs and Subfolders.ProductLogs both default to "logs" and are told apart
    // in a failure by their row names. The Extension rows keep the dashes of the prefixes and the
    // leading dots of the suffixes, so changing ".bin" to "bin" fails.
    CheckTexts({
        TEXT(Subfolders.Root, "vastrel"),
        TEXT(Subfolders.Cosm, "cosm"),
        TEXT(Subfolders.DataPO, "dataPO"),
        TEXT(Subfolders.DataVO, "dataVO"),
        TEXT(Subfolders.Data, "data"),
        TEXT(Subfolders.MFits, "mfits"),
        TEXT(Subfolders.Logs, "logs"),
        TEXT(Subfolders.LightCurves, "lightcurves"),
        TEXT(Subfolders.LcTasks, "lctasks"),
        TEXT(Subfolders.Tmp, "tmp"),
        TEXT(Subfolders.Reports, "reports"),
        TEXT(Subfolders.TempUnpack, "temp-unpack"),
        TEXT(Subfolders.Pack, "pack"),
        TEXT(Subfolders.StackTmp, "stack_tmp"),
        TEXT(Subfolders.Stacked, "stacked"),
        TEXT(Subfolders.Product, "orvex"),
        TEXT(Subfolders.ProductLogs, "logs"),
        TEXT(Subfolders.ProductConf, "conf"),

        TEXT(Output.ProcessLog, "process.log"),
        TEXT(Output.LightCurveList, "obj-lightcurve-qvt.txt"),
        TEXT(Output.ComparisonStarList, "obj-aavso-vsp.txt"),
        TEXT(Output.VarStarList, "obj-varstars-vsx.txt"),
        TEXT(Output.AsteroidList, "obj-asteroids-qvt.txt"),
        TEXT(Output.AsteroidMpcList, "obj-asteroids-mpc.txt"),
        TEXT(Output.SatelliteList, "obj-satellites-qvt.txt"),
        TEXT(Output.SatelliteCatList, "obj-satellites-cat.txt"),
        TEXT(Output.MpcAutoReport, "rpt-asteroids-mpc-auto.txt"),
        TEXT(Output.RepresentativeFile, "representative.bin"),
        TEXT(Output.VKIndFile, "VKInd.txt"),

        TEXT(Extension.StepPrefix, "STEP-"),
        TEXT(Extension.QvtPrefix, "FQVT-"),
        TEXT(Extension.StepSuperPrefix, "STEP-SUPER-"),
        TEXT(Extension.PixObjExt, ".pixobj"),
        TEXT(Extension.FittingBlobExt, ".fittingblob"),
        TEXT(Extension.BinExt, ".bin"),
        TEXT(Extension.TableBlobExt, ".tableblob"),
        TEXT(Extension.HotExt, ".hot"),
        TEXT(Extension.ColdExt, ".cold"),
        TEXT(Extension.ResultExt, ".result"),
        TEXT(Extension.WcsXmlExt, ".wcsxml"),

        // The loader supplies "stacking%exe%", "astap_cli%exe%", "java" and the other
        // module defaults; the record itself names only the satellite checker.
        TEXT(Exe.FittingQVTPath, ""),
        TEXT(Exe.FastQVTPath, ""),
        TEXT(Exe.HoughQVTPath, ""),
        TEXT(Exe.HoughGSOPath, ""),
        TEXT(Exe.HoughMOSKPath, ""),
        TEXT(Exe.MakeCropPath, ""),
        TEXT(Exe.CosmQVTPath, ""),
        TEXT(Exe.VKQVTPath, ""),
        TEXT(Exe.VOQVTPath, ""),
        TEXT(Exe.StackingPath, ""),
        TEXT(Exe.RavikQVTPath, ""),
        TEXT(Exe.LocalPhotometryPath, ""),
        TEXT(Exe.SkyIdentPath, ""),
        TEXT(Exe.FHFQVTPath, ""),
        TEXT(Exe.QVTPath, ""),
        TEXT(Exe.AstrometryNetPath, ""),
        TEXT(Exe.ZolvixPath, ""),
        TEXT(Exe.JavaPath, ""),
        TEXT(Exe.OpticalPolynomPath, ""),
        TEXT(Exe.DunmerePath, "dunmere.jar"),
        TEXT(Exe.AstapCliPath, ""),
        TEXT(Exe.FindOrbPath, ""),
        TEXT(Exe.SparePath, ""),

        TEXT(BasicSettings.Telescope, "telescope"),
        TEXT(BasicSettings.Filter, ""),
        TEXT(BasicSettings.Observatory, "observatory"),

        TEXT(Input.ProcessingType, ""),
        TEXT(Input.IDFrame, ""),
        TEXT(Input.ConfigVastrelPath, ""),
        TEXT(Input.SeriePath, ""),
        TEXT(Input.FitPath, ""),
        TEXT(Input.BlobPath, ""),
        TEXT(Input.LogPath, ""),
        TEXT(Input.PIDPath, ""),
        TEXT(Input.ResPath, ""),
        TEXT(Input.PixObjPath, ""),
        TEXT(Input.HotPixPath, ""),
        TEXT(Input.ColdPixPath, ""),
        TEXT(Input.TaskPath, ""),
        TEXT(Input.DebugFolder, ""),
        TEXT(Input.WorkFolder, ""),
        TEXT(Input.InputText16, ""),
        TEXT(Input.PastPath, ""),
        TEXT(Input.DebugPrefix, ""),

        TEXT(MPC.Header.COD, "500"),
        TEXT(MPC.Header.CON, ""),
        TEXT(MPC.Header.OBS, ""),
        TEXT(MPC.Header.MEA, ""),
        TEXT(MPC.Header.COM, ""),
        TEXT(MPC.Header.TEL, ""),
        TEXT(MPC.Header.ACK, ""),
        TEXT(MPC.Header.AC2, ""),
        TEXT(MPC.Header.NET, ""),
        TEXT(MPC.NumberingTracksInZoneMask1, ""),
        TEXT(MPC.NumberingTracksInZoneMask2, ""),

        TEXT(MasterFrame.ProcessingRawFolder, ""),
        TEXT(Curves.InstrBrightFolderPath, ""),
        TEXT(Curves.AAVSOCode, "CODEAAVSO"),
        TEXT(Astro.spareText, ""),
        TEXT(PhotometryReserve.spareText, ""),
        TEXT(DevPhoto.nameWL, ""),
        TEXT(VO.spareText, ""),
        TEXT(VO.MakeTracksOnFrames, ""),
        TEXT(DevVO.spareText, ""),
        TEXT(InterFrameIC.MakeICFromFrames, ""),
        TEXT(Version, ""),
    });
}

// Checks numbers, flags and enumerations of an untouched record through one table. As with the
// texts, a new member has to be given its row by hand.
TEST(PorogsDefaults, EveryNumberFlagAndEnumeration) {
    const TPorogs p;
    // The second argument is written in the form that suits the member, 0, false or 3.0, but
    // reaches the comparison as a double, so false and 0 are interchangeable here. The spare
    // members are listed with their values too, and many aren't zero, for instance
    // PhotometryReserve.spareInt12 at 5000000 and VO.spareReal5 at 1000.0; turning one to zero
    // fails like a change to a named threshold. HandCropSize, HandCropFlag, StackingFlag and
    // Service sit directly in the record and have no section before the name.
    CheckNumbers({
        NUM(BasicSettings.PixelWidth, 0),
        NUM(BasicSettings.PixelHeight, 0),
        NUM(BasicSettings.FocalLength, 0),
        NUM(BasicSettings.PixelScale, 0),
        NUM(BasicSettings.UseBinningFromHeader, false),
        NUM(BasicSettings.Latitude, 0),
        NUM(BasicSettings.Longitude, 0),
        NUM(BasicSettings.Altitude, 0),
        NUM(BasicSettings.SiteKnown, false),

        NUM(Ulmast.WaitLastFrameTime, 3.0),
        NUM(Ulmast.QuidanceError, 0.2),
        NUM(Ulmast.SubseriesCount, 0),
        NUM(Ulmast.AddDate, false),
        NUM(Ulmast.AddObject, false),
        NUM(Ulmast.AddFilter, false),
        NUM(Ulmast.AddRADE, false),
        NUM(Ulmast.AddCamera, false),
        NUM(Ulmast.SaveTableBlob, false),
        NUM(Ulmast.spareFlag, true),
        NUM(Ulmast.IsSeriesFormed, 0),
        NUM(Ulmast.WaitLastFrame, 0),

        NUM(Input.DetectBadPix, false),
        NUM(Input.DontCreateTmp, true),
        NUM(MPC.Header.IsMagnitudeValueToReport, true),
        NUM(MPC.Header.IsImprovedAccuracy, false),

        NUM(MasterFrame.UseMasterBias, false),
        NUM(MasterFrame.UseMasterDark, false),
        NUM(MasterFrame.UseMasterDarkFlat, false),
        NUM(MasterFrame.UseMasterFlat, false),
        NUM(MasterFrame.UseFHF, true),
        NUM(MasterFrame.UseCommonFolder, false),
        NUM(MasterFrame.IgnoreTimeFactor, false),
        NUM(MasterFrame.ExposureAutoDetermination, false),
        NUM(MasterFrame.HorizontalBandsFilter, false),
        NUM(MasterFrame.BinningCoefficient, 0),
        NUM(MasterFrame.MedianWindow, 0),

        NUM(Curves.SetApertureSize, 1),
        NUM(Curves.ApertureSize, 5.0),
        NUM(Curves.ApertureSizeByFWHM, 1.5),
        NUM(Curves.spareFlag, false),

        NUM(Fitt.FittingType, 0),
        NUM(Fitt.HotPixels, 0),
        NUM(Fitt.NegativePixels, 0),
        NUM(Fitt.IsDetect, false),
        NUM(Fitt.spareFlag, false),
        NUM(Fitt.StatThresh.border, 5),
        NUM(Fitt.StatThresh.iterations, 5),
        NUM(Fitt.StatThresh.sigma, 3.0),
        NUM(Fitt.DetectionAtEqualityPixels, 3),
        NUM(Fitt.kBrightForPlato, 0.7),
        NUM(Fitt.snrPeakStrokeStar, 3.0),
        NUM(Fitt.snrPeakPointObject, 2.5),
        NUM(Fitt.CorrelationResponse, 2.5),
        NUM(Fitt.SNRPeakPreDetection, 7.0),
        NUM(Fitt.PeakCountLimit, 500),
        NUM(Fitt.combineRadius, 2.0),
        NUM(Fitt.PeaksOnLineThreshold, 2.0),
        NUM(Fitt.SameBrightThreshold, 3.0),
        NUM(Fitt.threshRMSContourPlato, 1.0),
        NUM(Fitt.threshRMSContour, 1.0),
        NUM(Fitt.BrightnessDifference, 5.0),
        NUM(Fitt.A3StrobeSize, 5),
        NUM(Fitt.spareInt, 300),
        NUM(Fitt.ContourStep, 5),
        NUM(Fitt.SingleSegmentsFlag, false),

        NUM(DevFitting.ModelingMode, false),
        NUM(DevFitting.always_use_automatic_frame_type, false),
        NUM(DevFitting.useAALM, true),
        NUM(DevFitting.ALM_iter, 30),
        NUM(DevFitting.ALM_epsf, 0.0001),
        NUM(DevFitting.ALM_epsg, 1e-7),
        NUM(DevFitting.ALM_epsx, 0.001),
        NUM(DevFitting.ALM_scaleA, 100.0),
        NUM(DevFitting.ALM_scaleXY, 1.0),
        NUM(DevFitting.ALM_scaleS, 1.0),
        NUM(DevFitting.ModelType, 0),
        NUM(DevFitting.spareReal1, 2.5),
        NUM(DevFitting.numIterAP, 1),
        NUM(DevFitting.percentAP, 20),
        NUM(DevFitting.minCountPixAP, 10),
        NUM(DevFitting.nSkoAP, 10.0),
        NUM(DevFitting.spareReal2, 10000.0),
        NUM(DevFitting.MinStrobeSize, 31),
        NUM(DevFitting.PadCalculation, 3),
        NUM(DevFitting.StrobeSizeCoefficient, 2.0),
        NUM(DevFitting.CorrSigmaFactor, 6.0),
        NUM(DevFitting.spareReal3, 5.0),
        NUM(DevFitting.spareReal4, 30.0),
        NUM(DevFitting.FrameSegmentationDW, 8000),
        NUM(DevFitting.FrameSegmentationDH, 8000),
        NUM(DevFitting.FrameSegmentationCover, 70),
        NUM(DevFitting.spareInt1, 500),
        NUM(DevFitting.segment_corrframe, 1000),
        NUM(DevFitting.alm_iter_long, 20),
        NUM(DevFitting.PositiveOnlyPlate, false),
        NUM(DevFitting.TrExenNotDurnal, 0.8),
        NUM(DevFitting.LevGetHightPix, 3.0),
        NUM(DevFitting.LevSeparateNoiseSignalPix, 3.0),
        NUM(DevFitting.TriangleModelType, 0),
        NUM(DevFitting.useAnaliticMatchedFilter, 0),
        NUM(DevFitting.spareInt2, 50),
        NUM(DevFitting.spareReal5, 0.001),
        NUM(DevFitting.spareReal6, 0.001),
        NUM(DevFitting.spareReal7, 0.001),
        NUM(DevFitting.useRadon, true),
        NUM(DevFitting.DeltaXSection, 1.0),
        NUM(DevFitting.K_Length, 0.7),
        NUM(DevFitting.K_SKO, 2.0),
        NUM(DevFitting.FTestAlfa, 0.01),
        NUM(DevFitting.NumIter, 3),
        NUM(DevFitting.NumPixelsStrip, 3),
        NUM(DevFitting.FTest, true),
        NUM(DevFitting.Section, false),
        NUM(DevFitting.CetnterOld, false),
        NUM(DevFitting.Fitting, true),
        NUM(DevFitting.CenterHist, true),

        NUM(QVTDIntraframeThresh.sigmaFit, 1.0),
        NUM(QVTDIntraframeThresh.nSigmaNegative, 5.0),
        NUM(QVTDIntraframeThresh.filter, 2),
        NUM(QVTDIntraframeThresh.threshLengthSegment, 50.0),
        NUM(QVTDIntraframeThresh.numberMedianFrames, 5),
        NUM(QVTDIntraframeThresh.numberSkipFrames, 0),
        NUM(QVTDIntraframeThresh.threshNumPixSegment, 300),

        NUM(HandCropSize, 100),
        NUM(HandCropFlag, false),

        NUM(Astro.INetAstrometric, 0),
        NUM(Astro.INetPhotometric, 0),
        NUM(Astro.StarsRejectionThreshold, 0),
        NUM(Astro.AstrometryReductionDegree, 0),
        NUM(Astro.PlateConstantsCount, 0),
        NUM(Astro.MarksFromFrame, 0),
        NUM(Astro.PercentOfMatching, 0),
        NUM(Astro.StarsResearch, 0),
        NUM(Astro.DifferentBetweenAngles, 0),
        NUM(Astro.CriticalSNR3forMeasurements, 0),
        NUM(Astro.DistanceTo3DVertex, 0),
        NUM(Astro.FragmentsNumber, 4),
        NUM(Astro.MinPixelScale, 1.0),
        NUM(Astro.MaxPixelScale, 180.0),
        NUM(Astro.XCropInitialAstro, 1),
        NUM(Astro.YCropInitialAstro, 1),
        NUM(Astro.use_astrometry_net, false),

        NUM(PhotometryReserve.spareInt1, 300),
        NUM(PhotometryReserve.spareInt2, 30),
        NUM(PhotometryReserve.spareReal1, 5.0),
        NUM(PhotometryReserve.spareReal2, 2.0),
        NUM(PhotometryReserve.spareReal3, 0),
        NUM(PhotometryReserve.spareReal4, 0),
        NUM(PhotometryReserve.spareReal5, 0),
        NUM(PhotometryReserve.spareReal6, 0),
        NUM(PhotometryReserve.spareReal7, 10.0),
        NUM(PhotometryReserve.spareReal8, 7.0),
        NUM(PhotometryReserve.spareReal9, 2.0),
        NUM(PhotometryReserve.spareReal10, 0.05),
        NUM(PhotometryReserve.spareReal11, 2.0),
        NUM(PhotometryReserve.spareReal12, 0.03),
        NUM(PhotometryReserve.spareInt3, 3),
        NUM(PhotometryReserve.spareInt4, 0),
        NUM(PhotometryReserve.spareInt5, 0),
        NUM(PhotometryReserve.spareInt6, 50),
        NUM(PhotometryReserve.spareInt7, 25),
        NUM(PhotometryReserve.spareInt8, 10),
        NUM(PhotometryReserve.spareFlag1, true),
        NUM(PhotometryReserve.spareFlag2, false),
        NUM(PhotometryReserve.spareFlag3, false),
        NUM(PhotometryReserve.spareFlag4, true),
        NUM(PhotometryReserve.spareFlag5, true),
        NUM(PhotometryReserve.spareFlag6, false),
        NUM(PhotometryReserve.spareFlag7, true),
        NUM(PhotometryReserve.spareInt9, 4),
        NUM(PhotometryReserve.spareFlag8, false),
        NUM(PhotometryReserve.spareInt10, 400),
        NUM(PhotometryReserve.spareInt11, 0),
        NUM(PhotometryReserve.spareReal13, 1.5),
        NUM(PhotometryReserve.spareReal14, 5.0),
        NUM(PhotometryReserve.spareReal15, 0.1),
        NUM(PhotometryReserve.spareReal16, 2.0),
        NUM(PhotometryReserve.spareReal17, 40.0),
        NUM(PhotometryReserve.spareReal18, 1.5),
        NUM(PhotometryReserve.spareInt12, 5000000),
        NUM(PhotometryReserve.spareFlag9, false),

        NUM(DevPhoto.useWL, false),
        NUM(DevPhoto.useSyntFrame, false),
        NUM(DevPhoto.usePemrWeight, false),
        NUM(DevPhoto.useRawFrame, false),
        NUM(DevPhoto.useFracPix, true),
        NUM(DevPhoto.levelWL, 0),
        NUM(DevPhoto.levelBracAnomalInWin, 5.0),
        NUM(DevPhoto.dUT1, 0.215),
        NUM(DevPhoto.RejectPixelsBySNR, true),
        NUM(DevPhoto.RejectPixelsBySMR, true),
        NUM(DevPhoto.RejectPixelsByModelDeviation, true),
        NUM(DevPhoto.SNRForPixelsRejection, 1.0),
        NUM(DevPhoto.SMRForPixelsRejection, 1.0),
        NUM(DevPhoto.ModelDeviationForPixelsRejection, 10.0),
        NUM(DevPhoto.minNoisePix, 50),
        NUM(DevPhoto.numSubPixSquare, 10),
        NUM(DevPhoto.numSubPixSuper, 9),
        NUM(DevPhoto.nMatrSuper, 5),
        NUM(DevPhoto.addInner, 15.0),
        NUM(DevPhoto.addOuter, 20.0),
        NUM(DevPhoto.thresMinDistCheckStar, 5.0),
        NUM(DevPhoto.thresRSearchVSXBlob, 10.0),

        NUM(VO.ThresholdFSignificance, 0.0),
        NUM(VO.VelocityPointThreshold2, 0),
        NUM(VO.VelocityPointThreshold3, 0),
        NUM(VO.TypeSpeedLimit, 0),
        NUM(VO.only_stroke, true),
        NUM(VO.allow_plato, true),
        NUM(VO.speedlimit, 200.0),
        NUM(VO.confstrobe, 10.0),
        NUM(VO.rms_angle, 20.0),
        NUM(VO.corr_meaangle_traangle, 360.0),
        NUM(VO.snr_segment, 0.0),
        NUM(VO.snr_peak, 0.0),
        NUM(VO.dispersion_xy, 1.25),
        NUM(VO.dispersion_mag, 1.5),
        NUM(VO.spareReal1, 0.85),
        NUM(VO.spareReal2, 0.0),
        NUM(VO.spareReal3, 0.0),
        NUM(VO.spareReal4, 0.0),
        NUM(VO.MinSpeed, 0.0),
        NUM(VO.DoDetectionHough, false),
        NUM(VO.DoDetectionSlow, false),
        NUM(VO.DoDetectionFast, false),
        NUM(VO.use_find_orb, false),
        NUM(VO.DispersionThresholdsSumResid, 0),
        NUM(VO.DispersionThresholdsResid, 0),
        NUM(VO.DispersionThresholdsMagnitudeDisp, 0),
        NUM(VO.ThresholdSNR3segment, 0),
        NUM(VO.mpc_load_mag, 25.0),
        NUM(VO.mpc_ident_angle, 15.0),
        NUM(VO.thresh_find_orb, 1.0),
        NUM(VO.spareReal5, 1000.0),

        NUM(InterFrameSatellites.DoDetectionGEO, false),
        NUM(InterFrameSatellites.DoDetectionLEO, false),
        NUM(InterFrameSatellites.deltaSpeedSat, 5.0),
        NUM(InterFrameSatellites.VelocityFast, 200.0),
        NUM(InterFrameSatellites.maxSpeedHough, 30.0),
        NUM(InterFrameSatellites.minSpeedHough, 2.0),
        NUM(InterFrameSatellites.identification_radius_leo, 4.0),
        NUM(InterFrameSatellites.identification_radius_geo, 6.0),

        NUM(DevVO.Threshold_Matching_DelNear, 0),
        NUM(DevVO.Threshold_Disp_DelNear, 0),
        NUM(DevVO.spareReal1, 0.8),
        NUM(DevVO.spareReal2, 0.8),
        NUM(DevVO.spareReal3, 2.0),
        NUM(DevVO.spareReal4, 0.6),
        NUM(DevVO.spareInt1, 4),
        NUM(DevVO.spareInt2, 6),
        NUM(DevVO.spareInt3, 3),
        NUM(DevVO.spareInt4, 5),
        NUM(DevVO.corr_response_checkframes, 5),
        NUM(DevVO.corr_response_threshold, 0.45),
        NUM(DevVO.timewait_ravik_perframe_second, 90.0),
        NUM(DevVO.spareInt5, 100),
        NUM(DevVO.spareInt6, 50),
        NUM(DevVO.spareReal5, 2.0),
        NUM(DevVO.spareReal6, 3.0),
        NUM(DevVO.spareReal7, 5.0),
        NUM(DevVO.spareReal8, 20.0),
        NUM(DevVO.spareReal9, 2.0),
        NUM(DevVO.spareReal10, 3.5),
        NUM(DevVO.spareReal11, 0.1),
        NUM(DevVO.MinAllowMaxVHok, 20.0),
        NUM(DevVO.spareReal12, 0.4),
        NUM(DevVO.RMSForLengthBlobs, 10.0),
        NUM(DevVO.spareReal13, 0.3),
        NUM(DevVO.KoefLengthOfBlob, 4.0),
        NUM(DevVO.ResidualAngleDublTrack, 2.0),
        NUM(DevVO.ResidualVelocityDublTrack, 10.0),
        NUM(DevVO.ResidualPositionDublTrack, 10.0),
        NUM(DevVO.spareReal14, 22.5),
        NUM(DevVO.NumFramesForTie, 3),
        NUM(DevVO.NumFramesForRejectBranch, 2),
        NUM(DevVO.spareReal15, 7.0),
        NUM(DevVO.spareReal16, 10.0),
        NUM(DevVO.spareInt7, 10),
        NUM(DevVO.subseries_coefficient, 5.0),
        NUM(DevVO.TrPersentRES, 0.2),
        NUM(DevVO.TrMinRES, 5.0),
        NUM(DevVO.identification_radius, 3.0),
        NUM(DevVO.threshDiurnalSeria, 3.0),
        NUM(DevVO.threshPersentMotionGroup, 0.05),
        NUM(DevVO.threshMinMotionGroup, 1.0),
        NUM(DevVO.identify_with_catalog, true),
        NUM(DevVO.TrDispXTrack, 2.0),
        NUM(DevVO.TrDispXYTrack, 3.0),
        NUM(DevVO.TrRMSBlesk, 2.0),
        NUM(DevVO.freshTLEdays, 7.0),
        NUM(DevVO.use_two_frames_for_mpc, true),
        NUM(DevVO.brac_all_ic, false),
        NUM(DevVO.spareInt8, 50),
        NUM(DevVO.spareInt9, 2),

        NUM(InterFrameIC.RadiusOfFixidity, 2.0),
        NUM(InterFrameIC.DmThreshold, 2.0),

        NUM(StackingReserve.spareInt, 3),
        NUM(StackingReserve.spareReal1, 0.25),
        NUM(StackingReserve.spareReal2, 0.5),
        NUM(StackingReserve.spareReal3, 0.1),

        NUM(Stacking.run_stacking, true),
        NUM(Stacking.subseries_autodetermination, true),
        NUM(Stacking.search_objects, false),
        NUM(Stacking.useAllFrames, true),
        NUM(Stacking.subseries_time_coefficient, 5.0),
        NUM(Stacking.userSubseries, 3),
        NUM(Stacking.spareFlag, false),
        NUM(Stacking.rangeX, 5),
        NUM(Stacking.rangeY, 5),
        NUM(Stacking.horizon_request, true),
        NUM(Stacking.pa, 0.0),
        NUM(Stacking.velocity, 0.0),
        NUM(Stacking.rms_x, 0.5),
        NUM(Stacking.rms_xy, 0.7),
        NUM(Stacking.rms_m, 1.0),
        NUM(Stacking.snr_peak, 3.0),
        NUM(Stacking.spareInt1, 9),
        NUM(Stacking.spareInt2, 20),
        NUM(Stacking.spareInt3, 2),
        NUM(Stacking.spareInt4, 25),
        NUM(Stacking.spareReal1, 5.0),
        NUM(Stacking.spareReal2, 0.0),
        NUM(Stacking.spareReal3, 999.0),

        NUM(StackingFlag, true),
        NUM(Service, 0),
    });
}

// Checks that the lists of a default record hold no entries. The header keyword lists go through a
// table with names; the remaining lists are tested one at a time, where the failing expression
// names the list by itself.
TEST(PorogsDefaults, EveryListStartsEmpty) {
    const TPorogs p;
    // A reference, not a copy: the addresses taken below must point into p, which outlives the
    // table.
    const THeaderKeys& k = p.HeaderKeys;
    // Pairs a name with the address of the list, so the lists are inspected in place without
    // copying. A list added to THeaderKeys needs an entry here as well as a new count below.
    const std::vector<std::pair<const char*, const std::vector<std::string>*>> keyLists = {
        {"ExposureTime", &k.ExposureTime}, {"ObservationDate", &k.ObservationDate},
        {"ObservationTime", &k.ObservationTime}, {"Telescope", &k.Telescope},
        {"Filter", &k.Filter}, {"RA", &k.RA}, {"DE", &k.DE}, {"FocalLength", &k.FocalLength},
        {"PixelWidth", &k.PixelWidth}, {"PixelHeight", &k.PixelHeight},
        {"Temperature", &k.Temperature}, {"ImageType", &k.ImageType},
        {"Aperture", &k.Aperture}, {"Instrument", &k.Instrument}, {"Altitude", &k.Altitude},
        {"Latitude", &k.Latitude}, {"Longitude", &k.Longitude}, {"Observer", &k.Observer},
        {"XBIN", &k.XBIN}, {"YBIN", &k.YBIN},
    };
    // Guards against an entry dropped from the table, which the loop would pass over silently. The
    // size check after the loop covers the other side: a twenty-first vector in THeaderKeys would
    // make the struct 21 vectors large and fail against 20, which is why the struct may hold
    // nothing but these vectors. ASSERT stops the test, as the checks below would then prove less
    // than they claim.
    ASSERT_EQ(keyLists.size(), 20u);
    for (const auto& [name, list] : keyLists) EXPECT_TRUE(list->empty()) << name;
    // Every keyword list is among the twenty above.
    EXPECT_EQ(sizeof(THeaderKeys), 20 * sizeof(std::vector<std::string>));

    EXPECT_TRUE(p.FiltersID.Filters.empty());
    EXPECT_TRUE(p.FiltersID.Spellings.empty());
    EXPECT_TRUE(p.Input.FitsList.empty());
    EXPECT_TRUE(p.Input.SubtractList.empty());
    EXPECT_TRUE(p.MasterFrame.ProcessingRawBias.empty());
    EXPECT_TRUE(p.MasterFrame.ProcessingRawDark.empty());
    EXPECT_TRUE(p.MasterFrame.ProcessingRawDarkFlat.empty());
    EXPECT_TRUE(p.MasterFrame.ProcessingRawFlat.empty());
    EXPECT_TRUE(p.Fitt.DoNotSelectStarsOnFrame.empty());
    EXPECT_TRUE(p.Fitt.AreaWithBadImages.empty());
    EXPECT_TRUE(p.DevPhoto.deletelevelWL.empty());
    EXPECT_TRUE(p.InterFrameSatellites.TLEs.empty());
}

// The section readers build a fresh sub-record and replace the member with it; that
// must give the very defaults the whole record starts with.
TEST(PorogsDefaults, FreshSectionsEqualTheRecordsOwn) {
    // A default written in TPorogs beside one of these members would override the sub-record's own
    // default and make the two sides differ. Replacing the member with a fresh sub-record would
    // then change settings that the input never mentioned.
    const TPorogs p;
    // The comparisons rest on operator== of the sub-record types, so a member left out of such an
    // operator wouldn't be compared here; the value tables above check members directly.
    EXPECT_EQ(TSubfolders{}, p.Subfolders);
    EXPECT_EQ(TOutput{}, p.Output);
    EXPECT_EQ(TExtension{}, p.Extension);
    EXPECT_EQ(TExe{}, p.Exe);
    EXPECT_EQ(TBasicSettings{}, p.BasicSettings);
    EXPECT_EQ(TFiltersID{}, p.FiltersID);
    EXPECT_EQ(THeaderKeys{}, p.HeaderKeys);
    EXPECT_EQ(TUlmast{}, p.Ulmast);
    EXPECT_EQ(TInput{}, p.Input);
    EXPECT_EQ(TMPC{}, p.MPC);
    EXPECT_EQ(TMPCReportHeader{}, p.MPC.Header);
    EXPECT_EQ(TMasterFrame{}, p.MasterFrame);
    EXPECT_EQ(TCurves{}, p.Curves);
    EXPECT_EQ(TFitt{}, p.Fitt);
    EXPECT_EQ(TDevFitting{}, p.DevFitting);
    EXPECT_EQ(TQVTDIntraframeThresh{}, p.QVTDIntraframeThresh);
    EXPECT_EQ(TAstro{}, p.Astro);
    EXPECT_EQ(TPhotometryReserve{}, p.PhotometryReserve);
    EXPECT_EQ(TDevPhoto{}, p.DevPhoto);
    EXPECT_EQ(TVO{}, p.VO);
    EXPECT_EQ(TInterFrameSatellites{}, p.InterFrameSatellites);
    EXPECT_EQ(TDevVO{}, p.DevVO);
    EXPECT_EQ(TInterFrameIC{}, p.InterFrameIC);
    EXPECT_EQ(TStackingReserve{}, p.StackingReserve);
    EXPECT_EQ(TStacking{}, p.Stacking);
    // Two separately constructed records must be equal, which rules out a default that depends on
    // a counter or on uninitialised memory, as far as operator== looks at it.
    EXPECT_EQ(TPorogs{}, p);
}

// A record as the loader leaves it: full paths, lists, a TLE list.
TPorogs FilledRecord() {
    // Builds the same content at each call; the copy test relies on that when it uses a second
    // call as its reference. The lists must keep the elements the copy test reaches by index: the
    // first of ExposureTime, Spellings, AreaWithBadImages, TLEs and ProcessingRawDark, and the
    // second of deletelevelWL. Shortening one of them below that would make the test index past
    // the end.
    TPorogs p;
    p.Subfolders.Data = "vastrel/data";
    p.Output.AsteroidList = "vastrel/data/obj-asteroids-qvt.txt";
    p.Exe.StackingPath = "/opt/orvex/stacking";
    p.HeaderKeys.ExposureTime = {"EXPTIME", "EXPOSURE"};
    p.FiltersID.Filters = {"R", "V", "B", "I"};
    // Lists inside a list, four of them beside the four filters. The lengths 2, 1, 0 and 2 include
    // an empty inner list, which a copy has to keep in place: dropping it would move {"I", "Ic"}
    // from index 3 to 2.
    p.FiltersID.Spellings = {{"R", "Rc"}, {"V"}, {}, {"I", "Ic"}};
    p.Input.FitsList = {"a.fit", "b.fit"};
    p.Input.ConfigVastrelPath = "/data/series/user.conf";
    p.MasterFrame.ProcessingRawDark = {"/darks/d1.fit"};
    // Four different numbers, so that a copy which swapped or skipped a field would compare
    // unequal.
    p.Fitt.AreaWithBadImages = {TStrobe{1, 2, 3, 4}};
    p.Fitt.StatThresh.sigma = 2.5;
    p.DevFitting.PadCalculation = ugC;
    p.DevPhoto.deletelevelWL = {2, 4, 6};
    p.InterFrameSatellites.TLEs = {TTLEstr{"ISS", "1 25544U", "2 25544"}};
    p.MPC.Header.OBS = "A. Observer";
    p.Version = "3.1";
    p.Service = svSatellites;
    return p;
}

// Copies, assigns and moves a filled record, then changes the copies and looks back at the source.
// Shared storage would let a change to the copy reach the source, and a forgotten member would
// make copy and source unequal at once.
TEST(PorogsCopy, IsDeepAndIndependent) {
    const TPorogs source = FilledRecord();
    // The reference comes from a second build and not from copying source. A reference copied from
    // source might share storage with it and change along with it, hiding the very effect looked
    // for.
    const TPorogs snapshot = FilledRecord();
    // Without equal starting points the later comparisons would mean nothing, so a difference here
    // ends the test.
    ASSERT_EQ(source, snapshot);

    TPorogs copy(source);
    EXPECT_EQ(copy, source);
    // The edits reach different depths: a string, a list, a string in a list, a list in a list, a
    // field of a struct in a list, and a number. Appending may move a list to new memory, so
    // existing elements are also changed in place; a buffer still shared with the source would
    // show through those writes.
    copy.Subfolders.Data += "/x";
    copy.HeaderKeys.ExposureTime.push_back("ITIME");
    copy.HeaderKeys.ExposureTime[0] = "CHANGED";
    copy.FiltersID.Spellings[0].push_back("red");
    copy.Input.FitsList.clear();
    copy.Fitt.AreaWithBadImages[0].xmax = 99;
    copy.DevPhoto.deletelevelWL[1] = 40;
    copy.InterFrameSatellites.TLEs[0].Line0 = "HST";
    copy.MPC.Header.OBS.clear();
    copy.DevFitting.ALM_iter = 1;
    EXPECT_EQ(source, snapshot);
    // Proves that the edits took effect; if they hadn't, the check before it would pass without
    // testing anything.
    EXPECT_NE(copy, source);

    // Assignment is a different operation from copy construction: the target already holds a full
    // set of defaults, which must give way to the source's values, lists included.
    TPorogs assigned;
    assigned = source;
    EXPECT_EQ(assigned, source);
    assigned.InterFrameSatellites.TLEs.push_back(TTLEstr{});
    assigned.MasterFrame.ProcessingRawDark[0] = "other";
    EXPECT_EQ(source, snapshot);

    // The moves are judged by the receiving record alone, against the reference build. The records
    // moved from aren't read again, since a moved-from string is left with a valid but unspecified
    // value.
    TPorogs movedFrom = FilledRecord();
    TPorogs moved(std::move(movedFrom));
    EXPECT_EQ(moved, snapshot);
    TPorogs moveAssigned;
    moveAssigned = std::move(moved);
    EXPECT_EQ(moveAssigned, snapshot);

    // Self-assignment keeps the record whole.
    TPorogs self = FilledRecord();
    // Assigning through a reference performs a real self-assignment while avoiding the compiler
    // warning that a literal self = self can draw.
    const TPorogs& alias = self;
    self = alias;
    // An assignment that cleared the target before reading the source would leave lists empty
    // here, because both are the same object.
    EXPECT_EQ(self, snapshot);
}

}  // namespace
