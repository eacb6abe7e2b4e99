// Fit-result, bad-pixel, contour-pixel and identification index files. Layouts are
// judged by an independent reader (python3 struct) at the documented byte offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "FormatsTestHelpers.h"
#include "TempDir.h"
#include "vastrel/formats/BinaryFiles.h"
#include "vastrel/core/FuncRes.h"

using namespace vastrelUtils;
using formatstest::Bytes;
using formatstest::PyCheck;
using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;

namespace {

// Gives the eight bytes of the value as they lie in memory, for building a file by hand.
std::string Dbl(double v) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
}

// Nothing but the named files: writers leave no temporary files behind.
std::vector<std::string> Listing(const TempDir& dir) {
    // The script check.py in the same folder is left out, as it belongs to the tests and not to
    // the writers.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename() != "check.py") names.push_back(e.path().filename().string());
    // A folder is walked in no fixed order, so the names are sorted to be comparable with a
    // written-out list.
    std::sort(names.begin(), names.end());
    return names;
}

// Every field of the 272-byte record holds base + its documented offset (+ 0.5 for doubles).
VihodFullBranch_file Numbered(int base) {
    // Each field gets a value of its own, so two swapped fields or a shifted offset cannot pass
    // unseen: FWHM at offset 96 is 96.5 in Numbered(0) and 1096.5 in Numbered(1000). Whole-number
    // fields hold base + offset without the half.
    VihodFullBranch_file r{};
    auto d = [base](int off) { return base + off + 0.5; };
    r.X = d(0), r.Y = d(8), r.A = d(16), r.Asegm = d(24), r.Apre = d(32), r.Brightness = d(40);
    r.SNRafit = d(48), r.SNRasegm = d(56), r.SN = d(64), r.Radius = d(72), r.FWHM = d(96), r.sig = d(104);
    r.rms_A = d(112), r.Width = d(144), r.Length = d(152), r.Angle = d(160), r.Exc = d(168), r.Xw = d(184);
    r.Yw = d(192), r.FitExtra1 = d(208), r.FitExtra2 = d(216), r.FitStat1 = d(224), r.FitStat2 = d(232);
    r.FitStat3 = d(240), r.SNNotNorm = d(256), r.Corr = d(264);
    r.PeakX = base + 120, r.PeakY = base + 124, r.Iterations = base + 128, r.Astrob = base + 132;
    r.PeakType = base + 136, r.Model = base + 176, r.Code = base + 200, r.FitStatN = base + 248;
    r.id_stroke = base + 252;
    // Whatever the caller left in the reserved and padding bytes, the file holds zeros.
    r.Reserved1 = r.Reserved2 = 1e30;
    // Values other than zero, so that the zeros expected in the file can only come from the
    // writer.
    r.Pad1 = r.Pad2 = r.Pad3 = -1;
    return r;
}

}  // namespace

TEST(FitResultFile, EveryFieldLiesAtItsOffset) {
    TempDir dir;
    const std::string path = dir.file("fit.bin");
    SaveToFile(path, std::vector<VihodFullBranch_file>{Numbered(0), Numbered(1000)});
    // The script reads each field at its absolute offset in both records, which also fixes the
    // record length at 272 bytes and rules out a file header. The ranges at its end are the
    // reserved and padding bytes.
    EXPECT_EQ(PyCheck(dir, path, R"PY(
assert len(d) == 544, len(d)
dbl = [0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 96, 104, 112, 144, 152, 160, 168, 184, 192, 208, 216,
       224, 232, 240, 256, 264]
ints = [120, 124, 128, 132, 136, 176, 200, 248, 252]
for k, base in enumerate([0, 1000]):
    o0 = 272 * k
    for o in dbl:
        assert f64(o0 + o) == base + o + 0.5, (k, o, f64(o0 + o))
    for o in ints:
        assert i32(o0 + o) == base + o, (k, o, i32(o0 + o))
    for lo, hi in [(80, 96), (140, 144), (180, 184), (204, 208)]:
        assert d[o0 + lo:o0 + hi] == bytes(hi - lo), (k, lo)
)PY"),
              0);
    // A temporary file left over from the write would show up here as a second name.
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"fit.bin"});

    const auto back = lVihodFullBranch_file(path);
    ASSERT_EQ(back.size(), 2u);
    // What was written differs from what is read back only in the reserved and padding members,
    // which the file holds as zeros, so these are cleared before the whole record is compared.
    VihodFullBranch_file want = Numbered(1000);
    want.Reserved1 = want.Reserved2 = 0;
    want.Pad1 = want.Pad2 = want.Pad3 = 0;
    EXPECT_EQ(back[1], want);
}

