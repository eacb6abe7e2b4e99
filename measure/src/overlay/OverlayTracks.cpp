// Overlays of tracks and of the blob chains of the search for moving objects.
#include "measure/overlay/OverlayTracks.h"

#include "measure/overlay/OverlayFields.h"
#include "measure/overlay/OverlayFile.h"
#include "measure/overlay/PeerLuxWriter.h"
#include "vastrel/text/Text.h"

namespace PeerLuxWriter {

using vastrelUtils::IntToStr;
using vastrelUtils::Str9;

namespace {

// The frame label the overlays write for a frame.
const std::string& FrameOf(const THeadBlobs& frame) { return HeadFramePath(frame.Head); }

// Marks tracks and blob chains on the frames of a series. Chains hold pairs of frame and blob
// index, which ChainMark resolves through BlobAt and FrameAt; TrackToTOC needs just the frame, as
// track blobs carry their own positions. An index outside the series yields null and its mark is
// left out without a message, so an overlay can show fewer marks than its chains have entries. The
// returned pointers refer into the caller's vectors, which must not change while they are in use.
const THeadBlobs* FrameAt(const std::vector<THeadBlobs>& frames, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= frames.size()) return nullptr;
    return &frames[static_cast<size_t>(index)];
}

// The frame and blob an index names; null when the series does not hold them.
const TRecLabelPervichka_File* BlobAt(const std::vector<THeadBlobs>& frames, const TIndFrBl& e,
                                      const THeadBlobs*& frame) {
    // The frame is set even when the blob turns out to be missing, so callers must test the
    // returned blob. A blob that is not null implies a valid frame, and ChainMark relies on this
    // when it dereferences the frame.
    frame = FrameAt(frames, e.FrameIndex);
    if (!frame || e.BlobIndex < 0 || static_cast<size_t>(e.BlobIndex) >= frame->Blobs.size()) return nullptr;
    return &frame->Blobs[static_cast<size_t>(e.BlobIndex)];
}

void ChainMark(std::ostream& os, const std::vector<THeadBlobs>& frames, const TIndFrBl& e, const std::string& label) {
    const THeadBlobs* frame = nullptr;
    const TRecLabelPervichka_File* blob = BlobAt(frames, e, frame);
    if (blob) writeTriangleColor(os, FrameOf(*frame), blob->X_f, blob->Y_f, 11, label, "0000FF");
}

}  // namespace

// On the frame of blob j the track's current position is drawn in red, the previous one in yellow
// and the one before that in blue, with shrinking sizes. For blobs on frames 4, 5 and 7, frame 7
// shows three squares, frame 5 two and frame 4 one.
void TrackToTOC(const std::string& path, const std::vector<THeadBlobs>& frames,
                const std::vector<TrackVtorichka>& tracks) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (const TrackVtorichka& track : tracks) {
        const std::string& label = track.Header.NORAD;
        const auto& blobs = track.Blobs;
        for (size_t j = 0; j < blobs.size(); ++j) {
            const THeadBlobs* frame = FrameAt(frames, blobs[j].iF);
            if (!frame) continue;
            const std::string& name = FrameOf(*frame);
            writeSquareColor(os, name, blobs[j].X_f, blobs[j].Y_f, 30, label, "FF0000");
            // The tests on j keep the unsigned j - 1 and j - 2 from wrapping below zero. Earlier
            // positions come from the track's own list, so they are drawn even if their frames are
            // not in the series.
            if (j >= 1) writeSquareColor(os, name, blobs[j - 1].X_f, blobs[j - 1].Y_f, 20, label, "FFFF00");
            if (j >= 2) writeSquareColor(os, name, blobs[j - 2].X_f, blobs[j - 2].Y_f, 15, label, "0000FF");
        }
    }
    file.Commit();
}

// Labels join three indices: blob 15 in chain 2 of set 0 reads "w0t2b15". The blob number counts
// within its frame, so it can recur along a chain.
void pVOBeforCombineToToc(const std::string& path, const std::vector<THeadBlobs>& frames,
                          const std::vector<std::vector<std::vector<TIndFrBl>>>& chains) {
    OverlayFile file(path);
    for (size_t w = 0; w < chains.size(); ++w)
        for (size_t t = 0; t < chains[w].size(); ++t)
            for (const TIndFrBl& e : chains[w][t])
                ChainMark(file.stream(), frames, e,
                          "w" + IntToStr(static_cast<int>(w)) + "t" + IntToStr(static_cast<int>(t)) + "b" +
                              IntToStr(e.BlobIndex));
    file.Commit();
}

// With one level of nesting the label shortens to chain and blob, as in "3_15".
void pVOAFterSearcherToToc(const std::string& path, const std::vector<THeadBlobs>& frames,
                           const std::vector<std::vector<TIndFrBl>>& chains) {
    OverlayFile file(path);
    for (size_t c = 0; c < chains.size(); ++c)
        for (const TIndFrBl& e : chains[c])
            ChainMark(file.stream(), frames, e, IntToStr(static_cast<int>(c)) + "_" + IntToStr(e.BlobIndex));
    file.Commit();
}

void pVOAFterSearcherAndMNKToToc(const std::string& path, const std::vector<THeadBlobs>& frames,
                                 const std::vector<std::vector<TIndFrBl>>& chains,
                                 const std::vector<TMNK_Track>& fits) {
    OverlayFile file(path);
    // A chain without its fit has nothing to label with.
    for (size_t c = 0; c < chains.size() && c < fits.size(); ++c) {
        // The dispersion belongs to the whole chain, so it is formatted once and repeated on its
        // marks: "3_15_0.125" for a DispXY of 0.125.
        const std::string disp = Str9(fits[c].DispXY, 3);
        for (const TIndFrBl& e : chains[c])
            ChainMark(file.stream(), frames, e,
                      IntToStr(static_cast<int>(c)) + "_" + IntToStr(e.BlobIndex) + "_" + disp);
    }
    file.Commit();
}

}  // namespace PeerLuxWriter
