// The first blur width of a trailed object from the sigmas of its pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "measure/streak/InitialSigma.h"
#include "vastrel/core/FuncRes.h"

using namespace vastrelMath;

namespace {

struct Sigmas {
    double mean = 0, min = 0, max = 0;
};

Sigmas Of(const TFittObject& o, int step) {
    Sigmas s;
    initialApproximationSIG(o, step, s.mean, s.min, s.max);
    return s;
}

// Column x of a streak along X through row 0: rows -6..6 (without row 0 unless asked)
// of a cross profile of the given sigma.
void AddColumn(std::vector<pixel>& pixels, int x, double sigma, bool withAxis = true) {
    for (int y = -6; y <= 6; ++y) {
        if (y == 0 && !withAxis) continue;
        pixels.push_back(pixel{x, y, 50 * std::exp(-y * y / (2 * sigma * sigma)), 0, 0});
    }
}

TFittObject Along(std::vector<pixel> pixels) {
    TFittObject o;
    o.Pixels = std::move(pixels);
    return o;
}

}  // namespace

TEST(InitialSigma, SeventeenPixelsInFourPiecesOfFour) {
    // Extent 0..17: pieces (0,4), (4,8), (8,12), (12,16), each of its own width. The
    // columns on the piece ends and those past 16 are drawn wider: no piece may use them.
    const double piece[4] = {0.8, 1.2, 1.9, 2.6};
    std::vector<pixel> pixels;
    for (int x = 0; x <= 17; ++x) AddColumn(pixels, x, x % 4 == 0 || x > 16 ? 3.6 : piece[x / 4]);
    // Points exactly one pixel off the axis do not widen the extent.
    pixels.push_back(pixel{-5, 1, 50, 0, 0});
    pixels.push_back(pixel{30, -1, 50, 0, 0});
    const Sigmas s = Of(Along(pixels), 4);
    EXPECT_NEAR(s.mean, (0.8 + 1.2 + 1.9 + 2.6) / 4, 1e-3);
    EXPECT_NEAR(s.min, 0.8, 1e-3);
    EXPECT_NEAR(s.max, 2.6, 1e-3);
}

TEST(InitialSigma, PiecesNeedFourPoints) {
    // One piece (0,4) over an axis 0..4; with three points it is skipped, with four fitted.
    std::vector<pixel> pixels;
    for (int x = 0; x <= 4; ++x) pixels.push_back(pixel{x, 0, 10, 0, 0});
    Sigmas s = Of(Along(pixels), 4);
    EXPECT_EQ(s.mean, 1.0);
    EXPECT_EQ(s.min, 1e11);
    EXPECT_EQ(s.max, -1e11);

    pixels.push_back(pixel{2, 1, 6, 0, 0});
    s = Of(Along(pixels), 4);
    EXPECT_EQ(s.min, s.max);
    EXPECT_EQ(s.mean, s.min);
    EXPECT_GE(s.mean, 0.1);
    EXPECT_LE(s.mean, 4.0);

    // No point on the axis: the extent is 0..1, one piece, which holds nothing here.
    s = Of(Along({{5, 3, 1, 0, 0}, {6, -3, 1, 0, 0}}), 4);
    EXPECT_EQ(s.mean, 1.0);
    EXPECT_EQ(s.max, -1e11);
    s = Of(Along({}), 4);
    EXPECT_EQ(s.mean, 1.0);
}

TEST(InitialSigma, AxisShorterThanOneStepStillGivesAFullPiece) {
    // Axis 0..2, piece (0,4): the column at 3, past the axis, is what the piece fits.
    std::vector<pixel> pixels = {{0, 0, 50, 0, 0}, {2, 0, 50, 0, 0}};
    AddColumn(pixels, 3, 1.3, false);
    const Sigmas s = Of(Along(pixels), 4);
    EXPECT_NEAR(s.mean, 1.3, 1e-3);
    EXPECT_EQ(s.min, s.max);
}

TEST(InitialSigma, TurnedTrailAroundItsCentre) {
    // A bar of width 1.4 at 30 degrees; pieces of 4 pixels along it.
    const double xc = 50.3, yc = 40.7, sigma = 1.4, phi = 30.0 / 180 * 3.141592653589793;
    std::vector<pixel> pixels;
    for (int y = 25; y <= 56; ++y)
        for (int x = 30; x <= 71; ++x) {
            const double along = std::cos(phi) * (x - xc) + std::sin(phi) * (y - yc);
            const double across = std::cos(phi) * (y - yc) - std::sin(phi) * (x - xc);
            if (std::fabs(along) > 12 || std::fabs(across) > 5) continue;
            pixels.push_back(pixel{x, y, 80 * std::exp(-across * across / (2 * sigma * sigma)), 0, 0});
        }
    TFittObject o = Along(pixels);
    o.Xw = xc;
    o.Yw = yc;
    o.Angle = 30;
    const Sigmas s = Of(o, 4);
    EXPECT_NEAR(s.mean, sigma, 0.05);
    EXPECT_LE(s.min, s.mean);
    EXPECT_GE(s.max, s.mean);
    EXPECT_GT(s.min, sigma - 0.15);
    EXPECT_LT(s.max, sigma + 0.15);

    // From the bare pixel list: background 0 gives the same; another background is
    // taken off a copy, the caller's list stays as it was.
    Sigmas e;
    estimationSigmaObj(pixels, xc, yc, 30, 0, 4, e.mean, e.min, e.max);
    EXPECT_EQ(e.mean, s.mean);
    EXPECT_EQ(e.min, s.min);
    EXPECT_EQ(e.max, s.max);
    std::vector<pixel> raised = pixels;
    for (auto& p : raised) p.A += 1000;
    const std::vector<pixel> before = raised;
    estimationSigmaObj(raised, xc, yc, 30, 1000, 4, e.mean, e.min, e.max);
    EXPECT_NEAR(e.mean, s.mean, 1e-9);
    EXPECT_EQ(raised, before);
}

TEST(InitialSigma, AxisExtent) {
    double lo = 0, hi = 0;
    minmaxXzeroY({{3, 0.99, 1, 0, 0}, {-2, -0.5, 1, 0, 0}, {9, 1, 1, 0, 0}, {-7, -1, 1, 0, 0}}, lo, hi);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 3);
    minmaxXzeroY({{9, 1, 1, 0, 0}}, lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1);
    minmaxXzeroY({}, lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1);

    double m = 0, a = 0, b = 0;
    EXPECT_THROW(initialApproximationSIG(TFittObject{}, 0, m, a, b), VastrelException);
}
