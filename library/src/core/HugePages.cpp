#include "vastrel/core/HugePages.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vastrelMath {

namespace {

constexpr const char* kTunable = "glibc.malloc.hugetlb";

}  // namespace

std::string HugePageTunables(const char* current, const std::string& kernelMode) {
    // "always [madvise] never": the bracketed word is the mode in force.
    if (kernelMode.find('[') == std::string::npos || kernelMode.find("[never]") != std::string::npos) return {};
    const std::string present = current ? current : "";
    std::istringstream items(present);
    for (std::string item; std::getline(items, item, ':');)
        if (item.rfind(std::string(kTunable) + "=", 0) == 0) return {};
    const std::string ours = std::string(kTunable) + "=1";
    return present.empty() ? ours : present + ":" + ours;
}

void StartWithHugePageHeap(char** argv) noexcept {
#ifdef __GLIBC__
    try {
        if (argv == nullptr || argv[0] == nullptr) return;
        std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
        std::string mode;
        std::getline(in, mode);
        const std::string tunables = HugePageTunables(std::getenv("GLIBC_TUNABLES"), mode);
        if (tunables.empty()) return;
        // Set even when the start below fails: a second try would fail as well.
        if (::setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
        ::execv("/proc/self/exe", argv);
    } catch (...) {
        // Without the setting the program only runs slower.
    }
#else
    (void)argv;
#endif
}

}  // namespace vastrelMath
