/*
 * Checks the chain that turns a frame pixel into a sky position, and the way back. A pixel is
 * first taken relative to the frame's reference point with y turned upward, the plate polynomials
 * then give standard coordinates in radians, and a tangent-plane projection about the plate centre
 * turns these into RA and declination in degrees. The tests take these steps one by one and then
 * together through cRADE, with ERFA's gnomonic functions as the independent reference. The rest
 * covers the range of RA, the marker for plates of unsupported length, and magnitudes from a
 * photometric plate.
 */
#include <gtest/gtest.h>

#include <erfa.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "vastrel/sky/Sky.h"

using namespace vastrelUtils;

namespace {

constexpr double kD2R = 0.017453292519943295;
// Radians per arcsecond. Plate constants built from it are in radians per pixel, the unit the
// projection expects.
constexpr double kArcsec = kD2R / 3600.0;

// Difference of two right ascensions in degrees, across the 0/360 seam.
double RaDiff(double a, double b) {
    // fmod keeps the sign of its first argument, so d lies within one turn either way and a single
    // correction is enough. For 359.9 and 0.1 the raw 359.8 becomes -0.2.
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

}  // namespace

// The reference point is (w / 2 + 0.5, h / 2 + 0.5). Relative coordinates are x - x0 and (h - y) -
// y0, so on 100 x 100 the pixel (50.5, 49.5) is the origin. Halves are exact in binary, which
// allows the exact comparisons.
TEST(FramePositions, ReferencePointAndTurnedYAxis) {
    struct Case {
        int32_t w, h;
        double x0, y0;
    };
    for (const Case& c : std::vector<Case>{{100, 100, 50.5, 50.5}, {2048, 2048, 1024.5, 1024.5}, {101, 101, 51.0, 51.0},
                                          {4096, 3072, 2048.5, 1536.5}, {0, 1, 0.5, 1.0}}) {
        double x0 = 0, y0 = 0;
        cXYCenterFrame(c.w, c.h, x0, y0);
        EXPECT_EQ(x0, c.x0);
        EXPECT_EQ(y0, c.y0);
    }
    // Starting from 1 shows that the zeros below were really written.
    double xc = 1, yc = 1;
    cXYCenter(100, 100, 50.5, 49.5, xc, yc);
    EXPECT_EQ(xc, 0.0);
    EXPECT_EQ(yc, 0.0);
    cXYCenter(100, 100, 60.5, 39.5, xc, yc);  // right and up on the frame
    EXPECT_EQ(xc, 10.0);
    EXPECT_EQ(yc, 10.0);
    double x = 0, y = 0;
    // The inverse is x = xc + x0 and y = h - (yc + y0), here 100 - 50.5 = 49.5.
    cXYCorner(0, 0, 100, 50.5, 50.5, x, y);
    EXPECT_EQ(x, 50.5);
    EXPECT_EQ(y, 49.5);

    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-10, 3000);
    for (int i = 0; i < 50; ++i) {
        const double px = u(gen), py = u(gen);
        cXYCenter(3000, 2000, px, py, xc, yc);
        double x0 = 0, y0 = 0;
        cXYCenterFrame(3000, 2000, x0, y0);
        cXYCorner(xc, yc, 2000, x0, y0, x, y);
        EXPECT_NEAR(x, px, 1e-9);
        EXPECT_NEAR(y, py, 1e-9);
    }

    std::vector<double> xs = {0, 10, -5};
    std::vector<double> ys = {0, 10, -5};
    XYToConer(xs, ys, 100, 50.5, 50.5);
    EXPECT_EQ(xs, (std::vector<double>{50.5, 60.5, 45.5}));
    EXPECT_EQ(ys, (std::vector<double>{49.5, 39.5, 54.5}));
    // With lists of unequal length each list is still converted to its own end: x gives 1 + 1 and
    // 2 + 1, y gives 10 - (1 + 1) = 8.
    std::vector<double> shortY = {1};
    std::vector<double> longX = {1, 2};
    XYToConer(longX, shortY, 10, 1, 1);
    EXPECT_EQ(longX, (std::vector<double>{2, 3}));
    EXPECT_EQ(shortY, (std::vector<double>{8}));
}

