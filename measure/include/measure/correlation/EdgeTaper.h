#pragma once
// Edge tapering before circular FFT filtering: each pixel is blended between its own value
// and the frame blurred by the point-spread function (PSF), pixels near the edges taking
// mostly the blurred value. The blend weight comes from the autocorrelation of the PSF's
// projections on the two axes. The steps are available one by one.
//
// Frames are complex arrays of R rows and C columns (see ComplexArray.h) whose real parts
// carry the image; only the real parts of an output frame J are written. PSFs are smaller
// than the frame (Cp < C, Rp < R). The text argument of the edgetaper forms is not read.
#include <string>

#include "measure/correlation/FftwTypes.h"
#include "measure/correlation/SuperObject.h"

namespace vastrelMath {

// J = tapered I; the transfer function (R x C, the PSF's centre at element (0, 0)) comes
// from the caller, the weights from the super-object's pixels in a Cp x Rp grid. J stays
// within the range of I's real parts. A PSF whose projections are zero throughout gives I
// back.
void edgetaper(const TParamNumericallyModel& psf, const fftw_complex* I, const fftw_complex* otf,
               int C, int R, int Cp, int Rp, const std::string& text, fftw_complex* J);
// As above with the PSF cleaned (editSuperObj) and the weights confined to a central zone of
// C - k*Cp columns and R - k*Rp rows starting at column floor(Cp*k/2), row floor(k/2*Rp);
// outside the zone J is the blurred frame.
void edgetaper(const TParamNumericallyModel& psf, const fftw_complex* I, const fftw_complex* otf,
               int C, int R, int Cp, int Rp, int k, const std::string& text, fftw_complex* J);
// As the first form, the transfer function made from the Rp x Cp PSF array with the PSF's
// own centre (column Cp/2, row Rp/2) moved to element (0, 0).
void edgetaper(const fftw_complex* psf, const fftw_complex* I, int Cp, int Rp, int C, int R,
               const std::string& text, fftw_complex* J);

// columnSums(c) = sum over rows of PSF(r, c), rowSums(r) = sum over columns; the real parts of
// the PSF are summed, the imaginary parts of the sums are 0.
void calculatePSFProjection(const fftw_complex* psf, int Cp, int Rp, fftw_complex* columnSums,
                            fftw_complex* rowSums);
// weight(k) = z(k)^2 / max(z)^2 for k < N - 1 and weight(N - 1) = weight(0), z being the
// inverse transform of the magnitude spectrum of the projection's first N - 1 elements. The
// projection is overwritten. A projection that is zero throughout gives zero weights.
void calculateWeightFactorAutocorrelationProjection(fftw_complex* projection, int N,
                                                    double* weight);
// alpha(r, c) = (1 - betaY(r)) (1 - betaX(c)), r < R, c < C.
void calculateMaskaEdge(const double* betaX, const double* betaY, int C, int R, double* alpha);
// alpha (R x C) zeroed, then the zone of the form above for Cz columns and Rz rows written at
// (rowOffset + r, columnOffset + c); cells beyond R x C are left out.
void calculateMaskaEdge(const double* betaX, const double* betaY, int Cz, int Rz, int C, int R,
                        int columnOffset, int rowOffset, double* alpha);
// output = real part of backward(FFT(I) * otf) / (m n), imaginary parts 0; the plans (for the
// m x n grid) stay the caller's.
void blurImage(const fftw_complex* I, const fftw_complex* otf, int m, int n, fftw_plan& forward,
               fftw_plan& backward, fftw_complex* output);
// J = alpha I + (1 - alpha) blurred, real parts.
void applyMaskaEdge(const fftw_complex* I, const fftw_complex* blurred, const double* alpha,
                    int m, int n, fftw_complex* J);

}  // namespace vastrelMath
