#pragma once
// The result-record and throwing forms shared by the track readers that stop at a bad line.
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/time/Dates.h"

namespace vastrelUtils::trackreading {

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
