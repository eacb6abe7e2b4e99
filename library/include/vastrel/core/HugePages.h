#pragma once
// Start-up of the processing programs: the C library's allocator backs the heap with
// transparent huge pages only when told so when the process starts (a glibc tunable).
// Otherwise the kernel faults in and zeroes each 4 KiB page of a frame's worth of
// small allocations at first touch, a third of a first detection's time on a fresh
// process, most of it counted as system time.
#include <string>

namespace vastrelMath {

// The GLIBC_TUNABLES value to start again with, from the present one (null when unset)
// and the kernel's transparent huge page mode (the text of
// /sys/kernel/mm/transparent_hugepage/enabled); empty when the process should go on as it
// is: the setting is there already (the user's own value holds), or the kernel never
// gives huge pages.
std::string HugePageTunables(const char* current, const std::string& kernelMode);

// Runs this program again (the same file, arguments and process) with the allocator's
// huge pages on, when HugePageTunables says so; returns when it does not or when the
// start fails, and the program goes on with ordinary pages. First thing in main, before
// any thread or open file matters.
void StartWithHugePageHeap(char** argv) noexcept;

}  // namespace vastrelMath
