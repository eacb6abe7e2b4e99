// Overlays of peaks and their groups, blobs before and after their fit, catalogue stars
// beside them, check stars, groups of fit results and pairs of positions.
#include <gtest/gtest.h>

#include "OverlayRecords.h"
#include "OverlayFolder.h"
#include "measure/overlay/ResultOverlays.h"

using namespace PeerLuxWriter;
using overlaytest::BlobAt;
using overlaytest::FrameOf;
using overlaytest::Header;
using overlaytest::HeadOf;
using overlaytest::LoadOverlay;
using overlaytest::PeakAt;
using overlaytest::Row;

namespace {

// Checks overlays of peaks, blobs, catalogue stars, fit results and position pairs, with the
// fixture's Path giving the file name for each output. A test builds small records, passes them to
// one writer and compares the whole file, or parsed rows where the file is long. Positions made by
// BlobAt(1, 2) come back as 1, 2 from some writers and as 1.5, 2.25 from others, which shows which
// pair of coordinates a writer reads. Many inputs contain a list without a frame or an index
// without a target, and these must draw nothing.
class PeakBlobOverlays : public overlaytest::OverlayFolder {};

}  // namespace

// The group size picks the figure: a single peak is a Pixel, 5 peaks give a Circle, 6 and 100 a
// Square, 101 a Cross. The sizes sit on both sides of the two upper limits, so moving either limit
// by one breaks the test.
TEST_F(PeakBlobOverlays, GroupSizeChoosesTheFigureAndSixteenColoursCycle) {
    std::vector<std::vector<TRecPeak>> groups;
    // Makes groups 0 to 5 with n copies of a peak; the last one is empty. The loop below adds
    // groups 6 to 16 with one peak each, enough to pass the sixteenth colour.
    for (size_t n : {1, 5, 6, 100, 101, 0}) groups.emplace_back(n, PeakAt(0, 0));
    while (groups.size() < 17) groups.push_back({PeakAt(static_cast<int>(groups.size()), 3)});
    groups[0][0] = PeakAt(12, 34);
    const std::string path = Path("groups.toc");
    GropusPeaksToTOC(path, "/night/f.fits", groups);
    const overlaytest::Rows rows = LoadOverlay(path);
    // The terms are the sizes of groups 0 to 4 and then the eleven groups of one peak; the empty
    // group adds nothing.
    ASSERT_EQ(rows.size(), 1u + 5 + 6 + 100 + 101 + 11);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"f.fits", "12", "34", "1", "Pixel", "1", "00FF00", "0"}));

    // The first line of each non-empty group: figure, size, colour, label.
    struct Expect {
        size_t row;
        const char* kind;
        const char* size;
        const char* color;
        const char* label;
    };
    // A row number is the sum of the sizes before it: group 3 starts at 1 + 5 + 6 = 12 and group 4
    // at 112. From group 6 on, each group takes one row, so group 14 is at 213 + 8.
    const Expect firsts[] = {
        {1, "Circle", "5", "FFFF00", "1"},        {6, "Square", "20", "0000FF", "2"},
        {12, "Square", "20", "FF00FF", "3"},      {112, "Cross", "20", "00FFFF", "4"},
        {213, "Pixel", "1", "008000", "6"},  // the empty group 5 took "800000"
        {213 + 8, "Pixel", "1", "C0C0C0", "14"},  {213 + 9, "Pixel", "1", "FF0000", "15"},
        {213 + 10, "Pixel", "1", "00FF00", "16"},
    };
    for (const Expect& e : firsts) {
        SCOPED_TRACE(e.label);
        EXPECT_EQ(rows[e.row][4], e.kind);
        EXPECT_EQ(rows[e.row][5], e.size);
        EXPECT_EQ(rows[e.row][6], e.color);
        EXPECT_EQ(rows[e.row][7], e.label);
    }
    // Group 4 starts at row 112 and ends at 112 + 100. Its last peak still has label 4, since the
    // label is the group number and not the peak's place.
    EXPECT_EQ(rows[212][7], "4");  // the last of the 101 peaks
    // The colour goes with the group number, not with the number of groups drawn. Group 5 uses up
    // its colour without a row, and no later group here reaches that colour again.
    for (const auto& r : rows) EXPECT_NE(r[6], "800000");
}

