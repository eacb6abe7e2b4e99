// A program that starts as the processing programs do: it records each start of its
// process in the file named by its first argument, then prints the allocator's tunables
// and its arguments, one per line.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "vastrel/core/HugePages.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (FILE* starts = std::fopen(argv[1], "a")) {
        std::fprintf(starts, "%ld\n", static_cast<long>(::getpid()));
        std::fclose(starts);
    }
    vastrelMath::StartWithHugePageHeap(argv);
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::printf("%s\n", tunables ? tunables : "(unset)");
    for (int i = 2; i < argc; ++i) std::printf("[%s]\n", argv[i]);
    return 0;
}
