// Refinements and polylines of the uniform model: spot counts, chains on a polyline, the
// truncated pixel coordinates of the callbacks, the scale fit against its closed form, the
// position refinement's Jacobian against differences, and the inverse rotations.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/streak/UniformRefinements.h"
#include "measure/streak/UniformRefinementsFits.h"
#include "optimization.h"

using namespace vastrelMath;

TEST(UniformRefinements, SpotCountsAndChains) {
    // The three counts fit the length divided by the step, rounded up, plus one for the starting
    // spot: 10 / 3 gives 4, then 5.
    EXPECT_EQ(calcNumberGaus(10, 2), 6);
    EXPECT_EQ(calcNumberGaus(10, 3), 5);
    EXPECT_EQ(calcNumberGaus(0, 2), 1);

    const std::vector<TSectParam> poly{{-1, 2, 9, 9}, {4, 7, 9, 9}, {12, 3, 9, 9}};
    // The three spots are 5 apart and centred on 5, half of the length 10, so X is 0, 5 and 10. Y
    // is interpolated on the segment holding X: at 5 it is 7 - 4 * (5 - 4) / 8 = 6.5. The nines
    // show that the polyline's other two fields are not carried over; they come out as zero.
    const auto chain = recalcSectParam(poly, 10, 5, 3);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0], (TSectParam{0, 3, 0, 0}));
    EXPECT_EQ(chain[1], (TSectParam{5, 6.5, 0, 0}));
    EXPECT_EQ(chain[2], (TSectParam{10, 4, 0, 0}));
    // A single spot lands on the centre, not on the chain's start.
    EXPECT_EQ(recalcSectParam(poly, 10, 5, 1), (std::vector<TSectParam>{{5, 6.5, 0, 0}}));
    EXPECT_TRUE(recalcSectParam(poly, 10, 5, 0).empty());

    // Outside the polyline's X range the answer is 0, with no extrapolation, while the end point
    // 12 itself still counts as inside.
    EXPECT_EQ(searchIntervalLimits(poly, 12.5), 0);
    EXPECT_EQ(searchIntervalLimits(poly, -1.5), 0);
    EXPECT_EQ(searchIntervalLimits(poly, 12), 3);
    EXPECT_EQ(searchIntervalLimits(poly, 4), 7);  // the first segment holding it
    // A vertical segment has no slope to interpolate with, so the Y of its first point is
    // returned.
    EXPECT_EQ(searchIntervalLimits({{1, 5, 0, 0}, {1, 9, 0, 0}}, 1), 5);
    EXPECT_DOUBLE_EQ(calcYcoord(3, 1, 2, 5, 10), 6);
}

