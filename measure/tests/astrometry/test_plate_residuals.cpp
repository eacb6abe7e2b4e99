// Residuals of plates against reference stars made with ERFA from known plates.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "erfa.h"
#include "measure/astrometry/PlateConstants.h"
#include "measure/astrometry/PlateResiduals.h"
#include "test_plate_synth.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/sky/Sky.h"

using namespace platesynth;

namespace {

// Constants per list for full polynomials in two variables of degree 1, 2, 3 and 5, the orders
// that have a plate model.
const std::size_t kCounts[] = {3, 6, 10, 21};
constexpr double kRa0 = 150.0, kDe0 = 35.0;
// Half width of the star field for inverse plates, and the distance at which their higher terms
// are scaled. At 1.5 arcseconds per pixel it is about 688 pixels.
constexpr double kInverseHalf = 0.005;  // radians

TPlateRec PlateRec(const Plate& p, double ra, double de) { return PlateRecord(p, ra, de); }

// Turned standard coordinates of a star about the test's plate centre.
void StandardOf(const TStarsRec& star, double& xi, double& eta) {
    // The conversion works in radians, hence the factors. With true as last argument xi has the
    // opposite sign to ERFA's, which is the sign the plates of test_plate_synth.h expect.
    vastrelUtils::calculateHiEta(kRa0 * kDeg, kDe0 * kDeg, star.RA * kDeg, star.DE * kDeg, xi, eta, true);
}

void ExpectAllNear(const AstroResult& r, double pixels, double arcsec) {
    EXPECT_NEAR(r.MatX, 0, pixels);
    EXPECT_NEAR(r.MatY, 0, pixels);
    EXPECT_NEAR(r.SKOX, 0, pixels);
    EXPECT_NEAR(r.SKOY, 0, pixels);
    EXPECT_NEAR(r.MatRa, 0, arcsec);
    EXPECT_NEAR(r.MatDe, 0, arcsec);
    EXPECT_NEAR(r.SKORa, 0, arcsec);
    EXPECT_NEAR(r.SKODe, 0, arcsec);
    // Sums of squares are bounded by the squared tolerance. They are not divided by the number of
    // stars, so this is the strictest check: 40 stars with a root mean square of e give 40 e^2,
    // which passes only for e below about arcsec / 6.3.
    EXPECT_NEAR(r.RSSRa, 0, arcsec * arcsec);
    EXPECT_NEAR(r.RSSDe, 0, arcsec * arcsec);
}

// The solver's printout of a run, captured so that it can be judged.
template <typename F>
std::string Printed(F&& f) {
    // googletest allows one capture of stdout at a time and GetCapturedStdout ends it, so f must
    // not call Printed itself and must return normally.
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

TEST(PlateResiduals, ExactPlatesOfEveryOrderGiveZero) {
    ResidualsChecker checker;
    for (std::size_t count : kCounts) {
        for (bool direct : {true, false}) {
            SCOPED_TRACE(std::to_string(count) + (direct ? " direct" : " inverse"));
            // Plates and stars use different seeds. Direct stars are drawn within 1000 pixels, the
            // radius at which MakeDirectPlate scales its higher terms by default, so the
            // distortion stays at the few pixels intended.
            const Plate p = direct ? MakeDirectPlate(count, 11) : MakeInversePlate(count, 12, kInverseHalf);
            const std::vector<TStarsRec> stars = direct ? StarsFromDirect(p, kRa0, kDe0, 40, 1000, 13)
                                                        : StarsFromInverse(p, kRa0, kDe0, 40, kInverseHalf, 14);
            const TPlateRec plate = PlateRec(p, kRa0, kDe0);
            AstroResult all;
            const std::string out = Printed([&] {
                all = checker.CalculateResidualsInternal(plate, stars, "exact", true, static_cast<int>(count), direct);
            });
            // The full call fills pixel and sky statistics, the models-only call below just one
            // kind with the other at 0. For exact stars the same check fits both.
            ExpectAllNear(all, 1e-8, 1e-8);
            ExpectAllNear(checker.CalculateModelsResidualsInternal(plate, stars, true, static_cast<int>(count), direct),
                          1e-8, 1e-8);
            // Every solve of a direct plate is printed, and none of them as failed.
            if (direct) {
                EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
                std::size_t lines = 0;
                for (char c : out) lines += c == '\n';
                // One line per star, since each star of a direct plate needs its own solve from
                // sky to frame.
                EXPECT_EQ(lines, stars.size()) << out;
            } else {
                EXPECT_EQ(out, "");
            }
        }
    }
}

TEST(PlateResiduals, OneStarHasNoSpreadAndItsOwnResiduals) {
    ResidualsChecker checker;
    const Plate p = MakeDirectPlate(6, 21);
    std::vector<TStarsRec> stars = StarsFromDirect(p, kRa0, kDe0, 1, 800, 22);
    TStarsRec& s = stars[0];
    // Copied before the shift, because s refers to the list entry and the true sky position is
    // needed again below.
    const TStarsRec exact = s;
    s.X += 0.3;  // the frame position misses the sky position by 0.3 pixel

    AstroResult r;
    Printed([&] { r = checker.CalculateResidualsInternal(PlateRec(p, kRa0, kDe0), stars, "", true, 6, true); });
    // The mean over a single star is that star's residual, which leaves no scatter about it.
    EXPECT_EQ(r.SKOX, 0);
    EXPECT_EQ(r.SKOY, 0);
    EXPECT_EQ(r.SKORa, 0);
    EXPECT_EQ(r.SKODe, 0);
    // Frame residuals are given minus computed. The computed position follows from the unchanged
    // sky position, so the shift of +0.3 shows up with its sign.
    EXPECT_NEAR(r.MatX, 0.3, 1e-9);
    EXPECT_NEAR(r.MatY, 0, 1e-9);

    // The sky position of the shifted frame position, by ERFA.
    const double xi = -vastrelUtils::PlateValue(6, p.co1.data(), s.X, s.Y);
    const double eta = vastrelUtils::PlateValue(6, p.co2.data(), s.X, s.Y);
    double a = 0, b = 0;
    // The tangent-plane values of the plate are turned into a sky position; a and b come back in
    // radians.
    eraTpsts(xi, eta, kRa0 * kDeg, kDe0 * kDeg, &a, &b);
    // Sky residuals are computed minus given, in arcseconds. The RA difference is multiplied by
    // the cosine of the declination to give a distance on the sky.
    EXPECT_NEAR(r.MatRa, (a / kDeg - exact.RA) * std::cos(exact.DE * kDeg) * 3600, 1e-8);
    EXPECT_NEAR(r.MatDe, (b / kDeg - exact.DE) * 3600, 1e-8);
    // Guards against a pass with both sides near 0: 0.3 pixel at 1.5 arcseconds per pixel is about
    // 0.45 arcsecond.
    EXPECT_GT(std::fabs(r.MatRa) + std::fabs(r.MatDe), 0.1);
    EXPECT_DOUBLE_EQ(r.RSSRa, r.MatRa * r.MatRa);
    EXPECT_DOUBLE_EQ(r.RSSDe, r.MatDe * r.MatDe);
}

TEST(PlateResiduals, RaResidualAtDeclination60IsHalfTheRawDifference) {
    ResidualsChecker checker;
    TPlateRec plate;
    plate.RA = 40;
    plate.DE = 60;
    // The terms of a three-constant plate are X, Y and 1. With the constant term 0, the frame
    // position (0, 0) maps to xi = eta = 0, the plate centre.
    plate.CO1 = {1e-5, 0, 0};
    plate.CO2 = {0, 1e-5, 0};
    // At the frame centre the plate gives its centre; the given RA is 0.001 degree east.
    const std::vector<TStarsRec> stars = {TStarsRec{40.001, 60, 0, 0, 0, 0, 0}};
    const AstroResult r = checker.CalculateModelsResidualsInternal(plate, stars, true, 3, true);
    // Computed minus given is -3.6 arcseconds in RA, and cos 60 degrees = 0.5 makes it -1.8.
    EXPECT_NEAR(r.MatRa, -0.001 * 3600 / 2, 1e-9);
    EXPECT_NEAR(r.MatDe, 0, 1e-9);
}

TEST(PlateResiduals, ModelsOnlyResidualsFillOneKind) {
    ResidualsChecker checker;
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "inverse");
        const Plate p = direct ? MakeDirectPlate(10, 31) : MakeInversePlate(10, 32, kInverseHalf);
        std::vector<TStarsRec> stars = direct ? StarsFromDirect(p, kRa0, kDe0, 25, 1000, 33)
                                              : StarsFromInverse(p, kRa0, kDe0, 25, kInverseHalf, 34);
        // The noise is added after the sky positions were made, so the stars no longer fit the
        // plate and the statistics have something to measure.
        std::mt19937 gen(35);
        std::normal_distribution<double> noise(0, 0.5);
        for (auto& s : stars) {
            s.X += noise(gen);
            s.Y += noise(gen);
        }
        const AstroResult r = checker.CalculateModelsResidualsInternal(PlateRec(p, kRa0, kDe0), stars, true, 10, direct);
        const double n = static_cast<double>(stars.size());
        if (direct) {
            // A direct plate leads from frame to sky, so without a solve only the sky side can be
            // filled; the pixel side must be exactly 0.
            EXPECT_EQ(r.MatX, 0);
            EXPECT_EQ(r.MatY, 0);
            EXPECT_EQ(r.SKOX, 0);
            EXPECT_EQ(r.SKOY, 0);
            EXPECT_GT(r.SKORa, 0.1);  // 0.5 pixel of 1.5 arcseconds
            EXPECT_GT(r.SKODe, 0.1);
            // This identity holds for a spread that divides by n, not by n - 1. Residuals 1 and 3
            // have mean 2 and spread 1: 2 * (1 + 4) = 10 = 1 + 9. With n - 1 the right side would
            // be 12.
            EXPECT_NEAR(r.RSSRa, n * (r.SKORa * r.SKORa + r.MatRa * r.MatRa), 1e-9 * r.RSSRa);
            EXPECT_NEAR(r.RSSDe, n * (r.SKODe * r.SKODe + r.MatDe * r.MatDe), 1e-9 * r.RSSDe);
        } else {
            EXPECT_EQ(r.MatRa, 0);
            EXPECT_EQ(r.MatDe, 0);
            EXPECT_EQ(r.SKORa, 0);
            EXPECT_EQ(r.SKODe, 0);
            // The spread must recover the 0.5 pixel of noise; the margin is wide because 25 stars
            // fix it only to about 0.07.
            EXPECT_NEAR(r.SKOX, 0.5, 0.2);
            EXPECT_NEAR(r.SKOY, 0.5, 0.2);
            // The pixel sums of squares stand in the RA and Dec fields.
            EXPECT_NEAR(r.RSSRa, n * (r.SKOX * r.SKOX + r.MatX * r.MatX), 1e-9 * r.RSSRa);
            EXPECT_NEAR(r.RSSDe, n * (r.SKOY * r.SKOY + r.MatY * r.MatY), 1e-9 * r.RSSDe);
        }
    }
}

