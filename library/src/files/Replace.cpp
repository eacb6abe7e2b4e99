#include "vastrel/files/Replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>

namespace vastrelUtils {

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The pid of a name ending in ".tmp<pid>_<n>", or 0.
long TempOwner(const std::string& name) {
    const std::size_t dot = name.rfind(".tmp");
    if (dot == std::string::npos || dot == 0) return 0;
    std::size_t i = dot + 4;
    long pid = 0;
    std::size_t digits = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 10; ++i, ++digits)
        pid = pid * 10 + (name[i] - '0');
    if (digits == 0 || i >= name.size() || name[i] != '_' || i + 1 == name.size()) return 0;
    for (++i; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return 0;
    return pid;
}

bool ProcessGone(long pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// A folder path without the separators at its end ("/" stays "/").
std::string WithoutEndSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The names of the entries of a folder, sorted; false when it cannot be listed or holds
// anything but regular files.
bool RegularFilesOf(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    bool onlyFiles = true;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::lstat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) onlyFiles = false;
        names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return onlyFiles;
}

// Removes a staging folder and the files in it; false when it holds anything else.
bool RemoveStage(const std::string& stage) {
    std::vector<std::string> names;
    if (!RegularFilesOf(stage, names)) return false;
    for (const std::string& name : names) ::unlink((stage + "/" + name).c_str());
    return ::rmdir(stage.c_str()) == 0;
}

// Each folder is swept once per process: writers of many files pay one listing.
void SweepOnce(const std::string& folder) {
    static std::mutex lock;
    static std::set<std::string> swept;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!swept.insert(folder).second) return;
    }
    RemoveDeadTemporaries(folder);
}

}  // namespace

int RemoveDeadTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        const long pid = TempOwner(name);
        if (pid == 0 || pid == static_cast<long>(::getpid()) || !ProcessGone(pid)) continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

int RemoveDeadStagingFolders(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    std::vector<std::string> dead;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        const long pid = TempOwner(name);
        if (pid == 0 || pid == static_cast<long>(::getpid()) || !ProcessGone(pid)) continue;
        struct stat st {};
        const std::string path = folder + "/" + name;
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) dead.push_back(path);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& path : dead)
        if (RemoveStage(path)) ++removed;
    return removed;
}

int CreateTempBeside(const std::string& target, std::string& temp) {
    SweepOnce(FolderOf(target));
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    temp.clear();
    return -1;
}

bool SyncDescriptor(int fd) { return ::fsync(fd) == 0; }

bool SyncPath(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool RenameOver(const std::string& temp, const std::string& target) {
    if (::rename(temp.c_str(), target.c_str()) != 0) return false;
    // The rename itself is on the disk only once the folder is; a folder that cannot be
    // flushed (some file systems refuse) does not undo it.
    const int fd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
    return true;
}

FileReplacement::FileReplacement(const std::string& target) : target_(target) {
    struct stat st {};
    // A link stays a link: the file it points to is the one replaced.
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
    }
    if (target_.empty() || target_.back() == '/') {
        error_ = EISDIR;
        return;
    }
    const bool existed = ::stat(target_.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode)) {
        error_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return;
    }
    const int fd = CreateTempBeside(target_, temp_);
    if (fd < 0) {
        error_ = errno != 0 ? errno : EIO;
        return;
    }
    if (existed) (void)::fchmod(fd, st.st_mode & 07777);
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        error_ = errno;
        ::close(fd);
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

