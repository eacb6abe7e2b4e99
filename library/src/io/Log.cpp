/*
 * Appends one time-stamped line to a log file, which is opened and closed on each call; without a
 * usable path the text is dropped.
 */
#include "vastrel/io/Log.h"

#include <cstdio>

#include "vastrel/time/Dates.h"

namespace vastrelUtils {

void slog(const std::string& logPath, const std::string& text) {
    if (logPath.empty()) return;
    FILE* fp = std::fopen(logPath.c_str(), "a");
    if (!fp) return;
    std::string line = NowToDateTime(" ");
    line += ' ';
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), fp);
    std::fflush(fp);
    std::fclose(fp);
}

}  // namespace vastrelUtils
