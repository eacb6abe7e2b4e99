/*
 * Solves linear least squares by Householder QR on a design stored column by column. Reset sizes
 * and zeroes the matrix, entries are then filled in, Equilibrate may scale the columns, and
 * Factorise turns a_ into reflectors and a triangle while design_ keeps the matrix as it stood
 * before. Solve can then serve several right-hand sides from one factorisation. It does not test
 * factorised_, so it must follow a Factorise that reported Solved.
 */
#include "vastrel/numerics/LeastSquaresQR.h"

#include <algorithm>
#include <cmath>

namespace vastrelMath {

namespace {

// Four running sums, so the compiler can keep several products in flight.
double Dot(const double* a, const double* b, std::size_t n) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    // The leftover elements go into the first sum: n = 7 takes one round of four and then three
    // steps here.
    for (; i < n; ++i) s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}

// The multiple is subtracted, unlike in the BLAS routine of that name, so callers pass the amount
// to remove.
void Axpy(double f, const double* x, double* y, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) y[i] -= f * x[i];
}

// Euclidean norm without overflow or underflow on the way: the plain sum of squares
// when it stays well inside the range of doubles, else the sum of scaled squares.
double Norm(const double* x, std::size_t n) {
    const double plain = Dot(x, x, n);
    if (plain > 1e-280 && plain < 1e280) return std::sqrt(plain);
    // Scaling by the largest entry keeps the squares near 1: for 3e200 and 4e200 the ratios are
    // 0.75 and 1, their squares sum to 1.5625, and the result is 4e200 * 1.25 = 5e200.
    double amax = 0;
    for (std::size_t i = 0; i < n; ++i) amax = std::max(amax, std::fabs(x[i]));
    if (amax == 0) return 0;
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = x[i] / amax;
        s += r * r;
    }
    return amax * std::sqrt(s);
}

}  // namespace

bool TLeastSquaresOptions::IsValid(std::string* why) const {
    // The negated test also rejects NaN. A tolerance of 1 would reject even column 0, whose
    // remaining norm equals its whole norm.
    if (!(rankTolerance >= 0 && rankTolerance < 1)) {
        if (why) *why = "rank tolerance outside [0, 1)";
        return false;
    }
    return true;
}

void LeastSquaresQR::Reset(std::size_t rows, std::size_t cols) {
    rows_ = rows;
    cols_ = cols;
    a_.assign(rows * cols, 0.0);
    diag_.assign(cols, 0.0);
    beta_.assign(cols, 0.0);
    scale_.assign(cols, 1.0);
    design_.clear();
    factorised_ = false;
}

void LeastSquaresQR::Equilibrate() {
    for (std::size_t c = 0; c < cols_; ++c) {
        double* col = Column(c);
        const double n = Norm(col, rows_);
        // A zero column cannot be scaled and keeps its factor; Factorise reports it as rank
        // deficient when it gets there.
        if (n == 0 || !std::isfinite(n)) continue;
        const double inverse = 1 / n;
        for (std::size_t r = 0; r < rows_; ++r) col[r] *= inverse;
        // Multiplying, not assigning, keeps the factor right when the method runs twice. Column
        // (3, 4) becomes (0.6, 0.8) with factor 5, so a scaled coefficient of 10 means 2 in the
        // caller's units.
        scale_[c] *= n;
    }
    factorised_ = false;
}

