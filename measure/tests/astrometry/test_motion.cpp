// Least-squares motion fit of tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "measure/astrometry/Lines.h"
#include "measure/astrometry/MotionFit.h"
#include "measure/astrometry/TimeAngles.h"

using namespace vastrelMath;

namespace {

// Whole MJD and starting fraction used by the helpers. Their sum, 60000.25, is exact in binary,
// which lets the tests compare t0 with EXPECT_EQ.
constexpr int kDay = 60000;
// Radians in one degree.
constexpr double kD2R = 0.017453292519943295;
constexpr double kStart = 0.25;

// Time is given in minutes after kStart, while the record keeps the day number and the fraction of
// a day apart. The sky position and magnitude default to constants, so a test of pixel motion
// alone can leave them out.
TRecLabelPervichka_File Blob(double minutes, double x, double y, double ra = 10, double de = 20, double m = 12) {
    TRecLabelPervichka_File b;
    b.date = kDay;
    b.time = kStart + minutes * kMinuteDays;
    b.X_bf = x;
    b.Y_bf = y;
    b.RA = ra;
    b.DE = de;
    b.m = m;
    return b;
}

// Each call starts from a fresh record. That matters because MNK_AKOb leaves some fields as it
// found them for short or empty input, so a reused record could carry values over from an earlier
// fit.
TMNK_Track Fit(const std::vector<TRecLabelPervichka_File>& blobs, bool refit = false, bool clip = false) {
    TMNK_Track r;
    MNK_AKOb(blobs, 1024, 768, r, refit, clip);
    return r;
}

// Root mean square deviation from the mean, divided by n and not n - 1: {1, 3} has mean 2 and
// squares summing to 2, which gives 1. The list must not be empty, or the mean is 0 / 0.
double PopulationSpread(const std::vector<double>& v) {
    double mean = 0;
    for (double x : v) mean += x;
    mean /= static_cast<double>(v.size());
    double s = 0;
    for (double x : v) s += (x - mean) * (x - mean);
    return std::sqrt(s / static_cast<double>(v.size()));
}

}  // namespace

// The default 999.0 of FindOrb is also the value that a refit writes back, as RefitOnTheBestBlobs
// checks.
TEST(MotionFit, NewRecordHoldsItsDefaults) {
    const TMNK_Track r;
    EXPECT_EQ(r.FindOrb, 999.0);
    EXPECT_EQ(r.DispXY, 0);
    EXPECT_TRUE(ResidModelX(r.pix.resid).empty());
}

TEST(MotionFit, LinearMotionOfThreeLists) {
    const double u = kMinuteDays;
    const std::vector<double> T = {100, 100 + u, 100 + 2 * u, 100 + 4 * u};
    const std::vector<double> X = {5, 8, 11, 17};
    const std::vector<double> Y = {1, 0, -1, -3};
    // In units of u the times are 0, 1, 2 and 4, so X = 5 + 3 tau (17 at tau 4) and Y = 1 - tau
    // (-3 at tau 4). Near 100 days the rounding of a time is about 2e-11 of a minute, which is why
    // 1e-9 holds here but not for MJD times.
    TVelosity v = cMNKVxVy(X, Y, T, 0, u);
    EXPECT_EQ(v.t0, 100);
    EXPECT_NEAR(v.Vx, 3, 1e-9);
    EXPECT_NEAR(v.Vy, -1, 1e-9);
    EXPECT_NEAR(v.X0, 5, 1e-9);
    EXPECT_NEAR(v.Y0, 1, 1e-9);
    EXPECT_NEAR(v.V, std::sqrt(10.0), 1e-9);
    // This form gives only the line. The path length stays 0 although the points move, and the
    // residual lists stay empty; both are filled by the full track fit, as TwoBlobsTwoMinutesApart
    // shows.
    EXPECT_EQ(v.pathLen, 0);
    EXPECT_TRUE(ResidResidX(v.resid).empty());

    // Origin 2 moves the time origin to the third point.
    v = cMNKVxVy(X, Y, T, 2, u);
    // The slopes do not depend on the origin, but X0 is the line's value there: 5 + 3 * 2 = 11.
    EXPECT_EQ(v.t0, T[2]);
    EXPECT_NEAR(v.X0, 11, 1e-9);

    // All times equal: no finite motion.
    v = cMNKVxVy(X, Y, {1, 1, 1, 1}, 0, u);
    // With one single time the slope has a zero denominator. The check accepts infinity as well as
    // NaN, so a caller has to test the result with isfinite and not look for one special value.
    EXPECT_FALSE(std::isfinite(v.Vx));

    // Nothing to fit, or an origin outside the lists: a zero motion.
    for (const TVelosity& z : {cMNKVxVy({}, {}, {}, 0, u), cMNKVxVy(X, Y, T, 4, u), cMNKVxVy(X, Y, T, -1, u)}) {
        // Index 4 is one past the last of the four points and -1 lies before the first; both end
        // in the same default motion as empty lists. A t0 of 0 tells this result from a fit, whose
        // t0 is one of the input times.
        EXPECT_EQ(z.Vx, 0);
        EXPECT_EQ(z.t0, 0);
    }
}

