#include "vastrel/numerics/VectorMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vastrel/core/TargetRegions.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define ORVEX_VECMATH_X86 1
#endif

// This file is compiled with -ffp-contract=off (library/CMakeLists.txt): every multiply
// and add below rounds where the C library's does, and the fused ones are written out.

namespace vastrelMath::vecmath {
namespace {

void ScalarExp(const double* in, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = std::exp(in[i]);
}

void ScalarErfOrErfc(const double* in, const bool* complement, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = complement[i] ? std::erfc(in[i]) : std::erf(in[i]);
}

#ifdef ORVEX_VECMATH_X86

alignas(64) const uint64_t kExpTable[256] = {
#include "ExpTable.inc"
};

ORVEX_AVX2_FMA_BEGIN

using V = __m256d;
using I = __m256i;

inline V C(double v) { return _mm256_set1_pd(v); }
inline I Ci(int64_t v) { return _mm256_set1_epi64x(v); }
inline V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
inline V Add(V a, V b) { return _mm256_add_pd(a, b); }
inline V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
inline V Div(V a, V b) { return _mm256_div_pd(a, b); }
inline V Fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
inline V Pick(V no, V yes, I mask) { return _mm256_blendv_pd(no, yes, _mm256_castsi256_pd(mask)); }
inline I And(I a, I b) { return _mm256_and_si256(a, b); }
inline I Or(I a, I b) { return _mm256_or_si256(a, b); }
inline I Less(I a, I b) { return _mm256_cmpgt_epi64(b, a); }
inline int Lanes(I mask) { return _mm256_movemask_pd(_mm256_castsi256_pd(mask)); }

// The C library's exp on processors with FMA, for 2^-54 <= |x| < 512; `fast` is false in
// the lanes outside.
[[gnu::always_inline]] inline V ExpCore(V x, I& fast) {
    const I bits = _mm256_castpd_si256(x);
    const I top = _mm256_sub_epi64(And(_mm256_srli_epi64(bits, 52), Ci(0x7ff)), Ci(0x3c9));
    fast = And(Less(Ci(-1), top), Less(top, Ci(0x3f)));
    V kd = Fma(x, C(0x1.71547652b82fep+7), C(0x1.8p52));
    const I ki = _mm256_castpd_si256(kd);
    kd = Sub(kd, C(0x1.8p52));
    V r = Fma(kd, C(-0x1.62e42fefa0000p-8), x);
    r = Fma(kd, C(-0x1.cf79abc9e3b3ap-47), r);
    const I idx = _mm256_slli_epi64(And(ki, Ci(127)), 1);
    alignas(32) uint64_t k4[4];
    _mm256_store_si256(reinterpret_cast<I*>(k4), idx);
    const I t01 = _mm256_setr_m128i(_mm_load_si128(reinterpret_cast<const __m128i*>(kExpTable + k4[0])),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(kExpTable + k4[1])));
    const I t23 = _mm256_setr_m128i(_mm_load_si128(reinterpret_cast<const __m128i*>(kExpTable + k4[2])),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(kExpTable + k4[3])));
    // t01 = tail0 hi0 | tail1 hi1, t23 = tail2 hi2 | tail3 hi3 -> tails and his in lane order 0 1 2 3.
    const I lo = _mm256_unpacklo_epi64(t01, t23);  // tail0 tail2 | tail1 tail3
    const I hi = _mm256_unpackhi_epi64(t01, t23);  // hi0 hi2 | hi1 hi3
    const V tail = _mm256_castsi256_pd(_mm256_permute4x64_epi64(lo, 0xd8));
    const I sbits = _mm256_add_epi64(_mm256_permute4x64_epi64(hi, 0xd8), _mm256_slli_epi64(ki, 45));
    const V c23 = Fma(r, C(0x1.555555555543cp-3), C(0x1.ffffffffffdbdp-2));
    const V head = Add(r, tail);
    const V r2 = Mul(r, r);
    const V c45 = Fma(r, C(0x1.1111167a4d017p-7), C(0x1.55555cf172b91p-5));
    V tmp = Fma(c23, r2, head);
    tmp = Fma(Mul(r2, r2), c45, tmp);
    const V scale = _mm256_castsi256_pd(sbits);
    return Fma(scale, tmp, scale);
}

// The erf and erfc coefficients (the C library's, from fdlibm).
constexpr double erx = 8.45062911510467529297e-01;
constexpr double pp[] = {1.28379167095512558561e-01, -3.25042107247001499370e-01, -2.84817495755985104766e-02,
                         -5.77027029648944159157e-03, -2.37630166566501626084e-05};
