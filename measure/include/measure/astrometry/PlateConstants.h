#pragma once
// Plate constants from reference stars: the two constant lists of a plate at one order,
// fitted by weighted least squares about a tangent point that is moved, pass after
// pass, onto the sky position of a chosen frame point. A direct plate gives the
// standard coordinates (xi, eta) of a centre-relative frame position; an inverse plate
// gives the frame position of (xi, eta).
//
// Angles are degrees at this interface. The sign flag turns the sign of xi, as
// vastrelUtils::calculateHiEta and cRA do.
#include <memory>
#include <string>
#include <vector>

#include "measure/astrometry/PlateFit.h"
#include "measure/astrometry/PlateInverse.h"
#include "measure/astrometry/PlateModels.h"
#include "vastrel/records/Blob.h"

namespace Plates {

class CalcConstPlatesBase {
public:
    explicit CalcConstPlatesBase(bool isDirect) : direct(isDirect) {}
    virtual ~CalcConstPlatesBase() = default;
    CalcConstPlatesBase(const CalcConstPlatesBase&) = delete;
    CalcConstPlatesBase& operator=(const CalcConstPlatesBase&) = delete;

    // One fit about the given centre. count is not used: the class fixes the order.
    // code and iterations are those of the second (Y) list's fit.
    virtual TPlateRec CalcConstPl(const std::vector<TStarsRec>& stars, int count, double ra, double de, int& code,
                                  int& iterations, bool sign, const std::vector<double>& errX,
                                  const std::vector<double>& errY);
    // The plate polynomial of the order at (X, Y); -1 in the base.
    virtual double cFromPlate(const std::vector<double>& c, double X, double Y);
    // The re-centred plate: the direct iteration for a direct model, else the inverse one.
    // (Xc, Yc) is centre-relative like the stars' X and Y. passes receives the number of
    // whole-plate fits made.
    virtual TPlateRec calculateConstPlates(const std::vector<TStarsRec>& stars, int count, double Xc, double Yc,
                                           double ra, double de, int passLimit, int& code, int& iterations,
                                           int& passes, bool sign, bool useErrors);
    virtual TPlateRec CalcConstPlInverse(const std::vector<TStarsRec>& stars, int count, double ra, double de,
                                         int& code, int& iterations, bool sign, const std::vector<double>& errX,
                                         const std::vector<double>& errY);
    // At least two passes; stops after a pass (the second or later) in which either
    // shift is below 0.0005 arcseconds, or when passes reach the pass limit (2 when the
    // limit is below 2, so a small limit still ends the loop). A frame point whose
    // inverse equations do not solve is logged (ReportUnsolved, to logPath) and counted
    // in unsolvedPoints.
    virtual TPlateRec calculateConstPlatesInverse(const std::vector<TStarsRec>& stars, int count, double Xc,
                                                  double Yc, double ra, double de, int passLimit, int& code,
                                                  int& iterations, int& passes, bool sign, bool useErrors);
    // Passes until both shifts are below 0.0005 arcseconds (never from the first pass),
    // then one more; limit + 2 passes without convergence, one with a negative limit.
    TPlateRec calculateConstPlatesDirect(const std::vector<TStarsRec>& stars, int count, double Xc, double Yc,
                                         double ra, double de, int passLimit, int& code, int& iterations,
                                         int& passes, bool sign, bool useErrors);

    void GetHiEtData(const std::vector<TStarsRec>& stars, double ra, double de, std::vector<double>& xi,
                     std::vector<double>& eta, bool sign) const;
    // Each star's errors with useErrors, else 1 for every star.
    void exstractWeights(const std::vector<TStarsRec>& stars, std::vector<double>& errX, std::vector<double>& errY,
                         bool useErrors) const;

    std::unique_ptr<PlateMNKBase> fitModel;
    std::unique_ptr<PlateEqSolverBase> solver;
    bool direct = true;
    // Solves of the frame point in inverse iterations that missed their equations.
    int unsolvedPoints = 0;
    // Where such misses are logged; standard output when empty.
    std::string logPath;
};

// The fit model and solver of each order, by their names.
template <std::size_t Count>
struct PlateOrder;
template <>
struct PlateOrder<kLinearCount> {
    using Fit = PlateMNKLinearDirect;
    using Solver = PlateEqSolverLinear;
};
template <>
struct PlateOrder<kQuadraticCount> {
    using Fit = PlateMNKQuadraticDirect;
    using Solver = PlateEqSolverQuadratic;
};
template <>
struct PlateOrder<kCubicCount> {
    using Fit = PlateMNKCubicDirect;
    using Solver = PlateEqSolverCubic;
};
template <>
struct PlateOrder<kFifthCount> {
    using Fit = PlateMNKFifthDirect;
    using Solver = PlateEqSolverFifth;
};

// The plate-constant model of one order: the fit model and solver of Count constants
// per list, and their polynomial.
template <std::size_t Count>
class CalcConstPlatesOf : public CalcConstPlatesBase {
public:
    explicit CalcConstPlatesOf(bool isDirect) : CalcConstPlatesBase(isDirect) {
        fitModel = std::make_unique<typename PlateOrder<Count>::Fit>();
        solver = std::make_unique<typename PlateOrder<Count>::Solver>();
    }
    double cFromPlate(const std::vector<double>& c, double X, double Y) override { return OrderValue<Count>(c, X, Y); }
};

class CalcConstPlatesLinear : public CalcConstPlatesOf<kLinearCount> {
public:
    using CalcConstPlatesOf::CalcConstPlatesOf;
};
class CalcConstPlatesQuadratic : public CalcConstPlatesOf<kQuadraticCount> {
public:
    using CalcConstPlatesOf::CalcConstPlatesOf;
};
class CalcConstPlatesCubic : public CalcConstPlatesOf<kCubicCount> {
public:
    using CalcConstPlatesOf::CalcConstPlatesOf;
};
class CalcConstPlatesFifth : public CalcConstPlatesOf<kFifthCount> {
public:
    using CalcConstPlatesOf::CalcConstPlatesOf;
};

// The model of count constants per list (3, 6, 10 or 21); any other count throws
// VastrelException (403).
std::unique_ptr<CalcConstPlatesBase> MakePlateModel(std::size_t count, bool isDirect);

}  // namespace Plates
