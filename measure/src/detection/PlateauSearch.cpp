// Plateaus: the flat tops of saturated stars, found as groups of nearly equal pixels
// near the frame's maximum.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <string>
#include <utility>
#include <vector>

#include "measure/detection/PeakDetector.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/core/Parallel.h"
#include "vastrel/core/TargetRegions.h"
#include "vastrel/numerics/FrameOps.h"
#include "vastrel/numerics/SeriesMag.h"

namespace {

constexpr double kMaxCounts = 60000.0;
constexpr int kMinGroupSize = 5;
constexpr int kBlankHalfSize = 5;  // 11 x 11 around every plateau pixel

template <typename T>
bool Inside(const Matrix2D<T>& m, int64_t row, int64_t column) {
    return row >= 0 && column >= 0 && uint64_t(row) < m.rows && uint64_t(column) < m.cols;
}

// The frame-sized sweeps go in bands of rows, on several threads for a large frame; the
// bands do not depend on the threads.
constexpr int64_t kRowsPerBand = 256;
constexpr uint64_t kThreadedCells = uint64_t(1) << 20;

int64_t Bands(int64_t rows) { return std::max<int64_t>((rows + kRowsPerBand - 1) / kRowsPerBand, 1); }

int Threads(const Matrix2D<double>& image) {
    return image.size() >= kThreadedCells ? vastrelMath::WorkerThreads() : 1;
}

// The largest number of n values (NaN left out; minus infinity when there is none), the
// first of equal ones: four running maxima, and a largest 0, whose sign depends on the
// order, taken again in order. Made for both instruction sets: comparisons only.
[[gnu::always_inline]] inline double LargestNumberBody(const double* v, uint64_t n) {
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    const auto plain = [&] {
        double m = kNone;
        for (uint64_t i = 0; i < n; ++i)
            if (v[i] > m) m = v[i];
        return m;
    };
    double lanes[4] = {kNone, kNone, kNone, kNone};
    uint64_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k) lanes[k] = v[i + uint64_t(k)] > lanes[k] ? v[i + uint64_t(k)] : lanes[k];
    for (; i < n; ++i) lanes[0] = v[i] > lanes[0] ? v[i] : lanes[0];
    double m = lanes[0];
    for (int k = 1; k < 4; ++k) m = lanes[k] > m ? lanes[k] : m;
    return m == 0 ? plain() : m;
}

double LargestNumberPlain(const double* v, uint64_t n) { return LargestNumberBody(v, n); }
#if defined(__x86_64__)
ORVEX_AVX2_BEGIN
// The same eight at a time in two vectors (the compiler's loop stayed scalar): a maximum
// of numbers does not depend on their order, but for the sign of a largest 0, which the
// plain loop takes again.
double LargestNumberAvx2(const double* v, uint64_t n) {
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    if (n < 8) return LargestNumberBody(v, n);
    // max_pd(x, m) is x > m ? x : m, which leaves a NaN out as the plain loop does.
    __m256d a = _mm256_set1_pd(kNone), b = a;
    uint64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        a = _mm256_max_pd(_mm256_loadu_pd(v + i), a);
        b = _mm256_max_pd(_mm256_loadu_pd(v + i + 4), b);
    }
    double lanes[8];
    _mm256_storeu_pd(lanes, a);
    _mm256_storeu_pd(lanes + 4, b);
    double m = kNone;
    for (double x : lanes) m = x > m ? x : m;
    for (; i < n; ++i) m = v[i] > m ? v[i] : m;
    if (m != 0) return m;
    return LargestNumberBody(v, n);
}
ORVEX_TARGET_END
#else
constexpr auto LargestNumberAvx2 = LargestNumberPlain;
#endif
double LargestNumber(const double* v, uint64_t n);

// The frame's maximum as findMax gives it (the first value when it is not a number, else
// the first of the largest numbers), from the bands' largest numbers taken in order.
double MaximumOf(const Matrix2D<double>& image) {
    if (image.empty()) return std::numeric_limits<double>::quiet_NaN();
    const int64_t bands = Bands(int64_t(image.rows));
    const uint64_t cells = uint64_t(kRowsPerBand) * image.cols;
    std::vector<double> largest(static_cast<size_t>(bands));
    vastrelMath::ParallelFor(uint64_t(bands), Threads(image), [&](uint64_t k) {
        const uint64_t first = k * cells;
        largest[k] = LargestNumber(image.data + first, std::min(cells, image.size() - first));
    });
    double m = image.data[0];
    for (double v : largest)
        if (v > m) m = v;
    return m;
}

