/*
 * Fits one-dimensional brightness profiles of a rotated streak to find its position and blur
 * across y and its ends along x. calcParamProjection_Y fits a Gaussian to bins in y;
 * calcStartCentrEndCoord_X_WithConstSigma fits a blurred segment, built from its Fourier spectrum,
 * to bins in x with the blur held at a given sigma. Both go the same way: bin the points, derive a
 * start vector, derive bounds from that start, run the shared Fit, then write diagnostic files.
 * The order of entries in a parameter vector is an unchecked agreement between the start, the
 * bounds and the residual function, so these three must change together.
 */
#include "measure/streak/Profiles.h"

#include <cmath>
#include <new>
#include <numbers>
#include <string>

#include "../correlation/FftwBuffers.h"
#include "measure/correlation/ComplexArray.h"
#include "measure/correlation/SuperObject.h"
#include "measure/streak/ProfilesFits.h"
#include "measure/streak/StreakAxis.h"
#include "optimization.h"
#include "vastrel/files/Paths.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/numerics/AlglibAdapter.h"
#include "vastrel/numerics/ContourShape.h"
#include "vastrel/numerics/Statistics.h"
#include "vastrel/text/Text.h"

namespace vastrelMath {

namespace {

using alglib::ae_int_t;
constexpr double kPi = std::numbers::pi;

// Normalised sinc, with zeros at the nonzero integers; t = 0 is taken apart because the quotient
// would be 0 / 0.
double Sinc(double t) { return t == 0 ? 1.0 : std::sin(kPi * t) / (kPi * t); }

// The diagnostic file beside the result file's name, in the debug folder.
std::string DebugPath(const TRunFiles& files, const std::string& ext) {
    // The folder and the name are joined as they are, with no separator added here.
    return files.debugFolder + vastrelUtils::ExtractFileName(vastrelUtils::ChangeFileExt(files.results, ext), "/");
}

std::string Row(const std::vector<double>& values) {
    std::string line;
    for (size_t i = 0; i < values.size(); ++i)
        line += (i ? "\t" : "") + vastrelUtils::FloatToStr(values[i]);
    return line + "\n";
}

// Segment profile of (x0, L, sigma, A) in d.model.
void Segment(double x0, double L, double sigma, double A, fftw_complex* spectrum,
             fftw_complex* model, int n, fftw_plan backward) {
    // Everything here is in samples, not in the units of the profile's x. The spectrum and model
    // buffers are overwritten by each call, so one set of buffers serves one fit at a time.
    calcSpectrModelFitting1D(x0, L, sigma, A, n, spectrum);
    fftw_execute_dft(backward, spectrum, model);
    normBDFT(model, 1, n);
}

// Sum of v and of i v, and the first largest v.
void Moments(const std::vector<double>& v, double& sum, double& moment, double& peak) {
    // The moment is taken over the index, so moment / sum is a centre in samples: values 0, 1, 3
    // give 7 / 4 = 1.75. An empty vector gives zeros, and the caller must check the sum before
    // dividing.
    sum = moment = 0;
    peak = v.empty() ? 0 : v[0];
    for (size_t i = 0; i < v.size(); ++i) {
        sum += v[i];
        moment += double(i) * v[i];
        if (v[i] > peak) peak = v[i];
    }
}

std::vector<double> Values(const std::vector<pixelD>& profile) {
    std::vector<double> v;
    for (const pixelD& p : profile) v.push_back(p.A);
    return v;
}

// Bounded Levenberg-Marquardt with numerical differences; p holds the start on entry.
void Fit(std::vector<double>& p, const std::vector<double>& lo, const std::vector<double>& hi,
         size_t residuals, double diffStep, int iterations,
         void (*f)(const alglib::real_1d_array&, alglib::real_1d_array&, void*), void* data) {
    // p, lo and hi must have equal length and the same order of entries, and each lower bound must
    // not exceed its upper one.
    alglib::real_1d_array x, lower, upper;
    x.setlength(ae_int_t(p.size()));
    lower.setlength(ae_int_t(p.size()));
    upper.setlength(ae_int_t(p.size()));
    for (size_t i = 0; i < p.size(); ++i) {
        x[ae_int_t(i)] = p[i];
        lower[ae_int_t(i)] = lo[i];
        upper[ae_int_t(i)] = hi[i];
    }
    alglib::minlmstate state;
    alglib::minlmreport report;
    // The residual count must equal the number of entries f writes, as the optimiser sizes its
    // array from it.
    alglib::minlmcreatev(ae_int_t(residuals), x, diffStep, state);
    // All three tolerances are zero, which leaves the iteration count as the limit set here.
    alglibAdapter::minlmsetcond(state, 0, 0, 0, iterations);
    alglib::minlmsetbc(state, lower, upper);
    alglib::minlmoptimize(state, f, nullptr, data);
    alglib::minlmresults(state, x, report);
    for (size_t i = 0; i < p.size(); ++i) p[i] = x[ae_int_t(i)];
}

}  // namespace

// Spectrum of a uniform segment of length L centred at x0 and blurred by a Gaussian: a sinc times
// a Gaussian, with the shift as a phase. The transform is periodic, so a segment reaching past one
// end of the n samples reappears at the other.
void calcSpectrModelFitting1D(const double& x0, const double& L, const double& sigma,
                              const double& A, const int& n, fftw_complex* output) {
    for (int i = 0; i < n; ++i) {
        // The upper half of the indices stands for negative frequencies: for n = 8, i = 0..4 gives
        // 0..4 and i = 5..7 gives -3..-1. Without this a fractional x0 would not yield a proper
        // shift.
        const double f = i <= n / 2 ? i : i - n;
        // At f = 0 this equals A, so A is the sum of the model's samples, not its height. For n =
        // 8 and L = 4 the sinc first vanishes at f = 2.
        const double a = A * Sinc(f * L / n) * std::exp(-std::pow(2 * kPi * sigma * f / n, 2) / 2);
        const double phi = -2 * kPi * f * x0 / n;
        output[i][0] = a * std::cos(phi);
        output[i][1] = a * std::sin(phi);
    }
}

// Parameters are centre, sigma and amplitude. Sigma is a divisor, so its lower bound has to stay
// above zero.
void function_projectionY(const alglib::real_1d_array& p, alglib::real_1d_array& f, void* data) {
    const std::vector<pixelD> profile = *static_cast<const std::vector<pixelD>*>(data);
    for (size_t i = 0; i < profile.size(); ++i) {
        const double u = profile[i].y - p[0];
        f[ae_int_t(i)] = profile[i].A - p[2] * std::exp(-u * u * 0.5 / (p[1] * p[1]));
    }
}

// Parameters are centre, length, sigma and amplitude, the first three in samples. Only the real
// part of the model is compared, and the profile may not be longer than n.
void function_CCSFA_1D(const alglib::real_1d_array& p, alglib::real_1d_array& f, void* data) {
    const auto* d = static_cast<const TdataCCSFA1D*>(data);
    Segment(p[0], p[1], p[2], p[3], d->spectrum, d->model, d->n, d->backward);
    for (size_t i = 0; i < d->profile.size(); ++i) f[ae_int_t(i)] = d->profile[i].A - d->model[i][0];
}

// Here p[2] is the amplitude; sigma comes from the data and must already be in samples.
void function_CCSFA_1D_WithConstSigma(const alglib::real_1d_array& p, alglib::real_1d_array& f,
                                      void* data) {
    const auto* d = static_cast<const TdataCCSFA1D*>(data);
    Segment(p[0], p[1], d->sigma, p[2], d->spectrum, d->model, d->n, d->backward);
    for (size_t i = 0; i < d->profile.size(); ++i) f[ae_int_t(i)] = d->profile[i].A - d->model[i][0];
}

// Fits two profiles at once: each has its own centre and length, while amplitude p[4] and sigma
// p[5] are shared and so tie the two together.
void function_Projection(const alglib::real_1d_array& p, alglib::real_1d_array& f, void* data) {
    const auto* d = static_cast<const TdataProjection*>(data);
    Segment(p[0], p[1], p[5], p[4], d->spectrumAlong, d->modelAlong, d->nAlong, d->backwardAlong);
    Segment(p[2], p[3], p[5], p[4], d->spectrumAcross, d->modelAcross, d->nAcross, d->backwardAcross);
    for (size_t i = 0; i < d->along.size(); ++i) f[ae_int_t(i)] = d->along[i] - d->modelAlong[i][0];
    // The residuals across follow those along in one array, so the fit needs along.size() +
    // across.size() of them.
    for (size_t i = 0; i < d->across.size(); ++i)
        f[ae_int_t(d->along.size() + i)] = d->across[i] - d->modelAcross[i][0];
}

// Both limits are excluded: a point lying exactly on a or b is left out.
std::vector<pixelD> getPartPixelsY(std::vector<pixelD> points, double a, double b) {
    std::vector<pixelD> out;
    for (const pixelD& p : points)
        if (a < p.y && p.y < b) out.push_back(p);
    return out;
}

// Unlike getPartPixelsY, this includes both limits. Previous contents of out are dropped, and
// surplus entries of the longer input are ignored.
void getPartPixels(const std::vector<double>& positions, const std::vector<double>& values,
                   const double& lower, const double& upper, std::vector<double>* out) {
    out->clear();
    for (size_t i = 0; i < positions.size() && i < values.size(); ++i)
        if (lower <= positions[i] && positions[i] <= upper) out->push_back(values[i]);
}

// Means of values in bins of fixed width. Only whole bins are made: 0 to 10 with width 3 gives
// centres 1.5, 4.5 and 7.5, and the stretch from 9 to 10 is not covered.
void calcProjection(const std::vector<double>& positions, const double& lower,
                    const double& upper, const double& width, const std::vector<double>& values,
                    std::vector<double>* centres, std::vector<double>* means) {
    const double span = (upper - lower) / width;
    // A zero width makes the span infinite or NaN, and reversed limits make it negative; each of
    // these gives no bins.
    const size_t bins = span > 0 && std::isfinite(span) ? size_t(span) : 0;
    centres->resize(bins);
    means->resize(bins);
    std::vector<double> in;
    for (size_t n = 0; n < bins; ++n) {
        const double c = lower + width / 2 + double(n) * width;
        (*centres)[n] = c;
        getPartPixels(positions, values, c - width / 2, c + width / 2, &in);
        // The first empty bin ends the walk: its centre is set, but no mean is written for it or
        // for the bins after it.
        if (in.empty()) break;
        (*means)[n] = CalculateAverage(in);
    }
}

// Starts at the brightness-weighted mean of y, in y units and not in samples. The sum of the
// brightness must be nonzero; calcParamProjection_Y checks this first.
std::vector<double> make_init_params_projectionY(const std::vector<pixelD>& profile, double sigma0) {
    double sum = 0, moment = 0;
    for (const pixelD& p : profile) {
        sum += p.A;
        moment += p.y * p.A;
    }
    return {moment / sum, sigma0, searchMaxVal(profile)};
}

// The centre moves by an absolute d, while sigma and amplitude are scaled from the start. With d =
// 10 and factors 0.1 and 5, a start of centre 50 and sigma 2 allows 40..60 and 0.2..10. The scaled
// starts must be positive or the ranges turn over.
void make_init_boundary_projectionY(const std::vector<double>& s, double ampLow, double ampHigh,
                                    int d, double sigmaLow, double sigmaHigh,
                                    std::vector<double>& lower, std::vector<double>& upper) {
    lower = {s[0] - d, s[1] * sigmaLow, s[2] * ampLow};
    upper = {s[0] + d, s[1] * sigmaHigh, s[2] * ampHigh};
}

// The given sigma is converted to samples: 11 points over a span of 20 have 0.5 samples per unit,
// so sigma 3 becomes 1.5. This needs at least two points with different x.
std::vector<double> make_init_params_CCSFA_1D(const std::vector<pixelD>& profile, double sigma) {
    double sum = 0, moment = 0, peak = 0;
    Moments(Values(profile), sum, moment, peak);
    const double n = double(profile.size());
    const double span = profile.empty() ? 0 : profile.back().x - profile.front().x;
    return {moment / sum, n / 2, (n - 1) / span * sigma, peak};
}

// The start length is half the profile, so 2 * s[1] is the whole of it and the length factors are
// fractions of the profile: 40 samples with 0.2 and 1.0 allow 8..40.
void make_init_boundary_CCSFA_1D(const std::vector<double>& s, double ampLow, double ampHigh,
                                 int d, double sigmaLow, double sigmaHigh, double lengthLow,
                                 double lengthHigh, std::vector<double>& lower,
                                 std::vector<double>& upper) {
    lower = {s[0] - d, 2 * s[1] * lengthLow, s[2] * sigmaLow, s[3] * ampLow};
    upper = {s[0] + d, 2 * s[1] * lengthHigh, s[2] * sigmaHigh, s[3] * ampHigh};
}

// Integer halving: 41 samples start at length 20, and the bounds built from that then treat 40 as
// the full length.
std::vector<double> make_init_params_CCSFA_1D_WithConstSigma(const std::vector<pixelD>& profile) {
    double sum = 0, moment = 0, peak = 0;
    Moments(Values(profile), sum, moment, peak);
    return {moment / sum, double(profile.size() / 2), peak};
}

void make_init_boundary_CCSFA_1D_WithConstSigma(const std::vector<double>& s, double ampLow,
                                                double ampHigh, int d, double lengthLow,
                                                double lengthHigh, std::vector<double>& lower,
                                                std::vector<double>& upper) {
    lower = {s[0] - d, 2 * s[1] * lengthLow, s[2] * ampLow};
    upper = {s[0] + d, 2 * s[1] * lengthHigh, s[2] * ampHigh};
}

// Each axis starts with its centre and its length at half the bin count; the amplitude is the sum
// of the values, which matches the meaning of A in the spectrum model.
std::vector<double> make_init_params_projection(const std::vector<double>& along,
                                                const std::vector<double>& across,
                                                const std::vector<double>& values, double sigma0) {
    const double nx = double(along.size() / 2), ny = double(across.size() / 2);
    return {nx, nx, ny, ny, CalculateSumma(values), sigma0};
}

// The length along begins on its lower bound and can only grow, so hx must be at least 0.5. The
// sigma floor of 0.3 is absolute, not a factor, so s[5] * hs must not fall below it.
void make_init_boundary_projection(const std::vector<double>& s, double dx, double dy, double hx,
                                   int hy, double hA, double hs, std::vector<double>& lower,
                                   std::vector<double>& upper) {
    lower = {s[0] - dx, s[1], s[2] - dy, 0, 0, 0.3};
    upper = {s[0] + dx, 2 * s[1] * hx, s[2] + dy, 2 * s[3] * hy, s[4] * hA, s[5] * hs};
}

// On each early return y0 and sigma keep the caller's values, so preset them to tell a fit from
// none.
void calcParamProjection_Y(const std::vector<pixelD>& rotated, const double& yMin,
                           const double& yMax, double sigma0, int bin, double& y0, double& sigma,
                           const TRunFiles& files) {
    const double span = yMax - yMin;
    if (bin <= 0 || !(span >= 0) || !std::isfinite(span)) return;
    // The bin argument is a wanted width; the real one is stretched to fill the span. A span of
    // 25.7 with bin 2 gives 25 / 2 = 12 bins of about 2.14.
    const int64_t count = int64_t(span) / bin;
    if (count < 2) return;
    const double half = span / double(count) / 2;
    std::vector<pixelD> profile(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const double y = yMin + half + double(i) * span / double(count);
        profile[size_t(i)].y = y;
        profile[size_t(i)].A = cMathBr(getPartPixelsY(rotated, y - half, y + half));
    }
    double sum = 0, moment = 0, peak = 0;
    Moments(Values(profile), sum, moment, peak);
    // Without a positive sum and peak there is no start and the amplitude range is empty.
    if (!(sum > 0) || !(peak > 0) || !(sigma0 > 0)) return;
    std::vector<double> p = make_init_params_projectionY(profile, sigma0), lo, hi;
    make_init_boundary_projectionY(p, 0.001, 1e10, 10, 0.1, 5.0, lo, hi);
    Fit(p, lo, hi, profile.size(), 1e-4, 200, function_projectionY, &profile);
    y0 = p[0];
    sigma = p[1];
    vastrelUtils::WriteBytes(DebugPath(files, ".anmodel1DY"), Row({p[0], p[1], p[2]}));
    std::string rows;
    for (const pixelD& s : profile) rows += Row({s.y, s.A});
    vastrelUtils::WriteBytes(DebugPath(files, ".rotateY"), rows);
}

// Finds the ends of the streak in x with the blur fixed. The four outputs keep the caller's values
// when the range or the profile is unusable.
void calcStartCentrEndCoord_X_WithConstSigma(const std::vector<pixelD>& rotated,
                                             const double& xMin, const double& xMax,
                                             double number, double sigma, int bin,
                                             double& start, double& centre, double& end,
                                             double& length, const TRunFiles& files) {
    const double span = xMax - xMin;
    if (bin <= 0 || !(span >= 0) || !std::isfinite(span)) return;
    const int64_t count64 = int64_t(span) / bin;
    // FFTW takes its size as an int, so the count is limited before the narrowing below.
    if (count64 < 2 || count64 > (1 << 30)) return;
    const int count = int(count64);
    const double w = span / count;
    std::vector<pixelD> profile(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double x = xMin + w / 2 + i * w;
        profile[size_t(i)].x = x;
        profile[size_t(i)].A = cMathBr(getPartPixels(rotated, x - w / 2, x + w / 2));
    }
    double sum = 0, moment = 0, peak = 0;
    Moments(Values(profile), sum, moment, peak);
    // The sum divides the moment in the start vector, and a peak of zero or less would leave no
    // valid amplitude range.
    if (!(sum > 0) || !(peak > 0)) return;
    const double xFirst = profile.front().x, xLast = profile.back().x;
    // A std::bad_alloc raised inside ends the call without an error; outputs not yet assigned then
    // stay as they were.
    try {
        fftwbuf::Complex spectrum(static_cast<size_t>(count)), model(static_cast<size_t>(count));
        fftwbuf::Plan forward(fftw_plan_dft_1d(count, model.p, spectrum.p, FFTW_FORWARD, FFTW_ESTIMATE));
        fftwbuf::Plan backward(fftw_plan_dft_1d(count, spectrum.p, model.p, FFTW_BACKWARD, FFTW_ESTIMATE));
        // The blur is a width in samples, as the length and the centre are.
        TdataCCSFA1D data{profile, spectrum.p, model.p, count, forward.p, backward.p,
                          sigma * (count - 1) / (xLast - xFirst)};
        std::vector<double> p = make_init_params_CCSFA_1D_WithConstSigma(profile), lo, hi;
        make_init_boundary_CCSFA_1D_WithConstSigma(p, 0.01, 1e10, 10, 0.2, 1.0, lo, hi);
        Fit(p, lo, hi, profile.size(), 1e-6, 1000, function_CCSFA_1D_WithConstSigma, &data);
        // Distance between neighbouring bin centres, which brings the fit back from samples to x.
        // With xFirst = 101, step = 2, p[0] = 20 and p[1] = 8, the centre is 141, the length 16
        // and the ends 133 and 149.
        const double step = (xLast - xFirst) / (count - 1);
        centre = xFirst + step * p[0];
        length = step * p[1];
        start = centre - length / 2;
        end = centre + length / 2;
        // The centre, length and amplitude are written as fitted, the first two in samples,
        // whereas sigma is the caller's value in x units. The number argument serves this row
        // only.
        vastrelUtils::WriteBytes(DebugPath(files, ".anmodel1D"), Row({p[0], p[1], number, sigma, p[2]}));
    } catch (const std::bad_alloc&) {
        return;
    }
}

}  // namespace vastrelMath