TEST(FitResultFile, ResultsKeepTheirEnumerationsAndWholeStrobeAmplitude) {
    TempDir dir;
    const std::string path = dir.file("fit.bin");
    VihodExt r;
    r.X = 10.5;
    // The file keeps this amplitude as a 32-bit integer and the fraction is cut off, not rounded:
    // 12.9 is stored as 12 and read back as 12.0.
    r.Astrob = 12.9;
    r.Model = prTriangle;
    r.Code = bcBpx;
    r.Peak.Type = ptPeak1;
    r.Peak.X = 33;
    r.Peak.SNNotNorm = 4.5;
    r.id_stroke = 8;
    SaveToFile(path, std::vector<VihodExt>{r, VihodExt{}});
    // The enumerations are stored as numbers, so their values are part of the file format:
    // prTriangle is 6, bcBpx is 2 and ptPeak1 is 1. Renumbering them would change the meaning of
    // existing files.
    EXPECT_EQ(PyCheck(dir, path, R"PY(
assert len(d) == 544
assert f64(0) == 10.5 and i32(132) == 12 and i32(176) == 6 and i32(200) == 2 and i32(136) == 1
assert i32(120) == 33 and f64(256) == 4.5 and i32(252) == 8
)PY"),
              0);

    const auto back = LoadFromFile(path);
    ASSERT_EQ(back.size(), 2u);
    // The index and the peak id are not stored but given by the position in the file. The link to
    // a contour and the pixel count are not stored either and come back as -1 and 0.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back[i].Index, i);
        EXPECT_EQ(back[i].Peak.Id, i);
        EXPECT_EQ(back[i].KonturIndex, -1);
        EXPECT_EQ(back[i].PixelCount, 0);
    }
    EXPECT_EQ(back[0].X, 10.5);
    EXPECT_EQ(back[0].Astrob, 12.0);
    EXPECT_EQ(back[0].Model, prTriangle);
    EXPECT_EQ(back[0].Code, bcBpx);
    EXPECT_EQ(back[0].Peak.Type, ptPeak1);
    EXPECT_EQ(back[0].Peak.X, 33);
    // Not carried back: the correlation responses, id_stroke and the fit statistics.
    EXPECT_EQ(back[0].Peak.SNNotNorm, 0.0);
    // The file does hold the 8, as the script has just checked at offset 252; it is the conversion
    // to VihodExt that leaves the member at -1.
    EXPECT_EQ(back[0].id_stroke, -1);
}

TEST(FitResultFile, UnknownNumbersReadAsTheirFallbacks) {
    VihodFullBranch_file f{};
    // None of these three numbers stands for a known value. Each falls back to its own default
    // instead of being cast into an enumeration that has no such member.
    f.Model = 3;
    f.PeakType = 5;
    f.Code = 42;
    f.FitStat1 = 7;
    const VihodExt r = VihodFullBranch_To_VihodExt(f, 5);
    EXPECT_EQ(r.Model, prUnckType);
    EXPECT_EQ(r.Peak.Type, ptPeak0);
    EXPECT_EQ(r.Code, bcOk);
    EXPECT_EQ(r.FitStat1, 0.0);
    // The index is the second argument of the conversion, not something taken from the record.
    EXPECT_EQ(r.Index, 5);
}

