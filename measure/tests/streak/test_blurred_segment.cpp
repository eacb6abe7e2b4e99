// The blurred-segment model against a direct numerical integral of a Gaussian along the
// segment (scipy's quad), its closed-form values on the axis and at the ends, its
// symmetry and total brightness, and its derivatives (the model's own and the fit
// callbacks' Jacobian) against central differences.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../../src/streak/SegmentSweep.h"
#include "TempDir.h"
#include "ap.h"
#include "measure/streak/BlurredSegment.h"

using namespace NeosKeltranaAnalytic;

namespace {

constexpr double kPi = std::numbers::pi;

struct Trail {
    double A, s, x0, y0, L, angle;
    SegmentParams Params() const {
        const double t = angle / 180 * kPi;
        return {A, s, x0, y0, L * std::cos(t), L * std::sin(t)};
    }
};

struct Point {
    Trail trail;
    double x, y;
    std::string name;
};

// Trails of several lengths, angles and blurs.
std::vector<Trail> Trails() {
    const double lengths[] = {0.6, 4.0, 12.0, 40.0};
    const double angles[] = {0.0, 30.0, 90.0, 135.0, -70.0};
    const double sigmas[] = {0.8, 1.5, 2.6};
    std::vector<Trail> out;
    int n = 0;
    for (double L : lengths)
        for (double a : angles) {
            const double s = sigmas[n % 3];
            out.push_back({1000.0 + 137.0 * n, s, 50.3 + 0.11 * n, 40.7 - 0.07 * n, L, a});
            ++n;
        }
    return out;
}

// Points on the axis, at the ends, beside the trail and beyond its ends, given by their
// distance along the trail from its centre (t) and across it (p).
std::vector<Point> Points() {
    std::vector<Point> out;
    for (const Trail& tr : Trails()) {
        const double h = tr.L / 2;
        const double s = tr.s;
        const std::pair<double, const char*> along[] = {
            {0.0, "centre"},           {0.37 * tr.L, "on"},          {h, "end"},
            {-h - 1.5 * s, "beyond-"}, {h + 3 * s, "beyond+"},        {h + 6 * s, "far beyond"}};
        const std::pair<double, const char*> across[] = {
            {0.0, "axis"}, {1.2 * s, "beside"}, {-2.5 * s, "beside far"}};
        const double c = std::cos(tr.angle / 180 * kPi);
        const double sn = std::sin(tr.angle / 180 * kPi);
        for (const auto& [t, tn] : along)
            for (const auto& [p, pn] : across) {
                std::ostringstream name;
                name << "L=" << tr.L << " angle=" << tr.angle << " s=" << s << " " << tn << " "
                     << pn;
                out.push_back({tr, tr.x0 + t * c - p * sn, tr.y0 + t * sn + p * c, name.str()});
            }
    }
    return out;
}

std::vector<double> ReferenceIntegrals(const std::vector<Point>& points) {
    orvextest::TempDir dir;
    const std::string in = dir.file("cases.txt");
    const std::string out = dir.file("values.txt");
    {
        std::ofstream f(in);
        f.precision(17);
        for (const Point& pt : points) {
            const SegmentParams p = pt.trail.Params();
            f << p.A << ' ' << p.s << ' ' << p.x0 << ' ' << p.y0 << ' ' << p.vx << ' ' << p.vy
              << ' ' << pt.x << ' ' << pt.y << '\n';
        }
    }
    const std::string script = std::string(ORVEX_SOURCE_DIR) + "/measure/tests/streak/segment_integral.py";
    const std::string cmd = "/usr/bin/python3 '" + script + "' '" + in + "' '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<double> values;
    std::ifstream f(out);
    double v = 0;
    while (f >> v) values.push_back(v);
    return values;
}

}  // namespace

TEST(BlurredSegment, AgreesWithTheIntegralAlongTheSegment) {
    const std::vector<Point> points = Points();
    const std::vector<double> reference = ReferenceIntegrals(points);
    ASSERT_EQ(reference.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(points[i].name);
        const double m = BlurredSegmentValue(points[i].trail.Params(), points[i].x, points[i].y);
        ASSERT_GT(reference[i], 0);
        EXPECT_NEAR(m / reference[i], 1.0, 1e-9) << "model " << m << " integral " << reference[i];
    }
}