constexpr double qq[] = {0.0, 3.97917223959155352819e-01, 6.50222499887672944485e-02, 5.08130628187576562776e-03,
                         1.32494738004321644526e-04, -3.96022827877536812320e-06};
constexpr double pa[] = {-2.36211856075265944077e-03, 4.14856118683748331666e-01, -3.72207876035701323847e-01,
                         3.18346619901161753674e-01,  -1.10894694282396677476e-01, 3.54783043256182359371e-02,
                         -2.16637559486879084300e-03};
constexpr double qa[] = {0.0, 1.06420880400844228286e-01, 5.40397917702171048937e-01, 7.18286544141962662868e-02,
                         1.26171219808761642112e-01, 1.36370839120290507362e-02, 1.19844998467991074170e-02};
constexpr double ra[] = {-9.86494403484714822705e-03, -6.93858572707181764372e-01, -1.05586262253232909814e+01,
                         -6.23753324503260060396e+01, -1.62396669462573470355e+02, -1.84605092906711035994e+02,
                         -8.12874355063065934246e+01, -9.81432934416914548592e+00};
constexpr double sa[] = {0.0,
                         1.96512716674392571292e+01,
                         1.37657754143519042600e+02,
                         4.34565877475229228821e+02,
                         6.45387271733267880336e+02,
                         4.29008140027567833386e+02,
                         1.08635005541779435134e+02,
                         6.57024977031928170135e+00,
                         -6.04244152148580987438e-02};
constexpr double rb[] = {-9.86494292470009928597e-03, -7.99283237680523006574e-01, -1.77579549177547519889e+01,
                         -1.60636384855821916062e+02, -6.37566443368389627722e+02, -1.02509513161107724954e+03,
                         -4.83519191608651397019e+02};
constexpr double sb[] = {0.0,
                         3.03380607434824582924e+01,
                         3.25792512996573918826e+02,
                         1.53672958608443695994e+03,
                         3.19985821950859553908e+03,
                         2.55305040643316442583e+03,
                         4.74528541206955367215e+02,
                         -2.24409524465858183362e+01};

// a + s b
inline V Lin(double a, V s, double b) { return Add(C(a), Mul(s, C(b))); }

// The branches of erf (lanes where `complement` is clear) and erfc (where set), each for
// the lanes of its range of |x|.

// 2^-28 <= |x| < 0.84375 (erfc from 2^-56).
[[gnu::always_inline]] inline V SmallBranch(V x, I complement) {
    const I bits = _mm256_castpd_si256(x);
    const I ix = And(_mm256_srli_epi64(bits, 32), Ci(0x7fffffff));
    const I negative = Less(bits, Ci(0));
    const V z = Mul(x, x);
    const V r1 = Lin(pp[0], z, pp[1]);
    const V z2 = Mul(z, z);
    const V r2 = Lin(pp[2], z, pp[3]);
    const V z4 = Mul(z2, z2);
    const V s1 = Lin(1.0, z, qq[1]);
    const V s2 = Lin(qq[2], z, qq[3]);
    const V s3 = Lin(qq[4], z, qq[5]);
    const V r = Add(Add(r1, Mul(z2, r2)), Mul(z4, C(pp[4])));
    const V s = Add(Add(s1, Mul(z2, s2)), Mul(z4, s3));
    const V y = Div(r, s);
    const V xy = Mul(x, y);
    const V erf = Add(x, xy);
    // erfc: below 1/4 (or negative) 1 - erf, else 0.5 - (x y + (x - 0.5)).
    const V low = Sub(C(1.0), erf);
    const V high = Sub(C(0.5), Add(xy, Sub(x, C(0.5))));
    const V erfc = Pick(high, low, Or(negative, Less(ix, Ci(0x3fd00000))));
    return Pick(erf, erfc, complement);
}

