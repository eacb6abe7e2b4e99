/*
 * Fits straight lines and measures how well a motion linear in time matches a list of positions.
 * The line fits go through FitCentred, which works on offsets from the means, and ToLine turns its
 * result into an intercept at x = 0. The functions that take a finished motion need the time unit
 * and origin it was fitted with. Those that take a branch look up each position by frame and blob
 * index, and an index out of range throws std::out_of_range.
 */
#include "measure/astrometry/Lines.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "measure/astrometry/MotionFit.h"
#include "measure/astrometry/TimeAngles.h"

namespace vastrelMath {

namespace {

// The line of y on x from sums about the means. Abscissae such as MJDs (60,000 days,
// spans of minutes) leave nothing of the slope in raw sums of x and x^2; the values are
// first taken relative to the first point, which also keeps equal abscissae exactly
// equal.
struct CentredLine {
    double x0 = 0, y0 = 0;  // the first point
    double dxMean = 0, dyMean = 0;  // means relative to it
    double slope = 0;
    bool ok = false;  // false without two distinct abscissae

    // y - (a + b * x) of the line, figured about the means.
    double Residual(double x, double y) const { return ((y - y0) - dyMean) - slope * ((x - x0) - dxMean); }
};

// The slope is sxy / sxx about the means. For x = 60000, 60001, 60002 and y = 1, 3, 5 the offsets
// of x from its mean are -1, 0, 1, so sxx = 2, sxy = 4 and the slope is 2.
CentredLine FitCentred(const std::vector<double>& x, const std::vector<double>& y, size_t n) {
    CentredLine line;
    if (n == 0) return line;
    const double x0 = x[0], y0 = y[0];
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i) {
        mx += x[i] - x0;
        my += y[i] - y0;
    }
    const double dn = static_cast<double>(n);
    mx /= dn;
    my /= dn;
    double sxx = 0, sxy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double dx = (x[i] - x0) - mx;
        sxx += dx * dx;
        sxy += dx * ((y[i] - y0) - my);
    }
    line.x0 = x0;
    line.y0 = y0;
    line.dxMean = mx;
    line.dyMean = my;
    // The exact comparison works because equal abscissae give offsets of exactly 0. The means are
    // already stored, but ok stays false.
    if (sxx == 0) return line;
    line.slope = sxy / sxx;
    line.ok = true;
    return line;
}

TMNKLine ToLine(const CentredLine& c) {
    if (!c.ok) return {};
    TMNKLine line;
    line.b = c.slope;
    // Moves the line from the means to x = 0. In the example of FitCentred the means are 60001 and
    // 3, so a = 3 - 2 * 60001 = -119999.
    line.a = (c.y0 + c.dyMean) - c.slope * (c.x0 + c.dxMean);
    return line;
}

const TVOBlob& BranchBlob(const std::vector<std::vector<TVOBlob>>& frames, const TIndFrBl& e) {
    return frames.at(static_cast<size_t>(e.FrameIndex)).at(static_cast<size_t>(e.BlobIndex));
}

}  // namespace

// Takes the ordinates first, the reverse of cMNKLine3; both lists have the same type, so the
// compiler does not notice a swap. The first list sets the number of points: a longer second list
// is cut, a shorter one gives the default line.
TMNKLine cMNKLine2(const std::vector<double>& y, const std::vector<double>& x) {
    const size_t n = y.size();
    if (n == 0 || x.size() < n) return {};
    return ToLine(FitCentred(x, y, n));
}

TMNKLine cMNKLine3(const std::vector<double>& x, const std::vector<double>& y) {
    const size_t n = x.size();
    if (n == 0 || y.size() < n) return {};
    return ToLine(FitCentred(x, y, n));
}

// Returns the mean squared residual, divided by n and not by n - 2. An empty x or a shorter y
// gives NaN with worst at 0.
double cMNKvar(const std::vector<double>& x, const std::vector<double>& y, int& worst) {
    worst = 0;
    const size_t n = x.size();
    if (n == 0 || y.size() < n) return std::numeric_limits<double>::quiet_NaN();
    const CentredLine line = FitCentred(x, y, n);
    // Residuals about the means, without the cancellation of a + b * x at large
    // abscissae; no line is the line (0, 0).
    double sum = 0, largest = 0;
    for (size_t i = 0; i < n; ++i) {
        const double r = line.ok ? line.Residual(x[i], y[i]) : y[i];
        // The strict comparison keeps the first of equal residuals, and worst stays 0 when all
        // residuals are 0.
        if (std::fabs(r) > largest) {
            largest = std::fabs(r);
            worst = static_cast<int>(i);
        }
        sum += r * r;
    }
    return sum / static_cast<double>(n);
}

