// The median centre of a streak super-object: a noiseless symmetric streak at 0, 45, 90
// and 135 degrees gets its centre back through every combination of sections, section
// estimates, axis shapes and medians, and through the first form; the ".nitka" files are
// named and laid out per variant; and without an axis the centre stays where it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "measure/streak/StreakCentre.h"
#include "vastrel/text/Text.h"

using namespace vastrelMath;

namespace {

constexpr double kPi = 3.141592653589793;

// A trail of the given length through (xc, yc): Gaussian across (sigma 1.5), its ends
// blurred alike; the pixels above a thousandth of the peak.
TParamNumericallyModel Trail(double xc, double yc, double angle, double length) {
    const double c = std::cos(angle / 180 * kPi), s = std::sin(angle / 180 * kPi), sigma = 1.5;
    TParamNumericallyModel m;
    for (int y = int(yc) - 25; y <= int(yc) + 25; ++y)
        for (int x = int(xc) - 25; x <= int(xc) + 25; ++x) {
            const double along = c * (x - xc) + s * (y - yc), across = c * (y - yc) - s * (x - xc);
            const double v = 1000 * std::exp(-across * across / (2 * sigma * sigma)) * 0.5 *
                             (std::erf((length / 2 - along) / (std::sqrt(2.0) * sigma)) +
                              std::erf((length / 2 + along) / (std::sqrt(2.0) * sigma)));
            if (v > 1) m.Pixels.push_back(pixel{x, y, v, 0, 0});
        }
    // Start from a centre off the true one in both directions.
    m.Xc = xc + 1.3;
    m.Yc = yc - 0.8;
    return m;
}

struct Variant {
    bool useCurve, useWuSections, useProfileFit, useHalfPixel;
    std::string Name() const {
        return std::string(useWuSections ? "Wu" : "strip") + (useProfileFit ? " profile" : " weights") +
               (useCurve ? " curve" : " line") + (useHalfPixel ? " half-pixel" : " numerical");
    }
};

vastrelMath::TRunFiles Settings(const orvextest::TempDir& dir) {
    vastrelMath::TRunFiles p;
    p.debugFolder = dir.str() + "/";
    p.frame = "/frames/night/frame-012.fits";
    p.results = "/results/night/frame-012.blobs.txt";
    return p;
}

std::vector<std::vector<std::string>> ReadFields(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string f;
        while (std::getline(ss, f, '\t')) fields.push_back(f);
        lines.push_back(fields);
    }
    return lines;
}

