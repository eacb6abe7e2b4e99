#pragma once
// Residual callbacks of the profile fits.
#include "measure/streak/Profiles.h"
#include "vastrel/numerics/AlglibTypes.h"

namespace vastrelMath {

// data: std::vector<pixelD> (position y); parameters y0, sigma, A.
void function_projectionY(const alglib::real_1d_array& p, alglib::real_1d_array& f, void* data);
// data: TdataCCSFA1D; parameters x0, L, sigma, A.
void function_CCSFA_1D(const alglib::real_1d_array& p, alglib::real_1d_array& f, void* data);
// data: TdataCCSFA1D; parameters x0, L, A.
void function_CCSFA_1D_WithConstSigma(const alglib::real_1d_array& p, alglib::real_1d_array& f,
                                      void* data);
// data: TdataProjection; parameters x0, Lx, y0, Ly, A, sigma; along first, then across.
void function_Projection(const alglib::real_1d_array& p, alglib::real_1d_array& f, void* data);

}  // namespace vastrelMath
