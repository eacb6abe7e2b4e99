#pragma once
// Analytic spectra shared by the fits: sampled Gaussian PSF, sinc, the Fourier model of a
// blurred streak with its derivative spectra, phase ramps and shifts through the spectrum.
//
// Grids are R rows x C columns, row-major (see ComplexArray.h). Along an axis of N samples
// with half index h, index k is the frequency k when k <= h and k - N otherwise. A phase
// ramp for (dx, dy) multiplies element (kr, kc) by exp(i phi),
// phi = -2 pi (fc dx / C + fr dy / R), which moves the image by dx columns and dy rows.
#include "measure/correlation/FftwTypes.h"

// exp(-((x - x0)^2 + (y - y0)^2) / (2 sigma^2)) / (2 pi sigma^2)
double calc2DGaus(int x, int y, double sigma, int x0, int y0);
// The same with the variance v given instead of sigma.
double calc2DGausSQRsigma(int x, int y, double v, int x0, int y0);
// Gaussian centred on element (R/2, C/2) (integer halves), continuous normalisation;
// imaginary parts 0.
void calcPSF(const double& sigma, int C, int R, fftw_complex* output);
void calcPSFSQRsigma(const double& v, int C, int R, fftw_complex* output);

// sin(pi x) / (pi x), 1 at 0.
double sinc(double x);

// output = input * exp(i phi) with the halves C/2 and R/2.
void addingPhaseToImageSpectrum(const fftw_complex* spectrum, double dx, double dy, int R, int C,
                                fftw_complex* output);
// The same with given halves (rows before columns).
void addingPhaseToImageSpectrum(const fftw_complex* spectrum, const double& dx, const double& dy,
                                const int& halfC, const int& halfR, const int& R, const int& C,
                                fftw_complex* output);
// output = input * scale * exp(i phi); note the columns come before the rows here.
void shiftImageFractionalPixel(const fftw_complex* spectrum, const double& scale, const double& dx,
                               const double& dy, const int& halfC, const int& halfR, const int& C,
                               const int& R, fftw_complex* output);

// Moves the image by (dx, dy) circularly through its spectrum; the output is real
// (imaginary parts 0) and may be the image itself. Makes and destroys its own plans.
void shifftImage(const fftw_complex* image, double dx, double dy, int R, int C,
                 fftw_complex* output);
// The same on plans the caller hands over: both are destroyed here and set to null.
void shifftImage(const fftw_complex* image, double dx, double dy, int R, int C,
                 fftw_plan& forward, fftw_plan& backward, fftw_complex* output);

// Transfer function of a PSF: the PSF's centre (C/2, R/2), or the given one, is moved to
// element (0, 0) and the result transformed with the caller's forward plan (kept alive).
void psf2otf(const fftw_complex* psf, int C, int R, const fftw_plan& forward,
             fftw_complex* output);
void psf2otf(const fftw_complex* psf, int cx, int cy, int C, int R, const fftw_plan& forward,
             fftw_complex* output);

// Spectrum of a segment of length L at angle theta (degrees), blurred by a Gaussian of
// sigma, centred at (x0, y0), of amplitude A: its zero-frequency element is A.
void calcSpectrModelFitting(const double& x0, const double& y0, const double& L,
                            const double& theta, const double& sigma, const double& A,
                            const int& C, const int& R, fftw_complex* output);
// Derivative spectra: mode 0 s * spectrum, mode 1 i (2 pi fc / C) s * spectrum,
// mode 2 i (2 pi fr / R) s * spectrum; any other mode gives zeros.
void calcSpectrForJac_AXY(const fftw_complex* spectrum, const double& s, const int& halfC,
                          const int& halfR, const int& R, const int& C, const int& mode,
                          fftw_complex* output);