TEST(MedianCentre, SymmetricStreakGivesItsCentreInEveryVariant) {
    orvextest::TempDir dir;
    const vastrelMath::TRunFiles settings = Settings(dir);
    // The half-pixel median is a pixel's position: the trail is centred on a pixel for it.
    // The numerical median is also run on a trail centred between pixels.
    struct Centre {
        double x, y;
        bool halfPixelToo;
    };
    for (const Centre& centre : {Centre{40, 37, true}, Centre{40.3, 36.6, false}})
        for (const double angle : {0.0, 45.0, 90.0, 135.0}) {
            const TParamNumericallyModel trail = Trail(centre.x, centre.y, angle, 16);
            for (int bits = 0; bits < 16; ++bits) {
                const Variant v{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
                if (v.useHalfPixel && !centre.halfPixelToo) continue;
                SCOPED_TRACE(v.Name() + ", angle " + std::to_string(angle) + ", centre " + std::to_string(centre.x));
                TParamNumericallyModel m = trail;
                ASSERT_TRUE(pcCalculationNumericallyMedianCenterSuperObjXY(m, angle, 16, 1.5, 1, 0.5, 2, 3, 0.05, 3,
                                                                           v.useCurve, v.useWuSections,
                                                                           v.useProfileFit, v.useHalfPixel, settings));
                EXPECT_LT(std::hypot(m.Xc - centre.x, m.Yc - centre.y), 0.05) << m.Xc << ", " << m.Yc;
                EXPECT_EQ(m.Pixels, trail.Pixels);  // the search works on a copy
            }
            for (const bool half : {false, true}) {
                if (half && !centre.halfPixelToo) continue;
                SCOPED_TRACE(std::string("first form") + (half ? " half-pixel" : " numerical") + ", angle " +
                             std::to_string(angle));
                TParamNumericallyModel m = trail;
                ASSERT_TRUE(pcCalculationNumericallyMedianCenterSuperObjXY_old(m, angle, 16, 1, 0.5, 2, 3, half, settings));
                EXPECT_LT(std::hypot(m.Xc - centre.x, m.Yc - centre.y), 0.05) << m.Xc << ", " << m.Yc;
            }
        }
}

TEST(MedianCentre, NoisyNearVerticalStreakKeepsItsAxis) {
    // Section centres of a near-vertical trail scatter in x far less than they spread in
    // y, and a brighter half puts the median off the middle of the sections: a fit of y on
    // x follows the scatter and its line misses the centre across the trail.
    orvextest::TempDir dir;
    const vastrelMath::TRunFiles settings = Settings(dir);
    std::mt19937 rng(17);
    std::normal_distribution<double> noise(0, 60);
    const double xc = 40.3, yc = 36.6;
    for (const double angle : {90.0, 87.0, 94.0}) {
        const double c = std::cos(angle / 180 * kPi), s = std::sin(angle / 180 * kPi);
        double worst = 0;
        int missed = 0;
        for (int draw = 0; draw < 12; ++draw) {
            TParamNumericallyModel trail = Trail(xc, yc, angle, 12);
            for (pixel& p : trail.Pixels) p.A = p.A * (1.6 + (c * (p.x - xc) + s * (p.y - yc)) / 12) + noise(rng);
            for (const int variant : {0, 2}) {  // the mean line of the driver and of the first form
                TParamNumericallyModel m = trail;
                const bool ok = variant == 2 ? pcCalculationNumericallyMedianCenterSuperObjXY_old(m, angle, 12, 1, 1.6, 2, 3,
                                                                                                  false, settings)
                                             : pcCalculationNumericallyMedianCenterSuperObjXY(m, angle, 12, 1.5, 1, 1.6, 2, 3,
                                                                                              0.05, 3, false, true,
                                                                                              false, false, settings);
                if (!ok) {  // no centre: it stays
                    ++missed;
                    EXPECT_EQ(m.Xc, trail.Xc);
                    continue;
                }
                // Distance from the trail's axis.
                worst = std::max(worst, std::fabs(c * (m.Yc - yc) - s * (m.Xc - xc)));
            }
        }
        EXPECT_LT(worst, 0.5) << "angle " << angle;
        EXPECT_EQ(missed, 0) << "angle " << angle;
    }
}

TEST(MedianCentre, NitkaFilesAreNamedAndLaidOutPerVariant) {
    orvextest::TempDir dir;
    const vastrelMath::TRunFiles settings = Settings(dir);
    const TParamNumericallyModel trail = Trail(40, 37, 30, 16);
    const std::string fromFrame = dir.file("frame-012.nitka"), fromResult = dir.file("frame-012.blobs.nitka");
    struct Case {
        std::string name;
        bool curve, old;
        std::string file;
    };
    for (const Case& c : {Case{"mean line", false, false, fromFrame}, Case{"curve", true, false, fromResult},
                          Case{"first form", false, true, fromResult}}) {
        SCOPED_TRACE(c.name);
        std::remove(fromFrame.c_str());
        std::remove(fromResult.c_str());
        TParamNumericallyModel m = trail;
        const bool found = c.old ? pcCalculationNumericallyMedianCenterSuperObjXY_old(m, 30, 16, 1, 0.5, 2, 3, true, settings)
                                 : pcCalculationNumericallyMedianCenterSuperObjXY(m, 30, 16, 1.5, 1, 0.5, 2, 3, 0.05, 2,
                                                                                  c.curve, true, false, true, settings);
        ASSERT_TRUE(found);
        const std::string other = c.file == fromFrame ? fromResult : fromFrame;
        EXPECT_FALSE(std::ifstream(other).good());
        const auto lines = ReadFields(c.file);
        // Sections from xMed - 4 to xMed + 4 (16 x 0.5 / 2 = 4), every one with signal.
        ASSERT_EQ(lines.size(), 4u + 9u);
        for (const auto& l : lines) ASSERT_EQ(l.size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[size_t(i)][3], "0");
        EXPECT_EQ(lines[2], (std::vector<std::string>{"0", "0", "0", "0"}));
        EXPECT_EQ(lines[3][0], vastrelUtils::FloatToStr(m.Xc));
        EXPECT_EQ(lines[3][1], vastrelUtils::FloatToStr(m.Yc));
        EXPECT_EQ(lines[3][2], "0");
        // Line 2: the cross line, perpendicular to the streak and through the centre.
        const double A2 = std::stod(lines[1][0]), B2 = std::stod(lines[1][1]), C2 = std::stod(lines[1][2]);
        EXPECT_NEAR((B2 * std::cos(30 * kPi / 180) - A2 * std::sin(30 * kPi / 180)) / std::hypot(A2, B2), 0, 1e-5);
        EXPECT_NEAR((A2 * m.Xc + B2 * m.Yc + C2) / std::hypot(A2, B2), 0, 1e-3);
        if (!c.curve) {
            // Line 1: the axis, through the centre along the streak.
            const double A1 = std::stod(lines[0][0]), B1 = std::stod(lines[0][1]), C1 = std::stod(lines[0][2]);
            EXPECT_NEAR((A1 * m.Xc + B1 * m.Yc + C1) / std::hypot(A1, B1), 0, 1e-3);
            EXPECT_NEAR(-A1 / B1, std::tan(30 * kPi / 180), 1e-3);
        } else {
            // Line 1: c0, c1, c2 of the axis curve through the centre.
            const double c0 = std::stod(lines[0][0]), c1 = std::stod(lines[0][1]), c2 = std::stod(lines[0][2]);
            EXPECT_NEAR(c0 + c1 * m.Xc + c2 * m.Xc * m.Xc, m.Yc, 1e-3);
        }
        for (size_t i = 4; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i][3], c.curve ? "0" : "1");  // nothing clipped on a clean trail
            // Section centres lie on the axis near the centre.
            const double x = std::stod(lines[i][0]), y = std::stod(lines[i][1]);
            EXPECT_LT(std::hypot(x - m.Xc, y - m.Yc), 5.5);
            EXPECT_GT(std::stod(lines[i][2]), 0);
        }
    }
}

