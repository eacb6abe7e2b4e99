#include <fitsio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "PeakMemory.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/fits/FitsCompress.h"
#include "vastrel/fits/FitsFrame.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/fits/FitsImage.h"
#include "vastrel/fits/FitsOpen.h"
#include "vastrel/fits/Series.h"
#include "vastrel/core/FuncRes.h"

using namespace vastrelUtils;
using orvextest::SynthFrame;
using orvextest::TempDir;

namespace {

// Pixel (x, y) holds 1000 + 100 * y + x, so every crop is checkable.
void WriteIndexFrame(const std::string& path, int w, int h) {
    Matrix2D<int> m{uint64_t(h), uint64_t(w)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m(y, x) = 1000 + 100 * y + x;
    ASSERT_EQ(psFit(path, m, LONG_IMG, TINT), 0);
}

double Expected(int x, int y) { return 1000 + 100 * y + x; }

// Every element of a crop equals the frame pixel at (x0 + c, y0 + r).
void ExpectSlice(const Matrix2D<double>& m, int x0, int y0) {
    for (uint64_t r = 0; r < m.rows; ++r)
        for (uint64_t c = 0; c < m.cols; ++c)
            ASSERT_EQ(m(r, c), Expected(x0 + int(c), y0 + int(r))) << "r=" << r << " c=" << c;
}

int ThrownCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const VastrelException& e) {
        return e.getCode();
    }
    return 0;
}

}  // namespace

TEST(FitsImage, WritersProduceImagesOfTheRightShapeThatFitsverifyAccepts) {
    TempDir dir;
    const std::string list = dir.file("list.fits");
    ASSERT_EQ(psFit(list, std::vector<double>{1, 2, 3, 4, 5}, DOUBLE_IMG, TDOUBLE), 0);
    Matrix2D<double> l = orvextest::ReadImageDirect(list);
    ASSERT_EQ(l.rows, 1u);
    ASSERT_EQ(l.cols, 5u);
    EXPECT_EQ(l(0, 4), 5.0);

    // Writing over an existing file replaces it.
    ASSERT_EQ(psFit(list, std::vector<double>{7, 8}, FLOAT_IMG, TDOUBLE), 0);
    l = orvextest::ReadImageDirect(list);
    ASSERT_EQ(l.cols, 2u);
    EXPECT_EQ(l(0, 0), 7.0);

    Matrix2D<double> d{3, 4};
    for (uint64_t i = 0; i < d.size(); ++i) d.data[i] = 0.5 * double(i);
    Matrix2D<short> s{3, 4};
    for (uint64_t i = 0; i < s.size(); ++i) s.data[i] = short(-100 + int(i));
    Matrix2D<int> n{3, 4};
    for (uint64_t i = 0; i < n.size(); ++i) n.data[i] = 100000 * int(i);
    std::vector<double> arr(12);
    for (size_t i = 0; i < arr.size(); ++i) arr[i] = double(i) * 3;

    struct Case {
        std::string name;
        int status;
        double last;
    } cases[] = {
        {"dbl.fits", psFit(dir.file("dbl.fits"), d, DOUBLE_IMG, TDOUBLE), 5.5},
        {"dbl2.fits", psFitDBL(dir.file("dbl2.fits"), d, FLOAT_IMG), 5.5},
        {"short.fits", psFit(dir.file("short.fits"), s, SHORT_IMG, TSHORT), -89},
        {"int.fits", psFit(dir.file("int.fits"), n, LONG_IMG, TINT), 1100000},
        {"arr.fits", psFit(dir.file("arr.fits"), arr.data(), 4, 3, LONG_IMG, TDOUBLE), 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.status, 0);
        Matrix2D<double> m = orvextest::ReadImageDirect(dir.file(c.name));
        ASSERT_EQ(m.rows, 3u);
        ASSERT_EQ(m.cols, 4u);
        EXPECT_EQ(m(2, 3), c.last);
        {
            std::string report;
            EXPECT_TRUE(orvextest::FitsVerifyOk(dir.file(c.name), &report)) << report;
        }
    }
}

TEST(FitsImage, WriterRejectsATypeCodeThatDoesNotMatchTheValues) {
    TempDir dir;
    Matrix2D<short> s{2, 2};
    // TDOUBLE would make CFITSIO read 8 bytes per short.
    EXPECT_EQ(psFit(dir.file("bad.fits"), s, SHORT_IMG, TDOUBLE), BAD_DATATYPE);
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.fits")));
    double v[4] = {0, 0, 0, 0};
    EXPECT_EQ(psFit(dir.file("bad2.fits"), v, 2, 2, SHORT_IMG, TINT), BAD_DATATYPE);
}

