#pragma once
// One-dimensional profiles of a streak rotated into its own frame (X along, Y across):
// binned mean brightness, a Gaussian fitted across for the centre and sigma, and a
// blurred uniform segment fitted along (in the Fourier domain, as the 2-D analytic model)
// for the start, centre and end on the axis. The drivers write small diagnostic files
// into the settings' debug folder, named after the result file.
#include <vector>

#include "measure/correlation/FftwTypes.h"
#include "vastrel/core/Matrix2D.h"
#include "measure/correlation/RunFiles.h"

// Data of the segment fits along a profile.
struct TdataCCSFA1D {
    std::vector<pixelD> profile;  // values fitted in order
    fftw_complex* spectrum = nullptr;
    fftw_complex* model = nullptr;
    int n = 0;
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;
    double sigma = 0;  // samples; read by the fixed-sigma fit only
};

// Data of the joint fit of one profile along and one across.
struct TdataProjection {
    std::vector<double> along;
    std::vector<double> across;
    fftw_complex* spectrumAlong = nullptr;
    fftw_complex* spectrumAcross = nullptr;
    fftw_complex* modelAlong = nullptr;
    fftw_complex* modelAcross = nullptr;
    int nAlong = 0;
    int nAcross = 0;
    fftw_plan forwardAlong = nullptr;
    fftw_plan backwardAlong = nullptr;
    fftw_plan forwardAcross = nullptr;
    fftw_plan backwardAcross = nullptr;
};

namespace vastrelMath {

// Profile across in bins of span/count (count = trunc(span)/bin), each the mean of the
// points strictly inside it; y0 and sigma of its Gaussian fit. Fewer than two bins, or a
// profile without a positive sum and peak, fit nothing and leave y0, sigma and the files.
void calcParamProjection_Y(const std::vector<pixelD>& rotated, const double& yMin,
                           const double& yMax, double sigma0, int bin, double& y0, double& sigma,
                           const vastrelMath::TRunFiles& files);
// Profile along, fitted with a segment blurred by the given frame sigma: start, centre, end
// and length on the axis. Same conditions as above for fitting nothing.
void calcStartCentrEndCoord_X_WithConstSigma(const std::vector<pixelD>& rotated,
                                             const double& xMin, const double& xMax,
                                             double number, double sigma, int bin,
                                             double& start, double& centre, double& end,
                                             double& length, const vastrelMath::TRunFiles& files);

// Bins lower + width/2 + n width; a bin holds the positions within width/2 of its centre,
// ends included. The first empty bin stops the filling; later entries keep their values.
void calcProjection(const std::vector<double>& positions, const double& lower,
                    const double& upper, const double& width, const std::vector<double>& values,
                    std::vector<double>* centres, std::vector<double>* means);
// The points with a < y < b, in order.
std::vector<pixelD> getPartPixelsY(std::vector<pixelD> points, double a, double b);
// The values whose position lies in [lower, upper], appended in order to a cleared list.
void getPartPixels(const std::vector<double>& positions, const std::vector<double>& values,
                   const double& lower, const double& upper, std::vector<double>* out);

// Element i: A sinc(f L / n) exp(-(2 pi sigma f / n)^2 / 2) exp(-2 pi i f x0 / n), f the
// signed frequency of i. Its backward transform over n is the segment profile.
void calcSpectrModelFitting1D(const double& x0, const double& L, const double& sigma,
                              const double& A, const int& n, fftw_complex* output);

// Start values and bounds; profile positions are the samples' y (across) or x (along).
std::vector<double> make_init_params_projectionY(const std::vector<pixelD>& profile, double sigma0);
void make_init_boundary_projectionY(const std::vector<double>& s, double ampLow, double ampHigh,
                                    int d, double sigmaLow, double sigmaHigh,
                                    std::vector<double>& lower, std::vector<double>& upper);
std::vector<double> make_init_params_CCSFA_1D(const std::vector<pixelD>& profile, double sigma);
void make_init_boundary_CCSFA_1D(const std::vector<double>& s, double ampLow, double ampHigh,
                                 int d, double sigmaLow, double sigmaHigh, double lengthLow,
                                 double lengthHigh, std::vector<double>& lower,
                                 std::vector<double>& upper);
std::vector<double> make_init_params_CCSFA_1D_WithConstSigma(const std::vector<pixelD>& profile);
void make_init_boundary_CCSFA_1D_WithConstSigma(const std::vector<double>& s, double ampLow,
                                                double ampHigh, int d, double lengthLow,
                                                double lengthHigh, std::vector<double>& lower,
                                                std::vector<double>& upper);
std::vector<double> make_init_params_projection(const std::vector<double>& along,
                                                const std::vector<double>& across,
                                                const std::vector<double>& values, double sigma0);
void make_init_boundary_projection(const std::vector<double>& s, double dx, double dy, double hx,
                                   int hy, double hA, double hs, std::vector<double>& lower,
                                   std::vector<double>& upper);

}  // namespace vastrelMath
