// Raw record files of the detection and track-search modules, judged by python3 struct.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FormatsTestHelpers.h"
#include "TempDir.h"
#include "vastrel/formats/BinaryFiles.h"

using namespace vastrelUtils;
using formatstest::Bytes;
using formatstest::PyCheck;
using orvextest::ReadAll;
using orvextest::TempDir;
using orvextest::WriteAll;

namespace {

}  // namespace

// Two records fill 112 bytes with no count in front, so record i starts at byte 56 * i and its
// seven doubles stand in field order. A field added to the record would shift what follows it.
TEST(LightCatalogueFile, RecordsAt56Bytes) {
    TempDir dir;
    const std::string path = dir.file("cat.bin");
    TRecCatLight a{10.5, -20.25, 100.5, 200.5, 12.5, 1.5, 2.5};
    TRecCatLight b{359.75, 89.5, 0, 0, 20, -1, -2};
    sRecCatLight(path, {a, b});
    EXPECT_EQ(PyCheck(dir, path, R"PY(
assert len(d) == 112
assert struct.unpack_from('<7d', d, 0) == (10.5, -20.25, 100.5, 200.5, 12.5, 1.5, 2.5)
assert struct.unpack_from('<7d', d, 56) == (359.75, 89.5, 0, 0, 20, -1, -2)
)PY"),
              0);
    EXPECT_EQ(lRecCatLight(path), (std::vector<TRecCatLight>{a, b}));

    // A trailing partial record is ignored; a missing file reads as no stars.
    WriteAll(path, ReadAll(path) + std::string(30, 'x'));
    // The file now has 112 + 30 = 142 bytes, which is two whole records and 30 bytes over.
    EXPECT_EQ(lRecCatLight(path).size(), 2u);
    EXPECT_TRUE(lRecCatLight(dir.file("none.bin")).empty());
    // Saving an empty list must also cut the old content away. Since the file has no count, zero
    // bytes is how "no stars" looks on disk.
    sRecCatLight(path, {});
    EXPECT_EQ(ReadAll(path), "");
}

// Checks the narrowing from the wide blob to the compact one, then the 56 byte record: ten floats
// at 0 to 39, the int32 date at 40, four filler bytes at 44 and the double time at 48.
TEST(CompactBlobFile, ConversionAndLayout) {
    TRecLabelPervichka_File blob;
    blob.X_bf = 100.25;
    blob.Y_bf = 0.1;  // not a float: rounded to the nearest one
    blob.RA = 123.456789;
    blob.DE = -45.5;
    blob.Length = 1e300;  // beyond the float range
    blob.Width = 2;
    blob.Angle = 30;
    blob.Exc = 0.5;
    blob.SNRasegm = 17;
    blob.m = 14.25;
    blob.date = 59000;
    blob.time = 0.5;
    blob.X_f = 999;  // not carried
    // The second blob is left at its defaults, so its record has to come out as 56 zero bytes.
    const auto compact = TRecLabelPervichkaToTVOBlob({blob, TRecLabelPervichka_File{}});
    ASSERT_EQ(compact.size(), 2u);
    EXPECT_EQ(compact[0].X, 100.25f);
    EXPECT_EQ(compact[0].Y, 0.1f);
    // The largest float is about 3.4e38, so 1e300 becomes infinity instead of being clamped or
    // refused.
    EXPECT_TRUE(std::isinf(compact[0].Length));

    TempDir dir;
    const std::string path = dir.file("blobFast_0.bin");
    sBlobFastVO(path, compact);
    // The filler at 44 to 47 is compared with zeros as well, because equal blobs should give equal
    // files.
    EXPECT_EQ(PyCheck(dir, path, R"PY(
assert len(d) == 112
assert f32(0) == 100.25 and f32(4) == near32(0.1) and f32(8) == near32(123.456789) and f32(12) == -45.5
assert f32(16) == float('inf')
assert [f32(o) for o in (20, 24, 28, 32, 36)] == [2, 30, 0.5, 17, 14.25]
assert i32(40) == 59000 and d[44:48] == bytes(4) and f64(48) == 0.5
assert d[56:] == bytes(56)
)PY"),
              0);
    // The infinite Length does not spoil this comparison: infinity equals itself, which NaN would
    // not.
    EXPECT_EQ(lBlobFastVO(path), compact);

    // 120 bytes hold two records of 56, and the remaining 8 are dropped.
    WriteAll(path, std::string(120, '\0'));
    EXPECT_EQ(lBlobFastVO(path).size(), 2u);
    EXPECT_TRUE(lBlobFastVO(dir.file("none.bin")).empty());
}

