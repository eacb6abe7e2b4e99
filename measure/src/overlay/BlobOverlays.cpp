// Blob overlays: fit outcomes with strokes and their parts, blobs with their links and
// amplitudes, plateau blobs, and blobs beside catalogue stars.
#include "OverlayLists.h"
#include "measure/overlay/ResultOverlays.h"
#include "measure/overlay/OverlayFields.h"
#include "measure/overlay/OverlayFile.h"
#include "vastrel/text/Enums.h"

namespace PeerLuxWriter {

using vastrelUtils::IntToStr;
using vastrelUtils::Str9;

namespace {

// Index, magnitude, normalised correlation and the text of the fit outcome.
std::string OutcomeLabel(size_t j, const TRecLabelPervichka_File& b) {
    // The stored code is cast to the enumeration first, because the text lookup works on BlobCode.
    return Index(j) + "," + Str9(b.m, 1) + "," + Str9(b.corrnorm, 2) + "," +
           vastrelUtils::BlobErrorCodeToStr(static_cast<BlobCode>(b.code));
}

// The links of a blob run together: i, "VK", identification, "TP", kind, "C",
// astrometric catalogue, ";", photometric catalogue, "SN3", peak SNR.
std::string LinksLabel(size_t i, const TRecLabelPervichka_File& b) {
    return Index(i) + "VK" + IntToStr(BlobIdentLink(b)) + "TP" + IntToStr(BlobKind(b)) + "C" + IntToStr(b.id_astro) +
           ";" + IntToStr(b.id_photo) + "SN3" + Str9(b.SNRpeak, 1);
}

}  // namespace

// Marks every blob with a blue pixel, then adds a figure that depends on its role: a circle for a
// blob on its own, or a cross with squares on the parts for a stroke. Part numbers index the blob
// list of the same frame, so a stroke and its parts must stay in one THeadBlobs.
void BlobCode0ToTOC(const std::string& path, const std::vector<THeadBlobs>& frames) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    int counter = 0;  // strokes take the next colour, across frames
    for (const THeadBlobs& f : frames) {
        const std::string& frame = HeadFramePath(f.Head);
        const std::vector<TRecLabelPervichka_File>& blobs = f.Blobs;
        for (size_t j = 0; j < blobs.size(); ++j) {
            const TRecLabelPervichka_File& b = blobs[j];
            const std::string label = OutcomeLabel(j, b);
            writePixelColor(os, frame, b.X_f, b.Y_f, label, "0000FF");
            const std::vector<int32_t>& parts = BlobParts(b);
            // A blob with no parts ends here either way. One whose id_stroke is 5, say, keeps just
            // its pixel at this point and gets its square when the stroke that lists it is
            // handled.
            if (parts.empty()) {
                // A part of a stroke is drawn with its stroke.
                if (b.id_stroke == -1) writeCircleColor(os, frame, b.X_f, b.Y_f, b.Length, label, "0000FF");
                continue;
            }
            // The colour is taken after the test for parts, so blobs without parts do not use up
            // colours, and the cross and its squares share one colour.
            const std::string color = NextCycleColor(counter);
            writeCrossColor(os, frame, b.X_f, b.Y_f, b.Length, label, color);
            for (int32_t p : parts) {
                const TRecLabelPervichka_File* part = ElementAt(blobs, p);
                // A part number for which the frame's list has no blob is skipped. A part found is
                // labelled with its own index, so the square's label matches the one on that
                // blob's pixel.
                if (part)
                    writeSquareColor(os, frame, part->X_f, part->Y_f, part->Length,
                                     OutcomeLabel(static_cast<size_t>(p), *part), color);
            }
        }
    }
    file.Commit();
}

// Draws the blobs of several frames, each on the frame named by its head. The index in the label
// restarts at every frame, so it identifies a blob only together with the frame.
void BlobToTOC(const std::string& path, const std::vector<THeadBlobs>& frames) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (const THeadBlobs& f : frames)
        for (size_t j = 0; j < f.Blobs.size(); ++j) {
            const TRecLabelPervichka_File& b = f.Blobs[j];
            const std::string label =
                Index(j) + ",m" + Str9(b.m, 1) + ",snP" + Str9(b.SNRpeak, 1) + ",ic" + IntToStr(BlobIdentLink(b));
            // Figures are drawn a fifth larger than the blob: a Length of 10 gives 12.
            const double size = 1.2 * b.Length;
            if (BlobParts(b).empty())
                writeCircleColor(os, HeadFramePath(f.Head), b.X_f, b.Y_f, size, label, "FF0000");
            else
                writeCrossColor(os, HeadFramePath(f.Head), b.X_f, b.Y_f, size, label, "FF0000");
        }
    file.Commit();
}

