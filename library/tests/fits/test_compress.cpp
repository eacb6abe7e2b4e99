/*
 * Checks the library's FITS packing and unpacking by writing synthetic frames, passing them
 * through and comparing the result with the source. Dump reads a file through CFITSIO directly and
 * ExpectSameImage compares two dumps, so the comparison does not rest on the code under test.
 * Around the lossless round trip the tests pin buffer reuse, exchange with funpack and fpack,
 * refusal of existing targets, literal file names and the removal of a target whose write failed.
 * Each test works in a TempDir of its own, and the failed-write test forks so that its file size
 * limit stays in a child.
 */
#include <fitsio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/fits/FitsCompress.h"

using namespace vastrelUtils;
using orvextest::SynthFrame;
using orvextest::TempDir;
namespace fs = std::filesystem;

namespace {

// Star and trail positions are fixed for 64 x 48. A test that changes the size afterwards does not
// move them: at 30 x 20 the star at (45, 30.5) lies outside the frame.
SynthFrame SmallFrame(int bitpix) {
    SynthFrame f;
    f.width = 64;
    f.height = 48;
    f.bitpix = bitpix;
    f.stars = {{20.3, 11.7, 3e4, 1.4}, {45.0, 30.5, 8e3, 2.0}};
    f.trails = {{5, 40, 30, 44, 2e4, 1.2}};
    return f;
}

// Header and pixels of the first image HDU with pixels, as raw stored values.
struct ImageDump {
    int status = 0;
    // One-based as CFITSIO counts, so 1 is the primary array; stays 0 when no HDU with pixels was
    // reached.
    int hdu = 0;
    int bitpix = 0;
    std::vector<long> naxes;
    bool compressed = false;
    // A double holds 8, 16 and 32-bit integers and floats exactly, so dumps of each BITPIX used
    // here can be compared with ==.
    std::vector<double> raw;
    std::string bzero, exptime, filter, extname;
};

std::string Key(fitsfile* fp, const char* key) {
    char v[FLEN_VALUE] = "";
    int s = 0;
    fits_read_keyword(fp, key, v, nullptr, &s);
    return s ? "<none>" : std::string(v);
}

// Walks the HDUs from the first until one has axes, then reads that one. CFITSIO presents a
// tile-compressed image as an ordinary image HDU, so packed and plain files take the same path and
// yield comparable pixels.
ImageDump Dump(const std::string& path) {
    ImageDump d;
    fitsfile* fp = nullptr;
    if (fits_open_diskfile(&fp, path.c_str(), READONLY, &d.status)) return d;
    for (;;) {
        int type = 0, naxis = 0;
        long ax[3] = {0, 0, 0};
        if (fits_get_hdu_type(fp, &type, &d.status)) break;
        if (type == IMAGE_HDU) {
            fits_get_img_param(fp, 3, &d.bitpix, &naxis, ax, &d.status);
            if (naxis > 0) break;
        }
        // Moving past the last HDU sets a nonzero status. A file without pixels therefore skips
        // the block below and returns an empty raw and hdu 0.
        if (fits_movrel_hdu(fp, 1, nullptr, &d.status)) break;
    }
    if (d.status == 0) {
        int naxis = 0;
        long ax[3] = {0, 0, 0};
        fits_get_img_param(fp, 3, &d.bitpix, &naxis, ax, &d.status);
        d.naxes.assign(ax, ax + naxis);
        fits_get_hdu_num(fp, &d.hdu);
        d.compressed = fits_is_compressed_image(fp, &d.status);
        d.bzero = Key(fp, "BZERO");
        d.exptime = Key(fp, "EXPTIME");
        d.filter = Key(fp, "FILTER");
        d.extname = Key(fp, "EXTNAME");
        long n = 1;
        for (long a : d.naxes) n *= a;
        d.raw.resize(size_t(n));
        // Must come before the read: it overrides BSCALE and BZERO, so the stored numbers come
        // back unscaled. In a 16-bit frame with BZERO 32768, a stored -32768 is then dumped as
        // -32768 and not as 0.
        fits_set_bscale(fp, 1.0, 0.0, &d.status);
        int anynul = 0;
        fits_read_img(fp, TDOUBLE, 1, n, nullptr, d.raw.data(), &anynul, &d.status);
    }
    // A separate status, so that closing cannot change the one the dump reports.
    int s = 0;
    fits_close_file(fp, &s);
    return d;
}

// The hdu, compressed and extname members are left out because a plain and a packed copy of one
// image may differ in them. An ASSERT here leaves only this helper, and the calling test goes on.
void ExpectSameImage(const ImageDump& a, const ImageDump& b) {
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(a.bitpix, b.bitpix);
    EXPECT_EQ(a.naxes, b.naxes);
    EXPECT_EQ(a.bzero, b.bzero);
    EXPECT_EQ(a.exptime, b.exptime);
    EXPECT_EQ(a.filter, b.filter);
    ASSERT_EQ(a.raw.size(), b.raw.size());
    // ASSERT ends the loop at the first differing pixel; EXPECT could print thousands of failures
    // for one bad frame.
    for (size_t i = 0; i < a.raw.size(); ++i) ASSERT_EQ(a.raw[i], b.raw[i]) << "pixel " << i;
}

void ExpectVerified(const std::string& path) {
    std::string report;
    EXPECT_TRUE(orvextest::FitsVerifyOk(path, &report)) << report;
}

}  // namespace