TEST(MotionFit, LinearMotionOfFramesAndBlobs) {
    std::vector<THeadBlobs> frames(3);
    for (int i = 0; i < 3; ++i) {
        frames[i].Head.MJDDay = kDay;
        frames[i].Head.DayFraction = kStart + i * kMinuteDays;
        frames[i].Head.RA = 10 + 0.5 * i;
        frames[i].Head.DE = -5 - i;
    }
    // Here the fitted coordinates are the RA and DE of the frame heads, in their own degrees, with
    // no scaling by the cosine of the declination: 10, 10.5, 11 gives 0.5 per minute. MJD times
    // round at about 1e-8 of a minute, hence the tolerance of 1e-7.
    const TVelosity f = cMNKVxVy(frames, kMinuteDays);
    EXPECT_NEAR(f.Vx, 0.5, 1e-7);
    EXPECT_NEAR(f.Vy, -1, 1e-7);
    EXPECT_EQ(f.t0, kDay + kStart);

    // The blob form fits X_bf and Y_bf. The sky position is the same in the three blobs, so a fit
    // of RA by mistake would give 0 and not 3.
    const TVelosity b = cMNKVxVy({Blob(0, 1, 2), Blob(1, 4, 2), Blob(2, 7, 2)}, kMinuteDays);
    EXPECT_NEAR(b.Vx, 3, 1e-7);
    EXPECT_NEAR(b.Vy, 0, 1e-7);

    // L starts with five values and must end with three, one per frame: the lists are replaced,
    // unlike those of CalcDispSglag, which are appended to.
    std::vector<double> X, Y, T, RA, DE, m, A, L = {1, 2, 3, 4, 5};
    BlobToArrs(frames, X, Y, T, RA, DE, m, A, L);
    EXPECT_EQ(X, (std::vector<double>{10, 10.5, 11}));
    EXPECT_EQ(DE, (std::vector<double>{-5, -6, -7}));
    EXPECT_EQ(L, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(T[1], kDay + frames[1].Head.DayFraction);
}

TEST(MotionFit, TwoBlobsTwoMinutesApart) {
    const TMNK_Track r = Fit({Blob(0, 100, 50, 10, 0), Blob(2, 110, 50, 10.01, 0)});
    // Pixel speeds are per shortest interval between blobs, here two minutes, so the result is 10
    // and not 5. The sky speeds below are per minute: 36 arcseconds in two minutes give 18.
    EXPECT_NEAR(r.pix.Vx, 10, 1e-6);
    EXPECT_NEAR(r.pix.Vy, 0, 1e-6);
    EXPECT_NEAR(r.pix.X0, 100, 1e-6);
    EXPECT_NEAR(r.pix.pathLen, 10, 1e-12);
    EXPECT_EQ(r.pix.t0, kDay + kStart);
    EXPECT_NEAR(r.DispX, 0, 1e-12);
    // Two points leave n - 2 = 0 degrees of freedom, so the Student and Fisher type values are set
    // to 0 instead of being divided by zero.
    EXPECT_EQ(r.tVx, 0);
    EXPECT_EQ(r.tVy, 0);
    EXPECT_EQ(r.LymX, 0);
    EXPECT_EQ(r.LymY, 0);
    EXPECT_EQ(r.LymXY, 0);
    // Sky: 36 arcseconds of right ascension on the equator in two minutes.
    EXPECT_NEAR(r.sky.Vx, 18, 1e-5);
    EXPECT_NEAR(r.sky.Vy, 0, 1e-5);
    EXPECT_NEAR(r.sky.V, 18, 1e-5);
    // Sky positions are in arcseconds: 10 degrees * 3600.
    EXPECT_NEAR(r.sky.X0, 36000, 1e-5);
    EXPECT_NEAR(r.PA, 90, 1e-9);
    EXPECT_NEAR(r.lineAngle, 90, 1e-9);
    ASSERT_EQ(ResidResidX(r.pix.resid).size(), 2u);
    ASSERT_EQ(ResidModelY(r.sky.resid).size(), 2u);
    EXPECT_EQ(r.FindOrb, 999.0);
}

TEST(MotionFit, TimeUnitIsTheShortestInterval) {
    // One pixel per minute at 0, 2 and 6 minutes: two pixels per frame interval.
    const TMNK_Track r = Fit({Blob(0, 0, 0), Blob(2, 2, 0), Blob(6, 6, 0)});
    // The intervals are 2 and 4 minutes. A unit of their mean, 3 minutes, would give 3 pixels
    // here, and a unit of one minute would give 1.
    EXPECT_NEAR(r.pix.Vx, 2, 1e-6);
    EXPECT_NEAR(r.DispX, 0, 1e-12);
    EXPECT_NEAR(r.pix.pathLen, 6, 1e-12);
}

TEST(MotionFit, DegenerateTracks) {
    // The presets 4, 5 and 6 tell fields left alone from fields set to 0. With one blob the
    // Student values become 0, while the three Lym values keep what the caller had, just as
    // cFisher leaves its outputs untouched for n = 1.
    TMNK_Track one;
    one.LymX = 4;
    one.LymY = 5;
    one.LymXY = 6;
    MNK_AKOb({Blob(0, 10, 10, 30, 40)}, 100, 100, one, false, false);
    EXPECT_FALSE(std::isfinite(one.pix.Vx));
    EXPECT_FALSE(std::isfinite(one.sky.Vx));
    EXPECT_EQ(one.PA, 0);
    EXPECT_EQ(one.tVx, 0);
    EXPECT_EQ(one.tVy, 0);
    EXPECT_EQ(one.LymX, 4);
    EXPECT_EQ(one.LymY, 5);
    EXPECT_EQ(one.LymXY, 6);

    // Two blobs at the same moment have a shortest interval of 0, so no time unit exists and the
    // speed is not finite.
    const TMNK_Track same = Fit({Blob(1, 10, 10), Blob(1, 20, 10)});
    EXPECT_FALSE(std::isfinite(same.pix.Vx));

    // No blobs: the record is left as it was.
    TMNK_Track none;
    // The 3 is a marker: it survives only if the call returns before writing to the record, even
    // with refit and clipping asked for.
    none.m_m = 3;
    MNK_AKOb(std::vector<TRecLabelPervichka_File>{}, 100, 100, none, true, true);
    EXPECT_EQ(none.m_m, 3);
    EXPECT_EQ(none.FindOrb, 999.0);
    // Lists of unequal length are not read past their ends.
    MNK_AKOb({1, 2}, {1, 2}, {0, 1}, {1}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, 10, 10, none);
    // Only the right ascension list is short here, so comparing the lengths of X, Y and T alone
    // would not be enough.
    EXPECT_EQ(none.m_m, 3);
}

TEST(MotionFit, BlobsOutOfTimeOrderGiveTheSameMotion) {
    // The times are 0, 3, 6, 9, 13 and 15 minutes, so the shortest interval, 2, lies between the
    // last two blobs. The half pixel added to each odd blob keeps the residuals away from 0, so
    // the dispersions and ratios compared below are real numbers.
    std::vector<TRecLabelPervichka_File> sorted;
    for (int i = 0; i < 6; ++i)
        sorted.push_back(Blob(i * 3 + (i == 4 ? 1 : 0), 10 + 4.0 * i + (i % 2) * 0.5, 20 - 1.5 * i, 50 + 0.001 * i,
                              10 + 0.0005 * i, 11 + 0.1 * i));
    std::vector<TRecLabelPervichka_File> shuffled = {sorted[3], sorted[0], sorted[5], sorted[1], sorted[4], sorted[2]};
    const TMNK_Track a = Fit(sorted);
    const TMNK_Track b = Fit(shuffled);
    struct Value {
        const char* name;
        double a, b;
    };
    for (const Value& v :
         {Value{"pix.Vx", a.pix.Vx, b.pix.Vx}, Value{"pix.Vy", a.pix.Vy, b.pix.Vy}, Value{"pix.X0", a.pix.X0, b.pix.X0},
          Value{"pathLen", a.pix.pathLen, b.pix.pathLen}, Value{"sky.Vx", a.sky.Vx, b.sky.Vx},
          Value{"sky.V", a.sky.V, b.sky.V}, Value{"PA", a.PA, b.PA}, Value{"lineAngle", a.lineAngle, b.lineAngle},
          Value{"DispX", a.DispX, b.DispX}, Value{"tVx", a.tVx, b.tVx}, Value{"LymXY", a.LymXY, b.LymXY},
          Value{"m_rms", a.m_rms, b.m_rms}}) {
        // The tolerance is relative for large values and absolute near 0, so one formula serves
        // fields of very different size.
        EXPECT_NEAR(v.a, v.b, 1e-9 * (1 + std::fabs(v.a))) << v.name;
    }
    EXPECT_GT(a.pix.Vx, 0);
    // The path length is the straight distance from the earliest blob to the latest, (10, 20) to
    // (30.5, 12.5), and not the sum of the steps. The shuffled list begins and ends with other
    // blobs, so it must be sorted before this is taken.
    EXPECT_NEAR(a.pix.pathLen, std::hypot(20.5, 7.5), 1e-9);
    EXPECT_EQ(ResidResidX(a.pix.resid), ResidResidX(b.pix.resid));  // both in time order
}

TEST(MotionFit, TrackAcrossRightAscensionZero) {
    struct Case {
        std::vector<double> ra;
        double pa;
    };
    // 0.01 degree per minute at declination 60, eastward and westward. Along the great
    // circle to the last position, whose direction at the first is turned from the
    // parallel's: tan(turn) = sin 60 tan(0.02 deg / 2).
    const double turn = std::atan(std::sin(60 * kD2R) * std::tan(0.01 * kD2R)) / kD2R;
    // The crossing of 0 falls in the first step, in the second step, and in a westward track.
    // Without unwrapping, the step from 359.99 to 0 would count as almost a full turn backwards.
    const Case cases[] = {
        {{359.99, 0.0, 0.01}, 90 - turn},
        {{359.98, 359.99, 0.0}, 90 - turn},
        {{0.01, 0.0, 359.99}, 270 + turn},
        {{-0.01, 0.0, 0.01}, 90 - turn},  // a negative input is wrapped first
    };
    for (const Case& c : cases) {
        std::vector<TRecLabelPervichka_File> blobs;
        for (int i = 0; i < 3; ++i) blobs.push_back(Blob(i, 10 + i, 10, c.ra[i], 60));
        const TMNK_Track r = Fit(blobs);
        const double sign = c.pa < 180 ? 1 : -1;
        // The component sky.Vx is the rate of the right ascension itself, 0.01 degree = 36
        // arcseconds per minute, while sky.V is the speed on the sky, where the cosine of the
        // declination halves it to 18.
        EXPECT_NEAR(r.sky.Vx, sign * 36, 1e-4) << c.ra[0];
        EXPECT_NEAR(r.sky.V, 18, 1e-4) << c.ra[0];  // cos 60 shrinks 36 arcsec per minute
        EXPECT_NEAR(r.PA, c.pa, 1e-6) << c.ra[0];
        EXPECT_NEAR(r.sky.resid.C3, 0, 1e-6) << c.ra[0];
    }
}

// Six positions 3 minutes apart of objects moving 60"/min along great circles, placed by
// astropy's directional_offset_by: the track's rate and position angle at its first
// position are astropy's, also next to the pole, where the flat sky gives 65"/min at
// PA 64.6 for PA 52.
TEST(MotionFit, RateAndDirectionOnTheSphereAgreeWithAstropy) {
    // Each track is written as 14 doubles: six pairs of right ascension and declination, then the
    // position angle and the rate from the first position to the last, 15 minutes later. The file
    // holds raw doubles with no header, so the reader must use the same layout.
    const char* const script = R"PY(
import sys, warnings
import numpy as np
import astropy.units as u
from astropy.coordinates import SkyCoord
warnings.simplefilter('ignore')
out = []
for de in (0.0, 60.0, 85.0, 89.5):
    for pa in (52.0, 0.0, 135.0, 200.0, 300.0):
        start = SkyCoord(123.4 * u.deg, de * u.deg)
        for k in range(6):
            p = start.directional_offset_by(pa * u.deg, 60.0 * 3 * k * u.arcsec)
            out += [p.ra.deg, p.dec.deg]
        last = start.directional_offset_by(pa * u.deg, 60.0 * 15 * u.arcsec)
        out += [start.position_angle(last).deg, start.separation(last).arcsec / 15]
np.asarray(out, dtype=np.float64).tofile(sys.argv[1])
)PY";
    orvextest::TempDir dir;
    ASSERT_EQ(orvextest::RunPython({"-c", script, dir.file("tracks.bin")}), 0);
    const std::vector<double> v = orvextest::ReadDoubles(dir.file("tracks.bin"));
    const std::size_t per = 6 * 2 + 2;
    // Four declinations by five position angles make 20 tracks, or 280 numbers. The pointer
    // arithmetic below relies on this.
    ASSERT_EQ(v.size(), 4 * 5 * per);
    double worstPa = 0, worstRate = 0;
    for (std::size_t c = 0; c < v.size() / per; ++c) {
        const double* t = &v[c * per];
        const double pa = t[12], rate = t[13];
        SCOPED_TRACE(::testing::Message() << "Dec " << t[1] << " PA " << pa);
        std::vector<TRecLabelPervichka_File> blobs;
        // Only the sky values are checked, so the pixel positions merely need to be valid. At
        // declination 89.5 the track covers 0.25 degree, half of the distance to the pole, and
        // right ascension is far from linear in time there.
        for (int k = 0; k < 6; ++k) blobs.push_back(Blob(3 * k, 100 + k, 100, t[2 * k], t[2 * k + 1]));
        const TMNK_Track r = Fit(blobs);
        // Checks the reference itself: 900 arcseconds in 15 minutes.
        EXPECT_NEAR(rate, 60, 1e-6);
        EXPECT_LE(std::fabs(r.sky.V / rate - 1), 0.001) << r.sky.V;
        // Brings the difference into -180 to 180, so 359.99 against 0.01 counts as -0.02. The
        // tracks with PA 0 need this.
        const double dpa = std::remainder(r.PA - pa, 360.0);
        EXPECT_LE(std::fabs(dpa), 0.05) << r.PA;
        EXPECT_GE(r.PA, 0);
        EXPECT_LT(r.PA, 360);
        worstPa = std::max(worstPa, std::fabs(dpa));
        worstRate = std::max(worstRate, std::fabs(r.sky.V / rate - 1));
    }
    std::cout << "worst against astropy: PA " << worstPa << " deg, rate " << worstRate * 100 << " %\n";
}

