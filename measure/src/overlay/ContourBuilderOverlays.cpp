// Overlays of the contour builder's stages: peaks, contours and combined segments.
#include "measure/overlay/OverlayFields.h"
#include "measure/overlay/OverlayFile.h"
#include "measure/overlay/OverlayNumbers.h"
#include "measure/overlay/PeerLuxWriter.h"
#include "vastrel/files/Paths.h"
#include "vastrel/text/Text.h"

namespace PeerLuxWriter {

using vastrelUtils::IntToStr;
using vastrelUtils::Str9;

namespace {

// Reduces a frame path to its file name, so the overlays here refer to frames without their
// directories.
std::string CutFrame(const std::string& frame) { return vastrelUtils::ExtractFileName(frame, vastrelUtils::Slash); }

// An empty frame path means every contour's own frame.
std::string ContourFrame(const std::string& cut, const TObjKontur& k) {
    // The fallback is cut in the same way, so both routes produce names of the same form.
    return cut.empty() ? CutFrame(ContourFramePath(k)) : cut;
}

// Explains the figures with two samples at fixed positions near the frame's origin, one below the
// other at y = 20 and y = 30. They are ordinary figures in the overlay, so they sit on top of
// whatever the frame shows there.
void WriteCombineLegend(std::ostream& os, const std::string& frame) {
    writeCrossColor(os, frame, 10, 20, 10, "Stroke", "FF0000");
    writeCircleColor(os, frame, 10, 30, 10, "Circles", "FF0000");
}

}  // namespace

// Gives every contour the next colour and one label with its correlation and signal values. The
// contour itself is passed to the figure writer along with its position, so the figures can depend
// on its data.
void sContoursCorrTOC(const std::string& path, const std::vector<TObjKontur>& contours, const std::string& frame) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    // Cut once before the loop, because the given frame is the same for every contour; only an
    // empty result makes ContourFrame look at the contour.
    const std::string cut = CutFrame(frame);
    int counter = 0;
    for (size_t j = 0; j < contours.size(); ++j) {
        const TObjKontur& k = contours[j];
        const std::string color = NextCycleColor(counter);
        const std::string name = ContourFrame(cut, k);
        const std::string label = IntToStr(static_cast<int>(j)) + " cor=" + Str9(k.Peak.Corr, 2) +
                                  " SN!cor=" + Str9(k.Peak.SNNotNorm, 1) + " ASeg=" + Str9(k.Asegm, 1) +
                                  " SN2=" + Str9(k.SN2, 1);
        writeContourFiguresColor(os, name, ContourX(k), ContourY(k), k, label, color);
    }
    file.Commit();
}

// Shows the result of combining: the shape tells whether a contour has parts, and the label joins
// its own index with its combined index, so contour 3 with combined index 1 reads 3_1.
void sContoursCorrCombineTOC(const std::string& path, const std::vector<TObjKontur>& contours,
                             const std::string& frame) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    const std::string cut = CutFrame(frame);
    WriteCombineLegend(os, cut);
    int counter = 0;
    for (size_t j = 0; j < contours.size(); ++j) {
        const TObjKontur& k = contours[j];
        const std::string color = NextCycleColor(counter);
        const std::string name = ContourFrame(cut, k);
        const std::string label = IntToStr(static_cast<int>(j)) + "_" + IntToStr(ContourCombinedIndex(k));
        // A contour without parts gets a circle of its peak radius and plain pixel points. One
        // with parts gets a cross of its Length and small back crosses on its pixels, so the two
        // stay distinct where they overlap.
        if (ContourParts(k).empty()) {
            writeCircleColor(os, name, ContourX(k), ContourY(k), ContourPeakRadius(k), label, color);
            for (const pixel& p : k.Pixels) writePixelColor(os, name, p.x, p.y, ".", color);
        } else {
            writeCrossColor(os, name, ContourX(k), ContourY(k), k.Length, label, color);
            for (const pixel& p : k.Pixels) writeCrossBackColor(os, name, p.x, p.y, 1, ".", color);
        }
    }
    file.Commit();
}

// Draws contours by group: each entry of groups holds indices into contours, and all members of a
// group share a colour. The label is group then contour, so contour 7 in group 2 reads 2_7, and a
// contour named by two groups is drawn once for each. All circles go to the given frame; the
// contours' own frames are not consulted.
void sContoursCorrCombineStrobeTOC(const std::string& path, const std::vector<TObjKontur>& contours,
                                   const std::vector<std::vector<int32_t>>& groups, const std::string& frame) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    const std::string cut = CutFrame(frame);
    WriteCombineLegend(os, cut);
    int counter = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        // Taken once per group and not per contour, which is what makes the members of a group
        // recognisable; an empty group uses up a colour too.
        const std::string color = NextCycleColor(counter);
        for (int32_t k : groups[g]) {
            // An index that names no contour has nothing to draw.
            if (k < 0 || static_cast<size_t>(k) >= contours.size()) continue;
            const TObjKontur& c = contours[static_cast<size_t>(k)];
            writeCircleColor(os, cut, ContourX(c), ContourY(c), ContourPeakRadius(c),
                             IntToStr(static_cast<int>(g)) + "_" + IntToStr(k), color);
        }
    }
    file.Commit();
}

// Puts all peaks on one frame as squares of fixed size in a single colour, so the label alone
// tells them apart. The peak's Type is written as its number.
void PeaksToTOC(const std::string& path, const std::string& frame, const std::vector<TRecPeak>& peaks) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    const std::string cut = CutFrame(frame);
    for (size_t i = 0; i < peaks.size(); ++i) {
        const TRecPeak& p = peaks[i];
        const std::string label = IntToStr(static_cast<int>(i)) + "TP" + IntToStr(static_cast<int>(p.Type)) + "SN" +
                                  Str9(p.SN, 2) + "Corr" + Str9(p.Corr, 2) + "SNNotNorm" + Str9(p.SNNotNorm, 2);
        writeSquareColor(os, cut, p.X, p.Y, 3, label, "FF0000");
    }
    file.Commit();
}

// Marks each peak with a single pixel, labelled with its index, an S and its brightness as
// WholeText renders it.
void PeaksImage14ToTOC(const std::string& path, const std::string& frame, const std::vector<TRecPeak>& peaks) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    const std::string cut = CutFrame(frame);
    for (size_t i = 0; i < peaks.size(); ++i) {
        const TRecPeak& p = peaks[i];
        writePixelColor(os, cut, p.X, p.Y, IntToStr(static_cast<int>(i)) + "S" + WholeText(p.Brightness), "FF0000");
    }
    file.Commit();
}

// Pairs peak i with frame i, so both lists must be in the same order, and the caller chooses the
// size of the squares.
void PeaksImage14ToTOC(const std::string& path, const std::vector<std::string>& frames, int32_t size,
                       const std::vector<TRecPeak>& peaks) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    // A peak without a frame of its own has nowhere to be drawn.
    for (size_t i = 0; i < peaks.size() && i < frames.size(); ++i) {
        const TRecPeak& p = peaks[i];
        // The name is cut inside the loop because each peak can lie on a different frame.
        writeSquareColor(os, CutFrame(frames[i]), p.X, p.Y, size,
                         IntToStr(static_cast<int>(i)) + ",S=" + WholeText(p.Brightness), "FF0000");
    }
    file.Commit();
}

}  // namespace PeerLuxWriter
