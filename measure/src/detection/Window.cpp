/*
 * Locates an object inside a cropped window, moves measured coordinates by a whole-pixel offset,
 * and splits an image into overlapping tiles. The functions share no state: results leave through
 * reference parameters, lists changed in place, or a returned vector. Both peak searches write the
 * start position and value 0 first, so that is what the caller gets when no pixel qualifies. The
 * shifts subtract their offset, so a second call moves the data again and a call with negated
 * offsets moves it back.
 */
#include "measure/detection/Window.h"

#include <algorithm>

#include "measure/detection/BadPixels.h"

// Starts from the window's middle and corrects it near the image borders. With L = 20, h is 10: x
// = 4 gives column 4, because a window cut at the left starts at image column 0, and x = 95 in W =
// 100 gives column 10. The right and bottom tests come last, so they win when both sides are cut.
void getXYCrop(const Matrix2D<double>& window, int32_t x, int32_t y, int32_t W, int32_t H, int32_t L,
               int32_t& column, int32_t& row) {
    const double h = L * 0.5;
    column = static_cast<int32_t>(window.cols * 0.5);
    row = static_cast<int32_t>(window.rows * 0.5);
    if (x - h < 0) column = x;
    if (y - h < 0) row = y;
    if (x + h > W) column = static_cast<int32_t>(h);
    if (y + h > H) row = static_cast<int32_t>(h);
}

namespace {

// A range of rows or columns, [begin, end).
struct Span {
    // When begin is not below end the range is empty, so a start far outside the window simply
    // yields no iterations.
    int64_t begin = 0;
    int64_t end = 0;
};

// The part of the search square's side [start - R, start + R) that lies in [lo, hi): the
// loops visit only that, so a huge half-size costs no more than the window itself.
Span Clip(int32_t start, int32_t R, int64_t lo, int64_t hi) {
    // Widening to 64 bits before adding R keeps the sum from overflowing. The far end is
    // exclusive: start 10 with R 3 visits 7 to 12.
    return Span{std::max<int64_t>(int64_t(start) - R, lo), std::min<int64_t>(int64_t(start) + R, hi)};
}

}  // namespace

void getXYPeak(const Matrix2D<double>& window, int32_t R, const TRecPeak& start, double b, double c, double d,
               double e, int32_t& column, int32_t& row, double& value) {
    column = start.X;
    row = start.Y;
    value = 0;
    if (R <= 0) return;
    // The two limits passed to the hot-pixel test: b = 100, c = 5, d = 3, e = 10 give 115 and 150.
    const double lo = b + c * d;
    const double hi = b + c * e;
    // Pixels whose ring of the hot-pixel test leaves the window are not candidates.
    const Span rows = Clip(start.Y, R, 1, int64_t(window.rows) - 1);
    const Span cols = Clip(start.X, R, 1, int64_t(window.cols) - 1);
    for (int64_t r = rows.begin; r < rows.end; ++r) {
        for (int64_t k = cols.begin; k < cols.end; ++k) {
            const double v = window(r, k);
            // The cheap comparison runs before the neighbourhood test, and its negated form also
            // skips NaN.
            if (!(v > value)) continue;
            if (DetectBadPix::cHotOtklik(window, static_cast<int32_t>(r), static_cast<int32_t>(k), lo, hi, 8, 0, b,
                                         6.0))
                continue;
            // The fraction is dropped, and this whole number is also the threshold for the pixels
            // that follow.
            value = static_cast<double>(static_cast<int64_t>(v));
            column = static_cast<int32_t>(k);
            row = static_cast<int32_t>(r);
        }
    }
}

