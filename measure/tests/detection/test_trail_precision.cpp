// Faint trails (SNR 10) through the automatic processing of a frame, on frames written by
// trail_frames.py (numpy and astropy, apart from the library's own trail model): the
// streak fit of 12- and 25-px trails stays near the trail's Cramer-Rao bound, and a 50-px
// trail whose contour falls apart is measured whole (or reported as a part of a stroke),
// not from one of its pieces nor as points where it broke, and once; a trail whose contour
// was grouped with a noise blob beside it is fitted along the trail, not across the two.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "trail_precision.h"

using namespace trailprecision;

namespace {

class TrailPrecision : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new orvextest::TempDir;
        const std::string script = std::string(ORVEX_SOURCE_DIR) + "/measure/tests/streak/trail_frames.py";
        ok_ = orvextest::RunTool("/usr/bin/python3 '" + script + "' '" + dir_->str() + "' " + std::to_string(kDraws) +
                                 " 12,25,50 10 7,52,97,142") == 0;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static constexpr int kDraws = 40;
    static orvextest::TempDir* dir_;
    static bool ok_;
};

orvextest::TempDir* TrailPrecision::dir_ = nullptr;
bool TrailPrecision::ok_ = false;

TEST_F(TrailPrecision, FaintTrailsAreMeasuredWholeNearTheirBound) {
    ASSERT_TRUE(ok_) << "trail_frames.py failed";
    const std::vector<Cell> cells = ReadCells(dir_->str());
    ASSERT_EQ(cells.size(), 12u);
    // Pooled over the angles of a length.
    double short2 = 0, bound2 = 0, shortEvery2 = 0, shortEveryBound2 = 0;
    int shortWhole = 0, shortPoints = 0, points25 = 0, longPieces = 0, longWhole = 0, longStreaks = 0, longPoints = 0, twice = 0,
        missed = 0;
    for (const Cell& c : cells) {
        const Figures f = MeasureCell(c, dir_->str(), kDraws);
        SCOPED_TRACE("length " + std::to_string(c.length) + " angle " + std::to_string(c.angle));
        twice += f.count.twice;
        missed += f.count.missed;
        if (c.length < 50) {
            if (f.count.whole > 0) short2 += f.centre * f.centre * f.count.whole;
            bound2 += c.boundCentre * c.boundCentre * f.count.whole;
            shortWhole += f.count.whole;
            shortPoints += f.count.point;
            if (c.length == 25) points25 += f.count.point;
            const int found = kDraws - f.count.missed;
            shortEvery2 += f.every * f.every * found;
            shortEveryBound2 += c.boundCentre * c.boundCentre * found;
        } else {
            longPieces += f.count.piece;
            longWhole += f.count.whole;
            longStreaks += f.count.piece + f.count.whole + f.count.broken;
            longPoints += f.count.point;
        }
    }
    ASSERT_GT(shortWhole, 150);
    // 1.35 on these draws; 1.51 before the fit was restarted with its ends drawn in (an end
    // run out into the noise stayed there).
    EXPECT_LT(std::sqrt(short2 / bound2), 1.42);
    // A short trail whose contour held together is measured by the streak fit of that one
    // segment: 9 of these 320 draws are left as points (71 when such a segment was fitted
    // as a point, 13 before a faint piece's line was drawn on), and over every draw the
    // centre is 1.60 times the bound (2.58, 1.73).
    EXPECT_LE(shortPoints, 25) << "of " << 8 * kDraws;
    EXPECT_LT(std::sqrt(shortEvery2 / shortEveryBound2), 2.0);
    // A 25-px trail's contour is often a faint piece of it, its best point below 7 sigmas,
    // whose line drawn on past its ends gathers the rest: 2 of its 160 draws are left as
    // points (6 with the piece's own line alone).
    EXPECT_LE(points25, 4) << "of " << 4 * kDraws;
    // A 50-px trail whose fit stops short of the light going on past its ends is followed
    // along it, or reported as a part: 2 pieces of 125 streak results on these draws (4
    // before a combined contour's fit was also started along its longest member), 20
    // before the following, 8 with the axis not turned to where the light goes on.
    ASSERT_GT(longStreaks, 15);
    EXPECT_LE(longPieces * 20, longStreaks) << longPieces << " of " << longStreaks;
    EXPECT_GE(longWhole * 10, longStreaks * 9) << longWhole << " of " << longStreaks;
    // Pieces of a 50-px trail that were each followed along it onto the whole report the
    // trail once, the others as parts of it: 2 on these draws before (the table's 100 draws
    // per cell: 23 at 50 px, 1 at 25 px).
    EXPECT_EQ(twice, 0);
    // A 50-px trail whose contour broke into pieces too short to be streaks, each fitted as
    // a point, is joined where the light goes on between them: 30 of its 160 draws are
    // left as points (55 before), 123 measured whole (96).
    EXPECT_LE(longPoints, 40) << "of " << 4 * kDraws;
    EXPECT_GE(longWhole, 110) << "of " << 4 * kDraws;
    // The cheap tests before the fits end lone noise peaks, not a piece of the trail found on
    // its own (the light goes on along a line through it): 6 draws missed on these draws, as
    // without the tests; 26 with the test at the piece alone.
    EXPECT_LE(missed, 6);
}

