// The profile sigma of a piece of a streak, the median of a path model along X and the
// two orderings of a contour list.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ap.h"
#include "measure/correlation/ProfileSigma.h"
#include "vastrel/core/FuncRes.h"

using namespace vastrelMath;

namespace {

// A cross profile A exp(-(y - c)^2 / (2 s^2)) sampled at whole rows, three columns of it.
std::vector<pixelD> Profile(double A, double c, double s, int halfWidth = 6) {
    std::vector<pixelD> points;
    for (int x = 0; x < 3; ++x)
        for (int y = -halfWidth; y <= halfWidth; ++y)
            points.push_back(pixelD{double(x), double(y), A * std::exp(-(y - c) * (y - c) / (2 * s * s)), 0, 0});
    return points;
}

int CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const VastrelException& e) {
        return e.getCode();
    }
    return 0;
}

TObjKontur Tagged(double sigma, int tag) {
    TObjKontur c;
    c.Sigma = sigma;
    c.Text = std::to_string(tag);
    return c;
}

std::string Tags(const std::vector<TObjKontur>& contours) {
    std::string s;
    for (const auto& c : contours) s += c.Text;
    return s;
}

}  // namespace

TEST(ProfileSigma, RecoversTheWidthOfSampledProfiles) {
    struct Case {
        double A, c, s;
    };
    // Centred on a row, so that the largest sample is the amplitude the bounds allow.
    for (const Case k : {Case{100, 0, 0.7}, Case{100, 1, 1.5}, Case{5, -1, 2.5}, Case{40, 2, 3.5}}) {
        SCOPED_TRACE("sigma " + std::to_string(k.s) + " centre " + std::to_string(k.c));
        EXPECT_NEAR(pcalcSigmaPart(Profile(k.A, k.c, k.s, 9), 200), k.s, 1e-3);
    }
}

TEST(ProfileSigma, StaysWithinItsBoundsWhateverStopsIt) {
    // Wider or narrower than the bounds allow, and cut short after a step or two.
    for (double s : {0.02, 0.5, 8.0, 30.0})
        for (int limit : {1, 2, 200}) {
            SCOPED_TRACE("sigma " + std::to_string(s) + " limit " + std::to_string(limit));
            const double fitted = pcalcSigmaPart(Profile(50, 0.5, s), limit);
            EXPECT_GE(fitted, 0.1);
            EXPECT_LE(fitted, 4.0);
        }
    EXPECT_NEAR(pcalcSigmaPart(Profile(50, 0, 30.0), 200), 4.0, 1e-9);
}

TEST(ProfileSigma, NegativeProfileIsFittedWithinOrderedBounds) {
    // The largest value is negative: the amplitude interval is handed over in order and
    // the fit ends inside the sigma bounds instead of failing.
    std::vector<pixelD> points = Profile(-20, 0, 1.5);
    for (auto& p : points) p.A -= 1;
    const double fitted = pcalcSigmaPart(points, 200);
    EXPECT_TRUE(std::isfinite(fitted));
    EXPECT_GE(fitted, 0.1);
    EXPECT_LE(fitted, 4.0);
}

TEST(ProfileSigma, StartVectorAndResiduals) {
    std::vector<pixelD> points = {{0, -1, 3, 0, 0}, {0, 0, 8, 0, 0}, {0, 2, -4, 0, 0}};
    const alglib::real_1d_array p = make_init_params_sig(points);
    ASSERT_EQ(p.length(), 3);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 4);
    EXPECT_EQ(p[2], 1.5);
    // The first value counts too, even when it is the largest and negative.
    EXPECT_EQ(make_init_params_sig({{0, 0, -6, 0, 0}, {0, 1, -8, 0, 0}})[1], -3);
    EXPECT_EQ(make_init_params_sig({})[1], 0);

    alglib::real_1d_array q("[0.5,2,1.25]");
    alglib::real_1d_array f("[0,0,0]");
    function_sigma(q, f, &points);
    for (int i = 0; i < 3; ++i) {
        const double d = points[size_t(i)].y - 0.5;
        EXPECT_DOUBLE_EQ(f[i], points[size_t(i)].A - 2 * std::exp(-d * d / (2 * 1.25 * 1.25)));
    }
    EXPECT_EQ(CodeOf([] { pcalcSigmaPart({}, 10); }), 1003);
}