TEST(MotionFit, RefitOnTheBestBlobs) {
    // Good blobs on a line with magnitude 10; outliers 40 pixels off with magnitude 15.
    auto track = [](int n, std::vector<int> outliers) {
        std::vector<TRecLabelPervichka_File> blobs;
        for (int i = 0; i < n; ++i) {
            const bool out = std::find(outliers.begin(), outliers.end(), i) != outliers.end();
            auto b = Blob(i, 100 + 3.0 * i, 50 + (out ? 40 : 0), 20 + 0.001 * i, 5, out ? 15 : 10);
            b.SNRafit = 5 + i;
            b.SNRpeak = 2;
            b.corrnorm = 0.5;
            // The first blob has a stroke number and counts as 1 in corrMean whatever its corrnorm
            // is; the others, with -1, count with their 0.5.
            b.id_stroke = i == 0 ? 3 : -1;
            blobs.push_back(b);
        }
        return blobs;
    };
    struct Case {
        int n;
        std::vector<int> outliers;
        bool refitted;
        double mMean;  // m_m after the refit: shows which blobs were kept
    };
    const Case cases[] = {
        {9, {2, 6}, false, 0},
        {12, {1, 5, 9}, true, 10},                       // 9 kept: the good ones
        {12, {1, 4, 7, 10}, true, (8 * 10 + 15) / 9.0},  // 9 kept: one outlier among them
        {13, {1, 5, 9}, true, 10},                       // 10 kept
        {20, {0, 3, 6, 9, 12}, true, 10},                // never more than 10
    };
    for (const Case& c : cases) {
        // The same blobs without a refit serve as the reference for what a refit may and may not
        // change.
        const auto blobs = track(c.n, c.outliers);
        const TMNK_Track plain = Fit(blobs);
        TMNK_Track r;
        // Markers for what a refit resets: statMax goes to 0 and FindOrb to 999, while without a
        // refit statMax keeps the 7. A caller who wants own values there must set them after the
        // fit.
        r.statMax = 7;
        r.FindOrb = 1;
        MNK_AKOb(blobs, 1024, 768, r, true, false);
        // pix and sky stay those of all blobs.
        EXPECT_EQ(r.pix.Vx, plain.pix.Vx) << c.n;
        EXPECT_EQ(r.pix.Y0, plain.pix.Y0) << c.n;
        EXPECT_EQ(ResidResidY(r.pix.resid), ResidResidY(plain.pix.resid)) << c.n;
        EXPECT_EQ(r.sky.Vx, plain.sky.Vx) << c.n;
        if (!c.refitted) {
            EXPECT_EQ(r.DispXY, plain.DispXY) << c.n;
            EXPECT_EQ(r.m_m, plain.m_m) << c.n;
            EXPECT_EQ(r.statMax, 7) << c.n;
            continue;
        }
        // After a refit the record is mixed: m_m and DispXY describe the kept blobs, while the
        // motion and its residuals still describe the whole track. With four outliers among 12
        // blobs only 8 good ones exist for 9 places, so the mean is (80 + 15) / 9 = 10.56 and the
        // dispersion stays large.
        EXPECT_NEAR(r.m_m, c.mMean, 1e-12) << c.n;
        if (c.mMean == 10) {
            EXPECT_NEAR(r.DispXY, 0, 1e-12) << c.n;
        } else {
            EXPECT_GT(r.DispXY, 1) << c.n;
        }
        EXPECT_GT(plain.DispXY, 1) << c.n;
        EXPECT_EQ(r.statMax, 0) << c.n;
        EXPECT_EQ(r.FindOrb, 999.0) << c.n;
        // Blob statistics are those of all blobs.
        EXPECT_NEAR(r.SNRafitMean, 5 + (c.n - 1) / 2.0, 1e-12) << c.n;
        // In the case of 20 blobs, blob 0 is an outlier that the refit drops, yet its 5 is still
        // the minimum.
        EXPECT_EQ(r.SNRafitMin, 5) << c.n;
        // For n = 12 this is (1 + 5.5) / 12.
        EXPECT_NEAR(r.corrMean, (1 + 0.5 * (c.n - 1)) / c.n, 1e-12) << c.n;
    }
}

