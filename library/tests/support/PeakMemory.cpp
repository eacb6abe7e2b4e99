/*
 * Forks a child that reads the kernel's peak figure for its own address space before and after the
 * callback, then sends the difference back through a pipe. A failed pipe or fork, a short read or
 * an abnormal exit gives -1.
 */
#include "PeakMemory.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvextest {

namespace {

long VmPeakKb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, "VmPeak:", 7) == 0) kb = std::strtol(line + 7, nullptr, 10);
    std::fclose(f);
    return kb;
}

}  // namespace

long PeakAddressSpaceGrowthKb(const std::function<void()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        ::close(fds[0]);
        const long before = VmPeakKb();
        try {
            body();
        } catch (...) {
        }
        // VmPeak never falls, so a body that stays below the peak already reached gives a growth
        // of 0.
        const long after = VmPeakKb();
        const long growth = before < 0 || after < 0 ? -1 : after - before;
        (void)!::write(fds[1], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(fds[1]);
    long growth = -1;
    // A child killed inside the body writes nothing, and this read then meets end of file instead
    // of blocking, because the parent has closed its own write end.
    if (::read(fds[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = -1;
    ::close(fds[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0 ? growth : -1;
}

}  // namespace orvextest