TEST(PlatePolynomial, EachConstantMultipliesItsTerm) {
    // Each term is 2^a * 3^b with its own pair of powers, so no two terms share a value and a
    // swapped constant shows: x * y * y is 18, x * x * y is 12. All are small integers, so the
    // sums compare exactly.
    const double x = 2, y = 3;
    // Term i of the model at (2, 3), in the order the constants stand.
    const std::vector<double> terms = {
        x,         y,         1,         x * y,         x * x,         y * y,         x * x * x,
        y * y * y, x * y * y, x * x * y, x * x * x * x, x * x * x * y, x * x * y * y, x * y * y * y,
        y * y * y * y, x * x * x * x * x, x * x * x * x * y, x * x * x * y * y, x * x * y * y * y,
        x * y * y * y * y, y * y * y * y * y};
    for (size_t model : {3u, 6u, 10u, 21u}) {
        for (size_t i = 0; i < model; ++i) {
            std::vector<double> c(model, 0.0);
            c[i] = 1.0;
            EXPECT_EQ(CalcCoordFromPlate2(c, x, y), terms[i]) << "model " << model << " term " << i;
        }
        const std::vector<double> ones(model, 1.0);
        double sum = 0;
        for (size_t i = 0; i < model; ++i) sum += terms[i];
        EXPECT_EQ(CalcCoordFromPlate2(ones, x, y), sum);
    }
    EXPECT_EQ(CalcCoordFromPlate2({0.5, -2, 7}, 4, 1), 0.5 * 4 - 2 * 1 + 7);
    // The supported lengths are the full polynomials of degree 1, 2, 3 and 5. Length 15, the full
    // degree 4, is refused like any other and evaluates to 0.
    for (size_t bad : {0u, 1u, 2u, 4u, 5u, 7u, 15u, 20u, 22u})
        EXPECT_EQ(CalcCoordFromPlate2(std::vector<double>(bad, 1.0), x, y), 0.0) << bad;
}

TEST(StandardCoordinates, AgreeWithErfaBothWays) {
    std::mt19937 gen(21);
    std::uniform_real_distribution<double> ra(0, 360), de(-89, 89), off(-1.5, 1.5);
    for (int i = 0; i < 200; ++i) {
        const double a0 = ra(gen), d0 = de(gen);
        // Dividing by cos(d0) keeps the offset on the sky of like size at every declination: at 60
        // degrees an offset of 1.5 becomes 0.9 degrees of RA, about 0.45 on the sky.
        const double a = a0 + off(gen) / std::cos(d0 * kD2R) * 0.3, d = std::clamp(d0 + off(gen), -89.9, 89.9);
        double xi = 0, eta = 0, exi = 0, eeta = 0;
        ASSERT_EQ(eraTpxes(a * kD2R, d * kD2R, a0 * kD2R, d0 * kD2R, &exi, &eeta), 0);
        // calculateHiEta takes the centre first and the star second, the reverse of eraTpxes. Its
        // last argument flips the sign of xi only.
        calculateHiEta(a0 * kD2R, d0 * kD2R, a * kD2R, d * kD2R, xi, eta, false);
        EXPECT_NEAR(xi, exi, 1e-12);
        EXPECT_NEAR(eta, eeta, 1e-12);
        calculateHiEta(a0 * kD2R, d0 * kD2R, a * kD2R, d * kD2R, xi, eta, true);
        EXPECT_NEAR(xi, -exi, 1e-12);
        EXPECT_NEAR(eta, eeta, 1e-12);

        // And back: the negate flag on both sides gives the position again.
        EXPECT_NEAR(RaDiff(cRA(a0, d0, xi, eta), a), 0.0, 1e-9);
        EXPECT_NEAR(RaDiff(cRA(a0, d0, -xi, eta, false), a), 0.0, 1e-9);
        // cDE needs no flag, because the declination is the same for xi and -xi.
        EXPECT_NEAR(cDE(d0, xi, eta), d, 1e-9);
    }
    double xi = 1, eta = 1;
    calculateHiEta(0.3, -0.2, 0.3, -0.2, xi, eta, true);
    EXPECT_EQ(xi, 0.0);
    EXPECT_NEAR(eta, 0.0, 1e-16);
    EXPECT_DOUBLE_EQ(cRA(123.4, -45.6, 0, 0), 123.4);
    EXPECT_DOUBLE_EQ(cDE(-45.6, 0, 0), -45.6);
    // The result is about 364.8, so a caller of cRA that needs 0..360 has to wrap it.
    EXPECT_DOUBLE_EQ(cRA(359.0, 10, -0.1, 0), 359.0 + std::atan2(0.1, std::cos(10 * kD2R)) / kD2R);  // not wrapped
}

