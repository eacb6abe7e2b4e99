// Overlays of fit results: where each object was fitted, how well, on which pixels.
#include "measure/overlay/OverlayFields.h"
#include "measure/overlay/OverlayFile.h"
#include "measure/overlay/OverlayNumbers.h"
#include "measure/overlay/PeerLuxWriter.h"
#include "vastrel/text/Text.h"

namespace PeerLuxWriter {

using vastrelUtils::IntToStr;
using vastrelUtils::Str9;

namespace {

// Draws fit results as crosses, squares, triangles and object figures on a single frame per call,
// with labels holding the list index and the fit's numbers. The writers share one course: open an
// OverlayFile, walk the results in order, commit at the end, so an empty list still gives a file
// with its header. Where colours cycle, a local counter passes through NextCycleColor once per
// result, which keeps the marks of one result in one colour. This local Index would make calls
// ambiguous if OverlayLists.h, which has its own, were included here.
std::string Index(size_t i) { return IntToStr(static_cast<int>(i)); }

std::string SegmentLabel(size_t j, const VihodExt& v) {
    return Index(j) + " A" + Str9(v.A, 1) + " rms" + Str9(v.rms, 1) + " rms_A" + Str9(v.rms_A, 6) + " I" +
           IntToStr(v.Iterations);
}

// The callers choose what stands behind E: the file records pass rms_A, the VihodExt results pass
// rms, so E values from the two overloads of sRes_SavBlob2 are not the same quantity.
std::string ResultLabel(size_t j, double a, double error, int code) {
    return Index(j) + " A" + Str9(a, 1) + " E" + Str9(error, 1) + " C" + IntToStr(code);
}

// The figure of a fit result by its carried-over marks.
void WriteResultFigure(std::ostream& os, const std::string& frame, const VihodExt& v, double x, double y,
                       const std::string& label, const std::string& color) {
    writeObjectFigureColor(os, frame, x, y, ResultObjSize(v), !ResultAuxList(v).empty(), ResultAuxCode(v) != 0,
                           label, color);
}

}  // namespace

// The pixels come from the result itself here. The cross at the fitted X, Y and the back cross at
// the peak share a colour, so their separation shows how far the fit moved from the peak.
void sRes_SavBlobSegment(const std::string& path, const std::string& frame, const std::vector<VihodExt>& results) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    int counter = 0;
    for (size_t j = 0; j < results.size(); ++j) {
        const VihodExt& v = results[j];
        const std::string color = NextCycleColor(counter);
        writeCrossColor(os, frame, v.X, v.Y, 5, SegmentLabel(j, v), color);
        writeCrossBackColor(os, frame, v.Peak.X, v.Peak.Y, 5, "Peak", color);
        for (const pixel& p : v.Pixels) writePixelColor(os, frame, p.x, p.y, "_", color);
    }
    file.Commit();
}

// Results and object groups are matched by position, and just the first object of group j lends
// its pixels. The size test must stand before objects[j] is read, since the object list may be
// shorter than the results.
void sRes_SavBlobSegment(const std::string& path, const std::string& frame, const std::vector<VihodExt>& results,
                         const std::vector<std::vector<TFittObject>>& objects) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    int counter = 0;
    for (size_t j = 0; j < results.size(); ++j) {
        const VihodExt& v = results[j];
        const std::string color = NextCycleColor(counter);
        writeCrossColor(os, frame, v.X, v.Y, 5, SegmentLabel(j, v), color);
        // A result without an object of its own still shows where it was fitted.
        if (j < objects.size() && !objects[j].empty())
            for (const pixel& p : objects[j].front().Pixels) writePixelColor(os, frame, p.x, p.y, "_", color);
        // Three positions of one result are told apart by shape: cross for the fit, back cross for
        // Xw, Yw, square for the peak.
        writeCrossBackColor(os, frame, v.Xw, v.Yw, 5, "Weight", color);
        writeSquareColor(os, frame, v.Peak.X, v.Peak.Y, 5, "Peak", color);
    }
    file.Commit();
}

