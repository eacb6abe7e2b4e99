// Fisher criteria of plate constants, judged against residual sums of squares computed
// here with ERFA from the reduced plates.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "TempDir.h"
#include "erfa.h"
#include "measure/astrometry/PlateResiduals.h"
#include "test_plate_synth.h"
#include "vastrel/core/FuncRes.h"

using namespace platesynth;

namespace {

constexpr double kRa0 = 210.0, kDe0 = -20.0;
constexpr double kInverseHalf = 0.005;

TPlateRec PlateRec(const Plate& p) { return PlateRecord(p, kRa0, kDe0); }

// Stars of the plate whose frame positions carry noise of sigma pixels.
std::vector<TStarsRec> NoisyStars(const Plate& p, bool direct, std::size_t n, unsigned seed, double sigma = 0.3) {
    // Only X and Y get noise; the sky positions stay exact. The noise gives the full plate
    // residuals above 0, which the criteria need because they divide by the full plate's sums.
    std::vector<TStarsRec> stars = direct ? StarsFromDirect(p, kRa0, kDe0, n, 1000, seed)
                                          : StarsFromInverse(p, kRa0, kDe0, n, kInverseHalf, seed);
    std::mt19937 gen(seed + 1);
    std::normal_distribution<double> noise(0, sigma);
    for (auto& s : stars) {
        s.X += noise(gen);
        s.Y += noise(gen);
    }
    return stars;
}

// Sums of squares of the residuals of a plate, each axis: for a direct plate the sky
// residuals (arcseconds) of the frame positions through ERFA's projection, for an
// inverse one the pixel residuals of ERFA's standard coordinates through the plate.
void SumsOfSquares(const std::vector<double>& co1, const std::vector<double>& co2, bool direct,
                   const std::vector<TStarsRec>& stars, double& s1, double& s2) {
    s1 = s2 = 0;
    const std::size_t count = co1.size();
    for (const TStarsRec& s : stars) {
        if (direct) {
            double ra = 0, de = 0;
            // The minus turns the plate's first coordinate into ERFA's xi. The projection is about
            // the fixed centre kRa0, kDe0, so the record under test must carry the same centre, as
            // PlateRec gives it.
            eraTpsts(-vastrelUtils::PlateValue(count, co1.data(), s.X, s.Y),
                     vastrelUtils::PlateValue(count, co2.data(), s.X, s.Y), kRa0 * kDeg, kDe0 * kDeg, &ra, &de);
            // remainder folds the difference into -180 to 180 degrees, so a star near 0 is not
            // given a residual of a whole turn. The cosine turns it into arc: 0.001 degrees at
            // declination -20 is 0.001 * 0.9397 * 3600 = 3.38 arcseconds.
            const double dra = std::remainder(ra / kDeg - s.RA, 360.0) * std::cos(s.DE * kDeg) * 3600;
            const double dde = (de / kDeg - s.DE) * 3600;
            s1 += dra * dra;
            s2 += dde * dde;
        } else {
            double xi = 0, eta = 0;
            eraTpxes(s.RA * kDeg, s.DE * kDeg, kRa0 * kDeg, kDe0 * kDeg, &xi, &eta);
            // An inverse plate goes from the sky to the frame, so its residuals are in pixels; its
            // arguments are -xi and eta in radians.
            const double dx = s.X - vastrelUtils::PlateValue(count, co1.data(), -xi, eta);
            const double dy = s.Y - vastrelUtils::PlateValue(count, co2.data(), -xi, eta);
            s1 += dx * dx;
            s2 += dy * dy;
        }
    }
}

// The arguments a to e enter as (b*b - a*a) / (a*a) * (c - d) / e, with a for the full plate and b
// for the reduced one. The first case gives (16 - 4) / 4 * (12 - 2) / 5 = 3 * 2 = 6; equal sums
// give 0 and a full-plate sum of 0 gives infinity.
TEST(FisherCriteria, TheRatio) {
    ResidualsChecker checker;
    EXPECT_DOUBLE_EQ(checker.CalcFisher(2, 4, 12, 2, 5), 6.0);
    EXPECT_DOUBLE_EQ(checker.CalcFisher(3, 3, 50, 2, 1), 0.0);
    EXPECT_TRUE(std::isinf(checker.CalcFisher(0, 1, 10, 2, 3)));
}

TEST(FisherCriteria, GroupCriteriaAgainstIndependentSums) {
    ResidualsChecker checker;
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "inverse");
        const Plate p = direct ? MakeDirectPlate(10, 71, 1000, 4) : MakeInversePlate(10, 72, kInverseHalf, 4);
        const std::vector<TStarsRec> stars = NoisyStars(p, direct, 30, 73);
        const CriteriaExportResult r = checker.CalculateFisherCriteria(PlateRec(p), stars, "", true, 10, direct);
        double s1 = 0, s2 = 0;
        SumsOfSquares(p.co1, p.co2, direct, stars, s1, s2);
        EXPECT_NEAR(r.base.RSSRa, s1, 1e-8 * s1);
        EXPECT_NEAR(r.base.RSSDe, s2, 1e-8 * s2);
        ASSERT_EQ(r.criteria.size(), 3u);
        // Half-open ranges of constants by order: 0 to 2 are the constant and linear terms, 3 to 5
        // the second order, 6 to 9 the third.
        const uint64_t ranges[3][2] = {{0, 3}, {3, 6}, {6, 10}};
        for (std::size_t g = 0; g < 3; ++g) {
            SCOPED_TRACE(g);
            const CriteriaResult& c = r.criteria[g];
            EXPECT_EQ(c.StartIndex, ranges[g][0]);
            EXPECT_EQ(c.EndIndex, ranges[g][1]);
            std::vector<double> co1 = p.co1, co2 = p.co2;
            // The reduced plate is the same plate with the group set to 0 on both axes. The other
            // constants are not fitted again, and the checker's sums must agree with that.
            for (uint64_t i = ranges[g][0]; i < ranges[g][1]; ++i) co1[i] = co2[i] = 0;
            double r1 = 0, r2 = 0;
            SumsOfSquares(co1, co2, direct, stars, r1, r2);
            EXPECT_NEAR(c.RSSRa, r1, 1e-8 * r1);
            EXPECT_NEAR(c.RSSDe, r2, 1e-8 * r2);
            // 30 stars less 2, over the size of the group: 28 / 3 for the first two groups and 28
            // / 4 = 7 for the third.
            const double factor = (30.0 - 2) / static_cast<double>(ranges[g][1] - ranges[g][0]);
            const double f1 = (r1 * r1 - s1 * s1) / (s1 * s1) * factor;
            const double f2 = (r2 * r2 - s2 * s2) / (s2 * s2) * factor;
            EXPECT_NEAR(c.FisherRa, f1, 1e-7 * std::fabs(f1));
            EXPECT_NEAR(c.FisherDe, f2, 1e-7 * std::fabs(f2));
            // Every constant group of this plate matters: leaving one out is significant.
            EXPECT_GT(c.FisherRa, 10);
            EXPECT_GT(c.FisherDe, 10);
        }
    }
}

