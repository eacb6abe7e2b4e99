/*
 * Judges how well a sum of round 2D Gaussians describes a set of pixels and turns fits into result
 * records. cResiduals2DGauss has cResDataModel2D compute the model P and the residual I - P of
 * each pixel, then stores a spread and two chi-square-like figures, trimmed of extreme residuals,
 * in the results. cKSI_Small compares the residual pixels of two fits by such figures, and
 * GetResalm_Gauss2D gathers a fit and its object into a VihodExt.
 */
#include "measure/correlation/FitCriteria.h"

#include <algorithm>
#include <cmath>

#include "measure/correlation/SuperObject.h"
#include "specialfunctions.h"
#include "vastrel/numerics/Sort.h"
#include "vastrel/numerics/Statistics.h"
#include "vastrel/numerics/VectorMath.h"
#include "vastrel/formats/TextFile.h"

bool operator<(const pixel& a, const pixel& b) { return FittingNeighbours::compare_points(a, b); }

namespace FittingNeighbours {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTrim = 0.02;

// How many entries the trimmed statistics drop at each end.
size_t trimCount(size_t n, double fraction) {
    // The product is cut down, but at least one entry goes at each end: with 0.02, n = 120 gives 2
    // (from 2.4) and n = 30 gives 1 (from 0.6). Callers must check n <= 2 * k before they use n -
    // 2 * k, which is unsigned.
    const auto k = static_cast<size_t>(static_cast<double>(n) * fraction);
    return k < 1 ? 1 : k;
}

}  // namespace

// Appends to the three outputs without clearing them. sig2[k] and norm[k] must belong to
// results[k], and sig2 must not be zero, or a pixel on the centre gives 0 / 0.
void cResDataModel2D(const std::vector<pixel>& pixels, const std::vector<TALM>& results,
                     const std::vector<double>& sig2, const std::vector<double>& norm,
                     std::vector<TIPXY>& residualPixels, std::vector<double>& residuals,
                     std::vector<double>& weights) {
    // Each result's exponentials over all pixels first, many at a time (each the one
    // std::exp gives), then every pixel's sums in the results' order.
    const size_t n = pixels.size(), count = results.size();
    std::vector<double> e(n * count);
    for (size_t k = 0; k < count; ++k) {
        double* column = e.data() + k * n;
        for (size_t i = 0; i < n; ++i) {
            const double dy = pixels[i].y - results[k].Y;
            const double dx = pixels[i].x - results[k].X;
            // The exponent stays positive and its exponential divides later: far from the centre
            // it may overflow to infinity, and the term then becomes 0.
            column[i] = (dy * dy + dx * dx) / (2 * sig2[k]);
        }
        vastrelMath::vecmath::Exp(column, column, n);
    }
    residualPixels.reserve(residualPixels.size() + n);
    residuals.reserve(residuals.size() + n);
    weights.reserve(weights.size() + n);
    for (size_t i = 0; i < n; ++i) {
        const pixel& p = pixels[i];
        double P = 0;
        double w = 0;
        for (size_t k = 0; k < count; ++k) {
            const double ek = e[k * n + i];
            P += results[k].A / (norm[k] * ek);
            // w is what P would be if A were 1 in all results.
            w += 1 / (norm[k] * ek);
        }
        residualPixels.push_back(TIPXY{P, p.A, p.x, p.y, p.mark2, p.bad});
        residuals.push_back(p.A - P);
        weights.push_back(w);
    }
}

