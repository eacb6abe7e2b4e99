// Overlays of pixels, contour pixel lists, combined segments, the segment grid, local
// photometry pixel sets and the objects of a joint fit.
#include <gtest/gtest.h>

#include "OverlayRecords.h"
#include "OverlayFolder.h"
#include "measure/overlay/ResultOverlays.h"

using namespace PeerLuxWriter;
using overlaytest::ContourAt;
using overlaytest::FrameOf;
using overlaytest::Header;
using overlaytest::HeadOf;
using overlaytest::LoadOverlay;
using overlaytest::Pix;
using overlaytest::Row;

namespace {

// Checks overlays of pixels, contours, segments, photometry pixel sets and jointly fitted objects.
// A test fills small records, calls one writer with a file name from the fixture's Path and
// compares the whole text or the parsed rows. Pixel positions are chosen so that exchanged x and y
// would show, which matters because one of the writers exchanges them on purpose. The longer
// inputs run past the end of a figure or colour cycle, and several contain lists without a frame
// or a name, which must leave no rows.
class PixelSegmentOverlays : public overlaytest::OverlayFolder {};

}  // namespace

TEST_F(PixelSegmentOverlays, CombinedSegmentsCycleColoursAndFigures) {
    // Segment k draws its peak at k, 100 and one pixel at k, 101, so it fills rows 2 * k and 2 * k
    // + 1.
    std::vector<TObjKontur> segments;
    for (int k = 0; k < 6; ++k) {
        segments.push_back(ContourAt(k, 100));
        segments.back().Pixels = {Pix(k, 101)};
    }
    std::vector<TObjKontur> combined = {ContourAt(50, 60), ContourAt(70, 80), ContourAt(90, 95)};
    combined[0].Pixels = {Pix(51, 61)};
    combined[1].Pixels = {Pix(71, 81), Pix(72, 82)};
    combined[2].Pixels = {Pix(91, 96)};
    const std::string path = Path("combine.toc");
    // The third combined segment has no member list: nothing to count, nothing drawn.
    sCombineSegmentsTOC(path, "/s/f.fits", segments, combined, {{0, 1}, {2, 3, 4}}, 3);
    const overlaytest::Rows rows = LoadOverlay(path);
    ASSERT_EQ(rows.size(), 12u + 3);
    // Colours repeat after five segments and figures after three. Segment 5 therefore has the
    // colour of segment 0 and the figure of segment 2.
    const char* colors[] = {"FFFF00", "0000FF", "FF00FF", "00FFFF", "00FF00", "FFFF00"};
    const char* figures[] = {"Cross", "Crossbuck", "Triangle", "Cross", "Crossbuck", "Triangle"};
    for (size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rows[2 * k], (std::vector<std::string>{"f.fits", std::to_string(k), "100", "1", "Square", "5",
                                                         colors[k], std::to_string(k)}));
        EXPECT_EQ(rows[2 * k + 1],
                  (std::vector<std::string>{"f.fits", std::to_string(k), "101", "1", figures[k], "1", colors[k], "_"}));
    }
    // Label 1 is the segment's place in the combined list, although it is the first one drawn.
    EXPECT_EQ(rows[12], (std::vector<std::string>{"f.fits", "70", "80", "1", "Circle", "5", "FF0000", "1"}));
    EXPECT_EQ(rows[13], (std::vector<std::string>{"f.fits", "71", "81", "1", "Pixel", "1", "FF0000", "_"}));
    EXPECT_EQ(rows[14], (std::vector<std::string>{"f.fits", "72", "82", "1", "Pixel", "1", "FF0000", "_"}));
}

