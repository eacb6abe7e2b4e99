// Contours found by correlation: with the distance and velocity of their centre, in
// groups tied by points, on a stack of shifted frames, and in pairs from two lists.
#include <algorithm>

#include "OverlayLists.h"
#include "measure/overlay/ResultOverlays.h"
#include "measure/overlay/OverlayFields.h"
#include "measure/overlay/OverlayFile.h"
#include "vastrel/numerics/SeriesMag.h"

namespace PeerLuxWriter {

using vastrelUtils::IntToStr;
using vastrelUtils::Str9;

namespace {

// Turns contours into labelled marks, one overlay file per call. Labels are built from the
// contour's peak fields, in both sContoursCorrTOC overloads together with the text from
// DistanceVelocity, and the marks go to an OverlayFile, opened either directly or by
// WriteFigureGroups. Parallel lists are matched by position, and a missing entry costs the marks
// that need it. Marks collect in a .part file until Commit renames it onto the path; leaving early
// makes the destructor delete it. Scale is filled by position, so its field order must match the
// brace lists.
struct Scale {
    int w, h;
    double c1, c2, c3, c4;
};

// Distance and velocity at the contour's centre, as label text "D=..,V=..".
std::string DistanceVelocity(const Scale& s, const TObjKontur& k) {
    double d = 0, v = 0;
    vastrelMath::cDistAndVelo(s.w, s.h, s.c1, s.c2, s.c3, s.c4, k.Xw, k.Yw, d, v);
    return "D=" + Str9(d, 2) + ",V=" + Str9(v, 2);
}

}  // namespace

// Frame names are matched to groups, so the contours of group g are drawn on frames[g]. The
// contour index in the label restarts with each group while the colour counter runs on: groups of
// 2 and 3 contours give indices 0, 1, 0, 1, 2 but five successive colour steps.
void sContoursCorrTOC(const std::string& path, int w, int h, double c1, double c2, double c3, double c4,
                      const std::vector<std::string>& frames, const std::vector<std::vector<TObjKontur>>& groups) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    const Scale scale{w, h, c1, c2, c3, c4};
    int counter = 0;
    // A group without its frame name has nowhere to be drawn.
    for (size_t g = 0; g < groups.size() && g < frames.size(); ++g)
        for (size_t k = 0; k < groups[g].size(); ++k) {
            const TObjKontur& c = groups[g][k];
            const std::string color = NextCycleColor(counter);
            const std::string label = Index(k) + "," + DistanceVelocity(scale, c) + ",cor=" + Str9(c.Peak.Corr, 2) +
                                      ",SN!cor=" + Str9(c.Peak.SNNotNorm, 1) + ",ASeg=" + Str9(c.Asegm, 1);
            // The figures sit at Xw, Yw, the same point DistanceVelocity measured for the label.
            writeContourFiguresColor(os, frames[g], c.Xw, c.Yw, c, label, color);
        }
    file.Commit();
}

// Here the lists pair one contour with one frame: contours[j] goes on frames[j], and the longer
// list's surplus is left out. The label has no index, since j is already given by the frame.
void sContoursCorrTOC(const std::string& path, int w, int h, double c1, double c2, double c3, double c4,
                      const std::vector<std::string>& frames, const std::vector<TObjKontur>& contours) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    const Scale scale{w, h, c1, c2, c3, c4};
    int counter = 0;
    for (size_t j = 0; j < contours.size() && j < frames.size(); ++j) {
        const TObjKontur& c = contours[j];
        const std::string color = NextCycleColor(counter);
        const std::string label = DistanceVelocity(scale, c) + "cor=" + Str9(c.Peak.Corr, 2) +
                                  " SN!cor=" + Str9(c.Peak.SNNotNorm, 1) + " ASeg=" + Str9(c.Asegm, 1);
        // The figures are placed by ContourX and ContourY, while the distance and velocity in the
        // label still come from Xw, Yw.
        writeContourFiguresColor(os, frames[j], ContourX(c), ContourY(c), c, label, color);
    }
    file.Commit();
}

