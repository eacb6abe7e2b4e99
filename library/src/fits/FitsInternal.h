#pragma once
// Helpers shared by the FITS routines of this folder.
#include <fitsio.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vastrel/core/Matrix2D.h"

namespace vastrelUtils::fitsdetail {

// The name handed to CFITSIO's disk-file routines, which take names literally. A
// leading "!" is CFITSIO's "overwrite" mark elsewhere; "./" in front keeps such a
// relative name a plain name whatever routine it reaches.
inline std::string DiskName(const std::string& path) {
    if (!path.empty() && path[0] == '!') return "./" + path;
    return path;
}

// Whether a gzip stream unpacks to more than its trailer claims. CFITSIO sizes its buffer
// by the claim and grows it a few kilobytes at a time beyond it, copying it each time: a
// 4 KB file that claimed 700 KB and held 4 MB took 19 s. Counting stops past the claim.
inline bool UnpacksBeyondClaim(std::FILE* f, long long claim) {
    z_stream z{};
    if (std::fseek(f, 0, SEEK_SET) != 0 || inflateInit2(&z, 15 + 16) != Z_OK) return false;
    std::vector<unsigned char> in(16384), out(65536);
    long long unpacked = 0;
    int rc = Z_OK;
    while (rc == Z_OK && unpacked <= claim) {
        z.avail_in = static_cast<uInt>(std::fread(in.data(), 1, in.size(), f));
        if (z.avail_in == 0) break;
        z.next_in = in.data();
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            unpacked += static_cast<long long>(out.size() - z.avail_out);
        } while (rc == Z_OK && z.avail_out == 0 && unpacked <= claim);
        if (rc == Z_BUF_ERROR) rc = Z_OK;
    }
    inflateEnd(&z);
    // A damaged stream short of the claim is CFITSIO's to report.
    return unpacked > claim;
}

// Whether a whole-file compressed FITS file claims an unpacked size that its packed
// size cannot hold, or (gzip) unpacks to more than it claims. CFITSIO unpacks such a file
// into memory sized by the size written in the file (the gzip trailer, the zip header), so
// a few hostile bytes could ask for gigabytes. Deflate packs at most 1032 to 1.
inline bool ClaimsImpossibleUnpackedSize(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char head[30] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    unsigned char size[4] = {};
    bool claimed = false;
    if (n >= 2 && head[0] == 0x1f && head[1] == 0x8b) {
        claimed = std::fseek(f, -4L, SEEK_END) == 0 && std::fread(size, 1, 4, f) == 4;
    } else if (n >= 26 && head[0] == 'P' && head[1] == 'K') {
        std::copy(head + 22, head + 26, size);
        claimed = true;
    }
    long long fileSize = 0;
    if (claimed && std::fseek(f, 0, SEEK_END) == 0) fileSize = std::ftell(f);
    if (!claimed) {
        std::fclose(f);
        return false;
    }
    long long unpacked = size[0] | size[1] << 8 | size[2] << 16 | static_cast<long long>(size[3]) << 24;
    // The size is kept modulo 2^32; CFITSIO takes one below the packed size for one
    // beyond 4 GiB.
    if (unpacked < fileSize) unpacked += 1LL << 32;
    const bool impossible =
        unpacked > fileSize * 1032 + 2880 || (head[0] == 0x1f && UnpacksBeyondClaim(f, unpacked));
    std::fclose(f);
    return impossible;
}

// Checks the first header of a file before CFITSIO parses it (CheckHeaderCard, below);
// FitsOpen.cpp.
int CheckFirstHeader(const std::string& path);