// A cell is drawn at its middle: columns 100 to 199 give 149.5, written as 150, and rows 10 to 15
// give 12.5, written as 13, so halves go up. The size is last minus first: 199 - 100 = 99 and 8 -
// 3 = 5.
TEST_F(PixelSegmentOverlays, SegmentGrid) {
    Matrix2D<Segment> grid(1, 2);
    grid(0, 0).rowBegin = 0;
    grid(0, 0).rowEnd = 99;
    grid(0, 0).colBegin = 100;
    grid(0, 0).colEnd = 199;
    grid(0, 0).mean = 1234.5678;
    grid(0, 0).sko = 12.345;
    grid(0, 1).rowBegin = 10;
    grid(0, 1).rowEnd = 15;
    grid(0, 1).colBegin = 3;
    grid(0, 1).colEnd = 8;
    grid(0, 1).mean = 0.5;
    grid(0, 1).sko = 100;
    const std::string path = Path("grid.toc");
    ExportSegmentsForViewer(path, "/s/f.fits", grid);
    // The mean has four significant digits and sko two. 1234.5678 becomes 1235, 12.345 becomes 12,
    // and 100 needs the exponent form 1e+02.
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f.fits", "150", "50", "Square", "99", "FF0000", "M=1235 S=12") +
                                            Row("f.fits", "6", "13", "Square", "5", "FF0000", "M=0.5 S=1e+02"));
}

TEST_F(PixelSegmentOverlays, PixelsOnEveryFrameAndTheirAxes) {
    const std::vector<pixel> pixels = {Pix(10, 20), Pix(1, 2)};
    // The same pixels are repeated on every frame, and their numbers start again at 0 each time.
    sHotTOC(Path("hot.toc"), {FrameOf("/s/a.fits", {}), FrameOf("/s/b.fits", {})}, pixels);
    EXPECT_EQ(orvextest::ReadAll(Path("hot.toc")), Header() + Row("a.fits", "10", "20", "Pixel", "1", "FF0000", "0") +
                                                       Row("a.fits", "1", "2", "Pixel", "1", "FF0000", "1") +
                                                       Row("b.fits", "10", "20", "Pixel", "1", "FF0000", "0") +
                                                       Row("b.fits", "1", "2", "Pixel", "1", "FF0000", "1"));
    // The frame-header form takes a pixel's x as its row.
    sContoursTOC(Path("rowcol.toc"), std::vector<TFitHead>{HeadOf("/s/a.fits")}, pixels);
    EXPECT_EQ(orvextest::ReadAll(Path("rowcol.toc")), Header() +
                                                          Row("a.fits", "20", "10", "Pixel", "1", "FF0000", "0") +
                                                          Row("a.fits", "2", "1", "Pixel", "1", "FF0000", "1"));
    // One pixel list per frame; the third list has no frame.
    sArrHotPixTOC(Path("arr.toc"), {FrameOf("a.fits", {}), FrameOf("b.fits", {})},
                  {{Pix(1, 1)}, {Pix(2, 2), Pix(3, 3)}, {Pix(4, 4)}});
    EXPECT_EQ(orvextest::ReadAll(Path("arr.toc")), Header() + Row("a.fits", "1", "1", "Pixel", "1", "FF0000", "0") +
                                                       Row("b.fits", "2", "2", "Pixel", "1", "FF0000", "0") +
                                                       Row("b.fits", "3", "3", "Pixel", "1", "FF0000", "1"));
}

// The argument order is not the drawing order. The second to fifth lists come first as Pixels, and
// the first list is written last, as Circles. The first number of each pixel names its list, so a
// mix-up is easy to see.
TEST_F(PixelSegmentOverlays, FivePixelListsInTheirOrder) {
    const std::string path = Path("five.toc");
    sContoursTOC3(path, "f.fits", {Pix(1, 1), Pix(1, 2)}, {Pix(2, 1)}, {Pix(3, 1)}, {Pix(4, 1)},
                  {Pix(5, 1), Pix(5, 2)});
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f.fits", "2", "1", "Pixel", "1", "FF0000", "0") +
                                            Row("f.fits", "3", "1", "Pixel", "1", "00FF00", "0") +
                                            Row("f.fits", "4", "1", "Pixel", "1", "FFFF00", "0") +
                                            Row("f.fits", "5", "1", "Pixel", "1", "0000FF", "0") +
                                            Row("f.fits", "5", "2", "Pixel", "1", "0000FF", "1") +
                                            Row("f.fits", "1", "1", "Circle", "1", "FF00FF", "0") +
                                            Row("f.fits", "1", "2", "Circle", "1", "FF00FF", "1"));
}

