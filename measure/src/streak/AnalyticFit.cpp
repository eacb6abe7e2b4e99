/*
 * Fits a trail model with six parameters to the pixels of an object by least squares, and also
 * renders that model directly without a fit. Each model image is built as a spectrum and turned
 * into pixels by a backward FFT, a step shared by the fit and both direct renderers. During a fit
 * ALGLIB calls the residual function repeatedly, and every call overwrites the same two buffers,
 * which must therefore outlive the optimiser. The order centre x, centre y, length, angle, sigma,
 * amplitude has to match in the start values, the bounds and the residuals.
 */
#include "measure/streak/AnalyticFit.h"

#include <cmath>
#include <new>

#include "../correlation/FftwBuffers.h"
#include "measure/correlation/ComplexArray.h"
#include "measure/correlation/FourierHelpers.h"
#include "measure/streak/AnalyticFitFits.h"
#include "optimization.h"
#include "vastrel/numerics/AlglibAdapter.h"

namespace vastrelMath {

namespace {

// The optimiser gets no derivatives and estimates them by shifting parameters by this step, so one
// iteration renders the model several times.
constexpr double kDiffStep = 1e-6;

// Real part of the grid at a pixel; 0 off the grid.
double At(const fftw_complex* image, int width, int height, int x, int y) {
    // A pixel outside the grid counts as model value 0, so its residual is its full measured
    // value.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    // Rows lie one after another: with width 10, pixel (3, 2) is element 23. The 64-bit product
    // avoids overflow on large grids.
    return image[int64_t(width) * y + x][0];
}

// The model image of the parameters in image, through the spectrum buffer.
void Render(double x0, double y0, double L, double angle, double sigma, double A, int width,
            int height, fftw_plan backward, fftw_complex* spectrum, fftw_complex* image) {
    // The order is fixed, as each step works on the result of the one before. The plan must have
    // been made for this width and height, because fftw_execute_dft takes the size from the plan
    // and not from the arrays. FFTW leaves the backward transform unscaled, hence normBDFT before
    // values are read.
    calcSpectrModelFitting(x0, y0, L, angle, sigma, A, width, height, spectrum);
    fftw_execute_dft(backward, spectrum, image);
    normBDFT(image, height, width);
}

}  // namespace

// ALGLIB passes data through untouched, so it must point to a TdataCCSFA. The model is rendered
// once per call and then read at each pixel; residual i is measured minus model for pixel i.
void function_CCSFA(const alglib::real_1d_array& p, alglib::real_1d_array& residuals, void* data) {
    const auto* d = static_cast<const TdataCCSFA*>(data);
    Render(p[0], p[1], p[2], p[3], p[4], p[5], d->Width, d->Height, d->Backward, d->Spectrum, d->Image);
    for (size_t i = 0; i < d->Pixels.size(); ++i) {
        const pixel& px = d->Pixels[i];
        residuals[alglib::ae_int_t(i)] = px.A - At(d->Image, d->Width, d->Height, px.x, px.y);
    }
}

std::vector<double> make_init_params_CCSFA(const TParamNumericallyModel& model, const double& angle,
                                           const double& length, const double& sigma) {
    // The model's amplitude is its total (the spectrum's zero frequency), so it starts at the
    // pixels' sum; from their mean, N times too low, a long trail's fit ends its 100 steps
    // far from the answer.
    const double total = model.Pixels.empty() ? 0 : calculateBrObj(model) * double(model.Pixels.size());
    // The length starts at 0.7 of the given one, inside the range that the bounds later allow: 20
    // starts at 14.
    return {model.Xc, model.Yc, 0.7 * length, angle, sigma, total};
}

void make_init_boundary_CCSFA(const std::vector<double>& s, double ampLow, double ampHigh, int dx,
                              int dy, double da, double sigmaLow, double sigmaHigh,
                              double lengthLow, double lengthHigh, std::vector<double>& lower,
                              std::vector<double>& upper) {
    lower = {s[0] - dx, s[1] - dy, s[2] / 0.7 * lengthLow, s[3] - da, s[4] * sigmaLow, s[5] * ampLow};
    upper = {s[0] + dx, s[1] + dy, s[2] / 0.7 * lengthHigh, s[3] + da, s[4] * sigmaHigh, s[5] * ampHigh};
}

TdataCCSFA setDataCCSFA(const TParamNumericallyModel& model, fftw_complex* spectrum,
                        fftw_complex* image, int width, int height, fftw_plan forward,
                        fftw_plan backward) {
    return TdataCCSFA{model.Pixels, spectrum, image, width, height, forward, backward};
}

// Returns the fitted length, angle and sigma only; centre and amplitude are free during the fit
// but are not passed back.
TResultCCSFA calculationCenterFittingAnalitic(const TParamNumericallyModel& model,
                                              const double& angle, const double& length,
                                              const double& sigma) {
    const TResultCCSFA unchanged{length, angle, sigma};
    if (model.Pixels.empty()) return unchanged;
    // The pixels index the grid of their box, so a model not already at 0 is moved there.
    TParamNumericallyModel m = model;
    // Done on the copy, and before the size and the start values are taken, so that grid, pixels
    // and start centre share one origin.
    shiftSuperObjToZero(m);
    int32_t width = 0, height = 0;
    calcSizeSuperObj(m, width, height);
    try {
        fftwbuf::Plans plans(width, height);
        const size_t cells = fftwbuf::Cells(height, width);
        fftwbuf::Complex spectrum(cells), image(cells);
        std::vector<double> s = make_init_params_CCSFA(m, angle, length, sigma);
        std::vector<double> lo, hi;
        // The centre may move 5 pixels and the angle 2.0 either way, sigma may halve or double,
        // and the length stays between half the given value and the value itself.
        make_init_boundary_CCSFA(s, 0.001, 100000, 5, 5, 2.0, 0.5, 2.0, 0.5, 1.0, lo, hi);
        TdataCCSFA data = setDataCCSFA(m, spectrum.p, image.p, width, height, plans.forward, plans.backward);
        alglib::real_1d_array p, lower, upper;
        p.setlength(6);
        lower.setlength(6);
        upper.setlength(6);
        for (int i = 0; i < 6; ++i) {
            p[i] = s[size_t(i)];
            lower[i] = lo[size_t(i)];
            upper[i] = hi[size_t(i)];
        }
        alglib::minlmstate state;
        alglib::minlmreport report;
        alglib::minlmcreatev(alglib::ae_int_t(m.Pixels.size()), p, kDiffStep, state);
        // With the other limits at zero, the 100 steps are what bounds the running time.
        alglibAdapter::minlmsetcond(state, 0, 0, 0, 100);
        alglib::minlmsetbc(state, lower, upper);
        alglib::minlmoptimize(state, function_CCSFA, nullptr, &data);
        alglib::minlmresults(state, p, report);
        return TResultCCSFA{p[2], p[3], p[4]};
    } catch (const std::bad_alloc&) {
        // Only a failed allocation falls back to the input values; other exceptions go on to the
        // caller.
        return unchanged;
    }
}

TParamNumericallyModel caclModelUniformDirect(const std::vector<pixel>& pixels, const double& A,
                                              const double& sigma, const double& x0,
                                              const double& y0, const double& L,
                                              const double& angle, const int& width,
                                              const int& height, fftw_plan backward) {
    TParamNumericallyModel out;
    // Without a plan or a real grid the result is an empty model. A given plan must fit this width
    // and height.
    if (!backward || width <= 0 || height <= 0) return out;
    const size_t cells = fftwbuf::Cells(height, width);
    fftwbuf::Complex spectrum(cells), image(cells);
    Render(x0, y0, L, angle, sigma, A, width, height, backward, spectrum.p, image.p);
    out.Pixels = pixels;
    // Positions and order of the given pixels are kept and only A is replaced; pixels off the grid
    // get 0.
    for (pixel& p : out.Pixels) p.A = At(image.p, width, height, p.x, p.y);
    out.Xc = x0;
    out.Yc = y0;
    return out;
}

TParamNumericallyModel caclAnaliticModelUniformDirect(const double& A, const double& sigma,
                                                      const double& L, const double& angle,
                                                      const int& width, const int& height,
                                                      double fraction) {
    TParamNumericallyModel out;
    // A margin of 20 sigma on each side leaves room for the blurred edges, since an FFT image
    // wraps round at its borders. Sigma 1.5 gives 30, so a width of 40 becomes 100.
    const int b = int(std::lround(sigma * 20));
    const int W = width + 2 * b, H = height + 2 * b;
    if (W <= 0 || H <= 0) return out;
    try {
        fftwbuf::Plans plans(W, H);
        const size_t cells = fftwbuf::Cells(H, W);
        fftwbuf::Complex spectrum(cells), image(cells);
        // Integer halving puts the centre on a whole pixel, 50 for a width of 101, and Xc and Yc
        // below use the same value.
        Render(W / 2, H / 2, L, angle, sigma, A, W, H, plans.backward, spectrum.p, image.p);
        const double peak = searchMaxVal(image.p, H, W);
        // The cut is relative to the brightest pixel: a peak of 200 and a fraction of 0.1 pass 20
        // to eject.
        out.Pixels = eject(image.p, H, W, peak * fraction);
        out.Xc = W / 2;
        out.Yc = H / 2;
        shiftSuperObjToZero(out);
        return out;
    } catch (const std::bad_alloc&) {
        return TParamNumericallyModel{};
    }
}

}  // namespace vastrelMath
