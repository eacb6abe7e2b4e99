#pragma once
// The ALGLIB calls the fitting code is written against, mapped onto ALGLIB 3.19 (the
// version Debian ships), whose optimiser setters differ:
//  - minlmsetcond and lsfitsetcond take only a step tolerance and an iteration limit, so
//    the gradient and function tolerances passed here have no effect;
//  - the three minbleic setters (inner conditions, outer conditions, iteration limit)
//    are one minbleicsetcond in 3.19; the outer conditions have no counterpart;
//  - a least-squares run stopped by infinite or NaN values reports termination -8.
// Keep every such mapping in this one place.
#include "ap.h"
#include "interpolation.h"
#include "optimization.h"

namespace vastrelMath::alglibAdapter {

// Termination type of minlm / lsfit runs that met infinite or NaN values.
inline constexpr alglib::ae_int_t kNaNTermination = -8;

inline bool IsNaNTermination(alglib::ae_int_t code) { return code == kNaNTermination; }

// minlmsetcond(epsg, epsf, epsx, maxits): only epsx and maxits reach ALGLIB.
void minlmsetcond(const alglib::minlmstate& state, double epsg, double epsf, double epsx,
                  alglib::ae_int_t maxits);

// lsfitsetcond(epsf, epsx, maxits): only epsx and maxits reach ALGLIB.
void lsfitsetcond(const alglib::lsfitstate& state, double epsf, double epsx, alglib::ae_int_t maxits);

// Collects the three minbleic setters for one optimiser state; each call hands the
// conditions gathered so far to minbleicsetcond, so the setters may come in any order.
class BleicConditions {
public:
    explicit BleicConditions(const alglib::minbleicstate& state) : state_(state) {}

    void minbleicsetinnercond(double epsg, double epsf, double epsx);
    // Accepted for the callers' sake; ALGLIB 3.19 has no outer iteration to stop.
    void minbleicsetoutercond(double epsx, double epsi);
    void minbleicsetmaxits(alglib::ae_int_t maxits);

    double epsg() const { return epsg_; }
    double epsf() const { return epsf_; }
    double epsx() const { return epsx_; }
    alglib::ae_int_t maxits() const { return maxits_; }

private:
    void apply() const;

    const alglib::minbleicstate& state_;
    double epsg_ = 0;
    double epsf_ = 0;
    double epsx_ = 0;
    alglib::ae_int_t maxits_ = 0;
};

}  // namespace vastrelMath::alglibAdapter
