/*
 * Estimates the background under a strobe, either as a tilted plane A * row + B * column + C or as
 * a constant C, while discarding outlying cells. A cell counts as present only if its value is
 * above 0, and rejection works by writing 0 into it. The rejecting methods therefore change the
 * caller's array, and what one pass removes stays absent for later passes and later calls. The
 * plane with a bracket uses the plain plane fit as its inner step and then applies its own limit
 * to the cells left. The constant variants do the same job with a mean.
 */
#include "measure/correlation/StrobePlate.h"

#include <cmath>
#include <limits>
#include <vector>

#include "vastrel/numerics/Statistics.h"

namespace PlateCalc {

namespace {

// Determinant by expansion along the first row, used for Cramer's rule in the plane fit.
double det3(double a11, double a12, double a13, double a21, double a22, double a23, double a31,
            double a32, double a33) {
    return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) +
           a13 * (a21 * a32 - a22 * a31);
}

// Spread of the values about their own mean, as the rejection steps measure it.
double spread(const std::vector<double>& values) {
    return vastrelMath::CalculateSKO(values, vastrelMath::CalculateAverage(values));
}

}  // namespace

// Least-squares plane through the present cells, followed by removal of those more than two
// standard deviations from it. m is the number of columns in use and must not exceed kStrobeCols,
// the real row length; n is the number of rows. With n of 0 or less the plate comes back as
// constructed.
plate PlateCalculation::CalcConstPlateMulti(int m, int n, int a, double (*mas)[kStrobeCols]) {
    plate res;
    int N = 0;
    const int q = a / 4;
    double prevVar = 0;
    int pass = 0;
    while (n > 0) {
        double Sr = 0, Sk = 0, Sv = 0, Srv = 0, Srk = 0, Skv = 0, Srr = 0, Skk = 0;
        N = 0;
        for (int r = 0; r < n; ++r)
            for (int k = 0; k < m; ++k) {
                const double v = mas[r][k];
                // Written as a negated comparison so that NaN is skipped along with zero and
                // negative values.
                if (!(v > 0)) continue;
                Sr += r;
                Sk += k;
                Sv += v;
                Srv += r * v;
                Srk += static_cast<double>(r) * k;
                Skv += k * v;
                Srr += static_cast<double>(r) * r;
                Skk += static_cast<double>(k) * k;
                ++N;
            }
        const double Nd = N;
        const double D = det3(Srr, Srk, Sr, Srk, Skk, Sk, Sr, Sk, Nd);
        // No unique plane exists when there are no cells, a single cell, or cells in one row only.
        // The plate then keeps what the previous pass found, or its initial state on the first
        // pass.
        if (D == 0) break;
        // Each numerator is D with one column replaced by the right-hand side Srv, Skv, Sv. Cells
        // that follow 5 + 2 * r + 3 * k exactly give A = 2, B = 3 and C = 5.
        const double DA = det3(Srv, Srk, Sr, Skv, Skk, Sk, Sv, Sk, Nd);
        const double DB = det3(Srr, Srv, Sr, Srk, Skv, Sk, Sr, Sv, Nd);
        const double DC = det3(Srr, Srk, Srv, Srk, Skk, Skv, Sr, Sk, Sv);
        res.A = DA / D;
        res.B = DB / D;
        res.C = DC / D;

        double G = 0;
        for (int r = 0; r < n; ++r)
            for (int k = 0; k < m; ++k) {
                const double v = mas[r][k];
                if (!(v > 0)) continue;
                const double d = v - (res.A * r + res.B * k + res.C);
                G += d * d;
            }
        G /= (Nd - 1);
        // The band comes from the variance of all cells in this fit. Cells are zeroed only in the
        // separate loop below, so every cell is judged against the same plane and band.
        const double band = 2 * std::sqrt(G);
        for (int r = 0; r < n; ++r)
            for (int k = 0; k < m; ++k) {
                const double v = mas[r][k];
                if (!(v > 0)) continue;
                const double fit = res.A * r + res.B * k + res.C;
                if (v > fit + band || v < fit - band) {
                    mas[r][k] = 0;
                    --N;
                }
            }
        // The pass counter comes last in the condition and advances only when the other two tests
        // hold; it limits the work to ten fits. The returned plane was fitted before the last
        // removal.
        const bool more = std::fabs(prevVar - G) > 50 && N < q && ++pass < 10;
        prevVar = G;
        if (!more) break;
    }
    return res;
}

// Up to three rounds of fitting and trimming. The third argument is ignored and m * n is passed on
// as the area. With k = 3 and a residual spread of 4, a cell more than 12 from the plane is
// dropped.
plate PlateCalculation::CalcConstPlateWithBrack(int m, int n, int, double (*mas)[kStrobeCols],
                                                double k) {
    plate res;
    for (int pass = 0; pass < 3; ++pass) {
        res = CalcConstPlateMulti(m, n, m * n, mas);
        std::vector<double> resid;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < m; ++c)
                if (mas[r][c] > 0) resid.push_back(mas[r][c] - (res.A * r + res.B * c + res.C));
        const double s = spread(resid);
        if (n <= 0) break;
        int removed = 0;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < m; ++c) {
                const double v = mas[r][c];
                if (v > 0 && std::fabs(v - (res.A * r + res.B * c + res.C)) > k * s) {
                    mas[r][c] = 0;
                    ++removed;
                }
            }
        // Without a removal another round would start from the same cells, so the loop ends.
        if (removed == 0) break;
    }
    return res;
}

namespace {

// Mean of the cells present; NaN (0/0) when none is.
double meanPresent(int m, int n, double (*mas)[kStrobeCols]) {
    double sum = 0;
    int count = 0;
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < m; ++k)
            if (mas[r][k] > 0) {
                sum += mas[r][k];
                ++count;
            }
    if (count == 0) return std::numeric_limits<double>::quiet_NaN();
    return sum / count;
}

}  // namespace

// Sets only C, leaves the array as it is, and gives NaN in C when no cell is present.
plate PlateCalculation::CalcCByStrobPixs(int m, int n, double (*mas)[kStrobeCols]) {
    plate res;
    res.C = meanPresent(m, n, mas);
    return res;
}

// Repeats mean and trimming up to three times, with cells further than k spreads from the mean set
// to 0. Removals in the third round are not reflected in the returned C.
plate PlateCalculation::CalcCByStrobPixsWithBrack(int m, int n, double (*mas)[kStrobeCols],
                                                  double k) {
    plate res;
    for (int pass = 0; pass < 3; ++pass) {
        res.C = meanPresent(m, n, mas);
        if (n < 1) break;
        std::vector<double> dev;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < m; ++c)
                if (mas[r][c] > 0) dev.push_back(mas[r][c] - res.C);
        const double s = spread(dev);
        int removed = 0;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < m; ++c) {
                const double v = mas[r][c];
                // With no cell present the mean is NaN, but the test for a positive value fails
                // everywhere, so nothing is removed and the loop stops with C still NaN.
                if (v > 0 && std::fabs(v - res.C) > k * s) {
                    mas[r][c] = 0;
                    ++removed;
                }
            }
        if (removed == 0) break;
    }
    return res;
}

}  // namespace PlateCalc
