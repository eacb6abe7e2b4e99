#pragma once
// Plate polynomials of orders 1, 2, 3 and 5 in the plate term order, their term
// vectors and partial derivatives, the reference-star record of the plate fits, and the
// converter of linear constants between the plate and the matrix term orders.
//
// Plate term order (constant k multiplies term k):
//   X, Y, 1, X*Y, X^2, Y^2, X^3, Y^3, X*Y^2, X^2*Y,
//   X^4, X^3*Y, X^2*Y^2, X*Y^3, Y^4, X^5, X^4*Y, X^3*Y^2, X^2*Y^3, X*Y^4, Y^5.
// A list of 3, 6, 10 or 21 constants is a plate of order 1, 2, 3 or 5; there is no
// fourth order.
#include <cstddef>
#include <vector>

#include "ap.h"

// One reference star of the plate fits.
struct TStarsRec {
    double RA = 0;  // degrees
    double DE = 0;  // degrees
    double Mag = 0;
    double X = 0;  // pixels from the plate centre, Y upwards
    double Y = 0;
    double ErrX = 0;  // standard error of the star in the X (first) equation
    double ErrY = 0;  // in the Y (second) equation
    bool operator==(const TStarsRec&) const = default;
};
static_assert(sizeof(TStarsRec) == 7 * sizeof(double));

namespace ReductionModelsNs {

// Constants per equation of each order.
inline constexpr std::size_t kLinearCount = 3;
inline constexpr std::size_t kQuadraticCount = 6;
inline constexpr std::size_t kCubicCount = 10;
inline constexpr std::size_t kFifthCount = 21;

// True for 3, 6, 10 and 21, the only counts that name a plate model.
bool IsPlateCount(std::size_t count);

// The first count terms at (X, Y) into out[0..count-1]; count must be a plate count.
// Since every plate polynomial is linear in its constants, this is also its gradient
// with respect to them.
void PlateTerms(std::size_t count, double X, double Y, double* out);

// The plate polynomial of count constants (a plate count) at (X, Y).
double PlateValue(std::size_t count, const double* c, double X, double Y);
// Its exact partial derivatives by X and by Y.
double PlateDiffByX(std::size_t count, const double* c, double X, double Y);
double PlateDiffByY(std::size_t count, const double* c, double X, double Y);

// Evaluations on the first 3, 6, 10 or 21 constants; further constants are ignored. A
// shorter list has no plate: it throws VastrelException (403) rather than read past it.
double LinearReductionModel(const std::vector<double>& c, double X, double Y);
double LinearReductionModel(const alglib::real_1d_array& c, double X, double Y);
double QuadraticReductionModel(const std::vector<double>& c, double X, double Y);
double QuadraticReductionModel(const alglib::real_1d_array& c, double X, double Y);
double CubicReductionModel(const std::vector<double>& c, double X, double Y);
double CubicReductionModel(const alglib::real_1d_array& c, double X, double Y);
double FifthReductionModel(const std::vector<double>& c, double X, double Y);
double FifthReductionModel(const alglib::real_1d_array& c, double X, double Y);

// Throws VastrelException (403) unless the list holds at least count constants.
void RequireConstants(std::size_t have, std::size_t count);

}  // namespace ReductionModelsNs

// Moves the linear constants between the plate term order (X, Y, 1) and the matrix
// term order (1, X, Y) of the normal-equations fit. Only the first three move, so the
// conversion is complete for order 1 only. Lists of fewer than three constants throw
// VastrelException (403).
class InOutConvertor {
public:
    InOutConvertor() = default;
    ~InOutConvertor() = default;

    // new[0] = old[2], new[1] = old[0], new[2] = old[1].
    std::vector<double> ConvertLinearInput(const std::vector<double>& c) const;
    // new[0] = old[1], new[1] = old[2], new[2] = old[0].
    std::vector<double> ConvertLinearOutput(const std::vector<double>& c) const;
};
