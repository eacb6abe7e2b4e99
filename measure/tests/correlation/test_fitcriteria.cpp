// Residuals of Gaussian fits, trimmed quality values, fit comparisons and the conversion
// to the shared fit result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "measure/correlation/FitCriteria.h"
#include "specialfunctions.h"
#include "vastrel/numerics/Statistics.h"

using namespace FittingNeighbours;

namespace {

constexpr double kPi = 3.141592653589793;

// The two flags travel through cResiduals2DGauss: bad comes back as TIPXY::Mark and mark2 as
// TIPXY::Added, which the group test below checks pixel by pixel.
pixel px(int32_t x, int32_t y, double v, int32_t bad = 0, int32_t mark2 = 0) {
    pixel p;
    p.x = x;
    p.y = y;
    p.A = v;
    p.bad = bad;
    p.mark2 = mark2;
    return p;
}

TIPXY ip(double P, double I, int32_t mark = 0, int32_t added = 0) {
    return TIPXY{P, I, 0, 0, added, mark};
}

// A is the total flux, not the peak: the peak is A / (2 pi Sig^2), so A = 900 with Sig = 1.4 peaks
// at about 73.1. The profile is sampled at the pixel centre, not integrated over the pixel. Sig
// must not be zero.
double gauss(const TALM& a, double x, double y) {
    const double s2 = a.Sig * a.Sig;
    return a.A / (2 * kPi * s2) * std::exp(-((x - a.X) * (x - a.X) + (y - a.Y) * (y - a.Y)) / (2 * s2));
}

TALM spot(double x, double y, double A, double sig) {
    TALM a;
    a.X = x;
    a.Y = y;
    a.A = A;
    a.Sig = sig;
    return a;
}

// Reads a tab-terminated matrix file with one inner vector per line. A file that cannot be opened
// gives an empty table rather than an error, so callers have to check the sizes before they index
// into it.
std::vector<std::vector<double>> readTable(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<double>> t;
    std::string line;
    while (std::getline(in, line)) {
        EXPECT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\t');
        std::istringstream ls(line);
        // The classic locale keeps the point as decimal separator, whatever the global locale is.
        ls.imbue(std::locale::classic());
        std::vector<double> row;
        double v;
        while (ls >> v) row.push_back(v);
        t.push_back(row);
    }
    return t;
}

}  // namespace

// The second argument is the upper tail probability: 5 % of a chi-square with 10 degrees of
// freedom lies above 18.3. Tails as close to 0 or 1 as 0.0005 and 0.9995 give -1 instead of a
// quantile.
TEST(FitCriteria, ChiSquareQuantiles) {
    EXPECT_NEAR(cHI(10, 0.05), 18.3, 0.05);
    EXPECT_EQ(cHI(10, 0.0005), -1);
    EXPECT_EQ(cHI(10, 0.9995), -1);
    // The expansion tracks the exact quantile closely over the useful range.
    for (const double v : {5.0, 20.0, 100.0, 500.0})
        for (const double p : {0.01, 0.05, 0.5, 0.9}) {
            // The absolute 0.05 matters for small quantiles, where 1 % is very little: for v = 5
            // and p = 0.9 the exact value is about 1.61 and the tolerance about 0.066. For v = 100
            // and p = 0.05 the relative part dominates, about 1.24 of 1.29.
            const double exact = alglib::invchisquaredistribution(v, p);
            EXPECT_NEAR(cHI(v, p), exact, 0.01 * exact + 0.05) << v << " " << p;
        }
}

