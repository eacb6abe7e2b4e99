#pragma once
// A new file written beside its target and renamed over it, so a failed write never
// leaves half a file and readers see the old content or the new, never a mix.
#include <string>

namespace wul {

class TFileReplacer {
public:
    // Makes the temporary file in the target's folder; EWulSysUtils when it cannot.
    explicit TFileReplacer(const std::string& target);
    // Removes the temporary file unless it was committed.
    ~TFileReplacer();
    TFileReplacer(const TFileReplacer&) = delete;
    TFileReplacer& operator=(const TFileReplacer&) = delete;

    void Write(const void* data, size_t size);
    void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
    // Flushes the data to disk and renames the file over the target. A replaced file
    // keeps its permissions; a new one gets the usual ones (0666 less the umask).
    void Commit();

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
};

}  // namespace wul
