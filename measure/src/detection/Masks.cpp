/*
 * Marks, relabels and measures groups of pixels on frames held as row-major matrices. Rectangles,
 * contours or a brightness level decide which cells of a boolean mask, a label matrix or the frame
 * itself are overwritten; a label is normally the index of a contour in its vector. Other
 * functions go from a contour's pixels to its peak, bounds, centre, rotated copy or summed
 * brightness, and the last few take mean, deviation and clipping of a plain series. Pixels carry x
 * as column and y as row, so matrices are indexed (y, x). Work passes through the arguments, and
 * some steps rest on earlier ones: peaks must be filled in before GetPeaks or the distance-based
 * FillMatrixByPix, and Xw and Yw before pRotate_point.
 */
#include "measure/detection/Masks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "measure/correlation/StrobeMatrix.h"
#include "vastrel/core/Parallel.h"
#include "vastrel/core/TargetRegions.h"
#include "vastrel/numerics/FrameOps.h"

namespace vastrelMath {

namespace {
template <typename T>
bool Inside(const Matrix2D<T>& m, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && uint64_t(x) < m.cols && uint64_t(y) < m.rows;
}
double Rad(double deg) { return deg * std::numbers::pi / 180.0; }
}  // namespace

// Rectangles are half-open and clipped to the mask: xmin = -2 and xmax = 3 mark columns 0, 1 and
// 2. Starting at 0 or above is what makes the unsigned comparison with the matrix size valid.
// Cells already true stay true.
void BlankByUser(const std::vector<TStrobe>& rects, Matrix2D<bool>& mask) {
    for (const TStrobe& s : rects)
        for (int64_t y = std::max<int64_t>(s.ymin, 0); y < s.ymax && uint64_t(y) < mask.rows; ++y)
            for (int64_t x = std::max<int64_t>(s.xmin, 0); x < s.xmax && uint64_t(x) < mask.cols; ++x)
                mask(y, x) = true;
}

// Same clipping as the mask overload, on a bare row-major array that must hold width * height
// values. The 64-bit y keeps the index product from overflowing.
void BlankByUser(const std::vector<TStrobe>& rects, double value, int32_t width, int32_t height, double* array) {
    for (const TStrobe& s : rects)
        for (int64_t y = std::max<int64_t>(s.ymin, 0); y < s.ymax && y < height; ++y)
            for (int64_t x = std::max<int64_t>(s.xmin, 0); x < s.xmax && x < width; ++x)
                array[y * width + x] = value;
}

// Pixels outside the frame are skipped, and value is handed back unchanged. The cast widens the
// product before it is made: row 50000 of a 50000-wide frame would start at 2.5e9, beyond int32_t.
double BlankByUser(const std::vector<TObjKontur>& contours, double value, int32_t width, int32_t height,
                   double* array) {
    for (const TObjKontur& k : contours)
        for (const pixel& p : k.Pixels)
            if (p.x >= 0 && p.x < width && p.y >= 0 && p.y < height) array[int64_t(p.y) * width + p.x] = value;
    return value;
}

namespace {
// A frame's worth of cells is shared among the threads in pieces of this many; each cell
// is set on its own, so the result is the same however they are shared.
constexpr uint64_t kCellsPerPiece = uint64_t(1) << 16;
// Frames smaller than this, such as 1000 x 1000, are done on one thread; 1024 x 1024 is the first
// square size that is shared out.
constexpr uint64_t kThreadedCells = uint64_t(1) << 20;

// Cells [from, end) of f below level set to value, and with Marks marked in m. A block of
// cells none of which is below (nearly all of a frame) is only read: written, its cache lines
// would all go back to memory. A block that has one is written whole, those not below with
// their own bits, so that its loop has no branch and is vectorised.
template <bool Marks>
[[gnu::always_inline]] inline void LowCells(double* f, bool* m, uint64_t from, uint64_t end, double level,
                                            double value) {
    constexpr uint64_t kBlock = 8;
    // A NaN compares false with level, so it keeps its value and gets no mark. Marks are ORed in,
    // which preserves those set earlier.
    const auto cut = [&](uint64_t i0, uint64_t i1) {
        for (uint64_t i = i0; i < i1; ++i) {
            const bool low = f[i] < level;
            f[i] = low ? value : f[i];
            if constexpr (Marks) m[i] = m[i] | low;
        }
    };
    uint64_t i = from;
    for (; i + kBlock <= end; i += kBlock) {
        bool any = false;
        for (uint64_t k = 0; k < kBlock; ++k) any |= f[i + k] < level;
        if (any) cut(i, i + kBlock);
    }
    // The last cells, fewer than a block, are written without the test for a low one.
    cut(i, end);
}

using LowCellsOf = void (*)(double*, bool*, uint64_t, uint64_t, double, double);

// Without marks m is never touched, so it may be null. The wrappers share one signature to let
// SetLow pick among them through a LowCellsOf pointer.
void LowPlain(double* f, bool* m, uint64_t from, uint64_t end, double level, double value) {
    LowCells<false>(f, m, from, end, level, value);
}
void LowMarkedPlain(double* f, bool* m, uint64_t from, uint64_t end, double level, double value) {
    LowCells<true>(f, m, from, end, level, value);
}
#if defined(__x86_64__)
ORVEX_AVX2_BEGIN
// LowCells without marks, eight cells to a test: fewer instructions than the plain loop's
// for a block that is only read.
void LowAvx2(double* f, bool* m, uint64_t from, uint64_t end, double level, double value) {
    const __m256d below = _mm256_set1_pd(level), by = _mm256_set1_pd(value);
    uint64_t i = from;
    for (; i + 8 <= end; i += 8) {
        const __m256d a = _mm256_loadu_pd(f + i), b = _mm256_loadu_pd(f + i + 4);
        const __m256d lowA = _mm256_cmp_pd(a, below, _CMP_LT_OQ), lowB = _mm256_cmp_pd(b, below, _CMP_LT_OQ);
        const __m256d any = _mm256_or_pd(lowA, lowB);
        // testz looks at sign bits only, which is enough here: a comparison lane is all ones or
        // all zeros. The ordered comparison is false for NaN, in agreement with the plain loop.
        if (_mm256_testz_pd(any, any)) continue;
        _mm256_storeu_pd(f + i, _mm256_blendv_pd(a, by, lowA));
        _mm256_storeu_pd(f + i + 4, _mm256_blendv_pd(b, by, lowB));
    }
    // Fewer than eight cells are left, and the plain loop finishes them under the same rule.
    LowCells<false>(f, m, i, end, level, value);
}
void LowMarkedAvx2(double* f, bool* m, uint64_t from, uint64_t end, double level, double value) {
    LowCells<true>(f, m, from, end, level, value);
}
ORVEX_TARGET_END
const bool kAvx2 = HasAvx2();
#else
// The names exist on other platforms too, so the selection in SetLow compiles unchanged; kAvx2
// being false means they are not chosen.
constexpr auto LowAvx2 = LowPlain;
constexpr auto LowMarkedAvx2 = LowMarkedPlain;
constexpr bool kAvx2 = false;
#endif

template <bool Marks>
void SetLow(double level, double value, Matrix2D<double>& frame, bool* m) {
    double* f = frame.data;
    const uint64_t n = frame.size();
    const LowCellsOf cells = Marks ? (kAvx2 ? LowMarkedAvx2 : LowMarkedPlain) : (kAvx2 ? LowAvx2 : LowPlain);
    // Rounded up, so a partial last piece is counted, and an empty frame has none. With 1000000
    // cells there are 16 pieces, the last running from 983040 to the min with n, 1000000. Pieces
    // never overlap, which lets threads write without locking.
    const uint64_t pieces = (n + kCellsPerPiece - 1) / kCellsPerPiece;
    ParallelFor(pieces, n >= kThreadedCells ? WorkerThreads() : 1, [&](uint64_t p) {
        cells(f, m, p * kCellsPerPiece, std::min(n, (p + 1) * kCellsPerPiece), level, value);
    });
}
}  // namespace

// The mask is addressed by the frame's linear index, so it must have the frame's dimensions;
// nothing here checks that. Marks are only added, never cleared.
void SetCountInMatrix(double level, double value, Matrix2D<double>& frame, Matrix2D<bool>& mask) {
    SetLow<true>(level, value, frame, mask.data);
}

void SetCountInMatrix(double level, double value, Matrix2D<double>& frame) {
    SetLow<false>(level, value, frame, nullptr);
}

// No bounds are tested here, unlike in BlankByUser: the pixels must lie inside the mask.
void SetTrueUsedSegment(const std::vector<pixel>& pixels, Matrix2D<bool>& mask) {
    for (const pixel& p : pixels) mask(p.y, p.x) = true;
}
void SetTrueUsedSegment(const TObjKontur& contour, Matrix2D<bool>& mask) { SetTrueUsedSegment(contour.Pixels, mask); }

bool CheckPeakUsedInSegment(int32_t x, int32_t y, const Matrix2D<bool>& mask) { return mask(y, x); }

// Stops at the first marked pixel; a contour without pixels gives false.
bool CheckNearSegmentBool(const Matrix2D<bool>& mask, const TObjKontur& contour) {
    for (const pixel& p : contour.Pixels)
        if (mask(p.y, p.x)) return true;
    return false;
}

// Replaces the contour's pixels with the marked cells in row order, each with its value from the
// frame. The frame must cover the mask's rows and columns, since it is read at the mask's indices.
void GetTrueFromMatrix(TObjKontur& contour, const Matrix2D<bool>& mask, const Matrix2D<double>& frame) {
    contour.Pixels.clear();
    for (uint64_t r = 0; r < mask.rows; ++r)
        for (uint64_t c = 0; c < mask.cols; ++c)
            if (mask(r, c)) contour.Pixels.push_back({int32_t(c), int32_t(r), frame(r, c), 0});
}

void FillMatrixByPix(int32_t value, const std::vector<pixel>& pixels, Matrix2D<int32_t>& labels) {
    for (const pixel& p : pixels) labels(p.y, p.x) = value;
}

// Settles cells claimed by several contours by distance to their peaks. A free cell is taken at
// once; one held by another contour changes hands only if its pixel is strictly nearer to this
// contour's peak. On one row with x = 5, the other peak at 0 and this one at 8, 5 > 3 takes the
// cell; with this peak at 10 the distances tie and the holder keeps it.
void FillMatrixByPix(int32_t index, int32_t freeValue, const std::vector<TObjKontur>& contours,
                     const std::vector<pixel>& pixels, Matrix2D<int32_t>& labels) {
    // index must be a valid position in contours, and the peaks must already be set, for instance
    // by pSearchMaxPeak.
    const TRecPeak& own = contours[index].Peak;
    for (const pixel& p : pixels) {
        int32_t& cell = labels(p.y, p.x);
        // Tested before the range check below, so freeValue may be negative or any other number.
        if (cell == freeValue) {
            cell = index;
            continue;
        }
        // Labels that name no contour are left alone, which also keeps the lookup of the other
        // peak in range.
        if (cell == index || cell < 0 || size_t(cell) >= contours.size()) continue;
        const TRecPeak& other = contours[cell].Peak;
        const double dOther = std::hypot(double(p.x - other.X), double(p.y - other.Y));
        const double dOwn = std::hypot(double(p.x - own.X), double(p.y - own.Y));
        if (dOther > dOwn) cell = index;
    }
}

void MakeArrObjPix(int32_t newValue, int32_t oldValue, const std::vector<pixel>& pixels, Matrix2D<int32_t>& labels) {
    for (const pixel& p : pixels)
        if (labels(p.y, p.x) == oldValue) labels(p.y, p.x) = newValue;
}

// Starts from a cleared matrix, -1 meaning no contour. Where contours overlap the first one keeps
// the cell, because only cells still at -1 are written.
void MakeObjKontur(const std::vector<TObjKontur>& contours, Matrix2D<int32_t>& labels) {
    for (uint64_t i = 0; i < labels.size(); ++i) labels.data[i] = -1;
    for (size_t k = 0; k < contours.size(); ++k)
        for (const pixel& p : contours[k].Pixels)
            if (labels(p.y, p.x) == -1) labels(p.y, p.x) = int32_t(k);
}

// Does not clear the matrix first, and where contours overlap the last one wins, the opposite of
// MakeObjKontur.
void SetDataSegments(const std::vector<TObjKontur>& contours, Matrix2D<int32_t>& labels) {
    for (size_t k = 0; k < contours.size(); ++k)
        for (const pixel& p : contours[k].Pixels) labels(p.y, p.x) = int32_t(k);
}

// width and height are the only limits tested, so they must not exceed the dimensions of labels.
void SetBlankSegments(const TObjKontur& contour, int32_t value, int32_t width, int32_t height,
                      Matrix2D<int32_t>& labels) {
    for (const pixel& p : contour.Pixels)
        if (p.x >= 0 && p.x < width && p.y >= 0 && p.y < height) labels(p.y, p.x) = value;
}

// Clears sparse labels in place. A cell is kept when at least four occupied cells, itself
// included, lie in the window of radius r. Away from the edges and with r = 1, an isolated 2 x 2
// block gives 4 for each cell and stays, while a group of three disappears. Cells cleared earlier
// in the sweep no longer count for later ones, so the result depends on scan order.
void BracSinglePix(Matrix2D<int32_t>& labels, int32_t r, int32_t freeValue) {
    const int64_t rows = int64_t(labels.rows), cols = int64_t(labels.cols);
    for (int64_t i = 0; i < rows; ++i)
        for (int64_t j = 0; j < cols; ++j) {
            if (labels(i, j) == freeValue) continue;
            int count = 0;
            // The window begins at row 1 and column 1 at the lowest, so cells of row 0 and column
            // 0 are not counted, even for themselves.
            for (int64_t a = std::max<int64_t>(i - r, 1); a <= i + r && a < rows; ++a)
                for (int64_t b = std::max<int64_t>(j - r, 1); b <= j + r && b < cols; ++b)
                    if (labels(a, b) != freeValue) ++count;
            if (count <= 3) labels(i, j) = freeValue;
        }
}

double cSumInSegment(const Matrix2D<double>& frame, const TObjKontur& contour, double background) {
    double s = 0;
    for (const pixel& p : contour.Pixels) s += frame(p.y, p.x) - background;
    return s;
}

// Only values above 0 can become the peak, and the first of equal maxima wins. If no pixel is
// positive, Brightness ends as 0 while X and Y keep what they held before.
void SearchMaxPix(const std::vector<pixel>& pixels, TRecPeak& peak) {
    peak.Brightness = 0;
    for (const pixel& p : pixels)
        if (p.A > peak.Brightness) {
            peak.Brightness = p.A;
            peak.X = p.x;
            peak.Y = p.y;
        }
}

void pSearchMaxPeak(std::vector<TObjKontur>& contours) {
    for (TObjKontur& k : contours) SearchMaxPix(k.Pixels, k.Peak);
}

// The order is kept, so a peak's index is also its contour's index.
std::vector<TRecPeak> GetPeaks(const std::vector<TObjKontur>& contours) {
    std::vector<TRecPeak> out;
    out.reserve(contours.size());
    for (const TObjKontur& k : contours) out.push_back(k.Peak);
    return out;
}

// Returns row start, row end, column start, column end, rows first. Without peaks that is the
// whole frame. Peaks at Y = 10 and Y = 40 with margin 5 in 100 rows give rows 5 to 45. An end can
// equal the frame's size, so it is not always a valid index.
std::vector<int64_t> GetPeaksArea(const Matrix2D<double>& frame, const std::vector<TRecPeak>& peaks,
                                  int64_t margin) {
    if (peaks.empty()) return {0, int64_t(frame.rows), 0, int64_t(frame.cols)};
    int64_t minX = peaks[0].X, maxX = peaks[0].X, minY = peaks[0].Y, maxY = peaks[0].Y;
    for (const TRecPeak& p : peaks) {
        minX = std::min<int64_t>(minX, p.X);
        maxX = std::max<int64_t>(maxX, p.X);
        minY = std::min<int64_t>(minY, p.Y);
        maxY = std::max<int64_t>(maxY, p.Y);
    }
    return {std::max<int64_t>(minY - margin, 0), std::min<int64_t>(maxY + margin, int64_t(frame.rows)),
            std::max<int64_t>(minX - margin, 0), std::min<int64_t>(maxX + margin, int64_t(frame.cols))};
}

// The bounds are inclusive. An empty list makes at(0) throw std::out_of_range, as in the other
// min/max functions below.
void SearchMinMax(const std::vector<pixel>& pixels, int32_t& xmin, int32_t& ymin, int32_t& xmax, int32_t& ymax) {
    xmin = xmax = pixels.at(0).x;
    ymin = ymax = pixels.at(0).y;
    for (const pixel& p : pixels) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
}

// Coordinates are truncated towards zero before they are compared, so 3.9 counts as 3 and -0.5 as
// 0.
void SearchMinMax(const std::vector<pixelD>& pixels, int32_t& xmin, int32_t& ymin, int32_t& xmax, int32_t& ymax) {
    xmin = xmax = int32_t(pixels.at(0).x);
    ymin = ymax = int32_t(pixels.at(0).y);
    for (const pixelD& p : pixels) {
        xmin = std::min(xmin, int32_t(p.x));
        xmax = std::max(xmax, int32_t(p.x));
        ymin = std::min(ymin, int32_t(p.y));
        ymax = std::max(ymax, int32_t(p.y));
    }
}

// The outputs come as xmin, xmax, ymin, ymax, whereas SearchMinMax has both minima first; swapping
// one call for the other needs its arguments reordered.
void searchMinMaxIPXY(const std::vector<TIPXY>& pixels, double& xmin, double& xmax, double& ymin, double& ymax) {
    xmin = xmax = pixels.at(0).X;
    ymin = ymax = pixels.at(0).Y;
    for (const TIPXY& p : pixels) {
        xmin = std::min<double>(xmin, p.X);
        xmax = std::max<double>(xmax, p.X);
        ymin = std::min<double>(ymin, p.Y);
        ymax = std::max<double>(ymax, p.Y);
    }
}

void searchMinMaxIPXY(const std::vector<pixel>& pixels, double& xmin, double& xmax, double& ymin, double& ymax) {
    xmin = xmax = pixels.at(0).x;
    ymin = ymax = pixels.at(0).y;
    for (const pixel& p : pixels) {
        xmin = std::min<double>(xmin, p.x);
        xmax = std::max<double>(xmax, p.x);
        ymin = std::min<double>(ymin, p.y);
        ymax = std::max<double>(ymax, p.y);
    }
}

// True on the outermost ring and anywhere beyond it: with 100 columns, x = 0 and x = 99 are border
// and x = 98 is not.
bool CheckBorder(const Matrix2D<double>& frame, int64_t x, int64_t y) {
    return x <= 0 || x >= int64_t(frame.cols) - 1 || y <= 0 || y >= int64_t(frame.rows) - 1;
}

bool CheckBorder(const Matrix2D<bool>& mask, int64_t x, int64_t y) {
    return 0 < x && x < int64_t(mask.cols) && 0 < y && y < int64_t(mask.rows);
}

namespace {
// Length of the run that starts at the first positive value and ends before the first
// exact 0 after it; 1 when there is no positive value.
template <typename Get>
int64_t RunLength(int64_t n, Get get) {
    // Negative values do not end a run, but only a positive one extends it: 0, 2, -1, 3, 0, 5 has
    // first = 1 and last = 3, a length of 3. Negatives trailing before the 0 are therefore not
    // counted.
    int64_t first = -1, last = -1;
    for (int64_t i = 0; i < n; ++i) {
        const double v = get(i);
        if (first < 0) {
            if (v > 0) first = last = i;
        } else if (v == 0) {
            break;
        } else if (v > 0) {
            last = i;
        }
    }
    return first < 0 ? 1 : last - first + 1;
}
}  // namespace

// Finds the column with the longest vertical run and, separately, the row with the longest
// horizontal one, so the two need not cross at a positive cell. Ties go to the lowest index, and a
// matrix with no positive value gives row 0 and column 0, since each run then counts as 1.
void pSearchMaxDist(const Matrix2D<double>& m, int32_t& row, int32_t& column) {
    const int64_t rows = int64_t(m.rows), cols = int64_t(m.cols);
    int64_t best = -1;
    column = 0;
    for (int64_t c = 0; c < cols; ++c) {
        const int64_t len = RunLength(rows, [&](int64_t r) { return m(r, c); });
        if (len > best) {
            best = len;
            column = int32_t(c);
        }
    }
    best = -1;
    row = 0;
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t len = RunLength(cols, [&](int64_t c) { return m(r, c); });
        if (len > best) {
            best = len;
            row = int32_t(r);
        }
    }
}

