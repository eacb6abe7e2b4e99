#pragma once
// Variable-star reports in the AAVSO Extended File Format: seven header lines, then one
// row of fifteen comma-separated fields per measurement. The DATE field is a Julian date.
// A magnitude that is not a number (one the input lacks) is written "na", the format's
// mark of a missing value.
//
// The report is built whole and replaces an existing file only once it is complete;
// a report that cannot be written throws VastrelException (code 7, path as comment).
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"

namespace vastrelUtils {

// One row per blob of every track. The observer code is the first track's.
void sAAVSO(const std::string& path, const std::vector<TrackVtorichka>& tracks);

// One row per investigated-star entry; comparisons[i] holds the comparison entries of
// objects[i]. The check-star name comes from the first comparison list, its magnitude
// from list i ("na" when that list is empty).
void sAAVSO(const std::string& path, const std::string& obscode, const std::string& filter, const std::string& mtype,
            const std::vector<TLocPhotoBlob>& objects, const std::vector<std::vector<TLocPhotoBlob>>& comparisons,
            const std::string& chart);

}  // namespace vastrelUtils
