#pragma once
// Small estimators the streak and irregular-object fits start from: the sigma of a
// brightness profile across a streak (a bounded one-dimensional Gaussian fit of a piece
// of it), the position that halves a uniform path model's smoothed amplitude along X,
// and the orderings of a contour list by sigma and by a correlation value.
//
// The profile points are pixelD records with x along the streak, y across it and the
// value above the background, as the initial-sigma estimate prepares them.
#include <cstdint>
#include <vector>

#include "measure/correlation/SuperObject.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/numerics/AlglibTypes.h"
#include "vastrel/records/FitResult.h"

namespace vastrelMath {

// Sigma of the profile v(y) = A exp(-(y - c)^2 / (2 sigma^2)) fitted to the points from
// [c, A, sigma] = [0, M / 2, 1.5] (M the largest value) within c in [-10, 10], A between
// M / 6 and M, sigma in [0.1, 4]; only the iteration limit stops the optimiser. A profile
// whose largest value is negative gets the same amplitude interval with its ends in
// order. Throws VastrelException 1003 for an empty list.
double pcalcSigmaPart(std::vector<pixelD> points, int32_t iterLimit);
// [0, M / 2, 1.5], M the largest value of the list (0 for an empty list).
alglib::real_1d_array make_init_params_sig(std::vector<pixelD> points);
// Residuals v_i - p1 exp(-(y_i - p0)^2 / (2 p2^2)) of the points (ptr: the pixelD list).
void function_sigma(const alglib::real_1d_array& p, alglib::real_1d_array& f, void* ptr);

// The X within x0 +- 10 that splits the model's amplitude, each spot smoothed by the
// model's sigma, into equal halves: a bound-constrained descent from x0 on the square of
// function1_func's target (numerical gradient), which stops where that gradient is below
// 1e-5, so spots whose smoothed amplitude does not reach x0 leave it in place.
double calcMedianX(const TParamUniformModel& model, double x0);
// |left - right| of the smoothed amplitude at c[0] (ptr: the TParamUniformModel); 0 for a
// model without spots.
void function1_func(const alglib::real_1d_array& c, double& f, void* ptr);
// A one-element vector holding the value.
alglib::real_1d_array make_init_ParamsX(double value);
// Normal distribution function at a for mean b and sigma c.
double distributionFunction(double a, double b, double c);

// Contours in ascending order of their Sigma (the index quicksort's order among equal
// keys). The list is rebuilt from default contours, so the peak counter advances by one
// per contour.
void SortBySigma(std::vector<TObjKontur>& contours);
// Contours in ascending order of the Corr values of the first n records, record j
// belonging to contour n - 1 - j (n the number of contours). Throws VastrelException 1003
// when there are fewer records than contours.
void SortByCorr(std::vector<TObjKontur>& contours,
                const std::vector<TParametrsCorrelation>& correlation);

}  // namespace vastrelMath