TEST(BlurredSegment, AxisAndEndValues) {
    for (const Trail& base : Trails()) {
        Trail tr = base;
        tr.L = 40 * tr.s;  // ends far from the centre in blur widths
        SCOPED_TRACE("angle " + std::to_string(tr.angle) + " s " + std::to_string(tr.s));
        const SegmentParams p = tr.Params();
        const double axis = tr.A / (std::sqrt(2 * kPi) * tr.L * tr.s);
        const double c = std::cos(tr.angle / 180 * kPi), sn = std::sin(tr.angle / 180 * kPi);
        for (double t : {0.0, 0.2 * tr.L, -0.3 * tr.L})
            EXPECT_NEAR(BlurredSegmentValue(p, tr.x0 + t * c, tr.y0 + t * sn) / axis, 1.0, 1e-12);
        for (double t : {tr.L / 2, -tr.L / 2})
            EXPECT_NEAR(BlurredSegmentValue(p, tr.x0 + t * c, tr.y0 + t * sn) / axis, 0.5, 1e-12);
    }
}

TEST(BlurredSegment, ReversedVectorGivesTheSameImage) {
    for (const Point& pt : Points()) {
        SCOPED_TRACE(pt.name);
        SegmentParams p = pt.trail.Params();
        const double forward = BlurredSegmentValue(p, pt.x, pt.y);
        p.vx = -p.vx;
        p.vy = -p.vy;
        EXPECT_NEAR(BlurredSegmentValue(p, pt.x, pt.y) / forward, 1.0, 1e-13);
    }
}

TEST(BlurredSegment, SumOverTheFrameIsTheTotalBrightness) {
    for (const Trail& base : Trails()) {
        Trail tr = base;
        tr.s = 1.5;
        SCOPED_TRACE("L " + std::to_string(tr.L) + " angle " + std::to_string(tr.angle));
        const SegmentParams p = tr.Params();
        const int r = static_cast<int>(tr.L / 2 + 15 * tr.s);
        double sum = 0;
        for (int y = int(tr.y0) - r; y <= int(tr.y0) + r; ++y)
            for (int x = int(tr.x0) - r; x <= int(tr.x0) + r; ++x) sum += BlurredSegmentValue(p, x, y);
        EXPECT_NEAR(sum / tr.A, 1.0, 1e-9);
    }
}

TEST(BlurredSegment, ShrunkSegmentIsThePointGaussian) {
    const double A = 800, s = 1.3, x0 = 10.2, y0 = 11.6;
    for (double x : {10.0, 12.0, 7.0})
        for (double y : {11.0, 13.0}) {
            const double r2 = (x - x0) * (x - x0) + (y - y0) * (y - y0);
            const double g = A / (2 * kPi * s * s) * std::exp(-r2 / (2 * s * s));
            EXPECT_NEAR(BlurredSegmentValue({A, s, x0, y0, 0, 0}, x, y) / g, 1.0, 1e-14);
            EXPECT_NEAR(BlurredSegmentValue({A, s, x0, y0, 1e-4, -2e-4}, x, y) / g, 1.0, 1e-7);
            const auto grad = BlurredSegmentGradient({A, s, x0, y0, 0, 0}, x, y);
            const double h = 1e-5;
            EXPECT_NEAR(grad[1], (BlurredSegmentValue({A, s + h, x0, y0, 0, 0}, x, y) -
                                  BlurredSegmentValue({A, s - h, x0, y0, 0, 0}, x, y)) / (2 * h),
                        1e-6 * g);
            EXPECT_NEAR(grad[2], (BlurredSegmentValue({A, s, x0 + h, y0, 0, 0}, x, y) -
                                  BlurredSegmentValue({A, s, x0 - h, y0, 0, 0}, x, y)) / (2 * h),
                        1e-6 * g);
            EXPECT_EQ(grad[4], 0.0);
            EXPECT_EQ(grad[5], 0.0);
        }
}