// Appends the model positions to modelA and modelB and returns the root mean square of the
// residuals. rmsA and rmsB hold the running sums until the end: residuals 3 and 4 sum to 25 and
// give sqrt(12.5).
void CalcDispSglag(const std::vector<double>& A, const std::vector<double>& B, const std::vector<double>& T,
                   double unit, const TVelosity& motion, int origin, std::vector<double>& modelA,
                   std::vector<double>& modelB, double& rmsA, double& rmsB) {
    rmsA = rmsB = 0;
    const size_t n = A.size();
    if (n == 0) return;
    const double t0 = T.at(static_cast<size_t>(origin));
    for (size_t i = 0; i < n; ++i) {
        const double t = (T.at(i) - t0) / unit;
        const double ma = motion.X0 + motion.Vx * t;
        const double mb = motion.Y0 + motion.Vy * t;
        modelA.push_back(ma);
        modelB.push_back(mb);
        // The sums use the values just computed, not modelA[i]: a list that held
        // values before the call must not shift them.
        rmsA += (ma - A[i]) * (ma - A[i]);
        rmsB += (mb - B.at(i)) * (mb - B.at(i));
    }
    rmsA = std::sqrt(rmsA / static_cast<double>(n));
    rmsB = std::sqrt(rmsB / static_cast<double>(n));
}

// Appends the differences without clearing out first; B must be at least as long as A, or at()
// throws.
void CalcArrNev(const std::vector<double>& A, const std::vector<double>& B, std::vector<double>& out) {
    out.reserve(out.size() + A.size());
    for (size_t i = 0; i < A.size(); ++i) out.push_back(A[i] - B.at(i));
}

// The t value of each velocity: its size over its standard error. With times 0, 1, 2 in units, S1
// = 3, S2 = 5 and k = 3 / 6 = 0.5; DispX = 0.03 gives s2x = 0.09, so sx is about 0.212.
void cStudent(double Vx, double Vy, double DispX, double DispY, const std::vector<double>& T, double& tx, double& ty) {
    tx = ty = 0;
    const size_t n = T.size();
    // The line uses up two degrees of freedom, so two points would divide by zero below.
    if (n < 3) return;
    // Vx and Vy must be per this same unit, or the ratio to their errors means nothing.
    const double unit = CalcGlobMin_dtime3(T) / 1440;
    double S1 = 0, S2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double tau = (T[i] - T[0]) / unit;
        S1 += tau;
        S2 += tau * tau;
    }
    const double dn = static_cast<double>(n);
    const double s2x = DispX * dn / (dn - 2);
    const double s2y = DispY * dn / (dn - 2);
    const double k = dn / std::fabs(dn * S2 - S1 * S1);
    const double sx = std::sqrt(s2x) * std::sqrt(k);
    const double sy = std::sqrt(s2y) * std::sqrt(k);
    // An exact fit has no error to divide by and reports 0, so 0 does not imply a motionless
    // track.
    tx = sx != 0 ? std::fabs(Vx / sx) : 0;
    ty = sy != 0 ? std::fabs(Vy / sy) : 0;
}

// Compares the scatter the motion explains with the scatter it leaves. SX and SY are sums of
// squares about the mean, while DispX and DispY are per point and are multiplied by n here. For n
// = 5, DispX = 0.2 and SX = 11: a = 1, g = 6, fx = 60.
void cFisher(int n, double DispX, double DispY, double SX, double SY, double& fx, double& fy, double& fxy) {
    // Returns before the outputs are cleared, so they keep what the caller had in them.
    if (n <= 1) return;
    fx = fy = fxy = 0;
    const double a = DispX * n;
    const double b = DispY * n;
    const double c = a + b;
    const double g = static_cast<double>(2LL * n - 4);
    if (a != 0) fx = g * (SX - a) / a;
    if (b != 0) fy = g * (SY - b) / b;
    if (c != 0) fxy = g * (SX + SY - c) / c;
}

