// Line writer, figure primitives and colour tables of the overlay files.
#include <charconv>
#include <cmath>

#include "measure/overlay/OverlayFields.h"
#include "measure/overlay/OverlayNumbers.h"
#include "measure/overlay/PeerLuxWriter.h"
#include "vastrel/files/Paths.h"
#include "vastrel/text/Text.h"

// Puts the highest SN first. Equal values compare false both ways, as std::sort requires; with >=
// the comparison would no longer be a valid ordering.
bool sortRecPeakBySNR(const TRecPeak& a, const TRecPeak& b) { return a.SN > b.SN; }

namespace PeerLuxWriter {

namespace {

// The position in this table is the colour number used by callers and by the colour cycles, so
// reordering it recolours every overlay that picks colours by number.
const char* const kColors[16] = {"FF0000", "00FF00", "FFFF00", "0000FF", "FF00FF", "00FFFF", "800000", "008000",
                                 "808000", "000080", "800080", "008080", "FFFFFF", "000000", "808080", "C0C0C0"};

// "%g" with six significant digits, whatever the stream's or the process's locale.
std::string Number(double v) {
    // Six digits, a sign and an exponent fit easily in 64 characters. 1024.567 becomes "1024.57"
    // and 1234567 becomes "1.23457e+06", so large positions lose their last digits.
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    if (ec != std::errc()) return std::string();
    return std::string(buf, p);
}

// Outside files give frame names and labels; a tab or line break in them would split
// the figure's line or start a new one.
std::string OneField(std::string s) {
    // Each such character becomes one space, so the length and the rest of the text stay as they
    // were.
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

}  // namespace

// Cuts towards zero: 3.9 gives 3 and -3.9 gives -3. Going through an int also turns -0.5 into
// plain 0, where std::trunc would keep a negative zero that prints as "-0".
double TruncToWhole(double v) {
    // The bounds are open and one unit beyond the int range at the low end, because -2147483648.9
    // is still cut to a value that fits. NaN fails both comparisons and takes the other way out,
    // so it never reaches the cast.
    if (v > -2147483649.0 && v < 2147483648.0) return static_cast<double>(static_cast<int32_t>(v));
    return std::trunc(v);  // no int holds it: cut it all the same, without overflow
}

// Uses the same range test as TruncToWhole, so a value that fits an int is printed as an int and a
// larger one as a truncated double.
std::string WholeText(double v) {
    if (v > -2147483649.0 && v < 2147483648.0) return vastrelUtils::IntToStr(static_cast<int32_t>(v));
    return vastrelUtils::Str9(std::trunc(v), 0);
}

// An enum value outside the table gives black, whereas TIntColorToStr answers a bad number with
// dark red.
std::string TPLColorToStr(TPLColor color) {
    const int c = static_cast<int>(color);
    return c >= 0 && c < 16 ? kColors[c] : "000000";
}

std::string TIntColorToStr(int color) { return color >= 0 && color < 16 ? kColors[color] : "800000"; }

std::string getFileName(int n) { return "Custom_" + vastrelUtils::IntToStr(n) + ".toc"; }

// Advances first and reads afterwards, so a counter starting at 0 yields entries 1 to 6, then 0,
// then 1 again.
std::string NextCycleColor(int& counter) {
    ++counter;
    // The test is for equality, so the caller has to start below 7; a counter beyond it would
    // climb on and leave the table.
    if (counter == 7) counter = 0;
    return TIntColorToStr(counter);
}

// All figures end up here as one line of eight fields separated by tabs. The label is the last
// field although text comes earlier among the parameters, as in "a.fit, 10.5, 20, 1, Square, 3,
// FF0000, 7" with tabs for the commas.
void writeViewerLine(std::ostream& os, std::string frame, double x, double y, std::string text, std::string kind,
                     double size, std::string color) {
    // Only the file name of the frame is written, so callers may pass a full path.
    std::string line = OneField(vastrelUtils::ExtractFileName(frame, vastrelUtils::Slash));
    line += '\t';
    line += Number(x);
    line += '\t';
    line += Number(y);
    line += "\t1\t";
    line += OneField(kind);
    line += '\t';
    line += Number(size);
    line += '\t';
    line += OneField(color);
    line += '\t';
    line += OneField(text);
    line += '\n';
    // A width left on the stream by a caller must not pad anything.
    os.width(0);
    // This setting stays on the stream after the return; the write below does not depend on it,
    // being unformatted.
    os.setf(std::ios_base::left, std::ios_base::adjustfield);
    // The line is built in full and handed over in one call, so neither the stream's precision nor
    // its locale can change the numbers.
    os.write(line.data(), static_cast<std::streamsize>(line.size()));
    // Flushing per figure costs time on large overlays but hands each finished line on at once.
    os.flush();
}

// The variants without a colour differ in their fixed one: green for squares and circles, purple
// for triangles, dark red for crosses.
void writeSquare(std::ostream& os, std::string frame, double x, double y, double size, std::string text) {
    writeViewerLine(os, std::move(frame), x, y, std::move(text), "Square", TruncToWhole(size), "008000");
}

void writeCircle(std::ostream& os, std::string frame, double x, double y, double size, std::string text) {
    writeViewerLine(os, std::move(frame), x, y, std::move(text), "Circle", TruncToWhole(size), "008000");
}

void writeTriangle(std::ostream& os, std::string frame, double x, double y, double size, std::string text) {
    writeViewerLine(os, std::move(frame), x, y, std::move(text), "Triangle", TruncToWhole(size), "800080");
}

void writeCross(std::ostream& os, std::string frame, double x, double y, double size, std::string text) {
    writeViewerLine(os, std::move(frame), x, y, std::move(text), "Cross", TruncToWhole(size), "800000");
}

// The variants with a colour also cut the size to a whole number, so 4.8 is written as 4;
// writeViewerLine itself keeps fractions.
void writeSquareColor(std::ostream& os, std::string frame, double x, double y, double size, std::string text,
                      std::string color) {
    writeViewerLine(os, std::move(frame), x, y, std::move(text), "Square", TruncToWhole(size), std::move(color));
}

void writeCircleColor(std::ostream& os, std::string frame, double x, double y, double size, std::string text,
                      std::string color) {
    writeViewerLine(os, std::move(frame), x, y, std::move(text), "Circle", TruncToWhole(size), std::move(color));
}

void writeTriangleColor(std::ostream& os, std::string frame, double x, double y, double size, std::string text,
                        std::string color) {
    writeViewerLine(os, std::move(frame), x, y, std::move(text), "Triangle", TruncToWhole(size), std::move(color));
}

void writeCrossColor(std::ostream& os, std::string frame, double x, double y, double size, std::string text,
                     std::string color) {
    writeViewerLine(os, std::move(frame), x, y, std::move(text), "Cross", TruncToWhole(size), std::move(color));
}

void writeCrossBackColor(std::ostream& os, std::string frame, double x, double y, double size, std::string text,
                         std::string color) {
    writeViewerLine(os, std::move(frame), x, y, std::move(text), "Crossbuck", TruncToWhole(size), std::move(color));
}

// The flag matters only for a combined object: a simple one is a circle whatever flagged says, and
// only the flagged combined one gets ",<>0" added to its label.
void writeObjectFigureColor(std::ostream& os, const std::string& frame, double x, double y, double size,
                            bool combined, bool flagged, const std::string& label, const std::string& color) {
    if (!combined)
        writeCircleColor(os, frame, x, y, size, label, color);
    else if (flagged)
        writeCrossBackColor(os, frame, x, y, size, label + ",<>0", color);
    else
        writeSquareColor(os, frame, x, y, size, label, color);
}

// The main figure tells whether the contour has parts and a non-zero plateau mark. With parts,
// mark 1 gives a crossbuck and a triangle, mark 2 just the crossbuck, and mark 0 a square.
void writeContourFiguresColor(std::ostream& os, const std::string& frame, double x, double y, const TObjKontur& k,
                              const std::string& label, const std::string& color) {
    const double size = ContourPeakRadius(k);
    const int32_t mark = ContourPlateauMark(k);
    writeObjectFigureColor(os, frame, x, y, size, !ContourParts(k).empty(), mark != 0, label, color);
    // The triangle is added to the main figure, not put in its place, and also appears on a
    // contour without parts, where the circle alone would not show the mark.
    if (mark == 1) writeTriangleColor(os, frame, x, y, size, label, color);
    for (const pixel& p : k.Pixels) writePixelColor(os, frame, p.x, p.y, ".", color);
}

void writePixel(std::ostream& os, std::string frame, double x, double y, std::string text) {
    writeViewerLine(os, std::move(frame), x, y, std::move(text), "Pixel", 1, "FF0000");
}

void writePixelColor(std::ostream& os, std::string frame, double x, double y, std::string text, std::string color) {
    writeViewerLine(os, std::move(frame), x, y, std::move(text), "Pixel", 1, std::move(color));
}

// Maps a figure number from a cycle to its writer. Numbers outside 0 to 5 write nothing, so a
// wrong number loses the mark without an error.
void pwriteFigureColor(std::ostream& os, std::string frame, double x, double y, double size, std::string text,
                       std::string color, int figure) {
    // Cut to the file name here already; writeViewerLine does it again and finds nothing more to
    // remove.
    frame = vastrelUtils::ExtractFileName(frame, vastrelUtils::Slash);
    switch (figure) {
        case 0:
            writeSquareColor(os, frame, x, y, size, std::move(text), std::move(color));
            break;
        case 1:
            writeCircleColor(os, frame, x, y, size, std::move(text), std::move(color));
            break;
        case 2:
            writeTriangleColor(os, frame, x, y, size, std::move(text), std::move(color));
            break;
        case 3:
            writeCrossColor(os, frame, x, y, size, std::move(text), std::move(color));
            break;
        case 4:
            writeCrossBackColor(os, frame, x, y, size, std::move(text), std::move(color));
            break;
        case 5:
            // A pixel mark has the fixed size 1, so the size argument is ignored for this figure.
            writePixelColor(os, frame, x, y, std::move(text), std::move(color));
            break;
        default:
            break;
    }
}

}  // namespace PeerLuxWriter
