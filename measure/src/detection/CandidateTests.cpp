#include "measure/detection/CandidateTests.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "vastrel/core/Parallel.h"
#include "vastrel/numerics/FrameOps.h"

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

// The Gaussian drawn along lines that start `from` pixels out of a candidate's centre, in
// the kDirections directions, and the whole lines that opposite ones make: the light of a
// trail beyond the candidate's own, which a noise peak's own light does not reach.
struct LinesBeyond {
    std::vector<Weight> half[kDirections], whole[kDirections / 2];
    int reach = 0;
};

LinesBeyond MakeLinesBeyond(double sigma, double from, double length) {
    LinesBeyond l;
    l.reach = int(std::ceil(from + length + kReach * sigma));
    const double a = 1 / (2 * sigma * sigma), e = 1 / (std::sqrt(2.0) * sigma);
    for (int k = 0; k < kDirections; ++k) {
        const double t = 2 * 3.14159265358979323846 * k / kDirections, c = std::cos(t), s = std::sin(t);
        for (int dy = -l.reach; dy <= l.reach; ++dy)
            for (int dx = -l.reach; dx <= l.reach; ++dx) {
                const double u = dx * c + dy * s, v = -dx * s + dy * c;
                const double across = std::exp(-v * v * a);
                const double ahead = 0.5 * (std::erf((from + length - u) * e) - std::erf((from - u) * e)) * across;
                if (ahead > 1e-3) l.half[k].push_back({dx, dy, ahead});
                if (k < kDirections / 2) {
                    const double behind = 0.5 * (std::erf((from + length + u) * e) - std::erf((from + u) * e)) * across;
                    if (ahead + behind > 1e-3) l.whole[k].push_back({dx, dy, ahead + behind});
                }
            }
    }
    return l;
}

// Whether some line beyond the candidate at (x, y) reaches `threshold` matched-filter
// sigmas with the pixels of other segments left out (`others`: the window of the lines'
// reach about the candidate, row by row). A noise peak beside a star or beside another
// peak has their light on the line towards them; a trail's piece has the trail's own
// light between the segments and beyond them.
bool LightBeyond(const Matrix2D<double>& frame, double background, double noise, const LinesBeyond& l,
                 const std::vector<char>& others, int64_t x, int64_t y, double threshold) {
    const int64_t side = 2 * l.reach + 1;
    const auto snr = [&](const std::vector<Weight>& weights) {
        double signal = 0, norm = 0;
        for (const Weight& w : weights) {
            const int64_t r = y + w.dy, c = x + w.dx;
            if (r < 0 || c < 0 || uint64_t(r) >= frame.rows || uint64_t(c) >= frame.cols) continue;
            if (others[size_t((w.dy + l.reach) * side + w.dx + l.reach)]) continue;
            signal += (frame(uint64_t(r), uint64_t(c)) - background) * w.w;
            norm += w.w * w.w;
        }
        return norm > 0 ? signal / (noise * std::sqrt(norm)) : 0.0;
    };
    for (const auto& weights : l.half)
        if (snr(weights) >= threshold) return true;
    for (const auto& weights : l.whole)
        if (snr(weights) >= threshold) return true;
    return false;
}

// The segments' pixel boxes on a grid of square cells: the segments whose pixels may lie
// near a point.
class SegmentCells {
public:
    SegmentCells(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame)
        : columns_(int64_t(frame.cols) / kCell + 1), rows_(int64_t(frame.rows) / kCell + 1),
          cells_(size_t(columns_ * rows_)) {
        for (size_t i = 0; i < segments.size(); ++i) {
            // A combined segment's pixels are its members'.
            const TObjKontur& k = segments[i];
            if (!k.Numbers.empty() || k.Pixels.empty()) continue;
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            SearchMM(k.Pixels, x0, y0, x1, y1);
            ForCells(x0, y0, x1, y1, [&](size_t cell) { cells_[cell].push_back(int32_t(i)); });
        }
    }

