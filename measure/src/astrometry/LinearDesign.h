#pragma once
// The weighted least squares of a model linear in its k coefficients, shared by the plate
// fits and the one-variable fits. ALGLIB's fitters multiply each residual by its weight,
// so the rows of the design are the terms scaled by the weights; the answer is the one
// ALGLIB's iterative fitter converges to, solved directly.
#include <cstddef>
#include <functional>
#include <vector>

#include "ap.h"
#include "vastrel/numerics/LeastSquaresQR.h"

namespace Plates::linear {

// ALGLIB's completion code of a solved linear fit, given for a direct solve too.
inline constexpr int kSolvedCode = 1;

// The k terms of point i into row[0..k-1].
using Terms = std::function<void(std::size_t i, double* row)>;

// The weight of each of n values, which multiplies its residual: 1 / s of its sigma s
// (the value counts 1 / s^2 in the sum of squares), 1 without a sigma list. A list
// shorter than the values throws std::out_of_range.
std::vector<double> Weights(const std::vector<double>* sigma, std::size_t n);
// Throws alglib::ap_error, as ALGLIB's fitter would, for a model without coefficients,
// no points, weights not one per value, or a value or weight that is not finite.
void CheckInput(std::size_t k, std::size_t n, const double* values, const std::vector<double>& weights);
// The design of n points weighted, columns scaled to unit norm, factorised.
void Factorise(std::size_t n, std::size_t k, const Terms& terms, const std::vector<double>& weights,
               vastrelMath::LeastSquaresQR& qr, vastrelMath::TLeastSquaresSummary& summary);
// The coefficients of a design Factorise solved, for the values.
std::vector<double> Solve(const vastrelMath::LeastSquaresQR& qr, const double* values,
                          const std::vector<double>& weights);
// For a design whose columns depend on each other (fewer points than coefficients, say):
// ALGLIB's linear fitter by singular values, on columns of unit norm; its code in `code`.
std::vector<double> SolveSingular(std::size_t n, std::size_t k, const Terms& terms, const double* values,
                                  const std::vector<double>& weights, int& code);

}  // namespace Plates::linear
