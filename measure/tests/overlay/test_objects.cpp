// Overlays of fitting objects, contours and pixel lists, with the numbered pixel files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "OverlayCheck.h"
#include "TempDir.h"
#include "measure/overlay/PeerLuxWriter.h"

using namespace PeerLuxWriter;
using overlaytest::Header;
using overlaytest::LoadOverlay;
using overlaytest::Row;

namespace {

// Checks overlay files of fitting objects, contours and pixel lists by calling a writer on
// hand-built data and reading its output back. Short files are compared as whole text, which fixes
// row order, number format and labels at once; longer ones are split into rows whose fields, from
// 0, are name, x, y, a "1", figure, size, colour and label. Some tests write twice to one path, so
// they also show that a later call replaces the earlier file. Folder adds the closing slash
// because the object writers join folder and file name as plain text.
std::string Folder(const orvextest::TempDir& dir) { return dir.str() + "/"; }

// Lines of a file and the last two of them, without keeping millions of lines.
struct Tail {
    long lines = 0;
    std::string first, secondLast, last;
};

// Reads line by line and keeps three strings at a time, so memory stays small for a file of a
// million rows. A file that can't be opened gives zero lines and empty strings, which the line
// count check then catches.
Tail ReadTail(const std::string& path) {
    Tail t;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (t.lines == 0) t.first = line;
        t.secondLast = t.last;
        t.last = line;
        ++t.lines;
    }
    return t;
}

}  // namespace

TEST(ObjectOverlays, FittingObjects) {
    orvextest::TempDir dir;
    std::vector<std::vector<TFittObject>> objects(3);
    objects[0].resize(1);
    objects[0][0].Peak.X = 30;
    objects[0][0].Peak.Y = 40;
    objects[0][0].Radius = 7.9;
    objects[0][0].Width = 9.0;
    objects[0][0].Number = 4;
    objects[2].resize(1);
    objects[2][0].Peak.X = 1;
    objects[2][0].Peak.Y = 2;
    objects[2][0].Radius = 3.5;
    objects[2][0].Width = 7.5;
    objects[2][0].Number = -1;
    // The folder part of the frame path is dropped, so "/s/f.fits" has to come back as "f.fits" in
    // the rows.
    ExportObjectForViewer(objects, Folder(dir), "/s/f.fits");
    EXPECT_EQ(orvextest::ReadAll(dir.file("fitting_Custom_1.toc")),
              Header() + Row("f.fits", "30", "40", "Pixel", "1", "FF0000", "4") +
                  Row("f.fits", "30", "40", "Circle", "7", "008000", "7.900000") +
                  Row("f.fits", "30", "40", "Square", "4", "008000", "9.000000") +
                  Row("f.fits", "1", "2", "Pixel", "1", "FF0000", "-1") +
                  Row("f.fits", "1", "2", "Circle", "3", "008000", "3.500000") +
                  Row("f.fits", "1", "2", "Square", "3", "008000", "7.500000"));
    // Two empty groups still produce a file. It has the same name as the one above, so finding the
    // header alone proves that the earlier rows are gone.
    ExportObjectForViewer({{}, {}}, Folder(dir), "f.fits");
    EXPECT_EQ(orvextest::ReadAll(dir.file("fitting_Custom_1.toc")), Header());
    // The folder is put in front as it is.
    ExportObjectForViewer({}, dir.file("run1_"), "f.fits");
    EXPECT_EQ(orvextest::ReadAll(dir.file("run1_fitting_Custom_1.toc")), Header());
}

// Each contour draws its pixels first and then its peak as a Triangle. With one pixel per contour,
// contour i has its pixel in row 2 * i and its peak in row 2 * i + 1, which makes 34 rows for 17
// contours.
TEST(ObjectOverlays, ContourPixelsWithSixteenColours) {
    orvextest::TempDir dir;
    std::vector<TObjKontur> ks(17);
    for (size_t i = 0; i < ks.size(); ++i) {
        ks[i].Peak.X = static_cast<int32_t>(i);
        ks[i].Peak.Y = 5;
        ks[i].Pixels = {{static_cast<int32_t>(i), 6, 1, 0}};
    }
    // Contour 0 gets a different value in each field that the peak label prints, so two swapped
    // fields would show up in the comparison of row 1.
    ks[0].Peak.AuxIndex = -1;
    ks[0].Peak.Id = 42;
    ks[0].Length = 12.5;
    ks[0].Width = 3.25;
    ks[0].Exc = 0.5;
    ks[0].Angle = -30;
    ks[0].Peak.SN = 8.125;
    // The last two arguments are added to x and y. Pixel {0, 6} of contour 0 lands on 100, 206 and
    // its peak 0, 5 on 100, 205.
    ExportObjectPixsForViewer(Folder(dir), "/s/f.fits", ks, 100, 200);
    overlaytest::Rows rows = LoadOverlay(dir.file("pixelsCustom_1.toc"));
    ASSERT_EQ(rows.size(), 34u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"f.fits", "100", "206", "1", "Pixel", "1", "00FF00", "-"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"f.fits", "100", "205", "1", "Triangle", "2", "800080",
                                                 "-1_42 L12.500000 W3.250000 E0.500000 F-30.000000 S8.125000"}));
    EXPECT_EQ(rows[2 * 14][6], "C0C0C0");
    EXPECT_EQ(rows[2 * 15][6], "FF0000");
    // Seventeen contours are the smallest number that shows the wrap: contour 16 has the pixel
    // colour of contour 0 again, and contour 15 still has one of its own place in the cycle.
    EXPECT_EQ(rows[2 * 16][6], "00FF00");
    EXPECT_EQ(rows[2 * 16][1], "116");
    EXPECT_FALSE(std::filesystem::exists(dir.file("Custom_2.toc")));
}

