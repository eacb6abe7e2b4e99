// The astrometric plate from identified pairs, with the rejections before the fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "erfa.h"
#include "measure/astrometry/AstroPlate.h"
#include "test_plate_synth.h"
#include "vastrel/core/FuncRes.h"

using namespace platesynth;
using vastrelMath::CalcAstroPlates;

namespace {

constexpr int kWidth = 2048, kHeight = 1536;
constexpr double kRa0 = 120.0, kDe0 = 45.0;

// Links[0] holds the index into the frame objects and Links[1] the index into the catalogue. The
// tests read Links[0].iblob back to learn which pairs survived and in which order, so the order of
// the two links matters.
TRepresent Pair(int32_t object, int32_t star) {
    TRepresent r;
    r.X = object;  // carried along; lets a test see which pair survived
    r.Links = {TIndVK{0, object, vkCl}, TIndVK{1, star, vkCl}};
    return r;
}

// Frame objects and catalogue stars of a known plate: each good pair's catalogue star is
// the object's own star (its frame position within 0.05 pixel); an outlier's is another
// star 17 pixels away, with that star's sky position.
struct Field {
    // The known truth the fits are compared with. Index i names the same pair in the four lists
    // that follow: object i, star i, pairs[i] and outlier[i].
    Plate plate;
    std::vector<TRecLabelPervichka_File> objects, catalogue;
    std::vector<TRepresent> pairs;
    std::vector<bool> outlier;
};

// Turns a frame position into degrees on the sky through a direct plate: the offset from the frame
// centre, then the two polynomials, then ERFA's inverse tangent projection about (kRa0, kDe0),
// which works in radians.
void SkyOf(const Plate& p, double x, double y, double& ra, double& de) {
    // The frame's y runs opposite to the plate's, so it is flipped before the centre is taken off:
    // y = 767.5 gives 1536 - 767.5 - 768.5 = 0, and a larger y gives a negative yc.
    const double xc = x - (kWidth * 0.5 + 0.5), yc = kHeight - y - (kHeight * 0.5 + 0.5);
    double a = 0, b = 0;
    // The plate's first coordinate has the opposite sign to ERFA's xi, hence the minus; without it
    // the field would come out mirrored in right ascension.
    eraTpsts(-vastrelUtils::PlateValue(p.co1.size(), p.co1.data(), xc, yc),
             vastrelUtils::PlateValue(p.co2.size(), p.co2.data(), xc, yc), kRa0 * kDeg, kDe0 * kDeg, &a, &b);
    ra = a / kDeg;
    de = b / kDeg;
}

// Makes good + outliers pairs, linked index to index. With 30 and 5 the outliers fall at 3, 10,
// 17, 24 and 31. A list too short for its outliers gets fewer of them, so the caller checks the
// count.
Field MakeField(std::size_t count, std::size_t good, std::size_t outliers, unsigned seed) {
    Field f;
    f.plate = MakeDirectPlate(count, seed);
    std::mt19937 gen(seed + 1);
    // A jitter of at most 0.035 on both axes keeps a good pair within hypot(0.035, 0.035) = 0.0495
    // pixel. The 20 pixel margin keeps an outlier's star, shifted by 15 and 8, inside the frame.
    std::uniform_real_distribution<double> ux(20, kWidth - 20), uy(20, kHeight - 20), jitter(-0.035, 0.035);
    std::size_t placed = 0;
    for (std::size_t i = 0; i < good + outliers; ++i) {
        // Outliers spread through the list: every seventh pair from the fourth.
        const bool bad = i % 7 == 3 && placed < outliers;
        placed += bad;
        TRecLabelPervichka_File object, star;
        object.X_bf = ux(gen);
        object.Y_bf = uy(gen);
        star.X_bf = bad ? object.X_bf + 15 : object.X_bf + jitter(gen);
        star.Y_bf = bad ? object.Y_bf - 8 : object.Y_bf + jitter(gen);
        // The catalogue's sky position is that of where the star really is.
        SkyOf(f.plate, bad ? star.X_bf : object.X_bf, bad ? star.Y_bf : object.Y_bf, star.RA, star.DE);
        f.objects.push_back(object);
        f.catalogue.push_back(star);
        f.pairs.push_back(Pair(static_cast<int32_t>(i), static_cast<int32_t>(i)));
        f.outlier.push_back(bad);
    }
    return f;
}

// Divides the largest difference by the largest wanted constant, not by a constant's own size, so
// a tiny high-order constant is judged on the scale of the greatest. The wanted list must hold a
// value other than 0.
double LargestRelativeMiss(const std::vector<double>& got, const std::vector<double>& want) {
    double worst = 0;
    double scale = 0;
    for (double w : want) scale = std::max(scale, std::fabs(w));
    for (std::size_t k = 0; k < want.size(); ++k) worst = std::max(worst, std::fabs(got.at(k) - want[k]) / scale);
    return worst;
}

TEST(AstroPlate, RejectedOutliersLeaveTheKnownPlate) {
    for (std::size_t count : {3u, 6u, 10u}) {
        SCOPED_TRACE(count);
        Field f = MakeField(count, 30, 5, 200 + static_cast<unsigned>(count));
        ASSERT_EQ(std::count(f.outlier.begin(), f.outlier.end(), true), 5);
        const int n = static_cast<int>(count);

        // With the outliers the plate is visibly wrong.
        const TPlateRec spoiled =
            CalcAstroPlates(f.pairs, f.objects, f.catalogue, n, kWidth, kHeight, 0, 0, kRa0 + 0.05, kDe0 - 0.05);
        // Shows that the outliers do harm. Without this, the close match after rejection would
        // also pass if the fit were insensitive to them.
        EXPECT_GT(LargestRelativeMiss(spoiled.CO1, f.plate.co1), 1e-4);

        std::vector<TRepresent> pairs = f.pairs;
        // The threshold of 1 pixel lies between the 0.05 of good pairs and the 17 of outliers.
        // With k = 3 at least 5 pairs must stay, which the 30 good ones exceed, so the threshold
        // alone decides.
        vastrelMath::OtbracovkaVKXY(pairs, f.objects, f.catalogue, 1.0, 3);
        ASSERT_EQ(pairs.size(), 30u);
        double last = 0;
        for (const TRepresent& p : pairs) {
            const std::size_t i = static_cast<std::size_t>(p.Links[0].iblob);
            EXPECT_FALSE(f.outlier[i]) << i;
            const double d = std::hypot(f.objects[i].X_bf - f.catalogue[i].X_bf, f.objects[i].Y_bf - f.catalogue[i].Y_bf);
            EXPECT_GE(d, last);  // nearest first
            last = d;
        }

        const TPlateRec plate =
            CalcAstroPlates(pairs, f.objects, f.catalogue, n, kWidth, kHeight, 0, 0, kRa0 + 0.05, kDe0 - 0.05);
        EXPECT_LT(LargestRelativeMiss(plate.CO1, f.plate.co1), 1e-8);
        EXPECT_LT(LargestRelativeMiss(plate.CO2, f.plate.co2), 1e-8);
        EXPECT_NEAR(plate.RA, kRa0, 1e-9);
        EXPECT_NEAR(plate.DE, kDe0, 1e-9);
        EXPECT_EQ(plate.CRPIX1, kWidth * 0.5 + 0.5);
        EXPECT_EQ(plate.CRPIX2, kHeight * 0.5 + 0.5);
        EXPECT_EQ(plate.NAXIS1, static_cast<uint32_t>(kWidth));
        EXPECT_EQ(plate.NAXIS2, static_cast<uint32_t>(kHeight));

        // The catalogue and frame objects in the other record kinds give the same plate.
        std::vector<TRecCat2> cat2;
        std::vector<TRecTRI> objTri, catTri;
        for (std::size_t i = 0; i < f.objects.size(); ++i) {
            cat2.push_back(TRecCat2{f.catalogue[i].RA, f.catalogue[i].DE, 0, 0, 0, ""});
            TRecTRI o, c;
            o.X = f.objects[i].X_bf;
            o.Y = f.objects[i].Y_bf;
            c.RA = f.catalogue[i].RA;
            c.DE = f.catalogue[i].DE;
            objTri.push_back(o);
            catTri.push_back(c);
        }
        // Exact equality, without a tolerance: the record kinds must hand the same numbers to the
        // same arithmetic.
        EXPECT_EQ(CalcAstroPlates(pairs, f.objects, cat2, n, kWidth, kHeight, 0, 0, kRa0 + 0.05, kDe0 - 0.05), plate);
        EXPECT_EQ(CalcAstroPlates(pairs, objTri, catTri, n, kWidth, kHeight, 0, 0, kRa0 + 0.05, kDe0 - 0.05), plate);
    }
}

// The first two starts lie one turn away from the stars' centre, 360.5 for 0.5 and -0.5 for 359.5,
// and the fitted centre must come back within 0 to 360. The third case has no wrap.
TEST(AstroPlate, CentreRightAscensionBroughtIntoRange) {
    const struct {
        double starsRa, startRa, wantRa;
    } cases[] = {{0.5, 360.5, 0.5}, {359.5, -0.5, 359.5}, {180.0, 180.2, 180.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startRa);
        const Plate p = MakeDirectPlate(6, 301);
        const std::vector<TStarsRec> stars = StarsFromDirect(p, c.starsRa, 30, 20, 900, 302);
        const TPlateRec plate = CalcAstroPlates(stars, 6, 0, 0, c.startRa, 30);
        EXPECT_NEAR(plate.RA, c.wantRa, 1e-9);
        EXPECT_NEAR(plate.DE, 30, 1e-9);
        EXPECT_LT(LargestRelativeMiss(plate.CO1, p.co1), 1e-8);
        // The fit fills the constants and the centre only.
        EXPECT_EQ(plate.CRPIX1, 0);
        EXPECT_EQ(plate.NAXIS2, 0u);
    }
}

TEST(AstroPlate, EmptyListsAndCountsWithoutAPlate) {
    EXPECT_EQ(CalcAstroPlates(std::vector<TStarsRec>{}, 6, 0, 0, 10, 20), TPlateRec{});
    EXPECT_EQ(CalcAstroPlates(std::vector<TStarsRec>{}, 7, 0, 0, 10, 20), TPlateRec{});
    // With pairs the frame data is written even when there is nothing to fit: 100 * 0.5 + 0.5 =
    // 50.5 and 80 * 0.5 + 0.5 = 40.5, while the constants stay empty and the centre 0.
    const TPlateRec empty = CalcAstroPlates(std::vector<TRepresent>{}, std::vector<TRecLabelPervichka_File>{},
                                            std::vector<TRecLabelPervichka_File>{}, 6, 100, 80, 0, 0, 10, 20);
    EXPECT_TRUE(empty.CO1.empty());
    EXPECT_EQ(empty.RA, 0);
    EXPECT_EQ(empty.CRPIX1, 50.5);
    EXPECT_EQ(empty.CRPIX2, 40.5);
    EXPECT_EQ(empty.NAXIS1, 100u);
    EXPECT_EQ(empty.NAXIS2, 80u);

    const Plate p = MakeDirectPlate(6, 311);
    const auto stars = StarsFromDirect(p, kRa0, kDe0, 10, 500, 312);
    for (int count : {4, 0, -6}) {
        SCOPED_TRACE(count);
        // Caught by hand because EXPECT_THROW checks only the type and the code matters too.
        // ADD_FAILURE is reached only when nothing is thrown.
        try {
            CalcAstroPlates(stars, count, 0, 0, kRa0, kDe0);
            ADD_FAILURE() << "no exception";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 403);
        }
    }
}

