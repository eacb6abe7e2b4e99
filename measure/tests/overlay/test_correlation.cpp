// Correlation contours with distance and velocity, contour groups, stacked contours and
// contour pairs.
#include <gtest/gtest.h>

#include "OverlayRecords.h"
#include "OverlayFolder.h"
#include "measure/overlay/ResultOverlays.h"

using namespace PeerLuxWriter;
using overlaytest::ContourAt;
using overlaytest::Header;
using overlaytest::LoadOverlay;
using overlaytest::PeakAt;
using overlaytest::Pix;
using overlaytest::Row;

namespace {

// Adds nothing to the shared fixture; it names the suite for the correlation tests.
class CorrelationOverlays : public overlaytest::OverlayFolder {};

// Puts the peak pixel one column and two rows away from the centre Xw, Yw, so a test can tell
// which of the two an overlay used. A centre of (266, 56) gives a peak at (267, 58).
TObjKontur Centred(double xc, double yc, std::vector<int32_t> parts, int32_t mark) {
    TObjKontur k = ContourAt(static_cast<int>(xc) + 1, static_cast<int>(yc) + 2, 5.5, std::move(parts), mark);
    k.Xw = xc;
    k.Yw = yc;
    return k;
}

}  // namespace

TEST_F(CorrelationOverlays, GroupsWithDistanceAndVelocityAtTheCentre) {
    std::vector<std::vector<TObjKontur>> groups(3);
    // The figure is expected at the centre (266, 56), not at the peak (267, 58). Having parts and
    // mark 1, it is a Crossbuck with ",<>0" plus a Triangle.
    groups[0] = {Centred(266, 56, {1}, 1)};
    groups[0][0].Peak.Corr = 0.914;
    groups[0][0].Peak.SNNotNorm = 8.44;
    groups[0][0].Asegm = 5120;
    groups[0][0].Pixels = {Pix(266, 56)};
    // Both lie one column past 256 and on row 256, so the label shows V=-0.15 and D=0.00. The
    // second has mark 2, which adds no Triangle. Numbers restart in each group while the colours
    // run on: FFFF00, then 0000FF.
    groups[1] = {Centred(257, 256, {1}, 0), Centred(257, 256, {}, 2)};
    groups[2] = {Centred(0, 0, {}, 0)};  // no frame name for it
    const std::string path = Path("groups.toc");
    sContoursCorrTOC(path, 512, 256, 2, 1e9, 1, 1.5, {"/s/a.fits", "/s/b.fits"}, groups);
    const std::string zero = "D=0.00,V=-0.15,cor=0.00,SN!cor=0.0,ASeg=0.0";
    // Ten columns past 256 give ten times the one-column value, V=-1.50, and 200 rows from row 256
    // give D=600.00.
    const std::string label = "0,D=600.00,V=-1.50,cor=0.91,SN!cor=8.4,ASeg=5120.0";
    EXPECT_EQ(orvextest::ReadAll(path), Header() +
                                            Row("a.fits", "266", "56", "Crossbuck", "5", "00FF00", label + ",<>0") +
                                            Row("a.fits", "266", "56", "Triangle", "5", "00FF00", label) +
                                            Row("a.fits", "266", "56", "Pixel", "1", "00FF00", ".") +
                                            Row("b.fits", "257", "256", "Square", "5", "FFFF00", "0," + zero) +
                                            Row("b.fits", "257", "256", "Circle", "5", "0000FF", "1," + zero));
}

TEST_F(CorrelationOverlays, ListAtThePeakPixel) {
    // The figures now sit at the peak (267, 58), but D and V still come from the centre (266, 56).
    // Taken from the peak, V would be -1.65 rather than -1.50.
    std::vector<TObjKontur> ks = {Centred(266, 56, {}, 1), Centred(10, 10, {}, 0)};
    ks[0].Peak.Corr = 0.914;
    ks[0].Peak.SNNotNorm = 8.44;
    ks[0].Asegm = 5120;
    const std::string path = Path("list.toc");
    // The second contour has no frame name.
    sContoursCorrTOC(path, 512, 256, 2, 1e9, 1, 1.5, {"/s/a.fits"}, ks);
    // This label has no contour number and no comma between V and cor, unlike the one for groups.
    const std::string label = "D=600.00,V=-1.50cor=0.91 SN!cor=8.4 ASeg=5120.0";
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("a.fits", "267", "58", "Circle", "5", "00FF00", label) +
                                            Row("a.fits", "267", "58", "Triangle", "5", "00FF00", label));
}

