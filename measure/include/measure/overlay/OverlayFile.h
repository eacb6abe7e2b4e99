#pragma once
// One overlay file being written. Its lines go to a temporary file beside the target,
// which replaces the target only when the overlay is complete, so a reader never finds
// half an overlay. Without an explicit Commit (an exception while writing) the
// temporary file is dropped and the target is left as it was.
#include <fstream>
#include <string>

namespace PeerLuxWriter {

class OverlayFile {
public:
    // Opens the temporary file and writes the header line. A file that cannot be
    // created leaves the stream failed: every write is dropped silently and the old
    // overlay stays.
    explicit OverlayFile(std::string path);
    ~OverlayFile();
    OverlayFile(const OverlayFile&) = delete;
    OverlayFile& operator=(const OverlayFile&) = delete;

    std::ostream& stream() { return out_; }

    // Closes the file and puts it in place when every line was written. After a failed
    // write the old overlay at the path, if any, is left whole.
    void Commit();

private:
    std::string path_;
    std::string temp_;
    std::ofstream out_;
    bool done_ = false;
};

}  // namespace PeerLuxWriter