TEST(FitsImage, WriterTakesNamesWithBracketsAndBangLiterally) {
    TempDir dir;
    Matrix2D<double> d{2, 3};
    d(1, 2) = 42;
    for (const std::string name : {"a[1].fits", "b(2).fits", "!c.fits"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        ASSERT_EQ(psFitDBL(path, d, DOUBLE_IMG), 0);
        ASSERT_TRUE(std::filesystem::is_regular_file(path));
        int w = 0, h = 0;
        Matrix2D<double> back = lFITSArray(path, w, h);
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        EXPECT_EQ(back(1, 2), 42.0);
    }
}

TEST(FitsImage, FailedLastWriteIsReportedAndLeavesNoFrame) {
    TempDir dir;
    Matrix2D<double> m{100, 100};
    for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = double(i);
    const std::vector<double> list(m.data, m.data + m.size());
    ASSERT_EQ(psFitDBL(dir.file("ref.fits"), m, DOUBLE_IMG), 0);
    // One byte short of a good file: only the last block fails, which CFITSIO writes
    // when the file is closed.
    const rlim_t limit = rlim_t(std::filesystem::file_size(dir.file("ref.fits"))) - 1;
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        const std::string path = dir.file("out.fits");
        const pid_t pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            // A file size limit makes the write fail part way, as a full disk would.
            signal(SIGXFSZ, SIG_IGN);
            rlimit lim{limit, limit};
            setrlimit(RLIMIT_FSIZE, &lim);
            int status = 0;
            if (variant == 0) status = psFitDBL(path, m, DOUBLE_IMG);
            if (variant == 1) status = psFit(path, list, DOUBLE_IMG, TDOUBLE);
            if (variant == 2) status = psFit(path, m.data, 100, 100, DOUBLE_IMG, TDOUBLE);
            _exit(status != 0 ? 0 : 1);
        }
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), 0) << "a failed write was reported as success";
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(FitsImage, WholeFrameReadersAgreeWithTheWrittenImage) {
    TempDir dir;
    const std::string path = dir.file("frame.fits");
    SynthFrame f;
    f.width = 40;
    f.height = 30;
    f.stars.push_back({12.3, 17.8, 2e4, 1.5});
    ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
    const Matrix2D<double> expected = orvextest::StoredFrame(f);

    int w = 0, h = 0;
    Matrix2D<double> a = lFITSArray(path, w, h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    ASSERT_EQ(a.rows, 30u);
    ASSERT_EQ(a.cols, 40u);
    for (uint64_t i = 0; i < a.size(); ++i) ASSERT_EQ(a.data[i], expected.data[i]) << i;

    Matrix2D<double> b{30, 40};
    EXPECT_EQ(lFITSArray(path, b), 0);
    for (uint64_t i = 0; i < b.size(); ++i) ASSERT_EQ(b.data[i], expected.data[i]) << i;

    Matrix2D<int> c{30, 40};
    lFITSArray(path, c);
    for (uint64_t i = 0; i < c.size(); ++i) ASSERT_EQ(c.data[i], int(expected.data[i])) << i;
}

TEST(FitsImage, ReadersOpenReadOnlyFiles) {
    TempDir dir;
    const std::string path = dir.file("ro.fits");
    WriteIndexFrame(path, 20, 10);
    ASSERT_EQ(chmod(dir.str().c_str(), 0755), 0);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // Root ignores file modes, so the readers run in a child that gives root up.
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        int failures = 0;
        try {
            int w = 0, h = 0, x0 = 0, y0 = 0;
            failures += lFITSArray(path, w, h).size() != 200u;
            Matrix2D<double> m{10, 20};
            failures += lFITSArray(path, m) != 0;
            Matrix2D<int> mi{10, 20};
            lFITSArray(path, mi);
            failures += lFITSCropArray(path, 10, 5, 4, 4, w, h, x0, y0).size() != 16u;
            int x1 = 0, y1 = 0, x2 = 3, y2 = 3;
            failures += lFITSCropArray2(path, x1, y1, x2, y2).size() != 9u;
            Matrix2D<double> crop{3, 3};
            lFITSCropArrayCrop(path, 0, 0, 3, 3, crop);
            failures += crop(2, 2) != Expected(2, 2);
            const TFitHead head = lHeadInf(path);
            failures += head.Status != 0 || head.NAXIS1 != 20;
        } catch (...) {
            failures += 100;
        }
        _exit(failures == 0 ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

TEST(FitsImage, FailuresGiveResultCodesNotOverflows) {
    TempDir dir;
    const std::string path = dir.file("f.fits");
    WriteIndexFrame(path, 20, 10);
    const std::string missing = dir.file("missing.fits");
    const std::string junk = dir.file("junk.fits");
    orvextest::WriteAll(junk, "this is not a FITS file");
    int w = 0, h = 0, x0 = 0, y0 = 0;

    // Unopenable files.
    EXPECT_EQ(ThrownCode([&] { lFITSArray(missing, w, h); }), 950);
    EXPECT_EQ(ThrownCode([&] { lFITSArray(junk, w, h); }), 950);
    EXPECT_EQ(ThrownCode([&] { lFITSCropArray(junk, 5, 5, 4, 4, w, h, x0, y0); }), 950);
    Matrix2D<int> mi{10, 20};
    EXPECT_EQ(ThrownCode([&] { lFITSArray(missing, mi); }), 950);
    Matrix2D<double> md{10, 20};
    EXPECT_NE(lFITSArray(missing, md), 0);

    // An image larger than the caller's matrix.
    Matrix2D<int> smallInt{5, 5};
    EXPECT_EQ(ThrownCode([&] { lFITSArray(path, smallInt); }), 952);
    Matrix2D<double> smallDbl{5, 5};
    smallDbl(0, 0) = -7;
    EXPECT_EQ(lFITSArray(path, smallDbl), 952);
    EXPECT_EQ(smallDbl(0, 0), -7.0);

    // Windows wholly outside the frame.
    EXPECT_EQ(ThrownCode([&] { lFITSCropArray(path, 100, 100, 6, 6, w, h, x0, y0); }), 952);
    EXPECT_EQ(ThrownCode([&] { lFITSCropArray(path, -50, 5, 6, 6, w, h, x0, y0); }), 952);
    int x1 = 30, y1 = 2, x2 = 40, y2 = 8;
    EXPECT_EQ(ThrownCode([&] { lFITSCropArray2(path, x1, y1, x2, y2); }), 952);
    Matrix2D<double> crop{6, 10};
    EXPECT_EQ(ThrownCode([&] { lFITSCropArrayCrop(path, 30, 2, 40, 8, crop); }), 952);
    // A matrix too small for the window.
    Matrix2D<double> tiny{2, 2};
    EXPECT_EQ(ThrownCode([&] { lFITSCropArrayCrop(path, 0, 0, 5, 5, tiny); }), 952);
    // A missing file for the corner readers keeps its documented code.
    x1 = 0, y1 = 0, x2 = 5, y2 = 5;
    EXPECT_EQ(ThrownCode([&] { lFITSCropArray2(missing, x1, y1, x2, y2); }), 1);
    try {
        lFITSCropArrayCrop(missing, 0, 0, 5, 5, crop);
        ADD_FAILURE();
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 1);
        EXPECT_EQ(e.getComment(), missing);
    }
}

TEST(FitsImage, WindowAroundAPixelIsClippedAndAgreesWithSlicing) {
    TempDir dir;
    const std::string path = dir.file("f.fits");
    WriteIndexFrame(path, 100, 100);
    struct Case {
        int x, y, w, h;
        int x0, y0, cols, rows;
    } cases[] = {
        {50, 50, 5, 5, 48, 48, 4, 4},      // odd size loses one column and row
        {50, 50, 6, 4, 47, 48, 6, 4},      // even size kept
        {10, 10, 31, 31, 0, 0, 25, 25},    // clipped at the low edges
        {95, 97, 20, 10, 85, 92, 15, 8},   // clipped at the high edges
        {0, 99, 4, 4, 0, 97, 2, 3},        // corner pixel
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        int w = 0, h = 0, x0 = -1, y0 = -1;
        Matrix2D<double> m = lFITSCropArray(path, c.x, c.y, c.w, c.h, w, h, x0, y0);
        EXPECT_EQ(w, 100);
        EXPECT_EQ(h, 100);
        EXPECT_EQ(x0, c.x0);
        EXPECT_EQ(y0, c.y0);
        ASSERT_EQ(m.cols, uint64_t(c.cols));
        ASSERT_EQ(m.rows, uint64_t(c.rows));
        ExpectSlice(m, x0, y0);
    }
}

TEST(FitsImage, WindowBetweenCornersClampsTheCorners) {
    TempDir dir;
    const std::string path = dir.file("f.fits");
    WriteIndexFrame(path, 100, 100);
    int x1 = -5, y1 = -5, x2 = 200, y2 = 200;
    Matrix2D<double> m = lFITSCropArray2(path, x1, y1, x2, y2);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y1, 0);
    EXPECT_EQ(x2, 100);
    EXPECT_EQ(y2, 100);
    ASSERT_EQ(m.rows, 100u);
    ASSERT_EQ(m.cols, 100u);
    ExpectSlice(m, 0, 0);

    x1 = 13, y1 = 40, x2 = 21, y2 = 43;
    m = lFITSCropArray2(path, x1, y1, x2, y2);
    ASSERT_EQ(m.rows, 3u);
    ASSERT_EQ(m.cols, 8u);
    ExpectSlice(m, 13, 40);
}

TEST(FitsImage, WindowIntoAGivenMatrixUsesTheWindowWidthAsStride) {
    TempDir dir;
    const std::string path = dir.file("f.fits");
    WriteIndexFrame(path, 100, 100);
    // A matrix with more columns than the window: rows are packed by the window width.
    Matrix2D<double> m{4, 10};
    lFITSCropArrayCrop(path, 20, 30, 25, 34, m);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(m.data[i * 5 + j], Expected(20 + j, 30 + i));

    // Partly outside: the inside part lands where it belongs, the rest is left alone.
    Matrix2D<double> p{4, 4};
    for (uint64_t i = 0; i < p.size(); ++i) p.data[i] = -1;
    lFITSCropArrayCrop_test(path, 98, -2, 102, 2, p);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const int x = 98 + c, y = -2 + r;
            const bool inside = x < 100 && y >= 0;
            EXPECT_EQ(p(r, c), inside ? Expected(x, y) : -1.0) << r << "," << c;
        }

    // Whole rows of the frame from its middle (read at once), and a window wider than the
    // frame on both sides (the frame's rows land inside the window's).
    struct Band {
        int x1, x2, y1, y2;
    } bands[] = {{0, 100, 37, 41}, {-2, 102, 50, 53}};
    for (const Band& b : bands) {
        const int w = b.x2 - b.x1, h = b.y2 - b.y1;
        Matrix2D<double> q{uint64_t(h), uint64_t(w)};
        for (uint64_t i = 0; i < q.size(); ++i) q.data[i] = -1;
        lFITSCropArrayCrop(path, b.x1, b.y1, b.x2, b.y2, q);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const int x = b.x1 + c, y = b.y1 + r;
                ASSERT_EQ(q(r, c), x >= 0 && x < 100 ? Expected(x, y) : -1.0) << b.x1 << ": " << r << "," << c;
            }
    }
}

