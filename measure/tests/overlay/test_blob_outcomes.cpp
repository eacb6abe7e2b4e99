// Blob overlays: fit outcomes, strokes and their parts, links, plateaus, stars beside.
#include <gtest/gtest.h>

#include "OverlayRecords.h"
#include "OverlayFolder.h"
#include "measure/overlay/ResultOverlays.h"

using namespace PeerLuxWriter;
using overlaytest::BlobAt;
using overlaytest::FrameOf;
using overlaytest::Header;
using overlaytest::LoadOverlay;
using overlaytest::Row;

namespace {

// Every test here must write at least one ".toc" file through Path(): the inherited TearDown fails
// on an empty folder, and reads each overlay back a second time with Python's csv module.
class BlobOutcomeOverlays : public overlaytest::OverlayFolder {};

// Builds on BlobAt, so the fitted position is (x + 0.5, y + 0.25) and a row shows which of the two
// positions its writer took. `stroke` is the index of the owning stroke within the same frame, -1
// for a blob that belongs to none; `parts` lists the indices a stroke holds.
TRecLabelPervichka_File Blob(double x, double y, double length, int32_t stroke, std::vector<int32_t> parts = {}) {
    TRecLabelPervichka_File b = BlobAt(x, y);
    b.Length = length;
    b.id_stroke = stroke;
    b.Links = std::move(parts);
    return b;
}

}  // namespace

// Rows come out stroke by stroke, not in plain index order: the stroke's pixel and cross, then a
// square for each part it names, and only afterwards the parts' own pixels. Blob 3, with neither
// parts nor a stroke, gets a circle, while blob 4, which names a stroke, gets its pixel alone.
TEST_F(BlobOutcomeOverlays, StrokesWithTheirPartsAndSingleBlobs) {
    std::vector<TRecLabelPervichka_File> a = {Blob(10, 10, 7.9, -1, {1, 2}), Blob(12, 10, 3, 0), Blob(14, 10, 2.5, 0),
                                              Blob(40, 40, 4.2, -1), Blob(50, 50, 9, 3)};
    // The text rounds, 15.34 to 15.3 and 0.866 to 0.87, but figure sizes are cut to whole numbers:
    // length 7.9 gives a cross of 7 and 2.5 a square of 2.
    a[0].m = 15.34;
    a[0].corrnorm = 0.866;
    // Part 1 keeps its default code and still gets a square, so the code is not what makes a
    // part's square; here it changes the last word of the text.
    a[2].code = bcPartStroke;
    a[3].code = 42;  // unknown outcomes read "ok"
    // The second frame's stroke names a part the frame does not hold.
    std::vector<TRecLabelPervichka_File> b = {Blob(1, 1, 5, -1, {1, 7}), Blob(2, 2, 1, 0)};
    b[1].code = bcPartStrokeStar;
    const std::string path = Path("code0.toc");
    BlobCode0ToTOC(path, {FrameOf("/s/a.fits", a), FrameOf("/s/empty.fits", {}), FrameOf("/s/b.fits", b)});
    // The magnitude and correlation fields of blobs that leave m and corrnorm unset.
    const std::string z = ",0.0,0.00,";
    EXPECT_EQ(orvextest::ReadAll(path),
              Header() + Row("a.fits", "10.5", "10.25", "Pixel", "1", "0000FF", "0,15.3,0.87,ok") +
                  Row("a.fits", "10.5", "10.25", "Cross", "7", "00FF00", "0,15.3,0.87,ok") +
                  Row("a.fits", "12.5", "10.25", "Square", "3", "00FF00", "1" + z + "ok") +
                  Row("a.fits", "14.5", "10.25", "Square", "2", "00FF00", "2" + z + "partStroke") +
                  Row("a.fits", "12.5", "10.25", "Pixel", "1", "0000FF", "1" + z + "ok") +
                  Row("a.fits", "14.5", "10.25", "Pixel", "1", "0000FF", "2" + z + "partStroke") +
                  Row("a.fits", "40.5", "40.25", "Pixel", "1", "0000FF", "3" + z + "ok") +
                  Row("a.fits", "40.5", "40.25", "Circle", "4", "0000FF", "3" + z + "ok") +
                  Row("a.fits", "50.5", "50.25", "Pixel", "1", "0000FF", "4" + z + "ok") +
                  Row("b.fits", "1.5", "1.25", "Pixel", "1", "0000FF", "0" + z + "ok") +
                  Row("b.fits", "1.5", "1.25", "Cross", "5", "FFFF00", "0" + z + "ok") +
                  Row("b.fits", "2.5", "2.25", "Square", "1", "FFFF00", "1" + z + "partStrokeStar") +
                  Row("b.fits", "2.5", "2.25", "Pixel", "1", "0000FF", "1" + z + "partStrokeStar"));
}

