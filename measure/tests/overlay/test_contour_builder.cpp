// Overlays of the contour builder: contours, combined segments, merging groups, peaks.
#include <gtest/gtest.h>

#include "OverlayRecords.h"
#include "OverlayCheck.h"
#include "TempDir.h"
#include "measure/overlay/PeerLuxWriter.h"

using namespace PeerLuxWriter;
using overlaytest::Header;
using overlaytest::LoadOverlay;
using overlaytest::Row;

namespace {

// Unlike direct calls to ContourAt in other tests, this asks for radius, parts and mark every
// time, so each contour below states what decides its figure.
TObjKontur Contour(int x, int y, double radius, std::vector<int32_t> parts, int32_t mark) {
    return overlaytest::ContourAt(x, y, radius, std::move(parts), mark);
}

}  // namespace

// Parts and mark together choose the figure. Without parts it is a Circle; with parts a Square for
// mark 0, or a Crossbuck with ",<>0" in its label for marks 1 and 3. Mark 1 adds a Triangle in
// either case, mark 3 does not.
TEST(ContourOverlays, ContourFiguresByPartsAndPlateauMark) {
    orvextest::TempDir dir;
    std::vector<TObjKontur> ks;
    // The radius is cut, not rounded: 6.9 gives size 6.
    ks.push_back(Contour(10, 20, 6.9, {}, 0));
    // Corr is written with two decimals and the other values with one, so 12.44 becomes 12.4 and
    // 18.66 becomes 18.7.
    ks[0].Peak.Corr = 0.85;
    ks[0].Peak.SNNotNorm = 12.44;
    ks[0].Asegm = 5321;
    ks[0].SN2 = 18.66;
    // Each pixel adds a row of size 1 after the contour's figure, in the contour's colour. The
    // third value, 5.0 or 4.0, does not reach the overlay.
    ks[0].Pixels = {{10, 20, 5.0, 0}, {11, 20, 4.0, 0}};
    ks.push_back(Contour(30, 40, 3.2, {0, 2}, 1));  // parts, mark 1
    ks.push_back(Contour(50, 60, 4.0, {1}, 3));     // parts, mark 3
    ks.push_back(Contour(70, 80, 2.0, {1}, 0));     // parts, no mark
    ks.push_back(Contour(90, 99, 5.0, {}, 1));      // no parts, mark 1
    const std::string path = dir.file("1_BuildContour_SegmentsPlato_Pix.toc");
    sContoursCorrTOC(path, ks, "/data/series/frame7.fits");
    // Label tail of the contours whose values were left unset; they are expected to print as
    // zeros.
    const std::string z = " cor=0.00 SN!cor=0.0 ASeg=0.0 SN2=0.0";
    EXPECT_EQ(
        orvextest::ReadAll(path),
        Header() +
            Row("frame7.fits", "10", "20", "Circle", "6", "00FF00", "0 cor=0.85 SN!cor=12.4 ASeg=5321.0 SN2=18.7") +
            Row("frame7.fits", "10", "20", "Pixel", "1", "00FF00", ".") +
            Row("frame7.fits", "11", "20", "Pixel", "1", "00FF00", ".") +
            Row("frame7.fits", "30", "40", "Crossbuck", "3", "FFFF00", "1" + z + ",<>0") +
            Row("frame7.fits", "30", "40", "Triangle", "3", "FFFF00", "1" + z) +
            Row("frame7.fits", "50", "60", "Crossbuck", "4", "0000FF", "2" + z + ",<>0") +
            Row("frame7.fits", "70", "80", "Square", "2", "FF00FF", "3" + z) +
            Row("frame7.fits", "90", "99", "Circle", "5", "00FFFF", "4" + z) +
            Row("frame7.fits", "90", "99", "Triangle", "5", "00FFFF", "4" + z));
}

TEST(ContourOverlays, EmptyFramePathTakesEachContoursOwnFrame) {
    orvextest::TempDir dir;
    // The second contour has a pixel, so three rows come out: one for the first contour, then
    // figure and pixel for the second. The pixel row must carry the same frame name as its figure.
    std::vector<TObjKontur> ks = {Contour(1, 2, 3, {}, 0), Contour(4, 5, 3, {7}, 0)};
    ks[0].Text = "/s/a.fits";
    // A Windows path, so that the backslash is checked as a separator as well as the slash.
    ks[1].Text = "C:\\s\\b.fits";
    ks[1].Pixels = {{4, 5, 1, 0}};
    const std::string own = dir.file("own.toc");
    sContoursCorrTOC(own, ks, "");
    overlaytest::Rows rows = LoadOverlay(own);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "a.fits");
    EXPECT_EQ(rows[1][0], "b.fits");
    EXPECT_EQ(rows[2][0], "b.fits");
    const std::string given = dir.file("given.toc");
    // A given frame name wins over the Text of every contour.
    sContoursCorrTOC(given, ks, "c.fits");
    for (const auto& r : LoadOverlay(given)) EXPECT_EQ(r[0], "c.fits");
    // The combined overlay falls back the same way; its legend has no contour of its own.
    const std::string combined = dir.file("combined.toc");
    // Five rows are expected: two of legend, one for the first contour, and figure plus pixel for
    // the second. The legend keeps the empty name that was passed in.
    sContoursCorrCombineTOC(combined, ks, "");
    rows = LoadOverlay(combined);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0][0], "");
    EXPECT_EQ(rows[1][0], "");
    EXPECT_EQ(rows[2][0], "a.fits");
    EXPECT_EQ(rows[3][0], "b.fits");
}

