// The direct correlation sums: every form this processor runs gives, bit for bit, what the
// sums give taken cell by cell in the order of the taps, over widths below, at and between
// the vector widths and the blocks of vectors, tap counts from 1 to wider than the row, and
// rows whose variance is 0 or rounds below it; the forms without the sums of squares too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "measure/correlation/DirectSums.h"

using namespace vastrelMath::directsums;

namespace {

// Sums of one cell as the definition gives them; products are separate statements so that
// no compiler fuses them into the sums.
void CellRowSums(const double* line, const std::vector<double>& g, int64_t width, int64_t c,
                 std::vector<double>& sums) {
    double s = 0.0, q = 0.0, t = 0.0;
    for (size_t k = 0; k < g.size(); ++k) {
        const double v = line[c + int64_t(k)];
        const double vv = v * v;
        const double gv = g[k] * v;
        s += v;
        q += vv;
        t += gv;
    }
    sums[size_t(c)] = s;
    sums[size_t(width + c)] = q;
    sums[size_t(2 * width + c)] = t;
}

void CellEmit(const std::vector<const double*>& rows, const std::vector<double>& h, int64_t width, int64_t c,
              double invN, double meanA, double factor, double& unnormalised, double& result) {
    double s = 0.0, q = 0.0, t = 0.0;
    for (size_t k = 0; k < h.size(); ++k) {
        const double ht = h[k] * rows[k][2 * width + c];
        s += rows[k][c];
        q += rows[k][width + c];
        t += ht;
    }
    const double mu = s * invN;
    const double meanSquare = q * invN;
    const double muSquare = mu * mu;
    const double var = meanSquare - muSquare;
    const double ms = meanA * s;
    unnormalised = t - ms;
    const double scaled = factor * unnormalised;
    result = var <= 0.0 ? 0.0 : scaled / std::sqrt(var);
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first cell whose bits differ, or -1.
int64_t FirstDifference(const std::vector<double>& a, const std::vector<double>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameBits(a[i], b[i])) return int64_t(i);
    return -1;
}

enum class Values { Sky, Mixed, Flat };

std::vector<double> Line(Values kind, size_t n, std::mt19937_64& gen) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) {
        switch (kind) {
            case Values::Sky:  // about a background taken off, as the fragments are
                v[i] = 30.0 * u(gen) + (i % 17 == 3 ? 4000.0 * (1.5 + u(gen)) : 0.0);
                break;
            case Values::Mixed:  // magnitudes from 1e-3 to 1e6, both signs
                v[i] = u(gen) * std::pow(10.0, 3.0 + 3.0 * u(gen));
                break;
            case Values::Flat:
                v[i] = 0.0;
                break;
        }
    }
    return v;
}

std::vector<double> Taps(size_t n, std::mt19937_64& gen) {
    std::uniform_real_distribution<double> u(0.01, 1.0);
    std::vector<double> g(n);
    for (double& x : g) x = u(gen);
    return g;
}

}  // namespace

