#pragma once
// Two-dimensional non-equispaced forward Fourier transform: the trigonometric polynomial of
// N0 x N1 coefficients evaluated at M arbitrary nodes,
//   f(j) = sum over k0, k1 of fhat(k0, k1) exp(-2 pi i (k0 x(j, 0) + k1 x(j, 1))),
// with k0 from -N0/2 to N0 - N0/2 - 1 (N0/2 in integer division; k1 likewise). The
// coefficients are row-major, fhat(k0, k1) at (k0 + N0/2) N1 + (k1 + N1/2); node j is
// x[2j], x[2j + 1], in the unit torus (any real value, taken modulo 1).
//
// The fast form grids the coefficients on an oversampled FFT grid, deconvolved by the
// Fourier transform of a Kaiser-Bessel window, and sums each node's window neighbourhood
// of the transformed grid; its error is bounded relative to the sum of |fhat|.
#include <cstddef>
#include <string>

#include "measure/correlation/FftwTypes.h"

namespace vastrelMath {

struct TNfftOptions {
    // Oversampled grid of oversampling x N cells per axis.
    int oversampling = 2;
    // Half-width of the window in cells of the oversampled grid: every node sums
    // (2 cutoff + 1)^2 cells at most. With oversampling 2 the error relative to the sum of
    // |fhat| is about 1e-8 at 4, 1e-9 at 5 and 1e-11 at 6.
    int cutoff = 6;

    bool IsValid(std::string* why) const;
};

struct TNfftSummary {
    enum class State { NotRun, Done, BadInput };
    State state = State::NotRun;
    std::string message = "not run";

    bool Done() const { return state == State::Done; }
};

// f (M values) from fhat (N0 x N1) at the M nodes x (2M values), by gridding over FFTW.
// Sizes below 1 or options that are not valid leave f alone and say so in the summary.
void NfftTrafo(const fftw_complex* fhat, int N0, int N1, const double* x, std::size_t M,
               const TNfftOptions& options, fftw_complex* f, TNfftSummary& summary);

// The same sums taken directly, N0 N1 terms per node: the reference of the fast form.
void NfftTrafoDirect(const fftw_complex* fhat, int N0, int N1, const double* x, std::size_t M,
                     fftw_complex* f);

}  // namespace vastrelMath
