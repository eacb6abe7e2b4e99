// Sections across a streak: how many the Wu and strip builders lay out, which they leave
// out for too little signal or an unusable profile, the weighted and fitted centres of a
// known profile, and the start of the profile fits at the first of equal maxima.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "measure/streak/StreakAxis.h"
#include "measure/streak/StreakCentre.h"

using namespace vastrelMath;

namespace {

// A horizontal band of rows y0 - 6 .. y0 + 6 over columns x0 .. x1, Gaussian across
// (centre yc, sigma 1.2) and flat along.
TParamNumericallyModel Band(int x0, int x1, int y0, double yc, double scale = 100) {
    TParamNumericallyModel m;
    for (int x = x0; x <= x1; ++x)
        for (int y = y0 - 6; y <= y0 + 6; ++y)
            m.Pixels.push_back(pixel{x, y, scale * std::exp(-(y - yc) * (y - yc) / (2 * 1.2 * 1.2)), 0, 0});
    m.Xc = 0.5 * (x0 + x1);
    m.Yc = y0;
    return m;
}

TEST(StreakSections, WuBuilderSpansAtLeastFourEachSide) {
    const TParamNumericallyModel m = Band(0, 40, 20, 20.3);
    for (const bool fit : {false, true}) {
        SCOPED_TRACE(fit ? "profile fit" : "weights");
        // length x factor = 2: the span is still x0 - 4 .. x0 + 4.
        std::vector<TSectParam> s{TSectParam{-1, -1, -1, -1}};
        calcListSectPar(m, 0, 2, 1, 1, 1.5, fit, 0, s);
        ASSERT_EQ(s.size(), 1u + 9u);  // appended behind what was there
        EXPECT_EQ(s[0], (TSectParam{-1, -1, -1, -1}));
        for (size_t i = 1; i < s.size(); ++i) {
            EXPECT_NEAR(s[i].X, m.Xc - 4 + double(i - 1), 1e-9);
            EXPECT_NEAR(s[i].Y, 20.3, fit ? 1e-3 : 0.02);
            if (fit) {
                EXPECT_NEAR(s[i].Sig, 1.2, 1e-3);
                EXPECT_NEAR(s[i].A, 100, 0.1);
            } else {
                EXPECT_EQ(s[i].Sig, 0);
            }
        }
        // A longer span: x0 - 10 .. x0 + 10 every 2.
        std::vector<TSectParam> wide;
        calcListSectPar(m, 0, 20, 1, 2, 1.5, fit, 0, wide);
        EXPECT_EQ(wide.size(), 11u);
    }
}

TEST(StreakSections, SectionsWithTooLittleSignalAreLeftOut) {
    // The band ends at column 12; sections run over columns 6 .. 18 around it.
    TParamNumericallyModel m = Band(0, 12, 20, 20);
    m.Xc = 12;
    std::vector<TSectParam> s;
    calcListSectPar(m, 0, 12, 1, 1, 1.5, false, 0, s);
    EXPECT_EQ(s.size(), 7u);  // columns 6 .. 12; beyond, no pixel
    // A column with exactly 4 non-zero steps is left out, one with 5 kept.
    TParamNumericallyModel thin;
    for (int x = 0; x <= 8; ++x)
        for (int y = 0; y < (x < 4 ? 4 : 5); ++y) thin.Pixels.push_back(pixel{x, y, 10, 0, 0});
    thin.Pixels.push_back(pixel{0, 7, 0, 0, 0});  // stretches the box without signal
    thin.Xc = 4;
    thin.Yc = 2;
    std::vector<TSectParam> t;
    calcListSectPar(thin, 0, 8, 1, 1, 1.5, false, 0, t);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_NEAR(t.front().X, 4, 1e-9);
    // Profile fits need a positive maximum and a positive sigma0; such sections go.
    TParamNumericallyModel dark = Band(0, 20, 20, 20, -50);
    std::vector<TSectParam> none;
    calcListSectPar(dark, 0, 8, 1, 1, 1.5, true, 0, none);
    calcListSectParStrip(dark, 0, 8, 1, 1, 3, 1.5, true, 0, none);
    calcListSectPar(m, 0, 8, 1, 1, 0, true, 0, none);
    calcListSectParStrip(m, 0, 8, 1, 1, 3, -1, true, 0, none);
    EXPECT_TRUE(none.empty());
    // Called directly, such a fit is refused rather than handed to the optimiser.
    EXPECT_ANY_THROW(estimationSectionParametersNitka({-1, -2, -3}, {1, 2, 3}, {0, 0, 0}, 1, 0, 3, 0, 1.5, false, 100, 0, 0, 0));
}

TEST(StreakSections, StripBuilderMakesAtLeastFourStrips) {
    const TParamNumericallyModel m = Band(0, 40, 20, 20.3);
    for (const bool fit : {false, true}) {
        SCOPED_TRACE(fit ? "profile fit" : "weights");
        std::vector<TSectParam> s;
        calcListSectParStrip(m, 0, 1, 1, 1, 3, 1.5, fit, 0, s);  // floor(1 / 1) + 1 = 2 -> 4
        ASSERT_EQ(s.size(), 4u);
        for (size_t k = 0; k < s.size(); ++k) {
            EXPECT_NEAR(s[k].X, m.Xc - 0.5 + double(k), 1e-9);
            EXPECT_NEAR(s[k].Y, 20.3, fit ? 1e-3 : 0.02);
        }
        std::vector<TSectParam> many;
        calcListSectParStrip(m, 0, 10, 1, 2, 3, 1.5, fit, 0, many);  // floor(10 / 2) + 1
        EXPECT_EQ(many.size(), 6u);
    }
    // A strip whose bounds fall exactly on the pixel columns holds one column only (13
    // points), one narrower than a pixel with fewer than 3 points is left out.
    TParamNumericallyModel short3;
    for (int y = 0; y < 2; ++y) short3.Pixels.push_back(pixel{5, y, 1, 0, 0});
    short3.Xc = 5;
    std::vector<TSectParam> s;
    calcListSectParStrip(short3, 0, 1, 1, 1, 2, 1.5, false, 0, s);
    EXPECT_TRUE(s.empty());
    const std::vector<pixelD> strip = getPartPixels(coordTransform(m.Pixels, m.Xc, m.Yc, 0), -1, 1);
    EXPECT_EQ(strip.size(), 13u);
}

TEST(StreakSections, ProfileFitsStartAtTheFirstOfEqualMaxima) {
    const std::vector<double> v{1, 3, 3, 2};
    const std::vector<double> at = make_init_params_section_strip(v, {10, 11, 12, 13}, 1.5);
    EXPECT_EQ(at, (std::vector<double>{11, 3, 1.5}));
    const std::vector<double> steep = make_init_params_section_nitka(v, {0, 0, 0, 0}, {20, 21, 22, 23}, true, 2);
    EXPECT_EQ(steep, (std::vector<double>{21, 3, 2}));
    EXPECT_EQ(make_scale_nitka({4, -7, 1}), (std::vector<double>{1, 7, 0.1}));
}

TEST(StreakSections, WuSectionSamplesAndWeights) {
    // Section end points: one section when first and last coincide.
    std::vector<pixelD> starts, ends;
    calcCoordinatesStartEndPointsSections(10, 20, 90, 1, 3, -2, 3, 2, starts, ends);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_NEAR(starts[0].x, 12, 1e-12);  // (3, -2) of the axis frame at 90 degrees
    EXPECT_NEAR(starts[0].y, 23, 1e-12);
    EXPECT_NEAR(ends[0].x, 8, 1e-12);
    // Brightness per step: the two cells of a step, weighted, the last pixel of a cell.
    const std::vector<pixel> px{{1, 1, 5, 0, 0}, {1, 2, 7, 0, 0}, {1, 2, 9, 0, 0}, {2, 1, 4, 0, 0}};
    const std::vector<pixelD> cells{{1, 1, 0.25, 0, 0}, {1, 2, 0.75, 0, 0}, {2, 1, 0.5, 0, 0}, {2, 2, 0.5, 0, 0}};
    std::vector<double> b;
    int32_t count = -1;
    calcBrightnessPixSection(px, cells, 1, b, count);
    EXPECT_EQ(b, (std::vector<double>{0.25 * 4 + 0.75 * 8, 0.5 * 3}));
    EXPECT_EQ(count, 2);
    // Weighted centre of a steep section: along the rows, x from the line.
    const TSectParam w = estimationSectionWeightBrightnessAndXY({1, 2, 1}, {0, 0, 0}, {4, 5, 6}, 2, 4, 4, 8, true);
    EXPECT_DOUBLE_EQ(w.Y, 5);
    EXPECT_DOUBLE_EQ(w.X, 2.5);
    EXPECT_DOUBLE_EQ(w.A, 4.0 / 3);
}

}  // namespace
