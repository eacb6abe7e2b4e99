#include "SegmentSweep.h"

#include <cmath>
#include <cstring>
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

#if defined(__x86_64__)
ORVEX_AVX2_BEGIN
namespace avx2 {
using V = double __attribute__((vector_size(32)));
constexpr std::size_t L = sizeof(V) / sizeof(double);
#include "SegmentSweepBody.inc"
}  // namespace avx2
ORVEX_TARGET_END
const bool kAvx2 = vastrelMath::HasAvx2();
#else
const bool kAvx2 = false;
#endif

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
    if (kAvx2) return avx2::PlacesBlock(g, x, y, n, out);
#endif
    plain::PlacesBlock(g, x, y, n, out);
}

void GradientsOf(const Segment& g, const Places& w, const double* E, const double* S, const double* P,
                 const double* Q, std::size_t n, Gradients& out) {
    out.Resize(n);
#if defined(__x86_64__)
    if (kAvx2) return avx2::GradientsBlock(g, w, E, S, P, Q, n, out);
#endif
    plain::GradientsBlock(g, w, E, S, P, Q, n, out);
}

}  // namespace NeosKeltranaAnalytic::sweep
