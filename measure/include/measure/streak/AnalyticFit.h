#pragma once
// The analytic streak model - a uniform segment of length L at an angle, blurred by a round
// Gaussian, with a centre and a total flux A - built as its spectrum and brought to the
// pixel grid by a backward FFT: fitted to a streak super-object for its length, angle and
// sigma, rendered at given pixels, or cut out as a super-object of its own. The grid is
// the super-object's pixel box; angles are degrees.
#include <vector>

#include "measure/correlation/FftwTypes.h"
#include "measure/correlation/SuperObject.h"

// What the analytic fit returns.
struct TResultCCSFA {
    double L = 0;
    double Angle = 0;
    double Sigma = 0;
    bool operator==(const TResultCCSFA&) const = default;
};

// The residual callback's data: the pixels it is compared with, borrowed buffers of
// width x height and the plans for that grid.
struct TdataCCSFA {
    std::vector<pixel> Pixels;
    fftw_complex* Spectrum = nullptr;
    fftw_complex* Image = nullptr;
    int Width = 0;
    int Height = 0;
    fftw_plan Forward = nullptr;
    fftw_plan Backward = nullptr;
};

namespace vastrelMath {

// Length, angle and sigma of the segment model fitted to the super-object's pixels, the
// length between half and all of the start, the angle within 2 degrees and the sigma
// within half and twice its start. A super-object without pixels, or a grid the FFT plans
// cannot be made for, gives the start values back.
TResultCCSFA calculationCenterFittingAnalitic(const TParamNumericallyModel& model,
                                              const double& angle, const double& length,
                                              const double& sigma);
// [Xc, Yc, 0.7 length, angle, sigma, sum of the pixel values].
std::vector<double> make_init_params_CCSFA(const TParamNumericallyModel& model, const double& angle,
                                           const double& length, const double& sigma);
// lower [x0 - dx, y0 - dy, L/0.7 lengthLow, angle - da, sigma sigmaLow, A ampLow], upper
// likewise with the high factors; s is the start vector.
void make_init_boundary_CCSFA(const std::vector<double>& s, double ampLow, double ampHigh, int dx,
                              int dy, double da, double sigmaLow, double sigmaHigh,
                              double lengthLow, double lengthHigh, std::vector<double>& lower,
                              std::vector<double>& upper);
TdataCCSFA setDataCCSFA(const TParamNumericallyModel& model, fftw_complex* spectrum,
                        fftw_complex* image, int width, int height, fftw_plan forward,
                        fftw_plan backward);

// The model at each given pixel (0 outside the width x height grid), centre (x0, y0).
TParamNumericallyModel caclModelUniformDirect(const std::vector<pixel>& pixels, const double& A,
                                              const double& sigma, const double& x0,
                                              const double& y0, const double& L,
                                              const double& angle, const int& width,
                                              const int& height, fftw_plan backward);
// The model on a grid padded by round(20 sigma) on each side, cut to the cells above
// fraction x its peak and shifted so the smallest x and y are 0; empty when the plans
// cannot be made.
TParamNumericallyModel caclAnaliticModelUniformDirect(const double& A, const double& sigma,
                                                      const double& L, const double& angle,
                                                      const int& width, const int& height,
                                                      double fraction);

}  // namespace vastrelMath
