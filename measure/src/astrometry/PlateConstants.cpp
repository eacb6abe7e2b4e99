/*
 * Finds the plate constants of a frame and the sky position of the frame point (Xc, Yc) by
 * repeated fitting. Each pass projects the stars to standard coordinates about the current centre,
 * fits two polynomials, takes the standard coordinates of (Xc, Yc) from them and turns these into
 * a new centre. A direct plate maps X, Y to xi, eta and is simply evaluated; an inverse plate maps
 * xi, eta to X, Y, so a solver has to find the point. MakePlateModel picks the class by the number
 * of constants, calculateConstPlates the path.
 */
#include "measure/astrometry/PlateConstants.h"

#include <cmath>
#include <string>

#include "vastrel/core/FuncRes.h"
#include "vastrel/sky/Sky.h"
#include "vastrel/text/Text.h"

namespace Plates {

namespace {
// Arcseconds; the shift in right ascension is not scaled by cos(dec).
constexpr double kShiftLimit = 0.0005;
}  // namespace

void CalcConstPlatesBase::GetHiEtData(const std::vector<TStarsRec>& stars, double ra, double de,
                                      std::vector<double>& xi, std::vector<double>& eta, bool sign) const {
    StandardCoordinates(stars, ra, de, xi, eta, sign);
}

// Hands over errors, not weights: the fit converts them itself. Without useErrors, 1.0 makes all
// stars count alike.
void CalcConstPlatesBase::exstractWeights(const std::vector<TStarsRec>& stars, std::vector<double>& errX,
                                          std::vector<double>& errY, bool useErrors) const {
    errX.resize(stars.size());
    errY.resize(stars.size());
    for (std::size_t i = 0; i < stars.size(); ++i) {
        errX[i] = useErrors ? stars[i].ErrX : 1.0;
        errY[i] = useErrors ? stars[i].ErrY : 1.0;
    }
}

// CO1 gives xi and CO2 gives eta as polynomials in X, Y. Both fits write the same code and
// iterations, so the caller sees those of eta.
TPlateRec CalcConstPlatesBase::CalcConstPl(const std::vector<TStarsRec>& stars, int /*count*/, double ra, double de,
                                           int& code, int& iterations, bool sign, const std::vector<double>& errX,
                                           const std::vector<double>& errY) {
    std::vector<double> xi, eta;
    GetHiEtData(stars, ra, de, xi, eta, sign);
    TPlateRec plate;
    plate.CO1 = fitModel->CalculateDirect(&xi, &stars, code, iterations, &errX);
    plate.CO2 = fitModel->CalculateDirect(&eta, &stars, code, iterations, &errY);
    return plate;
}

TPlateRec CalcConstPlatesBase::CalcConstPlInverse(const std::vector<TStarsRec>& stars, int /*count*/, double ra,
                                                  double de, int& code, int& iterations, bool sign,
                                                  const std::vector<double>& errX, const std::vector<double>& errY) {
    std::vector<double> xi, eta;
    GetHiEtData(stars, ra, de, xi, eta, sign);
    TPlateRec plate;
    // The fit takes its second coordinate first: eta is passed before xi, yet xi becomes the first
    // coordinate of each point. The last argument picks the measured axis, 1 for X and 2 for Y, so
    // CO1 models X and CO2 models Y.
    plate.CO1 = fitModel->CalculateGeneral(&eta, &xi, &stars, code, iterations, &errX, 1);
    plate.CO2 = fitModel->CalculateGeneral(&eta, &xi, &stars, code, iterations, &errY, 2);
    return plate;
}

// The base has no polynomial and answers -1 whatever the plate and point; the direct path needs a
// class with its own version.
double CalcConstPlatesBase::cFromPlate(const std::vector<double>&, double, double) { return -1; }

TPlateRec CalcConstPlatesBase::calculateConstPlates(const std::vector<TStarsRec>& stars, int count, double Xc,
                                                    double Yc, double ra, double de, int passLimit, int& code,
                                                    int& iterations, int& passes, bool sign, bool useErrors) {
    if (direct) {
        return calculateConstPlatesDirect(stars, count, Xc, Yc, ra, de, passLimit, code, iterations, passes, sign,
                                          useErrors);
    }
    return calculateConstPlatesInverse(stars, count, Xc, Yc, ra, de, passLimit, code, iterations, passes, sign,
                                       useErrors);
}

TPlateRec CalcConstPlatesBase::calculateConstPlatesDirect(const std::vector<TStarsRec>& stars, int count, double Xc,
                                                          double Yc, double ra, double de, int passLimit, int& code,
                                                          int& iterations, int& passes, bool sign, bool useErrors) {
    std::vector<double> errX, errY;
    exstractWeights(stars, errX, errY, useErrors);
    int pass = 0;
    // A negative passLimit makes one pass. Otherwise at most passLimit + 2 are made: with 1, the
    // test after pass 1 (1 >= 1) allows another, the one after pass 2 (1 >= 2) fails, and pass 3
    // ends the loop.
    bool goingOn = passLimit >= 0;
    double curRa = ra, curDe = de;
    double newRa = ra, newDe = de;
    TPlateRec result;
    for (;;) {
        ++pass;
        result = CalcConstPl(stars, count, curRa, curDe, code, iterations, sign, errX, errY);
        const double xic = cFromPlate(result.CO1, Xc, Yc);
        const double etac = cFromPlate(result.CO2, Xc, Yc);
        newRa = vastrelUtils::cRA(curRa, curDe, xic, etac, sign);
        newDe = vastrelUtils::cDE(curDe, xic, etac);
        // The last pass leaves before the centre moves, so CO1 and CO2 refer to curRa, curDe,
        // while RA and DE take the position computed from them.
        if (!goingOn) break;
        // Positions are in degrees: a shift of 1e-7 is 0.00036 arcsecond and counts as small, 2e-7
        // is 0.00072 and does not.
        const bool small = std::fabs(newRa - curRa) * 3600 < kShiftLimit &&
                           std::fabs(newDe - curDe) * 3600 < kShiftLimit;
        // Once converged, exactly one more pass is made about the settled centre.
        goingOn = (small && pass >= 2) ? false : passLimit >= pass;
        curRa = newRa;
        curDe = newDe;
    }
    passes = pass;
    result.RA = newRa;
    result.DE = newDe;
    return result;
}

TPlateRec CalcConstPlatesBase::calculateConstPlatesInverse(const std::vector<TStarsRec>& stars, int count, double Xc,
                                                           double Yc, double ra, double de, int passLimit, int& code,
                                                           int& iterations, int& passes, bool sign, bool useErrors) {
    std::vector<double> errX, errY;
    exstractWeights(stars, errX, errY, useErrors);
    int pass = 0;
    double shiftRa = kShiftLimit, shiftDe = kShiftLimit;
    double curRa = ra, curDe = de;
    // A limit below 2 would never be met once two passes are made.
    const int limit = passLimit < 2 ? 2 : passLimit;
    TPlateRec result;
    while (pass <= 1 || (shiftRa >= kShiftLimit && shiftDe >= kShiftLimit && pass < limit)) {
        ++pass;
        result = CalcConstPlInverse(stars, count, curRa, curDe, code, iterations, sign, errX, errY);
        // Kept apart from code and iterations, which stay those of the fit.
        int solveCode = -1, solveIterations = -1;
        const auto point = solver->Convert(result.CO1, result.CO2, Xc, Yc, solveCode, solveIterations);
        // Converged measures against the constants and targets Convert has just stored, so it must
        // follow that call directly. An unsolved point is counted and reported, and the pass still
        // goes on with it.
        if (!solver->Converged(point)) {
            ++unsolvedPoints;
            ReportUnsolved(
                logPath, "Inverse plate equations not solved at the frame point " + vastrelUtils::FloatToStr(Xc) +
                             " " + vastrelUtils::FloatToStr(Yc) + " (pass " + std::to_string(pass) + ", code " +
                             std::to_string(solveCode) + ")");
        }
        const double newRa = vastrelUtils::cRA(curRa, curDe, point.first, point.second, sign);
        const double newDe = vastrelUtils::cDE(curDe, point.first, point.second);
        shiftDe = std::fabs(newDe - curDe) * 3600;
        shiftRa = std::fabs(newRa - curRa) * 3600;
        curRa = newRa;
        curDe = newDe;
    }
    passes = pass;
    result.RA = curRa;
    result.DE = curDe;
    return result;
}

std::unique_ptr<CalcConstPlatesBase> MakePlateModel(std::size_t count, bool isDirect) {
    switch (count) {
        case kLinearCount: return std::make_unique<CalcConstPlatesLinear>(isDirect);
        case kQuadraticCount: return std::make_unique<CalcConstPlatesQuadratic>(isDirect);
        case kCubicCount: return std::make_unique<CalcConstPlatesCubic>(isDirect);
        case kFifthCount: return std::make_unique<CalcConstPlatesFifth>(isDirect);
        // No return follows the switch, so for another count the function relies on ThrowErrCode
        // not coming back.
        default: break;
    }
    // "In the frame header are no data about the astrometric plates".
    vastrelUtils::ThrowErrCode(403, "plate with " + std::to_string(count) +
                                        " constants per equation; a plate has 3, 6, 10 or 21");
}

}  // namespace Plates