TEST(ContourOverlays, ColourCycleOverEightContours) {
    orvextest::TempDir dir;
    std::vector<TObjKontur> ks;
    // The palette has seven colours, so eight contours are the fewest that show the wrap: index 7
    // gets 00FF00 again, the colour of index 0.
    for (int i = 0; i < 8; ++i) ks.push_back(Contour(i, i, 1, {}, 0));
    const std::string path = dir.file("c.toc");
    sContoursCorrTOC(path, ks, "f.fits");
    overlaytest::Rows rows = LoadOverlay(path);
    ASSERT_EQ(rows.size(), 8u);
    const char* colours[] = {"00FF00", "FFFF00", "0000FF", "FF00FF", "00FFFF", "800000", "FF0000", "00FF00"};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(rows[i][6], colours[i]) << i;
}

TEST(ContourOverlays, CombinedSegments) {
    orvextest::TempDir dir;
    // The third contour, with parts and a Length, becomes a Cross whose size is the Length cut to
    // 17, not the radius 2. Its pixels are drawn as Crossbuck instead of Pixel.
    std::vector<TObjKontur> ks = {Contour(10, 11, 4.5, {}, 0), Contour(20, 21, 2, {}, 0),
                                  Contour(30, 31, 2, {0, 1}, 0)};
    // id_stroke goes into the label after the contour index, as in "0_-1". It does not pick the
    // figure here: contours 0 and 2 share -1 yet differ in shape, while contour 1 with 2 is a
    // Circle like contour 0.
    ks[0].id_stroke = -1;
    ks[0].Pixels = {{10, 11, 1, 0}};
    ks[1].id_stroke = 2;
    ks[2].id_stroke = -1;
    ks[2].Length = 17.8;
    ks[2].Pixels = {{30, 31, 1, 0}, {31, 31, 1, 0}};
    const std::string path = dir.file("Segments_Combine_Result_5.toc");
    sContoursCorrCombineTOC(path, ks, "/x/f.fits");
    // The two legend rows sit at fixed positions, (10, 20) and (10, 30), ahead of the contours,
    // and leave the colour cycle alone: contour 0 still starts at 00FF00.
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f.fits", "10", "20", "Cross", "10", "FF0000", "Stroke") +
                                            Row("f.fits", "10", "30", "Circle", "10", "FF0000", "Circles") +
                                            Row("f.fits", "10", "11", "Circle", "4", "00FF00", "0_-1") +
                                            Row("f.fits", "10", "11", "Pixel", "1", "00FF00", ".") +
                                            Row("f.fits", "20", "21", "Circle", "2", "FFFF00", "1_2") +
                                            Row("f.fits", "30", "31", "Cross", "17", "0000FF", "2_-1") +
                                            Row("f.fits", "30", "31", "Crossbuck", "1", "0000FF", ".") +
                                            Row("f.fits", "31", "31", "Crossbuck", "1", "0000FF", "."));
    // No contours: the legend alone.
    sContoursCorrCombineTOC(path, {}, "f.fits");
    // Writing to the same path again must replace the file; leftover rows from the first call
    // would raise the count above two.
    EXPECT_EQ(LoadOverlay(path).size(), 2u);
}

TEST(ContourOverlays, MergingGroupsUseOneColourPerGroup) {
    orvextest::TempDir dir;
    std::vector<TObjKontur> ks = {Contour(1, 1, 3.9, {}, 0), Contour(2, 2, 5, {}, 0)};
    ks[0].Text = "own.fits";  // no fallback here
    const std::string path = dir.file("Segments_Combine_1.toc");
    // Each inner list holds contour indices, and labels read group_contour. The empty group 1
    // still uses up FFFF00, so group 2 is 0000FF. Contour 1 belongs to two groups and is drawn
    // once for each, in that group's colour.
    sContoursCorrCombineStrobeTOC(path, ks, {{0, 1}, {}, {1}}, "");
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("", "10", "20", "Cross", "10", "FF0000", "Stroke") +
                                            Row("", "10", "30", "Circle", "10", "FF0000", "Circles") +
                                            Row("", "1", "1", "Circle", "3", "00FF00", "0_0") +
                                            Row("", "2", "2", "Circle", "5", "00FF00", "0_1") +
                                            Row("", "2", "2", "Circle", "5", "0000FF", "2_1"));
}