TEST(FitResultFile, PartialRecordIgnoredAndMissingFileEmpty) {
    TempDir dir;
    const std::string path = dir.file("fit.bin");
    // 600 bytes are two records of 272 and 56 bytes over. The value put at byte 272 is the first
    // field of the second record, which shows that the last whole record is still read.
    std::string bytes(600, '\0');
    const double x = 77.5;
    std::memcpy(bytes.data() + 272, &x, 8);
    WriteAll(path, bytes);
    const auto back = lVihodFullBranch_file(path);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].X, 77.5);
    // A file that is not there reads as an empty list without an error, so a caller cannot learn
    // from the result whether the file existed.
    EXPECT_TRUE(lVihodFullBranch_file(dir.file("none.bin")).empty());
    EXPECT_TRUE(LoadFromFile(dir.file("none.bin")).empty());
    EXPECT_TRUE(lVihodFullBranch_file(dir.str()).empty());  // a folder is no file

    SaveToFile(path, std::vector<VihodFullBranch_file>{});
    // There is no header or count: an empty list gives a file of no bytes.
    EXPECT_EQ(ReadAll(path), "");
}

TEST(FitResultFile, UnwritablePathThrowsCode7) {
    TempDir dir;
    const std::string path = dir.file("no/such/fit.bin");
    try {
        SaveToFile(path, std::vector<VihodFullBranch_file>{Numbered(0)});
        FAIL() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 7);
        EXPECT_EQ(e.getComment(), path);
    }
    // A folder given as the target is an error even when there is nothing to write, and the folder
    // has to be left in place.
    EXPECT_THROW(SaveToFile(dir.str(), std::vector<VihodExt>{}), VastrelException);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

// The file holds only x and y, as pairs of 32-bit integers. Loading sets the length of the
// caller's list and those two members, and leaves the rest of each pixel alone.
TEST(BadPixelFile, PairsRoundTripAndResizeKeepsOtherMembers) {
    TempDir dir;
    const std::string path = dir.file("hot.bin");
    std::vector<pixel> hot(2);
    hot[0].x = 1, hot[0].y = 2, hot[0].A = 9;
    hot[1].x = -3, hot[1].y = 400000;
    ASSERT_EQ(sBadPix(path, hot), 0);
    // Unpacking four integers fails unless there are exactly 16 bytes, so this also shows that the
    // 9 in A was not written.
    EXPECT_EQ(PyCheck(dir, path, "assert list(struct.unpack('<4i', d)) == [1, 2, -3, 400000], d"), 0);

    // One entry more than the file has, so the list has to shrink, while the value of A in the
    // first entry must survive.
    std::vector<pixel> three(3);
    three[0].A = 7;
    ASSERT_EQ(lBadPix(path, three), 0);
    ASSERT_EQ(three.size(), 2u);
    EXPECT_EQ(three[0].x, 1);
    EXPECT_EQ(three[0].A, 7);  // kept
    EXPECT_EQ(three[1].y, 400000);

    // A trailing partial entry is dropped: 20 bytes are two pixels.
    WriteAll(path, Bytes({5, 6, 7, 8, 9}));
    // Here the list has to grow from one entry to two; the added pixel starts with an A of 0.
    std::vector<pixel> one(1);
    ASSERT_EQ(lBadPix(path, one), 0);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[1].x, 7);
    EXPECT_EQ(one[1].A, 0.0);

    // A missing file is reported with 1 and the list keeps its two entries. LoadPixelObj differs,
    // as it returns 0 for a missing file.
    EXPECT_EQ(lBadPix(dir.file("none.bin"), one), 1);
    EXPECT_EQ(one.size(), 2u);
    // The bad-pixel writer reports failure by its return value, whereas SaveToFile and
    // SavePixelObj throw.
    EXPECT_EQ(sBadPix(dir.file("no/dir.bin"), hot), 1);
    ASSERT_EQ(sBadPix(path, {}), 0);
    EXPECT_EQ(ReadAll(path), "");
}

