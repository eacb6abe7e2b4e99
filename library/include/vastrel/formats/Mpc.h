#pragma once
// Observation reports in the MPC 80-column optical format: header lines (COD, CON, OBS,
// MEA, COM, TEL, ACK, AC2, NET) followed by one fixed-column line per measured position.
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/records/Porogs.h"

namespace vastrelUtils {

// "KEY text" for each non-empty text of the header, in the order COD CON OBS MEA COM
// TEL ACK AC2 NET. The two flags give no line.
std::vector<std::string> GetListHeadMPC(const TMPCReportHeader& header);

// One observation line of exactly 80 columns: designation (1-12; a 5-character one
// left-aligned, any other right-aligned; a longer one is cut to 12), notes "  C"
// (13-15), date and day fraction to 0.00001 day (16-31, a fraction that rounds to a
// whole day carries into the next date), right ascension HH MM SS.ss (33-43, taken
// into 0..360 degrees; blank when not a number), declination sDD MM SS.s (45-55; blank
// when not a number or outside -90..90, as the unknown -100), magnitude with one decimal
// (66-69, "09.5" below 10; blank when it cannot be shown in four columns), band
// (71-77) and observatory code (78-80).
std::string GetStringMPC(const std::string& designation, const std::string& code,
                         const TRecLabelPervichka_File& blob);

// Writes the report: the header lines of the first track, then one line per measurement
// of every track (designation MPCChecker, or the object name when that is empty; code
// COD of the track's own header). An empty list writes nothing. Throws VastrelException
// (code 7, path as comment) when the file cannot be written.
void sMPC(const std::string& path, const std::vector<TrackVtorichka>& tracks);

// As sMPC, with MPCChecker alone as designation, and each line followed by a comparison
// with the point of the same index in the Horizons track of the same index ("???" when
// there is none): flag, ra_ref, de_ref and m_ref of that point, its position and
// magnitude, and the measured time of day.
void sMPCAndHorRes(const std::string& path, const std::vector<TrackVtorichka>& tracks,
                   const std::vector<TrackVtorichka>& horizons);

// One 80-column line as written by GetStringMPC; fields are read as numbers without
// checks (a blank magnitude gives 0). A shorter line reads as if blank-filled.
TMPCMea ParsMPCMea(const std::string& line);

// Reads a report: header lines anywhere set the header of every track (a bare keyword
// gives an empty text); each 80-column line is one measurement, appended to the track
// of its designation (tracks in order of first appearance, MPCChecker = designation).
// An 80-column line whose date, day fraction or angles cannot be read is skipped, as is
// every other line. The result form holds code 5 and the number (from 1) and text of the
// first line that was skipped for being damaged (a non-blank line that is neither a
// header line nor 80 columns long, or an unreadable 80-column line); reading goes on
// past it, so every good line is kept. The path forms give an empty list for a missing
// file (the result form with code 4).
std::vector<TrackVtorichka> lMPC(const std::vector<std::string>& lines);
std::vector<TrackVtorichka> lMPC(const std::string& path);
std::vector<TrackVtorichka> lMPC(const std::vector<std::string>& lines, TFuncRes& result);
std::vector<TrackVtorichka> lMPC(const std::string& path, TFuncRes& result);

}  // namespace vastrelUtils
