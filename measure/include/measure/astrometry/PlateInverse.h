#pragma once
// The inverse plate equations: given a plate's two constant lists and two target
// values, the point (u, v) at which the first polynomial gives t1 and the second t2.
// ALGLIB's nonlinear solver (Levenberg-Marquardt), started from the exact solution of
// the linear terms and finished by the library's Newton steps (vastrel/SkyPlate.h),
// which alone solve the sky-to-frame conversions.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "measure/astrometry/PlateModels.h"
#include "vastrel/numerics/AlglibTypes.h"

namespace Plates {

class PlateEqSolverBase {
public:
    PlateEqSolverBase() = default;
    virtual ~PlateEqSolverBase() = default;
    PlateEqSolverBase(const PlateEqSolverBase&) = delete;
    PlateEqSolverBase& operator=(const PlateEqSolverBase&) = delete;

    // The polynomial and its partial derivatives at (u, v); -1 in the base.
    virtual double model(double u, double v, const std::vector<double>& c);
    virtual double modelDiffByX(double u, double v, const std::vector<double>& c);
    virtual double modelDiffByY(double u, double v, const std::vector<double>& c);

    // Solves first(u, v) = t1, second(u, v) = t2. code and iterations receive the
    // solver's termination type and iteration count; the run is not judged here (see
    // Converged). The solver's point is finished with a few Newton steps (Polish).
    // Linear terms without a solution (a0*b1 == a1*b0) give a start point that is not
    // finite, and ALGLIB raises alglib::ap_error for it.
    std::pair<double, double> Convert(const std::vector<double>& first, const std::vector<double>& second,
                                      double t1, double t2, int& code, int& iterations);

    // sqrt of the sum of the squared misses of the last solve's equations at (u, v).
    double Residual(double u, double v);
    // Whether the point solves the last solve's equations: finite, and missing both
    // targets by no more than the solver's function tolerance. Judged from the point,
    // since ALGLIB's codes also stop short of the tolerance with success-like values.
    bool Converged(const std::pair<double, double>& point);

    // Newton steps on the last solve's equations from (u, v), kept while they lower the
    // miss: the function tolerance alone leaves standard coordinates 1e-4 pixel short.
    void Polish(double& u, double& v);

    static void modelSolverFunc(const alglib::real_1d_array& x, double& f, void* ptr);
    static void modelSolverJac(const alglib::real_1d_array& x, alglib::real_1d_array& fi, alglib::real_2d_array& jac,
                               void* ptr);

    int64_t variables = 2;  // and equations
    double functionTolerance = 1e-9;
    int32_t iterationLimit = 1000;
    double maxStep = 0;  // no limit
    double target2 = 0;
    double target1 = 0;
    std::vector<double> first;
    std::vector<double> second;

protected:
    std::size_t order_ = 0;  // constants per list of the solver's polynomial; 0 in the base
};

// The solver of one order: the polynomial and derivatives of Count constants.
template <std::size_t Count>
class PlateEqSolverOf : public PlateEqSolverBase {
public:
    PlateEqSolverOf() { order_ = Count; }
    double model(double u, double v, const std::vector<double>& c) override { return OrderValue<Count>(c, u, v); }
    double modelDiffByX(double u, double v, const std::vector<double>& c) override {
        RequireConstants(c.size(), Count);
        return PlateDiffByX(Count, c.data(), u, v);
    }
    double modelDiffByY(double u, double v, const std::vector<double>& c) override {
        RequireConstants(c.size(), Count);
        return PlateDiffByY(Count, c.data(), u, v);
    }
};

class PlateEqSolverLinear : public PlateEqSolverOf<kLinearCount> {};
class PlateEqSolverQuadratic : public PlateEqSolverOf<kQuadraticCount> {};
class PlateEqSolverCubic : public PlateEqSolverOf<kCubicCount> {};
class PlateEqSolverFifth : public PlateEqSolverOf<kFifthCount> {};

// Reports a solve that missed its equations: a stamped line in the log at logPath, or
// on standard output (where the plate computations print their diagnostics) when no
// log is named.
void ReportUnsolved(const std::string& logPath, const std::string& text);

}  // namespace Plates
