#include <fitsio.h>

#include "FilesCommon.h"
#include "projectmanager/files/uWulFitsFile.h"
#include "projectmanager/files/uWulPrograms.h"
#include "vastrel/fits/FitsOpen.h"

namespace wul {

namespace {

[[noreturn]] void ThrowStatus(int status) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    throw EFitsError(status, "CFITSIO status " + std::to_string(status) + ": " + text);
}

// Opens the primary HDU of the file as an image frame and closes it again.
void OpenImageFrame(const std::string& fileName) {
    fitsfile* file = nullptr;
    int status = 0;
    // A plain disk file: brackets or a leading "!" in a name are part of the name, not
    // CFITSIO's extended syntax. Its header is checked before CFITSIO reads it.
    if (vastrelUtils::FitsOpenDisk(&file, fileName, READONLY, &status) != 0) {
        fits_clear_errmsg();
        ThrowStatus(status);
    }
    int hduType = 0;
    int axes = 0;
    long size[9] = {};
    fits_get_hdu_type(file, &hduType, &status);
    if (status == 0) fits_get_img_dim(file, &axes, &status);
    if (status == 0 && axes > 0) fits_get_img_size(file, axes < 9 ? axes : 9, size, &status);
    int closeStatus = 0;
    fits_close_file(file, &closeStatus);
    fits_clear_errmsg();
    if (status != 0) ThrowStatus(status);
    if (hduType != IMAGE_HDU || axes < 1) throw EFitsError(0, "The primary HDU holds no image");
    for (int i = 0; i < axes && i < 9; ++i)
        if (size[i] <= 0) throw EFitsError(0, "The image has an axis of length 0");
}

}  // namespace

std::string TWulFitsFile::FileMask() { return "*.fits;*.fit;*.fts;*.fis"; }

bool TWulFitsFile::CheckFile(const std::string& fileName, std::string& message) {
    message.clear();
    if (!files::FileExists(fileName)) {
        message = "Fits file does not exists";
        return false;
    }
    try {
        OpenImageFrame(fileName);
        return true;
    } catch (const std::exception& error) {
        message = ExceptionClassName(error) + ", " + error.what();
        return false;
    }
}

std::string TWulFitsFile::ViewerPath() { return files::Profile<EWulFitsFile>().ProgramDir() + "peerlux"; }

void TWulFitsFile::RunViewer() { StartInProgramFolder<EWulFitsFile>("PeerLux (Fits File Manager)", ViewerPath(), {}); }

}  // namespace wul