namespace {

// Central difference of f over parameter k of p, with step h.
template <typename F>
double Central(F f, SegmentParams p, int k, double h) {
    double* field[] = {&p.A, &p.s, &p.x0, &p.y0, &p.vx, &p.vy};
    const double v = *field[k];
    *field[k] = v + h;
    const double up = f(p);
    *field[k] = v - h;
    const double down = f(p);
    return (up - down) / (2 * h);
}

}  // namespace

TEST(BlurredSegment, DerivativesMatchCentralDifferences) {
    const char* names[] = {"A", "s", "x0", "y0", "vx", "vy"};
    const std::vector<Point> points = Points();
    for (const Trail& tr : Trails()) {
        const SegmentParams p = tr.Params();
        const double steps[] = {1e-5 * tr.A, 1e-5 * tr.s, 1e-5, 1e-5, 1e-5 * std::max(1.0, tr.L),
                                1e-5 * std::max(1.0, tr.L)};
        std::vector<const Point*> mine;
        for (const Point& pt : points)
            if (pt.trail.A == tr.A) mine.push_back(&pt);
        std::vector<std::array<double, 6>> analytic, numeric;
        std::array<double, 6> largest{};
        for (const Point* pt : mine) {
            analytic.push_back(BlurredSegmentGradient(p, pt->x, pt->y));
            std::array<double, 6> d{};
            for (int k = 0; k < 6; ++k) {
                d[k] = Central([&](const SegmentParams& q) { return BlurredSegmentValue(q, pt->x, pt->y); },
                               p, k, steps[k]);
                largest[k] = std::max(largest[k], std::fabs(d[k]));
            }
            numeric.push_back(d);
        }
        for (size_t i = 0; i < mine.size(); ++i)
            for (int k = 0; k < 6; ++k) {
                SCOPED_TRACE(mine[i]->name + " d/d" + names[k]);
                EXPECT_NEAR(analytic[i][k], numeric[i][k],
                            1e-6 * std::fabs(numeric[i][k]) + 1e-7 * largest[k]);
            }
    }
}

namespace {

// Two trails side by side on the integer pixels of a box, as the fit's context holds them.
TLongFitContext TwoTrailContext(bool fitSigma, alglib::real_1d_array& x) {
    const Trail a{3000, 1.4, 20.3, 18.6, 9.0, 35.0};
    const Trail b{1800, 1.1, 27.8, 24.1, 5.0, -100.0};
    TLongFitContext c;
    c.Count = 2;
    c.Use.fitSig = fitSigma;
    cIndexLongMeasurParam(c.Use);
    c.Defaults = {{0, a.s, 0, 0, 0, 0}, {0, b.s, 0, 0, 0, 0}};
    for (int y = 10; y < 34; ++y)
        for (int xx = 12; xx < 36; ++xx)
            c.Pixels.push_back(TXYA{xx, y, BlurredSegmentValue(a.Params(), xx, y) +
                                                BlurredSegmentValue(b.Params(), xx, y) + 0.3 * ((xx * 7 + y * 3) % 5),
                                    0});
    x = alglib::real_1d_array(MakeStrParamLong(2, c.Use.nPar).c_str());
    const Trail both[] = {a, b};
    for (int i = 0; i < 2; ++i) {
        const SegmentParams p = both[i].Params();
        auto set = [&](int32_t pos, double v) {
            if (pos >= 0) x[GetIndVectorXLong(i, c.Use.nPar, pos)] = v;
        };
        // Away from the truth, so the residuals are not all near zero.
        set(c.Use.indA, p.A * 0.9);
        set(c.Use.indSig, p.s * 1.1);
        set(c.Use.indX0, p.x0 + 0.3);
        set(c.Use.indY0, p.y0 - 0.2);
        set(c.Use.indVx, p.vx * 1.05);
        set(c.Use.indVy, p.vy * 0.95 + 0.1);
    }
    return c;
}

}  // namespace

