#include "measure/astrometry/PlateFit.h"

#include <stdexcept>

#include "vastrel/numerics/AlglibAdapter.h"
#include "vastrel/numerics/MatrixAlgebra.h"
#include "vastrel/sky/Sky.h"

namespace PlateMNK {

namespace adapter = vastrelMath::alglibAdapter;
using namespace ReductionModelsNs;

double PlateMNKBase::model(double, double, const alglib::real_1d_array&) { return -1; }

void PlateMNKBase::fillGradient(double* out, double X, double) { out[0] = X; }

std::vector<double> PlateMNKBase::MakeOptimizationWithW(const alglib::real_2d_array& points,
                                                        const alglib::real_1d_array& values, int& code,
                                                        int& iterations, const std::vector<double>* errors) {
    const alglib::ae_int_t n = values.length();
    alglib::real_1d_array weights;
    weights.setlength(n);
    for (alglib::ae_int_t i = 0; i < n; ++i) {
        if (errors) {
            const double s = errors->at(static_cast<std::size_t>(i));
            weights[i] = 1.0 / (s * s);
        } else {
            weights[i] = 1.0;
        }
    }
    alglib::real_1d_array start;
    start.setlength(constCount);
    for (int64_t k = 0; k < constCount; ++k) start[k] = 0;

    alglib::lsfitstate fit;
    alglib::lsfitcreatewfg(points, values, weights, start, true, fit);
    adapter::lsfitsetcond(fit, functionTolerance, stepTolerance, iterationLimit);
    alglib::lsfitfit(fit, modelPolinomBuilderFunc, modelPolinomBuilderGrad, nullptr, this);
    alglib::ae_int_t info = 0;
    alglib::real_1d_array c;
    alglib::lsfitreport rep;
    alglib::lsfitresults(fit, info, c, rep);
    code = static_cast<int>(info);
    iterations = static_cast<int>(rep.iterationscount);
    return std::vector<double>(c.getcontent(), c.getcontent() + c.length());
}

std::vector<double> PlateMNKBase::CalculateDirect(const std::vector<double>* targetList,
                                                  const std::vector<TStarsRec>* starList, int& code,
                                                  int& iterations, const std::vector<double>* errors) {
    const std::size_t n = starList->size();
    alglib::real_2d_array points;
    points.setlength(static_cast<alglib::ae_int_t>(n), 2);
    for (std::size_t i = 0; i < n; ++i) {
        points[i][0] = (*starList)[i].X;
        points[i][1] = (*starList)[i].Y;
    }
    alglib::real_1d_array values;
    values.setcontent(static_cast<alglib::ae_int_t>(targetList->size()), targetList->data());
    return MakeOptimizationWithW(points, values, code, iterations, errors);
}

std::vector<double> PlateMNKBase::CalculateGeneral(const std::vector<double>* listB, const std::vector<double>* listA,
                                                   const std::vector<TStarsRec>* starList, int& code,
                                                   int& iterations, const std::vector<double>* errors,
                                                   uint64_t axis) {
    const std::size_t n = listA->size();
    alglib::real_2d_array points;
    points.setlength(static_cast<alglib::ae_int_t>(n), 2);
    for (std::size_t i = 0; i < n; ++i) {
        points[i][0] = (*listA)[i];
        points[i][1] = listB->at(i);
    }
    alglib::real_1d_array values;
    values.setlength(static_cast<alglib::ae_int_t>(starList->size()));
    for (std::size_t i = 0; i < starList->size(); ++i) values[i] = axis == 1 ? (*starList)[i].X : (*starList)[i].Y;
    return MakeOptimizationWithW(points, values, code, iterations, errors);
}

std::vector<double> PlateMNKBase::Calculate(const std::vector<double>* targetList,
                                            const std::vector<TStarsRec>* starList, int& code, int& iterations,
                                            const std::vector<double>* /*errors*/) {
    stars = starList;
    targets = targetList;
    state = alglib::minlmstate();
    alglib::real_1d_array start;
    start.setlength(constCount);
    for (int64_t k = 0; k < constCount; ++k) start[k] = 0;
    alglib::minlmcreatevj(static_cast<alglib::ae_int_t>(targetList->size()), start, state);
    adapter::minlmsetcond(state, gradientTolerance, functionTolerance, stepTolerance, iterationLimit);
    MakeOptimization();
    alglib::real_1d_array c;
    alglib::minlmreport rep;
    alglib::minlmresults(state, c, rep);
    code = static_cast<int>(rep.terminationtype);
    iterations = static_cast<int>(rep.iterationscount);
    return std::vector<double>(c.getcontent(), c.getcontent() + c.length());
}

void PlateMNKBase::MakeOptimization() { alglib::minlmoptimize(state, modelALMFunc, modelJacobiALM, nullptr, this); }

void PlateMNKBase::modelPolinomBuilderFunc(const alglib::real_1d_array& c, const alglib::real_1d_array& x,
                                           double& func, void* ptr) {
    auto* self = static_cast<PlateMNKBase*>(ptr);
    func = self->model(x[0], x[1], c);
}

void PlateMNKBase::modelPolinomBuilderGrad(const alglib::real_1d_array& c, const alglib::real_1d_array& x,
                                           double& func, alglib::real_1d_array& grad, void* ptr) {
    auto* self = static_cast<PlateMNKBase*>(ptr);
    func = self->model(x[0], x[1], c);
    self->fillGradient(grad.getcontent(), x[0], x[1]);
}

void PlateMNKBase::modelALMFunc(const alglib::real_1d_array& c, alglib::real_1d_array& fi, void* ptr) {
    auto* self = static_cast<PlateMNKBase*>(ptr);
    const auto& s = *self->stars;
    for (std::size_t n = 0; n < s.size(); ++n) fi[n] = self->model(s[n].X, s[n].Y, c) - self->targets->at(n);
    // Targets beyond the stars have no star to model; they add nothing.
    for (auto n = static_cast<alglib::ae_int_t>(s.size()); n < fi.length(); ++n) fi[n] = 0;
}

void PlateMNKBase::modelJacobiALM(const alglib::real_1d_array& c, alglib::real_1d_array& fi,
                                  alglib::real_2d_array& jac, void* ptr) {
    auto* self = static_cast<PlateMNKBase*>(ptr);
    modelALMFunc(c, fi, ptr);
    const auto& s = *self->stars;
    for (std::size_t n = 0; n < s.size(); ++n) self->fillGradient(jac[n], s[n].X, s[n].Y);
    for (auto n = static_cast<alglib::ae_int_t>(s.size()); n < fi.length(); ++n) {
        for (alglib::ae_int_t k = 0; k < jac.cols(); ++k) jac[n][k] = 0;
    }
}

double PlateMNKLinearDirect::model(double X, double Y, const alglib::real_1d_array& c) {
    return LinearReductionModel(c, X, Y);
}
void PlateMNKLinearDirect::fillGradient(double* out, double X, double Y) { PlateTerms(kLinearCount, X, Y, out); }

double PlateMNKQuadraticDirect::model(double X, double Y, const alglib::real_1d_array& c) {
    return QuadraticReductionModel(c, X, Y);
}
void PlateMNKQuadraticDirect::fillGradient(double* out, double X, double Y) {
    PlateTerms(kQuadraticCount, X, Y, out);
}

double PlateMNKCubicDirect::model(double X, double Y, const alglib::real_1d_array& c) {
    return CubicReductionModel(c, X, Y);
}
void PlateMNKCubicDirect::fillGradient(double* out, double X, double Y) { PlateTerms(kCubicCount, X, Y, out); }

double PlateMNKFifthDirect::model(double X, double Y, const alglib::real_1d_array& c) {
    return FifthReductionModel(c, X, Y);
}
void PlateMNKFifthDirect::fillGradient(double* out, double X, double Y) { PlateTerms(kFifthCount, X, Y, out); }

}  // namespace PlateMNK

