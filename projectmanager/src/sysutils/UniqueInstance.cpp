#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "projectmanager/sysutils/uWulDialogs.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

namespace {

std::mutex lockFileMutex;
int lockFile = -1;

}  // namespace

bool TWulUniqueInstance::Check() {
    return Check(std::filesystem::path(RunningExeName()).parent_path().string());
}

bool TWulUniqueInstance::Check(const std::string& programDir) {
    std::filesystem::path folder = std::filesystem::path(programDir) / "orvex";
    // A fresh installation may lack the product folder; the program makes it later anyway
    // (profiles, log), so it must not keep the first start from running.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string path = (folder / "orvexprojectmanager.lock").string();
    // Close-on-exec: programs started later must not inherit and keep the lock.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        std::lock_guard<std::mutex> guard(lockFileMutex);
        if (lockFile >= 0) ::close(lockFile);
        lockFile = fd;
        return true;
    }
    if (fd >= 0) ::close(fd);
    ShowWarning("Orvex Project Manager", "Only one instance can be active at a time!");
    return false;
}

void TWulUniqueInstance::Release() {
    std::lock_guard<std::mutex> guard(lockFileMutex);
    if (lockFile >= 0) ::close(lockFile);
    lockFile = -1;
}

}  // namespace wul
