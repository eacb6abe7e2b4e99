#pragma once
// Observation plan scripts of the telescopes and the task of the frame-adding module.
//
// Readers take the document's first element as the root whatever its name; a missing
// or empty element leaves its field as it was, and lists are appended to, never cleared.
// Numbers are read as the C library reads them (0 without a number).
#include <string>
#include <vector>

#include <tinyxml.h>

#include "vastrel/records/Task.h"

namespace vastrelUtils {

// A plan for geostationary or TLE-predicted objects: site, frames, gain and timing.
// False for a missing or broken file (task unchanged).
bool LoadAPTScriptGEOTLE(const std::string& path, TInputObsTask& task);
// A satellite survey plan: field, overlap, declination band, how the points are given,
// the motion type, the corners of the area and the listed points (appended).
// False for a missing or broken file (task unchanged).
bool LoadAPTScriptSat(const std::string& path, TInputObsTask& task);

// One angle point; a new point for a null element. "datetime" is read as
// YYYY-MM-DDThh:mm:ss or with a blank in place of the "T".
TObsPoint GetAngPoint(TiXmlElement* element);
// leftTop and rightBottom of the child `name`; nothing when there is no such child.
void GetCorners(TiXmlElement* element, const std::string& name, TInputObsTask& task);
// Appends every "point" of the child `name`, unless its first point is empty.
void GetAngPoints(TiXmlElement* element, const std::string& name, std::vector<TObsPoint>& points);

// The frame-adding task; lists are appended to. Throws VastrelException 1 with the path
// for a missing file and 5 for a broken one (pattern unchanged). A shift entry without
// two numbers separated by ";" is skipped, so ShiftDx and ShiftDy stay equally long.
bool lThresADD(const std::string& path, TAddPattern& pattern);

}  // namespace vastrelUtils
