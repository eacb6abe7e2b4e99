// Preloaded into a writer under test (LD_PRELOAD): records every flush to the disk and
// every rename, each with what the file was at that moment, so a test can tell whether
// the bytes a rename makes visible were on the disk first. With ORVEX_SYNCSHIM_KILL set,
// the process kills itself at the first rename to exactly that new name: the crash
// between writing a file and renaming it into place.
//
// Lines of the log (ORVEX_SYNCSHIM_LOG), one per call, fields separated by TABs:
//   sync   PID DEV INO SIZE MTIME-NS KIND        (KIND: f a file, d a folder)
//   rename PID DEV INO SIZE MTIME-NS FOLDER-DEV FOLDER-INO OLD NEW
// Built without the sanitizers: it is loaded into every program a test starts.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

void Log(const std::string& line) {
    const char* path = std::getenv("ORVEX_SYNCSHIM_LOG");
    if (path == nullptr || *path == '\0') return;
    const int saved = errno;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const std::string text = line + "\n";
        // One write per line: lines of several processes do not mix.
        (void)!::write(fd, text.data(), text.size());
        ::close(fd);
    }
    errno = saved;
}

std::string Snapshot(const struct stat& st) {
    const long long ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + "\t" +
           std::to_string(static_cast<unsigned long long>(st.st_ino)) + "\t" +
           std::to_string(static_cast<long long>(st.st_size)) + "\t" + std::to_string(ns);
}

void NoteSync(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    Log("sync\t" + std::to_string(::getpid()) + "\t" + Snapshot(st) + "\t" + (S_ISDIR(st.st_mode) ? "d" : "f"));
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Paths relative to a folder descriptor are made whole through /proc.
std::string AtPath(int dirfd, const char* path) {
    if (path == nullptr) return "";
    if (path[0] == '/' || dirfd == AT_FDCWD) return path;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    char folder[4096];
    const ssize_t n = ::readlink(link, folder, sizeof folder - 1);
    if (n <= 0) return path;
    return std::string(folder, static_cast<std::size_t>(n)) + "/" + path;
}

void NoteRename(const std::string& from, const std::string& to) {
    struct stat st {}, folder {};
    if (::lstat(from.c_str(), &st) != 0) return;
    if (::stat(FolderOf(to).c_str(), &folder) != 0) return;
    Log("rename\t" + std::to_string(::getpid()) + "\t" + Snapshot(st) + "\t" +
        std::to_string(static_cast<unsigned long long>(folder.st_dev)) + "\t" +
        std::to_string(static_cast<unsigned long long>(folder.st_ino)) + "\t" + from + "\t" + to);
    const char* kill = std::getenv("ORVEX_SYNCSHIM_KILL");
    if (kill != nullptr && to == kill) ::raise(SIGKILL);
}

}  // namespace

extern "C" {

int fsync(int fd) {
    static auto next = Next<int (*)(int)>("fsync");
    const int rc = next(fd);
    if (rc == 0) NoteSync(fd);
    return rc;
}

int fdatasync(int fd) {
    static auto next = Next<int (*)(int)>("fdatasync");
    const int rc = next(fd);
    if (rc == 0) NoteSync(fd);
    return rc;
}

int rename(const char* from, const char* to) {
    static auto next = Next<int (*)(const char*, const char*)>("rename");
    NoteRename(from, to);
    return next(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    NoteRename(AtPath(fromDir, from), AtPath(toDir, to));
    return next(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    static auto next = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    NoteRename(AtPath(fromDir, from), AtPath(toDir, to));
    return next(fromDir, from, toDir, to, flags);
}

}  // extern "C"