TEST(MotionFit, MagnitudeClipping) {
    // 25 blobs: 23 near 12, one far above and one far below.
    std::vector<TRecLabelPervichka_File> blobs;
    std::vector<double> kept;
    for (int i = 0; i < 25; ++i) {
        // The term (i * 7) % 5 - 2 runs through -2 to 2, so ordinary magnitudes lie between 11.9
        // and 12.1.
        double m = 12 + 0.05 * ((i * 7) % 5 - 2);
        if (i == 4) m = 16;
        if (i == 17) m = 8.5;
        if (i != 4 && i != 17) kept.push_back(m);
        blobs.push_back(Blob(i, i, i, 10, 10, m));
    }
    const TMNK_Track all = Fit(blobs);
    const TMNK_Track clipped = Fit(blobs, false, true);
    // The spread is taken over the 23 remaining blobs only and divides by their number, not by 25.
    EXPECT_NEAR(clipped.m_rms, PopulationSpread(kept), 1e-9);
    EXPECT_GT(all.m_rms, 0.5);
    // Clipping acts on the spread alone; the mean magnitude still includes both extremes.
    EXPECT_EQ(clipped.m_m, all.m_m);

    // Under ten blobs nothing is left out.
    std::vector<TRecLabelPervichka_File> few(blobs.begin(), blobs.begin() + 9);
    // The nine blobs include the one of magnitude 16, so the two results would differ if clipping
    // were applied.
    EXPECT_NEAR(Fit(few, false, true).m_rms, Fit(few).m_rms, 1e-9);

    // Equal magnitudes have no spread, clipped or not.
    for (auto& b : blobs) b.m = 15.55;
    // The value 15.55 has no exact binary form, and a mean of 25 such values can be off in the
    // last bit. The spread must still be exactly 0, with a refit as well.
    const TMNK_Track flat = Fit(blobs, true, true);
    EXPECT_EQ(flat.m_rms, 0);
    EXPECT_EQ(Fit(blobs, false, true).m_rms, 0);

    // A magnitude that is not a number shows in the spread instead of making it 0.
    few[4].m = std::nan("");
    // A comparison with NaN is false, so a test such as "spread > 0" would quietly turn the result
    // into 0. This pins that the NaN reaches the caller on both paths.
    EXPECT_TRUE(std::isnan(Fit(few).m_rms));
    EXPECT_TRUE(std::isnan(Fit(few, false, true).m_rms));
}

