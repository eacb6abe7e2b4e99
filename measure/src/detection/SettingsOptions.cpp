#include "measure/detection/SettingsOptions.h"

#include "vastrel/records/Porogs.h"

namespace FullBranch {

vastrelMath::TCorrelationOptions CorrelationOptions(const TPorogs& settings) {
    vastrelMath::TCorrelationOptions o;
    o.kernelSideSigmas = settings.DevFitting.CorrSigmaFactor;
    o.fragmentSide = settings.DevFitting.segment_corrframe;
    return o;
}

FittingNeighbours::TPointFitOptions PointFitOptions(const TPorogs& settings) {
    const TDevFitting& dev = settings.DevFitting;
    FittingNeighbours::TPointFitOptions o;
    o.backgroundMethod = dev.PadCalculation;
    o.positiveBackgroundOnly = dev.PositiveOnlyPlate;
    o.minimumBackgroundSide = dev.MinStrobeSize;
    o.backgroundSideFactor = dev.StrobeSizeCoefficient;
    o.model = dev.ModelType;
    o.fitAmplitude = dev.useAALM;
    o.functionTolerance = dev.ALM_epsf;
    o.gradientTolerance = dev.ALM_epsg;
    o.stepTolerance = dev.ALM_epsx;
    o.iterationLimit = dev.ALM_iter;
    o.amplitudeScale = dev.ALM_scaleA;
    o.positionScale = dev.ALM_scaleXY;
    o.widthScale = dev.ALM_scaleS;
    o.anomalousRounds = dev.numIterAP;
    o.anomalousPercent = dev.percentAP;
    o.anomalousMinimumPixels = dev.minCountPixAP;
    o.anomalousSigmas = dev.nSkoAP;
    o.strobeSide = settings.Fitt.A3StrobeSize;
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
