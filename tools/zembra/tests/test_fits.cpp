// zembra's work on FITS files, judged by CFITSIO's own fpack, funpack and fitsverify.
#include <fitsio.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "WriterTrials.h"
#include "Unprivileged.h"
#include "ZembraRun.h"

using namespace zembratest;
using orvextest::SynthFrame;
using orvextest::TempDir;
namespace fs = std::filesystem;

namespace {

SynthFrame Frame(int bitpix, int width = 64, int height = 48) {
    SynthFrame f;
    f.width = width;
    f.height = height;
    f.bitpix = bitpix;
    f.stars = {{20.3, 11.7, 3e4, 1.4}, {45.0, 30.5, 8e3, 2.0}};
    f.SetKey("COMMENT1", "a key the copy must keep");
    return f;
}

std::string WriteFrame(const TempDir& dir, const std::string& name, int bitpix) {
    const std::string path = dir.file(name);
    EXPECT_EQ(orvextest::WriteSyntheticFrame(path, Frame(bitpix)), 0);
    return path;
}

// An empty primary array followed by a binary table: a FITS file with no image.
std::string WriteTableOnly(const std::string& path) {
    int s = 0;
    fitsfile* fp = nullptr;
    fits_create_diskfile(&fp, path.c_str(), &s);
    fits_create_img(fp, BYTE_IMG, 0, nullptr, &s);
    char name[] = "FLUX", form[] = "1E", unit[] = "";
    char* ttype[] = {name};
    char* tform[] = {form};
    char* tunit[] = {unit};
    fits_create_tbl(fp, BINARY_TBL, 3, 1, ttype, tform, tunit, "DATA", &s);
    float v[3] = {1, 2, 3};
    fits_write_col(fp, TFLOAT, 1, 1, 1, 3, v, &s);
    fits_close_file(fp, &s);
    EXPECT_EQ(s, 0);
    return path;
}

bool HaveFpack() { return orvextest::ToolAvailable("fpack") && orvextest::ToolAvailable("funpack"); }

std::string RawKey(const std::string& path, int hdu, const char* key) {
    int s = 0;
    fitsfile* fp = nullptr;
    char v[FLEN_VALUE] = "";
    fits_open_diskfile(&fp, path.c_str(), READONLY, &s);
    fits_movabs_hdu(fp, hdu, nullptr, &s);
    fits_read_keyword(fp, key, v, nullptr, &s);
    int cs = 0;
    if (fp) fits_close_file(fp, &cs);
    return s ? "<none>" : std::string(v);
}

void ExpectSameImage(const FirstImage& got, const FirstImage& want, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(got.status, 0);
    ASSERT_EQ(want.status, 0);
    ASSERT_FALSE(want.pixels.empty());
    ASSERT_FALSE(want.cards.empty());
    EXPECT_EQ(got.bitpix, want.bitpix);
    EXPECT_EQ(got.naxes, want.naxes);
    EXPECT_TRUE(got.pixels == want.pixels) << "pixels differ";
    EXPECT_EQ(got.cards, want.cards);
}

}  // namespace

TEST(ZembraFits, PackedFilesAreReadBackByFunpackUnchanged) {
    ASSERT_TRUE(HaveFpack()) << "fpack/funpack not installed (Debian package libcfitsio-bin)";
    TempDir dir;
    const std::vector<int> bitpixes = {8, 16, 32, -32, -64};
    std::vector<std::string> inputs, outputs;
    for (int b : bitpixes) {
        inputs.push_back(WriteFrame(dir, "in" + std::to_string(b) + ".fits", b));
        outputs.push_back(dir.file("in" + std::to_string(b) + ".fits.fz"));
    }
    const auto results = RunTask(dir, "PACK", inputs, outputs);
    ASSERT_EQ(results.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i]);
        EXPECT_EQ(results[i].code, 0);
        EXPECT_EQ(results[i].text, "OK");
        EXPECT_EQ(results[i].comment, "OK");

        std::string report;
        EXPECT_TRUE(orvextest::FitsVerifyOk(outputs[i], &report)) << report;
        const FirstImage packed = ReadFirstImage(outputs[i]);
        EXPECT_TRUE(packed.compressed);
        // GZIP tiles of one image row each.
        EXPECT_EQ(RawKey(outputs[i], packed.hdu, "ZCMPTYPE"), "'GZIP_1  '");
        EXPECT_EQ(RawKey(outputs[i], packed.hdu, "ZTILE1"), "64");
        EXPECT_EQ(RawKey(outputs[i], packed.hdu, "ZTILE2"), "1");

        const std::string back = dir.file("back" + std::to_string(i) + ".fits");
        ASSERT_EQ(orvextest::RunTool("funpack -O " + orvextest::ShellQuote(back) + " " +
                                     orvextest::ShellQuote(outputs[i])),
                  0);
        ExpectSameImage(ReadFirstImage(back), ReadFirstImage(inputs[i]), "funpack output");
        EXPECT_TRUE(orvextest::FitsVerifyOk(back, &report)) << report;
    }
}