namespace {

struct TrimmedFigures {
    double mean = 0, q1 = 0, q2 = 0;
};

// The trimmed mean of the residuals, cHI_1 and cHI_2 of the residual pixels from one
// ascending sort, where residuals holds just the pixels' I - P, all finite: the three
// sorted the same values, a descending sort's values are the ascending ones reversed, and
// the trimmed pixels of cHI_2 come in the ascending sort's order. The sums run in the
// order each function's own runs.
TrimmedFigures TrimmedFromOneSort(const std::vector<double>& residuals,
                                  const std::vector<TIPXY>& pixels, double noise) {
    TrimmedFigures out;
    std::vector<size_t> index;
    const std::vector<double> sorted = vastrelUtils::QuickSort(residuals, index);
    const size_t n = sorted.size();
    const size_t k = trimCount(n, kTrim);
    if (n <= 2 * k) return out;
    double sum = 0;
    for (size_t i = k; i < n - k; ++i) sum += sorted[i];
    out.mean = sum / static_cast<double>(n - 2 * k);
    sum = 0;
    // Runs from n - k - 1 down to k, the order in which cHI_1 meets its descending values, because
    // floating-point sums depend on order. For n = 5 and k = 1 it visits 3, 2, 1.
    for (size_t i = n - k; i-- > k;) {
        const double q = sorted[i] / noise;
        sum += q * q;
    }
    out.q1 = sum;
    double SI = 0;
    double SP = 0;
    for (size_t i = k; i < n - k; ++i) {
        SI += pixels[index[i]].I;
        SP += pixels[index[i]].P;
    }
    sum = 0;
    for (size_t i = k; i < n - k; ++i) {
        const TIPXY& p = pixels[index[i]];
        const double e = p.P / SP;
        const double d = p.I / SI - e;
        sum += d * d / e;
    }
    out.q2 = static_cast<double>(n - 2 * k) * sum;
    return out;
}

}  // namespace

// All results together form the model, so each receives the same figures and residual pixels.
// residualPixels is cleared but residuals is not: entries the caller left there count in the mean
// and spread, and the differing sizes rule out the single sort.
void cResiduals2DGauss(const std::vector<pixel>& pixels, std::vector<TALM>& results,
                       const ObjStrob& strobe, const std::string& folder, int32_t group,
                       bool writeStrobe, std::vector<double>& residuals, double noise,
                       std::vector<TIPXY>& residualPixels) {
    residualPixels.clear();
    std::vector<double> sig2;
    std::vector<double> norm;
    for (const auto& r : results) {
        sig2.push_back(r.Sig * r.Sig);
        // With this norm A is the Gaussian's volume, not its height: A = 100 and Sig = 1 peak at
        // 100 / 6.283, about 15.9.
        norm.push_back(2 * kPi * r.Sig * r.Sig);
    }
    std::vector<double> weights;
    cResDataModel2D(pixels, results, sig2, norm, residualPixels, residuals, weights);
    if (writeStrobe) SetStrobeData(pixels, results, strobe, folder, group);

    TrimmedFigures t;
    // (A residual that is not a number has no order: the three sort on their own.)
    if (residuals.size() == residualPixels.size() &&
        std::all_of(residuals.begin(), residuals.end(), [](double r) { return std::isfinite(r); })) {
        t = TrimmedFromOneSort(residuals, residualPixels, noise);
    } else {
        t.mean = vastrelMath::CalculateAverage(pBracdouble(residuals, kTrim));
        t.q1 = cHI_1(residualPixels, noise, kTrim);
        t.q2 = cHI_2(residualPixels, kTrim);
    }
    const double mean = t.mean, q1 = t.q1, q2 = t.q2;
    // The mean is trimmed, but the spread is taken over all residuals, outliers included.
    const double spread = vastrelMath::CalculateSKO(residuals, mean);
    for (auto& r : results) {
        r.RMSFit = spread;
        r.FitQ1 = q1;
        r.FitQ2 = q2;
        r.Residuals = residualPixels;
    }
}