TEST(PlateResiduals, ComputedStarsOfBothDirections) {
    ResidualsChecker checker;
    // Direct: the sky position is off by 2 and -1 arcseconds; the computed frame position
    // is where the plate puts that sky position, as ERFA projects it.
    {
        const Plate p = MakeDirectPlate(21, 41);
        TStarsRec star = StarsFromDirect(p, kRa0, kDe0, 1, 900, 42)[0];
        const TStarsRec exact = star;
        // Two arcseconds of RA as a coordinate, which is less on the sky: the residual below
        // carries the cosine of the declination.
        star.RA += 2.0 / 3600;
        star.DE -= 1.0 / 3600;
        star.Mag = 12.5;
        auto model = Plates::MakePlateModel(21, true);
        const TPlateRec plate = PlateRec(p, kRa0, kDe0);
        double xi = 0, eta = 0;
        // CalculateDirectResidual gets xi and eta from its caller, so they must be those of the
        // shifted sky position, not of the exact one.
        StandardOf(star, xi, eta);
        Residual res;
        TStarsRec computed;
        // A marker that tells the directions apart: the direct call sets Mag to 0 and does not
        // copy the star's 12.5, while the inverse call further down leaves the 7.
        computed.Mag = 7;
        Printed([&] {
            checker.CalculateDirectResidual(plate, xi, eta, "", star, res, kRa0, kDe0, *model, *model->solver,
                                            computed, true);
        });
        EXPECT_EQ(computed.Mag, 0);
        double ex = 0, ee = 0;
        eraTpxes(star.RA * kDeg, star.DE * kDeg, kRa0 * kDeg, kDe0 * kDeg, &ex, &ee);
        // The solved frame position is put back through the plate and must give ERFA's
        // coordinates. 1e-14 radian is about 1.4e-9 pixel at this scale.
        EXPECT_NEAR(vastrelUtils::PlateValue(21, p.co1.data(), computed.X, computed.Y), -ex, 1e-14);
        EXPECT_NEAR(vastrelUtils::PlateValue(21, p.co2.data(), computed.X, computed.Y), ee, 1e-14);
        ASSERT_EQ(res.X.size(), 1u);
        EXPECT_NEAR(res.X[0], star.X - computed.X, 1e-12);
        EXPECT_NEAR(res.Y[0], star.Y - computed.Y, 1e-12);
        // The given frame position is exact: the sky residual is minus the offset.
        EXPECT_NEAR(computed.RA, exact.RA, 1e-11);
        EXPECT_NEAR(computed.DE, exact.DE, 1e-11);
        // The computed position is the exact one and the given one lies 2 arcseconds further in
        // RA, so computed minus given is -2 times the cosine. In DE the given one is 1 arcsecond
        // too low, hence +1.
        EXPECT_NEAR(res.Ra[0], -2.0 * std::cos(star.DE * kDeg), 1e-7);
        EXPECT_NEAR(res.De[0], 1.0, 1e-7);
    }
    // Inverse: the frame position is off by (0.25, -0.5) pixel; the computed sky
    // position is that of the given frame position.
    {
        const Plate p = MakeInversePlate(6, 43, kInverseHalf);
        TStarsRec star = StarsFromInverse(p, kRa0, kDe0, 1, kInverseHalf, 44)[0];
        // Only the frame position moves. The computed frame position comes from the sky position
        // and stays where it was, so the frame residual is the shift itself.
        star.X += 0.25;
        star.Y -= 0.5;
        auto model = Plates::MakePlateModel(6, false);
        const TPlateRec plate = PlateRec(p, kRa0, kDe0);
        double xi = 0, eta = 0;
        StandardOf(star, xi, eta);
        Residual res;
        TStarsRec computed;
        computed.Mag = 7;
        const std::string out = Printed([&] {
            checker.CalculateInverseResidual(plate, xi, eta, "", star, res, kRa0, kDe0, *model, *model->solver,
                                             computed, true);
        });
        EXPECT_EQ(out, "");
        EXPECT_EQ(computed.Mag, 7);
        EXPECT_NEAR(res.X[0], 0.25, 1e-9);
        EXPECT_NEAR(res.Y[0], -0.5, 1e-9);
        // Where ERFA puts the computed sky position, the plate gives the given frame position.
        double ex = 0, ee = 0;
        eraTpxes(computed.RA * kDeg, computed.DE * kDeg, kRa0 * kDeg, kDe0 * kDeg, &ex, &ee);
        // The computed sky position had to be solved for, so it is checked by the way back: ERFA
        // gives its coordinates, xi is negated, and the plate must return the shifted frame
        // position.
        EXPECT_NEAR(vastrelUtils::PlateValue(6, p.co1.data(), -ex, ee), star.X, 1e-7);
        EXPECT_NEAR(vastrelUtils::PlateValue(6, p.co2.data(), -ex, ee), star.Y, 1e-7);
        EXPECT_NEAR(res.Ra[0], (computed.RA - star.RA) * std::cos(star.DE * kDeg) * 3600, 1e-9);
        // The shift is 0.56 pixel long, about 0.8 arcsecond, so residuals close to 0 would mean
        // that it was lost.
        EXPECT_GT(std::fabs(res.Ra[0]) + std::fabs(res.De[0]), 0.1);
    }
}