namespace {

// A frame of stored values of every kind a reader meets: each stored type over its whole
// range (with NaN and infinities among the floats), scaled or not, plain or tile-compressed.
struct StoredCase {
    const char* name;
    int bitpix;
    double scale, zero;
    int compression;  // 0: a plain image
};

// Writes a width x height image of the case's stored values (as stored: the scaling is off
// while they are written) and returns CFITSIO's own doubles of it, read whole.
std::vector<double> WriteStoredFrame(const std::string& path, const StoredCase& c, long width, long height) {
    std::mt19937_64 gen(uint64_t(c.bitpix + 1000) * 7919);
    const std::size_t n = std::size_t(width) * std::size_t(height);
    std::vector<double> stored(n);
    for (std::size_t i = 0; i < n; ++i) {
        const uint64_t u = gen();
        switch (c.bitpix) {
            case BYTE_IMG: stored[i] = double(u & 0xff); break;
            case SHORT_IMG: stored[i] = double(int16_t(u)); break;
            case LONG_IMG: stored[i] = double(int32_t(u)); break;
            case LONGLONG_IMG: stored[i] = double(int64_t(u) >> 12); break;
            default: {
                const double specials[] = {std::nan(""), INFINITY, -INFINITY, 1e-42, -0.0};
                stored[i] = u % 97 < 5 ? specials[u % 97] : std::ldexp(double(int32_t(u)), int(u >> 58) - 40);
            }
        }
    }
    const std::string plain = c.compression ? path + ".plain" : path;
    fitsfile* fp = nullptr;
    int status = 0;
    fits_create_file(&fp, ("!" + plain).c_str(), &status);
    long naxes[2] = {width, height};
    fits_create_img(fp, c.bitpix, 2, naxes, &status);
    if (c.scale != 1.0) fits_update_key(fp, TDOUBLE, "BSCALE", const_cast<double*>(&c.scale), nullptr, &status);
    if (c.zero != 0.0) fits_update_key(fp, TDOUBLE, "BZERO", const_cast<double*>(&c.zero), nullptr, &status);
    fits_set_bscale(fp, 1.0, 0.0, &status);
    fits_write_img(fp, TDOUBLE, 1, LONGLONG(n), stored.data(), &status);
    if (c.compression) {
        // Into tiles without loss: every float stays as it is.
        fitsfile* out = nullptr;
        fits_create_file(&out, ("!" + path).c_str(), &status);
        fits_set_compression_type(out, c.compression, &status);
        fits_set_quantize_level(out, 0.0, &status);
        fits_img_compress(fp, out, &status);
        fits_close_file(out, &status);
    }
    fits_close_file(fp, &status);
    EXPECT_EQ(status, 0) << c.name;
    std::vector<double> own(n);
    fp = nullptr;
    int anynul = 0;
    fits_open_image(&fp, path.c_str(), READONLY, &status);
    int tiled = 0;
    EXPECT_EQ(fits_is_compressed_image(fp, &tiled) != 0, c.compression != 0) << c.name;
    fits_read_img(fp, TDOUBLE, 1, LONGLONG(n), nullptr, own.data(), &anynul, &status);
    fits_close_file(fp, &status);
    EXPECT_EQ(status, 0) << c.name;
    return own;
}

}  // namespace

