#include "measure/overlay/OverlayFile.h"

#include <cstdio>
#include <locale>

#include "measure/overlay/PeerLuxWriter.h"

namespace PeerLuxWriter {

OverlayFile::OverlayFile(std::string path) : path_(std::move(path)), temp_(path_ + ".part") {
    out_.imbue(std::locale::classic());
    out_.open(temp_, std::ios::out | std::ios::trunc);
    if (!out_.is_open()) {
        // A folder that takes no new file may still hold a writable overlay: rewrite
        // that one in place rather than lose the figures.
        temp_.clear();
        std::remove(path_.c_str());
        out_.clear();
        out_.open(path_, std::ios::out | std::ios::trunc);
    }
    out_ << tocHeader << '\n';
    out_.flush();
}

OverlayFile::~OverlayFile() {
    if (done_) return;
    out_.close();
    if (!temp_.empty()) std::remove(temp_.c_str());
}

void OverlayFile::Commit() {
    if (done_) return;
    done_ = true;
    out_.flush();
    bool ok = out_.good();
    out_.close();
    ok = ok && !out_.fail();
    if (temp_.empty()) return;  // written in place
    if (ok && std::rename(temp_.c_str(), path_.c_str()) == 0) return;
    std::remove(temp_.c_str());
    std::remove(path_.c_str());
}

}  // namespace PeerLuxWriter
