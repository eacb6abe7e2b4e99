#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "linalg.h"
#include "vastrel/numerics/ContourShape.h"

using namespace vastrelMath;

namespace {

constexpr double kPi = 3.141592653589793;

// A shape on the frame: its pixels with values and its outline (pixels with a
// 4-neighbour outside the shape).
struct Shape {
    std::string name;
    std::vector<pixel> pixels;
    std::vector<pixel> border;
};

Shape MakeShape(const std::string& name, int x0, int y0, int half, const std::function<bool(int, int)>& inside,
                const std::function<double(int, int)>& value) {
    Shape s{name, {}, {}};
    for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx) {
            if (!inside(dx, dy)) continue;
            const pixel p{x0 + dx, y0 + dy, value(dx, dy), 0};
            s.pixels.push_back(p);
            if (!inside(dx + 1, dy) || !inside(dx - 1, dy) || !inside(dx, dy + 1) || !inside(dx, dy - 1))
                s.border.push_back(p);
        }
    return s;
}

std::vector<Shape> Shapes() {
    auto flat = [](int, int) { return 80.0; };
    auto gauss = [](double su, double sv, double deg) {
        const double a = deg * kPi / 180;
        return [=](int dx, int dy) {
            const double u = dx * std::cos(a) + dy * std::sin(a);
            const double v = -dx * std::sin(a) + dy * std::cos(a);
            return 100 + 1000 * std::exp(-(u * u / (su * su) + v * v / (sv * sv)) / 2);
        };
    };
    auto ellipse = [](double a, double b, double deg) {
        const double r = deg * kPi / 180;
        return [=](int dx, int dy) {
            const double u = dx * std::cos(r) + dy * std::sin(r);
            const double v = -dx * std::sin(r) + dy * std::cos(r);
            return u * u / (a * a) + v * v / (b * b) <= 1;
        };
    };
    return {
        MakeShape("horizontal bar", 20, 30, 8, [](int dx, int dy) { return dy == 0 && dx >= -4 && dx <= 4; },
                  gauss(3, 1, 0)),
        MakeShape("vertical bar", 15, 12, 8, [](int dx, int dy) { return dx == 0 && dy >= -3 && dy <= 3; }, flat),
        MakeShape("diagonal line", 40, 40, 8, [](int dx, int dy) { return dx == dy && dx >= 0 && dx <= 5; },
                  gauss(2, 2, 0)),
        MakeShape("ellipse along x", 50, 40, 8, ellipse(6, 3, 0), gauss(4, 2, 0)),
        MakeShape("ellipse at 30 degrees", 60, 25, 10, ellipse(8, 3, 30), gauss(5, 2, 30)),
        MakeShape("ellipse at -60 degrees", 33, 70, 10, ellipse(7, 2.5, -60), gauss(4, 1.5, -60)),
        MakeShape("flat disc", 25, 25, 6, ellipse(4.2, 4.2, 0), flat),
        MakeShape("rectangle", 70, 10, 8, [](int dx, int dy) { return dx >= -5 && dx <= 4 && dy >= -2 && dy <= 1; },
                  gauss(6, 3, 10)),
    };
}

struct Expected {
    double xw, yw, xc, yc, mxx, myy, mxy, exc, angle, length, width, xbox, ybox;
};

