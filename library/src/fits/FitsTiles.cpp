#include <fitsio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "FitsInternal.h"

namespace vastrelUtils::fitsdetail {

namespace {

// Bytes of the largest tile the header allows: the tile's sizes (clipped to the image)
// times the bytes of a pixel (of the widest, 8, for a ZBITPIX that is none of FITS's,
// which CFITSIO still decompresses). 0 when the header does not say.
long long TileBytesLimit(fitsfile* fp) {
    int s = 0, zbitpix = 0, znaxis = 0;
    if (fits_read_key(fp, TINT, "ZBITPIX", &zbitpix, nullptr, &s) || fits_read_key(fp, TINT, "ZNAXIS", &znaxis, nullptr, &s))
        return 0;
    if (znaxis <= 0 || znaxis > 999) return 0;
    const bool known = zbitpix == 8 || zbitpix == 16 || zbitpix == 32 || zbitpix == 64 || zbitpix == -32 ||
                       zbitpix == -64;
    long long bytes = known ? std::max(zbitpix, -zbitpix) / 8 : 8;
    for (int i = 1; i <= znaxis && bytes > 0; ++i) {
        char key[FLEN_KEYWORD];
        std::snprintf(key, sizeof key, "ZNAXIS%d", i);
        LONGLONG axis = 0, tile = 0;
        if (fits_read_key(fp, TLONGLONG, key, &axis, nullptr, &s)) return 0;
        std::snprintf(key, sizeof key, "ZTILE%d", i);
        int missing = 0;
        if (fits_read_key(fp, TLONGLONG, key, &tile, nullptr, &missing)) tile = i == 1 ? axis : 1;
        const long long side = std::min<long long>(axis, tile);
        if (side <= 0 || __builtin_mul_overflow(bytes, side, &bytes)) return 0;
    }
    return bytes;
}

// Whether `length` bytes of the heap at `pos` inflate to more than `limit` bytes, or
// end before their stream does: CFITSIO grows its buffer without end for a stream that
// neither ends nor fails (found by fuzzing: a 215-byte tile kept a reader for minutes).
// A stream that is damaged otherwise is left for CFITSIO to report.
bool TileInflatesBadly(fitsfile* fp, LONGLONG pos, LONGLONG length, long long limit, std::vector<unsigned char>& in,
                  std::vector<unsigned char>& out, int* status) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 32) != Z_OK) return false;
    long long produced = 0;
    bool past = false, done = false;
    while (length > 0 && !past && !done && *status == 0) {
        const LONGLONG n = std::min<LONGLONG>(length, LONGLONG(in.size()));
        if (ffmbyt(fp, pos, kReportEof, status) || ffgbyt(fp, n, in.data(), status)) break;
        pos += n;
        length -= n;
        z.next_in = in.data();
        z.avail_in = unsigned(n);
        while (z.avail_in > 0 || z.avail_out == 0) {
            z.next_out = out.data();
            z.avail_out = unsigned(out.size());
            const int r = inflate(&z, Z_NO_FLUSH);
            produced += static_cast<long long>(out.size() - z.avail_out);
            if (produced > limit) {
                past = true;
                break;
            }
            if (r == Z_STREAM_END || (r != Z_OK && r != Z_BUF_ERROR)) {
                done = true;
                break;
            }
            if (r == Z_BUF_ERROR) break;
        }
    }
    inflateEnd(&z);
    return past || (!done && *status == 0);
}

}  // namespace

int CheckTileInflation(fitsfile* fp, int* status) {
    if (*status) return *status;
    char type[FLEN_VALUE] = "";
    int s = 0;
    fits_read_key(fp, TSTRING, "ZCMPTYPE", type, nullptr, &s);
    const bool gzipTiles = s == 0 && (std::strcmp(type, "GZIP_1") == 0 || std::strcmp(type, "GZIP_2") == 0);
    // Tiles that could not be quantized are stored gzipped whatever the method.
    std::vector<int> columns;
    char gzipName[] = "GZIP_COMPRESSED_DATA", dataName[] = "COMPRESSED_DATA";
    int column = 0;
    s = 0;
    if (fits_get_colnum(fp, CASESEN, gzipName, &column, &s) == 0) columns.push_back(column);
    s = 0;
    if (gzipTiles && fits_get_colnum(fp, CASESEN, dataName, &column, &s) == 0) columns.push_back(column);
    if (columns.empty()) return 0;

    // Without a size from the header (CFITSIO refuses such a one) the streams are still
    // checked for their ends.
    long long limit = TileBytesLimit(fp);
    if (limit <= 0) limit = std::numeric_limits<long long>::max();
    LONGLONG rows = 0, heapStart = 0, headStart = 0, dataStart = 0, dataEnd = 0;
    if (fits_read_key(fp, TLONGLONG, "NAXIS2", &rows, nullptr, status) ||
        fits_get_hduaddrll(fp, &headStart, &dataStart, &dataEnd, status))
        return *status;
    LONGLONG rowBytes = 0;
    if (fits_read_key(fp, TLONGLONG, "NAXIS1", &rowBytes, nullptr, status)) return *status;
    s = 0;
    if (fits_read_key(fp, TLONGLONG, "THEAP", &heapStart, nullptr, &s)) heapStart = rowBytes * rows;
    std::vector<unsigned char> in(std::size_t(1) << 16), out(std::size_t(1) << 16);
    for (const int c : columns) {
        for (LONGLONG r = 1; r <= rows; ++r) {
            LONGLONG length = 0, offset = 0;
            if (fits_read_descriptll(fp, c, r, &length, &offset, status)) return *status;
            if (length == 0) continue;
            if (TileInflatesBadly(fp, dataStart + heapStart + offset, length, limit, in, out, status))
                return *status = DATA_DECOMPRESSION_ERR;
            if (*status) return *status;
        }
    }
    return 0;
}

}  // namespace vastrelUtils::fitsdetail