TEST(PlateResiduals, FailedSolveIsPrintedAsAnError) {
    // xi = X + X^2 never goes below -0.25: a star at xi = -0.5 has no frame position.
    ResidualsChecker checker;
    TPlateRec plate;
    plate.RA = 10;
    plate.DE = 0;
    // In a six-constant list index 0 goes with X and index 4 with X^2. X + X^2 has its minimum at
    // X = -0.5, where it is 0.25 - 0.5 = -0.25; eta is simply Y.
    plate.CO1 = {1, 0, 0, 0, 1, 0};
    plate.CO2 = {0, 1, 0, 0, 0, 0};
    auto model = Plates::MakePlateModel(6, true);
    TStarsRec star;
    double ra = 0, de = 0;
    eraTpsts(0.5, 0, 10 * kDeg, 0, &ra, &de);  // turned xi -0.5
    star.RA = ra / kDeg;
    star.DE = de / kDeg;
    double xi = 0, eta = 0;
    vastrelUtils::calculateHiEta(10 * kDeg, 0, ra, de, xi, eta, true);
    // Makes sure that the star really lies outside the plate's range; with the sign of xi lost,
    // +0.5 could be solved and the test would prove nothing.
    ASSERT_NEAR(xi, -0.5, 1e-12);
    Residual res;
    TStarsRec computed;
    const std::string out = Printed([&] {
        checker.CalculateDirectResidual(plate, xi, eta, "", star, res, 10, 0, *model, *model->solver, computed, true);
    });
    // Searching backwards from position 0 can match only at the start, so the error line must come
    // first in the output.
    EXPECT_EQ(out.rfind("ERROR: TerminationType:", 0), 0u) << out;
    EXPECT_EQ(out.substr(out.size() - 2), "\n\n") << out;
    // The unsolved point still enters the residuals.
    EXPECT_EQ(res.X.size(), 1u);
}

