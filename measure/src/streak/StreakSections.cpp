/*
 * Measures cross-sections of a streak, giving a position, an amplitude and, where a curve is
 * fitted, a width for a section. Two list builders drive the work: one traces lines through the
 * unrotated pixels, the other cuts the rotated pixels into strips. Either way a section becomes a
 * row of coordinates and values, which is reduced by a weighted mean or by a bounded Gaussian fit
 * in ALGLIB. Fit parameters travel as position, amplitude and sigma, an order that start values,
 * scales, bounds and the residual callback must share. Strip results are found in the rotated
 * frame and are turned back with the same centre and angle before a list stores them.
 */
#include <cmath>
#include <map>
#include <utility>

#include "measure/streak/StreakAxis.h"
#include "measure/streak/StreakCentre.h"
#include "SectionProfiles.h"
#include "measure/streak/StreakCentreFits.h"
#include "optimization.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/numerics/AlglibAdapter.h"

namespace vastrelMath {

namespace {

constexpr int kBadInput = 1003;
// Iteration cap that both list builders hand to the fits, along with three zero tolerances.
constexpr int kSectionIterations = 100;
// Finite-difference step. ALGLIB multiplies it by a parameter's scale when scales are set, so with
// a sigma scale of 0.1 sigma moves by 1e-7.
constexpr double kDiffStep = 1e-6;

// Index of the first largest value (a running maximum that moves only on a greater one).
size_t FirstMax(const std::vector<double>& values) {
    // An empty vector also yields 0, which is no valid index, so callers test for emptiness first.
    size_t k = 0;
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i] > values[k]) k = i;
    return k;
}

// A box lower (p0 - 5, 0, 0.1 sigma0) .. upper (p0 + 5, 2 max, 100 sigma0) exists only
// for a positive maximum and a positive sigma0 (ALGLIB refuses zero scales as well).
bool FitPossible(const std::vector<double>& values, double sigma0) {
    // Writing !(sigma0 > 0) instead of sigma0 <= 0 also turns away NaN, which fails every ordered
    // comparison.
    if (values.empty() || !(sigma0 > 0) || !std::isfinite(sigma0)) return false;
    const double peak = values[FirstMax(values)];
    return peak > 0 && std::isfinite(peak);
}

}  // namespace

// Least-squares fit of a Gaussian to data, returning position, amplitude and sigma in the order of
// start. start must hold three entries, with the amplitude taken from the same values, because the
// check below looks at data.Value while the bounds use start[1].
std::vector<double> FitProfile(TdataFitingSection& data, const std::vector<double>& start, bool scaled,
                               int32_t maxIterations, double epsG, double epsF, double epsX) {
    if (!FitPossible(data.Value, start[2]))
        vastrelUtils::ThrowErrCode(kBadInput, "profile without a positive maximum or sigma");
    // The string literals size the arrays to three entries. ALGLIB takes the number of parameters
    // from the length of p.
    alglib::real_1d_array p("[0,0,0]"), lower("[0,0,0]"), upper("[0,0,0]"), scale("[0,0,0]");
    const std::vector<double> s = make_scale_nitka(start);
    for (int i = 0; i < 3; ++i) {
        p[i] = start[size_t(i)];
        scale[i] = s[size_t(i)];
    }
    // A start of {12, 40, 1.5} gives position 7 to 17, amplitude 0 to 80 and sigma 0.15 to 150.
    // The lower sigma bound stays above zero, which keeps the division in function_section
    // defined.
    lower[0] = start[0] - 5;
    lower[1] = 0;
    lower[2] = 0.1 * start[2];
    upper[0] = start[0] + 5;
    upper[1] = 2 * start[1];
    upper[2] = 100 * start[2];
    alglib::minlmstate state;
    alglib::minlmreport report;
    // This form of the optimiser needs residuals alone and differentiates them numerically, which
    // is why no Jacobian is passed below.
    alglib::minlmcreatev(alglib::ae_int_t(data.Value.size()), p, kDiffStep, state);
    alglibAdapter::minlmsetcond(state, epsG, epsF, epsX, maxIterations);
    alglib::minlmsetbc(state, lower, upper);
    if (scaled) alglib::minlmsetscale(state, scale);
    // The address of data reaches function_section as a void pointer, so the type here and the
    // cast there must change together.
    alglib::minlmoptimize(state, function_section, nullptr, &data);
    alglib::minlmresults(state, p, report);
    return {p[0], p[1], p[2]};
}