void LeastSquaresQR::Factorise(const TLeastSquaresOptions& options, TLeastSquaresSummary& summary) {
    summary = TLeastSquaresSummary();
    factorised_ = false;
    std::string why;
    if (!options.IsValid(&why)) {
        summary.state = TLeastSquaresSummary::State::BadInput;
        summary.message = why;
        return;
    }
    if (cols_ == 0 || std::any_of(a_.begin(), a_.end(), [](double v) { return !std::isfinite(v); })) {
        summary.state = TLeastSquaresSummary::State::BadInput;
        summary.message = cols_ == 0 ? "no columns" : "a design entry is not finite";
        return;
    }
    if (rows_ < cols_) {
        summary.state = TLeastSquaresSummary::State::RankDeficient;
        summary.message = "fewer rows than columns";
        return;
    }
    design_ = a_;
    std::vector<double> whole(cols_);
    // Full column norms must be taken before the first reflection overwrites the columns; the rank
    // test compares what is left of a column with them.
    for (std::size_t k = 0; k < cols_; ++k) whole[k] = Norm(Column(k), rows_);
    for (std::size_t k = 0; k < cols_; ++k) {
        double* x = Column(k) + k;
        const std::size_t len = rows_ - k;
        const double norm = Norm(x, len);
        if (norm == 0 || norm <= options.rankTolerance * whole[k]) {
            summary.state = TLeastSquaresSummary::State::RankDeficient;
            summary.message = "column " + std::to_string(k) + " depends on the columns before it";
            summary.rank = k;
            return;
        }
        // The reflector v = x - alpha * e1 with alpha of the sign that avoids
        // cancellation; v'v = 2 * norm * (norm + |x0|).
        const double alpha = x[0] > 0 ? -norm : norm;
        // For x = (3, 4): norm 5, alpha -5, v = (8, 4) and v'v = 2 * 5 * 8 = 80. Reflecting x with
        // beta 2/80 subtracts v once and leaves (-5, 0).
        const double vtv = 2 * norm * (norm + std::fabs(x[0]));
        x[0] -= alpha;
        // The diagonal of the triangle needs its own array, because its place in a_ now holds the
        // first element of v.
        diag_[k] = alpha;
        beta_[k] = 2 / vtv;
        for (std::size_t j = k + 1; j < cols_; ++j) {
            double* y = Column(j) + k;
            Axpy(beta_[k] * Dot(x, y, len), x, y, len);
        }
    }
    factorised_ = true;
    summary.state = TLeastSquaresSummary::State::Solved;
    summary.message = "solved";
    summary.rank = cols_;
}

void LeastSquaresQR::SolveScaled(const double* y, double* c) const {
    std::vector<double> r(y, y + rows_);
    for (std::size_t k = 0; k < cols_; ++k) {
        const double* v = Column(k) + k;
        const std::size_t len = rows_ - k;
        Axpy(beta_[k] * Dot(v, &r[k], len), v, &r[k], len);
    }
    // Back substitution from the last coefficient up; the condition tests k before decrementing,
    // so the unsigned index stops after 0.
    for (std::size_t k = cols_; k-- > 0;) {
        double s = r[k];
        for (std::size_t j = k + 1; j < cols_; ++j) s -= Column(j)[k] * c[j];
        c[k] = s / diag_[k];
    }
}

void LeastSquaresQR::Solve(const double* y, double* c) const {
    SolveScaled(y, c);
    // Rows of very different weights lose the small ones in the reflections; a step of
    // refinement on the residual of the design as it was given brings them back.
    std::vector<double> r(rows_), d(cols_);
    for (int step = 0; step < 2; ++step) {
        r.assign(y, y + rows_);
        for (std::size_t j = 0; j < cols_; ++j) Axpy(c[j], &design_[j * rows_], r.data(), rows_);
        SolveScaled(r.data(), d.data());
        double change = 0, size = 0;
        for (std::size_t j = 0; j < cols_; ++j) {
            c[j] += d[j];
            change = std::max(change, std::fabs(d[j]));
            size = std::max(size, std::fabs(c[j]));
        }
        // Written as a negation so that an all-zero solution, where both sides are 0, ends the
        // loop.
        if (!(change > 1e-14 * size)) break;
    }
    // Only now are the coefficients unscaled: design_ holds the scaled columns, so the refinement
    // above needs c in scaled units.
    for (std::size_t k = 0; k < cols_; ++k) c[k] /= scale_[k];
}

}  // namespace vastrelMath
