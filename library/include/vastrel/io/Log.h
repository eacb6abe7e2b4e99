#pragma once
// The plain text log of the processing programs: one stamped line per event.
#include <string>

struct TParamFittingHAND;

namespace vastrelUtils {

// Appends "<stamp> <text>\n" to the log and flushes it. Never fails towards the caller:
// an empty path, a missing folder or an unwritable file just means no line.
void slog(const std::string& logPath, const std::string& text);

// Echo of a marks task into the log, one value per line, so a log shows what was measured.
void sInputMezlar(const std::string& logPath, const std::string& title, const TParamFittingHAND& task);
// Echo of a peak task.
void sInputHandPeak(const std::string& logPath, const std::string& title, const TParamFittingHAND& task);

}  // namespace vastrelUtils
