/*
 * Finds the point (u, v) at which two plate polynomials take given values, which inverts a plate.
 * Convert stores the constants and targets in the object, solves the linear part for a start, runs
 * ALGLIB's nonlinear solver from there and refines the result with Polish. The callbacks, Polish
 * and Converged read that stored state, so an object holds one problem at a time and Converged
 * judges a point against the latest Convert. The base has no polynomial: its model and derivatives
 * return -1.
 */
#include "measure/astrometry/PlateInverse.h"

#include <cmath>
#include <cstdio>

#include "measure/astrometry/PlateModels.h"
#include "solvers.h"
#include "vastrel/time/Dates.h"
#include "vastrel/io/Log.h"

namespace Plates {

double PlateEqSolverBase::model(double, double, const std::vector<double>&) { return -1; }
double PlateEqSolverBase::modelDiffByX(double, double, const std::vector<double>&) { return -1; }
double PlateEqSolverBase::modelDiffByY(double, double, const std::vector<double>&) { return -1; }

std::pair<double, double> PlateEqSolverBase::Convert(const std::vector<double>& firstList,
                                                     const std::vector<double>& secondList, double t1, double t2,
                                                     int& code, int& iterations) {
    first = firstList;
    second = secondList;
    target1 = t1;
    target2 = t2;
    RequireConstants(first.size(), kLinearCount);
    RequireConstants(second.size(), kLinearCount);

    const double a0 = first[0], a1 = first[1], a2 = first[2];
    const double b0 = second[0], b1 = second[1], b2 = second[2];
    // Cramer's rule on the first three constants, read as a0*u + a1*v + a2. For {2, 0, 1}, {0, 4,
    // -2} and targets 5, 6, det is 8 and the start is (4*4/8, 2*8/8) = (2, 2). det must not be
    // zero.
    const double det = a0 * b1 - a1 * b0;
    alglib::real_1d_array x;
    x.setlength(2);
    x[0] = (b1 * (t1 - a2) - a1 * (t2 - b2)) / det;
    x[1] = (a0 * (t2 - b2) - b0 * (t1 - a2)) / det;

    alglib::nleqstate state;
    alglib::nleqcreatelm(variables, variables, x, state);
    alglib::nleqsetcond(state, functionTolerance, iterationLimit);
    alglib::nleqsetstpmax(state, maxStep);
    alglib::nleqsetxrep(state, false);
    alglib::nleqsolve(state, modelSolverFunc, modelSolverJac, nullptr, this);
    alglib::nleqreport rep;
    alglib::nleqresults(state, x, rep);
    // These describe ALGLIB's run, before Polish; whether the final point meets the tolerance is
    // for Converged to say.
    code = static_cast<int>(rep.terminationtype);
    iterations = static_cast<int>(rep.iterationscount);
    double u = x[0], v = x[1];
    Polish(u, v);
    return {u, v};
}

void PlateEqSolverBase::Polish(double& u, double& v) {
    // The function tolerance is in the units of the targets: for standard coordinates
    // 1e-9 radians is still 1e-4 pixel. A few Newton steps on the exact Jacobian take the
    // point to machine precision; a step is kept only while it lowers the miss. The
    // base, which has no polynomial, keeps the solver's point.
    if (order_ == 0 || first.size() < order_ || second.size() < order_) return;
    vastrelUtils::RefinePlateSolution(order_, first.data(), order_, second.data(), target1, target2, u, v,
                                      functionTolerance, 5);
}

// Length of the miss in target units: misses of 3e-10 and 4e-10 give 5e-10.
double PlateEqSolverBase::Residual(double u, double v) {
    const double f1 = model(u, v, first) - target1;
    const double f2 = model(u, v, second) - target2;
    return std::sqrt(f1 * f1 + f2 * f2);
}

bool PlateEqSolverBase::Converged(const std::pair<double, double>& p) {
    if (!std::isfinite(p.first) || !std::isfinite(p.second)) return false;
    const double r = Residual(p.first, p.second);
    return std::isfinite(r) && r <= functionTolerance;
}

// ALGLIB wants the sum of squares here and the separate misses in modelSolverJac; both must use
// the same equations.
void PlateEqSolverBase::modelSolverFunc(const alglib::real_1d_array& x, double& f, void* ptr) {
    auto* self = static_cast<PlateEqSolverBase*>(ptr);
    const double f1 = self->model(x[0], x[1], self->first) - self->target1;
    const double f2 = self->model(x[0], x[1], self->second) - self->target2;
    f = f1 * f1 + f2 * f2;
}

void PlateEqSolverBase::modelSolverJac(const alglib::real_1d_array& x, alglib::real_1d_array& fi,
                                       alglib::real_2d_array& jac, void* ptr) {
    auto* self = static_cast<PlateEqSolverBase*>(ptr);
    const double u = x[0], v = x[1];
    fi[0] = self->model(u, v, self->first) - self->target1;
    fi[1] = self->model(u, v, self->second) - self->target2;
    // Rows are the two equations, columns the derivatives by u and v.
    jac[0][0] = self->modelDiffByX(u, v, self->first);
    jac[0][1] = self->modelDiffByY(u, v, self->first);
    jac[1][0] = self->modelDiffByX(u, v, self->second);
    jac[1][1] = self->modelDiffByY(u, v, self->second);
}

void ReportUnsolved(const std::string& logPath, const std::string& text) {
    if (!logPath.empty()) {
        vastrelUtils::slog(logPath, text);
        return;
    }
    std::printf("%s %s\n", vastrelUtils::NowToDateTime("").c_str(), text.c_str());
    // Flushed so that the line appears at once even when stdout is buffered.
    std::fflush(stdout);
}

}  // namespace Plates