namespace {

// Builds a contour from its peak position and pixel coordinates. The amplitude of 100 is not part
// of the file, so it must not be expected after loading.
TObjKontur Contour(int32_t x, int32_t y, std::vector<std::pair<int32_t, int32_t>> xy) {
    TObjKontur k;
    k.Peak.X = x;
    k.Peak.Y = y;
    for (auto [px, py] : xy) {
        pixel p;
        p.x = px;
        p.y = py;
        p.A = 100;
        k.Pixels.push_back(p);
    }
    return k;
}

// The file is a count followed by one block for each contour: the pixel count, the peak's x and y,
// then the pixel pairs. The last assertion refuses bytes left over after the final block. It needs
// d, i32 and struct from the script it is joined to.
const char* kParseContours = R"PY(
def parse(d):
    n = i32(0); o = 4; out = []
    for _ in range(n):
        m, x, y = struct.unpack_from('<3i', d, o); o += 12
        out.append((x, y, [struct.unpack_from('<2i', d, o + 8 * j) for j in range(m)])); o += 8 * m
    assert o == len(d), (o, len(d))
    return out
)PY";

}  // namespace

TEST(ContourPixelFile, BlocksInListOrder) {
    TempDir dir;
    const std::string path = dir.file("kont.bin");
    // The second contour has no pixels but still takes up a block header of 12 bytes, so the file
    // is 4 + 12 + 16 + 12 = 44 bytes long.
    const std::vector<TObjKontur> kontur = {Contour(5, 6, {{1, 2}, {3, 4}}), Contour(7, 8, {})};
    SavePixelObj(path, kontur);
    EXPECT_EQ(PyCheck(dir, path,
                      std::string(kParseContours) +
                          "assert parse(d) == [(5, 6, [(1, 2), (3, 4)]), (7, 8, [])], parse(d)\n"
                          "assert len(d) == 4 + 12 + 16 + 12\n"),
              0);

    // Kept contours keep their other members; pixels gain only x and y.
    std::vector<TObjKontur> back(3);
    // The list starts with three contours and one pixel, so loading has to shorten the outer list
    // to two and lengthen the inner one to two at the same time.
    back[0].Pixels.resize(1);
    back[0].Pixels[0].A = 5;
    back[0].State = 3;
    ASSERT_EQ(LoadPixelObj(path, back), 0);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].State, 3);
    ASSERT_EQ(back[0].Pixels.size(), 2u);
    EXPECT_EQ(back[0].Pixels[0].A, 5.0);
    EXPECT_EQ(back[0].Pixels[1].x, 3);
    EXPECT_EQ(back[0].Pixels[1].A, 0.0);
    EXPECT_EQ(back[1].Peak.X, 7);
    EXPECT_EQ(back[1].Peak.Y, 8);
    EXPECT_TRUE(back[1].Pixels.empty());

    SavePixelObj(path, std::vector<TObjKontur>{});
    // An empty list still writes its count, so the file is four zero bytes and not empty; a file
    // with no bytes at all is refused as broken.
    EXPECT_EQ(ReadAll(path), Bytes({0}));
    ASSERT_EQ(LoadPixelObj(path, back), 0);
    EXPECT_TRUE(back.empty());
}