FileReplacement::~FileReplacement() {
    if (file_ != nullptr) std::fclose(file_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void FileReplacement::put(const void* data, std::size_t size) {
    if (file_ == nullptr || error_ != 0 || size == 0) return;
    if (std::fwrite(data, 1, size, file_) != size) error_ = errno != 0 ? errno : EIO;
}

void FileReplacement::fail(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
}

void FileReplacement::releaseName() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
    ::unlink(temp_.c_str());
    released_ = true;
}

bool FileReplacement::commit() {
    if (temp_.empty() || (file_ == nullptr && !released_)) {
        if (error_ == 0) error_ = EBADF;
        return false;
    }
    // A writer that took the name, or replaced the temporary file by one of its own, left
    // another file there than the one opened here: that one is flushed by its name.
    bool byName = released_;
    if (file_ != nullptr) {
        struct stat mine {}, named {};
        if (::fstat(::fileno(file_), &mine) != 0 || ::stat(temp_.c_str(), &named) != 0 ||
            mine.st_ino != named.st_ino || mine.st_dev != named.st_dev)
            byName = true;
        // On the disk before the rename: after a power cut the target is the old file or
        // the whole new one, never an empty one.
        if (std::fflush(file_) != 0 || (!byName && !SyncDescriptor(::fileno(file_)))) fail(errno);
        if (std::fclose(file_) != 0) fail(errno);
        file_ = nullptr;
    }
    if (byName && error_ == 0 && !SyncPath(temp_)) fail(errno);
    if (error_ == 0 && !RenameOver(temp_, target_)) fail(errno);
    if (error_ != 0) return false;  // the destructor removes the temporary file
    temp_.clear();
    return true;
}

StagedFiles::StagedFiles(const std::string& folder, const std::string& name) {
    const std::string base = WithoutEndSlash(folder);
    RemoveDeadStagingFolders(base);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string stage =
            base + "/" + name + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        if (::mkdir(stage.c_str(), 0777) == 0) {
            stage_ = stage + "/";
            return;
        }
        if (errno != EEXIST) break;
    }
    error_ = errno != 0 ? errno : EIO;
    failed_ = base;
}

StagedFiles::~StagedFiles() {
    if (!stage_.empty()) RemoveStage(WithoutEndSlash(stage_));
}

void StagedFiles::place(const std::string& name, const std::string& target) { placed_.emplace_back(name, target); }

bool StagedFiles::commit(const std::string& folder) {
    const auto fail = [this](int error, const std::string& path) {
        if (error_ == 0) {
            error_ = error != 0 ? error : EIO;
            failed_ = path;
        }
        return false;
    };
    if (stage_.empty()) return fail(EBADF, stage_);
    std::vector<std::string> names;
    if (!RegularFilesOf(WithoutEndSlash(stage_), names)) return fail(EINVAL, stage_);
    const std::string destination = WithoutEndSlash(folder);
    struct stat st {};
    if (::mkdir(destination.c_str(), 0777) != 0 && errno != EEXIST) return fail(errno, destination);
    if (::stat(destination.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(ENOTDIR, destination);

    struct Move {
        std::string from, to;
    };
    std::vector<Move> moves;
    for (const std::string& name : names) {
        const bool elsewhere = std::any_of(placed_.begin(), placed_.end(), [&](const auto& p) { return p.first == name; });
        if (!elsewhere) moves.push_back({stage_ + name, destination + "/" + name});
    }
    for (const auto& [name, target] : placed_) {
        if (std::find(names.begin(), names.end(), name) == names.end()) return fail(ENOENT, target);
        moves.push_back({stage_ + name, target});
    }

    struct stat staged {};
    if (::stat(stage_.c_str(), &staged) != 0) return fail(errno, stage_);
    for (Move& m : moves) {
        // A link stays a link: the file it points to is the one replaced.
        if (::lstat(m.to.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (char* real = ::realpath(m.to.c_str(), nullptr)) {
                m.to = real;
                std::free(real);
            }
        }
        if (::stat(m.to.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, m.to);
            (void)::chmod(m.from.c_str(), st.st_mode & 07777);
        }
        struct stat target {};
        if (::stat(FolderOf(m.to).c_str(), &target) != 0) return fail(errno, m.to);
        if (target.st_dev != staged.st_dev) return fail(EXDEV, m.to);
    }
    // Every file on the disk before the first rename: after a power cut each target is
    // its old file or its whole new one.
    for (const Move& m : moves)
        if (!SyncPath(m.from)) return fail(errno, m.to);
    for (const Move& m : moves)
        if (!RenameOver(m.from, m.to)) return fail(errno, m.to);
    (void)::rmdir(WithoutEndSlash(stage_).c_str());
    stage_.clear();
    return true;
}

bool ReplaceFileContent(const std::string& target, const std::string& content, int* error) {
    FileReplacement out(target);
    out.put(content);
    const bool ok = out.commit();
    if (error != nullptr) *error = out.error();
    return ok;
}

}  // namespace vastrelUtils