    // The window of `reach` about (x, y), row by row, with the pixels of every segment but
    // `own` set.
    void OthersNear(const std::vector<TObjKontur>& segments, size_t own, int64_t x, int64_t y, int reach,
                    std::vector<char>& window) const {
        const int64_t side = 2 * int64_t(reach) + 1;
        window.assign(size_t(side * side), 0);
        ForCells(x - reach, y - reach, x + reach, y + reach, [&](size_t cell) {
            for (int32_t j : cells_[cell]) {
                if (size_t(j) == own) continue;
                for (const pixel& p : segments[size_t(j)].Pixels) {
                    const int64_t dx = p.x - x, dy = p.y - y;
                    if (std::abs(dx) <= reach && std::abs(dy) <= reach)
                        window[size_t((dy + reach) * side + dx + reach)] = 1;
                }
            }
        });
    }

private:
    static constexpr int64_t kCell = 32;

    // The cells that the box [x0, x1] x [y0, y1] meets, in the frame.
    template <typename F>
    void ForCells(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const F& f) const {
        const auto cell = [](int64_t v) { return v < 0 ? int64_t(-1) : v / kCell; };
        for (int64_t r = std::max<int64_t>(cell(y0), 0); r <= std::min(cell(y1), rows_ - 1); ++r)
            for (int64_t c = std::max<int64_t>(cell(x0), 0); c <= std::min(cell(x1), columns_ - 1); ++c)
                f(size_t(r * columns_ + c));
    }

    int64_t columns_, rows_;
    std::vector<std::vector<int32_t>> cells_;
};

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

namespace {

// The tests of the segments of one frame.
class CandidateJudge {
public:
    CandidateJudge(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame, double background,
                   double noise, double sigma, const TCandidateThresholds& thresholds)
        : segments_(segments), frame_(frame), background_(background), noise_(noise), sigma_(sigma),
          thresholds_(thresholds), cells_(segments.size()), order_(segments.size()),
          halfLines_(MakeHalfLines(sigma, thresholds.lineLength)),
          beyond_(MakeLinesBeyond(sigma, thresholds.lineStart * sigma, thresholds.lineLength)),
          near_(segments, frame) {
        // The candidates' centres on a grid of cells as wide as the neighbourhood, for the
        // neighbours of each: the pieces of a faint trail lie a few pixels apart on its
        // line, each too faint alone.
        for (size_t i = 0; i < segments.size(); ++i) {
            cells_[i] = {CellOf(segments[i].Yw), CellOf(segments[i].Xw)};
            order_[i] = i;
        }
        std::sort(order_.begin(), order_.end(), [&](size_t a, size_t b) { return cells_[a] < cells_[b]; });
    }

    // Whether segment i is a point's kind of segment that the tests may end: saturated and
    // plateau segments go their own ways.
    bool Testable(size_t i) const {
        const TObjKontur& k = segments_[i];
        return k.Numbers.empty() && k.Peak.Type != ptPeak1 && k.State == 0 && !k.Pixels.empty();
    }

    // The matched filter of the star's Gaussian at (x, y).
    double PointSnr(double x, double y) const { return LineSnr(frame_, background_, noise_, sigma_, {x, y, 0, 0}, 0, 0); }

    // Whether the frame shows no object in the testable segment i.
    bool NoObject(size_t i) const {
        const TObjKontur& k = segments_[i];
        if (PointSnr(k.Xw, k.Yw) >= thresholds_.point) return false;
        // An elongated segment (a short trail that did not fall apart) along its line.
        const TCandidateLine line = LineOfPixels(k.Pixels, background_, sigma_);
        if (line.length >= 2 * sigma_ &&
            LineSnr(frame_, background_, noise_, sigma_, line, -line.length / 2, line.length / 2) >= thresholds_.point)
            return false;
        const int64_t x = int64_t(std::lround(k.Xw)), y = int64_t(std::lround(k.Yw));
        // A piece of a trail on its own: the light goes on along some line through it.
        if (!Lonely(i) || BestLineThrough(frame_, background_, noise_, halfLines_, x, y) >= thresholds_.line) {
            // Beside other segments (or with light on a line through it) the light must go
            // on beyond its own and theirs.
            thread_local std::vector<char> others;
            near_.OthersNear(segments_, i, x, y, beyond_.reach, others);
            if (LightBeyond(frame_, background_, noise_, beyond_, others, x, y, thresholds_.line)) return false;
        }
        return true;
    }

private:
    int64_t CellOf(double v) const { return int64_t(std::floor(v / thresholds_.neighbours)); }