// row and column are positions within the strobe matrix, not the frame; the caller adds ymin and
// xmin to get frame coordinates.
void pSearchXY(const TObjKontur& contour, int32_t& row, int32_t& column, int32_t& xmin, int32_t& ymin) {
    const Matrix2D<double> strobe = ListToStrob(contour.Pixels, xmin, ymin, 1.0);
    pSearchMaxDist(strobe, row, column);
}

// The crossing of the longest row and column serves as the starting point: xmin = 100 and column =
// 4 put Xw at 104. It has to be stored before cWeightXY2 is called with it. An empty contour
// returns early with its centre unchanged.
void cGeomCenter(TObjKontur& contour, const Matrix2D<double>& frame) {
    if (contour.Pixels.empty()) return;
    int32_t row = 0, column = 0, xmin = 0, ymin = 0;
    pSearchXY(contour, row, column, xmin, ymin);
    contour.Xw = xmin + column;
    contour.Yw = ymin + row;
    cWeightXY2(frame, 20, contour.Xw, contour.Yw);
}

void pcGeomCenter(std::vector<TObjKontur>& contours, const Matrix2D<double>& frame) {
    for (TObjKontur& k : contours) cGeomCenter(k, frame);
}

// A positive angle turns +x towards +y. Results are truncated towards zero, not rounded, so
// different pixels can land on the same cell: about (0, 0) by 45 degrees, (1, 0) becomes 0.707 in
// both coordinates and ends at (0, 0), where the centre pixel is too.
pixel rotate_point(double cx, double cy, double angleDeg, const pixel& p) {
    const double a = Rad(angleDeg);
    pixel out = p;
    out.x = int32_t((p.x - cx) * std::cos(a) - (p.y - cy) * std::sin(a) + cx);
    out.y = int32_t(cy + (p.x - cx) * std::sin(a) + (p.y - cy) * std::cos(a));
    return out;
}