TEST(ZembraFits, UnpackRestoresFpackOutput) {
    ASSERT_TRUE(HaveFpack()) << "fpack/funpack not installed (Debian package libcfitsio-bin)";
    struct Case {
        int bitpix;
        std::string options;
    };
    // fpack writes checksums, which the plain copy must get anew to pass fitsverify.
    const std::vector<Case> cases = {{16, "-r"}, {16, "-g"}, {32, "-r"}, {8, "-h"}, {-32, "-g -q 0"}};
    TempDir dir;
    std::vector<std::string> plains, packed, outputs;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string n = std::to_string(i);
        plains.push_back(WriteFrame(dir, "orig" + n + ".fits", cases[i].bitpix));
        packed.push_back(dir.file("orig" + n + ".fits.fz"));
        ASSERT_EQ(orvextest::RunTool("fpack " + cases[i].options + " -O " + orvextest::ShellQuote(packed.back()) +
                                     " " + orvextest::ShellQuote(plains.back())),
                  0);
        ASSERT_TRUE(ReadFirstImage(packed.back()).compressed);
        outputs.push_back(dir.file("plain" + n + ".fits"));
    }
    const auto results = RunTask(dir, "UNPACK", packed, outputs);
    ASSERT_EQ(results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("fpack " + cases[i].options + ", BITPIX " + std::to_string(cases[i].bitpix));
        EXPECT_EQ(results[i].code, 0);
        EXPECT_EQ(results[i].comment, "OK");
        const FirstImage got = ReadFirstImage(outputs[i]);
        EXPECT_EQ(got.hdu, 1);  // a plain primary image
        EXPECT_FALSE(got.compressed);
        EXPECT_EQ(got.Key("EXTNAME"), "");
        ExpectSameImage(got, ReadFirstImage(plains[i]), "unpacked");
        std::string report;
        EXPECT_TRUE(orvextest::FitsVerifyOk(outputs[i], &report)) << report;
    }
}

TEST(ZembraFits, IsPackTellsPlainPackedMissingAndBrokenFiles) {
    ASSERT_TRUE(HaveFpack()) << "fpack/funpack not installed (Debian package libcfitsio-bin)";
    TempDir dir;
    const std::string plain = WriteFrame(dir, "plain frame.fits", 16);
    const std::string fz = dir.file("fpacked.fits.fz");
    ASSERT_EQ(orvextest::RunTool("fpack -O " + orvextest::ShellQuote(fz) + " " + orvextest::ShellQuote(plain)), 0);
    const std::string missing = dir.file("missing.fits");
    const std::string text = dir.file("notes.fits");
    orvextest::WriteAll(text, "these are not FITS cards\n");
    const std::string table = WriteTableOnly(dir.file("table.fits"));
    const std::vector<std::string> inputs = {plain, fz, missing, text, table};

    // No output list: ISPACK does not need one.
    const auto results = RunTask(dir, "ISPACK", inputs, {});
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].code, 1204);
    EXPECT_EQ(results[0].text, "the file is a not packed frame");
    EXPECT_EQ(results[1].code, 1203);
    EXPECT_EQ(results[1].text, "the file is a packed frame");
    EXPECT_EQ(results[2].code, 4);
    EXPECT_EQ(results[2].text, "File does not exist");
    EXPECT_EQ(results[3].code, 1202);
    EXPECT_EQ(results[3].text, "error while receiving frame format");
    EXPECT_EQ(results[4].code, 1204);
    for (size_t i : {0, 1, 2, 4}) EXPECT_EQ(results[i].comment, inputs[i]);
    // "IOFITS code= ", CFITSIO's status, one blank, the path.
    const std::string& broken = results[3].comment;
    const std::string head = "IOFITS code= ";
    ASSERT_EQ(broken.compare(0, head.size(), head), 0) << broken;
    const size_t blank = broken.find(' ', head.size());
    ASSERT_NE(blank, std::string::npos) << broken;
    const int status = std::stoi(broken.substr(head.size(), blank - head.size()));
    EXPECT_NE(status, 0);
    EXPECT_EQ(broken, Description(status, " ", text));

    // The result file read by a parser of its own.
    const std::string listing = dir.file("parsed.txt");
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "r = E.parse(sys.argv[1]).getroot()\n"
        "assert r.tag == 'ResultsList'\n"
        "for x in r:\n"
        "    assert x.tag == 'Result' and [c.tag for c in x] == ['Code', 'Comment', 'Description', 'Date']\n"
        "    print(x.find('Code').text + '|' + x.find('Description').text)\n";
    orvextest::WriteAll(dir.file("parse.py"), script);
    ASSERT_EQ(orvextest::RunTool("/usr/bin/python3 " + orvextest::ShellQuote(dir.file("parse.py")) + " " +
                                 orvextest::ShellQuote(dir.file("zembra.result")) + " > " +
                                 orvextest::ShellQuote(listing)),
              0);
    const std::string want = "1204|" + plain + "\n1203|" + fz + "\n4|" + missing + "\n1202|" + results[3].comment +
                             "\n1204|" + table + "\n";
    EXPECT_EQ(orvextest::ReadAll(listing), want);
}