// For file records the flag after the size is fixed to true and the next one follows Code; the
// VihodExt overload derives both from the carried-over marks.
void sRes_SavBlob2(const std::string& path, const std::string& frame,
                   const std::vector<VihodFullBranch_file>& records) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    int counter = 0;
    for (size_t j = 0; j < records.size(); ++j) {
        const VihodFullBranch_file& r = records[j];
        const std::string color = NextCycleColor(counter);
        const std::string label = ResultLabel(j, r.A, r.rms_A, r.Code);
        // The truncated position is kept in x, y because the triangle below must land on the same
        // point as the figure.
        const double x = TruncToWhole(r.X), y = TruncToWhole(r.Y);
        writeObjectFigureColor(os, frame, x, y, ResultObjSize(r), true, r.Code != 0, label, color);
        if (ResultObjectMark(r) == 1) writeTriangleColor(os, frame, x, y, 1, Index(j), color);
    }
    file.Commit();
}

void sRes_SavBlob2(const std::string& path, const std::string& frame, const std::vector<VihodExt>& results) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    int counter = 0;
    for (size_t j = 0; j < results.size(); ++j) {
        const VihodExt& v = results[j];
        const std::string color = NextCycleColor(counter);
        const std::string label = ResultLabel(j, v.A, v.rms, static_cast<int>(v.Code));
        const double x = TruncToWhole(v.X), y = TruncToWhole(v.Y);
        // The figure's code flag is taken from ResultAuxCode, whereas the C in the label prints
        // v.Code, so the two can differ.
        WriteResultFigure(os, frame, v, x, y, label, color);
        if (ResultObjectMark(v) == 1) writeTriangleColor(os, frame, x, y, 1, Index(j), color);
    }
    file.Commit();
}

// The model picks the shape: prTriangle gives a triangle of fixed size 3, and other models go
// through WriteResultFigure with the result's own size.
void sRes_SavBlobSat(const std::string& path, const std::string& frame, const std::vector<VihodExt>& results) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    int counter = 0;
    for (size_t j = 0; j < results.size(); ++j) {
        const VihodExt& v = results[j];
        const std::string color = NextCycleColor(counter);
        const std::string label = Index(j) + " A" + Str9(v.A, 1) + " C" + IntToStr(static_cast<int>(v.Code));
        const double x = TruncToWhole(v.X), y = TruncToWhole(v.Y);
        if (v.Model == prTriangle)
            writeTriangleColor(os, frame, x, y, 3, label, color);
        else
            WriteResultFigure(os, frame, v, x, y, label, color);
    }
    file.Commit();
}

// Compares two result lists on one frame: crosses for the first, back crosses for the second. The
// lists may differ in length, as they are walked separately.
void sRes_SavBlob3(const std::string& path, const std::string& frame, double /*unused*/,
                   const std::vector<VihodExt>& first, const std::vector<VihodExt>& second) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    int counter = 0;
    for (size_t j = 0; j < first.size(); ++j) {
        const VihodExt& v = first[j];
        writeCrossColor(os, frame, v.X, v.Y, 5, Index(j) + " 1A" + Str9(v.A, 1) + " E" + Str9(v.rms, 1),
                        NextCycleColor(counter));
    }
    // Restarting the counter gives entry j of the second list the colour of entry j of the first,
    // which is what lets a pair be recognised.
    counter = 0;
    for (size_t j = 0; j < second.size(); ++j) {
        const VihodExt& v = second[j];
        // The digit before A is the list number: entry 3 of the second list with A 50.5 and rms
        // 1.2 reads "3 2A50.5 E1.2".
        writeCrossBackColor(os, frame, v.X, v.Y, 5, Index(j) + " 2A" + Str9(v.A, 1) + " E" + Str9(v.rms, 1),
                            NextCycleColor(counter));
    }
    file.Commit();
}

// No colour cycle here: the squares are red and the label alone, with rms_A to four decimals,
// tells the results apart.
void sSTDTOC(const std::string& path, const std::string& frame, const std::vector<VihodExt>& results) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t j = 0; j < results.size(); ++j) {
        const VihodExt& v = results[j];
        writeSquareColor(os, frame, v.X, v.Y, 7, Index(j) + "_RMS=" + Str9(v.rms_A, 4), "FF0000");
    }
    file.Commit();
}

}  // namespace PeerLuxWriter
