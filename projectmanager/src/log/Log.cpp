/*
 * Buffers time-stamped log lines in memory and appends them to one file in batches. A message is
 * formatted, stamped and queued under a lock; once FlushLines lines are waiting, or on a forced
 * flush, the batch goes to disk. Lines that could not be written stay queued for the next attempt.
 * A process-wide pointer lets other code log without holding the object; it does not own the log,
 * so it must be reset before the log is destroyed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "projectmanager/log/uWulLog.h"

namespace wul {

namespace {

std::atomic<TWulLog*> installedLog{nullptr};

std::string NowText() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[96];  // room for any field values, so no warning of truncation
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
    return text;
}

// Formats in two passes: the first only measures, and works on a copy because vsnprintf uses up
// the argument list. For "id %d" with 42 it measures 5, the buffer gets 6 to hold the terminator,
// and the result is cut back to 5.
std::string Format(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
    return text;
}

// Appends the lines and answers how many of them reached the file whole.
size_t AppendLines(const std::string& fileName, const std::vector<std::string>& lines) {
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec)) {
        std::filesystem::create_directories(std::filesystem::path(fileName).parent_path(), ec);
        if (ec) return 0;
    }
    int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    struct stat st {};
    // A file that has reached MaxFileSize is emptied before the append: its old lines are dropped,
    // not moved to another file.
    if (::fstat(fd, &st) != 0 || (st.st_size >= TWulLog::MaxFileSize && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return 0;
    }
    std::string block;
    for (const auto& line : lines) block += line + "\n";
    size_t written = 0;
    while (written < block.size()) {
        ssize_t n = ::write(fd, block.data() + written, block.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    ::close(fd);
    // Each line counts with its line break. With lines of 3 and 5 characters and 7 bytes written,
    // the first ends at 4 and the second would end at 10, so the answer is 1 and the second line
    // is written again later.
    size_t whole = 0;
    for (size_t bytes = 0; whole < lines.size() && bytes + lines[whole].size() + 1 <= written; ++whole)
        bytes += lines[whole].size() + 1;
    return whole;
}

}  // namespace

TWulLog::TWulLog(const std::string& programDir)
    : locker_("{B8733028-FD93-48F9-A75A-093555C8E8D3}"),
      processId_(static_cast<int32_t>(::getpid())),
      fileName_((std::filesystem::path(programDir) / "orvex" / "logs" / "orvexprojectmanager.log").string()) {}

TWulLog::~TWulLog() {
    try {
        Flush(true);
    } catch (...) {
        // Nothing can be reported from here.
    }
}

void TWulLog::Write(const std::string& message) {
    std::lock_guard<TWulLocker> guard(locker_);
    lines_.push_back(NowText() + " [" + std::to_string(processId_) + "]: " + message);
    Flush(false);
}

void TWulLog::WriteFmt(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string message = Format(format, args);
    va_end(args);
    Write(message);
}

// Write calls this with the lock already held, so the locker has to let one thread take it twice.
void TWulLog::Flush(bool force) {
    std::lock_guard<TWulLocker> guard(locker_);
    if (lines_.empty() || (!force && lines_.size() < FlushLines)) return;
    size_t written = AppendLines(fileName_, lines_);
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(written));
}

TWulLog* WulLog() { return installedLog.load(); }

void SetWulLog(TWulLog* log) { installedLog.store(log); }

void WulLogFmt(const char* format, ...) {
    TWulLog* log = WulLog();
    if (log == nullptr) return;
    va_list args;
    va_start(args, format);
    std::string message = Format(format, args);
    va_end(args);
    log->Write(message);
}

}  // namespace wul
