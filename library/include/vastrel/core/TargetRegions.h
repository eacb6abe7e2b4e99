#pragma once
// Regions of a source file whose functions are compiled for a wider instruction set than
// the program's, called only where the processor has it (__builtin_cpu_supports).
// ORVEX_AVX2_BEGIN leaves out the fused multiply-add, which would round otherwise than the
// plain code; ORVEX_AVX2_FMA_BEGIN is for code that writes its fused operations out.
#if defined(__clang__)
#define ORVEX_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define ORVEX_AVX2_FMA_BEGIN \
    _Pragma("clang attribute push(__attribute__((target(\"avx2,fma\"))), apply_to = function)")
#define ORVEX_TARGET_END _Pragma("clang attribute pop")
#else
#define ORVEX_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,no-fma\")")
#define ORVEX_AVX2_FMA_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,fma\")")
#define ORVEX_TARGET_END _Pragma("GCC pop_options")
#endif

#if defined(__x86_64__)
namespace vastrelMath {
// Whether the processor runs the AVX2 regions; asked of it once.
inline bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
}  // namespace vastrelMath
#endif