// Pairs on one row whose frame object and catalogue star lie d apart.
struct Distances {
    std::vector<TRecLabelPervichka_File> objects, catalogue;
    std::vector<TRepresent> pairs;
    explicit Distances(const std::vector<double>& d) {
        for (std::size_t i = 0; i < d.size(); ++i) {
            TRecLabelPervichka_File o, c;
            o.X_bf = 100.0 * static_cast<double>(i);
            o.Y_bf = 50;
            c.X_bf = o.X_bf + 0.6 * d[i];  // d as a 3-4-5 triangle
            c.Y_bf = o.Y_bf - 0.8 * d[i];
            objects.push_back(o);
            catalogue.push_back(c);
            pairs.push_back(Pair(static_cast<int32_t>(i), static_cast<int32_t>(i)));
        }
    }
    std::vector<int32_t> Kept(double threshold, int k) {
        std::vector<TRepresent> p = pairs;
        vastrelMath::OtbracovkaVKXY(p, objects, catalogue, threshold, k);
        std::vector<int32_t> out;
        for (const TRepresent& r : p) out.push_back(r.Links[0].iblob);
        return out;
    }
};

// The number kept is the larger of the count within the threshold and k + 2, but no more than the
// list holds. The survivors are the nearest, in order of distance.
TEST(AstroPlate, RejectionByDistanceKeepsAtLeastKPlusTwo) {
    // Four within 1 pixel, six beyond: the good ones are too few for k = 3, so the five
    // nearest stay.
    Distances four({7, 0.5, 3, 9, 0.2, 4, 0.9, 2.5, 0.7, 8});
    EXPECT_EQ(four.Kept(1.0, 3), (std::vector<int32_t>{4, 1, 8, 6, 7}));
    // Seven within: those seven.
    Distances seven({0.1, 0.5, 3, 0.3, 0.2, 4, 0.9, 0.6, 0.7, 8});
    EXPECT_EQ(seven.Kept(1.0, 3), (std::vector<int32_t>{0, 4, 3, 1, 7, 8, 6}));
    // Four pairs in all: every one stays, ordered by distance.
    Distances all({3, 0.5, 2, 1});
    EXPECT_EQ(all.Kept(0.1, 3), (std::vector<int32_t>{1, 3, 2, 0}));
    // k = -2 demands nothing: a list beyond the threshold empties.
    Distances beyond({3, 5, 2, 4});
    EXPECT_TRUE(beyond.Kept(1.0, -2).empty());
    // A distance equal to the threshold is good (3-4-5 is exact).
    Distances edge({5, 6, 5.5});
    // Pair 0 stands at x = 0, so its star is offset by 3 and 4 with no rounding and the distance
    // is 5 exactly.
    EXPECT_EQ(edge.Kept(5.0, -2), (std::vector<int32_t>{0}));
    // No pairs: nothing to do.
    Distances none({});
    EXPECT_TRUE(none.Kept(1.0, 3).empty());
}

