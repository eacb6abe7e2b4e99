// A frame held open for many reads against the path readers it stands in for.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/fits/FitsCompress.h"
#include "vastrel/fits/FitsFrame.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/fits/FitsImage.h"
#include "vastrel/fits/Series.h"

using namespace vastrelUtils;
using orvextest::TempDir;
namespace fs = std::filesystem;

namespace {

// Pixel (x, y) holds base + 100 * y + x.
void WriteIndexFrame(const std::string& path, int w, int h, int base) {
    // Matrix2D takes rows before columns and m(y, x) indexes in the same order, so a frame 60 wide
    // and 40 high is built as {40, 60}.
    Matrix2D<int> m{uint64_t(h), uint64_t(w)};
    // A value names one pixel only while w is at most 100. In the 200 x 200 frame of the first
    // test, (100, 0) and (0, 1) both hold base + 100.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m(y, x) = base + 100 * y + x;
    // ASSERT_EQ needs a function returning void and leaves only this helper: a failed write is
    // recorded, and the calling test still goes on to its next line.
    ASSERT_EQ(psFit(path, m, LONG_IMG, TINT), 0);
}

// The matrix a reader gives, or the code it throws (rows = cols = 0 then).
struct Read {
    // Stays empty when the reader throws, so two refusals compare as equal matrices and differ
    // only by code.
    Matrix2D<double> m;
    // 0 means the reader returned; otherwise it is the code carried by the exception.
    int code = 0;
    // The int references handed to the reader, in the order of its arguments: w, h, x0, y0 through
    // Centred and x1, y1, x2, y2 through Corners.
    int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
};

// Turns a VastrelException into a value, so that a refusal can be compared like a result. The Read
// is built afresh, which drops whatever the reader put into its int arguments before it threw. An
// exception of another type passes through and fails the test.
Read Catch(const std::function<Read()>& reader) {
    try {
        return reader();
    } catch (const VastrelException& e) {
        Read r;
        r.code = e.getCode();
        return r;
    }
}

// Compares the outcome of two readers: code, the int arguments as the call left them, then the
// matrix. Pixels must be equal bit for value, with no tolerance, because both sides read the same
// stored numbers; a NaN would fail even against a NaN.
void ExpectSame(const Read& frame, const Read& path) {
    EXPECT_EQ(frame.code, path.code);
    EXPECT_EQ(frame.a, path.a);
    EXPECT_EQ(frame.b, path.b);
    EXPECT_EQ(frame.c, path.c);
    EXPECT_EQ(frame.d, path.d);
    EXPECT_EQ(frame.e, path.e);
    EXPECT_EQ(frame.f, path.f);
    // The sizes are asserted, not just expected, because the loop below indexes both matrices by
    // the size of the first one.
    ASSERT_EQ(frame.m.rows, path.m.rows);
    ASSERT_EQ(frame.m.cols, path.m.cols);
    for (uint64_t i = 0; i < frame.m.size(); ++i) ASSERT_EQ(frame.m.data[i], path.m.data[i]) << i;
}

// Runs a crop given by its centre. The four ints start at 0 and go in by reference, so the
// comparison covers what the reader reports as well as its pixels.
Read Centred(const std::function<Matrix2D<double>(int&, int&, int&, int&)>& crop) {
    Read r;
    r.m = crop(r.a, r.b, r.c, r.d);
    return r;
}

// Runs a crop given by its corners. Here the ints are input and output at once: they carry the
// requested box in, and whatever the reader leaves in them is compared afterwards.
Read Corners(int x1, int y1, int x2, int y2,
             const std::function<Matrix2D<double>(int&, int&, int&, int&)>& crop) {
    Read r;
    r.a = x1, r.b = y1, r.c = x2, r.d = y2;
    r.m = crop(r.a, r.b, r.c, r.d);
    return r;
}

}  // namespace