TEST_F(PixelSegmentOverlays, MaskCellsAtColumnAndRow) {
    // Four rows by seven columns. mask(3, 5) is row 3, column 5 and must be drawn at x 5, y 3; the
    // matrix is not square, so an exchange of the two would also leave its range.
    Matrix2D<bool> mask(4, 7);
    mask(3, 5) = true;
    mask(0, 6) = true;
    const std::string path = Path("blank.toc");
    BlankPixels(path, "f.fits", mask);
    // Cells are visited row by row, so the cell of row 0 is written first although it was set
    // second.
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f.fits", "6", "0", "Pixel", "1", "FF0000", "_") +
                                            Row("f.fits", "5", "3", "Pixel", "1", "FF0000", "_"));
}

TEST_F(PixelSegmentOverlays, LocalPhotometryPixelSets) {
    TLocPhotoBlob first;
    first.Head = HeadOf("/unused/path.fits");
    first.Head.FileName = "/s/named.fits";  // the frame's first text names it here
    TPixelsSet withObjects;
    withObjects.FrameNoise = {Pix(1, 1)};
    withObjects.FrameObjects = {Pix(2, 2)};
    // One inner list per object. Its index is the number after CN, and the same holds for Objects
    // and CO.
    withObjects.ObjectNoise = {{Pix(3, 3)}, {Pix(4, 4)}};
    withObjects.Objects = {{Pix(5, 5)}, {Pix(6, 6)}};
    TPixelsSet noObjects;
    noObjects.FrameNoise = {Pix(7, 7)};
    noObjects.FrameObjects = {Pix(8, 8)};
    const std::string path = Path("phot.toc");
    // The second frame has no blob to name it, the fourth no pixel set.
    psPixObjNoiseTOC(path, {{first}, {}, {first}, {first}}, {withObjects, withObjects, noObjects});
    // Within a frame the order is VN, VO, all CN, then all CO. The third set has no objects and
    // stops after its two frame lists.
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("named.fits", "1", "1", "Circle", "1", "008000", "VN") +
                                            Row("named.fits", "2", "2", "Pixel", "1", "0000FF", "VO") +
                                            Row("named.fits", "3", "3", "Circle", "1", "008000", "CN 0") +
                                            Row("named.fits", "4", "4", "Circle", "1", "008000", "CN 1") +
                                            Row("named.fits", "5", "5", "Pixel", "1", "0000FF", "CO 0") +
                                            Row("named.fits", "6", "6", "Pixel", "1", "0000FF", "CO 1") +
                                            Row("named.fits", "7", "7", "Circle", "1", "008000", "VN") +
                                            Row("named.fits", "8", "8", "Pixel", "1", "0000FF", "VO"));
}

