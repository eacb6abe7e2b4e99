#pragma once
// The plate record file the astrometric reduction hands back, and the parameter files
// the processing modules hand it: the conversion files (sky to frame and frame to sky)
// and the astrometry file of a plate fit. Lines are counted from 1 below.
//
// A parameter file's header lines carry their value before the first TAB (a comment may
// follow); numbers are read as strtod/strtol read them under the C locale (no number
// reads as 0). A file that exists but is shorter than its header (8 lines for a
// conversion file, 7 for an astrometry file) is refused with VastrelException (5, the
// path as comment) before anything changes; a missing or empty file changes nothing.
// Star lines with fewer fields than are read are skipped.
#include <string>
#include <vector>

#include "measure/astrometry/PlateModels.h"
#include "vastrel/records/Blob.h"

namespace vastrelUtils {

// "# 1", "Model", the count, "RA0", RA and "DE0", DE (both with 20 decimals), then per
// constant i below the count a line of two number fields: constant i of CO1 and of CO2,
// each right-aligned in 50 characters with 50 - GetValueLength(value) decimals, lowered
// as far as needed to keep at least one blank in front of the number (so the fixed-column
// reader LoadArrAstroPlate reads every constant back). A count above either list throws
// VastrelException (403), a negative one (5); the file cannot be written: (7, the path).
void SavePlateRec(const std::string& path, int count, const TPlateRec& plate);
// The length of the value's text in "%g" form (six significant digits).
int GetValueLength(double value);
// The numbers of a line of blank-separated words after its first word (a doubled blank
// makes no empty value); none for fewer than two words.
std::vector<double> readPlates(const std::string& line);

// Conversion file: line 1 an integer, lines 2 to 5 numbers, line 6 a text, lines 7 and 8
// the X and Y constants (readPlates), line 9 not read, star lines from line 10. Returns
// every line of the file in `lines`; of the plate only CO1 and CO2 are set.
void loadParamsInputData(const std::string& path, int& value, double& a, double& b, double& c, double& d,
                         std::string& text, TPlateRec& plate, std::vector<std::string>& lines);
// The same, then a star per star line appended (its first two fields as RA and DE, or as
// X and Y; every other field 0).
void loadParamsRaDEToXY(const std::string& path, int& value, double& a, double& b, double& c, double& d,
                        std::string& text, std::vector<TStarsRec>& stars, TPlateRec& plate);
void loadParamsXYToRaDE(const std::string& path, int& value, double& a, double& b, double& c, double& d,
                        std::string& text, std::vector<TStarsRec>& stars, TPlateRec& plate);

// Astrometry file: line 1 an integer, lines 2 to 5 numbers, line 6 "true" for star
// errors as weights, line 7 a text, line 8 not read, then star lines of TAB-separated
// X, Y, RA, DE, magnitude and optionally the X and Y errors times 1000. The star list is
// sized to the star lines taken and overwritten from its start; a star line without
// errors clears the flag and leaves that star's errors as they were. Returns 0.
int loadParamAstroQVT(const std::string& path, int& value, double& a, double& b, double& c, double& d,
                      std::string& text, std::vector<TStarsRec>& stars, bool& useErrors);

}  // namespace vastrelUtils
