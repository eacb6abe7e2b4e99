// Plateaus: the flat tops of saturated stars, found as groups of nearly equal pixels
// near the frame's maximum.
#include <algorithm>
#include <cmath>
#include <string>

#include "measure/detection/PeakDetector.h"
#include "vastrel/core/FuncRes.h"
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

}  // namespace

double PeakDetector::CalcPlatoThreshBright(const Matrix2D<double>& image, double background, double coefficient,
                                           double& tolerance) const {
    const double top = std::min(std::trunc(vastrelMath::findMax(image)), kMaxCounts);
    tolerance = 0.1 * (top - background);
    return background + coefficient * (top - background);
}

std::vector<TRecPeak> PeakDetector::SearchPlatoPeaks(const vastrelMath::TSegmentOptions& options,
                                                     const Matrix2D<double>& image, double background, double noise,
                                                     Matrix2D<bool>& mask) {
    if (image.rows != mask.rows || image.cols != mask.cols)
        vastrelUtils::ThrowErrCode(1401, "plateau search: the mask is " + std::to_string(mask.rows) + " x " +
                                             std::to_string(mask.cols) + ", the image " +
                                             std::to_string(image.rows) + " x " + std::to_string(image.cols));
    // The 3 x 3 test of every scanned pixel needs a border of at least 1.
    const int b = std::max(options.statistics.border, 1);
    double tolerance = 0;
    const double threshold = CalcPlatoThreshBright(image, background, options.plateauLevel, tolerance);

    std::vector<TRecPeak> pixels;
    const int64_t rows = int64_t(image.rows), cols = int64_t(image.cols);
    for (int64_t r = b; r < rows - b; ++r)
        for (int64_t c = b; c < cols - b; ++c) {
            const double w = image(r, c);
            if (!(w > threshold)) continue;
            int alike = 0;
            for (int64_t i = r - 1; i <= r + 1; ++i)
                for (int64_t j = c - 1; j <= c + 1; ++j) {
                    if (i == r && j == c) continue;
                    const double v = image(i, j);
                    if (v > threshold && std::fabs(w - v) < tolerance) ++alike;
                }
            if (alike < 4) continue;
            TRecPeak p;
            p.X = int32_t(c);
            p.Y = int32_t(r);
            p.Brightness = w;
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
