// Overlays of tracks and of the blob chains over a series.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "OverlayCheck.h"
#include "TempDir.h"
#include "measure/overlay/OverlayTracks.h"

using namespace PeerLuxWriter;
using overlaytest::Header;
using overlaytest::LoadOverlay;
using overlaytest::Row;

namespace {

// Checks overlays of tracks and blob chains over an artificial series of frames. Series places
// blob b of frame f at 100 * f + b + 0.5, 10 * f + b, so an expected position shows its source:
// 102.5, 12 is blob 2 of frame 1. TrackOver copies blobs of such a series into a track, while the
// chains name blobs by frame and blob index and have them looked up in the series. The writers'
// output is compared as whole text or split into rows, and empty lists and indexes outside the
// series are tried as well.
std::vector<THeadBlobs> Series(int frames) {
    std::vector<THeadBlobs> s(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        s[f].Head.FrameName = "/data/night/STEP-f" + std::to_string(f) + ".fit";
        for (int b = 0; b < 3; ++b) {
            TRecLabelPervichka_File blob;
            blob.X_f = 100 * f + b + 0.5;
            blob.Y_f = 10 * f + b;
            blob.iF = f;
            s[f].Blobs.push_back(blob);
        }
    }
    return s;
}

// Takes blob 1 of each listed frame. The copy brings its iF along, which ties the blob to its
// frame when the track is drawn. The frame numbers aren't checked here, so they must lie inside
// the series.
TrackVtorichka TrackOver(const std::vector<THeadBlobs>& series, std::vector<int> frames, const std::string& norad) {
    TrackVtorichka t;
    t.Header.NORAD = norad;
    for (int f : frames) t.Blobs.push_back(series[f].Blobs[1]);
    return t;
}

}  // namespace

// Blob k of a track draws itself and up to two earlier positions, which is 1 + min(k, 2) rows.
// Four blobs therefore give 1 + 2 + 3 + 3 = 9.
TEST(OverlayTracks, EachBlobWithItsTwoPreviousPositions) {
    orvextest::TempDir dir;
    const auto series = Series(4);
    struct Case {
        std::vector<int> frames;
        size_t lines;
    };
    for (const Case& c : {Case{{0}, 1}, Case{{0, 1}, 3}, Case{{0, 1, 2}, 6}, Case{{0, 1, 2, 3}, 9}}) {
        const std::string path = dir.file("track.toc");
        TrackToTOC(path, series, {TrackOver(series, c.frames, "25544")});
        EXPECT_EQ(LoadOverlay(path).size(), c.lines) << c.frames.size();
    }

    // Three blobs in full: the earlier positions are drawn on the frame of the later blob.
    const std::string path = dir.file("three.toc");
    // Frame 1 is left out on purpose: "previous" means the previous blob of the track, not of the
    // series, so frame 2 shows the position from frame 0. Size and colour tell the age: 30 red for
    // the current blob, 20 yellow for one back, 15 blue for two back.
    TrackToTOC(path, series, {TrackOver(series, {0, 2, 3}, "A1")});
    const std::string red = "FF0000", yellow = "FFFF00", blue = "0000FF";
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("STEP-f0.fit", "1.5", "1", "Square", "30", red, "A1") +
                                            Row("STEP-f2.fit", "201.5", "21", "Square", "30", red, "A1") +
                                            Row("STEP-f2.fit", "1.5", "1", "Square", "20", yellow, "A1") +
                                            Row("STEP-f3.fit", "301.5", "31", "Square", "30", red, "A1") +
                                            Row("STEP-f3.fit", "201.5", "21", "Square", "20", yellow, "A1") +
                                            Row("STEP-f3.fit", "1.5", "1", "Square", "15", blue, "A1"));
}

TEST(OverlayTracks, SeveralTracksAndEmptyLabels) {
    orvextest::TempDir dir;
    const auto series = Series(3);
    const std::string path = dir.file("tracks.toc");
    // The first track gives one row and the second 1 + 2, together four. History does not pass
    // from one track to the next, otherwise the second track's first blob would draw more than one
    // row.
    TrackToTOC(path, series, {TrackOver(series, {1}, ""), TrackOver(series, {0, 2}, "7")});
    const auto rows = LoadOverlay(path);
    ASSERT_EQ(rows.size(), 4u);
    // An empty NORAD leaves an empty eighth field; the row must still have that field to be read
    // here.
    EXPECT_EQ(rows[0][7], "");
    EXPECT_EQ(rows[0][0], "STEP-f1.fit");
    EXPECT_EQ(rows[3][7], "7");
    EXPECT_EQ(rows[3][0], "STEP-f2.fit");

    TrackToTOC(path, series, {});
    EXPECT_EQ(orvextest::ReadAll(path), Header());
}