TEST(UniformRefinements, CallbacksCountPixelsByColumnAndRow) {
    // One spot at (3, 4); a pixel at (3.9, 4.7) sits on it, one at (4.0, 4.7) one column off.
    TdataForRefinementUniformModelD d;
    d.pixels = {pixelD{3.9, 4.7, 10, 0, 0}, pixelD{4.0, 4.7, 10, 0, 0}};
    // The spot's own amplitude is zero, so the 6 in the expected residuals can come only from the
    // fitted parameter a[0].
    d.points = {TParmGauss{3, 4, 0}};
    d.k = 0.5;
    d.background = 1;
    alglib::real_1d_array a, f;
    a.setlength(1);
    f.setlength(2);
    a[0] = 6;
    function_refinementUniformModelRotate(a, f, &d);
    // A residual is data minus background minus model. Truncation puts 3.9 on column 3, at
    // distance 0, and 4.0 on column 4, at distance 1, where the Gaussian is exp(-k * 1).
    EXPECT_DOUBLE_EQ(f[0], 10 - 1 - 6);
    EXPECT_DOUBLE_EQ(f[1], 10 - 1 - 6 * std::exp(-0.5));
    alglib::real_2d_array jac;
    jac.setlength(2, 1);
    function_refinementUniformModelRotate_jac(a, f, jac, &d);
    // The model enters the residual with a minus sign, so the derivative by amplitude is the
    // negated Gaussian, free of the amplitude itself.
    EXPECT_DOUBLE_EQ(jac[0][0], -1);
    EXPECT_DOUBLE_EQ(jac[1][0], -std::exp(-0.5));

    // The chain callback: two spots on a flat polyline at y = 4, pixels truncated likewise.
    TdataForRefinementUniformModelADXcSig c;
    c.data = d.pixels;
    c.base = {{0, 4, 0, 0}, {10, 4, 0, 0}};
    c.n = 2;
    alglib::real_1d_array p;
    p.setlength(4);
    p[0] = 2;  // A
    p[1] = 2;  // L: spots at 2 and 4
    // The chain is centred on c: 3 - 2 / 2 = 2 and 3 + 2 / 2 = 4. Column 3 is then 1 away from
    // both spots, and column 4 is 2 away from one and on the other.
    p[2] = 3;  // c
    p[3] = 1;  // sigma
    function_refinementUniformModelADXcSig(p, f, &c);
    EXPECT_DOUBLE_EQ(f[0], 10 - 2 * (std::exp(-0.5) + std::exp(-0.5)));
    EXPECT_DOUBLE_EQ(f[1], 10 - 2 * (std::exp(-2.0) + 1));
    EXPECT_TRUE(c.model.empty());

    // The 7 and 8 are markers that must survive: the call fills in position and amplitude and
    // leaves the last two fields alone. The position is copied untruncated, though the distance
    // uses truncated coordinates.
    std::vector<pixelD> out(2, pixelD{0, 0, 0, 7, 8});
    calcModelSuperObj(d.pixels, {{3, 4, 0, 0}}, 5, 1, out);
    EXPECT_EQ(out[0], (pixelD{3.9, 4.7, 5, 7, 8}));
    EXPECT_EQ(out[1], (pixelD{4.0, 4.7, 5 * std::exp(-0.5), 7, 8}));
}

TEST(UniformRefinements, ScaleFitIsTheClosedForm) {
    std::vector<pixelD> data, model;
    double dm = 0, mm = 0;
    for (int i = 0; i < 40; ++i) {
        // The model stays between 0.2 and 1.8, so the sum of its squares cannot vanish. The cosine
        // keeps the data from being an exact multiple, which leaves a real residual for the RMS
        // check.
        const double m = 1 + std::sin(0.3 * i) * 0.8;
        const double d = 3.7 * m + 0.5 * std::cos(1.7 * i);
        data.push_back(pixelD{double(i), 0, d, 0, 0});
        model.push_back(pixelD{double(i), 0, m, 0, 0});
        dm += d * m;
        mm += m * m;
    }
    const double s = estimationIrregularModelParametersAmpl(data, model, 100, 0, 0, 0);
    // Setting the derivative of sum (d - s * m)^2 to zero gives s = sum(d * m) / sum(m * m).
    EXPECT_NEAR(s, dm / mm, 1e-9);
    double rss = 0;
    for (size_t i = 0; i < data.size(); ++i) rss += std::pow(data[i].A - s * model[i].A, 2);
    // The mean is taken over all 40 pixels, without subtracting a degree of freedom for the fitted
    // scale.
    EXPECT_NEAR(calcRMSmodel(data, model, s), std::sqrt(rss / 40), 1e-12);
    EXPECT_TRUE(std::isnan(calcRMSmodel({}, {}, 1)));
    // The closed form would give -1 here; the fit holds the scale at zero or above.
    EXPECT_EQ(estimationIrregularModelParametersAmpl({pixelD{0, 0, -1, 0, 0}}, {pixelD{0, 0, 1, 0, 0}},
                                                     100, 0, 0, 0), 0);
}