// The linear plate is a tangent-plane projection: every pixel of the frame must land
// where ERFA's gnomonic projection puts its standard coordinates.
TEST(PixelToSky, LinearPlateAgreesWithErfaOverTheWholeFrame) {
    struct Centre {
        double ra0, de0;
    };
    const int32_t w = 4096, h = 3072;
    const double scale = 1.7 * kArcsec, rot = 23.0 * kD2R;
    // The offsets and the factor 1.01 in one constant keep the plate from being a pure rotation,
    // so swapped or transposed constants cannot cancel out.
    const std::vector<double> X = {scale * std::cos(rot), scale * std::sin(rot), 2e-4};
    const std::vector<double> Y = {-scale * std::sin(rot) * 1.01, scale * std::cos(rot), -1e-4};
    // Two centres lie close enough to RA 0 for the frame to cross the seam. The last is 1.5
    // degrees from the pole, just beyond the half diagonal of about 1.2 degrees, so RA stays
    // defined over the frame.
    for (const Centre& c : std::vector<Centre>{{10, 20}, {359.95, -45}, {0.03, 0}, {180, 84}, {250, -88.5}}) {
        double worst = 0;
        for (int iy = 0; iy <= 24; ++iy) {
            for (int ix = 0; ix <= 32; ++ix) {
                const double x = 0.5 + ix * (w / 32.0), y = 0.5 + iy * (h / 24.0);
                double ra = 0, de = 0;
                cRADE(w, h, x, y, c.ra0, c.de0, X, Y, ra, de);
                ASSERT_GE(ra, 0.0);
                ASSERT_LE(ra, 360.0);

                // The relative coordinates are worked out here by hand, so an error in the
                // library's own conversion is not repeated in the expected value.
                const double xc = x - (w * 0.5 + 0.5), yc = (h - y) - (h * 0.5 + 0.5);
                const double xi = X[0] * xc + X[1] * yc + X[2];
                const double eta = Y[0] * xc + Y[1] * yc + Y[2];
                double ea = 0, eb = 0;
                // The plate's xi grows to the west, ERFA's to the east.
                eraTpsts(-xi, eta, c.ra0 * kD2R, c.de0 * kD2R, &ea, &eb);
                const double dRa = std::fabs(RaDiff(ra, ea / kD2R));
                const double dDe = std::fabs(de - eb / kD2R);
                worst = std::max({worst, dRa, dDe});
            }
        }
        EXPECT_LT(worst, 1e-6) << "centre " << c.ra0 << ", " << c.de0;
    }
}