TEST_F(PixelSegmentOverlays, ContourPixelListsCycleFiguresAndColours) {
    std::vector<std::vector<pixel>> contours;
    for (int k = 0; k < 8; ++k) contours.push_back({Pix(k, 2 * k, k + 0.125)});
    // A second pixel in contour 1 shows that figure, colour and number belong to the contour,
    // while the value after the underscore is the pixel's own: -3.456 becomes -3.46.
    contours[1].push_back(Pix(9, 9, -3.456));
    const std::string path = Path("contours.toc");
    sContoursTOC(path, "f.fits", contours);
    const overlaytest::Rows rows = LoadOverlay(path);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[2], (std::vector<std::string>{"f.fits", "9", "9", "1", "Cross", "1", "FFFF00", "1_-3.46"}));
    const char* kinds[] = {"Triangle", "Cross", "Crossbuck", "Pixel", "Square", "Circle", "Triangle", "Cross"};
    const char* colors[] = {"00FF00", "FFFF00", "0000FF", "FF00FF", "00FFFF", "800000", "FF0000", "00FF00"};
    // Figures repeat after six contours and colours after seven, so contour 6 has the first figure
    // with the last colour and contour 7 the second figure with the first colour.
    for (size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        // The extra pixel of contour 1 takes row 2, so contours from 2 on are one row further
        // down.
        const auto& r = rows[k < 2 ? k : k + 1];
        EXPECT_EQ(r[4], kinds[k]);
        EXPECT_EQ(r[6], colors[k]);
        EXPECT_EQ(r[7], std::to_string(k) + "_" + std::to_string(k) + ".12");
    }
}

TEST_F(PixelSegmentOverlays, ContourGroupsCycleFiguresAndColours) {
    std::vector<TObjKontur> contours = {ContourAt(1, 2), ContourAt(3, 4)};
    const std::string path = Path("groups.toc");
    // Index 5 names no contour.
    sContoursGroupeTOC(path, "f.fits", contours, {{0, 5, 1}, {1}, {0}, {1}, {0}, {1}, {0}});
    const overlaytest::Rows rows = LoadOverlay(path);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"f.fits", "1", "2", "1", "Triangle", "2", "00FF00", "0_0"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"f.fits", "3", "4", "1", "Triangle", "2", "00FF00", "0_2"}));
    // Both arrays start at group 1, as group 0 is checked above. There are five figures in this
    // cycle, without Square, so group 5 is a Triangle again; the seven colours do not repeat
    // within these groups.
    const char* kinds[] = {"Cross", "Crossbuck", "Pixel", "Circle", "Triangle", "Cross"};
    const char* colors[] = {"FFFF00", "0000FF", "FF00FF", "00FFFF", "800000", "FF0000"};
    // Group 0 drew two rows and the others one each, which puts group g in row g + 1.
    for (size_t g = 1; g < 7; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(rows[g + 1][4], kinds[g - 1]);
        EXPECT_EQ(rows[g + 1][6], colors[g - 1]);
        EXPECT_EQ(rows[g + 1][7], std::to_string(g) + "_0");
    }
}

// Each object gives a Square at Xw, Yw and then its pixels in the same colour; an object without
// pixels gives the Square alone. The label starts with the group number, so both objects of group
// 0 have "0 A2".
TEST_F(PixelSegmentOverlays, ObjectsOfAJointFit) {
    std::vector<std::vector<TFittObject>> groups(2);
    groups[0].resize(2);
    groups[0][0].Xw = 10.5;
    groups[0][0].Yw = 20;
    groups[0][0].Asegm = 812.25;
    groups[0][0].Pixels = {Pix(10, 20), Pix(11, 20)};
    groups[0][1].Xw = 30;
    groups[0][1].Yw = 40;
    groups[1].resize(1);
    groups[1][0].Xw = 50;
    groups[1][0].Yw = 60;
    groups[1][0].Asegm = -3;
    const std::string path = Path("neigh.toc");
    sRes_NeighObject(path, "f.fits", groups);
    // The colour moves on with each object across group borders: the object of group 1 has the
    // third colour, not the first or second. Asegm has one decimal, and the exact tie 812.25
    // prints as 812.2.
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f.fits", "10.5", "20", "Square", "5", "00FF00", "0 A2 812.2") +
                                            Row("f.fits", "10", "20", "Pixel", "1", "00FF00", "_") +
                                            Row("f.fits", "11", "20", "Pixel", "1", "00FF00", "_") +
                                            Row("f.fits", "30", "40", "Square", "5", "FFFF00", "0 A2 0.0") +
                                            Row("f.fits", "50", "60", "Square", "5", "0000FF", "1 A2 -3.0"));
}
