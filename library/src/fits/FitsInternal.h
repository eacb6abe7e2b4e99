#pragma once
// Helpers shared by the FITS routines of this folder.
#include <fitsio.h>
#include <sys/stat.h>

#include <string>

namespace vastrelUtils::fitsdetail {

// The name handed to CFITSIO's disk-file routines, which take names literally. A
// leading "!" is CFITSIO's "overwrite" mark elsewhere; "./" in front keeps such a
// relative name a plain name whatever routine it reaches.
inline std::string DiskName(const std::string& path) {
    if (!path.empty() && path[0] == '!') return "./" + path;
    return path;
}

// Opens a file as a plain disk file (no extended file-name syntax).
inline int OpenDisk(fitsfile** fp, const std::string& path, int mode, int* status) {
    return fits_open_diskfile(fp, DiskName(path).c_str(), mode, status);
}

// Closes a file with a status of its own; returns that status.
inline int CloseQuiet(fitsfile* fp) {
    int s = 0;
    if (fp) fits_close_file(fp, &s);
    return s;
}

}  // namespace vastrelUtils::fitsdetail

namespace vastrelUtils::fitsdetail {

// Makes the first HDU that holds an image with pixels current, as fits_open_image
// does, without handing the path to the extended file-name parser.
inline int MoveToFirstImage(fitsfile* fp, int* status) {
    if (*status) return *status;
    for (;;) {
        int hdutype = 0, naxis = 0;
        if (fits_get_hdu_type(fp, &hdutype, status)) return *status;
        if (hdutype == IMAGE_HDU) {
            long naxes[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
            int bitpix = 0;
            if (fits_get_img_param(fp, 9, &bitpix, &naxis, naxes, status)) return *status;
            long long n = naxis > 0 ? 1 : 0;
            for (int i = 0; i < naxis && i < 9; ++i) n *= naxes[i];
            if (n > 0) return 0;
        }
        if (fits_movrel_hdu(fp, 1, nullptr, status)) return *status;
    }
}

}  // namespace vastrelUtils::fitsdetail

namespace vastrelUtils::fitsdetail {

// Closes a file that was written and folds every failure into *status. CFITSIO lets a
// failed write of the last block pass unnoticed at close, so the file must also be at
// least as long as the blocks of the current HDU. Returns *status.
inline int CloseWritten(fitsfile* fp, const std::string& path, int* status) {
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    if (*status == 0) fits_flush_file(fp, status);
    if (*status == 0) fits_get_hduaddrll(fp, &headStart, &dataStart, &dataEnd, status);
    int closeStatus = 0;
    fits_close_file(fp, &closeStatus);
    if (*status == 0) *status = closeStatus;
    if (*status == 0) {
        struct stat st {};
        const LONGLONG need = (dataEnd + 2879) / 2880 * 2880;
        if (::stat(path.c_str(), &st) != 0 || LONGLONG(st.st_size) < need) *status = WRITE_ERROR;
    }
    return *status;
}

}  // namespace vastrelUtils::fitsdetail
