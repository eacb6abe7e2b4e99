#pragma once
// The optimiser level of the numerical streak fit (NeosKeltrana.h): parameter layout,
// start and scale vectors, bounds, the model callback handed to ALGLIB's
// Levenberg-Marquardt and the records made from its solution. This header names ALGLIB
// types; callers of the fit include NeosKeltrana.h.
#include <cstdint>
#include <string>
#include <vector>

#include "measure/streak/NeosKeltrana.h"
#include "vastrel/numerics/AlglibTypes.h"

namespace NeosKeltrana {

// Numbers the fitted parameters 0, 1, ... in the order Fi, a, sigma, X, Y; the others get
// -1; nParam is their count.
void cIndexLongMeasurParam(TuseParamInLong& use);
// Position of slot k of object i in a vector of blocks of length n.
int32_t GetIndVectorXLong(int32_t i, int32_t n, int32_t k);
// "[0,...,0]" with n * k zeros (n zeros when k is below 2; "[]" when n is not above 0).
std::string MakeStrParamLong(int32_t n, int32_t k);
// Resizes the table to the objects; row i = (0, Asegm_i, sigma, 0, 0).
void setDefaultsLong(const std::vector<TFittObject>& objects, TDefaultsLong& defaults,
                     double sigma);
// Start values into the slots that exist: Angle + angleOffset, the start amplitude,
// sigma0, Xw, Yw.
void setVectorParamLong(alglib::real_1d_array& x, const std::vector<TFittObject>& objects,
                        const std::vector<double>& startAmplitudes, double sigma0,
                        const TuseParamInLong& use, double angleOffset);
// Scales into the slots that exist.
void setVectorParamScaleLong(alglib::real_1d_array& scale, int32_t nObj, const TuseParamInLong& use,
                             double angleScale, double ampScale, double posScale,
                             double sigmaScale);
// Numbers the slots and returns the start vector; scale receives the scale vector.
alglib::real_1d_array pMakeInitParamsLong(int32_t nObj, const std::vector<TFittObject>& objects,
                                          double sigma0,
                                          const std::vector<double>& startAmplitudes,
                                          TuseParamInLong& use, alglib::real_1d_array& scale,
                                          double angleScale, double ampScale, double posScale,
                                          double sigmaScale, double angleOffset);
// Bounds of every object's block from the start vector (copies of it on entry).
void pMake_BNDLong_LU(alglib::real_1d_array& lower, alglib::real_1d_array& upper,
                      const alglib::real_1d_array& start, int32_t nObj, const TBNDLong& bounds,
                      const TuseParamInLong& use);

// Residuals value - sum of the objects' chains over the pass pixels (ptr: the
// TVoidFittingLong).
void LongProbability_fvec(const alglib::real_1d_array& x, alglib::real_1d_array& fi, void* ptr);

// One record per object from the solution; record i's residual and pixel lists are those
// of objects 0 to i together.
std::vector<TfunkkoefBlurr> pGetResALM(const alglib::real_1d_array& x, const TuseParamInLong& use,
                                       const TDefaultsLong& defaults, int32_t N,
                                       const alglib::minlmreport& report,
                                       const std::vector<TXYA>& pixels,
                                       const std::vector<TFittObject>& objects);

}  // namespace NeosKeltrana
