/*
 * Checks means, sums, spread, extremes, medians, histograms and range rejection against small
 * worked examples. Empty input gives zero or an empty result throughout, so a caller cannot tell
 * it from a real zero. Some functions change their argument: Median reorders it, calcGisto sorts
 * it and BracData removes entries, which is why the tests pass copies where the original is needed
 * again. The zooming histogram repeats the plain one on the bins around the peak, and its tests
 * build on the half-open bins checked before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "vastrel/numerics/Statistics.h"

using namespace vastrelMath;

namespace {
using Vec = std::vector<double>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(Statistics, MeansSumsAndProducts) {
    EXPECT_DOUBLE_EQ(CalculateAverage(Vec{1, 2, 3, 6}), 3.0);
    EXPECT_EQ(CalculateAverage(Vec{}), 0.0);
    EXPECT_DOUBLE_EQ(CalculateAverage(std::vector<uint64_t>{1, 2}), 1.5);
    EXPECT_EQ(CalculateAverage(std::vector<uint64_t>{}), 0.0);
    // The third field of a pixel is the value. The second pixel has bad set to 1 and still counts:
    // (2 + 4) / 2 = 3.
    EXPECT_DOUBLE_EQ(CalculateAverage(std::vector<pixel>{{0, 0, 2.0, 0}, {1, 0, 4.0, 1}}), 3.0);
    EXPECT_EQ(CalculateAverage(std::vector<pixel>{}), 0.0);

    EXPECT_DOUBLE_EQ(CalculateSumma(Vec{1, 2, 3}), 6.0);
    // A true flag leaves its value out, so 1 + 3 remain.
    EXPECT_DOUBLE_EQ(CalculateSumma(Vec{1, 2, 3}, {false, true, false}), 4.0);
    EXPECT_DOUBLE_EQ(CalculateSqr(Vec{1, 2, 3}), 14.0);
    EXPECT_DOUBLE_EQ(CalculateSqr(Vec{1, 2, 3}, {true, false, false}), 13.0);
    EXPECT_DOUBLE_EQ(CalculateSqr(-3.0), 9.0);
    // The sum of squares is returned without a root: 9 + 16 = 25, not 5.
    EXPECT_DOUBLE_EQ(CalculateRSS(Vec{3, 4}), 25.0);

    // This is the product of the two sums, 3 * 7 = 21, whereas CalculateUmn sums the products of
    // pairs, 1 * 3 + 2 * 4 = 11.
    EXPECT_DOUBLE_EQ(CalculateMulti(Vec{1, 2}, Vec{3, 4}), 21.0);
    EXPECT_DOUBLE_EQ(CalculateUmn(Vec{1, 2}, Vec{3, 4}), 11.0);
    EXPECT_DOUBLE_EQ(CalculateUmn(Vec{1, 2}, Vec{3, 4, 100}), 11.0);  // over the length of a
    EXPECT_DOUBLE_EQ(CalculateUmn(Vec{1, 2}, Vec{3, 4}, {false, true}), 3.0);
    // A flagged entry becomes 0 but keeps its place, so the result has the length of the input.
    EXPECT_EQ(CalculatePow(Vec{2, 3}, 2.0, {true, false}), (Vec{0, 9}));
    EXPECT_EQ(CalculatePow(Vec{4, 9}, 0.5, {false, false}), (Vec{2, 3}));
}

TEST(Statistics, SpreadIsThePopulationForm) {
    // The squared deviations add up to 5 and are divided by the count 4, not by 3, which gives
    // 1.25 under the root.
    EXPECT_DOUBLE_EQ(CalculateSKO(Vec{1, 2, 3, 4}, 2.5), std::sqrt(1.25));
    EXPECT_DOUBLE_EQ(CalculateSKO(Vec{1, 2, 3, 4}), std::sqrt(1.25));
    EXPECT_DOUBLE_EQ(CalculateSKO(std::vector<pixel>{{0, 0, 1, 0}, {0, 0, 3, 0}}, 2.0), 1.0);
    // Deviations are taken from the mean passed in, even a false one: (4 + 16) / 2 = 10.
    EXPECT_DOUBLE_EQ(CalculateSKO(Vec{2, 4}, 0.0), std::sqrt(10.0));  // from the given mean
    EXPECT_EQ(CalculateSKO(Vec{}), 0.0);
    EXPECT_EQ(CalculateSKO(Vec{}, 1.0), 0.0);
    EXPECT_EQ(CalculateSKO(std::vector<pixel>{}, 1.0), 0.0);
}

TEST(Statistics, ExtremesAndTheirFirstPositions) {
    EXPECT_EQ(FindMaxInd(Vec{1, 5, 5}), 1);
    EXPECT_EQ(FindMinInd(Vec{2, 0, 0}), 1);
    // Position 0 is also the answer for an empty list, so a caller must test for emptiness before
    // using it as an index.
    EXPECT_EQ(FindMaxInd(Vec{}), 0);
    EXPECT_EQ(FindMax(Vec{-3, -1, -2}), -1.0);
    EXPECT_EQ(FindMin(Vec{-3, -1, -2}), -3.0);
    EXPECT_EQ(FindMax(Vec{}), 0.0);
    EXPECT_EQ(FindMin(Vec{}), 0.0);
    EXPECT_EQ(FindMax(std::vector<int>{4, -7, 9}), 9);
    EXPECT_EQ(FindMin(std::vector<int>{4, -7, 9}), -7);
    EXPECT_EQ(FindMax(std::vector<int>{}), 0);
    const int raw[] = {3, 11, -2};
    EXPECT_EQ(FindMax(raw, 3), 11);
    EXPECT_EQ(FindMax(raw, 0), 0);  // nothing to read
}

TEST(Statistics, MediansOverTheirCases) {
    struct Case {
        Vec in;
        double median;   // mean of the two middle values for even counts
        double median2;  // lower middle value; first value for one or two
    };
    // In the last row the sorted values are 1, 1, 3, 5, 5, 8, with the middle pair 3 and 5: the
    // mean is 4 and the lower one 3. For two values Median2 does not sort, so 9, 1 gives 9.
    const std::vector<Case> cases = {
        {{3, 1, 2}, 2, 2}, {{4, 1, 3, 2}, 2.5, 2}, {{7}, 7, 7}, {{1, 9}, 5, 1},
        {{9, 1}, 5, 9},    {{}, 0, 0},             {{5, 5, 1, 1, 3, 8}, 4, 3},
    };
    for (const Case& c : cases) {
        // Each function gets its own copy, since a reordered input would change the first value
        // that Median2 returns for two entries.
        Vec a = c.in;
        Vec b = c.in;
        Vec m2 = c.in;
        EXPECT_DOUBLE_EQ(Median(a), c.median);
        EXPECT_DOUBLE_EQ(median_vector(b), c.median);
        EXPECT_DOUBLE_EQ(Median2(m2), c.median2);
        EXPECT_EQ(m2, c.in);  // works on a copy
        std::sort(a.begin(), a.end());
        Vec sorted = c.in;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(a, sorted);  // only reordered
    }
}

TEST(Statistics, MedianPlacesTheMiddleValuesWhereASortWould) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-50, 50);
    for (size_t n : {3u, 4u, 9u, 10u, 101u, 1000u}) {
        Vec v(n);
        for (double& x : v) x = std::round(u(gen));  // ties on purpose
        Vec sorted = v;
        std::sort(sorted.begin(), sorted.end());
        const double expected = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        EXPECT_DOUBLE_EQ(Median(v), expected);
        // Callers may read the middle places after the call: for n = 10 the places 4 and 5 hold
        // what a full sort would put there.
        EXPECT_EQ(v[n / 2], sorted[n / 2]);
        if (n % 2 == 0) {
            EXPECT_EQ(v[n / 2 - 1], sorted[n / 2 - 1]);
        }
    }
}

TEST(Histogram, PutDataUsesTheFirstHalfOpenBin) {
    std::vector<THisto> bins(2);
    bins[0].low = 0;
    bins[0].high = 1;
    bins[1].low = 1;
    bins[1].high = 2;
    // A value on a shared edge belongs to the upper bin, so 1.0 goes to the second. The value 2.0
    // on the last edge, -0.5 below the first and NaN fit no bin and are dropped without a count.
    PutDataToHisto(1.0, 10, bins);
    PutDataToHisto(2.0, 11, bins);
    PutDataToHisto(-0.5, 12, bins);
    PutDataToHisto(0.0, 13, bins);
    PutDataToHisto(kNaN, 14, bins);
    EXPECT_EQ(bins[0].count, 1);
    EXPECT_EQ(bins[0].items, (std::vector<int32_t>{13}));
    EXPECT_EQ(bins[1].count, 1);
    EXPECT_EQ(bins[1].items, (std::vector<int32_t>{10}));
    std::vector<THisto> none;
    PutDataToHisto(1.0, 0, none);
    EXPECT_TRUE(none.empty());
}

TEST(Histogram, BinsOverTheSortedValues) {
    Vec v = {4, 2, 0, 3, 1};
    // The bin width is (4 - 0) / 4 = 1. The largest value lies on the open end of the last bin, so
    // only four of the five values are counted.
    const std::vector<THisto> h = calcGisto(v, 4);
    EXPECT_EQ(v, (Vec{0, 1, 2, 3, 4}));
    ASSERT_EQ(h.size(), 4u);
    for (int j = 0; j < 4; ++j) {
        EXPECT_DOUBLE_EQ(h[j].low, j);
        EXPECT_DOUBLE_EQ(h[j].high, j + 1);
        EXPECT_EQ(h[j].count, 1);
        EXPECT_EQ(h[j].items, (std::vector<int32_t>{j}));  // positions in the sorted list
    }

    Vec clustered = {0.5, 0.1, 9.0, 0.2, 5.5};
    // Sorted, the values are 0.1, 0.2, 0.5, 5.5, 9 and the width is 8.9 / 3, about 2.97. The inner
    // edges are near 3.07 and 6.03, which puts 5.5 alone in the middle bin.
    const std::vector<THisto> c = calcGisto(clustered, 3);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].count, 3);
    EXPECT_EQ(c[0].items, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(c[1].count, 1);
    EXPECT_EQ(c[2].count, 0);  // 9 is the upper bound of the last bin

    Vec equal = {2, 2, 2};
    // Equal values give bins of zero width, and a half-open bin whose bounds coincide can hold
    // nothing.
    const std::vector<THisto> e = calcGisto(equal, 3);
    ASSERT_EQ(e.size(), 3u);
    for (const THisto& bin : e) EXPECT_EQ(bin.count, 0);
}

TEST(Histogram, EmptyInputsGiveEmptyResults) {
    Vec none;
    EXPECT_TRUE(calcGisto(none, 5).empty());
    Vec some = {1, 2, 3};
    EXPECT_TRUE(calcGisto(some, 0).empty());
    EXPECT_TRUE(calcGisto(some, -2).empty());
    EXPECT_TRUE(calcGistoIteratio(Vec{}, 5, 3).empty());
    // A negative number of further passes gives an empty result, unlike 0, which still gives the
    // first histogram.
    EXPECT_TRUE(calcGistoIteratio(Vec{1, 2, 3}, 5, -1).empty());
    EXPECT_TRUE(calcGistoIteratio(Vec{1, 2, 3}, 0, 2).empty());
}

TEST(Histogram, ZoomNarrowsOnTheMode) {
    // Pass 1: bins of width 2 over 0..10 all count two; the peak at bin 0 moves to bin 1,
    // so bins 0..2 (values 0..5) go on. Pass 2: bins of width 1 over 0..5.
    const Vec values = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    const std::vector<THisto> h = calcGistoIteratio(values, 5, 1);
    ASSERT_EQ(h.size(), 5u);
    for (int j = 0; j < 5; ++j) {
        EXPECT_DOUBLE_EQ(h[j].low, j);
        EXPECT_DOUBLE_EQ(h[j].high, j + 1);
        EXPECT_EQ(h[j].count, 1);
    }
    // No passes beyond the first: the plain histogram.
    Vec copy = values;
    // The copy is needed because calcGisto sorts the list it is given.
    EXPECT_EQ(calcGistoIteratio(values, 5, 0), calcGisto(copy, 5));

    // A cluster among wide values: the last histogram lies around the cluster.
    Vec wide;
    std::mt19937 gen(3);
    std::normal_distribution<double> cluster(100.0, 0.5);
    std::uniform_real_distribution<double> spread(0.0, 1000.0);
    for (int i = 0; i < 2000; ++i) wide.push_back(cluster(gen));
    for (int i = 0; i < 500; ++i) wide.push_back(spread(gen));
    // Each pass keeps at most three of ten bins, so the width falls from about 100 to at most
    // about 30, then 9, and so on. The limits below lie ten standard deviations either side of the
    // cluster.
    const std::vector<THisto> z = calcGistoIteratio(wide, 10, 6);
    ASSERT_EQ(z.size(), 10u);
    EXPECT_GT(z.front().low, 95.0);
    EXPECT_LT(z.back().high, 105.0);
}

TEST(Histogram, ZoomSurvivesEqualValuesAndTooFewBins) {
    // All values equal: the first pass counts nothing and no further pass has data.
    const std::vector<THisto> e = calcGistoIteratio(Vec{4, 4, 4, 4}, 5, 3);
    ASSERT_EQ(e.size(), 5u);
    for (const THisto& bin : e) EXPECT_EQ(bin.count, 0);

    // The cluster collapses to one value in a later pass: the last counting pass stands.
    const std::vector<THisto> c = calcGistoIteratio(Vec{1, 1, 1, 1, 1, 1, 50, 100}, 3, 4);
    ASSERT_EQ(c.size(), 3u);
    int counted = 0;
    for (const THisto& bin : c) counted += bin.count;
    EXPECT_GT(counted, 0);

    // One or two bins have no neighbours to take; nothing is read outside the list.
    for (int bins : {1, 2}) {
        const std::vector<THisto> h = calcGistoIteratio(Vec{0, 1, 2, 3, 4, 5, 6}, bins, 3);
        EXPECT_EQ(h.size(), static_cast<size_t>(bins));
    }
}

TEST(Rejection, KeepsTheClosedBandInOrder) {
    struct Case {
        Vec in;
        double upper, lower;
        Vec kept;
    };
    const std::vector<Case> cases = {
        {{5, 1, 3, 9}, 5, 2, {5, 3}},
        {{2, 5, 2}, 5, 2, {2, 5, 2}},
        {{kNaN, 3, kNaN}, 5, 2, {3}},
        {{1, 2}, 0, 5, {}},  // bounds the wrong way round keep nothing
        {{}, 1, 0, {}},
    };
    for (const Case& c : cases) {
        Vec v = c.in;
        // The upper bound comes before the lower one, and both are inclusive. NaN fails each
        // comparison and is removed like a value outside the band.
        BracData(v, c.upper, c.lower);
        EXPECT_EQ(v, c.kept);
    }
    std::vector<pixel> px = {{0, 0, 5, 0}, {1, 0, 1, 0}, {2, 0, 3, 1}, {3, 0, 9, 0}};
    // The band is tested on the value alone: the pixel with value 3 stays although its bad field
    // is 1, and that field is carried along unchanged.
    BracData(px, 5, 2);
    ASSERT_EQ(px.size(), 2u);
    EXPECT_EQ(px[0].x, 0);
    EXPECT_EQ(px[1].x, 2);
    EXPECT_EQ(px[1].bad, 1);
}
