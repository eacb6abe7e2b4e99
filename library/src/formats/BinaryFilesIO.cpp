/*
 * Loads a whole regular file into a string, sized from the already open handle, and tests whether
 * a path leads to anything at all.
 */
#include "BinaryFilesIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "vastrel/files/Replace.h"

namespace vastrelUtils::binio {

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
    // A short read and a read error both give fewer bytes than asked for; ferror tells them apart,
    // and only the error empties the buffer and fails the call.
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
