#pragma once
// Frames with trails from the synthetic frame writer and the contours the detection would
// hand to the streak fit: the pixels near a trail with the frame's values, the peak at
// the brightest of them, one member, and the shape measured the way the contour code
// measures it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/numerics/ContourShape.h"
#include "vastrel/records/FitResult.h"

namespace streaktest {

constexpr double kPi = std::numbers::pi;

// A trail of the given centre, length, angle and sigma whose peak stands snr noise
// levels above the background.
inline orvextest::SynthTrail Trail(double xc, double yc, double length, double angle,
                                   double sigma, double snr, double noise) {
    const double c = std::cos(angle / 180 * kPi), s = std::sin(angle / 180 * kPi);
    orvextest::SynthTrail t;
    t.x1 = xc - length / 2 * c;
    t.y1 = yc - length / 2 * s;
    t.x2 = xc + length / 2 * c;
    t.y2 = yc + length / 2 * s;
    t.sigma = sigma;
    t.flux = snr * noise * std::sqrt(2 * kPi) * length * sigma;
    return t;
}

inline double DistanceToTrail(const orvextest::SynthTrail& t, double x, double y) {
    const double dx = t.x2 - t.x1, dy = t.y2 - t.y1;
    const double L2 = dx * dx + dy * dy;
    const double u = L2 > 0 ? std::clamp(((x - t.x1) * dx + (y - t.y1) * dy) / L2, 0.0, 1.0) : 0.0;
    return std::hypot(x - (t.x1 + u * dx), y - (t.y1 + u * dy));
}

// The contour of the frame's pixels within radius of the trail, with its shape.
inline TObjKontur TrailContour(const Matrix2D<double>& frame, const orvextest::SynthTrail& t,
                               double radius) {
    TObjKontur c;
    const int x0 = int(std::floor(std::min(t.x1, t.x2) - radius)), x1 = int(std::ceil(std::max(t.x1, t.x2) + radius));
    const int y0 = int(std::floor(std::min(t.y1, t.y2) - radius)), y1 = int(std::ceil(std::max(t.y1, t.y2) + radius));
    double best = -1e300;
    for (int y = std::max(0, y0); y <= y1 && y < int(frame.rows); ++y)
        for (int x = std::max(0, x0); x <= x1 && x < int(frame.cols); ++x) {
            if (DistanceToTrail(t, x, y) > radius) continue;
            const double v = frame(uint64_t(y), uint64_t(x));
            c.Pixels.push_back(pixel{x, y, v, 0, 0});
            if (v > best) {
                best = v;
                c.Peak.X = x;
                c.Peak.Y = y;
                c.Peak.Brightness = v;
            }
        }
    c.Numbers = {0};
    vastrelMath::calcEccentricityInternal(c);
    return c;
}

// A point contour: the disc around a pixel, no members.
inline TObjKontur DiscContour(const Matrix2D<double>& frame, int cx, int cy, double radius) {
    TObjKontur c;
    c.Peak.X = cx;
    c.Peak.Y = cy;
    for (int y = cy - int(radius); y <= cy + int(radius); ++y)
        for (int x = cx - int(radius); x <= cx + int(radius); ++x)
            if (std::hypot(x - cx, y - cy) <= radius)
                c.Pixels.push_back(pixel{x, y, frame(uint64_t(y), uint64_t(x)), 0, 0});
    return c;
}

// A result no fitter writes: any change to it shows.
inline VihodExt Sentinel() {
    VihodExt r;
    r.X = -777;
    r.Y = -555;
    r.A = 12345;
    r.Code = bcBadParts;
    return r;
}

// The lines of a text file.
inline std::vector<std::string> LogLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream f(path);
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
}

// Angles of a segment are equal modulo 180 degrees.
inline double AngleGap(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 180.0);
    return std::min(d, 180.0 - d);
}

}  // namespace streaktest
