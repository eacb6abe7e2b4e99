#include "SegmentSweep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <numbers>

#include "vastrel/core/TargetRegions.h"

// This file is compiled with -ffp-contract=off (measure/CMakeLists.txt).

namespace NeosKeltranaAnalytic::sweep {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSqrt2 = std::numbers::sqrt2;
constexpr double kSqrtPi = 1.7724538509055160273;  // sqrt(pi)

namespace plain {
using V = double __attribute__((vector_size(16)));
constexpr std::size_t L = sizeof(V) / sizeof(double);
#include "SegmentSweepBody.inc"
}  // namespace plain

// Whether x - erfc(t) rounds to x (x > 0): for t > 1 erfc(t) < exp(-t^2), and what lies
// below 2^(e - 54), e the exponent of x, is less than half the step below x.
bool Negligible(double x, double t) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // x positive, finite and at least 2^-1000 (its exponent then is that of the bits).
    const auto biased = int64_t(bits >> 52);
    if (biased < 23 || biased > 0x7fe || !(t > 1) || !(t < HUGE_VAL)) return false;
    return t * t >= (55.0 - double(biased - 1023)) * 0.6932;
}

// At most this many columns go into the wide normal sums; rows of eight lanes a pixel.
constexpr std::size_t kMostColumns = 7;
using NormalRows = std::array<std::array<double, 8>, kMostColumns>;

// Pixels in blocks that stay in the first-level cache for all the products.
constexpr std::size_t kNormalBlock = 256;

#if defined(__x86_64__)
// For each set of four lanes kept (a bit each), the kept ones in their order: as lanes,
// as the halves of 64-bit lanes and as the byte indices of a shuffle.
struct Compaction {
    int32_t lanes[4];
    int32_t halves[8];
    int32_t bytes;
};
constexpr std::array<Compaction, 16> MakeCompactions() {
    std::array<Compaction, 16> out{};
    for (int kept = 0; kept < 16; ++kept) {
        int to = 0;
        for (int k = 0; k < 4; ++k)
            if (kept >> k & 1) {
                out[std::size_t(kept)].lanes[to] = k;
                out[std::size_t(kept)].halves[2 * to] = 2 * k;
                out[std::size_t(kept)].halves[2 * to + 1] = 2 * k + 1;
                out[std::size_t(kept)].bytes |= k << (8 * to);
                ++to;
            }
    }
    return out;
}
constexpr std::array<Compaction, 16> kCompactions = MakeCompactions();

// Four lanes' bits as four bytes of 0 or 1, in lane order.
constexpr std::array<uint32_t, 16> MakeLaneBytes() {
    std::array<uint32_t, 16> out{};
    for (uint32_t bits = 0; bits < 16; ++bits)
        for (uint32_t k = 0; k < 4; ++k) out[bits] |= (bits >> k & 1) << (8 * k);
    return out;
}
constexpr std::array<uint32_t, 16> kLaneBytes = MakeLaneBytes();

ORVEX_AVX2_BEGIN
namespace avx2 {
using V = double __attribute__((vector_size(32)));
constexpr std::size_t L = sizeof(V) / sizeof(double);
#include "SegmentSweepBody.inc"

// ErfArguments of the whole blocks of four pixels; returns the pixels done.
size_t ErfArguments(const double* uK, const double* uJ, size_t n, double* first, double* second, char* complement) {
    const __m256d zero = _mm256_setzero_pd(), sign = _mm256_set1_pd(-0.0);
    size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        const __m256d a = _mm256_loadu_pd(uK + j), b = _mm256_loadu_pd(uJ + j);
        const __m256d bNegative = _mm256_cmp_pd(b, zero, _CMP_LT_OQ), aNegative = _mm256_cmp_pd(a, zero, _CMP_LT_OQ);
        const __m256d near =
            _mm256_blendv_pd(_mm256_blendv_pd(a, _mm256_xor_pd(a, sign), aNegative), _mm256_xor_pd(b, sign), bNegative);
        _mm256_storeu_pd(first + j, near);
        _mm256_storeu_pd(second + j, _mm256_blendv_pd(b, a, bNegative));
        const int mask = _mm256_movemask_pd(_mm256_or_pd(aNegative, bNegative));
        std::memcpy(complement + j, &kLaneBytes[size_t(mask)], 4);
    }
    return j;
}