TEST(FitCriteria, TrimmedLists) {
    struct Case {
        size_t n;
        size_t dropped;  // at each end
    };
    // The counts agree with 2 % of the size rounded down, but at least one: 99 gives 1.98 and
    // drops 1, 100 drops 2, 151 gives 3.02 and drops 3. Two entries lose both and leave an empty
    // list.
    for (const Case c : {Case{2, 1}, Case{3, 1}, Case{99, 1}, Case{100, 2}, Case{151, 3}}) {
        std::vector<double> v;
        // 37 shares no factor with any of the sizes, so this visits each of 0 .. n-1 exactly once
        // in shuffled order. The expected result is then simply the sorted range without its ends.
        for (size_t i = 0; i < c.n; ++i) v.push_back(static_cast<double>((i * 37) % c.n));
        const std::vector<double> t = pBracdouble(v, 0.02);
        std::vector<double> expected;
        // Adding dropped to i, instead of subtracting it from the size, keeps the unsigned
        // arithmetic from wrapping for short lists.
        for (size_t i = c.dropped; i + c.dropped < c.n; ++i) expected.push_back(static_cast<double>(i));
        EXPECT_EQ(t, expected) << c.n;
    }
    EXPECT_TRUE(pBracdouble({}, 0.02).empty());

    // The first and last entries are neither the smallest nor the largest in the right places, so
    // the function has to sort by residual before it cuts. Five entries lose one at each end.
    const std::vector<TIPXY> pix = {ip(0, 5), ip(0, -3), ip(1, 2), ip(2, 2), ip(0, 9)};
    const std::vector<TIPXY> t = pBracIPXY(pix, 0.02);
    // residuals 5, -3, 1, 0, 9 -> ascending 0, 1, 5 after dropping -3 and 9
    EXPECT_EQ(t, (std::vector<TIPXY>{ip(2, 2), ip(1, 2), ip(0, 5)}));
    EXPECT_TRUE(pBracIPXY({ip(0, 1), ip(0, 2)}, 0.02).empty());
}

TEST(FitCriteria, QualityValues) {
    // residuals 5, 1, 2, 3, 4; the largest and smallest are dropped
    const std::vector<TIPXY> pix = {ip(0, 5), ip(1, 2), ip(0, 2), ip(3, 6), ip(6, 10)};
    // Residuals 2, 3 and 4 remain; divided by sigma = 2 and squared they give 1, 2.25 and 4. The
    // result is the plain sum 7.25, not divided by the number of pixels.
    EXPECT_DOUBLE_EQ(cHI_1(pix, 2.0, 0.02), 4.0 + 2.25 + 1.0);
    EXPECT_EQ(cHI_1({}, 2.0, 0.02), 0);
    // Two entries are both trimmed away, and the quality values of nothing are 0, the same as for
    // an empty list. A zero therefore does not prove a good fit.
    EXPECT_EQ(cHI_1({ip(0, 1), ip(0, 7)}, 2.0, 0.02), 0);
    EXPECT_EQ(cHI_2({ip(0, 1), ip(0, 7)}, 0.02), 0);

    // Measured proportional to the model: no discrepancy.
    std::vector<TIPXY> prop;
    // cHI_2 compares shapes: measured and model values are each divided by their own sum, so the
    // common factor 3 cancels.
    for (int i = 1; i <= 10; ++i) prop.push_back(ip(i, 3.0 * i));
    EXPECT_NEAR(cHI_2(prop, 0.02), 0.0, 1e-15);

    // Kept after trimming by residual (I - P): (1, 2), (2, 1), (1, 1); SI = 4, SP = 4.
    const std::vector<TIPXY> small = {ip(1, 2), ip(2, 1), ip(1, 1), ip(0, 10), ip(10, 0)};
    // The measured shares are 0.5, 0.25, 0.25 and the model shares 0.25, 0.5, 0.25. Each squared
    // difference is divided by the model share, and the sum is scaled by the three kept pixels: 3
    // * (0.25 + 0.125) = 1.125.
    const double e = 3 * ((0.5 - 0.25) * (0.5 - 0.25) / 0.25 + (0.25 - 0.5) * (0.25 - 0.5) / 0.5 +
                          0.0);
    EXPECT_NEAR(cHI_2(small, 0.02), e, 1e-12);

    // The residuals average 5 and their squared deviations add up to 32; 32 / 8 = 4 gives 2. So
    // this is the spread about the mean with divisor n, not the root mean square about zero, and a
    // constant offset does not raise it.
    EXPECT_DOUBLE_EQ(cRMSFITT({ip(0, 2), ip(0, 4), ip(0, 4), ip(0, 4), ip(0, 5), ip(0, 5),
                               ip(0, 7), ip(0, 9)}),
                     2.0);
}