// Turns the driving coordinate t into a point on the line through both ends. A steep line is
// driven by y and needs y1 != y2; otherwise x drives and x1 != x2 is needed. For the line (0,0) to
// (10,5), not steep, t = 4 gives X = 4 and Y = 2.
void OnSectionLine(double t, double x1, double y1, double x2, double y2, bool steep, double& X,
                   double& Y) {
    if (steep) {
        Y = t;
        X = x1 + (Y - y1) * (x2 - x1) / (y2 - y1);
    } else {
        X = t;
        Y = y1 + (X - x1) * (y2 - y1) / (x2 - x1);
    }
}

TracedSection TraceSection(const std::vector<pixel>& pixels, const pixelD& start, const pixelD& end,
                           double level) {
    TracedSection t;
    std::vector<pixelD> cells;
    std::vector<int32_t> steps;
    double gradient = 0;
    // This call has to come first: it fills the cells that the brightness step reads, and the
    // steps and steep flag that the coordinate step reads.
    xiaolinWu(start.x, start.y, end.x, end.y, cells, steps, t.steep, gradient);
    calcBrightnessPixSection(pixels, cells, level, t.brightness, t.count);
    calcCoordPixSectionByEquationLineTwoPoint(steps, start.x, start.y, end.x, end.y, t.steep, t.xs, t.ys);
    return t;
}

// Residual callback for FitProfile: sample minus amplitude times exp(-u^2 / (2 sigma^2)). With p =
// {10, 8, 2} and a coordinate of 12, u is 2 and the model value is 8 exp(-0.5), about 4.85.
// residuals has one slot per sample, as set by the size given to the optimiser.
void function_section(const alglib::real_1d_array& p, alglib::real_1d_array& residuals, void* data) {
    const auto* d = static_cast<const TdataFitingSection*>(data);
    for (size_t i = 0; i < d->Value.size(); ++i) {
        const double u = d->Coord[i] - p[0];
        residuals[alglib::ae_int_t(i)] = d->Value[i] - p[1] * std::exp(-u * u / (2 * p[2] * p[2]));
    }
}

// Lays out parallel sections in the rotated frame, where each has a constant x and runs from
// yStart to yEnd, then turns the end points back. starts[i] and ends[i] belong to the same
// section, and previous contents of both lists are replaced.
void calcCoordinatesStartEndPointsSections(double xc, double yc, double angle, double step,
                                           double xFirst, double yStart, double xLast, double yEnd,
                                           std::vector<pixelD>& starts, std::vector<pixelD>& ends) {
    const double span = xLast - xFirst;
    // A zero span needs no step, so it skips these checks and yields one section. A NaN step fails
    // step > 0, and a NaN span fails the finite test, so neither reaches the integer conversion
    // below.
    if (span != 0 && (!(step > 0) || !std::isfinite(span / step) || span < 0))
        vastrelUtils::ThrowErrCode(kBadInput, "sections need a positive step and xLast >= xFirst");
    // The extra one counts the section at xFirst itself. A span of 8 with step 2 gives 5 sections,
    // the last on xLast; a span of 9 also gives 5, the last one short of it.
    const int64_t count = span == 0 ? 1 : int64_t(std::floor(span / step)) + 1;
    std::vector<pixelD> s, e;
    for (int64_t i = 0; i < count; ++i) {
        s.push_back(pixelD{xFirst + double(i) * step, yStart, 0, 0, 0});
        e.push_back(pixelD{xFirst + double(i) * step, yEnd, 0, 0, 0});
    }
    starts = coordTransformInvers(s, xc, yc, angle);
    ends = coordTransformInvers(e, xc, yc, angle);
}

