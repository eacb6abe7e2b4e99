#include "measure/astrometry/SkyPositions.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "measure/astrometry/PlateConstants.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/sky/Sky.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

namespace {

constexpr double kDegToRad = 0.017453292519943295;

// The model of a plate whose lists both hold count constants.
std::unique_ptr<CalcConstPlates::CalcConstPlatesBase> ModelFor(const TPlateRec& plate, int count) {
    if (count < 0 || plate.CO1.size() != static_cast<std::size_t>(count) ||
        plate.CO2.size() != static_cast<std::size_t>(count)) {
        ThrowErrCode(403, "plate of " + std::to_string(plate.CO1.size()) + " and " +
                              std::to_string(plate.CO2.size()) + " constants used as a plate of " +
                              std::to_string(count));
    }
    return CalcConstPlates::MakePlateModel(static_cast<std::size_t>(count), true);
}

int PlateCount(const TPlateRec& plate) { return static_cast<int>(plate.CO1.size()); }

// Solves one position; false (after logging it) when the equations were not met.
bool SolveOne(CalcConstPlates::CalcConstPlatesBase& model, const TPlateRec& plate, double ra, double de,
              std::size_t index, double& x, double& y, TPlateSolveReport* report) {
    double xi = 0, eta = 0;
    calculateHiEta(plate.RA * kDegToRad, plate.DE * kDegToRad, ra * kDegToRad, de * kDegToRad, xi, eta, true);
    int code = -1, iterations = -1;
    if (std::isfinite(xi) && std::isfinite(eta)) {
        const auto point = model.solver->Convert(plate.CO1, plate.CO2, xi, eta, code, iterations);
        x = point.first;
        y = point.second;
        if (model.solver->Converged(point)) return true;
    } else {
        // A sky position that is not a number (or lies a quarter turn from the centre)
        // has no frame position; the solver would refuse it and end the whole list.
        x = y = std::numeric_limits<double>::quiet_NaN();
    }
    PlateEqSolverNS::ReportUnsolved(report ? report->logPath : std::string(),
                                    "Plate equations not solved for RA " + FloatToStr(ra) + " DE " +
                                        FloatToStr(de) + " (position " + std::to_string(index) + ", code " +
                                        std::to_string(code) + ", iterations " + std::to_string(iterations) +
                                        ")");
    if (report) report->unsolved.push_back(index);
    return false;
}

// Sky position of a centre-relative position through a direct model.
void RaDeOne(CalcConstPlates::CalcConstPlatesBase& model, const TPlateRec& plate, double xc, double yc, double& ra,
             double& de) {
    const double xi = model.cFromPlate(plate.CO1, xc, yc);
    const double eta = model.cFromPlate(plate.CO2, xc, yc);
    ra = cRA(plate.RA, plate.DE, xi, eta, true);
    if (ra < 0) ra += 360;
    if (ra > 360) ra -= 360;
    de = cDE(plate.DE, xi, eta);
}

// RA and DE of any record list through a temporary star list.
template <typename Rec>
std::vector<TStarsRec> SkyOf(const std::vector<Rec>& recs) {
    std::vector<TStarsRec> stars(recs.size());
    for (std::size_t i = 0; i < recs.size(); ++i) {
        stars[i].RA = recs[i].RA;
        stars[i].DE = recs[i].DE;
    }
    return stars;
}

}  // namespace

bool CalcXY(double ra, double de, const TPlateRec& plate, int count, double& x, double& y,
            TPlateSolveReport* report) {
    auto model = ModelFor(plate, count);
    return SolveOne(*model, plate, ra, de, 0, x, y, report);
}

bool CalcXY(double ra, double de, const TPlateRec& plate, double& x, double& y, TPlateSolveReport* report) {
    double xc = 0, yc = 0;
    const bool ok = CalcXY(ra, de, plate, PlateCount(plate), xc, yc, report);
    cXYCorner(xc, yc, static_cast<int32_t>(plate.NAXIS2), plate.CRPIX1, plate.CRPIX2, x, y);
    return ok;
}

