// Catalogue stars over a frame, and identifications linking a catalogue star to the
// blobs that show it on the frames of a series.
#include "OverlayLists.h"
#include "measure/overlay/ResultOverlays.h"
#include "measure/overlay/OverlayFields.h"
#include "measure/overlay/OverlayFile.h"

namespace PeerLuxWriter {

using vastrelUtils::IntToStr;
using vastrelUtils::Str9;

namespace {

// The blob a link names in per-frame blob lists; null when the lists do not hold it.
const TRecLabelPervichka_File* LinkedBlob(const std::vector<TRecLabelPervichka_File>* frameBlobs, const TIndVK& link) {
    // A null list is passed through as a null blob, so callers can feed in the result of a frame
    // lookup directly and test once at the end.
    return frameBlobs ? ElementAt(*frameBlobs, link.iblob) : nullptr;
}

// Gives the code as a bare number, unlike the blob overlays that write the outcome as text.
std::string LinkedBlobLabel(const TIndVK& link, const TRecLabelPervichka_File& b) {
    return IntToStr(link.iblob) + "," + IntToStr(b.code) + "," + Str9(b.SNRpeak, 1);
}

// Red circles labelled with index, sky position and magnitude, for the stars kept;
// the indices count every star.
template <class Star, class Keep>
void WriteStarCircles(const std::string& path, const std::string& frame, const std::vector<Star>& stars, double size,
                      Keep keep) {
    // The file is opened and committed whatever keep decides, so a filter that rejects every star
    // still completes an overlay without circles.
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t i = 0; i < stars.size(); ++i)
        if (keep(stars[i])) writeCircleColor(os, frame, stars[i].X, stars[i].Y, size, StarLabel(i, stars[i]), "FF0000");
    file.Commit();
}

// Being generic, this one predicate serves each of the star types passed to WriteStarCircles.
constexpr auto kAll = [](const auto&) { return true; };

}  // namespace

// Draws each identification in two layers of one colour: a square on every frame in heads at the
// place of the first linked blob, then a circle on each link's own frame. Four links and six heads
// give at most six squares and four circles. The field link.frame indexes both blobs and heads, so
// the two must be in the same frame order.
void IndVK_To_TOC(const std::string& path, const std::vector<TRepresent>& idents,
                  const std::vector<std::vector<TRecLabelPervichka_File>>& blobs, const std::vector<TFitHead>& heads) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    int counter = 0;
    for (size_t i = 0; i < idents.size(); ++i) {
        // Every identification takes its colour, also one without links.
        const std::string color = NextCycleColor(counter);
        const std::vector<TIndVK>& links = idents[i].Links;
        if (links.empty()) continue;
        // The check for empty links above must stay ahead of this, since front() on an empty
        // vector is undefined.
        const TIndVK& first = links.front();
        // When the first link leads to no blob, the squares are left out, but the loop over the
        // links still runs and draws the others.
        if (const TRecLabelPervichka_File* star = LinkedBlob(ElementAt(blobs, first.frame), first)) {
            const std::string label = Index(i) + "," + Index(links.size());
            for (const TFitHead& h : heads)
                writeSquareColor(os, HeadFramePath(h), star->X_bf, star->Y_bf, 3, label, color);
        }
        for (const TIndVK& link : links) {
            const TFitHead* head = ElementAt(heads, link.frame);
            const TRecLabelPervichka_File* b = LinkedBlob(ElementAt(blobs, link.frame), link);
            // The two lists may differ in length, so a circle needs both the head and the blob to
            // be found.
            if (head && b)
                writeCircleColor(os, HeadFramePath(*head), b->X_f, b->Y_f, 3, LinkedBlobLabel(link, *b), color);
        }
    }
    file.Commit();
}

// Draws the circles alone, without squares. Head and blobs of a frame come together in one
// THeadBlobs, so a single lookup by link.frame supplies both.
void IndVK2_To_TOC(const std::string& path, const std::vector<TRepresent>& idents,
                   const std::vector<THeadBlobs>& frames) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    int counter = 0;
    for (size_t i = 0; i < idents.size(); ++i) {
        // Taken before the links are looked at, so an identification that draws nothing still
        // advances the cycle and the later ones keep their colours.
        const std::string color = NextCycleColor(counter);
        for (const TIndVK& link : idents[i].Links) {
            const THeadBlobs* frame = ElementAt(frames, link.frame);
            const TRecLabelPervichka_File* b = frame ? LinkedBlob(&frame->Blobs, link) : nullptr;
            // A blob can be found only through a non-null frame, so this test also covers the use
            // of frame->Head below.
            if (b)
                writeCircleColor(os, HeadFramePath(frame->Head), b->X_f, b->Y_f, 3,
                                 "i" + Index(i) + ",bl" + LinkedBlobLabel(link, *b), color);
        }
    }
    file.Commit();
}

void CatToTOC(const std::string& path, const std::string& frame, const std::vector<TRecCatLight>& stars) {
    WriteStarCircles(path, frame, stars, 3, kAll);
}

void CatLimitToTOC(const std::string& path, const std::string& frame, double limit,
                   const std::vector<TRecCatLight>& stars) {
    // The comparison is strict, so a star with m equal to the limit is left out. With a limit of
    // 12 and values 9, 13 and 11, the stars drawn carry indices 0 and 2.
    WriteStarCircles(path, frame, stars, 3, [limit](const TRecCatLight& s) { return s.m < limit; });
}

void CatToTOC(const std::string& path, const std::string& frame, const std::vector<TRecTRI>& stars, int32_t size) {
    WriteStarCircles(path, frame, stars, size, kAll);
}

void CatToTOC(const std::string& path, const std::string& frame, const std::vector<TRecCat2>& stars, int32_t size) {
    WriteStarCircles(path, frame, stars, size, kAll);
}

// Uses squares and a label of index and m, while the CatToTOC overload for the same star type
// draws circles with the fuller star label.
void RecCat2ToTOC(const std::string& path, const std::string& frame, const std::vector<TRecCat2>& stars) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t i = 0; i < stars.size(); ++i)
        writeSquareColor(os, frame, stars[i].X, stars[i].Y, 3, Index(i) + " " + Str9(stars[i].m, 1), "FF0000");
    file.Commit();
}

}  // namespace PeerLuxWriter