// The readers give CFITSIO's own doubles, bit for bit, whether they turn the stored values
// into doubles themselves (on several threads, a band of rows at a time, in vectors where
// the processor has them) or leave it to CFITSIO: the whole frame, whole rows, and a window
// reaching past the frame (whose cells outside are left as they were); rows of a width no
// vector divides too.
TEST(FitsImage, ReadersGiveCfitsiosOwnDoublesOfEveryStoredType) {
    const StoredCase cases[] = {
        {"8-bit", BYTE_IMG, 1, 0, 0},
        {"signed 8-bit", BYTE_IMG, 1, -128, 0},
        {"16-bit", SHORT_IMG, 1, 0, 0},
        {"unsigned 16-bit", SHORT_IMG, 1, 32768, 0},
        {"scaled 16-bit", SHORT_IMG, 0.37, -12.5, 0},
        {"32-bit", LONG_IMG, 1, 0, 0},
        {"unsigned 32-bit", LONG_IMG, 1, 2147483648.0, 0},
        {"scaled 32-bit", LONG_IMG, 1e-3, 7, 0},
        {"float", FLOAT_IMG, 1, 0, 0},
        {"scaled float", FLOAT_IMG, 2.5, 1e3, 0},
        {"double", DOUBLE_IMG, 1, 0, 0},
        {"64-bit", LONGLONG_IMG, 1, 0, 0},
        {"tiled unsigned 16-bit", SHORT_IMG, 1, 32768, RICE_1},
        {"tiled 32-bit", LONG_IMG, 1, 0, GZIP_1},
        {"tiled float", FLOAT_IMG, 1, 0, GZIP_2},
    };
    // Several bands of rows of every stored width, and enough values to be shared out; and
    // rows of 13.
    const std::pair<long, long> sizes[] = {{700, 1000}, {13, 400}};
    TempDir dir;
    const auto same = [](const double* a, const double* b, std::size_t n) {
        return std::memcmp(a, b, n * sizeof(double)) == 0;
    };
    for (const auto& [W, H] : sizes) {
        for (const StoredCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(W) + " x " + std::to_string(H));
            const std::string path = dir.file(std::string(c.name) + std::to_string(W) + ".fits");
            const std::vector<double> own = WriteStoredFrame(path, c, W, H);

            int w = 0, h = 0;
            const Matrix2D<double> whole = lFITSArray(path, w, h);
            ASSERT_EQ(w, W);
            ASSERT_EQ(h, H);
            EXPECT_TRUE(same(whole.data, own.data(), own.size()));

            Matrix2D<double> rows(H - 300, W);
            lFITSCropArrayCrop(path, 0, 100, W, H - 200, rows);
            EXPECT_TRUE(same(rows.data, own.data() + 100 * W, rows.size()));

            // Columns -3 to W + 4, rows 7 to H + 1: the frame's part at (3, 0) of the window.
            const long x1 = -3, y1 = 7, x2 = W + 5, y2 = H + 2;
            Matrix2D<double> window(y2 - y1, x2 - x1);
            std::fill(window.data, window.data + window.size(), -7.25);
            lFITSCropArrayCrop(path, int(x1), int(y1), int(x2), int(y2), window);
            for (long r = 0; r < y2 - y1; ++r) {
                const double* row = window.data + r * (x2 - x1);
                const long y = y1 + r;
                if (y >= H) {
                    EXPECT_TRUE(std::all_of(row, row + (x2 - x1), [](double v) { return v == -7.25; })) << "row " << y;
                    continue;
                }
                EXPECT_TRUE(same(row + 3, own.data() + y * W, W)) << "row " << y;
                EXPECT_TRUE(row[0] == -7.25 && row[2] == -7.25 && row[3 + W] == -7.25) << "row " << y;
            }
        }
    }
}

