// Overlays of fit results, among them "segment.toc" of every hand measurement.
#include <gtest/gtest.h>

#include "OverlayCheck.h"
#include "TempDir.h"
#include "measure/overlay/PeerLuxWriter.h"

using namespace PeerLuxWriter;
using overlaytest::Header;
using overlaytest::LoadOverlay;
using overlaytest::Row;

namespace {

// Sets five fields and leaves the rest of VihodExt at their defaults. The expected rows depend on
// that, such as the I0 or C0 in a label when a test sets no Iterations or Code. rms and rmsA are
// neighbouring doubles, so swapped arguments would still compile and show up only in the label
// text.
VihodExt Result(double x, double y, double a, double rms, double rmsA) {
    VihodExt v;
    v.X = x;
    v.Y = y;
    v.A = a;
    v.rms = rms;
    v.rms_A = rmsA;
    return v;
}

}  // namespace

TEST(FitResultOverlays, SegmentOverlayOfAHandMeasurement) {
    orvextest::TempDir dir;
    std::vector<VihodExt> rs;
    rs.push_back(Result(1023.456, 88.25, 1234.56, 12.34, 0.0099951));
    rs[0].Iterations = 7;
    rs[0].Peak.X = 1023;
    rs[0].Peak.Y = 88;
    rs[0].Pixels = {{1022, 88, 10, 0}, {1023, 89, 11, 0}};
    // Small values tell the two number forms apart: Y of 0.00001 turns into 1e-05 in its column,
    // but rms_A of 0.0000004 rounds to 0.000000 in the label. Without Pixels this result adds just
    // its two marks.
    rs.push_back(Result(-1.5, 0.00001, 20, 0.5, 0.0000004));
    rs[1].Peak.X = -2;
    rs[1].Peak.Y = 0;
    const std::string path = dir.file("segment.toc");
    sRes_SavBlobSegment(path, "/data/series/vastrel/f001.fits", rs);
    EXPECT_EQ(orvextest::ReadAll(path),
              Header() +
                  Row("f001.fits", "1023.46", "88.25", "Cross", "5", "00FF00", "0 A1234.6 rms12.3 rms_A0.009995 I7") +
                  Row("f001.fits", "1023", "88", "Crossbuck", "5", "00FF00", "Peak") +
                  Row("f001.fits", "1022", "88", "Pixel", "1", "00FF00", "_") +
                  Row("f001.fits", "1023", "89", "Pixel", "1", "00FF00", "_") +
                  Row("f001.fits", "-1.5", "1e-05", "Cross", "5", "FFFF00", "1 A20.0 rms0.5 rms_A0.000000 I0") +
                  Row("f001.fits", "-2", "0", "Crossbuck", "5", "FFFF00", "Peak"));
}

// Default results carry no pixels, so 8 of them make 16 rows. The colour moves on per result, not
// per row, and the cycle has seven entries, so the last result is back at the 00FF00 of the first.
TEST(FitResultOverlays, EightResultsRunThroughTheColourCycle) {
    orvextest::TempDir dir;
    std::vector<VihodExt> rs(8);
    const std::string path = dir.file("segment.toc");
    sRes_SavBlobSegment(path, "f.fits", rs);
    overlaytest::Rows rows = LoadOverlay(path);
    // Has to be fatal: the loop below indexes up to rows[15], which would run past the end of a
    // shorter list.
    ASSERT_EQ(rows.size(), 16u);
    const char* colours[] = {"00FF00", "FFFF00", "0000FF", "FF00FF", "00FFFF", "800000", "FF0000", "00FF00"};
    // Row 2i is the Cross of result i and row 2i + 1 its Peak mark; field 6 is the KezColor
    // column.
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(rows[2 * i][6], colours[i]);
        EXPECT_EQ(rows[2 * i + 1][6], colours[i]);
    }
}

