#include <cstdio>
#include <string>
#include <vector>

#include "Quessel.h"
#include "vastrel/io/ResultFile.h"

// An installation may give a task path for runs without one; by default there is none.
#ifndef QUESSEL_DEFAULT_TASK_PATH
#define QUESSEL_DEFAULT_TASK_PATH ""
#endif

// The caller learns the outcome from the result file, so the exit code is 0 whatever
// happens, unless that file could not be written: then an old one there is not this
// run's, and standard error and the exit code are all that is left to say so.
int main(int argc, char** argv) {
    try {
        const std::string taskPath = argc == 2 ? std::string(argv[1]) : std::string(QUESSEL_DEFAULT_TASK_PATH);
        const std::string logPath = std::string(argc > 0 && argv[0] ? argv[0] : "quessel") + ".log";
        RunConversionTask(taskPath, logPath);
    } catch (...) {
    }
    const std::vector<std::string> unwritten = vastrelUtils::FailedResultFiles();
    for (const std::string& path : unwritten)
        std::fprintf(stderr, "quessel: result file cannot be written: %s\n", path.c_str());
    return unwritten.empty() ? 0 : 1;
}
