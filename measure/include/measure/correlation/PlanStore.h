#pragma once
// FFT plans for a fragment size, helped by FFTW wisdom kept per size in the folder
// "planfftw" below a base folder; with no usable base folder nothing on disk is touched.
#include <string>

#include "measure/correlation/FftwTypes.h"

namespace vastrelMath {

// Plan folder (base folder + "/planfftw/") and whether it exists or could be made; an empty
// text and usable = false when the base folder is not an existing directory.
std::string checkDirPlan(const std::string& baseFolder, bool& usable);

// Forward (in -> out) and backward (out -> in) complex plans of Fy rows by Fx columns. The
// wisdom file "<Fx>x<Fy>.wp" is imported when present, written once when not. The caller
// destroys both plans.
void setPlanFFTW(const std::string& baseFolder, const int Fx, const int Fy, fftw_complex* in,
                 fftw_complex* out, fftw_plan& forward, fftw_plan& backward);

// The same for real data: forward real (Fy x Fx) -> half spectrum (Fy x (Fx / 2 + 1)), and
// backward half spectrum -> real, which overwrites its input. Same wisdom file.
void setPlanFFTWReal(const std::string& baseFolder, const int Fx, const int Fy, double* real,
                     fftw_complex* spectrum, fftw_plan& forward, fftw_plan& backward);

}  // namespace vastrelMath
