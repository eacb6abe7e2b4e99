/*
 * Keeps copies of files in a folder of its own, named by a new GUID under the product folder.
 * Register copies a file into the first numbered subfolder where its name is free and remembers
 * both paths; Get and IndexOf read that record. The folder is first created by Register.
 */
#include <cstdio>
#include <filesystem>

#include "FilesCommon.h"
#include "projectmanager/files/uWulRepository.h"
#include "projectmanager/log/uWulLog.h"

namespace fs = std::filesystem;

namespace wul {

namespace {

std::string Hex4(int i) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(i));
    return text;
}

}  // namespace

TWulRepository::TWulRepository() {
    TWulProfile& profile = files::Profile<EWulRepository>();
    path_ = profile.ProductDir() + profile.VersionInfo().InternalName + "/" + NewGuidText() + "/";
}

// Copies stay on disk once a file has been registered. An empty repository may still have left
// folders behind after a failed copy, and those are removed.
TWulRepository::~TWulRepository() {
    if (items_.empty()) Drop();
}

void TWulRepository::Get(int index, TItem& item) const {
    if (index < 0 || index >= Count())
        throw EWulRepository("Repository item index " + std::to_string(index) + " out of range");
    item = items_[static_cast<size_t>(index)];
}

int TWulRepository::IndexOf(const std::string& originFileName) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].OriginFileName == originFileName) return static_cast<int>(i);
    return -1;
}

// A name registered before returns its old index without a new copy, even if the file has changed
// since. Names are compared as text.
int TWulRepository::Register(const std::string& originFileName) {
    if (int index = IndexOf(originFileName); index >= 0) return index;
    if (!files::FileExists(originFileName))
        throw EWulRepository("Error registering file in repository: original file " + files::Quoted(originFileName) +
                             " not found");
    const std::string name = fs::path(originFileName).filename().string();
    // The first "a.fits" goes to "0000", another "a.fits" from a different folder to "0001", while
    // "b.fits" still fits in "0000".
    for (int i = 0; i <= 0xFFFF; ++i) {
        const std::string folder = path_ + Hex4(i);
        const std::string target = folder + "/" + name;
        std::error_code ec;
        // The status of the link itself is asked for, so a broken symbolic link also counts as a
        // taken name.
        if (fs::exists(fs::symlink_status(target, ec))) {
            if (i == 0xFFFF)
                throw EWulRepository("Error registering file in repository: failed to build unique index for name " +
                                     files::Quoted(name));
            continue;
        }
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder))
            throw EWulRepository("Error registering file in repository: failed to create directory " + files::Quoted(folder));
        if (!fs::copy_file(originFileName, target, fs::copy_options::overwrite_existing, ec) || ec)
            throw EWulRepository("Error registering file in repository: failed to copy " + files::Quoted(originFileName) +
                                 " to " + files::Quoted(target));
        // Recorded after the copy has succeeded, so a failure leaves the list unchanged.
        items_.push_back({target, originFileName});
        return Count() - 1;
    }
    return -1;  // not reached: the last index throws above
}

// A failure is logged, not thrown, as the destructor calls this too. The list of items is left as
// it is.
void TWulRepository::Drop() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    std::error_code existsError;
    if (fs::exists(fs::symlink_status(path_, existsError)))
        WulLogFmt("TWulRepository.Drop(), Failed to drop repository \"%s\"", path_.c_str());
}

}  // namespace wul
