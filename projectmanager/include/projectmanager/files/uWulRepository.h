#pragma once
// Private copies of the configuration files a project registers, so that the project
// keeps working when the user moves or changes the chosen files. Each repository is a
// new folder "<ProductDir><InternalName>/<GUID>/" with one numbered subfolder ("0000"
// to "FFFF") per copied file, holding the copy under the registered file's name.
#include <string>
#include <vector>

#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

class EWulRepository : public EWulError {
public:
    using EWulError::EWulError;
    const char* ClassName() const noexcept override { return "EWulRepository"; }
};

class TWulRepository {
public:
    struct TItem {
        std::string FileName;        // the copy in the repository
        std::string OriginFileName;  // the file that was registered
    };

    // A new repository path under the installed profile's product folder; nothing is
    // made on disk yet. Throws EWulRepository without a profile.
    TWulRepository();
    // A repository without copies is dropped; one that holds copies stays on disk.
    ~TWulRepository();
    TWulRepository(const TWulRepository&) = delete;
    TWulRepository& operator=(const TWulRepository&) = delete;

    // With a trailing separator.
    const std::string& Path() const { return path_; }
    int Count() const { return static_cast<int>(items_.size()); }
    // The item at the index, in the order of registration; EWulRepository out of range.
    void Get(int index, TItem& item) const;
    // The first item registered from this file name, else -1.
    int IndexOf(const std::string& originFileName) const;
    // Copies the file into a new numbered subfolder and answers its item's index; a file
    // registered before is not copied again. Errors throw EWulRepository and leave the
    // items unchanged.
    int Register(const std::string& originFileName);
    // Deletes the repository folder with its content; a failure is only logged.
    void Drop();

private:
    std::string path_;
    std::vector<TItem> items_;
};

}  // namespace wul
