#pragma once
// Contours, fitting objects and settings for the point-fit tests: a contour is the disc of
// pixels around a pixel, with the frame's values, the peak at that pixel and the weighted
// centre set the way the contour code sets them.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "SyntheticFrame.h"

#include "vastrel/records/FitResult.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/Porogs.h"

namespace fittest {

constexpr double kPi = 3.141592653589793;

inline TObjKontur DiscContour(const Matrix2D<double>& frame, int32_t cx, int32_t cy, double radius,
                              int32_t index, double background) {
    TObjKontur c;
    c.KonturIndex = index;
    c.Peak.X = cx;
    c.Peak.Y = cy;
    c.Peak.SN = 10;
    const int r = static_cast<int>(std::ceil(radius));
    double sw = 0, sx = 0, sy = 0;
    for (int y = cy - r; y <= cy + r; ++y) {
        for (int x = cx - r; x <= cx + r; ++x) {
            if (std::hypot(x - cx, y - cy) > radius) continue;
            if (x < 0 || y < 0 || uint64_t(x) >= frame.cols || uint64_t(y) >= frame.rows) continue;
            const double v = frame(uint64_t(y), uint64_t(x));
            c.Pixels.push_back(pixel{x, y, v, 0, 0});
            sw += v - background;
            sx += x * (v - background);
            sy += y * (v - background);
        }
    }
    c.Xw = sx / sw;
    c.Yw = sy / sw;
    c.Asegm = sw;
    return c;
}

// A fitting object: the disc of pixels of the given radius around (cx, cy), values from
// value(x, y), its peak at the centre, weighted centre and sum from the values.
template <typename F>
TFittObject DiscObject(int32_t cx, int32_t cy, double radius, F value) {
    TFittObject o;
    o.Peak.X = cx;
    o.Peak.Y = cy;
    const int r = static_cast<int>(std::ceil(radius));
    double sw = 0, sx = 0, sy = 0;
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x)
            if (std::hypot(x - cx, y - cy) <= radius) {
                const double v = value(x, y);
                o.Pixels.push_back(pixel{x, y, v, 0, 0});
                sw += v;
                sx += x * v;
                sy += y * v;
            }
    o.Xw = sx / sw;
    o.Yw = sy / sw;
    o.Asegm = sw;
    return o;
}

// Derivatives of a point-sampled Gaussian A / (2 pi s^2) exp(-r^2 / (2 s^2)) at (x, y)
// with respect to (A, s, X, Y).
inline std::vector<double> GaussGradient(double A, double s, double X, double Y, double x,
                                         double y) {
    const double dx = x - X;
    const double dy = y - Y;
    const double r2 = dx * dx + dy * dy;
    const double e = std::exp(-r2 / (2 * s * s));
    const double n = 2 * kPi * s * s;
    return {e / n, A * e * (-2 / (n * s) + r2 / (n * s * s * s)), A * e * dx / (n * s * s),
            A * e * dy / (n * s * s)};
}

// Inverse of a small symmetric positive matrix by Gauss-Jordan elimination.
inline std::vector<std::vector<double>> Invert(std::vector<std::vector<double>> a) {
    const size_t n = a.size();
    std::vector<std::vector<double>> inv(n, std::vector<double>(n, 0));
    for (size_t i = 0; i < n; ++i) inv[i][i] = 1;
    for (size_t c = 0; c < n; ++c) {
        size_t p = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        std::swap(a[c], a[p]);
        std::swap(inv[c], inv[p]);
        const double d = a[c][c];
        for (size_t k = 0; k < n; ++k) {
            a[c][k] /= d;
            inv[c][k] /= d;
        }
        for (size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (size_t k = 0; k < n; ++k) {
                a[r][k] -= f * a[c][k];
                inv[r][k] -= f * inv[c][k];
            }
        }
    }
    return inv;
}

// Cramér-Rao bounds (standard deviations) of (A, s, X, Y), or of (A, X, Y) with the width
// known, for white noise of the given sigma over the pixels of the contour.
inline std::vector<double> CramerRao(const std::vector<pixel>& pixels, double A, double s, double X,
                                     double Y, double noise, bool widthKnown) {
    std::vector<size_t> params = widthKnown ? std::vector<size_t>{0, 2, 3}
                                            : std::vector<size_t>{0, 1, 2, 3};
    const size_t n = params.size();
    std::vector<std::vector<double>> F(n, std::vector<double>(n, 0));
    for (const auto& p : pixels) {
        const auto g = GaussGradient(A, s, X, Y, p.x, p.y);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) F[i][j] += g[params[i]] * g[params[j]] / (noise * noise);
    }
    const auto inv = Invert(F);
    std::vector<double> out;
    for (size_t i = 0; i < n; ++i) out.push_back(std::sqrt(inv[i][i]));
    return out;
}

// Stars of 9,000 ADU and width 1.5 px on a sky of 1,000 (noise 10), one in each cell of a
// grid of `side` cells a row, 60 px apart, or two in each cell 4.7 px apart; each with its
// disc contour of radius 3 and its true position.
struct StarField {
    Matrix2D<double> frame;
    std::vector<TObjKontur> contours;
    std::vector<std::pair<double, double>> truth;
};

inline StarField MakeStarField(bool pairs, int stars, int side) {
    orvextest::SynthFrame f;
    f.width = f.height = side * 60 + 40;
    f.background = 1000;
    f.noise = 10;
    f.seed = 77;
    std::vector<std::pair<int, int>> peaks;
    for (int i = 0; i < stars; ++i) {
        const int cell = pairs ? i / 2 : i;
        const double x = 40 + (cell % side) * 60 + 0.3 + (pairs && i % 2 ? 4.5 : 0);
        const double y = 40 + (cell / side) * 60 + 0.6 + (pairs && i % 2 ? 1.5 : 0);
        f.stars.push_back({x, y, 9000, 1.5});
        peaks.push_back({int(x + 0.5), int(y + 0.5)});
    }
    StarField field;
    for (const auto& st : f.stars) field.truth.push_back({st.x, st.y});
    field.frame = orvextest::RenderFrame(f);
    for (size_t i = 0; i < peaks.size(); ++i)
        field.contours.push_back(
            DiscContour(field.frame, peaks[i].first, peaks[i].second, 3.0, int32_t(i), f.background));
    return field;
}

}  // namespace fittest