// Everything recomputed from the definitions, with the eccentricity and the angle from
// the eigenvalues and eigenvectors of the moment matrix (ALGLIB's symmetric solver).
Expected Independent(const Shape& s) {
    Expected e{};
    double mn = s.pixels[0].A;
    for (const pixel& p : s.pixels) mn = std::min(mn, p.A);
    double sw = 0, sx = 0, sy = 0;
    for (const pixel& p : s.pixels) {
        const double w = p.A - mn > 0 ? p.A - mn : 1;
        sw += w;
        sx += w * p.x;
        sy += w * p.y;
        e.xc += p.x;
        e.yc += p.y;
    }
    e.xw = sx / sw;
    e.yw = sy / sw;
    e.xc /= static_cast<double>(s.pixels.size());
    e.yc /= static_cast<double>(s.pixels.size());
    for (const pixel& p : s.pixels) {
        const double v = p.A - mn + 1;
        e.mxx += (p.x - e.xw) * (p.x - e.xw) * v;
        e.myy += (p.y - e.yw) * (p.y - e.yw) * v;
        e.mxy += (p.x - e.xw) * (p.y - e.yw) * v;
    }
    alglib::real_2d_array m;
    m.setlength(2, 2);
    m(0, 0) = e.mxx;
    m(0, 1) = m(1, 0) = e.mxy;
    m(1, 1) = e.myy;
    alglib::real_1d_array d;
    alglib::real_2d_array z;
    EXPECT_TRUE(alglib::smatrixevd(m, 2, 1, true, d, z));
    e.exc = std::sqrt(1 - d[0] / d[1]);
    double angle = std::atan2(z(1, 1), z(0, 1)) * 180 / kPi;  // major axis direction
    while (angle <= -90) angle += 180;
    while (angle > 90) angle -= 180;
    e.angle = angle;

    // Length: the distance between the extreme pixels along x (first of the largest x,
    // last of the smallest x in list order) and along y (of the largest y the one with
    // the largest x, of the smallest y the one with the smallest x).
    const pixel* maxX = nullptr;
    const pixel* minX = nullptr;
    const pixel* maxY = nullptr;
    const pixel* minY = nullptr;
    for (const pixel& p : s.pixels) {
        if (!maxX || p.x > maxX->x) maxX = &p;
        if (!minX || p.x <= minX->x) minX = &p;
        if (!maxY || p.y > maxY->y || (p.y == maxY->y && p.x > maxY->x)) maxY = &p;
        if (!minY || p.y < minY->y || (p.y == minY->y && p.x <= minY->x)) minY = &p;
    }
    auto dist = [](const pixel* a, const pixel* b) { return std::hypot(double(a->x - b->x), double(a->y - b->y)); };
    e.length = std::max(dist(maxX, minX), dist(maxY, minY));

    double dmin = 1e300;
    for (const pixel& b : s.border) dmin = std::min(dmin, std::hypot(b.x - e.xc, b.y - e.yc));
    e.width = s.border.empty() ? 1 : 2 * dmin + 1;
    e.xbox = (minX->x + maxX->x) / 2.0;
    e.ybox = (minY->y + maxY->y) / 2.0;
    return e;
}

}  // namespace

TEST(ContourShape, ShapesAgreeWithAnIndependentComputation) {
    for (const Shape& s : Shapes()) {
        SCOPED_TRACE(s.name);
        const Expected e = Independent(s);
        TObjKontur k;
        k.Pixels = s.pixels;
        k.Border = s.border;
        k.Angle = 77;  // overwritten even where the moments give no direction
        const strob_params r = calcEccentricityInternal(k);

        const double tol = 1e-9;
        EXPECT_NEAR(r.Xw, e.xw, tol);
        EXPECT_NEAR(r.Yw, e.yw, tol);
        EXPECT_NEAR(r.Xc, e.xc, tol);
        EXPECT_NEAR(r.Yc, e.yc, tol);
        EXPECT_NEAR(r.Mxx, e.mxx, 1e-7 * (1 + e.mxx));
        EXPECT_NEAR(r.Myy, e.myy, 1e-7 * (1 + e.myy));
        EXPECT_NEAR(r.Mxy, e.mxy, 1e-7 * (1 + std::fabs(e.mxy)));
        EXPECT_NEAR(r.Exc, e.exc, 1e-7);
        if (std::fabs(r.Mxx - r.Myy) + std::fabs(r.Mxy) > 1e-9 * (r.Mxx + r.Myy)) {
            EXPECT_NEAR(r.Angle, e.angle, 1e-6);
        }
        EXPECT_NEAR(r.Length, e.length, tol);
        EXPECT_NEAR(r.Width, e.width, tol);
        EXPECT_NEAR(r.Xbox, e.xbox, tol);
        EXPECT_NEAR(r.Ybox, e.ybox, tol);

        // The contour carries the same values; the pixels end ordered by descending y,
        // equal y by descending x.
        EXPECT_EQ(k.Xw, r.Xw);
        EXPECT_EQ(k.Yc, r.Yc);
        EXPECT_EQ(k.Length, r.Length);
        EXPECT_EQ(k.Width, r.Width);
        EXPECT_EQ(k.Exc, r.Exc);
        EXPECT_EQ(k.Angle, r.Angle);
        for (size_t i = 1; i < k.Pixels.size(); ++i) {
            const pixel& a = k.Pixels[i - 1];
            const pixel& b = k.Pixels[i];
            EXPECT_TRUE(a.y > b.y || (a.y == b.y && a.x > b.x));
        }
        EXPECT_EQ(r.Lead1, 0);
        EXPECT_EQ(r.Lead2, 0);
        EXPECT_TRUE(r.Points.empty());
    }
}

