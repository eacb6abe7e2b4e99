#pragma once
// Tab-separated lists of VSX variable stars and of VSP comparison stars. Readers give an
// empty result (or leave an in-place list unchanged) for a missing file and read text
// that is no number as 0; numbers are read and written with "." whatever the locale.
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"

// One comparison star of the plain comparison-star list.
struct TSeqcharts {
    std::string Sequence;
    std::string AUID;
    std::string Label;
    std::string Comments;
    double Ra = 0;  // degrees
    double De = 0;  // degrees
    double U = 0;
    double B = 0;
    double V = 0;
    double BV = 0;
    double Rc = 0;
    double Ic = 0;
    double J = 0;
    double H = 0;
    double K = 0;
    double P = 0;  // not carried by the list
    double Z = 0;
    bool operator==(const TSeqcharts&) const = default;
};

namespace vastrelUtils {

// "v2", the typed column header, one row per star. Throws VastrelException (code 7)
// when the file cannot be written; an existing list is replaced only when complete.
void SaveVSX(const std::string& path, const std::vector<TVSX>& stars);
// Stars of a list written by SaveVSX; every star's unnamed value is set to -1000.
std::vector<TVSX> LoadVSX(const std::string& path);
// Plain star list with one title line; fills the caller's list in place, setting only
// the fields each line gives.
void lListVSX(const std::string& path, std::vector<TVSX>& stars);
// Plain comparison-star list with one title line; fills the caller's list in place.
void lListSeqcharts(const std::string& path, std::vector<TSeqcharts>& stars);
// VSP comparison-star list with two title lines; "Nan" magnitudes stay 0.
std::vector<TRecVSP> lVSP(const std::string& path);

}  // namespace vastrelUtils