// Sums weighted pixel values over pairs of cells: cells 2i and 2i+1 form sample i, and the A of a
// cell is its weight. With level 10, pixels of 30 and 50 weighted 0.25 and 0.75 give 5 + 30 = 35.
void calcBrightnessPixSection(const std::vector<pixel>& pixels, const std::vector<pixelD>& cells,
                              double level, std::vector<double>& brightness, int32_t& count) {
    std::map<std::pair<int64_t, int64_t>, double> value;  // the last pixel of a cell counts
    for (const pixel& p : pixels) value[{p.x, p.y}] = p.A;
    // Integer halving ignores an unpaired last cell, and the loop bound below is derived from this
    // size so that i / 2 stays in range.
    brightness.assign(cells.size() / 2, 0.0);
    for (size_t i = 0; i < 2 * brightness.size(); ++i) {
        const pixelD& c = cells[i];
        // Cell coordinates are truncated to integers to match the map keys. A cell with no pixel
        // adds nothing, not even a negative level.
        const auto it = value.find({int64_t(c.x), int64_t(c.y)});
        if (it != value.end()) brightness[i / 2] += (it->second - level) * c.A;
    }
    count = 0;
    for (const double b : brightness)
        if (b != 0) ++count;  // a NaN entry counts
}

// Entry i of xs and ys is the exact point on the line at steps[i], so positions follow the line
// rather than the whole-pixel cells.
void calcCoordPixSectionByEquationLineTwoPoint(const std::vector<int32_t>& steps, double x1,
                                               double y1, double x2, double y2, bool steep,
                                               std::vector<double>& xs, std::vector<double>& ys) {
    xs.resize(steps.size());
    ys.resize(steps.size());
    for (size_t i = 0; i < steps.size(); ++i) OnSectionLine(steps[i], x1, y1, x2, y2, steep, xs[i], ys[i]);
}

// Brightness-weighted mean along the driving axis, placed back on the line. Values 1, 2, 1 at 4,
// 5, 6 give 20 / 4 = 5 and a mean amplitude of 4/3. The profile must not be empty and its sum must
// not be zero, since both are divisors.
TSectParam estimationSectionWeightBrightnessAndXY(const std::vector<double>& brightness,
                                                  const std::vector<double>& xs,
                                                  const std::vector<double>& ys, double x1,
                                                  double y1, double x2, double y2, bool steep) {
    TSectParam r;
    double sum = 0, moment = 0;
    for (size_t i = 0; i < brightness.size(); ++i) {
        sum += brightness[i];
        moment += brightness[i] * (steep ? ys[i] : xs[i]);
    }
    r.A = sum / double(brightness.size());
    OnSectionLine(moment / sum, x1, y1, x2, y2, steep, r.X, r.Y);
    // A weighted mean yields no width, so 0 stands in this field.
    r.Sig = 0;
    return r;
}

std::vector<double> make_init_params_section_nitka(const std::vector<double>& brightness,
                                                   const std::vector<double>& xs,
                                                   const std::vector<double>& ys, bool steep,
                                                   double sigma0) {
    return make_init_params_section_strip(brightness, steep ? ys : xs, sigma0);
}

std::vector<double> make_init_params_section_strip(const std::vector<double>& values,
                                                   const std::vector<double>& coords,
                                                   double sigma0) {
    // Returning early keeps FirstMax's index 0 from being used on an empty list.
    if (values.empty()) return {0, 0, sigma0};
    const size_t k = FirstMax(values);
    return {coords[k], values[k], sigma0};
}

// Scales in parameter order: one pixel unit for position, the amplitude's own size, and 0.1 for
// sigma. A start of {12, 40, 1.5} gives {1, 40, 0.1}.
std::vector<double> make_scale_nitka(const std::vector<double>& start) {
    return {1, std::fabs(start[1]), 0.1};
}