TEST(ContourShape, KnownShapeValues) {
    const std::vector<Shape> shapes = Shapes();
    // A straight line has one non-zero eigenvalue.
    for (int i : {0, 1, 2}) {
        TObjKontur k;
        k.Pixels = shapes[static_cast<size_t>(i)].pixels;
        EXPECT_NEAR(calcEccentricityInternal(k).Exc, 1, 1e-12) << shapes[static_cast<size_t>(i)].name;
    }
    TObjKontur bar;
    bar.Pixels = shapes[0].pixels;
    EXPECT_EQ(calcEccentricityInternal(bar).Length, 8);
    TObjKontur vertical;
    vertical.Pixels = shapes[1].pixels;
    const strob_params v = calcEccentricityInternal(vertical);
    EXPECT_EQ(v.Length, 6);
    EXPECT_NEAR(v.Angle, 90, 1e-12);
    TObjKontur diag;
    diag.Pixels = shapes[2].pixels;
    const strob_params d = calcEccentricityInternal(diag);
    EXPECT_NEAR(d.Length, 5 * std::sqrt(2.0), 1e-12);
    // Mxx equals Myy on a diagonal, yet the line has a direction.
    EXPECT_EQ(d.Mxx, d.Myy);
    EXPECT_NEAR(d.Angle, 45, 1e-9);
    TObjKontur anti;
    for (int i = 0; i < 5; ++i) anti.Pixels.push_back({10 + i, 20 - i, 50, 0});
    EXPECT_NEAR(calcEccentricityInternal(anti).Angle, -45, 1e-9);
    // Round and symmetric: no eccentricity, and the angle is not touched.
    TObjKontur disc;
    disc.Pixels = shapes[6].pixels;
    disc.Angle = 12;
    const strob_params o = calcEccentricityInternal(disc);
    EXPECT_EQ(o.Mxy, 0);
    EXPECT_EQ(o.Mxx, o.Myy);
    EXPECT_EQ(o.Exc, 0);
    EXPECT_EQ(o.Angle, 0);
    EXPECT_EQ(disc.Angle, 0);
    // Three pixels share the largest x: the first of them in list order, (4, -1), and the
    // last of the smallest x, (-4, 1), are the extremes.
    EXPECT_DOUBLE_EQ(o.Length, std::hypot(8.0, 2.0));
}

TEST(ContourShape, CentresAndBrightness) {
    double x, y, mx, my;
    cMathAndWeightXY(std::vector<pixel>{{0, 0, 5, 0}, {2, 0, 15, 0}}, 10, x, y, mx, my);
    EXPECT_DOUBLE_EQ(x, 10.0 / 6);  // weights 1 (substituted) and 5
    EXPECT_EQ(y, 0);
    EXPECT_EQ(mx, 1);
    EXPECT_EQ(my, 0);

    cMathAndWeightXY(std::vector<pixelD>{{0, 1, 14, 0}, {2, 3, 12, 0}}, 10, x, y, mx, my);
    EXPECT_DOUBLE_EQ(x, 4.0 / 6);
    EXPECT_DOUBLE_EQ(y, (4.0 + 6) / 6);
    EXPECT_EQ(mx, 1);
    EXPECT_EQ(my, 2);
    cMathAndWeightXY(std::vector<pixelD>{{1, 1, 10, 0}, {3, 1, 10, 0}}, 10, x, y, mx, my);
    EXPECT_FALSE(std::isfinite(x));  // no weight at all
    EXPECT_EQ(mx, 2);
    cMathAndWeightXY(std::vector<pixel>{}, 0, x, y, mx, my);
    EXPECT_TRUE(std::isnan(x) && std::isnan(y) && std::isnan(mx) && std::isnan(my));

    cWeightXY({{1, 0, 1, 0}, {4, 2, 2, 0}}, x, y);
    EXPECT_DOUBLE_EQ(x, 3);
    EXPECT_DOUBLE_EQ(y, 4.0 / 3);

    EXPECT_EQ(cMathBr(std::vector<pixelD>{{0, 0, 2, 0}, {0, 0, 5, 0}}), 3.5);
    EXPECT_EQ(cMathBr(std::vector<pixel>{{0, 0, 2, 0}, {0, 0, 6, 0}, {0, 0, 1, 0}}), 3);
    EXPECT_EQ(cMathBr(std::vector<pixelD>{}), 0);
    EXPECT_EQ(cMathBr(std::vector<pixel>{}), 0);
    EXPECT_EQ(cMinC({{0, 0, 2, 0}, {0, 0, -6, 0}, {0, 0, 1, 0}}), -6);
    EXPECT_EQ(cMinC({}), 0);
}

