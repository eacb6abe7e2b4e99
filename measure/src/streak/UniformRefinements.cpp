/*
 * Compares a chain of Gaussian spots with pixel brightness and supplies residuals, Jacobians,
 * start values and bounds for fitting it with ALGLIB. Three residual bodies each serve a
 * value-only callback and a Jacobian callback, so both see the same model; their inputs arrive
 * through an untyped pointer. Other helpers space points along a polyline, render them as spots
 * and turn them by an angle about an origin. Rendered models keep the order of the pixel list,
 * because the amplitude fit and the RMS compare the two by index.
 */
#include "measure/streak/UniformRefinements.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "measure/streak/UniformRefinementsFits.h"
#include "optimization.h"
#include "vastrel/numerics/AlglibAdapter.h"
#include "vastrel/numerics/ContourShape.h"

namespace vastrelMath {

namespace {

using alglib::ae_int_t;

// exp(-((trunc(x) - X)^2 + (trunc(y) - Y)^2) k): a spot seen from a pixel's column and row.
double SpotAt(const pixelD& p, double X, double Y, double k) {
    // The cast drops the fraction, so x = 7.9 is treated as column 7. The factor k stands for 1 /
    // (2 sigma^2).
    const double dx = double(int32_t(p.x)) - X;
    const double dy = double(int32_t(p.y)) - Y;
    return std::exp(-(dx * dx + dy * dy) * k);
}

// Residuals for one common factor p[0] applied to a ready-made model. A null jac means values
// alone are wanted. model must be at least as long as data, since both are read with the same
// index.
void Ampl(const alglib::real_1d_array& p, alglib::real_1d_array& f, alglib::real_2d_array* jac,
          const TdataForRefinementUniformModelAmpl& d) {
    const std::vector<pixelD> data = d.data, model = d.model;
    for (size_t j = 0; j < data.size(); ++j) {
        f[ae_int_t(j)] = data[j].A - p[0] * model[j].A;
        if (jac) (*jac)[ae_int_t(j)][0] = -model[j].A;
    }
}

// Here the unknowns are the spot amplitudes, one per point, while positions, width and background
// stay fixed. The model is linear in them, so a derivative is simply -e and does not depend on a.
void Rotate(const alglib::real_1d_array& a, alglib::real_1d_array& f, alglib::real_2d_array* jac,
            const TdataForRefinementUniformModelD& d) {
    const std::vector<pixelD> pixels = d.pixels;
    const std::vector<TParmGauss> points = d.points;
    for (size_t i = 0; i < pixels.size(); ++i) {
        double sum = 0;
        for (size_t j = 0; j < points.size(); ++j) {
            const double e = SpotAt(pixels[i], points[j].X, points[j].Y, d.k);
            sum += a[ae_int_t(j)] * e;
            if (jac) (*jac)[ae_int_t(i)][ae_int_t(j)] = -e;
        }
        f[ae_int_t(i)] = pixels[i].A - d.background - sum;
    }
}

// Here the unknowns are the X positions of the points; their Y and A stay fixed. x0 and y0 shift
// the points to pixel coordinates.
void PositionsX(const alglib::real_1d_array& a, alglib::real_1d_array& f, alglib::real_2d_array* jac,
                const TdataForRefinementUniformModel& d) {
    const std::vector<pixel> pixels = d.pixels;
    const std::vector<TParmGauss> points = d.points;
    const double k = 1 / (2 * d.sigma * d.sigma);
    for (size_t i = 0; i < pixels.size(); ++i) {
        double sum = 0;
        for (size_t j = 0; j < points.size(); ++j) {
            const double dx = pixels[i].x - (a[ae_int_t(j)] + d.x0);
            const double dy = pixels[i].y - (points[j].Y + d.y0);
            const double e = std::exp(-(dx * dx + dy * dy) * k);
            sum += points[j].A * e;
            // The minus sign comes from the residual being pixel minus model. With sigma 1, A =
            // 10, dx = 1 and dy = 0, k is 0.5 and the entry is -10 exp(-0.5), about -6.07.
            if (jac) (*jac)[ae_int_t(i)][ae_int_t(j)] = -2 * k * points[j].A * e * dx;
        }
        f[ae_int_t(i)] = pixels[i].A - sum;
    }
}

}  // namespace

void function_refinementUniformModelAmpl(const alglib::real_1d_array& p, alglib::real_1d_array& f, void* data) {
    Ampl(p, f, nullptr, *static_cast<const TdataForRefinementUniformModelAmpl*>(data));
}
// ALGLIB expects a Jacobian callback to fill the residuals as well, which the shared body does in
// one pass.
void function_refinementUniformModelAmpl_jac(const alglib::real_1d_array& p, alglib::real_1d_array& f,
                                             alglib::real_2d_array& jac, void* data) {
    Ampl(p, f, &jac, *static_cast<const TdataForRefinementUniformModelAmpl*>(data));
}
void function_refinementUniformModelRotate(const alglib::real_1d_array& a, alglib::real_1d_array& f,
                                           void* data) {
    Rotate(a, f, nullptr, *static_cast<const TdataForRefinementUniformModelD*>(data));
}
void function_refinementUniformModelRotate_jac(const alglib::real_1d_array& a, alglib::real_1d_array& f,
                                               alglib::real_2d_array& jac, void* data) {
    Rotate(a, f, &jac, *static_cast<const TdataForRefinementUniformModelD*>(data));
}
void function_IAF_X(const alglib::real_1d_array& a, alglib::real_1d_array& f, void* data) {
    PositionsX(a, f, nullptr, *static_cast<const TdataForRefinementUniformModel*>(data));
}
void function_IAF_jac_X(const alglib::real_1d_array& a, alglib::real_1d_array& f,
                        alglib::real_2d_array& jac, void* data) {
    PositionsX(a, f, &jac, *static_cast<const TdataForRefinementUniformModel*>(data));
}

// Parameters are common amplitude, chain length, chain centre and sigma, in that order. The chain
// is respaced along d.base on each call because length and centre change between calls; sigma must
// not be zero.
void function_refinementUniformModelADXcSig(const alglib::real_1d_array& p, alglib::real_1d_array& f,
                                            void* data) {
    const auto& d = *static_cast<const TdataForRefinementUniformModelADXcSig*>(data);
    const std::vector<pixelD> pixels = d.data;
    const std::vector<TSectParam> chain = recalcSectParam(d.base, p[1], p[2], d.n);
    const double k = 0.5 / (p[3] * p[3]);
    for (size_t i = 0; i < pixels.size(); ++i) {
        double model = 0;
        for (const TSectParam& s : chain) model += SpotAt(pixels[i], s.X, s.Y, k);
        f[ae_int_t(i)] = pixels[i].A - p[0] * model;
    }
}

double estimationIrregularModelParametersAmpl(const std::vector<pixelD>& data,
                                              const std::vector<pixelD>& model,
                                              int32_t maxIterations, double epsG, double epsF,
                                              double epsX) {
    const double s0 = cMathBr(data);
    // A result of 0 means no fit was made. A positive s0 keeps the upper bound above the lower
    // one, and equal sizes keep Ampl's shared index within both lists.
    if (!(s0 > 0) || model.size() != data.size()) return 0;
    alglib::real_1d_array s, lower, upper;
    s.setlength(1);
    lower.setlength(1);
    upper.setlength(1);
    s[0] = s0;
    lower[0] = 0;
    // The start value also sets the range: s0 = 50 allows 0 to 5,000,000.
    upper[0] = 100000 * s0;
    TdataForRefinementUniformModelAmpl d{data, model};
    alglib::minlmstate state;
    alglib::minlmreport report;
    alglib::minlmcreatevj(ae_int_t(data.size()), s, state);
    alglibAdapter::minlmsetcond(state, epsG, epsF, epsX, maxIterations);
    alglib::minlmsetbc(state, lower, upper);
    alglib::minlmoptimize(state, function_refinementUniformModelAmpl,
                          function_refinementUniformModelAmpl_jac, nullptr, &d);
    alglib::minlmresults(state, s, report);
    return s[0];
}

// Root mean square of data - s * model. Data 3 and 5 against models 1 and 1 with s = 2 leave 1 and
// 3, giving sqrt(10 / 2), about 2.24. The divisor is the number of data entries, and empty data
// gives NaN.
double calcRMSmodel(const std::vector<pixelD>& data, const std::vector<pixelD>& model, double s) {
    if (data.empty()) return std::numeric_limits<double>::quiet_NaN();
    double sum = 0;
    for (size_t i = 0; i < data.size() && i < model.size(); ++i) {
        const double r = data[i].A - s * model[i].A;
        sum += r * r;
    }
    return std::sqrt(sum / double(data.size()));
}

std::vector<double> make_init_params_IAF_X(const TParamUniformModel& model) {
    std::vector<double> x;
    for (const TParmGauss& g : model.points) x.push_back(g.X);
    return x;
}

// Lets each X move 3 either way, so X = 12 gives 9 to 15. Bounds follow the order of model.points,
// as make_init_params_IAF_X does; the scale argument is left untouched.
void make_init_border_scale_params_IAF_X(const TParamUniformModel& model,
                                         const std::vector<double>& /*start*/,
                                         std::vector<double>& lower, std::vector<double>& upper,
                                         std::vector<double>& /*scale*/) {
    lower.clear();
    upper.clear();
    for (const TParmGauss& g : model.points) {
        lower.push_back(g.X - 3);
        upper.push_back(g.X + 3);
    }
}

// Line through two points, also usable beyond them; x1 and x2 must differ.
double calcYcoord(double x, double x1, double y1, double x2, double y2) {
    return (y2 - y1) / (x2 - x1) * (x - x1) + y1;
}

// Interpolates Y on the first segment whose X range holds X, so a segment matches only if its X
// does not decrease. From (0,1) to (4,3), X = 1 gives 1.5. An X outside every segment, or fewer
// than two points, gives 0.
double searchIntervalLimits(const std::vector<TSectParam>& polyline, double X) {
    for (size_t k = 0; k + 1 < polyline.size(); ++k) {
        const TSectParam& a = polyline[k];
        const TSectParam& b = polyline[k + 1];
        if (a.X <= X && X <= b.X) {
            // A vertical step holds only its own X; its first end answers.
            if (b.X == a.X) return a.Y;
            return a.Y + (X - a.X) * (b.Y - a.Y) / (b.X - a.X);
        }
    }
    return 0;
}

std::vector<TSectParam> recalcSectParam(const std::vector<TSectParam>& polyline, const double& L,
                                        const double& c, const int& n) {
    std::vector<TSectParam> out;
    if (n <= 0) return out;
    for (int i = 0; i < n; ++i) {
        TSectParam p;
        // Points are evenly spaced with both ends included: L = 10, c = 20, n = 5 gives 15, 17.5,
        // 20, 22.5, 25. A single point goes to the centre, avoiding a division by n - 1 = 0.
        p.X = n == 1 ? c : c - 0.5 * L + L / double(n - 1) * i;
        p.Y = searchIntervalLimits(polyline, p.X);
        out.push_back(p);
    }
    return out;
}

// Number of points that keeps the gap no wider than spacing for positive inputs. Length 10 with
// spacing 2 gives 6 points; length 11 gives 7, with gaps of about 1.83.
int calcNumberGaus(double length, double spacing) {
    const double c = length / spacing;
    const int whole = int(c);
    return c == double(whole) ? whole + 1 : whole + 2;
}

// Renders the sections as spots sharing one A and sigma; the sections' own A and Sig are not used.
// out is resized to match pixels index for index.
void calcModelSuperObj(const std::vector<pixelD>& pixels, const std::vector<TSectParam>& sections,
                       double A, double sigma, std::vector<pixelD>& out) {
    out.resize(pixels.size());
    const double k = 0.5 / (sigma * sigma);
    for (size_t i = 0; i < pixels.size(); ++i) {
        double v = 0;
        for (const TSectParam& s : sections) v += A * SpotAt(pixels[i], s.X, s.Y, k);
        out[i].x = pixels[i].x;
        out[i].y = pixels[i].y;
        out[i].A = v;
    }
}

namespace {

// X and Y are taken by value because callers pass the same fields as outputs: x is written first,
// and y still needs the old X. Turning (1,0) by 90 degrees with origin (5,5) gives (5,6).
void Turn(double X, double Y, double x0, double y0, double angle, double& x, double& y) {
    const double phi = angle / 180 * std::numbers::pi;
    x = X * std::cos(phi) + x0 - Y * std::sin(phi);
    y = X * std::sin(phi) + y0 + Y * std::cos(phi);
}

}  // namespace

// Works on a copy and changes just the points' X and Y, so the other fields carry over.
TParamUniformModel coordTransformInvers(const TParamUniformModel& model, double x0, double y0,
                                        double angle) {
    TParamUniformModel out = model;
    for (TParmGauss& g : out.points) Turn(g.X, g.Y, x0, y0, angle, g.X, g.Y);
    return out;
}

std::vector<TSectParam> coordTransformInvers(const std::vector<TSectParam>& sections, double x0,
                                             double y0, double angle) {
    std::vector<TSectParam> out = sections;
    for (TSectParam& s : out) Turn(s.X, s.Y, x0, y0, angle, s.X, s.Y);
    return out;
}

}  // namespace vastrelMath