// The first of v[c] .. v[end - 1] above t (end when none is). A plateau lies near the
// frame's maximum: nearly every pixel is below it, and is passed over eight at a time.
[[gnu::always_inline]] inline int64_t FirstAboveBody(const double* v, int64_t c, int64_t end, double t) {
    for (; c + 8 <= end; c += 8) {
        bool any = false;
        for (int64_t k = 0; k < 8; ++k) any |= v[c + k] > t;
        if (any) break;
    }
    for (; c < end; ++c)
        if (v[c] > t) return c;
    return end;
}

int64_t FirstAbovePlain(const double* v, int64_t c, int64_t end, double t) { return FirstAboveBody(v, c, end, t); }
#if defined(__x86_64__)
ORVEX_AVX2_BEGIN
// Sixteen at a time in vectors (the compiler's loop of eight stayed scalar), the block that
// holds one above t then searched as the plain loop searches it.
int64_t FirstAboveAvx2(const double* v, int64_t c, int64_t end, double t) {
    const __m256d threshold = _mm256_set1_pd(t);
    for (; c + 16 <= end; c += 16) {
        const __m256d a = _mm256_cmp_pd(_mm256_loadu_pd(v + c), threshold, _CMP_GT_OQ);
        const __m256d b = _mm256_cmp_pd(_mm256_loadu_pd(v + c + 4), threshold, _CMP_GT_OQ);
        const __m256d d = _mm256_cmp_pd(_mm256_loadu_pd(v + c + 8), threshold, _CMP_GT_OQ);
        const __m256d e = _mm256_cmp_pd(_mm256_loadu_pd(v + c + 12), threshold, _CMP_GT_OQ);
        if (_mm256_movemask_pd(_mm256_or_pd(_mm256_or_pd(a, b), _mm256_or_pd(d, e))) != 0) break;
    }
    return FirstAboveBody(v, c, end, t);
}
ORVEX_TARGET_END
const bool kAvx2 = vastrelMath::HasAvx2();
#else
constexpr auto FirstAboveAvx2 = FirstAbovePlain;
constexpr bool kAvx2 = false;
#endif

double LargestNumber(const double* v, uint64_t n) {
    return kAvx2 ? LargestNumberAvx2(v, n) : LargestNumberPlain(v, n);
}

}  // namespace

double PeakDetector::FrameMaximum(const Matrix2D<double>& image) const { return MaximumOf(image); }

void PeakDetector::KnowFrameMaximum(const Matrix2D<double>& image, double maximum, const double* rowLargest) {
    known_ = {image.data, image.rows, image.cols, maximum, rowLargest};
}

bool PeakDetector::Knows(const Matrix2D<double>& image) const {
    return image.data && image.data == known_.data && image.rows == known_.rows && image.cols == known_.cols;
}

double PeakDetector::PlateauThreshold(double maximum, double background, double coefficient, double& tolerance) {
    const double top = std::min(std::trunc(maximum), kMaxCounts);
    tolerance = 0.1 * (top - background);
    return background + coefficient * (top - background);
}

double PeakDetector::CalcPlatoThreshBright(const Matrix2D<double>& image, double background, double coefficient,
                                           double& tolerance) const {
    return PlateauThreshold(Knows(image) ? known_.value : MaximumOf(image), background, coefficient, tolerance);
}

