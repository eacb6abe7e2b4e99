#include "measure/detection/TrailCandidates.h"

#include <algorithm>
#include <cmath>

#include "measure/detection/CandidateTests.h"

namespace vastrelMath {

TLineAgainstPoint LineAgainstPoint(const std::vector<pixel>& pixels, const Matrix2D<double>& frame, double background,
                                   double noise, double sigma) {
    TLineAgainstPoint m;
    const TCandidateLine line = LineOfPixels(pixels, background, sigma);
    m.length = line.length;
    const double half = line.length / 2;
    m.along = LineSnr(frame, background, noise, sigma, line, -half, half);
    // The point at pixel steps along the line: a star lies on it within half a pixel.
    m.point = -HUGE_VAL;
    for (double t = -half; t <= half + 1e-9; t += 1)
        m.point = std::max(m.point, LineSnr(frame, background, noise, sigma, line, t, t));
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
        if (!(LineOfPixels(k.Pixels, background, sigma).length >= thresholds.length * sigma)) continue;
        const TLineAgainstPoint m = LineAgainstPoint(k.Pixels, frame, background, noise, sigma);
        const double point = std::max(m.point, 0.0);
        if (m.along > 0 && m.along >= thresholds.ratio * m.point && m.along * m.along - point * point >= thresholds.gain)
            out.push_back(i);
    }
    return out;
}

}  // namespace vastrelMath
