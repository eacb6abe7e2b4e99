#pragma once
// Angle measurements of tracks as a CCSDS Tracking Data Message: the key-value notation
// and the two XML forms. Epochs are UTC "YYYY-MM-DDThh:mm:ss.sssss", angles degrees with
// 7 decimals, magnitudes 4 decimals; the creation date is the current UTC time.
#include <string>
#include <vector>

#include <tinyxml.h>

#include "vastrel/records/Blob.h"

namespace vastrelUtils {

// Key-value notation, version 2.0 (the first with MAG): one header, then per track a
// metadata and a data block. An empty list writes no file. Throws VastrelException
// (code 7) when the file cannot be written.
void sTDM(const std::string& path, const std::vector<TrackVtorichka>& tracks);
// One track per META_START; an empty list for a missing file. A measurement is complete
// at its MAG line and takes only the values of its own ANGLE_1, ANGLE_2 and MAG lines.
std::vector<TrackVtorichka> lTDM(const std::string& path);

// XML, one observation per measurement holding epoch and value in each text.
// 0 when saved, 1 when not (an empty list writes no file).
int sTDMxml(const std::string& path, const std::vector<TrackVtorichka>& tracks);
// XML following the standard's layout: one observation per value, each with its EPOCH.
int sTDMPOLxml(const std::string& path, const std::vector<TrackVtorichka>& tracks);
// Appends the first segment of a file written by sTDMPOLxml as one track (PARTICIPANT_2
// into NORAD); false, and nothing appended, when the file cannot be loaded or parsed.
bool lTDMxml(const std::string& path, std::vector<TrackVtorichka>& tracks);
// Appends one measurement per child named `name` whose MAG completes one; a measurement
// takes only the EPOCH and values given since the one before it was completed.
void GetTDMObservations(TiXmlElement* data, const std::string& name, std::vector<TRecLabelPervichka_File>& list);

}  // namespace vastrelUtils