// The absolute correlation of each coordinate with time; the direction of motion is lost. meanX
// and meanY must be the means of these same lists. A coordinate or time that does not vary gives
// 0.
void cPirson(const std::vector<double>& X, const std::vector<double>& Y, const std::vector<double>& T, double meanX,
             double meanY, int origin, double& rx, double& ry) {
    rx = ry = 0;
    const size_t n = X.size();
    if (n == 0) return;
    const double t0 = T.at(static_cast<size_t>(origin));
    double tMean = 0;
    // The checked access here covers the plain T[i] of the second loop.
    for (size_t i = 0; i < n; ++i) tMean += T.at(i) - t0;
    tMean /= static_cast<double>(n);
    double Sxx = 0, Syy = 0, Stt = 0, Sxt = 0, Syt = 0;
    for (size_t i = 0; i < n; ++i) {
        const double a = X[i] - meanX;
        const double b = Y.at(i) - meanY;
        const double e = (T[i] - t0) - tMean;
        Sxx += a * a;
        Syy += b * b;
        Stt += e * e;
        Sxt += a * e;
        Syt += b * e;
    }
    if (Sxx * Stt != 0) rx = std::fabs(Sxt / std::sqrt(Sxx * Stt));
    if (Syy * Stt != 0) ry = std::fabs(Syt / std::sqrt(Syy * Stt));
}

// Returns mean squared residuals, not their roots as CalcDispSglag does, and a pair of NaN for an
// empty branch.
std::pair<double, double> CalcDisp(int originFrame, const TBranch& branch,
                                   const std::vector<std::vector<TVOBlob>>& frames, double unit,
                                   const TVelosity& motion) {
    const size_t n = branch.entries.size();
    if (n == 0) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    // originFrame is an index into frames, not into the branch, and that frame must hold at least
    // one blob, or at() throws.
    const double t0 = frames.at(static_cast<size_t>(originFrame)).at(0).frameTime;
    double sx = 0, sy = 0;
    for (const TIndFrBl& e : branch.entries) {
        const TVOBlob& p = BranchBlob(frames, e);
        const double t = (p.frameTime - t0) / unit;
        const double rx = motion.Vx * t + motion.X0 - p.X;
        const double ry = motion.Vy * t + motion.Y0 - p.Y;
        sx += rx * rx;
        sy += ry * ry;
    }
    return {sx / static_cast<double>(n), sy / static_cast<double>(n)};
}

// The sum is not divided by the count. An empty list gives a mean of NaN (0 / 0) and a sum of 0.
double CalcMathSuSqrNev(const std::vector<double>& v, double& mean) {
    double sum = 0;
    for (double x : v) sum += x;
    mean = sum / static_cast<double>(v.size());
    double result = 0;
    for (double x : v) result += (mean - x) * (mean - x);
    return result;
}

void CalcMathSuSqrNev(const TBranch& branch, const std::vector<std::vector<TVOBlob>>& frames, double& meanX,
                      double& meanY, double& sumX, double& sumY) {
    // The means are summed up in the outputs themselves, so the first loop and the division must
    // finish before the second loop. An empty branch leaves NaN means and zero sums.
    meanX = meanY = sumX = sumY = 0;
    const double n = static_cast<double>(branch.entries.size());
    for (const TIndFrBl& e : branch.entries) {
        const TVOBlob& p = BranchBlob(frames, e);
        meanX += p.X;
        meanY += p.Y;
    }
    meanX /= n;
    meanY /= n;
    for (const TIndFrBl& e : branch.entries) {
        const TVOBlob& p = BranchBlob(frames, e);
        sumX += (p.X - meanX) * (p.X - meanX);
        sumY += (p.Y - meanY) * (p.Y - meanY);
    }
}

// Replaces what the lists held; entry i of each belongs to entry i of the branch, in branch order
// and not sorted by time.
void BranchToXYT(const std::vector<std::vector<TVOBlob>>& frames, const TBranch& branch, std::vector<double>& X,
                 std::vector<double>& Y, std::vector<double>& T) {
    const size_t n = branch.entries.size();
    X.resize(n);
    Y.resize(n);
    T.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const TVOBlob& p = BranchBlob(frames, branch.entries[i]);
        T[i] = p.frameTime;
        X[i] = p.X;
        Y[i] = p.Y;
    }
}

}  // namespace vastrelMath
