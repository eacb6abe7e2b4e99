/*
 * Builds the same kernel code on 16-byte vectors and, on x86-64, once more on 32-byte AVX2
 * vectors, by including one body in two namespaces that differ in V and Sqrt. Available lists the
 * builds this machine can run as tables of function pointers, and Best settles once on the last of
 * them.
 */
#include "measure/correlation/DirectSums.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "vastrel/core/TargetRegions.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define ORVEX_DIRECT_SUMS_X86 1
#endif

// This file is compiled with -ffp-contract=off (measure/CMakeLists.txt).

namespace vastrelMath::directsums {
namespace {

namespace plain {
using V = double __attribute__((vector_size(16)));
#ifdef ORVEX_DIRECT_SUMS_X86
inline V Sqrt(V v) { return _mm_sqrt_pd(v); }
#else
inline V Sqrt(V v) {
    for (int i = 0; i < 2; ++i) v[i] = std::sqrt(v[i]);
    return v;
}
#endif
#include "DirectSumsBody.inc"
}  // namespace plain

#ifdef ORVEX_DIRECT_SUMS_X86
// AVX2 without its fused multiply-add.
ORVEX_AVX2_BEGIN
namespace avx2 {
using V = double __attribute__((vector_size(32)));
inline V Sqrt(V v) { return _mm256_sqrt_pd(v); }
#include "DirectSumsBody.inc"
}  // namespace avx2
ORVEX_TARGET_END
#endif

}  // namespace

std::vector<const Kernels*> Available() {
    static const Kernels plainKernels{"plain", plain::RowSums, plain::RowSumsWithoutSquares, plain::EmitRow,
                                      plain::EmitUnnormalised, plain::EmitUnnormalisedPair, plain::LessFill,
                                      plain::LessFillLargest};
    // The plain build goes in first, so the list is never empty when Best takes its back(); a
    // faster build must be added after it to be chosen.
    std::vector<const Kernels*> all{&plainKernels};
#ifdef ORVEX_DIRECT_SUMS_X86
    static const Kernels avx2Kernels{"avx2", avx2::RowSums, avx2::RowSumsWithoutSquares, avx2::EmitRow,
                                     avx2::EmitUnnormalised, avx2::EmitUnnormalisedPair, avx2::LessFill,
                                     avx2::LessFillLargest};
    if (vastrelMath::HasAvx2()) all.push_back(&avx2Kernels);
#endif
    return all;
}

const Kernels& Best() {
    static const Kernels* const best = Available().back();
    return *best;
}

}  // namespace vastrelMath::directsums