bool CalcXY(std::vector<TStarsRec>& stars, const TPlateRec& plate, int count, TPlateSolveReport* report) {
    if (stars.empty()) return true;
    auto model = ModelFor(plate, count);
    bool ok = true;
    for (std::size_t i = 0; i < stars.size(); ++i) {
        if (!SolveOne(*model, plate, stars[i].RA, stars[i].DE, i, stars[i].X, stars[i].Y, report)) ok = false;
    }
    return ok;
}

namespace {
template <typename Rec>
bool CalcXYPixels(std::vector<Rec>& recs, const TPlateRec& plate, int count, TPlateSolveReport* report,
                  double Rec::*xField, double Rec::*yField) {
    if (recs.empty()) return true;
    std::vector<TStarsRec> stars = SkyOf(recs);
    const bool ok = CalcXY(stars, plate, count, report);
    for (std::size_t i = 0; i < recs.size(); ++i) {
        cXYCorner(stars[i].X, stars[i].Y, static_cast<int32_t>(plate.NAXIS2), plate.CRPIX1, plate.CRPIX2,
                  recs[i].*xField, recs[i].*yField);
    }
    return ok;
}
}  // namespace

bool CalcXY(std::vector<TRecTRI>& stars, TPlateRec plate, int count, TPlateSolveReport* report) {
    return CalcXYPixels(stars, plate, count, report, &TRecTRI::X, &TRecTRI::Y);
}

bool CalcXY(std::vector<TRecCat2>& stars, TPlateRec plate, int count, TPlateSolveReport* report) {
    return CalcXYPixels(stars, plate, count, report, &TRecCat2::X, &TRecCat2::Y);
}

bool CalcXY(std::vector<TRecCatLight>& stars, const TPlateRec& plate, TPlateSolveReport* report) {
    return CalcXYPixels(stars, plate, PlateCount(plate), report, &TRecCatLight::X, &TRecCatLight::Y);
}

bool CalcXY(std::vector<TRecLabelPervichka_File>& blobs, const TPlateRec& plate, TPlateSolveReport* report) {
    return CalcXYPixels(blobs, plate, PlateCount(plate), report, &TRecLabelPervichka_File::X_bf,
                        &TRecLabelPervichka_File::Y_bf);
}

void CalcRaDe(double x, double y, const TPlateRec& plate, double& ra, double& de) {
    double xc = 0, yc = 0;
    cXYCenter(static_cast<int32_t>(plate.NAXIS1), static_cast<int32_t>(plate.NAXIS2), x, y, xc, yc);
    auto model = ModelFor(plate, PlateCount(plate));
    RaDeOne(*model, plate, xc, yc, ra, de);
}

void CalcRaDe(std::vector<TStarsRec>& stars, const TPlateRec& plate, int count) {
    if (stars.empty()) return;
    auto model = ModelFor(plate, count);
    for (auto& s : stars) RaDeOne(*model, plate, s.X, s.Y, s.RA, s.DE);
}

namespace {
template <typename Rec>
void CalcRaDePixels(std::vector<Rec>& recs, const TPlateRec& plate, int count, int width, int height,
                    double Rec::*xField, double Rec::*yField) {
    if (recs.empty()) return;
    std::vector<TStarsRec> stars(recs.size());
    for (std::size_t i = 0; i < recs.size(); ++i) {
        cXYCenter(width, height, recs[i].*xField, recs[i].*yField, stars[i].X, stars[i].Y);
    }
    CalcRaDe(stars, plate, count);
    for (std::size_t i = 0; i < recs.size(); ++i) {
        recs[i].RA = stars[i].RA;
        recs[i].DE = stars[i].DE;
    }
}
}  // namespace

void CalcRaDe(std::vector<TRecTRI>& stars, const TPlateRec& plate, int count, int width, int height) {
    CalcRaDePixels(stars, plate, count, width, height, &TRecTRI::X, &TRecTRI::Y);
}

void CalcRaDe(std::vector<TRecLabelPervichka_File>& blobs, const TPlateRec& plate, int count, int width,
              int height) {
    CalcRaDePixels(blobs, plate, count, width, height, &TRecLabelPervichka_File::X_bf,
                   &TRecLabelPervichka_File::Y_bf);
}

}  // namespace vastrelUtils