// A contour file that cannot be written is an error, as a result file is, not silence
// that leaves the caller without its pixels; the file it would have replaced stays.
TEST(ContourPixelFile, FileThatCannotBeWrittenIsAnError) {
    TempDir dir;
    const std::string kept = dir.file("kept.bin");
    SavePixelObj(kept, {Contour(5, 6, {{1, 2}})});
    const std::string before = ReadAll(kept);
    const std::vector<TObjKontur> kontur = {Contour(7, 8, {{9, 9}})};
    const std::vector<VihodExt> res(1);
    // The two forms of SavePixelObj are called through the same signature, so both go through the
    // same failing paths.
    const std::pair<std::string, std::function<void(const std::string&)>> writers[] = {
        {"contours", [&](const std::string& p) { SavePixelObj(p, kontur); }},
        {"results' contours", [&](const std::string& p) { SavePixelObj(p, res, kontur); }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        // The first path lies in a folder that does not exist, the second is itself a folder.
        // Neither can be written as a file.
        for (const std::string& path : {dir.file("no/k.bin"), dir.str()}) {
            SCOPED_TRACE(path);
            try {
                write(path);
                ADD_FAILURE() << "nothing thrown";
            } catch (const VastrelException& e) {
                EXPECT_EQ(e.getCode(), 7);
            }
        }
        // The writer must not create the missing folder on its way to failing.
        EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
    }
    // kept.bin lies inside the folder that was the second target, so this shows that the failed
    // writes did not disturb its contents.
    EXPECT_EQ(ReadAll(kept), before);
}

TEST(ContourPixelFile, FitResultFormFollowsContourIndex) {
    TempDir dir;
    const std::string path = dir.file("kont.bin");
    const std::vector<TObjKontur> kontur = {Contour(5, 6, {{1, 2}}), Contour(7, 8, {{9, 9}, {10, 10}})};
    // The results name contour 1 before contour 0, so the blocks have to come out in the order of
    // the results and not in that of the contour list.
    std::vector<VihodExt> res(4);
    res[0].KonturIndex = 1;
    res[1].KonturIndex = 0;
    res[2].KonturIndex = -1;  // names no contour: an empty block at its peak pixel
    res[2].Peak.X = 40, res[2].Peak.Y = 41;
    // An index past the end of the list is treated like -1. This result has no peak position set,
    // so its empty block stands at 0, 0.
    res[3].KonturIndex = 99;
    SavePixelObj(path, res, kontur);
    EXPECT_EQ(PyCheck(dir, path,
                      std::string(kParseContours) +
                          "assert parse(d) == [(7, 8, [(9, 9), (10, 10)]), (5, 6, [(1, 2)]), (40, 41, []),"
                          " (0, 0, [])], parse(d)\n"),
              0);
}

// Files of many blocks' worth of values hold every one in order, up to the last: lists of
// contours and of results whose bytes end just before, on and just past the writer's
// block boundaries, read back and against the bytes they must be.
TEST(BinaryFileWriters, LargeFilesHoldEveryValueInOrder) {
    TempDir dir;
    const std::string path = dir.file("big.bin");
    constexpr int64_t kBlock = 64 << 10;
    for (const int64_t bytes : {kBlock - 12, kBlock - 4, kBlock, kBlock + 4, 3 * kBlock + 20, 7 * kBlock}) {
        SCOPED_TRACE(bytes);
        // A count, then contours of 12 bytes and 8 a pixel: 200 or 201 of them share the
        // pixels that make up the size.
        const int32_t n = (bytes - 4) % 8 == 0 ? 200 : 201;
        const int64_t pixels = (bytes - 4 - 12 * n) / 8;
        ASSERT_EQ(4 + 12 * n + 8 * pixels, bytes);
        std::vector<TObjKontur> kontur;
        std::string want(4, '\0');
        for (int32_t i = 0; i < n; ++i) {
            // The remainder goes to the first contours, one pixel each: 7890 pixels over 201
            // contours are 39 each with 51 left, so the first 51 have 40.
            const int64_t own = pixels / n + (i < pixels % n ? 1 : 0);
            std::vector<std::pair<int32_t, int32_t>> xy;
            // No contour has as many as 1000 pixels at these sizes, so no x value occurs twice and
            // a pixel lost or moved changes the bytes.
            for (int32_t j = 0; j < own; ++j) xy.emplace_back(i * 1000 + j, -i - j);
            kontur.push_back(Contour(i, 2 * i + 1, xy));
            const int32_t head[] = {int32_t(own), i, 2 * i + 1};
            want.append(reinterpret_cast<const char*>(head), sizeof head);
            for (const auto& [x, y] : xy) {
                const int32_t p[] = {x, y};
                want.append(reinterpret_cast<const char*>(p), sizeof p);
            }
        }
        // Fills the four bytes that were set aside at the start for the number of contours.
        std::memcpy(want.data(), &n, 4);
        SavePixelObj(path, kontur);
        EXPECT_EQ(ReadAll(path), want);
        std::vector<TObjKontur> back;
        ASSERT_EQ(LoadPixelObj(path, back), 0);
        ASSERT_EQ(back.size(), kontur.size());
        EXPECT_EQ(back.back().Pixels.size(), kontur.back().Pixels.size());

        // Records of 272 bytes, a block's worth not a whole number of them.
        std::vector<VihodFullBranch_file> records;
        // One record more than fits, so the records run past the size under test: for 65536 bytes
        // there are 241 records, or 65552 bytes, and the last one lies across the boundary.
        for (int i = 0; i < int(bytes / 272) + 1; ++i) records.push_back(Numbered(i));
        SaveToFile(path, records);
        const std::vector<VihodFullBranch_file> read = lVihodFullBranch_file(path);
        ASSERT_EQ(read.size(), records.size());
        for (size_t i = 0; i < read.size(); ++i) {
            ASSERT_EQ(read[i].X, records[i].X) << i;
            ASSERT_EQ(read[i].id_stroke, records[i].id_stroke) << i;
            ASSERT_EQ(read[i].Corr, records[i].Corr) << i;
        }
    }
    // All sizes and both kinds of file were written over the same path, so one name has to remain.
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"big.bin"});
}