// FarEnds of the whole blocks of four pixels; returns the pixels done, `count` the length
// of the list.
size_t FarEnds(const double* S, const double* second, const char* complement, size_t n, uint32_t* later,
                   double* args, char* flags, size_t& count) {
    const __m256d one = _mm256_set1_pd(1.0), huge = _mm256_set1_pd(HUGE_VAL);
    const __m256d bits55 = _mm256_set1_pd(55.0), ln2 = _mm256_set1_pd(0.6932);
    const __m256i lowest = _mm256_set1_epi64x(23), highest = _mm256_set1_epi64x(0x7fe);
    const __m256i bias = _mm256_set1_epi32(1023), evens = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        const __m256d x = _mm256_loadu_pd(S + j), t = _mm256_loadu_pd(second + j);
        const __m256i biased = _mm256_srli_epi64(_mm256_castpd_si256(x), 52);
        // The exponent of x as a number, from the low halves of the lanes.
        const __m128i exponent =
            _mm_sub_epi32(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(biased, evens)), _mm256_castsi256_si128(bias));
        const __m256d limit = _mm256_mul_pd(_mm256_sub_pd(bits55, _mm256_cvtepi32_pd(exponent)), ln2);
        const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi64(lowest, biased), _mm256_cmpgt_epi64(biased, highest));
        const __m256d between = _mm256_and_pd(_mm256_cmp_pd(t, one, _CMP_GT_OQ), _mm256_cmp_pd(t, huge, _CMP_LT_OQ));
        const __m256d tiny = _mm256_and_pd(between, _mm256_cmp_pd(_mm256_mul_pd(t, t), limit, _CMP_GE_OQ));
        const int negligible = _mm256_movemask_pd(_mm256_andnot_pd(_mm256_castsi256_pd(outside), tiny));
        uint32_t complements;  // the four flags, a byte of 0 or 1 each
        std::memcpy(&complements, complement + j, sizeof complements);
        const __m128i flags4 = _mm_cvtsi32_si128(int32_t(complements));
        const auto flagged = uint32_t(_mm_movemask_epi8(_mm_cmpgt_epi8(flags4, _mm_setzero_si128())));
        const uint32_t kept = ~(flagged & uint32_t(negligible)) & 15;
        if (kept == 15) {
            // Every far end taken, in its place.
            _mm256_storeu_pd(args + count, t);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(later + count),
                             _mm_add_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(int32_t(j))));
            std::memcpy(flags + count, &complements, sizeof complements);
            count += 4;
            continue;
        }
        // The kept lanes moved to the front, in their order; the list's room holds the rest
        // (count stays at most j).
        const Compaction& c = kCompactions[kept];
        const __m256d moved = _mm256_castps_pd(
            _mm256_permutevar8x32_ps(_mm256_castpd_ps(t), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.halves))));
        _mm256_storeu_pd(args + count, moved);
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.lanes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(later + count), _mm_add_epi32(lanes, _mm_set1_epi32(int32_t(j))));
        const __m128i shuffled = _mm_shuffle_epi8(flags4, _mm_cvtsi32_si128(c.bytes));
        const auto bytes = uint32_t(_mm_cvtsi128_si32(shuffled));
        std::memcpy(flags + count, &bytes, sizeof bytes);
        count += size_t(__builtin_popcount(kept));
    }
    return j;
}