TEST(ZembraFits, PackOntoItsOwnInputKeepsTheImage) {
    TempDir dir;
    const std::string name = "frame.fits";
    // The same file named literally and by another spelling.
    for (const std::string& output : {dir.file(name), dir.str() + "/./" + name}) {
        SCOPED_TRACE(output);
        const std::string input = WriteFrame(dir, name, 16);
        const FirstImage before = ReadFirstImage(input);
        const auto results = RunTask(dir, "PACK", {input}, {output});
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].code, 0);
        const FirstImage after = ReadFirstImage(input);
        EXPECT_TRUE(after.compressed);
        ExpectSameImage(after, before, "packed in place");
        // No temporary file is left behind.
        EXPECT_EQ(Listing(dir), (std::vector<std::string>{name, "zembra.result", "zembra.xml"}));
        fs::remove(input);
    }
}

TEST(ZembraFits, FailedPackOrUnpackOntoItsOwnInputLeavesItAlone) {
    ASSERT_TRUE(HaveFpack()) << "fpack/funpack not installed (Debian package libcfitsio-bin)";
    TempDir dir;
    const std::string text = dir.file("notes.fits");
    orvextest::WriteAll(text, "these are not FITS cards\n");
    const std::string table = WriteTableOnly(dir.file("table.fits"));
    const std::string plain = WriteFrame(dir, "plain.fits", 16);
    const std::string fz = dir.file("packed.fits.fz");
    ASSERT_EQ(orvextest::RunTool("fpack -O " + orvextest::ShellQuote(fz) + " " + orvextest::ShellQuote(plain)), 0);
    const std::vector<std::string> files = {text, table, fz};
    std::vector<std::string> bytes;
    for (const auto& f : files) bytes.push_back(orvextest::ReadAll(f));

    const auto packed = RunTask(dir, "PACK", {text, table}, {text, table});
    ASSERT_EQ(packed.size(), 2u);
    EXPECT_EQ(packed[0].code, 1201);
    EXPECT_EQ(packed[1].code, 1201);
    EXPECT_EQ(packed[1].comment, Description(END_OF_FILE, "  ", table));

    const auto unpacked = RunTask(dir, "UNPACK", {fz}, {fz});
    ASSERT_EQ(unpacked.size(), 1u);
    EXPECT_EQ(unpacked[0].code, 1200);
    EXPECT_EQ(unpacked[0].comment, Description(FILE_NOT_CREATED, "  ", fz));

    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(orvextest::ReadAll(files[i]), bytes[i]) << files[i];
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"notes.fits", "packed.fits.fz", "plain.fits", "table.fits",
                                                      "zembra.result", "zembra.xml"}));
}

TEST(ZembraFits, InputWithoutAnImageIsAFailure) {
    TempDir dir;
    const std::string table = WriteTableOnly(dir.file("table.fits"));
    const std::string packOut = dir.file("table.fits.fz");
    const std::string unpackOut = dir.file("table-plain.fits");

    const auto packed = RunTask(dir, "PACK", {table}, {packOut});
    ASSERT_EQ(packed.size(), 1u);
    EXPECT_EQ(packed[0].code, 1201);
    EXPECT_EQ(packed[0].text, "error while packing the file");
    EXPECT_EQ(packed[0].comment, Description(END_OF_FILE, "  ", table));

    const auto unpacked = RunTask(dir, "UNPACK", {table}, {unpackOut});
    ASSERT_EQ(unpacked.size(), 1u);
    EXPECT_EQ(unpacked[0].code, 1200);
    EXPECT_EQ(unpacked[0].text, "error while unpacking the file");
    EXPECT_EQ(unpacked[0].comment, Description(END_OF_FILE, "  ", table));

    // Nothing that could pass for a frame is left behind.
    EXPECT_FALSE(fs::exists(packOut));
    EXPECT_FALSE(fs::exists(unpackOut));

    // Like every failed PACK, it leaves an output packed earlier as it was: its result
    // line says this input was not packed.
    orvextest::WriteAll(packOut, "packed by an earlier run");
    const auto again = RunTask(dir, "PACK", {table}, {packOut});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].code, 1201);
    EXPECT_EQ(orvextest::ReadAll(packOut), "packed by an earlier run");
    EXPECT_TRUE(fs::exists(table));
}