// A frame without blobs still gets its empty list, so the index in the result stays the frame
// index.
TEST(CompactBlobFile, OneListPerFrame) {
    std::vector<THeadBlobs> frames(3);
    frames[1].Blobs.resize(2);
    frames[1].Blobs[1].X_bf = 4;
    frames[2].Blobs.resize(1);
    const auto perFrame = TRecLabelPervichka_FileToTVOBlobFile(frames);
    ASSERT_EQ(perFrame.size(), 3u);
    EXPECT_EQ(perFrame[0].size(), 0u);
    EXPECT_EQ(perFrame[1].size(), 2u);
    EXPECT_EQ(perFrame[1][1].X, 4.0f);
    EXPECT_EQ(perFrame[2].size(), 1u);

    // The overload for bare lists must agree with the one for frames. The empty first list stands
    // for frames[0], which has no blobs.
    std::vector<std::vector<TRecLabelPervichka_File>> lists = {{}, frames[1].Blobs, frames[2].Blobs};
    EXPECT_EQ(TRecLabelPervichka_FileToTVOBlobFile(lists), perFrame);
}

// The file is a run of int32 values: the track count, then per track its entry count and that many
// pairs. The ten numbers below are 3 tracks; 2 entries (0,5) (1,7); 0 entries; 1 entry (4,-1).
TEST(FastSearchTrackFile, CountsAndEntries) {
    TempDir dir;
    const std::string path = dir.file("fast.bin");
    std::vector<TBranch> tracks(3);
    tracks[0].entries = {{0, 5}, {1, 7}};
    tracks[2].entries = {{4, -1}};
    ASSERT_EQ(SaveFastObj(path, tracks), 0);
    EXPECT_EQ(PyCheck(dir, path,
                      "assert list(struct.unpack('<10i', d)) == [3, 2, 0, 5, 1, 7, 0, 1, 4, -1], "
                      "struct.unpack('<10i', d)"),
              0);

    // Starting with seven lists shows that loading replaces the content and does not append to it.
    std::vector<std::vector<TIndFrBl>> back(7);
    ASSERT_EQ(LoadObjects(path, back), 0);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], tracks[0].entries);
    EXPECT_TRUE(back[1].empty());
    EXPECT_EQ(back[2], tracks[2].entries);

    ASSERT_EQ(SaveFastObj(path, {}), 0);
    // Unlike the star catalogue, an empty list here still writes its count.
    EXPECT_EQ(ReadAll(path), Bytes({0}));
    // The folder "no" does not exist, so the file cannot be opened; saving reports this as code 1.
    EXPECT_EQ(SaveFastObj(dir.file("no/fast.bin"), tracks), 1);

    back.resize(2);
    EXPECT_EQ(LoadObjects(dir.file("none.bin"), back), 2);
    EXPECT_TRUE(back.empty());
}

TEST(FastSearchTrackFile, BrokenFilesGiveCode2AndNoTracks) {
    // Each case breaks one promise of the counts. {2, 0} ends before the second track's count, and
    // {1, 2, 0, 0, 1} announces two pairs, four numbers, but has three. The huge entry count would
    // need about 17 GB, so counts have to be held against the bytes present.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty file", ""},
        {"negative count", Bytes({-1})},
        {"count beyond the file", Bytes({0x7fffffff})},
        {"track count missing", Bytes({2, 0})},
        {"negative entry count", Bytes({1, -3})},
        {"entries beyond the file", Bytes({1, 2, 0, 0, 1})},
        {"huge entry count", Bytes({1, 0x7fffffff, 0, 0})},
    };
    TempDir dir;
    const std::string path = dir.file("fast.bin");
    for (const auto& [what, bytes] : cases) {
        WriteAll(path, bytes);
        // The lists are filled beforehand so that the emptiness check below proves they were
        // cleared.
        std::vector<std::vector<TIndFrBl>> tracks(2);
        EXPECT_EQ(LoadObjects(path, tracks), 2) << what;
        EXPECT_TRUE(tracks.empty()) << what;
    }
}

