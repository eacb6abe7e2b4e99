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
// at its MAG line (or the next ANGLE_1 or the end of its data block) and takes only the
// values of its own ANGLE_1, ANGLE_2 and MAG lines. A data line that is no epoch and
// value, an epoch that is no instant, an angle out of range, a measurement without its
// ANGLE_2 and a file that ends inside a data block throw code 5 naming the file and line.
std::vector<TrackVtorichka> lTDM(const std::string& path);

// XML, one observation per measurement holding epoch and value in each text.
// 0 when saved, 1 when not (an empty list writes no file).
int sTDMxml(const std::string& path, const std::vector<TrackVtorichka>& tracks);
// XML following the standard's layout: one observation per value, each with its EPOCH.
int sTDMPOLxml(const std::string& path, const std::vector<TrackVtorichka>& tracks);
// Appends the first segment of a file written by sTDMPOLxml as one track (PARTICIPANT_2
// into NORAD); false, and nothing appended, when the file cannot be loaded or parsed. An
// EPOCH or value that is there but no instant or number throws code 5 naming the file.
bool lTDMxml(const std::string& path, std::vector<TrackVtorichka>& tracks);
// Appends one measurement per child named `name` whose MAG completes one; a measurement
// takes only the EPOCH and values given since the one before it was completed.
void GetTDMObservations(TiXmlElement* data, const std::string& name, std::vector<TRecLabelPervichka_File>& list);

}  // namespace vastrelUtils