TEST(ZembraFits, ExistingOutputsAndFailuresInsideTheList) {
    TempDir dir;
    const std::string a = WriteFrame(dir, "a.fits", 16);
    const std::string b = WriteFrame(dir, "b.fits", -32);
    const std::string missing = dir.file("missing.fits");
    const std::string aOut = dir.file("a.fz");
    const std::string missingOut = dir.file("missing.fz");
    const std::string bOut = dir.file("b.fz");
    // PACK replaces what is there; a failed file leaves the earlier output, and the rest go on.
    orvextest::WriteAll(aOut, "old");
    orvextest::WriteAll(missingOut, "old");
    const auto packed = RunTask(dir, "PACK", {a, missing, b}, {aOut, missingOut, bOut});
    ASSERT_EQ(packed.size(), 3u);
    EXPECT_EQ(packed[0].code, 0);
    EXPECT_EQ(packed[1].code, 1201);
    EXPECT_EQ(packed[1].comment, Description(FILE_NOT_OPENED, "  ", missing));
    EXPECT_EQ(packed[2].code, 0);
    EXPECT_EQ(orvextest::ReadAll(missingOut), "old");
    ExpectSameImage(ReadFirstImage(aOut), ReadFirstImage(a), "a");
    ExpectSameImage(ReadFirstImage(bOut), ReadFirstImage(b), "b");
    EXPECT_TRUE(ReadFirstImage(aOut).compressed);

    // UNPACK refuses to write over an existing file and leaves it as it was.
    const std::string taken = dir.file("taken.fits");
    const std::string fresh = dir.file("fresh.fits");
    orvextest::WriteAll(taken, "keep me");
    const auto unpacked = RunTask(dir, "UNPACK", {aOut, bOut}, {taken, fresh});
    ASSERT_EQ(unpacked.size(), 2u);
    EXPECT_EQ(unpacked[0].code, 1200);
    EXPECT_EQ(unpacked[0].comment, Description(FILE_NOT_CREATED, "  ", aOut));
    EXPECT_EQ(orvextest::ReadAll(taken), "keep me");
    EXPECT_EQ(unpacked[1].code, 0);
    ExpectSameImage(ReadFirstImage(fresh), ReadFirstImage(b), "fresh");
}

// Headers that claim far more than their files hold (found by fuzzing): each is refused
// with CFITSIO's status before anything is allocated or written, within moments.
TEST(ZembraFits, HeadersThatLieAboutTheirSizeAreRefusedAtOnce) {
    TempDir dir;
    const std::string bad = std::string(ORVEX_SOURCE_DIR) + "/library/tests/data/bad-inputs/";
    struct Case {
        const char* file;
        int status;      // PACK and UNPACK
        int isPack;      // ISPACK's code
        int isStatus;    // its status when 1202
    };
    const Case cases[] = {
        {"npix-wrap-zero-buffer.fits", ARRAY_TOO_BIG, 1204, 0},   // bytes wrap past 64 bits
        {"npix-signed-overflow.fits", ARRAY_TOO_BIG, 1202, ARRAY_TOO_BIG},  // pixels do
        {"hugenaxis.fits", ARRAY_TOO_BIG, 1204, 0},
        {"bignaxis.fits", READ_ERROR, 1204, 0},  // 20 GB declared in 2880 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string in = bad + c.file;
        const auto t0 = std::chrono::steady_clock::now();
        const auto unpacked = RunTask(dir, "UNPACK", {in}, {dir.file("plain.fits")});
        const auto packed = RunTask(dir, "PACK", {in}, {dir.file("packed.fits.fz")});
        const auto tested = RunTask(dir, "ISPACK", {in}, {});
        // Generous for sanitizers on a loaded machine; zero-filling the claimed size took
        // minutes.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
        ASSERT_EQ(unpacked.size(), 1u);
        EXPECT_EQ(unpacked[0].code, 1200);
        EXPECT_EQ(unpacked[0].comment, Description(c.status, "  ", in));
        ASSERT_EQ(packed.size(), 1u);
        EXPECT_EQ(packed[0].code, 1201);
        EXPECT_EQ(packed[0].comment, Description(c.status, "  ", in));
        ASSERT_EQ(tested.size(), 1u);
        EXPECT_EQ(tested[0].code, c.isPack);
        EXPECT_EQ(tested[0].comment, c.isPack == 1202 ? Description(c.isStatus, " ", in) : in);
        EXPECT_FALSE(fs::exists(dir.file("plain.fits")));
        EXPECT_FALSE(fs::exists(dir.file("packed.fits.fz")));
    }
}

namespace {

// The frame packed by zembra beside it, for tests that damage the packed header.
std::string PackedCopy(const TempDir& dir, const std::string& plain) {
    const std::string packed = plain + ".fz";
    EXPECT_EQ(RunTask(dir, "PACK", {plain}, {packed}).at(0).code, 0);
    return packed;
}

}  // namespace

// A packed frame whose compressed header claims a huge image: unpacking stops at the
// first tile that is not there, without sizing a buffer by the claim.
TEST(ZembraFits, PackedFrameClaimingAHugeImageFailsAtItsFirstMissingTile) {
    TempDir dir;
    const std::string plain = WriteFrame(dir, "f.fits", 16);
    const std::string packed = PackedCopy(dir, plain);
    // The cards are rewritten in the file's bytes: CFITSIO guards a compressed image's
    // own keys from its writers.
    std::string bytes = orvextest::ReadAll(packed);
    for (const std::string key : {"ZNAXIS1 ", "ZNAXIS2 ", "ZTILE1  "}) {
        const size_t at = bytes.find(key + "=");
        ASSERT_NE(at, std::string::npos) << key;
        ASSERT_EQ(at % 80, 0u);
        bytes.replace(at + 10, 20, "              100000");
    }
    orvextest::WriteAll(packed, bytes);
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = RunTask(dir, "UNPACK", {packed}, {dir.file("out.fits")});
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, 1200);
    EXPECT_FALSE(fs::exists(dir.file("out.fits")));
}