// 0.84375 <= |x| < 1.25
[[gnu::always_inline]] inline V MiddleBranch(V x, I complement) {
    const I negative = Less(_mm256_castpd_si256(x), Ci(0));
    const V one = C(1.0);
    const V s = Sub(_mm256_andnot_pd(C(-0.0), x), one);
    const V P1 = Lin(pa[0], s, pa[1]);
    const V s2 = Mul(s, s);
    const V Q1 = Lin(1.0, s, qa[1]);
    const V s4 = Mul(s2, s2);
    const V P2 = Lin(pa[2], s, pa[3]);
    const V s6 = Mul(s4, s2);
    const V Q2 = Lin(qa[2], s, qa[3]);
    const V P3 = Lin(pa[4], s, pa[5]);
    const V Q3 = Lin(qa[4], s, qa[5]);
    const V P = Add(Add(Add(P1, Mul(s2, P2)), Mul(s4, P3)), Mul(s6, C(pa[6])));
    const V Q = Add(Add(Add(Q1, Mul(s2, Q2)), Mul(s4, Q3)), Mul(s6, C(qa[6])));
    const V pq = Div(P, Q);
    const V erf = Pick(Add(C(erx), pq), Sub(C(-erx), pq), negative);
    const V erfc = Pick(Sub(Sub(one, C(erx)), pq), Add(one, Add(C(erx), pq)), negative);
    return Pick(erf, erfc, complement);
}

// 1.25 <= |x| < 6 (erfc: < 28, and not below -6), through exp: below 1/0.35 with the first
// pair of polynomials (`near`), else with the second. `fast` is clear in the lanes whose
// exponentials leave the exp kernel's range.
template <bool near>
[[gnu::always_inline]] inline V CurveBranch(V x, I complement, I& fast) {
    const I negative = Less(_mm256_castpd_si256(x), Ci(0));
    const V one = C(1.0);
    const V ax = _mm256_andnot_pd(C(-0.0), x);
    const V s = Div(one, Mul(ax, ax));
    const V s2 = Mul(s, s);
    const V s4 = Mul(s2, s2);
    const V s6 = Mul(s4, s2);
    V R, S;
    if constexpr (near) {
        const V R1 = Lin(ra[0], s, ra[1]);
        const V S1 = Lin(1.0, s, sa[1]);
        const V R2 = Lin(ra[2], s, ra[3]);
        const V S2 = Lin(sa[2], s, sa[3]);
        const V s8 = Mul(s4, s4);
        const V R3 = Lin(ra[4], s, ra[5]);
        const V S3 = Lin(sa[4], s, sa[5]);
        const V R4 = Lin(ra[6], s, ra[7]);
        const V S4 = Lin(sa[6], s, sa[7]);
        R = Add(Add(Add(R1, Mul(s2, R2)), Mul(s4, R3)), Mul(s6, R4));
        S = Add(Add(Add(Add(S1, Mul(s2, S2)), Mul(s4, S3)), Mul(s6, S4)), Mul(s8, C(sa[8])));
    } else {
        const V R1 = Lin(rb[0], s, rb[1]);
        const V S1 = Lin(1.0, s, sb[1]);
        const V R2 = Lin(rb[2], s, rb[3]);
        const V S2 = Lin(sb[2], s, sb[3]);
        const V R3 = Lin(rb[4], s, rb[5]);
        const V S3 = Lin(sb[4], s, sb[5]);
        const V S4 = Lin(sb[6], s, sb[7]);
        R = Add(Add(Add(R1, Mul(s2, R2)), Mul(s4, R3)), Mul(s6, C(rb[6])));
        S = Add(Add(Add(S1, Mul(s2, S2)), Mul(s4, S3)), Mul(s6, S4));
    }
    // z: |x| with the low 32 bits of its mantissa cleared.
    const V z = _mm256_castsi256_pd(And(_mm256_castpd_si256(ax), Ci(int64_t(0xffffffff00000000ULL))));
    I fast1, fast2;
    const V e1 = ExpCore(Sub(Mul(Sub(C(0.0), z), z), C(0.5625)), fast1);
    const V e2 = ExpCore(Add(Mul(Sub(z, ax), Add(z, ax)), Div(R, S)), fast2);
    fast = And(fast1, fast2);
    const V rx = Div(Mul(e1, e2), ax);
    const V erf = Pick(Sub(one, rx), Sub(rx, one), negative);
    const V erfc = Pick(rx, Sub(C(2.0), rx), negative);
    return Pick(erf, erfc, complement);
}

// The kinds of argument, by the branch that takes them.
enum Kind : uint8_t { kSlow, kFlat, kSmall, kMiddle, kNear, kFar, kKinds };

