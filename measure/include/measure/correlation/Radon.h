#pragma once
// Radon transform of a square image by the Fourier slice theorem: the image's spectrum on
// radial lines through the non-equispaced transform (NonEquispacedFft.h), then a
// one-dimensional inverse FFT of each line, under a triangular frequency window, gives the
// projection for that direction.
//
// Image f: NN x NN values, row-major. Sampling: T directions x S radial samples, node
// j = t S + s with its two coordinates x[2j] (paired with the image's rows) and x[2j + 1]
// (its columns) in the unit torus, and a weight w[j] (grid weights use the normaliser
// W = T ((S/2)^2 + 0.25)). Output Rf: T x S values, row t the projection for direction t;
// sample s lies s - S/2 pixels from the image's centre (NN/2, NN/2) along the direction
// (cos theta, sin theta) in (row, column) terms. S must be even.
#include "measure/correlation/FftwTypes.h"

namespace vastrelMath {

// Fills nodes, weights, radius (in samples) and angle (degrees) outputs of T x S nodes.
using TRadonGridFunction = int (*)(int T, double thetaMin, double thetaMax, int S, double* x,
                                   double* w, double* radius, double* angle);

// Directions evenly from thetaMin to thetaMax (degrees), step (thetaMax - thetaMin)/(T - 1),
// or 1 when the two are equal (a single direction is thetaMin); sample s at radius s - S/2
// (the integer frequencies the lines are built from), weight |radius|/W or 0.25/W at 0.
// Radius and angle outputs may be null. Returns 0.
int polar_grid_mod2(int T, double thetaMin, double thetaMax, int S, double* x, double* w,
                    double* radius, double* angle);
// Directions pi t / T, t from -T/2 to T/2 - 1, radii r/S, r from -S/2 to S/2 - 1, weight
// |r|/W or 0.25/W at r = 0. Returns 0.
int polar_grid(int T, int S, double* x, double* w);
// The linogram's two families of slopes, index ranges and weights as polar_grid. Returns 0.
int linogram_grid(int T, int S, double* x, double* w);

// Projections of f on the grid the function gives: 0 on success, 1 when the node or weight
// array cannot be had (Rf untouched). NN < 1, T < 1 or S not even and positive is refused
// with an exception.
int Radon_trafo(TRadonGridFunction grid, int T, double thetaMin, double thetaMax, int S,
                const double* f, int NN, double* Rf, double* radius, double* angle);
// Radon_trafo on polar_grid_mod2.
int RadonTransformation(int NN, int T, double thetaMin, double thetaMax, int S, const double* f,
                        double* Rf, double* radius, double* angle);

// The projections from the spectrum's values at the T x S nodes of a grid whose sample s
// lies at radius s - S/2 (the last step of Radon_trafo); nothing for odd S.
void RadonProjectionsFromSlices(const fftw_complex* slices, int T, int S, double* Rf);

}  // namespace vastrelMath