// With object lists the order per result is Cross, object pixels, a Crossbuck "Weight" at Xw and
// Yw, and a Square "Peak". The peak is thus a Square here, while the form without objects draws it
// as a Crossbuck.
TEST(FitResultOverlays, SegmentOverlayWithObjects) {
    orvextest::TempDir dir;
    std::vector<VihodExt> rs = {Result(10.5, 20.5, 100, 1, 0.01), Result(30, 40, 200, 2, 0.01),
                                Result(50, 60, 300, 3, 0.01)};
    for (VihodExt& v : rs) {
        // Offsets of a quarter are exact in binary, so 10.5 and 20.5 print as 10.75 and 20.25. The
        // Peak casts below cut toward zero, which puts the peak of the first result at 10 and 20.
        v.Xw = v.X + 0.25;
        v.Yw = v.Y - 0.25;
        v.Peak.X = static_cast<int32_t>(v.X);
        v.Peak.Y = static_cast<int32_t>(v.Y);
        v.Pixels = {{0, 0, 1, 0}};  // the result's own pixels are not drawn in this form
    }
    // Matched to the results by index. Two lists for three results make the writer cope with a
    // list that is shorter than rs.
    std::vector<std::vector<TFittObject>> objects(2);
    objects[0].resize(2);
    objects[0][0].Pixels = {{9, 20, 1, 0}, {10, 20, 1, 0}};
    // Only the first object of a result's list is drawn: no row at 99, 99 is expected.
    objects[0][1].Pixels = {{99, 99, 1, 0}};
    // objects[1] is empty and result 2 has no list at all: both are drawn without pixels.
    const std::string path = dir.file("segment.toc");
    sRes_SavBlobSegment(path, "f.fits", rs, objects);
    const std::string l0 = "0 A100.0 rms1.0 rms_A0.010000 I0";
    EXPECT_EQ(orvextest::ReadAll(path),
              Header() + Row("f.fits", "10.5", "20.5", "Cross", "5", "00FF00", l0) +
                  Row("f.fits", "9", "20", "Pixel", "1", "00FF00", "_") +
                  Row("f.fits", "10", "20", "Pixel", "1", "00FF00", "_") +
                  Row("f.fits", "10.75", "20.25", "Crossbuck", "5", "00FF00", "Weight") +
                  Row("f.fits", "10", "20", "Square", "5", "00FF00", "Peak") +
                  Row("f.fits", "30", "40", "Cross", "5", "FFFF00", "1 A200.0 rms2.0 rms_A0.010000 I0") +
                  Row("f.fits", "30.25", "39.75", "Crossbuck", "5", "FFFF00", "Weight") +
                  Row("f.fits", "30", "40", "Square", "5", "FFFF00", "Peak") +
                  Row("f.fits", "50", "60", "Cross", "5", "0000FF", "2 A300.0 rms3.0 rms_A0.010000 I0") +
                  Row("f.fits", "50.25", "59.75", "Crossbuck", "5", "0000FF", "Weight") +
                  Row("f.fits", "50", "60", "Square", "5", "0000FF", "Peak"));
}

// Positions and Radius are cut toward zero here, not rounded: -7.9 gives -7 and 6.9 gives 6. Code
// 3 turns the Square into a Crossbuck and adds ",<>0" to the label. The E value is rms_A with one
// decimal, so 0.0000004 reads E0.0.
TEST(FitResultOverlays, FileRecordsByCodeAndMark) {
    orvextest::TempDir dir;
    std::vector<VihodFullBranch_file> rs(3);
    rs[0].X = 1023.456;
    rs[0].Y = 88.25;
    rs[0].A = 812.44;
    rs[0].rms_A = 0.0000004;
    rs[0].Radius = 6.9;
    rs[0].Code = 3;
    rs[1].X = -7.9;
    rs[1].Y = 3;
    rs[1].A = 10;
    rs[1].rms_A = 0.14;
    rs[1].Radius = 2;
    rs[1].PeakType = 1;
    rs[2].PeakType = 2;  // only mark 1 gets the triangle
    const std::string path = dir.file("ALLBlobFitt.toc");
    sRes_SavBlob2(path, "/s/f.fits", rs);
    EXPECT_EQ(orvextest::ReadAll(path),
              Header() + Row("f.fits", "1023", "88", "Crossbuck", "6", "00FF00", "0 A812.4 E0.0 C3,<>0") +
                  Row("f.fits", "-7", "3", "Square", "2", "FFFF00", "1 A10.0 E0.1 C0") +
                  Row("f.fits", "-7", "3", "Triangle", "1", "FFFF00", "1") +
                  Row("f.fits", "0", "0", "Square", "0", "0000FF", "2 A0.0 E0.0 C0"));
}

// In this overload the figure follows Numbers and State: no Numbers gives a Circle, one number a
// Square, and two numbers with State 3 a Crossbuck with ",<>0". A peak of type ptPeak1 adds a
// Triangle of size 1 labelled with the index alone.
TEST(FitResultOverlays, FitResultsByCarriedOverMarks) {
    orvextest::TempDir dir;
    // E shows rms in this overload: rms_A is 0 here, yet E1.2 is expected. 1.25 is an exact tie in
    // binary and goes to the even digit, hence 1.2 and not 1.3.
    std::vector<VihodExt> rs(4, Result(512.7, 100.2, 50, 1.25, 0));
    for (VihodExt& v : rs) v.Radius = 4.5;
    rs[0].State = 5;  // no parts: a circle whatever the code
    rs[1].Numbers = {3};
    rs[2].Numbers = {1, 2};
    rs[2].State = 3;
    rs[3].Peak.Type = ptPeak1;
    rs[3].Code = bcStar;
    const std::string path = dir.file("BlobFitt_pre.toc");
    sRes_SavBlob2(path, "f.fits", rs);
    EXPECT_EQ(orvextest::ReadAll(path),
              Header() + Row("f.fits", "512", "100", "Circle", "4", "00FF00", "0 A50.0 E1.2 C0") +
                  Row("f.fits", "512", "100", "Square", "4", "FFFF00", "1 A50.0 E1.2 C0") +
                  Row("f.fits", "512", "100", "Crossbuck", "4", "0000FF", "2 A50.0 E1.2 C0,<>0") +
                  Row("f.fits", "512", "100", "Circle", "4", "FF00FF", "3 A50.0 E1.2 C7") +
                  Row("f.fits", "512", "100", "Triangle", "1", "FF00FF", "3"));
}