TEST(FitCriteria, ContrastOfTwoModels) {
    const std::vector<TIPXY> first = {ip(1, 0), ip(3, 0), ip(5, 0)};
    // The fourth entry has no partner in the first list and must not contribute.
    const std::vector<TIPXY> second = {ip(2, 4), ip(2, 1), ip(7, 6), ip(100, 100)};
    double expected = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        const double I2 = second[i].I, P2 = second[i].P, P1 = first[i].P;
        // The three terms are 4 - 9, 1 - 4 and 1 - 1, in total -8, which gives about -1.78 after
        // division by 4.5. A negative contrast means that the second list's model lies closer to
        // the measurements, a positive one the first's.
        expected += (I2 - P2) * (I2 - P2) - (I2 - P1) * (I2 - P1);
    }
    EXPECT_DOUBLE_EQ(cKSI(first, second, 1.5), expected / (2 * 1.5 * 1.5));
    EXPECT_EQ(cKSI({}, second, 1.5), 0);
    // A shorter second list is paired as far as it goes.
    EXPECT_DOUBLE_EQ(cKSI(second, first, 1.0),
                     ((0 - 1) * (0 - 1) - (0 - 2) * (0 - 2) + (0 - 3) * (0 - 3) - (0 - 2) * (0 - 2) +
                      (0 - 5) * (0 - 5) - (0 - 7) * (0 - 7)) /
                         2.0);
}

// The eight figures are the contrast, its chi-square bound, then RMS, cHI_1 and cHI_2, each for
// the pair first and the merged fit second. When the lists cannot be compared all eight are -1.
TEST(FitCriteria, PairAgainstMergedFit) {
    VihodExt pair, merged, third;
    const auto all = [](const std::array<double, 8>& r) {
        return std::all_of(r.begin(), r.end(), [](double v) { return v == -1; });
    };
    EXPECT_TRUE(all(cKSI_Small(pair, merged, third, 2, 0.05, "")));

    // The compared object is picked by Mark = 1 in the pair and by Added = 1 in the merged fit.
    // Pair residuals are 1 + 0.1 i and merged ones 2 + 0.1 i, so the pair fits better.
    for (int i = 0; i < 12; ++i) {
        pair.Residuals.push_back(TIPXY{10.0 + i, 11.0 + i * 1.1, i, 0, 0, 1});
        pair.Residuals.push_back(TIPXY{1, 1, i, 1, 0, 0});  // other object: not compared
        merged.Residuals.push_back(TIPXY{9.0 + i, 11.0 + i * 1.1, i, 0, 1, 0});
    }
    third.Residuals.push_back(TIPXY{});
    const auto r = cKSI_Small(pair, merged, third, 2, 0.05, "ignored");
    const std::vector<TIPXY> a = GetIPXY_Obj(pair.Residuals, 1);
    const std::vector<TIPXY> b = GetIPXY_ObjAdd(merged.Residuals, 1);
    ASSERT_EQ(a.size(), 12u);
    ASSERT_EQ(b.size(), 12u);
    // The merged list goes first, so a negative contrast favours the pair. Here the sum is -49.2,
    // and divided by 2 * 2 * 2 it gives -6.15.
    EXPECT_DOUBLE_EQ(r[0], cKSI(b, a, 2));
    // The degrees of freedom are the compared pixels less four: 12 - 4 = 8.
    EXPECT_NEAR(r[1], 15.507, 1e-3);  // chi-square, 8 degrees of freedom, 5 % tail
    EXPECT_DOUBLE_EQ(r[2], cRMSFITT(pBracIPXY(a, 0.02)));
    EXPECT_DOUBLE_EQ(r[3], cRMSFITT(pBracIPXY(b, 0.02)));
    EXPECT_DOUBLE_EQ(r[4], cHI_1(a, 2, 0.02));
    EXPECT_DOUBLE_EQ(r[5], cHI_1(b, 2, 0.02));
    EXPECT_DOUBLE_EQ(r[6], cHI_2(a, 0.02));
    EXPECT_DOUBLE_EQ(r[7], cHI_2(b, 0.02));

    // A probability outside (0, 1] has no bound.
    EXPECT_EQ(cKSI_Small(pair, merged, third, 2, 0.0, "")[1], -1);
    EXPECT_EQ(cKSI_Small(pair, merged, third, 2, 1.5, "")[1], -1);

    // Different pixel counts: nothing is compared.
    merged.Residuals.pop_back();
    // Eleven merged pixels now face twelve of the pair. Unlike cKSI, which pairs as far as the
    // shorter list goes, this function refuses unequal counts.
    EXPECT_TRUE(all(cKSI_Small(pair, merged, third, 2, 0.05, "")));

    // Four or fewer compared pixels: no degrees of freedom for the bound.
    VihodExt p4, m4;
    for (int i = 0; i < 4; ++i) {
        p4.Residuals.push_back(TIPXY{1, 2, i, 0, 0, 1});
        m4.Residuals.push_back(TIPXY{1, 2, i, 0, 1, 0});
    }
    // The bound is 0 here, not -1: -1 stands for an unusable probability or for lists that were
    // not compared, 0 for too few pixels.
    EXPECT_EQ(cKSI_Small(p4, m4, third, 2, 0.05, "")[1], 0);
}

