/*
 * Checks least-squares fits of plate polynomials by two routes: the PlateMNK models, whose
 * constants come in the plate term order (X, Y, 1, ...), and CalcConstPlaMatrix, whose terms begin
 * with the constant (1, X, Y, ...). The usual pattern is to compute targets from known constants,
 * fit them and expect the same constants back. CalculateDirect weighs stars by their errors, while
 * Calculate accepts the same argument without using it as weights. The two int arguments are
 * outputs, started at -1 so that a fit that never writes them is noticed. InOutConvertor or an
 * index table brings matrix results into plate order before they are compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "ap.h"
#include "measure/astrometry/PlateFit.h"
#include "test_plate_synth.h"

namespace {

// Only X and Y are filled in; the other fields keep the values the vector gives a new record, so
// the fits tested with these stars must not depend on them.
std::vector<TStarsRec> StarsAt(const std::vector<std::pair<double, double>>& xy) {
    std::vector<TStarsRec> stars(xy.size());
    for (std::size_t i = 0; i < xy.size(); ++i) {
        stars[i].X = xy[i].first;
        stars[i].Y = xy[i].second;
    }
    return stars;
}

// The size check comes first because the loop indexes both lists by the length of want. ASSERT_EQ
// leaves only this helper, so after a size mismatch the calling test still runs on.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tol) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], tol) << "constant " << k;
}

}  // namespace

// target = 2*X + 3*Y + 5 at three stars: the linear fit gives 2, 3, 5 whatever finite,
// non-zero errors weigh the stars, and Levenberg-Marquardt agrees.
TEST(PlateFit, ThreeStarsLinear) {
    const auto stars = StarsAt({{0, 0}, {1, 0}, {0, 1}});
    const std::vector<double> targets{5, 7, 8};
    // Three stars not on one line fix three constants exactly, so every residual is zero and no
    // weighting can move the answer. The last set spreads the errors over six decades, hence the
    // weights over twelve.
    const std::vector<std::vector<double>> errorSets{{1, 1, 1}, {0.5, 2, 7}, {1e-3, 1e3, 3}};
    PlateMNK::PlateMNKLinearDirect fit;
    int code = -1, iterations = -1;
    ExpectNear(fit.CalculateDirect(&targets, &stars, code, iterations, nullptr), {2, 3, 5}, 1e-9);
    EXPECT_GT(code, 0);
    EXPECT_GE(iterations, 0);
    for (const auto& errors : errorSets) {
        // Both outputs are set back before each fit; otherwise a success code left by the previous
        // call would satisfy the check below.
        code = iterations = -1;
        ExpectNear(fit.CalculateDirect(&targets, &stars, code, iterations, &errors), {2, 3, 5}, 1e-9);
        EXPECT_GT(code, 0);
        code = iterations = -1;
        ExpectNear(fit.Calculate(&targets, &stars, code, iterations, &errors), {2, 3, 5}, 1e-9);
        EXPECT_GT(code, 0);
    }
    ExpectNear(fit.Calculate(&targets, &stars, code, iterations, nullptr), {2, 3, 5}, 1e-9);
}

// Two targets at the origin that disagree: the constant term is their weighted mean.
// A star counts 1 / error^2 in the sum of squares (1 without errors), so an error of 2
// makes its residual count 1/4.
TEST(PlateFit, WeightsAreInverseSquaredErrors) {
    // The first and last star share the origin with targets 5 and 9. The other two each have a
    // constant of their own to absorb their target, so the conflict is settled in the constant
    // term alone: (5 + 9) / 2 = 7 without errors.
    const auto stars = StarsAt({{0, 0}, {1, 0}, {0, 1}, {0, 0}});
    const std::vector<double> targets{5, 7, 8, 9};
    PlateMNK::PlateMNKLinearDirect fit;
    int code = -1, iterations = -1;
    const auto plain = fit.CalculateDirect(&targets, &stars, code, iterations, nullptr);
    EXPECT_NEAR(plain[2], 7, 1e-12);
    const std::vector<double> errors{1, 1, 1, 2};
    const auto weighted = fit.CalculateDirect(&targets, &stars, code, iterations, &errors);
    const double w = 0.25;
    // With weight 1/4 on the target 9 this is (5 + 2.25) / 1.25 = 5.8. The two stars off the
    // origin are still met exactly, so the slopes become 7 - 5.8 = 1.2 and 8 - 5.8 = 2.2.
    const double mean = (5 + w * 9) / (1 + w);
    ExpectNear(weighted, {7 - mean, 8 - mean, mean}, 1e-12);
    // The unweighted fit takes no weights.
    const auto lm = fit.Calculate(&targets, &stars, code, iterations, &errors);
    EXPECT_NEAR(lm[2], 7, 1e-12);
}

TEST(PlateFit, GeneralFitsTheStarsXOrY) {
    // Points (A, B); the stars' X = 1 + 2A - B and Y = -3 + A + 4B.
    const std::vector<double> A{0, 1, 0, 2, -1}, B{0, 0, 1, 3, 2};
    std::vector<TStarsRec> stars(A.size());
    for (std::size_t i = 0; i < A.size(); ++i) {
        stars[i].X = 1 + 2 * A[i] - B[i];
        stars[i].Y = -3 + A[i] + 4 * B[i];
    }
    PlateMNK::PlateMNKLinearDirect fit;
    int code = -1, iterations = -1;
    // The B list is passed before the A list, yet the result is ordered as the coefficient of A,
    // the coefficient of B, the constant. Swapping the two lists would give -1, 2, 1 here. The
    // last argument picks the star coordinate to fit: 1 takes X.
    ExpectNear(fit.CalculateGeneral(&B, &A, &stars, code, iterations, nullptr, 1), {2, -1, 1}, 1e-9);
    ExpectNear(fit.CalculateGeneral(&B, &A, &stars, code, iterations, nullptr, 2), {1, 4, -3}, 1e-9);
    // The selector is not range checked: 7 fits Y just as 2 does.
    ExpectNear(fit.CalculateGeneral(&B, &A, &stars, code, iterations, nullptr, 7), {1, 4, -3}, 1e-9);
}

// Two kinds of error are told apart. Lists shorter than the star list raise std::out_of_range,
// while input of matching length that ALGLIB cannot work with (no stars, a NaN, an infinite
// weight) raises its own ap_error. Callers that catch only one of them miss the other.
TEST(PlateFit, BadInputIsRefused) {
    const auto stars = StarsAt({{0, 0}, {1, 0}, {0, 1}});
    const std::vector<double> targets{5, 7, 8};
    PlateMNK::PlateMNKLinearDirect fit;
    int code = -1, iterations = -1;
    const std::vector<double> shortErrors{1, 1};
    EXPECT_THROW(fit.CalculateDirect(&targets, &stars, code, iterations, &shortErrors), std::out_of_range);
    const std::vector<double> zeroError{1, 0, 1};  // an infinite weight
    EXPECT_THROW(fit.CalculateDirect(&targets, &stars, code, iterations, &zeroError), alglib::ap_error);
    const std::vector<TStarsRec> none;
    const std::vector<double> noTargets;
    EXPECT_THROW(fit.CalculateDirect(&noTargets, &none, code, iterations, nullptr), alglib::ap_error);
    const std::vector<double> nanTargets{5, std::nan(""), 8};
    EXPECT_THROW(fit.CalculateDirect(&nanTargets, &stars, code, iterations, nullptr), alglib::ap_error);
    const std::vector<double> shortB{0, 0};
    const std::vector<double> A{0, 1, 0};
    EXPECT_THROW(fit.CalculateGeneral(&shortB, &A, &stars, code, iterations, nullptr, 1), std::out_of_range);
    const std::vector<double> fewTargets{5, 7};
    EXPECT_THROW(fit.Calculate(&fewTargets, &stars, code, iterations, nullptr), std::out_of_range);
}

// Each order fits back the polynomial it was made from, through both fit forms.
TEST(PlateFit, EachOrderFitsItsOwnPolynomial) {
    PlateMNK::PlateMNKLinearDirect lin;
    PlateMNK::PlateMNKQuadraticDirect quad;
    PlateMNK::PlateMNKCubicDirect cub;
    PlateMNK::PlateMNKFifthDirect fifth;
    PlateMNK::PlateMNKBase* fits[] = {&lin, &quad, &cub, &fifth};
    for (auto* fit : fits) {
        const auto n = static_cast<std::size_t>(fit->constCount);
        std::vector<double> c(n);
        // The cosine of a whole number is never zero, so each term takes part and a constant put
        // in the wrong place shows up. The halving keeps the high-order constants small: the one
        // at k = 2 is about -0.416 * 0.25 = -0.104.
        for (std::size_t k = 0; k < n; ++k) c[k] = std::cos(double(k)) * std::pow(0.5, double(k));
        std::vector<TStarsRec> stars;
        std::vector<double> targets;
        for (int i = -4; i <= 4; ++i) {
            for (int j = -4; j <= 4; ++j) {
                TStarsRec s;
                s.X = i * 0.5;
                // The 9 by 9 grid gives 81 stars for at most 21 constants. Coordinates stay within
                // 2.4 in size, so fifth powers remain below 80 and the constants can be recovered
                // to 1e-9. The 0.1 * i shears the grid, so Y varies with X.
                s.Y = j * 0.5 + 0.1 * i;
                stars.push_back(s);
                targets.push_back(ReductionModelsNs::PlateValue(n, c.data(), s.X, s.Y));
            }
        }
        int code = -1, iterations = -1;
        ExpectNear(fit->CalculateDirect(&targets, &stars, code, iterations, nullptr), c, 1e-9);
        ExpectNear(fit->Calculate(&targets, &stars, code, iterations, nullptr), c, 1e-9);
    }
}

TEST(PlateFit, BaseModel) {
    PlateMNK::PlateMNKBase* base = nullptr;
    PlateMNK::PlateMNKLinearDirect lin;
    base = &lin;
    EXPECT_EQ(base->constCount, 3);
    double out[3] = {0, 0, 0};
    // For the linear model the gradient with respect to the constants is the term vector itself:
    // X, Y and 1 at the point (2, 3).
    base->fillGradient(out, 2, 3);
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{2, 3, 1}));
    // Overrides nothing, which exposes what the base does for a model that supplies no polynomial
    // of its own.
    struct Bare : PlateMNK::PlateMNKBase {};
    Bare bare;
    alglib::real_1d_array c;
    c.setlength(3);
    EXPECT_EQ(bare.model(1, 2, c), -1);
    // The 9 is a marker: the base's fillGradient writes the first argument to g[0] and must leave
    // the next element alone.
    double g[2] = {0, 9};
    bare.fillGradient(g, 4, 5);
    EXPECT_EQ(g[0], 4);
    EXPECT_EQ(g[1], 9);
}

TEST(PlateMatrixFit, WorkedExamples) {
    CalcConstPlNS::CalcConstPlaMatrix m;
    // One star at (2, 3) gives one row, ordered 1, X, Y, X^2, X*Y, Y^2, X^3, X^2*Y, X*Y^2, Y^3.
    // This is not the plate term order, which puts X first and the constant third.
    const Matrix2D<double> row10 = m.AddArrSlogaemie({2}, {3}, 10);
    ASSERT_EQ(row10.cols, 10u);
    EXPECT_EQ(std::vector<double>(row10.data, row10.data + 10),
              (std::vector<double>{1, 2, 3, 4, 6, 9, 8, 12, 18, 27}));
    const Matrix2D<double> row6 = m.AddArrSlogaemie({2}, {3}, 6);
    EXPECT_EQ(std::vector<double>(row6.data, row6.data + 6), (std::vector<double>{1, 2, 3, 4, 6, 9}));
    // Terms exist for ten columns only; further columns stay zero instead of raising an error.
    const Matrix2D<double> row12 = m.AddArrSlogaemie({2}, {3}, 12);
    EXPECT_EQ(row12(0, 10), 0);
    EXPECT_EQ(row12(0, 11), 0);
    EXPECT_THROW(m.AddArrSlogaemie({1, 2}, {1}, 3), std::invalid_argument);

    // y = 2 + 3X + 4Y exactly, identity weights.
    const std::vector<double> xs{0, 1, 0, 2, -1}, ys{0, 0, 1, 1, 3};
    std::vector<double> y;
    for (std::size_t i = 0; i < xs.size(); ++i) y.push_back(2 + 3 * xs[i] + 4 * ys[i]);
    const Matrix2D<double> A = m.AddArrSlogaemie(xs, ys, 3);
    // A square matrix with one row and column per star, the weights on the diagonal. The five
    // values 2, 5, 6, 12, 11 lie exactly on the plane, so the fit leaves no residual.
    Matrix2D<double> W(xs.size(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) W(i, i) = 1;
    const auto c = m.MNKInvers(A, y, 3, W);
    ExpectNear(c, {2, 3, 4}, 1e-12);
    // Moves the leading constant behind the X and Y coefficients, from 1, X, Y to X, Y, 1.
    ExpectNear(InOutConvertor().ConvertLinearOutput(c), {3, 4, 2}, 1e-12);
}

// The closed form fits back the plate the stars were made from, once its terms are
// put in the plate term order, and leaves the plate's centre at zero.
TEST(PlateMatrixFit, FitsBackAKnownPlate) {
    using namespace platesynth;
    const Plate p = MakeDirectPlate(3, 5);
    const auto stars = StarsFromDirect(p, 10.5, -20.25, 40, 800, 3);
    CalcConstPlNS::CalcConstPlaMatrix m;
    const std::vector<double> w(stars.size(), 5.0);  // only the length counts
    const TPlateRec plate = m.CalcConstPl(stars, 3, 10.5, -20.25, true, w, w);
    EXPECT_EQ(plate.RA, 0);
    EXPECT_EQ(plate.DE, 0);
    const InOutConvertor conv;
    const auto co1 = conv.ConvertLinearOutput(plate.CO1);
    const auto co2 = conv.ConvertLinearOutput(plate.CO2);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(co1[k], p.co1[k], 1e-9 * kScale) << k;
        EXPECT_NEAR(co2[k], p.co2[k], 1e-9 * kScale) << k;
    }
    // The quadratic matrix terms: 1, X, Y, X^2, X*Y, Y^2 against the plate's X, Y, 1, X*Y, X^2, Y^2.
    const Plate q = MakeDirectPlate(6, 9, 800, 1);
    const auto qStars = StarsFromDirect(q, 200, 60, 60, 800, 4);
    const std::vector<double> qw(qStars.size(), 1.0);
    const TPlateRec qp = m.CalcConstPl(qStars, 6, 200, 60, true, qw, qw);
    const int toPlate[6] = {2, 0, 1, 4, 3, 5};  // matrix term k is plate term toPlate[k]
    for (int k = 0; k < 6; ++k) {
        // Scales a coefficient by 800 to the power of its term's degree, so the tolerance applies
        // to what the term contributes at a coordinate of 800, not to the bare number. An error of
        // 1e-15 in the X^2 coefficient counts as 1e-15 * 640000 = 6.4e-10.
        const double edge = std::pow(800.0, k == 0 ? 0 : (k < 3 ? 1 : 2));
        EXPECT_NEAR(qp.CO1[k] * edge, q.co1[toPlate[k]] * edge, 1e-9 * kScale * 800) << k;
        EXPECT_NEAR(qp.CO2[k] * edge, q.co2[toPlate[k]] * edge, 1e-9 * kScale * 800) << k;
    }
    // One weight too few is caught by a length check. The empty call below has matching lengths,
    // so it passes that check and fails only in ALGLIB.
    std::vector<double> shortW(stars.size() - 1, 1.0);
    EXPECT_THROW(m.CalcConstPl(stars, 3, 10.5, -20.25, true, shortW, w), std::invalid_argument);
    EXPECT_THROW(m.CalcConstPl({}, 3, 10.5, -20.25, true, {}, {}), alglib::ap_error);
}

// Fewer stars than constants leave the design without one solution: the fit falls back
// on ALGLIB's linear fitter, whose polynomial still passes through every star.
TEST(PlateFit, FewerStarsThanConstants) {
    std::vector<TStarsRec> stars;
    std::vector<double> targets;
    for (int i = 0; i < 10; ++i) {
        TStarsRec s;
        s.X = 100 * std::cos(i * 0.7) + i;
        s.Y = 80 * std::sin(i * 1.3) - i;
        stars.push_back(s);
        // Uses only the terms X, Y, 1 and X*Y, all of which the fifth-order model has, so an exact
        // solution is certain to exist among the endless number of them.
        targets.push_back(1e-3 * s.X - 2e-3 * s.Y + 0.5 + 1e-7 * s.X * s.Y);
    }
    PlateMNK::PlateMNKFifthDirect fit;
    int code = -1, iterations = -1;
    const auto c = fit.CalculateDirect(&targets, &stars, code, iterations, nullptr);
    ASSERT_EQ(c.size(), 21u);
    EXPECT_GT(code, 0);
    // The constants are not unique with 10 stars for 21 unknowns, so the polynomial's values at
    // the stars are compared and not the constants.
    for (std::size_t i = 0; i < stars.size(); ++i) {
        EXPECT_NEAR(ReductionModelsNs::PlateValue(21, c.data(), stars[i].X, stars[i].Y), targets[i], 1e-9) << i;
    }
}

// A model keeps the factorisation of its last stars and weights: other stars, other
// weights or the same ones again all give their own answer.
TEST(PlateFit, OneModelOverChangingStars) {
    using namespace platesynth;
    const Plate p = MakeDirectPlate(10, 4);
    const auto a = StarsFromDirect(p, 30, 40, 60, 900, 1);
    const auto b = StarsFromDirect(p, 30, 40, 80, 900, 2);
    std::vector<double> xa, ea, xb, eb;
    Plates::StandardCoordinates(a, 30, 40, xa, ea, true);
    Plates::StandardCoordinates(b, 30, 40, xb, eb, true);
    std::vector<double> errors(a.size(), 1.0);
    // The weight is 1 / error^2, so this star counts a million times as much as any other.
    errors[3] = 1e-3;  // one star that must be met
    // Moves the star's target off the plate; otherwise it could agree with its neighbours and the
    // weight would have nothing to change.
    xa[3] += 5e-6;
    PlateMNK::PlateMNKCubicDirect shared;
    int code = -1, iterations = -1;
    std::vector<std::vector<double>> got;
    // The order of calls covers the ways a stored factorisation could go stale: other stars, other
    // weights, weights dropped again. The last call of round one and the first of round two share
    // stars and weights but differ in targets, so there the factorisation may be reused while the
    // answer must change.
    for (int round = 0; round < 2; ++round) {
        got.push_back(shared.CalculateDirect(&xa, &a, code, iterations, nullptr));
        got.push_back(shared.CalculateDirect(&xb, &b, code, iterations, nullptr));
        got.push_back(shared.CalculateDirect(&xa, &a, code, iterations, &errors));
        got.push_back(shared.CalculateDirect(&ea, &a, code, iterations, nullptr));
    }
    int i = 0;
    // The casts give all four tuples one type, which the braced list needs; a bare nullptr would
    // have a type of its own. The entries follow the order of the calls above.
    for (auto [targets, stars, err] : {std::make_tuple(&xa, &a, (const std::vector<double>*)nullptr),
                                       std::make_tuple(&xb, &b, (const std::vector<double>*)nullptr),
                                       std::make_tuple(&xa, &a, (const std::vector<double>*)&errors),
                                       std::make_tuple(&ea, &a, (const std::vector<double>*)nullptr)}) {
        PlateMNK::PlateMNKCubicDirect fresh;
        const auto want = fresh.CalculateDirect(targets, stars, code, iterations, err);
        // Equality is exact, without tolerance: a reused model must give the same bits as a new
        // one. Index i is the call in round one and i + 4 its repeat in round two.
        EXPECT_EQ(got[i], want) << i;
        EXPECT_EQ(got[i + 4], want) << i;
        ++i;
    }
    // The weighted star is met far more closely than the others.
    EXPECT_NE(got[0], got[2]);
    // The target was shifted by 5e-6, so meeting it within 1e-9 means at most 1/5000 of the shift
    // is left over.
    EXPECT_NEAR(ReductionModelsNs::PlateValue(10, got[2].data(), a[3].X, a[3].Y), xa[3], 1e-9);
}
