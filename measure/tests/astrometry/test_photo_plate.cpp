/*
 * Checks the photometric fit, a straight line k0 * instrumental + k1 that gives catalogue
 * magnitudes, against lines rebuilt by the helpers here. Make builds matched objects and stars,
 * and LineOf fits a chosen subset of them directly through CPhoto. A test then names the pairs
 * that should survive selection and rejection, and compares constants with exact equality, so both
 * sides must take the same pairs in the same order. The last two tests also follow the result into
 * the measured objects' magnitudes and the run log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "measure/astrometry/PhotoPlate.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/numerics/Statistics.h"

namespace vm = vastrelMath;

namespace {

// Pairs i -> (object i, star i) over objects of the amplitudes and stars of the
// magnitudes given.
struct Pairs {
    std::vector<TRepresent> pairs;
    std::vector<TRecLabelPervichka_File> objects, stars;
};

// The magnitudes must be at least as many as the amplitudes, since both are read with the same
// index.
Pairs Make(const std::vector<double>& amplitudes, const std::vector<double>& magnitudes) {
    Pairs p;
    for (std::size_t i = 0; i < amplitudes.size(); ++i) {
        TRecLabelPervichka_File o;
        o.A = amplitudes[i];
        // Ratios 10, 11, 12... differ from object to object, so the line over SNRpeak has distinct
        // abscissae, and they all pass the minimum ratio of 5 used below.
        o.SNRpeak = 10 + static_cast<double>(i);
        o.fitting_model = prShort;
        p.objects.push_back(o);
        TRecLabelPervichka_File s;
        s.m = magnitudes[i];
        p.stars.push_back(s);
        TRepresent r;
        // Both links carry the same index, so object i meets star i whichever link is read as the
        // object's.
        r.Links = {{0, static_cast<int32_t>(i), vkCl}, {0, static_cast<int32_t>(i), vkCl}};
        p.pairs.push_back(r);
    }
    return p;
}

// The amplitude whose instrumental magnitude is m.
double AmplitudeOf(double m) { return 1e10 * std::pow(10.0, -m / 2.5); }

// The line of the catalogue magnitudes over the instrumental ones of A (or of SNRpeak),
// fitted on the pairs listed, straight from CPhoto.
std::vector<double> LineOf(const Pairs& p, const std::vector<std::size_t>& which, bool snr = false) {
    std::vector<double> x, y;
    for (std::size_t i : which) {
        x.push_back(vm::cInstrumentMag(snr ? p.objects[i].SNRpeak : p.objects[i].A));
        y.push_back(p.stars[i].m);
    }
    // Unit weights; the two constants come back slope first, then intercept.
    return vm::CPhoto(2, x, y, std::vector<double>(x.size(), 1.0)).CO1;
}

std::vector<std::size_t> All(std::size_t n) {
    std::vector<std::size_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = i;
    return v;
}

}  // namespace

TEST(PhotoPlate, CPhotoFillsTheFirstListOnly) {
    const TPlateRec p = vm::CPhoto(2, {0, 1, 2, 3}, {1, 3, 5, 7}, {1, 1, 1, 1});
    ASSERT_EQ(p.CO1.size(), 2u);
    EXPECT_NEAR(p.CO1[0], 2, 1e-12);
    EXPECT_NEAR(p.CO1[1], 1, 1e-12);
    // Copying CO1 into a default plate and comparing the two shows that the fit left the other
    // compared fields at their defaults.
    TPlateRec zero;
    zero.CO1 = p.CO1;
    EXPECT_EQ(p, zero);
    EXPECT_EQ(vm::CPhoto(4, {0, 1, 2, 3, 4}, {1, 3, 5, 7, 9}, {1, 1, 1, 1, 1}).CO1.size(), 4u);
    // Counts that CPhoto refuses must throw code 5; a call that returns normally reaches
    // ADD_FAILURE.
    for (int count : {0, 1, 5, 7, -2}) {
        try {
            vm::CPhoto(count, {0, 1, 2}, {1, 2, 3}, {1, 1, 1});
            ADD_FAILURE() << count;
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 5) << count;
        }
    }
}

TEST(PhotoPlate, SnrZeroTakesEveryPair) {
    Pairs p = Make({AmplitudeOf(10), AmplitudeOf(11), AmplitudeOf(12.5), AmplitudeOf(13), AmplitudeOf(14)},
                   {10.3, 11.2, 12.9, 13.1, 14.6});
    // Two objects of another model and a low ratio: the selection by model and SNR would
    // leave three pairs, the ratio 0 leaves all five.
    p.objects[1].fitting_model = prLong;
    p.objects[3].SNRpeak = 1;
    std::vector<double> second;
    double rms = -1;
    // Factor 100 switches rejection off in effect: none of five residuals about their own fitted
    // line can reach 100 times their RMS.
    const auto all = vm::CalcPhotoPlate(0, 100, prShort, p.pairs, p.objects, p.stars, second, rms);
    EXPECT_EQ(all, LineOf(p, All(5)));
    EXPECT_EQ(second, LineOf(p, All(5), true));
    EXPECT_GT(rms, 0);
    // With a minimum ratio of 5, object 1 drops out by its model and object 3 by its ratio of 1;
    // objects 0, 2 and 4 have ratios 10, 12 and 14.
    const auto selected = vm::CalcPhotoPlate(5, 100, prShort, p.pairs, p.objects, p.stars, second, rms);
    EXPECT_EQ(selected, LineOf(p, {0, 2, 4}));
}

TEST(PhotoPlate, OnlyPositiveResidualsFromFactorTimesRmsAreRejected) {
    // Catalogue magnitudes on the line m = instrumental + 20 with a small scatter, and one
    // outlier: far below the fit (a negative residual) it stays, far above it goes.
    const std::vector<double> inst{10, 11, 12, 13, 14, 15};
    const std::vector<double> scatter{0.02, -0.01, 0.015, -0.02, 0.01, 0};
    for (double outlier : {-3.0, 3.0}) {
        SCOPED_TRACE(outlier);
        std::vector<double> amps, mags;
        for (std::size_t i = 0; i < inst.size(); ++i) {
            amps.push_back(AmplitudeOf(inst[i]));
            // The sign is turned because a residual is the line minus the catalogue magnitude.
            // Star 2 becomes 35.015 for outlier -3, which gives a negative residual, and 29.015
            // for outlier 3, which gives a positive one.
            mags.push_back(inst[i] + 20 + scatter[i] + (i == 2 ? -outlier : 0));
        }
        const Pairs p = Make(amps, mags);
        std::vector<double> second;
        double rms = 0;
        const auto plate = vm::CalcPhotoPlate(0, 1, prShort, p.pairs, p.objects, p.stars, second, rms);
        if (outlier < 0) {
            // The outlier's residual is about -2.5 and tilts the others up to at most about 0.7,
            // below the RMS of about 1.1, so factor 1 rejects nothing.
            EXPECT_EQ(plate, LineOf(p, All(6)));
        } else {
            // Rejection runs once. About the refitted line star 3 has a residual near 0.019
            // against an RMS near 0.015, so a second round would drop it as well.
            EXPECT_EQ(plate, LineOf(p, {0, 1, 3, 4, 5}));
            EXPECT_NEAR(plate[0], 1, 0.05);
        }
    }
}

TEST(PhotoPlate, AResidualOfExactlyFactorTimesRmsIsRejected) {
    const Pairs p = Make({AmplitudeOf(10), AmplitudeOf(11), AmplitudeOf(12), AmplitudeOf(13), AmplitudeOf(14)},
                         {30.1, 30.9, 32.3, 32.8, 34.2});
    // The first fit, its residuals and RMS, as CalcPhotoPlate takes them.
    const auto first = LineOf(p, All(5));
    // These must repeat the arithmetic of CalcPhotoPlate to the last bit, or the exact threshold
    // built below would miss the boundary.
    std::vector<double> residuals;
    for (std::size_t i = 0; i < 5; ++i) {
        residuals.push_back(first[0] * vm::cInstrumentMag(p.objects[i].A) + first[1] - p.stars[i].m);
    }
    const double rms = vm::CalculateSKO(residuals, vm::CalculateAverage(residuals));
    std::size_t top = 0;
    for (std::size_t i = 1; i < 5; ++i)
        if (residuals[i] > residuals[top]) top = i;
    // A factor whose product with the RMS is the largest residual exactly.
    double factor = residuals[top] / rms;
    while (factor * rms < residuals[top]) factor = std::nextafter(factor, 10.0);
    while (factor * rms > residuals[top]) factor = std::nextafter(factor, 0.0);
    // Stepping the factor by single representable values can jump over the wanted product, so
    // equality has to be confirmed before the boundary case means anything.
    ASSERT_EQ(factor * rms, residuals[top]);
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < 5; ++i) {
        if (residuals[i] < residuals[top]) rest.push_back(i);
    }
    // The largest residual must be unique: pair 3 has about 0.27 and the next, pair 1, about 0.15,
    // so exactly one pair goes.
    ASSERT_EQ(rest.size(), 4u);
    std::vector<double> second;
    double out = 0;
    EXPECT_EQ(vm::CalcPhotoPlate(0, factor, prShort, p.pairs, p.objects, p.stars, second, out), LineOf(p, rest));
    // The SNRpeak line is refitted on the same survivors, which were chosen by the residuals of
    // the amplitude line.
    EXPECT_EQ(second, LineOf(p, rest, true));
    // The least factor above it keeps every pair.
    double above = factor;
    while (!(above * rms > residuals[top])) above = std::nextafter(above, 10.0);
    EXPECT_EQ(vm::CalcPhotoPlate(0, above, prShort, p.pairs, p.objects, p.stars, second, out), first);
}

TEST(PhotoPlate, RejectionLeavingTwoRefitsTheWholeList) {
    // Factor 0 rejects every residual that is not negative: two of four stay.
    const Pairs p = Make({AmplitudeOf(10), AmplitudeOf(11), AmplitudeOf(12), AmplitudeOf(13)}, {30.2, 30.8, 32.3, 32.7});
    std::vector<double> second;
    double rms = 0;
    const auto plate = vm::CalcPhotoPlate(0, 0, prShort, p.pairs, p.objects, p.stars, second, rms);
    // The residuals are about -0.05, 0.25, -0.35 and 0.15, so only pairs 0 and 2 would remain.
    // That is fewer than the three a fit needs, and the result falls back to all four pairs.
    EXPECT_EQ(plate, LineOf(p, All(4)));
}

TEST(PhotoPlate, FewerThanThreePairsGiveNothing) {
    const Pairs p = Make({AmplitudeOf(10), AmplitudeOf(11)}, {30, 31});
    // Filled beforehand to tell the two outputs apart: the second list is cleared, while the RMS
    // keeps its old value.
    std::vector<double> second{1, 2};
    double rms = 123;
    EXPECT_TRUE(vm::CalcPhotoPlate(0, 1, prShort, p.pairs, p.objects, p.stars, second, rms).empty());
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(rms, 123);

    // The caller must stop at the empty plate too: it writes no log and leaves the measured
    // magnitudes as they were.
    orvextest::TempDir dir;
    TPorogs settings;
    settings.Input.LogPath = dir.file("run.log");
    std::vector<TRecLabelPervichka_File> measured(2);
    measured[0].A = AmplitudeOf(12);
    measured[0].m = 7;
    const auto plate =
        vm::PCPhotoFromVKAndMagnidute(settings, prShort, 0, 1, p.pairs, p.objects, p.stars, measured, second, rms);
    EXPECT_TRUE(plate.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("run.log")));
    EXPECT_EQ(measured[0].m, 7);
}

TEST(PhotoPlate, MagnitudesOfTheMeasuredObjectsAndTheLogLine) {
    // Catalogue magnitude = instrumental + 20 exactly: k0 = 1, k1 = 20.
    std::vector<double> amps, mags;
    for (double m : {10.0, 11.5, 12.0, 14.0}) {
        amps.push_back(AmplitudeOf(m));
        // Taken from the stored amplitude rather than from m, so that rounding in AmplitudeOf does
        // not disturb the exact offset of 20.
        mags.push_back(vm::cInstrumentMag(amps.back()) + 20);
    }
    const Pairs p = Make(amps, mags);
    orvextest::TempDir dir;
    TPorogs settings;
    settings.Input.LogPath = dir.file("run.log");
    std::vector<TRecLabelPervichka_File> measured(3);
    // Instrumental magnitude 13 gives 1 * 13 + 20 = 33. Amplitudes of zero or below have no
    // logarithm, and their objects get the magnitude -1.
    measured[0].A = AmplitudeOf(13);
    measured[1].A = 0;
    measured[2].A = -5;
    std::vector<double> second;
    double rms = -1;
    const auto plate =
        vm::PCPhotoFromVKAndMagnidute(settings, prShort, 0, 3, p.pairs, p.objects, p.stars, measured, second, rms);
    ASSERT_EQ(plate.size(), 2u);
    EXPECT_NEAR(plate[0], 1, 1e-12);
    EXPECT_NEAR(plate[1], 20, 1e-10);
    EXPECT_NEAR(rms, 0, 1e-12);
    EXPECT_NEAR(measured[0].m, 33, 1e-9);
    EXPECT_EQ(measured[1].m, -1);
    EXPECT_EQ(measured[2].m, -1);
    const auto lines = vastrelUtils::ReadFromFile(dir.file("run.log"));
    ASSERT_EQ(lines.size(), 1u);
    // Only the end of the line is compared, with both constants at eight decimals; whatever
    // precedes it is left open.
    const std::string want = " photo plate = 1.00000000 20.00000000";
    ASSERT_GE(lines[0].size(), want.size());
    EXPECT_EQ(lines[0].substr(lines[0].size() - want.size()), want);
    // PCPhotoPlate is the same fit.
    std::vector<double> second2;
    double rms2 = -1;
    // The log lines were read before this call, so the check of a single line covers the first
    // call alone.
    EXPECT_EQ(vm::PCPhotoPlate(settings, prShort, 0, 3, p.pairs, p.objects, p.stars, second2, rms2), plate);
    EXPECT_EQ(second2, second);
}
