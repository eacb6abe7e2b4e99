#pragma once
// The optimiser callbacks of the numerical irregular-model fit (data: TDataIFNM):
// residuals value - model at the kept pixels, and their exact derivatives.
#include "measure/streak/IrregularNumericalFit.h"
#include "vastrel/numerics/AlglibTypes.h"

namespace vastrelMath {

void function_IFNM(const alglib::real_1d_array& x, alglib::real_1d_array& fi, void* ptr);
void function_IFNM_jac(const alglib::real_1d_array& x, alglib::real_1d_array& fi,
                       alglib::real_2d_array& jac, void* ptr);

}  // namespace vastrelMath
