#pragma once
// The header of a FITS frame read into a TFitHead, through the built-in keyword lists or
// through the configured ones, with the mid-exposure time derived. A frame is the file's
// first image with pixels, plain or tile-compressed (whose header is that of the image
// it holds); a file without one gives its primary header.
//
// Every value is filled only while it holds its unset marker (SetHeadNil), so of
// several keywords for one value the first one found wins. Numbers are parsed by
// CFITSIO and the text routines of this library, never through the process locale,
// which these routines leave alone.
#include <fitsio.h>

#include <string>
#include <vector>

#include "vastrel/records/FitHead.h"
#include "vastrel/records/Porogs.h"

namespace vastrelUtils {

// A key's value text, as CFITSIO's keyword reader gives it, as a number without the
// process locale: integers, reals with an E or D exponent, a number quoted as text, and
// the logicals T and F (1 and 0). False for anything else.
bool HeadTextToNumber(const std::string& valueText, double& value);

// Key getters: read a key into a value still at its marker (-1, -1.0, "HeadNone";
// -100 for the angles). A missing key or an unreadable value leaves the value alone.
void GetDataHead(fitsfile* fp, const std::string& key, int& value);
void GetDataHead(fitsfile* fp, const std::string& key, double& value);
// Raw value text with every "'" removed, then trimmed; an empty text counts as found.
void GetDataHead(fitsfile* fp, const std::string& key, std::string& value);
void GetRADataHead(fitsfile* fp, const std::string& key, double& degrees);
void GetDEDataHead(fitsfile* fp, const std::string& key, double& degrees);
// Integral MJD of the date part of a date or date-time text.
void GetDate(fitsfile* fp, const std::string& key, int& mjd);
// Day fraction of the time part of a time or date-time text.
void GetTime(fitsfile* fp, const std::string& key, double& dayFraction);

// Day fraction of the time part of a date-time text ("YYYY-MM-DDThh:mm:ss[.fff]"); a
// date without its time leaves the value alone.
void GetTimeOfDate(fitsfile* fp, const std::string& key, double& dayFraction);

// Whether a header read gave both the date and the start time of its exposure, so that
// the mid-exposure instant is one (a value left at -1 would give an instant a day early).
bool ObservationTimeKnown(const TFitHead& head);
// Why the header read with these keys gives no mid-exposure instant, naming the keys the
// configured reader tried; empty when it gives one.
std::string MissingObservationTime(const TFitHead& head, const THeaderKeys& keys);

// Plate constants CO1_n / CO2_n, n = 1, 2, ... until CO1_n is missing; appended.
void getapRADE(fitsfile* fp, std::vector<double>& co1, std::vector<double>& co2);
THeadBlob lHeadBlob(fitsfile* fp);
// Strips M, K, T, N from STRIPM01... keys (left alone without STRIPM01).
void CheckKMTN(fitsfile* fp, int width, int height, TKMTN& kmtn);
void ParsKMTN(fitsfile* fp, const std::string& name, int width, int height, TStrobe& strobe);
void CheckTFORMS(fitsfile* fp, TForms123& forms);

// The catalogue band of a frame that names no filter (neither the processing's FLTR-CAT
// nor a filter key of its own) and whose configuration names none either.
inline const std::string kUnknownFilter = "unknown";

void checkFiltrHead(std::string& filter);
void checkFiltrCat(std::string& filter);
void checkTELESCOP(std::string& telescope);
std::string GetCatFilter(const TFiltersID& filters, const std::string& filter);
void pSetFiltrCat(const TFiltersID& filters, const std::string& headerFilter, const std::string& defaultFilter,
                  std::string& result);

// Readers of an open file; both start with SetHeadNil.
void lHeadCFITSIO_to_FitHead(fitsfile* fp, TFitHead& head);
void lHeadCFITSIO_to_FitHead(fitsfile* fp, const THeaderKeys& keys, const TFiltersID& filters,
                             const std::string& defaultFilter, TFitHead& head);

// Entry points: open the file read-only, read, close. A file that can't be opened gives
// a record whose Status holds the CFITSIO status (other members at their defaults).
TFitHead lHeadInf(const std::string& path);
TFitHead lHeadInf(const std::string& path, const THeaderKeys& keys, const TFiltersID& filters,
                  const std::string& defaultFilter);
TFitHead lHeadInf(const std::string& path, const TPorogs& settings);
std::vector<TFitHead> lArrHeadInf(const std::vector<std::string>& paths);
std::vector<TFitHead> lArrHeadInf(const std::vector<std::string>& paths, const THeaderKeys& keys,
                                  const TFiltersID& filters, const std::string& defaultFilter);

}  // namespace vastrelUtils
