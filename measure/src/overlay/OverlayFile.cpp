#include "measure/overlay/OverlayFile.h"

#include <cstdio>
#include <locale>

#include "measure/overlay/PeerLuxWriter.h"

namespace PeerLuxWriter {

OverlayFile::OverlayFile(std::string path) : path_(std::move(path)), temp_(path_ + ".part") {
    out_.imbue(std::locale::classic());
    // A temporary file that cannot be made leaves the stream failed: nothing is written
    // and the old overlay, if any, stays as it was.
    out_.open(temp_, std::ios::out | std::ios::trunc);
    out_ << tocHeader << '\n';
    out_.flush();
}

OverlayFile::~OverlayFile() {
    if (done_) return;
    out_.close();
    std::remove(temp_.c_str());
}

void OverlayFile::Commit() {
    if (done_) return;
    done_ = true;
    out_.flush();
    bool ok = out_.good();
    out_.close();
    ok = ok && !out_.fail();
    if (ok && std::rename(temp_.c_str(), path_.c_str()) == 0) return;
    std::remove(temp_.c_str());
}

}  // namespace PeerLuxWriter