namespace CalcConstPlNS {

namespace {
constexpr double kDegToRad = 0.017453292519943295;
}

Matrix2D<double> CalcConstPlaMatrix::TransponMatrix(const Matrix2D<double>& A) const {
    return vastrelUtils::TransponMatrix(A);
}

Matrix2D<double> CalcConstPlaMatrix::UmnogenieMatrix2Arr(const Matrix2D<double>& A,
                                                         const Matrix2D<double>& B) const {
    return vastrelUtils::UmnogenieMatrix2Arr(A, B);
}

std::vector<double> CalcConstPlaMatrix::UmnogenieMatrix1Arr(const Matrix2D<double>& A,
                                                            const std::vector<double>& v) const {
    return vastrelUtils::UmnogenieMatrix1Arr(A, v);
}

Matrix2D<double> CalcConstPlaMatrix::AddArrSlogaemie(const std::vector<double>& xs, const std::vector<double>& ys,
                                                     int count) const {
    if (ys.size() != xs.size()) throw std::invalid_argument("AddArrSlogaemie: X and Y lists differ in length");
    const uint64_t cols = count > 0 ? static_cast<uint64_t>(count) : 0;
    Matrix2D<double> A(xs.size(), cols);
    const uint64_t used = cols < 10 ? cols : 10;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double X = xs[i], Y = ys[i];
        const double t[10] = {1, X, Y, X * X, X * Y, Y * Y, X * X * X, X * X * Y, X * Y * Y, Y * Y * Y};
        for (uint64_t k = 0; k < used; ++k) A(i, k) = t[k];
    }
    return A;
}

