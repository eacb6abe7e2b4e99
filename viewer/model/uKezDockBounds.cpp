/*
 * Rectangle arithmetic for docked windows: finding the border zone under a point, resizing from
 * that zone, keeping a rectangle inside its area, scaling and aligning it, and storing an order of
 * names as text. The functions share no state and leave the rectangle they are given unchanged.
 * The zone number from DockHitZone is the one DockResize expects.
 */
#include "uKezDockBounds.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBand = 8;

// 0, 1 or 2: the band at the low end, the middle, the band at the high end.
int Band(int v, int extent) {
    // For an extent of 100 the low band is 0 to 7, the middle 8 to 91 and the high band starts at
    // 92. The low band is tested first, so it wins when the extent is too small for both.
    if (v >= 0 && v < kBand) return 0;
    if (v >= kBand && v <= extent - kBand - 1) return 1;
    return 2;
}

}  // namespace

// Zones run row by row: 0, 1, 2 along the top, 3 and 4 in the middle row, 5, 6, 7 along the
// bottom.
int DockHitZone(int x, int y, int w, int h) {
    const int col = Band(x, w);
    switch (Band(y, h)) {
        case 0:
            return col;
        case 1:
            return col == 0 ? 3 : 4;
        default:
            return 5 + col;
    }
}

TDockRect DockResize(const TDockRect& b, int zone, int px, int py, int minWidth, int minHeight) {
    const bool left = zone == 0 || zone == 3 || zone == 5;
    const bool right = zone == 2 || zone == 4 || zone == 7;
    const bool top = zone == 0 || zone == 1 || zone == 2;
    const bool bottom = zone == 5 || zone == 6 || zone == 7;
    TDockRect r = b;
    if (right) r.Right = r.Left + std::max(minWidth, px - b.Left);
    // The opposite edge stays put and the minimum is measured from it. Dragging the left edge of
    // 100 .. 300 to 280 with a minimum of 50 gives 300 - 50 = 250.
    if (left) r.Left = b.Right - std::max(minWidth, b.Right - px);
    if (bottom) r.Bottom = r.Top + std::max(minHeight, py - b.Top);
    if (top) r.Top = b.Bottom - std::max(minHeight, b.Bottom - py);
    return r;
}

TDockRect DockKeepInside(const TDockRect& b, int cw, int ch) {
    TDockRect r = b;
    // The rectangle is moved before it is cut: -20 .. 80 becomes 0 .. 100, and only a width above
    // cw shrinks. The right edge is then within cw, so the next test does not undo this.
    if (r.Left < 0) {
        r.Right = std::min(r.Right - r.Left, cw);
        r.Left = 0;
    }
    if (r.Right > cw) {
        r.Left = std::max(r.Left - (r.Right - cw), 0);
        r.Right = cw;
    }
    if (r.Top < 0) {
        r.Bottom = std::min(r.Bottom - r.Top, ch);
        r.Top = 0;
    }
    if (r.Bottom > ch) {
        r.Top = std::max(r.Top - (r.Bottom - ch), 0);
        r.Bottom = ch;
    }
    return r;
}

TDockRect DockScale(const TDockRect& b, double horizontal, double vertical) {
    const int left = static_cast<int>(std::trunc(b.Left * horizontal));
    const int top = static_cast<int>(std::trunc(b.Top * vertical));
    // The size is scaled by itself and not from the scaled edges, so the lower limits of 100 and
    // 80 extend the rectangle right and down, not its corner.
    const int width = std::max(static_cast<int>(std::trunc(b.Width() * horizontal)), 100);
    const int height = std::max(static_cast<int>(std::trunc(b.Height() * vertical)), 80);
    return TDockRect::Bounds(left, top, width, height);
}

double DockRatio(int present, int stored) {
    // A stored size of 0 gives ratio 0, which like a negative ratio turns into 1, meaning no
    // scaling.
    const double ratio = stored != 0 ? static_cast<double>(present) / stored : 0.0;
    return ratio > 0 ? ratio : 1.0;
}

bool DockAlign(int tag, const TDockRect& b, int cw, int ch, TDockRect& result, unsigned& anchors) {
    // Cutting the size to the area keeps cw - width and ch - height from going below 0. With cw =
    // 800 and a width of 200, tag 230 gives 600 .. 800.
    const int width = std::min(b.Width(), cw);
    const int height = std::min(b.Height(), ch);
    switch (tag) {
        case 100:
            result = {0, 0, cw, ch};
            anchors = dsTop | dsLeft | dsRight | dsBottom;
            return true;
        case 210:
            result = {0, 0, cw, height};
            anchors = dsTop | dsLeft | dsRight;
            return true;
        case 220:
            result = {0, 0, width, ch};
            anchors = dsTop | dsLeft | dsBottom;
            return true;
        case 230:
            result = {cw - width, 0, cw, ch};
            anchors = dsTop | dsRight | dsBottom;
            return true;
        case 240:
            result = {0, ch - height, cw, ch};
            anchors = dsLeft | dsRight | dsBottom;
            return true;
        default:
            // result and anchors are left untouched, so the caller must look at the return value
            // first.
            return false;
    }
}

// Names must not contain a colon, or DockOrderNames will split them.
std::string DockOrderText(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += ':';
        text += names[i];
    }
    return text;
}

std::vector<std::string> DockOrderNames(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // start may equal the size, after a closing colon or for empty text; substr then gives an
    // empty piece, which is dropped. "a::b:" gives a and b.
    while (start <= text.size()) {
        const std::size_t colon = text.find(':', start);
        const std::string name = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!name.empty()) names.push_back(name);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return names;
}
