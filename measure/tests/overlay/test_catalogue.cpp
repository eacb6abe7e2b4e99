// Catalogue-star and reference-star identification overlays.
#include <gtest/gtest.h>

#include "OverlayRecords.h"
#include "OverlayFolder.h"
#include "measure/overlay/ResultOverlays.h"

using namespace PeerLuxWriter;
using overlaytest::BlobAt;
using overlaytest::FrameOf;
using overlaytest::Header;
using overlaytest::HeadOf;
using overlaytest::Ident;
using overlaytest::LoadOverlay;
using overlaytest::Row;

namespace {

// Adds nothing to the shared fixture; the derived name gives these tests a gtest suite of their
// own.
class CatalogueOverlays : public overlaytest::OverlayFolder {};

// Assigns the fields by name, so one helper serves TRecCatLight, TRecTRI and TRecCat2 alike. RA
// and DE are in degrees: an RA of 15 is expected back as 01:00:00.0, a DE of 1 as +01:00:00.0.
template <class Star>
Star StarAt(double x, double y, double ra, double de, double m) {
    Star s;
    s.X = x;
    s.Y = y;
    s.RA = ra;
    s.DE = de;
    s.m = m;
    return s;
}

// 05:34:31.9 +22:00:52.2
constexpr double kRa = (5 + 34 / 60.0 + 31.9 / 3600) * 15;
// The arc minutes are zero, so seconds are added straight to the degrees. The expected
// "+22:00:52.2" therefore also checks that the empty minutes field is padded to two digits.
constexpr double kDe = 22 + 52.2 / 3600;

}  // namespace

TEST_F(CatalogueOverlays, IdentificationOnEveryFrameAndItsLinkedBlobs) {
    // The outer index is the frame and the inner one the blob. Frames 0 and 2 stay empty, so a
    // link to either can't find a blob.
    std::vector<std::vector<TRecLabelPervichka_File>> blobs(4);
    blobs[1] = {BlobAt(10, 20)};
    blobs[1][0].SNRpeak = 12.64;
    blobs[3] = {BlobAt(1, 1), BlobAt(2, 2), BlobAt(30, 40)};
    blobs[3][2].code = bcStar;
    blobs[3][2].SNRpeak = 9.7;
    const std::vector<TFitHead> heads = {HeadOf("/s/f0.fits"), HeadOf("/s/f1.fits"), HeadOf("/s/f2.fits"),
                                         HeadOf("/s/f3.fits")};
    // Each link is {frame, blob, kind}. Identification 0 uses up 00FF00 without drawing, which is
    // why the next two appear in FFFF00 and 0000FF. In the last one, {9, 0} fails on the frame
    // index and {3, 7} on the blob index, as frame 3 holds three blobs.
    const std::vector<TRepresent> idents = {
        Ident({}),                                          // no links: takes a colour, draws nothing
        Ident({{1, 0, vkCl}, {3, 2, vkDm}}),                // 4 squares and 2 circles
        Ident({{9, 0, vkCl}, {3, 7, vkCl}, {3, 1, vkCl}}),  // only the third link names a blob
    };
    const std::string path = Path("indvk.toc");
    // The expected order is all squares first, one per frame even where the frame has no blobs,
    // then the circles. A circle's label is blob index, code and SNRpeak to one decimal, so 12.64
    // becomes "0,0,12.6".
    IndVK_To_TOC(path, idents, blobs, heads);
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f0.fits", "10", "20", "Square", "3", "FFFF00", "1,2") +
                                            Row("f1.fits", "10", "20", "Square", "3", "FFFF00", "1,2") +
                                            Row("f2.fits", "10", "20", "Square", "3", "FFFF00", "1,2") +
                                            Row("f3.fits", "10", "20", "Square", "3", "FFFF00", "1,2") +
                                            Row("f1.fits", "10.5", "20.25", "Circle", "3", "FFFF00", "0,0,12.6") +
                                            Row("f3.fits", "30.5", "40.25", "Circle", "3", "FFFF00", "2,7,9.7") +
                                            Row("f3.fits", "2.5", "2.25", "Circle", "3", "0000FF", "1,0,0.0"));

    std::vector<TRepresent> four(4);
    // Index 3 takes the fourth colour, FF00FF, although the three identifications before it are
    // empty. The link {2, 5} is dropped because frame 2 has no blobs.
    four[3] = Ident({{1, 0, vkCl}, {2, 5, vkCl}, {3, 2, vkCl}});
    // Here each frame carries its own path and blobs instead of two parallel lists. No squares are
    // expected, and the label starts with the identification index, as in "i3,bl0,0,12.6".
    IndVK2_To_TOC(Path("indvk2.toc"), four,
                  {FrameOf("/s/f0.fits", blobs[0]), FrameOf("/s/f1.fits", blobs[1]), FrameOf("/s/f2.fits", blobs[2]),
                   FrameOf("/s/f3.fits", blobs[3])});
    EXPECT_EQ(orvextest::ReadAll(Path("indvk2.toc")),
              Header() + Row("f1.fits", "10.5", "20.25", "Circle", "3", "FF00FF", "i3,bl0,0,12.6") +
                  Row("f3.fits", "30.5", "40.25", "Circle", "3", "FF00FF", "i3,bl2,7,9.7"));
}

