#pragma once
// Normalised cross-correlation of a template (a super-object: pixels and centre) with a
// frame: for every frame pixel, how well the template centred on it fits (the Pearson
// coefficient of the template with the frame under it), by FFT.
//
// R x C frame, W x H template box. The padded forms work as on a grid of
// (R + H - 1) x (C + W - 1) holding the frame padded by Q = trunc((H - 1) / 2) rows and
// P = trunc((W - 1) / 2) columns of the pad value on every side (the spare row and column an
// even template leaves take the pad value too); output (r, c) is the template centred on
// frame pixel (r, c). Cells whose local variance is not positive get 0. Where the transform
// plans cannot be made the routines return an all-zero result (and zero outputs).
#include "measure/correlation/FftwTypes.h"
#include "measure/correlation/SuperObject.h"
#include "vastrel/core/Matrix2D.h"

// ---- Spectra (grids of R rows x C columns; the template's centre moved to the origin) ----

// Zero-mean form, chosen by a template that is not const: conj(FFT(template - its mean)).
// The template is not changed. `backward` is not used.
void calcConjSpektrSupObj(TParamNumericallyModel& superObject, int C, int R,
                          const fftw_plan& forward, const fftw_plan& backward,
                          fftw_complex* output);
// Plain form: conj(FFT(template)).
void calcConjSpektrSupObj(const TParamNumericallyModel& superObject, int C, int R,
                          const fftw_plan& forward, const fftw_plan& backward,
                          fftw_complex* output);
// conj(FFT(template)) without mean subtraction, conj(FFT(mask, 1/N on each pixel)) and the
// mean of the values. `backward` is not used.
void calcConjSpektrSupObjAndMask(const TParamNumericallyModel& superObject, int C, int R,
                                 const fftw_plan& forward, const fftw_plan& backward,
                                 fftw_complex* superObjectSpectrum, fftw_complex* maskSpectrum,
                                 double& mean);
// FFT of the frame padded for a W x H template, on a grid of gridRows x gridCols (cells past
// the padded frame hold the pad value).
void pCalcSpektrumImage(const Matrix2D<double>& frame, int W, int H, int gridRows, int gridCols,
                        const fftw_plan& forward, fftw_complex* output, double pad);
// output = (re^2, 0) over m n cells.
void calcPow2Image(const fftw_complex* input, int m, int n, fftw_complex* output);
// output (rows x cols) = (value^2, 0) of the frame's cells, zero elsewhere.
void calcPow2Image(const Matrix2D<double>& frame, int cols, int rows, fftw_complex* output);
// Copy of the frame (same identifier) with every value squared.
Matrix2D<double> calcPow2Image(const Matrix2D<double>& frame);
// R x C matrix: real part of backward(a b) / (R C). `forward` is not used.
Matrix2D<double> xcorr2(const fftw_complex* a, const fftw_complex* b, const fftw_plan& forward,
                        const fftw_plan& backward, int C, int R);

// ---- Sizes and local statistics ----

// first = c + a - 1, second = d + b - 1.
void caclOutSize(const int& a, const int& b, const int& c, const int& d, int& first,
                 int& second);
// Running sums down each column (dimension 1) or along each row (2); zeros otherwise.
Matrix2D<double> cumsum(const Matrix2D<double>& frame, int dimension);
// Axis 1: (R - m - 1) x C of frame(r + m, c) - frame(r, c); axis 2: R x (C - n - 1) of
// frame(r, c + n) - frame(r, c); otherwise (or when nothing is left) 0 x 0.
Matrix2D<double> diff_elements_axis_array(const Matrix2D<double>& frame, int m, int n, int axis);
// (R + m - 1) x (C + n - 1): element (r, c) sums rows r - m + 1 .. r and columns
// c - n + 1 .. c, cells outside the frame counting as the pad value.
Matrix2D<double> local_sum(const Matrix2D<double>& frame, int m, int n, double pad);
// sqrt(squares - sums^2 / (m n)) and valid 1 where that is positive, else 0 and 0; valid
// has a flag per cell of the sums.
Matrix2D<double> diff_local_sums(const Matrix2D<double>& squares, const Matrix2D<double>& sums,
                                 int m, int n, bool* valid);
// Mean of the template's values (NaN without pixels).
double calc_mean_T(const TParamNumericallyModel& superObject);
// sqrt(sum (value - mean)^2) (0 without pixels).
double calc_denom_T(const TParamNumericallyModel& superObject);
// Copy of the correlation (same identifier) minus sums x the template's mean.
Matrix2D<double> calc_numerator(const Matrix2D<double>& correlation, const Matrix2D<double>& sums,
                                const TParamNumericallyModel& superObject);

// ---- Correlations (results R x C) ----
// spectrumRms: root mean square of the real parts of the template's spectrum on the padded
// grid; spectrumDC: its zero-frequency term (the sum of the values it was made from).

// Circular: on a grid of the frame's own size.
Matrix2D<double> normxcorr2(const Matrix2D<double>& frame, const TParamNumericallyModel& superObject);
// raw receives the correlation with the zero-mean template; inverseDeviation = 1 / the
// population deviation of the template's values.
Matrix2D<double> corr2(const Matrix2D<double>& frame, const TParamNumericallyModel& superObject,
                       Matrix2D<double>& raw, double pad, double& spectrumRms, double& spectrumDC,
                       double& inverseDeviation);
// The correlation with the zero-mean template. `unused` is not written.
Matrix2D<double> correlation2(const Matrix2D<double>& frame,
                              const TParamNumericallyModel& superObject, double pad,
                              double& spectrumRms, double& spectrumDC, double& unused);
// From local sums of the padded frame; numerator, denominator and raw (the correlation with
// the template as it is) are R x C (resized when they are not).
Matrix2D<double> normxcorr2fast(const Matrix2D<double>& frame,
                                const TParamNumericallyModel& superObject,
                                Matrix2D<double>& numerator, Matrix2D<double>& denominator,
                                Matrix2D<double>& raw, double pad, double& spectrumRms,
                                double& spectrumDC);
// corr2 part by part (fragmentsDown x fragmentsAcross), each part read with a border of 2H
// rows and 2W columns (none for a single part); the double outputs are the last part's.
Matrix2D<double> corr2big(const Matrix2D<double>& frame, const TParamNumericallyModel& superObject,
                          Matrix2D<double>& raw, double pad, int fragmentsDown,
                          int fragmentsAcross, double& spectrumRms, double& spectrumDC,
                          double& inverseDeviation);
Matrix2D<double> correlation2big(const Matrix2D<double>& frame,
                                 const TParamNumericallyModel& superObject, double pad,
                                 int fragmentsDown, int fragmentsAcross, double& spectrumRms,
                                 double& spectrumDC, double& unused);
