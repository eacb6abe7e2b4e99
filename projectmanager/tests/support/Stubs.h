#pragma once
// Stub programs that stand in for the outside ones (updater, viewer, editor) in the
// project manager's tests: each run records its working folder and arguments in a file
// of its own beside the stub. Also waiting, and environment variables set for a while.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"

namespace pmtest {

namespace fs = std::filesystem;

// Sets an environment variable for the object's life.
class ScopedEnvVar {
public:
    ScopedEnvVar(const std::string& name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name.c_str())) old_ = old;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvVar() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// One run of a stub program.
struct StubRun {
    std::string WorkingFolder;
    std::vector<std::string> Arguments;
};

struct StubOptions {
    int ExitCode = 0;
    std::string Output;      // written on the standard output
    int SleepSeconds = 0;    // before it ends
};

// Writes an executable stub at path.
inline void WriteStub(const std::string& path, const StubOptions& options = {}) {
    fs::create_directories(fs::path(path).parent_path());
    orvextest::WriteAll(path + ".output", options.Output);
    const std::string script =
        "#!/bin/sh\n"
        "record=\"$0.run.$$\"\n"
        "{ printf '%s\\0' \"$(pwd)\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$record.tmp\"\n"
        "mv \"$record.tmp\" \"$record\"\n"
        "cat \"$0.output\"\n"
        "sleep " + std::to_string(options.SleepSeconds) + "\n"
        "touch \"$record.done\" 2>/dev/null\n"
        "exit " + std::to_string(options.ExitCode) + "\n";
    orvextest::WriteAll(path, script);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

inline std::vector<std::string> StubRecordFiles(const std::string& path) {
    std::vector<std::string> files;
    const std::string prefix = fs::path(path).filename().string() + ".run.";
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(path).parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.find('.', prefix.size()) == std::string::npos)
            files.push_back(it->path().string());
    }
    return files;
}

// The runs of the stub recorded so far.
inline std::vector<StubRun> StubRuns(const std::string& path) {
    std::vector<StubRun> runs;
    for (const std::string& file : StubRecordFiles(path)) {
        const std::string text = orvextest::ReadAll(file);
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
            parts.push_back(text.substr(start, end - start));
        if (parts.empty()) continue;
        runs.push_back({parts.front(), std::vector<std::string>(parts.begin() + 1, parts.end())});
    }
    return runs;
}

// Runs of the stub that have ended.
inline size_t StubRunsDone(const std::string& path) {
    size_t done = 0;
    for (const std::string& file : StubRecordFiles(path)) done += fs::exists(file + ".done") ? 1 : 0;
    return done;
}

}  // namespace pmtest
