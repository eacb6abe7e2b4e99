// Residual statistics: the defining examples, the empty and one-value lists, percentile
// indices (also past 32-bit products), and mean, spread and correlation against numpy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Statistic.h"
#include "SyntheticFrame.h"
#include "TempDir.h"

namespace {

// The list and its sort flag, open to the tests.
class statisticProbe : public statistic {
public:
    using statistic::deviation;
    using statistic::isSortedDeviation;
    using statistic::statistic;
};

TEST(Statistic, DefiningExamples) {
    // Both figures divide by n - 1, not n: the squares about the mean 2.5 add up to 5, giving
    // sqrt(5/3), and the plain squares to 30, giving sqrt(30/3).
    statistic s({1, 2, 3, 4});
    EXPECT_DOUBLE_EQ(s.getAverValue(), 2.5);
    EXPECT_NEAR(s.getStandardDeviation(), std::sqrt(5.0 / 3.0), 1e-12);
    EXPECT_NEAR(s.getStandardDeviation(), 1.29099, 5e-6);
    EXPECT_NEAR(s.getRMS(), std::sqrt(10.0), 1e-12);
    EXPECT_NEAR(s.getRMS(), 3.16228, 5e-6);

    statistic e({-3, 1, 2});
    EXPECT_EQ(e.getMinDeviation(), -3);
    EXPECT_EQ(e.getMaxDeviation(), 2);
    EXPECT_EQ(e.getMinDeviationAbs(), 1);
    EXPECT_EQ(e.getMaxDeviationAbs(), 3);
    // The two medians come from different orders: the signed list -3, 1, 2 has 1 in the middle,
    // the magnitudes 1, 2, 3 have 2.
    EXPECT_EQ(e.getQuantile(50), 1);
    EXPECT_EQ(e.getQuantileAbs(50), 2);
    EXPECT_EQ(e.getAsymmetryCoeff(), 0);
    EXPECT_EQ(e.getKurtosisCoeff(), 0);

    statistic c({0, 1, 2});
    EXPECT_EQ(c.getCountInRangeDeviation(0, 2), 2u);  // the upper bound is left out
    EXPECT_EQ(c.getCountInRangeDeviation(2, 2), 0u);
    // The lower bound counts, here on magnitudes: in 2, 1, 0, 1, 2 the range from 1 up to 2 takes
    // just the two ones. The signed range from -2 up to 0 takes -2 and -1.
    statistic a({-2, -1, 0, 1, 2});
    EXPECT_EQ(a.getCountInRangeDeviationAbs(1, 2), 2u);
    EXPECT_EQ(a.getCountInRangeDeviation(-2, 0), 2u);

    // Two lists make residuals by subtraction, first minus second, over the shorter length: 5-1,
    // 7-1, 9-1 gives 4, 6, 8, and the two spare ones are ignored.
    statistic d(std::vector<double>{5, 7, 9}, std::vector<double>{1, 1, 1, 1, 1});
    EXPECT_EQ(d.getRowsCount(), 3u);
    EXPECT_EQ(d.getMinDeviation(), 4);
    EXPECT_EQ(d.getMaxDeviation(), 8);
}

TEST(Statistic, EmptyListGivesZerosEverywhere) {
    statistic s;
    EXPECT_EQ(s.getRowsCount(), 0u);
    EXPECT_EQ(s.getAverValue(), 0);
    EXPECT_EQ(s.getStandardDeviation(), 0);
    EXPECT_EQ(s.getRMS(), 0);
    EXPECT_EQ(s.getCountInRangeDeviation(-1e300, 1e300), 0u);
    EXPECT_EQ(s.getCountInRangeDeviationAbs(0, 1e300), 0u);
    for (uint32_t q : {0u, 50u, 100u}) {
        EXPECT_EQ(s.getQuantile(q), 0);
        EXPECT_EQ(s.getQuantileAbs(q), 0);
    }
    EXPECT_EQ(s.getMinDeviation(), 0);
    EXPECT_EQ(s.getMaxDeviation(), 0);
    EXPECT_EQ(s.getMinDeviationAbs(), 0);
    EXPECT_EQ(s.getMaxDeviationAbs(), 0);
    s.calcAllStatisticParameters();
    EXPECT_EQ(s.getRMS(), 0);
    EXPECT_EQ(statistic::getCalcCorrelation({}, {}), 0);
    // Lists of unequal length have no pairing, so the answer is NaN; two empty lists count as
    // equal in length and give 0.
    EXPECT_TRUE(std::isnan(statistic::getCalcCorrelation({1, 2, 3}, {1, 2})));
}

TEST(Statistic, OneValue) {
    statistic s({2.5});
    EXPECT_EQ(s.getAverValue(), 2.5);
    // With n - 1 = 0 the quotients follow floating-point division: the spread is 0/0, NaN, and the
    // RMS 6.25/0, infinity. An RMS of the single value 0 is 0/0 again. An empty list differs,
    // giving plain zeros.
    EXPECT_TRUE(std::isnan(s.getStandardDeviation()));
    EXPECT_EQ(s.getRMS(), std::numeric_limits<double>::infinity());
    statistic z({0.0});
    EXPECT_TRUE(std::isnan(z.getRMS()));
    EXPECT_EQ(s.getQuantile(0), 2.5);
    EXPECT_EQ(s.getQuantile(100), 2.5);
}

TEST(Statistic, PercentileIndex) {
    struct Case {
        size_t n;
        uint32_t q;
        size_t index;
    };
    // Each index equals (2qn - 100) / 200 rounded down and held within 0 to n - 1. For n = 20, q =
    // 95 that is 3700 / 200 = 18.5, so 18; q = 0 would fall below the list and gives 0, q = 250
    // would run past it and gives the last index.
    const Case cases[] = {{10, 50, 4}, {10, 100, 9}, {10, 0, 0}, {10, 250, 9}, {3, 50, 1},
                          {1, 50, 0},  {4, 25, 0},   {4, 75, 2}, {20, 95, 18}, {100, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + " q=" + std::to_string(c.q));
        // Values 0 .. n-1 in a shuffled order: the percentile is its own sorted index.
        std::vector<double> v(c.n);
        for (size_t i = 0; i < c.n; ++i) v[i] = double(i);
        // Without the shuffle the values would already be in order and a missing sort would go
        // unnoticed. The fixed seed makes a failure repeatable.
        std::shuffle(v.begin(), v.end(), std::mt19937(7));
        statistic s(v);
        EXPECT_EQ(s.getQuantile(c.q), double(c.index));
        // Negated values are in descending order of magnitude when sorted by sign, so the expected
        // index comes out only if the absolute values are ranked.
        std::vector<double> neg(v);
        for (double& x : neg) x = -x;
        statistic a(neg);
        EXPECT_EQ(a.getQuantileAbs(c.q), double(c.index));
    }
}

// p n no longer fits 32 bits above 42.9 million values: with 43 million, the 100th
// percentile must still be the last value, not one near the start.
TEST(Statistic, PercentileOfVeryLongList) {
    // 100 n is 4,300,000,000, which would wrap in 32 bits to 5,032,704 and point near index
    // 50,327.
    const size_t n = 43000000;
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = double(i);
    statistic s(v);
    // The list is about 344 MB of doubles, so the test gives up its own before the queries; the
    // statistic must not depend on it any more.
    v.clear();
    v.shrink_to_fit();
    EXPECT_EQ(s.getQuantile(100), double(n - 1));
    EXPECT_EQ(s.getQuantile(99), double((2 * 99 * n - 100) / 200));
    EXPECT_EQ(s.getMaxDeviation(), double(n - 1));
}

TEST(Statistic, SortsOnceAndKeepsValuesAscending) {
    statisticProbe s(std::vector<double>{3, -1, 2, 0.5});
    const double mean = s.getAverValue();
    // The mean does not need an order, so asking for it must leave the list unsorted; the first
    // percentile query sorts.
    EXPECT_FALSE(s.isSortedDeviation);
    EXPECT_EQ(s.getQuantile(50), 0.5);
    EXPECT_TRUE(s.isSortedDeviation);
    EXPECT_EQ(s.deviation, (std::vector<double>{-1, 0.5, 2, 3}));
    EXPECT_EQ(s.getAverValue(), mean);
    // A second query reads the kept order; it does not sort again.
    std::swap(s.deviation.front(), s.deviation.back());
    // The front now holds 3, so getting 3 instead of -1 shows that the minimum is read from the
    // first position while the flag is set. Whoever changes the list directly must therefore reset
    // the flag.
    EXPECT_EQ(s.getMinDeviation(), 3);

    statisticProbe all(std::vector<double>{4, -5, 1});
    all.calcAllStatisticParameters();
    // The kept order is by signed value even after the absolute figures are worked out; sorting by
    // magnitude in place would leave 1, 4, -5 here.
    EXPECT_EQ(all.deviation, (std::vector<double>{-5, 1, 4}));
    EXPECT_EQ(all.getMaxDeviationAbs(), 5);
    EXPECT_EQ(all.getMinDeviationAbs(), 1);
    EXPECT_NEAR(all.getRMS(), std::sqrt((16.0 + 25.0 + 1.0) / 2.0), 1e-12);
}

// NaN residuals (from a NaN in a table) sort after all numbers instead of breaking the
// sort; the sanitizer builds check that it stays within the list.
TEST(Statistic, NaNValuesSortLast) {
    std::mt19937 rng(11);
    std::vector<double> v(3000);
    // About a quarter of the values are NaN. NaN compares false with every number, so a plain
    // less-than is no valid ordering for std::sort, which may then read outside the list.
    for (double& x : v) x = rng() % 4 == 0 ? std::numeric_limits<double>::quiet_NaN() : double(rng() % 500) - 250;
    statisticProbe s(v);
    // This query also triggers the sort, so it has to come before the checks on the list's order
    // below.
    const double min = s.getMinDeviation();
    EXPECT_FALSE(std::isnan(min));
    EXPECT_TRUE(std::isnan(s.getMaxDeviation()));
    size_t numbers = 0;
    while (numbers < s.deviation.size() && !std::isnan(s.deviation[numbers])) ++numbers;
    EXPECT_TRUE(std::is_sorted(s.deviation.begin(), s.deviation.begin() + long(numbers)));
    // No number may stand behind the first NaN, or the ascending check above would have missed it.
    for (size_t i = numbers; i < s.deviation.size(); ++i) EXPECT_TRUE(std::isnan(s.deviation[i]));
    EXPECT_FALSE(std::isnan(s.getMinDeviationAbs()));
}

TEST(Statistic, InitializeForgetsEverything) {
    statistic s({1, 2, 3});
    EXPECT_EQ(s.getAverValue(), 2);
    EXPECT_EQ(s.getMaxDeviationAbs(), 3);
    // The queries above make the object work out its figures and sort, so anything kept from the
    // old list would show below as a mean of 2 or a maximum of 3.
    s.initialize({10, 20});
    EXPECT_EQ(s.getRowsCount(), 2u);
    EXPECT_EQ(s.getAverValue(), 15);
    EXPECT_EQ(s.getMaxDeviationAbs(), 20);
    EXPECT_EQ(s.getCountInRangeDeviationAbs(0, 15), 1u);
}

// Mean, spread (ddof 1) and (n - 1)/n times Pearson's coefficient, against numpy on
// random lists of several lengths and scales (one numpy run for all of them).
TEST(Statistic, AgreesWithNumpy) {
    orvextest::TempDir dir;
    const std::string script = dir.file("stats.py");
    // The factor (n - 1)/n matches a covariance divided by n over spreads divided by n - 1. With
    // two points Pearson's coefficient is 1 or -1, so the expected value is 0.5 or -0.5.
    orvextest::WriteAll(script,
                        "import sys, numpy as np\n"
                        "for name in sys.argv[1:]:\n"
                        "    d = np.loadtxt(name, ndmin=2)\n"
                        "    x, y = d[:, 0], d[:, 1]\n"
                        "    n = len(x)\n"
                        "    r = np.corrcoef(x, y)[0, 1] * (n - 1) / n\n"
                        "    print(repr(float(np.mean(x))), repr(float(np.std(x, ddof=1))), repr(float(r)))\n");
    struct List {
        std::string name;
        double scale;
        std::vector<double> x, y;
    };
    std::vector<List> lists;
    std::mt19937_64 rng(20240506);
    std::string files;
    for (size_t n : {2, 3, 17, 1000, 25000})
        for (double scale : {1e-4, 1.0, 3600.0}) {
            List l{"n=" + std::to_string(n) + " scale=" + std::to_string(scale), scale, {}, {}};
            std::normal_distribution<double> g(0.3 * scale, scale);
            for (size_t i = 0; i < n; ++i) {
                l.x.push_back(g(rng));
                // Sharing 0.6 of x and adding independent noise puts the correlation near 0.83 for
                // long lists, away from the trivial values 0 and 1.
                l.y.push_back(0.6 * l.x.back() + 0.4 * g(rng));
            }
            const std::string data = dir.file("xy" + std::to_string(lists.size()) + ".txt");
            std::ofstream out(data);
            // Seventeen significant digits bring a double back unchanged from text, so numpy works
            // on the very same values.
            out.precision(17);
            for (size_t i = 0; i < n; ++i) out << l.x[i] << ' ' << l.y[i] << '\n';
            // The argument order is the order of the lists, and the script prints one line per
            // file; the reading loop below relies on that to pair results with lists.
            files += " " + orvextest::ShellQuote(data);
            lists.push_back(std::move(l));
        }
    const std::string result = dir.file("numpy.txt");
    ASSERT_EQ(orvextest::RunTool("/usr/bin/python3 " + orvextest::ShellQuote(script) + files + " >" +
                                 orvextest::ShellQuote(result)),
              0);
    std::istringstream in(orvextest::ReadAll(result));
    for (const List& l : lists) {
        SCOPED_TRACE(l.name);
        double mean = 0, sd = 0, r = 0;
        ASSERT_TRUE(in >> mean >> sd >> r);
        statistic s(l.x);
        // The tolerance of the mean follows the scale of the data, as the mean itself may lie
        // close to zero; the spread is compared relative to its size, and the correlation, bounded
        // by 1, absolutely.
        EXPECT_NEAR(s.getAverValue(), mean, 1e-12 * l.scale);
        EXPECT_NEAR(s.getStandardDeviation(), sd, 1e-12 * sd);
        EXPECT_NEAR(statistic::getCalcCorrelation(l.x, l.y), r, 1e-12);
        // The figures hold whichever query comes first.
        statistic t(l.x);
        t.calcAllStatisticParameters();
        EXPECT_NEAR(t.getStandardDeviation(), sd, 1e-12 * sd);
    }
}

}  // namespace