TEST(MedianCentre, NitkaFileMarksClippedSectionsInTheCurveVariant) {
    orvextest::TempDir dir;
    const vastrelMath::TRunFiles settings = Settings(dir);
    TParamNumericallyModel m = Trail(40, 37, 0, 16);
    // A bright speck beside the axis pulls one section's weighted centre away.
    for (pixel& p : m.Pixels)
        if (p.x == 41 && p.y == 40) p.A += 3000;
    ASSERT_TRUE(pcCalculationNumericallyMedianCenterSuperObjXY(m, 0, 16, 1.5, 1, 0.5, 2, 2, 0.05, 2, true, true,
                                                               false, true, settings));
    const auto lines = ReadFields(dir.file("frame-012.blobs.nitka"));
    ASSERT_GT(lines.size(), 5u);
    int clipped = 0;
    for (size_t i = 4; i < lines.size(); ++i) {
        if (lines[i][3] == "1") {
            ++clipped;
            EXPECT_EQ(lines[i][0], "41");
        }
    }
    EXPECT_EQ(clipped, 1);
    EXPECT_NEAR(m.Yc, 37, 0.05);
}

TEST(MedianCentre, WithoutAnAxisTheCentreStays) {
    orvextest::TempDir dir;
    const vastrelMath::TRunFiles settings = Settings(dir);
    // Too narrow for any Wu section with more than 4 non-zero steps, too short for a strip.
    TParamNumericallyModel m;
    for (int x = 10; x < 13; ++x) m.Pixels.push_back(pixel{x, 20, 50, 0, 0});
    m.Xc = 11.2;
    m.Yc = 20.3;
    for (int bits = 0; bits < 8; ++bits) {
        SCOPED_TRACE(bits);
        TParamNumericallyModel t = m;
        EXPECT_FALSE(pcCalculationNumericallyMedianCenterSuperObjXY(t, 90, 3, 1.5, 1, 1, 1, 3, 0.05, 1, bits & 1,
                                                                    bits & 2, bits & 4, true, settings));
        EXPECT_EQ(t.Xc, 11.2);
        EXPECT_EQ(t.Yc, 20.3);
    }
    TParamNumericallyModel t = m;
    EXPECT_FALSE(pcCalculationNumericallyMedianCenterSuperObjXY_old(t, 0, 3, 1, 1, 1, 3, false, settings));
    EXPECT_EQ(t.Xc, 11.2);
    // An empty super-object: nothing to do, nothing broken.
    TParamNumericallyModel empty;
    empty.Xc = 3;
    EXPECT_FALSE(pcCalculationNumericallyMedianCenterSuperObjXY(empty, 0, 3, 1.5, 1, 1, 1, 3, 0.05, 2, true, true,
                                                                true, false, settings));
    EXPECT_EQ(empty.Xc, 3);
}

}  // namespace
