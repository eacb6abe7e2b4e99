// The uniform model of an irregular trail: spots along a curved trail drawn by the frame
// writer, which sections are fitted and along which coordinate, the spot renderer, and the
// bounded amplitude refinement against scipy's least_squares on the same problem.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "SyntheticFrame.h"
#include "TempDir.h"
#include "measure/streak/IrregularModel.h"

using namespace vastrelMath;

namespace {

constexpr double kPi = std::numbers::pi;
// An arc of radius 40 about (64, 100), from -120 to -60 degrees: x 44 .. 84, y 60 .. 65.4.
constexpr double kCx = 64, kCy = 100, kR = 40;

// Chains 84 straight trails end to end along the arc. The arc is 40 * pi / 3 = 41.9 long, so each
// piece is about 0.5 pixel and the polyline is practically the curve.
std::vector<pixel> ArcPixels() {
    orvextest::SynthFrame f;
    f.width = 128;
    f.height = 96;
    f.background = 0;
    f.noise = 0;
    const int pieces = 84;
    for (int i = 0; i < pieces; ++i) {
        const double t1 = (-120.0 + 60.0 * i / pieces) / 180 * kPi;
        const double t2 = (-120.0 + 60.0 * (i + 1) / pieces) / 180 * kPi;
        f.trails.push_back({kCx + kR * std::cos(t1), kCy + kR * std::sin(t1), kCx + kR * std::cos(t2),
                            kCy + kR * std::sin(t2), 2000.0, 1.3});
    }
    const Matrix2D<double> m = orvextest::RenderFrame(f);
    double peak = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) peak = std::max(peak, m(y, x));
    // With background and noise at 0, the cut at 1 % of the peak keeps just the pixels near the
    // arc, in row order.
    std::vector<pixel> pixels;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if (m(y, x) > 0.01 * peak) pixels.push_back(pixel{x, y, m(y, x), 0, 0});
    return pixels;
}

}  // namespace

TEST(IrregularModel, SpotsFollowACurvedTrail) {
    const std::vector<pixel> pixels = ArcPixels();
    ASSERT_GT(pixels.size(), 200u);
    // A fractional reference point off the arc's centre: the model's points are relative to it
    // while sections stay in frame coordinates, so a forgotten offset would show.
    const double x0 = 64.2, y0 = 63.1;
    const auto sections = initialApproximationParametersIrregularModel(pixels, x0, y0, 0, 0.5, 100, 0);
    ASSERT_GT(sections.size(), 60u);
    std::vector<double> sig;
    for (const auto& s : sections) sig.push_back(s.Sig);
    std::sort(sig.begin(), sig.end());
    // The median width, the upper of the two middle values for an even count. The one-call version
    // at the end must arrive at the same sigma.
    const double sigma = sig[sig.size() / 2];
    const TParamUniformModel refined =
        estimationIrregularModelParameters(pixels, sections, sigma, x0, y0, 200, 0, 0, 0, 0);
    ASSERT_EQ(refined.points.size(), sections.size());
    EXPECT_EQ(refined.sigma, sigma);
    int checked = 0;
    for (size_t j = 0; j < sections.size(); ++j) {
        SCOPED_TRACE(j);
        const TParmGauss& g = refined.points[j];
        // The refinement moves amplitudes only. Each point keeps its section's place and order,
        // and its amplitude stays between 0 and the amplitude the section started with.
        EXPECT_DOUBLE_EQ(g.X + x0, sections[j].X);
        EXPECT_DOUBLE_EQ(g.Y + y0, sections[j].Y);
        EXPECT_GE(g.A, 0);
        EXPECT_LE(g.A, sections[j].A);
        const double x = g.X + x0, y = g.Y + y0;
        if (x > 45 && x < 83) {  // away from the ends, where a section sees the tip's blur
            EXPECT_NEAR(std::hypot(x - kCx, y - kCy), kR, 0.2);
            ++checked;
        }
    }
    // Keeps the radius check from passing emptily if few sections fall inside 45 .. 83.
    EXPECT_GT(checked, 60);

    const TParamUniformModel whole = calcParametersIrregularModel(pixels, x0, y0, 0, 100);
    EXPECT_NEAR(whole.sigma, sigma, 1e-12);
    // The refinement alone may return points of amplitude 0, but the one-call version may not, so
    // it can hold fewer points.
    EXPECT_LE(whole.points.size(), refined.points.size());
    for (const auto& g : whole.points) EXPECT_GT(g.A, 0);
}