// Opens a file as a plain disk file (no extended file-name syntax). The first header's
// cards are checked before CFITSIO reads them.
inline int OpenDisk(fitsfile** fp, const std::string& path, int mode, int* status) {
    if (*status == 0 && ClaimsImpossibleUnpackedSize(DiskName(path))) return *status = FILE_NOT_OPENED;
    if (*status == 0 && (*status = CheckFirstHeader(DiskName(path))) != 0) return *status;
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

// Pixel count of the current image HDU (0 for no axes), multiplied out in checked 64-bit
// arithmetic: a header may claim any axis lengths, and a product that wrapped would size
// buffers far too small for what CFITSIO then writes into them. ARRAY_TOO_BIG when
// the count does not fit.
inline int ImagePixelCount(fitsfile* fp, long long& count, int* status) {
    count = 0;
    if (*status) return *status;
    int naxis = 0;
    if (fits_get_img_dim(fp, &naxis, status)) return *status;
    if (naxis <= 0) return 0;
    std::vector<LONGLONG> naxes(static_cast<size_t>(naxis), 0);
    if (fits_get_img_sizell(fp, naxis, naxes.data(), status)) return *status;
    long long n = 1;
    for (const LONGLONG a : naxes) {
        if (a < 0 || __builtin_mul_overflow(n, static_cast<long long>(a), &n)) return *status = ARRAY_TOO_BIG;
    }
    count = n;
    return 0;
}

// CFITSIO grows the buffer of a GZIP tile for as long as the tile inflates, although the
// header fixes its size (the tile's pixels times their bytes): a 1 MB tile inflating
// to 1 GiB took as much memory, and a tile whose stream stops short of its end without
// an error kept it growing for ever. Inflates each GZIP tile into a small scratch buffer
// first and gives DATA_DECOMPRESSION_ERR for one that comes out longer or does not end.
// FitsTiles.cpp.
int CheckTileInflation(fitsfile* fp, int* status);

// A tile-compressed image keeps its tiles in the heap of a binary table, and CFITSIO
// sizes the buffer of a tile by the length its row's descriptor gives. Checks that the
// table and its heap lie inside the file and every descriptor inside the heap
// (READ_ERROR otherwise), so a lying descriptor cannot ask for gigabytes.
inline int CheckCompressedTiles(fitsfile* fp, int* status) {
    if (*status) return *status;
    LONGLONG rowBytes = 0, rows = 0, heapBytes = 0, heapStart = 0;
    if (fits_read_key(fp, TLONGLONG, "NAXIS1", &rowBytes, nullptr, status) ||
        fits_read_key(fp, TLONGLONG, "NAXIS2", &rows, nullptr, status))
        return *status;
    int s = 0;
    if (fits_read_key(fp, TLONGLONG, "PCOUNT", &heapBytes, nullptr, &s)) heapBytes = 0;
    long long table = 0;
    if (rowBytes < 0 || rows < 0 || heapBytes < 0 || __builtin_mul_overflow(rowBytes, rows, &table))
        return *status = READ_ERROR;
    s = 0;
    if (fits_read_key(fp, TLONGLONG, "THEAP", &heapStart, nullptr, &s)) heapStart = table;
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    if (fits_get_hduaddrll(fp, &headStart, &dataStart, &dataEnd, status)) return *status;
    long long dataBytes = 0, end = 0;
    if (__builtin_add_overflow(table, heapBytes, &dataBytes) || __builtin_add_overflow(dataStart, dataBytes, &end) ||
        end > fp->Fptr->filesize || heapStart < 0 || heapStart > dataBytes)
        return *status = READ_ERROR;
    if (rows > 0 && rowBytes == 0) return *status = READ_ERROR;
    int columns = 0;
    if (fits_get_num_cols(fp, &columns, status)) return *status;
    for (int c = 1; c <= columns; ++c) {
        int type = 0;
        LONGLONG repeat = 0, width = 0;
        if (fits_get_coltypell(fp, c, &type, &repeat, &width, status)) return *status;
        if (type >= 0) continue;  // not a variable-length column
        const long long elem = width > 0 ? width : 1;
        for (LONGLONG r = 1; r <= rows; ++r) {
            LONGLONG length = 0, offset = 0;
            if (fits_read_descriptll(fp, c, r, &length, &offset, status)) return *status;
            long long bytes = 0, last = 0;
            if (length < 0 || offset < 0 || __builtin_mul_overflow(length, elem, &bytes) ||
                __builtin_add_overflow(heapStart + offset, bytes, &last) || last > dataBytes)
                return *status = READ_ERROR;
        }
    }
    return CheckTileInflation(fp, status);
}

// Checks the current image HDU before anything is sized by its header: the pixel count
// must fit (ARRAY_TOO_BIG), and a plain image must hold in the file every byte that its
// header declares (READ_ERROR, what CFITSIO reports when it reads past the end); a
// tile-compressed image must pass CheckCompressedTiles.
inline int CheckImageData(fitsfile* fp, int* status) {
    long long count = 0;
    if (ImagePixelCount(fp, count, status)) return *status;
    if (count == 0) return 0;
    int tmp = 0;
    if (fits_is_compressed_image(fp, &tmp)) return CheckCompressedTiles(fp, status);
    int bitpix = 0;
    if (fits_get_img_type(fp, &bitpix, status)) return *status;
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    if (fits_get_hduaddrll(fp, &headStart, &dataStart, &dataEnd, status)) return *status;
    const long long elem = (bitpix < 0 ? -bitpix : bitpix) / 8;
    long long bytes = 0, end = 0;
    if (__builtin_mul_overflow(count, elem, &bytes) || __builtin_add_overflow(dataStart, bytes, &end))
        return *status = ARRAY_TOO_BIG;
    if (end > fp->Fptr->filesize) return *status = READ_ERROR;
    return 0;
}

// CFITSIO's raw byte reader, exported but declared only in its internal header; ffmbyt,
// which places it, is in fitsio.h. 0 asks ffmbyt to report a position past the end.
extern "C" int ffgbyt(fitsfile* fptr, LONGLONG nbytes, void* buffer, int* status);
inline constexpr int kReportEof = 0;

// Whether an 80-character card holds a whole number of at least 1 as its value.
inline bool PositiveIntegerCard(const char* card) {
    if (card[8] != '=') return false;
    int i = 9;
    while (i < 80 && card[i] == ' ') ++i;
    if (i < 80 && card[i] == '+') ++i;
    long long v = 0;
    int digits = 0;
    for (; i < 80 && card[i] >= '0' && card[i] <= '9'; ++i, ++digits)
        if (digits < 18) v = v * 10 + (card[i] - '0');
    while (i < 80 && card[i] == ' ') ++i;
    return digits > 0 && v >= 1 && (i == 80 || card[i] == '/');
}

// Whether an 80-character card holds a whole number as its value (a sign, digits, a
// point followed by zeros at most).
inline bool IntegerCard(const char* card) {
    if (card[8] != '=') return false;
    int i = 9;
    while (i < 80 && card[i] == ' ') ++i;
    if (i < 80 && (card[i] == '+' || card[i] == '-')) ++i;
    int digits = 0;
    for (; i < 80 && card[i] >= '0' && card[i] <= '9'; ++i) ++digits;
    if (i < 80 && card[i] == '.')
        for (++i; i < 80 && card[i] == '0';) ++i;
    while (i < 80 && card[i] == ' ') ++i;
    return digits > 0 && (i == 80 || card[i] == '/');
}

// Whether a card is one of the structural keys whose whole-number values CFITSIO sizes
// the HDU by (BITPIX, NAXIS, NAXISn, PCOUNT, GCOUNT, TFIELDS).
inline bool StructuralSizeCard(const char* card) {
    for (const char* key : {"BITPIX  ", "NAXIS   ", "PCOUNT  ", "GCOUNT  ", "TFIELDS "})
        if (std::strncmp(card, key, 8) == 0) return true;
    if (std::strncmp(card, "NAXIS", 5) != 0) return false;
    int i = 5;
    while (i < 8 && card[i] >= '0' && card[i] <= '9') ++i;
    while (i < 8 && card[i] == ' ') ++i;
    return i == 8 && card[5] >= '1' && card[5] <= '9';
}

// The length of the text CFITSIO makes of a card's value: a quoted text without its
// quotes (a doubled quote counting once), or else the token up to a blank or "/".
inline int ValueTextLength(const char* card) {
    const char* eq = static_cast<const char*>(std::memchr(card, '=', 80));
    if (!eq) return 0;
    int i = int(eq - card) + 1;
    while (i < 80 && card[i] == ' ') ++i;
    int n = 0;
    if (i < 80 && card[i] == '\'') {
        for (++i; i < 80; ++i, ++n) {
            if (card[i] != '\'') continue;
            if (i + 1 < 80 && card[i + 1] == '\'') {
                ++i;
                continue;
            }
            break;
        }
        return n;
    }
    while (i + n < 80 && card[i + n] != ' ' && card[i + n] != '/') ++n;
    return n;
}

// The column name CFITSIO keeps of each table column, and copies a TTYPEn value into
// unchecked while it reads a table's header: a value of 70 characters (possible only
// unquoted) stopped the program with "buffer overflow detected".
inline constexpr int kColumnNameMost = int(sizeof(tcolumn::ttype)) - 1;

// Whether a header whose first card this is belongs to a table, whose column keys CFITSIO
// reads as it reads the header (any extension but an image).
inline bool TableHeader(const char* firstCard) {
    if (std::strncmp(firstCard, "XTENSION", 8) != 0) return false;
    const std::string card(firstCard, 80);
    return card.find("'IMAGE", 8) == std::string::npos && card.find("'IUEIMAGE", 8) == std::string::npos;
}

// Checks one raw header card against what CFITSIO assumes while it reads a header: a
// column name of a table that fits its buffer, and tile and axis sizes of a
// tile-compressed image that are whole numbers of at least 1. CFITSIO divides by those
// sizes before a caller can look at them: a ZTILEn of 0, or one that is no number,
// stopped the program with SIGFPE, and so did a ZNAXISn of 0, which a missing ZTILEn takes
// as its size. A structural size that is no number (NAXIS2 = abc in a table) made it ask
// for a buffer of a size made up. 0, or the status for the card (BAD_KEYCHAR,
// BAD_INTKEY) with a message naming the key on CFITSIO's message stack.
inline int CheckHeaderCard(const char* card, bool table) {
    const std::string key = std::string(card, 8).substr(0, std::string(card, 8).find_last_not_of(' ') + 1);
    if (table && std::strncmp(card, "TTYPE", 5) == 0 && ValueTextLength(card) > kColumnNameMost) {
        const std::string message = "the value of " + key + " is longer than a column name may be (" +
                                    std::to_string(kColumnNameMost) + " characters)";
        ffpmsg(message.c_str());
        return BAD_KEYCHAR;
    }
    if (StructuralSizeCard(card) && !IntegerCard(card)) {
        const std::string message = "the value of " + key + " is no whole number";
        ffpmsg(message.c_str());
        return BAD_INTKEY;
    }
    const bool tile = std::strncmp(card, "ZTILE", 5) == 0;
    const bool axis = std::strncmp(card, "ZNAXIS", 6) == 0 && card[6] >= '1' && card[6] <= '9';
    if ((tile || axis) && !PositiveIntegerCard(card)) {
        const std::string message = "the value of " + key + " is no whole number of at least 1";
        ffpmsg(message.c_str());
        return BAD_INTKEY;
    }
    return 0;
}

// Checks the raw cards of the next HDU's header (CheckHeaderCard) before moving there.
inline int CheckNextHeader(fitsfile* fp, int* status) {
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    if (fits_get_hduaddrll(fp, &headStart, &dataStart, &dataEnd, status)) return *status;
    char card[81] = {};
    bool table = false;
    for (LONGLONG pos = dataEnd; pos + 80 <= fp->Fptr->filesize; pos += 80) {
        if (ffmbyt(fp, pos, kReportEof, status) || ffgbyt(fp, 80, card, status)) return *status;
        if (pos == dataEnd) table = TableHeader(card);
        if (std::strncmp(card, "END     ", 8) == 0) break;
        if (const int s = CheckHeaderCard(card, table)) return *status = s;
    }
    return 0;
}

// Makes HDU `hdu` (1 for the primary) current, checking each header on the way before
// CFITSIO reads it.
inline int MoveToHdu(fitsfile* fp, int hdu, int* status) {
    if (*status) return *status;
    int current = 0;
    fits_get_hdu_num(fp, &current);
    if (hdu < current) return fits_movabs_hdu(fp, hdu, nullptr, status);
    while (current < hdu) {
        if (CheckNextHeader(fp, status) || fits_movrel_hdu(fp, 1, nullptr, status)) return *status;
        ++current;
    }
    return 0;
}

// Makes the first HDU that holds an image with pixels current, as fits_open_image
// does, without handing the path to the extended file-name parser. END_OF_FILE when
// there is none, ARRAY_TOO_BIG for an image whose pixel count does not fit. Readers of
// the pixels check the image with CheckImageData next.
inline int MoveToFirstImage(fitsfile* fp, int* status) {
    if (*status) return *status;
    for (;;) {
        int hdutype = 0;
        if (fits_get_hdu_type(fp, &hdutype, status)) return *status;
        if (hdutype == IMAGE_HDU) {
            long long n = 0;
            if (ImagePixelCount(fp, n, status)) return *status;
            if (n > 0) return 0;
        }
        if (CheckNextHeader(fp, status) || fits_movrel_hdu(fp, 1, nullptr, status)) return *status;
    }
}

// The first image of a file opened for reading (FitsOpen.cpp). `image` stands at the
// image's HDU, or is null when the file holds no image with pixels; `header` is where
// the keys are read: `image` itself, the primary HDU when there is no image, or for a
// tile-compressed image an in-memory file holding the image's own header (CFITSIO's
// keyword readers would give the table's BITPIX 8 and NAXIS1 of the row's bytes).
struct ImageFile {
    fitsfile* image = nullptr;
    fitsfile* header = nullptr;
    ImageFile() = default;
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    ~ImageFile() { Close(); }
    void Close();
};
int OpenImageFile(ImageFile& file, const std::string& path, int* status);
// The same for readers of keys only: one file to read them from and to close.
int OpenImageHeader(fitsfile** fp, const std::string& path, int* status);
// A new in-memory file whose primary header is the one the current tile-compressed
// image stands for.
int ImageHeaderInMemory(fitsfile* image, fitsfile** header, int* status);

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

namespace vastrelUtils::fitsdetail {

// The two sizes of the open file's current image: 0, or 950 when it is no image and 952
// when its header declares more data than the file holds. FitsImage.cpp.
int OpenedImageSize(fitsfile* fp, long& width, long& height);
// The windows of lFITSCropArray and lFITSCropArray2 from an open image of W x H pixels,
// which stays open; they throw as those readers do.
Matrix2D<double> ReadCentredWindow(fitsfile* fp, const std::string& path, long W, long H, int x, int y, int w, int h,
                                   int& width, int& height, int& x0, int& y0);
Matrix2D<double> ReadCornerWindow(fitsfile* fp, const std::string& path, long W, long H, int& x1, int& y1, int& x2,
                                  int& y2);

}  // namespace vastrelUtils::fitsdetail
