#pragma once
// Observer ephemeris tables of JPL Horizons: the data lines between "$$SOE" and "$$EOE"
// become the points of one reference track.
#include <map>
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"

namespace vastrelUtils {

// English three-letter month names to their two-digit numbers ("Jan" -> "01" ...).
std::map<std::string, std::string> GetMonthCount();

// Appends one point per data line to the track (which is not cleared): date (columns
// 2-12, as 2024-Jan-05), time (14-25, hh:mm:ss.fff), right ascension (31-41, hh mm ss.ff),
// declination (43-53, sdd mm ss.f) and magnitude (80-85); the rate of motion (96-105)
// and position angle (108-117) of the last data line go to the track's V and PA.
// Returns 0 when both "$$SOE" and "$$EOE" were seen, else -1; lines after "$$EOE" are
// never data. A data line that is too short (under 107 characters) or whose date, time
// or angles cannot be read throws VastrelException (code 5) whose comment gives the
// line number (from 1) and the line; the points read before it stay in the track.
// The path form returns -1 and leaves the track as it was when the file is missing.
int lHorizons(const std::vector<std::string>& lines, TrackVtorichka& track);
int lHorizons(const std::string& path, TrackVtorichka& track);

}  // namespace vastrelUtils