// A packed frame whose first tile descriptor claims 2 GB of heap (found by fuzzing:
// CFITSIO sized the tile's buffer by it): refused before any tile is read.
TEST(ZembraFits, TileDescriptorBeyondTheHeapIsRefused) {
    TempDir dir;
    const std::string plain = WriteFrame(dir, "f.fits", 16);
    const std::string packed = PackedCopy(dir, plain);
    int s = 0;
    fitsfile* fp = nullptr;
    ASSERT_EQ(fits_open_diskfile(&fp, packed.c_str(), READONLY, &s), 0);
    int type = 0;
    LONGLONG head = 0, data = 0, end = 0;
    fits_movabs_hdu(fp, 2, &type, &s);
    fits_get_hduaddrll(fp, &head, &data, &end, &s);
    fits_close_file(fp, &s);
    ASSERT_EQ(s, 0);
    // Row 1 starts with the descriptor of the compressed tile: length, then offset.
    std::string bytes = orvextest::ReadAll(packed);
    bytes.replace(static_cast<size_t>(data), 4, std::string("\x7f\xff\xff\xff", 4));
    orvextest::WriteAll(packed, bytes);
    const auto r = RunTask(dir, "UNPACK", {packed}, {dir.file("out.fits")});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, 1200);
    EXPECT_EQ(r[0].comment, Description(READ_ERROR, "  ", packed));
    EXPECT_FALSE(fs::exists(dir.file("out.fits")));
}

// CFITSIO divides by the tile sizes while it reads a packed frame's header (found by
// fuzzing: ZTILE2 = 0 stopped zembra with SIGFPE): such a header is refused first.
TEST(ZembraFits, TileSizeZeroIsRefusedWithoutStoppingTheRun) {
    TempDir dir;
    const std::string plain = WriteFrame(dir, "f.fits", 16);
    const std::string packed = PackedCopy(dir, plain);
    std::string bytes = orvextest::ReadAll(packed);
    const size_t at = bytes.find("ZTILE2  =");
    ASSERT_NE(at, std::string::npos);
    for (const std::string& value : {std::string("                   0"), std::string("                  1`")}) {
        SCOPED_TRACE(value);
        bytes.replace(at + 10, 20, value);
        orvextest::WriteAll(packed, bytes);
        const auto r = RunTask(dir, "UNPACK", {packed, plain}, {dir.file("out.fits"), dir.file("out2.fits")});
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].code, 1200);
        EXPECT_EQ(r[0].comment, Description(BAD_INTKEY, "  ", packed));
        EXPECT_EQ(r[1].code, 0);  // the next frame of the task is still unpacked
        const auto t = RunTask(dir, "ISPACK", {packed}, {});
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].code, 1202);
        fs::remove(dir.file("out2.fits"));
    }
}

