/*
 * Evaluates polynomial astrometric plates and inverts them, linking centred frame coordinates with
 * the sky around a tangent point. Going to the sky, the constants give the standard coordinates xi
 * and eta, and the tangent point turns these into RA and DE. Going back, the sky position is
 * projected first, and the two plate equations are then solved by Newton steps from the solution
 * of their linear part. The order of the polynomial terms is shared by values, slopes and solver.
 * Pixel conversions also use the centre and height set by About or AboutFrame, so set these first.
 */
#include "vastrel/sky/SkyPlate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "vastrel/core/FuncRes.h"
#include "vastrel/sky/Sky.h"

namespace vastrelUtils {

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;
// "In the frame header are no data about the astrometric plates".
constexpr int kNoPlateCode = 403;

// The derivatives of the first count terms by X and by Y, term by term.
void TermSlopes(std::size_t count, double X, double Y, double* dx, double* dy) {
    // Entry k must be the derivative of term k in PlateTerms, so a change of order there has to be
    // made here too. Term 8 is X * Y^2, for example, which gives Y^2 by X and 2XY by Y.
    dx[0] = 1, dy[0] = 0;
    dx[1] = 0, dy[1] = 1;
    dx[2] = 0, dy[2] = 0;
    if (count <= 3) return;
    const double x2 = X * X, y2 = Y * Y, xy = X * Y;
    dx[3] = Y, dy[3] = X;
    dx[4] = 2 * X, dy[4] = 0;
    dx[5] = 0, dy[5] = 2 * Y;
    if (count <= 6) return;
    dx[6] = 3 * x2, dy[6] = 0;
    dx[7] = 0, dy[7] = 3 * y2;
    dx[8] = y2, dy[8] = 2 * xy;
    dx[9] = 2 * xy, dy[9] = x2;
    if (count <= 10) return;
    dx[10] = 4 * x2 * X, dy[10] = 0;
    dx[11] = 3 * x2 * Y, dy[11] = x2 * X;
    dx[12] = 2 * X * y2, dy[12] = 2 * x2 * Y;
    dx[13] = y2 * Y, dy[13] = 3 * X * y2;
    dx[14] = 0, dy[14] = 4 * y2 * Y;
    dx[15] = 5 * x2 * x2, dy[15] = 0;
    dx[16] = 4 * x2 * xy, dy[16] = x2 * x2;
    dx[17] = 3 * x2 * y2, dy[17] = 2 * x2 * xy;
    dx[18] = 2 * xy * y2, dy[18] = 3 * x2 * y2;
    dx[19] = y2 * y2, dy[19] = 4 * xy * y2;
    dx[20] = 0, dy[20] = 5 * y2 * y2;
}

double Dot(std::size_t count, const double* c, const double* t) {
    double v = 0;
    for (std::size_t k = 0; k < count; ++k) v += c[k] * t[k];
    return v;
}

// The misses of both equations at a point and their Jacobian.
struct Equations {
    double f1 = 0, f2 = 0;
    double a = 0, b = 0, c = 0, d = 0;  // d f1/du, d f1/dv, d f2/du, d f2/dv
    // Length of the miss vector, in the units of the targets t1 and t2. A NaN in either equation
    // carries through, which the solver's finite test relies on.
    double Miss() const { return std::sqrt(f1 * f1 + f2 * f2); }
};

Equations Evaluate(std::size_t n1, const double* c1, std::size_t n2, const double* c2, double t1, double t2,
                   double u, double v) {
    // The lists may differ in length. A shorter list uses the leading terms of the same sequence,
    // so one evaluation at the larger count serves both.
    const std::size_t n = std::max(n1, n2);
    double t[kPlateMaxConstants], tx[kPlateMaxConstants], ty[kPlateMaxConstants];
    PlateTerms(n, u, v, t);
    TermSlopes(n, u, v, tx, ty);
    Equations e;
    e.f1 = Dot(n1, c1, t) - t1;
    e.f2 = Dot(n2, c2, t) - t2;
    e.a = Dot(n1, c1, tx);
    e.b = Dot(n1, c1, ty);
    e.c = Dot(n2, c2, tx);
    e.d = Dot(n2, c2, ty);
    return e;
}

bool Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

}  // namespace

// These counts are the complete polynomials in X and Y of degree 1, 2, 3 and 5. Degree 4 alone
// would have 15 terms and is not accepted.
bool IsPlateCount(std::size_t count) { return count == 3 || count == 6 || count == 10 || count == 21; }

