// Overlays of what the detection stages selected pixel by pixel: hot and blank pixels,
// contour pixels and groups of contours, combined segments, the segment grid of a
// frame, the pixel sets of local photometry and the objects of a joint fit.
#include <charconv>

#include "OverlayLists.h"
#include "measure/overlay/ResultOverlays.h"
#include "measure/overlay/OverlayFields.h"
#include "measure/overlay/OverlayFile.h"

namespace PeerLuxWriter {

using vastrelUtils::Str9;

namespace {

// "%g" with the given significant digits, as a stream with that precision writes it.
std::string General(double v, int digits) {
    // Independent of the locale, so the decimal sign is always a point. With 4 digits 1234.56
    // becomes "1235", with 2 digits 0.01234 becomes "0.012"; a failed conversion gives an empty
    // string.
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    return ec == std::errc() ? std::string(buf, p) : std::string();
}

// Numbering starts at 0 on each call, so a label is the pixel's index within its own list, not
// within the file.
void WriteIndexedPixels(std::ostream& os, const std::string& frame, const std::vector<pixel>& pixels,
                        const std::string& color) {
    for (size_t i = 0; i < pixels.size(); ++i) writePixelColor(os, frame, pixels[i].x, pixels[i].y, Index(i), color);
}

// For sets where only membership matters: every pixel gets the same label, unlike in
// WriteIndexedPixels.
void WritePixels(std::ostream& os, const std::string& frame, const std::vector<pixel>& pixels, const std::string& label,
                 const std::string& color) {
    for (const pixel& p : pixels) writePixelColor(os, frame, p.x, p.y, label, color);
}

// Noise is drawn as small circles and not as pixel marks, so it stays distinguishable from object
// pixels by shape as well as by colour.
void WriteNoiseMarks(std::ostream& os, const std::string& frame, const std::vector<pixel>& pixels,
                     const std::string& label) {
    for (const pixel& p : pixels) writeCircleColor(os, frame, p.x, p.y, 1, label, "008000");
}

}  // namespace

// Writes all original segments first, then the combined ones in red on top of the same frame.
// members[m] lists what combined[m] was made from and serves only for its count here.
void sCombineSegmentsTOC(const std::string& path, const std::string& frame, const std::vector<TObjKontur>& segments,
                         const std::vector<TObjKontur>& combined, const std::vector<std::vector<int32_t>>& members,
                         int minMembers) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    // Segments take five colours and three figures of their own cycles.
    int colorCounter = 1;
    // Since 5 and 3 have no common factor, the same pair of colour and figure returns only after
    // 15 segments, which helps to tell neighbours apart.
    int figureCounter = 2;
    for (size_t k = 0; k < segments.size(); ++k) {
        const TObjKontur& s = segments[k];
        const std::string color = TIntColorToStr(NextInCycle(colorCounter, 6, 1));
        const int figure = NextInCycle(figureCounter, 5, 2);
        // The square marks the contour's centre and carries the index; the pixels below share its
        // colour but get "_" so that their labels do not hide the picture.
        writeSquareColor(os, frame, ContourX(s), ContourY(s), 5, Index(k), color);
        for (const pixel& p : s.Pixels) pwriteFigureColor(os, frame, p.x, p.y, 1, "_", color, figure);
    }
    for (size_t m = 0; m < combined.size(); ++m) {
        // A combined segment without its member list has no count to pass.
        const std::vector<int32_t>* list = ElementAt(members, m);
        // Both sides are cast to a signed type because a negative minMembers compared with an
        // unsigned size would turn into a huge number and drop every segment. With zero or less,
        // each combined segment that has a list is drawn, even an empty one.
        if (!list || static_cast<int64_t>(list->size()) < static_cast<int64_t>(minMembers)) continue;
        const TObjKontur& c = combined[m];
        writeCircleColor(os, frame, ContourX(c), ContourY(c), 5, Index(m), "FF0000");
        WritePixels(os, frame, c.Pixels, "_", "FF0000");
    }
    file.Commit();
}

// Walks the grid as one flat array, so the order of the lines is the storage order of the
// segments.
void ExportSegmentsForViewer(const std::string& path, const std::string& frame, const Matrix2D<Segment>& grid) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    if (!grid.empty()) {
        for (uint64_t i = 0; i < grid.size(); ++i) {
            const Segment& s = grid.data[i];
            // Half the extent, rounded down, is taken off the end, so an odd extent puts the
            // centre on the higher side: 10 to 15 gives 15 - 2 = 13, and 10 to 14 gives 12.
            const uint64_t x = s.colEnd - (s.colEnd - s.colBegin) / 2;
            const uint64_t y = s.rowEnd - (s.rowEnd - s.rowBegin) / 2;
            // The viewer gets a single size, taken from the rows; a segment wider than it is tall
            // is still drawn with its height.
            const uint64_t size = s.rowEnd - s.rowBegin;
            // The size is already whole, so the line is written directly, without the truncation
            // of writeSquareColor. The label keeps 4 digits of the mean and 2 of sko, as in
            // "M=1235 S=0.012".
            writeViewerLine(os, frame, static_cast<double>(x), static_cast<double>(y),
                            "M=" + General(s.mean, 4) + " S=" + General(s.sko, 2), "Square", static_cast<double>(size),
                            "FF0000");
        }
    }
    file.Commit();
}

// One pixel list is repeated on every frame, so 10 frames and 200 pixels give 2000 lines.
void sHotTOC(const std::string& path, const std::vector<THeadBlobs>& frames, const std::vector<pixel>& pixels) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (const THeadBlobs& f : frames) WriteIndexedPixels(os, HeadFramePath(f.Head), pixels, "FF0000");
    file.Commit();
}

