#include "measure/detection/TrailCandidates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "measure/detection/CandidateTests.h"

namespace vastrelMath {

namespace {

// How far a point's Gaussian is summed, in PSF sigmas (as LineSnr sums it).
constexpr double kPointReach = 3.7;

// The largest matched-filter SNR of a point on the line at pixel steps (a star lies on it
// within half a pixel), the brightest pixel's place first: the scan ends once a point
// exceeds `enough`, the value then returned.
template <typename PointAt>
double BestPoint(const std::vector<pixel>& pixels, const TCandidateLine& line, double enough, const PointAt& pointAt) {
    const double half = line.length / 2;
    const pixel* top = &pixels.front();
    for (const pixel& p : pixels)
        if (p.A > top->A) top = &p;
    const double at = (top->x - line.x) * std::cos(line.angle) + (top->y - line.y) * std::sin(line.angle);
    const double first = -half + std::clamp(std::round(at + half), 0.0, std::floor(half * 2 + 1e-9));
    double best = pointAt(first);
    for (double t = -half; t <= half + 1e-9 && !(best > enough); t += 1)
        if (t != first) best = std::max(best, pointAt(t));
    return best;
}

double BestPoint(const std::vector<pixel>& pixels, const TCandidateLine& line, const Matrix2D<double>& frame,
                 double background, double noise, double sigma, double enough) {
    return BestPoint(pixels, line, enough,
                     [&](double t) { return LineSnr(frame, background, noise, sigma, line, t, t); });
}

// LineSnr at a point, its Gaussian taken as the product of a row's and a column's: a
// tenth of the exponentials, for the many faint segments the piece search looks at.
double PointSnr(const Matrix2D<double>& frame, double background, double noise, double sigma, double x, double y) {
    const double reach = kPointReach * sigma, across = 1 / (2 * sigma * sigma);
    const auto c0 = int64_t(std::clamp(std::floor(x - reach), 0.0, double(frame.cols) - 1));
    const auto c1 = int64_t(std::clamp(std::ceil(x + reach), 0.0, double(frame.cols) - 1));
    const auto r0 = int64_t(std::clamp(std::floor(y - reach), 0.0, double(frame.rows) - 1));
    const auto r1 = int64_t(std::clamp(std::ceil(y + reach), 0.0, double(frame.rows) - 1));
    std::array<double, 64> wx{};
    if (c1 - c0 >= int64_t(wx.size()) || r1 - r0 >= int64_t(wx.size())) return 0;
    double nx = 0, ny = 0, signal = 0;
    for (int64_t col = c0; col <= c1; ++col) {
        const double w = std::exp(-(double(col) - x) * (double(col) - x) * across);
        wx[size_t(col - c0)] = w;
        nx += w * w;
    }
    for (int64_t r = r0; r <= r1; ++r) {
        const double wy = std::exp(-(double(r) - y) * (double(r) - y) * across);
        ny += wy * wy;
        double row = 0;
        for (int64_t col = c0; col <= c1; ++col) row += (frame(uint64_t(r), uint64_t(col)) - background) * wx[size_t(col - c0)];
        signal += wy * row;
    }
    const double norm = nx * ny;
    return norm > 0 ? signal / (noise * std::sqrt(norm)) : 0;
}

// The largest matched-filter SNR of the line drawn `extension` PSF sigmas past one end or
// both.
double ExtendedSnr(const TCandidateLine& line, const Matrix2D<double>& frame, double background, double noise,
                   double sigma, double extension) {
    const double half = line.length / 2, reach = extension * sigma;
    double best = -HUGE_VAL;
    for (const auto& [from, to] :
         {std::pair{-half - reach, half + reach}, std::pair{-half - reach, half}, std::pair{-half, half + reach}})
        best = std::max(best, LineSnr(frame, background, noise, sigma, line, from, to));
    return best;
}

// The skip list both tests share: a lone segment that the point fits would measure.
bool LonePoint(const TObjKontur& k) {
    return k.Numbers.empty() && k.id_stroke == -1 && k.Peak.Type != ptPeak1 && k.State == 0 && !k.Flag &&
           !k.Pixels.empty();
}

constexpr double kPi = 3.14159265358979323846;
// A segment on a piece's line this much brighter than it (peak SNR), or this bright, is
// another object: within `kBandSigmas` PSF sigmas of the line its light is on it.
constexpr double kBrighterPiece = 1.5, kBrightPiece = 8.0, kBandSigmas = 3.0;
constexpr int kBins = 36;  // directions about a piece, 10 degrees each

// The light about (x, y) from 1.5 PSF sigmas out to `radius`, by direction: each bin's sum
// above the background and its pixels.
struct Directions {
    std::array<double, kBins> sum{}, count{};
    // The three bins about `b` (a ray of 30 degrees): their SNR, and their light-weighted
    // direction in radians.
    std::pair<double, double> Ray(int b, double noise) const {
        double s = 0, n = 0, at = 0, weight = 0;
        for (int d = -1; d <= 1; ++d) {
            const size_t i = size_t((b + d + kBins) % kBins);
            s += sum[i];
            n += count[i];
            const double w = std::max(sum[i], 0.0);
            at += w * (b + d + 0.5);
            weight += w;
        }
        const double centre = weight > 0 ? at / weight : b + 0.5;
        return {n > 0 ? s / (noise * std::sqrt(n)) : 0, centre * 2 * kPi / kBins};
    }
};

Directions LightAbout(const Matrix2D<double>& frame, double background, double x, double y, double inner,
                      double radius) {
    Directions d;
    const auto row0 = int64_t(std::max(0.0, std::floor(y - radius)));
    const auto row1 = int64_t(std::min(double(frame.rows) - 1, std::ceil(y + radius)));
    const auto col0 = int64_t(std::max(0.0, std::floor(x - radius)));
    const auto col1 = int64_t(std::min(double(frame.cols) - 1, std::ceil(x + radius)));
    for (int64_t r = row0; r <= row1; ++r)
        for (int64_t c = col0; c <= col1; ++c) {
            const double dx = double(c) - x, dy = double(r) - y, r2 = dx * dx + dy * dy;
            if (r2 < inner * inner || r2 > radius * radius) continue;
            const double v = frame(uint64_t(r), uint64_t(c)) - background;
            if (!std::isfinite(v)) continue;
            double a = std::atan2(dy, dx);
            if (a < 0) a += 2 * kPi;
            const auto b = size_t(std::min(kBins - 1, int(a / (2 * kPi) * kBins)));
            d.sum[b] += v;
            d.count[b] += 1;
        }
    return d;
}

}  // namespace

TLineAgainstPoint LineAgainstPoint(const std::vector<pixel>& pixels, const Matrix2D<double>& frame, double background,
                                   double noise, double sigma, double extension) {
    TLineAgainstPoint m;
    if (pixels.empty()) return m;
    const TCandidateLine line = LineOfPixels(pixels, background, sigma);
    m.length = line.length;
    m.along = LineSnr(frame, background, noise, sigma, line, -line.length / 2, line.length / 2);
    m.point = BestPoint(pixels, line, frame, background, noise, sigma, HUGE_VAL);
    m.extended = ExtendedSnr(line, frame, background, noise, sigma, extension);
    return m;
}

std::vector<size_t> ElongatedPoints(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame,
                                    double background, double noise, double sigma,
                                    const TTrailCandidateThresholds& thresholds) {
    std::vector<size_t> out;
    if (!(sigma > 0) || !(noise > 0) || !std::isfinite(sigma) || !std::isfinite(noise)) return out;
    for (size_t i = 0; i < segments.size(); ++i) {
        const TObjKontur& k = segments[i];
        if (!LonePoint(k)) continue;
        // The line's length first: one pass over the pixels, and a star's line is short.
        const TCandidateLine line = LineOfPixels(k.Pixels, background, sigma);
        if (!(line.length >= thresholds.length * sigma)) continue;
        // Drawn in full: nearly every segment here is a star, far above the gain.
        const double along = LineSnr(frame, background, noise, sigma, line, -line.length / 2, line.length / 2);
        if (!(along > 0) || !(along * along >= thresholds.gain)) continue;
        // A point above this fails one of the two tests: the scan may end there.
        const double enough = std::min(along / thresholds.ratio, std::sqrt(along * along - thresholds.gain));
        const double some = BestPoint(k.Pixels, line, frame, background, noise, sigma, enough);
        if (!(some > enough)) {
            out.push_back(i);
            continue;
        }
        // A faint piece of a trail shows little of it alone: the rest lies on its line. The
        // best point is at least the one that ended the scan: a star's is bright at once.
        if (!(some < thresholds.faintPoint)) continue;
        const double point = BestPoint(k.Pixels, line, frame, background, noise, sigma, HUGE_VAL);
        if (!(point < thresholds.faintPoint)) continue;
        const double p = std::max(point, 0.0);
        const double extended = ExtendedSnr(line, frame, background, noise, sigma, thresholds.extension);
        if (extended >= thresholds.ratio * point && extended * extended - p * p >= thresholds.gain) out.push_back(i);
    }
    return out;
}

std::vector<TPieceLine> FaintPiecesOnLines(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame,
                                           double background, double noise, double sigma,
                                           const std::vector<size_t>& taken,
                                           const TTrailCandidateThresholds& thresholds) {
    std::vector<TPieceLine> out;
    if (!(sigma > 0) || !(noise > 0) || !std::isfinite(sigma) || !std::isfinite(noise) || frame.empty()) return out;
    const double longest = *std::max_element(std::begin(thresholds.reaches), std::end(thresholds.reaches)) * sigma;
    for (size_t i = 0; i < segments.size(); ++i) {
        const TObjKontur& k = segments[i];
        if (!LonePoint(k) || std::binary_search(taken.begin(), taken.end(), i)) continue;
        const TCandidateLine own = LineOfPixels(k.Pixels, background, sigma);
        // Past the faint end the scan may stop: such a segment is not looked at.
        const double point = BestPoint(k.Pixels, own, thresholds.searchTop, [&](double t) {
            return PointSnr(frame, background, noise, sigma, own.x + t * std::cos(own.angle),
                            own.y + t * std::sin(own.angle));
        });
        if (!(point >= thresholds.searchPoint) || !(point < thresholds.searchTop)) continue;
        // The direction first, from the light all round: one line per way it may go on
        // (one side, or both), tried at each reach.
        const Directions about = LightAbout(frame, background, own.x, own.y, 1.5 * sigma, longest);
        double oneSnr = -HUGE_VAL, oneAngle = 0, bothSnr = -HUGE_VAL, bothAngle = 0;
        for (int b = 0; b < kBins; ++b) {
            const auto [snr, angle] = about.Ray(b, noise);
            if (snr > oneSnr) oneSnr = snr, oneAngle = angle;
            if (b < kBins / 2) {
                const auto [back, backAngle] = about.Ray(b + kBins / 2, noise);
                (void)backAngle;
                if (snr + back > bothSnr) bothSnr = snr + back, bothAngle = angle;
            }
        }
        const double p = std::max(point, 0.0);
        TPieceLine best;
        double bestGain = -HUGE_VAL;
        const auto tryLine = [&](double angle, double from, double to) {
            const TCandidateLine line{own.x, own.y, angle, 0};
            const double along = LineSnrOrBound(frame, background, noise, sigma, line, from, to, thresholds.ratio * point);
            const double gain = along * along - p * p;
            if (along >= thresholds.ratio * point && gain > bestGain) {
                bestGain = gain;
                best = {i, own.x, own.y, angle, from, to, along, point};
            }
        };
        for (double reach : thresholds.reaches) {
            tryLine(oneAngle, 0, reach * sigma);
            tryLine(bothAngle, -reach * sigma, reach * sigma);
        }
        if (!(bestGain >= thresholds.searchGain)) continue;
        // A brighter object on the line (a star beside a faint one) gives its light, not a
        // trail's: the piece stays a point.
        const double c = std::cos(best.angle), s = std::sin(best.angle), band = kBandSigmas * sigma;
        const double bright = std::min(kBrightPiece, kBrighterPiece * k.Peak.SN);
        const bool brighter = std::any_of(segments.begin(), segments.end(), [&](const TObjKontur& o) {
            if (&o == &k || o.Pixels.empty() || !(o.Peak.SN >= bright)) return false;
            const double dx = o.Peak.X - best.x, dy = o.Peak.Y - best.y;
            const double t = dx * c + dy * s, u = -dx * s + dy * c;
            return std::fabs(u) <= band && t >= best.from - band && t <= best.to + band;
        });
        if (!brighter) out.push_back(best);
    }
    return out;
}

}  // namespace vastrelMath
