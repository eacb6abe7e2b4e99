#pragma once
// Least-squares fits of one plate constant list to values at reference-star positions,
// one family parameterised by the constant count; and the closed-form normal-equations
// fit of orders 1 to 3, which works in the matrix term order (1, X, Y, X^2, X*Y, Y^2,
// X^3, X^2*Y, X*Y^2, Y^3).
//
// Every model here is linear in its constants, so the weighted fits solve directly: a
// Householder QR of the design matrix (the terms at each point, columns scaled to unit
// norm, rows weighted as ALGLIB's fitter weighs them), the answer the iterative fitter
// converges to. The factorisation of the last point set and weights is kept, so the
// passes of a re-centring fit, which change only the values, factorise once. A design
// without independent columns (fewer stars than constants, say) falls back on ALGLIB's
// linear fitter.
//
// Nothing here judges a completion code: codes and iteration counts go back through the
// two int references, and ALGLIB's own errors (alglib::ap_error, for empty or
// non-finite input or an infinite weight) pass to the caller unchanged.
#include <cstdint>
#include <memory>
#include <vector>

#include "measure/astrometry/PlateModels.h"
#include "vastrel/numerics/AlglibTypes.h"
#include "vastrel/records/Blob.h"
#include "vastrel/core/Matrix2D.h"

namespace Plates {

class PlateMNKBase {
public:
    PlateMNKBase();
    virtual ~PlateMNKBase();
    PlateMNKBase(const PlateMNKBase&) = delete;
    PlateMNKBase& operator=(const PlateMNKBase&) = delete;

    // The polynomial of the order at (X, Y); -1 in the base.
    virtual double model(double X, double Y, const alglib::real_1d_array& c);
    // The order's terms at (X, Y) into out[0..]; the base writes X into out[0] only.
    virtual void fillGradient(double* out, double X, double Y);

    // Unweighted fit of the targets as the polynomial of each star's (X, Y). errors is
    // accepted and not used; fewer targets than stars throw std::out_of_range.
    virtual std::vector<double> Calculate(const std::vector<double>* targets, const std::vector<TStarsRec>* stars,
                                          int& code, int& iterations, const std::vector<double>* errors);
    // Runs minlm on a state prepared with modelALMFunc and modelJacobiALM over the stars
    // and targets members; Calculate itself solves directly.
    virtual void MakeOptimization();
    // The values as the polynomial of the points (rows of two), each weighted by
    // 1 / error^2 (1 without an error list); a shorter error list throws std::out_of_range.
    // code is 1 for a direct solve, else that of ALGLIB's linear fitter; iterations 0.
    virtual std::vector<double> MakeOptimizationWithW(const alglib::real_2d_array& points,
                                                      const alglib::real_1d_array& values, int& code,
                                                      int& iterations, const std::vector<double>* errors);

    // The targets (one per star) as the polynomial of each star's (X, Y), weighted.
    std::vector<double> CalculateDirect(const std::vector<double>* targets, const std::vector<TStarsRec>* stars,
                                        int& code, int& iterations, const std::vector<double>* errors);
    // Each star's X (axis 1) or Y (any other axis) as the polynomial of (A[n], B[n]).
    std::vector<double> CalculateGeneral(const std::vector<double>* listB, const std::vector<double>* listA,
                                         const std::vector<TStarsRec>* stars, int& code, int& iterations,
                                         const std::vector<double>* errors, uint64_t axis);

    // ALGLIB callbacks; ptr is the fit model.
    static void modelPolinomBuilderFunc(const alglib::real_1d_array& c, const alglib::real_1d_array& x,
                                        double& func, void* ptr);
    static void modelPolinomBuilderGrad(const alglib::real_1d_array& c, const alglib::real_1d_array& x,
                                        double& func, alglib::real_1d_array& grad, void* ptr);
    static void modelALMFunc(const alglib::real_1d_array& c, alglib::real_1d_array& fi, void* ptr);
    static void modelJacobiALM(const alglib::real_1d_array& c, alglib::real_1d_array& fi,
                               alglib::real_2d_array& jac, void* ptr);

    int64_t constCount = 0;
    const std::vector<TStarsRec>* stars = nullptr;
    const std::vector<double>* targets = nullptr;
    double gradientTolerance = 1e-8;  // Calculate only
    double functionTolerance = 0;
    double stepTolerance = 0;
    int64_t iterationLimit = 100;
    std::unique_ptr<alglib::minlmstate> state;  // held so that callers need no ALGLIB header

protected:
    explicit PlateMNKBase(int64_t count);

private:
    struct Factorised;
    // The constants of the points' values, from the factorisation of the points and
    // weights (kept while they stay the same).
    std::vector<double> SolveLinear(const alglib::real_2d_array& points, const double* values, std::size_t n,
                                    const std::vector<double>& weights, int& code, int& iterations);
    std::unique_ptr<Factorised> factorised_;
};

// The fit model of one order: its polynomial and term vector are those of Count
// constants.
template <std::size_t Count>
class PlateMNKOf : public PlateMNKBase {
public:
    PlateMNKOf() : PlateMNKBase(static_cast<int64_t>(Count)) {}
    double model(double X, double Y, const alglib::real_1d_array& c) override { return OrderValue<Count>(c, X, Y); }
    void fillGradient(double* out, double X, double Y) override { PlateTerms(Count, X, Y, out); }
};

class PlateMNKLinearDirect : public PlateMNKOf<kLinearCount> {};
class PlateMNKQuadraticDirect : public PlateMNKOf<kQuadraticCount> {};
class PlateMNKCubicDirect : public PlateMNKOf<kCubicCount> {};
class PlateMNKFifthDirect : public PlateMNKOf<kFifthCount> {};

// Ordinary least squares of orders 1 to 3 by the normal equations, in the matrix term
// order. The status of its two matrix inversions is not examined: a singular normal
// matrix (fewer stars than constants, say) yields whatever the inverse leaves.
class CalcConstPlaMatrix {
public:
    CalcConstPlaMatrix() = default;

    Matrix2D<double> TransponMatrix(const Matrix2D<double>& A) const;
    Matrix2D<double> UmnogenieMatrix2Arr(const Matrix2D<double>& A, const Matrix2D<double>& B) const;
    std::vector<double> UmnogenieMatrix1Arr(const Matrix2D<double>& A, const std::vector<double>& v) const;
    // One row per entry of xs: the first count terms of the matrix term order (at most
    // 10; further columns stay 0). xs and ys must be equally long.
    Matrix2D<double> AddArrSlogaemie(const std::vector<double>& xs, const std::vector<double>& ys, int count) const;
    void GetXYDataArrSlog(const std::vector<TStarsRec>& stars, std::vector<double>& xs, std::vector<double>& ys) const;
    // Standard coordinates of every star about the centre (degrees), as the plate models.
    void GetHiEtData(const std::vector<TStarsRec>& stars, double ra, double de, std::vector<double>& xi,
                     std::vector<double>& eta, bool sign) const;
    // x = (A^T W^-1 A)^-1 A^T W^-1 y.
    std::vector<double> MNKInvers(const Matrix2D<double>& A, const std::vector<double>& y, int count,
                                  const Matrix2D<double>& W) const;
    // Both lists fitted with identity weights (only the lengths of the weight lists are
    // used; each needs one entry per star). Constants in the matrix term order; every
    // other field of the plate, the centre included, is 0.
    TPlateRec CalcConstPl(const std::vector<TStarsRec>& stars, int count, double ra, double de, bool sign,
                          const std::vector<double>& weightsX, const std::vector<double>& weightsY) const;
};

}  // namespace Plates