TEST_F(CorrelationOverlays, GroupsTiedByPoints) {
    std::vector<TObjKontur> ks = {ContourAt(1, 2), ContourAt(3, 4)};
    ks[1].Peak.SN = 6.25;
    // Six groups in the end, counting the one added below, while points has four lists. Groups
    // past its end must be drawn without points.
    std::vector<std::vector<int32_t>> groups = {{1, 0}, {0}, {1}, {0}, {1}};
    // In each entry the last pair of coordinates places the Pixel, and the first pair goes into
    // the label after the SN: {7, 8, 30, 40, 5.55} is drawn at (30, 40) as "0_5.5_7_8".
    std::vector<std::vector<TXYSN3>> points = {{{7, 8, 30, 40, 5.55}, {9, 10, 50, 60, 1}}, {}, {{1, 2, 3, 4, 5}}, {}};
    groups.push_back({9});  // no such contour; no points for the group either
    const std::string path = Path("perepad.toc");
    sContoursGroupePerepadTOC(path, "f.fits", ks, groups, points);
    const overlaytest::Rows rows = LoadOverlay(path);
    // Group 0 gives four rows, groups 1, 3 and 4 one each, group 2 two, and the last group none.
    ASSERT_EQ(rows.size(), 9u);
    // Members and points alternate: contour 1, first point, contour 0, second point. The label is
    // group, contour index and peak SN, with the tie 6.25 going to "6.2".
    EXPECT_EQ(rows[0], (std::vector<std::string>{"f.fits", "3", "4", "1", "Triangle", "2", "00FF00", "0_1_6.2"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"f.fits", "30", "40", "1", "Pixel", "1", "00FF00", "0_5.5_7_8"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"f.fits", "1", "2", "1", "Triangle", "2", "00FF00", "0_0_0.0"}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"f.fits", "50", "60", "1", "Pixel", "1", "00FF00", "0_1.0_9_10"}));
    // The shapes repeat every four groups, so group 4 is a Triangle again like group 0.
    const char* kinds[] = {"Cross", "Crossbuck", "Circle", "Triangle"};
    // Row 6 is skipped because it holds the point of group 2.
    const size_t firstRow[] = {4, 5, 7, 8};
    for (size_t g = 1; g < 5; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(rows[firstRow[g - 1]][4], kinds[g - 1]);
        // Colour numbers start at 1, so group g has colour g + 1; group 2 has number 3, which is
        // 0000FF.
        EXPECT_EQ(rows[firstRow[g - 1]][6], TIntColorToStr(static_cast<int>(g) + 1));
    }
    EXPECT_EQ(rows[6], (std::vector<std::string>{"f.fits", "3", "4", "1", "Pixel", "1", "0000FF", "2_5.0_1_2"}));
}

TEST_F(CorrelationOverlays, StackedFramesShiftOnlyTheSquare) {
    std::vector<std::vector<TObjKontur>> frames(2);
    frames[0] = {ContourAt(10, 20)};
    frames[0][0].Peak.SN = 8.44;
    frames[0][0].Exc = 0.46;
    frames[0][0].Text = "/s/own0.fits";
    frames[0][0].Pixels = {Pix(10, 20), Pix(11, 21)};
    frames[1] = {ContourAt(30, 40)};
    frames[1][0].Text = "/s/own1.fits";
    std::vector<std::vector<TRepresent>> idents(1, std::vector<TRepresent>(2));
    const std::string path = Path("stack.toc");
    // The second frame has no shift: its square is left out.
    sArrContoursStackingTOC2(path, frames, {3.5}, {-2}, idents);
    EXPECT_EQ(orvextest::ReadAll(path),
              Header() + Row("own0.fits", "10", "20", "Circle", "7", "00FF00", "0 SN3=8.4 e=0.5") +
                  Row("own0.fits", "13.5", "18", "Square", "7", "00FF00", "0 SN3=8.4 e=0.5_2") +
                  Row("own0.fits", "10", "20", "Pixel", "1", "00FF00", ".") +
                  Row("own0.fits", "11", "21", "Pixel", "1", "00FF00", ".") +
                  Row("own1.fits", "30", "40", "Circle", "7", "FFFF00", "1 SN3=0.0 e=0.0"));
}

TEST_F(CorrelationOverlays, PairsMarkTheStrongerPeakFirst) {
    std::vector<TObjKontur> first = {ContourAt(1, 1), ContourAt(2, 2), ContourAt(3, 3), ContourAt(4, 4)};
    // Its partner, contour 1 of the second list, has 9 against 5, so the partner's cross at (10,
    // 10) comes first and the square is placed there too.
    first[0].Peak = PeakAt(1, 1, 5);
    first[0].Numbers = {1};
    first[1].Peak = PeakAt(2, 2, 5);
    first[1].Numbers = {0};  // partner of equal ratio: the contour stays first
    first[2].Numbers = {};   // no partners: no second cross
    first[3].Numbers = {7};  // names no contour of the second list
    std::vector<TObjKontur> second = {ContourAt(0, 0), ContourAt(0, 0)};
    // Replacing Peak moves the contour for this overlay: the crosses appear at (20, 20) and (10,
    // 10), not at the (0, 0) given to ContourAt.
    second[0].Peak = PeakAt(20, 20, 5);
    second[1].Peak = PeakAt(10, 10, 9);
    const std::string path = Path("pairs.toc");
    // The values run parallel to the first list and end up in the square's label. The fourth
    // contour has no value and gets a single cross without a square. 1.25 is an exact tie and
    // prints as "1.2".
    ComaPairToTOC_all(path, "f.fits", first, second, {1.25, 2, -3});
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f.fits", "10", "10", "Cross", "3", "0000FF", "0") +
                                            Row("f.fits", "1", "1", "Cross", "3", "0000FF", "0") +
                                            Row("f.fits", "10", "10", "Square", "6", "FF0000", "0,1.2") +
                                            Row("f.fits", "2", "2", "Cross", "3", "0000FF", "1") +
                                            Row("f.fits", "20", "20", "Cross", "3", "0000FF", "1") +
                                            Row("f.fits", "2", "2", "Square", "6", "FF0000", "1,2.0") +
                                            Row("f.fits", "3", "3", "Cross", "3", "0000FF", "2") +
                                            Row("f.fits", "3", "3", "Square", "6", "FF0000", "2,-3.0") +
                                            Row("f.fits", "4", "4", "Cross", "3", "0000FF", "3"));
}
