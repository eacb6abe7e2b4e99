// Identification pairs with their sky distances, blobs with catalogue counterparts,
// target and check stars, and the blobs of a series with their legend.
#include <gtest/gtest.h>

#include "OverlayRecords.h"
#include "OverlayFolder.h"
#include "measure/overlay/ResultOverlays.h"

using namespace PeerLuxWriter;
using overlaytest::BlobAt;
using overlaytest::Header;
using overlaytest::HeadOf;
using overlaytest::LoadOverlay;
using overlaytest::Pair;
using overlaytest::PhotoBlob;
using overlaytest::Row;

namespace {

class IdentificationOverlays : public overlaytest::OverlayFolder {};

// ra and de are in degrees: the tests below differ by 0.001 and expect 3.60, which is 0.001 times
// 3600 in arc seconds.
TRecTRI Tri(double x, double y, double ra, double de) {
    TRecTRI s;
    s.X = x;
    s.Y = y;
    s.RA = ra;
    s.DE = de;
    return s;
}

TRecLabelPervichka_File SkyBlob(double x, double y, double ra, double de) {
    TRecLabelPervichka_File b = BlobAt(x, y);
    b.RA = ra;
    b.DE = de;
    return b;
}

}  // namespace

// Each blob gives two rows with the same label. A blob whose id_stroke equals its own index (3 and
// 4) starts with a Circle, followed by a Triangle for bcPartStrokeStar and a Cross otherwise. The
// others, among them blob 0 with id_stroke 5, get a Square and a Crossbuck.
TEST_F(IdentificationOverlays, BlobsWithTheirIdentification) {
    std::vector<TRecLabelPervichka_File> blobs(5, BlobAt(7, 8));
    // The only blob with reference values, so the only label with R and mc parts: 30.001 against
    // 30 gives R3.6, and 14.254 is cut to two decimals.
    blobs[1] = SkyBlob(1, 2, 100, 30.001);
    blobs[1].ra_ref = 100;
    blobs[1].de_ref = 30;
    blobs[1].m_ref = 14.254;
    blobs[1].Radius = 5.9;
    blobs[3].id_stroke = 3;
    blobs[3].code = bcPartStrokeStar;
    blobs[4].id_stroke = 4;  // its own stroke, another outcome
    blobs[0].id_stroke = 5;
    const std::string path = Path("ident.toc");
    sBlobIdentCorrTOC(path, "f.fits", blobs);
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f.fits", "7", "8", "Square", "0", "00FF00", "0") +
                                            Row("f.fits", "7", "8", "Crossbuck", "0", "00FF00", "0") +
                                            Row("f.fits", "1", "2", "Square", "5", "FFFF00", "1,R3.6,mc14.25") +
                                            Row("f.fits", "1", "2", "Crossbuck", "5", "FFFF00", "1,R3.6,mc14.25") +
                                            Row("f.fits", "7", "8", "Square", "0", "0000FF", "2") +
                                            Row("f.fits", "7", "8", "Crossbuck", "0", "0000FF", "2") +
                                            Row("f.fits", "7", "8", "Circle", "0", "FF00FF", "3") +
                                            Row("f.fits", "7", "8", "Triangle", "0", "FF00FF", "3") +
                                            Row("f.fits", "7", "8", "Circle", "0", "00FFFF", "4") +
                                            Row("f.fits", "7", "8", "Cross", "0", "00FFFF", "4"));
}

TEST_F(IdentificationOverlays, DistancesOfCataloguePairsWithoutTheCosine) {
    const std::vector<TRecTRI> first = {Tri(1, 1, 10, 20), Tri(2, 2, 50.001, 60)};
    const std::vector<TRecTRI> second = {Tri(3, 3, 10, 20.001), Tri(4, 4, 50, 60)};
    const std::string path = Path("tri.toc");
    // The third pair names no second star, the fourth has one link only.
    std::vector<TRepresent> pairs = {Pair(0, 0), Pair(1, 1), Pair(0, 2), overlaytest::Ident({{0, 0, vkCl}})};
    BlobCatToTOC(path, "f.fits", pairs, first, second);
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f.fits", "3", "3", "Cross", "5", "FF0000", "0 3.60") +
                                            Row("f.fits", "4", "4", "Cross", "5", "FF0000", "1 3.60") +
                                            Row("f.fits", "1", "1", "Square", "7", "0000FF", "0") +
                                            Row("f.fits", "2", "2", "Square", "7", "0000FF", "1") +
                                            Row("f.fits", "3", "3", "Circle", "9", "FF0000", "0") +
                                            Row("f.fits", "4", "4", "Circle", "9", "FF0000", "1"));
}

