/*
 * Fits lines and parabolas to points by least squares, drops stray points and finds where a fitted
 * curve meets a straight line. True in a mask means that the point is left out. sigmaClippingCurve
 * builds up such a mask, choiceParameterCurve uses one to pick line or parabola, and
 * calcCoordIntersectionPoint takes a curve of that kind. A curve fitted as x of y carries the
 * swapped flag, which the residuals and the intersection read to exchange the axes.
 * calcMeanGeneralEquationLine does its own clipping and gives the line as Ax + By + C = 0.
 */
#include <cmath>
#include <utility>

#include "measure/streak/StreakCentre.h"
#include "specialfunctions.h"
#include "vastrel/numerics/MatrixAlgebra.h"
#include "vastrel/numerics/Statistics.h"

namespace vastrelMath {

namespace {

// Stands in both coordinates when a curve and a line give no point.
constexpr double kNoCentre = -100;

// Points past the end of a short mask count as kept, so an empty mask keeps them all.
bool Kept(const std::vector<bool>& mask, size_t i) { return i >= mask.size() || !mask[i]; }

// Least squares of v on powers 0 .. degree of u over the kept points; a singular system
// is retried with u and v exchanged, three attempts in all, and gives 0s when it stays so.
TMNKcurve PolynomialFit(const std::vector<double>& x, const std::vector<double>& y,
                        const std::vector<bool>& mask, int degree) {
    const size_t m = size_t(degree) + 1;
    TMNKcurve curve;
    const std::vector<double>* u = &x;
    const std::vector<double>* v = &y;
    std::vector<double> c(m, 0.0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The normal equations need the sums of u^0 to u^(2 * degree) and of v * u^k. The points
        // (0,1), (1,3), (2,5) at degree 1 give powers 3, 3, 5 and rhs 9, 13, which solve to c0 =
        // 1, c1 = 2.
        std::vector<double> powers(2 * m - 1, 0.0), rhs(m, 0.0);
        for (size_t i = 0; i < u->size(); ++i) {
            if (!Kept(mask, i)) continue;
            double p = 1;
            for (size_t k = 0; k < 2 * m - 1; ++k) {
                powers[k] += p;
                if (k < m) rhs[k] += p * (*v)[i];
                p *= (*u)[i];
            }
        }
        Matrix2D<double> normal(m, m);
        for (size_t r = 0; r < m; ++r)
            for (size_t k = 0; k < m; ++k) normal(r, k) = powers[r + k];
        int64_t info = 0;
        alglib::matinvreport report;
        const Matrix2D<double> inverse = vastrelUtils::MatrixInverse(normal, info, report);
        // alglib reports -3 for a singular matrix. Points all at x = 5 cause it at degree 1; with
        // the axes exchanged they fit as c0 = 5, c1 = 0, and swapped says that this is x of y.
        if (info != -3) {
            c = vastrelUtils::UmnogenieMatrix1Arr(inverse, rhs);
            break;
        }
        curve.swapped = true;
        u = &y;
        v = &x;
    }
    curve.c0 = c[0];
    curve.c1 = c[1];
    // A line gets exactly 0 here, and calcCoordIntersectionPoint tests for that to avoid dividing
    // by c2.
    curve.c2 = degree > 1 ? c[2] : 0;
    return curve;
}

// Mean and population sigma (at least 1e-10) of the values the mask keeps.
std::pair<double, double> KeptSpread(const std::vector<double>& values, const std::vector<bool>& mask) {
    const double mean = calcMean(values, mask);
    return {mean, calcRms(values, mask, mean)};
}

// Allows one unit of slack on either side; NaN is never inside.
bool Inside(double v, double lo, double hi) { return lo - 1 <= v && v <= hi + 1; }

}  // namespace

// Appends without clearing, so the vectors must come in empty if they are to hold these sections
// alone.
void convertListSectParam2Vector(const std::vector<TSectParam>& sections, std::vector<double>& x,
                                 std::vector<double>& y) {
    for (const TSectParam& s : sections) {
        x.push_back(s.X);
        y.push_back(s.Y);
    }
}

std::vector<bool> calcCenzor(const std::vector<double>& residuals, double kSigma) {
    return calcCenzor(residuals, kSigma, std::vector<bool>(residuals.size(), false));
}

// The mean and sigma come from the kept values, but every value is judged afresh, so one masked
// before can come back unmasked. For 0, 0, 0, 0, 10 with k = 1.5 the mean is 2 and sigma 4, the
// band is -4 to 8, and 10 is marked.
std::vector<bool> calcCenzor(const std::vector<double>& values, double k, const std::vector<bool>& mask) {
    std::vector<bool> out = mask;
    out.resize(values.size(), false);
    const auto [mean, rms] = KeptSpread(values, mask);
    const double t = k * rms;
    // Written as a negation so that NaN is marked too; when nothing was kept, the mean is NaN and
    // all values are marked.
    for (size_t i = 0; i < values.size(); ++i) out[i] = !(mean - t < values[i] && values[i] < mean + t);
    return out;
}

void getCenzorVector(const std::vector<double>& x, const std::vector<double>& y,
                     const std::vector<bool>& mask, std::vector<double>& xOut, std::vector<double>& yOut) {
    // Collected apart from the outputs, because calcMeanGeneralEquationLine passes the same
    // vectors as input and output.
    std::vector<double> xs, ys;
    for (size_t i = 0; i < x.size(); ++i)
        if (Kept(mask, i)) {
            xs.push_back(x[i]);
            ys.push_back(y[i]);
        }
    xOut = std::move(xs);
    yOut = std::move(ys);
}

std::vector<double> residualNitkaAndMeanGeneralEquationLine(const std::vector<double>& x,
                                                            const std::vector<double>& y,
                                                            const TMNKLine& line) {
    std::vector<double> r(x.size());
    for (size_t i = 0; i < x.size(); ++i) r[i] = y[i] - (line.b * x[i] + line.a);
    return r;
}

void calcMeanGeneralEquationLine(const std::vector<TSectParam>& sections, double kSigma,
                                 int32_t iterations, double& A, double& B, double& C) {
    std::vector<double> x, y;
    convertListSectParam2Vector(sections, x, y);
    // `iterations` counts the refits after the first fit. The clipping that ends the last pass no
    // longer touches A, B and C, so 0 iterations give the plain fit of all sections.
    const int32_t passes = std::max(iterations, 0) + 1;
    for (int32_t pass = 0; pass < passes; ++pass) {
        bool oneX = true;
        for (const double v : x) oneX = oneX && v == x.front();
        // With a single x there is no slope of y, so x is fitted on y. The coefficient of the
        // fitted variable is set to 5: y = 2x + 1 becomes -10, 5, -5, and x = 3 becomes 5, 0, -15.
        if (oneX) {
            const TMNKLine l = cMNKLine3(y, x);  // x = a' + b' y
            A = 5;
            B = -5 * l.b;
            C = -5 * l.a;
        } else {
            const TMNKLine l = cMNKLine3(x, y);
            A = -5 * l.b;
            B = 5;
            C = -5 * l.a;
        }
        std::vector<double> r;
        // Residuals are taken along y for slopes up to 1 and along x for steeper lines, where a
        // small sideways shift would look large in y. Testing B first keeps an upright line out of
        // the division.
        if (B != 0 && std::fabs(A / B) <= 1) {
            r = residualNitkaAndMeanGeneralEquationLine(x, y, TMNKLine{-C / B, -A / B});
        } else {
            r.resize(x.size());
            for (size_t i = 0; i < x.size(); ++i) r[i] = x[i] - ((-B / A) * y[i] + (-C / A));
        }
        getCenzorVector(x, y, calcCenzor(r, kSigma), x, y);
    }
}

TMNKcurve calculationLine(const std::vector<double>& x, const std::vector<double>& y,
                          const std::vector<bool>& mask) {
    return PolynomialFit(x, y, mask, 1);
}

// Needs three different x, where a line needs two. With just two, the parabola is fitted as x of y
// while the line is not, so swapped has to be read from each curve separately.
TMNKcurve calculationParabola(const std::vector<double>& x, const std::vector<double>& y,
                              const std::vector<bool>& mask) {
    return PolynomialFit(x, y, mask, 2);
}

std::vector<double> residualNitkaAndCurve(const std::vector<double>& x, const std::vector<double>& y,
                                          const TMNKcurve& curve, const std::vector<bool>& mask) {
    std::vector<double> r(x.size(), 0.0);
    // A masked point keeps its place with residual 0, so indices still match the points and it
    // adds nothing to a sum of squares.
    for (size_t i = 0; i < x.size(); ++i)
        if (Kept(mask, i)) r[i] = curve.swapped ? x[i] - cModel(y[i], curve) : y[i] - cModel(x[i], curve);
    return r;
}

double calcResidualDispersion(const std::vector<double>& x, const std::vector<double>& y,
                              const TMNKcurve& curve, const std::vector<bool>& mask) {
    double sum = 0;
    for (const double r : residualNitkaAndCurve(x, y, curve, mask)) sum += r * r;
    return sum;
}

TMNKcurve choiceParameterCurve(const std::vector<double>& x, const std::vector<double>& y,
                               double alpha, const std::vector<bool>& mask) {
    std::vector<bool> kept = mask;
    // Filled up to one entry a point, since calcNumFalseElementVector counts entries and would
    // miss the points past a short mask.
    kept.resize(x.size(), false);
    const int32_t n = calcNumFalseElementVector(kept);
    const TMNKcurve line = calculationLine(x, y, kept);
    // The test has no degrees of freedom left below 4 points.
    if (n < 4) return line;
    const int32_t nu = n - 3;
    const double fc = alglib::invfdistribution(1, nu, alpha);
    const TMNKcurve parabola = calculationParabola(x, y, kept);
    const double rssP = calcResidualDispersion(x, y, parabola, kept);
    const double rssL = calcResidualDispersion(x, y, line, kept);
    // The F test for one added coefficient, with nu on the other side. For 13 points and alpha
    // 0.05, nu is 10 and fc about 4.96, so the parabola must lower the sum by at least 0.496 of
    // its own: 15 against 10 passes, 14 against 10 does not. If both sums are 0 the ratio is NaN
    // and the line is taken.
    return (rssL - rssP) / rssP >= fc / nu ? parabola : line;
}

void sigmaClippingCurve(const std::vector<double>& x, const std::vector<double>& y, double kSigma,
                        int32_t iterations, std::vector<bool>& mask) {
    mask.resize(x.size(), false);
    const int32_t passes = std::max(iterations, 0) + 1;
    for (int32_t pass = 0; pass < passes; ++pass) {
        const TMNKcurve parabola = calculationParabola(x, y, mask);
        const TMNKcurve line = calculationLine(x, y, mask);
        // Both curves are fitted and judged before the mask changes, so they see the same points.
        // The mask goes along to keep the 0 residuals of dropped points from narrowing the spread.
        const std::vector<bool> outP = calcCenzor(residualNitkaAndCurve(x, y, parabola, mask), kSigma, mask);
        const std::vector<bool> outL = calcCenzor(residualNitkaAndCurve(x, y, line, mask), kSigma, mask);
        // A point goes only when both curves reject it, so a bent trail does not lose its ends to
        // the line. Marks are only added, and those the caller set stay.
        for (size_t i = 0; i < x.size(); ++i)
            if (outP[i] && outL[i]) mask[i] = true;
    }
}

bool calcCoordIntersectionPoint(double A, double B, double C, const TMNKcurve& curve, double xmin,
                                double xmax, double ymin, double ymax, double& x, double& y) {
    if (curve.swapped) {
        // The curve gives x of y: the same problem with the axes exchanged.
        TMNKcurve plain = curve;
        plain.swapped = false;
        // A goes with B, the x range with the y range, and the outputs trade places. Clearing
        // swapped first is what ends the recursion.
        const bool found = calcCoordIntersectionPoint(B, A, C, plain, ymin, ymax, xmin, xmax, y, x);
        if (!found) x = y = kNoCentre;
        return found;
    }
    x = y = kNoCentre;
    double u = kNoCentre;
    bool found = false;
    // Putting the curve into Ax + By + C = 0 leaves one unknown. For y = 1 + 2x and y = 5 (A 0, B
    // 1, C -5), det is 2 and u = 4 / 2 = 2. The ranges serve only to choose between a parabola's
    // two roots; a single crossing is returned wherever it lies.
    if (curve.c2 == 0) {
        const double det = A + curve.c1 * B;
        if (det != 0) {
            u = -(curve.c0 * B + C) / det;
            found = true;
        }
    } else if (B == 0) {
        if (A != 0) {
            u = -C / A;
            found = true;
        }
    } else {
        const double p = A + curve.c1 * B;
        const double D = p * p - 4 * curve.c2 * B * (curve.c0 * B + C);
        if (D >= 0) {
            // The roots -(p + sqrt D) / (2 B c2) and -(p - sqrt D) / (2 B c2), in that order;
            // the one that would lose its digits to cancellation comes from their product.
            const double q = -(p + std::copysign(std::sqrt(D), p)) / 2;
            // For y = x * x and y = 4, p is 0, D 16 and q -2, so far is -2 and near 2; with both
            // ranges 0 to 10, 2 is taken. When p and D are both 0, near is 0 / 0, but far holds
            // the double root and is tried first.
            const double far = q / (B * curve.c2), near = (curve.c0 * B + C) / q;
            const double x1 = p >= 0 ? far : near, x2 = p >= 0 ? near : far;
            for (const double root : {x1, x2})
                if (Inside(root, xmin, xmax) && Inside(cModel(root, curve), ymin, ymax)) {
                    u = root;
                    found = true;
                    break;
                }
        }
    }
    if (!found || !std::isfinite(u) || !std::isfinite(cModel(u, curve))) return false;
    x = u;
    y = cModel(u, curve);
    return true;
}

// Solves the two equations by determinants: x = 2 (1, 0, -2) and y = 3 (0, 1, -3) give det 1 and
// the point (2, 3). Parallel lines return false with x and y left as they were, unlike the curve
// form, which overwrites them.
bool calcCoordIntersectionPoint(double A1, double B1, double C1, double A2, double B2, double C2,
                                double& x, double& y) {
    const double det = A1 * B2 - A2 * B1;
    if (det == 0 || !std::isfinite(det)) return false;
    const double px = (B1 * C2 - B2 * C1) / det;
    const double py = (A2 * C1 - A1 * C2) / det;
    if (!std::isfinite(px) || !std::isfinite(py)) return false;
    x = px;
    y = py;
    return true;
}

// ---- Masked statistics ----

double calcMean(const std::vector<double>& values, const std::vector<bool>& mask) {
    double sum = 0;
    int64_t n = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if (Kept(mask, i)) {
            sum += values[i];
            ++n;
        }
    return sum / double(n);
}

double calcRms(const std::vector<double>& values, const std::vector<bool>& mask, double mean) {
    double sum = 0;
    int64_t n = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if (Kept(mask, i)) {
            sum += (values[i] - mean) * (values[i] - mean);
            ++n;
        }
    const double r = std::sqrt(sum / double(n));
    // With a sigma of 0 the strict band in calcCenzor would be empty and would mark even values
    // equal to the mean.
    return r == 0 ? 1e-10 : r;
}

// Rewrites the whole mask, so earlier marks are lost. The upper bound comes before the lower one,
// and a value equal to either is marked.
void calcbrac(const std::vector<double>& values, std::vector<bool>& mask, double upper, double lower) {
    mask.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) mask[i] = !(lower < values[i] && values[i] < upper);
}