// The kinds of four arguments, as 64-bit lanes.
[[gnu::always_inline]] inline I KindsOf(V x, I complement) {
    const I bits = _mm256_castpd_si256(x);
    const I ix = And(_mm256_srli_epi64(bits, 32), Ci(0x7fffffff));
    const I negative = Less(bits, Ci(0));
    const I slow = Or(Less(Ci(0x7fefffff), ix),
                      Less(ix, _mm256_blendv_epi8(Ci(0x3e300000), Ci(0x3c700000), complement)));
    const I small = Less(ix, Ci(0x3feb0000));
    const I middle = Less(ix, Ci(0x3ff40000));
    const I from6 = Less(Ci(0x4017ffff), ix);
    const I flat = _mm256_blendv_epi8(from6, Or(Less(Ci(0x403bffff), ix), And(negative, from6)), complement);
    const I near = Less(ix, _mm256_blendv_epi8(Ci(0x4006DB6E), Ci(0x4006DB6D), complement));
    I kind = _mm256_blendv_epi8(Ci(kFar), Ci(kNear), near);
    kind = _mm256_blendv_epi8(kind, Ci(kFlat), flat);
    kind = _mm256_blendv_epi8(kind, Ci(kMiddle), middle);
    kind = _mm256_blendv_epi8(kind, Ci(kSmall), small);
    return _mm256_blendv_epi8(kind, Ci(kSlow), slow);
}

// Four arguments of one kind; `fast` is cleared in lanes left to the C library.
V Branch(int kind, V x, I complement, I& fast) {
    fast = Ci(-1);
    switch (kind) {
        case kSmall:
            return SmallBranch(x, complement);
        case kMiddle:
            return MiddleBranch(x, complement);
        case kNear:
            return CurveBranch<true>(x, complement, fast);
        case kFar:
            return CurveBranch<false>(x, complement, fast);
        case kFlat: {
            const I negative = Less(_mm256_castpd_si256(x), Ci(0));
            return Pick(Pick(C(1.0), C(-1.0), negative), Pick(C(0.0), C(2.0), negative), complement);
        }
        default:
            fast = Ci(0);
            return x;
    }
}

[[gnu::always_inline]] inline I ComplementOf(const bool* complement, bool every, std::size_t i) {
    if (!complement) return Ci(every ? -1 : 0);
    int32_t four;
    std::memcpy(&four, complement + i, 4);
    const I wide = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(four));
    return _mm256_cmpgt_epi64(wide, Ci(0));
}

inline double ScalarErf(double x, bool erfc) { return erfc ? std::erfc(x) : std::erf(x); }

// Stores four results, the lanes not `fast` from the C library.
inline void Put(V y, I fast, const double* in, const bool* complement, bool every, const uint32_t* at,
                double* out) {
    const int slow = ~Lanes(fast) & 15;
    double lanes[4];
    _mm256_storeu_pd(lanes, y);
    for (int l = 0; l < 4; ++l) {
        const uint32_t j = at[l];
        out[j] = (slow >> l) & 1 ? ScalarErf(in[j], complement ? complement[j] : every) : lanes[l];
    }
}

// Two vectors of one kind through its branch together: their chains overlap.
void Branch2(int kind, V x0, V x1, I c0, I c1, V& y0, V& y1, I& f0, I& f1) {
    f0 = f1 = Ci(-1);
    switch (kind) {
        case kSmall:
            y0 = SmallBranch(x0, c0);
            y1 = SmallBranch(x1, c1);
            return;
        case kMiddle:
            y0 = MiddleBranch(x0, c0);
            y1 = MiddleBranch(x1, c1);
            return;
        case kNear:
            y0 = CurveBranch<true>(x0, c0, f0);
            y1 = CurveBranch<true>(x1, c1, f1);
            return;
        case kFar:
            y0 = CurveBranch<false>(x0, c0, f0);
            y1 = CurveBranch<false>(x1, c1, f1);
            return;
        default:
            y0 = Branch(kind, x0, c0, f0);
            y1 = Branch(kind, x1, c1, f1);
    }
}