// The path readers serve as the reference: each window is asked of the open frame and of the path,
// and both must give the same pixels, numbers or exception code. That holds for a good file, one
// that is no FITS, a truncated one and an absent one.
TEST(OpenFitsFrame, WindowsHeaderAndCodesAreThoseOfThePathReaders) {
    TempDir dir;
    const std::string good = dir.file("f.fits");
    WriteIndexFrame(good, 60, 40, 1000);
    const std::string junk = dir.file("junk.fits");
    orvextest::WriteAll(junk, "this is not a FITS file");
    const std::string cut = dir.file("cut.fits");
    WriteIndexFrame(cut, 200, 200, 0);
    // A FITS file is built of 2880-byte blocks. The pixels alone need 200 * 200 * 4 = 160000 bytes
    // and the file keeps 11520, so windows low in the frame and high in it can fare differently.
    fs::resize_file(cut, 2880 * 4);  // the header whole, most pixels gone
    const std::string missing = dir.file("missing.fits");

    struct Centre {
        int x, y, w, h;
    };
    // In the 60 x 40 frame these are an even and an odd window inside, one over the low corner,
    // one over the high corner, two wholly outside and one of zero width. In the 200 x 200 frame
    // the windows at (58, 39) and (100, 100) lie inside.
    const Centre centres[] = {{30, 20, 6, 4}, {30, 20, 5, 5}, {2, 1, 31, 31}, {58, 39, 20, 10},
                              {100, 100, 6, 6}, {-50, 5, 6, 6}, {30, 20, 0, 4}};
    struct Box {
        int x1, y1, x2, y2;
    };
    // For the 60 x 40 frame: a box around all of it, one inside, one to the right of it, one with
    // x1 equal to x2 and one with x1 beyond x2.
    const Box boxes[] = {{-5, -5, 200, 200}, {13, 30, 21, 33}, {70, 2, 80, 8}, {5, 5, 5, 9}, {10, 10, 4, 20}};

    for (const std::string& path : {good, junk, cut, missing}) {
        SCOPED_TRACE(path);
        const TOpenFitsFrame frame(path);
        // Found tells whether the file is there, not whether it can be read: it is true for the
        // junk file too.
        EXPECT_EQ(frame.Found(), path != missing);
        const TFitHead head = lHeadInf(path);
        EXPECT_EQ(frame.Head().Status, head.Status);
        EXPECT_EQ(frame.Head().FileName, head.FileName);
        EXPECT_EQ(frame.Head().NAXIS1, head.NAXIS1);
        EXPECT_EQ(frame.Head().NAXIS2, head.NAXIS2);
        EXPECT_EQ(frame.Head().Records, head.Records);
        for (const Centre& c : centres) {
            SCOPED_TRACE(testing::Message() << "centre " << c.x << "," << c.y << " " << c.w << "x" << c.h);
            ExpectSame(Catch([&] {
                           return Centred([&](int& w, int& h, int& x0, int& y0) {
                               return frame.CropArray(c.x, c.y, c.w, c.h, w, h, x0, y0);
                           });
                       }),
                       Catch([&] {
                           return Centred([&](int& w, int& h, int& x0, int& y0) {
                               return lFITSCropArray(path, c.x, c.y, c.w, c.h, w, h, x0, y0);
                           });
                       }));
        }
        for (const Box& b : boxes) {
            SCOPED_TRACE(testing::Message() << "corners " << b.x1 << "," << b.y1 << " " << b.x2 << "," << b.y2);
            ExpectSame(Catch([&] {
                           return Corners(b.x1, b.y1, b.x2, b.y2, [&](int& x1, int& y1, int& x2, int& y2) {
                               return frame.CropArray2(x1, y1, x2, y2);
                           });
                       }),
                       Catch([&] {
                           return Corners(b.x1, b.y1, b.x2, b.y2, [&](int& x1, int& y1, int& x2, int& y2) {
                               return lFITSCropArray2(path, x1, y1, x2, y2);
                           });
                       }));
        }
    }
}

// Removing a file on a POSIX system drops only its name, and data behind an open descriptor stay
// readable. The replacement is therefore a separate file, and its base of 5000 makes a read from
// the wrong one show at once.
TEST(OpenFitsFrame, ReadsTheFrameItOpenedAfterTheFileIsReplacedOrRemoved) {
    TempDir dir;
    const std::string path = dir.file("f.fits");
    WriteIndexFrame(path, 60, 40, 1000);
    const TOpenFitsFrame frame(path);
    ASSERT_EQ(frame.Head().NAXIS1, 60);

    // Another frame in its place, then none: the open frame is not opened again.
    fs::remove(path);
    WriteIndexFrame(path, 30, 20, 5000);
    // The second corner is exclusive: x from 10 to 13 gives 4 columns, y from 12 to 14 gives 3
    // rows.
    int x1 = 10, y1 = 12, x2 = 14, y2 = 15;
    Matrix2D<double> m = frame.CropArray2(x1, y1, x2, y2);
    ASSERT_EQ(m.rows, 3u);
    ASSERT_EQ(m.cols, 4u);
    // Pixel (10, 12) holds 1000 + 1200 + 10 = 2210; in the replacement the same pixel holds 6210.
    EXPECT_EQ(m(0, 0), 1000 + 100 * 12 + 10);
    EXPECT_EQ(m(2, 3), 1000 + 100 * 14 + 13);

    fs::remove(path);
    int w = 0, h = 0, x0 = 0, y0 = 0;
    // A window of 4 about 50 starts at 50 - 2 = 48, and about 35 at 33, so m(0, 0) is 1000 + 3300
    // + 48 = 4348. The w and h given back are the size of the whole frame, not of the window.
    m = frame.CropArray(50, 35, 4, 4, w, h, x0, y0);
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 40);
    ASSERT_EQ(m.rows, 4u);
    ASSERT_EQ(m.cols, 4u);
    EXPECT_EQ(m(0, 0), 1000 + 100 * 33 + 48);
}