TEST(BlurredSegment, CallbackJacobianMatchesDifferencesOfTheResiduals) {
    for (bool fitSigma : {true, false}) {
        SCOPED_TRACE(fitSigma ? "sigma free" : "sigma fixed");
        alglib::real_1d_array x;
        TLongFitContext c = TwoTrailContext(fitSigma, x);
        ASSERT_EQ(c.Use.nPar, fitSigma ? 6 : 5);
        const auto m = static_cast<alglib::ae_int_t>(c.Pixels.size());
        const alglib::ae_int_t n = x.length();
        alglib::real_1d_array fi, fj, up, down;
        fi.setlength(m);
        fj.setlength(m);
        up.setlength(m);
        down.setlength(m);
        alglib::real_2d_array jac;
        jac.setlength(m, n);
        LongProbability_fvec_analytic(x, fi, &c);
        LongProbability_fvec_analytic_jac(x, fj, jac, &c);
        for (alglib::ae_int_t j = 0; j < m; ++j) {
            ASSERT_EQ(fi[j], fj[j]);
            const TXYA& px = c.Pixels[size_t(j)];
            double model = 0;
            for (int i = 0; i < 2; ++i) model += BlurredSegmentValue(ObjectSegment(c.Use, x, i, c.Defaults), px.X, px.Y);
            ASSERT_NEAR(fi[j], px.A - model, 1e-12 * std::max(1.0, px.A));
        }
        for (alglib::ae_int_t k = 0; k < n; ++k) {
            const double h = 1e-6 * std::max(1.0, std::fabs(x[k]));
            alglib::real_1d_array xp = x, xm = x;
            xp[k] += h;
            xm[k] -= h;
            LongProbability_fvec_analytic(xp, up, &c);
            LongProbability_fvec_analytic(xm, down, &c);
            double largest = 0;
            for (alglib::ae_int_t j = 0; j < m; ++j) largest = std::max(largest, std::fabs(jac[j][k]));
            ASSERT_GT(largest, 0) << "column " << k;
            for (alglib::ae_int_t j = 0; j < m; ++j) {
                const double d = (up[j] - down[j]) / (2 * h);
                ASSERT_NEAR(jac[j][k], d, 1e-6 * largest) << "column " << k << " pixel " << j;
            }
        }
    }
}

// The Jacobian reuses what the residuals computed only at their own point: whatever came
// before, it is bit for bit that of a context that saw no residuals yet.
TEST(BlurredSegment, CallbackJacobianDependsOnlyOnItsPoint) {
    alglib::real_1d_array x;
    const TLongFitContext fresh = TwoTrailContext(true, x);
    alglib::real_1d_array moved = x;
    for (alglib::ae_int_t k = 0; k < moved.length(); ++k) moved[k] += 0.05 * (k + 1);
    const auto m = static_cast<alglib::ae_int_t>(fresh.Pixels.size());
    const alglib::ae_int_t n = x.length();
    auto jacobianAfter = [&](TLongFitContext& c, const std::vector<const alglib::real_1d_array*>& before,
                             const alglib::real_1d_array& at, alglib::real_1d_array& fi, alglib::real_2d_array& jac) {
        alglib::real_1d_array scratch;
        scratch.setlength(m);
        for (const alglib::real_1d_array* p : before) LongProbability_fvec_analytic(*p, scratch, &c);
        fi.setlength(m);
        jac.setlength(m, n);
        LongProbability_fvec_analytic_jac(at, fi, jac, &c);
    };
    struct Case {
        const char* name;
        std::vector<const alglib::real_1d_array*> before;
        const alglib::real_1d_array* at;
    };
    const Case cases[] = {
        {"residuals at the same point", {&x}, &x},
        {"residuals at another point", {&moved}, &x},
        {"residuals at the point, then at another", {&x, &moved}, &x},
        {"residuals at another point, then at the point", {&moved, &x}, &x},
        {"moved point after residuals at the start", {&x}, &moved},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TLongFitContext untouched = fresh;
        alglib::real_1d_array wantFi, gotFi;
        alglib::real_2d_array want, got;
        jacobianAfter(untouched, {}, *k.at, wantFi, want);
        TLongFitContext c = fresh;
        jacobianAfter(c, k.before, *k.at, gotFi, got);
        for (alglib::ae_int_t j = 0; j < m; ++j) {
            ASSERT_EQ(gotFi[j], wantFi[j]) << "pixel " << j;
            for (alglib::ae_int_t i = 0; i < n; ++i) ASSERT_EQ(got[j][i], want[j][i]) << "pixel " << j << " column " << i;
        }
    }
}