// The lists differ by figure and colour, and the numbering starts again at 0 in the second list.
TEST_F(PeakBlobOverlays, PeaksOfTwoLists) {
    const std::string path = Path("peaks.toc");
    PeaksToTOC(path, "f.fits", {PeakAt(1, 2), PeakAt(3, 4)}, {PeakAt(5, 6)});
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f.fits", "1", "2", "Square", "7", "FF0000", "0") +
                                            Row("f.fits", "3", "4", "Square", "7", "FF0000", "1") +
                                            Row("f.fits", "5", "6", "Triangle", "7", "00FFFF", "0"));
}

TEST_F(PeakBlobOverlays, BlobsBesideBlobsAndStars) {
    const std::vector<TRecLabelPervichka_File> blobs = {BlobAt(1, 2), BlobAt(3, 4)};
    // The type of the second list selects the overload. The first list is always drawn as blue
    // Squares and the second as red Circles, whatever records they hold.
    BlobCatToTOC(Path("blobs.toc"), "f.fits", blobs, {BlobAt(5, 6)});
    EXPECT_EQ(orvextest::ReadAll(Path("blobs.toc")), Header() + Row("f.fits", "1", "2", "Square", "3", "0000FF", "0") +
                                                         Row("f.fits", "3", "4", "Square", "3", "0000FF", "1") +
                                                         Row("f.fits", "5", "6", "Circle", "3", "FF0000", "0"));
    TRecCat2 star;
    star.X = 7.5;
    star.Y = 8;
    BlobCatToTOC(Path("cat2.toc"), "f.fits", blobs, std::vector<TRecCat2>{star});
    EXPECT_EQ(orvextest::ReadAll(Path("cat2.toc")), Header() + Row("f.fits", "1", "2", "Square", "3", "0000FF", "0") +
                                                        Row("f.fits", "3", "4", "Square", "3", "0000FF", "1") +
                                                        Row("f.fits", "7.5", "8", "Circle", "3", "FF0000", "0"));
    TRecTRI a, b;
    a.X = 10;
    a.Y = 11;
    b.X = 12;
    b.Y = 13;
    // The same star is in both lists and is drawn twice at 10, 11, once per figure; nothing is
    // merged.
    BlobCatToTOC(Path("tri.toc"), "f.fits", std::vector<TRecTRI>{a}, std::vector<TRecTRI>{a, b});
    EXPECT_EQ(orvextest::ReadAll(Path("tri.toc")), Header() + Row("f.fits", "10", "11", "Square", "3", "0000FF", "0") +
                                                       Row("f.fits", "10", "11", "Circle", "3", "FF0000", "0") +
                                                       Row("f.fits", "12", "13", "Circle", "3", "FF0000", "1"));
}