// The label has no E part in this form. prTriangle as Model gives a Triangle even though Numbers
// is filled; otherwise Numbers with State 3 gives a Crossbuck and empty Numbers a Circle.
TEST(FitResultOverlays, SatelliteResults) {
    orvextest::TempDir dir;
    // The double nearest to 7.05 lies just below it, so one decimal gives A7.0, not A7.1.
    std::vector<VihodExt> rs(3, Result(1023.456, 88.25, 7.05, 1, 0));
    for (VihodExt& v : rs) {
        v.Radius = 3.5;
        v.Peak.Type = ptPeak1;  // never an extra triangle here
    }
    rs[0].Model = prTriangle;
    rs[0].Numbers = {1};
    rs[1].Numbers = {1};
    rs[1].State = 3;
    rs[1].Code = bcPartStroke;
    const std::string path = dir.file("sat.toc");
    sRes_SavBlobSat(path, "f.fits", rs);
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f.fits", "1023", "88", "Triangle", "3", "00FF00", "0 A7.0 C0") +
                                            Row("f.fits", "1023", "88", "Crossbuck", "3", "FFFF00", "1 A7.0 C5,<>0") +
                                            Row("f.fits", "1023", "88", "Circle", "3", "0000FF", "2 A7.0 C0"));
}

// The first list is drawn as Cross, the second as Crossbuck, and the digit before A tells the
// list. Index and colour both start again, so the only result of the second list is 0 in 00FF00.
// The ties 0.25 and 0.75 go to the even digit: E0.2 and E0.8. The 99.0 appears in no row.
TEST(FitResultOverlays, TwoListsRestartIndexAndColour) {
    orvextest::TempDir dir;
    std::vector<VihodExt> first(3, Result(1.5, 2.5, 10, 0.25, 0));
    std::vector<VihodExt> second(1, Result(3, 4, 20, 0.75, 0));
    const std::string path = dir.file("two.toc");
    sRes_SavBlob3(path, "f.fits", 99.0, first, second);
    EXPECT_EQ(orvextest::ReadAll(path), Header() +
                                            Row("f.fits", "1.5", "2.5", "Cross", "5", "00FF00", "0 1A10.0 E0.2") +
                                            Row("f.fits", "1.5", "2.5", "Cross", "5", "FFFF00", "1 1A10.0 E0.2") +
                                            Row("f.fits", "1.5", "2.5", "Cross", "5", "0000FF", "2 1A10.0 E0.2") +
                                            Row("f.fits", "3", "4", "Crossbuck", "5", "00FF00", "0 2A20.0 E0.8"));
}

// No colour cycle here: the index in the label is what tells the results apart. The RMS text comes
// from rms_A (0.0123), not from rms, which is 1.
TEST(FitResultOverlays, RmsOverlayIsAlwaysRed) {
    orvextest::TempDir dir;
    std::vector<VihodExt> rs(3, Result(10.25, 20.75, 1, 1, 0.0123));
    const std::string path = dir.file("RMSFit_PreFit_Used.toc");
    sSTDTOC(path, "f.fits", rs);
    EXPECT_EQ(orvextest::ReadAll(path), Header() +
                                            Row("f.fits", "10.25", "20.75", "Square", "7", "FF0000", "0_RMS=0.0123") +
                                            Row("f.fits", "10.25", "20.75", "Square", "7", "FF0000", "1_RMS=0.0123") +
                                            Row("f.fits", "10.25", "20.75", "Square", "7", "FF0000", "2_RMS=0.0123"));
}

// One path is used throughout. The first call leaves three rows, so the header alone after the
// next call shows that an empty list replaces the old content instead of leaving it or adding to
// it.
TEST(FitResultOverlays, EmptyListsAndRewrites) {
    orvextest::TempDir dir;
    const std::string path = dir.file("r.toc");
    sRes_SavBlob2(path, "f.fits", std::vector<VihodExt>(3));
    EXPECT_EQ(LoadOverlay(path).size(), 3u);
    sRes_SavBlobSegment(path, "f.fits", {});
    EXPECT_EQ(orvextest::ReadAll(path), Header());
    sRes_SavBlobSegment(path, "f.fits", {}, {});
    EXPECT_EQ(orvextest::ReadAll(path), Header());
    // The element type is spelled out because sRes_SavBlob2 also takes a list of VihodExt, and a
    // bare {} would fit both overloads.
    sRes_SavBlob2(path, "f.fits", std::vector<VihodFullBranch_file>{});
    EXPECT_EQ(orvextest::ReadAll(path), Header());
    sRes_SavBlobSat(path, "f.fits", {});
    EXPECT_EQ(orvextest::ReadAll(path), Header());
    sRes_SavBlob3(path, "f.fits", 0, {}, {});
    EXPECT_EQ(orvextest::ReadAll(path), Header());
    sSTDTOC(path, "f.fits", {});
    EXPECT_EQ(orvextest::ReadAll(path), Header());
}
