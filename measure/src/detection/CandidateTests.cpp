#include "measure/detection/CandidateTests.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vastrel/core/Parallel.h"

namespace vastrelMath {

namespace {

// Half the window a model is summed over, in PSF sigmas: the Gaussian is below 1e-3 there.
constexpr double kReach = 3.7;
// Segments below which the tests are not worth sharing between threads.
constexpr size_t kThreadedSegments = 256;

// The Gaussian drawn along half-lines from a pixel's centre, in 24 directions: a faint
// trail's piece found on its own has the rest of the trail on one side or both.
constexpr int kDirections = 24;

struct Weight {
    int32_t dx, dy;
    double w;
};

struct HalfLines {
    std::vector<Weight> weights[kDirections];
    double squares[kDirections] = {};   // sum of the squared weights
    double across[kDirections / 2] = {};  // sum of the products of opposite half-lines
};

HalfLines MakeHalfLines(double sigma, double length) {
    HalfLines h;
    const int reach = int(std::ceil(length + kReach * sigma));
    const double a = 1 / (2 * sigma * sigma), e = 1 / (std::sqrt(2.0) * sigma);
    std::vector<double> grid[kDirections];
    const size_t side = size_t(2 * reach + 1);
    for (int k = 0; k < kDirections; ++k) {
        const double t = 2 * 3.14159265358979323846 * k / kDirections, c = std::cos(t), s = std::sin(t);
        grid[k].assign(side * side, 0.0);
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const double u = dx * c + dy * s, v = -dx * s + dy * c;
                const double m = 0.5 * (std::erf((length - u) * e) - std::erf(-u * e)) * std::exp(-v * v * a);
                grid[k][size_t(dy + reach) * side + size_t(dx + reach)] = m;
                if (m > 1e-3) {
                    h.weights[k].push_back({dx, dy, m});
                    h.squares[k] += m * m;
                }
            }
    }
    for (int k = 0; k < kDirections / 2; ++k)
        for (size_t i = 0; i < side * side; ++i)
            if (grid[k][i] > 1e-3 && grid[k + kDirections / 2][i] > 1e-3) h.across[k] += grid[k][i] * grid[k + kDirections / 2][i];
    return h;
}

// The largest matched-filter SNR of the half-lines and the whole lines through (x, y).
double BestLineThrough(const Matrix2D<double>& frame, double background, double noise, const HalfLines& h, int64_t x,
                       int64_t y) {
    double signal[kDirections];
    for (int k = 0; k < kDirections; ++k) {
        double sum = 0;
        for (const Weight& w : h.weights[k]) {
            const int64_t r = y + w.dy, c = x + w.dx;
            if (r >= 0 && c >= 0 && uint64_t(r) < frame.rows && uint64_t(c) < frame.cols)
                sum += (frame(uint64_t(r), uint64_t(c)) - background) * w.w;
        }
        signal[k] = sum;
    }
    double best = -1e300;
    for (int k = 0; k < kDirections; ++k) best = std::max(best, signal[k] / std::sqrt(h.squares[k]));
    for (int k = 0; k < kDirections / 2; ++k) {
        const int o = k + kDirections / 2;
        const double norm = std::sqrt(h.squares[k] + h.squares[o] + 2 * h.across[k]);
        best = std::max(best, (signal[k] + signal[o]) / norm);
    }
    return best / noise;
}

}  // namespace

TCandidateLine LineOfPixels(const std::vector<pixel>& pixels, double background, double sigma) {
    TCandidateLine line;
    if (pixels.empty()) return line;
    double w = 0, sx = 0, sy = 0;
    for (const pixel& p : pixels) {
        const double a = std::max(p.A - background, 0.0);
        w += a;
        sx += a * p.x;
        sy += a * p.y;
    }
    // A segment with no light above the background (a hole) is taken with equal weights.
    const bool flat = !(w > 0);
    const auto weight = [&](const pixel& p) { return flat ? 1.0 : std::max(p.A - background, 0.0); };
    if (flat) {
        w = double(pixels.size());
        sx = sy = 0;
        for (const pixel& p : pixels) {
            sx += p.x;
            sy += p.y;
        }
    }
    line.x = sx / w;
    line.y = sy / w;
    double xx = 0, yy = 0, xy = 0;
    for (const pixel& p : pixels) {
        const double a = weight(p), dx = p.x - line.x, dy = p.y - line.y;
        xx += a * dx * dx;
        yy += a * dy * dy;
        xy += a * dx * dy;
    }
    line.angle = 0.5 * std::atan2(2 * xy, xx - yy);
    const double c = std::cos(line.angle), s = std::sin(line.angle);
    double lo = 0, hi = 0;
    for (const pixel& p : pixels) {
        const double u = (p.x - line.x) * c + (p.y - line.y) * s;
        lo = std::min(lo, u);
        hi = std::max(hi, u);
    }
    // The pixels reach past the line's ends by about where the PSF falls to the contour's
    // threshold; the centre is that of the span, the light's weight pulls it to one end.
    line.length = std::max(hi - lo - 3 * sigma, 0.0);
    const double mid = 0.5 * (lo + hi);
    line.x += mid * c;
    line.y += mid * s;
    return line;
}