TEST(FitCriteria, GroupResidualsAndStrobeFiles) {
    orvextest::TempDir tmp;
    std::vector<TALM> results = {spot(5.3, 4.8, 400, 1.2), spot(8.6, 6.1, 250, 1.5)};
    // A stale value that the call has to overwrite.
    results[0].RMSFit = 77;
    std::vector<pixel> pixels;
    for (int y = 2; y <= 8; ++y)
        for (int x = 3; x <= 11; ++x) {
            const double model = gauss(results[0], x, y) + gauss(results[1], x, y);
            // The pattern takes the values -0.5 to 0.5 in steps of 0.25, so residuals are known,
            // not all equal, and the same on every run.
            const double noise = ((x * 7 + y * 3) % 5 - 2) * 0.25;
            pixels.push_back(px(x, y, model + noise, x > 7 ? 1 : 0, y == 8 ? 1 : 0));
        }
    std::vector<double> residuals = {123.0};  // appended to
    std::vector<TIPXY> resPix = {TIPXY{}};    // emptied first
    // The corners are inclusive, in the order left, top, right, bottom: 9 columns by 7 rows, the
    // same pixels as in the loops above.
    const ObjStrob strobe{3, 2, 11, 8};
    cResiduals2DGauss(pixels, results, strobe, tmp.str(), 4, true, residuals, 0.5, resPix);

    ASSERT_EQ(resPix.size(), pixels.size());
    ASSERT_EQ(residuals.size(), pixels.size() + 1);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const pixel& p = pixels[i];
        const double model = gauss(results[0], p.x, p.y) + gauss(results[1], p.x, p.y);
        EXPECT_NEAR(resPix[i].P, model, 1e-12);
        EXPECT_EQ(resPix[i].I, p.A);
        EXPECT_EQ(resPix[i].X, p.x);
        EXPECT_EQ(resPix[i].Y, p.y);
        EXPECT_EQ(resPix[i].Mark, p.bad);
        EXPECT_EQ(resPix[i].Added, p.mark2);
        // The index is shifted by one because the entry put in beforehand stays at the front.
        EXPECT_NEAR(residuals[i + 1], p.A - model, 1e-12);
    }
    // Both results describe the group.
    const double mean = vastrelMath::CalculateAverage(pBracdouble(residuals, 0.02));
    // The mean comes from the trimmed list, the spread about it from the untrimmed one. Of the 64
    // entries one is cut at each end, so the 123 does not move the mean but still enters RMSFit.
    // The other two figures use resPix, which never holds it.
    EXPECT_DOUBLE_EQ(results[0].RMSFit, vastrelMath::CalculateSKO(residuals, mean));
    EXPECT_DOUBLE_EQ(results[0].FitQ1, cHI_1(resPix, 0.5, 0.02));
    EXPECT_DOUBLE_EQ(results[0].FitQ2, cHI_2(resPix, 0.02));
    EXPECT_EQ(results[0].RMSFit, results[1].RMSFit);
    EXPECT_EQ(results[0].FitQ1, results[1].FitQ1);
    EXPECT_EQ(results[0].FitQ2, results[1].FitQ2);
    EXPECT_EQ(results[0].Residuals, resPix);
    EXPECT_EQ(results[1].Residuals, resPix);

    // Matrices: one line per column of the strobe, one value per row.
    const auto measured = readTable(tmp.file("0ADU_4.txt"));
    const auto res = readTable(tmp.file("0RES4.txt"));
    const auto model = readTable(tmp.file("0Model4.txt"));
    const auto m0 = readTable(tmp.file("mi_0_4.txt"));
    const auto m1 = readTable(tmp.file("mi_1_4.txt"));
    for (const auto* t : {&measured, &res, &model, &m0, &m1}) {
        ASSERT_EQ(t->size(), 9u);
        for (const auto& row : *t) ASSERT_EQ(row.size(), 7u);
    }
    for (const auto& p : pixels) {
        const size_t c = static_cast<size_t>(p.x - 3), r = static_cast<size_t>(p.y - 2);
        EXPECT_NEAR(measured[c][r], p.A, 6e-6);
        EXPECT_NEAR(m0[c][r], gauss(results[0], p.x, p.y), 6e-6);
        EXPECT_NEAR(m1[c][r], gauss(results[1], p.x, p.y), 6e-6);
        // Three separately rounded numbers meet here, so the tolerance is wider than for a single
        // one.
        EXPECT_NEAR(model[c][r], m0[c][r] + m1[c][r], 2e-5);
        EXPECT_NEAR(res[c][r], p.A - model[c][r], 2e-5);
    }
}

