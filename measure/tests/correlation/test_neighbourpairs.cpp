// Neighbour groups from result lists, the pair and merged variants of every neighbour,
// and a joint fit of a pair against the fit of its merged object.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/correlation/GaussFit.h"
#include "measure/correlation/NeighbourPairs.h"
#include "measure/correlation/PointFitting.h"
#include "measure/correlation/SuperObject.h"
#include "test_pointfitting_support.h"
#include "SyntheticFrame.h"

using namespace FittingNeighbours;

namespace {

struct Scene {
    Matrix2D<double> frame;
    std::vector<TObjKontur> contours;
    std::vector<VihodExt> results;
};

// Three stars; contours of 29, 13 and 5 pixels whose own values are 0 (the groups take
// the frame's); the results list them in another order.
Scene MakeScene() {
    orvextest::SynthFrame f;
    f.width = f.height = 80;
    f.background = 100;
    f.noise = 0;
    f.stars = {{30.2, 30.4, 20000, 1.5}, {35.3, 31.2, 6000, 1.5}, {18.0, 45.0, 3000, 1.5}};
    Scene s;
    s.frame = orvextest::RenderFrame(f);
    const int cx[3] = {30, 35, 18}, cy[3] = {30, 31, 45};
    const double radius[3] = {3.0, 2.0, 1.3};
    for (int i = 0; i < 3; ++i) {
        TObjKontur c = fittest::DiscContour(s.frame, cx[i], cy[i], radius[i], i, 100);
        for (auto& p : c.Pixels) {
            p.A = 0;
            p.bad = 4;
        }
        c.Pixels.back().bad = 9;
        s.contours.push_back(c);
    }
    s.results.resize(3);
    s.results[0].KonturIndex = 2;
    s.results[1].KonturIndex = 0;
    s.results[2].KonturIndex = 1;
    return s;
}

}  // namespace

TEST(NeighbourPairs, GroupsFromNeighbourLists) {
    const Scene s = MakeScene();
    ASSERT_EQ(s.contours[0].Pixels.size(), 29u);
    ASSERT_EQ(s.contours[1].Pixels.size(), 13u);
    ASSERT_EQ(s.contours[2].Pixels.size(), 5u);
    const std::vector<std::vector<int32_t>> lists{{1, 2, 0}, {2}, {2, 1}};
    const auto groups = Res_SavToNeighObject(lists, s.results, s.frame, s.contours);
    ASSERT_EQ(groups.size(), 2u);  // a list of one entry makes no group
    ASSERT_EQ(groups[0].size(), 3u);
    ASSERT_EQ(groups[1].size(), 2u);
    // Ordered by the contours' pixel counts, largest first: the main object leads.
    EXPECT_EQ(groups[0][0].Number, 0);
    EXPECT_EQ(groups[0][1].Number, 1);
    EXPECT_EQ(groups[0][2].Number, 2);
    EXPECT_EQ(groups[1][0].Number, 0);
    EXPECT_EQ(groups[1][1].Number, 1);
    for (size_t g = 0; g < groups.size(); ++g) {
        for (const auto& o : groups[g]) {
            EXPECT_EQ(o.Aux1, g == 0 ? 0 : 2);  // the list's position
            const TObjKontur& c = s.contours[size_t(o.Number)];
            EXPECT_EQ(o.Peak, c.Peak);
            ASSERT_EQ(o.Pixels.size(), c.Pixels.size());
            for (size_t k = 0; k < o.Pixels.size(); ++k) {
                EXPECT_EQ(o.Pixels[k].A, s.frame(uint64_t(c.Pixels[k].y), uint64_t(c.Pixels[k].x)));
                EXPECT_EQ(o.Pixels[k].bad, 0);
            }
        }
    }
    // Entries that point nowhere are left out.
    const auto partial = Res_SavToNeighObject({{0, 7, 1}}, s.results, s.frame, s.contours);
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_EQ(partial[0].size(), 2u);
}