// Adds marks to `out` and clears none; a point past the end of either mask is not marked.
void getCenzorVectorTwoCurve(const std::vector<double>& x, const std::vector<double>&,
                             const std::vector<bool>& mask1, const std::vector<bool>& mask2,
                             std::vector<bool>& out) {
    if (out.size() < x.size()) out.resize(x.size(), false);
    for (size_t i = 0; i < x.size(); ++i)
        if (i < mask1.size() && i < mask2.size() && mask1[i] && mask2[i]) out[i] = true;
}

int32_t calcNumFalseElementVector(const std::vector<bool>& mask) {
    int32_t n = 0;
    for (const bool f : mask)
        if (!f) ++n;
    return n;
}

// `x` needs at least as many entries as `w`, and the weights a sum other than 0. Weights 1, 3 on
// 10, 20 give 70 / 4 = 17.5.
double cWeightedMean(const std::vector<double>& w, const std::vector<double>& x) {
    double sw = 0, swx = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        sw += w[i];
        swx += w[i] * x[i];
    }
    return swx / sw;
}

double calcWeightCoor(std::vector<double> w, std::vector<double> x) { return cWeightedMean(w, x); }

double cSumBrpixelDList(const std::vector<pixelD>& points, double threshold) {
    double sum = 0;
    // Adds the full value of each point above the threshold, not its excess: 5, 10, 12 at
    // threshold 10 give 12.
    for (const pixelD& p : points)
        if (p.A > threshold) sum += p.A;
    return sum;
}

// Evaluates in the curve's own variable and does not look at swapped: for a swapped curve the
// caller passes y and gets x.
double cModel(double x, const TMNKcurve& curve) { return curve.c0 + curve.c1 * x + curve.c2 * x * x; }

std::vector<double> calculationModelCurve(const std::vector<double>& x, const TMNKcurve& curve) {
    std::vector<double> out;
    out.reserve(x.size());
    for (const double v : x) out.push_back(cModel(v, curve));
    return out;
}

}  // namespace vastrelMath
