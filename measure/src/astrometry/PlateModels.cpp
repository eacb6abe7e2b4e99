/*
 * Evaluates the plate polynomials at a point, projects sky positions onto the tangent plane, and
 * reorders linear constants between two layouts. The alglib overloads of the named models all go
 * through one template that checks the length of the list before its bare pointer is passed on. A
 * list too short for its model is refused as a missing plate, while a longer one is accepted.
 */
#include "measure/astrometry/PlateModels.h"

#include <string>

#include "ap.h"
#include "vastrel/core/FuncRes.h"

namespace Plates {

namespace {
constexpr double kDegToRad = 0.017453292519943295;
// "In the frame header are no data about the astrometric plates": a constant list that
// names no model is a plate the frame does not have.
constexpr int kNoPlateCode = 403;
}  // namespace

// Only a shortage is refused: 6 entries satisfy a model of 3, but 2 do not.
void RequireConstants(std::size_t have, std::size_t count) {
    if (have < count) {
        vastrelUtils::ThrowErrCode(kNoPlateCode, "plate constant list of " + std::to_string(have) +
                                                     " entries, the model needs " + std::to_string(count));
    }
}

template <std::size_t Count>
double OrderValue(const alglib::real_1d_array& c, double X, double Y) {
    // The check has to come before getcontent(), because the pointer taken there carries no
    // length.
    RequireConstants(static_cast<std::size_t>(c.length()), Count);
    return PlateValue(Count, c.getcontent(), X, Y);
}
// The template body is in this source file, so other units can link only to the counts
// instantiated here. A new count needs its own line.
template double OrderValue<kLinearCount>(const alglib::real_1d_array&, double, double);
template double OrderValue<kQuadraticCount>(const alglib::real_1d_array&, double, double);
template double OrderValue<kCubicCount>(const alglib::real_1d_array&, double, double);
template double OrderValue<kFifthCount>(const alglib::real_1d_array&, double, double);

double LinearReductionModel(const std::vector<double>& c, double X, double Y) {
    return OrderValue<kLinearCount>(c, X, Y);
}
double LinearReductionModel(const alglib::real_1d_array& c, double X, double Y) {
    return OrderValue<kLinearCount>(c, X, Y);
}
double QuadraticReductionModel(const std::vector<double>& c, double X, double Y) {
    return OrderValue<kQuadraticCount>(c, X, Y);
}
double QuadraticReductionModel(const alglib::real_1d_array& c, double X, double Y) {
    return OrderValue<kQuadraticCount>(c, X, Y);
}
double CubicReductionModel(const std::vector<double>& c, double X, double Y) { return OrderValue<kCubicCount>(c, X, Y); }
double CubicReductionModel(const alglib::real_1d_array& c, double X, double Y) {
    return OrderValue<kCubicCount>(c, X, Y);
}
double FifthReductionModel(const std::vector<double>& c, double X, double Y) { return OrderValue<kFifthCount>(c, X, Y); }
double FifthReductionModel(const alglib::real_1d_array& c, double X, double Y) {
    return OrderValue<kFifthCount>(c, X, Y);
}

// Takes the centre and the stars in degrees. Entry i of xi and eta belongs to star i, and earlier
// contents are overwritten.
void StandardCoordinates(const std::vector<TStarsRec>& stars, double ra, double de, std::vector<double>& xi,
                         std::vector<double>& eta, bool sign) {
    xi.resize(stars.size());
    eta.resize(stars.size());
    // The centre's sine and cosine once for all stars; the values are those of
    // calculateHiEta on the same radians.
    const auto centre = vastrelUtils::TangentPoint::FromRadians(ra * kDegToRad, de * kDegToRad);
    for (std::size_t i = 0; i < stars.size(); ++i) {
        centre.ToStandard(stars[i].RA * kDegToRad, stars[i].DE * kDegToRad, xi[i], eta[i], sign);
    }
}

// Moves the last of the three constants to the front: {1, 2, 3} becomes {3, 1, 2}.
// ConvertLinearOutput undoes this.
std::vector<double> InOutConvertor::ConvertLinearInput(const std::vector<double>& c) const {
    RequireConstants(c.size(), 3);
    // The copy carries over entries after the third, and reading from c keeps the three
    // assignments independent of their order.
    std::vector<double> out = c;
    out[0] = c[2];
    out[1] = c[0];
    out[2] = c[1];
    return out;
}

// Moves the first constant to the end, so {3, 1, 2} becomes {1, 2, 3} again.
std::vector<double> InOutConvertor::ConvertLinearOutput(const std::vector<double>& c) const {
    RequireConstants(c.size(), 3);
    std::vector<double> out = c;
    out[0] = c[1];
    out[1] = c[2];
    out[2] = c[0];
    return out;
}

}  // namespace Plates
