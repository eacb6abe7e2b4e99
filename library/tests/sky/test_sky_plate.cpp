// The plate value type: frame to sky against ERFA's projection, sky to frame back to the
// pixel, positions within arcseconds of a pole, and plates or positions that do not
// solve.
#include <gtest/gtest.h>

#include <erfa.h>

#include <cmath>
#include <random>
#include <vector>

#include "vastrel/core/FuncRes.h"
#include "vastrel/sky/Sky.h"
#include "vastrel/sky/SkyPlate.h"

using namespace vastrelUtils;

namespace {

constexpr double kD2R = 0.017453292519943295;
constexpr double kArcsecRad = kD2R / 3600;

// Powers (a, b) of X^a * Y^b of each constant, in the plate term order.
const int kPowers[21][2] = {{1, 0}, {0, 1}, {0, 0}, {1, 1}, {2, 0}, {0, 2}, {3, 0}, {0, 3}, {1, 2}, {2, 1}, {4, 0},
                            {3, 1}, {2, 2}, {1, 3}, {0, 4}, {5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 5}};

// The polynomial summed term by term from the powers, independently of PlateTerms.
double ByPowers(const std::vector<double>& c, double X, double Y) {
    double v = 0;
    for (std::size_t k = 0; k < c.size(); ++k) v += c[k] * std::pow(X, kPowers[k][0]) * std::pow(Y, kPowers[k][1]);
    return v;
}

// A plate of count constants per list: a rotated scale of 1.5 arcseconds per pixel, an
// offset of the constant terms, and higher terms that move a frame corner by up to about
// two pixels.
std::vector<double> PlateList(std::size_t count, unsigned seed, bool second) {
    std::mt19937 gen(seed + (second ? 100 : 0));
    std::uniform_real_distribution<double> u(-1, 1);
    const double s = 1.5 * kArcsecRad, r = 0.4;
    std::vector<double> c(count, 0.0);
    c[0] = second ? s * std::sin(r) : s * std::cos(r);
    c[1] = second ? s * std::cos(r) * 1.01 : -s * std::sin(r);
    c[2] = (second ? -12 : 25) * s;
    for (std::size_t k = 3; k < count; ++k) {
        const int degree = kPowers[k][0] + kPowers[k][1];
        c[k] = u(gen) * 2 * s / std::pow(1000.0, degree);
    }
    return c;
}

// Sky position of a relative position by the term powers and ERFA's projection.
void ErfaSky(const std::vector<double>& cx, const std::vector<double>& cy, double ra0, double de0, double xc,
             double yc, double& ra, double& de) {
    double a = 0, b = 0;
    eraTpsts(-ByPowers(cx, xc, yc), ByPowers(cy, xc, yc), ra0 * kD2R, de0 * kD2R, &a, &b);
    ra = eraAnp(a) / kD2R;
    de = b / kD2R;
}

// Separation in arcseconds of two positions given in degrees.
double Arcsec(double ra1, double de1, double ra2, double de2) {
    return eraSeps(ra1 * kD2R, de1 * kD2R, ra2 * kD2R, de2 * kD2R) / kArcsecRad;
}

}  // namespace

// Every order: pixels over a 2048 x 1536 frame go to the sky as ERFA projects them, and
// come back to the pixel through the plate equations.
TEST(SkyPlate, FrameToSkyAndBackAgainstErfa) {
    const int32_t w = 2048, h = 1536;
    for (std::size_t count : {3u, 6u, 10u, 21u}) {
        for (const auto& centre : {std::make_pair(200.25, -30.5), std::make_pair(0.002, 60.0)}) {
            SCOPED_TRACE(testing::Message() << "count " << count << " centre " << centre.first);
            const auto cx = PlateList(count, 3, false), cy = PlateList(count, 3, true);
            SkyPlate plate(cx, cy, centre.first, centre.second);
            plate.AboutFrame(w, h);
            for (int i = 0; i <= 8; ++i) {
                for (int j = 0; j <= 8; ++j) {
                    const double x = (w - 1) * i / 8.0, y = (h - 1) * j / 8.0;
                    double ra = 0, de = 0, era = 0, ede = 0;
                    plate.PixelToSky(x, y, ra, de);
                    ErfaSky(cx, cy, centre.first, centre.second, x - (w * 0.5 + 0.5), h - y - (h * 0.5 + 0.5), era,
                            ede);
                    EXPECT_GE(ra, 0);
                    EXPECT_LT(ra, 360);
                    EXPECT_LT(Arcsec(ra, de, era, ede), 1e-7) << x << " " << y;
                    double bx = 0, by = 0;
                    const TPlateSolveResult r = plate.SkyToPixel(ra, de, bx, by);
                    EXPECT_TRUE(r.solved);
                    EXPECT_NEAR(bx, x, 1e-9) << x << " " << y;
                    EXPECT_NEAR(by, y, 1e-9) << x << " " << y;
                }
            }
        }
    }
}

