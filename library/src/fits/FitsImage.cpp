#include "vastrel/fits/FitsImage.h"

#include <fitsio.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "FitsInternal.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/core/Parallel.h"
#include "vastrel/core/TargetRegions.h"
#include "vastrel/files/Replace.h"

namespace vastrelUtils {

bool FitsClaimsImpossibleUnpackedSize(const std::string& path) {
    return fitsdetail::ClaimsImpossibleUnpackedSize(path);
}

using fitsdetail::CloseQuiet;
using fitsdetail::DiskName;
using fitsdetail::OpenDisk;

namespace {

constexpr int kErrOpenFit = 950;
constexpr int kErrReadFit = 952;

template <typename T>
constexpr int TypeCodeOf() {
    if constexpr (std::is_same_v<T, double>) return TDOUBLE;
    if constexpr (std::is_same_v<T, short>) return TSHORT;
    if constexpr (std::is_same_v<T, int>) return TINT;
    return 0;
}

// A CFITSIO write reads as many bytes per value as its type code says, so a code
// that doesn't match the buffer would read past its end.
template <typename T>
bool TypeMatches(int type) {
    if (type == TypeCodeOf<T>()) return true;
    if constexpr (std::is_same_v<T, int>) return type == TLONG && sizeof(long) == sizeof(int);
    return false;
}

void RemoveExisting(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
}

// Closes a new image; one that was not written completely is removed rather than left
// to be read as a frame.
int FinishNewImage(fitsfile* fp, const std::string& path, int status) {
    if (fitsdetail::CloseWritten(fp, path, &status) != 0) RemoveExisting(path);
    return status;
}

// Creates a two-axis image and writes n values of the given type; the status after close.
// The image is written beside the target and takes its place only when whole, so a
// failed or killed write leaves the old file.
int WriteNewImage(const std::string& path, long width, long height, int bitpix, int type, const void* values,
                  LONGLONG n) {
    std::string temp;
    const int fd = CreateTempBeside(path, temp);
    if (fd < 0) return FILE_NOT_CREATED;
    // CFITSIO creates its file itself and refuses one that exists; the name stays ours.
    ::close(fd);
    ::unlink(temp.c_str());
    fitsfile* fp = nullptr;
    int status = 0;
    if (fits_create_diskfile(&fp, DiskName(temp).c_str(), &status)) return status;
    long naxes[2] = {width, height};
    fits_create_img(fp, bitpix, 2, naxes, &status);
    if (n > 0) fits_write_img(fp, type, 1, n, const_cast<void*>(values), &status);
    status = FinishNewImage(fp, temp, status);
    if (status) return status;
    if (!SyncPath(temp) || !RenameOver(temp, path)) {
        RemoveExisting(temp);
        return FILE_NOT_CREATED;
    }
    return 0;
}

template <typename T>
int WriteMatrix(const std::string& path, const Matrix2D<T>& m, int bitpix, int type) {
    if (!TypeMatches<T>(type)) return BAD_DATATYPE;
    if (m.size() > 0 && m.data == nullptr) return BAD_DIMEN;
    return WriteNewImage(path, long(m.cols), long(m.rows), bitpix, type, m.data, LONGLONG(m.size()));
}

// Opens the first image read-only, plain or tile-compressed, and gets its two sizes;
// throws the library's codes.
fitsfile* OpenImageOrThrow(const std::string& path, long& width, long& height) {
    fitsfile* fp = nullptr;
    int status = 0;
    if (OpenDisk(&fp, path, READONLY, &status)) ThrowErrCode(kErrOpenFit, path);
    if (fitsdetail::MoveToFirstImage(fp, &status)) {
        CloseQuiet(fp);
        ThrowErrCode(status == ARRAY_TOO_BIG ? kErrReadFit : kErrOpenFit, path);
    }
    if (const int code = fitsdetail::OpenedImageSize(fp, width, height)) {
        CloseQuiet(fp);
        ThrowErrCode(code, path);
    }
    return fp;
}

// Closes the file when the reader is done with it, thrown out or not.
struct ClosingFile {
    fitsfile* fp;
    ~ClosingFile() { CloseQuiet(fp); }
};

void MissingFileCheck(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) ThrowErrCode(1, path);
}

// How an uncompressed image of 8, 16 or 32-bit integers or 32-bit floats holds its values,
// and the scale and offset that CFITSIO turns them into doubles with.
struct StoredValues {
    int type = 0;  // CFITSIO's code of the stored values read as they are
    std::size_t bytes = 0;
    double scale = 1, zero = 0;
};

bool StoredLayout(fitsfile* fp, StoredValues& v) {
    int status = 0, bitpix = 0;
    if (fits_is_compressed_image(fp, &status) || status || fits_get_img_type(fp, &bitpix, &status)) return false;
    switch (bitpix) {
        case BYTE_IMG:
            v = {TBYTE, 1};
            break;
        case SHORT_IMG:
            v = {TSHORT, 2};
            break;
        case LONG_IMG:
            if (sizeof(int) != 4) return false;
            v = {TINT, 4};
            break;
        case FLOAT_IMG:
            v = {TFLOAT, 4};
            break;
        default:
            return false;
    }
    for (auto [key, value] : {std::pair{"BSCALE", &v.scale}, std::pair{"BZERO", &v.zero}}) {
        status = 0;
        if (fits_read_key(fp, TDOUBLE, key, value, nullptr, &status) && status != KEY_NO_EXIST) return false;
    }
    return true;
}

// No cut: no value is below it, NaN included.
constexpr TLowCut kNoCut{-std::numeric_limits<double>::infinity(), 0.0};

// A value below the cut's level as its value, as SetCountInMatrix sets it.
[[gnu::always_inline]] inline double Cut(double x, double level, double value) { return x < level ? value : x; }

// value * scale + zero, as CFITSIO's conversions compute it (the value itself where the
// scale is 1 and the offset 0), then cut. Made for both instruction sets: a conversion, a
// product and a sum, which round alike on both (no fused operation). The cut costs nothing
// here: the conversion waits on memory.
template <typename T>
[[gnu::always_inline]] inline void ToDoublesBody(const T* from, std::size_t n, double scale, double zero,
                                                 const TLowCut& cut, double* to) {
    const double level = cut.level, value = cut.value;
    if (scale == 1.0 && zero == 0.0) {
        for (std::size_t i = 0; i < n; ++i) to[i] = Cut(double(from[i]), level, value);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double scaled = double(from[i]) * scale;
        to[i] = Cut(scaled + zero, level, value);
    }
}

template <typename T>
void ToDoublesPlain(const T* from, std::size_t n, double scale, double zero, const TLowCut& cut, double* to) {
    ToDoublesBody(from, n, scale, zero, cut, to);
}

#if defined(__x86_64__)
ORVEX_AVX2_BEGIN
// Four stored values as doubles, exactly.
inline __m256d FourDoubles(const unsigned char* p) {
    int32_t four = 0;
    std::memcpy(&four, p, sizeof four);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)));
}
inline __m256d FourDoubles(const short* p) {
    return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
inline __m256d FourDoubles(const int* p) {
    return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline __m256d FourDoubles(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }

// Four values from `from` converted, scaled, cut and streamed to `to`.
template <bool kScaled, typename T>
[[gnu::always_inline]] inline void StreamFour(const T* from, __m256d s, __m256d z, __m256d level, __m256d value,
                                              double* to) {
    __m256d x = FourDoubles(from);
    if constexpr (kScaled) x = _mm256_add_pd(_mm256_mul_pd(x, s), z);
    _mm256_stream_pd(to, _mm256_blendv_pd(x, value, _mm256_cmp_pd(x, level, _CMP_LT_OQ)));
}

// The values from the first 32-byte boundary of `to` to the last four; returns where they end.
template <bool kScaled, typename T>
std::size_t StreamDoubles(const T* from, std::size_t begin, std::size_t n, double scale, double zero,
                          const TLowCut& cut, double* to) {
    const __m256d s = _mm256_set1_pd(scale), z = _mm256_set1_pd(zero), level = _mm256_set1_pd(cut.level),
                  value = _mm256_set1_pd(cut.value);
    std::size_t i = begin;
    for (; i + 16 <= n; i += 16) {
        StreamFour<kScaled>(from + i, s, z, level, value, to + i);
        StreamFour<kScaled>(from + i + 4, s, z, level, value, to + i + 4);
        StreamFour<kScaled>(from + i + 8, s, z, level, value, to + i + 8);
        StreamFour<kScaled>(from + i + 12, s, z, level, value, to + i + 12);
    }
    for (; i + 4 <= n; i += 4) StreamFour<kScaled>(from + i, s, z, level, value, to + i);
    return i;
}

// The frame's doubles go straight to memory, not through the cache: a strip is many times
// the cache, and a plain store first reads each line it writes.
template <typename T>
void ToDoublesAvx2(const T* from, std::size_t n, double scale, double zero, const TLowCut& cut, double* to) {
    std::size_t head = (32 - reinterpret_cast<std::uintptr_t>(to) % 32) % 32 / sizeof(double);
    if (reinterpret_cast<std::uintptr_t>(to) % sizeof(double) != 0 || head > n) head = n;
    ToDoublesBody(from, head, scale, zero, cut, to);
    const std::size_t i = scale == 1.0 && zero == 0.0 ? StreamDoubles<false>(from, head, n, scale, zero, cut, to)
                                                      : StreamDoubles<true>(from, head, n, scale, zero, cut, to);
    ToDoublesBody(from + i, n - i, scale, zero, cut, to + i);
    // The streamed stores are seen by the threads that read the frame next.
    _mm_sfence();
}
ORVEX_TARGET_END
const bool kAvx2 = vastrelMath::HasAvx2();
#else
template <typename T>
void ToDoublesAvx2(const T* from, std::size_t n, double scale, double zero, const TLowCut& cut, double* to) {
    ToDoublesBody(from, n, scale, zero, cut, to);
}
constexpr bool kAvx2 = false;
#endif

template <typename T>
void ToDoubles(const T* from, std::size_t n, double scale, double zero, const TLowCut& cut, double* to) {
    (kAvx2 ? ToDoublesAvx2<T> : ToDoublesPlain<T>)(from, n, scale, zero, cut, to);
}

void ToDoubles(const StoredValues& v, const unsigned char* from, std::size_t n, const TLowCut& cut, double* to) {
    switch (v.type) {
        case TBYTE:
            return ToDoubles(from, n, v.scale, v.zero, cut, to);
        case TSHORT:
            return ToDoubles(reinterpret_cast<const short*>(from), n, v.scale, v.zero, cut, to);
        case TINT:
            return ToDoubles(reinterpret_cast<const int*>(from), n, v.scale, v.zero, cut, to);
        default:
            return ToDoubles(reinterpret_cast<const float*>(from), n, v.scale, v.zero, cut, to);
    }
}

// Bytes of stored values read at a time: a band of rows whose conversion is shared out.
constexpr std::size_t kBandBytes = std::size_t(1) << 20;
// Below this many values a read is converted on the calling thread alone.
constexpr uint64_t kThreadedValues = uint64_t(1) << 18;

// The rows [ry0, ry1) x columns [rx0, rx1) of an uncompressed image as stored, band by
// band, each band's values turned into doubles on the process's threads: CFITSIO would
// turn a frame's values on one. Its scaling is off while the stored values are read.
int ReadStoredRect(fitsfile* fp, const StoredValues& v, long width, long rx0, long ry0, long rx1, long ry1,
                   double* dst, long stride, const TLowCut& cut) {
    const long n = rx1 - rx0;
    const long band = std::max<long>(1, long(kBandBytes / (std::size_t(n) * v.bytes)));
    // Read as one where the rows are whole and follow each other in the matrix.
    const bool whole = n == width && stride == width;
    // Every byte of a band is read before it is converted: the buffer is not cleared first.
    const std::unique_ptr<unsigned char[]> stored(
        new unsigned char[std::size_t(std::min(band, ry1 - ry0)) * std::size_t(n) * v.bytes]);
    const int threads = uint64_t(n) * uint64_t(ry1 - ry0) >= kThreadedValues ? vastrelMath::WorkerThreads() : 1;
    int status = 0, anynul = 0;
    fits_set_bscale(fp, 1.0, 0.0, &status);
    for (long r0 = ry0; r0 < ry1 && !status; r0 += band) {
        const long r1 = std::min(r0 + band, ry1);
        if (whole) {
            fits_read_img(fp, v.type, LONGLONG(r0) * width + 1, LONGLONG(r1 - r0) * width, nullptr, stored.get(),
                          &anynul, &status);
        } else {
            for (long r = r0; r < r1 && !status; ++r)
                fits_read_img(fp, v.type, LONGLONG(rx0) + LONGLONG(r) * width + 1, n, nullptr,
                              stored.get() + std::size_t(r - r0) * std::size_t(n) * v.bytes, &anynul, &status);
        }
        if (status) break;
        vastrelMath::ParallelFor(uint64_t(r1 - r0), threads, [&](uint64_t i) {
            ToDoubles(v, stored.get() + i * uint64_t(n) * v.bytes, std::size_t(n), cut,
                      dst + (uint64_t(r0 - ry0) + i) * uint64_t(stride));
        });
    }
    // The image's own scaling again, for later reads of the open file.
    int restored = 0;
    fits_set_bscale(fp, v.scale, v.zero, &restored);
    return status ? status : restored;
}

// The cut of the rows [0, rows) x columns [0, n) at dst, row i at dst + i * stride.
void CutRows(double* dst, long rows, long n, long stride, const TLowCut& cut) {
    for (long r = 0; r < rows; ++r)
        for (double *x = dst + r * stride, *end = x + n; x < end; ++x) *x = Cut(*x, cut.level, cut.value);
}

// Reads rows [ry0, ry1) x columns [rx0, rx1) of the frame into dst, row i at dst + i * stride,
// with the cut.
int ReadRect(fitsfile* fp, long width, long rx0, long ry0, long rx1, long ry1, double* dst, long stride,
             const TLowCut& cut = kNoCut) {
    if (StoredValues v; StoredLayout(fp, v))
        return ReadStoredRect(fp, v, width, rx0, ry0, rx1, ry1, dst, stride, cut);
    int status = 0;
    int anynul = 0;
    const long n = rx1 - rx0;
    // Whole rows into rows of the same length: one read, not one a row.
    if (n == width && stride == width) {
        fits_read_img(fp, TDOUBLE, LONGLONG(ry0) * width + 1, LONGLONG(ry1 - ry0) * width, nullptr, dst, &anynul,
                      &status);
    } else {
        for (long r = ry0; r < ry1 && !status; ++r) {
            const LONGLONG first = LONGLONG(rx0) + LONGLONG(r) * width + 1;
            fits_read_img(fp, TDOUBLE, first, n, nullptr, dst + (r - ry0) * stride, &anynul, &status);
        }
    }
    if (!status && cut.level != kNoCut.level) CutRows(dst, ry1 - ry0, n, stride, cut);
    return status;
}

// Reads the window [x0, x1) x [y0, y1) of an open frame into a new matrix; a window with
// nothing inside the frame is unreadable.
Matrix2D<double> ReadWindow(fitsfile* fp, const std::string& path, long width, long x0, long y0, long x1, long y1) {
    if (x1 <= x0 || y1 <= y0) ThrowErrCode(kErrReadFit, path);
    Matrix2D<double> m{uint64_t(y1 - y0), uint64_t(x1 - x0)};
    if (ReadRect(fp, width, x0, y0, x1, y1, m.data, long(m.cols))) ThrowErrCode(kErrReadFit, path);
    return m;
}

void CropInto(const std::string& path, int x1, int y1, int x2, int y2, Matrix2D<double>& m,
              const TLowCut& cut = kNoCut) {
    MissingFileCheck(path);
    if (x2 < x1 || y2 < y1) ThrowErrCode(kErrReadFit, path);
    const long ww = long(x2) - x1, wh = long(y2) - y1;
    if (ww == 0 || wh == 0) return;
    if (m.data == nullptr || m.size() < uint64_t(ww) * uint64_t(wh)) ThrowErrCode(kErrReadFit, path);
    long W = 0, H = 0;
    fitsfile* fp = OpenImageOrThrow(path, W, H);
    // The part of the window inside the frame; the rest of the matrix is left alone.
    const long cx0 = std::max<long>(x1, 0), cy0 = std::max<long>(y1, 0);
    const long cx1 = std::min<long>(x2, W), cy1 = std::min<long>(y2, H);
    if (cx1 <= cx0 || cy1 <= cy0) {
        CloseQuiet(fp);
        ThrowErrCode(kErrReadFit, path);
    }
    double* dst = m.data + (cy0 - y1) * ww + (cx0 - x1);
    const int status = ReadRect(fp, W, cx0, cy0, cx1, cy1, dst, ww, cut);
    CloseQuiet(fp);
    if (status) ThrowErrCode(kErrReadFit, path);
}

}  // namespace

int psFit(const std::string& path, const std::vector<double>& values, int bitpix, int type) {
    if (!TypeMatches<double>(type)) return BAD_DATATYPE;
    return WriteNewImage(path, long(values.size()), 1, bitpix, type, values.data(), LONGLONG(values.size()));
}

int psFit(const std::string& path, const Matrix2D<double>& m, int bitpix, int type) {
    return WriteMatrix(path, m, bitpix, type);
}

int psFitDBL(const std::string& path, const Matrix2D<double>& m, int bitpix) {
    return WriteMatrix(path, m, bitpix, TDOUBLE);
}

int psFit(const std::string& path, const Matrix2D<short>& m, int bitpix, int type) {
    return WriteMatrix(path, m, bitpix, type);
}

int psFit(const std::string& path, const Matrix2D<int>& m, int bitpix, int type) {
    return WriteMatrix(path, m, bitpix, type);
}

int psFit(const std::string& path, const double* values, int width, int height, int bitpix, int type) {
    if (!TypeMatches<double>(type)) return BAD_DATATYPE;
    if (width < 0 || height < 0) return BAD_NAXES;
    const LONGLONG n = LONGLONG(width) * height;
    if (n > 0 && values == nullptr) return BAD_DIMEN;
    return WriteNewImage(path, width, height, bitpix, type, values, n);
}

int psCropToFit(const std::string& path, int x, int y, const Matrix2D<double>& m) {
    fitsfile* fp = nullptr;
    int status = 0;
    if (OpenDisk(&fp, path, READWRITE, &status)) return status;
    long naxes[2] = {0, 0};
    if (fitsdetail::MoveToFirstImage(fp, &status) || fits_get_img_size(fp, 2, naxes, &status)) {
        fits_close_file(fp, &status);
        return status;
    }
    const long long W = naxes[0], H = naxes[1];
    // A negative corner would write before the image (into earlier rows).
    if (x < 0 || y < 0 || W < x + (long long)m.cols || H < y + (long long)m.rows ||
        (m.size() > 0 && m.data == nullptr)) {
        fits_close_file(fp, &status);
        return -1009;
    }
    for (uint64_t r = 0; r < m.rows && !status; ++r) {
        const LONGLONG first = W * (y + LONGLONG(r)) + x + 1;
        fits_write_img(fp, TDOUBLE, first, LONGLONG(m.cols), m.data + r * m.cols, &status);
    }
    return fitsdetail::CloseWritten(fp, path, &status);
}

Matrix2D<double> lFITSArray(const std::string& path, int& width, int& height) {
    long W = 0, H = 0;
    fitsfile* fp = OpenImageOrThrow(path, W, H);
    if (W > std::numeric_limits<int>::max() || H > std::numeric_limits<int>::max()) {
        CloseQuiet(fp);
        ThrowErrCode(kErrReadFit, path);
    }
    width = int(W);
    height = int(H);
    // Every cell is read below (or the call fails): the frame is not cleared first.
    Matrix2D<double> m = Matrix2D<double>::Uninitialised(uint64_t(H), uint64_t(W), Matrix2D<double>::idCounter++);
    const int status = m.size() > 0 ? ReadRect(fp, W, 0, 0, W, H, m.data, W) : 0;
    CloseQuiet(fp);
    if (status) ThrowErrCode(kErrReadFit, path);
    return m;
}

void lFITSArray(const std::string& path, Matrix2D<int>& m) {
    long W = 0, H = 0;
    fitsfile* fp = OpenImageOrThrow(path, W, H);
    const uint64_t n = uint64_t(W) * uint64_t(H);
    if (n > 0 && (m.data == nullptr || m.size() < n)) {
        CloseQuiet(fp);
        ThrowErrCode(kErrReadFit, path);
    }
    int status = 0, anynul = 0;
    if (n > 0) fits_read_img(fp, TINT, 1, LONGLONG(n), nullptr, m.data, &anynul, &status);
    CloseQuiet(fp);
    if (status) ThrowErrCode(kErrReadFit, path);
}

int lFITSArray(const std::string& path, Matrix2D<double>& m) {
    fitsfile* fp = nullptr;
    int status = 0;
    if (OpenDisk(&fp, path, READONLY, &status)) return status;
    int naxis = 0;
    long naxes[2] = {0, 0};
    fitsdetail::MoveToFirstImage(fp, &status);
    fits_get_img_dim(fp, &naxis, &status);
    fits_get_img_size(fp, 2, naxes, &status);
    fitsdetail::CheckImageData(fp, &status);
    if (!status) {
        const uint64_t n = uint64_t(naxes[0]) * uint64_t(naxis >= 2 ? naxes[1] : 1);
        if (n > 0 && (m.data == nullptr || m.size() < n)) {
            CloseQuiet(fp);
            return kErrReadFit;
        }
        int anynul = 0;
        if (naxis >= 1 && n > 0) fits_read_img(fp, TDOUBLE, 1, LONGLONG(n), nullptr, m.data, &anynul, &status);
    }
    fits_close_file(fp, &status);
    return status;
}

Matrix2D<double> lFITSCropArray(const std::string& path, int x, int y, int w, int h, int& width, int& height,
                                int& x0, int& y0) {
    long W = 0, H = 0;
    const ClosingFile file{OpenImageOrThrow(path, W, H)};
    return fitsdetail::ReadCentredWindow(file.fp, path, W, H, x, y, w, h, width, height, x0, y0);
}

Matrix2D<double> lFITSCropArray2(const std::string& path, int& x1, int& y1, int& x2, int& y2) {
    MissingFileCheck(path);
    long W = 0, H = 0;
    const ClosingFile file{OpenImageOrThrow(path, W, H)};
    return fitsdetail::ReadCornerWindow(file.fp, path, W, H, x1, y1, x2, y2);
}

void lFITSCropArrayCrop(const std::string& path, int x1, int y1, int x2, int y2, Matrix2D<double>& m) {
    CropInto(path, x1, y1, x2, y2, m);
}

void lFITSCropArrayCrop(const std::string& path, int x1, int y1, int x2, int y2, Matrix2D<double>& m,
                        const TLowCut& cut) {
    CropInto(path, x1, y1, x2, y2, m, cut);
}

void lFITSCropArrayCrop_test(const std::string& path, int x1, int y1, int x2, int y2, Matrix2D<double>& m) {
    CropInto(path, x1, y1, x2, y2, m);
}

namespace fitsdetail {

int OpenedImageSize(fitsfile* fp, long& width, long& height) {
    int status = 0;
    int naxis = 0;
    fits_get_img_dim(fp, &naxis, &status);
    if (status || naxis < 1 || naxis > 999) return kErrOpenFit;
    std::vector<long> naxes(size_t(std::max(naxis, 2)), 1);
    fits_get_img_size(fp, naxis, naxes.data(), &status);
    // A cube is no frame: its first plane read as one would be made up.
    if (status || std::any_of(naxes.begin() + 2, naxes.end(), [](long n) { return n != 1; })) return kErrOpenFit;
    // Nothing is sized by a header that claims more than the file holds.
    if (CheckImageData(fp, &status)) return kErrReadFit;
    width = naxes[0];
    height = naxis >= 2 ? naxes[1] : 1;
    return 0;
}

Matrix2D<double> ReadCentredWindow(fitsfile* fp, const std::string& path, long W, long H, int x, int y, int w, int h,
                                   int& width, int& height, int& x0, int& y0) {
    width = int(W);
    height = int(H);
    const long hw = long(w * 0.5), hh = long(h * 0.5);
    const long wx0 = std::max<long>(long(x) - hw, 0), wy0 = std::max<long>(long(y) - hh, 0);
    const long xEnd = std::min<long>(long(x) + hw, W), yEnd = std::min<long>(long(y) + hh, H);
    x0 = int(wx0);
    y0 = int(wy0);
    if (hw <= 0 || hh <= 0) return Matrix2D<double>();
    return ReadWindow(fp, path, W, wx0, wy0, xEnd, yEnd);
}

Matrix2D<double> ReadCornerWindow(fitsfile* fp, const std::string& path, long W, long H, int& x1, int& y1, int& x2,
                                  int& y2) {
    const bool requested = x2 > x1 && y2 > y1;
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 > W) x2 = int(W);
    if (y2 > H) y2 = int(H);
    if (!requested) return Matrix2D<double>();
    return ReadWindow(fp, path, W, x1, y1, x2, y2);
}

}  // namespace fitsdetail

}  // namespace vastrelUtils

extern "C" FILE* vastrel_cfitsio_fopen(const char* path, const char* mode) { return std::fopen(path, mode); }
