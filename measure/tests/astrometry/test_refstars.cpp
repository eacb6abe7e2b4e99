// Thinning of reference-star lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "erfa.h"
#include "measure/astrometry/RefStarsSelector.h"

namespace {

using namespace RefStarsSelector;

// Converts degrees to radians for the expected angle in the neighbour test: 2 arcseconds is 2.0 /
// 3600 degrees, times this factor.
constexpr double kDeg = 3.141592653589793 / 180;

// A star at a frame position whose measured position lies `miss` arcseconds north of
// its catalogue position.
TRecLabelPervichka_File Star(double x, double y, double miss, double ra = 80, double de = 20) {
    TRecLabelPervichka_File s;
    s.X_bf = x;
    s.Y_bf = y;
    s.ra_ref = ra;
    s.de_ref = de;
    s.RA = ra;
    // The miss goes into declination only. An offset in right ascension would shrink with the
    // cosine of the declination, while this one separates the two positions by exactly `miss`
    // arcseconds.
    s.DE = de + miss / 3600;
    s.SpareD1 = x * 1000 + y;  // identifies the star in the output
    return s;
}

// Comparing these lists checks which stars are present and their order at once.
std::vector<double> Ids(const std::vector<TRecLabelPervichka_File>& stars) {
    std::vector<double> ids;
    for (const auto& s : stars) ids.push_back(s.SpareD1);
    return ids;
}

// The seed fixes the generator, but C++ leaves the order of the three draws within one call open.
// Tests should therefore rely on counts and identifiers, not on particular coordinates.
std::vector<TRecLabelPervichka_File> RandomStars(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> pos(0, 2000), miss(0, 3);
    std::vector<TRecLabelPervichka_File> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(Star(pos(gen), pos(gen), miss(gen)));
    return out;
}

TEST(RefStars, WantedCountRaisedByTheFraction) {
    const auto input = RandomStars(10, 1);
    // With 10 stars, the kept count is the larger of `wanted` and 10 * (1 - fraction), with its
    // decimals dropped. A fraction of 0.5 gives 5, which beats 2 but not 7; 0.71 gives 2.9, so 2;
    // 0.69 gives 3.1, so 3.
    const struct {
        int wanted;
        double fraction;
        std::size_t kept;
    } cases[] = {{2, 0.5, 5}, {2, 1.0, 2}, {2, 0.0, 10}, {7, 0.5, 7}, {2, 0.75, 2}, {2, 0.71, 2}, {1, 0.69, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.wanted) + " " + std::to_string(c.fraction));
        std::vector<TRecLabelPervichka_File> out;
        EXPECT_EQ(selectRS_near_vastrel(out, input, c.wanted, c.fraction), 0);
        EXPECT_EQ(out.size(), c.kept);
        // A subset, in input order.
        std::size_t j = 0;
        for (const auto& s : out) {
            while (j < input.size() && input[j].SpareD1 != s.SpareD1) ++j;
            ASSERT_LT(j, input.size());
            // Stepping past the match keeps one input star from matching twice. As `j` never moves
            // back, a repeated or reordered output star drives it to the end and fails the
            // assertion above.
            ++j;
        }
    }
}