// cRADE is the plate about the frame's reference point; CalcCoordFromPlate2 its
// polynomial; the reference pixel maps onto the tangent point.
TEST(SkyPlate, LibraryFormsAreThePlate) {
    const auto cx = PlateList(10, 8, false), cy = PlateList(10, 8, true);
    SkyPlate plate(cx, cy, 45, 10);
    plate.AboutFrame(1001, 600);
    EXPECT_EQ(plate.ReferenceX(), 501.0);
    EXPECT_EQ(plate.ReferenceY(), 299.5);
    for (double x : {0.0, 333.3, 1000.0}) {
        for (double y : {0.0, 599.0}) {
            double ra = 0, de = 0, pra = 0, pde = 0;
            cRADE(1001, 600, x, y, 45, 10, cx, cy, ra, de);
            plate.PixelToSky(x, y, pra, pde);
            EXPECT_EQ(ra, pra);
            EXPECT_EQ(de, pde);
            double xc = 0, yc = 0, xi = 0, eta = 0;
            plate.ToRelative(x, y, xc, yc);
            plate.Standard(xc, yc, xi, eta);
            EXPECT_EQ(xi, CalcCoordFromPlate2(cx, xc, yc));
            EXPECT_EQ(eta, CalcCoordFromPlate2(cy, xc, yc));
            EXPECT_NEAR(xi, ByPowers(cx, xc, yc), 1e-15);
        }
    }
    std::vector<double> lin = {1.5 * kArcsecRad, 0, 0}, lin2 = {0, 1.5 * kArcsecRad, 0};
    SkyPlate flat(lin, lin2, 123.25, -45.5);
    flat.AboutFrame(1001, 600);
    double ra = 0, de = 0;
    flat.PixelToSky(flat.ReferenceX(), flat.ReferenceY(), ra, de);
    EXPECT_EQ(ra, 123.25);
    EXPECT_EQ(de, -45.5);
    // Lists of two supported counts are each evaluated on their own.
    std::vector<double> six(6, 0.0);
    six[1] = 1.5 * kArcsecRad;
    six[5] = 1e-12;
    SkyPlate mixed(lin, six, 10, 20);
    double xi = 0, eta = 0;
    mixed.Standard(100, 200, xi, eta);
    EXPECT_EQ(xi, 100 * lin[0]);
    EXPECT_DOUBLE_EQ(eta, 200 * six[1] + 4e4 * 1e-12);
}

// Within arcseconds of either pole the declination (and the position on the sky) is
// that of ERFA's projection to a microarcsecond; the arcsine form lost milliarcseconds.
TEST(SkyPlate, PositionsNearAPole) {
    std::mt19937 gen(41);
    std::uniform_real_distribution<double> u(-1, 1), ra0(0, 360), near(0, 5);
    for (int i = 0; i < 2000; ++i) {
        const double sign = i % 2 ? 1 : -1;
        const double d0 = sign * (90 - near(gen) / 3600), a0 = ra0(gen);
        double xi = u(gen) * 10 * kArcsecRad, eta = u(gen) * 10 * kArcsecRad;
        if (i % 3 == 0) {
            // Onto the pole itself, within a hundredth of an arcsecond.
            xi = u(gen) * 0.01 * kArcsecRad;
            eta = sign * ((90 - std::fabs(d0)) * 3600 + u(gen) * 0.01) * kArcsecRad;
        }
        double a = 0, b = 0;
        eraTpsts(xi, eta, a0 * kD2R, d0 * kD2R, &a, &b);
        const double de = cDE(d0, xi, eta), ra = cRA(a0, d0, xi, eta, false);
        ASSERT_NEAR((de - b / kD2R) * 3600, 0, 1e-6) << d0 << " " << xi << " " << eta;
        ASSERT_LT(Arcsec(ra, de, a / kD2R, b / kD2R), 1e-6) << d0 << " " << xi << " " << eta;
        // And the same through a plate whose constants give those standard coordinates.
        const std::vector<double> cx = {0, 0, -xi}, cy = {0, 0, eta};
        const std::vector<double> sx = {kArcsecRad, 0, -xi}, sy = {0, kArcsecRad, eta};
        double pra = 0, pde = 0;
        cRADE(0.0, 0.0, a0, d0, cx, cy, pra, pde);
        ASSERT_LT(Arcsec(pra, pde, a / kD2R, b / kD2R), 1e-6);
        SkyPlate plate(sx, sy, a0, d0);
        double xc = 1, yc = 1;
        ASSERT_TRUE(plate.SkyToRelative(pra, pde, xc, yc).solved);
        ASSERT_NEAR(xc, 0, 1e-6);
        ASSERT_NEAR(yc, 0, 1e-6);
    }
}

