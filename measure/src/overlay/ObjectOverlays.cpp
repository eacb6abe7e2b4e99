// Overlays of objects prepared for fitting, of contours and of plain pixel lists.
#include <memory>

#include "measure/overlay/OverlayFields.h"
#include "measure/overlay/OverlayFile.h"
#include "measure/overlay/OverlayNumbers.h"
#include "measure/overlay/PeerLuxWriter.h"
#include "vastrel/text/Text.h"

namespace PeerLuxWriter {

using vastrelUtils::IntToStr;
using vastrelUtils::Str9;

namespace {

// Pixel lines a pixel file takes before the next one is begun: the viewer loads an
// overlay whole, so a frame's millions of pixels are split over several files.
constexpr long kPixelLinesPerFile = 1000000;

// Draws fit objects at their peaks, contours with their pixels, and bare pixel lists, the last
// optionally with values read from two matrices. The two Export functions build file names from a
// folder, which must already end in its separator because none is added; the others take a
// finished path. ExportObjectPixsForViewer may spread its output over several files, while the
// others write one. An OverlayFile reaches its final name through Commit, so each file opened here
// is committed before it is let go.
std::string Fixed6(double v) { return Str9(v, 6); }

}  // namespace

// The objects' groups are flattened: nothing in the marks tells which group an object came from,
// just its Number.
void ExportObjectForViewer(const std::vector<std::vector<TFittObject>>& objects, const std::string& folder,
                           const std::string& frame) {
    OverlayFile file(folder + "fitting_" + getFileName(1));
    std::ostream& os = file.stream();
    for (const auto& group : objects) {
        for (const TFittObject& o : group) {
            const double x = o.Peak.X, y = o.Peak.Y;
            writePixel(os, frame, x, y, IntToStr(o.Number));
            writeCircle(os, frame, x, y, ObjectObjSize(o), Fixed6(ObjectObjSize(o)));
            // The square is drawn with half the window size but labelled with the full one: a
            // window of 20 gives size 10 and the text for 20.
            writeSquare(os, frame, x, y, ObjectWinSize(o) / 2, Fixed6(ObjectWinSize(o)));
        }
    }
    file.Commit();
}

// dx and dy are added to pixels and contour positions alike, in double, so the sum cannot overflow
// an int. A contour's pixels may be split between two files; its triangle goes to the file open
// after its last pixel.
void ExportObjectPixsForViewer(const std::string& folder, const std::string& frame,
                               const std::vector<TObjKontur>& contours, int dx, int dy) {
    auto file = std::make_unique<OverlayFile>(folder + "pixels" + getFileName(1));
    long lines = 0;
    int next = 2;
    int counter = 0;
    for (const TObjKontur& k : contours) {
        ++counter;
        // Colour numbers run 1 to 15, then 0: the sixteenth contour gets 0 and the seventeenth 1
        // again.
        if (counter == 16) counter = 0;
        const std::string color = TIntColorToStr(counter);
        for (const pixel& p : k.Pixels) {
            if (lines > kPixelLinesPerFile) {
                // Commit has to come before the replacement, because destroying an uncommitted
                // OverlayFile deletes its temporary file. The stream is fetched anew at each
                // write, since a reference kept from the old file would dangle.
                file->Commit();
                file = std::make_unique<OverlayFile>(folder + getFileName(next));
                lines = 0;
                ++next;
            }
            writePixelColor(file->stream(), frame, static_cast<double>(dx) + p.x, static_cast<double>(dy) + p.y, "-",
                            color);
            // Pixel lines alone are counted; the triangles do not bring the next file nearer.
            ++lines;
        }
        const std::string label = IntToStr(ContourIdent1(k)) + "_" + IntToStr(ContourIdent2(k)) + " L" +
                                  Fixed6(k.Length) + " W" + Fixed6(k.Width) + " E" + Fixed6(k.Exc) + " F" +
                                  Fixed6(k.Angle) + " S" + Fixed6(k.Peak.SN);
        writeTriangle(file->stream(), frame, static_cast<double>(dx) + ContourX(k),
                      static_cast<double>(dy) + ContourY(k), 2, label);
    }
    file->Commit();
}

// Labels pixels with their index and the values both matrices hold there. The index is the place
// in the input list, so skipped pixels leave gaps in the numbering.
void sContoursTOC(const std::string& path, const std::string& frame, const std::vector<pixel>& pixels,
                  const Matrix2D<double>& first, const Matrix2D<double>& second) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    for (size_t i = 0; i < pixels.size(); ++i) {
        const pixel& p = pixels[i];
        // Row 0 and column 0 are passed over along with negative positions, so the conversion to
        // unsigned below sees positive values.
        if (p.x <= 0 || p.y <= 0) continue;
        const uint64_t r = static_cast<uint64_t>(p.x), c = static_cast<uint64_t>(p.y);
        if (r >= first.rows || c >= first.cols) continue;
        // A second matrix smaller than the first holds no value for this pixel.
        if (r >= second.rows || c >= second.cols) continue;
        // Matrices are stored row by row, and each needs its own column count: for p.x = 3, p.y =
        // 7, a matrix of 100 columns is read at 307, one of 50 at 157. The pixel is then drawn at
        // X 7, Y 3.
        const std::string label = IntToStr(static_cast<int>(i)) + "," + Str9(first.data[r * first.cols + c], 2) + "," +
                                  Str9(second.data[r * second.cols + c], 2);
        // The matrix row is the frame's Y.
        writePixelColor(os, frame, p.y, p.x, label, "FF0000");
    }
    file.Commit();
}

