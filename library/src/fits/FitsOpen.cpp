#include "vastrel/fits/FitsOpen.h"

#include <fitsio.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "FitsInternal.h"

namespace vastrelUtils {

namespace fitsdetail {

int CheckFirstHeader(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // CFITSIO would go on to try the name with ".gz", ".Z" and other endings: a file
    // other than the one named, whose header nobody checked.
    if (!f) return FILE_NOT_OPENED;
    unsigned char magic[2] = {};
    const size_t n = std::fread(magic, 1, 2, f);
    std::fclose(f);
    const bool otherPacking = n == 2 && ((magic[0] == 0x1f && (magic[1] == 0x1e || magic[1] == 0x9d || magic[1] == 0xa0)) ||
                                         (magic[0] == 'P' && magic[1] == 'K') || (magic[0] == 'B' && magic[1] == 'Z'));
    // The header of a file packed whole is checked on what it unpacks to; only gzip is
    // unpacked here.
    if (otherPacking) {
        ffpmsg("a FITS file packed whole is read only when packed with gzip");
        return FILE_NOT_OPENED;
    }
    gzFile g = gzopen(path.c_str(), "rb");
    if (!g) return FILE_NOT_OPENED;
    std::vector<char> block(2880);
    int status = 0;
    bool end = false, first = true, table = false;
    while (!end && status == 0) {
        const int got = gzread(g, block.data(), unsigned(block.size()));
        // A short or damaged file is CFITSIO's to report.
        if (got < 80) break;
        for (int at = 0; at + 80 <= got && !end && status == 0; at += 80) {
            const char* card = block.data() + at;
            if (first) table = TableHeader(card);
            first = false;
            end = std::strncmp(card, "END     ", 8) == 0;
            if (!end) status = CheckHeaderCard(card, table);
        }
        if (got < int(block.size())) break;
    }
    gzclose(g);
    return status;
}

int ImageHeaderInMemory(fitsfile* image, fitsfile** header, int* status) {
    *header = nullptr;
    if (*status) return *status;
    // The name is ours, not the user's: CFITSIO's memory driver.
    if (fits_create_file(header, "mem://", status)) {
        *header = nullptr;
        return *status;
    }
    if (fits_img_decompress_header(image, *header, status)) {
        CloseQuiet(*header);
        *header = nullptr;
    }
    return *status;
}

int OpenImageFile(ImageFile& file, const std::string& path, int* status) {
    file.Close();
    fitsfile* fp = nullptr;
    if (OpenDisk(&fp, path, READONLY, status)) return *status;
    // An image whose pixel count does not fit is still the first image: its header
    // reads, its pixels are refused by their readers.
    if (MoveToFirstImage(fp, status) == ARRAY_TOO_BIG) {
        *status = 0;
        fits_clear_errmsg();
    } else if (*status == END_OF_FILE) {
        // A file without pixels still has a header to read: its primary one.
        *status = 0;
        fits_clear_errmsg();
        if (fits_movabs_hdu(fp, 1, nullptr, status)) {
            CloseQuiet(fp);
            return *status;
        }
        file.header = fp;
        return 0;
    }
    if (*status) {
        CloseQuiet(fp);
        return *status;
    }
    file.image = fp;
    int s = 0;
    if (!fits_is_compressed_image(fp, &s)) {
        file.header = fp;
        return 0;
    }
    if (ImageHeaderInMemory(fp, &file.header, status)) file.Close();
    return *status;
}

int OpenImageHeader(fitsfile** fp, const std::string& path, int* status) {
    *fp = nullptr;
    ImageFile file;
    if (OpenImageFile(file, path, status)) return *status;
    *fp = file.header;
    if (file.image != file.header) CloseQuiet(file.image);
    file.image = file.header = nullptr;
    return 0;
}

void ImageFile::Close() {
    if (header != image) CloseQuiet(header);
    CloseQuiet(image);
    header = image = nullptr;
}

}  // namespace fitsdetail

int FitsOpenDisk(fitsfile** fp, const std::string& path, int mode, int* status) {
    return fitsdetail::OpenDisk(fp, path, mode, status);
}

int FitsMoveToHdu(fitsfile* fp, int hdu, int* status) { return fitsdetail::MoveToHdu(fp, hdu, status); }

int FitsMoveToFirstImage(fitsfile* fp, int* status) { return fitsdetail::MoveToFirstImage(fp, status); }

int FitsCheckImageData(fitsfile* fp, int* status) { return fitsdetail::CheckImageData(fp, status); }

int FitsOpenFirstImage(fitsfile** fp, const std::string& path, int* status) {
    *fp = nullptr;
    if (*status) return *status;
    fitsfile* file = nullptr;
    if (fitsdetail::OpenDisk(&file, path, READONLY, status)) return *status;
    if (fitsdetail::MoveToFirstImage(file, status) || fitsdetail::CheckImageData(file, status)) {
        fitsdetail::CloseQuiet(file);
        return *status;
    }
    *fp = file;
    return 0;
}

int FitsImageHeaderCards(fitsfile* fp, std::vector<std::string>& cards, int* status) {
    cards.clear();
    if (*status) return *status;
    fitsfile* header = fp;
    int s = 0;
    if (fits_is_compressed_image(fp, &s) && fitsdetail::ImageHeaderInMemory(fp, &header, status)) return *status;
    int count = 0;
    fits_get_hdrspace(header, &count, nullptr, status);
    char card[FLEN_CARD];
    for (int i = 1; i <= count && *status == 0; ++i)
        if (fits_read_record(header, i, card, status) == 0) cards.emplace_back(card);
    if (header != fp) fitsdetail::CloseQuiet(header);
    return *status;
}

}  // namespace vastrelUtils
