// The shared test frame writer: later tests rely on its stars, noise and keys being
// what its header promises.
#include <gtest/gtest.h>

#include <cmath>

#include "SyntheticFrame.h"
#include "TempDir.h"

using orvextest::SynthFrame;
using orvextest::TempDir;

// Measures each star back from the rendered pixels: the sum above the background is its flux, and
// the flux-weighted mean of x and y is its centre.
TEST(SyntheticFrame, StarsHaveTheirCentresAndFluxes) {
    SynthFrame f;
    f.width = 80;
    f.height = 60;
    f.bitpix = -64;
    f.noise = 0;
    f.background = 100;
    f.stars = {{30.3, 20.6, 5e4, 1.5}, {60.0, 45.25, 1e4, 2.0}};
    const Matrix2D<double> m = orvextest::RenderFrame(f);
    for (const auto& s : f.stars) {
        double sum = 0, sx = 0, sy = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                // The radii are 12 and 16 px and the stars lie about 38.6 px apart, so neither sum
                // takes in light of the other star.
                if (std::hypot(x - s.x, y - s.y) > 8 * s.sigma) continue;
                const double v = m(y, x) - f.background;
                sum += v;
                sx += v * x;
                sy += v * y;
            }
        EXPECT_NEAR(sum, s.flux, s.flux * 1e-3);
        EXPECT_NEAR(sx / sum, s.x, 1e-3);
        EXPECT_NEAR(sy / sum, s.y, 1e-3);
    }
}

// Total flux is held to 40 in 4e4, one part in a thousand.
TEST(SyntheticFrame, TrailCarriesItsFluxAlongTheSegment) {
    SynthFrame f;
    f.width = 80;
    f.height = 40;
    f.noise = 0;
    f.background = 0;
    f.trails = {{10, 20, 60, 20, 4e4, 1.2}};
    const Matrix2D<double> m = orvextest::RenderFrame(f);
    double sum = 0;
    for (uint64_t i = 0; i < m.size(); ++i) sum += m.data[i];
    EXPECT_NEAR(sum, 4e4, 40);
    // Both points lie at least 10 px, over 8 sigma, from the ends at x = 10 and 60, where the
    // profile falls off.
    EXPECT_NEAR(m(20, 35), m(20, 20), m(20, 20) * 0.05);  // flat along the trail
    EXPECT_LT(m(20, 70), 1e-6);                          // nothing past its end
}

TEST(SyntheticFrame, NoiseIsFixedBySeedAndHasTheGivenSpread) {
    SynthFrame f;
    f.width = 200;
    f.height = 200;
    f.noise = 7;
    const Matrix2D<double> a = orvextest::RenderFrame(f), b = orvextest::RenderFrame(f);
    double s = 0, s2 = 0;
    for (uint64_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a.data[i], b.data[i]);
        s += a.data[i];
        s2 += a.data[i] * a.data[i];
    }
    // Over 40000 pixels the mean scatters by about 7 / 200 = 0.035 and the spread by about 0.025,
    // so limits of 0.1 leave room.
    const double n = double(a.size()), mean = s / n;
    EXPECT_NEAR(mean, f.background, 0.1);
    EXPECT_NEAR(std::sqrt(s2 / n - mean * mean), 7, 0.1);
    f.seed = 99;
    EXPECT_NE(orvextest::RenderFrame(f).data[0], a.data[0]);
}

TEST(SyntheticFrame, WrittenFramesAreValidAndHoldTheirKeys) {
    TempDir dir;
    for (int bitpix : {8, 16, 32, -32, -64}) {
        SCOPED_TRACE(bitpix);
        SynthFrame f;
        f.width = 50;
        f.height = 30;
        f.bitpix = bitpix;
        f.stars = {{25, 15, 2e4, 1.5}};
        f.withPlate = true;
        f.plate = orvextest::LinearPlate(150, 30, 2.0, 10);
        // Adding 100 keeps the minus sign out of the name: -64 gives f36.fits and 8 gives
        // f108.fits.
        const std::string path = dir.file("f" + std::to_string(bitpix + 100) + ".fits");
        ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
        const Matrix2D<double> back = orvextest::ReadImageDirect(path);
        // The expected pixels come from StoredFrame, not RenderFrame, because integer types cannot
        // hold the rendered fractions.
        const Matrix2D<double> want = orvextest::StoredFrame(f);
        ASSERT_EQ(back.size(), want.size());
        for (uint64_t i = 0; i < back.size(); ++i) ASSERT_EQ(back.data[i], want.data[i]) << i;
        // Position 0 means the value starts with 30; the date may stand anywhere in its field,
        // such as after a quote.
        EXPECT_EQ(orvextest::ReadKeyDirect(path, "EXPTIME").find("30"), 0u);
        EXPECT_NE(orvextest::ReadKeyDirect(path, "DATE-OBS").find("2024-05-06T21:30:00"), std::string::npos);
        EXPECT_FALSE(orvextest::ReadKeyDirect(path, "CO1_3").empty());
        EXPECT_FALSE(orvextest::ReadKeyDirect(path, "CD2_2").empty());
        {
            std::string report;
            EXPECT_TRUE(orvextest::FitsVerifyOk(path, &report)) << report;
        }
    }
}
