// Rejection of anomalous pixels between fit passes: the band, its marks and the survivors.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "measure/correlation/AnomalousPixels.h"

namespace {

pixel px(int32_t x, int32_t y, double v, int32_t bad = 0, int32_t mark2 = 0) {
    pixel p;
    p.x = x;
    p.y = y;
    p.A = v;
    p.bad = bad;
    p.mark2 = mark2;
    return p;
}

// The x coordinate is the index in the list, so an entry can be traced back to its value. An empty
// marks list leaves all pixels in use; otherwise it needs at least one mark for each value.
std::vector<pixel> residualList(const std::vector<double>& values,
                                const std::vector<int32_t>& marks = {}) {
    std::vector<pixel> r;
    for (size_t i = 0; i < values.size(); ++i)
        r.push_back(px(static_cast<int32_t>(i), 0, values[i], marks.empty() ? 0 : marks[i]));
    return r;
}

std::vector<int32_t> marksOf(const std::vector<pixel>& p) {
    std::vector<int32_t> m;
    for (const auto& q : p) m.push_back(q.bad);
    return m;
}

}  // namespace

TEST(AnomalousPixels, BandCases) {
    struct Case {
        const char* name;
        std::vector<double> residuals;
        std::vector<int32_t> before;
        double k;
        std::vector<int32_t> after;
    };
    // The band is mean ± k sigma, taken over the unmarked residuals with the sum of squares
    // divided by n. For the one far value the mean is 1 and sigma is 3, so k = 2 gives -5 to 7 and
    // 10 falls outside. For the value that comes back, 1, 2, 3, 2 give mean 2 and sigma 0.71, so k
    // = 3 reaches about 4.12 and 2.5 is taken in again.
    const std::vector<Case> cases = {
        {"equal residuals stay", {4, 4, 4, 4}, {}, 3, {0, 0, 0, 0}},
        // mean 0, sigma 1, k 1: both values lie exactly on the open band's edges
        {"edges are outside", {-1, 1}, {}, 1, {1, 1}},
        {"one far value", {0, 0, 0, 0, 0, 0, 0, 0, 0, 10}, {}, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        // the earlier rejection is ignored for the statistics and revisited
        {"rejected value comes back", {1, 2, 3, 2, 2.5}, {0, 0, 0, 0, 7}, 3, {0, 0, 0, 0, 0}},
        {"statistics only over those in use", {1, 1, 1, 1, 50}, {0, 0, 0, 0, 1}, 3, {0, 0, 0, 0, 1}},
        {"all rejected before", {1, 2, 3}, {1, 1, 1}, 3, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        std::vector<pixel> R = residualList(c.residuals, c.before);
        std::vector<pixel> F;
        // The fitted pixels have other coordinates and values than the residuals, so the marks can
        // only pass from R to F by index. The mark2 of 1 is there to show that survivors are
        // returned without it.
        for (size_t i = 0; i < R.size(); ++i)
            F.push_back(px(static_cast<int32_t>(i) + 100, 7, 1000.0 + static_cast<double>(i), 0, 1));
        const std::vector<pixel> kept = anomalousPixels::calculationPixelFitting(R, F, c.k);
        EXPECT_EQ(marksOf(R), c.after) << c.name;
        EXPECT_EQ(marksOf(F), c.after) << c.name;
        std::vector<pixel> expected;
        for (size_t i = 0; i < F.size(); ++i)
            if (c.after[i] == 0) expected.push_back(px(F[i].x, F[i].y, F[i].A));  // tags cleared
        EXPECT_EQ(kept, expected) << c.name;
    }
}

TEST(AnomalousPixels, OutlierAmongUniformNoise) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> values;
    for (int i = 0; i < 100; ++i) values.push_back(u(rng));
    // The outlier widens its own band: the mean becomes about 1 and sigma about 10, so k = 3 gives
    // roughly -29 to 31. The noise within ±1 stays well inside and 100 is still rejected.
    values[37] = 100;
    std::vector<pixel> R = residualList(values);
    std::vector<pixel> F = R;
    const auto kept = anomalousPixels::calculationPixelFitting(R, F, 3);
    EXPECT_EQ(kept.size(), 99u);
    EXPECT_EQ(anomalousPixels::calcNumberBadPix(F), 1);
    EXPECT_EQ(F[37].bad, 1);
}

TEST(AnomalousPixels, StreakFormMarksFittedElements) {
    std::vector<pixel> R = residualList({0, 0, 0, 0, 0, 0, 0, 0, 0, 10});
    std::vector<TXYA> F;
    // The last member, Bad, starts at 5 so that the test sees old marks overwritten with 0 on the
    // elements that stay.
    for (int i = 0; i < 10; ++i) F.push_back(TXYA{i, 2 * i, 10.0 * i, 5});
    const std::vector<TXYA> kept = anomalousPixels::calculationPixelFitting(R, F, 2);
    ASSERT_EQ(kept.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(kept[static_cast<size_t>(i)], (TXYA{i, 2 * i, 10.0 * i, 0}));
        EXPECT_EQ(F[static_cast<size_t>(i)].Bad, 0);
    }
    EXPECT_EQ(F[9].Bad, 1);
    EXPECT_EQ(anomalousPixels::calcNumberBadPix(F), 1);

    // With no residuals there is nothing to judge by: the result is empty even though the fitted
    // list is not, and the marks already in that list stay as they were.
    std::vector<pixel> none;
    EXPECT_TRUE(anomalousPixels::calculationPixelFitting(none, F, 2).empty());
    std::vector<pixel> nonePx;
    std::vector<pixel> fittedPx = {px(1, 1, 1, 3)};
    EXPECT_TRUE(anomalousPixels::calculationPixelFitting(nonePx, fittedPx, 2).empty());
    EXPECT_EQ(fittedPx[0].bad, 3);  // nothing marked

    anomalousPixels::setPixListBlank(F);
    EXPECT_EQ(anomalousPixels::calcNumberBadPix(F), 0);
}

TEST(AnomalousPixels, SeparateSteps) {
    // The first eight values sum to 40, giving mean 5, and their squared deviations sum to 32,
    // giving sqrt(32 / 8) = 2. The 100 is marked, so it enters neither figure.
    std::vector<pixel> p = residualList({2, 4, 4, 4, 5, 5, 7, 9, 100}, {0, 0, 0, 0, 0, 0, 0, 0, 2});
    EXPECT_DOUBLE_EQ(anomalousPixels::calcMean(p), 5.0);
    EXPECT_DOUBLE_EQ(anomalousPixels::calcRms(p, 5.0), 2.0);
    EXPECT_EQ(anomalousPixels::calcNumberBadPix(p), 1);

    p[0].bad = -1;  // any non-zero mark counts
    EXPECT_EQ(anomalousPixels::calcNumberBadPix(p), 2);

    // The upper edge comes before the lower one. Only values strictly between 4 and 7 stay in use,
    // so both fives get 0 while the fours and the 7 on the edges get 1. Earlier marks are
    // replaced, as the -1 and the 2 both become 1.
    anomalousPixels::calcbrac(p, 7, 4);
    EXPECT_EQ(marksOf(p), (std::vector<int32_t>{1, 1, 1, 1, 0, 0, 1, 1, 1}));

    anomalousPixels::setPixListBlank(p);
    EXPECT_EQ(anomalousPixels::calcNumberBadPix(p), 0);

    // Equal residuals have no scatter, and the result is then 1e-5 instead of 0. With a sigma of 0
    // the open band would be empty and would reject even the values equal to the mean.
    const std::vector<pixel> flat = residualList({3, 3, 3}, {0, 0, 9});
    EXPECT_EQ(anomalousPixels::calcRms(flat, 3.0), 1e-5);
    // With no pixel in use, the mean and the scatter are both NaN, so a caller has to expect that
    // and not a zero.
    const std::vector<pixel> allOut = residualList({3, 3}, {1, 1});
    EXPECT_TRUE(std::isnan(anomalousPixels::calcMean(allOut)));
    EXPECT_TRUE(std::isnan(anomalousPixels::calcRms(allOut, 0.0)));
    EXPECT_EQ(anomalousPixels::calcNumberBadPix(std::vector<pixel>{}), 0);
}