// The count of constants settles the number of groups: order n adds n + 1 constants, so 21 reaches
// the fifth order and gives groups of 3, 3, 4, 5 and 6.
TEST(FisherCriteria, GroupsAsFarAsTheOrderReaches) {
    ResidualsChecker checker;
    const struct {
        int count;
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
    } cases[] = {
        {3, {{0, 3}}},
        {6, {{0, 3}, {3, 6}}},
        {10, {{0, 3}, {3, 6}, {6, 10}}},
        {21, {{0, 3}, {3, 6}, {6, 10}, {10, 15}, {15, 21}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const Plate p = MakeDirectPlate(static_cast<std::size_t>(c.count), 81);
        const auto stars = NoisyStars(p, true, 25, 82);
        const CriteriaExportResult r = checker.CalculateFisherCriteria(PlateRec(p), stars, "", true, c.count, true);
        ASSERT_EQ(r.criteria.size(), c.ranges.size());
        for (std::size_t g = 0; g < c.ranges.size(); ++g) {
            EXPECT_EQ(r.criteria[g].StartIndex, c.ranges[g].first);
            EXPECT_EQ(r.criteria[g].EndIndex, c.ranges[g].second);
        }
    }
}

TEST(FisherCriteria, OneCriterionPerConstant) {
    ResidualsChecker checker;
    Plate p = MakeDirectPlate(10, 91);
    // Set to 0 before the stars are made, so the stars lie on this plate up to their noise.
    p.co1[7] = p.co2[7] = 0;  // a constant that is already 0 changes nothing
    const auto stars = NoisyStars(p, true, 20, 92);
    const CriteriaExportResult r = checker.CalculateFisherCriteriaForEach(PlateRec(p), stars, "", true, 10, true);
    ASSERT_EQ(r.criteria.size(), 10u);
    double s1 = 0, s2 = 0;
    SumsOfSquares(p.co1, p.co2, true, stars, s1, s2);
    for (uint64_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const CriteriaResult& c = r.criteria[i];
        EXPECT_EQ(c.StartIndex, i);
        EXPECT_EQ(c.EndIndex, i + 1);
        std::vector<double> co1 = p.co1, co2 = p.co2;
        co1[i] = co2[i] = 0;
        double r1 = 0, r2 = 0;
        SumsOfSquares(co1, co2, true, stars, r1, r2);
        // The factor 18 is 20 stars less 2, over a single constant.
        const double f1 = (r1 * r1 - s1 * s1) / (s1 * s1) * 18;
        // The absolute term is for constant 7, whose expected value is 0 and would leave no
        // tolerance at all.
        EXPECT_NEAR(c.FisherRa, f1, 1e-7 * std::fabs(f1) + 1e-9);
        if (i == 7) {
            EXPECT_EQ(c.FisherRa, 0);
            EXPECT_EQ(c.FisherDe, 0);
            EXPECT_EQ(c.RSSRa, r.base.RSSRa);
        }
    }
}

TEST(FisherCriteria, TwoStarsGiveZero) {
    ResidualsChecker checker;
    const Plate p = MakeDirectPlate(6, 101);
    const auto stars = NoisyStars(p, true, 2, 102);
    const CriteriaExportResult r = checker.CalculateFisherCriteria(PlateRec(p), stars, "", true, 6, true);
    // The factor (2 - 2) / 3 is 0, which makes the criterion 0 only if the full plate's sums are
    // above 0; otherwise 0 / 0 or infinity times 0 would make it NaN.
    ASSERT_GT(r.base.RSSRa, 0);
    ASSERT_GT(r.base.RSSDe, 0);
    ASSERT_EQ(r.criteria.size(), 2u);
    for (const CriteriaResult& c : r.criteria) {
        EXPECT_EQ(c.FisherRa, 0);
        EXPECT_EQ(c.FisherDe, 0);
        EXPECT_GT(c.RSSRa, r.base.RSSRa);  // the reduced plate is worse all the same
    }
}

TEST(FisherCriteria, CallersCriterion) {
    ResidualsChecker checker;
    const Plate p = MakeInversePlate(6, 111, kInverseHalf);
    const auto stars = NoisyStars(p, false, 15, 112);
    const TPlateRec plate = PlateRec(p);
    const AstroResult base = checker.CalculateModelsResidualsInternal(plate, stars, true, 6, false);

    const CriteriaResult none = checker.CalcKoeffFisher(plate, stars, "", true, 6, false, base, 15, 2, 1, {});
    // With no constant left out the result carries the caller's base figures unchanged and both
    // criteria stay 0.
    EXPECT_EQ(static_cast<const AstroResult&>(none), base);
    EXPECT_EQ(none.FisherRa, 0);
    EXPECT_EQ(none.FisherDe, 0);
    EXPECT_EQ(none.StartIndex, 0u);
    EXPECT_EQ(none.EndIndex, 0u);

    // Constants 1 and 4, with the caller's factor (c - d) / e.
    const CriteriaResult two = checker.CalcKoeffFisher(plate, stars, "", true, 6, false, base, 11, 1, 4, {1, 4});
    std::vector<double> co1 = p.co1, co2 = p.co2;
    co1[1] = co2[1] = co1[4] = co2[4] = 0;
    double r1 = 0, r2 = 0;
    SumsOfSquares(co1, co2, false, stars, r1, r2);
    // 2.5 is (11 - 1) / 4 from the numbers passed in; the 15 stars of the list do not enter the
    // factor.
    const double f2 = (r2 * r2 - base.RSSDe * base.RSSDe) / (base.RSSDe * base.RSSDe) * 2.5;
    EXPECT_NEAR(two.FisherDe, f2, 1e-7 * f2);
    // 1 and 4 are not a range, so the indices stay at 0 and it is the caller who knows which
    // constants were left out.
    EXPECT_EQ(two.StartIndex, 0u);
    EXPECT_EQ(two.EndIndex, 0u);

    try {
        // The plate has constants 0 to 5, so 6 is the first index past the end.
        checker.CalcKoeffFisher(plate, stars, "", true, 6, false, base, 15, 2, 1, {6});
        ADD_FAILURE() << "no exception";
    } catch (const VastrelException& e) {
        EXPECT_EQ(e.getCode(), 403);
    }
}

TEST(FisherCriteria, CountsWithoutAPlateAreRefused) {
    ResidualsChecker checker;
    const Plate p = MakeDirectPlate(6, 121);
    const auto stars = NoisyStars(p, true, 10, 122);
    // 15 would be a full fourth order, yet it is refused too for this plate of six constants.
    for (int count : {4, 15, -1}) {
        SCOPED_TRACE(count);
        EXPECT_THROW(checker.CalculateFisherCriteria(PlateRec(p), stars, "", true, count, true), VastrelException);
        EXPECT_THROW(checker.CalculateFisherCriteriaForEach(PlateRec(p), stars, "", true, count, true),
                     VastrelException);
    }
}

TEST(FisherCriteria, File) {
    orvextest::TempDir dir;
    ResidualsChecker checker;
    CriteriaExportResult r;
    CriteriaResult c;
    c.StartIndex = 0;
    c.EndIndex = 3;
    c.FisherRa = 1.5;
    c.FisherDe = 0.25;
    r.criteria.push_back(c);
    c.StartIndex = 15;
    c.EndIndex = 21;
    // A value with no exact binary form: 20 decimals show the stored double, hence the 62966 at
    // the end of the expected text.
    c.FisherRa = -2.0 / 3;
    c.FisherDe = 123456.5;
    r.criteria.push_back(c);
    // The base figures are not part of the file; setting one shows that it leaves no trace in the
    // text.
    r.base.RSSRa = 7;

    const std::string path = dir.file("fisher.txt");
    orvextest::WriteAll(path, "an older, longer file that must be replaced whole\n\n\n\n");
    checker.SaveFisher(path, r);
    EXPECT_EQ(orvextest::ReadAll(path),
              "StartIndex\tEndIndex\tFisherRa\tFisherDe\n"
              "0\t3\t1.50000000000000000000\t0.25000000000000000000\n"
              "15\t21\t-0.66666666666666662966\t123456.50000000000000000000\n");

    checker.SaveFisher(dir.file("empty.txt"), CriteriaExportResult{});
    EXPECT_EQ(orvextest::ReadAll(dir.file("empty.txt")), "StartIndex\tEndIndex\tFisherRa\tFisherDe\n");

    // A folder that does not exist: nothing is written and nothing is thrown.
    const std::string missing = dir.file("no/such/folder/fisher.txt");
    EXPECT_NO_THROW(checker.SaveFisher(missing, r));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