// The given draws (cell, draw) of the table's own frames (trail_frames.py FOLDER 100
// 12,18,25,50 SNRS, every angle), written into `dir`; their cells, none where it failed.
std::vector<Cell> WriteDraws(const std::string& dir, const std::string& snrs,
                             const std::vector<std::pair<int, int>>& draws) {
    std::string only;
    for (const auto& [cell, draw] : draws) only += (only.empty() ? "" : ",") + std::to_string(cell) + ":" + std::to_string(draw);
    const std::string script = std::string(ORVEX_SOURCE_DIR) + "/measure/tests/streak/trail_frames.py";
    if (orvextest::RunTool("/usr/bin/python3 '" + script + "' '" + dir + "' 100 12,18,25,50 " + snrs +
                           " 7,29.5,52,74.5,97,119.5,142,164.5 " + only) != 0)
        return {};
    return ReadCells(dir);
}

// A faint trail's contour grouped with a noise blob beside it was fitted across the two,
// and stayed there: on these draws of the table's own frames (trail_frames.py FOLDER 100,
// the cells in its order of lengths and angles) the fit lay 20 to 90 degrees off the
// trail before the fit of a combined contour was also started along its longest member.
TEST(TrailPrecisionAskew, ATrailGroupedWithABlobBesideItIsFittedAlongTheTrail) {
    const orvextest::TempDir dir;
    // Cell numbers: 8 angles (7 to 164.5 degrees) for each of 12, 18, 25 and 50 px.
    const std::vector<std::pair<int, int>> draws = {
        {2, 52},  {6, 19},  {7, 8},   {7, 81},  {13, 65}, {16, 68}, {17, 44}, {17, 94}, {19, 34},
        {22, 5},  {22, 27}, {23, 59}, {25, 6},  {26, 80}, {28, 54}, {31, 31}, {31, 70}};
    const std::vector<Cell> cells = WriteDraws(dir.str(), "10", draws);
    ASSERT_EQ(cells.size(), 32u);
    int askew = 0, streaks = 0;
    for (const auto& [cell, draw] : draws) {
        const Cell& c = cells[size_t(cell)];
        char name[64];
        std::snprintf(name, sizeof name, "/cell_%03d_draw_%03d.fits", cell, draw);
        const Draw d = MeasureDraw(c, dir.str() + name);
        if (!(d.whole || d.piece || d.broken)) continue;
        ++streaks;
        const double gap = std::fmod(std::fabs(d.angle - c.angle), 180.0);
        const bool off = std::min(gap, 180 - gap) > 20;
        askew += off;
        EXPECT_FALSE(off) << "length " << c.length << " angle " << c.angle << " draw " << draw << ": fitted at "
                          << d.angle;
    }
    // All 17 askew before; none now, 15 of them measured whole.
    EXPECT_EQ(streaks, int(draws.size()));
    EXPECT_EQ(askew, 0);
}

}  // namespace

