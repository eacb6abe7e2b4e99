#pragma once
// The astrometry's plates live in one namespace, Plates: the polynomial models here, the
// least-squares fits (PlateFit.h), the inverse plate equations (PlateInverse.h) and the
// plate-constant models (PlateConstants.h). The names the reduction has always used for
// its parts, ReductionModelsNs, PlateMNK, CalcConstPlNS, PlateEqSolverNS and
// CalcConstPlates, are names of that one namespace.
//
// The polynomials themselves (term order, values, derivatives) are the library's
// (vastrel/SkyPlate.h): a list of 3, 6, 10 or 21 constants is a plate of order 1, 2, 3
// or 5. This header adds the reference-star record, the evaluations by order and the
// converter of linear constants between the plate and the matrix term orders.
#include <cstddef>
#include <vector>

#include "vastrel/numerics/AlglibTypes.h"
#include "vastrel/sky/SkyPlate.h"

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

namespace Plates {

// Constants per equation of each order.
inline constexpr std::size_t kLinearCount = 3;
inline constexpr std::size_t kQuadraticCount = 6;
inline constexpr std::size_t kCubicCount = 10;
inline constexpr std::size_t kFifthCount = 21;

using vastrelUtils::IsPlateCount;
using vastrelUtils::PlateDiffByX;
using vastrelUtils::PlateDiffByY;
using vastrelUtils::PlateTerms;
using vastrelUtils::PlateValue;

// Throws VastrelException (403) unless the list holds at least count constants.
void RequireConstants(std::size_t have, std::size_t count);

// The polynomial of Count constants on the first Count of a list; a shorter list has no
// plate and throws VastrelException (403) rather than be read past its end.
template <std::size_t Count>
double OrderValue(const std::vector<double>& c, double X, double Y) {
    RequireConstants(c.size(), Count);
    return PlateValue(Count, c.data(), X, Y);
}
// The same on an ALGLIB array, made for the four counts above only.
template <std::size_t Count>
double OrderValue(const alglib::real_1d_array& c, double X, double Y);
extern template double OrderValue<kLinearCount>(const alglib::real_1d_array&, double, double);
extern template double OrderValue<kQuadraticCount>(const alglib::real_1d_array&, double, double);
extern template double OrderValue<kCubicCount>(const alglib::real_1d_array&, double, double);
extern template double OrderValue<kFifthCount>(const alglib::real_1d_array&, double, double);

// Evaluations by order on the first 3, 6, 10 or 21 constants; further constants are
// ignored.
double LinearReductionModel(const std::vector<double>& c, double X, double Y);
double LinearReductionModel(const alglib::real_1d_array& c, double X, double Y);
double QuadraticReductionModel(const std::vector<double>& c, double X, double Y);
double QuadraticReductionModel(const alglib::real_1d_array& c, double X, double Y);
double CubicReductionModel(const std::vector<double>& c, double X, double Y);
double CubicReductionModel(const alglib::real_1d_array& c, double X, double Y);
double FifthReductionModel(const std::vector<double>& c, double X, double Y);
double FifthReductionModel(const alglib::real_1d_array& c, double X, double Y);

// Standard coordinates of every star about a centre (degrees), the lists resized to the
// stars; with sign the sign of xi is turned.
void StandardCoordinates(const std::vector<TStarsRec>& stars, double ra, double de, std::vector<double>& xi,
                         std::vector<double>& eta, bool sign);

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

}  // namespace Plates

namespace ReductionModelsNs = Plates;
namespace PlateMNK = Plates;
namespace CalcConstPlNS = Plates;
namespace PlateEqSolverNS = Plates;
namespace CalcConstPlates = Plates;

using Plates::InOutConvertor;