// The callbacks and the residual lists take the model over all of a fit's pixels at once
// (the exponentials and erfs of many pixels together, the far end's erfc only where it can
// change the sum); every value must be the single-pixel model's to the bit, on the segment,
// beside it and far past either end, for short and long segments and every blur.
TEST(BlurredSegment, CallbacksGiveTheSinglePixelModelToTheBit) {
    const auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (const Trail& tr : Trails()) {
        for (bool fitSigma : {false, true}) {
            SCOPED_TRACE(testing::Message() << "L " << tr.L << " angle " << tr.angle << " s " << tr.s
                                            << (fitSigma ? " sigma free" : ""));
            const SegmentParams p = tr.Params();
            TLongFitContext c;
            c.Count = 1;
            c.Use.fitSig = fitSigma;
            cIndexLongMeasurParam(c.Use);
            c.Defaults = {{0, p.s, 0, 0, 0, 0}};
            // A box reaching 30 px past the ends and 12 px across, the pixels in row order.
            const double reach = tr.L / 2 + 30;
            for (int y = int(p.y0 - reach); y <= int(p.y0 + reach); ++y)
                for (int x = int(p.x0 - reach); x <= int(p.x0 + reach); ++x) {
                    const double t = (x - p.x0) * std::cos(tr.angle / 180 * kPi) + (y - p.y0) * std::sin(tr.angle / 180 * kPi);
                    const double q = -(x - p.x0) * std::sin(tr.angle / 180 * kPi) + (y - p.y0) * std::cos(tr.angle / 180 * kPi);
                    if (std::fabs(q) > 12 || std::fabs(t) > reach) continue;
                    c.Pixels.push_back(TXYA{x, y, 5.0 + 0.25 * ((x * 7 + y * 3) % 9), 0});
                }
            alglib::real_1d_array x(MakeStrParamLong(1, c.Use.nPar).c_str());
            auto set = [&](int32_t pos, double v) {
                if (pos >= 0) x[pos] = v;
            };
            set(c.Use.indA, p.A);
            set(c.Use.indSig, p.s);
            set(c.Use.indX0, p.x0);
            set(c.Use.indY0, p.y0);
            set(c.Use.indVx, p.vx);
            set(c.Use.indVy, p.vy);
            const auto m = static_cast<alglib::ae_int_t>(c.Pixels.size());
            alglib::real_1d_array fi, fj, fk;
            fi.setlength(m);
            fj.setlength(m);
            fk.setlength(m);
            alglib::real_2d_array fresh, shared;
            fresh.setlength(m, x.length());
            shared.setlength(m, x.length());
            // The Jacobian with its own terms, then with those the residuals left.
            TLongFitContext untouched = c;
            LongProbability_fvec_analytic_jac(x, fj, fresh, &untouched);
            LongProbability_fvec_analytic(x, fi, &c);
            LongProbability_fvec_analytic_jac(x, fk, shared, &c);
            const SegmentParams at = ObjectSegment(c.Use, x, 0, c.Defaults);
            const std::array<int32_t, 6> positions = {c.Use.indA,  c.Use.indSig, c.Use.indX0,
                                                      c.Use.indY0, c.Use.indVx,  c.Use.indVy};
            for (alglib::ae_int_t j = 0; j < m; ++j) {
                const TXYA& px = c.Pixels[size_t(j)];
                const double want = px.A - BlurredSegmentValue(at, px.X, px.Y);
                ASSERT_EQ(bits(fi[j]), bits(want)) << "pixel " << px.X << "," << px.Y;
                ASSERT_EQ(bits(fj[j]), bits(want)) << "pixel " << px.X << "," << px.Y;
                ASSERT_EQ(bits(fk[j]), bits(want)) << "pixel " << px.X << "," << px.Y;
                const std::array<double, 6> g = BlurredSegmentGradient(at, px.X, px.Y);
                for (size_t k = 0; k < 6; ++k) {
                    if (positions[k] < 0) continue;
                    ASSERT_EQ(bits(fresh[j][positions[k]]), bits(-g[k])) << "pixel " << px.X << "," << px.Y << " derivative " << k;
                    ASSERT_EQ(bits(shared[j][positions[k]]), bits(-g[k])) << "pixel " << px.X << "," << px.Y << " derivative " << k;
                }
            }
            // The residual and model lists of a fit record.
            TfunkkoefBlurr record;
            record.A = at.A;
            record.Sigma = at.s;
            record.X = at.x0;
            record.Y = at.y0;
            record.Length = std::sqrt(at.vx * at.vx + at.vy * at.vy);
            record.Angle = std::atan2(at.vy, at.vx) * 180 / kPi;
            std::vector<pixel> residuals, model;
            calcResidual({}, {record}, c.Pixels, residuals, model);
            const double theta = record.Angle / 180 * kPi;
            const SegmentParams again{record.A, record.Sigma, record.X, record.Y, record.Length * std::cos(theta),
                                      record.Length * std::sin(theta)};
            for (size_t j = 0; j < c.Pixels.size(); ++j) {
                const TXYA& px = c.Pixels[j];
                ASSERT_EQ(bits(model[j].A), bits(BlurredSegmentValue(again, px.X, px.Y))) << "pixel " << px.X << "," << px.Y;
                ASSERT_EQ(bits(residuals[j].A), bits(px.A - model[j].A));
            }
        }
    }
}