// A file takes pixels up to index 1000000, and the next one opens a new file. The list has 1000002
// pixels, so exactly one spills over, and the peak row and the whole second contour must follow it
// there.
TEST(ObjectOverlays, LongPixelListsContinueInNumberedFiles) {
    orvextest::TempDir dir;
    std::vector<TObjKontur> ks(2);
    ks[0].Pixels.resize(1000002);
    // The index is folded into lines of 4000, so a position tells which pixel it came from: pixel
    // 1000000 is at 0, 250 and pixel 1000001 at 1, 250.
    for (size_t i = 0; i < ks[0].Pixels.size(); ++i)
        ks[0].Pixels[i] = {static_cast<int32_t>(i % 4000), static_cast<int32_t>(i / 4000), 1, 0};
    ks[0].Peak.X = 7;
    ks[1].Pixels = {{1, 1, 1, 0}};
    ks[1].Peak.X = 8;
    ExportObjectPixsForViewer(Folder(dir), "f.fits", ks, 0, 0);

    // The first file goes through ReadTail instead of LoadOverlay, which would hold eight strings
    // for each of its million rows.
    const Tail first = ReadTail(dir.file("pixelsCustom_1.toc"));
    EXPECT_EQ(first.first, tocHeader);
    // One header line plus the pixels 0 to 1000000, which are 1000001 rows.
    EXPECT_EQ(first.lines, 1 + 1000001);
    EXPECT_EQ(first.last, "f.fits\t0\t250\t1\tPixel\t1\t00FF00\t-");  // pixel 1000000

    const std::string second = orvextest::ReadAll(dir.file("Custom_2.toc"));
    overlaytest::Rows rows = overlaytest::ParseOverlay(second, "Custom_2.toc");
    // The spilled pixel, the peak of contour 0, the pixel of contour 1 and its peak.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][1], "1");  // the last pixel of the first contour
    EXPECT_EQ(rows[0][2], "250");
    EXPECT_EQ(rows[1][4], "Triangle");
    EXPECT_EQ(rows[1][1], "7");
    // The colour follows the contour, not the file: contour 1 has the second colour although it
    // starts in the middle of the second file.
    EXPECT_EQ(rows[2][6], "FFFF00");
    EXPECT_EQ(rows[3][1], "8");
    EXPECT_FALSE(std::filesystem::exists(dir.file("Custom_3.toc")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("pixelsCustom_2.toc")));
}

TEST(ObjectOverlays, PixelsWithTwoMatrixValues) {
    orvextest::TempDir dir;
    // Six rows by ten columns, stored row after row, so data[5 * 10 + 9] is row 5, column 9, the
    // far corner.
    Matrix2D<double> a(6, 10), b(6, 10);
    a.data[5 * 10 + 9] = 1.234;
    b.data[5 * 10 + 9] = -7.5;
    a.data[1 * 10 + 1] = 2;
    // This form takes the first number of a pixel as row and the second as column, so {5, 9} is
    // drawn at x 9, y 5. Row 6, column 10 and row -1 lie outside the matrices and draw nothing;
    // {0, 3} and {2, 0} draw nothing either.
    const std::vector<pixel> pixels = {{0, 3, 0, 0}, {2, 0, 0, 0},  {6, 1, 0, 0}, {1, 10, 0, 0},
                                       {5, 9, 0, 0}, {-1, 2, 0, 0}, {1, 1, 0, 0}};
    const std::string path = dir.file("m.toc");
    sContoursTOC(path, "/s/f.fits", pixels, a, b);
    // The label holds the place in the list and both matrix values with two decimals. Skipped
    // pixels keep their numbers, so the two rows are labelled 4 and 6, not 0 and 1.
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f.fits", "9", "5", "Pixel", "1", "FF0000", "4,1.23,-7.50") +
                                            Row("f.fits", "1", "1", "Pixel", "1", "FF0000", "6,2.00,0.00"));
    // A second matrix smaller than the first has no value for the far pixel.
    Matrix2D<double> small(3, 3);
    sContoursTOC(path, "f.fits", pixels, a, small);
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f.fits", "1", "1", "Pixel", "1", "FF0000", "6,2.00,0.00"));
    // Empty matrices contain no pixel, so the result is a header without rows, not an error.
    sContoursTOC(path, "f.fits", pixels, Matrix2D<double>(), Matrix2D<double>());
    EXPECT_EQ(orvextest::ReadAll(path), Header());
}

