/*
 * Turns a contour into what a streak fit works on: a list of pixels with the background plate
 * taken away and the brightness summed. WidenedPixels and BandPixels gather pixels from the frame,
 * the first around a contour and the second along a segment. PrepareOnPixels takes such a list and
 * lets values below the plate go negative, while PrepareContour works on the contour's own pixels.
 * StrobPixels then flattens the prepared objects for the fit. Nothing is kept between calls: the
 * outcome travels in PreparedContour, whose ready flag has to be tested before its objects are
 * fitted.
 */
#include "StreakContours.h"

#include <algorithm>
#include <cmath>

#include "measure/correlation/FittingObjects.h"
#include "measure/correlation/PointFitting.h"
#include "measure/correlation/SuperObject.h"

namespace streakfit {

PreparedContour PrepareContour(const FittingNeighbours::TBackgroundOptions& options, const TObjKontur& contour,
                               int32_t index, const Matrix2D<double>& frame, const Matrix2D<bool>& mask,
                               double noise, double background) {
    PreparedContour p;
    p.objects.push_back(vastrelMath::ObjKonturToFittObject(contour, index));
    if (contour.State != 0) {
        p.failure = static_cast<BlobCode>(contour.State);
        return p;
    }
    // Here ready stays false while failure is still bcOk, so failure alone does not tell a caller
    // that the contour can be fitted.
    if (p.objects.front().Pixels.empty()) return p;
    ObjStrob strobe;
    p.plate = FittingNeighbours::extractBackground(p.objects, options, options.method, options.positiveOnly, noise,
                                                   background, frame, mask, strobe);
    if (p.plate.Fail) {
        p.failure = bcPltEr;
        return p;
    }
    // Summed only after the plate is off the pixels; summed earlier, the background would count as
    // brightness.
    p.objects = vastrelMath::CalcSumBr_multi(std::move(p.objects));
    p.ready = true;
    return p;
}

std::vector<pixel> WidenedPixels(const std::vector<pixel>& pixels, const Matrix2D<double>& frame,
                                 const std::vector<const std::vector<pixel>*>& others, int32_t margin) {
    if (pixels.empty()) return {};
    margin = std::max(margin, 0);
    int32_t x0 = pixels.front().x, x1 = x0, y0 = pixels.front().y, y1 = y0;
    for (const pixel& p : pixels) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    x0 = std::max(x0 - margin, 0);
    y0 = std::max(y0 - margin, 0);
    // The high edges are added in 64 bits, so a large margin cannot overflow before the clip to
    // the frame.
    x1 = std::min<int64_t>(int64_t(x1) + margin, int64_t(frame.cols) - 1);
    y1 = std::min<int64_t>(int64_t(y1) + margin, int64_t(frame.rows) - 1);
    if (x1 < x0 || y1 < y0) return {};
    const int64_t w = int64_t(x1) - x0 + 1, h = int64_t(y1) - y0 + 1;
    // 0 outside, 1 within reach, 2 another contour's, 3 the contour's own.
    std::vector<uint8_t> cell(size_t(w * h), 0);
    auto inBox = [&](const pixel& p) { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; };
    // The disc of radius `margin` about a pixel, as the reach across of each row of it: a
    // pixel's disc is then a run of cells a row.
    const int64_t r2 = int64_t(margin) * margin;
    // For margin 2 the reaches for dy -2 to 2 are 0, 1, 2, 1, 0. The search for dx stops at 0 at
    // the latest, because dy * dy never exceeds r2.
    std::vector<int64_t> reach(size_t(2 * margin + 1));
    for (int64_t dy = -margin; dy <= margin; ++dy) {
        int64_t dx = margin;
        while (dx * dx + dy * dy > r2) --dx;
        reach[size_t(dy + margin)] = dx;
    }
    for (const pixel& p : pixels) {
        if (!inBox(p)) continue;
        for (int64_t dy = -margin; dy <= margin; ++dy) {
            const int64_t y = p.y + dy;
            if (y < y0 || y > y1) continue;
            const int64_t d = reach[size_t(dy + margin)];
            const int64_t from = std::max<int64_t>(p.x - d, x0), to = std::min<int64_t>(p.x + d, x1);
            if (from > to) continue;
            uint8_t* row = cell.data() + (y - y0) * w;
            std::fill(row + (from - x0), row + (to - x0) + 1, uint8_t(1));
        }
    }
    // Marked after the discs: the other way round, the fill would set these cells back to 1 and
    // the other contour's light would be read as this one's surroundings.
    for (const std::vector<pixel>* other : others)
        for (const pixel& p : *other)
            if (inBox(p)) cell[size_t((p.y - y0) * w + (p.x - x0))] = 2;
    // The contour's own pixels stay with their own values, also where another contour
    // shares them.
    std::vector<double> own(cell.size(), 0.0);
    for (const pixel& p : pixels)
        if (inBox(p)) {
            cell[size_t((p.y - y0) * w + (p.x - x0))] = 3;
            // A pixel listed twice keeps its last value, and still comes out once, since the
            // output walks the cells and not the list.
            own[size_t((p.y - y0) * w + (p.x - x0))] = p.A;
        }
    std::vector<pixel> out;
    for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x) {
            const size_t at = size_t((y - y0) * w + (x - x0));
            if (cell[at] != 1 && cell[at] != 3) continue;
            pixel p;
            p.x = int32_t(x);
            p.y = int32_t(y);
            p.A = cell[at] == 3 ? own[at] : frame(uint64_t(y), uint64_t(x));
            out.push_back(p);
        }
    return out;
}

