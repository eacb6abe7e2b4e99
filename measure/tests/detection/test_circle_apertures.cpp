// Circle apertures: the flux of a drawn star, the edges of the circle and of the threshold,
// the sharing of pixels between neighbouring objects, and the long apertures that keep one
// contour per line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "SyntheticFrame.h"
#include "measure/detection/CircleApertures.h"

using namespace vastrelMath;

namespace {

Matrix2D<double> Flat(uint64_t rows, uint64_t cols, double value) {
    Matrix2D<double> m(rows, cols);
    for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = value;
    return m;
}

TSuperResolution Model() {
    TSuperResolution sr;
    set_superresolution(5, 9, sr);
    return sr;
}

bool Holds(const std::vector<pixel>& pixels, int x, int y) {
    return std::any_of(pixels.begin(), pixels.end(), [&](const pixel& p) { return p.x == x && p.y == y; });
}

TEST(CircleApertures, StarFluxAtItsCentre) {
    orvextest::SynthFrame f;
    f.width = 64;
    f.height = 64;
    f.background = 100;
    f.noise = 0;
    f.stars.push_back(orvextest::SynthStar{30.3, 31.6, 10000, 1.5});
    const Matrix2D<double> frame = orvextest::RenderFrame(f);
    for (bool superResolution : {false, true}) {
        SCOPED_TRACE(superResolution);
        TSuperResolution sr = Model();
        std::vector<pixel> pixels;
        // The frame samples the star at whole pixels; pixel k's centre is k + 0.5 here.
        const double sum = CircleAperture(frame, 31.6 + 0.5, 30.3 + 0.5, 5, 100, 0, 10, 9,
                                          superResolution, sr, pixels);
        EXPECT_NEAR(sum, 10000, 100);
        double listed = 0;
        for (const auto& p : pixels) listed += p.A;
        EXPECT_DOUBLE_EQ(listed, sum);
    }
}

TEST(CircleApertures, EdgesOfTheCircleAndTheThreshold) {
    Matrix2D<double> frame = Flat(40, 40, 110);
    TSuperResolution sr = Model();
    std::vector<pixel> pixels;
    // Centre of pixel (20, 20), radius 3.5: pixel 23 (distance 3) is in, 24 (distance
    // 4 = radius + 0.5, coverage 0) is out.
    const double sum = CircleAperture(frame, 20.5, 20.5, 3.5, 100, 0, 10, 9, false, sr, pixels);
    EXPECT_TRUE(Holds(pixels, 23, 20));
    EXPECT_FALSE(Holds(pixels, 24, 20));
    EXPECT_FALSE(Holds(pixels, 20, 24));
    EXPECT_DOUBLE_EQ(sum, 10.0 * double(pixels.size()));

    // Exactly 2 x noise above the background does not count; a little more does.
    frame(20, 21) = 105;  // noise 2.5
    frame(20, 22) = 105.0000001;
    pixels.clear();
    CircleAperture(frame, 20.5, 20.5, 3.5, 100, 2 * 2.5, 10, 9, false, sr, pixels);
    EXPECT_FALSE(Holds(pixels, 21, 20));
    EXPECT_TRUE(Holds(pixels, 22, 20));

    // A centre beyond the frame: empty box, sum 0, no pixels.
    pixels.clear();
    EXPECT_EQ(CircleAperture(frame, -20, 10, 3, 100, 0, 10, 9, true, sr, pixels), 0.0);
    EXPECT_TRUE(pixels.empty());
    // The last row and column are never used.
    pixels.clear();
    CircleAperture(frame, 39.5, 39.5, 3, 100, 0, 10, 9, false, sr, pixels);
    EXPECT_FALSE(pixels.empty());
    for (const auto& p : pixels) {
        EXPECT_LT(p.x, 39);
        EXPECT_LT(p.y, 39);
    }

    // Without a threshold every pixel inside is listed; cut pixels near the middle give
    // nothing when the sub-pixel estimate is off, pixels near the edges count whole.
    double m = 0, mb = 0, md = 0;
    pixels.clear();
    const double plain = calcPixCircleApertur(10, 9, 20.5, 20.5, 3.5, Flat(40, 40, 110), 100,
                                              pixels, false, sr, m, mb, md);
    EXPECT_EQ(pixels.size(), 45u);        // centres closer than 3.5 + 0.5
    EXPECT_DOUBLE_EQ(plain, 10.0 * 29);   // coverage 1: centres within 3.5 - 0.5
    EXPECT_NEAR(m, 45 * cInstrumentMag(110), 1e-9);
    EXPECT_NEAR(mb, 45 * cInstrumentMag(100), 1e-9);
    EXPECT_NEAR(md, m - mb, 1e-9);
}

TEST(CircleApertures, NeighboursShareCommonPixels) {
    const Matrix2D<double> frame = Flat(60, 60, 130);
    const double noise = 3;
    std::vector<VihodExt> results(4);
    results[0].Numbers = {1, 2};  // head of a group
    results[1].Peak.X = 26, results[1].Peak.Y = 30, results[1].A = 7, results[1].Aux2 = 0;
    results[2].Peak.X = 32, results[2].Peak.Y = 30, results[2].A = 7, results[2].Aux2 = 0;
    results[3].Peak.X = 10, results[3].Peak.Y = 45;  // alone
    CalcCircleAperture(frame, 100, noise, results);

    TSuperResolution sr = Model();
    std::vector<pixel> a, b, alone;
    const double sumA = CircleAperture(frame, 30, 26, 5, 100, 2 * noise, 10, 9, true, sr, a);
    const double sumB = CircleAperture(frame, 30, 32, 5, 100, 2 * noise, 10, 9, true, sr, b);
    const double sumAlone = CircleAperture(frame, 45, 10, 5, 100, 2 * noise, 10, 9, true, sr, alone);
    double sharedA = 0, sharedB = 0;
    for (const auto& p : a)
        for (const auto& q : b)
            if (p.x == q.x && p.y == q.y) {
                sharedA += p.A;
                sharedB += q.A;
            }
    ASSERT_GT(sharedA, 0.0);
    // Equal amplitudes: each keeps half of every shared pixel.
    EXPECT_NEAR(results[1].Astrob, sumA - sharedA / 2, 1e-9);
    EXPECT_NEAR(results[2].Astrob, sumB - sharedB / 2, 1e-9);
    EXPECT_NEAR(results[0].Astrob, results[1].Astrob + results[2].Astrob, 1e-9);
    EXPECT_NEAR(results[3].Astrob, sumAlone, 1e-9);

    // Amplitudes 3 : 1 share 3/4 and 1/4.
    results[1].A = 3;
    results[2].A = 1;
    CalcCircleAperture(frame, 100, noise, results);
    EXPECT_NEAR(results[1].Astrob, sumA - sharedA / 4, 1e-9);
    EXPECT_NEAR(results[2].Astrob, sumB - sharedB * 3 / 4, 1e-9);
}

// The circle aperture of a measured object takes the pixels more than twice the noise
// above the background: pixels at 1.85, 1.95, 2.05, 2.9 and 3.1 noise tell 2 from 1.9 and
// from 3.
TEST(CircleApertures, ObjectsTakePixelsMoreThanTwiceTheNoiseAbove) {
    Matrix2D<double> frame = Flat(41, 41, 100);
    const double noise = 10;
    const struct {
        int x, y;
        double sigmas;
    } pixels[] = {{19, 20, 1.85}, {20, 20, 1.95}, {21, 20, 2.05}, {20, 19, 2.9}, {20, 21, 3.1}};
    for (const auto& p : pixels) frame(uint64_t(p.y), uint64_t(p.x)) = 100 + p.sigmas * noise;
    std::vector<VihodExt> results(1);
    results[0].Peak.X = 20;
    results[0].Peak.Y = 20;
    CalcCircleAperture(frame, 100, noise, results);
    EXPECT_NEAR(results[0].Astrob, (2.05 + 2.9 + 3.1) * noise, 1e-9);
}

TEST(CircleApertures, LongAperturesKeepOneContourPerLine) {
    const struct {
        const char* name;
        int x2, y2;
        double angle;
        size_t kept;
    } cases[] = {
        {"on the line, inside", 26, 20, 0, 1},
        {"across, outside the width", 20, 26, 0, 2},
        {"along, beyond the length", 32, 20, 0, 2},
        {"turned line, inside", 25, 25, 45, 1},
        {"turned line, across", 25, 15, 45, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TObjKontur> contours(2);
        contours[0].Peak.X = 20, contours[0].Peak.Y = 20;
        contours[1].Peak.X = c.x2, contours[1].Peak.Y = c.y2;
        const int32_t first = contours[0].Peak.Id;
        BracLongPeakBySegment(64, 48, 20, c.angle, contours);
        ASSERT_EQ(contours.size(), c.kept);
        EXPECT_EQ(contours[0].Peak.Id, first);
    }

    // The aperture's pixels stay inside the frame, off its first row and column.
    const auto pixels = GetPixBelongAperture(10, 10, 1, 1, 8, 5, 0);
    ASSERT_FALSE(pixels.empty());
    for (const auto& p : pixels) {
        EXPECT_GE(p.y, 1);
        EXPECT_GE(p.x, 1);
        EXPECT_LT(p.y, 10);
        EXPECT_LT(p.x, 10);
    }
    EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](const pixel& p) { return p.x == 5 && p.y == 1; }));
}

}  // namespace