// Terms are written in whole groups, so t needs room for 3, 6, 10 or 21 values even if count falls
// between them.
void PlateTerms(std::size_t count, double X, double Y, double* t) {
    t[0] = X;
    t[1] = Y;
    t[2] = 1;
    if (count <= 3) return;
    const double x2 = X * X, y2 = Y * Y, xy = X * Y;
    t[3] = xy;
    t[4] = x2;
    t[5] = y2;
    if (count <= 6) return;
    t[6] = x2 * X;
    t[7] = y2 * Y;
    t[8] = X * y2;
    t[9] = x2 * Y;
    if (count <= 10) return;
    // Fourth and fifth degrees run from the highest power of X down.
    t[10] = x2 * x2;
    t[11] = x2 * xy;
    t[12] = x2 * y2;
    t[13] = xy * y2;
    t[14] = y2 * y2;
    t[15] = x2 * x2 * X;
    t[16] = x2 * x2 * Y;
    t[17] = x2 * X * y2;
    t[18] = x2 * y2 * Y;
    t[19] = X * y2 * y2;
    t[20] = y2 * y2 * Y;
}

double PlateValue(std::size_t count, const double* c, double X, double Y) {
    double t[kPlateMaxConstants];
    PlateTerms(count, X, Y, t);
    // With constants 2, 0, 1 at X = 3, Y = 5 this gives 2 * 3 + 0 * 5 + 1 = 7.
    return Dot(count, c, t);
}

double PlateDiffByX(std::size_t count, const double* c, double X, double Y) {
    double dx[kPlateMaxConstants], dy[kPlateMaxConstants];
    TermSlopes(count, X, Y, dx, dy);
    return Dot(count, c, dx);
}

double PlateDiffByY(std::size_t count, const double* c, double X, double Y) {
    double dx[kPlateMaxConstants], dy[kPlateMaxConstants];
    TermSlopes(count, X, Y, dx, dy);
    return Dot(count, c, dy);
}

// Improves the start point passed in u and v in place, by Newton steps that are shortened when
// they overshoot. A start that is not finite is returned unchanged with a NaN miss. The tolerance
// is compared with the miss of the equations, not with the error in u and v.
TPlateSolveResult RefinePlateSolution(std::size_t n1, const double* c1, std::size_t n2, const double* c2, double t1,
                                      double t2, double& u, double& v, double tolerance, int maxSteps) {
    TPlateSolveResult r;
    if (!Finite(u, v)) {
        r.miss = std::numeric_limits<double>::quiet_NaN();
        return r;
    }
    Equations e = Evaluate(n1, c1, n2, c2, t1, t2, u, v);
    r.miss = e.Miss();
    for (int step = 0; step < maxSteps && r.miss > 0 && std::isfinite(r.miss); ++step) {
        const double det = e.a * e.d - e.b * e.c;
        // Without a usable inverse of the Jacobian there is no step to take; u and v keep the best
        // point so far.
        if (det == 0 || !std::isfinite(det)) break;
        // Cramer's rule for the 2 by 2 system. With f1 = 2, f2 = 3 and a Jacobian of a = 2, d = 1,
        // b = c = 0, the step is du = 1, dv = 3, and it is subtracted from the point.
        const double du = (e.d * e.f1 - e.b * e.f2) / det;
        const double dv = (e.a * e.f2 - e.c * e.f1) / det;
        if (!Finite(du, dv)) break;
        // Near the root Newton's error squares with each step: after a step of 1e-9
        // of the point's size (or of 1e-9 in its units, near 0) what is left is
        // rounding. Such a step is taken when it does not raise the miss, and ends the
        // solve.
        const double small = 1e-9 * std::max({std::fabs(u), std::fabs(v), 1.0});
        // At u = 2000, v = 500 the limit is 2e-6. This last step is not counted in iterations.
        if (std::fabs(du) <= small && std::fabs(dv) <= small) {
            const Equations ne = Evaluate(n1, c1, n2, c2, t1, t2, u - du, v - dv);
            if (ne.Miss() <= r.miss) {
                u -= du;
                v -= dv;
                r.miss = ne.Miss();
            }
            break;
        }
        // Otherwise the Newton step, halved until it lowers the miss.
        bool lowered = false;
        double scale = 1;
        for (int halving = 0; halving < 40; ++halving, scale *= 0.5) {
            const double nu = u - scale * du, nv = v - scale * dv;
            // The step has become too small to change either coordinate, so further halving could
            // not help.
            if (nu == u && nv == v) break;
            const Equations ne = Evaluate(n1, c1, n2, c2, t1, t2, nu, nv);
            const double miss = ne.Miss();
            // A NaN miss fails this comparison, so a step to a point where the polynomial
            // overflows is shortened like any other bad step.
            if (miss < r.miss) {
                u = nu;
                v = nv;
                // Keeps the Jacobian of the accepted point for the next round, which saves
                // evaluating it again.
                e = ne;
                r.miss = miss;
                lowered = true;
                break;
            }
        }
        if (!lowered) break;
        ++r.iterations;
    }
    // Only the final miss decides, however the loop ended. A NaN miss compares false and so counts
    // as unsolved.
    r.solved = r.miss <= tolerance;
    return r;
}