TEST(PlateResiduals, ReportLinesAndTheStreamLeftAsItWas) {
    ResidualsChecker checker;
    AstroResult r;
    r.MatX = 0.5;
    r.MatY = -2;
    r.SKOX = 1.0 / 3;
    r.SKOY = 12345.25;
    r.MatRa = 0;
    // One unit in the fifteenth decimal: it prints as zero if the report writes fewer decimals.
    r.MatDe = -0.000000000000001;
    r.SKORa = 3;
    r.SKODe = 4;
    r.RSSRa = 99;  // not printed
    const auto flags = std::cout.flags();
    const auto precision = std::cout.precision();
    testing::internal::CaptureStdout();
    checker.WriteResidualReport("Plate A", r);
    // Printed by the test itself after the report. It would read 0.250000000000000 if the report
    // left its number format on std::cout.
    std::cout << 0.25 << "\n";
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "**********   Plate A   **********\n"
              "Mat X0.500000000000000\n"
              "Mat Y-2.000000000000000\n"
              "SKO X0.333333333333333\n"
              "SKO Y12345.250000000000000\n"
              "Mat Ra0.000000000000000\n"
              "Mat De-0.000000000000001\n"
              "SKO Ra3.000000000000000\n"
              "SKO De4.000000000000000\n"
              "***************\n"
              "0.25\n");
    EXPECT_EQ(std::cout.flags(), flags);
    EXPECT_EQ(std::cout.precision(), precision);
}