std::vector<TRecPeak> PeakDetector::SearchPlatoPeaks(const vastrelMath::TSegmentOptions& options,
                                                     const Matrix2D<double>& image, double background, double noise,
                                                     Matrix2D<bool>& mask, const PixelsAbove* above) {
    if (image.rows != mask.rows || image.cols != mask.cols)
        vastrelUtils::ThrowErrCode(1401, "plateau search: the mask is " + std::to_string(mask.rows) + " x " +
                                             std::to_string(mask.cols) + ", the image " +
                                             std::to_string(image.rows) + " x " + std::to_string(image.cols));
    // The 3 x 3 test of every scanned pixel needs a border of at least 1.
    const int b = std::max(options.statistics.border, 1);
    double tolerance = 0;
    const double threshold = CalcPlatoThreshBright(image, background, options.plateauLevel, tolerance);

    const int64_t rows = int64_t(image.rows), cols = int64_t(image.cols);
    // Rows r0 .. r1 - 1 of the scan, in scan order. A peak record draws a number as it is
    // made: the records are made after the scan, in its order, as on one thread.
    struct Found {
        int64_t r, c;
        double w;
    };
    // The pixels above the threshold another sweep found, where they cover a rectangle
    // inside the scan's: there only the columns beside the rectangle are swept.
    const bool noted = above && above->image == image.data && above->rows == image.rows &&
                       above->cols == image.cols && above->level == threshold && above->r0 <= above->r1 &&
                       above->c0 <= above->c1 && above->r0 >= b && above->c0 >= b && above->r1 <= rows - b &&
                       above->c1 <= cols - b;
    using Noted = std::vector<std::pair<int64_t, int64_t>>::const_iterator;
    const Noted notedEnd = noted ? above->pixels.end() : Noted{};
    const auto notedRow = [&](int64_t r) {
        return std::lower_bound(above->pixels.begin(), above->pixels.end(), std::pair<int64_t, int64_t>{r, INT64_MIN});
    };
    // Its numbers are copied in: read through references, they were read again at every
    // pixel, since the list written might change them.
    const auto scanRows = [px = static_cast<const double*>(image.data), b = int64_t(b), cols, threshold, tolerance,
                           noted, box = noted ? std::array<int64_t, 4>{above->r0, above->r1, above->c0, above->c1}
                                              : std::array<int64_t, 4>{},
                           notedEnd](int64_t r0, int64_t r1, Noted next, std::vector<Found>& found) {
        const auto firstAbove = kAvx2 ? FirstAboveAvx2 : FirstAbovePlain;
        for (int64_t r = r0; r < r1; ++r) {
            const double* const row = px + r * cols;
            const auto consider = [&](int64_t c) {
                const double w = row[c];
                int alike = 0;
                for (int64_t i = -1; i <= 1; ++i)
                    for (int64_t j = c - 1; j <= c + 1; ++j) {
                        if (i == 0 && j == c) continue;
                        const double v = row[i * cols + j];
                        if (v > threshold && std::fabs(w - v) < tolerance) ++alike;
                    }
                if (alike >= 4) found.push_back({r, c, w});
            };
            const auto sweep = [&](int64_t from, int64_t end) {
                for (int64_t c = from; (c = firstAbove(row, c, end, threshold)) < end; ++c) consider(c);
            };
            if (!noted || r < box[0] || r >= box[1]) {
                sweep(b, cols - b);
                continue;
            }
            sweep(b, box[2]);
            for (; next != notedEnd && next->first == r; ++next)
                if (box[2] <= next->second && next->second < box[3]) consider(next->second);
            sweep(box[3], cols - b);
        }
    };
    const int64_t bands = Bands(rows);
    std::vector<std::vector<Found>> parts(static_cast<size_t>(bands));
    vastrelMath::ParallelFor(uint64_t(bands), Threads(image), [&](uint64_t k) {
        const int64_t r0 = std::max<int64_t>(int64_t(k) * kRowsPerBand, b);
        const int64_t r1 = std::min<int64_t>(int64_t(k + 1) * kRowsPerBand, rows - b);
        scanRows(r0, r1, noted ? notedRow(r0) : Noted{}, parts[k]);
    });
    std::vector<TRecPeak> pixels;
    for (const std::vector<Found>& part : parts)
        for (const Found& f : part) {
            TRecPeak p;
            p.X = int32_t(f.c);
            p.Y = int32_t(f.r);
            p.Brightness = f.w;
            pixels.push_back(p);
        }

    std::vector<std::vector<TRecPeak>> groups;
    pGroupPix(int(cols), int(rows), pixels, groups);
    std::vector<TObjKontur> contours;
    std::vector<TRecPeak> peaks;
    GetPlato_new(image, kMinGroupSize, b, background, noise, groups, mask, contours, peaks);
    return peaks;
}