TEST_F(BlobOutcomeOverlays, BlobsSizedByLength) {
    // The second blob names the first as a part, yet the first has stroke -1 and keeps its circle.
    // Having parts turns the second one's figure into a cross.
    std::vector<TRecLabelPervichka_File> blobs = {Blob(1, 1, 7.5, -1), Blob(2, 2, 2, -1, {0})};
    blobs[0].m = 15.24;
    blobs[0].SNRpeak = 9.76;
    blobs[0].id_ic = 27;
    blobs[1].id_ic = -1;
    const std::string path = Path("frames.toc");
    BlobToTOC(path, std::vector<THeadBlobs>{FrameOf("a.fits", {}), FrameOf("b.fits", blobs)});
    // The circle is drawn larger than the blob, 9 for a length of 7.5, while the cross keeps its
    // length of 2.
    EXPECT_EQ(orvextest::ReadAll(path),
              Header() + Row("b.fits", "1.5", "1.25", "Circle", "9", "FF0000", "0,m15.2,snP9.8,ic27") +
                  Row("b.fits", "2.5", "2.25", "Cross", "2", "FF0000", "1,m0.0,snP0.0,ic-1"));
}

TEST_F(BlobOutcomeOverlays, LinksOfBlobsRunTogether) {
    TRecLabelPervichka_File blob = BlobAt(5, 6);
    blob.id_ic = 15;
    blob.fitting_model = prShort;
    blob.id_astro = 7;
    blob.id_photo = 3;
    blob.SNRpeak = 8.44;
    blob.Radius = 6.8;
    const std::string path = Path("qvt.toc");
    // Frames without blobs still count.
    BlobFromQVTToTOC(path,
                     std::vector<THeadBlobs>{FrameOf("a.fits", {}), FrameOf("b.fits", {}), FrameOf("c.fits", {blob})});
    // The leading 2 is the frame's position in the list. "SN3" is a fixed label that runs into the
    // value, so "SN38.4" means 8.4, from 8.44; an unset value reads "SN30.0" below. The size is
    // the radius 6.8 cut to 6.
    EXPECT_EQ(orvextest::ReadAll(path),
              Header() + Row("c.fits", "5.5", "6.25", "Square", "6", "FF0000", "2VK15TP0C7;3SN38.4"));

    // With a single frame, the name comes from the path argument instead of the header, the
    // leading number is the blob's index, and the size stays 3 even for the radius of 6.8.
    TRecLabelPervichka_File other = BlobAt(1, 2);
    other.fitting_model = prLongStar;
    other.id_ic = -1;
    BlobFromQVTToTOC(Path("qvt1.toc"), "/given/g.fits", FrameOf("ignored.fits", {other, blob}));
    EXPECT_EQ(orvextest::ReadAll(Path("qvt1.toc")),
              Header() + Row("g.fits", "1.5", "2.25", "Square", "3", "FF0000", "0VK-1TP2C0;0SN30.0") +
                  Row("g.fits", "5.5", "6.25", "Square", "3", "FF0000", "1VK15TP0C7;3SN38.4"));
}

