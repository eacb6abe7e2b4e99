// FWHM and shape statistics of a frame's fit results.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/correlation/FwhmStats.h"

namespace {

// Sets just the two fields that calcFHWA is tested on: FWHM feeds the mean and SKO, Peak.SN the
// sort order.
VihodExt result(double fwhm, double sn) {
    VihodExt r;
    r.FWHM = fwhm;
    r.Peak.SN = sn;
    return r;
}

// Length decides whether a result is kept; the other four values are then averaged over the kept
// results.
VihodExt shape(double length, double width, double exc, double rmsRel, double sig) {
    VihodExt r;
    r.Length = length;
    r.Width = width;
    r.Exc = exc;
    r.rms_A = rmsRel;
    r.sig = sig;
    return r;
}

}  // namespace

TEST(FwhmStats, MeanAfterOneClippingAndSortedBySnr) {
    // The mean is 4 and the SKO sqrt(50/4) = 3.54, so 10, lying 6 away, is dropped while 1, lying
    // 3 away, stays. The mean of 3, 1 and 2 is 2.
    std::vector<VihodExt> rs = {result(3, 5), result(10, 40), result(1, 7), result(2, 20)};
    const Matrix2D<double> frame;
    double fwhm = -1, sko = -1;
    FWHM::calcFHWA(rs, frame, 0, fwhm, sko);
    EXPECT_DOUBLE_EQ(fwhm, 2.0);
    // A second clipping with SKO 0.82 would also drop 1 and 3 and leave an SKO of 0, so this value
    // shows that clipping runs once. The divisor is the count, not the count less one.
    EXPECT_NEAR(sko, std::sqrt(2.0 / 3.0), 1e-12);
    // The list is reordered in place, brightest first, and the clipped result stays in it.
    ASSERT_EQ(rs.size(), 4u);
    EXPECT_EQ(rs[0].Peak.SN, 40);
    EXPECT_EQ(rs[1].Peak.SN, 20);
    EXPECT_EQ(rs[2].Peak.SN, 7);
    EXPECT_EQ(rs[3].Peak.SN, 5);
    EXPECT_TRUE(FWHM::sort_by_Snr(rs[0], rs[1]));
    // Equal SNRs must compare false, since std::sort requires a strict ordering.
    EXPECT_FALSE(FWHM::sort_by_Snr(rs[1], rs[1]));
}

TEST(FwhmStats, DegenerateListsKeepTheirValues) {
    struct Case {
        const char* name;
        std::vector<double> fwhm;
        double mean;
        double sko;
    };
    // Three times 0.1 does not sum exactly, so the mean can differ from every value in its last
    // bits; such a tiny SKO must not clip the whole list. With 2 and 4 both values lie exactly one
    // SKO from the mean 3, and both must stay.
    const std::vector<Case> cases = {
        {"no results", {}, 0, 0},
        {"one result", {3.7}, 3.7, 0},
        {"all equal", {0.1, 0.1, 0.1}, 0.1, 0},
        {"two values one SKO apart", {2, 4}, 3, 1},
    };
    const Matrix2D<double> frame;
    for (const auto& c : cases) {
        std::vector<VihodExt> rs;
        for (size_t i = 0; i < c.fwhm.size(); ++i) rs.push_back(result(c.fwhm[i], static_cast<double>(i)));
        // Starting at -1 shows that the outputs are written even for an empty list, where 0 is
        // expected.
        double fwhm = -1, sko = -1;
        FWHM::calcFHWA(rs, frame, 0, fwhm, sko);
        EXPECT_NEAR(fwhm, c.mean, 1e-12) << c.name;
        EXPECT_NEAR(sko, c.sko, 1e-12) << c.name;
    }
}

TEST(FwhmStats, ShapeStatisticsClipOnLength) {
    std::vector<VihodExt> rs;
    for (int i = 0; i < 20; ++i) rs.push_back(shape(10, 2 + (i % 2), 0.1 * (i % 3), 0.01 * (i % 4), 1.5));
    // The mean length becomes 300 / 21 = 14.3 with an SKO of 19.2, so 100 lies about 4.5 SKO away.
    rs.push_back(shape(100, 50, 0.9, 0.5, 9));  // clipped away with its other values
    const Matrix2D<double> frame;
    double exc, width, length, rms, rmsSko, sigma;
    FWHM::calcObjectParams(rs, frame, 0, exc, width, length, rms, rmsSko, sigma);
    EXPECT_DOUBLE_EQ(length, 10);
    // Widths alternate between 2 and 3; with the outlier kept the mean would be 100 / 21 = 4.76.
    EXPECT_DOUBLE_EQ(width, 2.5);
    double e = 0, r = 0;
    for (int i = 0; i < 20; ++i) {
        e += 0.1 * (i % 3);
        r += 0.01 * (i % 4);
    }
    EXPECT_NEAR(exc, e / 20, 1e-12);
    EXPECT_NEAR(rms, r / 20, 1e-12);
    double ss = 0;
    for (int i = 0; i < 20; ++i) ss += (0.01 * (i % 4) - r / 20) * (0.01 * (i % 4) - r / 20);
    EXPECT_NEAR(rmsSko, std::sqrt(ss / 20), 1e-12);
    EXPECT_DOUBLE_EQ(sigma, 1.5);

    // One result keeps its values; none gives zeros.
    std::vector<VihodExt> one = {shape(7, 3, 0.4, 0.02, 1.1)};
    FWHM::calcObjectParams(one, frame, 0, exc, width, length, rms, rmsSko, sigma);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(exc, 0.4);
    EXPECT_EQ(rms, 0.02);
    EXPECT_EQ(rmsSko, 0);
    EXPECT_EQ(sigma, 1.1);
    std::vector<VihodExt> none;
    FWHM::calcObjectParams(none, frame, 0, exc, width, length, rms, rmsSko, sigma);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(exc, 0);
    EXPECT_EQ(rms, 0);
    EXPECT_EQ(rmsSko, 0);
    EXPECT_EQ(sigma, 0);
}

TEST(FwhmStats, ContourShapes) {
    std::vector<TObjKontur> cs(21);
    for (int i = 0; i < 20; ++i) {
        cs[static_cast<size_t>(i)].Length = 10;
        cs[static_cast<size_t>(i)].Width = 4;
        cs[static_cast<size_t>(i)].Exc = 0.2;
        cs[static_cast<size_t>(i)].Angle = i < 10 ? 30 : 50;
    }
    // Dropped by its length, this contour takes its angle with it: the mean stays (10 * 30 + 10 *
    // 50) / 20 = 40 instead of 970 / 21 = 46.2.
    cs[20].Length = 100;
    cs[20].Width = 90;
    cs[20].Exc = 0.99;
    cs[20].Angle = 170;
    double exc, width, length, angle;
    FWHM::calcObjectParams(cs, exc, width, length, angle);
    EXPECT_DOUBLE_EQ(length, 10);
    EXPECT_DOUBLE_EQ(width, 4);
    EXPECT_DOUBLE_EQ(exc, 0.2);
    EXPECT_DOUBLE_EQ(angle, 40);
    FWHM::calcObjectParams(std::vector<TObjKontur>{}, exc, width, length, angle);
    EXPECT_EQ(length + width + exc + angle, 0);
}