// The derivatives are those of the terms: c * X^a * Y^b gives a * c * X^(a-1) * Y^b.
TEST(SkyPlate, DerivativesOfEveryTerm) {
    const double X = 1.7, Y = -2.3;
    for (std::size_t k = 0; k < 21; ++k) {
        std::vector<double> c(21, 0.0);
        c[k] = 0.75;
        const int a = kPowers[k][0], b = kPowers[k][1];
        const double dx = a == 0 ? 0 : 0.75 * a * std::pow(X, a - 1) * std::pow(Y, b);
        const double dy = b == 0 ? 0 : 0.75 * b * std::pow(X, a) * std::pow(Y, b - 1);
        EXPECT_NEAR(PlateDiffByX(21, c.data(), X, Y), dx, 1e-12 * (1 + std::fabs(dx))) << k;
        EXPECT_NEAR(PlateDiffByY(21, c.data(), X, Y), dy, 1e-12 * (1 + std::fabs(dy))) << k;
        EXPECT_NEAR(PlateValue(21, c.data(), X, Y), ByPowers(c, X, Y), 1e-12 * std::fabs(ByPowers(c, X, Y))) << k;
    }
}

TEST(SkyPlate, WhatDoesNotSolve) {
    // Linear terms without a solution: no start point at all.
    const std::vector<double> a = {1e-5, 2e-5, 0}, b = {2e-5, 4e-5, 0};
    SkyPlate singular(a, b, 10, 10);
    double xc = 0, yc = 0;
    TPlateSolveResult r = singular.SkyToRelative(10.01, 10.01, xc, yc);
    EXPECT_TRUE(r.singular);
    EXPECT_FALSE(r.solved);
    EXPECT_TRUE(std::isnan(xc) && std::isnan(yc));

    // X + X^2 / 1000 (pixels) never goes below -250: the closest point is returned,
    // finite and flagged.
    const double s = 1.5 * kArcsecRad;
    SkyPlate curved({s, 0, 0, 0, s / 1000, 0}, {0, s, 0, 0, 0, 0}, 50, 0);
    r = curved.SkyToRelative(50 + 400 * 1.5 / 3600, 0, xc, yc);
    EXPECT_FALSE(r.solved);
    EXPECT_FALSE(r.singular);
    EXPECT_TRUE(std::isfinite(xc) && std::isfinite(yc));
    EXPECT_NEAR(xc, -500, 1);
    EXPECT_GT(r.miss, 100 * s);
    // Its reachable side solves.
    const double west = 50 - 400 * 1.5 / 3600;
    r = curved.SkyToRelative(west, 0.01, xc, yc);
    EXPECT_TRUE(r.solved);
    double exi = 0, eeta = 0;
    eraTpxes(west * kD2R, 0.01 * kD2R, 50 * kD2R, 0, &exi, &eeta);
    EXPECT_NEAR(xc + xc * xc / 1000, -exi / s, 1e-9);
    EXPECT_NEAR(yc, eeta / s, 1e-9);

    // Sky positions that are not numbers.
    for (const auto& p : {std::make_pair(std::nan(""), 0.0), std::make_pair(50.0, std::nan(""))}) {
        r = curved.SkyToRelative(p.first, p.second, xc, yc);
        EXPECT_FALSE(r.solved);
        EXPECT_TRUE(std::isnan(xc) && std::isnan(yc));
    }

    // Lists that are no plate.
    for (std::size_t n : {0u, 2u, 4u, 15u, 22u}) {
        const std::vector<double> bad(n, 1e-6), good(3, 1e-6);
        EXPECT_FALSE(SkyPlate::Describes(bad, good)) << n;
        EXPECT_FALSE(SkyPlate::Describes(good, bad)) << n;
        try {
            SkyPlate p(bad, good, 0, 0);
            ADD_FAILURE() << n;
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 403);
        }
    }
}