TEST(ContourShape, MomentsAndLength) {
    strob_params s;
    s.Mxx = 3;
    s.Angle = 40;
    s.Lead1 = 9;
    const strob_params before = s;
    cMoments({{4, 4, 10, 0}}, 4, 4, s);
    EXPECT_EQ(s, before);

    cMoments({{0, 0, 7, 0}, {2, 0, 7, 0}}, 1, 0, s);
    EXPECT_EQ(s.Mxx, 2);
    EXPECT_EQ(s.Myy, 0);
    EXPECT_EQ(s.Mxy, 0);
    EXPECT_EQ(s.Exc, 1);
    EXPECT_EQ(s.Angle, 0);
    EXPECT_EQ(s.Lead1, 0);

    // The faintest pixel weighs 1, the others 1 + their excess over it.
    cMoments({{0, 0, 5, 0}, {0, 2, 8, 0}}, 0, 1, s);
    EXPECT_EQ(s.Myy, 1 * 1 + 4 * 1);
    EXPECT_NEAR(s.Angle, 90, 1e-12);

    struct Case {
        std::vector<pixel> pixels;
        double length;
    };
    const std::vector<Case> cases{
        {{}, 0},
        {{{7, 7, 1, 0}}, 0},
        {{{0, 0, 1, 0}, {3, 4, 1, 0}}, 5},
        {{{0, 0, 1, 0}, {10, 1, 1, 0}, {5, 3, 1, 0}}, std::hypot(10.0, 1.0)},
        {{{2, 0, 1, 0}, {0, 9, 1, 0}, {3, 5, 1, 0}}, std::hypot(2.0, 9.0)},
    };
    for (const Case& c : cases) {
        std::vector<pixel> p = c.pixels;
        EXPECT_DOUBLE_EQ(calcLength(p), c.length);
        for (size_t i = 1; i < p.size(); ++i) EXPECT_GE(p[i - 1].y, p[i].y);
    }
    EXPECT_TRUE(sortpixelX({3, 0, 0, 0}, {2, 9, 0, 0}));
    EXPECT_FALSE(sortpixelX({2, 0, 0, 0}, {2, 9, 0, 0}));
    EXPECT_TRUE(sortpixelY({0, 3, 0, 0}, {9, 2, 0, 0}));
}

// The length is the longer of the distances between the ends of the pixels stably sorted
// by x downwards and then by y downwards, and the pixels are left in that order: pixel
// lists in rows upwards, downwards, shuffled, with repeated pixels and columns of equal x
// (whose first and last of the sort by x are not the same pixel) give what the two sorts
// give, to the bit and in the same order (the marks tell repeated pixels apart).
TEST(ContourShape, LengthAndOrderAreThoseOfTheTwoStableSorts) {
    const auto bySorts = [](std::vector<pixel>& p) {
        std::stable_sort(p.begin(), p.end(), sortpixelX);
        const double d1 = std::hypot(double(p.front().x) - p.back().x, double(p.front().y) - p.back().y);
        std::stable_sort(p.begin(), p.end(), sortpixelY);
        const double d2 = std::hypot(double(p.front().x) - p.back().x, double(p.front().y) - p.back().y);
        return std::max(d1, d2);
    };
    std::mt19937 random(7);
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<pixel> p;
        const int n = 1 + int(random() % 60);
        const int spread = 1 + int(random() % 9);
        for (int i = 0; i < n; ++i)
            p.push_back({int32_t(random() % spread), int32_t(random() % spread), double(i), 0, i});
        const int kind = trial % 4;
        const auto rowsUp = [](const pixel& a, const pixel& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); };
        if (kind == 1) std::sort(p.begin(), p.end(), rowsUp);
        if (kind == 2) std::sort(p.begin(), p.end(), [&](const pixel& a, const pixel& b) { return rowsUp(b, a); });
        if (kind == 3) {
            std::sort(p.begin(), p.end(), rowsUp);
            p.erase(std::unique(p.begin(), p.end(),
                                [](const pixel& a, const pixel& b) { return a.x == b.x && a.y == b.y; }),
                    p.end());
            if (trial % 8 == 3) std::reverse(p.begin(), p.end());
        }
        std::vector<pixel> expected = p;
        const double length = bySorts(expected);
        EXPECT_EQ(calcLength(p), length) << "trial " << trial;
        EXPECT_EQ(p, expected) << "trial " << trial;
    }
}