// Searches for the maximum in corr but reports the value of window at that place, so the area is
// limited to what both matrices cover. The unnamed parameters have no effect here.
void getXYPeak(const Matrix2D<double>& window, const Matrix2D<double>& corr, double, double, int32_t R,
               const TRecPeak& start, double, double, double, double, int32_t& column, int32_t& row,
               double& value) {
    column = start.X;
    row = start.Y;
    value = 0;
    if (R <= 0) return;
    double best = 0;
    const Span rows = Clip(start.Y, R, 0, int64_t(std::min(corr.rows, window.rows)));
    const Span cols = Clip(start.X, R, 0, int64_t(std::min(corr.cols, window.cols)));
    for (int64_t r = rows.begin; r < rows.end; ++r) {
        for (int64_t k = cols.begin; k < cols.end; ++k) {
            // Only a strictly greater correlation replaces the best, so the first of equals in row
            // order stays, and correlations of zero or less are not accepted.
            if (!(corr(r, k) > best)) continue;
            best = corr(r, k);
            column = static_cast<int32_t>(k);
            row = static_cast<int32_t>(r);
            value = static_cast<double>(static_cast<int64_t>(window(r, k)));
        }
    }
}

void shiftpixelList(int32_t dx, int32_t dy, std::vector<pixel>& pixels) {
    for (pixel& p : pixels) {
        p.x -= dx;
        p.y -= dy;
    }
}

// Both corners move by the same amount, which keeps each rectangle's size.
void shiftUserBlank(int32_t dx, int32_t dy, std::vector<TStrobe>& rects) {
    for (TStrobe& s : rects) {
        s.xmin -= dx;
        s.ymin -= dy;
        s.xmax -= dx;
        s.ymax -= dy;
    }
}

// The peak, both further centres and the pixel list must move together, or the contour's parts
// would lie in different coordinate systems.
void shiftKontur(int32_t dx, int32_t dy, std::vector<TObjKontur>& contours) {
    for (TObjKontur& k : contours) {
        k.Peak.X -= dx;
        k.Peak.Y -= dy;
        k.Xw -= dx;
        k.Yw -= dy;
        k.Xc -= dx;
        k.Yc -= dy;
        shiftpixelList(dx, dy, k.Pixels);
    }
}

void shiftRes_Sav(int32_t dx, int32_t dy, std::vector<VihodExt>& results) {
    for (VihodExt& v : results) {
        v.Peak.X -= dx;
        v.Peak.Y -= dy;
        v.X -= dx;
        v.Y -= dy;
        v.Xc -= dx;
        v.Yc -= dy;
        v.Xw -= dx;
        v.Yw -= dy;
        shiftpixelList(dx, dy, v.Pixels);
    }
}

// Tile limits are inclusive and neighbours share cover pixels. W = 1000, dw = 300, cover = 20 give
// three columns: 0 to 319, 300 to 619 and 600 to 999. Tiles are listed column by column, and a
// non-positive size gives an empty list.
std::vector<ObjStrob> setParamSegmentation(int32_t W, int32_t H, int32_t dw, int32_t dh, int32_t cover) {
    std::vector<ObjStrob> tiles;
    if (dw <= 0 || dh <= 0 || W <= 0 || H <= 0) return tiles;
    // Whole division leaves a remainder that the last tile absorbs; the minimum of 1 covers an
    // image smaller than one tile.
    const int32_t nx = std::max(W / dw, 1);
    const int32_t ny = std::max(H / dh, 1);
    for (int32_t i = 0; i < nx; ++i) {
        for (int32_t j = 0; j < ny; ++j) {
            ObjStrob t;
            t.Xmin = i * dw;
            t.Ymin = j * dh;
            int64_t x1 = int64_t(i + 1) * dw + cover - 1;
            int64_t y1 = int64_t(j + 1) * dh + cover - 1;
            // The last tile is stretched or cut to the border, and a large cover cannot push an
            // earlier one past it.
            if (x1 >= W || i == nx - 1) x1 = W - 1;
            if (y1 >= H || j == ny - 1) y1 = H - 1;
            t.Xmax = static_cast<int32_t>(x1);
            t.Ymax = static_cast<int32_t>(y1);
            tiles.push_back(t);
        }
    }
    return tiles;
}