TEST(ContourOverlays, GroupIndicesOutsideTheContourListAreSkipped) {
    orvextest::TempDir dir;
    std::vector<TObjKontur> ks = {Contour(1, 1, 3, {}, 0)};
    const std::string path = dir.file("g.toc");
    // With a single contour, only index 0 is valid. The list tries one far past the end, one just
    // past it (1) and a negative one, and the valid entry must survive among them. Two legend rows
    // plus one contour make three.
    sContoursCorrCombineStrobeTOC(path, ks, {{5, 0, -1, 1}}, "f.fits");
    overlaytest::Rows rows = LoadOverlay(path);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2][7], "0_0");
}

TEST(PeakOverlays, PeaksWithCorrelationValues) {
    orvextest::TempDir dir;
    std::vector<TRecPeak> peaks(2);
    // The label carries the numeric value of Type: TP1 for ptPeak1, TP0 for the second peak, whose
    // Type is left at its default.
    peaks[0].Type = ptPeak1;
    peaks[0].X = 100;
    peaks[0].Y = 200;
    peaks[0].SN = 7.25;
    peaks[0].Corr = 0.91;
    peaks[0].SNNotNorm = 15.03;
    // Negative coordinates are written as they are, not clipped to the frame, and a negative SN
    // keeps its sign.
    peaks[1].X = -3;
    peaks[1].Y = 4;
    peaks[1].SN = -1;
    const std::string path = dir.file("2_BuildContour_PeaksCorr.toc");
    PeaksToTOC(path, "/s/f.fits", peaks);
    EXPECT_EQ(orvextest::ReadAll(path),
              Header() + Row("f.fits", "100", "200", "Square", "3", "FF0000", "0TP1SN7.25Corr0.91SNNotNorm15.03") +
                  Row("f.fits", "-3", "4", "Square", "3", "FF0000", "1TP0SN-1.00Corr0.00SNNotNorm0.00"));
}

TEST(PeakOverlays, PeakValuesCutTowardZero) {
    orvextest::TempDir dir;
    std::vector<TRecPeak> peaks(3);
    peaks[0].Brightness = 1834.9;
    // The negative value tells cutting from flooring: -3.7 must give -3, where flooring would give
    // -4.
    peaks[1].Brightness = -3.7;
    peaks[2].Brightness = 1e12;  // beyond any int: still cut, never overflows
    peaks[1].X = 5;
    peaks[1].Y = 6;
    const std::string one = dir.file("one.toc");
    // With a single frame name every peak goes to that frame as a Pixel of size 1, labelled "S"
    // and the value.
    PeaksImage14ToTOC(one, "/s/f.fits", peaks);
    EXPECT_EQ(orvextest::ReadAll(one), Header() + Row("f.fits", "0", "0", "Pixel", "1", "FF0000", "0S1834") +
                                           Row("f.fits", "5", "6", "Pixel", "1", "FF0000", "1S-3") +
                                           Row("f.fits", "0", "0", "Pixel", "1", "FF0000", "2S1000000000000"));
    const std::string many = dir.file("many.toc");
    // With a list, peak i takes frame name i. The figure is then a Square of the size passed in,
    // here 9, and the label has ",S=" instead of "S".
    PeaksImage14ToTOC(many, {"/s/a.fits", "b.fits", "c.fits"}, 9, peaks);
    EXPECT_EQ(orvextest::ReadAll(many), Header() + Row("a.fits", "0", "0", "Square", "9", "FF0000", "0,S=1834") +
                                            Row("b.fits", "5", "6", "Square", "9", "FF0000", "1,S=-3") +
                                            Row("c.fits", "0", "0", "Square", "9", "FF0000", "2,S=1000000000000"));
}

TEST(PeakOverlays, PeaksBeyondTheFrameListAreSkipped) {
    orvextest::TempDir dir;
    std::vector<TRecPeak> peaks(3);
    const std::string path = dir.file("p.toc");
    // Three peaks but one name: peaks 1 and 2 have no frame to go to and leave no row.
    PeaksImage14ToTOC(path, {"a.fits"}, 4, peaks);
    overlaytest::Rows rows = LoadOverlay(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "a.fits");
    // With no names at all the file is still written, and the header replaces the row left by the
    // call above.
    PeaksImage14ToTOC(path, std::vector<std::string>{}, 4, peaks);
    EXPECT_EQ(orvextest::ReadAll(path), Header());
}

TEST(ContourOverlays, EmptyListsGiveTheHeaderAlone) {
    orvextest::TempDir dir;
    const std::string path = dir.file("e.toc");
    sContoursCorrTOC(path, {}, "f.fits");
    EXPECT_EQ(orvextest::ReadAll(path), Header());
    PeaksImage14ToTOC(path, "f.fits", {});
    EXPECT_EQ(orvextest::ReadAll(path), Header());
    // The legend does not depend on contours or groups, so two rows remain where the other
    // overlays end at the header.
    sContoursCorrCombineStrobeTOC(path, {}, {}, "f.fits");
    EXPECT_EQ(LoadOverlay(path).size(), 2u);
}