// k + 2 is the least number to keep, so k = -2 is the lowest value with a meaning and -3 would ask
// for -1 pairs. Both rejections refuse it.
TEST(AstroPlate, BaseCountBelowMinusTwoIsRefused) {
    Distances d({1, 2, 3});
    std::vector<TRepresent> pairs = d.pairs;
    for (int k : {-3, -100}) {
        SCOPED_TRACE(k);
        try {
            vastrelMath::OtbracovkaVKXY(pairs, d.objects, d.catalogue, 1.0, k);
            ADD_FAILURE() << "no exception";
        } catch (const VastrelException& e) {
            EXPECT_EQ(e.getCode(), 5);
        }
        EXPECT_THROW(vastrelMath::OtbracovkaVKm(pairs, d.objects, d.catalogue, 1.0, k), VastrelException);
        EXPECT_EQ(pairs, d.pairs);
    }
}

TEST(AstroPlate, RejectionByMagnitudeCountsSignedAndOrdersByAbsoluteValue) {
    const std::vector<double> diff = {0.1, -3.0, 2.0, 0.05, -0.2};
    std::vector<TRecLabelPervichka_File> objects(diff.size()), catalogue(diff.size());
    std::vector<TRepresent> pairs;
    for (std::size_t i = 0; i < diff.size(); ++i) {
        catalogue[i].m = 12;
        objects[i].m = 12 + diff[i];
        pairs.push_back(Pair(static_cast<int32_t>(i), static_cast<int32_t>(i)));
    }
    // Only +2.0 is above the threshold, so one pair goes: the one of the largest
    // absolute difference, -3.0.
    vastrelMath::OtbracovkaVKm(pairs, objects, catalogue, 1.0, -2);
    std::vector<int32_t> kept;
    for (const TRepresent& r : pairs) kept.push_back(r.Links[0].iblob);
    // By absolute value the order is 0.05, 0.1, 0.2, 2.0, 3.0. Five pairs less one leaves four, so
    // the +2.0 that was counted stays and -3.0 goes.
    EXPECT_EQ(kept, (std::vector<int32_t>{3, 0, 4, 2}));
}