TEST(MotionFit, BlobStatistics) {
    std::vector<TRecLabelPervichka_File> blobs(3);
    // The smallest value is in the middle, so neither the first nor the last blob can pass for the
    // minimum. The negated copy in SNRpeak checks that the search does not start from 0.
    const double snr[3] = {4, 2, 9};
    for (int i = 0; i < 3; ++i) {
        blobs[i].SNRafit = snr[i];
        blobs[i].SNRasegm = 10 * snr[i];
        blobs[i].SNRpeak = -snr[i];
        blobs[i].Astrob = i;
        blobs[i].corrnorm = 0.25 * i;
    }
    // Stroke number 0 is already a valid one: this blob counts as 1 and not as its corrnorm of
    // 0.5, giving (0 + 0.25 + 1) / 3.
    blobs[2].id_stroke = 0;
    TMNK_Track r;
    cMeanMin(blobs, r);
    EXPECT_EQ(r.SNRafitMean, 5);
    EXPECT_EQ(r.SNRafitMin, 2);
    EXPECT_EQ(r.SNRasegmMean, 50);
    EXPECT_EQ(r.SNRasegmMin, 20);
    EXPECT_EQ(r.SNRpeakMin, -9);
    EXPECT_EQ(r.AstrobMean, 1);
    EXPECT_EQ(r.AstrobMin, 0);
    EXPECT_NEAR(r.corrMean, (0 + 0.25 + 1) / 3, 1e-15);
    // An empty list sets the statistics to 0, whereas MNK_AKOb with no blobs leaves its record
    // alone.
    cMeanMin({}, r);
    EXPECT_EQ(r.SNRafitMean, 0);
    EXPECT_EQ(r.corrMean, 0);
}

