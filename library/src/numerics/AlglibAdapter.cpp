/*
 * Passes stopping conditions to ALGLIB's optimisers and least-squares fitter, dropping the
 * tolerances that the wrapped calls have no parameter for.
 */
#include "vastrel/numerics/AlglibAdapter.h"

namespace vastrelMath::alglibAdapter {

void minlmsetcond(const alglib::minlmstate& state, double /*epsg*/, double /*epsf*/, double epsx,
                  alglib::ae_int_t maxits) {
    alglib::minlmsetcond(state, epsx, maxits);
}

void lsfitsetcond(const alglib::lsfitstate& state, double /*epsf*/, double epsx, alglib::ae_int_t maxits) {
    alglib::lsfitsetcond(state, epsx, maxits);
}

void BleicConditions::minbleicsetinnercond(double epsg, double epsf, double epsx) {
    epsg_ = epsg;
    epsf_ = epsf;
    epsx_ = epsx;
    apply();
}

// Stores nothing and skips apply(), so outer tolerances never reach the solver.
void BleicConditions::minbleicsetoutercond(double /*epsx*/, double /*epsi*/) {}

void BleicConditions::minbleicsetmaxits(alglib::ae_int_t maxits) {
    maxits_ = maxits;
    apply();
}

// minbleicsetcond replaces all four criteria together, so each setter resends the stored ones and
// their call order doesn't matter.
void BleicConditions::apply() const { alglib::minbleicsetcond(state_, epsg_, epsf_, epsx_, maxits_); }

}  // namespace vastrelMath::alglibAdapter
