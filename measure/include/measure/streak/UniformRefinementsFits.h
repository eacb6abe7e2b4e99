#pragma once
// ALGLIB callbacks of the uniform-model refinements.
#include "measure/streak/IrregularModel.h"
#include "measure/streak/UniformRefinements.h"
#include "vastrel/numerics/AlglibTypes.h"

namespace vastrelMath {

// data: TdataForRefinementUniformModelAmpl; f_j = data_j - s model_j.
void function_refinementUniformModelAmpl(const alglib::real_1d_array& p, alglib::real_1d_array& f, void* data);
void function_refinementUniformModelAmpl_jac(const alglib::real_1d_array& p, alglib::real_1d_array& f,
                                             alglib::real_2d_array& jac, void* data);
// data: TdataForRefinementUniformModelD; one amplitude per spot, spots without centre offset.
void function_refinementUniformModelRotate(const alglib::real_1d_array& a, alglib::real_1d_array& f,
                                           void* data);
void function_refinementUniformModelRotate_jac(const alglib::real_1d_array& a, alglib::real_1d_array& f,
                                               alglib::real_2d_array& jac, void* data);
// data: TdataForRefinementUniformModelADXcSig; parameters A, L, c, sigma.
void function_refinementUniformModelADXcSig(const alglib::real_1d_array& p, alglib::real_1d_array& f,
                                            void* data);
// data: TdataForRefinementUniformModel; one X per spot; the background is not subtracted.
void function_IAF_X(const alglib::real_1d_array& a, alglib::real_1d_array& f, void* data);
void function_IAF_jac_X(const alglib::real_1d_array& a, alglib::real_1d_array& f,
                        alglib::real_2d_array& jac, void* data);

}  // namespace vastrelMath