// erf and erfc: arguments of one kind (nearly always the case, as an argument's kind
// seldom changes from one pixel to the next) go through their branch four or eight at a
// time; the others are sorted by kind and taken four of a kind at a time.
void ErfKernel(const double* in, const bool* complement, bool every, double* out, std::size_t n) {
    thread_local std::vector<uint32_t> mixed[kKinds];
    for (auto& m : mixed) m.clear();
    auto put = [&](std::size_t i, V y, I fast) {
        if (Lanes(fast) == 15) {
            _mm256_storeu_pd(out + i, y);
        } else {
            const uint32_t at[4] = {uint32_t(i), uint32_t(i + 1), uint32_t(i + 2), uint32_t(i + 3)};
            Put(y, fast, in, complement, every, at, out);
        }
    };
    // The kind of four arguments when they share one, else -1.
    auto shared = [](I kinds) {
        const int64_t first = _mm256_extract_epi64(kinds, 0);
        return Lanes(_mm256_cmpeq_epi64(kinds, Ci(first))) == 15 && first != kSlow ? int(first) : -1;
    };
    auto sort = [&](std::size_t i, I kinds) {
        int64_t lanes[4];
        _mm256_storeu_si256(reinterpret_cast<I*>(lanes), kinds);
        for (int l = 0; l < 4; ++l) mixed[lanes[l]].push_back(uint32_t(i + size_t(l)));
    };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const V x0 = _mm256_loadu_pd(in + i), x1 = _mm256_loadu_pd(in + i + 4);
        const I c0 = ComplementOf(complement, every, i), c1 = ComplementOf(complement, every, i + 4);
        const I k0 = KindsOf(x0, c0), k1 = KindsOf(x1, c1);
        const int kind0 = shared(k0), kind1 = shared(k1);
        V y0, y1;
        I f0, f1;
        if (kind0 >= 0 && kind0 == kind1) {
            Branch2(kind0, x0, x1, c0, c1, y0, y1, f0, f1);
            put(i, y0, f0);
            put(i + 4, y1, f1);
            continue;
        }
        if (kind0 >= 0) {
            y0 = Branch(kind0, x0, c0, f0);
            put(i, y0, f0);
        } else {
            sort(i, k0);
        }
        if (kind1 >= 0) {
            y1 = Branch(kind1, x1, c1, f1);
            put(i + 4, y1, f1);
        } else {
            sort(i + 4, k1);
        }
    }
    for (; i + 4 <= n; i += 4) {
        const V x = _mm256_loadu_pd(in + i);
        const I c = ComplementOf(complement, every, i);
        const I kinds = KindsOf(x, c);
        const int kind = shared(kinds);
        if (kind < 0) {
            sort(i, kinds);
            continue;
        }
        I fast;
        const V y = Branch(kind, x, c, fast);
        put(i, y, fast);
    }
    if (i < n) {
        // The last values padded into a lane of their own with copies of the first, whose
        // kind they share.
        double x[4], y[4];
        bool c[4];
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t j = i + k < n ? i + k : i;
            x[k] = in[j];
            c[k] = complement ? complement[j] : every;
        }
        const I lanes = ComplementOf(c, false, 0);
        const I kinds = KindsOf(_mm256_loadu_pd(x), lanes);
        const int kind = shared(kinds);
        if (kind >= 0) {
            I fast;
            _mm256_storeu_pd(y, Branch(kind, _mm256_loadu_pd(x), lanes, fast));
            const int slow = ~Lanes(fast) & 15;
            for (std::size_t k = 0; i + k < n; ++k) out[i + k] = (slow >> k) & 1 ? ScalarErf(x[k], c[k]) : y[k];
        } else {
            for (; i < n; ++i) mixed[kSlow].push_back(uint32_t(i));
        }
    }
    for (uint32_t j : mixed[kSlow]) out[j] = ScalarErf(in[j], complement ? complement[j] : every);
    for (int kind = kFlat; kind < kKinds; ++kind) {
        const std::vector<uint32_t>& at = mixed[kind];
        std::size_t k = 0;
        for (; k + 4 <= at.size(); k += 4) {
            const uint32_t j0 = at[k], j1 = at[k + 1], j2 = at[k + 2], j3 = at[k + 3];
            const V x = _mm256_set_pd(in[j3], in[j2], in[j1], in[j0]);
            const I c = complement ? _mm256_set_epi64x(complement[j3] ? -1 : 0, complement[j2] ? -1 : 0,
                                                       complement[j1] ? -1 : 0, complement[j0] ? -1 : 0)
                                   : Ci(every ? -1 : 0);
            I fast;
            const V y = Branch(kind, x, c, fast);
            Put(y, fast, in, complement, every, at.data() + k, out);
        }
        for (; k < at.size(); ++k) out[at[k]] = ScalarErf(in[at[k]], complement ? complement[at[k]] : every);
    }
}