// A read with the low cut gives what a plain read and the cut after it give, bit for bit:
// below the level the value, at the level and above it (NaN and infinities among them) the
// cell as read; for every stored type, those the reader turns into doubles itself and those
// CFITSIO turns (doubles, 64-bit, tiles), whole rows and a window of columns; the cells of
// a window outside the frame are left as they were.
TEST(FitsImage, ReadsWithTheLowCutGiveThePlainReadCut) {
    const StoredCase cases[] = {
        {"8-bit", BYTE_IMG, 1, 0, 0},
        {"unsigned 16-bit", SHORT_IMG, 1, 32768, 0},
        {"scaled 16-bit", SHORT_IMG, 0.37, -12.5, 0},
        {"32-bit", LONG_IMG, 1, 0, 0},
        {"scaled float", FLOAT_IMG, 2.5, 1e3, 0},
        {"double", DOUBLE_IMG, 1, 0, 0},
        {"64-bit", LONGLONG_IMG, 1, 0, 0},
        {"tiled unsigned 16-bit", SHORT_IMG, 1, 32768, RICE_1},
    };
    const long W = 700, H = 1000;
    TempDir dir;
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".fits");
        const std::vector<double> own = WriteStoredFrame(path, c, W, H);
        // The level the frame's median (cut at it: not below it), lifted above it.
        std::vector<double> finite;
        for (double v : own)
            if (std::isfinite(v)) finite.push_back(v);
        std::nth_element(finite.begin(), finite.begin() + std::ptrdiff_t(finite.size() / 2), finite.end());
        const double level = finite[finite.size() / 2];
        const TLowCut cut{level, level + 0.5};
        const auto cutOf = [&](double v) { return v < cut.level ? cut.value : v; };
        std::size_t lows = 0, atLevel = 0;
        for (double v : own) {
            lows += v < cut.level;
            atLevel += v == cut.level;
        }
        EXPECT_GT(lows, own.size() / 10);
        EXPECT_GT(atLevel, 0u);
        const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };

        Matrix2D<double> rows(H - 300, W);
        lFITSCropArrayCrop(path, 0, 100, W, H - 200, rows, cut);
        std::size_t differ = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) differ += !same(rows.data[i], cutOf(own[100 * W + i]));
        EXPECT_EQ(differ, 0u);

        // Columns -3 to 604, rows 7 to H + 1: the frame's part at (3, 0) of the window.
        const long x1 = -3, y1 = 7, x2 = 605, y2 = H + 2;
        Matrix2D<double> window(y2 - y1, x2 - x1);
        std::fill(window.data, window.data + window.size(), -7.25);
        lFITSCropArrayCrop(path, int(x1), int(y1), int(x2), int(y2), window, cut);
        differ = 0;
        std::size_t outside = 0;
        for (long r = 0; r < y2 - y1; ++r)
            for (long col = 0; col < x2 - x1; ++col) {
                const long x = x1 + col, y = y1 + r;
                const double got = window(uint64_t(r), uint64_t(col));
                if (x < 0 || y >= H)
                    outside += got != -7.25;
                else
                    differ += !same(got, cutOf(own[std::size_t(y) * W + std::size_t(x)]));
            }
        EXPECT_EQ(differ, 0u);
        EXPECT_EQ(outside, 0u);
    }
}

TEST(FitsImage, MatrixWrittenIntoAnExistingImage) {
    TempDir dir;
    const std::string path = dir.file("f.fits");
    WriteIndexFrame(path, 100, 100);
    Matrix2D<double> m{10, 10};
    for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = -5.0 - double(i);

    for (auto [x, y] : {std::pair{95, 0}, std::pair{0, 95}, std::pair{-1, 0}, std::pair{0, -3}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_EQ(psCropToFit(path, x, y, m), -1009);
    }
    EXPECT_EQ(GetTextCode(-1009), "UnknownErr");
    Matrix2D<double> whole = orvextest::ReadImageDirect(path);
    ExpectSlice(whole, 0, 0);

    ASSERT_EQ(psCropToFit(path, 90, 90, m), 0);
    whole = orvextest::ReadImageDirect(path);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const double want = (x >= 90 && y >= 90) ? m(y - 90, x - 90) : Expected(x, y);
            ASSERT_EQ(whole(y, x), want) << x << "," << y;
        }
    {
        std::string report;
        EXPECT_TRUE(orvextest::FitsVerifyOk(path, &report)) << report;
    }
    EXPECT_NE(psCropToFit(dir.file("missing.fits"), 0, 0, m), 0);
}

TEST(FitsImage, OpenHookIsPlainFopen) {
    TempDir dir;
    orvextest::WriteAll(dir.file("x"), "abc");
    FILE* fp = vastrel_cfitsio_fopen(dir.file("x").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    char buf[4] = {};
    EXPECT_EQ(std::fread(buf, 1, 3, fp), 3u);
    std::fclose(fp);
    EXPECT_STREQ(buf, "abc");
}

// Headers that claim more than their files hold (found by fuzzing): every reader refuses
// them with its code before sizing anything by the claim.
TEST(FitsImageHostile, HeadersThatLieAboutTheirSizeAreRefused) {
    const std::string bad = std::string(ORVEX_SOURCE_DIR) + "/library/tests/data/bad-inputs/";
    for (const char* name :
         {"npix-wrap-zero-buffer.fits", "npix-signed-overflow.fits", "hugenaxis.fits", "bignaxis.fits"}) {
        SCOPED_TRACE(name);
        const std::string path = bad + name;
        int w = 0, h = 0;
        try {
            (void)vastrelUtils::lFITSArray(path, w, h);
            ADD_FAILURE() << "read";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 952);
            EXPECT_EQ(e.getComment(), path);
        }
        int x1 = 0, y1 = 0, x2 = 10, y2 = 10;
        EXPECT_THROW((void)vastrelUtils::lFITSCropArray2(path, x1, y1, x2, y2), VastrelException);
        Matrix2D<double> m(10, 10);
        const int status = vastrelUtils::lFITSArray(path, m);
        EXPECT_TRUE(status == ARRAY_TOO_BIG || status == READ_ERROR) << status;
    }
}

