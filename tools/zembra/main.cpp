#include <malloc.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Zembra.h"
#include "vastrel/io/ResultFile.h"

// The caller learns the outcome from the result file, so the exit code is 0 whatever
// happens, unless that file could not be written: then an old one there is not this
// run's, and standard error and the exit code are all that is left to say so.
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
    const std::vector<std::string> unwritten = vastrelUtils::FailedResultFiles();
    for (const std::string& path : unwritten)
        std::fprintf(stderr, "zembra: result file cannot be written: %s\n", path.c_str());
    return unwritten.empty() ? 0 : 1;
}