TEST(RefStars, RefusalsLeaveTheOutputAlone) {
    const auto input = RandomStars(5, 2);
    const std::vector<TRecLabelPervichka_File> before = {Star(1, 2, 0)};
    // The codes also fix the order of the checks: the fraction first (1), then the wanted count
    // (2), then the empty input (3). Rows that break two rules at once pin this down. NaN has its
    // own row because it is neither below 0 nor above 1, so a plain range test would let it
    // through.
    const struct {
        const char* name;
        int wanted;
        double fraction;
        bool emptyInput;
        int code;
    } cases[] = {
        {"fraction below 0", 3, -0.1, false, 1},
        {"fraction above 1", 3, 1.1, false, 1},
        {"fraction not a number", 3, std::numeric_limits<double>::quiet_NaN(), false, 1},
        {"fraction checked first", 0, 2, true, 1},
        {"wanted 0", 0, 0.5, false, 2},
        {"wanted negative", -4, 0.5, true, 2},
        {"empty input", 3, 0.5, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy holding one star, so both clearing the output and
        // writing to it would show.
        std::vector<TRecLabelPervichka_File> out = before;
        EXPECT_EQ(selectRS_near_vastrel(out, c.emptyInput ? std::vector<TRecLabelPervichka_File>{} : input, c.wanted,
                                        c.fraction),
                  c.code);
        EXPECT_EQ(Ids(out), Ids(before));
    }
}

TEST(RefStars, WantedCountOfAllCopiesTheInput) {
    const auto input = RandomStars(6, 3);
    for (int wanted : {6, 7, 100}) {
        // The star already in the output must disappear, which shows that the list is replaced and
        // not appended to. The counts cover wanted equal to the input size and above it.
        std::vector<TRecLabelPervichka_File> out = {Star(1, 1, 0)};
        EXPECT_EQ(selectRS_near_vastrel(out, input, wanted, 0.3), 0);
        ASSERT_EQ(out.size(), input.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].SpareD1, input[i].SpareD1);
            EXPECT_EQ(out[i].DE, input[i].DE);
        }
    }
}

TEST(RefStars, OfACloseCoupleTheWorseMatchGoes) {
    // A grid of well-spread stars, five of them with a companion 2 pixels away. Thinning by
    // five drops exactly one star of each couple: the one whose measured position misses
    // its catalogue position more; on a tie, the later one.
    const double companionMiss[5] = {3.0, 0.2, 1.0, 0.5, 1.0};
    const double gridMiss[5] = {1.0, 1.0, 0.1, 2.0, 1.0};
    std::vector<TRecLabelPervichka_File> input;
    std::vector<double> expected;
    int couple = 0;
    for (int gx = 0; gx < 5; ++gx) {
        for (int gy = 0; gy < 5; ++gy) {
            const double x = 100 + 300 * gx, y = 100 + 300 * gy;
            const bool coupled = gx == gy;
            TRecLabelPervichka_File s = Star(x, y, coupled ? gridMiss[couple] : 0.5);
            input.push_back(s);
            if (coupled) {
                // The offset (1.2, 1.6) has length 2, against 300 between grid stars, so the five
                // couples are the five closest pairs.
                const TRecLabelPervichka_File c = Star(x + 1.2, y + 1.6, companionMiss[couple]);
                input.push_back(c);
                // The companion is pushed after its grid star, so `>=` makes the later star go on
                // a tie.
                const bool companionGoes = companionMiss[couple] >= gridMiss[couple];
                expected.push_back(companionGoes ? s.SpareD1 : c.SpareD1);
                ++couple;
            } else {
                expected.push_back(s.SpareD1);
            }
        }
    }
    ASSERT_EQ(input.size(), 30u);
    std::vector<TRecLabelPervichka_File> out;
    // A fraction of 1.0 sets no minimum of its own, so the wanted 25 of 30 decides and five stars
    // go.
    EXPECT_EQ(selectRS_near_vastrel(out, input, 25, 1.0), 0);
    EXPECT_EQ(Ids(out), expected);
}

