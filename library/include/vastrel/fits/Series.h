#pragma once
// Series of frames: header lists in time order, the observation time of a frame, and
// the names derived from frame and series paths.
#include <string>
#include <vector>

#include "vastrel/records/FitHead.h"
#include "vastrel/records/Porogs.h"

namespace vastrelUtils {

// Reads the headers of the given frames with the configured reader into out (replacing
// its content), sorts them by mid-exposure instant and gives each the path stem of its
// processed frame in folder (FitsFileName keeps the frame's own path). Never fails: a
// frame that cannot be opened keeps its FITS status in Status.
void lHead(const TPorogs& settings, const std::string& folder, const std::vector<std::string>& paths,
           std::vector<TFitHead>& out);

// Mid-exposure instant of one frame as "YYYY-MM-DDThh:mm:ss.sssssss". Returns the FITS
// status of the open (text unchanged), or 0. A header without a readable DATE-OBS
// date and time of day, or without EXPOSURE, gives KEY_NO_EXIST, a date that is no day
// of the calendar BAD_DATE and an exposure outside 0 to 86400 s BAD_DOUBLEKEY; text is
// then left unchanged.
int GetObjDateTime(const std::string& path, std::string& text);

// File name of the path with both frame-name prefixes removed wherever they occur.
std::string GetIDFrame(std::string path, TExtension extension);
// Name of the series folder: the component before the first "vastrel" component.
std::string GetSeriaName(std::string path);
// Path of the series folder ending in "/", or empty.
std::string GetSeriaPath(std::string path);
// Path of the processed frame that belongs to a frame file, in the frame's folder (a
// bare file name gives a bare name).
std::string GetFNStep(const TPorogs& settings, std::string path);

}  // namespace vastrelUtils
