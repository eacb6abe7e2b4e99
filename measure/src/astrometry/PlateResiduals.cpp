/*
 * Measures how well a plate fits its stars by collecting the differences between given and
 * computed positions and reducing them to means, spreads and RSS values. One model is made per
 * run, and every star passes through it together with its standard coordinates about the plate
 * centre. A direct plate's polynomials lead from pixels to standard coordinates, and an inverse
 * plate's lead the other way; the equation solver covers the opposite direction. The full
 * calculation therefore fills both pixel and sky lists, while the "Only" variants evaluate just
 * the polynomials and fill one pair.
 */
#include "measure/astrometry/PlateResiduals.h"

#include <iostream>
#include <memory>
#include <utility>

#include "PlateModelOf.h"
#include "measure/astrometry/PlateConstants.h"
#include "measure/astrometry/PlateInverse.h"
#include "measure/astrometry/ReportUtils.h"
#include "vastrel/numerics/SeriesMag.h"
#include "vastrel/numerics/Statistics.h"
#include "vastrel/sky/Sky.h"
#include "vastrel/text/Text.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;

// Plate centre and star are stored in degrees, while the projection is given radians.
void StandardOf(const TPlateRec& plate, const TStarsRec& star, bool flip, double& xi, double& eta) {
    vastrelUtils::calculateHiEta(plate.RA * kDegToRad, plate.DE * kDegToRad, star.RA * kDegToRad,
                                 star.DE * kDegToRad, xi, eta, flip);
}

// Calls f(star, xi, eta, computed) for every star in order, with its standard
// coordinates about the plate centre and a fresh computed-star record.
template <typename F>
void EachStar(const TPlateRec& plate, const std::vector<TStarsRec>& stars, bool flip, F&& f) {
    for (const TStarsRec& star : stars) {
        double xi = 0, eta = 0;
        StandardOf(plate, star, flip, xi, eta);
        // The record lasts for one pass only, so a callback that wants to keep it must copy it.
        TStarsRec computed;
        f(star, xi, eta, computed);
    }
}

// Sky position of standard coordinates about the plate centre (ra0, de0), and its
// residuals.
void SkyResidual(double ra0, double de0, double xi, double eta, bool flip, const TStarsRec& star,
                 Residual& residual, TStarsRec& computed) {
    // The centre is passed on as the plate stores it, without the conversion to radians made in
    // StandardOf. The results are compared directly with the star's catalogue degrees.
    const double ra = vastrelUtils::cRA(ra0, de0, xi, eta, flip);
    const double de = vastrelUtils::cDE(de0, xi, eta);
    computed.RA = ra;
    computed.DE = de;
    // The declination goes along because a step in right ascension covers less sky the nearer it
    // lies to a pole.
    residual.Ra.push_back(vastrelMath::RaDelta(ra, star.RA, star.DE));
    residual.De.push_back(vastrelMath::DeDelta(de, star.DE));
}

// The sign is given minus computed: a star at X 100.5 with a computed X of 100.25 adds +0.25.
void PixelResidual(double X, double Y, const TStarsRec& star, Residual& residual, TStarsRec& computed) {
    computed.X = X;
    computed.Y = Y;
    residual.X.push_back(star.X - X);
    residual.Y.push_back(star.Y - Y);
}

// The mean has to be computed first, since the spread is taken about it.
void MeanAndSpread(const std::vector<double>& values, double& mean, double& spread) {
    mean = vastrelMath::CalculateAverage(values);
    spread = vastrelMath::CalculateSKO(values, mean);
}

}  // namespace

// Needs a model and solver made for a direct plate. Each call adds one entry to all four lists:
// pixels through the solver, sky through the polynomials.
void ResidualsChecker::CalculateDirectResidual(const TPlateRec& plate, double xi, double eta,
                                               const std::string& /*name*/, const TStarsRec& star,
                                               Residual& residual, double plateRa, double plateDe,
                                               Plates::CalcConstPlatesBase& model,
                                               Plates::PlateEqSolverBase& solver, TStarsRec& computed, bool flip) {
    int code = -1, iterations = -1;
    // The constants give standard coordinates from pixels, so the pixel position is found by
    // solving for the point where both polynomials reach xi and eta.
    const auto point = solver.Convert(plate.CO1, plate.CO2, xi, eta, code, iterations);
    // Judged by the equation solver's own codes: by the least-squares rule a solve that
    // stalled short of its equations (-4, 7) would print as a success.
    ReportUtils::PrintAlglibEQSolverResult(code, iterations, solver.iterationLimit);
    computed.Mag = 0;
    PixelResidual(point.first, point.second, star, residual, computed);
    // Appends the sky half. It works from the star's measured pixels and not from the solved
    // point, so a poor solve does not affect the sky residuals.
    CalculateDirectResidualOnly(plate, xi, eta, star, residual, plateRa, plateDe, model, computed, flip);
}

// Mirrors the direct case: here the polynomials lead from standard coordinates to pixels, so the
// pixel residual is a plain evaluation and the sky residual needs the solver.
void ResidualsChecker::CalculateInverseResidual(const TPlateRec& plate, double xi, double eta,
                                                const std::string& /*name*/, const TStarsRec& star,
                                                Residual& residual, double plateRa, double plateDe,
                                                Plates::CalcConstPlatesBase& model,
                                                Plates::PlateEqSolverBase& solver, TStarsRec& computed,
                                                bool flip) {
    PixelResidual(model.cFromPlate(plate.CO1, xi, eta), model.cFromPlate(plate.CO2, xi, eta), star, residual,
                  computed);
    int code = -1, iterations = -1;
    // Starts from the measured pixels and solves for the standard coordinates that the plate would
    // map onto them.
    const auto standard = solver.Convert(plate.CO1, plate.CO2, star.X, star.Y, code, iterations);
    SkyResidual(plateRa, plateDe, standard.first, standard.second, flip, star, residual, computed);
}

