#pragma once
// The settings record of the system, TPorogs, turned into the options of the measurement
// core's stages and the files of a run: the one place of the core that reads it, at the
// entry points that take it (FullBranch::Execute, FullBranch::pFittingHand) and for the
// programs that hold one (mezlar).
#include "measure/correlation/CorrFrame.h"
#include "measure/correlation/PointFitting.h"
#include "measure/correlation/RunFiles.h"
#include "measure/detection/BadPixels.h"
#include "measure/detection/FrameProcessing.h"
#include "measure/detection/HandFitting.h"
#include "measure/detection/SegmentOptions.h"
#include "measure/streak/StreakFitOptions.h"

struct TPorogs;

namespace FullBranch {

vastrelMath::TCorrelationOptions CorrelationOptions(const TPorogs& settings);
FittingNeighbours::TBackgroundOptions BackgroundOptions(const TPorogs& settings);
FittingNeighbours::TAnomalousPixelOptions AnomalousPixelOptions(const TPorogs& settings);
FittingNeighbours::TPointFitOptions PointFitOptions(const TPorogs& settings);
NeosKeltranaAnalytic::TStreakFitOptions StreakFitOptions(const TPorogs& settings);
vastrelMath::TSegmentOptions SegmentOptions(const TPorogs& settings);
DetectBadPix::TBadPixelOptions BadPixelOptions(const TPorogs& settings);
THandFitOptions HandFitOptions(const TPorogs& settings);
TFrameProcessingOptions FrameProcessingOptions(const TPorogs& settings);

// Throws VastrelException with code 142 (a settings value out of range) when the options
// are not valid: the description names the option, its value, the rule broken and the
// member of the settings it came from.
void CheckSettings(const THandFitOptions& options);
void CheckSettings(const TFrameProcessingOptions& options);

// The task input's paths and switches as the run's files.
vastrelMath::TRunFiles RunFiles(const TPorogs& settings);

}  // namespace FullBranch