// A frame cut short: its header is whole, its pixels are not all there. It is refused
// as a whole, also for a window whose pixels happen to be in the file.
TEST(FitsImageHostile, FrameCutShortIsRefusedByEveryReader) {
    orvextest::TempDir dir;
    orvextest::SynthFrame f;
    f.width = 100;
    f.height = 100;
    const std::string path = dir.file("cut.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 2880 * 2);
    int w = 0, h = 0;
    EXPECT_THROW((void)vastrelUtils::lFITSArray(path, w, h), VastrelException);
    int x0 = 0, y0 = 0;
    EXPECT_THROW((void)vastrelUtils::lFITSCropArray(path, 10, 10, 8, 8, w, h, x0, y0), VastrelException);
    Matrix2D<double> m(100, 100);
    EXPECT_EQ(vastrelUtils::lFITSArray(path, m), READ_ERROR);
    // Only the padding of the last block missing is no loss: the pixels are all there.
    const std::string whole = dir.file("whole.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(whole, f), 0);
    std::filesystem::resize_file(whole, 2880 + 100 * 100 * 2);
    EXPECT_EQ(vastrelUtils::lFITSArray(whole, w, h).size(), 10000u);
}

// A gzip frame that unpacks to more than its trailer claims made CFITSIO grow its buffer a
// little at a time, copying it each time (found by fuzzing: 4 KB took 19 s); it is refused
// once unpacking passes the claim. Here 8 MB packed into some 8 KB claim 64 KB.
TEST(FitsImageHostile, GzipFrameUnpackingBeyondItsTrailerIsRefusedAtOnce) {
    TempDir dir;
    SynthFrame f;
    f.width = 2048;
    f.height = 2048;
    f.background = 0;
    f.noise = 0;
    const std::string plain = dir.file("big.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(plain, f), 0);
    ASSERT_EQ(std::system(("gzip -9 -c '" + plain + "' > '" + plain + ".gz'").c_str()), 0);
    std::string bytes = orvextest::ReadAll(plain + ".gz");
    ASSERT_LT(bytes.size(), 65536u);
    bytes.replace(bytes.size() - 4, 4, std::string("\x00\x00\x01\x00", 4));
    const std::string lying = dir.file("short-claim.fits.gz");
    orvextest::WriteAll(lying, bytes);

    const auto cpuSeconds = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    };
    const double before = cpuSeconds();
    // Refused before CFITSIO unpacks anything (which would give 414 after the work).
    EXPECT_EQ(lHeadInf(lying).Status, FILE_NOT_OPENED);
    int w = 0, h = 0;
    try {
        (void)lFITSArray(lying, w, h);
        ADD_FAILURE() << "read";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 950);
    }
    // Unpacked twice with the buffer grown step by step this took minutes.
    EXPECT_LT(cpuSeconds() - before, 5.0);
    // Refused before CFITSIO unpacks it, which would hold all 8 MB in memory at once.
    const long grown = orvextest::PeakAddressSpaceGrowthKb([&] { (void)lFITSArray(lying, w, h); });
    ASSERT_GE(grown, 0);
    EXPECT_LT(grown, 4096);
    // The honest trailer still reads.
    EXPECT_EQ(lHeadInf(plain + ".gz").NAXIS1, 2048);
}

// A whole-file gzip frame is unpacked by CFITSIO into memory sized by the gzip trailer;
// a trailer claiming more than any packed file of that size can hold is refused before
// that (found by fuzzing: 130 bytes asked for 2.8 GB). An honest one still reads.
TEST(FitsImageHostile, GzipFrameClaimingAnImpossibleSizeIsRefused) {
    TempDir dir;
    SynthFrame f;
    f.width = 64;
    f.height = 48;
    const std::string plain = dir.file("f.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(plain, f), 0);
    ASSERT_EQ(std::system(("gzip -c '" + plain + "' > '" + plain + ".gz'").c_str()), 0);
    int w = 0, h = 0;
    EXPECT_EQ(lFITSArray(plain + ".gz", w, h).size(), 64u * 48u);
    EXPECT_EQ(lHeadInf(plain + ".gz").NAXIS1, 64);

    // A size below the packed size stands for one beyond 4 GiB (the field is modulo
    // 2^32), so 0 claims 4 GiB.
    for (const std::string& trailer : {std::string("\xf0\xff\xff\xaa", 4), std::string(4, '\0')}) {
        std::string bytes = orvextest::ReadAll(plain + ".gz");
        bytes.replace(bytes.size() - 4, 4, trailer);
        orvextest::WriteAll(dir.file("lying.fits.gz"), bytes);
        try {
            (void)lFITSArray(dir.file("lying.fits.gz"), w, h);
            ADD_FAILURE() << "read";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 950);
        }
        EXPECT_EQ(lHeadInf(dir.file("lying.fits.gz")).Status, FILE_NOT_OPENED);
    }
}

namespace {

// A header block of raw cards (each padded to 80 characters), END added.
std::string HeaderBlock(std::vector<std::string> cards) {
    cards.push_back("END");
    std::string block;
    for (const std::string& c : cards) block += c + std::string(80 - c.size(), ' ');
    block.resize((block.size() + 2879) / 2880 * 2880, ' ');
    return block;
}

std::string DataBlock() { return std::string(2880, '\0'); }

std::string IntCard(const std::string& key, long long v) {
    std::string value = std::to_string(v);
    return key + std::string(8 - key.size(), ' ') + "= " + std::string(20 - value.size(), ' ') + value;
}

const std::string kEmptyPrimary =
    HeaderBlock({"SIMPLE  =                    T", IntCard("BITPIX", 8), IntCard("NAXIS", 0), "EXTEND  =                    T"});

// A binary (or ASCII) table of one row whose TTYPE1 holds `ttype` as its raw value field.
std::string TableHdu(const std::string& ttype, bool ascii = false) {
    std::vector<std::string> cards = {ascii ? "XTENSION= 'TABLE   '" : "XTENSION= 'BINTABLE'", IntCard("BITPIX", 8),
                                      IntCard("NAXIS", 2),  IntCard("NAXIS1", 8),  IntCard("NAXIS2", 1),
                                      IntCard("PCOUNT", 0), IntCard("GCOUNT", 1),  IntCard("TFIELDS", 1),
                                      "TTYPE1  = " + ttype};
    if (ascii) cards.push_back(IntCard("TBCOL1", 1));
    cards.push_back(ascii ? "TFORM1  = 'A8      '" : "TFORM1  = '1D      '");
    return HeaderBlock(cards) + DataBlock();
}

// A 4 x 4 image extension of 16 bits with a date, and a card of one's own.
std::string ImageHdu(const std::string& extra = "COMMENT") {
    return HeaderBlock({"XTENSION= 'IMAGE   '", IntCard("BITPIX", 16), IntCard("NAXIS", 2), IntCard("NAXIS1", 4),
                        IntCard("NAXIS2", 4), IntCard("PCOUNT", 0), IntCard("GCOUNT", 1),
                        "DATE-OBS= '2024-04-06T22:14:31'", extra}) +
           DataBlock();
}

std::string Gzipped(const std::string& bytes) {
    TempDir dir;
    orvextest::WriteAll(dir.file("x"), bytes);
    EXPECT_EQ(std::system(("gzip -n -c '" + dir.file("x") + "' > '" + dir.file("x.gz") + "'").c_str()), 0);
    return orvextest::ReadAll(dir.file("x.gz"));
}

// A frame packed by the library's packer, with the raw value field of `key` rewritten
// (or the card blanked when `value` is empty).
std::string PackedWith(const std::string& key, const std::string& value) {
    TempDir dir;
    SynthFrame f;
    f.width = 16;
    f.height = 12;
    EXPECT_EQ(orvextest::WriteSyntheticFrame(dir.file("f.fits"), f), 0);
    int status = 0;
    ToCompressFit_v2(dir.file("f.fits"), dir.file("f.fits.fz"), status);
    EXPECT_EQ(status, 0);
    std::string bytes = orvextest::ReadAll(dir.file("f.fits.fz"));
    if (key.empty()) return bytes;
    const size_t at = bytes.find(key + std::string(8 - key.size(), ' ') + "=", 2880);
    EXPECT_NE(at, std::string::npos) << key;
    EXPECT_EQ(at % 80, 0u);
    if (value.empty())
        bytes.replace(at, 80, std::string(80, ' '));
    else
        bytes.replace(at + 10, 20, std::string(20 - value.size(), ' ') + value);
    return bytes;
}

// Whether a reader refused the file (true) or read it (false).
using Reader = std::function<bool(const std::string&)>;

}  // namespace

// Headers that CFITSIO itself would mishandle while it reads them (found by fuzzing): a
// TTYPEn of 70 characters overflows its column-name buffer ("buffer overflow detected")
// and a ZNAXISn or ZTILEn of 0 makes it divide by zero. Every reader of a frame or a table
// refuses such a file with a status, wherever the header stands (the first HDU, a table
// before the image, a file packed whole with gzip); one character less, or the same
// packed frame intact, still reads. Each read runs in a child, so a crash is a failure
// of its case, not of the test program.
TEST(FitsImageHostile, HeadersCfitsioWouldMishandleAreRefusedByEveryReader) {
    const std::string a69(69, 'A'), a70(70, 'A');
    struct Case {
        std::string name;
        std::string bytes;
        bool refused;
    };
    const Case cases[] = {
        {"a table before the image, TTYPE1 of 70 characters", kEmptyPrimary + TableHdu(a70) + ImageHdu(), true},
        {"the same with 69 characters", kEmptyPrimary + TableHdu(a69) + ImageHdu(), false},
        {"a quoted TTYPE1 of 68 characters", kEmptyPrimary + TableHdu("'" + std::string(68, 'B') + "'") + ImageHdu(),
         false},
        {"an ASCII table before the image, TTYPE1 of 70", kEmptyPrimary + TableHdu(a70, true) + ImageHdu(), true},
        // CFITSIO sized a buffer by a row count it could not read
        {"a table whose NAXIS2 is no number",
         kEmptyPrimary + [&] {
             std::string t = TableHdu("'n'");
             return t.replace(t.find("NAXIS2  =") + 10, 20, std::string(17, ' ') + "abc");
         }() + ImageHdu(),
         true},
        {"an image whose NAXIS1 is no number",
         [&] {
             std::string i = ImageHdu();
             return kEmptyPrimary + i.replace(i.find("NAXIS1  =") + 10, 20, std::string(18, ' ') + "4x");
         }(),
         true},
        // a key of that name means nothing to CFITSIO outside a table
        {"an image with a key TTYPE1 of 70", kEmptyPrimary + ImageHdu("TTYPE1  = " + a70), false},
        {"a file opening with the table", HeaderBlock({"XTENSION= 'BINTABLE'", IntCard("BITPIX", 8), IntCard("NAXIS", 2),
                                                       IntCard("NAXIS1", 8), IntCard("NAXIS2", 1), IntCard("PCOUNT", 0),
                                                       IntCard("GCOUNT", 1), IntCard("TFIELDS", 1), "TTYPE1  = " + a70,
                                                       "TFORM1  = '1D      '"}) +
                                              DataBlock(),
         true},
        {"the same packed whole with gzip",
         Gzipped(HeaderBlock({"XTENSION= 'BINTABLE'", IntCard("BITPIX", 8), IntCard("NAXIS", 2), IntCard("NAXIS1", 8),
                              IntCard("NAXIS2", 1), IntCard("PCOUNT", 0), IntCard("GCOUNT", 1), IntCard("TFIELDS", 1),
                              "TTYPE1  = " + a70, "TFORM1  = '1D      '"}) +
                 DataBlock()),
         true},
        {"a gzip frame after a table of 70", Gzipped(kEmptyPrimary + TableHdu(a70) + ImageHdu()), true},
        {"a packed frame", PackedWith("", ""), false},
        {"a packed frame with ZNAXIS1 = 0 and no ZTILE1",
         [] {
             std::string b = PackedWith("ZTILE1", "");
             const size_t at = b.find("ZNAXIS1 =", 2880);
             return b.replace(at + 10, 20, std::string(19, ' ') + "0");
         }(),
         true},
        {"a packed frame with ZTILE2 = 0", PackedWith("ZTILE2", "0"), true},
        {"a packed frame with ZTILE1 no number", PackedWith("ZTILE1", "1`"), true},
    };
    const std::pair<const char*, Reader> readers[] = {
        {"lHeadInf", [](const std::string& p) { return lHeadInf(p).Status != 0; }},
        {"TOpenFitsFrame",
         [](const std::string& p) {
             const TOpenFitsFrame frame(p);
             return frame.Head().Status != 0 || !frame.ImageReadable();
         }},
        {"lFITSArray",
         [](const std::string& p) {
             int w = 0, h = 0;
             try {
                 (void)lFITSArray(p, w, h);
                 return false;
             } catch (const VastrelException&) {
                 return true;
             }
         }},
        {"lFITSCropArray2",
         [](const std::string& p) {
             int x1 = 0, y1 = 0, x2 = 3, y2 = 3;
             try {
                 (void)lFITSCropArray2(p, x1, y1, x2, y2);
                 return false;
             } catch (const VastrelException&) {
                 return true;
             }
         }},
        {"lFITSArray status",
         [](const std::string& p) {
             Matrix2D<double> m(16, 16);
             return lFITSArray(p, m) != 0;
         }},
        {"isCompressFit_v2",
         [](const std::string& p) {
             bool packed = false;
             return isCompressFit_v2(p, packed) != 0;
         }},
        {"FirstImageStatus", [](const std::string& p) { return FirstImageStatus(p) != 0; }},
        {"ToCompressFit_v2",
         [](const std::string& p) {
             int s = 0;
             ToCompressFit_v2(p, p + ".packed", s);
             return s != 0;
         }},
        {"UncompressFit_v2",
         [](const std::string& p) {
             int s = 0;
             UncompressFit_v2(p, p + ".unpacked", s);
             return s != 0;
         }},
        {"GetObjDateTime",
         [](const std::string& p) {
             std::string text;
             const int s = GetObjDateTime(p, text);
             // A frame without a date may still read (the packed frame has its own).
             return s != 0 && s != KEY_NO_EXIST;
         }},
        {"FitsOpenDisk, HDU 2",
         [](const std::string& p) {
             fitsfile* fp = nullptr;
             int s = 0;
             if (FitsOpenDisk(&fp, p, READONLY, &s)) return true;
             FitsMoveToHdu(fp, 2, &s);
             int c = 0;
             fits_close_file(fp, &c);
             return s != 0;
         }},
        {"FitsOpenFirstImage",
         [](const std::string& p) {
             fitsfile* fp = nullptr;
             int s = 0;
             if (FitsOpenFirstImage(&fp, p, &s)) return true;
             fits_close_file(fp, &s);
             return false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("frame.fits");
        orvextest::WriteAll(path, c.bytes);
        for (const auto& [name, reader] : readers) {
            SCOPED_TRACE(name);
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            // Codes of their own: the sanitizers end a crashed child with 1.
            constexpr int kRefused = 40, kRead = 41;
            if (pid == 0) ::_exit(reader(path) ? kRefused : kRead);
            int st = 0;
            ASSERT_EQ(::waitpid(pid, &st, 0), pid);
            ASSERT_TRUE(WIFEXITED(st)) << "stopped by signal " << WTERMSIG(st);
            ASSERT_TRUE(WEXITSTATUS(st) == kRefused || WEXITSTATUS(st) == kRead)
                << "crashed, exit status " << WEXITSTATUS(st);
            EXPECT_EQ(WEXITSTATUS(st), c.refused ? kRefused : kRead) << (c.refused ? "read" : "refused");
        }
    }

    // The refusal names the key on CFITSIO's message stack.
    TempDir dir;
    const auto tableFirst = std::find_if(std::begin(cases), std::end(cases),
                                         [](const Case& c) { return c.name == "a file opening with the table"; });
    ASSERT_NE(tableFirst, std::end(cases));
    orvextest::WriteAll(dir.file("t.fits"), tableFirst->bytes);
    fitsfile* fp = nullptr;
    int status = 0;
    fits_clear_errmsg();
    EXPECT_EQ(FitsOpenDisk(&fp, dir.file("t.fits"), READONLY, &status), BAD_KEYCHAR);
    char message[FLEN_ERRMSG] = "";
    ASSERT_TRUE(fits_read_errmsg(message));
    EXPECT_STREQ(message, "the value of TTYPE1 is longer than a column name may be (69 characters)");
}
