#pragma once
// The blurred segment's model and derivatives over many pixels at a time: the fits ask for
// them at hundreds of pixels some fifty times a fit. Every value is the one the formulas
// give at a single pixel, to the bit, in any vector width (nothing is fused or reordered).
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "measure/streak/BlurredSegment.h"

namespace NeosKeltranaAnalytic::sweep {

// A segment's quantities that do not change from pixel to pixel.
struct Segment {
    SegmentParams p;
    double m = 0, L = 0, u = 0, C = 0, s2 = 0;
    double twoS2M = 0, s2M = 0, s3M = 0, m2S2 = 0, sL = 0, rootS2L = 0, w = 0;
    double invS = 0, uRootPi = 0, vxM = 0, vyM = 0;
};

Segment Prepare(const SegmentParams& p);

// Where a pixel lies against a segment of length above 0: its offsets from the centre, q
// (across) and the erf arguments uK, uJ of the two ends with their K = m + 2a and
// J = m - 2a (a along), and the argument of the exponential across.
struct Place {
    double dx = 0, dy = 0, q = 0, K = 0, J = 0, uK = 0, uJ = 0, across = 0;
};
Place PlaceAt(const Segment& g, double x, double y);

// The derivatives by (A, s, x0, y0, vx, vy) from the exponential E across, the erf sum S
// and the exponentials P = exp(-uK^2) and Q = exp(-uJ^2) of the ends.
std::array<double, 6> GradientAt(const Segment& g, const Place& w, double E, double S, double P, double Q);

// The same for n pixels, as columns.
struct Places {
    std::vector<double> dx, dy, q, K, J, uK, uJ, across;
    void Resize(std::size_t n);
};
void PlacesOf(const Segment& g, const double* x, const double* y, std::size_t n, Places& out);

struct Gradients {
    std::array<std::vector<double>, 6> d;
    void Resize(std::size_t n);
};
void GradientsOf(const Segment& g, const Places& w, const double* E, const double* S, const double* P,
                 const double* Q, std::size_t n, Gradients& out);

// The erf sum's arguments of n pixels from uK, uJ: erf(a) + erf(b), or beyond an end
// erfc(-b) - erfc(a) or erfc(-a) - erfc(b); `first` the near end's argument, `second` the
// far end's, `complement` 1 where they are erfc's.
void ErfArguments(const double* uK, const double* uJ, std::size_t n, double* first, double* second,
                  char* complement);

// The far ends whose erfc can change the erf sum S of the near end's (S - erfc(t) does not
// round to S; without complement every one): their pixels in `later`, their arguments in
// `args`, their complement flags in `flags` (each with room for n); returns how many.
std::size_t FarEnds(const double* S, const double* second, const char* complement, std::size_t n, uint32_t* later,
                    double* args, char* flags);

// The normal equations' sums over n pixels of p columns u (a column left out is null) and
// the residuals r, added into H (p x p, the upper triangle) and g: in blocks of pixels,
// each block's sum taken from 0 in the order of the pixels.
void NormalSums(const double* const* u, std::size_t p, const double* r, std::size_t n, double* H, double* g);

// Whether this thread's sweeps use the processor's wide vectors where it has them (the
// default) or the plain code, which gives the same bits: there to compare the two.
void SetWideVectors(bool wide);

}  // namespace NeosKeltranaAnalytic::sweep