// Fits the profile against y for a steep line or x otherwise, then puts the fitted centre back on
// the line. Throws through FitProfile when the profile has no positive maximum.
TSectParam estimationSectionParametersNitka(const std::vector<double>& brightness,
                                            const std::vector<double>& xs,
                                            const std::vector<double>& ys, double x1, double y1,
                                            double x2, double y2, double sigma0, bool steep,
                                            int32_t maxIterations, double epsG, double epsF,
                                            double epsX) {
    TdataFitingSection data{steep ? ys : xs, brightness};
    const std::vector<double> p =
        FitProfile(data, make_init_params_section_nitka(brightness, xs, ys, steep, sigma0), true,
                   maxIterations, epsG, epsF, epsX);
    TSectParam r;
    r.A = p[1];
    // Sigma is measured along the driving axis, not as distance along a slanted line.
    r.Sig = p[2];
    OnSectionLine(p[0], x1, y1, x2, y2, steep, r.X, r.Y);
    return r;
}

// Weighted mean of y over a strip given in the rotated frame. The strip's nominal xs, not the mean
// x of its pixels, is paired with that y before both are turned back. The values must have a
// non-zero sum.
TSectParam estimationSectionParametersStripWeight(const std::vector<pixelD>& strip, double xc,
                                                  double yc, double xs, double angle) {
    std::vector<double> x, y, v;
    convertPixelDList2Vector(strip, x, y, v);
    double sum = 0, moment = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        sum += v[i];
        moment += v[i] * y[i];
    }
    TSectParam r;
    coordTransXYInvers(xs, moment / sum, xc, yc, angle, r.X, r.Y);
    r.A = sum / double(v.size());
    r.Sig = 0;
    return r;
}

// Fits brightness against y, ignoring x within the strip. The result stays in the rotated frame;
// estimationSectionParametersStripFitting is the variant that turns it back.
TSectParam estimationSectionParametersStripFitting2(const std::vector<pixelD>& strip, double xs,
                                                    double sigma0, int32_t maxIterations,
                                                    double epsG, double epsF, double epsX) {
    TdataFitingSection data;
    std::vector<double> x;
    convertPixelDList2Vector(strip, x, data.Coord, data.Value);
    const std::vector<double> p =
        FitProfile(data, make_init_params_section_strip(data.Value, data.Coord, sigma0), true,
                   maxIterations, epsG, epsF, epsX);
    return TSectParam{xs, p[0], p[1], p[2]};
}

TSectParam estimationSectionParametersStripFitting(const std::vector<pixelD>& strip, double xc,
                                                   double yc, double xs, double sigma0,
                                                   double angle, int32_t maxIterations,
                                                   double epsG, double epsF, double epsX) {
    TSectParam r = estimationSectionParametersStripFitting2(strip, xs, sigma0, maxIterations, epsG,
                                                            epsF, epsX);
    coordTransXYInvers(xs, r.Y, xc, yc, angle, r.X, r.Y);
    return r;
}

// Appends to the three lists without clearing them, so callers pass empty ones to keep indices
// aligned with points.
void convertPixelDList2Vector(const std::vector<pixelD>& points, std::vector<double>& x,
                              std::vector<double>& y, std::vector<double>& values) {
    for (const pixelD& p : points) {
        x.push_back(p.x);
        y.push_back(p.y);
        values.push_back(p.A);
    }
}