// The quick erf and erfc. erfc(a) for a = |x| >= 1/2 is exp(-a^2) g(t) / (1 + 2a), g a
// polynomial in t = (c1 a + c0) / (a + 3), which maps [1/2, 27] onto [-1, 1] (Chebyshev's
// fit, within 2e-15); erf(a) below 1/2 is a h(8a^2 - 1), h one in a^2 (within 4e-16). The
// fits were taken in 64-bit long double against the C library's erfcl and erfl.
constexpr double kTailShift = 3.0, kTailC1 = 1.2641509433962264151, kTailC0 = -4.13207547169811320771;
constexpr double kTailG[] = {
    1.2471181784865823189, -0.105257944557808909447, -0.0184336326997499172322,
    0.0479252740655291927226, -0.0345997199163091133857, 0.015501913062469662337,
    -0.00431794951327104551493, 0.000445685506097016001523, 0.000170729769424581105194,
    -6.641557600791797578e-05, -2.85021249703902116819e-06, 5.84538811354562426418e-06,
    -2.21964982855353080518e-07, -5.28996537506228510974e-07, 3.19255628008126753541e-08,
    5.02878245652501239711e-08, -1.94525812939142876231e-09, -3.63603113839872094094e-09,
};
constexpr double kCoreH[] = {
    1.08307523767617130234, -0.0436420588866978831088, 0.0016130716680617086568,
    -4.76233693451968267398e-05, 1.15160377952287958096e-06, -2.34722897953822118308e-08,
    4.12702509400749336276e-10, -6.37686968045040695552e-12, 8.77814025172322468914e-14,
};
// From here erfc lies below 1e-295 and is taken as 0 (exp's core also ends near here).
constexpr double kTailEnd = 26.0;

// c[0] + c[1] t + ... by its even and odd powers, whose chains run side by side.
template <std::size_t N>
[[gnu::always_inline]] inline V Polynomial(const double (&c)[N], V t) {
    const V t2 = Mul(t, t);
    constexpr std::size_t top = (N - 1) & ~std::size_t(1);
    V even = C(c[top]);
    for (std::size_t k = top; k >= 2; k -= 2) even = Fma(even, t2, C(c[k - 2]));
    constexpr std::size_t oddTop = (N % 2 == 0) ? N - 1 : N - 2;
    V odd = C(c[oddTop]);
    for (std::size_t k = oddTop; k >= 3; k -= 2) odd = Fma(odd, t2, C(c[k - 2]));
    return Fma(odd, t, even);
}

// Four values; every lane's result depends on its own argument alone.
[[gnu::always_inline]] inline V QuickErf(V x, I complement) {
    const V sign = C(-0.0);
    const V ax = _mm256_andnot_pd(sign, x);
    const V a = _mm256_min_pd(ax, C(kTailEnd));
    // erfc(a) from exp(-a^2) with the rounding of a^2 put back.
    const V a2 = Mul(a, a);
    const V a2Low = _mm256_fmsub_pd(a, a, a2);
    I unused;
    V e = ExpCore(_mm256_xor_pd(a2, sign), unused);
    e = _mm256_fnmadd_pd(e, a2Low, e);
    const V shifted = Add(a, C(kTailShift));
    const V doubled = Fma(a, C(2.0), C(1.0));
    const V inverse = Div(C(1.0), Mul(shifted, doubled));
    const V t = Mul(Mul(Fma(a, C(kTailC1), C(kTailC0)), doubled), inverse);
    const V g = Polynomial(kTailG, t);
    V tailErfc = Mul(Mul(e, g), Mul(shifted, inverse));
    tailErfc = _mm256_andnot_pd(_mm256_cmp_pd(ax, C(kTailEnd), _CMP_GE_OQ), tailErfc);
    const V core = _mm256_cmp_pd(a, C(0.5), _CMP_LT_OQ);
    V erfA = Sub(C(1.0), tailErfc), erfcA = tailErfc, negativeErfc = Sub(C(2.0), tailErfc);
    if (_mm256_movemask_pd(core)) {
        const V coreErf = Mul(a, Polynomial(kCoreH, Fma(a2, C(8.0), C(-1.0))));
        erfA = _mm256_blendv_pd(erfA, coreErf, core);
        erfcA = _mm256_blendv_pd(erfcA, Sub(C(1.0), coreErf), core);
        negativeErfc = _mm256_blendv_pd(negativeErfc, Add(C(1.0), coreErf), core);
    }
    const V negative = _mm256_cmp_pd(x, C(0.0), _CMP_LT_OQ);
    const V erf = _mm256_or_pd(erfA, _mm256_and_pd(x, sign));
    const V erfc = _mm256_blendv_pd(erfcA, negativeErfc, negative);
    const V y = _mm256_blendv_pd(erf, erfc, _mm256_castsi256_pd(complement));
    return _mm256_blendv_pd(y, x, _mm256_cmp_pd(x, x, _CMP_UNORD_Q));
}

