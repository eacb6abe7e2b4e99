// Overlays of peaks, blobs before and after their fit, catalogue stars beside them,
// check stars of local photometry, groups of fit results and pairs of positions.
#include "OverlayLists.h"
#include "measure/overlay/ResultOverlays.h"
#include "measure/overlay/OverlayFields.h"
#include "measure/overlay/OverlayFile.h"

namespace PeerLuxWriter {

using vastrelUtils::IntToStr;
using vastrelUtils::Str9;

namespace {

// Two lists on one frame: the first as blue squares, then the second as red circles,
// each labelled with its index.
template <class A, class B, class PosA, class PosB>
void WriteSquaresThenCircles(const std::string& path, const std::string& frame, const std::vector<A>& first,
                             const std::vector<B>& second, PosA posA, PosB posB) {
    // The first list is written whole before the second, and each numbers its figures from 0 on
    // its own, so a square and a circle with the same label belong together only when the caller's
    // lists run parallel. Commit is reached after the last figure; an exception on the way leaves
    // it uncalled.
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t i = 0; i < first.size(); ++i) {
        const auto [x, y] = posA(first[i]);
        writeSquareColor(os, frame, x, y, 3, Index(i), "0000FF");
    }
    for (size_t i = 0; i < second.size(); ++i) {
        const auto [x, y] = posB(second[i]);
        writeCircleColor(os, frame, x, y, 3, Index(i), "FF0000");
    }
    file.Commit();
}

// Unpacked into x and y by structured bindings in the template above, so the order of the fields
// matters: with y first, every overlay would come out mirrored and still compile.
struct Point {
    double x;
    double y;
};

// Takes the _bf pair, not the X_f, Y_f pair drawn by the overload of BlobToTOC that gets heads. It
// has no overloads, so its bare name can be passed as a template argument.
Point BeforeFit(const TRecLabelPervichka_File& b) { return {b.X_bf, b.Y_bf}; }
// This name is overloaded, so the compiler could not deduce a template argument from it alone;
// callers wrap it in a lambda that fixes the type.
Point FramePos(const TRecCat2& s) { return {s.X, s.Y}; }
Point FramePos(const TRecTRI& s) { return {s.X, s.Y}; }

std::string BlobAmplitudeLabel(size_t j, const TRecLabelPervichka_File& b) { return Index(j) + " " + Str9(b.A, 1); }

}  // namespace

// Both figures have size 7, so a peak present in both lists shows a red square and a cyan triangle
// on the same spot.
void PeaksToTOC(const std::string& path, const std::string& frame, const std::vector<TRecPeak>& first,
                const std::vector<TRecPeak>& second) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t i = 0; i < first.size(); ++i)
        writeSquareColor(os, frame, first[i].X, first[i].Y, 7, Index(i), "FF0000");
    for (size_t i = 0; i < second.size(); ++i)
        writeTriangleColor(os, frame, second[i].X, second[i].Y, 7, Index(i), "00FFFF");
    file.Commit();
}

// The label and colour tell which group a peak belongs to, while the figure tells how large that
// group is.
void GropusPeaksToTOC(const std::string& path, const std::string& frame,
                      const std::vector<std::vector<TRecPeak>>& groups) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    int counter = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        // Sixteen colours; an empty group still takes its colour.
        const std::string color = TIntColorToStr(NextInCycle(counter, 16, 0));
        const std::vector<TRecPeak>& group = groups[g];
        const size_t n = group.size();
        const std::string label = Index(g);
        for (const TRecPeak& p : group) {
            // The figure depends on the size of the whole group, so its peaks all look alike: 1
            // peak gives a pixel, 2 to 5 circles of size 5, 6 to 100 squares of size 20, and 101
            // or more crosses of size 20.
            if (n == 1)
                writePixelColor(os, frame, p.X, p.Y, label, color);
            else if (n <= 5)
                writeCircleColor(os, frame, p.X, p.Y, 5, label, color);
            else if (n <= 100)
                writeSquareColor(os, frame, p.X, p.Y, 20, label, color);
            else
                writeCrossColor(os, frame, p.X, p.Y, 20, label, color);
        }
    }
    file.Commit();
}

// Compares two blob lists by their positions before the fit, for both the squares and the circles.
void BlobCatToTOC(const std::string& path, const std::string& frame, const std::vector<TRecLabelPervichka_File>& first,
                  const std::vector<TRecLabelPervichka_File>& second) {
    WriteSquaresThenCircles(path, frame, first, second, BeforeFit, BeforeFit);
}

void BlobCatToTOC(const std::string& path, const std::string& frame, const std::vector<TRecLabelPervichka_File>& blobs,
                  const std::vector<TRecCat2>& stars) {
    WriteSquaresThenCircles(path, frame, blobs, stars, BeforeFit, [](const TRecCat2& s) { return FramePos(s); });
}

void BlobCatToTOC(const std::string& path, const std::string& frame, const std::vector<TRecTRI>& first,
                  const std::vector<TRecTRI>& second) {
    const auto pos = [](const TRecTRI& s) { return FramePos(s); };
    WriteSquaresThenCircles(path, frame, first, second, pos, pos);
}