pixelD rotate_point_dbl(double cx, double cy, double angleDeg, const pixelD& p) {
    const double a = Rad(angleDeg);
    pixelD out = p;
    out.x = (p.x - cx) * std::cos(a) - (p.y - cy) * std::sin(a) + cx;
    out.y = cy + (p.x - cx) * std::sin(a) + (p.y - cy) * std::cos(a);
    return out;
}

// Turns the pixels about the contour's Xw and Yw. The copy holds only pixels, each with A set to
// 1, so brightness and peak are not carried over, and truncation may leave duplicates or gaps.
TObjKontur pRotate_point(const TObjKontur& contour, double angleDeg) {
    TObjKontur out;
    out.Pixels.reserve(contour.Pixels.size());
    for (const pixel& p : contour.Pixels) {
        pixel q = rotate_point(contour.Xw, contour.Yw, angleDeg, p);
        q.A = 1;
        out.Pixels.push_back(q);
    }
    return out;
}

// Distance to the infinite line through the two points, not to the segment between them. For (0,
// 0), (4, 0) and the point (2, 3) it is 12 / 4 = 3. Two coincident points give 0 / 0, a NaN.
double cPointToLine(double x1, double y1, double x2, double y2, double px, double py) {
    return std::fabs(px * (y1 - y2) + py * (x2 - x1) + (x1 * y2 - y1 * x2)) /
           std::sqrt((y1 - y2) * (y1 - y2) + (x2 - x1) * (x2 - x1));
}

