#pragma once
// A plate as one value: two lists of plate constants, the tangent point they are fitted
// about, and the reference pixel that relative frame positions count from. Frame to sky
// and sky to frame are evaluated here and nowhere else: cRADE, the astrometry's CalcXY
// and CalcRaDe and the plate fits are thin wrappers over it. Evaluating a plate builds
// no fitting object and allocates nothing.
//
// The plate polynomial: constant k of a list multiplies term k of
//   X, Y, 1, X*Y, X^2, Y^2, X^3, Y^3, X*Y^2, X^2*Y,
//   X^4, X^3*Y, X^2*Y^2, X*Y^3, Y^4, X^5, X^4*Y, X^3*Y^2, X^2*Y^3, X*Y^4, Y^5.
// A list of 3, 6, 10 or 21 constants is a plate of order 1, 2, 3 or 5; there is no
// fourth order, and each longer list begins with the shorter ones.
//
// Frame positions are pixels counted from 0 (x the column, y the row). A relative
// position is x' = x - x0, y' = (h - y) - y0 about a reference (x0, y0) and a frame
// height h: the pixel at x' = y' = 0 is (x0, h - y0). The X list gives xi with its sign
// turned, the Y list eta (radians); angles at this interface are degrees.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vastrelUtils {

inline constexpr std::size_t kPlateMaxConstants = 21;

// True for 3, 6, 10 and 21, the only counts that name a plate polynomial.
bool IsPlateCount(std::size_t count);

// The first count terms at (X, Y) into out[0..count-1]; count must be a plate count.
// Every plate polynomial is linear in its constants, so this is also its gradient with
// respect to them.
void PlateTerms(std::size_t count, double X, double Y, double* out);
// The plate polynomial of count constants (a plate count) at (X, Y), and its exact
// partial derivatives by X and by Y.
double PlateValue(std::size_t count, const double* c, double X, double Y);
double PlateDiffByX(std::size_t count, const double* c, double X, double Y);
double PlateDiffByY(std::size_t count, const double* c, double X, double Y);

// How a solve of the plate equations went.
struct TPlateSolveResult {
    bool solved = false;    // both equations met to within the tolerance
    bool singular = false;  // the linear terms have no solution: no start point
    int iterations = 0;     // Newton steps taken
    double miss = 0;        // sqrt(f1^2 + f2^2) at the point returned
};

// The point (u, v) at which the first list gives t1 and the second t2 (counts c1n and
// c2n, each a plate count). Starts from the exact solution of the linear terms and
// takes Newton steps, each shortened until it lowers the miss, until the miss stops
// falling. A miss of at most `tolerance` (in the units of t1 and t2) is solved. Linear
// terms without a solution leave (u, v) NaN with `singular` set; equations without a
// root leave the point of the smallest miss reached, which is finite.
TPlateSolveResult SolvePlateEquations(std::size_t c1n, const double* c1, std::size_t c2n, const double* c2,
                                      double t1, double t2, double& u, double& v, double tolerance = 1e-9,
                                      int maxSteps = 50);
// The same Newton steps from a point given (at most maxSteps of them).
TPlateSolveResult RefinePlateSolution(std::size_t c1n, const double* c1, std::size_t c2n, const double* c2,
                                      double t1, double t2, double& u, double& v, double tolerance, int maxSteps);

// A tangent point with the sine and cosine of its declination kept.
class TangentPoint {
public:
    TangentPoint() = default;
    static TangentPoint FromDegrees(double ra, double de);
    static TangentPoint FromRadians(double ra, double de);

    // Standard coordinates (radians) of a sky position given in radians; with negate
    // the sign of xi is turned.
    void ToStandard(double ra, double de, double& xi, double& eta, bool negate) const;
    // Right ascension (degrees, not wrapped) and declination (degrees) of standard
    // coordinates; with negate xi is taken with its sign turned.
    double RaOf(double xi, double eta, bool negate) const;
    double DeOf(double xi, double eta) const;

    double RaDegrees() const { return raDeg_; }
    double DeDegrees() const { return deDeg_; }

private:
    double raDeg_ = 0, deDeg_ = 0;
    double raRad_ = 0;
    double sinDe_ = 0, cosDe_ = 1;
};

class SkyPlate {
public:
    // Throws VastrelException (403) unless both lists hold a plate count of constants.
    SkyPlate(const std::vector<double>& xConstants, const std::vector<double>& yConstants, double ra0, double de0);
    // Whether both lists hold a plate count of constants.
    static bool Describes(const std::vector<double>& xConstants, const std::vector<double>& yConstants);

    // The reference of relative positions: a given (x0, y0) on a frame of the height
    // given, or the frame reference point (w * 0.5 + 0.5, h * 0.5 + 0.5). Without one,
    // the reference is (0, 0) on a frame of height 0.
    SkyPlate& About(double x0, double y0, int32_t height);
    SkyPlate& AboutFrame(int32_t width, int32_t height);

    void ToRelative(double x, double y, double& xc, double& yc) const;
    void ToPixel(double xc, double yc, double& x, double& y) const;
    // The pixel at relative (0, 0).
    double ReferenceX() const { return x0_; }
    double ReferenceY() const { return height_ - y0_; }

    // The two plate polynomials at a relative position: xi with its sign turned, eta.
    void Standard(double xc, double yc, double& xiTurned, double& eta) const;
    // Sky position of a relative position; the right ascension is not wrapped.
    void RelativeToSky(double xc, double yc, double& ra, double& de) const;
    // Sky position of a pixel; the right ascension moved by whole turns into 0..360.
    void PixelToSky(double x, double y, double& ra, double& de) const;
    // Relative position of a sky position, by the plate equations. A sky position that
    // is not a number (or a quarter turn from the tangent point) gives NaN, not solved.
    TPlateSolveResult SkyToRelative(double ra, double de, double& xc, double& yc, double tolerance = 1e-9) const;
    TPlateSolveResult SkyToPixel(double ra, double de, double& x, double& y, double tolerance = 1e-9) const;

    std::size_t CountX() const { return nx_; }
    std::size_t CountY() const { return ny_; }
    const double* XConstants() const { return x_.data(); }
    const double* YConstants() const { return y_.data(); }
    const TangentPoint& Tangent() const { return tangent_; }

private:
    std::array<double, kPlateMaxConstants> x_, y_;  // every entry set by the constructor
    std::size_t nx_ = 0, ny_ = 0;
    TangentPoint tangent_;
    double x0_ = 0, y0_ = 0;
    int32_t height_ = 0;
};

}  // namespace vastrelUtils
