#include "measure/astrometry/PlateModels.h"

#include <string>

#include "vastrel/core/FuncRes.h"

namespace ReductionModelsNs {

namespace {
// "In the frame header are no data about the astrometric plates": a constant list that
// names no model is a plate the frame does not have.
constexpr int kNoPlateCode = 403;
}  // namespace

bool IsPlateCount(std::size_t count) {
    return count == kLinearCount || count == kQuadraticCount || count == kCubicCount || count == kFifthCount;
}

void RequireConstants(std::size_t have, std::size_t count) {
    if (have < count) {
        vastrelUtils::ThrowErrCode(kNoPlateCode, "plate constant list of " + std::to_string(have) +
                                                     " entries, the model needs " + std::to_string(count));
    }
}

void PlateTerms(std::size_t count, double X, double Y, double* t) {
    t[0] = X;
    t[1] = Y;
    t[2] = 1;
    if (count <= kLinearCount) return;
    const double x2 = X * X, y2 = Y * Y, xy = X * Y;
    t[3] = xy;
    t[4] = x2;
    t[5] = y2;
    if (count <= kQuadraticCount) return;
    t[6] = x2 * X;
    t[7] = y2 * Y;
    t[8] = X * y2;
    t[9] = x2 * Y;
    if (count <= kCubicCount) return;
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
    double t[kFifthCount];
    PlateTerms(count, X, Y, t);
    double v = 0;
    for (std::size_t k = 0; k < count; ++k) v += c[k] * t[k];
    return v;
}

double PlateDiffByX(std::size_t count, const double* c, double X, double Y) {
    double d = c[0];
    if (count <= kLinearCount) return d;
    d += c[3] * Y + 2 * c[4] * X;
    if (count <= kQuadraticCount) return d;
    const double x2 = X * X, y2 = Y * Y;
    d += 3 * c[6] * x2 + c[8] * y2 + 2 * c[9] * X * Y;
    if (count <= kCubicCount) return d;
    d += 4 * c[10] * x2 * X + 3 * c[11] * x2 * Y + 2 * c[12] * X * y2 + c[13] * y2 * Y;
    d += 5 * c[15] * x2 * x2 + 4 * c[16] * x2 * X * Y + 3 * c[17] * x2 * y2 + 2 * c[18] * X * y2 * Y +
         c[19] * y2 * y2;
    return d;
}

double PlateDiffByY(std::size_t count, const double* c, double X, double Y) {
    double d = c[1];
    if (count <= kLinearCount) return d;
    d += c[3] * X + 2 * c[5] * Y;
    if (count <= kQuadraticCount) return d;
    const double x2 = X * X, y2 = Y * Y;
    d += 3 * c[7] * y2 + 2 * c[8] * X * Y + c[9] * x2;
    if (count <= kCubicCount) return d;
    d += c[11] * x2 * X + 2 * c[12] * x2 * Y + 3 * c[13] * X * y2 + 4 * c[14] * y2 * Y;
    d += c[16] * x2 * x2 + 2 * c[17] * x2 * X * Y + 3 * c[18] * x2 * y2 + 4 * c[19] * X * y2 * Y +
         5 * c[20] * y2 * y2;
    return d;
}

namespace {
double Eval(std::size_t count, const std::vector<double>& c, double X, double Y) {
    RequireConstants(c.size(), count);
    return PlateValue(count, c.data(), X, Y);
}
double Eval(std::size_t count, const alglib::real_1d_array& c, double X, double Y) {
    RequireConstants(static_cast<std::size_t>(c.length()), count);
    return PlateValue(count, c.getcontent(), X, Y);
}
}  // namespace

double LinearReductionModel(const std::vector<double>& c, double X, double Y) { return Eval(kLinearCount, c, X, Y); }
double LinearReductionModel(const alglib::real_1d_array& c, double X, double Y) { return Eval(kLinearCount, c, X, Y); }
double QuadraticReductionModel(const std::vector<double>& c, double X, double Y) {
    return Eval(kQuadraticCount, c, X, Y);
}
double QuadraticReductionModel(const alglib::real_1d_array& c, double X, double Y) {
    return Eval(kQuadraticCount, c, X, Y);
}
double CubicReductionModel(const std::vector<double>& c, double X, double Y) { return Eval(kCubicCount, c, X, Y); }
double CubicReductionModel(const alglib::real_1d_array& c, double X, double Y) { return Eval(kCubicCount, c, X, Y); }
double FifthReductionModel(const std::vector<double>& c, double X, double Y) { return Eval(kFifthCount, c, X, Y); }
double FifthReductionModel(const alglib::real_1d_array& c, double X, double Y) { return Eval(kFifthCount, c, X, Y); }

}  // namespace ReductionModelsNs

std::vector<double> InOutConvertor::ConvertLinearInput(const std::vector<double>& c) const {
    ReductionModelsNs::RequireConstants(c.size(), 3);
    std::vector<double> out = c;
    out[0] = c[2];
    out[1] = c[0];
    out[2] = c[1];
    return out;
}

std::vector<double> InOutConvertor::ConvertLinearOutput(const std::vector<double>& c) const {
    ReductionModelsNs::RequireConstants(c.size(), 3);
    std::vector<double> out = c;
    out[0] = c[1];
    out[1] = c[2];
    out[2] = c[0];
    return out;
}