TEST(ContourPixelFile, MissingFileChangesNothing) {
    TempDir dir;
    std::vector<TObjKontur> kontur = {Contour(1, 1, {{2, 2}})};
    const auto before = kontur;
    // A missing file counts as success and leaves the list alone, so a return of 0 does not mean
    // that contours were read.
    EXPECT_EQ(LoadPixelObj(dir.file("none.bin"), kontur), 0);
    EXPECT_EQ(kontur, before);
    EXPECT_EQ(LoadPixelObj(dir.str(), kontur), 1);  // exists but is no readable file
    EXPECT_EQ(kontur, before);
}

TEST(ContourPixelFile, BrokenFilesAreRejectedWithoutChange) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The numbers follow the block layout: count, then pixel count, x and y, then pairs. {1, 3, 5,
    // 6, 1, 1, 2, 2} promises three pixels and holds two. 0x7fffffff pixels would take about 16
    // GiB, so such a count has to be refused by the file's length before room is made for it.
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"half a count", std::string(2, '\0')},
        {"count beyond the file", Bytes({0x7fffffff})},
        {"negative count", Bytes({-1})},
        {"block header cut", Bytes({1, 2, 5})},
        {"negative pixel count", Bytes({1, -2, 5, 6})},
        {"pixels beyond the file", Bytes({1, 3, 5, 6, 1, 1, 2, 2})},
        {"huge pixel count", Bytes({1, 0x7fffffff, 5, 6})},
        {"second block missing", Bytes({2, 0, 5, 6})},
    };
    TempDir dir;
    const std::string path = dir.file("kont.bin");
    for (const auto& c : cases) {
        WriteAll(path, c.bytes);
        // The list is filled anew for each case, so that a change left by one broken file cannot
        // be mistaken for one made by the next.
        std::vector<TObjKontur> kontur = {Contour(1, 1, {{2, 2}})};
        const auto before = kontur;
        EXPECT_EQ(LoadPixelObj(path, kontur), 1) << c.what;
        EXPECT_EQ(kontur, before) << c.what;
    }
}

