#pragma once
// Moving frames by fractions of a pixel and adding them into an accumulator: the exact
// circular shift through the spectrum, bilinear interpolation and the spreading of every
// pixel with a 3 x 3 square kernel; and the negative of a frame.
//
// Frames are real arrays of R rows and C columns, element (row y, column x) at y*C + x
// (see ComplexArray.h); accumulators are of the same size, owned and initialised by the
// caller. Offsets are in pixels, dx along columns and dy along rows.
#include "measure/correlation/FftwTypes.h"
#include "vastrel/core/Matrix2D.h"

namespace vastrelMath {

// m = the larger of 0 and the largest value; every value v becomes m - v. Returns m
// (0 for an empty frame, which stays as it is).
double InvertImage(Matrix2D<double>& frame);

// output = input moved by (+dx, +dy) circularly through its spectrum (half indices C/2 and
// R/2). Makes and destroys its own plans.
void ShiftFourierFrac(const double* input, int C, int R, double dx, double dy, double* output);
// The same on the caller's plan pair (for C columns and R rows) and two complex work arrays
// of R*C elements, all kept by the caller: output = scale x the unnormalised moved input,
// so halves C/2, R/2 and scale 1/(R*C) give the form above.
void ShiftFourierFrac(const double* input, int C, int R, double dx, double dy, int halfC,
                      int halfR, double scale, double* output, const fftw_plan& forward,
                      const fftw_plan& backward, fftw_complex* work1, fftw_complex* work2);

// accumulator += ShiftFourierFrac(input) (own plans).
void StackFourierFrac(const double* input, int C, int R, double dx, double dy,
                      double* accumulator);
// shifted = ShiftFourierFrac(input) with the given plans; accumulator += shifted.
void StackFourierFrac(const double* input, double* shifted, int C, int R, double dx, double dy,
                      int halfC, int halfR, double scale, const fftw_plan& forward,
                      const fftw_plan& backward, fftw_complex* work1, fftw_complex* work2,
                      double* accumulator);

// output(y, x) = the input interpolated bilinearly at (x + fx, y + fy), a neighbour beyond
// the last column or row counting as 0: the content moves by (-fx, -fy). The fractions are
// not clamped; 0 <= fx, fy <= 1 keeps the result an interpolation.
void BiLiShFracArray(const double* input, const int& C, const int& R, const double& fx,
                     const double& fy, double* output);
// accumulator += BiLiShFracArray(input).
void StackBiLiFrac(const double* input, const int& C, const int& R, const double& fx,
                   const double& fy, double* accumulator);

// Spreads every input pixel with the kernel 0.25 0.5 0.25 / 0.5 1 0.5 / 0.25 0.5 0.25 onto
// the four cells around its new place (x - dx, y - dy), for offsets of either sign: the
// whole part is truncated toward zero and the fraction |d - trunc(d)| goes to the side the
// offset points away from. A kernel cell landing on column X0 and row Y0, with its second
// column X1 = X0 - sign(dx) and row Y1 = Y0 - sign(dy), is spread only when X1 >= 1,
// X0 <= C - 2, Y1 >= 1 and Y0 <= R - 2; others are dropped. This call's contribution is
// divided by 9 and added; what the accumulator held before is kept.
void StackSquareFrac(const double* input, int C, int R, double dx, double dy,
                     double* accumulator);

}  // namespace vastrelMath
