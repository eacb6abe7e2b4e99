// Widths of irregular objects from drawn trails, strip centres across a super-object, the
// uniform model of a trail and its residual.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SyntheticFrame.h"
#include "measure/streak/IrregularFitting.h"

namespace {

constexpr double kBackground = 100;

// Horizontal trails of cross-section sigma 1.5 drawn on one noisy frame; each contour is a
// band of pixels around its trail, its centre the trail's middle.
std::vector<TObjKontur> DrawnTrails() {
    orvextest::SynthFrame f;
    f.width = 160;
    f.height = 90;
    f.background = kBackground;
    f.noise = 3;
    f.seed = 77;
    const double rows[] = {20.5, 45.25, 70.75};
    for (double y : rows) f.trails.push_back(orvextest::SynthTrail{40, y, 110, y, 70000, 1.5});
    const Matrix2D<double> frame = orvextest::RenderFrame(f);
    std::vector<TObjKontur> contours;
    for (double y : rows) {
        TObjKontur c;
        for (int r = int(y) - 6; r <= int(y) + 6; ++r)
            for (int x = 36; x <= 114; ++x) c.Pixels.push_back(pixel{x, r, frame(uint64_t(r), uint64_t(x)), 0, 0});
        c.Xc = 75;
        c.Yc = y;
        contours.push_back(c);
    }
    return contours;
}

TEST(IrregularWidths, DrawnTrailsGetTheirCrossSection) {
    std::vector<TObjKontur> contours = DrawnTrails();
    const std::vector<double> widths =
        IrregularFitting::calcPrecisionSigmaObj(contours, 15, 0, kBackground, 100);
    ASSERT_EQ(widths.size(), contours.size());
    for (size_t i = 0; i < widths.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(widths[i], 1.5, 0.15);
        EXPECT_EQ(contours[i].Width, widths[i]);
    }
    std::vector<TObjKontur> again = DrawnTrails();
    EXPECT_NEAR(IrregularFitting::pcalcPrecisionSigmaObj(again, 15, 0, kBackground), 1.5, 0.15);

    std::vector<TObjKontur> none;
    EXPECT_TRUE(IrregularFitting::calcPrecisionSigmaObj(none, 15, 0, 0, 100).empty());
    EXPECT_EQ(IrregularFitting::pcalcPrecisionSigmaObj(none, 15, 0, 0), 0.0);
}

TEST(IrregularWidths, UniformModelOfATrail) {
    std::vector<TObjKontur> contours = DrawnTrails();
    for (auto& c : contours) c.Angle = 0;
    contours[0].Angle = 40;  // the median ignores one stray angle
    std::vector<pixel> pixels = contours[1].Pixels;
    for (auto& p : pixels) p.A -= kBackground;
    const TParamUniformModel model = IrregularFitting::calcParametersIrregularModel(
        contours, pixels, contours[1].Xc, contours[1].Yc, 0, 100);
    ASSERT_GE(model.points.size(), 10u);
    EXPECT_NEAR(model.sigma, 1.5, 0.2);
    for (const auto& s : model.points) {
        EXPECT_GT(s.A, 0.0);
        EXPECT_LT(std::fabs(s.Y), 1.0);
    }
    // The model explains the trail to the noise, far below its peak.
    const double rms = IrregularFitting::calcStandardDeviation(contours[1].Pixels, model,
                                                               contours[1].Xc, contours[1].Yc,
                                                               kBackground);
    EXPECT_LT(rms, 15.0);
}

TEST(IrregularWidths, StandardDeviationOfAUniformModel) {
    TParamUniformModel model;
    model.sigma = 2;
    model.points = {{0, 0, 10}, {3, 0, 5}};
    std::vector<pixel> pixels;
    for (int x = -4; x <= 8; ++x) {
        double v = 0;
        for (const auto& g : model.points)
            v += g.A * std::exp(-((x - g.X) * (x - g.X) + (7 - 10 - g.Y) * (7 - 10 - g.Y)) / 8.0);
        pixels.push_back(pixel{x + 20, 7, v + 50 + ((x % 2) ? 2.0 : -2.0), 0, 0});
    }
    // Residuals of +-2 about the model.
    EXPECT_NEAR(IrregularFitting::calcStandardDeviation(pixels, model, 20, 10, 50), 2.0, 1e-12);
    EXPECT_EQ(IrregularFitting::calcStandardDeviation({}, model, 0, 0, 0), 0.0);
}

// Rows y = -1, 0, 1 of columns 0 .. 10 about the centre (0, 0); value 1 + x.
TParamNumericallyModel Bar(int yLow = -1, int yHigh = 1) {
    TParamNumericallyModel m;
    for (int y = yLow; y <= yHigh; ++y)
        for (int x = 0; x <= 10; ++x) m.Pixels.push_back(pixel{x, y, 1.0 + x, 0, 0});
    return m;
}

TEST(IrregularWidths, StripsAlongTheAxis) {
    // Extent 0 .. 10 and width 3: strips (0, 3), (3, 6), (6, 9); columns 0, 3, 6 (on a
    // boundary) and 9, 10 (beyond the last strip) belong to none.
    const auto strips = IrregularFitting::calcSectionWeightXY(Bar(), 3, 0);
    ASSERT_EQ(strips.size(), 3u);
    const double centres[] = {(2 * 1 + 3 * 2) / 5.0, (5 * 4 + 6 * 5) / 11.0, (8 * 7 + 9 * 8) / 17.0};
    const double means[] = {2.5, 5.5, 8.5};
    for (size_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(strips[j].X, centres[j], 1e-12);
        EXPECT_NEAR(strips[j].Y, 0.0, 1e-12);
        EXPECT_NEAR(strips[j].A, means[j], 1e-12);
        EXPECT_EQ(strips[j].Sig, 0.0);
    }

    // A strip wider than the extent: one strip, all columns but the first.
    const auto wide = IrregularFitting::calcSectionWeightXY(Bar(), 20, 0);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_NEAR(wide[0].A, (2.0 + 11.0) / 2, 1e-12);

    // Turned by 90 degrees: the axis runs along y, the centres come back in frame
    // coordinates. Width 2.5 keeps the columns off the strip boundaries, which the
    // rotation moves by rounding; the first strip starts at the column on the axis.
    TParamNumericallyModel turned;
    for (const auto& p : Bar().Pixels) turned.Pixels.push_back(pixel{-p.y + 4, p.x + 2, p.A, 0, 0});
    turned.Xc = 4;
    turned.Yc = 2;
    const auto plain = IrregularFitting::calcSectionWeightXY(Bar(), 2.5, 0);
    const auto t = IrregularFitting::calcSectionWeightXY(turned, 2.5, 90);
    ASSERT_EQ(plain.size(), 4u);
    ASSERT_EQ(t.size(), 4u);
    for (size_t j = 1; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(t[j].X, 4.0 - plain[j].Y, 1e-9);
        EXPECT_NEAR(t[j].Y, 2.0 + plain[j].X, 1e-9);
        EXPECT_NEAR(t[j].A, plain[j].A, 1e-12);
    }

    // No point within 1 px of the axis: extent 0 .. 1, one strip of the points 0 < u < 3.
    const auto off = IrregularFitting::calcSectionWeightXY(Bar(2, 3), 3, 0);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_NEAR(off[0].A, 2.5, 1e-12);
    EXPECT_NEAR(off[0].Y, (2 * 2 + 3 * 2 + 2 * 3 + 3 * 3) / 10.0, 1e-12);

    // Fewer than 4 points in a strip give nothing.
    TParamNumericallyModel thin;
    for (int x = 0; x <= 10; ++x) thin.Pixels.push_back(pixel{x, 0, 1.0, 0, 0});
    EXPECT_TRUE(IrregularFitting::calcSectionWeightXY(thin, 3, 0).empty());
    EXPECT_EQ(IrregularFitting::calcSectionWeightXY(thin, 5, 0).size(), 2u);
}

}  // namespace