TEST(IrregularModel, SectionsNeedThreeNonZeroSamples) {
    // One column at x = 10, rows 8 .. 12: a single vertical section at angle 0.
    for (const int nonZero : {2, 3}) {
        SCOPED_TRACE(nonZero);
        std::vector<pixel> pixels;
        for (int y = 8; y <= 12; ++y) {
            // Both cases pass five pixels, so only the non-zero count differs: rows 9 .. 11 hold
            // 90, 100, 90, and rows 10 and 11 hold 100, 90.
            const bool on = nonZero == 3 ? (y >= 9 && y <= 11) : (y == 10 || y == 11);
            pixels.push_back(pixel{10, y, on ? 100.0 - 10 * std::abs(y - 10) : 0.0, 0, 0});
        }
        const auto s = initialApproximationParametersIrregularModel(pixels, 10, 10, 0, 1.0, 50, 0);
        if (nonZero == 2) {
            EXPECT_TRUE(s.empty());
        } else {
            ASSERT_EQ(s.size(), 1u);
            // The three samples are symmetric about row 10, so the fitted centre must fall there.
            EXPECT_NEAR(s[0].X, 10, 1e-9);
            EXPECT_NEAR(s[0].Y, 10, 0.05);
            EXPECT_GT(s[0].A, 80);
        }
    }
    EXPECT_TRUE(initialApproximationParametersIrregularModel({}, 0, 0, 0, 0.5, 50, 0).empty());
    EXPECT_TRUE(calcParametersIrregularModel({}, 0, 0, 0, 50).points.empty());
    // Pixels without sections: the result has no points but still carries the sigma passed in.
    const std::vector<pixel> some{pixel{1, 1, 5, 0, 0}, pixel{2, 1, 7, 0, 0}};
    EXPECT_EQ(estimationIrregularModelParameters(some, {}, 1.2, 0, 0, 50, 0, 0, 0, 0),
              (TParamUniformModel{{}, 1.2}));
}

TEST(IrregularModel, SteepSectionsFitYShallowOnesX) {
    for (const bool steep : {true, false}) {
        SCOPED_TRACE(steep ? "steep" : "shallow");
        // The section line runs 5 along its main axis per 1 across.
        std::vector<double> b, xs, ys;
        for (int i = 0; i <= 12; ++i) {
            const double main = i, other = 3 + 0.2 * i;
            xs.push_back(steep ? other : main);
            ys.push_back(steep ? main : other);
            // The Gaussian runs over the main coordinate, not over distance along the slanted
            // line, so the expected width is 1.4 without a slope correction.
            b.push_back(50 * std::exp(-(main - 6.3) * (main - 6.3) / (2 * 1.4 * 1.4)));
        }
        const double x1 = xs.front(), y1 = ys.front(), x2 = xs.back(), y2 = ys.back();
        const auto start = make_init_params_section(b, xs, ys, 1.0, steep);
        // The largest sample sits at 6, so a start within 0.05 of 6.3 needs more than the peak's
        // position. The start amplitude is that sample itself, and the width is passed through.
        EXPECT_NEAR(start[0], 6.3, 0.05);
        EXPECT_EQ(start[1], b[6]);
        EXPECT_EQ(start[2], 1.0);
        const TSectParam r = estimationSectionParameters(b, xs, ys, x1, y1, x2, y2, 1.0, steep, 100, 0, 0, 0);
        // Only the main coordinate has a profile to fit. The other must lie on the section's line:
        // 3 + 0.2 * 6.3 = 4.26.
        EXPECT_NEAR(steep ? r.Y : r.X, 6.3, 1e-4);
        EXPECT_NEAR(steep ? r.X : r.Y, 3 + 0.2 * 6.3, 1e-4);
        EXPECT_NEAR(r.A, 50, 1e-3);
        EXPECT_NEAR(r.Sig, 1.4, 1e-4);
    }
}

TEST(IrregularModel, SpotValue) {
    // The offsets from the reference point, 12 - 10.5 = 1.5 and 7 - 4.25 = 2.75, equal the spot's
    // position, so the exponent is 0 and the amplitude comes back.
    EXPECT_DOUBLE_EQ(calcPathUniformModel(12, 7, 10.5, 4.25, 33, 1.5, 2.75, 0.3), 33);
    // Here the distances are 13 - 10 - 1 = 2 and 5 - 4 - 2 = -1, whose squares 4 and 1 are
    // multiplied by the factor 0.5.
    EXPECT_DOUBLE_EQ(calcPathUniformModel(13, 5, 10, 4, 2, 1, 2, 0.5), 2 * std::exp(-(4 + 1) * 0.5));
    EXPECT_EQ(make_init_params_EPIM(TParamUniformModel{{{1, 2, 3}, {4, 5, 6}}, 1}),
              (std::vector<double>{3, 6}));
}