TEST(ContourShape, StoredCentresWidthAndNumbering) {
    const std::vector<pixel> square{{10, 10, 5, 0}, {11, 10, 9, 0}, {10, 11, 5, 0}, {11, 11, 5, 0}};

    // A type-1 peak with a weighted centre keeps the stored centres.
    TObjKontur stored;
    stored.Peak.Type = ptPeak1;
    stored.Pixels = square;
    stored.Xw = 10.25;
    stored.Yw = 10.75;
    stored.Xc = 10.4;
    stored.Yc = 10.6;
    strob_params r = calcEccentricityInternal(stored);
    EXPECT_EQ(r.Xw, 10.25);
    EXPECT_EQ(r.Yw, 10.75);
    EXPECT_EQ(r.Xc, 10.4);
    EXPECT_EQ(r.Yc, 10.6);
    EXPECT_EQ(r.Width, 1);  // no border pixels

    // A stored plain centre with a 0 coordinate gives way to the weighted one.
    TObjKontur zeroY = stored;
    zeroY.Yc = 0;
    r = calcEccentricityInternal(zeroY);
    EXPECT_EQ(r.Xc, 10.25);
    EXPECT_EQ(r.Yc, 10.75);

    // Type 0: computed from the pixels, weights A - min with 1 for the faintest.
    TObjKontur computed;
    computed.Pixels = square;
    computed.Xw = 99;
    r = calcEccentricityInternal(computed);
    EXPECT_DOUBLE_EQ(r.Xw, (10 + 11 * 4 + 10 + 11) / 7.0);
    EXPECT_DOUBLE_EQ(r.Xc, 10.5);

    // A computed plain centre at x 0 is replaced by the weighted centre.
    TObjKontur atZero;
    atZero.Pixels = {{-1, 3, 1, 0}, {1, 3, 5, 0}};
    r = calcEccentricityInternal(atZero);
    EXPECT_EQ(r.Xc, r.Xw);
    EXPECT_EQ(r.Yc, r.Yw);

    // Width from the nearest border pixel: 2 pixels away gives 5.
    TObjKontur wide;
    wide.Pixels = {{20, 20, 1, 0}, {21, 20, 1, 0}, {22, 20, 1, 0}, {23, 20, 1, 0}, {24, 20, 1, 0}};
    wide.Border = {{20, 20, 1, 0}, {24, 20, 1, 0}, {22, 23, 1, 0}};
    EXPECT_DOUBLE_EQ(calcEccentricityInternal(wide).Width, 5);

    // An empty contour: NaN centres, nothing read out of range.
    TObjKontur empty;
    r = calcEccentricityInternal(empty);
    EXPECT_TRUE(std::isnan(r.Xw));
    EXPECT_EQ(r.Length, 0);
    EXPECT_EQ(r.Xbox, 0);

    std::vector<TObjKontur> list(3);
    for (TObjKontur& k : list) k.Pixels = square;
    list[0].Peak.Radius = 4;
    list[1].Peak.Radius = 6;
    list[1].Radius = 2;
    list[2].KonturIndex = 17;
    CalcEccentricity(list);
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].KonturIndex, static_cast<int>(i));
    EXPECT_EQ(list[0].Radius, 4);  // took its peak's radius
    EXPECT_EQ(list[1].Radius, 2);
    EXPECT_EQ(list[2].Radius, 0);
    EXPECT_DOUBLE_EQ(list[1].Xc, 10.5);
}
