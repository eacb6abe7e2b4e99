#pragma once
// Block measurement files: six opening lines (the second names the telescope), then per
// object a line "name altname", measurement lines of seven blank-separated fields
// "DD.MM.YYYY hh:mm:ss.sss x HH:MM:SS.ss +DD:MM:SS.s x mag" and a closing line.
#include <string>
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/core/FuncRes.h"

namespace vastrelUtils {

// One entry per object line, in file order; every track gets the originator as
// Observatory. An object line right after the previous object's measurements closes that
// object and opens the new one. A measurement line whose date does not have three
// "."-separated parts throws VastrelException (code 5, the line number from 1 in the comment).
std::vector<TrackVtorichka> lckako_meas(const std::vector<std::string>& lines, const std::string& originator);
// Lines of the file; a missing or short file gives an empty list.
std::vector<TrackVtorichka> lckako_meas(const std::string& path, const std::string& originator);
// Same without throwing: reading stops at a bad line, the objects read before it are
// returned and result holds code 5 with the line number; otherwise result is success.
std::vector<TrackVtorichka> lckako_meas(const std::vector<std::string>& lines, const std::string& originator,
                                        TFuncRes& result);
std::vector<TrackVtorichka> lckako_meas(const std::string& path, const std::string& originator, TFuncRes& result);

}  // namespace vastrelUtils
