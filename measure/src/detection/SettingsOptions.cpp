/*
 * Turns one settings record, TPorogs, into the separate option records taken by the detection,
 * correlation, background, point fit, streak fit, bad pixel, hand fit and frame processing code.
 * Small builders copy the settings of one stage, and the hand fit and frame processing builders
 * nest their results, so both get the same values for the stages they share. The builders check
 * nothing themselves: a caller passes a finished record to CheckSettings, which raises an error if
 * the record's own IsValid refuses it. That error names the option and, through a lookup table,
 * the settings member it was copied from.
 */
#include "measure/detection/SettingsOptions.h"

#include <string>
#include <utility>

#include "vastrel/core/FuncRes.h"
#include "vastrel/records/Porogs.h"

namespace FullBranch {

namespace {

// Code of a settings value out of the range of acceptable values.
constexpr int kSettingsOutOfRange = 142;

// The settings member an option comes from, by the option's name within its stage.
std::string SettingsMember(const std::string& option) {
    // The left names must match the text IsValid writes, including the stage prefixes added by
    // StagesValid, and the right names must match what the builders below read. The compiler
    // checks neither, so a builder that takes its value from another member needs its row changed
    // too. One table serves both kinds of record: windowSide belongs to the hand fit, the tile
    // names to frame processing.
    static const std::pair<const char*, const char*> members[] = {
        {"windowSide", "HandCropSize"},
        {"tileWidth", "DevFitting.FrameSegmentationDW"},
        {"tileHeight", "DevFitting.FrameSegmentationDH"},
        {"tileOverlap", "DevFitting.FrameSegmentationCover"},
        {"segments.statistics.border", "Fitt.StatThresh.border (BorderXY)"},
        {"segments.statistics.iterations", "Fitt.StatThresh.iterations"},
        {"segments.statistics.sigma", "Fitt.StatThresh.sigma (BackgroundRejectionLevel)"},
        {"segments.peakSnr", "Fitt.snrPeakPointObject"},
        {"segments.correlationSnr", "Fitt.CorrelationResponse"},
        {"segments.preselectionSnr", "Fitt.SNRPeakPreDetection"},
        {"segments.preselectionLimit", "Fitt.PeakCountLimit"},
        {"segments.equalNeighbours", "Fitt.DetectionAtEqualityPixels"},
        {"segments.plateauLevel", "Fitt.kBrightForPlato"},
        {"segments.contourLevel", "Fitt.threshRMSContour"},
        {"segments.plateauContourLevel", "Fitt.threshRMSContourPlato"},
        {"segments.uphillTolerance", "Fitt.BrightnessDifference"},
        {"segments.contourHalfSize", "Fitt.ContourStep"},
        {"segments.strobeSide", "Fitt.A3StrobeSize"},
        {"segments.combineRadius", "Fitt.combineRadius"},
        {"segments.lineTolerance", "Fitt.PeaksOnLineThreshold"},
        {"segments.brightnessRatio", "Fitt.SameBrightThreshold"},
        {"correlation.kernelSideSigmas", "DevFitting.CorrSigmaFactor"},
        {"correlation.fragmentSide", "DevFitting.segment_corrframe"},
        {"background.method", "DevFitting.PadCalculation"},
        {"background.positiveOnly", "DevFitting.PositiveOnlyPlate"},
        {"background.minimumSide", "DevFitting.MinStrobeSize"},
        {"background.sideFactor", "DevFitting.StrobeSizeCoefficient"},
        {"anomalous.rounds", "DevFitting.numIterAP"},
        {"anomalous.percent", "DevFitting.percentAP"},
        {"anomalous.minimumPixels", "DevFitting.minCountPixAP"},
        {"anomalous.sigmas", "DevFitting.nSkoAP"},
        {"pointFit.model", "DevFitting.ModelType"},
        {"pointFit.functionTolerance", "DevFitting.ALM_epsf"},
        {"pointFit.gradientTolerance", "DevFitting.ALM_epsg"},
        {"pointFit.stepTolerance", "DevFitting.ALM_epsx"},
        {"pointFit.iterationLimit", "DevFitting.ALM_iter"},
        {"pointFit.amplitudeScale", "DevFitting.ALM_scaleA"},
        {"pointFit.positionScale", "DevFitting.ALM_scaleXY"},
        {"pointFit.widthScale", "DevFitting.ALM_scaleS"},
        {"pointFit.strobeSide", "Fitt.A3StrobeSize"},
        {"streakFit.iterationLimit", "DevFitting.alm_iter_long"},
        {"streakFit.strobeSide", "Fitt.A3StrobeSize"},
    };
    // The background and anomalous pixels of either fit come from the same members.
    std::string key = option;
    // rfind with position 0 is a test for a prefix. "pointFit.background.method" becomes
    // "background.method", which has a row, while "pointFit.iterationLimit" keeps its prefix,
    // because the two fits take their iteration limits from different members.
    for (const char* fit : {"pointFit.", "streakFit."})
        if (key.rfind(fit, 0) == 0 && (key.find("background.") != std::string::npos ||
                                       key.find("anomalous.") != std::string::npos))
            key = key.substr(std::string(fit).size());
    for (const auto& [name, member] : members)
        if (key == name) return member;
    // An empty result means the option has no row, and the caller then leaves the settings part
    // out of its message.
    return "";
}

// Expects `why` to start with the option's name, followed by " = " and the rest.
void ThrowOutOfRange(const char* stage, const std::string& why) {
    // With "tileWidth = 0" the option is "tileWidth", and the message reads "frame processing
    // options: tileWidth = 0 (settings DevFitting.FrameSegmentationDW)". Without " = " in the
    // text, find gives npos and substr keeps the whole of it, so the lookup normally finds no row.
    const std::string option = why.substr(0, why.find(" = "));
    const std::string member = SettingsMember(option);
    vastrelUtils::ThrowErrCode(kSettingsOutOfRange, std::string(stage) + " options: " + why +
                                                        (member.empty() ? "" : " (settings " + member + ")"));
}

}  // namespace

vastrelMath::TCorrelationOptions CorrelationOptions(const TPorogs& settings) {
    vastrelMath::TCorrelationOptions o;
    o.kernelSideSigmas = settings.DevFitting.CorrSigmaFactor;
    o.fragmentSide = settings.DevFitting.segment_corrframe;
    return o;
}

// Both fits call this, so a change to these settings moves the background of point and streak fits
// together.
FittingNeighbours::TBackgroundOptions BackgroundOptions(const TPorogs& settings) {
    FittingNeighbours::TBackgroundOptions o;
    o.method = settings.DevFitting.PadCalculation;
    o.positiveOnly = settings.DevFitting.PositiveOnlyPlate;
    o.minimumSide = settings.DevFitting.MinStrobeSize;
    o.sideFactor = settings.DevFitting.StrobeSizeCoefficient;
    return o;
}

FittingNeighbours::TAnomalousPixelOptions AnomalousPixelOptions(const TPorogs& settings) {
    FittingNeighbours::TAnomalousPixelOptions o;
    o.rounds = settings.DevFitting.numIterAP;
    o.percent = settings.DevFitting.percentAP;
    o.minimumPixels = settings.DevFitting.minCountPixAP;
    o.sigmas = settings.DevFitting.nSkoAP;
    return o;
}

// The background and anomalous pixel records are nested whole, which is why their options are
// reported with a "pointFit." prefix that SettingsMember has to strip.
FittingNeighbours::TPointFitOptions PointFitOptions(const TPorogs& settings) {
    const TDevFitting& dev = settings.DevFitting;
    FittingNeighbours::TPointFitOptions o;
    o.background = BackgroundOptions(settings);
    o.anomalous = AnomalousPixelOptions(settings);
    o.model = dev.ModelType;
    o.fitAmplitude = dev.useAALM;
    o.functionTolerance = dev.ALM_epsf;
    o.gradientTolerance = dev.ALM_epsg;
    o.stepTolerance = dev.ALM_epsx;
    o.iterationLimit = dev.ALM_iter;
    o.amplitudeScale = dev.ALM_scaleA;
    o.positionScale = dev.ALM_scaleXY;
    o.widthScale = dev.ALM_scaleS;
    // The same member also sets the strobe side of the segments and of the streak fit, so the
    // three can't be set apart through the settings.
    o.strobeSide = settings.Fitt.A3StrobeSize;
    return o;
}

// Apart from the nested records and the shared strobe side, only the iteration limit is set here.
// The point fit's tolerances, scales and model are not passed on, and other fields of the record
// keep their defaults.
NeosKeltranaAnalytic::TStreakFitOptions StreakFitOptions(const TPorogs& settings) {
    NeosKeltranaAnalytic::TStreakFitOptions o;
    o.background = BackgroundOptions(settings);
    o.anomalous = AnomalousPixelOptions(settings);
    o.iterationLimit = settings.DevFitting.alm_iter_long;
    o.strobeSide = settings.Fitt.A3StrobeSize;
    return o;
}

vastrelMath::TSegmentOptions SegmentOptions(const TPorogs& settings) {
    const TFitt& fitt = settings.Fitt;
    vastrelMath::TSegmentOptions o;
    // Copied as a whole record, so its fields are reported one level deeper, as in
    // "segments.statistics.sigma".
    o.statistics = fitt.StatThresh;
    o.excludedAreas = fitt.DoNotSelectStarsOnFrame;
    o.badImageAreas = fitt.AreaWithBadImages;
    o.peakSnr = fitt.snrPeakPointObject;
    o.correlationSnr = fitt.CorrelationResponse;
    o.preselectionSnr = fitt.SNRPeakPreDetection;
    o.preselectionLimit = fitt.PeakCountLimit;
    o.equalNeighbours = fitt.DetectionAtEqualityPixels;
    o.plateauLevel = fitt.kBrightForPlato;
    o.contourLevel = fitt.threshRMSContour;
    o.plateauContourLevel = fitt.threshRMSContourPlato;
    o.uphillTolerance = fitt.BrightnessDifference;
    o.contourHalfSize = fitt.ContourStep;
    o.strobeSide = fitt.A3StrobeSize;
    o.combineRadius = fitt.combineRadius;
    o.lineTolerance = fitt.PeaksOnLineThreshold;
    o.brightnessRatio = fitt.SameBrightThreshold;
    o.combinePlateaus = fitt.SingleSegmentsFlag;
    return o;
}

DetectBadPix::TBadPixelOptions BadPixelOptions(const TPorogs& settings) {
    DetectBadPix::TBadPixelOptions o;
    // The hot and cold settings go through DetectBadPix's own conversions instead of being copied,
    // so the record's sigmas need not equal the numbers in the settings.
    o.hotSigmas = DetectBadPix::HotFactor(settings.Fitt.HotPixels);
    o.coldSigmas = DetectBadPix::ColdFactor(settings.Fitt.NegativePixels);
    o.statistics = settings.Fitt.StatThresh;
    o.excludedAreas = settings.Fitt.DoNotSelectStarsOnFrame;
    // The tile size is the one frame processing uses, but the overlap is not passed on here.
    o.tileWidth = settings.DevFitting.FrameSegmentationDW;
    o.tileHeight = settings.DevFitting.FrameSegmentationDH;
    return o;
}

THandFitOptions HandFitOptions(const TPorogs& settings) {
    THandFitOptions o;
    o.windowSide = settings.HandCropSize;
    o.segments = SegmentOptions(settings);
    o.correlation = CorrelationOptions(settings);
    o.pointFit = PointFitOptions(settings);
    o.streakFit = StreakFitOptions(settings);
    return o;
}

// `why` is read only after IsValid has returned false, so IsValid must fill it on each failure for
// the message to name an option.
void CheckSettings(const THandFitOptions& options) {
    std::string why;
    if (!options.IsValid(&why)) ThrowOutOfRange("hand fit", why);
}

// Differs from the hand fit's record in having a tile grid in place of a single window; the four
// nested stages are built by the same calls.
TFrameProcessingOptions FrameProcessingOptions(const TPorogs& settings) {
    TFrameProcessingOptions o;
    o.tileWidth = settings.DevFitting.FrameSegmentationDW;
    o.tileHeight = settings.DevFitting.FrameSegmentationDH;
    o.tileOverlap = settings.DevFitting.FrameSegmentationCover;
    o.segments = SegmentOptions(settings);
    o.correlation = CorrelationOptions(settings);
    o.pointFit = PointFitOptions(settings);
    o.streakFit = StreakFitOptions(settings);
    return o;
}

void CheckSettings(const TFrameProcessingOptions& options) {
    std::string why;
    if (!options.IsValid(&why)) ThrowOutOfRange("frame processing", why);
}

vastrelMath::TRunFiles RunFiles(const TPorogs& settings) {
    const TInput& in = settings.Input;
    vastrelMath::TRunFiles f;
    f.frame = in.FitPath;
    f.frameId = in.IDFrame;
    f.log = in.LogPath;
    f.planFolder = in.WorkFolder;
    f.results = in.BlobPath;
    f.pixelObjects = in.PixObjPath;
    f.hotPixels = in.HotPixPath;
    f.coldPixels = in.ColdPixPath;
    f.settings = in.ConfigVastrelPath;
    // Joined with plain "/" from the series folder and the temporary subfolder: "S" and "T" give
    // "S/T/segment.toc". Nothing here creates the folder or checks that it exists.
    f.handOverlay = in.SeriePath + "/" + settings.Subfolders.Tmp + "/" + "segment.toc";
    // The setting is a prohibition and the field a permission, hence the negation.
    f.diagnostics = !in.DontCreateTmp;
    f.debugFolder = in.DebugFolder;
    f.debugPrefix = in.DebugPrefix;
    return f;
}

}  // namespace FullBranch
