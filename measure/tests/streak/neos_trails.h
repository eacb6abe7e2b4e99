#pragma once
// Trails for measuring the numerical streak fit: frames from the synthetic frame writer
// (PSF sigma 1.5, a known flat background, Gaussian noise), trails scaled to a
// matched-filter signal-to-noise ratio (sqrt of the sum of the noiseless trail's squared
// pixels over the noise sigma), the contour a detector would hand over (the pixels more
// than 2 noise sigmas above the background in the PSF-smoothed frame near the trail, its
// shape from their second moments), the Cramer-Rao bound of the trail model by numerical
// derivatives of the same renderer, and the library's circular Gaussian fit of the same
// pixels for comparison.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "measure/correlation/FittingObjects.h"
#include "measure/correlation/GaussFit.h"
#include "measure/streak/AnalyticFit.h"
#include "measure/streak/NeosKeltrana.h"
#include "measure/streak/Profiles.h"
#include "measure/streak/StreakAxis.h"
#include "measure/streak/StreakCentre.h"
#include "vastrel/numerics/AlglibAdapter.h"

namespace neostrails {

constexpr double kPi = std::numbers::pi;
constexpr double kPsfSigma = 1.5;
constexpr double kBackground = 1000.0;
constexpr double kNoise = 10.0;
constexpr int kSide = 128;
// Every trail is centred here, off the pixel grid.
constexpr double kXc = 64.37;
constexpr double kYc = 63.81;

// A trail's true values.
struct Truth {
    double xc = kXc;
    double yc = kYc;
    double length = 0;
    double angle = 0;  // degrees
    double flux = 0;
    double sigma = kPsfSigma;
};

inline orvextest::SynthTrail TrailOf(const Truth& t) {
    const double c = std::cos(t.angle / 180 * kPi), s = std::sin(t.angle / 180 * kPi);
    orvextest::SynthTrail trail;
    trail.x1 = t.xc - t.length / 2 * c;
    trail.y1 = t.yc - t.length / 2 * s;
    trail.x2 = t.xc + t.length / 2 * c;
    trail.y2 = t.yc + t.length / 2 * s;
    trail.flux = t.flux;
    trail.sigma = t.sigma;
    return trail;
}

// The frame of one noise draw (seed), or the noiseless trail alone (noise 0, background 0).
inline Matrix2D<double> Frame(const Truth& t, uint32_t seed, bool noiseless = false) {
    orvextest::SynthFrame f;
    f.width = f.height = kSide;
    f.background = noiseless ? 0 : kBackground;
    f.noise = noiseless ? 0 : kNoise;
    f.seed = seed;
    f.trails.push_back(TrailOf(t));
    return orvextest::RenderFrame(f);
}

inline double SumOfSquares(const Matrix2D<double>& m) {
    double s = 0;
    for (uint64_t i = 0; i < m.size(); ++i) s += m.data[i] * m.data[i];
    return s;
}

// The trail of the given length and angle whose matched-filter SNR is snr.
inline Truth TrailWithSnr(double length, double angle, double snr) {
    Truth t;
    t.length = length;
    t.angle = angle;
    t.flux = 1;
    t.flux = snr * kNoise / std::sqrt(SumOfSquares(Frame(t, 0, true)));
    return t;
}

inline double DistanceToSegment(const Truth& t, double x, double y) {
    const orvextest::SynthTrail s = TrailOf(t);
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1, L2 = dx * dx + dy * dy;
    const double u = L2 > 0 ? std::clamp(((x - s.x1) * dx + (y - s.y1) * dy) / L2, 0.0, 1.0) : 0.0;
    return std::hypot(x - (s.x1 + u * dx), y - (s.y1 + u * dy));
}

// The frame above the background smoothed by the PSF (a kernel of sum 1, 4 sigmas wide),
// as a detector's matched filter sees it, and the noise sigma that is left after it.
inline Matrix2D<double> Smoothed(const Matrix2D<double>& frame) {
    const int r = int(std::ceil(4 * kPsfSigma));
    std::vector<double> k(size_t(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += k[size_t(i + r)] = std::exp(-0.5 * i * i / (kPsfSigma * kPsfSigma));
    for (double& v : k) v /= sum;
    const int rows = int(frame.rows), cols = int(frame.cols);
    Matrix2D<double> across(frame.rows, frame.cols), out(frame.rows, frame.cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            double v = 0;
            for (int i = -r; i <= r; ++i)
                if (x + i >= 0 && x + i < cols) v += k[size_t(i + r)] * (frame(uint64_t(y), uint64_t(x + i)) - kBackground);
            across(uint64_t(y), uint64_t(x)) = v;
        }
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            double v = 0;
            for (int i = -r; i <= r; ++i)
                if (y + i >= 0 && y + i < rows) v += k[size_t(i + r)] * across(uint64_t(y + i), uint64_t(x));
            out(uint64_t(y), uint64_t(x)) = v;
        }
    return out;
}

inline double SmoothedNoise() {
    const int r = int(std::ceil(4 * kPsfSigma));
    double sum = 0, squares = 0;
    for (int i = -r; i <= r; ++i) {
        const double v = std::exp(-0.5 * i * i / (kPsfSigma * kPsfSigma));
        sum += v;
        squares += v * v;
    }
    return kNoise * squares / (sum * sum);  // the 2-D kernel's root sum of squares is the square of the 1-D one's
}

// The contour a detector would hand over: the pixels more than 2 noise sigmas above the
// background in the PSF-smoothed frame, within 4 PSF sigmas of the trail, with their
// values from the frame itself. Thresholding the frame's own pixels would keep only those
// the noise lifts, which biases any fit of them. Peak at the brightest, one link, the
// weighted centre (weights above the background), and length, width and angle of the
// pixel set from its second moments (a uniform bar of length l has variance l^2 / 12
// along it).
inline TObjKontur Contour(const Matrix2D<double>& frame, const Truth& t) {
    TObjKontur c;
    const double reach = 4 * kPsfSigma;
    const Matrix2D<double> smooth = Smoothed(frame);
    const double threshold = 2 * SmoothedNoise();
    double best = -1e300, sw = 0, sx = 0, sy = 0;
    for (int y = 0; y < int(frame.rows); ++y)
        for (int x = 0; x < int(frame.cols); ++x) {
            const double v = frame(uint64_t(y), uint64_t(x));
            if (smooth(uint64_t(y), uint64_t(x)) <= threshold || DistanceToSegment(t, x, y) > reach) continue;
            c.Pixels.push_back(pixel{x, y, v, 0, 0});
            sw += v - kBackground;
            sx += (v - kBackground) * x;
            sy += (v - kBackground) * y;
            if (v > best) {
                best = v;
                c.Peak.X = x;
                c.Peak.Y = y;
                c.Peak.Brightness = v;
            }
        }
    c.Numbers = {0};
    if (c.Pixels.empty()) return c;
    c.Xw = sx / sw;
    c.Yw = sy / sw;
    double mx = 0, my = 0;
    for (const pixel& p : c.Pixels) {
        mx += p.x;
        my += p.y;
    }
    const double n = double(c.Pixels.size());
    mx /= n;
    my /= n;
    double xx = 0, yy = 0, xy = 0;
    for (const pixel& p : c.Pixels) {
        xx += (p.x - mx) * (p.x - mx);
        yy += (p.y - my) * (p.y - my);
        xy += (p.x - mx) * (p.y - my);
    }
    xx /= n;
    yy /= n;
    xy /= n;
    const double mid = (xx + yy) / 2, half = std::sqrt((xx - yy) * (xx - yy) / 4 + xy * xy);
    c.Length = std::sqrt(12 * (mid + half));
    c.Width = std::sqrt(12 * std::max(0.0, mid - half));
    c.Angle = 0.5 * std::atan2(2 * xy, xx - yy) * 180 / kPi;
    c.Xc = mx;
    c.Yc = my;
    c.Asegm = sw;
    TStrobe box{c.Pixels[0].x, c.Pixels[0].y, c.Pixels[0].x, c.Pixels[0].y};
    for (const pixel& p : c.Pixels) {
        box.xmin = std::min(box.xmin, p.x);
        box.ymin = std::min(box.ymin, p.y);
        box.xmax = std::max(box.xmax, p.x);
        box.ymax = std::max(box.ymax, p.y);
    }
    c.Rect = c.Strob = box;
    return c;
}

// Angles of a segment agree modulo 180 degrees.
inline double AngleGap(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 180.0);
    return std::min(d, 180.0 - d);
}

// Cramer-Rao bounds of the trail model (centre, length, angle, flux, width free; the
// background known) from the renderer's numerical derivatives over the whole frame.
struct Bounds {
    double centre = 0;  // radial: sqrt(var x + var y)
    double length = 0;
    double angle = 0;  // degrees
    double flux = 0;
    double along = 0;  // the centre along the trail's axis
    bool ok = false;
};

inline Bounds CramerRao(const Truth& t) {
    constexpr int P = 6;
    // The renderer draws a trail as ceil(length / 0.25) + 1 spots; a length derivative
    // must not straddle a change of that count.
    auto spots = [](double length) { return int(std::ceil(length / 0.25)) + 1; };
    const double h[P] = {1e-3, 1e-3, 1e-3, 1e-3, 1e-3 * t.flux, 1e-4};
    std::vector<std::vector<double>> d(P);
    for (int k = 0; k < P; ++k) {
        auto moved = [&](double by) {
            Truth m = t;
            double* v[P] = {&m.xc, &m.yc, &m.length, &m.angle, &m.flux, &m.sigma};
            *v[k] += by;
            return Frame(m, 0, true);
        };
        double up = h[k], down = h[k];
        if (k == 2) {
            if (spots(t.length + h[k]) != spots(t.length)) up = 0;
            if (spots(t.length - h[k]) != spots(t.length)) down = 0;
        }
        const Matrix2D<double> a = moved(up), b = moved(-down);
        d[size_t(k)].resize(a.size());
        for (uint64_t i = 0; i < a.size(); ++i) d[size_t(k)][i] = (a.data[i] - b.data[i]) / (up + down);
    }
    // Fisher matrix (in units of the noise variance) and its inverse by Gauss-Jordan.
    double F[P][2 * P] = {};
    for (int i = 0; i < P; ++i) {
        for (int j = 0; j < P; ++j) {
            double s = 0;
            for (size_t q = 0; q < d[0].size(); ++q) s += d[size_t(i)][q] * d[size_t(j)][q];
            F[i][j] = s / (kNoise * kNoise);
        }
        F[i][P + i] = 1;
    }
    for (int c = 0; c < P; ++c) {
        int pivot = c;
        for (int r = c + 1; r < P; ++r)
            if (std::fabs(F[r][c]) > std::fabs(F[pivot][c])) pivot = r;
        if (F[pivot][c] == 0) return {};
        for (int j = 0; j < 2 * P; ++j) std::swap(F[c][j], F[pivot][j]);
        const double diag = F[c][c];
        for (int j = 0; j < 2 * P; ++j) F[c][j] /= diag;
        for (int r = 0; r < P; ++r) {
            if (r == c) continue;
            const double f = F[r][c];
            for (int j = 0; j < 2 * P; ++j) F[r][j] -= f * F[c][j];
        }
    }
    Bounds b;
    b.centre = std::sqrt(F[0][P + 0] + F[1][P + 1]);
    b.length = std::sqrt(F[2][P + 2]);
    b.angle = std::sqrt(F[3][P + 3]);
    b.flux = std::sqrt(F[4][P + 4]);
    const double c = std::cos(t.angle / 180 * kPi), s = std::sin(t.angle / 180 * kPi);
    b.along = std::sqrt(c * c * F[0][P + 0] + 2 * c * s * F[0][P + 1] + s * s * F[1][P + 1]);
    b.ok = std::isfinite(b.centre);
    return b;
}

// One measurement of a trail.
struct Measured {
    bool ok = false;
    double x = 0, y = 0, angle = 0, length = 0, flux = 0;
};

// The numerical streak fit through its driver. Its length is that of the segment the
// chain stands for: N spots one sigma apart cover N sigma.
inline Measured StreakFit(const Matrix2D<double>& frame, const TObjKontur& contour) {
    std::vector<VihodExt> results(1);
    results[0].Code = bcBpx;  // stays when the driver leaves the entry alone
    const Matrix2D<bool> mask(frame.rows, frame.cols);
    NeosKeltrana::fitting_neos_corr({}, {contour}, frame, mask, kNoise, kBackground, false, results);
    const VihodExt& r = results[0];
    Measured m;
    m.ok = r.Code == bcOk && r.Index == 0 && NeosKeltrana::StreakSpots(r) > 0;
    m.x = r.X;
    m.y = r.Y;
    m.angle = NeosKeltrana::StreakAngle(r);
    m.length = NeosKeltrana::StreakSpots(r) * r.sig;
    m.flux = r.A;
    return m;
}

// The median centre of the contour's pixels above the background, started from the
// contour's weighted centre along its second-moment angle: sections along Wu lines over
// 0.8 of its length with Gaussian profile fits, the clipped line or parabola, the
// numerical median (the default variant); or the first form (weighted sections, mean line)
// with the numerical median.
inline Measured MedianCentre(const vastrelMath::TRunFiles& settings, const TObjKontur& contour, bool firstForm) {
    Measured m;
    if (contour.Pixels.empty()) return m;
    TParamNumericallyModel model;
    for (const pixel& p : contour.Pixels) model.Pixels.push_back(pixel{p.x, p.y, p.A - kBackground, 0, 0});
    model.Xc = contour.Xw;
    model.Yc = contour.Yw;
    m.ok = firstForm ? vastrelMath::pcCalculationNumericallyMedianCenterSuperObjXY_old(model, contour.Angle, contour.Length,
                                                                                        1, 0.8, 2, 3, false, settings)
                     : vastrelMath::pcCalculationNumericallyMedianCenterSuperObjXY(model, contour.Angle, contour.Length,
                                                                                    kPsfSigma, 1, 0.8, 2, 3, 0.05, 3, true,
                                                                                    true, true, false, settings);
    m.x = model.Xc;
    m.y = model.Yc;
    return m;
}

// The library's circular Gaussian (GaussFit.h) fitted to the same pixels, background
// removed, amplitude, sigma and position free, the position box widened to the trail.
// Its sigma starts from the contour's size (the circle of the same second moment), so
// that it settles on the whole trail rather than on a piece of it; it may take 1000
// steps, as a circle on a long trail lies in a long, nearly flat valley.
inline Measured GaussianFit(const TObjKontur& contour, double halfLength) {
    Measured m;
    if (contour.Pixels.empty()) return m;
    std::vector<TFittObject> group = {vastrelMath::ObjKonturToFittObject(contour, 0)};
    double flux = 0;
    for (pixel& p : group[0].Pixels) {
        p.A -= kBackground;
        flux += p.A;
    }
    group[0].Asegm = flux;
    if (!(flux > 0)) return m;
    const std::vector<pixel> pixels = group[0].Pixels;
    FittingNeighbours::cStartPointsForNeigh(pixels, 0, 0, group);
    TuseParamInGauss use;
    use.fitA = use.fitSig = use.fitX = use.fitY = true;
    const double sigma0 = std::max(kPsfSigma, std::sqrt((contour.Length * contour.Length + contour.Width * contour.Width) / 24));
    TDefaults2D defaults;
    FittingNeighbours::setDefaults2D(group, defaults, sigma0, 0, 0);
    alglib::real_1d_array scale;
    alglib::real_1d_array x = FittingNeighbours::pMakeInitParams(1, 0, sigma0, use, group, scale, 100, 1, 1, 0, 0);
    TBND bounds;
    bounds.dXYmax = halfLength + 3 * kPsfSigma;
    bounds.dXYmin = -bounds.dXYmax;
    alglib::real_1d_array lower, upper;
    FittingNeighbours::pMake_BND_LU(lower, upper, x, group, bounds, use);
    TVoidFittingShort data;
    data.Count = 1;
    data.Pixels = pixels;
    data.Columns = defaults;
    data.Use = use;
    alglib::minlmstate state;
    alglib::minlmcreatevj(alglib::ae_int_t(pixels.size()), x, state);
    vastrelMath::alglibAdapter::minlmsetcond(state, 0, 0, 1e-6, 1000);
    alglib::minlmsetscale(state, scale);
    alglib::minlmsetbc(state, lower, upper);
    alglib::minlmoptimize(state, FittingNeighbours::fvec_2Dgauss, FittingNeighbours::jac_2Dgauss, nullptr, &data);
    alglib::minlmreport report;
    alglib::minlmresults(state, x, report);
    m.ok = report.terminationtype > 0;
    m.x = x[use.idxX];
    m.y = x[use.idxY];
    m.flux = x[use.idxA];
    return m;
}

// RMS figures of one cell of the table.
// The analytic fit of the contour's pixels above the background (started at 1.25 times
// the contour's length, its angle and the PSF sigma), then the segment fit of the profile
// along the fitted axis (bins of 1 px over the rotated pixels' cells) for the centre.
struct AnalyticMeasured {
    bool ok = false;
    double length = 0, angle = 0, x = 0, y = 0;
};

inline AnalyticMeasured AnalyticAndProfile(const vastrelMath::TRunFiles& settings, const TObjKontur& contour) {
    AnalyticMeasured m;
    if (contour.Pixels.empty()) return m;
    TParamNumericallyModel model;
    for (const pixel& p : contour.Pixels) model.Pixels.push_back(pixel{p.x, p.y, p.A - kBackground, 0, 0});
    model.Xc = contour.Xw;
    model.Yc = contour.Yw;
    const TResultCCSFA r = vastrelMath::calculationCenterFittingAnalitic(model, contour.Angle, 1.25 * contour.Length, kPsfSigma);
    m.length = r.L;
    m.angle = r.Angle;
    const std::vector<pixelD> rot = vastrelMath::coordTransform(model.Pixels, contour.Xw, contour.Yw, r.Angle);
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    vastrelMath::searchMinMaxXY(rot, xmin, ymin, xmax, ymax);
    double start = 0, centre = NAN, end = 0, length = 0;
    vastrelMath::calcStartCentrEndCoord_X_WithConstSigma(rot, xmin - 0.5, xmax + 0.5, 0, kPsfSigma, 1, start, centre, end,
                                                         length, settings);
    m.ok = std::isfinite(centre);
    m.x = contour.Xw + centre * std::cos(r.Angle / 180 * kPi);
    m.y = contour.Yw + centre * std::sin(r.Angle / 180 * kPi);
    return m;
}

struct Cell {
    double length = 0, angle = 0, snr = 0;
    int draws = 0;
    int failed = 0;       // streak fits that gave no result
    int gaussFailed = 0;  // Gaussian fits that gave no result
    double centre = 0;      // RMS radial centre error, pixels
    double gaussCentre = 0;  // the same of the Gaussian fit
    double angleError = 0;   // RMS, degrees
    double lengthError = 0;  // RMS, pixels
    double fluxError = 0;    // RMS, relative
    int medianFailed = 0;    // median centres that found no axis
    int firstFormFailed = 0;
    double medianCentre = 0;     // RMS radial centre error of the median centre (default variant)
    double firstFormCentre = 0;  // the same of its first form
    int analyticFailed = 0;      // analytic fits or profiles along that gave no result
    double analyticLength = 0;   // RMS errors of the analytic fit, pixels and degrees
    double analyticAngle = 0;
    double profileAlong = 0;     // RMS error of the profile fit's centre along the axis
    Bounds bound;
};

// Measures draws noise draws of a cell (seeds from firstSeed on): the streak and Gaussian
// fits with fits, the median centres with medians.
inline Cell Measure(double length, double angle, double snr, int draws, uint32_t firstSeed, bool fits = true,
                    bool medians = false, bool analytic = false) {
    Cell cell;
    cell.length = length;
    cell.angle = angle;
    cell.snr = snr;
    cell.draws = draws;
    const Truth t = TrailWithSnr(length, angle, snr);
    cell.bound = CramerRao(t);
    vastrelMath::TRunFiles settings;
    // The median centre leaves its ".nitka" file in the debug folder: a private one.
    std::string folder = (std::filesystem::temp_directory_path() / "neostrails-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) folder.clear();
    settings.debugFolder = folder.empty() ? "" : folder + "/";
    settings.results = settings.frame = "trail.fits";
    double c2 = 0, g2 = 0, a2 = 0, l2 = 0, f2 = 0, m2 = 0, o2 = 0, al2 = 0, aa2 = 0, ap2 = 0;
    int n = 0, ng = 0, nm = 0, no = 0, na = 0;
    // The writer's n point sources make a uniform segment of n steps, not n - 1.
    const int sources = int(std::ceil(t.length / 0.25)) + 1;
    const double segment = t.length * sources / (sources - 1);
    for (int k = 0; k < draws; ++k) {
        const Matrix2D<double> frame = Frame(t, firstSeed + uint32_t(k));
        const TObjKontur contour = Contour(frame, t);
        for (const bool first : {false, true}) {
            if (!medians) break;
            const Measured md = MedianCentre(settings, contour, first);
            const double e2 = (md.x - t.xc) * (md.x - t.xc) + (md.y - t.yc) * (md.y - t.yc);
            if (md.ok && first) {
                o2 += e2;
                ++no;
            } else if (md.ok) {
                m2 += e2;
                ++nm;
            } else {
                ++(first ? cell.firstFormFailed : cell.medianFailed);
            }
        }
        if (analytic) {
            const AnalyticMeasured am = AnalyticAndProfile(settings, contour);
            if (am.ok) {
                al2 += (am.length - segment) * (am.length - segment);
                aa2 += std::pow(AngleGap(am.angle, t.angle), 2);
                const double c = std::cos(t.angle / 180 * kPi), s = std::sin(t.angle / 180 * kPi);
                ap2 += std::pow((am.x - t.xc) * c + (am.y - t.yc) * s, 2);
                ++na;
            } else {
                ++cell.analyticFailed;
            }
        }
        if (!fits) continue;
        const Measured s = StreakFit(frame, contour);
        if (s.ok) {
            c2 += (s.x - t.xc) * (s.x - t.xc) + (s.y - t.yc) * (s.y - t.yc);
            a2 += std::pow(AngleGap(s.angle, t.angle), 2);
            l2 += (s.length - t.length) * (s.length - t.length);
            f2 += std::pow(s.flux / t.flux - 1, 2);
            ++n;
        } else {
            ++cell.failed;
        }
        const Measured g = GaussianFit(contour, length / 2);
        if (g.ok) {
            g2 += (g.x - t.xc) * (g.x - t.xc) + (g.y - t.yc) * (g.y - t.yc);
            ++ng;
        } else {
            ++cell.gaussFailed;
        }
    }
    if (n > 0) {
        cell.centre = std::sqrt(c2 / n);
        cell.angleError = std::sqrt(a2 / n);
        cell.lengthError = std::sqrt(l2 / n);
        cell.fluxError = std::sqrt(f2 / n);
    }
    if (ng > 0) cell.gaussCentre = std::sqrt(g2 / ng);
    if (nm > 0) cell.medianCentre = std::sqrt(m2 / nm);
    if (no > 0) cell.firstFormCentre = std::sqrt(o2 / no);
    if (na > 0) {
        cell.analyticLength = std::sqrt(al2 / na);
        cell.analyticAngle = std::sqrt(aa2 / na);
        cell.profileAlong = std::sqrt(ap2 / na);
    }
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return cell;
}

}  // namespace neostrails
