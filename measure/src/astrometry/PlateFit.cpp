/*
 * Fits plate polynomials to star lists by least squares, in two independent ways. PlateMNKBase
 * builds a row per star from fillGradient and solves by QR; its Calculate methods differ in which
 * lists serve as points and values, and they end in SolveLinear, which keeps the last
 * factorisation for further values over the same points and weights. Its static callbacks offer
 * the same model to ALGLIB's iterative fitters. CalcConstPlaMatrix instead forms the design matrix
 * explicitly and solves the normal equations through matrix inverses.
 */
#include "measure/astrometry/PlateFit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "LinearDesign.h"
#include "vastrel/numerics/LeastSquaresQR.h"
#include "vastrel/numerics/MatrixAlgebra.h"
#include "vastrel/numerics/AlglibAdapter.h"
#include "vastrel/sky/Sky.h"

namespace Plates {

namespace {
bool AllFinite(const double* v, std::size_t n) {
    return std::all_of(v, v + n, [](double x) { return std::isfinite(x); });
}
}  // namespace

// Points and weights are the key under which a factorisation may be reused; qr and summary are
// what was computed from them. The target values are left out because they do not enter the
// design.
struct PlateMNKBase::Factorised {
    std::vector<double> points;  // X, Y of each row
    std::vector<double> weights;
    vastrelMath::LeastSquaresQR qr;
    vastrelMath::TLeastSquaresSummary summary;
};

PlateMNKBase::PlateMNKBase() : state(std::make_unique<alglib::minlmstate>()) {}
PlateMNKBase::PlateMNKBase(int64_t count) : constCount(count), state(std::make_unique<alglib::minlmstate>()) {}
// Defaulted here, where Factorised is a complete type, so that the pointer owning it can delete
// it.
PlateMNKBase::~PlateMNKBase() = default;

double PlateMNKBase::model(double, double, const alglib::real_1d_array&) { return -1; }

// The fit treats the polynomials as linear in their constants, so the gradient by the constants is
// also the row of the design matrix. The base writes one entry; a class with k constants must fill
// k, in the order its model reads them.
void PlateMNKBase::fillGradient(double* out, double X, double) { out[0] = X; }

std::vector<double> PlateMNKBase::SolveLinear(const alglib::real_2d_array& points, const double* values,
                                              std::size_t n, const std::vector<double>& weights, int& code,
                                              int& iterations) {
    // What ALGLIB's fitter refuses is refused here the same way.
    const auto k = constCount > 0 ? static_cast<std::size_t>(constCount) : 0;
    if (static_cast<std::size_t>(points.rows()) != n || (n > 0 && points.cols() < 2)) {
        throw alglib::ap_error("plate fit: points, values and weights differ in number");
    }
    linear::CheckInput(k, n, values, weights);
    std::vector<double> xy(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        xy[2 * i] = points[static_cast<alglib::ae_int_t>(i)][0];
        xy[2 * i + 1] = points[static_cast<alglib::ae_int_t>(i)][1];
    }
    // A NaN would also defeat the reuse below, as it compares unequal to itself.
    if (!AllFinite(xy.data(), xy.size())) throw alglib::ap_error("plate fit: a point that is not finite");

    // Holds xy by reference, so it is valid within this call only and must not be stored with the
    // factorisation.
    const linear::Terms terms = [this, &xy](std::size_t i, double* row) { fillGradient(row, xy[2 * i], xy[2 * i + 1]); };
    // The design of the points and weights: factorised once while they stay the same.
    if (!factorised_ || factorised_->points != xy || factorised_->weights != weights) {
        auto f = std::make_unique<Factorised>();
        f->points = xy;
        f->weights = weights;
        linear::Factorise(n, k, terms, weights, f->qr, f->summary);
        // Stored after Factorise has returned, so an exception leaves the earlier entry with its
        // own points and weights.
        factorised_ = std::move(f);
    }
    iterations = 0;
    // When the summary is not solved, the QR is set aside; SolveSingular works from the terms
    // again and receives code to report its own outcome.
    if (factorised_->summary.Solved()) {
        code = linear::kSolvedCode;
        return linear::Solve(factorised_->qr, values, weights);
    }
    return linear::SolveSingular(n, k, terms, values, weights, code);
}

std::vector<double> PlateMNKBase::MakeOptimizationWithW(const alglib::real_2d_array& points,
                                                        const alglib::real_1d_array& values, int& code,
                                                        int& iterations, const std::vector<double>* errors) {
    const auto n = static_cast<std::size_t>(values.length());
    return SolveLinear(points, values.getcontent(), n, linear::Weights(errors, n), code, iterations);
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
    // The values keep the length of targetList, so a list longer or shorter than the stars makes
    // SolveLinear throw.
    values.setcontent(static_cast<alglib::ae_int_t>(targetList->size()), targetList->data());
    return MakeOptimizationWithW(points, values, code, iterations, errors);
}

// Roles are swapped against CalculateDirect: the two lists are the points and a star coordinate is
// the value. listA sets the number of points; a shorter listB throws from at(), and a differing
// star count is refused in SolveLinear.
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
    // axis 1 fits X; any other value fits Y.
    for (std::size_t i = 0; i < starList->size(); ++i) values[i] = axis == 1 ? (*starList)[i].X : (*starList)[i].Y;
    return MakeOptimizationWithW(points, values, code, iterations, errors);
}

