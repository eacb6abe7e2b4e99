#pragma once
// The result-record and throwing forms shared by the track readers that stop at a bad line.
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/time/Dates.h"

namespace vastrelUtils::trackreading {

// The date group DDMMYY (year 20YY) of telegrams and MEA files names a day of the
// calendar; anything else would read as MJD 0 or a day of another month. At least six
// characters.
inline bool IsDateGroup(const std::string& group) {
    for (std::size_t i = 0; i < 6; ++i)
        if (group[i] < '0' || group[i] > '9') return false;
    const int day = (group[0] - '0') * 10 + (group[1] - '0');
    const int month = (group[2] - '0') * 10 + (group[3] - '0');
    const int year = 2000 + (group[4] - '0') * 10 + (group[5] - '0');
    if (day < 1 || month < 1 || month > 12) return false;
    int y = 0, m = 0, d = 0;
    MJDToYMD(YMDToMJD(year, month, day), y, m, d);
    return y == year && m == month && d == day;
}

// read(lines, fault, faultLine) fills fault and faultLine (from 1) when it stops at a bad
// line; that gives code 5 with the line number, after "path: " when a path is given.
template <class Reader>
std::vector<TrackVtorichka> Read(Reader&& read, const std::vector<std::string>& lines, const std::string& path,
                                 TFuncRes& result) {
    std::string fault;
    int line = 0;
    auto tracks = read(lines, fault, line);
    const std::string where = path.empty() ? "" : path + ": ";
    result = fault.empty() ? GetErrCode(0, "") : GetErrCode(5, where + "line " + std::to_string(line) + ": " + fault);
    return tracks;
}

template <class Reader>
std::vector<TrackVtorichka> ReadOrThrow(Reader&& read, const std::vector<std::string>& lines,
                                        const std::string& path) {
    TFuncRes r;
    auto tracks = Read(read, lines, path, r);
    if (r.code != 0) ThrowErrCode(r.code, r.comment);
    return tracks;
}

}  // namespace vastrelUtils::trackreading