TEST(MotionFit, LastBlobsOfASeries) {
    std::vector<THeadBlobs> frames(4);
    frames[0].Head.NAXIS1 = 640;
    frames[0].Head.NAXIS2 = 480;
    for (int f = 0; f < 4; ++f) {
        // A wrong blob index would pick this fixed point, which has no motion.
        frames[f].Blobs.push_back(Blob(f, 900, 900));              // unrelated
        frames[f].Blobs.push_back(Blob(f, 10 + 5.0 * f, 20 - f));  // the object
    }
    // Pairs of frame index and blob index within that frame.
    std::vector<TIndFrBl> indices = {{0, 1}, {1, 1}, {2, 1}, {3, 1}};
    struct Case {
        int k;
        double pathLen;
    };
    // The count takes blobs from the end: 2 uses the last two, a path of (5, -1). A count above
    // the number of blobs, or -1, uses all four.
    for (const Case c : {Case{2, std::hypot(5.0, 1.0)}, Case{4, std::hypot(15.0, 3.0)}, Case{9, std::hypot(15.0, 3.0)},
                         Case{-1, std::hypot(15.0, 3.0)}}) {
        const TMNK_Track r = pcAKOBLast(frames, indices, c.k);
        EXPECT_NEAR(r.pix.pathLen, c.pathLen, 1e-9) << c.k;
        EXPECT_NEAR(r.pix.Vx, 5, 1e-6) << c.k;
    }
    // A count of 0 means no blobs, unlike -1, and returns a default record.
    const TMNK_Track none = pcAKOBLast(frames, indices, 0);
    EXPECT_EQ(none.pix.Vx, 0);
    EXPECT_EQ(none.FindOrb, 999.0);
    EXPECT_EQ(pcAKOBLast({}, {}, 3).pix.pathLen, 0);
}