// A group's figures from its own residuals (the list empty before) are those the trimmed
// functions give one by one, to the bit: on noisy pixels, on pixels whose residuals tie
// (a spot centred on a pixel, values symmetric about it), on two spots, and on lists too
// short to trim or trimmed to one entry.
TEST(FitCriteria, GroupFiguresAreThoseOfTheTrimmedFunctions) {
    struct Case {
        const char* name;
        std::vector<TALM> spots;
        size_t count;  // the first pixels of a 13 x 13 square, row by row
        double noise;  // amplitude of the pattern added to the model
    };
    const std::vector<Case> cases{{"noisy star", {spot(6.3, 5.8, 900, 1.4)}, 169, 3.0},
                                  {"ties about a centred star", {spot(6, 6, 900, 1.4)}, 169, 0.0},
                                  {"two stars", {spot(4.2, 5.1, 600, 1.2), spot(8.7, 6.6, 300, 1.6)}, 169, 2.0},
                                  {"three pixels", {spot(1.2, 0.4, 50, 1.0)}, 3, 1.0},
                                  {"two pixels", {spot(0.2, 0.3, 50, 1.0)}, 2, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<pixel> pixels;
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13 && pixels.size() < c.count; ++x) {
                double model = 0;
                for (const TALM& a : c.spots) model += gauss(a, x, y);
                // Symmetric about (6, 6) where the pattern is zero.
                const int r2 = (x - 6) * (x - 6) + (y - 6) * (y - 6);
                // The last term depends only on the distance from (6, 6) and is added in all
                // cases. Without noise, mirrored pixels around the centred star thus have equal
                // residuals, but not all residuals are equal.
                pixels.push_back(px(x, y, model + c.noise * std::sin(1.7 * x + 2.9 * y) + 0.25 * (r2 % 3)));
            }
        std::vector<TALM> results = c.spots;
        std::vector<double> residuals;
        std::vector<TIPXY> resPix;
        cResiduals2DGauss(pixels, results, ObjStrob{}, "", 0, false, residuals, 2.5, resPix);
        ASSERT_EQ(residuals.size(), pixels.size());
        const double mean = vastrelMath::CalculateAverage(pBracdouble(residuals, 0.02));
        for (const TALM& r : results) {
            // These comparisons are exact on purpose. Floating-point sums depend on the order of
            // their terms, so code that sorts tied residuals differently or adds in another order
            // can fail here although its result is equally accurate.
            EXPECT_EQ(r.RMSFit, vastrelMath::CalculateSKO(residuals, mean));
            EXPECT_EQ(r.FitQ1, cHI_1(resPix, 2.5, 0.02));
            EXPECT_EQ(r.FitQ2, cHI_2(resPix, 0.02));
        }
        if (c.noise == 0) {
            // The case has its ties.
            std::vector<double> sorted = residuals;
            std::sort(sorted.begin(), sorted.end());
            // Guards the case itself: if a change to the pixel pattern removed the ties, the
            // comparison above would still pass but no longer cover them.
            EXPECT_NE(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
        }
    }
}

TEST(FitCriteria, ExactModelHasNoResidual) {
    std::vector<TALM> results = {spot(6, 6, 900, 1.4)};
    std::vector<pixel> pixels;
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 13; ++x) pixels.push_back(px(x, y, gauss(results[0], x, y)));
    std::vector<double> residuals;
    std::vector<TIPXY> resPix;
    cResiduals2DGauss(pixels, results, ObjStrob{0, 0, 12, 12}, "", 0, false, residuals, 3.0, resPix);
    EXPECT_NEAR(results[0].RMSFit, 0, 1e-12);
    // A sum of squares, hence a much tighter limit than for the RMS.
    EXPECT_NEAR(results[0].FitQ1, 0, 1e-20);
}

