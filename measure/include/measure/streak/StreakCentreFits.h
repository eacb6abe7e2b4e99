#pragma once
// The optimiser callbacks of the streak centre: the Gaussian profile residuals of a
// section (data: TdataFitingSection) and the brightness balance of a trial cross line
// (data: TCalcMedianVolume).
#include "measure/streak/StreakCentre.h"
#include "vastrel/numerics/AlglibTypes.h"

namespace vastrelMath {

// Residuals Value[i] - p1 exp(-(Coord[i] - p0)^2 / (2 p2^2)).
void function_section(const alglib::real_1d_array& p, alglib::real_1d_array& residuals, void* data);
// |(1 - Fraction) V1 - Fraction V2| of the cross line at axis-frame x = p[0]; the volume
// keeps the state of this evaluation.
void DiffPartVolumeSuperObj(const alglib::real_1d_array& p, double& target, void* data);

}  // namespace vastrelMath
