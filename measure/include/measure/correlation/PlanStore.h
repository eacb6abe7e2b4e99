#pragma once
// FFT plans for a fragment size, helped by FFTW wisdom kept per size in the folder
// "planfftw" below a base folder; with no usable base folder nothing on disk is touched.
#include <fftw3.h>

#include <string>

namespace vastrelMath {

// Plan folder (base folder + "/planfftw/") and whether it exists or could be made; an empty
// text and usable = false when the base folder is not an existing directory.
std::string checkDirPlan(const std::string& baseFolder, bool& usable);

// Forward (in -> out) and backward (out -> in) plans of Fy rows by Fx columns in estimate
// mode. The wisdom file "<Fx>x<Fy>.wp" is imported when present, written once when not.
// The caller destroys both plans.
void setPlanFFTW(const std::string& baseFolder, const int Fx, const int Fy, fftw_complex* in,
                 fftw_complex* out, fftw_plan& forward, fftw_plan& backward);

}  // namespace vastrelMath