TEST(FitCriteria, ConversionToSharedResult) {
    // Nearly every field gets a value of its own, so a conversion that mixes up two of them is
    // noticed.
    TFittObject o;
    o.Number = 17;
    o.Peak.X = 40;
    o.Peak.Type = ptPeak0;
    o.KonturIndex = 3;
    o.Asegm = 5000;
    o.Apre = 640;
    o.Width = 2.5;
    o.Numbers = {4};
    o.Pixels = {px(1, 2, 30, 1, 1), px(2, 2, 40)};
    TALM a = spot(40.25, 31.5, 1200, 1.8);
    a.Bkg = 3;
    a.RMSFit = 6;
    a.FitQ1 = 7;
    a.FitQ2 = 8;
    a.Iter = 9;
    a.TypeEndIter = 2;
    a.Residuals = {TIPXY{1, 2, 3, 4, 5, 6}};
    const VihodExt v = GetResalm_Gauss2D(a, o, prLongStar, 5, 100.0, 20.0, bcPltEr);
    EXPECT_EQ(v.Index, 17);
    EXPECT_EQ(v.Peak, o.Peak);
    // Only the part that both types share through TSegmentMeasures is compared, here Asegm, Apre,
    // Width and the rest of that base.
    EXPECT_EQ(static_cast<const TSegmentMeasures&>(v), static_cast<const TSegmentMeasures&>(o));
    EXPECT_EQ(v.PixelCount, 2);
    EXPECT_EQ(v.Pixels, o.Pixels);
    EXPECT_EQ(v.Code, bcPltEr);
    EXPECT_EQ(v.Model, prLongStar);
    EXPECT_EQ(v.X, 40.25);
    EXPECT_EQ(v.Y, 31.5);
    EXPECT_EQ(v.A, 1200);
    // The fitted background arrives in FitValue, not the 100 passed as an argument.
    EXPECT_EQ(v.FitValue, 3);
    EXPECT_EQ(v.sig, 1.8);
    EXPECT_EQ(v.rms, 6);
    EXPECT_EQ(v.FitExtra1, 7);
    EXPECT_EQ(v.FitExtra2, 8);
    EXPECT_EQ(v.Iterations, 9);
    EXPECT_EQ(v.Termination, 2);
    EXPECT_EQ(v.Residuals, a.Residuals);
    EXPECT_DOUBLE_EQ(v.FWHM, 2.355 * 1.8);
    // Both ratios divide by the argument 20: the fitted flux gives 60, the segment flux 250.
    EXPECT_DOUBLE_EQ(v.SNRafit, 1200 / 20.0);
    EXPECT_DOUBLE_EQ(v.SNRasegm, 5000 / 20.0);
    EXPECT_DOUBLE_EQ(v.rms_A, 6 / 1200.0);
    // The same result with another strobe size and background.
    const VihodExt w = GetResalm_Gauss2D(a, o, prLongStar, 99, -7.0, 20.0, bcPltEr);
    EXPECT_EQ(w.FWHM, v.FWHM);
    EXPECT_EQ(w.SNRafit, v.SNRafit);
    EXPECT_EQ(w.A, v.A);
}