// Follows each target to the blob it was identified with. For example, target 4 with link 2, where
// idents[2] has 7 as its first iblob, gives a blue square "7" at identified[7] and a red circle
// "4" at the target itself.
void BlobCatToTOC_all(const std::string& path, const std::string& frame, const std::vector<TRepresent>& idents,
                      const std::vector<TRecLabelPervichka_File>& identified,
                      const std::vector<TRecLabelPervichka_File>& targets) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (const TRecLabelPervichka_File& target : targets) {
        const int32_t link = BlobIdentLink(target);
        // A negative link means the target has no ident, so no square is drawn for it.
        if (link < 0) continue;
        const TRepresent* ident = ElementAt(idents, link);
        if (!ident || ident->Links.empty()) continue;
        // Only the first link counts, however many the ident holds; the empty() test above is what
        // makes front() valid.
        const int32_t b = ident->Links.front().iblob;
        const TRecLabelPervichka_File* blob = ElementAt(identified, b);
        // The label is the index in identified, not that of the target, so two targets that lead
        // to one blob write the same square twice.
        if (blob) writeSquareColor(os, frame, blob->X_bf, blob->Y_bf, 3, IntToStr(b), "0000FF");
    }
    // Every target gets its circle, also those skipped above; a circle without a square nearby can
    // therefore mean that the chain to a blob broke off. Size 5 against 3 keeps the circle visible
    // around the square.
    for (size_t k = 0; k < targets.size(); ++k)
        writeCircleColor(os, frame, targets[k].X_bf, targets[k].Y_bf, 5, Index(k), "FF0000");
    file.Commit();
}

// Frames and blob lists are paired by index, and the shorter of the two ends the loop, so surplus
// entries on either side are left out without an error.
void BlobToTOC(const std::string& path, const std::vector<std::string>& frames,
               const std::vector<std::vector<TRecLabelPervichka_File>>& blobs) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t f = 0; f < blobs.size() && f < frames.size(); ++f)
        for (size_t j = 0; j < blobs[f].size(); ++j) {
            const TRecLabelPervichka_File& b = blobs[f][j];
            writeSquareColor(os, frames[f], b.X_bf, b.Y_bf, 3, BlobAmplitudeLabel(j, b), "0000FF");
        }
    file.Commit();
}

// Draws the positions after the fit, and takes the frame from the head with the same index as the
// blob list.
void BlobToTOC(const std::string& path, const std::vector<std::vector<TRecLabelPervichka_File>>& blobs,
               const std::vector<TFitHead>& heads) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t f = 0; f < blobs.size() && f < heads.size(); ++f)
        for (size_t j = 0; j < blobs[f].size(); ++j) {
            const TRecLabelPervichka_File& b = blobs[f][j];
            writeSquareColor(os, HeadFramePath(heads[f]), b.X_f, b.Y_f, 9, BlobAmplitudeLabel(j, b), "0000FF");
        }
    file.Commit();
}

// stars[f] belongs to frames[f]; only the Head of a frame is used, to name the file the circles
// are drawn on.
void FCatToToc(const std::string& path, const std::vector<THeadBlobs>& frames,
               const std::vector<std::vector<TRecCatLight>>& stars) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t f = 0; f < frames.size() && f < stars.size(); ++f)
        for (size_t j = 0; j < stars[f].size(); ++j) {
            const TRecCatLight& s = stars[f][j];
            writeCircleColor(os, HeadFramePath(frames[f].Head), s.X, s.Y, 3, StarLabel(j, s), "FF0000");
        }
    file.Commit();
}

void sCheckStarForTOC(const std::string& path, const std::vector<std::vector<TLocPhotoBlob>>& stars,
                      const TLocalAstroParam& param) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t f = 0; f < stars.size() && f < param.FramePaths.size(); ++f)
        for (size_t j = 0; j < stars[f].size(); ++j) {
            const TRecLabelPervichka_File& b = stars[f][j].Blob;
            // Labels start at 1 here, unlike the other overlays, so the star at index 0 is shown
            // as "1".
            writeSquareColor(os, param.FramePaths[f], b.X_f, b.Y_f, 7, Index(j + 1), "FF0000");
        }
    file.Commit();
}

// Each group holds indexes into results. Group 2 with {7, 9} gives a square "2 0" at results[7]
// and a circle "2 1" at results[9].
void DoubleContoursToc(const std::string& path, const std::string& frame,
                       const std::vector<std::vector<int32_t>>& groups, const std::vector<VihodExt>& results) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::vector<int32_t>& group = groups[g];
        for (size_t p = 0; p < group.size(); ++p) {
            const VihodExt* v = ElementAt(results, group[p]);
            // A skipped index still uses up its number, so later members keep labels that match
            // their place in the group. When the first one is missing, the group simply has no
            // square.
            if (!v) continue;
            if (p == 0)
                writeSquareColor(os, frame, v->X, v->Y, 4, Index(g) + " 0", "FF0000");
            else
                writeCircleColor(os, frame, v->X, v->Y, 3, Index(g) + " " + Index(p), "FF0000");
        }
    }
    file.Commit();
}

void sTVenochek(const std::string& path, const std::vector<TVenochek>& pairs, const std::string& frame) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t i = 0; i < pairs.size(); ++i) {
        const TVenochek& v = pairs[i];
        // Each pair gives two figures next to each other in the file; only the circle carries the
        // index and the total, since every base has the same label.
        writeSquareColor(os, frame, v.XBase, v.YBase, 5, "base", "FF0000");
        writeCircleColor(os, frame, v.X, v.Y, 3, Index(i) + " " + Str9(v.Total, 1) + " ", "FF0000");
    }
    file.Commit();
}

}  // namespace PeerLuxWriter
