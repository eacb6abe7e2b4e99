#pragma once
// Writing into the headers of existing FITS files: single keys, the blob statistics of a
// frame, a frame's header records copied into another file, DATE-OBS built from a frame
// header, and two repairs. Statuses are CFITSIO's, 0 for success. These routines leave
// the process locale alone.
#include <string>
#include <vector>

#include "vastrel/records/FitHead.h"

namespace vastrelUtils {

// Set a key (appended when missing); failures are not reported.
void sDataStrFit(const std::string& path, const std::string& key, const std::string& value,
                 const std::string& comment);
void sDataDblFit(const std::string& path, const std::string& key, double value, const std::string& comment);
void sDataIntFit(const std::string& path, const std::string& key, int value, const std::string& comment);

// The blob statistics under their keys (ANGELM, RawMath, RawSTD and Extra are not written).
int sHeadBlob(const std::string& path, const THeadBlob& blob);

// Appends the head's records to the file's header, leaving out SIMPLE, BITPIX, NAXIS,
// EXTEND (and NAXIS1/NAXIS2 when excludeSize), keeps NAXIS1/NAXIS2 at the head's values,
// and marks the header with DIREZOVE = '1.0'.
int sHeadInf(const std::string& path, const TFitHead& head, bool excludeSize);

// Writes DATE-OBS = start of the exposure (date and time, six decimals of the second)
// unless the head's records already hold DATE-OBS or the start time is unknown.
void AddDateObs2(const std::string& path, const TFitHead& head);

// Rebuilds DATE-OBS from the date of DATE_OBS and the time of DATE-OBS.
int ReplaceDateObs(const std::string& path);

// Turns the values of every key outside the structural and scaling classes into texts and
// deletes the keys whose names contain one of the forbidden texts.
int FixHeader(const std::string& path, const std::vector<std::string>& forbidden);

}  // namespace vastrelUtils
