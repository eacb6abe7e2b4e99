#pragma once
// The chain of Gaussian spots of one streak object, set up once per evaluation of the
// model (cosine and sine of its angle, its spot layout) and summed at pixel after pixel.
#include <cstdint>
#include <vector>

#include "ap.h"

#include "measure/streak/NeosKeltrana.h"

namespace NeosKeltrana::detail {

// One object's parameters as the model reads them.
struct ChainParams {
    double Fi = 0;
    double a = 0;
    double Sig = 0;
    double X = 0;
    double Y = 0;
};

// The object's parameters: fitted ones from x, the others from its defaults row.
ChainParams ObjectParams(const TuseParamInLong& use, const alglib::real_1d_array& x, int32_t i,
                         const TDefaultsLong& defaults);

class Chain {
public:
    Chain(double X, double Y, double fi, double sig, int32_t N);
    // Sum over the spots of exp(-(squared distance) / (2 sig^2)) at (x, y).
    double Sum(double x, double y) const;

private:
    double Direct(double x, double y) const;

    double X_;
    double Y_;
    double c_;
    double s_;
    double sig_;
    int32_t N_;
};

}  // namespace NeosKeltrana::detail