namespace {

uint64_t Bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The plain and the wide code of one sweep kernel, run on the same input.
template <typename Run>
auto PlainAndWide(Run run) {
    sweep::SetWideVectors(false);
    auto plain = run();
    sweep::SetWideVectors(true);
    auto wide = run();
    return std::pair{plain, wide};
}

}  // namespace

// The fits' sums of the normal equations, four products at a time on wide vectors, give
// the plain loop's bits: for every count of columns (up to the wide code's seven and one
// past it), pixel counts about the blocks of four and of the cache, columns whose values
// span many decades and of both signs, and a column left out.
TEST(BlurredSegment, NormalSumsOnWideVectorsGiveThePlainBits) {
    struct Case {
        size_t columns, pixels;
        int leftOut;  // a column left out (null), -1 none
    };
    const std::vector<Case> cases{{1, 1, -1},   {2, 3, -1},   {3, 4, -1},   {4, 5, -1},  {5, 255, -1},
                                  {5, 256, -1}, {5, 257, -1}, {6, 600, -1}, {7, 513, -1}, {8, 300, -1},
                                  {5, 300, 2},  {5, 0, -1}};
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> decade(-12, 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " columns, " << c.pixels << " pixels");
        std::vector<std::vector<double>> u(c.columns, std::vector<double>(c.pixels));
        std::vector<double> r(c.pixels);
        for (auto& column : u)
            for (double& v : column) v = unit(gen) * std::pow(10.0, decade(gen));
        for (double& v : r) v = unit(gen) * std::pow(10.0, decade(gen));
        std::vector<const double*> columns;
        for (const auto& column : u) columns.push_back(column.data());
        if (c.leftOut >= 0) columns[size_t(c.leftOut)] = nullptr;
        const size_t p = c.columns;
        const auto sums = [&] {
            // Sums already there are added to.
            std::vector<double> H(p * p, 0.5), g(p, -0.25);
            sweep::NormalSums(columns.data(), p, r.data(), c.pixels, H.data(), g.data());
            return std::pair{H, g};
        };
        const auto [plain, wide] = PlainAndWide(sums);
        for (size_t a = 0; a < p; ++a) {
            EXPECT_EQ(Bits(wide.second[a]), Bits(plain.second[a])) << "g " << a;
            for (size_t b = a; b < p; ++b)
                EXPECT_EQ(Bits(wide.first[a * p + b]), Bits(plain.first[a * p + b])) << "H " << a << "," << b;
        }
        // And the plain sums are those of the normal equations.
        for (size_t a = 0; a < p; ++a) {
            if (!columns[a]) continue;
            long double want = 0;
            for (size_t j = 0; j < c.pixels; ++j) want += (long double)u[a][j] * r[j];
            EXPECT_NEAR(double(want), plain.second[a] + 0.25, 1e-9 * (std::fabs(double(want)) + 1e-300) + 1e-12);
        }
    }
}

