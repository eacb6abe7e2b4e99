#include "vastrel/fits/FitsCompress.h"

#include <fitsio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "FitsInternal.h"

namespace vastrelUtils {

using fitsdetail::CloseQuiet;
using fitsdetail::DiskName;
using fitsdetail::OpenDisk;

namespace {

// Status of the outcome "no image in the file", which the callers treat as success.
constexpr int kEndOfFile = END_OF_FILE;

// Pixels copied at a time by pack and unpack (32 MiB of doubles), through the caller's
// buffer.
constexpr LONGLONG kChunkPixels = LONGLONG(1) << 22;

struct ImageInfo {
    int bitpix = 0;
    std::vector<LONGLONG> naxes;
    LONGLONG npix = 0;
};

// Moves to the first HDU holding an image with pixels; END_OF_FILE when there is none.
int FindFirstImage(fitsfile* fp, ImageInfo& info, int* status) {
    if (fitsdetail::MoveToFirstImage(fp, status)) return *status;
    info = ImageInfo();
    int naxis = 0;
    if (fits_get_img_type(fp, &info.bitpix, status) || fits_get_img_dim(fp, &naxis, status)) return *status;
    info.naxes.assign(static_cast<size_t>(std::max(naxis, 0)), 0);
    if (naxis > 0 && fits_get_img_sizell(fp, naxis, info.naxes.data(), status)) return *status;
    long long npix = 0;
    if (fitsdetail::ImagePixelCount(fp, npix, status)) return *status;
    info.npix = npix;
    return 0;
}

int PixelType(int bitpix) {
    switch (bitpix) {
        case BYTE_IMG: return TBYTE;
        case SHORT_IMG: return TSHORT;
        case LONG_IMG: return TINT;
        case FLOAT_IMG: return TFLOAT;
        case DOUBLE_IMG: return TDOUBLE;
        default: return 0;
    }
}

// Creates the target as a new plain file; an existing one is an error (and kept).
int CreateTarget(fitsfile** fp, const std::string& target, int* status) {
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
        *status = FILE_NOT_CREATED;
        return *status;
    }
    return fits_create_diskfile(fp, DiskName(target).c_str(), status);
}

// Closes the target and folds a failed close into the status; a target that was not
// written completely is removed so that no half file is taken for a good one.
void FinishTarget(fitsfile* out, const std::string& target, int& status) {
    if (fitsdetail::CloseWritten(out, target, &status) != 0) {
        std::error_code ec;
        std::filesystem::remove(target, ec);
    }
}

// The copy shared by pack and unpack: the first image of `in` with its header records
// of class above the structural and compression keys, and its raw pixels.
void CopyFirstImage(fitsfile* in, fitsfile* out, bool unpacking, int& status, TFitsCopyBuffer& copyBuffer) {
    ImageInfo info;
    FindFirstImage(in, info, &status);
    if (status == kEndOfFile) {
        // No image: the target still becomes a valid FITS file, an empty primary array.
        status = 0;
        fits_create_img(out, BYTE_IMG, 0, nullptr, &status);
        return;
    }
    // The header's sizes are checked before anything is sized by them.
    if (status || fitsdetail::CheckImageData(in, &status)) return;
    if (fits_create_imgll(out, info.bitpix, static_cast<int>(info.naxes.size()), info.naxes.data(), &status)) return;

    int nkeys = 0;
    fits_get_hdrspace(in, &nkeys, nullptr, &status);
    char card[FLEN_CARD];
    bool checksums = false;
    for (int i = 1; i <= nkeys && !status; ++i) {
        if (fits_read_record(in, i, card, &status)) break;
        const int cls = fits_get_keyclass(card);
        if (cls > TYP_CMPRS_KEY) fits_write_record(out, card, &status);
        checksums = checksums || cls == TYP_CKSUM_KEY;
    }
    if (status) return;
    if (unpacking) {
        char extname[FLEN_VALUE] = "";
        int s = 0;
        fits_read_key(out, TSTRING, "EXTNAME", extname, nullptr, &s);
        if (s == 0 && std::strcmp(extname, "COMPRESSED_IMAGE") == 0) fits_delete_key(out, "EXTNAME", &status);
        if (status) return;
    }

    const int type = PixelType(info.bitpix);
    const size_t elem = size_t(info.bitpix < 0 ? -info.bitpix : info.bitpix) / 8;
    // Copied in pieces of at most kChunkPixels, so memory stays bounded whatever size the
    // header claims; a smaller piece is tried when even that cannot be had.
    LONGLONG chunk = std::min<LONGLONG>(info.npix, kChunkPixels);
    char* buffer = nullptr;
    for (int attempt = 0; attempt <= 10 && chunk > 0; ++attempt) {
        buffer = copyBuffer.Reserve(size_t(chunk) * (elem ? elem : 1));
        if (buffer) break;
        chunk /= 2;
    }
    if (!buffer) {
        std::fputs("Memory allocation error\n", stdout);
        std::fflush(stdout);
        status = -100;
        return;
    }
    // Raw stored values are copied; BZERO/BSCALE travel as header records.
    fits_set_bscale(in, 1.0, 0.0, &status);
    fits_set_bscale(out, 1.0, 0.0, &status);
    for (LONGLONG first = 1; first <= info.npix && !status; first += chunk) {
        const LONGLONG n = std::min(chunk, info.npix - first + 1);
        int anynul = 0;
        if (fits_read_img(in, type, first, n, nullptr, buffer, &anynul, &status)) break;
        fits_write_img(out, type, first, n, buffer, &status);
    }
    // Copied checksums describe the source HDU; left alone they would flag the new
    // one as corrupt.
    if (checksums && !status) fits_write_chksum(out, &status);
}

void PackOrUnpack(const std::string& source, const std::string& target, bool packing, int& status,
                  TFitsCopyBuffer& buffer) {
    status = 0;
    fitsfile* in = nullptr;
    if (OpenDisk(&in, source, READONLY, &status)) return;
    fitsfile* out = nullptr;
    if (CreateTarget(&out, target, &status)) {
        CloseQuiet(in);
        return;
    }
    if (packing) {
        // Lossless GZIP tiles (no quantization of real values); CFITSIO's default tiling.
        fits_set_compression_type(out, GZIP_1, &status);
        fits_set_quantize_level(out, 0.0f, &status);
        fits_set_hcomp_scale(out, 0.0f, &status);
    }
    if (!status) CopyFirstImage(in, out, !packing, status, buffer);
    if (status == kEndOfFile) status = 0;
    CloseQuiet(in);
    FinishTarget(out, target, status);
}

// Value text of a key with the quotes removed and blanks trimmed; "HeadNone" when missing.
std::string ReadTextKey(fitsfile* fp, const char* key) {
    char value[FLEN_VALUE] = "";
    int s = 0;
    fits_read_keyword(fp, key, value, nullptr, &s);
    if (s) return "HeadNone";
    std::string t;
    for (const char* p = value; *p; ++p)
        if (*p != '\'') t += *p;
    const auto b = t.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

}  // namespace

int isCompressFit_v2(const std::string& path, bool& compressed) {
    compressed = false;
    int status = 0;
    fitsfile* fp = nullptr;
    if (OpenDisk(&fp, path, READONLY, &status)) return status;
    ImageInfo info;
    if (FindFirstImage(fp, info, &status) == 0) compressed = fits_is_compressed_image(fp, &status) != 0;
    if (status == kEndOfFile) status = 0;
    CloseQuiet(fp);
    return status;
}

int FirstImageStatus(const std::string& path) {
    int status = 0;
    fitsfile* fp = nullptr;
    if (OpenDisk(&fp, path, READONLY, &status)) return status;
    if (fitsdetail::MoveToFirstImage(fp, &status) == 0) fitsdetail::CheckImageData(fp, &status);
    CloseQuiet(fp);
    return status;
}

char* TFitsCopyBuffer::Reserve(std::size_t bytes) {
    if (bytes <= capacity_) return data_.get();
    std::unique_ptr<char[]> grown(new (std::nothrow) char[bytes]);
    if (!grown) return nullptr;
    data_ = std::move(grown);
    capacity_ = bytes;
    ++allocations_;
    return data_.get();
}

void ToCompressFit_v2(const std::string& source, const std::string& target, int& status, TFitsCopyBuffer& buffer) {
    PackOrUnpack(source, target, true, status, buffer);
}

void ToCompressFit_v2(const std::string& source, const std::string& target, int& status) {
    TFitsCopyBuffer buffer;
    ToCompressFit_v2(source, target, status, buffer);
}

void UncompressFit_v2(const std::string& source, const std::string& target, int& status, TFitsCopyBuffer& buffer) {
    PackOrUnpack(source, target, false, status, buffer);
}

void UncompressFit_v2(const std::string& source, const std::string& target, int& status) {
    TFitsCopyBuffer buffer;
    UncompressFit_v2(source, target, status, buffer);
}

int isCompressFit(const std::string& path, bool& compressed) {
    compressed = false;
    int status = 0;
    fitsfile* fp = nullptr;
    if (OpenDisk(&fp, path, READONLY, &status)) return status;
    compressed = ReadTextKey(fp, "XTENSION") == "BINTABLE";
    fits_close_file(fp, &status);
    return status;
}

void ToCompressFit(const std::string& source, const std::string& target, int& status) {
    status = 0;
    fitsfile* in = nullptr;
    if (OpenDisk(&in, source, READONLY, &status)) return;
    if (ReadTextKey(in, "XTENSION") == "BINTABLE") {
        CloseQuiet(in);
        status = -101;
        return;
    }
    fitsfile* out = nullptr;
    if (CreateTarget(&out, target, &status)) {
        CloseQuiet(in);
        return;
    }
    long tile[6] = {0, 1, 1, 1, 1, 1};
    fits_set_compression_type(out, GZIP_1, &status);
    fits_set_tile_dim(out, 6, tile, &status);
    fits_img_compress(in, out, &status);
    CloseQuiet(in);
    FinishTarget(out, target, status);
}

void UnCompressFit(const std::string& source, const std::string& target, int& status) {
    status = 0;
    fitsfile* in = nullptr;
    if (OpenDisk(&in, source, READONLY, &status)) return;
    if (ReadTextKey(in, "XTENSION") != "BINTABLE") {
        CloseQuiet(in);
        status = -100;
        return;
    }
    fitsfile* out = nullptr;
    if (CreateTarget(&out, target, &status)) {
        CloseQuiet(in);
        return;
    }
    fits_img_decompress(in, out, &status);
    CloseQuiet(in);
    FinishTarget(out, target, status);
}

}  // namespace vastrelUtils