// A frame tile-compressed by the library's packer (zembra's) or by fpack, or a plain image
// standing after a table, reads as the plain frame it holds: the header of that image
// (not of the table holding it: BITPIX 8, NAXIS1 the bytes of a row), its observation
// time and every pixel of every window.
TEST(OpenFitsFrame, TileCompressedFramesReadAsThePlainFrame) {
    TempDir dir;
    orvextest::SynthFrame f;
    f.width = 96;
    f.height = 70;
    f.withPlate = true;
    f.plate = orvextest::LinearPlate(150.0, 30.0, 1.5, 0.0);
    f.stars = {{40.3, 30.7, 5.0e4, 1.5}, {70.6, 50.2, 3.0e4, 1.8}};
    // The key the observation time's reader takes the exposure from.
    f.SetKey("EXPOSURE", 30.0);
    const std::string plain = dir.file("plain.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(plain, f), 0);
    const std::string zembra = dir.file("zembra.fits.fz"), fpack = dir.file("fpack.fits.fz"),
                      afterTable = dir.file("after-table.fits");
    int status = 0;
    ToCompressFit_v2(plain, zembra, status);
    ASSERT_EQ(status, 0);
    // fpack -S writes to standard output and leaves its input alone, so the shell's redirection
    // names the result; hence the quoting of both paths.
    ASSERT_EQ(orvextest::RunTool("fpack -S " + orvextest::ShellQuote(plain) + " > " + orvextest::ShellQuote(fpack)), 0);
    ASSERT_EQ(orvextest::WriteImageAfterTable(plain, afterTable), 0);

    const TFitHead want = lHeadInf(plain);
    // Checked first because this header is the reference: two readers failing alike would
    // otherwise agree on default values.
    ASSERT_EQ(want.Status, 0);
    ASSERT_EQ(want.NAXIS1, 96);
    std::string wantTime;
    ASSERT_EQ(GetObjDateTime(plain, wantTime), 0);
    int w = 0, h = 0;
    const Matrix2D<double> wantPixels = lFITSArray(plain, w, h);
    for (const std::string& form : {zembra, fpack, afterTable}) {
        SCOPED_TRACE(form);
        // The list holds TFitHead objects of its own, so the temporary TOpenFitsFrame need not
        // outlive this line.
        for (const TFitHead& head : {lHeadInf(form), TOpenFitsFrame(form).Head()}) {
            EXPECT_EQ(head.Status, 0);
            EXPECT_EQ(head.NAXIS1, want.NAXIS1);
            EXPECT_EQ(head.NAXIS2, want.NAXIS2);
            EXPECT_EQ(head.BITPIX, want.BITPIX);
            EXPECT_EQ(head.BZERO, want.BZERO);
            EXPECT_EQ(head.BSCALE, want.BSCALE);
            EXPECT_EQ(head.ExposureTime, want.ExposureTime);
            EXPECT_EQ(head.MJDDay, want.MJDDay);
            EXPECT_EQ(head.DayFraction, want.DayFraction);
            EXPECT_EQ(head.CO1, want.CO1);
            EXPECT_EQ(head.CO2, want.CO2);
            EXPECT_EQ(head.Filter, want.Filter);
            // Both lists go through KeptCards first, so the raw records of the packed file need
            // not match the plain ones card for card.
            EXPECT_EQ(orvextest::KeptCards(head.Records), orvextest::KeptCards(want.Records));
        }
        std::string time;
        EXPECT_EQ(GetObjDateTime(form, time), 0);
        EXPECT_EQ(time, wantTime);
        int fw = 0, fh = 0;
        const Matrix2D<double> pixels = lFITSArray(form, fw, fh);
        ASSERT_EQ(fw, w);
        ASSERT_EQ(fh, h);
        for (uint64_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels.data[i], wantPixels.data[i]) << i;
        // The other overload fills a matrix the caller has sized, rows first (70 x 96), and
        // returns a status.
        Matrix2D<double> into{uint64_t(h), uint64_t(w)};
        EXPECT_EQ(lFITSArray(form, into), 0);
        for (uint64_t i = 0; i < into.size(); ++i) ASSERT_EQ(into.data[i], wantPixels.data[i]) << i;
        const TOpenFitsFrame frame(form), plainFrame(plain);
        EXPECT_TRUE(frame.ImageReadable());
        // One window inside the 96 x 70 frame, one over its left edge and one over its far corner.
        for (const std::array<int, 4>& c : {std::array{40, 30, 16, 16}, std::array{2, 3, 9, 7}, std::array{90, 65, 21, 11}}) {
            // Copied out by name because the lambdas below have a parameter c, which hides this
            // array.
            const int x = c[0], y = c[1], cw = c[2], ch = c[3];
            SCOPED_TRACE(testing::Message() << "centre " << x << "," << y);
            const auto crop = [&](const TOpenFitsFrame& fr) {
                return Centred([&](int& a, int& b, int& c, int& d) { return fr.CropArray(x, y, cw, ch, a, b, c, d); });
            };
            ExpectSame(crop(frame), crop(plainFrame));
            ExpectSame(Centred([&](int& a, int& b, int& c, int& d) { return lFITSCropArray(form, x, y, cw, ch, a, b, c, d); }),
                       crop(plainFrame));
            // The box is 11 x 7 and also crosses an edge: about (2, 3) it starts at (-3, -1).
            ExpectSame(Corners(x - 5, y - 4, x + 6, y + 3,
                               [&](int& x1, int& y1, int& x2, int& y2) { return lFITSCropArray2(form, x1, y1, x2, y2); }),
                       Corners(x - 5, y - 4, x + 6, y + 3,
                               [&](int& x1, int& y1, int& x2, int& y2) { return plainFrame.CropArray2(x1, y1, x2, y2); }));
        }
    }
}

// CFITSIO comes from its archive without the network libraries that its shared form loads
// into every process before main; what its https and ftps drivers call answers as a failure.
TEST(OpenFitsFrame, ProcessLoadsNoNetworkLibrariesAndNetworkNamesFailToOpen) {
    // Linux lists here each mapping of the running process, with the path of the mapped file at
    // the end of the line.
    std::ifstream maps("/proc/self/maps");
    ASSERT_TRUE(maps.is_open());
    std::set<std::string> loaded;
    for (std::string line; std::getline(maps, line);) {
        // Mappings without a file, such as the heap, have no slash and are skipped. A library is
        // mapped in several pieces, which the set folds into one name.
        const std::size_t slash = line.rfind('/');
        if (slash != std::string::npos) loaded.insert(line.substr(slash + 1));
    }
    // none_of is true for an empty set, so without this check the loop below would pass on having
    // read nothing.
    ASSERT_FALSE(loaded.empty());
    // Matched anywhere in the file name, so a version suffix such as libcurl.so.4 is still caught.
    for (const char* shared : {"libcurl", "libgnutls", "libssh2", "libcfitsio.so", "libwcs.so", "liberfa.so"}) {
        SCOPED_TRACE(shared);
        EXPECT_TRUE(std::none_of(loaded.begin(), loaded.end(),
                                 [&](const std::string& name) { return name.find(shared) != std::string::npos; }));
    }

    TempDir dir;
    const std::string disk = dir.file("f.fits");
    WriteIndexFrame(disk, 4, 3, 0);
    // The network names point at the loopback address, so the test needs no outside host. The disk
    // file is the control: it shows that opening works at all.
    for (const std::string& name : {std::string("https://127.0.0.1:9/f.fits"), std::string("ftps://127.0.0.1:9/f.fits"), disk}) {
        SCOPED_TRACE(name);
        fitsfile* fp = nullptr;
        // Must be 0 for each open: CFITSIO functions given a non-zero status return without doing
        // their work.
        int status = 0;
        fits_open_file(&fp, name.c_str(), READONLY, &status);
        EXPECT_EQ(status == 0, name == disk) << status;
        if (fp) fits_close_file(fp, &status);
    }
}
