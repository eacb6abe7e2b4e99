#pragma once
// Small text formats of satellite processing: the TAB-separated satellite list,
// three-line element set files, the element-set output of the satellite checker and the
// one-line form of a coordinate comparison record.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/records/Porogs.h"  // TTLEstr

// One entry of the satellite list.
struct TSatName {
    int32_t Number = 0;
    std::string Text1;
    std::string Text2;
    bool operator==(const TSatName&) const = default;
};

// A coordinate comparison record: 23 numbers, a text and one more number (position 23).
struct TCoordSat {
    std::array<double, 23> Values {};
    std::string Text;
    double Value23 = 0;
    bool operator==(const TCoordSat&) const = default;
};

namespace vastrelUtils {

// The first line is a title; one entry per further line (fields missing from a line
// stay 0 or empty). A missing file gives an empty list.
std::vector<TSatName> lNameSat(const std::string& path);

// Sets of lines beginning "0", "1" and "2"; a set is complete at its "2" line and takes
// the "0" and "1" lines seen last.
std::vector<TTLEstr> l3LEstr(const std::string& path);
// Three lines per set (an empty name line as "0"). Throws VastrelException (code 7) when
// the file cannot be written.
void s3LEstr(const std::string& path, const std::vector<TTLEstr>& sets);

// Appends to groups the checker's element lines: a "1" line opens a group, a "2" line
// joins the last one. Lines of fewer than six blank-separated fields are ignored.
void lDunmere_tle(const std::string& path, std::vector<std::vector<std::string>>& groups);

// The text, then every number with 9 decimals after a TAB, in the order the comparison
// reports use.
std::string DiffSysCoordSatToStr(const TCoordSat& record);

}  // namespace vastrelUtils
