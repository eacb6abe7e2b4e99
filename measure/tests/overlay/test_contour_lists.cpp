// Contour overlays: the contours of several frames, centre marks and stacking.
#include <gtest/gtest.h>

#include "OverlayRecords.h"
#include "OverlayFolder.h"
#include "measure/overlay/ResultOverlays.h"

using namespace PeerLuxWriter;
using overlaytest::ContourAt;
using overlaytest::Header;
using overlaytest::LoadOverlay;
using overlaytest::Pix;
using overlaytest::Row;

namespace {

// Adds nothing to the shared fixture; it just gives the contour list tests their own suite.
class ContourListOverlays : public overlaytest::OverlayFolder {};

}  // namespace

TEST_F(ContourListOverlays, ColourCycleRunsOnAcrossFrames) {
    std::vector<std::vector<TObjKontur>> lists(4);
    // The second contour has parts and mark 1, so it gives two rows, Crossbuck and Triangle, yet
    // takes one colour.
    lists[0] = {ContourAt(1, 2, 4.9, {}, 0), ContourAt(3, 4, 2, {1}, 1)};
    // 7.125 is exact in binary and lies midway between two results; the tie goes to the even
    // digit, hence "7.12" and not "7.13".
    lists[0][0].Peak.SN = 7.125;
    lists[0][0].Peak.SNNotNorm = 12.44;
    lists[0][0].Asegm = 5120;
    lists[0][0].Pixels = {Pix(1, 2)};
    // Third colour, since frame a used two and the empty frame b none. The number in the label
    // restarts with each frame, so this contour is again "0".
    lists[2] = {ContourAt(5, 6, 3, {0}, 0)};
    lists[3] = {ContourAt(7, 8)};  // no frame name for it
    const std::string path = Path("frames.toc");
    // Names and lists are matched by index. There are three names for four lists, so the contour
    // at (7, 8) leaves no row.
    sContoursTOC(path, std::vector<std::string>{"/s/a.fits", "/s/b.fits", "/s/c.fits"}, lists);
    const std::string z = " SN=0.00 SN!cor=0.0 ASeg=0.0";
    EXPECT_EQ(orvextest::ReadAll(path),
              Header() + Row("a.fits", "1", "2", "Circle", "4", "00FF00", "0 SN=7.12 SN!cor=12.4 ASeg=5120.0") +
                  Row("a.fits", "1", "2", "Pixel", "1", "00FF00", ".") +
                  Row("a.fits", "3", "4", "Crossbuck", "2", "FFFF00", "1" + z + ",<>0") +
                  Row("a.fits", "3", "4", "Triangle", "2", "FFFF00", "1" + z) +
                  // the empty list of frame b takes no colour
                  Row("c.fits", "5", "6", "Square", "3", "0000FF", "0" + z));
}

TEST_F(ContourListOverlays, ThreeCentresOfEveryContour) {
    std::vector<TObjKontur> ks = {ContourAt(10, 20), ContourAt(5, 5)};
    // Three different positions, so that a mix-up of centres shows: the Circle is at the peak
    // pixel (P), the Square at Xc, Yc (M) and the Cross at Xw, Yw (W). Fractions are kept, as in
    // 10.25.
    ks[0].Xc = 10.25;
    ks[0].Yc = 19.5;
    ks[0].Xw = 9.75;
    ks[0].Yw = 20.5;
    ks[0].Asegm = 2810.5;
    // The pixels follow the three centre marks. "A2" in the label is not their count: the second
    // contour has no pixels and shows the same text.
    ks[0].Pixels = {Pix(10, 20), Pix(11, 20)};
    // All three centres coincide here, and three rows are still expected; equal positions are not
    // merged.
    ks[1].Xc = ks[1].Xw = 5;
    ks[1].Yc = ks[1].Yw = 5;
    const std::string path = Path("centres.toc");
    sContoursTOC_2(path, "f.fits", ks);
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f.fits", "10", "20", "Circle", "3", "00FF00", "P0 A2 2810.5") +
                                            Row("f.fits", "10.25", "19.5", "Square", "3", "00FF00", "M0 A2 2810.5") +
                                            Row("f.fits", "9.75", "20.5", "Cross", "3", "00FF00", "W0 A2 2810.5") +
                                            Row("f.fits", "10", "20", "Pixel", "1", "00FF00", ".") +
                                            Row("f.fits", "11", "20", "Pixel", "1", "00FF00", ".") +
                                            Row("f.fits", "5", "5", "Circle", "3", "FFFF00", "P1 A2 0.0") +
                                            Row("f.fits", "5", "5", "Square", "3", "FFFF00", "M1 A2 0.0") +
                                            Row("f.fits", "5", "5", "Cross", "3", "FFFF00", "W1 A2 0.0"));
    // Same contours with one mark each: a Square at the peak pixel, no letter before the number,
    // and the pixel rows kept.
    sContoursTOCcar(Path("car.toc"), "f.fits", ks);
    EXPECT_EQ(orvextest::ReadAll(Path("car.toc")),
              Header() + Row("f.fits", "10", "20", "Square", "3", "00FF00", "0 A2 2810.5") +
                  Row("f.fits", "10", "20", "Pixel", "1", "00FF00", ".") +
                  Row("f.fits", "11", "20", "Pixel", "1", "00FF00", ".") +
                  Row("f.fits", "5", "5", "Square", "3", "FFFF00", "1 A2 0.0"));
}

