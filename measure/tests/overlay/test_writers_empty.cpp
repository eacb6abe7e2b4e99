// Every inspection overlay given nothing to draw writes the header line alone; the
// overload sets take a frame given as a string literal.
#include <gtest/gtest.h>

#include <functional>

#include "OverlayRecords.h"
#include "OverlayFolder.h"
#include "measure/overlay/ResultOverlays.h"

using namespace PeerLuxWriter;

namespace {

using Blobs = std::vector<TRecLabelPervichka_File>;
using Contours = std::vector<TObjKontur>;

// One row of the table: a label for failure messages and a call that writes one overlay to the
// path it is given. Wrapping the call lets writers with quite different argument lists share one
// loop.
struct Case {
    // Points at a string literal, so storing the bare pointer is enough. Where a writer has
    // overloads or several inputs, extra words tell the rows apart.
    const char* name;
    // The rows are generic lambdas; called through this signature, their auto p becomes a
    // std::string copy of the path.
    std::function<void(const std::string&)> write;
};

// Adds nothing to its base; it only gives the test a suite name of its own.
class EmptyInputs : public overlaytest::OverlayFolder {};

}  // namespace

TEST_F(EmptyInputs, HeaderLineAlone) {
    // The [&] rows hold this by reference, so it must outlive the table; declared first, it is
    // destroyed last. Its type also selects the frame-list overloads, where bare braces could fit
    // a string parameter as well.
    const std::vector<std::string> noFrames;
    // Overloaded writers get typed empty lists, because bare braces would not say which overload
    // is meant. Some rows pass input that is not empty but still holds nothing to draw, such as a
    // 4 by 5 mask with no pixel set, or a frame without blobs. A new overload that makes a literal
    // frame name ambiguous stops this table from compiling.
    const std::vector<Case> cases = {
        {"PeaksToTOC", [](auto p) { PeaksToTOC(p, "f.fits", {}, std::vector<TRecPeak>{}); }},
        {"GropusPeaksToTOC", [](auto p) { GropusPeaksToTOC(p, "f.fits", {}); }},
        {"GropusPeaksToTOC empty groups",
         [](auto p) {
             // Two groups without peaks, unlike the row above with no groups: a loop over groups
             // now runs twice and must still add nothing.
             GropusPeaksToTOC(p, "f.fits", {{}, {}});
         }},
        {"BlobCatToTOC blobs", [](auto p) { BlobCatToTOC(p, "f.fits", Blobs{}, Blobs{}); }},
        {"BlobCatToTOC cat2", [](auto p) { BlobCatToTOC(p, "f.fits", Blobs{}, std::vector<TRecCat2>{}); }},
        {"BlobCatToTOC tri", [](auto p) { BlobCatToTOC(p, "f.fits", std::vector<TRecTRI>{}, std::vector<TRecTRI>{}); }},
        {"BlobCatToTOC light", [](auto p) { BlobCatToTOC(p, "f.fits", Blobs{}, std::vector<TRecCatLight>{}); }},
        {"BlobCatToTOC pairs",
         [](auto p) {
             // The leading TRepresent list makes this the five-argument form; without it the call
             // would be the tri row above.
             BlobCatToTOC(p, "f.fits", std::vector<TRepresent>{}, std::vector<TRecTRI>{}, std::vector<TRecTRI>{});
         }},
        {"BlobCatToTOC_all", [](auto p) { BlobCatToTOC_all(p, "f.fits", {}, {}, {}); }},
        {"BlobToTOC paths", [&](auto p) { BlobToTOC(p, noFrames, std::vector<Blobs>{}); }},
        {"BlobToTOC heads", [](auto p) { BlobToTOC(p, std::vector<Blobs>{}, std::vector<TFitHead>{}); }},
        {"BlobToTOC frames", [](auto p) { BlobToTOC(p, std::vector<THeadBlobs>{}); }},
        {"BlobToTOC frames without blobs",
         [](auto p) { BlobToTOC(p, std::vector<THeadBlobs>{overlaytest::FrameOf("a.fits", {})}); }},
        {"BlobToTOC frame", [](auto p) { BlobToTOC(p, "f.fits", Blobs{}); }},
        {"BlobToTOC frame list", [&](auto p) { BlobToTOC(p, noFrames, Blobs{}); }},
        {"FCatToToc", [](auto p) { FCatToToc(p, {}, {}); }},
        {"sCheckStarForTOC param", [](auto p) { sCheckStarForTOC(p, {}, TLocalAstroParam{}); }},
        {"sCheckStarForTOC target", [](auto p) { sCheckStarForTOC(p, {}, std::vector<TLocPhotoBlob>{}); }},
        {"DoubleContoursToc", [](auto p) { DoubleContoursToc(p, "f.fits", {}, {}); }},
        {"sTVenochek", [](auto p) { sTVenochek(p, {}, "f.fits"); }},
        {"sCombineSegmentsTOC", [](auto p) { sCombineSegmentsTOC(p, "f.fits", {}, {}, {}, 3); }},
        {"ExportSegmentsForViewer", [](auto p) { ExportSegmentsForViewer(p, "f.fits", Matrix2D<Segment>()); }},
        {"sHotTOC", [](auto p) { sHotTOC(p, {}, {}); }},
        {"sContoursTOC heads", [](auto p) { sContoursTOC(p, std::vector<TFitHead>{}, std::vector<pixel>{}); }},
        {"sArrHotPixTOC", [](auto p) { sArrHotPixTOC(p, {}, {}); }},
        {"sContoursTOC3", [](auto p) { sContoursTOC3(p, "f.fits", {}, {}, {}, {}, {}); }},
        {"BlankPixels", [](auto p) { BlankPixels(p, "f.fits", Matrix2D<bool>()); }},
        {"BlankPixels all false", [](auto p) { BlankPixels(p, "f.fits", Matrix2D<bool>(4, 5)); }},
        {"psPixObjNoiseTOC", [](auto p) { psPixObjNoiseTOC(p, {}, {}); }},
        {"sContoursTOC contour list", [](auto p) { sContoursTOC(p, "f.fits", std::vector<std::vector<pixel>>{}); }},
        {"sContoursGroupeTOC", [](auto p) { sContoursGroupeTOC(p, "f.fits", {}, {}); }},
        {"sRes_NeighObject", [](auto p) { sRes_NeighObject(p, "f.fits", {}); }},
        {"sContoursTOC frames", [&](auto p) { sContoursTOC(p, noFrames, std::vector<Contours>{}); }},
        {"sContoursTOC_2", [](auto p) { sContoursTOC_2(p, "f.fits", {}); }},
        {"sContoursTOCcar", [](auto p) { sContoursTOCcar(p, "f.fits", {}); }},
        {"sContoursStackingTOC", [](auto p) { sContoursStackingTOC(p, {}, "f.fits"); }},
        {"sContoursStackingTOC2", [](auto p) { sContoursStackingTOC2(p, {}, ""); }},
        {"BlobCode0ToTOC", [](auto p) { BlobCode0ToTOC(p, {}); }},
        {"BlobCode0ToTOC frames without blobs",
         [](auto p) {
             // Two frames rather than one, so that text written per frame or between frames would
             // show up too.
             BlobCode0ToTOC(p, {overlaytest::FrameOf("a.fits", {}), overlaytest::FrameOf("b.fits", {})});
         }},
        {"BlobFromQVTToTOC frames", [](auto p) { BlobFromQVTToTOC(p, std::vector<THeadBlobs>{}); }},
        {"BlobFromQVTToTOC frame", [](auto p) { BlobFromQVTToTOC(p, "f.fits", THeadBlobs{}); }},
        {"BlobPlatoToTOC", [](auto p) { BlobPlatoToTOC(p, "f.fits", {}); }},
        {"IndVK_To_TOC", [](auto p) { IndVK_To_TOC(p, {}, {}, {}); }},
        {"IndVK_To_TOC without links", [](auto p) { IndVK_To_TOC(p, {TRepresent{}}, {}, {TFitHead{}}); }},
        {"IndVK2_To_TOC", [](auto p) { IndVK2_To_TOC(p, {}, {}); }},
        {"CatToTOC light", [](auto p) { CatToTOC(p, "f.fits", std::vector<TRecCatLight>{}); }},
        {"CatLimitToTOC", [](auto p) { CatLimitToTOC(p, "f.fits", 15, {}); }},
        {"CatToTOC tri", [](auto p) { CatToTOC(p, "f.fits", std::vector<TRecTRI>{}, 7); }},
        {"CatToTOC cat2", [](auto p) { CatToTOC(p, "f.fits", std::vector<TRecCat2>{}, 7); }},
        {"RecCat2ToTOC", [](auto p) { RecCat2ToTOC(p, "f.fits", {}); }},
        {"sBlobIdentCorrTOC", [](auto p) { sBlobIdentCorrTOC(p, "f.fits", {}); }},
        {"ICBlobCatToTOC blobs", [](auto p) { ICBlobCatToTOC(p, "f.fits", {}, Blobs{}, Blobs{}); }},
        {"ICBlobCatToTOC cat2", [](auto p) { ICBlobCatToTOC(p, "f.fits", {}, Blobs{}, std::vector<TRecCat2>{}); }},
        {"pBlob_ASToToc", [](auto p) { pBlob_ASToToc(p, {}, {}, {}); }},
        {"sContoursCorrTOC groups",
         [&](auto p) { sContoursCorrTOC(p, 512, 256, 1, 1, 1, 1, noFrames, std::vector<Contours>{}); }},
        {"sContoursCorrTOC list", [&](auto p) { sContoursCorrTOC(p, 512, 256, 1, 1, 1, 1, noFrames, Contours{}); }},
        {"sContoursGroupePerepadTOC", [](auto p) { sContoursGroupePerepadTOC(p, "f.fits", {}, {}, {}); }},
        {"sArrContoursStackingTOC2", [](auto p) { sArrContoursStackingTOC2(p, {}, {}, {}, {}); }},
        {"sArrContoursStackingTOC2 empty frames",
         [](auto p) {
             // The first list has two empty entries while the other three lists have none, so the
             // row covers lists of unequal length.
             sArrContoursStackingTOC2(p, {{}, {}}, {}, {}, {});
         }},
        {"ComaPairToTOC_all", [](auto p) { ComaPairToTOC_all(p, "f.fits", {}, {}, {}); }},
        // The earlier members of the same overload sets, with a literal frame too.
        {"sContoursCorrTOC contour builder", [](auto p) { sContoursCorrTOC(p, Contours{}, "f.fits"); }},
        {"sContoursTOC pixels", [](auto p) { sContoursTOC(p, "f.fits", std::vector<pixel>{}); }},
        {"sContoursTOC matrices",
         [](auto p) { sContoursTOC(p, "f.fits", std::vector<pixel>{}, Matrix2D<double>(), Matrix2D<double>()); }},
    };
    // Counts by index because the index also names the output file.
    for (size_t i = 0; i < cases.size(); ++i) {
        // All rows fail at the same source line; the trace adds the row's name to the message and
        // ends with the iteration.
        SCOPED_TRACE(cases[i].name);
        // A separate file for each row, empty0.toc for the first and empty1.toc for the second, so
        // a writer that produces no file cannot pass on the header left by an earlier row.
        const std::string path = Path("empty" + std::to_string(i) + ".toc");
        // The file is read back straight after this call, so the writer must have flushed its
        // output by the time it returns.
        cases[i].write(path);
        // Compares the whole file, so a missing header fails as surely as an extra record or blank
        // line. EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(orvextest::ReadAll(path), overlaytest::Header());
    }
}
