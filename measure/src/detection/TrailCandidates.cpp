#include "measure/detection/TrailCandidates.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "measure/detection/CandidateTests.h"

namespace vastrelMath {

namespace {

// The largest matched-filter SNR of a point on the line at pixel steps (a star lies on it
// within half a pixel), the brightest pixel's place first: the scan ends once a point
// exceeds `enough`, the value then returned.
double BestPoint(const std::vector<pixel>& pixels, const TCandidateLine& line, const Matrix2D<double>& frame,
                 double background, double noise, double sigma, double enough) {
    const double half = line.length / 2;
    const pixel* top = &pixels.front();
    for (const pixel& p : pixels)
        if (p.A > top->A) top = &p;
    const double at = (top->x - line.x) * std::cos(line.angle) + (top->y - line.y) * std::sin(line.angle);
    const double first = -half + std::clamp(std::round(at + half), 0.0, std::floor(half * 2 + 1e-9));
    double best = LineSnr(frame, background, noise, sigma, line, first, first);
    for (double t = -half; t <= half + 1e-9 && !(best > enough); t += 1)
        if (t != first) best = std::max(best, LineSnr(frame, background, noise, sigma, line, t, t));
    return best;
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
        if (!k.Numbers.empty() || k.id_stroke != -1 || k.Peak.Type == ptPeak1 || k.State != 0 || k.Flag ||
            k.Pixels.empty())
            continue;
        // The line's length first: one pass over the pixels, and a star's line is short.
        const TCandidateLine line = LineOfPixels(k.Pixels, background, sigma);
        if (!(line.length >= thresholds.length * sigma)) continue;
        const double along = LineSnr(frame, background, noise, sigma, line, -line.length / 2, line.length / 2);
        if (!(along > 0) || !(along * along >= thresholds.gain)) continue;
        // A point above this fails one of the two tests: the scan may end there.
        const double enough = std::min(along / thresholds.ratio, std::sqrt(along * along - thresholds.gain));
        if (!(BestPoint(k.Pixels, line, frame, background, noise, sigma, enough) > enough)) {
            out.push_back(i);
            continue;
        }
        // A faint piece of a trail shows little of it alone: the rest lies on its line.
        const double point = BestPoint(k.Pixels, line, frame, background, noise, sigma, HUGE_VAL);
        if (!(point < thresholds.faintPoint)) continue;
        const double p = std::max(point, 0.0);
        const double extended = ExtendedSnr(line, frame, background, noise, sigma, thresholds.extension);
        if (extended >= thresholds.ratio * point && extended * extended - p * p >= thresholds.gain) out.push_back(i);
    }
    return out;
}

}  // namespace vastrelMath