// Draws all blobs on the one frame given, at X_bf and Y_bf, whereas the overloads that take
// several frames use X_f and Y_f. Keep the pairs apart when changing either.
void BlobToTOC(const std::string& path, const std::string& frame, const std::vector<TRecLabelPervichka_File>& blobs) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t i = 0; i < blobs.size(); ++i)
        writeSquareColor(os, frame, blobs[i].X_bf, blobs[i].Y_bf, 3, Index(i) + " " + Str9(blobs[i].A, 1), "0000FF");
    file.Commit();
}

// Pairs blob i with frame i, so both lists must be in the same order. With five blobs and three
// frames, the first three blobs are drawn. The label opens with a constant 0 and not with the
// blob's index.
void BlobToTOC(const std::string& path, const std::vector<std::string>& frames,
               const std::vector<TRecLabelPervichka_File>& blobs) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    // A blob without a frame of its own has nowhere to be drawn.
    for (size_t i = 0; i < blobs.size() && i < frames.size(); ++i)
        writeSquareColor(os, frames[i], blobs[i].X_f, blobs[i].Y_f, 3, "0 " + Str9(blobs[i].A, 1), "0000FF");
    file.Commit();
}

// The number at the start of the label is the position of the frame in the list, so all blobs of
// one frame carry the same number. The square's size follows the blob's Radius.
void BlobFromQVTToTOC(const std::string& path, const std::vector<THeadBlobs>& frames) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t i = 0; i < frames.size(); ++i)
        for (const TRecLabelPervichka_File& b : frames[i].Blobs)
            writeSquareColor(os, HeadFramePath(frames[i].Head), b.X_f, b.Y_f, b.Radius, LinksLabel(i, b), "FF0000");
    file.Commit();
}

// Here the label starts with the blob's own index, the size is fixed at 3, and the frame comes
// from the parameter; the head inside blobs is not read.
void BlobFromQVTToTOC(const std::string& path, const std::string& frame, const THeadBlobs& blobs) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t i = 0; i < blobs.Blobs.size(); ++i) {
        const TRecLabelPervichka_File& b = blobs.Blobs[i];
        writeSquareColor(os, frame, b.X_f, b.Y_f, 3, LinksLabel(i, b), "FF0000");
    }
    file.Commit();
}

void BlobPlatoToTOC(const std::string& path, const std::string& frame,
                    const std::vector<TRecLabelPervichka_File>& blobs) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t i = 0; i < blobs.size(); ++i) {
        const TRecLabelPervichka_File& b = blobs[i];
        // Other kinds are passed over without renumbering: if only blobs 0 and 4 are of this kind,
        // their labels start with indices 0 and 4, which still point into the input list.
        if (BlobKind(b) != prLongStar) continue;
        writeSquareColor(os, frame, b.X_bf, b.Y_bf, 9,
                         Index(i) + ",A" + Str9(b.A, 1) + ",2A" + Str9(b.Asegm, 1) + ",3A" + Str9(b.Astrob, 1),
                         "FF0000");
    }
    file.Commit();
}

// Puts two independent lists on one frame for comparison by eye: blobs in blue, stars in red. Each
// list has its own numbering from its first element, so equal indices do not mean that a blob and
// a star belong together.
void BlobCatToTOC(const std::string& path, const std::string& frame, const std::vector<TRecLabelPervichka_File>& blobs,
                  const std::vector<TRecCatLight>& stars) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t i = 0; i < blobs.size(); ++i) {
        const TRecLabelPervichka_File& b = blobs[i];
        // Parts of a stroke get a different figure, so they can be told from other blobs, which
        // are drawn as squares.
        if (b.code == bcPartStrokeStar)
            writeCrossBackColor(os, frame, b.X_bf, b.Y_bf, 3, Index(i), "0000FF");
        else
            writeSquareColor(os, frame, b.X_bf, b.Y_bf, 3, Index(i), "0000FF");
    }
    for (size_t k = 0; k < stars.size(); ++k)
        writeCircleColor(os, frame, stars[k].X, stars[k].Y, 3, Index(k) + " " + Str9(stars[k].m, 1), "FF0000");
    file.Commit();
}

}  // namespace PeerLuxWriter
