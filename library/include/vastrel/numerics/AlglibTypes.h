#pragma once
// The ALGLIB classes that interfaces pass by reference (arrays, the Levenberg-Marquardt
// state and report), declared only: a caller that hands them on needs no ALGLIB header,
// and the sources that fill or read them include ALGLIB's own.
namespace alglib {
class real_1d_array;
class real_2d_array;
class minlmstate;
class minlmreport;
}  // namespace alglib
