// Precision of the numerical streak fit's centre on trails longer than 10 pixels at a
// matched-filter SNR of 100: within 1.3 times the Cramer-Rao bound of the trail model,
// and within a third of the error of a circular Gaussian fitted to the same pixels. The
// whole table (all lengths, angles and SNRs) is printed by the precision program beside
// the benchmarks.
#include <gtest/gtest.h>

#include <string>

#include "neos_trails.h"

namespace {

struct Case {
    double length;
    double angle;
};

class Precision : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(Precision, CentreNearTheBoundAndFarBelowTheGaussianFit) {
    const Case c = GetParam();
    const neostrails::Cell cell = neostrails::Measure(c.length, c.angle, 100, 100, 9000 + uint32_t(c.length * 10 + c.angle));
    ASSERT_TRUE(cell.bound.ok);
    RecordProperty("centre", std::to_string(cell.centre));
    RecordProperty("bound", std::to_string(cell.bound.centre));
    RecordProperty("gauss", std::to_string(cell.gaussCentre));
    EXPECT_EQ(cell.failed, 0);
    EXPECT_EQ(cell.gaussFailed, 0);
    EXPECT_LE(cell.centre, 1.3 * cell.bound.centre)
        << "centre " << cell.centre << " bound " << cell.bound.centre;
    EXPECT_LE(cell.centre, cell.gaussCentre / 3) << "centre " << cell.centre << " gauss " << cell.gaussCentre;
    // The other figures stay sane.
    EXPECT_LT(cell.angleError, 1.0);
    EXPECT_LT(cell.fluxError, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Trails, Precision,
                         ::testing::Values(Case{20, 0}, Case{20, 37}, Case{50, 0}, Case{50, 37}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return "length" + std::to_string(int(i.param.length)) + "_angle" +
                                    std::to_string(int(i.param.angle));
                         });
