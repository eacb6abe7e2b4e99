/*
 * Forks a child that drops root before it runs a check, and carries the result back in the exit
 * status, where 254 is reserved for a child that kept root.
 */
#include "Unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace orvextest {

namespace {

constexpr int kNobody = 65534;
constexpr int kKeptRoot = 254;  // exit status of a child that could not give root up

bool GiveRootUp() {
    if (::geteuid() != 0) return true;
    // The groups go first: after setuid the process has no right left to change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return false;
    return ::geteuid() != 0;
}

}  // namespace

int RunUnprivileged(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!GiveRootUp()) _exit(kKeptRoot);
        int code = 255;
        try {
            code = body();
        } catch (...) {
            code = 255;
        }
        // A body result of exactly 254 would read as a child that kept root, so it is turned into
        // 255.
        _exit(code == kKeptRoot ? 255 : code & 0xff);
    }
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == kKeptRoot ? -1 : WEXITSTATUS(status);
}

}  // namespace orvextest