void sContoursTOC(const std::string& path, const std::string& frame, const std::vector<pixel>& pixels) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    int counter = 0;
    int code = 1;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const pixel& p = pixels[i];
        const std::string color = NextCycleColor(counter);
        ++code;
        // Figure codes run 2, 3, 4, 5, 0, 1 and repeat, because code starts at 1 and is advanced
        // before use.
        if (code == 6) code = 0;
        pwriteFigureColor(os, frame, p.x, p.y, 1, IntToStr(static_cast<int>(i)) + "_" + Str9(p.A, 2), color, code);
    }
    file.Commit();
}

// One contour in green: a labelled square at its position and its pixels, both moved by the same
// dx, dy.
void sContoursTOC(const std::string& path, const std::string& frame, int dx, int dy, const TObjKontur& contour) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    const std::string label = "Typ" + IntToStr(static_cast<int>(contour.Peak.Type)) + "Len" + Str9(contour.Length, 2) +
                              "Exc" + Str9(contour.Exc, 2);
    writeSquareColor(os, frame, static_cast<double>(dx) + ContourX(contour),
                     static_cast<double>(dy) + ContourY(contour), 3, label, "00FF00");
    for (const pixel& p : contour.Pixels)
        writePixelColor(os, frame, static_cast<double>(dx) + p.x, static_cast<double>(dy) + p.y, "_", "00FF00");
    file.Commit();
}

void sArrContoursTOC(const std::string& path, const std::vector<std::string>& frames, const std::vector<double>& values,
                     const std::vector<std::vector<pixel>>& groups) {
    OverlayFile file(path);
    std::ostream& os = file.stream();
    // A group without a frame name has nowhere to be drawn; one without its value
    // loses only its summary mark.
    for (size_t i = 0; i < groups.size() && i < frames.size(); ++i) {
        const std::vector<pixel>& group = groups[i];
        // The summary gives the group's pixel count and its value at the fixed point 20, 20, apart
        // from the pixels themselves.
        if (i < values.size())
            writePixelColor(os, frames[i], 20, 20,
                            "Pix = " + IntToStr(static_cast<int>(group.size())) + " Exc = " + Str9(values[i], 2),
                            "FF0000");
        for (size_t j = 0; j < group.size(); ++j)
            writePixelColor(os, frames[i], group[j].x, group[j].y, IntToStr(static_cast<int>(j)), "FF0000");
    }
    file.Commit();
}

}  // namespace PeerLuxWriter