// Strobe limits are inclusive, so Xmin 10 and Xmax 14 give 5 columns. Pixels outside are skipped,
// and cells without a pixel stay 0 in the tables written.
void SetStrobeData(const std::vector<pixel>& pixels, const std::vector<TALM>& results,
                   const ObjStrob& strobe, const std::string& folder, int32_t group) {
    const int32_t W = strobe.Xmax - strobe.Xmin + 1;
    const int32_t H = strobe.Ymax - strobe.Ymin + 1;
    if (W <= 0 || H <= 0) return;
    // One line per column of the strobe, so the tables are indexed [column][row].
    using Table = std::vector<std::vector<double>>;
    const Table blank(static_cast<size_t>(W), std::vector<double>(static_cast<size_t>(H), 0.0));
    Table measured = blank;
    Table residual = blank;
    Table model = blank;
    std::vector<Table> single(results.size(), blank);
    for (const auto& p : pixels) {
        const int32_t c = p.x - strobe.Xmin;
        const int32_t r = p.y - strobe.Ymin;
        if (c < 0 || c >= W || r < 0 || r >= H) continue;
        const auto cu = static_cast<size_t>(c);
        const auto ru = static_cast<size_t>(r);
        double sum = 0;
        for (size_t k = 0; k < results.size(); ++k) {
            const TALM& a = results[k];
            const double s2 = a.Sig * a.Sig;
            const double dy = p.y - a.Y;
            const double dx = p.x - a.X;
            const double g = a.A / (2 * kPi * s2 * std::exp((dy * dy + dx * dx) / (2 * s2)));
            single[k][cu][ru] = g;
            sum += g;
        }
        model[cu][ru] = sum;
        measured[cu][ru] = p.A;
        residual[cu][ru] = p.A - sum;
    }
    const std::string c = std::to_string(group);
    vastrelUtils::Write(folder + "/" + "0ADU_" + c + ".txt", measured);
    vastrelUtils::Write(folder + "/" + "0RES" + c + ".txt", residual);
    vastrelUtils::Write(folder + "/" + "0Model" + c + ".txt", model);
    for (size_t k = 0; k < single.size(); ++k)
        vastrelUtils::Write(folder + "/" + "mi_" + std::to_string(k) + "_" + c + ".txt", single[k]);
}

std::vector<double> pBracdouble(std::vector<double> values, double fraction) {
    const size_t n = values.size();
    const size_t k = trimCount(n, fraction);
    if (n <= 2 * k) return {};
    std::vector<size_t> index;
    const std::vector<double> sorted = vastrelUtils::QuickSort(values, index);
    return std::vector<double>(sorted.begin() + static_cast<std::ptrdiff_t>(k),
                               sorted.begin() + static_cast<std::ptrdiff_t>(n - k));
}

// Trims by I - P and returns the rest in that order, so positions no longer match those of the
// input or of another trimmed list.
std::vector<TIPXY> pBracIPXY(std::vector<TIPXY> pixels, double fraction) {
    const size_t n = pixels.size();
    const size_t k = trimCount(n, fraction);
    if (n <= 2 * k) return {};
    std::vector<double> keys;
    keys.reserve(n);
    for (const auto& p : pixels) keys.push_back(p.I - p.P);
    std::vector<size_t> index;
    vastrelUtils::QuickSort(keys, index);
    std::vector<TIPXY> out;
    out.reserve(n - 2 * k);
    for (size_t i = k; i < n - k; ++i) out.push_back(pixels[index[i]]);
    return out;
}

// Sums (residual / noise) squared over the kept pixels without dividing by their number; noise
// must not be zero. Residuals -9, -2, 1, 4, 20 with noise 2 and one dropped at each end give 4 +
// 0.25 + 1 = 5.25.
double cHI_1(std::vector<TIPXY> pixels, double noise, double fraction) {
    const size_t n = pixels.size();
    if (n == 0) return 0;
    const size_t k = trimCount(n, fraction);
    if (n <= 2 * k) return 0;
    std::vector<double> r;
    r.reserve(n);
    for (const auto& p : pixels) r.push_back(p.I - p.P);
    std::vector<size_t> index;
    const std::vector<double> sorted = vastrelUtils::QuickSortDown(r, index);
    double sum = 0;
    for (size_t i = k; i < n - k; ++i) {
        const double q = sorted[i] / noise;
        sum += q * q;
    }
    return sum;
}

