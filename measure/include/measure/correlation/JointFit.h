#pragma once
// Fit of a group of two or more point objects with the analytic Gaussian model: a small
// Levenberg-Marquardt with box bounds of our own. ALGLIB's general optimiser spent about
// four fifths of a pair's fit on its own bookkeeping for eight parameters; this one solves
// the damped normal equations of the free parameters directly (Gauss-Newton first, then
// with the full Hessian), and holds a parameter on its bound while the descent pushes
// beyond it.
#include <cstdint>
#include <vector>

#include "vastrel/records/FitResult.h"

namespace FittingNeighbours {

// Which optimiser fits groups of two or more objects with the analytic model: ours (the
// default) or ALGLIB's, which single objects and the other models always use. Per thread;
// the choice is there to compare the two.
enum class JointOptimiser { Own, Alglib };
void SetJointOptimiser(JointOptimiser optimiser);
JointOptimiser CurrentJointOptimiser();

struct JointFitReport {
    int32_t iterations = 0;
    // As ALGLIB's: 2 the scaled step fell to epsx, 5 maxIter steps taken, 7 no step lowers
    // the sum of squares any more.
    int32_t termination = 0;
};

// Whether the fit below takes these: finite start within its bounds, positive scales.
bool JointFitApplies(const std::vector<double>& x, const std::vector<double>& scale,
                     const std::vector<double>& lower, const std::vector<double>& upper);

// Least squares of data.Pixels against the background plus the objects' Gaussians (layout,
// defaults and pixels as for jac_2Dgauss), from x within [lower, upper]; x receives the
// result (unchanged where JointFitApplies says no). It stops when a step's norm in units of
// scale falls to epsx, or after maxIter steps.
JointFitReport FitJointGaussians(const TVoidFittingShort& data, std::vector<double>& x,
                                 const std::vector<double>& scale,
                                 const std::vector<double>& lower,
                                 const std::vector<double>& upper, double epsx, int32_t maxIter);

}  // namespace FittingNeighbours
