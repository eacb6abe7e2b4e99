#pragma once
// exp, erf and erfc over arrays, several values at a time, giving to the bit what the C
// library gives one value at a time: the fits that call them hundreds of millions of times
// per frame keep their results. The kernels follow the C library's own arithmetic (the
// table-driven exp that glibc picks on processors with FMA, and its erf and erfc); a value
// outside their usual ranges (tiny, huge, not finite) is left to the C library. At first use
// the kernels are checked against the C library on a fixed sample, and where a single value
// differs (another C library, a processor without FMA) the C library does all the work.
#include <cstddef>

namespace vastrelMath::vecmath {

// out[i] = std::exp(in[i]), std::erf(in[i]), std::erfc(in[i]); in and out may be the same.
void Exp(const double* in, double* out, std::size_t n);
void Erf(const double* in, double* out, std::size_t n);
void Erfc(const double* in, double* out, std::size_t n);
// out[i] = std::erfc(in[i]) where complement[i], else std::erf(in[i]).
void ErfOrErfc(const double* in, const bool* complement, double* out, std::size_t n);

// The same within 5e-15 of each value (relative), not to the bit, at a fraction of the
// cost, for models whose fits need no more. erfc is 0 from |x| = 26 on, where the C
// library's lies below 1e-295. A value gives the same result alone as in any array, so a
// model taken at one pixel matches the same model taken over many. Where the processor
// lacks AVX2 with FMA the C library does the work.
void QuickErfOrErfc(const double* in, const bool* complement, double* out, std::size_t n);

// out[i] = erf(a[i]) + erf(b[i]) for a[i] + b[i] > 0 (a blurred segment's ends), by the quick
// kernel as QuickErfOrErfc gives each term: where an argument is negative, erfc(-b) - erfc(a)
// or erfc(-a) - erfc(b), which keep the digits that the plain sum loses to cancellation.
void QuickErfSums(const double* a, const double* b, double* out, std::size_t n);

// Whether the kernels are in use here.
bool Vectorised();

}  // namespace vastrelMath::vecmath