double LineSnr(const Matrix2D<double>& frame, double background, double noise, double sigma,
               const TCandidateLine& line, double from, double to) {
    if (frame.empty() || !(sigma > 0) || !(noise > 0) || !std::isfinite(line.x) || !std::isfinite(line.y)) return 0;
    const double c = std::cos(line.angle), s = std::sin(line.angle);
    const double reach = kReach * sigma;
    const double x0 = line.x + from * c, y0 = line.y + from * s, x1 = line.x + to * c, y1 = line.y + to * s;
    const auto clampRow = [&](double v) { return int64_t(std::clamp(v, 0.0, double(frame.rows) - 1)); };
    const auto clampCol = [&](double v) { return int64_t(std::clamp(v, 0.0, double(frame.cols) - 1)); };
    const int64_t c0 = clampCol(std::floor(std::min(x0, x1) - reach)), c1 = clampCol(std::ceil(std::max(x0, x1) + reach));
    const int64_t r0 = clampRow(std::floor(std::min(y0, y1) - reach)), r1 = clampRow(std::ceil(std::max(y0, y1) + reach));
    const double across = 1 / (2 * sigma * sigma), edge = 1 / (std::sqrt(2.0) * sigma);
    const bool point = !(to > from);
    double signal = 0, norm = 0;
    for (int64_t r = r0; r <= r1; ++r)
        for (int64_t col = c0; col <= c1; ++col) {
            const double dx = double(col) - line.x, dy = double(r) - line.y;
            const double u = dx * c + dy * s, v = -dx * s + dy * c;
            const double along = point ? std::exp(-(u - from) * (u - from) * across)
                                       : 0.5 * (std::erf((to - u) * edge) - std::erf((from - u) * edge));
            const double m = along * std::exp(-v * v * across);
            signal += (frame(uint64_t(r), uint64_t(col)) - background) * m;
            norm += m * m;
        }
    return norm > 0 ? signal / (noise * std::sqrt(norm)) : 0;
}

std::vector<bool> SegmentsWithoutObject(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame,
                                        double background, double noise, double sigma,
                                        const TCandidateThresholds& thresholds) {
    std::vector<bool> ends(segments.size());
    if (!(sigma > 0) || !(noise > 0) || segments.empty()) return ends;
    // The candidates' centres on a grid of cells as wide as the neighbourhood, for the
    // neighbours of each: the pieces of a faint trail lie a few pixels apart on its line,
    // each too faint alone.
    const double reach = thresholds.neighbours;
    const auto cellOf = [&](double v) { return int64_t(std::floor(v / reach)); };
    std::vector<std::pair<int64_t, int64_t>> cells(segments.size());
    std::vector<size_t> order(segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        cells[i] = {cellOf(segments[i].Yw), cellOf(segments[i].Xw)};
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cells[a] < cells[b]; });
    const auto lonely = [&](size_t i) {
        const TObjKontur& k = segments[i];
        for (int64_t dr = -1; dr <= 1; ++dr)
            for (int64_t dc = -1; dc <= 1; ++dc) {
                const std::pair<int64_t, int64_t> cell{cells[i].first + dr, cells[i].second + dc};
                auto it = std::lower_bound(order.begin(), order.end(), cell,
                                           [&](size_t a, const std::pair<int64_t, int64_t>& c) { return cells[a] < c; });
                for (; it != order.end() && cells[*it] == cell; ++it)
                    if (*it != i && std::hypot(segments[*it].Xw - k.Xw, segments[*it].Yw - k.Yw) <= reach) return false;
            }
        return true;
    };
    const HalfLines halfLines = MakeHalfLines(sigma, thresholds.lineLength);
    std::vector<char> result(segments.size(), 0);
    const int threads = segments.size() >= kThreadedSegments ? WorkerThreads() : 1;
    ParallelFor(segments.size(), threads, [&](uint64_t i) {
        const TObjKontur& k = segments[i];
        // Only a point candidate on its own: combined segments and their members are the
        // streak fits', saturated and plateau segments go their own ways.
        if (!k.Numbers.empty() || k.id_stroke != -1 || k.Peak.Type == ptPeak1 || k.State != 0 || k.Pixels.empty())
            return;
        if (LineSnr(frame, background, noise, sigma, {k.Xw, k.Yw, 0, 0}, 0, 0) >= thresholds.point) return;
        // An elongated segment (a short trail that did not fall apart) along its line.
        const TCandidateLine line = LineOfPixels(k.Pixels, background, sigma);
        if (line.length >= 2 * sigma &&
            LineSnr(frame, background, noise, sigma, line, -line.length / 2, line.length / 2) >= thresholds.point)
            return;
        if (!lonely(i)) return;
        // A piece of a trail on its own: the light goes on along some line through it.
        const double through = BestLineThrough(frame, background, noise, halfLines, int64_t(std::lround(k.Xw)),
                                               int64_t(std::lround(k.Yw)));
        if (through >= thresholds.line) return;
        result[i] = 1;
    });
    for (size_t i = 0; i < ends.size(); ++i) ends[i] = result[i] != 0;
    return ends;
}

}  // namespace vastrelMath
