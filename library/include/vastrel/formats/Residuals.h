#pragma once
// Measured positions of an object against reference (etalon) positions: readers of the
// fixed-column measurement file and of the reference file, and the writer of one
// residual file per track with a summary file.
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"

namespace vastrelUtils {

// Reads a measurement file: its first line is a header; every further line gives the
// date (columns 28-37, YYYY-MM-DD), time (39-51, hh:mm:ss.sss), right ascension (73-82)
// and declination (86-95) in degrees. NORAD becomes the part of the file name before
// its first "_", SourcePath the path, also for a missing or empty file. Blank lines are
// skipped. A line too short to hold the declination, or whose date, time or angles
// cannot be read, throws VastrelException (code 5) whose comment gives the path, the
// line number (from 1) and the line; the points read before it stay in the track.
void loadAMU(const std::string& path, TrackVtorichka& track);

// Reads a reference file: lines beginning with "#" and blank lines are skipped; every
// other line holds, separated by blanks, date and time joined by "T", the right
// ascension in hours and the declination in degrees. NORAD becomes the file name without
// "radec_" up to its first "-", SourcePath the path. A line with fewer than three fields
// or an unreadable field throws VastrelException (code 5) as loadAMU does.
void loadEtalonAMU(const std::string& path, TrackVtorichka& track);

// Writes into folder one residual file per track that has points (O - C of RA and DE
// against ra_ref and de_ref, in arcseconds) and the summary file "<name>.result".
// Separators in the names made from the tracks are replaced by "_", so every file stays
// inside the folder. Throws VastrelException (code 7) when a file cannot be written;
// residual files written before stay, the summary is then not written.
void SaveResidAMU(const std::string& folder, const std::string& name, const std::vector<TrackVtorichka>& tracks);

}  // namespace vastrelUtils