TEST(MotionFit, HeaderColumnsComeFromTheFit) {
    // The three points do not lie on one line and the magnitudes differ, so the dispersions and
    // m_rms copied below are not 0.
    TMNK_Track r =
        Fit({Blob(0, 1, 2, 10, 20, 11), Blob(1, 4, 2.5, 10.001, 20.002, 12), Blob(3, 9, 5, 10.003, 20.004, 13)});
    r.FindOrb = 1.5;
    THeadTrVtor h;
    // The plain X0 and Vy come from the pixel fit, V_ra, V_de and V from the sky fit. Equality is
    // exact because the values are passed on without conversion.
    TrackHeaderFromMNK(r, h);
    EXPECT_EQ(h.X0, r.pix.X0);
    EXPECT_EQ(h.Vy, r.pix.Vy);
    EXPECT_EQ(h.V_ra(), r.sky.Vx);
    EXPECT_EQ(h.V_de(), r.sky.Vy);
    EXPECT_EQ(h.V(), r.sky.V);
    EXPECT_EQ(h.DispXY(), r.DispXY);
    EXPECT_EQ(h.LymX(), r.LymX);
    EXPECT_EQ(h.LymXY, r.LymXY);
    EXPECT_EQ(h.m_rms, r.m_rms);
    EXPECT_EQ(h.PA, r.PA);
    EXPECT_EQ(h.FindOrb, 1.5);
}

namespace {

std::string Num(double v) {
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so Python fits exactly the numbers used here. It adds no terminating zero; res.ptr marks the
    // end.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::vector<double> ParseLine(const std::string& line) {
    std::vector<double> out;
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
        // A word that cannot be parsed stays in the list as 0, so the number of columns is kept.
        double v = 0;
        std::from_chars(word.data(), word.data() + word.size(), v);
        out.push_back(v);
    }
    return out;
}

}  // namespace