// The long lists make the three numbers of a label distinct: pair 3 links blobs 12 and 7. A pair
// with an index out of range is skipped, but later pairs keep their own number, so the last mark
// reads 3 although it is the third row.
TEST_F(IdentificationOverlays, BlobPairsAndBlobStarPairs) {
    std::vector<TRecLabelPervichka_File> first(13, SkyBlob(1, 1, 0, 0));
    first[12] = SkyBlob(20, 30, 200, -10);
    first[12].Radius = 4.5;
    first[12].A = 812.36;
    std::vector<TRecLabelPervichka_File> second(8, SkyBlob(2, 2, 0, 0));
    // 1.25 / 3600 is 1.25 arc seconds in degrees, which the label must give back as 1.25.
    second[7] = SkyBlob(40, 50, 200, -10 + 1.25 / 3600);
    second[7].m = 13.46;
    std::vector<TRepresent> pairs(4, Pair(0, 0));
    pairs[3] = Pair(12, 7);
    pairs[1] = Pair(13, 0);  // no such first blob
    ICBlobCatToTOC(Path("blobs.toc"), "f.fits", pairs, first, second);
    const overlaytest::Rows rows = LoadOverlay(Path("blobs.toc"));
    ASSERT_EQ(rows.size(), 3u + 13 + 8);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"f.fits", "2", "2", "1", "Cross", "9", "FF0000", "0 (0;0) 0.00"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"f.fits", "40", "50", "1", "Cross", "9", "FF0000", "3 (12;7) 1.25"}));
    // Rows are in blocks: 3 pair marks, 13 blobs of the first list, 8 of the second, so blob 12 is
    // row 15 and the last blob row 23.
    EXPECT_EQ(rows[3 + 12], (std::vector<std::string>{"f.fits", "20", "30", "1", "Square", "4", "0000FF", "12 812.4"}));
    EXPECT_EQ(rows[3 + 13 + 7],
              (std::vector<std::string>{"f.fits", "40", "50", "1", "Circle", "7", "FF0000", "7 13.5"}));

    // No pairs: both lists all the same.
    ICBlobCatToTOC(Path("nopairs.toc"), "f.fits", {}, {first[12]}, {second[7]});
    EXPECT_EQ(orvextest::ReadAll(Path("nopairs.toc")),
              Header() + Row("f.fits", "20", "30", "Square", "4", "0000FF", "0 812.4") +
                  Row("f.fits", "40", "50", "Circle", "7", "FF0000", "0 13.5"));

    // A catalogue star in place of the second blob picks the other overload. RA differs by 0.001
    // at a declination of -10, so 3.60 again shows no cosine factor, which would give 3.55.
    TRecCat2 star;
    star.X = 60;
    star.Y = 70;
    star.RA = 200.001;
    star.DE = -10;
    star.m = 9.04;
    ICBlobCatToTOC(Path("stars.toc"), "f.fits", {Pair(0, 0)}, {first[12]}, std::vector<TRecCat2>{star});
    EXPECT_EQ(orvextest::ReadAll(Path("stars.toc")),
              Header() + Row("f.fits", "60", "70", "Cross", "9", "FF0000", "0 (0;0) 3.60") +
                  Row("f.fits", "20", "30", "Square", "4", "0000FF", "0 812.4") +
                  Row("f.fits", "60", "70", "Circle", "7", "FF0000", "0 9.0"));
}

