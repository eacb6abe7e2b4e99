#include <exception>
#include <string>

#include "Zembra.h"

// The caller learns the outcome from the result file only, so the exit code is 0
// whatever happens.
int main(int argc, char** argv) {
    try {
        const std::string taskPath = argc == 2 ? std::string(argv[1]) : std::string();
        pStartUnPack(taskPath);
    } catch (...) {
    }
    return 0;
}
