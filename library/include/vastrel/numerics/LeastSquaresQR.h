#pragma once
// Linear least squares by a Householder QR of the design matrix: the direct solve of a
// model that is linear in its coefficients. The matrix is factorised once and solved for
// as many right-hand sides as needed; rows are weighted by the caller, columns should be
// of comparable norms (Equilibrate scales them to unit norm).
#include <cstddef>
#include <string>
#include <vector>

namespace vastrelMath {

struct TLeastSquaresOptions {
    // A column whose part independent of the columns before it is below this fraction
    // of its own norm counts as dependent: the design then has no unique solution.
    double rankTolerance = 1e-10;

    bool IsValid(std::string* why) const;
};

struct TLeastSquaresSummary {
    enum class State { NotRun, Solved, RankDeficient, BadInput };
    State state = State::NotRun;
    std::string message = "not run";
    std::size_t rank = 0;  // independent columns found, counted from the first

    bool Solved() const { return state == State::Solved; }
};

class LeastSquaresQR {
public:
    LeastSquaresQR() = default;
    LeastSquaresQR(std::size_t rows, std::size_t cols) { Reset(rows, cols); }

    // A design of rows x cols, all zero, not factorised.
    void Reset(std::size_t rows, std::size_t cols);
    std::size_t Rows() const { return rows_; }
    std::size_t Cols() const { return cols_; }
    // Column c of the design, Rows() values; write it before Factorise.
    double* Column(std::size_t c) { return &a_[c * rows_]; }
    const double* Column(std::size_t c) const { return &a_[c * rows_]; }

    // Scales every non-zero column to unit norm and keeps the factors: the solution of
    // the scaled design is turned back by Solve.
    void Equilibrate();
    // Householder QR of the design as it stands. Solved when every column is
    // independent; needs at least as many rows as columns and finite entries.
    void Factorise(const TLeastSquaresOptions& options, TLeastSquaresSummary& summary);
    bool Factorised() const { return factorised_; }

    // The coefficients c (Cols() of them) minimising |A c - y| for y of Rows() values,
    // after a Solved factorisation; refined on the residual of the design as given, so
    // rows of very different weights keep their say.
    void Solve(const double* y, double* c) const;

private:
    void SolveScaled(const double* y, double* c) const;

    std::size_t rows_ = 0, cols_ = 0;
    std::vector<double> a_;        // column-major; after Factorise R above the diagonal, reflectors below
    std::vector<double> diag_;     // R's diagonal
    std::vector<double> beta_;     // reflector factors
    std::vector<double> scale_;    // column scale factors of Equilibrate (1 without)
    std::vector<double> design_;   // the design as factorised, for the refinement
    bool factorised_ = false;
};

}  // namespace vastrelMath