namespace {

// Input is six header numbers, n pixel triples (x, y, value) and m spot triples (x, y, upper
// bound). The residual is linear in the amplitudes, so -E is the exact, constant Jacobian and the
// bounded problem is convex.
const char* const kScipyRefine = R"PY(
import sys, numpy as np
from scipy.optimize import least_squares
d = np.fromfile(sys.argv[1])
n, m = int(d[0]), int(d[1]); sigma, x0, y0, bg = d[2:6]; p = d[6:6 + 3 * n].reshape(n, 3)
s = d[6 + 3 * n:].reshape(m, 3)
k = 1 / (2 * sigma ** 2)
E = np.exp(-((p[:, 0:1] - (s[:, 0] + x0)) ** 2 + (p[:, 1:2] - (s[:, 1] + y0)) ** 2) * k)
f = lambda a: p[:, 2] - bg - E @ a
r = least_squares(f, s[:, 2] * 0.999, jac=lambda a: -E, bounds=(np.zeros(m), s[:, 2]),
                  xtol=1e-15, ftol=1e-15, gtol=1e-15, method='trf')
r.x.tofile(sys.argv[2])
)PY";

}  // namespace

TEST(IrregularModel, AmplitudeRefinementAgreesWithScipy) {
    const double x0 = 20.3, y0 = 15.8, sigma = 1.2, bg = 5;
    const std::vector<double> truth{50, 80, 100, 70, 40};
    // Spots 1 and 4 are capped below their true amplitudes, 70 against 80 and 30 against 40.
    const std::vector<double> upper{60, 70, 120, 90, 30};  // two bounds hold the answer down
    std::vector<TSectParam> sections;
    // Spots 1.5 apart with sigma 1.2 overlap, so capping one changes its neighbours' best
    // amplitudes. That is why the free ones are compared with scipy and not with truth.
    for (size_t j = 0; j < truth.size(); ++j)
        sections.push_back(TSectParam{x0 - 3 + 1.5 * double(j), y0 + 0.3 * double(j), upper[j], 1});
    std::vector<pixel> pixels;
    for (int y = 10; y <= 22; ++y)
        for (int x = 12; x <= 30; ++x) {
            double v = bg + 3 * std::sin(0.7 * x + 1.3 * y);  // a misfit the model cannot absorb
            // The sections are in frame coordinates, hence the reference point (0, 0) here.
            for (size_t j = 0; j < truth.size(); ++j)
                v += calcPathUniformModel(x, y, 0, 0, truth[j], sections[j].X, sections[j].Y,
                                          1 / (2 * sigma * sigma));
            pixels.push_back(pixel{x, y, v, 0, 0});
        }
    const TParamUniformModel r =
        estimationIrregularModelParameters(pixels, sections, sigma, x0, y0, 500, bg, 0, 0, 0);
    ASSERT_EQ(r.points.size(), truth.size());
    EXPECT_DOUBLE_EQ(r.points[1].A, 70);
    EXPECT_DOUBLE_EQ(r.points[4].A, 30);

    std::vector<double> flat{double(pixels.size()), double(sections.size()), sigma, x0, y0, bg};
    for (const auto& p : pixels) flat.insert(flat.end(), {double(p.x), double(p.y), p.A});
    // The 0.0 holds the place of the upper bound, which the next loop writes. For j = 0 of 5
    // sections its index is size - 15 + 2, the third number of the first spot triple.
    for (const auto& g : r.points) flat.insert(flat.end(), {g.X, g.Y, 0.0});
    for (size_t j = 0; j < sections.size(); ++j) flat[flat.size() - 3 * (sections.size() - j) + 2] = upper[j];
    orvextest::TempDir dir;
    orvextest::WriteDoubles(dir.file("in.bin"), flat);
    ASSERT_EQ(orvextest::RunPython({"-c", kScipyRefine, dir.file("in.bin"), dir.file("out.bin")}), 0);
    const std::vector<double> ref = orvextest::ReadDoubles(dir.file("out.bin"));
    ASSERT_EQ(ref.size(), truth.size());
    for (size_t j = 0; j < ref.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(r.points[j].A, ref[j], 1e-4);
    }
}