TEST(FittedPixelAndHoughFiles, Layouts) {
    TempDir dir;
    sXYAdbl(dir.file("xya.bin"), {TXYAdbl{1.5, 2.5, 300}, TXYAdbl{-1, -2, -3}});
    EXPECT_EQ(PyCheck(dir, dir.file("xya.bin"),
                      "assert struct.unpack('<6d', d) == (1.5, 2.5, 300, -1, -2, -3), d"),
              0);

    // The two Hough files describe the same tracks in the same order: the index file has counts
    // and pairs, the strobe file 40 bytes per track (four ints, three doubles) and no count.
    // Strobe i therefore starts at byte 40 * i.
    std::vector<THOKTrack> tracks(2);
    tracks[0].Strobe.Box = TStrobe{1, 2, 30, 40};
    tracks[0].Strobe.Vx = 0.5;
    tracks[0].Strobe.Vy = -0.25;
    tracks[0].Strobe.Score = 12;
    tracks[0].Entries = {{0, 3}, {2, 9}};
    tracks[1].Strobe.Box = TStrobe{5, 6, 7, 8};
    ASSERT_EQ(sHoughtInd(dir.file("hough.ind"), tracks), 0);
    ASSERT_EQ(sHoughtStrob(dir.file("hough.strob"), tracks), 0);
    EXPECT_EQ(PyCheck(dir, dir.file("hough.ind"),
                      "assert list(struct.unpack('<7i', d)) == [2, 2, 0, 3, 2, 9, 0], d"),
              0);
    EXPECT_EQ(PyCheck(dir, dir.file("hough.strob"), R"PY(
assert len(d) == 80
assert struct.unpack_from('<4i3d', d, 0) == (1, 2, 30, 40, 0.5, -0.25, 12)
assert struct.unpack_from('<4i3d', d, 40) == (5, 6, 7, 8, 0, 0, 0)
)PY"),
              0);
    EXPECT_EQ(sHoughtInd(dir.file("no/h.ind"), tracks), 1);
    EXPECT_EQ(sHoughtStrob(dir.file("no/h.strob"), tracks), 1);
    // The file still holds 80 bytes from above, so this also shows that saving nothing empties it.
    ASSERT_EQ(sHoughtStrob(dir.file("hough.strob"), {}), 0);
    EXPECT_EQ(ReadAll(dir.file("hough.strob")), "");
}

// After the int32 count, a segment is a 20 byte head (pixel count, X, Y, RefValue) followed by 16
// bytes per pixel. The first takes bytes 4 to 55 with its two pixels at 24 and 40, so the second
// starts at 56. The doubles follow the ints without filler.
TEST(SegmentFile, LayoutAndRoundTrip) {
    TempDir dir;
    const std::string path = dir.file("seg.bin");
    std::vector<DTSegment> segs(2);
    segs[0].X = 10, segs[0].Y = 20, segs[0].RefValue = 1234.5;
    segs[0].Pixels = {{10, 20, 1234.5}, {11, 20, 99.25}};
    segs[1].X = -1, segs[1].Y = 3, segs[1].RefValue = 0.5;
    SaveSegment(path, segs);
    EXPECT_EQ(PyCheck(dir, path, R"PY(
assert len(d) == 4 + (4 + 16 + 32) + (4 + 16)
assert i32(0) == 2
assert struct.unpack_from('<iiid', d, 4) == (2, 10, 20, 1234.5)
assert struct.unpack_from('<iid', d, 24) == (10, 20, 1234.5)
assert struct.unpack_from('<iid', d, 40) == (11, 20, 99.25)
assert struct.unpack_from('<iiid', d, 56) == (0, -1, 3, 0.5)
)PY"),
              0);
    std::vector<DTSegment> back(5);
    ASSERT_EQ(LoadSegment(path, back), 0);
    EXPECT_EQ(back, segs);

    SaveSegment(path, {});
    EXPECT_EQ(ReadAll(path), Bytes({0}));
    EXPECT_EQ(LoadSegment(dir.file("none.bin"), back), 2);
    EXPECT_TRUE(back.empty());
}

TEST(SegmentFile, BrokenFilesGiveCode2AndNoSegments) {
    // The "head cut" case stops before RefValue, and "pixels beyond the file" has 12 of the 16
    // bytes its one pixel needs. As with the tracks, a failed load must leave nothing half read
    // behind.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty file", ""},
        {"negative count", Bytes({-2})},
        {"count beyond the file", Bytes({0x7fffffff})},
        {"head cut", Bytes({1, 0, 5, 6})},
        {"negative pixel count", Bytes({1, -1, 5, 6, 0, 0})},
        {"pixels beyond the file", Bytes({1, 1, 5, 6, 0, 0, 1, 1, 0})},
        {"huge pixel count", Bytes({1, 0x7fffffff, 5, 6, 0, 0})},
    };
    TempDir dir;
    const std::string path = dir.file("seg.bin");
    for (const auto& [what, bytes] : cases) {
        WriteAll(path, bytes);
        std::vector<DTSegment> segs(1);
        EXPECT_EQ(LoadSegment(path, segs), 2) << what;
        EXPECT_TRUE(segs.empty()) << what;
    }
}
