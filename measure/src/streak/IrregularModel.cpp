/*
 * Describes an uneven streak as a row of Gaussian points of one shared width, each with its own
 * brightness. Cross sections are traced along the streak and fitted one by one; their positions
 * and amplitudes seed the model, and the median of their widths becomes the shared width. A
 * bounded Levenberg-Marquardt run then adjusts only the amplitudes, against all pixels at once.
 * The rotated copy of the pixels serves just to find the extent of the streak; tracing and fitting
 * use the original coordinates.
 */
#include "measure/streak/IrregularModel.h"

#include <cmath>

#include "measure/streak/IrregularModelFits.h"
#include "measure/streak/ModelTextFiles.h"
#include "measure/streak/StreakAxis.h"
#include "SectionProfiles.h"
#include "optimization.h"
#include "vastrel/numerics/AlglibAdapter.h"
#include "vastrel/numerics/Statistics.h"

namespace vastrelMath {

namespace {

// Residuals (and optionally the Jacobian) of the refinement at amplitudes a.
void Refinement(const alglib::real_1d_array& a, alglib::real_1d_array& f,
                alglib::real_2d_array* jac, const TdataForRefinementUniformModel& d) {
    const std::vector<pixel> pixels = d.pixels;
    const std::vector<TParmGauss> points = d.points;
    for (size_t i = 0; i < pixels.size(); ++i) {
        double sum = 0;
        for (size_t j = 0; j < points.size(); ++j) {
            // Each point is evaluated at amplitude 1.0, so the model is linear in a and the
            // derivative of a residual is the negated value, whatever a is.
            const double e = calcPathUniformModel(pixels[i].x, pixels[i].y, d.x0, d.y0, 1.0,
                                                  points[j].X, points[j].Y, d.k);
            sum += a[alglib::ae_int_t(j)] * e;
            if (jac) (*jac)[alglib::ae_int_t(i)][alglib::ae_int_t(j)] = -e;
        }
        f[alglib::ae_int_t(i)] = pixels[i].A - d.background - sum;
    }
}

}  // namespace

void function_refinementUniformModel(const alglib::real_1d_array& a,
                                     alglib::real_1d_array& residuals, void* data) {
    Refinement(a, residuals, nullptr, *static_cast<const TdataForRefinementUniformModel*>(data));
}

void function_refinementUniformModel_jac(const alglib::real_1d_array& a,
                                         alglib::real_1d_array& residuals,
                                         alglib::real_2d_array& jac, void* data) {
    Refinement(a, residuals, &jac, *static_cast<const TdataForRefinementUniformModel*>(data));
}

std::vector<double> make_init_params_section(const std::vector<double>& brightness,
                                             const std::vector<double>& xs,
                                             const std::vector<double>& ys, double sigma0,
                                             bool steep) {
    // A steep section is described by y and a flat one by x, so the fitted centre is a coordinate
    // on that axis alone.
    const std::vector<double>& c = steep ? ys : xs;
    // Brightness-weighted mean: samples 1 and 3 at 10 and 11 give sum 4 and moment 43, so the
    // centre starts at 10.75 and the amplitude at 3.
    double sum = 0, moment = 0;
    for (size_t i = 0; i < brightness.size(); ++i) {
        sum += brightness[i];
        moment += brightness[i] * c[i];
    }
    double peak = brightness.empty() ? 0 : brightness[0];
    size_t at = 0;
    for (size_t i = 1; i < brightness.size(); ++i)
        if (brightness[i] > peak) {
            peak = brightness[i];
            at = i;
        }
    // A profile whose samples cancel out has no weighted mean; its peak stands in.
    const double centre = sum != 0 ? moment / sum : (c.empty() ? 0 : c[at]);
    return {centre, peak, sigma0};
}

TSectParam estimationSectionParameters(const std::vector<double>& brightness,
                                       const std::vector<double>& xs,
                                       const std::vector<double>& ys, double x1, double y1,
                                       double x2, double y2, double sigma0, bool steep,
                                       int32_t maxIterations, double epsG, double epsF,
                                       double epsX) {
    TdataFitingSection data{steep ? ys : xs, brightness};
    const std::vector<double> p =
        FitProfile(data, make_init_params_section(brightness, xs, ys, sigma0, steep), false,
                   maxIterations, epsG, epsF, epsX);
    TSectParam r;
    r.A = p[1];
    r.Sig = p[2];
    // p[0] is a position on one axis only; the section's end points and the same steep flag are
    // needed to recover both coordinates.
    OnSectionLine(p[0], x1, y1, x2, y2, steep, r.X, r.Y);
    return r;
}

std::vector<TSectParam> initialApproximationParametersIrregularModel(
    const std::vector<pixel>& pixels, double x0, double y0, double angle, double step,
    int32_t maxIterations, double background) {
    std::vector<TSectParam> sections;
    if (pixels.empty()) return sections;
    const std::vector<pixelD> rotated = coordTransform(pixels, x0, y0, angle);
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    searchMinMaxXY(rotated, xmin, ymin, xmax, ymax);
    std::vector<pixelD> starts, ends;
    calcCoordinatesStartEndPointsSections(x0, y0, angle, step, xmin, ymin, xmax, ymax, starts, ends);
    for (size_t i = 0; i < starts.size(); ++i) {
        const TracedSection t = TraceSection(pixels, starts[i], ends[i], background);
        // A section fit has three unknowns (centre, amplitude, sigma), so it needs at least three
        // samples.
        if (t.count <= 2) continue;
        // With no positive sample the amplitude bounds would cross; nothing to fit there.
        bool positive = false;
        for (double b : t.brightness) positive = positive || b > 0;
        if (!positive || !(step > 0)) continue;
        // The section spacing doubles as the starting sigma, which is why a step that is not above
        // 0 was skipped just before.
        sections.push_back(estimationSectionParameters(t.brightness, t.xs, t.ys, starts[i].x,
                                                       starts[i].y, ends[i].x, ends[i].y, step,
                                                       t.steep, maxIterations, 0, 0, 0));
    }
    return sections;
}

std::vector<double> make_init_params_EPIM(const TParamUniformModel& model) {
    std::vector<double> a;
    a.reserve(model.points.size());
    for (const TParmGauss& g : model.points) a.push_back(g.A);
    return a;
}

TParamUniformModel estimationIrregularModelParameters(const std::vector<pixel>& pixels,
                                                      const std::vector<TSectParam>& sections,
                                                      double sigma, double x0, double y0,
                                                      int32_t maxIterations, double background,
                                                      double epsG, double epsF, double epsX) {
    TParamUniformModel model =
        convertSectionParametrToUniformModelParametr(sections, x0, y0, sigma, 0);
    // A sigma of 0 would divide by zero in the exponent factor below. In these cases the model
    // goes back with the section amplitudes unrefined.
    if (model.points.empty() || pixels.empty() || !(sigma > 0)) return model;
    const std::vector<double> start = make_init_params_EPIM(model);
    const auto n = alglib::ae_int_t(start.size());
    alglib::real_1d_array a, lower, upper;
    a.setlength(n);
    lower.setlength(n);
    upper.setlength(n);
    for (alglib::ae_int_t j = 0; j < n; ++j) {
        a[j] = start[size_t(j)];
        lower[j] = 0;
        // The start is also the ceiling. A section fitted alone already contains light from its
        // close neighbours, so the joint fit can only lower its share: an amplitude of 8 may end
        // anywhere from 0 to 8.
        upper[j] = start[size_t(j)];
    }
    // The callbacks receive this object by address, so it must live until the optimiser returns.
    // For sigma 2 the exponent factor is 1 / 8 = 0.125.
    TdataForRefinementUniformModel data{pixels, model.points, sigma, x0, y0,
                                        1.0 / (2 * sigma * sigma), background};
    alglib::minlmstate state;
    alglib::minlmreport report;
    alglib::minlmcreatevj(alglib::ae_int_t(pixels.size()), a, state);
    alglibAdapter::minlmsetcond(state, epsG, epsF, epsX, maxIterations);
    alglib::minlmsetbc(state, lower, upper);
    alglib::minlmoptimize(state, function_refinementUniformModel,
                          function_refinementUniformModel_jac, nullptr, &data);
    alglib::minlmresults(state, a, report);
    // Only amplitudes are written back, in point order; positions and the shared sigma stay as
    // they were.
    for (alglib::ae_int_t j = 0; j < n; ++j) model.points[size_t(j)].A = a[j];
    return model;
}

TParamUniformModel calcParametersIrregularModel(const std::vector<pixel>& pixels, double x0,
                                                double y0, double angle, int32_t maxIterations) {
    // Sections lie half a pixel apart. Both stages get background 0, so the pixels must arrive
    // with it already removed. maxIterations limits the section fits only; the refinement has its
    // own limit of 200.
    const std::vector<TSectParam> sections =
        initialApproximationParametersIrregularModel(pixels, x0, y0, angle, 0.5, maxIterations, 0);
    std::vector<double> sigmas;
    for (const TSectParam& s : sections) sigmas.push_back(s.Sig);
    // The median keeps a few badly fitted sections from moving the shared width. With no section
    // it is 0, which makes the refinement return before fitting.
    const double s = sigmas.empty() ? 0 : Median(sigmas);
    TParamUniformModel model =
        estimationIrregularModelParameters(pixels, sections, s, x0, y0, 200, 0, 0, 0, 0);
    // Has to follow the refinement, whose lower bound can leave amplitudes at 0.
    deleteZeroElements(model);
    return model;
}

}  // namespace vastrelMath