TEST(ContourPixelFile, TextForm) {
    TempDir dir;
    const std::string path = dir.file("kont.txt");
    SavePixelObjTXT(path, {Contour(5, 6, {{1, 2}, {-3, 4}}), Contour(7, 8, {})});
    // The text has the order of the binary form: the number of contours, then for each one its
    // pixel count, its peak and its pixels, with a tab between x and y.
    EXPECT_EQ(ReadAll(path), "2\n2\n5\t6\n1\t2\n-3\t4\n0\n7\t8\n");
    SavePixelObjTXT(path, {});
    EXPECT_EQ(ReadAll(path), "0\n");
    EXPECT_THROW(SavePixelObjTXT(dir.file("no/k.txt"), {}), VastrelException);
}

namespace {

// mFcat and the pr of the links are set but are not part of either file, so they do not show up in
// the bytes checked below.
TRepresent Rep(double x, double y, std::vector<std::pair<int32_t, int32_t>> links) {
    TRepresent r;
    r.X = x;
    r.Y = y;
    r.mFcat = 11;
    for (auto [f, b] : links) r.Links.push_back(TIndVK{f, b, vkDm});
    return r;
}

}  // namespace

TEST(IdentificationFiles, LinkAndPositionLayouts) {
    TempDir dir;
    const std::string path = dir.file("ind.bin");
    const std::vector<TRepresent> recs = {Rep(1.5, 2.5, {{3, 4}, {5, 6}}), Rep(-7.25, 8, {})};
    psIndVKBin(path, 77, recs);
    // The integers are the caller's value 77 and the record count 2, then for each record its
    // position, its link count and its pairs of frame and iblob: 0, 2, (3, 4), (5, 6) and 1, 0.
    EXPECT_EQ(PyCheck(dir, path,
                      "assert list(struct.unpack('<10i', d)) == [77, 2, 0, 2, 3, 4, 5, 6, 1, 0], "
                      "struct.unpack('<10i', d)"),
              0);
    // psIndVKBin also writes the positions, to a second file of the same name with the extension
    // XY: two doubles for each record and no count.
    EXPECT_EQ(PyCheck(dir, dir.file("ind.XY"),
                      "assert list(struct.unpack('<4d', d)) == [1.5, 2.5, -7.25, 8.0], d"),
              0);

    // Positions are read into the records already in the list: the link file fixes
    // its length first.
    std::vector<TRepresent> back(5);
    // Five records and three links are more than the files hold, so both lists have to shrink, and
    // the marked members show what is kept.
    back[0].Links.resize(3, TIndVK{0, 0, vkDx});
    back[0].kFstar = 4;
    int32_t v = 0;
    plIndVKBin(path, v, back);
    EXPECT_EQ(v, 77);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].kFstar, 4);  // not in the files: kept
    ASSERT_EQ(back[0].Links.size(), 2u);
    EXPECT_EQ(back[0].Links[1].frame, 5);
    EXPECT_EQ(back[0].Links[1].iblob, 6);
    EXPECT_EQ(back[0].Links[1].pr, vkDx);  // pr is not in the file: kept
    EXPECT_TRUE(back[1].Links.empty());
    EXPECT_EQ(back[1].X, -7.25);
    EXPECT_EQ(back[1].Y, 8.0);
    EXPECT_EQ(back[1].kFstar, -1);

    std::vector<TRepresent> fresh;
    // This reads the link file alone, without the positions, into an empty list.
    ASSERT_EQ(lIndVKBin(path, v, fresh), 0);
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(fresh[0].Links[0].pr, vkCl);  // new links are all zero
}