void QuickErfKernel(const double* in, const bool* complement, double* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_pd(out + i, QuickErf(_mm256_loadu_pd(in + i), ComplementOf(complement, false, i)));
    if (i == n) return;
    // The last values padded into a lane of their own.
    double x[4] = {1, 1, 1, 1}, y[4];
    bool c[4] = {};
    for (std::size_t k = 0; i + k < n; ++k) {
        x[k] = in[i + k];
        c[k] = complement[i + k];
    }
    _mm256_storeu_pd(y, QuickErf(_mm256_loadu_pd(x), ComplementOf(c, false, 0)));
    for (std::size_t k = 0; i + k < n; ++k) out[i + k] = y[k];
}

// erf(a) + erf(b) for a + b > 0, four lanes: where an argument is negative (past an end of
// a segment) as erfc(-b) - erfc(a) or erfc(-a) - erfc(b), whose digits the plain sum loses.
[[gnu::always_inline]] inline V QuickErfSum(V a, V b) {
    const V sign = C(-0.0), zero = _mm256_setzero_pd();
    const V aNegative = _mm256_cmp_pd(a, zero, _CMP_LT_OQ), bNegative = _mm256_cmp_pd(b, zero, _CMP_LT_OQ);
    const V near =
        _mm256_blendv_pd(_mm256_blendv_pd(a, _mm256_xor_pd(a, sign), aNegative), _mm256_xor_pd(b, sign), bNegative);
    const V far = _mm256_blendv_pd(b, a, bNegative);
    const V complement = _mm256_or_pd(aNegative, bNegative);
    const I lanes = _mm256_castpd_si256(complement);
    const V x = QuickErf(near, lanes), y = QuickErf(far, lanes);
    return _mm256_blendv_pd(Add(x, y), Sub(x, y), complement);
}

void QuickErfSumKernel(const double* a, const double* b, double* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, QuickErfSum(_mm256_loadu_pd(a + i), _mm256_loadu_pd(b + i)));
    if (i == n) return;
    // The last values padded into a lane of their own.
    double x[4] = {1, 1, 1, 1}, y[4] = {1, 1, 1, 1}, z[4];
    for (std::size_t k = 0; i + k < n; ++k) {
        x[k] = a[i + k];
        y[k] = b[i + k];
    }
    _mm256_storeu_pd(z, QuickErfSum(_mm256_loadu_pd(x), _mm256_loadu_pd(y)));
    for (std::size_t k = 0; i + k < n; ++k) out[i + k] = z[k];
}

void ExpKernel(const double* in, double* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        I fast;
        const V y = ExpCore(_mm256_loadu_pd(in + i), fast);
        const int slow = ~Lanes(fast) & 15;
        if (slow == 0) {
            _mm256_storeu_pd(out + i, y);
            continue;
        }
        double lanes[4];
        _mm256_storeu_pd(lanes, y);
        for (int k = 0; k < 4; ++k) out[i + size_t(k)] = (slow >> k) & 1 ? std::exp(in[i + size_t(k)]) : lanes[k];
    }
    if (i == n) return;
    // The last values padded into a lane of their own.
    double x[4] = {1, 1, 1, 1}, y[4];
    for (std::size_t k = 0; i + k < n; ++k) x[k] = in[i + k];
    I fast;
    _mm256_storeu_pd(y, ExpCore(_mm256_loadu_pd(x), fast));
    const int slow = ~Lanes(fast) & 15;
    for (std::size_t k = 0; i + k < n; ++k) out[i + k] = (slow >> k) & 1 ? std::exp(x[k]) : y[k];
}

ORVEX_TARGET_END