// Slopes, their standard errors and the correlations with time, against an independent
// regression by numpy over random tracks.
TEST(MotionFit, AgreesWithAnIndependentRegression) {
    orvextest::TempDir dir;
    std::mt19937 rng(20261217);
    std::uniform_real_distribution<double> uni(-1, 1);
    std::normal_distribution<double> noise(0, 1);
    struct Track {
        std::vector<double> X, Y, T, RA, DE;
        TMNK_Track fit;
        double rx = 0, ry = 0;
    };
    std::vector<Track> tracks(25);
    std::ofstream data(dir.file("tracks.txt"));
    for (size_t k = 0; k < tracks.size(); ++k) {
        Track& tr = tracks[k];
        // Track lengths run from 3 to 27 in steps of 3.
        const int n = 3 + static_cast<int>(k % 9) * 3;
        const double gap = 0.5 + 2 * (uni(rng) + 1);  // minutes
        const double vx = 20 * uni(rng), vy = 20 * uni(rng);
        const double sigma = 0.2 + k * 0.05;
        double minutes = 0;
        for (int i = 0; i < n; ++i) {
            // Steps are the gap itself or 1.5 to 2.5 times it, so sampling is uneven and times
            // strictly increase. The script needs that order, since it takes its unit from
            // np.diff.
            minutes += gap * (1 + (i % 3 == 0 ? 0.0 : 0.5 + std::fabs(uni(rng))));
            tr.T.push_back(kDay + kStart + minutes * kMinuteDays);
            tr.X.push_back(500 + vx * minutes + sigma * noise(rng));
            tr.Y.push_back(300 + vy * minutes + sigma * noise(rng));
            tr.RA.push_back(123.4 + 0.0002 * vx * minutes + 1e-5 * noise(rng));
            tr.DE.push_back(-12.3 + 0.0002 * vy * minutes + 1e-5 * noise(rng));
        }
        // Three lists whose results are not compared; they only need the common length.
        const std::vector<double> zero(tr.X.size(), 0.0);
        MNK_AKOb(tr.X, tr.Y, tr.T, tr.RA, tr.DE, zero, zero, zero, 1000, 1000, tr.fit);
        // The means are worked out here because cPirson takes them from its caller.
        double mx = 0, my = 0;
        for (int i = 0; i < n; ++i) {
            mx += tr.X[i] / n;
            my += tr.Y[i] / n;
        }
        cPirson(tr.X, tr.Y, tr.T, mx, my, 0, tr.rx, tr.ry);
        // Five lines per track, in the order in which the script unpacks them.
        for (const auto* list : {&tr.T, &tr.X, &tr.Y, &tr.RA, &tr.DE}) {
            for (double v : *list) data << Num(v) << ' ';
            data << '\n';
        }
    }
    // Flushes the buffered text; the script would otherwise read a cut file.
    data.close();

    // Each output line holds slope, absolute t and absolute correlation for X, the same for Y,
    // then the two sky slopes in arcseconds per minute. The slopes of X and Y use the shortest
    // interval as unit, as the fit does, and correlations lose their sign because cPirson returns
    // them without one.
    orvextest::WriteAll(dir.file("check.py"), R"PY(
import sys
import numpy as np
rows = [np.array([float(w) for w in l.split()], dtype=np.float64) for l in open(sys.argv[1])]
out = open(sys.argv[2], "w")
for k in range(0, len(rows), 5):
    T, X, Y, RA, DE = rows[k:k + 5]
    n = len(T)
    unit = np.min(np.diff(T))
    tau = (T - T[0]) / unit
    A = np.column_stack([np.ones(n), tau])
    vals = []
    for obs in (X, Y):
        coef, _, _, _ = np.linalg.lstsq(A, obs, rcond=None)
        resid = obs - A @ coef
        if n > 2:
            s2 = resid @ resid / (n - 2)
            se = np.sqrt(s2 / np.sum((tau - tau.mean()) ** 2))
            t = abs(coef[1] / se)
        else:
            t = 0.0
        vals += [coef[1], t, abs(np.corrcoef(obs, T - T[0])[0, 1])]
    minutes = (T - T[0]) * 1440.0
    for obs in (RA * 3600.0, DE * 3600.0):
        vals.append(np.polyfit(minutes, obs, 1)[0])
    out.write(" ".join(repr(float(v)) for v in vals) + "\n")
)PY");
    const std::string cmd =
        "/usr/bin/python3 " + dir.file("check.py") + " " + dir.file("tracks.txt") + " " + dir.file("numpy.txt");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(dir.file("numpy.txt"));
    std::string line;
    size_t k = 0;
    auto close = [](double got, double want, double rel) {
        return std::fabs(got - want) <= rel * (1 + std::fabs(want));
    };
    while (std::getline(in, line) && k < tracks.size()) {
        const std::vector<double> want = ParseLine(line);
        ASSERT_EQ(want.size(), 8u);
        const Track& tr = tracks[k];
        EXPECT_PRED3(close, tr.fit.pix.Vx, want[0], 1e-8) << k;
        EXPECT_PRED3(close, tr.fit.tVx, want[1], 1e-7) << k;
        EXPECT_PRED3(close, tr.rx, want[2], 1e-9) << k;
        EXPECT_PRED3(close, tr.fit.pix.Vy, want[3], 1e-8) << k;
        EXPECT_PRED3(close, tr.fit.tVy, want[4], 1e-7) << k;
        EXPECT_PRED3(close, tr.ry, want[5], 1e-9) << k;
        EXPECT_PRED3(close, tr.fit.sky.Vx, want[6], 1e-6) << k;
        EXPECT_PRED3(close, tr.fit.sky.Vy, want[7], 1e-6) << k;
        ++k;
    }
    // The loop also ends when the output is too short, so without this check tracks with no
    // reference line would pass unnoticed.
    EXPECT_EQ(k, tracks.size());
}