void sContoursGroupePerepadTOC(const std::string& path, const std::string& frame,
                               const std::vector<TObjKontur>& contours, const std::vector<std::vector<int32_t>>& groups,
                               const std::vector<std::vector<TXYSN3>>& points) {
    // With end 5 and restart 1 the figure codes run 2, 3, 4, 1, 2 and so on, one per group, so
    // members of a group share both figure and colour.
    WriteFigureGroups(
        path, groups, 5, 1,
        [&](std::ostream& os, size_t g, const std::vector<int32_t>& group, const std::string& color, int figure) {
            const std::vector<TXYSN3>* groupPoints = ElementAt(points, g);
            for (size_t m = 0; m < group.size(); ++m) {
                // group[m] is an index into the whole contour list, and a negative or too large
                // one drops this figure. The point below is looked up by m itself: for a group {7,
                // 3}, m = 1 takes contour 3 and point 1 of the group.
                if (const TObjKontur* k = ElementAt(contours, group[m]))
                    pwriteFigureColor(os, frame, ContourX(*k), ContourY(*k), 2,
                                      Index(g) + "_" + IntToStr(group[m]) + "_" + Str9(k->Peak.SN, 1), color, figure);
                if (const TXYSN3* p = groupPoints ? ElementAt(*groupPoints, m) : nullptr)
                    writePixelColor(os, frame, p->X, p->Y,
                                    Index(g) + "_" + Str9(p->SN3, 1) + "_" + IntToStr(p->id1) + "_" + IntToStr(p->id2),
                                    color);
            }
        });
}

// The frame to draw on comes from the contour itself; g selects the shift and the identifications
// and is printed in the label.
void sArrContoursStackingTOC2(const std::string& path, const std::vector<std::vector<TObjKontur>>& frames,
                              const std::vector<double>& shiftX, const std::vector<double>& shiftY,
                              const std::vector<std::vector<TRepresent>>& idents) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    int counter = 0;
    for (size_t g = 0; g < frames.size(); ++g) {
        const double* dx = ElementAt(shiftX, g);
        const double* dy = ElementAt(shiftY, g);
        const std::vector<TRepresent>* found = ElementAt(idents, g);
        for (const TObjKontur& k : frames[g]) {
            const std::string color = NextCycleColor(counter);
            const std::string& frame = ContourFramePath(k);
            const std::string label = Index(g) + " SN3=" + Str9(k.Peak.SN, 1) + " e=" + Str9(k.Exc, 1);
            const double x = ContourX(k), y = ContourY(k);
            writeCircleColor(os, frame, x, y, 7, label, color);
            // The shifted square needs the frame's shift and identifications.
            if (dx && dy && found)
                writeSquareColor(os, frame, x + *dx, y + *dy, 7, label + "_" + Index(found->size()), color);
            // The contour's pixels stay at their unshifted place, with the circle, so the distance
            // to the square shows the shift.
            for (const pixel& p : k.Pixels) writePixelColor(os, frame, p.x, p.y, ".", color);
        }
    }
    file.Commit();
}

// For each contour of the first list, its own peak and those of its partners in the second are
// ranked, and the leading two get blue crosses. Partner indices that the second list does not hold
// are skipped.
void ComaPairToTOC_all(const std::string& path, const std::string& frame, const std::vector<TObjKontur>& first,
                       const std::vector<TObjKontur>& second, const std::vector<double>& values) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    std::vector<TRecPeak> peaks;
    for (size_t i = 0; i < first.size(); ++i) {
        peaks.clear();
        peaks.push_back(first[i].Peak);
        for (int32_t p : ContourParts(first[i]))
            if (const TObjKontur* partner = ElementAt(second, p)) peaks.push_back(partner->Peak);
        // The stable sort keeps the contour's own peak ahead of partners that compare equal.
        // peaks[0] exists even without partners, because the own peak was pushed first.
        std::stable_sort(peaks.begin(), peaks.end(), sortRecPeakBySNR);
        const std::string label = Index(i);
        writeCrossColor(os, frame, peaks[0].X, peaks[0].Y, 3, label, "0000FF");
        // A contour without partners has no second peak to mark.
        if (peaks.size() > 1) writeCrossColor(os, frame, peaks[1].X, peaks[1].Y, 3, label, "0000FF");
        // The red square follows the leading peak after sorting, which may belong to a partner. A
        // list of values shorter than the contours costs just this square.
        if (const double* value = ElementAt(values, i))
            writeSquareColor(os, frame, peaks[0].X, peaks[0].Y, 6, label + "," + Str9(*value, 1), "FF0000");
    }
    file.Commit();
}

}  // namespace PeerLuxWriter
