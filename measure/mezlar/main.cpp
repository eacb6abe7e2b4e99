// mezlar TASK-FILE MODE: measures what a task file asks on frames of a series.
#include <malloc.h>

#include "Mezlar.h"

int main(int argc, char** argv) {
    // A frame's processing makes and frees lists of segments and results of up to a few
    // MiB by the thousand. Kept by the allocator instead of returned to the system, their
    // pages are reused rather than mapped and faulted in anew each time (the frame-sized
    // arrays have a store of their own).
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return vastrelUtils::MezlarMain(argc, argv);
}
