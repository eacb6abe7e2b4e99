#pragma once
// Small text files in which plate solutions travel to and from the outside plate
// reduction and plate-solving programs: plate constants (tab-separated, and a
// fixed-column form read only), a one-row table of plate parameters, the ".ini" result
// of the ASTAP solver, and the parameter and result files of the model-61 and ALM plate
// computations.
//
// Readers never give half a plate: a file that is missing or does not hold what its
// layout promises reads as a record without constants (every field zero, both lists
// empty), which the plate models refuse (VastrelException 403). Numbers are read as the
// C library reads them (strtod/strtol under the C locale; no number reads as 0).
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/records/FitHead.h"

namespace vastrelUtils {

// ---- plate constants ----

// Line 1 the number of rows n, line 2 RA, line 3 DE, then n lines "CO1[i]<TAB>CO2[i]";
// numbers as FloatToStr writes them (six significant digits). Rows stop at the shorter
// list and n counts the rows written. Throws VastrelException (7, the path) when the
// file cannot be written.
void sAstroPlate(const std::string& path, TPlateRec plate);
// The plate of a file written by sAstroPlate: RA, DE, CO1 and CO2; every other field 0.
TPlateRec lAstroPlate(const std::string& path);
// The fixed-column form: line 3 the count n, line 5 RA, line 7 DE, and from line 8 n
// lines, each holding CO1[i] in columns 2-51 and CO2[i] in columns 52-101 (a line of 51
// to 100 characters gives a shorter second field; one of 50 or fewer has none and makes
// the file malformed).
TPlateRec LoadArrAstroPlate(const std::string& path);

// Two lines: "RA0\tDE0\tMx\tMy\tPoleRA\tPoleDE\tFocus\tGamma" and the eight values
// separated by TABs, RA0 and DE0 with 6 decimals, the others with 2. Throws
// VastrelException (7, the path) when the file cannot be written.
void SaveAstroParam(const std::string& path, double RA0, double DE0, double Mx, double My, double PoleRA,
                    double PoleDE, double Focus, double Gamma);

// The ASTAP result: with line 1 exactly "PLTSOLVD=T" and at least 13 lines, the values
// (the text after the first "=") of lines 4 and 5 go to the header's plate centre RA and
// DE (the header's CRVAL1 and CRVAL2) and those of lines 10 to 13 to CD1_1, CD1_2, CD2_1
// and CD2_2; returns 1. Otherwise (missing, unsolved, short, or a value line without
// "=") returns 0 with the header unchanged.
int lIniASTAP(const std::string& path, TFitHead& head);

// ---- model-61 and ALM exchange ----

// Model-61 parameter file: "<model>\t//ModelAPl", "<pathOUT>\t//pathOUT", "Xc\tXf\tXw", then
// one line per index of the three lists (rows stop at the shortest) with the values in
// FloatToStr form separated by TABs. The old file is removed first, so a file that
// cannot be written is absent rather than stale; nothing is reported.
void sParamAstroQVT_61(const std::string& path, std::vector<double> Xc, std::vector<double> Xf,
                       std::vector<double> Xw, int model, const std::string& pathOUT);
// Appends the number of every line from the fourth on; a missing file adds nothing.
void LoadResult61(const std::string& path, std::vector<double>& values);

// ALM parameter file of the kind 11 or 22 (pixel positions, titles "xBlob\tyBlob") or 12
// or 21 (sky positions, "RACat\tDECat"): the model size n, the image centre, the plate
// centre, the output path, the first n constants of each list with 20 decimals each
// followed by a blank, the titles, and the position pairs with 10 decimals (rows stop at
// the shorter list). Another kind throws VastrelException (5), n below 0 as well, and n
// above either constant list VastrelException (403); nothing is written then. The old
// file is removed first; a file that cannot be written is not reported.
void MakeParamForALM(const std::string& path, int kind, std::vector<double> first, std::vector<double> second,
                     const TPlateRec& plate, double xCenter, double yCenter, int n, const std::string& pathOUT);
// Appends the first and the second TAB-separated number of every line after the title;
// a line without a second field is passed over, so the lists stay in step.
void lResult_ALM(const std::string& path, std::vector<double>& first, std::vector<double>& second);

}  // namespace vastrelUtils
