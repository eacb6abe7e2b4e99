// Trails drawn by the synthetic frame writer, written to FITS with noise of a fixed seed
// and read back, are measured through the streak fit driver: centre, angle, length and
// total brightness come back within what the noise allows, with the blur sigma given
// and with it unknown (fitted).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "measure/streak/StreakFit.h"
#include "test_streak_support.h"
#include "vastrel/numerics/Background.h"
#include "vastrel/records/Porogs.h"

using namespace streaktest;

namespace {

// One parameterised test carries a trail from synthesis to fitted record for ten angle and length
// pairs. Each run writes a frame, reads it back, estimates noise and mean from the pixels, cuts a
// contour around the known trail and passes all of these to the driver. The order matters, since
// the fit takes the measured background and not the values the frame was made with.
struct Case {
    double angle;
    double length;
};

std::string Name(const Case& c) {
    return "angle " + std::to_string(int(c.angle)) + " length " + std::to_string(int(c.length));
}

class Recovery : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(Recovery, DriverMeasuresTheTrail) {
    const Case c = GetParam();
    const double sigma = 1.5;
    orvextest::SynthFrame f;
    // Each pair gets its own repeatable noise: angle 30 with length 10 gives 4242 + 210 + 10 =
    // 4462.
    f.seed = 4242 + uint32_t(c.angle) * 7 + uint32_t(c.length);
    const double xc = 128.37, yc = 127.62;
    const orvextest::SynthTrail trail = Trail(xc, yc, c.length, c.angle, sigma, 30.0, f.noise);
    f.trails.push_back(trail);
    orvextest::TempDir dir;
    const std::string path = dir.file("trail.fits");
    ASSERT_EQ(orvextest::WriteSyntheticFrame(path, f), 0);
    const Matrix2D<double> frame = orvextest::ReadImageDirect(path);
    ASSERT_EQ(frame.rows, 256u);

    const NeosKeltranaAnalytic::TStreakFitOptions settings{};
    const TStatThresh statistics = TFitt{}.StatThresh;
    Matrix2D<bool> mask(frame.rows, frame.cols);
    double noise = 0, mean = 0;
    vastrelMath::CalcStaticFit(frame, mask, noise, mean, statistics);
    // Fatal on a miss, because this estimate feeds both the fit and the SNR check below.
    ASSERT_NEAR(noise, f.noise, 1.0);

    // The contour reaches 2.5 * 1.5 = 3.75 pixels from the segment, its ends included.
    const std::vector<TObjKontur> contours = {TrailContour(frame, trail, 2.5 * sigma)};
    const double flux = trail.flux;
    // A negative sigma asks the driver to fit the blur itself.
    for (double given : {sigma, -1.0}) {
        SCOPED_TRACE("sigma given " + std::to_string(given));
        // The results vector is sized beforehand, with one slot per contour.
        std::vector<VihodExt> results(1);
        NeosKeltranaAnalytic::fitting_neos_corr(settings, {}, contours, frame, mask, noise, mean, given,
                                                results);
        const VihodExt& r = results[0];
        EXPECT_EQ(r.Code, bcOk);
        EXPECT_EQ(r.Model, prLong);
        EXPECT_NEAR(r.X, xc, 0.1);
        EXPECT_NEAR(r.Y, yc, 0.1);
        // The gap is taken modulo 180, so a fitted 179.6 against 0 counts as 0.4.
        EXPECT_LT(AngleGap(r.Angle, c.angle), 1.0) << "fitted " << r.Angle;
        // The tolerance is relative: half a pixel at length 10, 1.5 pixels at length 30.
        EXPECT_NEAR(r.Length / c.length, 1.0, 0.05);
        EXPECT_NEAR(r.A / flux, 1.0, 0.03);
        // A given sigma must come back bit for bit, while a fitted one may be off by 10 %.
        if (given > 0)
            EXPECT_EQ(r.sig, sigma);
        else
            EXPECT_NEAR(r.sig / sigma, 1.0, 0.10);
        EXPECT_DOUBLE_EQ(r.FWHM, 2.355 * r.sig);
        EXPECT_DOUBLE_EQ(r.SNRafit, r.A / noise);
        EXPECT_EQ(r.PixelCount, int32_t(contours[0].Pixels.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Trails, Recovery,
                         ::testing::Values(Case{0, 10}, Case{30, 10}, Case{45, 10}, Case{90, 10},
                                           Case{135, 10}, Case{0, 30}, Case{30, 30}, Case{45, 30},
                                           Case{90, 30}, Case{135, 30}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             std::string n = Name(i.param);
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "angle 30 length 10" becomes "angle_30_length_10".
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });
