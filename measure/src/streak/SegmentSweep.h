#pragma once
// The blurred segment's model and derivatives over many pixels at a time: the fits ask for
// them at hundreds of pixels some fifty times a fit. Every value is the one the formulas
// give at a single pixel, to the bit, in any vector width (nothing is fused or reordered).
#include <array>
#include <cstddef>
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

}  // namespace NeosKeltranaAnalytic::sweep
