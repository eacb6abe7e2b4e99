/*
 * Fits several copies of one template image to a pixel window, each copy with its own amplitude
 * and fractional shift. The template is kept as a spectrum, so a shift is applied in Fourier space
 * and brought back by an inverse transform. Parameters lie in triples of amplitude, x shift and y
 * shift, an order shared by start values, bounds, scales, residuals and Jacobian. The fit may
 * repeat on pixels chosen from the last residuals, and then turns shifts into positions. The main
 * fit uses the caller's grids as scratch space, so two fits must not share them at the same time.
 */
#include "measure/streak/IrregularNumericalFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "FftwGrid.h"

#include "StreakContours.h"
#include "measure/correlation/AnomalousPixels.h"
#include "measure/correlation/ComplexArray.h"
#include "measure/correlation/FourierHelpers.h"
#include "measure/streak/IrregularNumericalFitFits.h"
#include "optimization.h"
#include "vastrel/numerics/AlglibAdapter.h"
#include "vastrel/numerics/Statistics.h"

namespace vastrelMath {

namespace {

using streakfit::ComplexBuffer;
using streakfit::NewGrid;

// Real image of the template moved by (dx, dy) and scaled by a, through `work` (the
// backward plan is out of place).
void ShiftedTemplate(const fftw_complex* spectrum, double a, double dx, double dy, int32_t halfX,
                     int32_t halfY, int32_t W, int32_t H, fftw_plan backward, fftw_complex* work,
                     fftw_complex* image) {
    // The template spectrum is only read, so the same one serves every object and every iteration;
    // the shifted version goes to work.
    shiftImageFractionalPixel(spectrum, a, dx, dy, halfX, halfY, W, H, work);
    // FFTW transforms are unnormalised: a forward and a backward pass multiply the data by W * H.
    // The scaling must therefore be done once for each return trip.
    normBDFT(work, H, W);
    fftw_execute_dft(backward, work, image);
}

// The model image (sum of the shifted templates) of parameters p into `model`.
template <typename Params>
void ModelImage(const Params& p, int32_t objects, const fftw_complex* spectrum, int32_t halfX,
                int32_t halfY, int32_t W, int32_t H, fftw_plan backward, fftw_complex* work,
                fftw_complex* image, fftw_complex* model) {
    const int64_t n = int64_t(W) * H;
    // The sum below accumulates, so the values of the previous evaluation have to be cleared
    // first.
    initializationComplexArray(model, H, W);
    for (int32_t i = 0; i < objects; ++i) {
        // Object i owns entries 3i to 3i + 2: the third object (i = 2) reads its amplitude from
        // p[6] and its shifts from p[7] and p[8].
        ShiftedTemplate(spectrum, p[3 * i], p[3 * i + 1], p[3 * i + 2], halfX, halfY, W, H,
                        backward, work, image);
        for (int64_t k = 0; k < n; ++k) {
            model[k][0] += image[k][0];
            model[k][1] += image[k][1];
        }
    }
}

void Residuals(const alglib::real_1d_array& x, alglib::real_1d_array& fi, const TDataIFNM& d) {
    ModelImage(x, d.Objects, d.Spectrum, d.HalfX, d.HalfY, d.W, d.H, d.Backward, d.Work,
               d.Image1, d.Model);
    for (size_t k = 0; k < d.Pixels.size(); ++k) {
        const pixel& p = d.Pixels[k];
        // Rows of the grid are W cells long, so pixel coordinates must be grid coordinates, from 0
        // to W - 1 and 0 to H - 1. Nothing here checks this; the caller moves the window into the
        // grid beforehand.
        fi[alglib::ae_int_t(k)] = p.A - d.Model[int64_t(p.y) * d.W + p.x][0];
    }
}

int32_t Whole(double v) { return static_cast<int32_t>(v); }

}  // namespace

void function_IFNM(const alglib::real_1d_array& x, alglib::real_1d_array& fi, void* ptr) {
    Residuals(x, fi, *static_cast<const TDataIFNM*>(ptr));
}

void function_IFNM_jac(const alglib::real_1d_array& x, alglib::real_1d_array& fi,
                       alglib::real_2d_array& jac, void* ptr) {
    const TDataIFNM& d = *static_cast<const TDataIFNM*>(ptr);
    // Has to come first, because it uses the model, work and first image grids that the derivative
    // loop then overwrites.
    Residuals(x, fi, d);
    // The model image is free again once the residuals stand: it holds the derivative
    // spectra on their way back.
    fftw_complex* images[3] = {d.Image1, d.Image2, d.Image3};
    for (int32_t i = 0; i < d.Objects; ++i) {
        // Shifted at amplitude 1.0, since the amplitude enters through the factors below. One
        // shifted spectrum then serves all three derivatives of the object.
        shiftImageFractionalPixel(d.Spectrum, 1.0, x[3 * i + 1], x[3 * i + 2], d.HalfX, d.HalfY,
                                  d.W, d.H, d.Work);
        normBDFT(d.Work, d.H, d.W);
        // The residual is data minus model, so its amplitude derivative is minus the unit
        // template. For a shift, the minus of the residual and the minus from moving the template
        // cancel, which leaves the amplitude itself as the factor.
        const double factors[3] = {-1.0, x[3 * i], x[3 * i]};
        for (int mode = 0; mode < 3; ++mode) {
            calcSpectrForJac_AXY(d.Work, factors[mode], d.HalfX, d.HalfY, d.H, d.W, mode, d.Model);
            fftw_execute_dft(d.Backward, d.Model, images[mode]);
            for (size_t k = 0; k < d.Pixels.size(); ++k) {
                const pixel& p = d.Pixels[k];
                // The columns follow the parameter triples: mode 1 of object 2 fills column 7, its
                // x shift.
                jac[alglib::ae_int_t(k)][3 * i + mode] = images[mode][int64_t(p.y) * d.W + p.x][0];
            }
        }
    }
}

std::vector<double> make_init_params_IFNM(const std::vector<TFittObject>& objects,
                                          const std::vector<pixel>& templatePixels, double cx,
                                          double cy) {
    // At least one triple is kept even without objects, so the vectors built from it are never
    // empty.
    std::vector<double> start(3 * std::max<size_t>(objects.size(), 1), 0.0);
    const double m = searchMaxVal(templatePixels);
    for (size_t i = 0; i < objects.size(); ++i) {
        // The ratio of peaks is the starting amplitude: an object peak of 500 over a template peak
        // of 0.25 gives 2000. A template peak of 0 gives an infinite or NaN start, which the main
        // fit detects before it calls the optimiser.
        start[3 * i] = searchMaxVal(objects[i].Pixels) / m;
        // The template sits at (cx, cy) in its grid, so a shift is the distance from there to the
        // object's centre.
        start[3 * i + 1] = objects[i].Xw - cx;
        start[3 * i + 2] = objects[i].Yw - cy;
    }
    return start;
}

void make_init_boundary_IFNM(const std::vector<double>& start, int32_t objects, double low,
                             double high, int32_t marginX, int32_t marginY,
                             std::vector<double>& lower, std::vector<double>& upper) {
    lower = start;
    upper = start;
    for (int32_t i = 0; i < objects && size_t(3 * i + 2) < start.size(); ++i) {
        // The bounds are multiples of the start, so they are in order only for a positive
        // amplitude. With factors 0.01 and 30, a start of 2000 may move between 20 and 60000; a
        // start of -2 would put the lower bound at -0.02 and the upper at -60.
        lower[3 * i] = low * start[3 * i];
        upper[3 * i] = high * start[3 * i];
        lower[3 * i + 1] = start[3 * i + 1] - marginX;
        upper[3 * i + 1] = start[3 * i + 1] + marginX;
        lower[3 * i + 2] = start[3 * i + 2] - marginY;
        upper[3 * i + 2] = start[3 * i + 2] + marginY;
    }
}

void make_scale_IFNM(const std::vector<double>& start, int32_t objects,
                     std::vector<double>& scales) {
    // The amplitude's own magnitude: the quotient by the x shift is 0 or infinite for
    // many objects, and the optimiser refuses such a scale.
    scales.assign(start.size(), 1.0);
    // Only the amplitudes are rescaled; shifts are in pixels and keep the scale 1.0.
    for (int32_t i = 0; i < objects && size_t(3 * i) < start.size(); ++i) {
        const double a = std::fabs(start[3 * i]);
        scales[3 * i] = (a > 0.0 && std::isfinite(a)) ? a : 1.0;
    }
}

void pCalcSizeArrayNumericallyModel(const std::vector<TFittObject>& objects,
                                    const std::vector<pixel>& templatePixels, int32_t a,
                                    int32_t& W, int32_t& H) {
    std::vector<double> xs, ys;
    int32_t widest = 0, tallest = 0;
    for (const auto& o : objects) {
        // Centres are truncated to whole pixels before the spread is taken; the extra 1 in the
        // size makes up for the lost fraction.
        xs.push_back(double(static_cast<int32_t>(o.Xw)));
        ys.push_back(double(static_cast<int32_t>(o.Yw)));
        int32_t w = 1, h = 1;
        calcSizePixelList(o.Pixels, w, h);
        widest = std::max(widest, w);
        tallest = std::max(tallest, h);
    }
    int32_t tw = 1, th = 1;
    calcSizePixelList(templatePixels, tw, th);
    const int32_t spreadX = xs.empty() ? 0 : int32_t(FindMax(xs) - FindMin(xs));
    const int32_t spreadY = ys.empty() ? 0 : int32_t(FindMax(ys) - FindMin(ys));
    // Room for the spread of the centres, the larger of the widest object and the template, and a
    // margin on both sides. Centres at 10.7 and 25.2, widths 8 and 9 and a margin of 4 give 15 + 1
    // + 9 + 8 = 33.
    W = spreadX + 1 + std::max(widest, tw) + 2 * a;
    H = spreadY + 1 + std::max(tallest, th) + 2 * a;
}

TDataIFNM setDataIrregularFiting(const std::vector<pixel>& pixels, fftw_complex* spectrum,
                                 fftw_complex* model, int32_t objects, int32_t halfX,
                                 int32_t halfY, int32_t W, int32_t H, fftw_plan forward,
                                 fftw_plan backward, fftw_complex* work, fftw_complex* image1,
                                 fftw_complex* image2, fftw_complex* image3) {
    TDataIFNM d;
    d.Pixels = pixels;
    // Grids and plans are stored as bare pointers and stay the caller's; they must outlive the
    // returned object. The pixel list above is copied.
    d.Spectrum = spectrum;
    d.Model = model;
    d.Work = work;
    d.Image1 = image1;
    d.Image2 = image2;
    d.Image3 = image3;
    d.HalfX = halfX;
    d.HalfY = halfY;
    d.W = W;
    d.H = H;
    d.Objects = objects;
    d.Forward = forward;
    d.Backward = backward;
    return d;
}

double calcStandardDeviation(const std::vector<pixel>& window, const fftw_complex* spectrum,
                             int32_t objects, double cx, double cy, int32_t H, int32_t W,
                             fftw_plan backward, const std::vector<double>& parameters,
                             std::vector<pixel>& modelList, std::vector<pixel>& residualList) {
    const int64_t n = int64_t(W) * H;
    // Private grids, so judging a parameter set leaves the caller's scratch buffers alone. FFTW's
    // allocator also gives the alignment needed to run an existing plan on new arrays.
    ComplexBuffer model = NewGrid(n);
    ComplexBuffer work = NewGrid(n);
    ComplexBuffer image = NewGrid(n);
    ModelImage(parameters, objects, spectrum, Whole(cx), Whole(cy), W, H, backward, work.get(),
               image.get(), model.get());
    modelList.resize(window.size());
    residualList.resize(window.size());
    double sum = 0;
    for (size_t k = 0; k < window.size(); ++k) {
        const pixel& p = window[k];
        const double m = model[int64_t(p.y) * W + p.x][0];
        // Both lists keep the order and the bad flags of the window, so entry k refers to the same
        // pixel in all three.
        modelList[k] = pixel{p.x, p.y, m, p.bad, 0};
        residualList[k] = pixel{p.x, p.y, p.A - m, p.bad, 0};
        sum += (p.A - m) * (p.A - m);
    }
    // Divides by the number of pixels, not by the degrees of freedom, and counts pixels marked bad
    // too.
    return window.empty() ? 0.0 : std::sqrt(sum / double(window.size()));
}

std::vector<TOutIFNM> CalcIrregularFittingNumericallyAnomalPixel(
    const std::vector<pixel>& window, double background, const std::vector<TFittObject>& objects,
    const std::vector<pixel>& templatePixels, double x0, double y0, int32_t border,
    TerrAndRep& statistics, int32_t iterationLimit, fftw_plan forward, fftw_plan backward,
    int32_t W, int32_t H, double cx, double cy, fftw_complex* spectrum, fftw_complex* model,
    fftw_complex* work, fftw_complex* image1, fftw_complex* image2, fftw_complex* image3,
    double epsg, double epsf, double epsx, std::vector<pixel>& modelList,
    std::vector<pixel>& residualList, const std::vector<pixel>& /*unusedPixels*/,
    const std::string& /*unusedText*/, int32_t passes, int32_t percent, double k,
    int32_t minimumPoints) {
    statistics = TerrAndRep{};
    std::vector<TOutIFNM> result(objects.size());
    int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    // These limits are kept apart from the copies passed on below, because the final positions
    // need the window's original corner.
    searchMinMaxXY(window, xmin, ymin, xmax, ymax);
    int32_t x1 = xmin, y1 = ymin, x2 = xmax, y2 = ymax;
    // Shifts the window into the grid, leaving the border around it. The model has no background
    // term and 0.0 is passed here, so the window must come with its background already removed.
    std::vector<pixel> working = conversionPixelList(window, 0.0, border, x1, y1, x2, y2);
    const std::vector<TFittObject> moved = conversionObjectList(objects, background, border);
    const auto count = static_cast<int32_t>(objects.size());

    std::vector<double> params = make_init_params_IFNM(moved, templatePixels, cx, cy);
    std::vector<double> lower, upper, scales;
    // Shifts may move by two pixels less than the border: a border of 10 allows 8 pixels either
    // way. The border must be at least 2, or these bounds would cross.
    make_init_boundary_IFNM(params, count, 0.01, 30.0, border - 2, border - 2, lower, upper);
    make_scale_IFNM(params, count, scales);

    std::vector<pixel> kept = working;
    anomalousPixels::setPixListBlank(working);

    // Nothing to fit, or a start the bounds cannot hold (an amplitude not above 0): the
    // start values stand.
    const bool fittable =
        count > 0 && !working.empty() &&
        std::all_of(params.begin(), params.end(), [](double v) { return std::isfinite(v); }) &&
        [&] {
            for (int32_t i = 0; i < count; ++i)
                if (!(params[size_t(3 * i)] > 0.0)) return false;
            return true;
        }();
    // RMS and both output lists are still filled, from the start values, so the caller gets a
    // consistent answer without a fit.
    if (!fittable) {
        statistics.RMS = calcStandardDeviation(working, spectrum, count, cx, cy, H, W, backward,
                                               params, modelList, residualList);
    } else {
        const auto toArray = [](const std::vector<double>& v) {
            alglib::real_1d_array a;
            a.setcontent(alglib::ae_int_t(v.size()), v.data());
            return a;
        };
        // x is declared outside the loop and carries the solution from one pass to the next, so a
        // later pass starts where the last one ended. The bounds stay centred on the first start.
        alglib::real_1d_array x = toArray(params);
        const alglib::real_1d_array bl = toArray(lower);
        const alglib::real_1d_array bu = toArray(upper);
        const alglib::real_1d_array s = toArray(scales);
        alglib::minlmreport report;
        int32_t pass = 0;
        for (;;) {
            TDataIFNM data = setDataIrregularFiting(kept, spectrum, model, count, Whole(cx),
                                                    Whole(cy), W, H, forward, backward, work,
                                                    image1, image2, image3);
            alglib::minlmstate state;
            // The optimiser fixes its number of residuals at creation, so each pass builds a new
            // state for the pixels kept this time.
            alglib::minlmcreatevj(alglib::ae_int_t(kept.size()), x, state);
            alglibAdapter::minlmsetcond(state, epsg, epsf, epsx, iterationLimit);
            alglib::minlmsetbc(state, bl, bu);
            alglib::minlmsetscale(state, s);
            alglib::minlmoptimize(state, function_IFNM, function_IFNM_jac, nullptr, &data);
            alglib::minlmresults(state, x, report);
            for (size_t i = 0; i < params.size(); ++i) params[i] = x[alglib::ae_int_t(i)];

            // Computed over the whole working window, not just the kept pixels, so the RMS values
            // of different passes can be compared.
            statistics.RMS = calcStandardDeviation(working, spectrum, count, cx, cy, H, W,
                                                   backward, params, modelList, residualList);
            anomalousPixels::setPixListBlank(residualList);
            // Chooses the pixels of the next pass from the residuals of this one. The first pass
            // uses the full window.
            kept = anomalousPixels::calculationPixelFitting(residualList, working, k);
            const int32_t bad = anomalousPixels::calcNumberBadPix(working);
            ++pass;
            // The first pass runs whatever the limits are. Another follows only while passes
            // remain, the bad pixels stay below the given percentage (under 40 of 400 at 10
            // percent) and more than minimumPoints are kept. A negative minimumPoints becomes a
            // huge unsigned number and so stops after the first pass.
            if (!(pass < passes && double(bad) < double(window.size()) * percent * 0.01 &&
                  uint64_t(uint32_t(minimumPoints)) < uint64_t(kept.size()) && !kept.empty()))
                break;
        }
        // The counters describe the last pass only, not the sum over all passes.
        statistics.TerminationType = int32_t(report.terminationtype);
        statistics.IterationsCount = int32_t(report.iterationscount);
        statistics.NFunc = int32_t(report.nfunc);
        statistics.NJac = int32_t(report.njac);
        statistics.NGrad = int32_t(report.ngrad);
        statistics.NHess = int32_t(report.nhess);
        statistics.NCholesky = int32_t(report.ncholesky);
    }

    // Undoes the move into the grid: add the template centre, take off the border, add the
    // window's corner, and remove the fraction of x0. With cx 20, border 5, xmin 100 and x0 50.3
    // the offset is 114.7, so a fitted shift of 2.5 gives X = 117.2.
    const double offX = cx - border + xmin - (x0 - double(Whole(x0)));
    const double offY = cy - border + ymin - (y0 - double(Whole(y0)));
    for (size_t i = 0; i < objects.size(); ++i) {
        result[i].X = offX + params[3 * i + 1];
        result[i].Y = offY + params[3 * i + 2];
        result[i].A = params[3 * i];
    }
    return result;
}

VihodExt NeighOutIFNM_To_Res_Sav(const TOutIFNM& out, const TerrAndRep& statistics,
                                 const TFittObject& object, int32_t strobeSize,
                                 double background, double noise, BlobCode code) {
    VihodExt r = streakfit::ResultHead(object, code);
    r.Index = object.Number;
    r.Model = prTriangle;
    r.X = out.X;
    r.Y = out.Y;
    r.A = out.A;
    // The RMS and the optimiser's counters belong to the joint fit, so objects fitted together
    // share the same values.
    r.rms = statistics.RMS;
    r.Iterations = statistics.IterationsCount;
    r.Termination = statistics.TerminationType;
    r.PixelCount = static_cast<int32_t>(object.Pixels.size());
    r.Pixels = object.Pixels;
    // Comes after the position, amplitude and RMS are filled in, since it receives the result as
    // built so far. Apre is then taken from the amplitude as this call leaves it.
    CalcAndCheckSomeFittParams(object, strobeSize, background, noise, r);
    r.Apre = r.A;
    return r;
}

void MinusConst(std::vector<pixel>& pixels, double value) {
    for (auto& p : pixels) p.A -= value;
}

}  // namespace vastrelMath