TEST(DirectSums, EveryFormGivesTheCellByCellBits) {
    const std::vector<const Kernels*> forms = Available();
    ASSERT_FALSE(forms.empty());
    EXPECT_EQ(&Best(), forms.back());
    struct Case {
        int64_t width, taps, span;
        Values values;
    };
    // Widths around 2, 4 and 8 doubles a vector and blocks of 4 vectors; taps and spans of
    // 1, of the 13 x 13 Gaussian, and longer than the row.
    const Case cases[] = {
        {1, 1, 1, Values::Sky},      {1, 13, 13, Values::Mixed},  {2, 3, 5, Values::Sky},
        {3, 13, 13, Values::Sky},    {5, 7, 3, Values::Mixed},    {7, 13, 13, Values::Sky},
        {8, 1, 13, Values::Mixed},   {9, 13, 1, Values::Sky},     {15, 13, 13, Values::Mixed},
        {16, 13, 13, Values::Sky},   {17, 25, 25, Values::Sky},   {31, 13, 13, Values::Mixed},
        {33, 5, 9, Values::Sky},     {63, 13, 13, Values::Sky},   {64, 13, 13, Values::Mixed},
        {67, 40, 13, Values::Sky},   {131, 13, 13, Values::Sky},  {37, 13, 13, Values::Flat},
    };
    std::mt19937_64 gen(88);
    for (const Case& c : cases) {
        const std::vector<double> line = Line(c.values, size_t(c.width + c.taps - 1), gen);
        const std::vector<double> g = Taps(size_t(c.taps), gen), h = Taps(size_t(c.span), gen);
        // Row sums of span rows as the column sums read them, each row in its own block so
        // that a read past a row's end is seen by the address sanitizer.
        std::vector<std::vector<double>> rowSums(size_t(c.span), std::vector<double>(size_t(3 * c.width)));
        std::vector<const double*> rows;
        for (auto& r : rowSums) {
            const std::vector<double> l = Line(c.values, line.size(), gen);
            for (int64_t x = 0; x < c.width; ++x) CellRowSums(l.data(), g, c.width, x, r);
            rows.push_back(r.data());
        }
        // The row below them, for the next row of cells (rows 1 to span).
        std::vector<double> below(size_t(3 * c.width));
        {
            const std::vector<double> l = Line(c.values, line.size(), gen);
            for (int64_t x = 0; x < c.width; ++x) CellRowSums(l.data(), g, c.width, x, below);
        }
        std::vector<const double*> lowerRows(rows.begin() + 1, rows.end());
        lowerRows.push_back(below.data());
        const double invN = 1.0 / double(c.taps * c.span), meanA = 0.37, factor = invN * 2.5;
        std::vector<double> sums(size_t(3 * c.width)), unnormalised(size_t(c.width)), result(size_t(c.width));
        std::vector<double> lower(size_t(c.width));
        for (int64_t x = 0; x < c.width; ++x) {
            CellRowSums(line.data(), g, c.width, x, sums);
            CellEmit(rows, h, c.width, x, invN, meanA, factor, unnormalised[size_t(x)], result[size_t(x)]);
            double unused = 0;
            CellEmit(lowerRows, h, c.width, x, invN, meanA, factor, lower[size_t(x)], unused);
        }
        for (const Kernels* k : forms) {
            SCOPED_TRACE(std::string(k->name) + ", width " + std::to_string(c.width) + ", taps " +
                         std::to_string(c.taps) + ", span " + std::to_string(c.span));
            std::vector<double> gotSums(sums.size(), -1.0), gotUnnormalised(size_t(c.width), -1.0),
                gotResult(size_t(c.width), -1.0);
            k->rowSums(line.data(), g.data(), c.taps, c.width, gotSums.data());
            k->emitRow(rows.data(), h.data(), c.span, c.width, invN, meanA, factor, gotUnnormalised.data(),
                       gotResult.data());
            EXPECT_EQ(FirstDifference(gotSums, sums), -1);
            EXPECT_EQ(FirstDifference(gotUnnormalised, unnormalised), -1);
            EXPECT_EQ(FirstDifference(gotResult, result), -1);

            // The forms without the squares: the same plain and weighted sums with the squares'
            // cells left as they were, and the same unnormalised row from sums whose squares'
            // cells hold no number.
            std::vector<double> leanSums(sums.size(), -1.0), leanUnnormalised(size_t(c.width), -1.0);
            k->rowSumsWithoutSquares(line.data(), g.data(), c.taps, c.width, leanSums.data());
            std::vector<double> wantLean = sums;
            std::fill(wantLean.begin() + c.width, wantLean.begin() + 2 * c.width, -1.0);
            EXPECT_EQ(FirstDifference(leanSums, wantLean), -1);
            std::vector<std::vector<double>> leanRows;
            std::vector<const double*> leanPointers;
            for (const auto& r : rowSums) {
                leanRows.push_back(r);
                std::fill(leanRows.back().begin() + c.width, leanRows.back().begin() + 2 * c.width,
                          std::numeric_limits<double>::quiet_NaN());
            }
            for (const auto& r : leanRows) leanPointers.push_back(r.data());
            k->emitUnnormalised(leanPointers.data(), h.data(), c.span, c.width, meanA, leanUnnormalised.data());
            EXPECT_EQ(FirstDifference(leanUnnormalised, unnormalised), -1);

            // Two rows of cells at once, from the span + 1 rows of sums of both: each the bits
            // of its own row, nothing written past either row.
            std::vector<double> leanBelow = below;
            std::fill(leanBelow.begin() + c.width, leanBelow.begin() + 2 * c.width,
                      std::numeric_limits<double>::quiet_NaN());
            std::vector<const double*> pair = leanPointers;
            pair.push_back(leanBelow.data());
            std::vector<double> gotUpper(size_t(c.width) + 1, -1.0), gotLower(size_t(c.width) + 1, -1.0);
            k->emitUnnormalisedPair(pair.data(), h.data(), c.span, c.width, meanA, gotUpper.data(), gotLower.data());
            EXPECT_TRUE(SameBits(gotUpper.back(), -1.0));
            EXPECT_TRUE(SameBits(gotLower.back(), -1.0));
            gotUpper.pop_back();
            gotLower.pop_back();
            EXPECT_EQ(FirstDifference(gotUpper, unnormalised), -1);
            EXPECT_EQ(FirstDifference(gotLower, lower), -1);
        }
        if (c.values == Values::Flat) {
            // A flat row has no variance: its coefficients are 0, not 0 / 0.
            for (double r : result) EXPECT_TRUE(SameBits(r, 0.0));
        }
    }
}