// Appends one result per usable section, so sections may grow by fewer entries than there are
// lines. Earlier entries are kept.
void calcListSectPar(const TParamNumericallyModel& model, double angle, double length,
                     double lengthFactor, double step, double sigma0, bool useProfileFit,
                     double x0, std::vector<TSectParam>& sections) {
    const std::vector<pixelD> rotated = coordTransform(model.Pixels, model.Xc, model.Yc, angle);
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    // The rotated pixels serve just to find the y range the sections must cross; brightness is
    // read from the unrotated model.Pixels.
    searchMinMaxXY(rotated, xmin, ymin, xmax, ymax);
    // The half length is at least 4, so short streaks still get a span of 8. Length 10 with factor
    // 1.2 gives 6, and step 2 then yields 7 sections.
    const double half = std::max(4.0, length * lengthFactor * 0.5);
    std::vector<pixelD> starts, ends;
    calcCoordinatesStartEndPointsSections(model.Xc, model.Yc, angle, step, x0 - half, ymin,
                                          x0 + half, ymax, starts, ends);
    for (size_t i = 0; i < starts.size(); ++i) {
        const pixelD& s = starts[i];
        const pixelD& e = ends[i];
        const TracedSection t = TraceSection(model.Pixels, s, e, 0);
        const std::vector<double>& brightness = t.brightness;
        const std::vector<double>& xs = t.xs;
        const std::vector<double>& ys = t.ys;
        const bool steep = t.steep;
        // A section needs at least five non-zero samples, which is more than the three parameters
        // of a fit.
        if (t.count <= 4) continue;
        if (!useProfileFit) {
            sections.push_back(
                estimationSectionWeightBrightnessAndXY(brightness, xs, ys, s.x, s.y, e.x, e.y, steep));
        } else if (FitPossible(brightness, sigma0)) {
            // The FitPossible test above skips an unusable profile; without it FitProfile would
            // throw and end the whole list.
            sections.push_back(estimationSectionParametersNitka(brightness, xs, ys, s.x, s.y, e.x, e.y,
                                                                sigma0, steep, kSectionIterations, 0, 0, 0));
        }
    }
}

void calcListSectParStrip(const TParamNumericallyModel& model, double angle, double length,
                          double lengthFactor, double step, int32_t stripWidth, double sigma0,
                          bool useProfileFit, double x0, std::vector<TSectParam>& sections) {
    const std::vector<pixelD> rotated = coordTransform(model.Pixels, model.Xc, model.Yc, angle);
    const double span = length * lengthFactor;
    // At least four strips are taken. Span 10 with step 2 gives 6; span 3 with step 2 gives 2,
    // raised to 4, so the last strip sits 6 beyond the first. step must not be zero.
    const int64_t n = std::max<int64_t>(4, int64_t(std::floor(span / step) + 1));
    const double first = x0 - span * 0.5;
    // Half the strip width, applied on both sides of xs. A stripWidth larger than step makes
    // neighbouring ranges overlap.
    const double w = stripWidth * 0.5;
    for (int64_t k = 0; k < n; ++k) {
        const double xs = first + double(k) * step;
        const std::vector<pixelD> strip = getPartPixels(rotated, xs - w, xs + w);
        // Three pixels is the least that can determine three fit parameters; the same limit
        // applies to the weighted mean.
        if (strip.size() < 3) continue;
        if (!useProfileFit) {
            sections.push_back(estimationSectionParametersStripWeight(strip, model.Xc, model.Yc, xs, angle));
            continue;
        }
        // These lists exist to test the values beforehand; the fit converts the strip again for
        // itself.
        std::vector<double> x, y, v;
        convertPixelDList2Vector(strip, x, y, v);
        if (FitPossible(v, sigma0))
            sections.push_back(estimationSectionParametersStripFitting(strip, model.Xc, model.Yc, xs, sigma0,
                                                                       angle, kSectionIterations, 0, 0, 0));
    }
}

// Takes the brightest sample as the centre, with no interpolation between samples; among equal
// maxima the first wins.
TSectParam estimationSectionMaxBrightnessAndXY(const std::vector<double>& brightness,
                                               const std::vector<double>& xs,
                                               const std::vector<double>& ys, double x1,
                                               double y1, double x2, double y2, bool steep) {
    if (brightness.empty()) vastrelUtils::ThrowErrCode(kBadInput, "a section without samples");
    const size_t k = FirstMax(brightness);
    TSectParam r;
    r.A = brightness[k];
    OnSectionLine(steep ? ys[k] : xs[k], x1, y1, x2, y2, steep, r.X, r.Y);
    r.Sig = 0;
    return r;
}

}  // namespace vastrelMath