std::vector<pixel> BandPixels(double x, double y, double angle, double length, double width,
                              const Matrix2D<double>& frame, const std::vector<const std::vector<pixel>*>& others) {
    // The negated comparisons also turn away a NaN length or width, which a plain `length < 0`
    // would let through.
    if (frame.empty() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle) || !(length >= 0) ||
        !(width >= 0) || length > 1e6 || width > 1e6)
        return {};
    const double theta = angle / 180 * 3.14159265358979323846;
    const double c = std::cos(theta), s = std::sin(theta);
    // Half the sides of the upright box around the segment, with width added each way: length 20
    // and width 3 at angle 0 give hx 13 and hy 3.
    const double hx = std::fabs(c) * length / 2 + width, hy = std::fabs(s) * length / 2 + width;
    const int64_t x0 = std::max<int64_t>(0, int64_t(std::floor(x - hx)));
    const int64_t y0 = std::max<int64_t>(0, int64_t(std::floor(y - hy)));
    const int64_t x1 = std::min<int64_t>(int64_t(frame.cols) - 1, int64_t(std::ceil(x + hx)));
    const int64_t y1 = std::min<int64_t>(int64_t(frame.rows) - 1, int64_t(std::ceil(y + hy)));
    if (x1 < x0 || y1 < y0) return {};
    const int64_t w = x1 - x0 + 1;
    std::vector<uint8_t> other(size_t(w * (y1 - y0 + 1)), 0);
    for (const std::vector<pixel>* o : others)
        for (const pixel& p : *o)
            if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) other[size_t((p.y - y0) * w + (p.x - x0))] = 1;
    std::vector<pixel> out;
    for (int64_t py = y0; py <= y1; ++py)
        for (int64_t px = x0; px <= x1; ++px) {
            if (other[size_t((py - y0) * w + (px - x0))]) continue;
            const double along = (double(px) - x) * c + (double(py) - y) * s;
            const double across = -(double(px) - x) * s + (double(py) - y) * c;
            // The ends are cut square and lie width beyond the segment's: with length 20 and width
            // 3 at angle 0, a pixel at along 13, across 3 is kept, though it is over 4 pixels from
            // the segment's end.
            if (std::fabs(across) > width || std::fabs(along) > length / 2 + width) continue;
            pixel p;
            p.x = int32_t(px);
            p.y = int32_t(py);
            p.A = frame(uint64_t(py), uint64_t(px));
            out.push_back(p);
        }
    return out;
}

PreparedContour PrepareOnPixels(const FittingNeighbours::TBackgroundOptions& options, const TObjKontur& contour,
                                std::vector<pixel> pixels, int32_t index, const Matrix2D<double>& frame,
                                const Matrix2D<bool>& mask, double noise, double background) {
    TObjKontur wide = contour;
    wide.Pixels = std::move(pixels);
    PreparedContour p;
    p.objects.push_back(vastrelMath::ObjKonturToFittObject(wide, index));
    if (contour.State != 0) {
        p.failure = static_cast<BlobCode>(contour.State);
        return p;
    }
    if (p.objects.front().Pixels.empty()) return p;
    // Copied before extractBackground changes the values in place; the subtraction further down
    // starts from these.
    const std::vector<pixel> raw = p.objects.front().Pixels;
    ObjStrob strobe;
    p.plate = FittingNeighbours::extractBackground(p.objects, options, options.method, false, noise, background,
                                                   frame, mask, strobe);
    // A plate reported as failed is still used when its coefficients are finite and not all 0.
    // Only one with nothing to subtract, or with a NaN or infinite coefficient, ends the
    // preparation.
    if (p.plate.Fail && !(std::isfinite(p.plate.A) && std::isfinite(p.plate.B) && std::isfinite(p.plate.C) &&
                          (p.plate.A != 0 || p.plate.B != 0 || p.plate.C != 0))) {
        p.failure = bcPltEr;
        return p;
    }
    // extractBackground raised the pixels below the plate to 0; they are taken again as
    // they are.
    int32_t x0 = 0, y0 = 0;
    // Needs the strobe that extractBackground was given, so it comes after that call. The plate's
    // coordinates count from this corner and not from the frame's.
    FittingNeighbours::PlateSquare(strobe, options, x0, y0);
    std::vector<pixel>& out = p.objects.front().Pixels;
    out = raw;
    // B is the slope along x and A the one along y: with B 0.2, A 0.1 and C 100, a pixel 10
    // columns and 5 rows from the corner loses 2 + 0.5 + 100 = 102.5.
    for (pixel& q : out) q.A -= p.plate.B * (q.x - x0) + p.plate.A * (q.y - y0) + p.plate.C;
    // A plate accepted in spite of its flag must not leave as a failure, so the flag and the
    // object's state are cleared before the brightness is summed.
    p.plate.Fail = false;
    p.objects.front().SourceState = 0;
    p.objects = vastrelMath::CalcSumBr_multi(std::move(p.objects));
    p.ready = true;
    return p;
}

// The tag is the place in `objects`, counted from 0, not the contour index the object was made
// with; a fit given this list needs the same vector in the same order.
std::vector<TXYA> StrobPixels(const std::vector<TFittObject>& objects) {
    std::vector<TXYA> out;
    for (size_t i = 0; i < objects.size(); ++i)
        for (const pixel& p : objects[i].Pixels)
            out.push_back(TXYA{p.x, p.y, p.A, static_cast<int32_t>(i)});
    return out;
}

VihodExt ResultHead(const TFittObject& object, BlobCode code) {
    VihodExt r;
    r.Peak = object.Peak;
    // Copies just the part both records share through TSegmentMeasures, so a field added there is
    // carried over without a change here.
    static_cast<TSegmentMeasures&>(r) = static_cast<const TSegmentMeasures&>(object);
    r.Code = code;
    r.Model = prLong;
    return r;
}

}  // namespace streakfit