namespace {

std::string Card(const std::string& key, const std::string& value) {
    std::string c = key;
    c.resize(8, ' ');
    c += "= " + std::string(value.size() < 20 ? 20 - value.size() : 0, ' ') + value;
    c.resize(80, ' ');
    return c;
}

std::string Block(std::string cards) {
    cards += "END";
    cards.resize((cards.size() + 2879) / 2880 * 2880, ' ');
    return cards;
}

// A packed frame of one GZIP tile of 100 x 100 16-bit pixels (20,000 bytes by its
// header) whose data inflates to `inflated` bytes of the value 0x0102.
std::string WriteGzipTileFrame(const std::string& path, size_t inflated) {
    std::string raw(inflated, '\x01');
    for (size_t i = 1; i < raw.size(); i += 2) raw[i] = '\x02';
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string gz(deflateBound(&z, raw.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(gz.data());
    z.avail_out = static_cast<uInt>(gz.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    gz.resize(z.total_out);
    deflateEnd(&z);
    const std::string n = std::to_string(gz.size());
    std::string file = Block(Card("SIMPLE", "T") + Card("BITPIX", "8") + Card("NAXIS", "0") + Card("EXTEND", "T"));
    file += Block(Card("XTENSION", "'BINTABLE'") + Card("BITPIX", "8") + Card("NAXIS", "2") + Card("NAXIS1", "8") +
                  Card("NAXIS2", "1") + Card("PCOUNT", n) + Card("GCOUNT", "1") + Card("TFIELDS", "1") +
                  Card("TTYPE1", "'COMPRESSED_DATA'") + Card("TFORM1", "'1PB(" + n + ")'") + Card("ZIMAGE", "T") +
                  Card("ZBITPIX", "16") + Card("ZNAXIS", "2") + Card("ZNAXIS1", "100") + Card("ZNAXIS2", "100") +
                  Card("ZTILE1", "100") + Card("ZTILE2", "100") + Card("ZCMPTYPE", "'GZIP_1'"));
    std::string data(8, '\0');
    for (int i = 0; i < 4; ++i) data[size_t(i)] = char((gz.size() >> (24 - 8 * i)) & 0xff);
    data += gz;
    data.resize((data.size() + 2879) / 2880 * 2880, '\0');
    orvextest::WriteAll(path, file + data);
    return path;
}

}  // namespace

// A GZIP tile of 100 x 100 16-bit pixels (20,000 bytes by its header) whose 1 MB of data
// inflates to 1 GiB: CFITSIO grew its buffer to the whole gigabyte before it gave up.
// The tile is refused by its size from the header, in bounded memory and time; a tile
// inflating to exactly its size, or one byte more, is told apart.
TEST(ZembraFits, GzipTileInflatingPastItsHeaderSizeIsRefused) {
    TempDir dir;
    const std::string bomb = ORVEX_SOURCE_DIR "/fuzz/regressions/fitsimage/gzip-tile-inflates-to-1GiB";
    const std::string task = dir.file("zembra.xml");
    orvextest::WriteAll(task, TaskXml("UNPACK", dir.file("zembra.result"), {bomb}, {dir.file("out.fits")}));
    long peakKb = 0;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(RunZembra({task}, &peakKb), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    EXPECT_LT(peakKb, 300L * 1024) << "peak memory in KiB";
    const auto r = vastrelUtils::lArrResXML(dir.file("zembra.result"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, 1200);
    EXPECT_EQ(r[0].comment, Description(DATA_DECOMPRESSION_ERR, "  ", bomb));
    EXPECT_FALSE(fs::exists(dir.file("out.fits")));

    // At the boundary: the tile's own size unpacks, one byte more is refused.
    const auto exact = RunTask(dir, "UNPACK", {WriteGzipTileFrame(dir.file("exact.fits.fz"), 20000)},
                               {dir.file("exact.fits")});
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_EQ(exact[0].code, 0);
    const FirstImage image = ReadFirstImage(dir.file("exact.fits"));
    ASSERT_EQ(image.pixels.size(), 10000u);
    EXPECT_EQ(image.pixels[0], 258.0);  // 0x0102
    const std::string over = WriteGzipTileFrame(dir.file("over.fits.fz"), 20001);
    const auto refused = RunTask(dir, "UNPACK", {over}, {dir.file("over.fits")});
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].code, 1200);
    EXPECT_EQ(refused[0].comment, Description(DATA_DECOMPRESSION_ERR, "  ", over));
}

namespace {

// A PACK and an UNPACK task whose outputs and result file lie in the folder "out",
// where an earlier run left its files.
struct ZembraWriterRun {
    std::string task, result;
    std::vector<std::string> outputs;
    std::string command;
};

ZembraWriterRun PrepareZembraRun(const TempDir& dir, const std::string& mode) {
    const std::string out = dir.file("out");
    fs::create_directories(out);
    ZembraWriterRun w;
    w.task = dir.file("zembra.xml");
    w.result = out + "/zembra.result";
    std::vector<std::string> inputs;
    for (const char* name : {"a", "b"}) {
        SynthFrame f = Frame(-32, 200, 150);
        f.noise = 20;
        const std::string plain = dir.file(std::string(name) + ".fits");
        EXPECT_EQ(orvextest::WriteSyntheticFrame(plain, f), 0);
        if (mode == "PACK") {
            inputs.push_back(plain);
            w.outputs.push_back(out + "/" + name + ".fits.fz");
        } else {
            const std::string packed = dir.file(std::string(name) + ".fits.fz");
            EXPECT_EQ(RunTask(dir, "PACK", {plain}, {packed}).at(0).code, 0);
            inputs.push_back(packed);
            w.outputs.push_back(out + "/" + name + ".fits");
        }
    }
    // What an earlier run left: PACK replaces its outputs, UNPACK keeps a file that is
    // there, so only the first output of an UNPACK is there before it.
    orvextest::WriteAll(w.outputs[0], "written by an earlier run");
    if (mode == "PACK") orvextest::WriteAll(w.outputs[1], "written by an earlier run");
    orvextest::WriteAll(w.result, "<?xml version=\"1.0\" ?>\n<ResultsList />\n");
    orvextest::WriteAll(w.task, TaskXml(mode, w.result, inputs, w.outputs));
    w.command = orvextest::ShellQuote(kZembra) + " " + orvextest::ShellQuote(w.task) + " 2>" +
                orvextest::ShellQuote(dir.file("stderr.txt"));
    return w;
}

std::vector<std::string> ZembraLeftovers(const TempDir& dir) {
    std::vector<std::string> left;
    for (const std::string& n : orvextest::NamesStartingWith(dir.file("out"), ""))
        if (n.find(".tmp") != std::string::npos || n.find(".zembra") != std::string::npos) left.push_back(n);
    return left;
}

}  // namespace

// On a full disk every output is the earlier file or a whole new one, never a cut one,
// and a failure is said: in the result line of its file, or, when the result file
// itself cannot be written, on standard error with exit status 1. With room enough the
// same task succeeds.
TEST(ZembraWrites, AFullDiskKeepsEarlierOutputsAndSaysSo) {
    for (const std::string mode : {"PACK", "UNPACK"}) {
        for (const long freeBytes : {0L, 16384L, 65536L, 1L << 22}) {
            SCOPED_TRACE(mode + ", " + std::to_string(freeBytes) + " bytes free");
            TempDir dir;
            const ZembraWriterRun w = PrepareZembraRun(dir, mode);
            const std::string earlier = orvextest::ReadAll(w.outputs[0]);
            const int status = orvextest::RunOnFullDisk(dir.file("out"), freeBytes, w.command);
            ASSERT_LT(status, 250) << "no full file system could be made";
            const std::string err = orvextest::ReadAll(dir.file("stderr.txt"));
            const std::string unwritten = "zembra: result file cannot be written: " + w.result + "\n";
            if (status != 0) {
                EXPECT_EQ(status, 1);
                ASSERT_GE(err.size(), unwritten.size()) << err;
                EXPECT_EQ(err.substr(err.size() - unwritten.size()), unwritten);
                EXPECT_EQ(orvextest::ReadAll(w.result), "<?xml version=\"1.0\" ?>\n<ResultsList />\n");
            }
            if (freeBytes == 0) {
                EXPECT_EQ(status, 1);
            }
            std::vector<TFuncRes> results;
            if (status == 0) results = vastrelUtils::lArrResXML(w.result);
            // Each file that failed is said on standard error as well.
            std::string failures;
            for (const TFuncRes& r : results)
                if (r.code != 0) failures += "zembra: code " + std::to_string(r.code) + ", " + r.text + ": " + r.comment + "\n";
            if (status == 0) {
                EXPECT_EQ(err, failures);
            }
            if (freeBytes == 1L << 22) {
                ASSERT_EQ(results.size(), 2u);
            }
            for (size_t i = 0; i < w.outputs.size(); ++i) {
                SCOPED_TRACE(w.outputs[i]);
                const bool done = i < results.size() && results[i].code == 0;
                if (done) {
                    EXPECT_EQ(ReadFirstImage(w.outputs[i]).status, 0);
                } else if (mode == "PACK" || i == 0) {
                    if (i < results.size()) {
                        EXPECT_EQ(results[i].code, mode == "PACK" ? 1201 : 1200);
                    }
                    EXPECT_EQ(orvextest::ReadAll(w.outputs[i]), earlier);
                } else {
                    EXPECT_FALSE(fs::exists(w.outputs[i]));
                }
            }
            // With room, all is done but the UNPACK over a file that is there.
            if (freeBytes == 1L << 22) {
                for (size_t i = mode == "PACK" ? 0 : 1; i < results.size(); ++i) {
                    EXPECT_EQ(results[i].code, 0) << results[i].comment;
                }
            }
            EXPECT_EQ(ZembraLeftovers(dir), std::vector<std::string>{});
        }
    }
}

// Killed as it renames a finished output into place, the earlier output stays; every
// output it renames was on the disk first, and its folder after.
TEST(ZembraWrites, AKillBeforeTheRenameKeepsTheEarlierOutputAndEveryRenameIsFlushed) {
    for (const std::string mode : {"PACK", "UNPACK"}) {
        SCOPED_TRACE(mode);
        {
            // PACK replaces the earlier first output; UNPACK writes the second, new one.
            TempDir dir;
            const ZembraWriterRun w = PrepareZembraRun(dir, mode);
            const std::string earlier = orvextest::ReadAll(w.outputs[0]);
            const std::string& killedAt = mode == "PACK" ? w.outputs[0] : w.outputs[1];
            const auto killed = orvextest::RunTraced(w.command, killedAt);
            EXPECT_EQ(killed.status, 128 + SIGKILL);
            EXPECT_EQ(orvextest::ReadAll(w.outputs[0]), earlier);
            if (mode == "UNPACK") {
                EXPECT_FALSE(fs::exists(w.outputs[1]));
            }
            EXPECT_EQ(ZembraLeftovers(dir).size(), 1u);
        }
        TempDir dir;
        const ZembraWriterRun w = PrepareZembraRun(dir, mode);
        fs::remove(w.outputs[0]);  // UNPACK writes only where nothing is
        const auto run = orvextest::RunTraced(w.command);
        ASSERT_EQ(run.status, 0) << orvextest::ReadAll(dir.file("stderr.txt"));
        for (const auto& r : vastrelUtils::lArrResXML(w.result)) EXPECT_EQ(r.code, 0) << r.comment;
        for (const std::string& out : w.outputs) EXPECT_EQ(orvextest::UnflushedRenames(run, out), "");
        EXPECT_EQ(orvextest::UnflushedRenames(run, w.result), "");
    }
}
// Every kind of input that cannot be converted, between two that can, in every mode:
// zembra ends with 0 whatever happens (the caller reads the result file), gives the file
// its failure code with CFITSIO's status and the path, says so on standard error, and
// converts the files around it. A header CFITSIO would mishandle (a table before the
// image with a column name of 70 characters) stopped the whole run before any result was
// written; a folder is "not there" to ISPACK.
TEST(ZembraFits, EveryKindOfBadInputFailsItsOwnPairOnlyAndIsSaidOnStandardError) {
    struct Case {
        const char* kind;
        std::function<void(const std::string&)> make;
        int status;        // PACK's and UNPACK's CFITSIO status
        int isPack;        // ISPACK's code
        bool unprivileged = false;
    };
    const Case cases[] = {
        {"empty", [](const std::string& p) { orvextest::WriteAll(p, ""); }, END_OF_FILE, 1202},
        {"garbage", [](const std::string& p) { orvextest::WriteAll(p, "not a FITS file\n"); }, READ_ERROR, 1202},
        {"a folder", [](const std::string& p) { fs::create_directories(p); }, READ_ERROR, 4},
        {"unreadable",
         [](const std::string& p) {
             ASSERT_EQ(orvextest::WriteSyntheticFrame(p, Frame(16)), 0);
             fs::permissions(p, fs::perms::none);
         },
         FILE_NOT_OPENED, 1202, true},
        {"cut short",
         [](const std::string& p) {
             ASSERT_EQ(orvextest::WriteSyntheticFrame(p, Frame(16)), 0);
             fs::resize_file(p, 2880 * 2);
         },
         READ_ERROR, 1204},
        {"a table before the image whose column name overflows CFITSIO's",
         [](const std::string& p) {
             fs::copy_file(ORVEX_SOURCE_DIR "/fuzz/regressions/fitsimage/table-before-image-ttype-70-overflow", p);
         },
         BAD_KEYCHAR, 1202},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempDir dir;
        if (c.unprivileged) fs::permissions(dir.str(), fs::perms::all);
        const std::string a = WriteFrame(dir, "a.fits", 16), b = WriteFrame(dir, "b.fits", -32);
        const std::string aPacked = dir.file("a.fits.fz"), bPacked = dir.file("b.fits.fz");
        ASSERT_EQ(RunTask(dir, "PACK", {a, b}, {aPacked, bPacked}).size(), 2u);
        const std::string bad = dir.file("bad.fits");
        c.make(bad);
        struct Mode {
            const char* mode;
            std::vector<std::string> inputs, outputs;
            std::vector<int> codes;
            std::string description;
        };
        const Mode modes[] = {
            {"PACK", {a, bad, b}, {dir.file("1.fz"), dir.file("2.fz"), dir.file("3.fz")}, {0, 1201, 0},
             Description(c.status, "  ", bad)},
            {"UNPACK", {aPacked, bad, bPacked}, {dir.file("1.fits"), dir.file("2.fits"), dir.file("3.fits")},
             {0, 1200, 0}, Description(c.status, "  ", bad)},
            {"ISPACK", {a, bad, bPacked}, {}, {1204, c.isPack, 1203},
             c.isPack == 1202 ? Description(c.status, " ", bad) : bad},
        };
        for (const Mode& m : modes) {
            SCOPED_TRACE(m.mode);
            const std::string task = dir.file("task.xml"), res = dir.file("task.result"), err = dir.file("err.txt");
            fs::remove(res);
            orvextest::WriteAll(task, TaskXml(m.mode, res, m.inputs, m.outputs));
            const std::string command = orvextest::ShellQuote(kZembra) + " " + orvextest::ShellQuote(task) + " 2>" +
                                        orvextest::ShellQuote(err);
            const int status = c.unprivileged ? orvextest::RunUnprivileged([&] { return orvextest::RunTool(command); })
                                              : orvextest::RunTool(command);
            EXPECT_EQ(status, 0);
            ASSERT_TRUE(fs::exists(res));
            const auto r = vastrelUtils::lArrResXML(res);
            ASSERT_EQ(r.size(), 3u);
            for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r[i].code, m.codes[i]) << i << ": " << r[i].comment;
            EXPECT_EQ(r[1].comment, m.description);
            const std::string said = orvextest::ReadAll(err);
            if (m.codes[1] == 1204) {
                EXPECT_EQ(said, "");
            } else {
                EXPECT_EQ(said, "zembra: code " + std::to_string(m.codes[1]) + ", " + r[1].text + ": " +
                                    m.description + "\n");
            }
            for (const std::string& out : m.outputs) {
                if (&out == &m.outputs[1]) {
                    EXPECT_FALSE(fs::exists(out));
                } else {
                    const std::string& in = m.inputs[size_t(&out - m.outputs.data())];
                    ExpectSameImage(ReadFirstImage(out), ReadFirstImage(in), out);
                }
            }
        }
    }
}
