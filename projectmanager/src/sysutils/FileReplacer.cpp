/*
 * Replaces a file by writing a temporary one beside it and renaming that over the target, so the
 * old content stays in place until Commit(). Without a Commit(), the destructor removes the
 * temporary file.
 */
#include "FileReplacer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw EWulSysUtils(what + " \"" + path + "\": " + std::strerror(error));
}

}  // namespace

TFileReplacer::TFileReplacer(const std::string& target) : target_(target) {
    // O_EXCL refuses an existing name, so only that case draws a new one.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = target_ + ".tmp-" + NewGuidText();
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) Fail("Cannot create the file", temp_, errno);
    }
    if (fd_ < 0) Fail("Cannot create the file", temp_, EEXIST);
    struct stat old {};
    // Keeps the permissions of a regular file being replaced; failure to do so is ignored.
    if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) (void)::fchmod(fd_, old.st_mode & 07777);
}

TFileReplacer::~TFileReplacer() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
    }
}

void TFileReplacer::Write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // write() may take only part: after 60 of 100 bytes, the loop goes on with the other 40.
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot write the file", temp_, errno);
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void TFileReplacer::Commit() {
    // Data must reach the disk before the rename. On failure fd_ is still set, so the destructor
    // cleans up.
    if (::fsync(fd_) != 0) Fail("Cannot write the file", temp_, errno);
    int fd = fd_;
    // From here the destructor does nothing, so each failure below unlinks the file itself, saving
    // errno first because unlink() may change it.
    fd_ = -1;
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temp_.c_str());
        Fail("Cannot write the file", temp_, error);
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        int error = errno;
        ::unlink(temp_.c_str());
        Fail("Cannot replace the file", target_, error);
    }
}

}  // namespace wul
