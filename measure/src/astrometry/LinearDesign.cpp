/*
 * Solves weighted linear least squares in two ways: by a QR factorisation, or by ALGLIB's fitter
 * when the columns depend on each other. Factorise leaves the weighted design in the QR object and
 * Solve then needs only values and weights, so one factorisation can serve several lists of
 * values. Solve must get the same weights as Factorise. SolveSingular builds its own design and
 * hands the weights over unapplied, because ALGLIB applies them itself.
 */
#include "LinearDesign.h"

#include <algorithm>
#include <cmath>

#include "ap.h"
#include "interpolation.h"

namespace Plates::linear {

namespace {
bool AllFinite(const double* v, std::size_t n) {
    return std::all_of(v, v + n, [](double x) { return std::isfinite(x); });
}
}  // namespace

std::vector<double> Weights(const std::vector<double>* sigma, std::size_t n) {
    std::vector<double> weights(n, 1.0);
    if (sigma) {
        for (std::size_t i = 0; i < n; ++i) {
            // The weight multiplies the residual before it is squared, so a point counts
            // 1 / sigma^2 in the sum of squares, as a standard error asks (1 / sigma^2 here
            // would count it 1 / sigma^4).
            weights[i] = 1.0 / sigma->at(i);
        }
    }
    return weights;
}

void CheckInput(std::size_t k, std::size_t n, const double* values, const std::vector<double>& weights) {
    if (k < 1) throw alglib::ap_error("least squares: a model without coefficients");
    if (n < 1) throw alglib::ap_error("least squares: no points");
    // Must come before the finite test, which reads n weights through a bare pointer.
    if (weights.size() != n) throw alglib::ap_error("least squares: points, values and weights differ in number");
    if (!AllFinite(values, n) || !AllFinite(weights.data(), n)) {
        throw alglib::ap_error("least squares: a value or weight that is not finite");
    }
}

void Factorise(std::size_t n, std::size_t k, const Terms& terms, const std::vector<double>& weights,
               vastrelMath::LeastSquaresQR& qr, vastrelMath::TLeastSquaresSummary& summary) {
    qr.Reset(n, k);
    std::vector<double> row(k);
    for (std::size_t i = 0; i < n; ++i) {
        terms(i, row.data());
        for (std::size_t c = 0; c < k; ++c) qr.Column(c)[i] = weights[i] * row[c];
    }
    qr.Equilibrate();
    qr.Factorise(vastrelMath::TLeastSquaresOptions(), summary);
}

std::vector<double> Solve(const vastrelMath::LeastSquaresQR& qr, const double* values,
                          const std::vector<double>& weights) {
    std::vector<double> rhs(qr.Rows());
    // Each value takes the weight its row took in Factorise; otherwise the two sides of equation i
    // would no longer match.
    for (std::size_t i = 0; i < rhs.size(); ++i) rhs[i] = weights[i] * values[i];
    std::vector<double> c(qr.Cols());
    qr.Solve(rhs.data(), c.data());
    return c;
}

std::vector<double> SolveSingular(std::size_t n, std::size_t k, const Terms& terms, const double* values,
                                  const std::vector<double>& weights, int& code) {
    alglib::real_2d_array f;
    f.setlength(static_cast<alglib::ae_int_t>(n), static_cast<alglib::ae_int_t>(k));
    std::vector<double> row(k), norm(k, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        terms(i, row.data());
        for (std::size_t j = 0; j < k; ++j) {
            f[static_cast<alglib::ae_int_t>(i)][static_cast<alglib::ae_int_t>(j)] = row[j];
            norm[j] += row[j] * row[j];
        }
    }
    for (std::size_t j = 0; j < k; ++j) {
        // A column of zeros keeps the divisor 1, so it stays zero instead of becoming 0 / 0.
        norm[j] = norm[j] > 0 ? std::sqrt(norm[j]) : 1;
        for (std::size_t i = 0; i < n; ++i) f[static_cast<alglib::ae_int_t>(i)][static_cast<alglib::ae_int_t>(j)] /= norm[j];
    }
    alglib::real_1d_array y, w, solution;
    y.setcontent(static_cast<alglib::ae_int_t>(n), values);
    w.setcontent(static_cast<alglib::ae_int_t>(n), weights.data());
    alglib::ae_int_t info = 0;
    alglib::lsfitreport rep;
    alglib::lsfitlinearw(y, w, f, info, solution, rep);
    code = static_cast<int>(info);
    std::vector<double> c(k);
    // The solution belongs to the scaled columns, so the scale is divided out again: a column (3,
    // 4) has norm 5, and a solved 10 means a coefficient of 2.
    for (std::size_t j = 0; j < k; ++j) c[j] = solution[static_cast<alglib::ae_int_t>(j)] / norm[j];
    return c;
}

}  // namespace Plates::linear
