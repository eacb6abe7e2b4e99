#include "measure/detection/SettingsOptions.h"

#include "vastrel/records/Porogs.h"

namespace FullBranch {

vastrelMath::TCorrelationOptions CorrelationOptions(const TPorogs& settings) {
    vastrelMath::TCorrelationOptions o;
    o.kernelSideSigmas = settings.DevFitting.CorrSigmaFactor;
    o.fragmentSide = settings.DevFitting.segment_corrframe;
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
