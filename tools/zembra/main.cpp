#include <malloc.h>

#include <exception>
#include <string>

#include "Zembra.h"

// The caller learns the outcome from the result file only, so the exit code is 0
// whatever happens.
int main(int argc, char** argv) {
    // CFITSIO compresses a frame row by row through zlib, whose working memory (a few
    // hundred KiB) is taken and given back for every row. Kept by the allocator instead
    // of returned to the system, it is reused rather than mapped and faulted in anew,
    // thousands of times a frame and again for every file of the task.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    try {
        const std::string taskPath = argc == 2 ? std::string(argv[1]) : std::string();
        pStartUnPack(taskPath);
    } catch (...) {
    }
    return 0;
}
