#include "BinaryFilesIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "vastrel/files/Replace.h"

namespace vastrelUtils::binio {

FileReplacer::FileReplacer(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    // A link stays a link: the file it points to is the one replaced.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    if (target.filename().empty()) return;
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) return;
    target_ = target.string();

    const int fd = CreateTempBeside(target_, temp_);
    if (fd < 0) return;
    if (existed) (void)::fchmod(fd, old.st_mode & 07777);
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        ::close(fd);
        ::unlink(temp_.c_str());
        temp_.clear();
        return;
    }
    ok_ = true;
}

FileReplacer::~FileReplacer() {
    if (file_ != nullptr) std::fclose(file_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void FileReplacer::put(const void* data, size_t size) {
    if (!ok_ || size == 0) return;
    if (std::fwrite(data, 1, size, file_) != size) ok_ = false;
}

bool FileReplacer::commit() {
    if (file_ == nullptr) return false;
    bool ok = ok_;
    // On the disk before the rename: after a power cut the target is the old file or the
    // whole new one, never an empty one.
    if (std::fflush(file_) != 0 || !SyncDescriptor(::fileno(file_))) ok = false;
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    if (ok && RenameOver(temp_, target_)) {
        temp_.clear();
        return true;
    }
    return false;  // the destructor removes the temporary file
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        std::fclose(f);
        return false;
    }
    bytes.resize(static_cast<size_t>(st.st_size));
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        bytes.clear();
        return false;
    }
    // A file that shrank while being read gives what it still held.
    bytes.resize(got);
    return true;
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

}  // namespace vastrelUtils::binio