// The erf sum's arguments and the list of far ends whose erfc can change it, four pixels at
// a time on wide vectors, give the plain code's: at the ends' signs, zeros of both signs,
// numbers not finite, far-end arguments about 1 and the limit where their erfc falls below
// the sum's last place, sums of exponents about the bounds of the test and negative ones.
TEST(BlurredSegment, ErfEndsOnWideVectorsGiveThePlainOnes) {
    const double inf = HUGE_VAL, nan = std::nan("");
    const std::vector<double> ends{-3.5, -1, -0.0, 0.0, 0.5, 1, std::nextafter(1.0, 2.0), 2.5, 5.9, 6.1, 27, inf, -inf, nan};
    std::vector<double> uK, uJ;
    for (double a : ends)
        for (double b : ends) {
            uK.push_back(a);
            uJ.push_back(b);
        }
    const size_t n = uK.size();
    const auto arguments = [&] {
        std::vector<double> first(n), second(n);
        std::vector<char> complement(n);
        sweep::ErfArguments(uK.data(), uJ.data(), n, first.data(), second.data(), complement.data());
        return std::tuple{first, second, complement};
    };
    const auto [plain, wide] = PlainAndWide(arguments);
    for (size_t j = 0; j < n; ++j) {
        SCOPED_TRACE(testing::Message() << "uK " << uK[j] << ", uJ " << uJ[j]);
        EXPECT_EQ(Bits(std::get<0>(wide)[j]), Bits(std::get<0>(plain)[j]));
        EXPECT_EQ(Bits(std::get<1>(wide)[j]), Bits(std::get<1>(plain)[j]));
        EXPECT_EQ(std::get<2>(wide)[j], std::get<2>(plain)[j]);
    }
    // Sums S from 2^-1030 to 2^1023 and below 0, against far-end arguments t.
    std::vector<double> S, second;
    std::vector<char> complement;
    for (int e : {-1030, -1000, -1001, -999, -60, -8, -1, 0, 1, 8, 1023})
        for (double sign : {1.0, -1.0})
            for (double t : {0.5, 1.0, 3.0, 5.9, 6.1, 6.6, 27.0, 40.0, inf, nan}) {
                for (char flag : {char(0), char(1)}) {
                    S.push_back(sign * std::ldexp(1.3, e));
                    second.push_back(t);
                    complement.push_back(flag);
                }
            }
    // The limit itself: far ends whose t^2 is (55 - e) 0.6932 to the bit, e the sum's
    // exponent, and their neighbours.
    int atLimit = 0;
    for (int e = -990; e <= 1000 && atLimit < 4; ++e) {
        const double limit = (55.0 - e) * 0.6932;
        double t = std::nextafter(std::nextafter(std::sqrt(limit), 0.0), 0.0);
        for (int k = 0; k < 5; ++k, t = std::nextafter(t, inf)) {
            if (t * t != limit) continue;
            ++atLimit;
            for (double u : {std::nextafter(t, 0.0), t, std::nextafter(t, inf)}) {
                S.push_back(std::ldexp(1.5, e));
                second.push_back(u);
                complement.push_back(1);
            }
        }
    }
    ASSERT_GT(atLimit, 0);
    const size_t m = S.size();
    const auto farEnds = [&] {
        std::vector<uint32_t> later(m);
        std::vector<double> args(m);
        std::vector<char> flags(m);
        const size_t count =
            sweep::FarEnds(S.data(), second.data(), complement.data(), m, later.data(), args.data(), flags.data());
        later.resize(count);
        args.resize(count);
        flags.resize(count);
        return std::tuple{later, args, flags};
    };
    const auto [plainEnds, wideEnds] = PlainAndWide(farEnds);
    ASSERT_EQ(std::get<0>(wideEnds), std::get<0>(plainEnds));
    ASSERT_EQ(std::get<2>(wideEnds), std::get<2>(plainEnds));
    for (size_t k = 0; k < std::get<1>(plainEnds).size(); ++k)
        EXPECT_EQ(Bits(std::get<1>(wideEnds)[k]), Bits(std::get<1>(plainEnds)[k]));
    // Some far ends are left out and some kept, or the table shows nothing.
    EXPECT_LT(std::get<0>(plainEnds).size(), m);
    EXPECT_GT(std::get<0>(plainEnds).size(), m / 2);
}