// Finds u and v where the two plates take the values t1 and t2, without needing a start point. The
// first three constants of each list form a linear plate, whose exact solution is the start for
// RefinePlateSolution. For lists 2, 0, 1 and 0, 4, 2 with targets 5 and 10, det is 8 and the start
// is u = 2, v = 2, already the root. Both lists must have at least three constants.
TPlateSolveResult SolvePlateEquations(std::size_t n1, const double* c1, std::size_t n2, const double* c2, double t1,
                                      double t2, double& u, double& v, double tolerance, int maxSteps) {
    const double a0 = c1[0], a1 = c1[1], a2 = c1[2];
    const double b0 = c2[0], b1 = c2[1], b2 = c2[2];
    const double det = a0 * b1 - a1 * b0;
    u = (b1 * (t1 - a2) - a1 * (t2 - b2)) / det;
    v = (a0 * (t2 - b2) - b0 * (t1 - a2)) / det;
    // A zero determinant means the linear parts do not fix a point. The finite test also catches
    // an overflow or a NaN among the constants or targets.
    if (det == 0 || !Finite(u, v)) {
        u = v = std::numeric_limits<double>::quiet_NaN();
        TPlateSolveResult r;
        r.singular = true;
        r.miss = u;
        return r;
    }
    return RefinePlateSolution(n1, c1, n2, c2, t1, t2, u, v, tolerance, maxSteps);
}

// Sine and cosine of the declination are computed once, as each conversion needs them. The RA is
// kept in degrees as well, so RaOf can add its offset without converting back.
TangentPoint TangentPoint::FromDegrees(double ra, double de) {
    TangentPoint p;
    p.raDeg_ = ra;
    p.deDeg_ = de;
    p.raRad_ = ra * kDegToRad;
    const double d = de * kDegToRad;
    p.sinDe_ = std::sin(d);
    p.cosDe_ = std::cos(d);
    return p;
}

TangentPoint TangentPoint::FromRadians(double ra, double de) {
    TangentPoint p;
    p.raDeg_ = ra * kRadToDeg;
    p.deDeg_ = de * kRadToDeg;
    p.raRad_ = ra;
    p.sinDe_ = std::sin(de);
    p.cosDe_ = std::cos(de);
    return p;
}

// Gnomonic projection of a position in radians onto the plane touching the sphere at the tangent
// point. With both declinations 0 and an RA difference of 45 degrees, xi is 1 and eta is 0.
void TangentPoint::ToStandard(double ra, double de, double& xi, double& eta, bool negate) const {
    const double dra = ra - raRad_;
    const double cd = std::cos(de), sd = std::sin(de), ca = std::cos(dra);
    // Cosine of the angle between the position and the tangent point. It nears 0 at 90 degrees,
    // where xi and eta grow without bound.
    const double d = cosDe_ * cd * ca + sinDe_ * sd;
    xi = cd * std::sin(dra) / d;
    if (negate) xi = -xi;
    eta = (cosDe_ * sd - sinDe_ * cd * ca) / d;
}

double TangentPoint::RaOf(double xi, double eta, bool negate) const {
    const double s = negate ? -xi : xi;
    // The offset lies within half a turn either side of the tangent point, so the sum can leave 0
    // to 360: 350 plus 20 gives 370. Callers that need one turn wrap it themselves.
    return raDeg_ + std::atan2(s, cosDe_ - eta * sinDe_) * kRadToDeg;
}

double TangentPoint::DeOf(double xi, double eta) const {
    // The atan2 form keeps full precision within arcseconds of a pole, where the
    // arcsine of a value near 1 loses milliarcseconds.
    const double d = cosDe_ - eta * sinDe_;
    // xi enters only as a square, so its sign does not matter and no negate flag is needed.
    return std::atan2(sinDe_ + eta * cosDe_, std::sqrt(xi * xi + d * d)) * kRadToDeg;
}