TEST_F(BlobOutcomeOverlays, BlobsWithAmplitudes) {
    std::vector<TRecLabelPervichka_File> blobs = {BlobAt(1, 2), BlobAt(3, 4), BlobAt(5, 6)};
    blobs[1].A = 99.96;
    BlobToTOC(Path("frame.toc"), "/s/f.fits", blobs);
    // This overload draws the position before the fit, (1, 2), where the list overload below draws
    // the fitted one, (1.5, 2.25).
    EXPECT_EQ(orvextest::ReadAll(Path("frame.toc")), Header() +
                                                         Row("f.fits", "1", "2", "Square", "3", "0000FF", "0 0.0") +
                                                         Row("f.fits", "3", "4", "Square", "3", "0000FF", "1 100.0") +
                                                         Row("f.fits", "5", "6", "Square", "3", "0000FF", "2 0.0"));
    // Blob i on frame i; the third blob has no frame. The index item is always 0.
    BlobToTOC(Path("list.toc"), std::vector<std::string>{"/s/a.fits", "/s/b.fits"}, blobs);
    EXPECT_EQ(orvextest::ReadAll(Path("list.toc")),
              Header() + Row("a.fits", "1.5", "2.25", "Square", "3", "0000FF", "0 0.0") +
                  Row("b.fits", "3.5", "4.25", "Square", "3", "0000FF", "0 100.0"));
}

TEST_F(BlobOutcomeOverlays, PlateauBlobsOnly) {
    std::vector<TRecLabelPervichka_File> blobs = {BlobAt(1, 1), BlobAt(2, 2), BlobAt(3, 3), BlobAt(4, 4)};
    // Matched to the blobs by index. Only the two prLongStar entries are drawn, and they keep
    // their input indices 1 and 3 in the text.
    const int32_t kinds[] = {prShort, prLongStar, prLong, prLongStar};
    for (size_t i = 0; i < blobs.size(); ++i) blobs[i].fitting_model = kinds[i];
    // 1.25 and -3.75 are exact in binary, so one decimal is a true tie that goes to the even
    // digit: 1.2 and -3.8.
    blobs[3].A = 1.25;
    blobs[3].Asegm = 2.5;
    blobs[3].Astrob = -3.75;
    const std::string path = Path("plato.toc");
    BlobPlatoToTOC(path, "f.fits", blobs);
    EXPECT_EQ(orvextest::ReadAll(path), Header() +
                                            Row("f.fits", "2", "2", "Square", "9", "FF0000", "1,A0.0,2A0.0,3A0.0") +
                                            Row("f.fits", "4", "4", "Square", "9", "FF0000", "3,A1.2,2A2.5,3A-3.8"));
}

TEST_F(BlobOutcomeOverlays, BlobsBeforeStarsAndPartStrokeStarsAsCrossbucks) {
    std::vector<TRecLabelPervichka_File> blobs = {BlobAt(1, 1), BlobAt(2, 2)};
    blobs[1].code = bcPartStrokeStar;
    TRecCatLight star;
    star.X = 9;
    star.Y = 8;
    star.m = 13.06;
    const std::string path = Path("blobcat.toc");
    BlobCatToTOC(path, "f.fits", blobs, std::vector<TRecCatLight>{star, star});
    // Stars are numbered from 0 again after the blobs, and the same star given twice yields two
    // rows. Blobs are drawn at their position before the fit.
    EXPECT_EQ(orvextest::ReadAll(path), Header() + Row("f.fits", "1", "1", "Square", "3", "0000FF", "0") +
                                            Row("f.fits", "2", "2", "Crossbuck", "3", "0000FF", "1") +
                                            Row("f.fits", "9", "8", "Circle", "3", "FF0000", "0 13.1") +
                                            Row("f.fits", "9", "8", "Circle", "3", "FF0000", "1 13.1"));
}
