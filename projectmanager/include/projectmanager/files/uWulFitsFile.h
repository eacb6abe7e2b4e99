#pragma once
// Frame files: their name mask, the check that a file opens as a FITS image, and the
// start of the viewer.
#include <string>

#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

class EWulFitsFile : public EWulError {
public:
    using EWulError::EWulError;
    const char* ClassName() const noexcept override { return "EWulFitsFile"; }
};

// A file that CFITSIO could not open as an image frame.
class EFitsError : public EWulError {
public:
    EFitsError(int status, const std::string& message) : EWulError(message), status_(status) {}
    const char* ClassName() const noexcept override { return "EFitsError"; }
    // CFITSIO's status; 0 when CFITSIO opened the file but it holds no plain image.
    int Status() const noexcept { return status_; }

private:
    int status_;
};

class TWulFitsFile {
public:
    TWulFitsFile() = delete;

    // "*.fits;*.fit;*.fts;*.fis"
    static std::string FileMask();
    // True with an empty message when the file opens as a FITS image frame: a plain disk
    // file (no extended file-name syntax) whose primary HDU is an image with at least
    // one axis and no axis of length 0. A tile-compressed frame has no such HDU and fails.
    static bool CheckFile(const std::string& fileName, std::string& message);
    // ProgramDir + "peerlux" of the installed profile.
    static std::string ViewerPath();
    // Starts the viewer without arguments in the program folder and does not wait.
    // Throws EWulFitsFile when it is missing or cannot be started.
    static void RunViewer();
};

}  // namespace wul