TEST_F(PeakBlobOverlays, IdentifiedBlobsThenTargets) {
    // The second number of a link is a place in the identified list. The first identification has
    // two links, and only its first one is followed: {0, 1} leads to the blob at 20, 21, so the
    // blob at 1, 1 must not appear.
    const std::vector<TRepresent> idents = {overlaytest::Ident({{0, 1, vkCl}, {0, 0, vkCl}}), overlaytest::Ident({}),
                                            overlaytest::Ident({{0, 9, vkCl}})};
    const std::vector<TRecLabelPervichka_File> identified = {BlobAt(1, 1), BlobAt(20, 21)};
    std::vector<TRecLabelPervichka_File> targets = {BlobAt(30, 31), BlobAt(40, 41), BlobAt(50, 51), BlobAt(60, 61),
                                                    BlobAt(70, 71)};
    targets[0].id_ic = 0;   // identified blob 1
    targets[1].id_ic = -1;  // not identified: its circle only
    targets[2].id_ic = 1;   // an identification without links
    targets[3].id_ic = 7;   // no such identification
    targets[4].id_ic = 2;   // names a blob the list does not hold
    const std::string path = Path("all.toc");
    BlobCatToTOC_all(path, "/s/f.fits", idents, identified, targets);
    // Each target has its Circle, numbered by its place in the list, whether or not its id_ic
    // leads anywhere. The one Square is labelled 1, the place of the blob in the identified list,
    // not that of the target.
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f.fits", "20", "21", "Square", "3", "0000FF", "1") +
                                            Row("f.fits", "30", "31", "Circle", "5", "FF0000", "0") +
                                            Row("f.fits", "40", "41", "Circle", "5", "FF0000", "1") +
                                            Row("f.fits", "50", "51", "Circle", "5", "FF0000", "2") +
                                            Row("f.fits", "60", "61", "Circle", "5", "FF0000", "3") +
                                            Row("f.fits", "70", "71", "Circle", "5", "FF0000", "4"));
}

TEST_F(PeakBlobOverlays, BlobsOfSeveralFrames) {
    std::vector<std::vector<TRecLabelPervichka_File>> blobs = {
        {BlobAt(1, 2), BlobAt(3, 4)}, {BlobAt(5, 6)}, {BlobAt(7, 8)}};
    // The label is the index and A with one decimal. 1234.56 is rounded to 1234.6, and -0.04 keeps
    // its sign as -0.0.
    blobs[0][1].A = 1234.56;
    blobs[1][0].A = -0.04;
    // The third list has no frame path: nowhere to draw it.
    BlobToTOC(Path("paths.toc"), std::vector<std::string>{"/a/f1.fits", "c:\\b\\f2.fits"}, blobs);
    EXPECT_EQ(orvextest::ReadAll(Path("paths.toc")), Header() +
                                                         Row("f1.fits", "1", "2", "Square", "3", "0000FF", "0 0.0") +
                                                         Row("f1.fits", "3", "4", "Square", "3", "0000FF", "1 1234.6") +
                                                         Row("f2.fits", "5", "6", "Square", "3", "0000FF", "0 -0.0"));
    // The form with frame heads takes the blobs before the heads, draws larger Squares and uses
    // the other coordinate pair of a blob: BlobAt(1, 2) appears at 1.5, 2.25.
    BlobToTOC(Path("heads.toc"), blobs, std::vector<TFitHead>{HeadOf("h1.fits"), HeadOf("h2.fits"), HeadOf("h3.fits")});
    EXPECT_EQ(orvextest::ReadAll(Path("heads.toc")),
              Header() + Row("h1.fits", "1.5", "2.25", "Square", "9", "0000FF", "0 0.0") +
                  Row("h1.fits", "3.5", "4.25", "Square", "9", "0000FF", "1 1234.6") +
                  Row("h2.fits", "5.5", "6.25", "Square", "9", "0000FF", "0 -0.0") +
                  Row("h3.fits", "7.5", "8.25", "Square", "9", "0000FF", "0 0.0"));
}

