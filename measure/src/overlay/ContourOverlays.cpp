// Contour overlays: the contours of several frames, the three centres of a contour,
// and stacked contours with their correlation, stacking and shape values.
#include "OverlayLists.h"
#include "measure/overlay/ResultOverlays.h"
#include "measure/overlay/OverlayFields.h"
#include "measure/overlay/OverlayFile.h"

namespace PeerLuxWriter {

using vastrelUtils::IntToStr;
using vastrelUtils::Str9;

namespace {

std::string AmplitudeLabel(size_t e, const TObjKontur& k) { return Index(e) + " A2 " + Str9(k.Asegm, 1); }

// Each contour in the next colour of the cycle: its figures, then its pixels as points
// labelled ".". With `ownFrames` an empty frame path names each contour's own frame.
template <class Figures>
void WriteEachContour(const std::string& path, const std::vector<TObjKontur>& contours, const std::string& frame,
                      bool ownFrames, Figures figures) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    int counter = 0;
    for (size_t e = 0; e < contours.size(); ++e) {
        const TObjKontur& k = contours[e];
        const std::string color = NextCycleColor(counter);
        const std::string& name = ownFrames && frame.empty() ? ContourFramePath(k) : frame;
        figures(os, name, e, k, color);
        for (const pixel& p : k.Pixels) writePixelColor(os, name, p.x, p.y, ".", color);
    }
    file.Commit();
}

// Stacked contours: a circle of the peak radius with the writer's label, on each
// contour's own frame when no frame is given.
template <class Label>
void WriteStacking(const std::string& path, const std::vector<TObjKontur>& contours, const std::string& frame,
                   Label label) {
    WriteEachContour(
        path, contours, frame, true,
        [&](std::ostream& os, const std::string& name, size_t j, const TObjKontur& k, const std::string& color) {
            writeCircleColor(os, name, ContourX(k), ContourY(k), ContourPeakRadius(k), label(j, k), color);
        });
}

}  // namespace

void sContoursTOC(const std::string& path, const std::vector<std::string>& frames,
                  const std::vector<std::vector<TObjKontur>>& contours) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    int counter = 0;
    // A contour list without its frame has nowhere to be drawn.
    for (size_t j = 0; j < contours.size() && j < frames.size(); ++j)
        for (size_t k = 0; k < contours[j].size(); ++k) {
            const TObjKontur& c = contours[j][k];
            const std::string color = NextCycleColor(counter);
            const std::string label = Index(k) + " SN=" + Str9(c.Peak.SN, 2) + " SN!cor=" + Str9(c.Peak.SNNotNorm, 1) +
                                      " ASeg=" + Str9(c.Asegm, 1);
            writeContourFiguresColor(os, frames[j], ContourX(c), ContourY(c), c, label, color);
        }
    file.Commit();
}

void sContoursTOC_2(const std::string& path, const std::string& frame, const std::vector<TObjKontur>& contours) {
    WriteEachContour(
        path, contours, frame, false,
        [](std::ostream& os, const std::string& name, size_t e, const TObjKontur& k, const std::string& color) {
            const std::string base = AmplitudeLabel(e, k);
            writeCircleColor(os, name, ContourX(k), ContourY(k), 3, "P" + base, color);
            writeSquareColor(os, name, k.Xc, k.Yc, 3, "M" + base, color);
            writeCrossColor(os, name, k.Xw, k.Yw, 3, "W" + base, color);
        });
}

void sContoursTOCcar(const std::string& path, const std::string& frame, const std::vector<TObjKontur>& contours) {
    WriteEachContour(
        path, contours, frame, false,
        [](std::ostream& os, const std::string& name, size_t e, const TObjKontur& k, const std::string& color) {
            writeSquareColor(os, name, ContourX(k), ContourY(k), 3, AmplitudeLabel(e, k), color);
        });
}

void sContoursStackingTOC(const std::string& path, const std::vector<TObjKontur>& contours, const std::string& frame) {
    WriteStacking(path, contours, frame, [](size_t j, const TObjKontur& k) {
        return Index(j) + " cor=" + Str9(k.Peak.Corr, 2) + " SN3=" + Str9(k.Peak.SN, 1) + " SN2=" + Str9(k.SN2, 1) +
               " dxy=" + IntToStr(k.dx) + "_" + IntToStr(k.dy) + " PV=" + Str9(k.PV1, 1) + "_" + Str9(k.PV2, 1) +
               " ASeg=" + Str9(k.Asegm, 1);
    });
}

void sContoursStackingTOC2(const std::string& path, const std::vector<TObjKontur>& contours, const std::string& frame) {
    WriteStacking(path, contours, frame, [](size_t j, const TObjKontur& k) {
        return Index(j) + ",SN3=" + Str9(k.Peak.SN, 1) + ",e=" + Str9(k.Exc, 1) + ",NP=" + Index(k.Pixels.size()) +
               ",L=" + Str9(k.Length, 1);
    });
}

}  // namespace PeerLuxWriter