TEST(FitsCompress, PackThenUnpackRestoresEveryPixelTypeExactly) {
    for (int bitpix : {8, 16, 32, -32, -64}) {
        SCOPED_TRACE(bitpix);
        TempDir dir;
        const std::string src = dir.file("src.fits"), packed = dir.file("packed.fits"),
                          plain = dir.file("plain.fits");
        ASSERT_EQ(orvextest::WriteSyntheticFrame(src, SmallFrame(bitpix)), 0);
        // Starting from -1 makes the check for 0 prove that the call set the status.
        int status = -1;
        ToCompressFit_v2(src, packed, status);
        ASSERT_EQ(status, 0);
        bool compressed = false;
        EXPECT_EQ(isCompressFit_v2(packed, compressed), 0);
        EXPECT_TRUE(compressed);
        EXPECT_EQ(isCompressFit(packed, compressed), 0);
        EXPECT_FALSE(compressed);  // the older test looks at the primary HDU only
        ExpectVerified(packed);

        UncompressFit_v2(packed, plain, status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(isCompressFit_v2(plain, compressed), 0);
        EXPECT_FALSE(compressed);
        const ImageDump s = Dump(src), u = Dump(plain);
        ExpectSameImage(s, u);
        // The unpacked image has to sit in the primary array, without a name carried over from a
        // compressed extension.
        EXPECT_EQ(u.hdu, 1);
        EXPECT_EQ(u.extname, "<none>");
        if (bitpix == 16) {
            // ExpectSameImage would also pass if both files lacked BZERO, so the value itself is
            // pinned here. Only the start is compared, which accepts both "32768" and "32768.0".
            EXPECT_EQ(u.bzero.find("32768"), 0u) << u.bzero;
        }
        ExpectVerified(plain);
    }
}

// The files of a task pass through one buffer: allocated for the first file, grown only
// for a file that needs more, and every file still comes back whole.
TEST(FitsCompress, OneBufferServesEveryFileOfATask) {
    TempDir dir;
    struct File {
        int bitpix, width, height;
    };
    // The needs are 64*48*8 = 24576, 64*48*2 = 6144, 30*20*1 = 600 and 128*48*8 = 49152 bytes.
    // Only the first and the last exceed what came before, hence two allocations.
    const File files[] = {{-64, 64, 48}, {16, 64, 48}, {8, 30, 20}, {-64, 128, 48}};
    TFitsCopyBuffer buffer;
    int expectedAllocations = 0;
    size_t largest = 0;
    for (size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(i);
        SynthFrame f = SmallFrame(files[i].bitpix);
        f.width = files[i].width;
        f.height = files[i].height;
        const std::string src = dir.file("src" + std::to_string(i) + ".fits");
        const std::string packed = dir.file("packed" + std::to_string(i) + ".fits");
        const std::string plain = dir.file("plain" + std::to_string(i) + ".fits");
        ASSERT_EQ(orvextest::WriteSyntheticFrame(src, f), 0);
        const size_t need = size_t(f.width) * size_t(f.height) * size_t(std::abs(f.bitpix) / 8);
        if (need > largest) {
            largest = need;
            ++expectedAllocations;
        }
        int status = -1;
        ToCompressFit_v2(src, packed, status, buffer);
        ASSERT_EQ(status, 0);
        // Unpacking goes through the same buffer and must not add an allocation, since the pixels
        // take as many bytes as they did when packing.
        UncompressFit_v2(packed, plain, status, buffer);
        ASSERT_EQ(status, 0);
        ExpectSameImage(Dump(src), Dump(plain));
        EXPECT_EQ(buffer.Allocations(), expectedAllocations);
        // The capacity is exactly the largest need so far: growth is not rounded up, and a smaller
        // file does not shrink it.
        EXPECT_EQ(buffer.Capacity(), largest);
    }
    EXPECT_EQ(expectedAllocations, 2);
}

TEST(FitsCompress, PackedFrameIsRestoredByFunpackAndFpackFrameByUs) {
    // CFITSIO's own tools are the independent judge here; their absence is a failure.
    ASSERT_TRUE(orvextest::ToolAvailable("funpack") && orvextest::ToolAvailable("fpack"))
        << "funpack/fpack (libcfitsio-bin) not installed";
    for (int bitpix : {16, -32}) {
        SCOPED_TRACE(bitpix);
        TempDir dir;
        const std::string src = dir.file("src.fits");
        ASSERT_EQ(orvextest::WriteSyntheticFrame(src, SmallFrame(bitpix)), 0);
        const ImageDump s = Dump(src);

        // Ours -> funpack.
        int status = -1;
        ToCompressFit_v2(src, dir.file("ours.fz"), status);
        ASSERT_EQ(status, 0);
        // The command goes through a shell, so the paths are quoted. The tool's output is dropped
        // and its exit code alone decides.
        ASSERT_EQ(orvextest::RunTool("funpack -O " + orvextest::ShellQuote(dir.file("byfunpack.fits")) + " " +
                                     orvextest::ShellQuote(dir.file("ours.fz")) + " >/dev/null 2>&1"),
                  0);
        ExpectSameImage(s, Dump(dir.file("byfunpack.fits")));

        // fpack -> ours. -q 0 keeps real values lossless.
        fs::copy_file(src, dir.file("copy.fits"));
        // -g selects GZIP tiles. fpack writes its result beside the input with .fz appended, which
        // is the name looked for next.
        ASSERT_EQ(orvextest::RunTool("fpack -g -q 0 " + orvextest::ShellQuote(dir.file("copy.fits")) +
                                     " >/dev/null 2>&1"),
                  0);
        ASSERT_TRUE(fs::exists(dir.file("copy.fits.fz")));
        bool compressed = false;
        EXPECT_EQ(isCompressFit_v2(dir.file("copy.fits.fz"), compressed), 0);
        EXPECT_TRUE(compressed);
        UncompressFit_v2(dir.file("copy.fits.fz"), dir.file("byus.fits"), status);
        ASSERT_EQ(status, 0);
        const ImageDump u = Dump(dir.file("byus.fits"));
        ExpectSameImage(s, u);
        EXPECT_EQ(u.extname, "<none>");
        ExpectVerified(dir.file("byus.fits"));
    }
}

TEST(FitsCompress, PlainFrameAndFramesWithoutImages) {
    TempDir dir;
    const std::string src = dir.file("src.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(src, SmallFrame(16)), 0);
    // Preset to the wrong answer, so that false can only come from the call; the same is done
    // before the checks below.
    bool compressed = true;
    EXPECT_EQ(isCompressFit_v2(src, compressed), 0);
    EXPECT_FALSE(compressed);
    compressed = true;
    EXPECT_EQ(isCompressFit(src, compressed), 0);
    EXPECT_FALSE(compressed);

    // A header-only file: no image, status 0, nothing copied.
    const std::string empty = dir.file("empty.fits");
    {
        fitsfile* fp = nullptr;
        int s = 0;
        fits_create_diskfile(&fp, empty.c_str(), &s);
        // Zero axes make a primary header without a data array.
        fits_create_img(fp, 8, 0, nullptr, &s);
        fits_close_file(fp, &s);
        ASSERT_EQ(s, 0);
    }
    compressed = true;
    EXPECT_EQ(isCompressFit_v2(empty, compressed), 0);
    EXPECT_FALSE(compressed);
    int status = -1;
    ToCompressFit_v2(empty, dir.file("empty.fz"), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Dump(dir.file("empty.fz")).raw.size(), 0u);
    ExpectVerified(dir.file("empty.fz"));

    // Unopenable sources.
    for (const std::string& bad : {dir.file("missing.fits"), dir.file("junk.fits")}) {
        // Eight bytes are far short of a 2880-byte FITS block, so this file exists but cannot be
        // opened as FITS, while missing.fits is never created.
        orvextest::WriteAll(dir.file("junk.fits"), "not fits");
        EXPECT_NE(isCompressFit_v2(bad, compressed), 0);
        EXPECT_NE(isCompressFit(bad, compressed), 0);
        ToCompressFit_v2(bad, dir.file("t1.fz"), status);
        EXPECT_NE(status, 0);
        UncompressFit_v2(bad, dir.file("t2.fits"), status);
        EXPECT_NE(status, 0);
        // A source that cannot be opened must not leave an empty target behind.
        EXPECT_FALSE(fs::exists(dir.file("t1.fz")));
        EXPECT_FALSE(fs::exists(dir.file("t2.fits")));
    }
}

TEST(FitsCompress, OnlyTheFirstImageIsCopied) {
    TempDir dir;
    const std::string src = dir.file("two.fits");
    {
        fitsfile* fp = nullptr;
        int s = 0;
        fits_create_diskfile(&fp, src.c_str(), &s);
        fits_create_img(fp, 8, 0, nullptr, &s);  // empty primary array
        // The two images differ in shape and value (5 x 4 of 11, 7 x 3 of 22), so taking the wrong
        // one shows in both the axes and the pixels.
        long ax1[2] = {5, 4}, ax2[2] = {7, 3};
        std::vector<int> a(20, 11), b(21, 22);
        fits_create_img(fp, LONG_IMG, 2, ax1, &s);
        fits_write_img(fp, TINT, 1, 20, a.data(), &s);
        fits_create_img(fp, LONG_IMG, 2, ax2, &s);
        fits_write_img(fp, TINT, 1, 21, b.data(), &s);
        fits_close_file(fp, &s);
        ASSERT_EQ(s, 0);
    }
    int status = -1;
    ToCompressFit_v2(src, dir.file("p.fz"), status);
    ASSERT_EQ(status, 0);
    UncompressFit_v2(dir.file("p.fz"), dir.file("u.fits"), status);
    ASSERT_EQ(status, 0);
    const ImageDump u = Dump(dir.file("u.fits"));
    EXPECT_EQ(u.naxes, (std::vector<long>{5, 4}));
    EXPECT_EQ(u.raw, std::vector<double>(20, 11));
    fitsfile* fp = nullptr;
    int s = 0, n = 0;
    fits_open_diskfile(&fp, dir.file("u.fits").c_str(), READONLY, &s);
    fits_get_num_hdus(fp, &n, &s);
    fits_close_file(fp, &s);
    // One HDU means that neither the empty primary array nor the second image came along.
    EXPECT_EQ(n, 1);
}

TEST(FitsCompress, ExistingTargetIsKeptAndReported) {
    TempDir dir;
    const std::string src = dir.file("src.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(src, SmallFrame(16)), 0);
    // These three share the signature (source, target, status). UncompressFit_v2 gets a plain
    // source here, and the status must still name the existing target as the reason.
    for (auto op : {&ToCompressFit_v2, &UncompressFit_v2, &ToCompressFit}) {
        const std::string target = dir.file("exists.fits");
        orvextest::WriteAll(target, "keep me");
        int status = 0;
        op(src, target, status);
        EXPECT_EQ(status, FILE_NOT_CREATED);
        EXPECT_EQ(orvextest::ReadAll(target), "keep me");
    }
}

TEST(FitsCompress, TargetNamesAreTakenLiterally) {
    TempDir dir;
    const std::string src = dir.file("src.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(src, SmallFrame(16)), 0);
    const ImageDump s = Dump(src);
    // Brackets, parentheses, a leading "!" and the ending .gz carry meanings of their own in
    // CFITSIO's extended file name syntax. Here they must end up as characters of the name on
    // disk.
    for (const std::string name : {"a[compress RICE].fz", "b(x).fz", "!c.fz", "d.fits.gz"}) {
        SCOPED_TRACE(name);
        const std::string packed = dir.file(name);
        int status = -1;
        ToCompressFit_v2(src, packed, status);
        ASSERT_EQ(status, 0);
        ASSERT_TRUE(fs::is_regular_file(packed));
        bool compressed = false;
        EXPECT_EQ(isCompressFit_v2(packed, compressed), 0);
        EXPECT_TRUE(compressed);
        const std::string plain = dir.file("u" + name);
        UncompressFit_v2(packed, plain, status);
        ASSERT_EQ(status, 0);
        ASSERT_TRUE(fs::is_regular_file(plain));
        ExpectSameImage(s, Dump(plain));
    }
    // Only the named files were made.
    size_t count = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++count;
    // The source, four packed files and four unpacked ones.
    EXPECT_EQ(count, 9u);

    // A relative name starting with "!" is a name, not CFITSIO's overwrite mark.
    const fs::path cwd = fs::current_path();
    // Above, the directory stands in front of "!c.fz", so the mark is not the first character of
    // the path. Only a relative name puts it there, hence the change of directory.
    fs::current_path(dir.path());
    orvextest::WriteAll("keep.fz", "keep me");
    int status = -1;
    ToCompressFit_v2("src.fits", "!keep.fz", status);
    const bool madeLiteral = fs::is_regular_file("!keep.fz");
    const std::string kept = orvextest::ReadAll("keep.fz");
    // The results are gathered while the relative names still resolve, and the directory is
    // restored before the checks.
    fs::current_path(cwd);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(madeLiteral);
    EXPECT_EQ(kept, "keep me");
}

TEST(FitsCompress, FailedWriteIsReportedAndLeavesNoPartialTarget) {
    TempDir dir;
    const std::string src = dir.file("src.fits");
    SynthFrame f = SmallFrame(-64);
    f.width = 256;
    f.height = 256;  // noise in doubles does not compress below the limit set below
    ASSERT_EQ(orvextest::WriteSyntheticFrame(src, f), 0);
    for (bool pack : {true, false}) {
        SCOPED_TRACE(pack);
        // The second pass needs a good packed file as input, made before any limit applies.
        const std::string input = pack ? src : dir.file("packed.fz");
        if (!pack) {
            int st = -1;
            ToCompressFit_v2(src, input, st);
            ASSERT_EQ(st, 0);
        }
        const std::string target = dir.file("target.fits");
        // The size of a good target; a limit one byte below it fails only the last
        // write, which CFITSIO makes when the file is closed.
        const std::string reference = dir.file(pack ? "ref.fz" : "ref.fits");
        int refStatus = -1;
        if (pack)
            ToCompressFit_v2(input, reference, refStatus);
        else
            UncompressFit_v2(input, reference, refStatus);
        ASSERT_EQ(refStatus, 0);
        const rlim_t limit = rlim_t(fs::file_size(reference)) - 1;
        const pid_t pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            // A file size limit makes the writes fail part way, as a full disk would.
            signal(SIGXFSZ, SIG_IGN);
            // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
            // child. The limit is set after the fork, so the parent and the next pass write
            // freely.
            rlimit lim{limit, limit};
            setrlimit(RLIMIT_FSIZE, &lim);
            int status = 0;
            if (pack)
                ToCompressFit_v2(input, target, status);
            else
                UncompressFit_v2(input, target, status);
            // _exit skips destructors and exit handlers, so the child neither cleans up the
            // TempDir it shares with the parent nor reports as a second test run. Code 0 means
            // that the failure was reported.
            _exit(status != 0 ? 0 : 1);
        }
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        // A child ended by a signal fails here, before its exit code is read.
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), 0) << "a failed write was reported as success";
        EXPECT_FALSE(fs::exists(target));
    }
}

TEST(FitsCompress, OlderGeneration) {
    TempDir dir;
    const std::string src = dir.file("src.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(src, SmallFrame(16)), 0);
    int status = -1;
    ToCompressFit(src, dir.file("old.fz"), status);
    ASSERT_EQ(status, 0);
    bool compressed = true;
    // The compressed image sits in an extension; the older test reads the primary HDU.
    EXPECT_EQ(isCompressFit(dir.file("old.fz"), compressed), 0);
    EXPECT_FALSE(compressed);
    EXPECT_EQ(isCompressFit_v2(dir.file("old.fz"), compressed), 0);
    EXPECT_TRUE(compressed);
    ExpectVerified(dir.file("old.fz"));
    ExpectSameImage(Dump(src), Dump(dir.file("old.fz")));

    UnCompressFit(dir.file("old.fz"), dir.file("old.fits"), status);
    // The older unpacking call is pinned as refusing this file: status -100 and no target. The way
    // back to a plain frame is therefore checked with funpack below.
    EXPECT_EQ(status, -100);
    EXPECT_FALSE(fs::exists(dir.file("old.fits")));

    ASSERT_EQ(orvextest::RunTool("funpack -O " + orvextest::ShellQuote(dir.file("f.fits")) + " " +
                                 orvextest::ShellQuote(dir.file("old.fz")) + " >/dev/null 2>&1"),
              0);
    ExpectSameImage(Dump(src), Dump(dir.file("f.fits")));
}
