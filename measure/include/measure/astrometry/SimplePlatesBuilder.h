#pragma once
// One-variable plates built and applied, from lists in memory or from parameter files.
// A one-variable plate is a TPlateRec whose CO1 holds the polynomial's coefficients
// (slope first, constant term second, then the higher powers: SimpleReduction.h); every
// other field stays zero. Run from a parameter file, the builder writes its output and
// one result line per run (PlatesBuilderBase.h).
//
// Parameter files are TAB-separated lines (a field is a piece of a line cut at TABs);
// numbers are read as strtod/strtol read them under the C locale. A file or line below
// what its layout needs is refused by the readers with VastrelException (5, the path as
// comment), before anything they fill changes.
#include <cstdint>
#include <string>
#include <vector>

#include "measure/astrometry/PlatesBuilderBase.h"
#include "vastrel/records/Blob.h"

namespace SimplePlatesBuilderNs {

class SimplePlatesBuilder : public PlatesBuilderBase {
public:
    // The coefficient count and the output name of the last plate built from a file.
    int32_t count = 0;
    std::string name;

    // The plate of count coefficients (2, 3, 4 or 6, else VastrelException 5) fitted to
    // y over x, each point weighted by 1 / sigma^2 (the sigma list as long as the points);
    // code gets the fit's completion code (-1 until the fit has run).
    TPlateRec BuildPlates(int count, const std::vector<double>& x, const std::vector<double>& y,
                          const std::vector<double>& sigma, int& code);
    // The plate's polynomial at every x, its degree by the length of CO1 (2, 3, 4 or 6);
    // any other length gives -1 for every x.
    std::vector<double> Calculate(const TPlateRec& plate, const std::vector<double>& x);
    // "# 1", "Model", the count, then CO1[0..count-1] with 35 decimals right-aligned in 50
    // characters (a longer number is not cut). A count above CO1 throws
    // VastrelException (403), a negative one (5); a file that cannot be written (7).
    void SavePlateRec(const std::string& path, int count, const TPlateRec& plate);

    // Fit parameter file: line 1 the count, line 2 the output name, line 3 not read, then
    // one point a line: y, x and, on a line of exactly three fields, sigma (else 1). The
    // lists are appended to. A file without lines changes nothing; one of a single line,
    // or a point line of fewer than two fields, is refused.
    void loadplatesParams(const std::string& path, int& count, std::string& name, std::vector<double>& x,
                          std::vector<double>& y, std::vector<double>& sigma);
    // Evaluation parameter file: line 1 the count, line 2 the output name, line 3 the
    // coefficients (words after the first, as readPlates reads them) into CO1, lines 4
    // and 5 not read, one x a line from line 6. All lines come back in `lines`. A file of
    // fewer than three lines is refused.
    void loadParamsInputData(const std::string& path, int& count, std::string& name, TPlateRec& plate,
                             std::vector<std::string>& lines);
    void loadParamsXToX(const std::string& path, int& count, std::string& name, std::vector<double>& x,
                        TPlateRec& plate);

    // Fits the plate of a fit parameter file, writes the plate file at the output name,
    // the face file at the name + ".xml" and a success line with the comment to the
    // result file, and returns the plate. A missing or empty parameter file, a count other
    // than 2, 3, 4 or 6, a file or line the reader refuses, or a fit ALGLIB refuses (no
    // points, a sigma of 0) write a failure line and its error file instead, and nothing
    // else; the plate returned is then zero.
    TPlateRec BuildPlates(const std::string& parameterPath, const std::string& comment, const std::string& resultPath);
    // Evaluates the plate of an evaluation parameter file at its x values, writes the value
    // file ("Xf'", then one value a line with 20 significant digits; -1 for every x when
    // the count is not 2, 3, 4 or 6) at the output name and a success line. A file the
    // reader refuses, fewer coefficients than the count, or a value file that cannot be
    // written give a failure line and its error file.
    void Calculate(const std::string& parameterPath, const std::string& comment, const std::string& resultPath);
};

}  // namespace SimplePlatesBuilderNs