TEST_F(ContourListOverlays, StackingLabelsAndFrames) {
    std::vector<TObjKontur> ks = {ContourAt(10, 20, 6.7), ContourAt(30, 40, 2)};
    // Values are chosen to show the rounding: Corr 0.914 gives 0.91, SN 8.44 gives 8.4 and SN2
    // 3.16 gives 3.2. Peak.SN is what the label calls SN3.
    ks[0].Peak.Corr = 0.914;
    ks[0].Peak.SN = 8.44;
    ks[0].SN2 = 3.16;
    // The shift appears in the label alone, as "dxy=-2_3"; the circle stays at (10, 20).
    ks[0].dx = -2;
    ks[0].dy = 3;
    ks[0].PV1 = 0.5;
    ks[0].PV2 = 1.04;
    ks[0].Asegm = 5120;
    ks[0].Exc = 0.46;
    // Another exact tie: 12.25 prints as "12.2" in the second overlay's L field.
    ks[0].Length = 12.25;
    ks[0].Pixels = {Pix(10, 20)};
    ks[0].Text = "/s/own0.fits";
    ks[1].Text = "c:\\s\\own1.fits";
    // The empty name makes each contour fall back to its own Text, cut to the file name for either
    // kind of separator.
    sContoursStackingTOC(Path("stack.toc"), ks, "");
    EXPECT_EQ(orvextest::ReadAll(Path("stack.toc")),
              Header() +
                  Row("own0.fits", "10", "20", "Circle", "6", "00FF00",
                      "0 cor=0.91 SN3=8.4 SN2=3.2 dxy=-2_3 PV=0.5_1.0 ASeg=5120.0") +
                  Row("own0.fits", "10", "20", "Pixel", "1", "00FF00", ".") +
                  Row("own1.fits", "30", "40", "Circle", "2", "FFFF00",
                      "1 cor=0.00 SN3=0.0 SN2=0.0 dxy=0_0 PV=0.0_0.0 ASeg=0.0"));
    // The shorter label has e from Exc (0.46 gives 0.5), NP as the number of pixels and L from
    // Length. The given frame wins over Text and loses its folder.
    sContoursStackingTOC2(Path("stack2.toc"), ks, "/given/g.fits");
    EXPECT_EQ(orvextest::ReadAll(Path("stack2.toc")),
              Header() + Row("g.fits", "10", "20", "Circle", "6", "00FF00", "0,SN3=8.4,e=0.5,NP=1,L=12.2") +
                  Row("g.fits", "10", "20", "Pixel", "1", "00FF00", ".") +
                  Row("g.fits", "30", "40", "Circle", "2", "FFFF00", "1,SN3=0.0,e=0.0,NP=0,L=0.0"));
    // Row 1 is the first contour's pixel, so the second contour is at row 2.
    sContoursStackingTOC2(Path("stack2own.toc"), ks, "");
    const overlaytest::Rows rows = LoadOverlay(Path("stack2own.toc"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "own0.fits");
    EXPECT_EQ(rows[2][0], "own1.fits");
}