// The xi and eta passed in are the catalogue's and stay unused. The ones needed here are computed
// from the measured pixels, so that the comparison tests the plate.
void ResidualsChecker::CalculateDirectResidualOnly(const TPlateRec& plate, double /*xi*/, double /*eta*/,
                                                   const TStarsRec& star, Residual& residual, double plateRa,
                                                   double plateDe, Plates::CalcConstPlatesBase& model,
                                                   TStarsRec& computed, bool flip) {
    const double xi = model.cFromPlate(plate.CO1, star.X, star.Y);
    const double eta = model.cFromPlate(plate.CO2, star.X, star.Y);
    SkyResidual(plateRa, plateDe, xi, eta, flip, star, residual, computed);
}

// Fills only the pixel lists. The centre and the flip are not needed, because xi and eta already
// contain them.
void ResidualsChecker::CalculateInverseResidualOnly(const TPlateRec& plate, double xi, double eta,
                                                    const TStarsRec& star, Residual& residual, double /*plateRa*/,
                                                    double /*plateDe*/, Plates::CalcConstPlatesBase& model,
                                                    TStarsRec& computed, bool /*flip*/) {
    PixelResidual(model.cFromPlate(plate.CO1, xi, eta), model.cFromPlate(plate.CO2, xi, eta), star, residual,
                  computed);
}

AstroResult ResidualsChecker::CalculateResidualsInternal(const TPlateRec& plate, const std::vector<TStarsRec>& stars,
                                                         const std::string& name, bool flip, int count, bool direct) {
    // Made before the loop, so a negative count is refused before any star is touched, and all
    // stars share the model and its solver.
    const auto model = Plates::MakePlateModelOf(count, direct);
    Residual residual;
    EachStar(plate, stars, flip, [&](const TStarsRec& star, double xi, double eta, TStarsRec& computed) {
        if (direct) {
            CalculateDirectResidual(plate, xi, eta, name, star, residual, plate.RA, plate.DE, *model, *model->solver,
                                    computed, flip);
        } else {
            CalculateInverseResidual(plate, xi, eta, name, star, residual, plate.RA, plate.DE, *model,
                                     *model->solver, computed, flip);
        }
    });
    return calcErrors(std::move(residual));
}

// The cheaper run without the equation solver. A direct plate fills only the sky lists, an inverse
// plate only the pixel lists.
AstroResult ResidualsChecker::CalculateModelsResidualsInternal(const TPlateRec& plate,
                                                               const std::vector<TStarsRec>& stars, bool flip,
                                                               int count, bool direct) {
    const auto model = Plates::MakePlateModelOf(count, direct);
    Residual residual;
    EachStar(plate, stars, flip, [&](const TStarsRec& star, double xi, double eta, TStarsRec& computed) {
        if (direct) {
            CalculateDirectResidualOnly(plate, xi, eta, star, residual, plate.RA, plate.DE, *model, computed, flip);
        } else {
            CalculateInverseResidualOnly(plate, xi, eta, star, residual, plate.RA, plate.DE, *model, computed, flip);
        }
    });
    // The lists of the other kind are empty, so their statistics stay 0.
    AstroResult result = calcErrors(residual);
    // For an inverse plate calcErrors took both RSS values from empty sky lists. They are replaced
    // by those of the pixel lists, so RSSRa then belongs to X and RSSDe to Y. This second reading
    // is why the lists were copied into calcErrors and not moved.
    if (!direct) {
        result.RSSRa = vastrelMath::CalculateRSS(residual.X);
        result.RSSDe = vastrelMath::CalculateRSS(residual.Y);
    }
    return result;
}

// Adds the printed report to the full calculation; callers that want no console output need the
// internal method.
AstroResult ResidualsChecker::CalculateResiduals(const TPlateRec& plate, const std::vector<TStarsRec>& stars,
                                                 const std::string& name, bool flip, int count, bool direct) {
    const AstroResult result = CalculateResidualsInternal(plate, stars, name, flip, count, direct);
    WriteResidualReport("Direct", result);
    return result;
}

// Takes the lists by value, so a caller may move them in or keep its own copy. The RSS values come
// from the sky lists alone.
AstroResult ResidualsChecker::calcErrors(Residual residual) {
    AstroResult result;
    MeanAndSpread(residual.X, result.MatX, result.SKOX);
    MeanAndSpread(residual.Y, result.MatY, result.SKOY);
    MeanAndSpread(residual.Ra, result.MatRa, result.SKORa);
    MeanAndSpread(residual.De, result.MatDe, result.SKODe);
    result.RSSRa = vastrelMath::CalculateRSS(residual.Ra);
    result.RSSDe = vastrelMath::CalculateRSS(residual.De);
    return result;
}

// Prints the means and spreads only; the RSS values are available just through the returned
// result.
void ResidualsChecker::WriteResidualReport(const std::string& title, const AstroResult& result) {
    const std::pair<const char*, double> lines[] = {
        {"Mat X", result.MatX},   {"Mat Y", result.MatY},   {"SKO X", result.SKOX},   {"SKO Y", result.SKOY},
        {"Mat Ra", result.MatRa}, {"Mat De", result.MatDe}, {"SKO Ra", result.SKORa}, {"SKO De", result.SKODe},
    };
    // The numbers are formatted apart from std::cout, so its locale and format settings
    // neither change them nor are changed for whatever is written next.
    std::cout << "**********   " << title << "   **********" << std::endl;
    for (const auto& [label, value] : lines) {
        std::cout << label << vastrelUtils::Str9(value, 15) << std::endl;
    }
    std::cout << "***************" << std::endl;
}
