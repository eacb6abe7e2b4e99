#include "measure/detection/SettingsOptions.h"

#include "vastrel/records/Porogs.h"

namespace FullBranch {

vastrelMath::TCorrelationOptions CorrelationOptions(const TPorogs& settings) {
    vastrelMath::TCorrelationOptions o;
    o.kernelSideSigmas = settings.DevFitting.CorrSigmaFactor;
    o.fragmentSide = settings.DevFitting.segment_corrframe;
    return o;
}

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
    o.strobeSide = settings.Fitt.A3StrobeSize;
    return o;
}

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
    o.hotSigmas = DetectBadPix::HotFactor(settings.Fitt.HotPixels);
    o.coldSigmas = DetectBadPix::ColdFactor(settings.Fitt.NegativePixels);
    o.statistics = settings.Fitt.StatThresh;
    o.excludedAreas = settings.Fitt.DoNotSelectStarsOnFrame;
    o.tileWidth = settings.DevFitting.FrameSegmentationDW;
    o.tileHeight = settings.DevFitting.FrameSegmentationDH;
    return o;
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
    f.handOverlay = in.SeriePath + "/" + settings.Subfolders.Tmp + "/" + "segment.toc";
    f.diagnostics = !in.DontCreateTmp;
    f.debugFolder = in.DebugFolder;
    f.debugPrefix = in.DebugPrefix;
    return f;
}

}  // namespace FullBranch