SkyPlate::SkyPlate(const std::vector<double>& xConstants, const std::vector<double>& yConstants, double ra0,
                   double de0)
    : tangent_(TangentPoint::FromDegrees(ra0, de0)) {
    // Has to run before the copy below, which takes at most kPlateMaxConstants values per list.
    // Lists of 6 and 10 are accepted together, but 6 and 5 are not.
    if (!Describes(xConstants, yConstants)) {
        ThrowErrCode(kNoPlateCode, "plate of " + std::to_string(xConstants.size()) + " and " +
                                       std::to_string(yConstants.size()) +
                                       " constants; a plate has 3, 6, 10 or 21 per list");
    }
    nx_ = xConstants.size();
    ny_ = yConstants.size();
    // One pass over the fixed arrays: a plate is built per position by the one-position
    // conversions, where clearing and then copying costs as much as the evaluation.
    for (std::size_t k = 0; k < kPlateMaxConstants; ++k) {
        x_[k] = k < nx_ ? xConstants[k] : 0.0;
        y_[k] = k < ny_ ? yConstants[k] : 0.0;
    }
}

// Lets a caller such as cRADE test the lists beforehand and avoid the constructor's error.
bool SkyPlate::Describes(const std::vector<double>& xConstants, const std::vector<double>& yConstants) {
    return IsPlateCount(xConstants.size()) && IsPlateCount(yConstants.size());
}

SkyPlate& SkyPlate::About(double x0, double y0, int32_t height) {
    x0_ = x0;
    y0_ = y0;
    height_ = height;
    return *this;
}

// A frame of 100 by 80 gives the centre 50.5, 40.5 and the height 80.
SkyPlate& SkyPlate::AboutFrame(int32_t width, int32_t height) {
    double x0 = 0, y0 = 0;
    cXYCenterFrame(width, height, x0, y0);
    return About(x0, y0, height);
}

void SkyPlate::ToRelative(double x, double y, double& xc, double& yc) const {
    xc = x - x0_;
    // The height turns Y upwards: with height 80 and y0 = 40.5, y = 10 gives yc = 29.5.
    yc = (height_ - y) - y0_;
}

void SkyPlate::ToPixel(double xc, double yc, double& x, double& y) const {
    x = xc + x0_;
    // The exact reverse of ToRelative: (80 - 40.5) - 29.5 is 10 again.
    y = (height_ - y0_) - yc;
}

// The X constants yield xi with its sign turned, so callers must pass negate = true to RaOf, and
// project with negate = true on the way back.
void SkyPlate::Standard(double xc, double yc, double& xiTurned, double& eta) const {
    double t[kPlateMaxConstants];
    PlateTerms(std::max(nx_, ny_), xc, yc, t);
    xiTurned = Dot(nx_, x_.data(), t);
    eta = Dot(ny_, y_.data(), t);
}

// The RA is left unwrapped here; PixelToSky and cRADE bring it into one turn.
void SkyPlate::RelativeToSky(double xc, double yc, double& ra, double& de) const {
    double xi = 0, eta = 0;
    Standard(xc, yc, xi, eta);
    ra = tangent_.RaOf(xi, eta, true);
    de = tangent_.DeOf(xi, eta);
}

void SkyPlate::PixelToSky(double x, double y, double& ra, double& de) const {
    double xc = 0, yc = 0;
    ToRelative(x, y, xc, yc);
    RelativeToSky(xc, yc, ra, de);
    WrapRA360(ra);
}

// Takes degrees and searches for the centred point whose plate values match the projected
// position. The tolerance is in the units of xi and eta, which are radians near the tangent point.
TPlateSolveResult SkyPlate::SkyToRelative(double ra, double de, double& xc, double& yc, double tolerance) const {
    double xi = 0, eta = 0;
    tangent_.ToStandard(ra * kDegToRad, de * kDegToRad, xi, eta, true);
    // A position that cannot be projected gives NaN coordinates and a NaN miss, and the solver is
    // not run.
    if (!Finite(xi, eta)) {
        xc = yc = std::numeric_limits<double>::quiet_NaN();
        TPlateSolveResult r;
        r.miss = xc;
        return r;
    }
    return SolvePlateEquations(nx_, x_.data(), ny_, y_.data(), xi, eta, xc, yc, tolerance);
}

TPlateSolveResult SkyPlate::SkyToPixel(double ra, double de, double& x, double& y, double tolerance) const {
    double xc = 0, yc = 0;
    const TPlateSolveResult r = SkyToRelative(ra, de, xc, yc, tolerance);
    // Runs whether or not the solve succeeded. NaN passes through to x and y, but an unsolved
    // result can also leave finite coordinates, so callers should look at solved before using
    // them.
    ToPixel(xc, yc, x, y);
    return r;
}

}  // namespace vastrelUtils