TEST(NeighbourPairs, VariantsAndMergedObjects) {
    const Scene s = MakeScene();
    const auto groups = Res_SavToNeighObject({{1, 2, 0}, {2}, {2, 1}}, s.results, s.frame, s.contours);
    std::vector<std::vector<TFittObject>> withLone = groups;
    withLone.push_back({groups[0][0]});  // a group of one gives no variant
    const auto variants = NeighObjectToVENOCHEK(withLone, s.frame, s.contours);
    ASSERT_EQ(variants.size(), 3u);
    const std::vector<std::pair<int32_t, int32_t>> pairs{{0, 1}, {0, 2}, {0, 1}};
    for (size_t v = 0; v < variants.size(); ++v) {
        SCOPED_TRACE(v);
        ASSERT_EQ(variants[v].size(), 2u);
        const auto& pair = variants[v][0];
        const auto& merged = variants[v][1];
        ASSERT_EQ(pair.size(), 2u);
        ASSERT_EQ(merged.size(), 1u);
        EXPECT_EQ(pair[0].Number, pairs[v].first);
        EXPECT_EQ(pair[1].Number, pairs[v].second);

        // The merged object: the main object with the neighbour contour's pixels appended,
        // raw frame values, the contour pixel's own mark and mark2 = 1; its box recomputed.
        const TFittObject& main = pair[0];
        const TObjKontur& nc = s.contours[size_t(pair[1].KonturIndex)];
        const TFittObject& m = merged[0];
        ASSERT_EQ(m.Pixels.size(), main.Pixels.size() + nc.Pixels.size());
        for (size_t k = 0; k < main.Pixels.size(); ++k) EXPECT_EQ(m.Pixels[k], main.Pixels[k]);
        int32_t x1 = m.Pixels[0].x, y1 = m.Pixels[0].y, x2 = 0, y2 = 0;
        for (size_t k = 0; k < nc.Pixels.size(); ++k) {
            const pixel& p = m.Pixels[main.Pixels.size() + k];
            const pixel& q = nc.Pixels[k];
            EXPECT_EQ(p, (pixel{q.x, q.y, s.frame(uint64_t(q.y), uint64_t(q.x)), q.bad, 1}));
        }
        for (const auto& p : m.Pixels) {
            x1 = std::min(x1, p.x);
            y1 = std::min(y1, p.y);
            x2 = std::max(x2, p.x);
            y2 = std::max(y2, p.y);
        }
        EXPECT_EQ(m.Bounds, (TStrobe{x1, y1, x2, y2}));
        TFittObject rest = m;
        rest.Pixels = main.Pixels;
        rest.Bounds = main.Bounds;
        EXPECT_EQ(rest, main);
    }
}

// Two real stars: fitted as a pair the model explains the pixels; as one merged object it
// cannot, which is what the comparison of the variants is for.
TEST(NeighbourPairs, PairFitsBetterThanMerged) {
    const Scene s = MakeScene();
    const auto groups = Res_SavToNeighObject({{1, 2}}, s.results, s.frame, s.contours);
    ASSERT_EQ(groups.size(), 1u);
    auto variants = NeighObjectToVENOCHEK(groups, s.frame, s.contours);
    ASSERT_EQ(variants.size(), 1u);
    auto fit = [&](std::vector<TFittObject> group) {
        for (auto& o : group)
            for (auto& p : o.Pixels) p.A -= 100;  // the frame's background
        std::vector<pixel> pixels = GetUniqListPix(group);
        vastrelMath::CalcSumBr_multiProporcia(pixels, group);
        std::ofstream closed1, closed2;
        std::vector<double> residuals;
        auto r = alm_Gauss2DAnomalPixel(pixels, group, 10, ObjStrob{}, 0, 1.5, false, false, true,
                                        1e-4, 1e-7, 1e-3, 30, 100, 1, 1, "", 0, residuals, false, 1,
                                        20, 10, 10, closed1, closed2);
        return r;
    };
    const auto pair = fit(variants[0][0]);
    const auto merged = fit(variants[0][1]);
    ASSERT_EQ(pair.size(), 2u);
    ASSERT_EQ(merged.size(), 1u);
    // The larger contour, the brighter star, leads.
    EXPECT_NEAR(pair[0].X, 30.2, 0.01);
    EXPECT_NEAR(pair[1].X, 35.3, 0.01);
    EXPECT_LT(pair[0].RMSFit, 1.0);
    EXPECT_GT(merged[0].RMSFit, 10 * pair[0].RMSFit);
}