TEST(PixelToSky, SkyToPixelAndBackThroughTheLinearPlate) {
    const int32_t w = 2048, h = 2048;
    const double s = 2.0 * kArcsec;
    const std::vector<double> X = {s, 0.1 * s, 0}, Y = {-0.05 * s, s, 0};
    const double ra0 = 150.0, de0 = 33.0;
    double x0 = 0, y0 = 0;
    cXYCenterFrame(w, h, x0, y0);
    for (const auto& p : std::vector<std::pair<double, double>>{{1, 1}, {2048, 2048}, {700.25, 1500.75}, {1024.5, 1023.5}}) {
        double ra = 0, de = 0;
        cRADE(w, h, p.first, p.second, ra0, de0, X, Y, ra, de);
        double xi = 0, eta = 0;
        // The flag is true because the plate's xi has the opposite sign to ERFA's; without it the
        // inversion would give a mirrored pixel.
        calculateHiEta(ra0 * kD2R, de0 * kD2R, ra * kD2R, de * kD2R, xi, eta, true);
        // Invert the 2 x 2 linear plate.
        const double det = X[0] * Y[1] - X[1] * Y[0];
        // Cramer's rule after taking off the constant terms. The determinant is 1.005 * s * s, so
        // the division is well defined.
        const double xc = ((xi - X[2]) * Y[1] - X[1] * (eta - Y[2])) / det;
        const double yc = (X[0] * (eta - Y[2]) - (xi - X[2]) * Y[0]) / det;
        double x = 0, y = 0;
        cXYCorner(xc, yc, h, x0, y0, x, y);
        EXPECT_NEAR(x, p.first, 1e-6);
        EXPECT_NEAR(y, p.second, 1e-6);
    }
}

TEST(PixelToSky, PlateCentreAndTheRaSeam) {
    const std::vector<double> X = {1e-5, 2e-6, 0}, Y = {-2e-6, 1e-5, 0};
    double ra = 0, de = 0;
    // The pixel (x0, h - y0) is the origin of the plate.
    cRADE(100, 100, 50.5, 49.5, 210.0, -30.0, X, Y, ra, de);
    EXPECT_DOUBLE_EQ(ra, 210.0);
    EXPECT_DOUBLE_EQ(de, -30.0);

    // 100 pixels along x put the position 0.2 degrees of RA above 359.9.
    const std::vector<double> east = {-std::tan(0.2 * kD2R) / 100, 0, 0}, north = {0, 1e-5, 0};
    // This overload takes coordinates already relative to the reference point, so no frame size is
    // needed. Negative xi raises RA, and 360.1 comes out as 0.1.
    cRADE(100.0, 0.0, 359.9, 0.0, east, north, ra, de);
    EXPECT_NEAR(ra, 0.1, 1e-9);
    EXPECT_NEAR(de, 0.0, 1e-12);
}

// A centre written several turns away (CRVAL1 = 800) is the same point of the sky: the
// position comes out in 0..360 as from the centre within one turn.
TEST(PixelToSky, CentreTurnsAwayGivesTheSamePositionInRange) {
    const std::vector<double> X = {-1e-5, 2e-6, 0}, Y = {-2e-6, 1e-5, 0};
    struct Case {
        double centre, within;
    };
    for (const Case& c : std::vector<Case>{{800, 80}, {1160.25, 80.25}, {-400, 320}, {-719.9, 0.1}, {1079.99, 359.99}}) {
        SCOPED_TRACE(c.centre);
        for (const double x : {0.0, 50.5, 99.0}) {
            double ra = 0, de = 0, want = 0, wantDe = 0;
            cRADE(100, 100, x, 20.0, c.centre, 30.0, X, Y, ra, de);
            cRADE(100, 100, x, 20.0, c.within, 30.0, X, Y, want, wantDe);
            EXPECT_GE(ra, 0);
            EXPECT_LE(ra, 360);
            EXPECT_NEAR(RaDiff(ra, want), 0, 1e-9);
            // Compared without RaDiff, so an answer a whole turn off would fail here although it
            // passes the line above.
            EXPECT_NEAR(ra, want, 1e-9) << "the seam is not where the position lies";
            EXPECT_DOUBLE_EQ(de, wantDe);
        }
    }
    struct Wrap {
        double in, out;
    };
    // Values within 0..360 stay, 360 included. Whole turns from above end at 0 and from below at
    // 360, so both ends of the range can occur.
    for (const Wrap& w : std::vector<Wrap>{{800, 80}, {-400, 320}, {730, 10}, {370, 10}, {-30, 330}, {360, 360}, {720, 0}, {-360, 360}, {0, 0}}) {
        double a = w.in;
        WrapRA360(a);
        EXPECT_EQ(a, w.out) << w.in;
    }
    double nan = std::nan("");
    WrapRA360(nan);
    EXPECT_TRUE(std::isnan(nan));
}