TEST(PlateResiduals, PrintedResidualsAreTitledDirectForBothKinds) {
    ResidualsChecker checker;
    const Plate p = MakeInversePlate(3, 51, kInverseHalf);
    const std::vector<TStarsRec> stars = StarsFromInverse(p, kRa0, kDe0, 5, kInverseHalf, 52);
    const std::string out = Printed([&] { checker.CalculateResiduals(PlateRec(p, kRa0, kDe0), stars, "inv", true, 3, false); });
    EXPECT_EQ(out.rfind("**********   Direct   **********\nMat X", 0), 0u) << out;
    EXPECT_NE(out.find("\n***************\n"), std::string::npos);
}

TEST(PlateResiduals, CountsWithoutAPlateAreRefused) {
    ResidualsChecker checker;
    const Plate p = MakeDirectPlate(6, 61);
    const TPlateRec plate = PlateRec(p, kRa0, kDe0);
    const std::vector<TStarsRec> stars = StarsFromDirect(p, kRa0, kDe0, 5, 500, 62);
    // 15 would be a full polynomial of degree 4, yet it has no plate model and is refused like the
    // counts that fit no degree.
    for (int count : {0, 4, 5, 15, -3}) {
        SCOPED_TRACE(count);
        try {
            checker.CalculateModelsResidualsInternal(plate, stars, true, count, true);
            ADD_FAILURE() << "no exception";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 403);
        }
        EXPECT_THROW(checker.CalculateResidualsInternal(plate, stars, "", true, count, false), VastrelException);
    }
    // Constant lists shorter than the count have no plate either.
    EXPECT_THROW(checker.CalculateModelsResidualsInternal(plate, stars, true, 10, true), VastrelException);
    // No stars: nothing to evaluate, all statistics 0.
    EXPECT_EQ(checker.CalculateResidualsInternal(plate, {}, "", true, 6, true), AstroResult{});
}

}  // namespace