double cHI_2(std::vector<TIPXY> pixels, double fraction) {
    const std::vector<TIPXY> t = pBracIPXY(std::move(pixels), fraction);
    if (t.empty()) return 0;
    double SI = 0;
    double SP = 0;
    for (const auto& p : t) {
        SI += p.I;
        SP += p.P;
    }
    double sum = 0;
    for (const auto& p : t) {
        const double e = p.P / SP;
        const double d = p.I / SI - e;
        sum += d * d / e;
    }
    return static_cast<double>(t.size()) * sum;
}

double cRMSFITT(std::vector<TIPXY> pixels) {
    std::vector<double> r;
    r.reserve(pixels.size());
    for (const auto& p : pixels) r.push_back(p.I - p.P);
    return vastrelMath::CalculateSKO(r, vastrelMath::CalculateAverage(r));
}

// Each term equals (I2 - P2)^2 - (I2 - P1)^2, so the result is positive when first's model lies
// nearer to second's pixels. I2 = 10, P1 = 9, P2 = 7 and noise 1 give 4 * 2 / 2 = 4. Pairs go by
// position, so both lists must hold the same pixels in the same order.
double cKSI(std::vector<TIPXY> first, std::vector<TIPXY> second, double noise) {
    if (first.empty()) return 0;
    double sum = 0;
    // Pairs stop at the shorter list rather than reading past the second one.
    const size_t n = std::min(first.size(), second.size());
    for (size_t i = 0; i < n; ++i) {
        const double P1 = first[i].P;
        const double P2 = second[i].P;
        const double I2 = second[i].I;
        sum += (2 * I2 - P2 - P1) * (P1 - P2);
    }
    return sum / (2 * noise * noise);
}

// Positions 0 to 7 hold the cKSI value, the chi-square bound, two spreads, two cHI_1 and two cHI_2
// values. They all stay -1 when a fit has no residual pixels or the two selections differ in size.
std::array<double, 8> cKSI_Small(VihodExt first, VihodExt second, VihodExt third, double noise,
                                 double probability, std::string) {
    std::array<double, 8> out;
    out.fill(-1);
    if (first.Residuals.empty() || second.Residuals.empty() || third.Residuals.empty())
        return out;
    const std::vector<TIPXY> a = GetIPXY_Obj(first.Residuals, 1);
    const std::vector<TIPXY> b = GetIPXY_ObjAdd(second.Residuals, 1);
    if (a.size() != b.size()) return out;
    out[4] = cHI_1(a, noise, kTrim);
    out[5] = cHI_1(b, noise, kTrim);
    out[6] = cHI_2(a, kTrim);
    out[7] = cHI_2(b, kTrim);
    // b goes first, so a positive value favours the second fit. The lists go in untrimmed because
    // trimming reorders them.
    out[0] = cKSI(b, a, noise);
    out[2] = cRMSFITT(pBracIPXY(a, kTrim));
    out[3] = cRMSFITT(pBracIPXY(b, kTrim));
    const double dof = static_cast<double>(b.size()) - 4;
    if (dof <= 0)
        out[1] = 0;
    else if (probability > 0 && probability <= 1)
        out[1] = alglib::invchisquaredistribution(dof, probability);
    // A probability outside (0, 1] has no bound; position 1 stays -1.
    return out;
}