TEST(UniformRefinements, PositionJacobianMatchesDifferences) {
    TdataForRefinementUniformModel d;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) d.pixels.push_back(pixel{x, y, 10.0 + x - y, 0, 0});
    d.points = {{1.2, 0.5, 30}, {3.1, 1.4, 20}};
    d.sigma = 1.3;
    d.x0 = 2.5;
    d.y0 = 1.5;
    d.background = 99;  // not subtracted by the position refinement
    TParamUniformModel m{d.points, d.sigma};
    const std::vector<double> start = make_init_params_IAF_X(m);
    EXPECT_EQ(start, (std::vector<double>{1.2, 3.1}));
    // The 7 is a marker: the call sets the bounds to 3 either side of the start and must leave the
    // scales untouched.
    std::vector<double> lo, hi, scale{7};
    make_init_border_scale_params_IAF_X(m, start, lo, hi, scale);
    EXPECT_EQ(lo, (std::vector<double>{1.2 - 3, 3.1 - 3}));
    EXPECT_EQ(hi, (std::vector<double>{1.2 + 3, 3.1 + 3}));
    EXPECT_EQ(scale, std::vector<double>{7});

    const auto n = alglib::ae_int_t(d.pixels.size());
    alglib::real_1d_array a, f, fp, fm;
    a.setlength(2);
    f.setlength(n);
    fp.setlength(n);
    fm.setlength(n);
    alglib::real_2d_array jac;
    jac.setlength(n, 2);
    a[0] = 1.2;
    a[1] = 3.1;
    function_IAF_jac_X(a, f, jac, &d);
    // Pixel (4, 2): both spots' Gaussians, no background.
    const double k = 1 / (2 * 1.3 * 1.3);
    const double e0 = std::exp(-(std::pow(4 - 3.7, 2) + std::pow(2 - 2.0, 2)) * k);
    const double e1 = std::exp(-(std::pow(4 - 5.6, 2) + std::pow(2 - 2.9, 2)) * k);
    // Pixels were pushed row by row, nine to a row, so (4, 2) is index 22. Spot positions are
    // relative to (x0, y0): 2.5 + 1.2 = 3.7 and 1.5 + 0.5 = 2.0.
    EXPECT_NEAR(f[2 * 9 + 4], 10 + 4 - 2 - 30 * e0 - 20 * e1, 1e-12);
    for (int j = 0; j < 2; ++j) {
        // Copying an ALGLIB array copies its elements, so the shifts leave a at the point where
        // the Jacobian was taken.
        alglib::real_1d_array ap = a, am = a;
        ap[j] += 1e-6;
        am[j] -= 1e-6;
        function_IAF_X(ap, fp, &d);
        function_IAF_X(am, fm, &d);
        for (alglib::ae_int_t i = 0; i < n; ++i)
            ASSERT_NEAR(jac[i][j], (fp[i] - fm[i]) / 2e-6, 1e-6) << "pixel " << i << " spot " << j;
    }
}

TEST(UniformRefinements, InverseRotations) {
    const TParamUniformModel m{{{2, 1, 5}}, 1.5};
    const TParamUniformModel r = coordTransformInvers(m, 10, 20, 90);
    // Rotation comes first, then the shift to (10, 20): a quarter turn takes (2, 1) to (-1, 2).
    // The cosine of 90 degrees is not exactly zero in floating point, hence the tolerance.
    EXPECT_NEAR(r.points[0].X, 10 - 1, 1e-12);
    EXPECT_NEAR(r.points[0].Y, 20 + 2, 1e-12);
    EXPECT_EQ(r.points[0].A, 5);
    EXPECT_EQ(r.sigma, 1.5);
    const auto s = coordTransformInvers(std::vector<TSectParam>{{2, 1, 5, 0.7}}, 10, 20, 30);
    const double c = std::cos(30 / 180.0 * M_PI), sn = std::sin(30 / 180.0 * M_PI);
    EXPECT_NEAR(s[0].X, 2 * c + 10 - sn, 1e-12);
    EXPECT_NEAR(s[0].Y, 2 * sn + 20 + c, 1e-12);
    EXPECT_EQ(s[0].A, 5);
    EXPECT_EQ(s[0].Sig, 0.7);
}