// Values that reach every branch and boundary of the kernels, and every entry of the exp
// table, with a spread of others. A C library that rounds otherwise differs on a good share
// of any spread, so a few hundred random values find it; the check runs in every process's
// first call, and the tests compare far more.
std::vector<double> Sample() {
    std::vector<double> v = {0.0,     -0.0,   1e-300, -1e-300,  0x1p-60, 0x1p-54, 0x1p-28,  -0x1p-28, 0x1p-20,
                             0.25,    -0.25,  0.84375, -0.84375, 1.25,   -1.25,  2.857142, -2.857143, 5.999,
                             6.0,     -6.0,   22.5,    22.7,    27.9,    28.0,   -28.0,    511.9,    -511.9,
                             512.0,   -512.0, 700.0,   -740.0,  HUGE_VAL, -HUGE_VAL, std::nan("")};
    uint64_t state = 0x9e3779b97f4a7c15ULL;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double(state >> 11) * 0x1p-53;
    };
    for (int k = 0; k < 512; ++k) v.push_back((next() - 0.5) * 16);
    for (int k = 0; k < 128; ++k) v.push_back((next() - 0.5) * 64);
    for (int k = 0; k < 128; ++k) v.push_back((next() - 0.5) * 1500);
    for (int k = 0; k < 256; ++k) v.push_back(double(k) * 0.005415212348111709 * 0.5 + next() * 1e-3);
    return v;
}

bool Same(double a, double b) {
    uint64_t x, y;
    std::memcpy(&x, &a, 8);
    std::memcpy(&y, &b, 8);
    return x == y || (std::isnan(a) && std::isnan(b));
}

bool KernelsAgree() {
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return false;
    const std::vector<double> in = Sample();
    const size_t n = in.size();
    std::vector<double> got(n), want(n);
    std::vector<char> complementBytes(n);
    for (size_t i = 0; i < n; ++i) complementBytes[i] = char(i % 3 == 0);
    const bool* complement = reinterpret_cast<const bool*>(complementBytes.data());
    ExpKernel(in.data(), got.data(), n);
    ScalarExp(in.data(), want.data(), n);
    for (size_t i = 0; i < n; ++i)
        if (!Same(got[i], want[i])) return false;
    for (int kind = 0; kind < 3; ++kind) {
        for (size_t i = 0; i < n; ++i) complementBytes[i] = char(kind == 0 ? 0 : kind == 1 ? 1 : i % 3 == 0);
        ErfKernel(in.data(), complement, false, got.data(), n);
        ScalarErfOrErfc(in.data(), complement, want.data(), n);
        for (size_t i = 0; i < n; ++i)
            if (!Same(got[i], want[i])) return false;
    }
    return true;
}

#else

bool KernelsAgree() { return false; }

#endif

// Whether the kernels agree with the C library here, checked once.
bool On() {
    static const bool agree = KernelsAgree();
    return agree;
}

// Whether the quick kernel can run here: it needs no agreement with the C library.
bool QuickOn() {
#ifdef ORVEX_VECMATH_X86
    static const bool here = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return here;
#else
    return false;
#endif
}

}  // namespace

void Exp(const double* in, double* out, std::size_t n) {
#ifdef ORVEX_VECMATH_X86
    if (On()) return ExpKernel(in, out, n);
#endif
    ScalarExp(in, out, n);
}

void Erf(const double* in, double* out, std::size_t n) {
#ifdef ORVEX_VECMATH_X86
    if (On()) return ErfKernel(in, nullptr, false, out, n);
#endif
    for (std::size_t i = 0; i < n; ++i) out[i] = std::erf(in[i]);
}

void Erfc(const double* in, double* out, std::size_t n) {
#ifdef ORVEX_VECMATH_X86
    if (On()) return ErfKernel(in, nullptr, true, out, n);
#endif
    for (std::size_t i = 0; i < n; ++i) out[i] = std::erfc(in[i]);
}

void ErfOrErfc(const double* in, const bool* complement, double* out, std::size_t n) {
#ifdef ORVEX_VECMATH_X86
    if (On()) return ErfKernel(in, complement, false, out, n);
#endif
    ScalarErfOrErfc(in, complement, out, n);
}

void QuickErfOrErfc(const double* in, const bool* complement, double* out, std::size_t n) {
#ifdef ORVEX_VECMATH_X86
    if (QuickOn()) return QuickErfKernel(in, complement, out, n);
#endif
    ScalarErfOrErfc(in, complement, out, n);
}

void QuickErfSums(const double* a, const double* b, double* out, std::size_t n) {
#ifdef ORVEX_VECMATH_X86
    if (QuickOn()) return QuickErfSumKernel(a, b, out, n);
#endif
    for (std::size_t i = 0; i < n; ++i)
        out[i] = b[i] < 0   ? std::erfc(-b[i]) - std::erfc(a[i])
                 : a[i] < 0 ? std::erfc(-a[i]) - std::erfc(b[i])
                            : std::erf(a[i]) + std::erf(b[i]);
}

bool Vectorised() { return On(); }

}  // namespace vastrelMath::vecmath
