#include <string>

#include "Quessel.h"

// An installation may give a task path for runs without one; by default there is none.
#ifndef QUESSEL_DEFAULT_TASK_PATH
#define QUESSEL_DEFAULT_TASK_PATH ""
#endif

// The caller learns the outcome from the result file only, so the exit code is 0
// whatever happens.
int main(int argc, char** argv) {
    try {
        const std::string taskPath = argc == 2 ? std::string(argv[1]) : std::string(QUESSEL_DEFAULT_TASK_PATH);
        const std::string logPath = std::string(argc > 0 && argv[0] ? argv[0] : "quessel") + ".log";
        RunConversionTask(taskPath, logPath);
    } catch (...) {
    }
    return 0;
}