TEST_F(PeakBlobOverlays, CatalogueStarsOfFrames) {
    TRecCatLight south, orion;
    south.RA = 0;
    // Minus half a degree has zero whole degrees, so the sign can't come from the degrees field;
    // the label must still read -00:30:00.0.
    south.DE = -0.5;
    south.X = 10;
    south.Y = 20;
    south.m = 12.34;
    // RA is held in degrees and printed in hours, hence the factor 15: 5 h 34 min 31.9 s goes in
    // as degrees and must come back as 05:34:31.9.
    orion.RA = (5 + 34 / 60.0 + 31.9 / 3600) * 15;
    orion.DE = 22 + 52.2 / 3600;
    orion.X = 30;
    orion.Y = 40;
    orion.m = 14.25;
    const std::string path = Path("fcat.toc");
    // Three star lists for two frames: the third has no frame.
    FCatToToc(path, {FrameOf("/s/a.fits", {}), FrameOf("/s/b.fits", {})}, {{south}, {south, orion}, {orion}});
    EXPECT_EQ(orvextest::ReadAll(path),
              Header() + Row("a.fits", "10", "20", "Circle", "3", "FF0000", "0 00:00:00.0 -00:30:00.0 12.3") +
                  Row("b.fits", "10", "20", "Circle", "3", "FF0000", "0 00:00:00.0 -00:30:00.0 12.3") +
                  Row("b.fits", "30", "40", "Circle", "3", "FF0000", "1 05:34:31.9 +22:00:52.2 14.2"));
}

TEST_F(PeakBlobOverlays, CheckStarsNumberedFromOne) {
    const std::vector<std::vector<TLocPhotoBlob>> stars = {
        {overlaytest::PhotoBlob("x.fits", BlobAt(1, 2)), overlaytest::PhotoBlob("x.fits", BlobAt(3, 4))},
        {overlaytest::PhotoBlob("x.fits", BlobAt(5, 6))},
        {overlaytest::PhotoBlob("x.fits", BlobAt(7, 8))}};
    TLocalAstroParam param;
    // The frame names come from this list by index. The "x.fits" stored with the blobs must not
    // show up in the output.
    param.FramePaths = {"/s/a.fits", "/s/b.fits"};  // none for the third frame
    const std::string path = Path("check.toc");
    sCheckStarForTOC(path, stars, param);
    // Numbers start at 1 here, unlike the other blob overlays, and restart with each frame.
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("a.fits", "1.5", "2.25", "Square", "7", "FF0000", "1") +
                                            Row("a.fits", "3.5", "4.25", "Square", "7", "FF0000", "2") +
                                            Row("b.fits", "5.5", "6.25", "Square", "7", "FF0000", "1"));
}

TEST_F(PeakBlobOverlays, GroupsOfFitResults) {
    std::vector<VihodExt> results(3);
    // X carries the result's index: 0.5, 10.5 and 20.5 for results 0, 1 and 2.
    for (size_t i = 0; i < results.size(); ++i) {
        results[i].X = 10.0 * static_cast<double>(i) + 0.5;
        results[i].Y = 5;
    }
    const std::string path = Path("double.toc");
    // Index 9 names no result, and an empty group has no first index.
    DoubleContoursToc(path, "f.fits", {{1}, {}, {2, 0, 9, 1}}, results);
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f.fits", "10.5", "5", "Square", "4", "FF0000", "0 0") +
                                            Row("f.fits", "20.5", "5", "Square", "4", "FF0000", "2 0") +
                                            Row("f.fits", "0.5", "5", "Circle", "3", "FF0000", "2 1") +
                                            Row("f.fits", "10.5", "5", "Circle", "3", "FF0000", "2 3"));
}

TEST_F(PeakBlobOverlays, PairsOfPositions) {
    const std::string path = Path("venok.toc");
    // A record holds two positions and a value. The first position is a Square called "base"; the
    // second is a Circle labelled with the record's index, the value with one decimal and a
    // closing blank, which is part of the expected text.
    sTVenochek(path, {{1, 2, 3, 4, 12.345}, {5, 6, 7, 8, -1}}, "f.fits");
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f.fits", "1", "2", "Square", "5", "FF0000", "base") +
                                            Row("f.fits", "3", "4", "Circle", "3", "FF0000", "0 12.3 ") +
                                            Row("f.fits", "5", "6", "Square", "5", "FF0000", "base") +
                                            Row("f.fits", "7", "8", "Circle", "3", "FF0000", "1 -1.0 "));
}