TEST(AstroPlate, SelectionByModelAndSignalToNoise) {
    std::vector<TRecLabelPervichka_File> objects(6);
    const int32_t models[] = {prShort, prLong, prShort, prShort, prShort, prShort};
    const double snr[] = {10, 50, 4.9, 5, std::numeric_limits<double>::quiet_NaN(), 7};
    std::vector<TRepresent> pairs;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        objects[i].fitting_model = models[i];
        objects[i].SNRpeak = snr[i];
        pairs.push_back(Pair(static_cast<int32_t>(i), 0));
    }
    // Three qualify (10, 5 and 7; 4.9 and NaN are below 5, the stroke is another model).
    const std::vector<TRepresent> three = vastrelMath::SelectObjVK(pairs, objects, prShort, 5);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], pairs[0]);
    EXPECT_EQ(three[1], pairs[3]);
    EXPECT_EQ(three[2], pairs[5]);
    // Two qualify: every pair comes back.
    EXPECT_EQ(vastrelMath::SelectObjVK(pairs, objects, prShort, 6), pairs);
    // Only pair 1 is prLong, fewer than three, so the selection is given up and the whole list
    // returned.
    EXPECT_EQ(vastrelMath::SelectObjVK(pairs, objects, prLong, 0), pairs);
}

TEST(AstroPlate, AgreementOfAPairList) {
    std::vector<TRecLabelPervichka_File> objects(2), catalogue(2);
    // The pair straddles 0 degrees of right ascension: the separation must be 0.2 and not 359.8.
    // At declination 10 the expected value is still 0.2, so the difference is not scaled by the
    // cosine.
    objects[0].RA = 359.9;
    catalogue[0].RA = 0.1;
    objects[0].DE = catalogue[0].DE = 10;
    objects[0].X_bf = 3;
    objects[0].Y_bf = 4;  // 5 pixels from the catalogue star at (0, 0)
    objects[0].m = 13;
    catalogue[0].m = 12;
    objects[1].RA = 20.3;
    catalogue[1].RA = 20;
    objects[1].DE = -5;
    catalogue[1].DE = -5.4;
    objects[1].m = 11;
    catalogue[1].m = 12;
    const std::vector<TRepresent> pairs = {Pair(0, 0), Pair(1, 1)};
    double skoSky = -1, meanFrame = -1, skoFrame = -1, meanMag = -1, skoMag = -1;
    const double meanSky =
        vastrelMath::CalcSigmNev(pairs, objects, catalogue, skoSky, meanFrame, skoFrame, meanMag, skoMag);
    EXPECT_NEAR(meanSky, (0.2 + 0.5) / 2, 1e-12);
    // Both separations, 0.2 and 0.5, lie 0.15 from their mean of 0.35. The spread divides by the
    // number of pairs; dividing by one less would give about 0.212.
    EXPECT_NEAR(skoSky, 0.15, 1e-12);
    EXPECT_DOUBLE_EQ(meanFrame, 2.5);
    EXPECT_DOUBLE_EQ(skoFrame, 2.5);
    EXPECT_DOUBLE_EQ(meanMag, 0);
    EXPECT_DOUBLE_EQ(skoMag, 1);

    const std::vector<TRepresent> one = {Pair(0, 0)};
    EXPECT_NEAR(vastrelMath::CalcSigmNev(one, objects, catalogue, skoSky, meanFrame, skoFrame, meanMag, skoMag), 0.2,
                1e-12);
    // With a single pair the spread is 0, not the 0 / 0 that a divisor of n - 1 would give.
    EXPECT_EQ(skoSky, 0);
}