// Averages from index start to the end; a start at or past the end gives 0, which also avoids
// dividing by zero.
double CalcMath1Arr(const std::vector<double>& values, uint64_t start) {
    if (values.empty() || start >= values.size()) return 0;
    double s = 0;
    for (uint64_t i = start; i < values.size(); ++i) s += values[i];
    return s / double(values.size() - start);
}

// Divides by the number of values, not by one less: 2 and 4 about mean 3 give sqrt(2 / 2) = 1.
// Pass the mean of the same range, as CalcMath1Arr returns it for the same start.
double CalcSKO1Arr(const std::vector<double>& values, uint64_t start, double mean) {
    if (values.empty() || start >= values.size()) return 0;
    double s = 0;
    for (uint64_t i = start; i < values.size(); ++i) s += (mean - values[i]) * (mean - values[i]);
    return std::sqrt(s / double(values.size() - start));
}

// Clips the high side only: mean 10, sigma 2 and factor 3 keep everything up to and including 16,
// however low. A NaN fails the comparison and is dropped.
std::vector<double> Brac1Arr(const std::vector<double>& values, double mean, double sigma, double factor) {
    std::vector<double> out;
    for (double v : values)
        if (v <= mean + sigma * factor) out.push_back(v);
    return out;
}

}  // namespace vastrelMath