TEST(PixelToSky, ConstantsOfAnUnsupportedLengthGiveTheUnknownMarker) {
    const std::vector<double> good = {1e-5, 0, 0};
    for (const std::vector<double>& bad : {std::vector<double>{}, std::vector<double>(4, 1e-5), std::vector<double>(15, 1e-5)}) {
        // Round 0 has both lists bad, round 1 only Y, round 2 only X: one bad list is enough to
        // set both outputs to -100.
        for (int which = 0; which < 3; ++which) {
            const std::vector<double>& X = which == 1 ? good : bad;
            const std::vector<double>& Y = which == 2 ? good : bad;
            double ra = 1, de = 1;
            cRADE(100, 100, 10, 10, 120.0, 40.0, X, Y, ra, de);
            EXPECT_EQ(ra, -100.0);
            EXPECT_EQ(de, -100.0);
            cRADE(0.0, 0.0, 120.0, 40.0, X, Y, ra, de);
            EXPECT_EQ(ra, -100.0);
            EXPECT_EQ(de, -100.0);
        }
    }
    // Every supported model gives a position.
    for (size_t n : {3u, 6u, 10u, 21u}) {
        std::vector<double> X(n, 0.0), Y(n, 0.0);
        // One constant along x for xi and one along y for eta make the same linear plate in every
        // model. The pixel lies about 0.02 degrees from the centre in declination, well within the
        // tolerance.
        X[0] = Y[1] = 1e-5;
        double ra = 0, de = 0;
        cRADE(100, 100, 10, 10, 120.0, 40.0, X, Y, ra, de);
        EXPECT_NE(ra, -100.0) << n;
        EXPECT_NEAR(de, 40.0, 0.1) << n;
    }
}

TEST(PixelToSky, RaRangeMovesByOneTurnAtMost) {
    struct Case {
        double in, out;
    };
    // Unlike WrapRA360, this adds or takes off a single turn, so 730 stays out of range at 370. It
    // suits only values within one turn of the range.
    for (const Case& c : std::vector<Case>{{370, 10}, {-30, 330}, {360, 360}, {0, 0}, {-400, -40}, {730, 370}, {123.5, 123.5}}) {
        double a = c.in;
        CheckRA360_1(a);
        EXPECT_EQ(a, c.out) << c.in;
    }
    std::vector<double> list = {370, -30, 5};
    CheckRA360(list);
    EXPECT_EQ(list, (std::vector<double>{10, 330, 5}));
}

TEST(PhotometricPlate, MagnitudeOrMinusOne) {
    struct Case {
        double flux;
        std::vector<double> k;
        double m;
    };
    // The values follow k[1] - 2.5 * k[0] * log10(flux / 1e10): for 1e12 with {1, 20} that is 20 -
    // 5 = 15. A magnitude can be negative, as the -2.5 shows, so a negative result alone does not
    // mean failure.
    const std::vector<Case> cases = {
        {1e10, {1.3, 12.5}, 12.5},
        {1e12, {1.0, 20.0}, 15.0},
        {1e12, {0.5, 0.0}, -2.5},
        {0, {1, 2}, -1},
        {-5, {1, 2}, -1},
        {std::nan(""), {1, 2}, -1},
        {1e10, {1.0}, -1},  // a plate without its two constants
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(calcM(c.flux, c.k), c.m) << c.flux;
}