void PeakDetector::pGroupPix(int columns, int rows, const std::vector<TRecPeak>& pixels,
                             std::vector<std::vector<TRecPeak>>& groups) {
    const int64_t nr = std::max(rows, 0), nc = std::max(columns, 0);
    std::vector<std::vector<int>> members(pixels.size());
    {
        // The label map over the frame, held only for the cells that have a pixel (all other
        // cells are -1 and never change): cell keys in row order, each with its label, which
        // starts as the first pixel on the cell.
        std::vector<std::pair<int64_t, int>> cells;
        for (size_t i = 0; i < pixels.size(); ++i) {
            members[i].push_back(int(i));
            const TRecPeak& p = pixels[i];
            if (p.Y >= 0 && p.X >= 0 && p.Y < nr && p.X < nc) cells.emplace_back(int64_t(p.Y) * nc + p.X, int(i));
        }
        std::stable_sort(cells.begin(), cells.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        cells.erase(std::unique(cells.begin(), cells.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    cells.end());
        const auto at = [&](int64_t key) -> int* {
            const auto it = std::lower_bound(cells.begin(), cells.end(), key,
                                             [](const auto& cell, int64_t k) { return cell.first < k; });
            return it != cells.end() && it->first == key ? &it->second : nullptr;
        };
        // Each run of a row takes the label of its leftmost pixel.
        for (size_t k = 1; k < cells.size(); ++k) {
            if (cells[k].first % nc == 0 || cells[k - 1].first != cells[k].first - 1) continue;
            const int here = cells[k].second, left = cells[k - 1].second;
            members[left].push_back(here);
            cells[k].second = left;
        }
        // Runs touching vertically join the upper one's group, column by column.
        std::vector<size_t> byColumn(cells.size());
        for (size_t k = 0; k < byColumn.size(); ++k) byColumn[k] = k;
        std::sort(byColumn.begin(), byColumn.end(), [&](size_t a, size_t b) {
            const int64_t ca = cells[a].first % nc, cb = cells[b].first % nc;
            return ca != cb ? ca < cb : cells[a].first < cells[b].first;
        });
        for (size_t k : byColumn) {
            const int* below = at(cells[k].first + nc);
            if (!below) continue;
            const int upper = cells[k].second, lower = *below;
            if (upper == lower || members[lower].empty()) continue;
            for (int m : members[lower]) {
                if (int* label = at(int64_t(pixels[m].Y) * nc + pixels[m].X)) *label = upper;
                members[upper].push_back(m);
            }
            members[lower].clear();
        }
    }
    groups.assign(pixels.size(), {});
    for (size_t s = 0; s < members.size(); ++s) {
        groups[s].reserve(members[s].size());
        for (int m : members[s]) groups[s].push_back(pixels[m]);
    }
}

void PeakDetector::GetPlato_new(const Matrix2D<double>& image, int minSize, int border, double background,
                                double noise, const std::vector<std::vector<TRecPeak>>& groups,
                                Matrix2D<bool>& mask, std::vector<TObjKontur>& contours,
                                std::vector<TRecPeak>& peaks) {
    peaks.clear();
    const double cols = double(image.cols), rows = double(image.rows);
    for (const std::vector<TRecPeak>& g : groups) {
        if (int64_t(g.size()) <= minSize) continue;
        double sx = 0, sy = 0;
        for (const TRecPeak& p : g) {
            sx += p.X;
            sy += p.Y;
        }
        const double cx = sx / double(g.size()), cy = sy / double(g.size());
        if (!(border < cx && cx < cols - border && border < cy && cy < rows - border)) continue;
        const int32_t x = int32_t(vastrelMath::RoundDouble(cx));
        const int32_t y = int32_t(vastrelMath::RoundDouble(cy));
        if (!Inside(image, y, x)) continue;

        for (const TRecPeak& p : g) vastrelMath::SetTrueUsedPix(p.Y, p.X, kBlankHalfSize, mask);

        TRecPeak peak;
        peak.Type = ptPeak1;
        peak.X = x;
        peak.Y = y;
        peak.Brightness = image(y, x);
        peak.SN = vastrelMath::cSN3(peak.Brightness, background, noise);
        peak.Id = int32_t(peaks.size());
        peaks.push_back(peak);

        TObjKontur contour;
        contour.Peak = peak;
        contour.Pixels.reserve(g.size());
        for (const TRecPeak& p : g)
            contour.Pixels.push_back({p.X, p.Y, Inside(image, p.Y, p.X) ? image(p.Y, p.X) : 0.0, 0, 0});
        contours.push_back(std::move(contour));
    }
}

void PeakDetector::MakeObjKonturPeak(const std::vector<TRecPeak>& peaks, Matrix2D<int>& labels) const {
    vastrelMath::SetDataArray(labels, -1);
    for (size_t i = 0; i < peaks.size(); ++i)
        if (Inside(labels, peaks[i].Y, peaks[i].X) && labels(peaks[i].Y, peaks[i].X) == -1)
            labels(peaks[i].Y, peaks[i].X) = int(i);
}

void PeakDetector::MakeArrObjPixPeak(int newLabel, int oldLabel, const TRecPeak& peak, Matrix2D<int>& labels) const {
    if (Inside(labels, peak.Y, peak.X) && labels(peak.Y, peak.X) == oldLabel) labels(peak.Y, peak.X) = newLabel;
}