TEST(RefStars, ThinningStepAndNeighbours) {
    // Distances: 0 to 1 is 10, 1 to 2 is 5, 0 to 2 is about 13.6, and star 3 lies about 129.6 from
    // star 2, its nearest.
    std::vector<TRecLabelPervichka_File> input = {Star(0, 0, 1), Star(10, 0, 2), Star(13, 4, 0.5), Star(100, 100, 9)};
    std::vector<Star_near_vastrel> stars;
    _initStars_near_vastrel(stars, input);
    ASSERT_EQ(stars.size(), 4u);
    EXPECT_EQ(stars[1].index, 1);
    // `record` points into the input and `nearest` into `stars`, so neither vector may be resized
    // while these links are in use.
    EXPECT_EQ(stars[1].record, &input[1]);
    EXPECT_EQ(stars[1].nearest, &stars[2]);
    EXPECT_DOUBLE_EQ(stars[1].distance, 5);
    EXPECT_EQ(stars[3].nearest, &stars[2]);
    EXPECT_NEAR(std::fabs(stars[1].angle), 2.0 / 3600 * kDeg, 1e-13);

    // The step works through pointers, so the flags and links it changes are read back from
    // `stars` below.
    std::vector<Star_near*> p = {&stars[0], &stars[1], &stars[2], &stars[3]};
    _removeFromCandidate_oneNearestStar(p);  // stars 1 and 2 are closest; 1 misses more
    EXPECT_FALSE(stars[1].candidate);
    EXPECT_EQ(stars[1].nearest, nullptr);
    EXPECT_EQ(stars[1].distance, kNoNeighbour);
    // Star 0 was linked to star 1 at distance 10. Removing star 1 must also relink the stars that
    // pointed to it.
    EXPECT_EQ(stars[0].nearest, &stars[2]);

    _removeFromCandidate_oneNearestStar(p);  // 0 and 2 now: 0 misses more
    _removeFromCandidate_oneNearestStar(p);  // 2 and 3: 3 misses more
    EXPECT_TRUE(stars[2].candidate);
    EXPECT_FALSE(stars[0].candidate);
    EXPECT_FALSE(stars[3].candidate);
    // One candidate left, then none: the step has no pair and changes nothing.
    _removeFromCandidate_oneNearestStar(p);
    EXPECT_TRUE(stars[2].candidate);
    // Cleared by hand, because the step leaves a lone candidate in place and would never reach
    // zero candidates itself.
    stars[2].candidate = false;
    _removeFromCandidate_oneNearestStar(p);
    std::vector<Star_near*> empty;
    _removeFromCandidate_oneNearestStar(empty);
    _findNearestCandidateStars(empty);

    const Star_near fresh;
    EXPECT_EQ(fresh.index, -1);
    EXPECT_EQ(fresh.x, -1.0);
    EXPECT_EQ(fresh.angle, 65535.0);
    EXPECT_FALSE(fresh.candidate);
    EXPECT_EQ(fresh.distance, 65535.0);
}

TEST(RefStars, CentralAngleAgainstErfa) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> ra(0, 2 * 3.141592653589793), de(-1.5, 1.5), step(-0.6, 0.6);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const double ra1 = ra(gen), de1 = de(gen);
        // The second right ascension is left unreduced and may fall below 0 or above 2 pi, so the
        // sign check below can compare the raw values.
        const double ra2 = ra1 + step(gen), de2 = std::clamp(de1 + step(gen), -1.5, 1.5);
        const double seps = eraSeps(ra1, de1, ra2, de2);
        if (seps >= 1.5) continue;  // the arcsine form holds below a quarter turn
        const double angle = _getCalcRaDeCentralAngel(ra1, de1, ra2, de2);
        // The slope of the arcsine is 1 / cos(angle), so rounding errors grow with the separation
        // and the tolerance grows with them.
        EXPECT_NEAR(std::fabs(angle), seps, 1e-12 * std::max(1.0, 1 / std::cos(seps)));
        // Negative when the second position lies at the smaller right ascension.
        if (std::fabs(ra2 - ra1) > 1e-9) {
            EXPECT_EQ(angle < 0, ra2 < ra1);
        }
    }
    // Across 0 hours the smaller right ascension is the one just below 2 pi.
    EXPECT_LT(_getCalcRaDeCentralAngel(0.01, 0.2, 2 * 3.141592653589793 - 0.01, 0.2), 0);
    // Swapping the two positions flips the sign. The real step is 0.02 radians, not almost a full
    // turn.
    EXPECT_GT(_getCalcRaDeCentralAngel(2 * 3.141592653589793 - 0.01, 0.2, 0.01, 0.2), 0);
    EXPECT_EQ(_getCalcDistatnceXY(1, 2, 4, 6), 5);
}

}  // namespace