// Only checks[0] and the first target are drawn: neither second.fits nor the lone star of
// checks[1] gives a row. All rows carry the target's file name, not those of the check stars,
// whose numbers start at 1. The target's number is empty, so its label begins with a blank.
TEST_F(IdentificationOverlays, TargetAndCheckStarsOfTheFirstList) {
    TRecLabelPervichka_File target = BlobAt(10, 20);
    target.mI = -9.87654;
    TRecLabelPervichka_File c1 = BlobAt(30, 40);
    c1.mI = 1.5;
    c1.mEnsemble = 12;
    TRecLabelPervichka_File c2 = BlobAt(50, 60);
    c2.mI = -8.123;
    c2.mEnsemble = 13.454;
    const std::vector<std::vector<TLocPhotoBlob>> checks = {{PhotoBlob("/s/other.fits", c1), PhotoBlob("x", c2)},
                                                            {PhotoBlob("x", c1)}};
    const std::string path = Path("check.toc");
    sCheckStarForTOC(path, checks, {PhotoBlob("/s/target.fits", target), PhotoBlob("/s/second.fits", c1)});
    EXPECT_EQ(orvextest::ReadAll(path),
              Header() + Row("target.fits", "10", "20", "Square", "7", "FF0000", " mI=-9.877") +
                  Row("target.fits", "30", "40", "Square", "7", "00FFFF", "1 mI=1.500 mCat=12.00") +
                  Row("target.fits", "50", "60", "Square", "7", "00FFFF", "2 mI=-8.123 mCat=13.45"));
    // With no check lists there is no first list to read, and the target row is still written.
    sCheckStarForTOC(Path("nochecks.toc"), std::vector<std::vector<TLocPhotoBlob>>{}, {PhotoBlob("t.fits", target)});
    EXPECT_EQ(orvextest::ReadAll(Path("nochecks.toc")),
              Header() + Row("t.fits", "10", "20", "Square", "7", "FF0000", " mI=-9.877"));
}

// The index restarts in each frame, but the colour runs on: the blob of the third frame has index
// 0 and the third colour. Labels hold index, code and SNRpeak with one decimal, so bcStar reads 7.
// BlobAt(1, 1) is drawn at 1.5 and 1.25 here, unlike in the identification overlay, which shows
// the plain arguments.
TEST_F(IdentificationOverlays, BlobsOfASeriesWithLegend) {
    std::vector<std::vector<TRecLabelPervichka_File>> blobs = {{BlobAt(1, 1), BlobAt(2, 2)}, {}, {BlobAt(3, 3)}};
    blobs[0][0].Radius = 4.5;
    blobs[0][0].SNRpeak = 12.34;
    blobs[0][1].code = bcStar;
    blobs[2][0].code = bcOk;
    // The third frame has no group lists: its blob belongs to no group.
    const std::vector<std::vector<std::vector<int32_t>>> groups = {{{}, {0}}, {}};
    // The legend follows all blobs, once per frame head at 10, 10, so the frame without blobs gets
    // its row too. Blob 1 of the first frame has a group entry and is a single Square; the two
    // blobs without one are Circle plus Cross.
    const std::string legend = "circle=allblob_single, circle=allblob_single, cross=asblob";
    const std::string path = Path("as.toc");
    pBlob_ASToToc(path, blobs, {HeadOf("/s/a.fits"), HeadOf("/s/b.fits"), HeadOf("/s/c.fits")}, groups);
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("a.fits", "1.5", "1.25", "Circle", "4", "00FF00", "0,0,12.3") +
                                            Row("a.fits", "1.5", "1.25", "Cross", "4", "00FF00", "0,0,12.3") +
                                            Row("a.fits", "2.5", "2.25", "Square", "0", "FFFF00", "1,7,0.0") +
                                            Row("c.fits", "3.5", "3.25", "Circle", "0", "0000FF", "0,0,0.0") +
                                            Row("c.fits", "3.5", "3.25", "Cross", "0", "0000FF", "0,0,0.0") +
                                            Row("a.fits", "10", "10", "Square", "3", "FF0000", legend) +
                                            Row("b.fits", "10", "10", "Square", "3", "FF0000", legend) +
                                            Row("c.fits", "10", "10", "Square", "3", "FF0000", legend));
}