// Approximates the chi-square value with v degrees of freedom whose upper tail is p, by a series
// in a normal deviate z. p = 0.05 gives z of about 1.645, and v = 10 then about 18.3. v must be
// positive; p outside 0.001 to 0.999 returns -1.
double cHI(double v, double p) {
    if (p < 0.001 || p > 0.999) return -1;
    double z;
    if (p < 0.5)
        z = 2.0637 * std::pow(std::log(1 / p) - 0.16, 0.4274) - 1.5774;
    else
        z = -2.0637 * std::pow(std::log(1 / (1 - p)) - 0.16, 0.4274) + 1.5774;
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double s2v = std::sqrt(2 * v);
    return v + z * s2v + 2 * (z2 - 1) / 3 + z * (z2 - 7) / (9 * s2v) -
           (6 * z4 + 14 * z2 - 32) / (405 * v) +
           z * (9 * z4 + 256 * z2 - 433) / (4860 * std::sqrt(2.0) * std::pow(v, 1.5));
}

// Keeps the input order, on which the pairing in cKSI relies.
std::vector<TIPXY> GetIPXY_Obj(std::vector<TIPXY> pixels, int32_t mark) {
    std::vector<TIPXY> out;
    for (const auto& p : pixels)
        if (p.Mark == mark) out.push_back(p);
    return out;
}

std::vector<TIPXY> GetIPXY_ObjAdd(std::vector<TIPXY> pixels, int32_t added) {
    std::vector<TIPXY> out;
    for (const auto& p : pixels)
        if (p.Added == added) out.push_back(p);
    return out;
}

VihodExt GetResalm_Gauss2D(const TALM& result, const TFittObject& object, TTypeBlob model,
                           int32_t strobeSize, double background, double noise, BlobCode code) {
    VihodExt r;
    r.Index = object.Number;
    r.Peak = object.Peak;
    static_cast<TSegmentMeasures&>(r) = static_cast<const TSegmentMeasures&>(object);
    r.PixelCount = static_cast<int32_t>(object.Pixels.size());
    r.Pixels = object.Pixels;
    r.Code = code;
    r.Model = model;
    r.X = result.X;
    r.Y = result.Y;
    r.A = result.A;
    r.FitValue = result.Bkg;
    r.sig = result.Sig;
    r.rms = result.RMSFit;
    r.FitExtra1 = result.FitQ1;
    r.FitExtra2 = result.FitQ2;
    r.Iterations = result.Iter;
    r.Termination = result.TypeEndIter;
    r.FitStat1 = result.ParExtra;
    r.FitStat2 = result.Fi;
    r.FitStat3 = result.LengthPath;
    r.FitStatN = result.N;
    r.Residuals = result.Residuals;
    // Comes last because it is handed r with the fitted values already in place.
    vastrelMath::CalcAndCheckSomeFittParams(object, strobeSize, background, noise, r);
    return r;
}

// An A of exactly 2.0 is dropped, as is one that is not a number; the rest keep their order.
void pEraseFailBlobs(std::vector<VihodExt>& results) {
    std::vector<VihodExt> kept;
    for (auto& r : results)
        if (r.A > 2.0) kept.push_back(std::move(r));
    results = std::move(kept);
}

// Returns the A-weighted mean position relative to (x0, y0): x of 10 and 12 with A of 1 and 3 and
// x0 = 10 give 6 / 4 = 1.5. The A values must not sum to zero, which also rules out an empty
// object.
std::pair<double, double> calc_xy(TFittObject object, double x0, double y0) {
    double sx = 0;
    double sy = 0;
    double s = 0;
    for (const auto& p : object.Pixels) {
        sx += (p.x - x0) * p.A;
        sy += (p.y - y0) * p.A;
        s += p.A;
    }
    return {sx / s, sy / s};
}

double CalcSumBr_multi(const std::vector<pixel>& pixels, int32_t tag) {
    double s = 0;
    for (const auto& p : pixels)
        if (p.bad == tag) s += p.A;
    return s;
}

bool sortDouble(double a, double b) { return a > b; }

// A strict order that ignores mark2 and bad. It agrees with equal_points, so sorting puts
// duplicates next to each other.
bool compare_points(const pixel& a, const pixel& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.A < b.A;
}

bool equal_points(const pixel& a, const pixel& b) { return a.x == b.x && a.y == b.y && a.A == b.A; }

}  // namespace FittingNeighbours
