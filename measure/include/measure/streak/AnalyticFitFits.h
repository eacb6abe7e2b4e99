#pragma once
// Residual callback of the analytic streak fit (data: TdataCCSFA): pixel value less the
// model's real part at the pixel, for (x0, y0, L, angle, sigma, A).
#include "measure/streak/AnalyticFit.h"
#include "vastrel/numerics/AlglibTypes.h"

namespace vastrelMath {

void function_CCSFA(const alglib::real_1d_array& p, alglib::real_1d_array& residuals, void* data);

}  // namespace vastrelMath