TEST(MedianX, SplitsTheSmoothedAmplitude) {
    // A single spot: its own X within x0 +- 10, the nearer bound beyond; and x0 itself
    // where the spot's smoothed amplitude does not reach x0 (no gradient to follow).
    struct Case {
        double X, sigma, x0, expected;
    };
    for (const Case k : {Case{3.3, 1.2, 0, 3.3}, Case{-4.1, 1.2, -1, -4.1}, Case{0.001, 1.2, 0, 0.001},
                         Case{14, 6, 0, 10}, Case{-4, 3, 12, 2}, Case{9.9, 1.2, 0, 0}}) {
        SCOPED_TRACE("spot at " + std::to_string(k.X) + " from " + std::to_string(k.x0));
        TParamUniformModel m;
        m.sigma = k.sigma;
        m.points = {{k.X, 0, 7}};
        EXPECT_NEAR(calcMedianX(m, k.x0), k.expected, 0.05);
    }

    // Unequal spots: the balance point found by bisection over the same definition.
    TParamUniformModel m;
    m.sigma = 1.5;
    m.points = {{-3, 0, 1}, {0, 1, 2}, {2, -1, 5}};
    auto balance = [&](double c) {
        double l = 0, r = 0;
        for (const auto& g : m.points) {
            const double phi = 0.5 * (1 + std::erf((c - g.X) / std::sqrt(2.0) / m.sigma));
            l += g.A * phi;
            r += g.A * (1 - phi);
        }
        return l - r;
    };
    double lo = -10, hi = 10;
    for (int i = 0; i < 100; ++i) (balance(0.5 * (lo + hi)) < 0 ? lo : hi) = 0.5 * (lo + hi);
    EXPECT_NEAR(calcMedianX(m, 0), 0.5 * (lo + hi), 0.05);

    alglib::real_1d_array c = make_init_ParamsX(1.0);
    double f = -1;
    function1_func(c, f, &m);
    EXPECT_NEAR(f, std::fabs(balance(1.0)), 1e-12);
    TParamUniformModel empty;
    empty.sigma = 1;
    function1_func(c, f, &empty);
    EXPECT_EQ(f, 0);
}

TEST(MedianX, DistributionFunction) {
    EXPECT_DOUBLE_EQ(distributionFunction(2, 2, 3), 0.5);
    EXPECT_NEAR(distributionFunction(5, 2, 3), 0.8413447460685429, 1e-15);
    EXPECT_NEAR(distributionFunction(-1, 2, 1.5), 0.022750131948179195, 1e-15);
}

TEST(ContourOrder, BySigmaAscendingFromFreshContours) {
    std::vector<TObjKontur> contours = {Tagged(2.5, 0), Tagged(0.5, 1), Tagged(9, 2), Tagged(1, 3)};
    const int32_t before = TRecPeak::idCounter;
    SortBySigma(contours);
    EXPECT_EQ(TRecPeak::idCounter - before, 4);
    EXPECT_EQ(Tags(contours), "1302");
    std::vector<TObjKontur> none;
    SortBySigma(none);
    EXPECT_TRUE(none.empty());
}

TEST(ContourOrder, ByCorrelationOfTheReversedList) {
    // Record j belongs to contour n - 1 - j: keys 0.3 0.1 0.4 0.2 sort to records
    // 1, 3, 0, 2, that is contours 2, 0, 3, 1.
    std::vector<TObjKontur> contours = {Tagged(0, 0), Tagged(0, 1), Tagged(0, 2), Tagged(0, 3)};
    const std::vector<TParametrsCorrelation> corr = {{0, 0, 0.3}, {0, 0, 0.1}, {0, 0, 0.4},
                                                     {0, 0, 0.2}, {0, 0, -5}};
    const int32_t before = TRecPeak::idCounter;
    SortByCorr(contours, corr);
    EXPECT_EQ(TRecPeak::idCounter, before);
    EXPECT_EQ(Tags(contours), "2031");

    std::vector<TObjKontur> none;
    SortByCorr(none, {});
    EXPECT_TRUE(none.empty());
    std::vector<TObjKontur> two = {Tagged(0, 0), Tagged(0, 1)};
    EXPECT_EQ(CodeOf([&] { SortByCorr(two, {{0, 0, 1}}); }), 1003);
    EXPECT_EQ(Tags(two), "01");
}