TEST_F(CatalogueOverlays, StarsWithSkyPositionAndMagnitude) {
    // A declination of -0.5 has zero whole degrees, so the minus sign would be lost if it were
    // taken from the degrees field; "-00:30:00.0" guards against that.
    std::vector<TRecCatLight> stars(8, StarAt<TRecCatLight>(1, 2, 0, -0.5, 16));
    stars[7] = StarAt<TRecCatLight>(512.5, 100, kRa, kDe, 14.3);
    // Called without a size, this gives circles of size 3; the calls below pass 7 explicitly.
    CatToTOC(Path("light.toc"), "/s/f.fits", stars);
    const overlaytest::Rows rows = LoadOverlay(Path("light.toc"));
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"f.fits", "1", "2", "1", "Circle", "3", "FF0000",
                                                 "0 00:00:00.0 -00:30:00.0 16.0"}));
    EXPECT_EQ(rows[7], (std::vector<std::string>{"f.fits", "512.5", "100", "1", "Circle", "3", "FF0000",
                                                 "7 05:34:31.9 +22:00:52.2 14.3"}));

    // The magnitude 9.96 rounds up to "10.0", gaining a digit, and the negated declination checks
    // the sign with non-zero degrees.
    const std::vector<TRecTRI> tri = {StarAt<TRecTRI>(3, 4, kRa, -kDe, 9.96)};
    CatToTOC(Path("tri.toc"), "f.fits", tri, 7);
    EXPECT_EQ(orvextest::ReadAll(Path("tri.toc")),
              Header() + Row("f.fits", "3", "4", "Circle", "7", "FF0000", "0 05:34:31.9 -22:00:52.2 10.0"));
    const std::vector<TRecCat2> cat2 = {StarAt<TRecCat2>(5, 6, 15, 1, 11), StarAt<TRecCat2>(7, 8, 30, 2, 12)};
    CatToTOC(Path("cat2.toc"), "f.fits", cat2, 7);
    EXPECT_EQ(orvextest::ReadAll(Path("cat2.toc")),
              Header() + Row("f.fits", "5", "6", "Circle", "7", "FF0000", "0 01:00:00.0 +01:00:00.0 11.0") +
                  Row("f.fits", "7", "8", "Circle", "7", "FF0000", "1 02:00:00.0 +02:00:00.0 12.0"));
    // Same stars as above, but drawn as squares with just number and magnitude in the label,
    // without the sky position.
    RecCat2ToTOC(Path("rec2.toc"), "f.fits", cat2);
    EXPECT_EQ(orvextest::ReadAll(Path("rec2.toc")), Header() +
                                                        Row("f.fits", "5", "6", "Square", "3", "FF0000", "0 11.0") +
                                                        Row("f.fits", "7", "8", "Square", "3", "FF0000", "1 12.0"));
}

TEST_F(CatalogueOverlays, MagnitudeLimitLeavesOutTheFaintAndKeepsCounting) {
    std::vector<TRecCatLight> stars;
    // The magnitude doubles as X, so each row shows which star it came from.
    for (double m : {15.0, 14.99, 16.0, 10.0}) stars.push_back(StarAt<TRecCatLight>(m, 1, 15, 0, m));
    const std::string path = Path("limit.toc");
    // The limit is exclusive: 15.0 is left out while 14.99 stays, even though its label rounds to
    // 15.0. The numbers 1 and 3 are positions in the input list, so a row can still be matched to
    // its star.
    CatLimitToTOC(path, "f.fits", 15, stars);
    EXPECT_EQ(orvextest::ReadAll(path),
              Header() + Row("f.fits", "14.99", "1", "Circle", "3", "FF0000", "1 01:00:00.0 +00:00:00.0 15.0") +
                  Row("f.fits", "10", "1", "Circle", "3", "FF0000", "3 01:00:00.0 +00:00:00.0 10.0"));
}
