#pragma once
// The amplitude refinement callbacks of the uniform model (data:
// TdataForRefinementUniformModel): residuals v - background - sum a_j E_j and Jacobian -E_j.
#include "measure/streak/IrregularModel.h"
#include "vastrel/numerics/AlglibTypes.h"

namespace vastrelMath {

void function_refinementUniformModel(const alglib::real_1d_array& a,
                                     alglib::real_1d_array& residuals, void* data);
void function_refinementUniformModel_jac(const alglib::real_1d_array& a,
                                         alglib::real_1d_array& residuals,
                                         alglib::real_2d_array& jac, void* data);

}  // namespace vastrelMath