std::vector<double> PlateMNKBase::Calculate(const std::vector<double>* targetList,
                                            const std::vector<TStarsRec>* starList, int& code, int& iterations,
                                            const std::vector<double>* /*errors*/) {
    // Bare pointers, read later by modelALMFunc and modelJacobiALM: both lists must outlive any
    // MakeOptimization that follows. The solve below does not use them.
    stars = starList;
    targets = targetList;
    const std::size_t n = starList->size();
    // Targets beyond the stars have no star to model and add nothing.
    if (targetList->size() < n) throw std::out_of_range("plate fit: fewer targets than stars");
    alglib::real_2d_array points;
    points.setlength(static_cast<alglib::ae_int_t>(n), 2);
    for (std::size_t i = 0; i < n; ++i) {
        points[i][0] = (*starList)[i].X;
        points[i][1] = (*starList)[i].Y;
    }
    // Passing n instead of the list's own length is what lets surplus targets be ignored, where
    // CalculateDirect refuses them. All weights are 1.
    return SolveLinear(points, targetList->data(), n, std::vector<double>(n, 1.0), code, iterations);
}

// Before this runs, state has to be set up for a residual vector with Jacobian, and stars and
// targets must be set. The object travels as ptr, since ALGLIB takes plain functions and the
// static callbacks need it back.
void PlateMNKBase::MakeOptimization() { alglib::minlmoptimize(*state, modelALMFunc, modelJacobiALM, nullptr, this); }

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
    // A residual is model minus target; at() throws if there are fewer targets than stars.
    for (std::size_t n = 0; n < s.size(); ++n) fi[n] = self->model(s[n].X, s[n].Y, c) - self->targets->at(n);
    // Targets beyond the stars have no star to model; they add nothing.
    for (auto n = static_cast<alglib::ae_int_t>(s.size()); n < fi.length(); ++n) fi[n] = 0;
}

void PlateMNKBase::modelJacobiALM(const alglib::real_1d_array& c, alglib::real_1d_array& fi,
                                  alglib::real_2d_array& jac, void* ptr) {
    auto* self = static_cast<PlateMNKBase*>(ptr);
    // ALGLIB expects fi as well as jac from this callback, both at the same c.
    modelALMFunc(c, fi, ptr);
    const auto& s = *self->stars;
    for (std::size_t n = 0; n < s.size(); ++n) self->fillGradient(jac[n], s[n].X, s[n].Y);
    for (auto n = static_cast<alglib::ae_int_t>(s.size()); n < fi.length(); ++n) {
        for (alglib::ae_int_t k = 0; k < jac.cols(); ++k) jac[n][k] = 0;
    }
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

// One row per star, constant term first. X = 2, Y = 3 give 1, 2, 3, 4, 6, 9, 8, 12, 18, 27, of
// which count = 3 takes 1, 2, 3. PlateEqSolverBase::Convert reads the constant term third, so
// constants fitted with this matrix cannot be handed to it as they are. A negative count gives no
// columns.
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
    StandardCoordinates(stars, ra, de, xi, eta, sign);
}

// Solves c = (At Wi A)^-1 At Wi y, where Wi is the inverse of W. A diagonal W is thus read as
// variances: an entry of 4 gives that star the weight 0.25.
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
    // One design serves both axes, as xi and eta are fitted over the same X, Y.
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

}  // namespace Plates
