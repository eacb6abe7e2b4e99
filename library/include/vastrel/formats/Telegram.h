#pragma once
// Satellite telegram reports: per track a header line "observatory telescope object",
// one line of blank-separated digit groups per position (DDMMYY hhmmssss HHMMSSss
// +DDMMSSss 001mmm) and a line "END".
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/core/FuncRes.h"

namespace vastrelUtils {

// An empty list writes no file. Throws VastrelException (code 7) when the file cannot
// be written. Magnitudes outside 0 to 99.9 are written as the nearest end of that range.
// Right ascension is taken into 0..360 degrees, so its group never reads 24 h or a sign;
// whole days of a day fraction outside 0..1 move into the date.
void sTelegramma(const std::string& path, const std::vector<TrackVtorichka>& tracks);

// Tracks closed by a one-field line ("END"); a track left open at the end is dropped.
// A measurement line with a digit group too short for its form, or a date group that is
// no day of the calendar, throws VastrelException (code 5, the line number from 1 in the
// comment).
std::vector<TrackVtorichka> lTelegramma(const std::vector<std::string>& lines);
// Lines of the file; a missing file gives an empty list.
std::vector<TrackVtorichka> lTelegramma(const std::string& path);
// Same without throwing: reading stops at a bad line; the tracks read before it, and the
// open track with its earlier measurements, are returned and result holds code 5 with
// the line number. Otherwise result is success.
std::vector<TrackVtorichka> lTelegramma(const std::vector<std::string>& lines, TFuncRes& result);
std::vector<TrackVtorichka> lTelegramma(const std::string& path, TFuncRes& result);

}  // namespace vastrelUtils