// The products of the normal equations over the pixels [from, to) of P columns u and the
// residuals r: sums[a][b - a] receives the sum of u_a u_b (b >= a) and sums[a][P - a] that
// of u_a r, each taken from 0 in the order of the pixels as a plain loop takes it. A
// pixel's row (its columns, the residual, zeros) is read as windows of four, which row a's
// value multiplies, four products at a time. The windows of four pixels at a time come
// from the columns by a transposition in registers: rows written to memory and read back
// four at a time stalled every read on its four writes.
template <std::size_t P>
void NormalSums(const double* const* u, const double* r, size_t from, size_t to, NormalRows& sums) {
    constexpr size_t W = (P + 4) / 4;
    const double* column[4 * W];
    for (size_t k = 0; k < 4 * W; ++k) column[k] = k < P ? u[k] : k == P ? r : nullptr;
    // acc[a][w] lane l: the sum of u_a times the row's entry 4 w + l; the windows before
    // a / 4 hold no entry b >= a.
    V acc[P][W] = {};
    const auto add = [&](const V (&windows)[W], size_t j) {
        for (size_t a = 0; a < P; ++a)
            for (size_t w = a / 4; w < W; ++w) acc[a][w] += u[a][j] * windows[w];
    };
    size_t j = from;
    for (; j + 4 <= to; j += 4) {
        V windows[4][W];
        for (size_t w = 0; w < W; ++w) {
            __m256d c[4];
            for (size_t l = 0; l < 4; ++l)
                c[l] = column[4 * w + l] ? _mm256_loadu_pd(column[4 * w + l] + j) : _mm256_setzero_pd();
            const __m256d low01 = _mm256_unpacklo_pd(c[0], c[1]), high01 = _mm256_unpackhi_pd(c[0], c[1]);
            const __m256d low23 = _mm256_unpacklo_pd(c[2], c[3]), high23 = _mm256_unpackhi_pd(c[2], c[3]);
            windows[0][w] = V(_mm256_permute2f128_pd(low01, low23, 0x20));
            windows[1][w] = V(_mm256_permute2f128_pd(high01, high23, 0x20));
            windows[2][w] = V(_mm256_permute2f128_pd(low01, low23, 0x31));
            windows[3][w] = V(_mm256_permute2f128_pd(high01, high23, 0x31));
        }
        for (size_t p = 0; p < 4; ++p) add(windows[p], j + p);
    }
    for (; j < to; ++j) {
        V windows[W];
        for (size_t w = 0; w < W; ++w) {
            double entries[4];
            for (size_t l = 0; l < 4; ++l) entries[l] = column[4 * w + l] ? column[4 * w + l][j] : 0.0;
            windows[w] = V(_mm256_setr_pd(entries[0], entries[1], entries[2], entries[3]));
        }
        add(windows, j);
    }
    for (size_t a = 0; a < P; ++a) {
        double row[4 * W];
        std::memcpy(row, acc[a], sizeof row);
        for (size_t k = 0; k < 8; ++k) sums[a][k] = a + k < 4 * W ? row[a + k] : 0.0;
    }
}

}  // namespace avx2
ORVEX_TARGET_END
const bool kAvx2 = vastrelMath::HasAvx2();
#else
const bool kAvx2 = false;
#endif

thread_local bool wideVectors = true;
bool Wide() { return kAvx2 && wideVectors; }

}  // namespace

Segment Prepare(const SegmentParams& p) {
    Segment g;
    g.p = p;
    const double s = p.s;
    g.m = p.vx * p.vx + p.vy * p.vy;
    if (g.m == 0) return g;
    g.L = std::sqrt(g.m);
    g.u = 1 / (2 * kSqrt2 * g.L * s);
    g.C = p.A * g.u / kSqrtPi;
    g.s2 = s * s;
    g.twoS2M = 2 * s * s * g.m;
    g.s2M = g.s2 * g.m;
    g.s3M = g.s2 * s * g.m;
    g.m2S2 = g.m * g.m * g.s2;
    g.sL = s * g.L;
    g.rootS2L = std::sqrt(2 * kPi) * g.s2 * g.L;
    g.w = 1 / (kSqrt2 * s * g.L);
    g.invS = 1 / s;
    g.uRootPi = g.u / kSqrtPi;
    g.vxM = p.vx / g.m;
    g.vyM = p.vy / g.m;
    return g;
}

Place PlaceAt(const Segment& g, double x, double y) {
    Place w;
    plain::PlaceT<double>(g, x, y, w.dx, w.dy, w.q, w.K, w.J, w.uK, w.uJ, w.across);
    return w;
}

std::array<double, 6> GradientAt(const Segment& g, const Place& w, double E, double S, double P, double Q) {
    std::array<double, 6> grad{};
    plain::GradientT<double>(g, w.dx, w.dy, w.q, w.K, w.J, E, S, P, Q, grad.data());
    return grad;
}

