// The analytic streak fit: its start and box, recovery of the model it is built on (on the
// super-object's own grid, so wrap-around of a grid of another size would show), the
// frame writer's trail, and the renderers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "../../src/correlation/FftwBuffers.h"
#include "SyntheticFrame.h"
#include "measure/correlation/ComplexArray.h"
#include "measure/streak/AnalyticFit.h"

using namespace vastrelMath;

namespace {

// Every pixel of a cols x rows box at (0, 0).
std::vector<pixel> Box(int cols, int rows) {
    std::vector<pixel> out;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) out.push_back(pixel{x, y, 0, 0, 0});
    return out;
}

}  // namespace

TEST(AnalyticFit, StartAndBounds) {
    TParamNumericallyModel m{{pixel{0, 0, 2, 0, 0}, pixel{3, 1, 4, 0, 0}}, 1.5, 0.5};
    const auto s = make_init_params_CCSFA(m, 30, 10, 1.2);
    EXPECT_EQ(s, (std::vector<double>{1.5, 0.5, 7, 30, 1.2, 6}));
    std::vector<double> lo, hi;
    make_init_boundary_CCSFA(s, 0.001, 100000, 5, 5, 2.0, 0.5, 2.0, 0.5, 1.0, lo, hi);
    const std::vector<double> wantLo{-3.5, -4.5, 5, 28, 0.6, 0.006}, wantHi{6.5, 5.5, 10, 32, 2.4, 600000};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(lo[i], wantLo[i], 1e-12);
        EXPECT_NEAR(hi[i], wantHi[i], 1e-9);
    }
}

TEST(AnalyticFit, RecoversTheModelOnItsOwnGrid) {
    // A 21 x 11 grid; the blur of a streak at 30 degrees reaches its edges.
    const int W = 21, H = 11;
    fftwbuf::Plans plans(W, H);
    const TParamNumericallyModel m =
        caclModelUniformDirect(Box(W, H), 900, 1.3, 10.4, 5.3, 8.2, 30, W, H, plans.backward);
    ASSERT_EQ(m.Pixels.size(), size_t(W * H));
    double sum = 0;
    for (const auto& p : m.Pixels) sum += p.A;
    EXPECT_NEAR(sum, 900, 1e-6);  // the spectrum's zero frequency is the total
    EXPECT_EQ(m.Xc, 10.4);
    TParamNumericallyModel start = m;
    start.Xc = 10;
    start.Yc = 5;
    const TResultCCSFA r = calculationCenterFittingAnalitic(start, 31.5, 10.5, 1.5);
    EXPECT_NEAR(r.L, 8.2, 1e-3);
    EXPECT_NEAR(r.Angle, 30, 1e-3);
    EXPECT_NEAR(r.Sigma, 1.3, 1e-3);

    // The same pixels away from the origin fit the same.
    TParamNumericallyModel moved = start;
    for (auto& p : moved.Pixels) {
        p.x += 40;
        p.y += 7;
    }
    moved.Xc += 40;
    moved.Yc += 7;
    const TResultCCSFA r2 = calculationCenterFittingAnalitic(moved, 31.5, 10.5, 1.5);
    EXPECT_NEAR(r2.L, 8.2, 1e-3);

    // The angle cannot leave its start +- 2 degrees.
    const TResultCCSFA far = calculationCenterFittingAnalitic(start, 25, 10.5, 1.5);
    EXPECT_GE(far.Angle, 23 - 1e-12);
    EXPECT_LE(far.Angle, 27 + 1e-12);
    EXPECT_GT(far.Angle, 26.9);

    EXPECT_EQ(calculationCenterFittingAnalitic(TParamNumericallyModel{}, 12, 9, 1.1),
              (TResultCCSFA{9, 12, 1.1}));
}

TEST(AnalyticFit, FrameWriterTrail) {
    constexpr double kPi = std::numbers::pi;
    // A short trail in a snug box, and a long one in a wide box, whose total is thousands
    // of times its mean pixel: both must be reached within the fit's 100 steps.
    struct Case {
        double L;
        int x0, x1, y0, y1;
    };
    for (const Case& k : {Case{12, 38, 67, 26, 56}, Case{30, 2, 102, 2, 78}}) {
        SCOPED_TRACE(k.L);
        const double angle = 20, sigma = 1.5, xc = 52.3, yc = 40.6;
        orvextest::SynthFrame f;
        f.width = 104;
        f.height = 80;
        f.background = 0;
        f.noise = 0;
        const double c = std::cos(angle / 180 * kPi), s = std::sin(angle / 180 * kPi);
        f.trails.push_back({xc - k.L / 2 * c, yc - k.L / 2 * s, xc + k.L / 2 * c, yc + k.L / 2 * s, 20000, sigma});
        const Matrix2D<double> img = orvextest::RenderFrame(f);
        TParamNumericallyModel m;
        for (int y = k.y0; y < k.y1; ++y)
            for (int x = k.x0; x < k.x1; ++x) m.Pixels.push_back(pixel{x, y, img(y, x), 0, 0});
        m.Xc = 52;
        m.Yc = 41;
        const TResultCCSFA r = calculationCenterFittingAnalitic(m, 21, 1.25 * k.L, 1.2);
        // The writer lays n = 4 L + 1 point sources 0.25 apart from end to end: a uniform
        // segment of n x 0.25 = L + 0.25.
        EXPECT_NEAR(r.L, k.L + 0.25, 0.1);
        EXPECT_NEAR(r.Angle, angle, 0.2);
        EXPECT_NEAR(r.Sigma, sigma, 0.05);
    }
}

TEST(AnalyticFit, CutOutModel) {
    // 20 x 1.26 = 25.2 rounds to 25 cells each side.
    const TParamNumericallyModel m = caclAnaliticModelUniformDirect(1000, 1.26, 6, 0, 10, 4, 0.0);
    ASSERT_FALSE(m.Pixels.empty());
    // With fraction 0 every cell above 0 is kept: the box is at most the padded grid.
    int maxX = 0, maxY = 0, minX = 1 << 30, minY = 1 << 30;
    for (const auto& p : m.Pixels) {
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
    }
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(minY, 0);
    EXPECT_LE(maxX, 10 + 50 - 1);
    EXPECT_LE(maxY, 4 + 50 - 1);
    // Every cell kept: the whole padded grid, 10 + 2 x 25 by 4 + 2 x 25, centre (30, 27).
    const TParamNumericallyModel all = caclAnaliticModelUniformDirect(1000, 1.26, 6, 0, 10, 4, -1e300);
    EXPECT_EQ(all.Pixels.size(), 60u * 54u);
    EXPECT_EQ(all.Xc, 30);
    EXPECT_EQ(all.Yc, 27);
    EXPECT_EQ(all.Pixels.back().x, 59);
    EXPECT_EQ(all.Pixels.back().y, 53);
    // The grid centre (W/2, H/2) = (30, 27) moved with the pixels.
    const TParamNumericallyModel half = caclAnaliticModelUniformDirect(1000, 1.26, 6, 0, 10, 4, 0.5);
    ASSERT_FALSE(half.Pixels.empty());
    double sx = 0, sw = 0;
    for (const auto& p : half.Pixels) {
        sx += p.x * p.A;
        sw += p.A;
    }
    EXPECT_NEAR(sx / sw, half.Xc, 0.01);
    EXPECT_GT(half.Xc, 0);
}