// A fragment's line about the fill value, and the test of a frame for values that are not
// finite: every form, over lengths below, at and between the vector widths and their pairs,
// gives the plain loop's bits and finds a NaN or an infinity at any place; with the line's
// largest value too, found at any place.
TEST(DirectSums, EveryFormTakesTheFillOffAndFindsEveryValueNotFinite) {
    const std::vector<const Kernels*> forms = Available();
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    std::mt19937_64 gen(21);
    for (const size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33}) {
        const std::vector<double> from = Line(Values::Mixed, n, gen);
        const double fill = 123.456;
        std::vector<double> want(n);
        for (size_t j = 0; j < n; ++j) want[j] = from[j] - fill;
        for (const Kernels* k : forms) {
            SCOPED_TRACE(std::string(k->name) + ", " + std::to_string(n) + " values");
            std::vector<double> got(n + 1, -1.0);
            EXPECT_TRUE(k->lessFill(got.data(), from.data(), int64_t(n), fill));
            EXPECT_EQ(FirstDifference(std::vector<double>(got.begin(), got.begin() + int64_t(n)), want), -1);
            EXPECT_TRUE(SameBits(got[n], -1.0));  // nothing written past the end
            // The form that takes the line's largest value too: the same line and flag; the
            // largest raised to the line's wherever it lies, or kept where it is above it.
            for (size_t top = 0; top < std::max<size_t>(n, 1); ++top)
                for (const double before : {-inf, 1e300}) {
                    std::vector<double> v = from, line(n + 1, -1.0);
                    if (n > 0) v[top] = 1e200;
                    std::vector<double> less(n);
                    for (size_t j = 0; j < n; ++j) less[j] = v[j] - fill;
                    double largest = before;
                    EXPECT_TRUE(k->lessFillLargest(line.data(), v.data(), int64_t(n), fill, &largest));
                    EXPECT_EQ(FirstDifference(std::vector<double>(line.begin(), line.begin() + int64_t(n)), less),
                              -1);
                    EXPECT_TRUE(SameBits(line[n], -1.0));
                    EXPECT_EQ(largest, n > 0 ? std::max(before, 1e200) : before) << "at " << top;
                }
            for (const double bad : {nan, inf, -inf})
                for (size_t at = 0; at < n; ++at) {
                    std::vector<double> v = from;
                    v[at] = bad;
                    std::vector<double> line(n);
                    EXPECT_FALSE(k->lessFill(line.data(), v.data(), int64_t(n), fill)) << bad << " at " << at;
                    double largest = 0;
                    std::vector<double> again(n);
                    EXPECT_FALSE(k->lessFillLargest(again.data(), v.data(), int64_t(n), fill, &largest))
                        << bad << " at " << at;
                    // The other values still lose the fill.
                    for (size_t j = 0; j < n; ++j) {
                        if (j != at) {
                            EXPECT_TRUE(SameBits(line[j], want[j])) << bad << " at " << at;
                        }
                    }
                }
        }
    }
}
