/*
 * Turns drawing calls into PDF operators, appended as text to currentPage until newPage moves that
 * string to pages. Text has to stand between BT and ET and paths outside them, so appendText opens
 * a text object when needed and appendGraphics closes it, with textObjectOpen as their shared
 * state. Colours and line widths are allowed in both places and are appended directly. Coordinates
 * are whole units with y growing upwards.
 */
#include "pdf/PDF.h"

#include <charconv>
#include <cmath>

#include "PdfOperators.h"

using namespace pdfops;

// The order is part of the file format: toString writes entry i - 1 as object i under the name
// /Fi, and setFont refers to that number.
const std::string PDF::FONTS[PDF::N_FONTS] = {
    "Courier",   "Courier-Bold",     "Courier-Oblique", "Courier-BoldOblique", "Helvetica",
    "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Symbol", "Times-Roman",
    "Times-Bold", "Times-Italic",    "Times-BoldItalic", "ZapfDingbats",
};

namespace {

// A colour component as "%g" writes byte / 255, whatever the process locale.
std::string Component(unsigned char b) {
    char buf[32];
    // 255 gives "1", 128 gives "0.501961" and 1 gives "0.00392157". No byte is small enough to
    // bring in an exponent, which PDF numbers do not allow.
    auto res = std::to_chars(buf, buf + sizeof buf, b / 255.0, std::chars_format::general, 6);
    return std::string(buf, res.ptr);
}

std::string handleColor(unsigned char r, unsigned char g, unsigned char b, const std::string& op) {
    return Component(r) + " " + Component(g) + " " + Component(b) + " " + op + "\n";
}

std::string handleRectangle(int x, int y, int w, int h, const std::string& op) {
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) + " " +
           OP_RECTANGLE + " " + op + "\n";
}

std::string PointLine(const XY& p, const std::string& op) {
    return std::to_string(p.x) + " " + std::to_string(p.y) + " " + op + "\n";
}

std::string handlePolygon(const std::vector<XY>& points, const std::string& op) {
    // Fewer than three points give an empty string, which appendGraphics ignores, so an open text
    // object stays open.
    if (points.size() < 3) return {};
    std::string out;
    for (size_t i = 0; i < points.size(); ++i) out += PointLine(points[i], i == 0 ? OP_MOVETO : OP_LINETO);
    const XY& first = points.front();
    const XY& last = points.back();
    // The outline is closed by a line back to the start unless the caller already repeated the
    // first point: (0,0), (10,0), (0,10) gets a fourth line "0 0 l".
    if (last.x != first.x || last.y != first.y) out += PointLine(first, OP_LINETO);
    out += op + "\n";
    return out;
}

}  // namespace

// US Letter in points, 72 to the inch: 8.5 by 11 inches.
PDF::PDF() : PDF(612, 792) {}

PDF::PDF(int width, int height)
    : width(width), height(height), currentFont(static_cast<Font>(0)), currentFontSize(0) {}

void PDF::closeTextObject() {
    if (!textObjectOpen) return;
    currentPage += OP_END_TEXT + "\n";
    textObjectOpen = false;
}

void PDF::appendGraphics(const std::string& ops) {
    if (ops.empty()) return;
    closeTextObject();
    currentPage += ops;
}

void PDF::appendText(const std::string& ops) {
    if (!textObjectOpen) currentPage += OP_BEGIN_TEXT + "\n";
    textObjectOpen = true;
    currentPage += ops;
}

void PDF::newPage() {
    closeTextObject();
    pages.push_back(currentPage);
    currentPage.clear();
    // Each PDF page starts with a fresh graphics state, so the remembered font is dropped with the
    // page; setFont has to be called again before text is measured or shown.
    currentFont = static_cast<Font>(0);
    currentFontSize = 0;
}

void PDF::setLineColor(unsigned char r, unsigned char g, unsigned char b) {
    currentPage += handleColor(r, g, b, OP_LINE_COLOR);
}

void PDF::setFillColor(unsigned char r, unsigned char g, unsigned char b) {
    currentPage += handleColor(r, g, b, OP_FILL_COLOR);
}

void PDF::setLineWidth(int w) { currentPage += std::to_string(w) + " " + OP_WIDTH + "\n"; }

void PDF::drawLine(const std::vector<XY>& points) {
    std::string ops;
    for (size_t i = 0; i < points.size(); ++i) ops += PointLine(points[i], i == 0 ? OP_MOVETO : OP_LINETO);
    appendGraphics(ops + OP_STROKE + "\n");
}

void PDF::drawLine(int x1, int y1, int x2, int y2) { drawLine({{x1, y1}, {x2, y2}}); }

void PDF::drawRect(int x, int y, int w, int h) { appendGraphics(handleRectangle(x, y, w, h, OP_STROKE)); }

void PDF::fillRect(int x, int y, int w, int h) { appendGraphics(handleRectangle(x, y, w, h, OP_FILL)); }

void PDF::drawPolygon(const std::vector<XY>& points) { appendGraphics(handlePolygon(points, OP_STROKE)); }

void PDF::fillPolygon(const std::vector<XY>& points) { appendGraphics(handlePolygon(points, OP_FILL)); }

void PDF::drawCircle(int x, int y, int r) { strokeEllipse(x, y, r, r, OP_STROKE); }

void PDF::fillCircle(int x, int y, int r) { strokeEllipse(x, y, r, r, OP_FILL); }

void PDF::drawEllipse(int x, int y, int rx, int ry) { strokeEllipse(x, y, rx, ry, OP_STROKE); }

void PDF::fillEllipse(int x, int y, int rx, int ry) { strokeEllipse(x, y, rx, ry, OP_FILL); }

// Draws the ellipse as a polygon with one point per unit of x in each quadrant; op decides between
// outline and filling.
void PDF::strokeEllipse(int cx, int cy, int rx, int ry, const std::string& op) {
    if (rx <= 0) return;
    // Squares as whole numbers (64-bit, so large radii cannot overflow).
    const long long rx2 = static_cast<long long>(rx) * rx;
    const long long ry2 = static_cast<long long>(ry) * ry;
    std::vector<XY> v;
    v.reserve(4 * static_cast<size_t>(rx) + 1);
    // First quadrant, from (cx + rx, cy) to (cx, cy + ry). Rounding adds 0.5 and
    // truncates, so negative coordinates round toward zero; drawings keep that shape.
    for (int d = rx; d >= 0; --d) {
        const double dd = static_cast<double>(d) * d;
        // For rx = ry = 5 around the origin, d = 3 gives sqrt(25 * (1 - 9/25)) = 4, the point (3,
        // 4). At d = rx the quotient is exactly 1, so the root never gets a negative number.
        const double y = std::sqrt(static_cast<double>(ry2) * (1.0 - dd / static_cast<double>(rx2)));
        v.push_back({static_cast<int>(std::trunc(d + cx + 0.5)), static_cast<int>(std::trunc(y + cy + 0.5))});
    }
    // Both mirror passes start one before the last point, which lies on the mirror axis and would
    // otherwise appear twice. With rx = 2 the list grows from 3 to 5 to 9 points, the 4 * rx + 1
    // reserved above.
    for (size_t i = v.size() - 1; i-- > 0;) v.push_back({2 * cx - v[i].x, v[i].y});
    for (size_t i = v.size() - 1; i-- > 0;) v.push_back({v[i].x, 2 * cy - v[i].y});
    appendGraphics(handlePolygon(v, op));
}