namespace {

// A faint trail that left one or two pieces of a few pixels, each too short for a line
// of its own, was fitted as a point some 5 to 11 px from the trail's centre: on these draws
// of the table's own frames (trail_frames.py FOLDER 100 12,18,25,50 10,30, the cells in
// its order) the light going on along a line through the piece now starts the streak fit
// there, and each comes back whole.
TEST(TrailPrecisionPieces, AFaintPieceAloneIsFollowedAlongItsTrail) {
    const orvextest::TempDir dir;
    // Cell numbers: 8 angles (7 to 164.5 degrees) for each length, SNR 10 then 30.
    const std::vector<std::pair<int, int>> draws = {
        {16, 37}, {17, 40}, {19, 74}, {19, 93}, {20, 31}, {20, 32}, {21, 89}, {22, 81}, {23, 71}, {32, 54},
        {32, 74}, {33, 5},  {33, 82}, {34, 55}, {35, 39}, {36, 84}, {38, 6},  {38, 27}, {39, 44}};
    const std::vector<Cell> cells = WriteDraws(dir.str(), "10,30", draws);
    ASSERT_EQ(cells.size(), 64u);
    for (const auto& [cell, draw] : draws) {
        const Cell& c = cells[size_t(cell)];
        SCOPED_TRACE("length " + std::to_string(c.length) + " angle " + std::to_string(c.angle) + " draw " +
                     std::to_string(draw));
        ASSERT_EQ(c.snr, 10);
        char name[64];
        std::snprintf(name, sizeof name, "/cell_%03d_draw_%03d.fits", cell, draw);
        const Draw d = MeasureDraw(c, dir.str() + name);
        EXPECT_EQ(d.whole, 1) << "piece " << d.piece << " broken " << d.broken << " point " << d.point;
        // 0.02 to 1.34 px now; 4.7 to 10.7 px as points (3 of them still points with the
        // search up to a point of 7 sigmas and a gain of 12).
        EXPECT_LT(std::sqrt(d.error2), 2.5);
    }
}

}  // namespace

namespace {

// A streak result that ended with a failure code ("bpx" and the like) was taken for the
// trail's measurement, nearest the centre, and the draw counted as measured whole: on
// these draws of the table's own frames (SNR 5, 12 px at 7 degrees) the processing ends
// the trail's streak so, and a user gets a point or nothing.
TEST(TrailPrecisionCodes, AStreakThatEndedWithAFailureCodeIsNoMeasurement) {
    const orvextest::TempDir dir;
    const std::vector<std::pair<int, int>> draws = {{0, 1}, {0, 42}, {0, 49}, {0, 74}, {0, 94}};
    const std::vector<Cell> cells = WriteDraws(dir.str(), "5", draws);
    ASSERT_EQ(cells.size(), 32u);
    int missed = 0, points = 0;
    for (const auto& [cell, draw] : draws) {
        const Cell& c = cells[size_t(cell)];
        SCOPED_TRACE("draw " + std::to_string(draw));
        char name[64];
        std::snprintf(name, sizeof name, "/cell_%03d_draw_%03d.fits", cell, draw);
        // The processing's own answer: a streak on the trail, ended with a failure code.
        int w = 0, h = 0;
        Matrix2D<double> image = vastrelUtils::lFITSArray(dir.str() + name, w, h);
        std::vector<TObjKontur> segments;
        std::vector<VihodExt> results;
        ProcessFrame(image, c.sigma, segments, results);
        bool failedOnTrail = false, okStreak = false;
        for (const VihodExt& r : results) {
            double along = 0, across = 0;
            AxisFrame(c, r.X, r.Y, along, across);
            if (r.Model != prLong || std::fabs(across) > 3 * c.sigma || std::fabs(along) > c.length / 2) continue;
            failedOnTrail |= r.Code != bcOk && r.Code != bcPartStroke;
            okStreak |= r.Code == bcOk || r.Code == bcPartStroke;
        }
        EXPECT_TRUE(failedOnTrail);
        EXPECT_FALSE(okStreak);
        const Draw d = MeasureDraw(c, dir.str() + name);
        EXPECT_EQ(d.whole + d.piece + d.broken, 0);
        missed += d.missed;
        points += d.point;
    }
    EXPECT_EQ(missed, 1);
    EXPECT_EQ(points, 4);
}

}  // namespace
