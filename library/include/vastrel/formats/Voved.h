#pragma once
// VOVED measurement reports and the list that pairs telescopes with a text added to the
// names of their report files.
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/records/Task.h"  // TSSMASHAED

namespace vastrelUtils {

// Writes the report: "Measurements", the telescope of the first track, "conversion";
// then per track its number from 1, an empty line, "#VOVED   #INTER", the two names
// (Text5 and Text6, each the object name when empty), the column titles and one line
// per measurement: DD.MM.YYYY HH:MM:SS.ss  HH:MM:SS.ss sDD.MM.SS.ss 001 mm.m. A time
// that rounds to midnight is written as 00:00:00.00 of the next date; right ascension is
// taken into 0..360 degrees (00 h, never 24 h). An empty list
// writes nothing. Throws VastrelException (code 7, path as comment) when the file
// cannot be written.
void sVOVED(const std::string& path, const std::vector<TrackVtorichka>& tracks);

// Appends to the list one pair per entry (each child of the root element) with the texts
// of its children "addtofilename" and "telescop" (empty when missing). A missing or
// malformed file leaves the list as it was.
void lHeadersVOVED(const std::string& path, std::vector<TSSMASHAED>& list);

}  // namespace vastrelUtils
