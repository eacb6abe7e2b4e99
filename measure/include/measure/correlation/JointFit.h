#pragma once
// Fit of one point object or a group of them with the analytic Gaussian model on the
// project's bounded Levenberg-Marquardt (vastrel/numerics/BoundedLeastSquares.h): ALGLIB's
// general optimiser spent about four fifths of such a fit on its own bookkeeping. Gauss-
// Newton steps first, then the full Hessian.
#include <cstdint>
#include <vector>

#include "vastrel/records/FitResult.h"

namespace FittingNeighbours {

// Which optimiser fits point objects with the analytic model and the streak fits: ours
// (the default) or ALGLIB's, which the other point models always use. Per thread; the
// choice is there to compare the two.
enum class JointOptimiser { Own, Alglib };
void SetJointOptimiser(JointOptimiser optimiser);
JointOptimiser CurrentJointOptimiser();

// How the fit below evaluates a lone object: its own pass over the pixels (the default),
// or the general pass of a group (per thread; there to compare the two).
enum class GaussianForm { Plain, Fast };
void SetGaussianForm(GaussianForm form);

struct JointFitReport {
    int32_t iterations = 0;
    // As ALGLIB's: 2 the scaled step fell to epsx, 5 maxIter steps taken, 7 no step lowers
    // the sum of squares any more.
    int32_t termination = 0;
    // Sums of squares taken and normal equations formed (ALGLIB's nfunc and njac).
    int32_t evaluations = 0;
    int32_t normalEquations = 0;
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