TEST(FitCriteria, SmallUtilities) {
    std::vector<VihodExt> rs(4);
    rs[0].A = 2.0;
    rs[1].A = 2.5;
    rs[2].A = -10;
    rs[3].A = 300;
    rs[1].Index = 1;
    rs[3].Index = 3;
    // A flux of exactly 2.0 is still removed while 2.5 stays, and the survivors keep their order.
    pEraseFailBlobs(rs);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].Index, 1);
    EXPECT_EQ(rs[1].Index, 3);

    TFittObject o;
    o.Pixels = {px(10, 20, 1), px(12, 20, 3), px(10, 24, 4)};
    const auto [cx, cy] = calc_xy(o, 10, 20);
    // The centroid is weighted by value and relative to the given origin: x is (0 * 1 + 2 * 3 + 0
    // * 4) / 8 and y is 4 * 4 / 8.
    EXPECT_DOUBLE_EQ(cx, 6.0 / 8.0);
    EXPECT_DOUBLE_EQ(cy, 16.0 / 8.0);
    const auto [nx, ny] = calc_xy(TFittObject{}, 0, 0);
    // Without pixels the total weight is zero and both coordinates are NaN, which callers have to
    // expect.
    EXPECT_TRUE(std::isnan(nx));
    EXPECT_TRUE(std::isnan(ny));

    const std::vector<pixel> tagged = {px(0, 0, 1, 0), px(0, 0, 2, 1), px(0, 0, 4, 1), px(0, 0, 8, 2)};
    // The tag is matched against bad: 2 + 4 = 6. A tag that no pixel carries gives 0.
    EXPECT_EQ(CalcSumBr_multi(tagged, 1), 6);
    EXPECT_EQ(CalcSumBr_multi(tagged, 3), 0);
    EXPECT_EQ(CalcSumBr_multi({}, 0), 0);

    std::vector<double> d = {1, 5, 3};
    // sortDouble orders from large to small.
    std::sort(d.begin(), d.end(), sortDouble);
    EXPECT_EQ(d, (std::vector<double>{5, 3, 1}));

    std::vector<pixel> pts = {px(2, 1, 5), px(1, 9, 0), px(2, 1, 3), px(2, 0, 7)};
    std::sort(pts.begin(), pts.end());
    // Pixels are ordered by x, then y, then value.
    EXPECT_EQ(pts, (std::vector<pixel>{px(1, 9, 0), px(2, 0, 7), px(2, 1, 3), px(2, 1, 5)}));
    EXPECT_TRUE(compare_points(px(1, 1, 1), px(1, 1, 2)));
    // Equal pixels must not compare as less, or std::sort would lose the strict ordering it
    // requires.
    EXPECT_FALSE(compare_points(px(1, 1, 2), px(1, 1, 2)));
    // The two flags differ here; only position and value decide equality.
    EXPECT_TRUE(equal_points(px(1, 2, 3, 1, 1), px(1, 2, 3)));
    EXPECT_FALSE(equal_points(px(1, 2, 3), px(1, 2, 4)));
}
