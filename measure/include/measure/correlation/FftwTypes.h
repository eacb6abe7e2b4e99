#pragma once
// The two FFTW names that the correlation's and the streaks' interfaces pass around
// (plans, and spectra as arrays of re/im pairs), declared as fftw3.h declares them: a
// caller that only hands them on needs neither FFTW's header nor its include path, and a
// source that includes fftw3.h as well sees the same types (a declaration that differed
// would not compile there).
struct fftw_plan_s;
typedef struct fftw_plan_s* fftw_plan;  // NOLINT(modernize-use-using): as fftw3.h has it
typedef double fftw_complex[2];         // NOLINT(modernize-use-using)
