/*
 * Runs the helpers for series of frames and for star catalogues on small made-up inputs and
 * compares the results with numbers that can be worked out on paper. The frame tests build headers
 * with chosen times or positions, hand whole lists to the library and then look at the output
 * lists or at the blobs changed in place. The geometry and time zone tests are plain calls, with
 * edge values such as zero noise, equal points or NaN among them. The catalogue test follows stars
 * through a sort by giving each matrix row values that tell its old place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "vastrel/numerics/SeriesMag.h"

using namespace vastrelMath;

namespace {

// Frames whose mid-exposure moments lie the given minutes after MJD 60000.25.
std::vector<THeadBlobs> FramesAt(const std::vector<double>& minutes) {
    std::vector<THeadBlobs> frames(minutes.size());
    for (size_t i = 0; i < minutes.size(); ++i) {
        const double t = 0.25 + minutes[i] / 1440;
        // Floor keeps the fraction in [0, 1) and moves whole days into MJDDay. For 1100 minutes t
        // is about 1.0139, which gives day 60001 and fraction 0.0139.
        frames[i].Head.MJDDay = 60000 + static_cast<int32_t>(std::floor(t));
        frames[i].Head.DayFraction = t - std::floor(t);
    }
    return frames;
}

std::vector<double> Even(int n) {
    std::vector<double> m(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) m[static_cast<size_t>(i)] = i;
    return m;
}

}  // namespace

TEST(SeriesMag, SubseriesByGaps) {
    struct Case {
        std::string name;
        std::vector<double> minutes;
        double ratio;
        bool resplit;
        std::vector<int> starts, ends;
    };
    // Starts and ends are frame positions, both inclusive. The resplit rows cut a single run of
    // more than 20 frames into tens and join the rest to the last one: 39 frames give 10, 10 and
    // 19. No frames give one run from 0 to -1, so end - start + 1 is still its length.
    const std::vector<Case> cases{
        {"even minutes", Even(8), 2, false, {0}, {7}},
        {"two groups", {0, 1, 2, 3, 10, 11, 12, 13}, 2, false, {0, 4}, {3, 7}},
        // After a split the new run takes two frames before a gap can end it.
        {"short run kept", {0, 1, 2, 3, 23, 28, 43, 46, 47, 48}, 2, false, {0, 4}, {3, 9}},
        // The last two frames always join.
        {"late gap", {0, 1, 2, 3, 4, 5, 60, 61}, 2, false, {0}, {7}},
        {"three frames", {0, 5, 50}, 2, false, {0}, {2}},
        {"one frame", {0}, 2, true, {0}, {0}},
        {"no frames", {}, 2, true, {0}, {-1}},
        {"resplit 25", Even(25), 2, true, {0, 10}, {9, 24}},
        {"resplit 21", Even(21), 2, true, {0, 10}, {9, 20}},
        {"resplit 39", Even(39), 2, true, {0, 10, 20}, {9, 19, 38}},
        {"no resplit at 20", Even(20), 2, true, {0}, {19}},
        {"resplit off", Even(25), 2, false, {0}, {24}},
    };
    for (const Case& c : cases) {
        // Stale entries of unequal count go in, so a result appended to them instead of replacing
        // them would fail.
        std::vector<int> starts{7, 7, 7}, ends{7};
        SetSubSeries2(c.ratio, FramesAt(c.minutes), c.resplit, starts, ends);
        EXPECT_EQ(starts, c.starts) << c.name;
        EXPECT_EQ(ends, c.ends) << c.name;
    }
    // Already split series are not cut into tens.
    std::vector<double> m = Even(30);
    // Frames 12 to 29 move by 100 minutes, which makes the step from frame 11 to 12 101 minutes
    // against 1 elsewhere.
    for (size_t i = 12; i < m.size(); ++i) m[i] += 100;
    std::vector<int> starts, ends;
    SetSubSeries2(2, FramesAt(m), true, starts, ends);
    EXPECT_EQ(starts, (std::vector<int>{0, 12}));
    EXPECT_EQ(ends, (std::vector<int>{11, 29}));
}

TEST(SeriesMag, FrameTimeDifferences) {
    const std::vector<THeadBlobs> frames = FramesAt({0, 720, 1100});
    // The result is the time of the first index minus that of the second, so swapping the two
    // flips the sign.
    EXPECT_NEAR(cdeltaMin(1, 0, frames), 720, 1e-6);
    EXPECT_NEAR(cdeltaMin(0, 1, frames), -720, 1e-6);
    EXPECT_EQ(frames[2].Head.MJDDay, 60001);  // across midnight
    EXPECT_NEAR(cdeltaMin(2, 1, frames), 380, 1e-6);
    EXPECT_EQ(cdeltaMin(2, 2, frames), 0);
    // Both ends of the index range are checked: 3 is one past the last frame and -1 lies before
    // the first.
    EXPECT_THROW(cdeltaMin(3, 0, frames), std::out_of_range);
    EXPECT_THROW(cdeltaMin(0, -1, frames), std::out_of_range);
}

TEST(SeriesMag, IdentificationMarks) {
    std::vector<THeadBlobs> frames(3);
    const int32_t ic[] = {5, 7, 7};
    for (size_t f = 0; f < 3; ++f) {
        frames[f].Head.IC_POS = ic[f];
        frames[f].Blobs.resize(3);
        for (auto& b : frames[f].Blobs) b.id_ic = 42;
    }
    std::vector<TRepresent> reps(2);
    // The first number of a link is matched with IC_POS and the second picks the blob. No frame
    // has position 9, and blobs 10 and -1 lie outside the three that exist, so those links must
    // change nothing. A marked blob receives the position of its entry in reps.
    reps[0].Links = {{5, 1, vkCl}, {7, 0, vkCl}, {9, 0, vkCl}, {5, 10, vkCl}, {5, -1, vkCl}};
    reps[1].Links = {{7, 2, vkCl}};
    iICtoBlob(reps, frames);
    EXPECT_EQ(frames[0].Blobs[1].id_ic, 0);
    EXPECT_EQ(frames[1].Blobs[0].id_ic, 0);
    EXPECT_EQ(frames[1].Blobs[2].id_ic, 1);
    // Only the first frame with a matching IC_POS is marked; the rest keep their marks.
    for (const auto& b : frames[2].Blobs) EXPECT_EQ(b.id_ic, 42);
    EXPECT_EQ(frames[0].Blobs[0].id_ic, 42);
    EXPECT_EQ(frames[0].Blobs[2].id_ic, 42);
}

TEST(SeriesMag, InstrumentalMagnitudes) {
    std::vector<TrackVtorichka> tracks(2);
    tracks[0].Header.NORAD = "25544";
    tracks[0].Blobs.resize(2);
    tracks[0].Blobs[0].A = 1e12;
    tracks[0].Blobs[0].Range = 2000;
    // A zero amplitude has no logarithm; both magnitudes of this blob are expected to stay 0.
    tracks[0].Blobs[1].A = 0;
    tracks[0].Blobs[1].Range = 1000;
    tracks[1].Blobs.resize(1);
    tracks[1].Blobs[0].A = 1e10;
    tracks[1].Blobs[0].Range = 5000;
    // The value 99 tells a field that was left alone from one that was written with 0.
    tracks[1].Blobs[0].mInstr1000 = 99;
    CalcInstrMagnitude(tracks, 1000);
    EXPECT_DOUBLE_EQ(tracks[0].Blobs[0].mInstr, -5);
    // Range 2000 is twice the reference 1000, so the correction is 5 * log10(2), about 1.505, and
    // the result about -6.505.
    EXPECT_NEAR(tracks[0].Blobs[0].mInstr1000, -5 - 5 * std::log10(2.0), 1e-12);
    EXPECT_EQ(tracks[0].Blobs[1].mInstr, 0);
    EXPECT_EQ(tracks[0].Blobs[1].mInstr1000, 0);
    EXPECT_EQ(tracks[1].Blobs[0].mInstr, 0);
    EXPECT_EQ(tracks[1].Blobs[0].mInstr1000, 99);  // no NORAD number: left alone

    CalcInstrMagnitude(tracks, 0);  // no reference range: no correction
    EXPECT_DOUBLE_EQ(tracks[0].Blobs[0].mInstr1000, -5);
}

TEST(SeriesMag, SmallGeometry) {
    EXPECT_EQ(cSN3(110, 100, 5), 2);
    EXPECT_EQ(cSN3(110, 100, 0), 0);
    // Plain division would give 2 here; a noise that is not positive gives 0 instead.
    EXPECT_EQ(cSN3(90, 100, -5), 0);
    EXPECT_EQ(cSN3(90, 100, 4), -2.5);

    struct Angle {
        double x1, y1, x2, y2, deg;
    };
    // Slanted lines have no direction: steps (1, -1) and (-1, 1) both give 45. Vertical steps keep
    // theirs, 0 for a growing y and 180 for a falling one.
    for (const Angle& a : std::vector<Angle>{{0, 0, 1, 0, 90},
                                             {0, 0, 0, 1, 0},
                                             {0, 0, 0, -1, 180},
                                             {0, 0, 1, 1, 135},
                                             {0, 0, 1, -1, 45},
                                             {0, 0, -1, 1, 45},
                                             {5, 5, 5 + std::sqrt(3.0), 4, 60},
                                             {3, 3, 1, 3, 90}}) {
        EXPECT_NEAR(cAngleBetweenPoints(a.x1, a.y1, a.x2, a.y2, 100, 80), a.deg, 1e-12)
            << a.x1 << "," << a.y1 << " " << a.x2 << "," << a.y2;
        // The last two arguments must have no influence, so very different pairs have to give
        // exactly equal angles.
        EXPECT_EQ(cAngleBetweenPoints(a.x1, a.y1, a.x2, a.y2, 100, 80), cAngleBetweenPoints(a.x1, a.y1, a.x2, a.y2, 7, 3000));
    }
    EXPECT_TRUE(std::isnan(cAngleBetweenPoints(2, 2, 2, 2, 10, 10)));

    double range = 0, velocity = 0;
    // The expected numbers fit offsets counted from 50: 50 - 20 = 30 steps times 2 times 3 is 180,
    // and 60 - 50 = 10 steps enter the velocity with a minus sign.
    cDistAndVelo(101, 50, 2, 1e9, 10, 3, 60, 20, range, velocity);
    EXPECT_DOUBLE_EQ(range, 180);
    EXPECT_DOUBLE_EQ(velocity, -10.0 * 10 * 299792458 / 2e9);
    // Position 50, 50 is the origin, and both outputs must be overwritten with zero, not left from
    // the call before.
    cDistAndVelo(100, 50, 2, 1e9, 10, 3, 50, 50, range, velocity);
    EXPECT_EQ(range, 0);
    EXPECT_EQ(velocity, 0);

    // Degrees become arc seconds, shortened by the cosine of the third argument in degrees: 0.001
    // * 3600 * cos(60) = 1.8.
    EXPECT_NEAR(RaDelta(10.001, 10.0, 60), 1.8, 1e-9);
    EXPECT_NEAR(RaDelta(10.0, 10.001, 0), -3.6, 1e-9);
    EXPECT_NEAR(DeDelta(1, 0.5), 1800, 1e-9);

    EXPECT_DOUBLE_EQ(calcPSFbrightness(2, 10), 2 * 3.141592653589793 * 10 * 4);
    const double level = 100 * std::exp(-9.0 / 8);  // the Gaussian of sigma 2 at radius 3
    // Solving the Gaussian for the radius gives 2 * sqrt(2 * 9 / 8) = 3. A level equal to the peak
    // gives 0, and one above it needs the root of a negative number, hence NaN.
    EXPECT_NEAR(calcGaussRadius(2, 100, level), 3, 1e-12);
    EXPECT_EQ(calcGaussRadius(2, 100, 100), 0);
    EXPECT_TRUE(std::isnan(calcGaussRadius(2, 100, 150)));
}

TEST(SeriesMag, MapPositionsAndTimeZones) {
    // The position follows the order of the keys, not that of insertion or of the values, and an
    // absent key gives -1.
    const std::map<std::string, int> m{{"c", 9}, {"a", 4}, {"b", 0}};
    EXPECT_EQ(GetMapCount(m, "a"), 0);
    EXPECT_EQ(GetMapCount(m, "b"), 1);
    EXPECT_EQ(GetMapCount(m, "c"), 2);
    EXPECT_EQ(GetMapCount(m, "d"), -1);
    EXPECT_EQ(GetMapCount({}, "a"), -1);

    struct Zone {
        double lon;
        int hours;
    };
    // The hours are longitude / 15 cut towards zero: 37.6 gives 2 and -15.5 gives -1, where floor
    // would give -2. NaN counts as 0.
    for (const Zone& z : std::vector<Zone>{
             {37.6, 2}, {-37.6, -2}, {14.99, 0}, {15, 1}, {-15.5, -1}, {179.9, 11}, {-180, -12}, {0, 0}, {NAN, 0}})
        EXPECT_EQ(CalcDeltaUTC(z.lon), z.hours) << z.lon;
}

TEST(SeriesMag, CatalogueOrderByMagnitude) {
    TAdvanceCat cat;
    const double mags[] = {12, 9, 15, 9};
    for (int k = 0; k < 4; ++k) {
        TRecCatLight s;
        s.RA = k;
        s.m = mags[k];
        cat.Stars.push_back(s);
        cat.IDs.push_back("star" + std::to_string(k));
    }
    cat.Bands = {"B", "V"};
    cat.BandsErr = {"eB", "eV"};
    cat.Mag = Matrix2D<double>(4, 2);
    cat.MagErr = Matrix2D<double>(4, 2);
    for (uint64_t r = 0; r < 4; ++r)
        for (uint64_t c = 0; c < 2; ++c) {
            // The tens digit holds the old row and the units digit the column, so a value that
            // lands in a wrong place shows where it came from.
            cat.Mag(r, c) = 10.0 * r + c;
            cat.MagErr(r, c) = 0.1 * r + 0.01 * c;
        }
    const int64_t oldId = cat.Mag.id;
    pSortBlobsBy_m(cat);

    // The library's quicksort puts the two magnitudes 9 as stars 3, 1.
    const std::vector<size_t> order{3, 1, 0, 2};
    // The sizes are asserted, not just expected, because the loop below reads by index and must
    // not run on short lists.
    ASSERT_EQ(cat.Stars.size(), 4u);
    ASSERT_EQ(cat.Mag.rows, 4u);
    ASSERT_EQ(cat.Mag.cols, 2u);
    ASSERT_EQ(cat.MagErr.rows, 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(cat.Stars[k].RA, static_cast<double>(order[k]));
        EXPECT_EQ(cat.IDs[k], "star" + std::to_string(order[k]));
        EXPECT_EQ(cat.Mag(k, 1), 10.0 * static_cast<double>(order[k]) + 1);
        EXPECT_DOUBLE_EQ(cat.MagErr(k, 0), 0.1 * static_cast<double>(order[k]));
    }
    EXPECT_NE(cat.Mag.id, oldId);
    EXPECT_EQ(cat.Bands, (std::vector<std::string>{"B", "V"}));
    EXPECT_EQ(cat.BandsErr, (std::vector<std::string>{"eB", "eV"}));

    // An empty catalogue stays as it is.
    TAdvanceCat empty;
    empty.Bands = {"R"};
    const int64_t emptyId = empty.Mag.id;
    pSortBlobsBy_m(empty);
    EXPECT_EQ(empty.Mag.id, emptyId);
    EXPECT_TRUE(empty.Mag.empty());

    // Matrices with fewer rows or columns than the stars and bands are read only where
    // they hold values; identifiers of another count stay as they were.
    TAdvanceCat ragged;
    for (double m : {3.0, 1.0, 2.0}) {
        TRecCatLight s;
        s.m = m;
        ragged.Stars.push_back(s);
    }
    ragged.Bands = {"B", "V", "R"};
    ragged.IDs = {"only"};
    ragged.Mag = Matrix2D<double>(2, 1);
    ragged.Mag(0, 0) = 30;
    ragged.Mag(1, 0) = 10;
    // Magnitudes 3, 1, 2 sort to old rows 1, 2, 0, and the new matrices take one row per star and
    // one column per band.
    pSortBlobsBy_m(ragged);
    ASSERT_EQ(ragged.Mag.rows, 3u);
    ASSERT_EQ(ragged.Mag.cols, 3u);
    EXPECT_EQ(ragged.Mag(0, 0), 10);  // magnitude 1 came from row 1
    EXPECT_EQ(ragged.Mag(0, 2), 0);
    EXPECT_EQ(ragged.Mag(1, 0), 0);   // magnitude 2: old row 2 does not exist
    EXPECT_EQ(ragged.Mag(2, 0), 30);
    EXPECT_EQ(ragged.IDs, std::vector<std::string>{"only"});
    EXPECT_EQ(ragged.MagErr.rows, 3u);
}