    bool Lonely(size_t i) const {
        const TObjKontur& k = segments_[i];
        for (int64_t dr = -1; dr <= 1; ++dr)
            for (int64_t dc = -1; dc <= 1; ++dc) {
                const std::pair<int64_t, int64_t> cell{cells_[i].first + dr, cells_[i].second + dc};
                auto it = std::lower_bound(order_.begin(), order_.end(), cell,
                                           [&](size_t a, const std::pair<int64_t, int64_t>& c) { return cells_[a] < c; });
                for (; it != order_.end() && cells_[*it] == cell; ++it)
                    if (*it != i && std::hypot(segments_[*it].Xw - k.Xw, segments_[*it].Yw - k.Yw) <= thresholds_.neighbours)
                        return false;
            }
        return true;
    }

    const std::vector<TObjKontur>& segments_;
    const Matrix2D<double>& frame_;
    double background_, noise_, sigma_;
    TCandidateThresholds thresholds_;
    std::vector<std::pair<int64_t, int64_t>> cells_;
    std::vector<size_t> order_;
    HalfLines halfLines_;
    LinesBeyond beyond_;
    SegmentCells near_;
};

// `test(judge, i)` for every segment, on the frame's threads where there are many; false
// for all without a noise or a star width to judge by.
template <class Test>
std::vector<bool> JudgeEach(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame, double background,
                            double noise, double sigma, const TCandidateThresholds& thresholds, Test test) {
    std::vector<bool> marked(segments.size());
    if (!(sigma > 0) || !(noise > 0) || segments.empty()) return marked;
    const CandidateJudge judge(segments, frame, background, noise, sigma, thresholds);
    std::vector<char> result(segments.size(), 0);  // vector<bool> cannot be written from threads
    const int threads = segments.size() >= kThreadedSegments ? WorkerThreads() : 1;
    ParallelFor(segments.size(), threads, [&](uint64_t i) { result[i] = test(judge, size_t(i)) ? 1 : 0; });
    for (size_t i = 0; i < marked.size(); ++i) marked[i] = result[i] != 0;
    return marked;
}

}  // namespace

std::vector<bool> SegmentsWithoutObject(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame,
                                        double background, double noise, double sigma,
                                        const TCandidateThresholds& thresholds) {
    return JudgeEach(segments, frame, background, noise, sigma, thresholds,
                     [&](const CandidateJudge& judge, size_t i) {
                         // Members of combined segments are the streak fits'.
                         return segments[i].id_stroke == -1 && judge.Testable(i) && judge.NoObject(i);
                     });
}

std::vector<bool> GroupsWithoutLine(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame,
                                    double background, double noise, double sigma,
                                    const TCandidateThresholds& thresholds) {
    return JudgeEach(segments, frame, background, noise, sigma, thresholds, [&](const CandidateJudge& judge, size_t i) {
        const TObjKontur& k = segments[i];
        if (k.Numbers.empty() || k.Pixels.empty() ||
            !std::all_of(k.Numbers.begin(), k.Numbers.end(),
                         [&](int32_t m) { return m >= 0 && size_t(m) < segments.size(); }))
            return false;
        // The members that show an object of their own, the brightest first, with the
        // light at the centre of each.
        std::vector<std::pair<double, const TObjKontur*>> objects;
        for (int32_t m : k.Numbers) {
            const TObjKontur& member = segments[size_t(m)];
            if (!judge.Testable(size_t(m)) || !judge.NoObject(size_t(m)))
                objects.emplace_back(judge.PointSnr(member.Xw, member.Yw), &member);
        }
        std::sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        const TCandidateLine line = LineOfPixels(k.Pixels, background, sigma);
        const double along = LineSnr(frame, background, noise, sigma, line, -line.length / 2, line.length / 2);
        // A group of noise peaks alone is left to the fits: splitting those moves the fits of
        // faint trails near them.
        bool none = false;
        if (objects.size() == 1) {
            none = objects.front().first >= thresholds.point && along < thresholds.starOverLine * objects.front().first;
        } else if (objects.size() > 1 && along < objects.front().first && objects[1].first >= thresholds.point) {
            const TObjKontur &a = *objects[0].second, &b = *objects[1].second;
            none = judge.PointSnr((a.Xw + b.Xw) / 2, (a.Yw + b.Yw) / 2) < thresholds.apart * objects[1].first;
        }
        return none;
    });
}

}  // namespace vastrelMath
