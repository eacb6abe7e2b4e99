#pragma once
// The project manager's diagnostic log "orvex/logs/orvexprojectmanager.log" beside the
// programs. Lines are buffered and written 50 at a time and when the log is destroyed;
// any thread may write. The file starts again empty once it has reached 2 MiB.
#include <cstdint>
#include <string>
#include <vector>

#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

class TWulLog {
public:
    static constexpr size_t FlushLines = 50;
    static constexpr int64_t MaxFileSize = 2097152;

    // programDir: the program folder, with or without a trailing separator.
    explicit TWulLog(const std::string& programDir);
    // Writes what is still buffered; errors are swallowed.
    ~TWulLog();
    TWulLog(const TWulLog&) = delete;
    TWulLog& operator=(const TWulLog&) = delete;

    // Adds "yyyy-mm-ddThh:nn:ss.zzz [pid]: message" (local time) and flushes without force.
    void Write(const std::string& message);
    // printf-style message, then Write.
    void WriteFmt(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes the buffered lines when forced or when 50 or more are waiting. File errors
    // are swallowed; lines that did not reach the file stay for the next flush.
    void Flush(bool force);

    const std::string& FileName() const { return fileName_; }
    int32_t ProcessId() const { return processId_; }

private:
    TWulLocker locker_;
    int32_t processId_;
    std::vector<std::string> lines_;
    std::string fileName_;
};

// The program's log for the run, installed by its start-up (not owned). Until one is
// installed, and after it is removed, WulLogFmt drops its lines.
TWulLog* WulLog();
void SetWulLog(TWulLog* log);
void WulLogFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace wul