void sContoursTOC(const std::string& path, const std::vector<TFitHead>& heads, const std::vector<pixel>& pixels) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (const TFitHead& h : heads)
        for (size_t i = 0; i < pixels.size(); ++i)
            writePixelColor(os, HeadFramePath(h), pixels[i].y, pixels[i].x, Index(i), "FF0000");
    file.Commit();
}

// Here each frame has its own pixel list, paired by index; numbering restarts with the frame, and
// lists without a frame are left out.
void sArrHotPixTOC(const std::string& path, const std::vector<THeadBlobs>& frames,
                   const std::vector<std::vector<pixel>>& pixels) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t f = 0; f < pixels.size() && f < frames.size(); ++f)
        WriteIndexedPixels(os, HeadFramePath(frames[f].Head), pixels[f], "FF0000");
    file.Commit();
}

// The four pixel lists b to e come first in the file, and a comes last although it is the first
// argument. Being circles, the marks of a stay visible where a pixel of another list has the same
// position.
void sContoursTOC3(const std::string& path, const std::string& frame, const std::vector<pixel>& a,
                   const std::vector<pixel>& b, const std::vector<pixel>& c, const std::vector<pixel>& d,
                   const std::vector<pixel>& e) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    WriteIndexedPixels(os, frame, b, "FF0000");
    WriteIndexedPixels(os, frame, c, "00FF00");
    WriteIndexedPixels(os, frame, d, "FFFF00");
    WriteIndexedPixels(os, frame, e, "0000FF");
    for (size_t i = 0; i < a.size(); ++i) writeCircleColor(os, frame, a[i].x, a[i].y, 1, Index(i), "FF00FF");
    file.Commit();
}

void BlankPixels(const std::string& path, const std::string& frame, const Matrix2D<bool>& mask) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    if (!mask.empty()) {
        for (uint64_t r = 0; r < mask.rows; ++r)
            for (uint64_t c = 0; c < mask.cols; ++c)
                if (mask(r, c))
                    writePixelColor(os, frame, static_cast<double>(c), static_cast<double>(r), "_", "FF0000");
    }
    file.Commit();
}

// Four kinds of marks share a frame: "VN" and "VO" for the noise and object pixels of the whole
// frame, "CN n" and "CO n" for those of its object n.
void psPixObjNoiseTOC(const std::string& path, const std::vector<std::vector<TLocPhotoBlob>>& frames,
                      const std::vector<TPixelsSet>& sets) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t f = 0; f < frames.size() && f < sets.size(); ++f) {
        // The frame is named by its first blob; a frame without blobs has no name.
        if (frames[f].empty()) continue;
        const std::string& frame = HeadFrameName(frames[f].front().Head);
        const TPixelsSet& set = sets[f];
        WriteNoiseMarks(os, frame, set.FrameNoise, "VN");
        WritePixels(os, frame, set.FrameObjects, "VO", "0000FF");
        // ObjectNoise and Objects are walked separately, so their lengths may differ; the same n
        // in both labels ties noise to its object.
        for (size_t n = 0; n < set.ObjectNoise.size(); ++n)
            WriteNoiseMarks(os, frame, set.ObjectNoise[n], "CN " + Index(n));
        for (size_t n = 0; n < set.Objects.size(); ++n)
            WritePixels(os, frame, set.Objects[n], "CO " + Index(n), "0000FF");
    }
    file.Commit();
}

// The callback writes just the contour it is handed; the stream, the colour and the figure number
// come from WriteFigureGroups, so all pixels of a contour look the same.
void sContoursTOC(const std::string& path, const std::string& frame, const std::vector<std::vector<pixel>>& contours) {
    WriteFigureGroups(
        path, contours, 6, 0,
        [&](std::ostream& os, size_t k, const std::vector<pixel>& contour, const std::string& color, int figure) {
            for (const pixel& p : contour)
                pwriteFigureColor(os, frame, p.x, p.y, 1, Index(k) + "_" + Str9(p.A, 2), color, figure);
        });
}

// Draws one figure per contour at its centre, not its pixels. Group 3 with {8, 5} gives the labels
// "3_0" at contour 8 and "3_1" at contour 5.
void sContoursGroupeTOC(const std::string& path, const std::string& frame, const std::vector<TObjKontur>& contours,
                        const std::vector<std::vector<int32_t>>& groups) {
    WriteFigureGroups(
        path, groups, 6, 1,
        [&](std::ostream& os, size_t g, const std::vector<int32_t>& group, const std::string& color, int figure) {
            // An index with no contour is passed over, but p still advances, so labels keep
            // pointing at places in the group.
            for (size_t p = 0; p < group.size(); ++p)
                if (const TObjKontur* k = ElementAt(contours, group[p]))
                    pwriteFigureColor(os, frame, ContourX(*k), ContourY(*k), 2, Index(g) + "_" + Index(p), color,
                                      figure);
        });
}

// The counter runs on across groups, so the colour separates single objects; the group is visible
// only in the label.
void sRes_NeighObject(const std::string& path, const std::string& frame,
                      const std::vector<std::vector<TFittObject>>& groups) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    int counter = 0;
    for (size_t g = 0; g < groups.size(); ++g)
        for (const TFittObject& o : groups[g]) {
            // Starting from 0 the first object gets entry 1 of the table, the seventh gets entry
            // 0, and the eighth repeats the first.
            const std::string color = NextCycleColor(counter);
            writeSquareColor(os, frame, o.Xw, o.Yw, 5, Index(g) + " A2 " + Str9(ObjectA2(o), 1), color);
            WritePixels(os, frame, o.Pixels, "_", color);
        }
    file.Commit();
}

}  // namespace PeerLuxWriter