TEST(AstroPlate, PairsNamingMissingEntriesAreRefused) {
    std::vector<TRecLabelPervichka_File> objects(2), catalogue(2);
    std::vector<TRepresent> pairs = {Pair(0, 0), Pair(1, 2)};
    EXPECT_THROW(vastrelMath::OtbracovkaVKXY(pairs, objects, catalogue, 1, 0), std::out_of_range);
    pairs = {Pair(-1, 0)};
    EXPECT_THROW(vastrelMath::SelectObjVK(pairs, objects, prShort, 0), std::out_of_range);
    TRepresent single;
    single.Links = {TIndVK{0, 0, vkCl}};
    pairs = {single};
    double a, b, c, d, e;
    EXPECT_THROW(vastrelMath::CalcSigmNev(pairs, objects, catalogue, a, b, c, d, e), std::out_of_range);
}

TEST(AstroPlate, ResidualSummaryIsTheCheckers) {
    Residual r;
    r.X = {1, 3};
    r.Y = {2, 2};
    r.Ra = {0.5, -0.5};
    // De has one entry against Ra's two, so the lists are summed separately. Its sum of squares is
    // 9, not taken about the mean, which would give 0.
    r.De = {3};
    const AstroResult a = vastrelMath::calcErrors(r);
    EXPECT_EQ(a, ResidualsChecker().calcErrors(r));
    EXPECT_EQ(a.MatX, 2);
    EXPECT_EQ(a.SKOX, 1);
    EXPECT_EQ(a.SKOY, 0);
    EXPECT_EQ(a.RSSRa, 0.5);
    EXPECT_EQ(a.RSSDe, 9);
    testing::internal::CaptureStdout();
    vastrelMath::WriteResidualReport("Astro", a);
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind limited to position 0 tests only the beginning, so the rest of the report is left
    // open. The value has 15 decimals and follows its label without a space.
    EXPECT_EQ(out.rfind("**********   Astro   **********\nMat X2.000000000000000\n", 0), 0u) << out;
}

}  // namespace