void CalcConstPlaMatrix::GetXYDataArrSlog(const std::vector<TStarsRec>& stars, std::vector<double>& xs,
                                          std::vector<double>& ys) const {
    xs.resize(stars.size());
    ys.resize(stars.size());
    for (std::size_t i = 0; i < stars.size(); ++i) {
        xs[i] = stars[i].X;
        ys[i] = stars[i].Y;
    }
}

void CalcConstPlaMatrix::GetHiEtData(const std::vector<TStarsRec>& stars, double ra, double de,
                                     std::vector<double>& xi, std::vector<double>& eta, bool sign) const {
    xi.resize(stars.size());
    eta.resize(stars.size());
    for (std::size_t i = 0; i < stars.size(); ++i) {
        vastrelUtils::calculateHiEta(ra * kDegToRad, de * kDegToRad, stars[i].RA * kDegToRad,
                                     stars[i].DE * kDegToRad, xi[i], eta[i], sign);
    }
}

std::vector<double> CalcConstPlaMatrix::MNKInvers(const Matrix2D<double>& A, const std::vector<double>& y,
                                                  int /*count*/, const Matrix2D<double>& W) const {
    // ALGLIB refuses to invert nothing; the library's inverse would hand back zeros.
    if (W.empty() || A.empty()) throw alglib::ap_error("MNKInvers: no stars to fit");
    int64_t info = 0;
    alglib::matinvreport rep;
    const Matrix2D<double> Wi = vastrelUtils::MatrixInverse(W, info, rep);
    const Matrix2D<double> P = vastrelUtils::UmnogenieMatrix2Arr(vastrelUtils::TransponMatrix(A), Wi);
    const Matrix2D<double> N = vastrelUtils::UmnogenieMatrix2Arr(P, A);
    const std::vector<double> r = vastrelUtils::UmnogenieMatrix1Arr(P, y);
    const Matrix2D<double> Ni = vastrelUtils::MatrixInverse(N, info, rep);
    return vastrelUtils::UmnogenieMatrix1Arr(Ni, r);
}

TPlateRec CalcConstPlaMatrix::CalcConstPl(const std::vector<TStarsRec>& stars, int count, double ra, double de,
                                          bool sign, const std::vector<double>& weightsX,
                                          const std::vector<double>& weightsY) const {
    std::vector<double> xi, eta, xs, ys;
    GetHiEtData(stars, ra, de, xi, eta, sign);
    GetXYDataArrSlog(stars, xs, ys);
    const Matrix2D<double> A = AddArrSlogaemie(xs, ys, count);
    if (weightsX.size() != stars.size() || weightsY.size() != stars.size()) {
        throw std::invalid_argument("CalcConstPl: the weight lists need one entry per star");
    }
    Matrix2D<double> W1(weightsX.size(), weightsX.size());
    for (std::size_t i = 0; i < weightsX.size(); ++i) W1(i, i) = 1;
    Matrix2D<double> W2(weightsY.size(), weightsY.size());
    for (std::size_t i = 0; i < weightsY.size(); ++i) W2(i, i) = 1;
    TPlateRec plate;
    plate.CO1 = MNKInvers(A, xi, count, W1);
    plate.CO2 = MNKInvers(A, eta, count, W2);
    return plate;
}

}  // namespace CalcConstPlNS