TEST(IdentificationFiles, EmptyListAndNames) {
    TempDir dir;
    psIndVKBin(dir.file("empty.bin"), -5, {});
    // The caller's value may be negative and is stored as it is, followed by a record count of 0.
    EXPECT_EQ(ReadAll(dir.file("empty.bin")), Bytes({-5, 0}));
    EXPECT_EQ(ReadAll(dir.file("empty.XY")), "");
    std::vector<TRepresent> recs = {Rep(1, 1, {})};
    int32_t v = 0;
    plIndVKBin(dir.file("empty.bin"), v, recs);
    EXPECT_EQ(v, -5);
    // The record that was in the list is removed, as the count in the link file sets the length
    // even when it is 0.
    EXPECT_TRUE(recs.empty());

    psIndVKBin(dir.file("noext"), 1, {Rep(1, 2, {})});
    // An extension is replaced, so empty.bin goes with empty.XY; a name without one gets the new
    // extension added.
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"empty.XY", "empty.bin", "noext", "noext.XY"}));
    // These two return 1 on failure and do not throw.
    EXPECT_EQ(sIndVKBin(dir.file("no/ind.bin"), 1, {}), 1);
    EXPECT_EQ(sXYIndVKBin(dir.file("no/ind.XY"), {}), 1);
}

TEST(IdentificationFiles, MissingFilesChangeNothing) {
    TempDir dir;
    std::vector<TRepresent> recs = {Rep(1, 2, {{3, 4}})};
    const auto before = recs;
    int32_t v = 9;
    // For both readers a missing file is no error: they return 0 and change neither the value nor
    // the records.
    EXPECT_EQ(lIndVKBin(dir.file("none.bin"), v, recs), 0);
    EXPECT_EQ(lXYIndVKBin(dir.file("none.XY"), recs), 0);
    plIndVKBin(dir.file("none.bin"), v, recs);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(recs, before);
}

TEST(IdentificationFiles, BrokenLinkFilesAreRejectedWithoutChange) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // After the caller's value and the record count, each block starts with its record's position,
    // which has to lie from 0 up to the count less one, then its link count. {7, 1, 0, 2, 1, 1}
    // promises two links and holds one.
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"header cut", Bytes({7})},
        {"negative record count", Bytes({7, -1})},
        {"record count beyond the file", Bytes({7, 0x7fffffff})},
        {"block missing", Bytes({7, 2, 0, 0})},
        {"record position not below the count", Bytes({7, 1, 1, 0})},
        {"negative record position", Bytes({7, 1, -1, 0})},
        {"negative link count", Bytes({7, 1, 0, -4})},
        {"links beyond the file", Bytes({7, 1, 0, 2, 1, 1})},
        {"huge link count", Bytes({7, 1, 0, 0x7fffffff})},
    };
    TempDir dir;
    const std::string path = dir.file("ind.bin");
    for (const auto& c : cases) {
        WriteAll(path, c.bytes);
        std::vector<TRepresent> recs = {Rep(1, 2, {{3, 4}}), Rep(5, 6, {})};
        const auto before = recs;
        int32_t v = 3;
        // A broken file is refused as a whole: even where the header could be read, as in most of
        // these cases, neither its 7 nor any record reaches the caller.
        EXPECT_EQ(lIndVKBin(path, v, recs), 1) << c.what;
        EXPECT_EQ(v, 3) << c.what;
        EXPECT_EQ(recs, before) << c.what;
    }
}

TEST(IdentificationFiles, ShortPositionFileIsRejected) {
    TempDir dir;
    const std::string path = dir.file("ind.XY");
    // The three values are 24 bytes, while two records need 32.
    WriteAll(path, Dbl(1) + Dbl(2) + Dbl(3));  // one and a half entries for two records
    std::vector<TRepresent> recs = {Rep(9, 9, {}), Rep(8, 8, {})};
    const auto before = recs;
    EXPECT_EQ(lXYIndVKBin(path, recs), 1);
    EXPECT_EQ(recs, before);
    // With one record 16 of the 24 bytes are enough. The file may be longer than the list needs,
    // and the surplus is ignored.
    recs.pop_back();
    EXPECT_EQ(lXYIndVKBin(path, recs), 0);
    EXPECT_EQ(recs[0].X, 1.0);
    EXPECT_EQ(recs[0].Y, 2.0);
}