// Figures repeat after six pixels and colours after seven. Eight pixels show both wraps: pixel 6
// is a Triangle again but in the last colour, and pixel 7 is a Cross in the first colour.
TEST(ObjectOverlays, PixelListCyclesFiguresAndColours) {
    orvextest::TempDir dir;
    std::vector<pixel> pixels;
    for (int i = 0; i < 8; ++i) pixels.push_back({i, 2 * i, i + 0.125, 0});
    const std::string path = dir.file("_ArrHot.toc");
    sContoursTOC(path, "f.fits", pixels);
    overlaytest::Rows rows = LoadOverlay(path);
    ASSERT_EQ(rows.size(), 8u);
    const char* kinds[] = {"Triangle", "Cross", "Crossbuck", "Pixel", "Square", "Circle", "Triangle", "Cross"};
    const char* colours[] = {"00FF00", "FFFF00", "0000FF", "FF00FF", "00FFFF", "800000", "FF0000", "00FF00"};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][4], kinds[i]) << i;
        EXPECT_EQ(rows[i][5], "1") << i;
        EXPECT_EQ(rows[i][6], colours[i]) << i;
    }
    // The label is the index and the pixel's third number with two decimals. 3.125 lies exactly
    // between two results and is printed as 3.12.
    EXPECT_EQ(rows[3][7], "3_3.12");
    EXPECT_EQ(rows[7][1], "7");
    // Without matrices the first number of a pixel is x and the second y: {7, 14} stays 7, 14.
    EXPECT_EQ(rows[7][2], "14");
}

// The peak row comes before the pixels here, and the offsets 100 and 200 apply to both: peak 10,
// 20 becomes 110, 220 and pixel {1, 2} becomes 101, 202. The peak type appears in the label as its
// number.
TEST(ObjectOverlays, OneContourWithOffsets) {
    orvextest::TempDir dir;
    TObjKontur k;
    k.Peak.X = 10;
    k.Peak.Y = 20;
    k.Peak.Type = ptPeak1;
    k.Length = 12.5;
    k.Exc = 0.834;
    k.Pixels = {{1, 2, 5, 0}, {3, 4, 5, 0}};
    const std::string path = dir.file("k.toc");
    sContoursTOC(path, "f.fits", 100, 200, k);
    EXPECT_EQ(orvextest::ReadAll(path),
              Header() + Row("f.fits", "110", "220", "Square", "3", "00FF00", "Typ1Len12.50Exc0.83") +
                  Row("f.fits", "101", "202", "Pixel", "1", "00FF00", "_") +
                  Row("f.fits", "103", "204", "Pixel", "1", "00FF00", "_"));
}

// Group i belongs to name i and value i. A summary row at the fixed position 20, 20 gives the
// pixel count and the value, and the pixels follow, numbered from 0 again in each group. The empty
// group keeps its summary with "Pix = 0".
TEST(ObjectOverlays, PixelGroupsWithSummaries) {
    orvextest::TempDir dir;
    const std::vector<std::vector<pixel>> groups = {{{5, 6, 0, 0}, {7, 8, 0, 0}}, {}, {{1, 1, 0, 0}}};
    const std::string path = dir.file("arr.toc");
    sArrContoursTOC(path, {"/s/a.fits", "b.fits", "c.fits"}, {0.75, 1, 0.125}, groups);
    EXPECT_EQ(orvextest::ReadAll(path), Header() +
                                            Row("a.fits", "20", "20", "Pixel", "1", "FF0000", "Pix = 2 Exc = 0.75") +
                                            Row("a.fits", "5", "6", "Pixel", "1", "FF0000", "0") +
                                            Row("a.fits", "7", "8", "Pixel", "1", "FF0000", "1") +
                                            Row("b.fits", "20", "20", "Pixel", "1", "FF0000", "Pix = 0 Exc = 1.00") +
                                            Row("c.fits", "20", "20", "Pixel", "1", "FF0000", "Pix = 1 Exc = 0.12") +
                                            Row("c.fits", "1", "1", "Pixel", "1", "FF0000", "0"));
}

TEST(ObjectOverlays, PixelGroupsBeyondTheirNamesOrValues) {
    orvextest::TempDir dir;
    // Three groups meet two names and one value, so each group loses one thing more than the group
    // before it: nothing, the summary, then all rows. Pixel 9, 9 must not appear.
    const std::vector<std::vector<pixel>> groups = {{{5, 6, 0, 0}}, {{7, 8, 0, 0}}, {{9, 9, 0, 0}}};
    const std::string path = dir.file("arr.toc");
    // Group 1 has a name but no value: its pixels without the summary; group 2 no name.
    sArrContoursTOC(path, {"a.fits", "b.fits"}, {0.5}, groups);
    EXPECT_EQ(orvextest::ReadAll(path), Header() +
                                            Row("a.fits", "20", "20", "Pixel", "1", "FF0000", "Pix = 1 Exc = 0.50") +
                                            Row("a.fits", "5", "6", "Pixel", "1", "FF0000", "0") +
                                            Row("b.fits", "7", "8", "Pixel", "1", "FF0000", "0"));
}