void Places::Resize(std::size_t n) {
    for (std::vector<double>* v : {&dx, &dy, &q, &K, &J, &uK, &uJ, &across}) v->resize(n);
}

void Gradients::Resize(std::size_t n) {
    for (std::vector<double>& v : d) v.resize(n);
}

void PlacesOf(const Segment& g, const double* x, const double* y, std::size_t n, Places& out) {
    out.Resize(n);
#if defined(__x86_64__)
    if (Wide()) return avx2::PlacesBlock(g, x, y, n, out);
#endif
    plain::PlacesBlock(g, x, y, n, out);
}

void GradientsOf(const Segment& g, const Places& w, const double* E, const double* S, const double* P,
                 const double* Q, std::size_t n, Gradients& out) {
    out.Resize(n);
#if defined(__x86_64__)
    if (Wide()) return avx2::GradientsBlock(g, w, E, S, P, Q, n, out);
#endif
    plain::GradientsBlock(g, w, E, S, P, Q, n, out);
}

void ErfArguments(const double* uK, const double* uJ, std::size_t n, double* first, double* second,
                  char* complement) {
    std::size_t from = 0;
#if defined(__x86_64__)
    if (Wide()) from = avx2::ErfArguments(uK, uJ, n, first, second, complement);
#endif
    for (std::size_t j = from; j < n; ++j) {
        const double a = uK[j], b = uJ[j];
        complement[j] = b < 0 || a < 0;
        first[j] = b < 0 ? -b : a < 0 ? -a : a;
        second[j] = b < 0 ? a : b;
    }
}

std::size_t FarEnds(const double* S, const double* second, const char* complement, std::size_t n, uint32_t* later,
                    double* args, char* flags) {
    std::size_t count = 0, from = 0;
#if defined(__x86_64__)
    if (Wide()) from = avx2::FarEnds(S, second, complement, n, later, args, flags, count);
#endif
    for (std::size_t j = from; j < n; ++j) {
        later[count] = uint32_t(j);
        args[count] = second[j];
        flags[count] = complement[j];
        count += !complement[j] || !Negligible(S[j], second[j]);
    }
    return count;
}

void NormalSums(const double* const* u, std::size_t p, const double* r, std::size_t n, double* H, double* g) {
#if defined(__x86_64__)
    void (*wide)(const double* const*, const double*, std::size_t, std::size_t, NormalRows&) = nullptr;
    if (Wide() && std::find(u, u + p, nullptr) == u + p) {
        switch (p) {
            case 1: wide = avx2::NormalSums<1>; break;
            case 2: wide = avx2::NormalSums<2>; break;
            case 3: wide = avx2::NormalSums<3>; break;
            case 4: wide = avx2::NormalSums<4>; break;
            case 5: wide = avx2::NormalSums<5>; break;
            case 6: wide = avx2::NormalSums<6>; break;
            case 7: wide = avx2::NormalSums<7>; break;
            default: break;
        }
    }
    if (wide) {
        NormalRows block;
        for (std::size_t from = 0; from < n; from += kNormalBlock) {
            wide(u, r, from, std::min(n, from + kNormalBlock), block);
            for (std::size_t a = 0; a < p; ++a) {
                g[a] += block[a][p - a];
                for (std::size_t b = a; b < p; ++b) H[a * p + b] += block[a][b - a];
            }
        }
        return;
    }
#endif
    for (std::size_t from = 0; from < n; from += kNormalBlock) {
        const std::size_t to = std::min(n, from + kNormalBlock);
        for (std::size_t a = 0; a < p; ++a) {
            const double* ua = u[a];
            if (!ua) continue;
            double gr = 0;
            for (std::size_t j = from; j < to; ++j) gr += ua[j] * r[j];
            g[a] += gr;
            for (std::size_t b = a; b < p; ++b) {
                const double* v = u[b];
                if (!v) continue;
                double h = 0;
                for (std::size_t j = from; j < to; ++j) h += ua[j] * v[j];
                H[a * p + b] += h;
            }
        }
    }
}

void SetWideVectors(bool wide) { wideVectors = wide; }

}  // namespace NeosKeltranaAnalytic::sweep