// The label gives the three nested positions: outer index after w, chain index after t, and after
// b the blob's index in its frame. The entry {1, 2} means frame 1, blob 2, so it is drawn at
// 102.5, 12.
TEST(OverlayTracks, ChainsBeforeCombining) {
    orvextest::TempDir dir;
    const auto series = Series(3);
    // The middle entry stays empty and draws nothing, yet the chains after it are still labelled
    // w2.
    std::vector<std::vector<std::vector<TIndFrBl>>> chains(3);
    chains[0].resize(1);
    chains[0][0] = {{0, 0}};
    chains[2].resize(2);
    chains[2][0] = {{1, 2}, {2, 1}};
    chains[2][1] = {{0, 1}};
    const std::string path = dir.file("before.toc");
    pVOBeforCombineToToc(path, series, chains);
    EXPECT_EQ(orvextest::ReadAll(path), Header() +
                                            Row("STEP-f0.fit", "0.5", "0", "Triangle", "11", "0000FF", "w0t0b0") +
                                            Row("STEP-f1.fit", "102.5", "12", "Triangle", "11", "0000FF", "w2t0b2") +
                                            Row("STEP-f2.fit", "201.5", "21", "Triangle", "11", "0000FF", "w2t0b1") +
                                            Row("STEP-f0.fit", "1.5", "1", "Triangle", "11", "0000FF", "w2t1b1"));
}

TEST(OverlayTracks, ChainsAfterTheSearchAndTheirFits) {
    orvextest::TempDir dir;
    const auto series = Series(3);
    // The label is the chain index and the blob index without the frame, so the two rows of chain
    // 0 both read 0_0 and differ by file name and position.
    const std::vector<std::vector<TIndFrBl>> chains = {{{0, 0}, {1, 0}}, {{2, 2}}};
    const std::string path = dir.file("after.toc");
    pVOAFterSearcherToToc(path, series, chains);
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("STEP-f0.fit", "0.5", "0", "Triangle", "11", "0000FF", "0_0") +
                                            Row("STEP-f1.fit", "100.5", "10", "Triangle", "11", "0000FF", "0_0") +
                                            Row("STEP-f2.fit", "202.5", "22", "Triangle", "11", "0000FF", "1_2"));

    // Fit i belongs to chain i, and its DispXY is repeated with three decimals on each blob of
    // that chain: 1234.56789 becomes 1234.568.
    std::vector<TMNK_Track> fits(2);
    fits[0].DispXY = 1234.56789;
    fits[1].DispXY = 0.25;
    pVOAFterSearcherAndMNKToToc(path, series, chains, fits);
    const auto rows = LoadOverlay(path);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][7], "0_0_1234.568");
    EXPECT_EQ(rows[1][7], "0_0_1234.568");
    EXPECT_EQ(rows[2][7], "1_2_0.250");

    pVOAFterSearcherToToc(path, series, {});
    EXPECT_EQ(orvextest::ReadAll(path), Header());
    pVOBeforCombineToToc(path, series, {});
    EXPECT_EQ(orvextest::ReadAll(path), Header());
}

TEST(OverlayTracks, IndexesOutsideTheSeriesDrawNothing) {
    orvextest::TempDir dir;
    const auto series = Series(2);
    const std::string path = dir.file("bad.toc");
    // The series has frames 0 and 1 with three blobs each. After the valid {0, 1} come a frame too
    // high, a blob too high, a negative frame and a negative blob. A bad entry is skipped by
    // itself, and the chain after it is still drawn.
    const std::vector<std::vector<TIndFrBl>> chains = {{{0, 1}, {5, 0}, {1, 3}, {-1, 0}, {1, -2}}, {{1, 1}}};
    pVOAFterSearcherToToc(path, series, chains);
    auto rows = LoadOverlay(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][7], "0_1");
    EXPECT_EQ(rows[1][7], "1_1");

    // A chain without a fit has no label.
    std::vector<TMNK_Track> fits(1);
    // Two chains but one fit: the second chain loses its whole row, not just the number. The
    // untouched fit of chain 0 prints as 0.000.
    pVOAFterSearcherAndMNKToToc(path, series, chains, fits);
    rows = LoadOverlay(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][7], "0_1_0.000");

    TrackVtorichka track = TrackOver(series, {0, 1}, "X");
    // Changes the track's own copy, so the series stays as it was. Frame 9 does not exist, which
    // drops both the blob and the earlier position it would have drawn; the size 30 row of the
    // first blob remains.
    track.Blobs[1].iF = 9;
    TrackToTOC(path, series, {track});
    rows = LoadOverlay(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][5], "30");
}

// The writer neither creates missing folders nor throws. The call simply returns, and no file is
// there afterwards.
TEST(OverlayTracks, MissingFolderLeavesNoFile) {
    orvextest::TempDir dir;
    const std::string path = dir.file("no/such/track.toc");
    const auto series = Series(1);
    TrackToTOC(path, series, {TrackOver(series, {0}, "1")});
    EXPECT_FALSE(std::filesystem::exists(path));
}
