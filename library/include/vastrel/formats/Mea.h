#pragma once
// MEA measurement reports: a header line "<telescope> 2000.0 UTC", then one line per
// measurement "name DDMMYY hhmmsssss0 HHMMSSssss +DDMMSSssss 001 mag". The comparison
// form adds seven TAB-separated columns against the position predicted from the elements.
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/core/FuncRes.h"

namespace vastrelUtils {

// An empty list writes no file. Throws VastrelException (code 7) when the file cannot be
// written. Right ascension is taken into 0..360 degrees (never 24 h or a sign); whole
// days of a day fraction outside 0..1 move into the date.
void sMEA(const std::string& path, const std::vector<TrackVtorichka>& tracks);
// The predicted position of a measurement is the track's MPCData entry of the same index
// (V2 right ascension, V3 declination, degrees); a measurement without one gets no
// comparison columns.
void sMEA_TLE(const std::string& path, const std::vector<TrackVtorichka>& tracks);

// One track per object name, in order of first appearance; every track gets the first
// line's telescope and the originator as Observatory. A date, time or position group too
// short for its form, or a date that is no day of the calendar, throws VastrelException
// (code 5, the line number from 1 in the comment).
std::vector<TrackVtorichka> lMEATrack(const std::vector<std::string>& lines, const std::string& originator);
// Lines of the file; a missing file gives an empty list.
std::vector<TrackVtorichka> plMEATrack(const std::string& path, const std::string& originator);
// Same without throwing: reading stops at a bad line, the measurements before it are
// returned and result holds code 5 with the line number; otherwise result is success.
std::vector<TrackVtorichka> lMEATrack(const std::vector<std::string>& lines, const std::string& originator,
                                      TFuncRes& result);
std::vector<TrackVtorichka> plMEATrack(const std::string& path, const std::string& originator, TFuncRes& result);

}  // namespace vastrelUtils
