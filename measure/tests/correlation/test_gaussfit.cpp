// The Gaussian model of point objects: parameter layouts, start values and bounds, the
// analytic Jacobian against differences, the pixel-integrated model, joint fits of two
// stars, rejection passes and the fall-back to the weighted centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "measure/correlation/GaussFit.h"
#include "measure/correlation/PointFitting.h"
#include "measure/correlation/SuperObject.h"
#include "optimization.h"
#include "test_pointfitting_support.h"

using namespace FittingNeighbours;
using fittest::kPi;

namespace {

struct Star {
    double x, y, flux, s;
};

double PointValue(const Star& st, int x, int y) {
    const double dx = x - st.x, dy = y - st.y;
    return st.flux / (2 * kPi * st.s * st.s) * std::exp(-(dx * dx + dy * dy) / (2 * st.s * st.s));
}

// Flux of a normal distribution falling into pixel (x, y), the cell [x - 0.5, x + 0.5].
double PixelValue(const Star& st, int x, int y) {
    auto part = [&](double lo, double hi, double c) {
        return 0.5 * (std::erf((hi - c) / (st.s * std::sqrt(2.0))) - std::erf((lo - c) / (st.s * std::sqrt(2.0))));
    };
    return st.flux * part(x - 0.5, x + 0.5, st.x) * part(y - 0.5, y + 0.5, st.y);
}

// A fitting object: the disc of pixels around the star's nearest pixel, values from f.
template <typename F>
TFittObject Object(const Star& st, double radius, F value) {
    TFittObject o = fittest::DiscObject(int(std::lround(st.x)), int(std::lround(st.y)), radius, value);
    o.Peak.SN = st.flux;
    return o;
}

struct FitOptions {
    int32_t model = 0;
    double sigma = 0;
    bool fitBkg = false;
    bool useAALM = true;
    int32_t numIterAP = 1;
    double nSkoAP = 10;
    int32_t percentAP = 20;
    int32_t minCountPixAP = 10;
};

std::vector<TALM> Fit(std::vector<pixel>& pixels, std::vector<TFittObject> group, const FitOptions& o,
                      std::vector<double>* residualsOut = nullptr) {
    std::ofstream closed1, closed2;
    std::vector<double> residuals;
    vastrelMath::CalcSumBr_multiProporcia(pixels, group);
    auto r = alm_Gauss2DAnomalPixel(pixels, group, 10.0, ObjStrob{}, o.model, o.sigma, o.fitBkg,
                                    o.sigma <= 0, o.useAALM, 1e-4, 1e-7, 1e-3, 30, 100, 1, 1, "", 0,
                                    residuals, false, o.numIterAP, o.percentAP, o.nSkoAP, o.minCountPixAP,
                                    closed1, closed2);
    if (residualsOut) *residualsOut = residuals;
    return r;
}

}  // namespace

TEST(GaussFit, ParameterLayouts) {
    struct Case {
        bool bkg, a, sig, x, y;
        int32_t idxA, idxSig, idxX, idxY, nPar, last;
    };
    const std::vector<Case> cases{
        {false, true, false, true, true, 0, -1, 1, 2, 3, 2},   // (A, X, Y)
        {false, true, true, true, true, 0, 1, 2, 3, 4, 3},     // (A, sigma, X, Y)
        {false, false, false, true, true, -1, -1, 0, 1, 2, 1}, // (X, Y)
        {true, true, false, true, true, 1, -1, 2, 3, 3, 3},    // background first
        {false, false, false, false, false, -1, -1, -1, -1, 0, -1},
    };
    for (const auto& c : cases) {
        TuseParamInGauss use;
        use.fitBkg = c.bkg;
        use.fitA = c.a;
        use.fitSig = c.sig;
        use.fitX = c.x;
        use.fitY = c.y;
        const int32_t last = cCircleMeasurParam(use);
        EXPECT_EQ(use.idxBkg, -1);
        EXPECT_EQ(use.idxA, c.idxA);
        EXPECT_EQ(use.idxSig, c.idxSig);
        EXPECT_EQ(use.idxX, c.idxX);
        EXPECT_EQ(use.idxY, c.idxY);
        EXPECT_EQ(use.nPar, c.nPar);
        EXPECT_EQ(last, c.last);
    }
    EXPECT_EQ(GetIndVectorX(2, 3, 1), 7);
    EXPECT_EQ(MakeStrParam(2, 3, false), "[0,0,0,0,0,0]");
    EXPECT_EQ(MakeStrParam(1, 4, true), "[0,0,0,0,0]");
    EXPECT_EQ(MakeStrParam(0, 3, false), "[]");
    EXPECT_EQ(MakeStrParam(0, 3, true), "[0,]");
}

TEST(GaussFit, StartVectorScalesAndBounds) {
    TFittObject a, b;
    a.Asegm = 100;
    a.AuxD1 = 10.5;
    a.AuxD2 = 20.25;
    b.Asegm = 40;
    b.AuxD1 = 13;
    b.AuxD2 = 18;
    TuseParamInGauss use;
    use.fitBkg = true;
    use.fitA = use.fitSig = use.fitX = use.fitY = true;
    alglib::real_1d_array scale;
    const auto x = pMakeInitParams(2, 5.0, 1.0, use, {a, b}, scale, 100, 1, 0.5, 0, 0);
    const std::vector<double> wantX{5, 100, 1, 10.5, 20.25, 40, 1, 13, 18};
    const std::vector<double> wantScale{100, 100, 0.5, 1, 1, 100, 0.5, 1, 1};
    ASSERT_EQ(x.length(), 9);
    ASSERT_EQ(scale.length(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(x[i], wantX[size_t(i)]) << i;
        EXPECT_EQ(scale[i], wantScale[size_t(i)]) << i;
    }
    TBND bnd;
    bnd.Bmax = 80;
    alglib::real_1d_array lo, hi;
    pMake_BND_LU(lo, hi, x, {a, b}, bnd, use);
    const std::vector<double> wantLo{0, 50, 0.5, 7.5, 17.25, 20, 0.5, 10, 15};
    const std::vector<double> wantHi{80, 500, 24, 13.5, 23.25, 200, 24, 16, 21};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(lo[i], wantLo[size_t(i)]) << i;
        EXPECT_EQ(hi[i], wantHi[size_t(i)]) << i;
    }
    // Values that are not free come from the defaults.
    TDefaults2D defaults{{0, 7, 1.5, 0, 0}};
    TuseParamInGauss xy;
    xy.fitX = xy.fitY = true;
    cCircleMeasurParam(xy);
    alglib::real_1d_array v("[3.5,4.5]");
    const auto d = pGetDataVector(xy, v, 0, defaults);
    EXPECT_EQ(d, (std::array<double, 5>{0, 7, 1.5, 3.5, 4.5}));
    EXPECT_EQ(pGetDataVector(xy, v, 1, defaults), (std::array<double, 5>{-1, -1, -1, -1, -1}));
}

TEST(GaussFit, AnalyticJacobianMatchesDifferences) {
    TVoidFittingShort d;
    d.Count = 2;
    d.Use.fitBkg = d.Use.fitA = d.Use.fitSig = d.Use.fitX = d.Use.fitY = true;
    cCircleMeasurParam(d.Use);
    d.Columns = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) d.Pixels.push_back(pixel{x, y, 50.0 + x * y, 0, 0});
    alglib::real_1d_array p("[3,900,1.7,5.2,4.6,400,2.4,7.1,6.3]");
    const auto m = alglib::ae_int_t(d.Pixels.size());
    alglib::real_1d_array fi, fiPlus, fiMinus;
    fi.setlength(m);
    fiPlus.setlength(m);
    fiMinus.setlength(m);
    alglib::real_2d_array jac;
    jac.setlength(m, p.length());
    jac_2Dgauss(p, fi, jac, &d);
    alglib::real_1d_array plain;
    plain.setlength(m);
    fvec_2Dgauss(p, plain, &d);
    for (alglib::ae_int_t k = 0; k < m; ++k) EXPECT_EQ(fi[k], plain[k]);
    for (alglib::ae_int_t j = 0; j < p.length(); ++j) {
        const double h = 1e-6 * std::max(1.0, std::fabs(p[j]));
        alglib::real_1d_array q = p;
        q[j] = p[j] + h;
        fvec_2Dgauss(q, fiPlus, &d);
        q[j] = p[j] - h;
        fvec_2Dgauss(q, fiMinus, &d);
        for (alglib::ae_int_t k = 0; k < m; ++k) {
            const double numeric = (fiPlus[k] - fiMinus[k]) / (2 * h);
            ASSERT_NEAR(jac[k][j], numeric, 1e-5 * std::max(1.0, std::fabs(numeric))) << "parameter " << j << " pixel " << k;
        }
    }
    // The model: background of the last object plus the Gaussians; residual = value - model.
    const double dx = 3 - 5.2, dy = 2 - 4.6;
    const double g1 = 900 / (2 * kPi * 1.7 * 1.7) * std::exp(-(dx * dx + dy * dy) / (2 * 1.7 * 1.7));
    const double ex = 3 - 7.1, ey = 2 - 6.3;
    const double g2 = 400 / (2 * kPi * 2.4 * 2.4) * std::exp(-(ex * ex + ey * ey) / (2 * 2.4 * 2.4));
    EXPECT_NEAR(plain[2 * 12 + 3], 50 + 6 - (3 + g1 + g2), 1e-9);
}

// The callbacks take the exponentials of all the window's pixels at once; each residual
// and derivative must still be the model's formula at its pixel to the bit, with one spot
// and with two, on windows that leave part of a vector.
TEST(GaussFit, CallbacksGiveTheFormulasAtEachPixelToTheBit) {
    const auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    struct Case {
        int count, side;
        const char* point;
    };
    const Case cases[] = {{1, 13, "[4,900,1.7,6.2,5.6]"}, {1, 31, "[2,5000,1.1,15.3,14.9]"},
                          {2, 17, "[3,900,1.7,5.2,4.6,400,2.4,9.1,11.3]"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        TVoidFittingShort d;
        d.Count = c.count;
        d.Use.fitBkg = d.Use.fitA = d.Use.fitSig = d.Use.fitX = d.Use.fitY = true;
        cCircleMeasurParam(d.Use);
        d.Columns.assign(size_t(c.count), {0, 0, 0, 0, 0});
        d.WindowX = 100;
        d.WindowY = 200;
        for (int y = 0; y < c.side; ++y)
            for (int x = 0; x < c.side; ++x) d.Pixels.push_back(pixel{100 + x, 200 + y, 20.0 + (x * 5 + y * 3) % 7, 0, 0});
        const alglib::real_1d_array p(c.point);
        const auto m = alglib::ae_int_t(d.Pixels.size());
        alglib::real_1d_array fi, fj;
        fi.setlength(m);
        fj.setlength(m);
        alglib::real_2d_array jac;
        jac.setlength(m, p.length());
        fvec_2Dgauss(p, fi, &d);
        jac_2Dgauss(p, fj, jac, &d);
        for (alglib::ae_int_t k = 0; k < m; ++k) {
            const pixel& px = d.Pixels[size_t(k)];
            const double wx = px.x - d.WindowX, wy = px.y - d.WindowY;
            double M = p[0];
            for (int j = 0; j < c.count; ++j) {
                const double A = p[1 + 4 * j], s = p[2 + 4 * j], X = p[3 + 4 * j], Y = p[4 + 4 * j];
                const double twoS2 = 2 * s * s, norm = kPi * twoS2, s2 = s * s;
                const double dx = wx - X, dy = wy - Y, r2 = dx * dx + dy * dy;
                const double e = std::exp(-(dx * dx + dy * dy) / twoS2);
                M += A / norm * e;
                const double* J = &jac[k][1 + 4 * j];
                ASSERT_EQ(bits(J[0]), bits(-e / norm)) << "pixel " << k;
                ASSERT_EQ(bits(J[1]), bits(A * e * (1 / (kPi * s2 * s) - r2 / (2 * kPi * s2 * s2 * s)))) << "pixel " << k;
                ASSERT_EQ(bits(J[2]), bits(A * (X - wx) * e / (2 * kPi * s2 * s2))) << "pixel " << k;
                ASSERT_EQ(bits(J[3]), bits(A * (Y - wy) * e / (2 * kPi * s2 * s2))) << "pixel " << k;
            }
            ASSERT_EQ(jac[k][0], -1);
            ASSERT_EQ(bits(fi[k]), bits(px.A - M)) << "pixel " << k;
            ASSERT_EQ(bits(fj[k]), bits(px.A - M)) << "pixel " << k;
        }
    }
}

TEST(GaussFit, PixelIntegralSeries) {
    for (double a : {0.0, 0.3, 1.0, 2.5, 4.0, 4.99}) {
        EXPECT_NEAR(fv_Vm(a, epsilon_verm), 0.5 * std::erf(a / std::sqrt(2.0)), 2e-6) << a;
    }
    EXPECT_EQ(fv_Vm(5.01, epsilon_verm), 0.5);
    struct Case {
        double lo, hi, c, w;
    };
    for (const auto& c : std::vector<Case>{{-0.5, 0.5, 0.2, 1.0},
                                           {1.5, 2.5, 0.3, 2.0},
                                           {-3.5, -2.5, 0.3, 0.7},
                                           {-0.5, 0.5, 0.5, 1.3},
                                           {-0.5, 0.5, -0.5, 1.3}}) {
        const double want =
            0.5 * (std::erf((c.hi - c.c) / (c.w * std::sqrt(2.0))) - std::erf((c.lo - c.c) / (c.w * std::sqrt(2.0))));
        EXPECT_NEAR(VERm(c.lo, c.hi, c.c, c.w, epsilon_verm), want, 4e-6) << c.lo << " " << c.c << " " << c.w;
    }
    EXPECT_EQ(VERm(-0.5, 0.5, 0, 0, epsilon_verm), 0);
    EXPECT_TRUE(std::isnan(fv_Vm(std::numeric_limits<double>::quiet_NaN(), epsilon_verm)));
    // A sampled unit Gaussian over +-4 sigma sums to 1.
    EXPECT_NEAR(cSummaModel(0, 0, 1.0, 1.0, 2 * kPi), 1.0, 1e-3);
    EXPECT_EQ(cSummaModel(0, 0, -1.0, 1.0, 2 * kPi), 0);
}

// The pixel-integrated model integrates a normal distribution of the fitted width, so a
// star that really is integrated over its pixels comes out at its own width, also when
// the width is not 1.
TEST(GaussFit, SubPixelModelRecoversWidth) {
    for (const double s : {0.8, 2.0, 3.0}) {
        SCOPED_TRACE(s);
        const Star st{20.3, 19.6, 10000, s};
        TFittObject o = Object(st, 2.5 * s + 1, [&](int x, int y) { return PixelValue(st, x, y); });
        std::vector<pixel> pixels = GetUniqListPix({o});
        FitOptions opt;
        opt.model = 1;
        const auto r = Fit(pixels, {o}, opt);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NEAR(r[0].Sig, s, 2e-3);
        EXPECT_NEAR(r[0].X, st.x, 2e-3);
        EXPECT_NEAR(r[0].Y, st.y, 2e-3);
        EXPECT_NEAR(r[0].A, st.flux, 0.002 * st.flux);
        // The numeric Jacobian of the plain model gives the plain model's answer.
        const Star point{20.3, 19.6, 10000, s};
        TFittObject q = Object(point, 2.5 * s + 1, [&](int x, int y) { return PointValue(point, x, y); });
        std::vector<pixel> qp = GetUniqListPix({q});
        FitOptions numeric;
        numeric.model = 2;
        const auto rn = Fit(qp, {q}, numeric);
        EXPECT_NEAR(rn[0].Sig, s, 2e-3);
        EXPECT_NEAR(rn[0].X, st.x, 2e-3);
    }
}

TEST(GaussFit, GivenWidthLayouts) {
    const Star st{15.4, 16.7, 6000, 1.6};
    TFittObject o = Object(st, 4, [&](int x, int y) { return PointValue(st, x, y); });
    for (const bool useAALM : {true, false}) {
        SCOPED_TRACE(useAALM);
        std::vector<pixel> pixels = GetUniqListPix({o});
        FitOptions opt;
        opt.sigma = 1.6;
        opt.useAALM = useAALM;
        const auto r = Fit(pixels, {o}, opt);
        EXPECT_EQ(r[0].Sig, 1.6);
        EXPECT_NEAR(r[0].X, st.x, 1e-3);
        EXPECT_NEAR(r[0].Y, st.y, 1e-3);
        // Free, or the least-squares flux at the fitted position.
        EXPECT_NEAR(r[0].A, st.flux, 1.0);
        EXPECT_EQ(r[0].Bkg, 0);
    }
    // Defaults: the least-squares flux at the start position; none without a width.
    TDefaults2D defaults;
    TFittObject at = o;
    at.AuxD1 = st.x;
    at.AuxD2 = st.y;
    TFittObject empty;
    setDefaults2D({at, empty}, defaults, 1.6, 0, 0);
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_NEAR(defaults[0][1], st.flux, 1e-6);
    EXPECT_EQ(defaults[0][2], 1.6);
    EXPECT_TRUE(std::isnan(defaults[1][1]));
    setDefaults2D({at}, defaults, 0, 0, 0);
    EXPECT_EQ(defaults[0], (std::vector<double>{0, 0, 0, 0, 0}));
}

TEST(GaussFit, TwoStarsFittedTogether) {
    const Star s1{20.2, 20.4, 12000, 1.5};
    const Star s2{24.7, 21.3, 5000, 1.5};
    auto value = [&](int x, int y) { return PointValue(s1, x, y) + PointValue(s2, x, y); };
    TFittObject a = Object(s1, 3.5, value);
    TFittObject b = Object(s2, 3.0, value);
    std::vector<pixel> pixels = GetUniqListPix({a, b});
    EXPECT_LT(pixels.size(), a.Pixels.size() + b.Pixels.size());  // shared pixels once
    FitOptions opt;
    const auto r = Fit(pixels, {a, b}, opt);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(r[0].X, s1.x, 1e-3);
    EXPECT_NEAR(r[0].Y, s1.y, 1e-3);
    EXPECT_NEAR(r[0].A, s1.flux, 2.0);
    EXPECT_NEAR(r[1].X, s2.x, 1e-3);
    EXPECT_NEAR(r[1].Y, s2.y, 1e-3);
    EXPECT_NEAR(r[1].A, s2.flux, 2.0);
    // Both carry the group's residuals.
    EXPECT_EQ(r[0].Residuals.size(), pixels.size());
    EXPECT_EQ(r[0].RMSFit, r[1].RMSFit);
    EXPECT_EQ(r[0].FitQ1, r[1].FitQ1);
}

TEST(GaussFit, StartPointsOfNeighbours) {
    TFittObject o;
    auto p = calcstartpoint(o, 0, 0, 0, 0, 4, 3, 0.25);
    EXPECT_NEAR(p.first, 4.2, 1e-12);
    EXPECT_NEAR(p.second, 3.15, 1e-12);
    // The centroid on the far side: the point beyond the peak from it.
    p = calcstartpoint(o, 0, 0, 8, 6, 4, 3, 0.5);
    EXPECT_NEAR(p.first, 3.6, 1e-12);
    EXPECT_NEAR(p.second, 2.7, 1e-12);

    // A vertical line gives no point; the peak is the start.
    std::vector<TFittObject> group(2);
    group[0].Peak.X = 5;
    group[0].Peak.Y = 9;
    group[1].Peak.X = 7;
    group[1].Peak.Y = 4;
    std::vector<pixel> pixels{pixel{5, 5, 10, 0, 0}, pixel{5, 7, 10, 0, 0}, pixel{5, 6, 20, 0, 0}};
    cStartPointsForNeigh(pixels, 0, 0, group);
    EXPECT_EQ(group[0].AuxD1, 5);
    EXPECT_EQ(group[0].AuxD2, 9);
    // Centroid (5, 6) with the fainter pixels weighing more; 0.25 beyond the peak.
    const double len = std::hypot(2, -2);
    EXPECT_NEAR(group[1].AuxD1, 7 + 0.25 * 2 / len, 1e-12);
    EXPECT_NEAR(group[1].AuxD2, 4 - 0.25 * 2 / len, 1e-12);
    // One object takes the centroid itself.
    std::vector<TFittObject> one(1);
    cStartPointsForNeigh(pixels, 0, 0, one);
    EXPECT_EQ(one[0].AuxD1, 5);
    EXPECT_EQ(one[0].AuxD2, 6);
}

// A fit that ends more than 2 pixels from the peak pixel, or 2 or more from its start,
// reports the weighted centre.
TEST(GaussFit, ResultsFallBackToWeightedCentre) {
    TFittObject o;
    o.Peak.X = 10;
    o.Peak.Y = 10;
    o.Xw = 11.25;
    o.Yw = 9.75;
    o.Pixels = {pixel{10, 10, 100, 0, 0}, pixel{11, 10, 60, 0, 0}};
    TuseParamInGauss use;
    use.fitX = use.fitY = true;
    cCircleMeasurParam(use);
    TDefaults2D defaults{{0, 0, 1.2, 0, 0}};
    struct Case {
        double startX, fitX, fitY;
        bool fallBack;
    };
    const std::vector<Case> cases{
        {10, 11.9, 10, false},
        {10, 12.1, 10, true},     // 2.1 from the peak
        {9.5, 11.5, 10, false},   // moved 2.0 from the start, 1.5 from the peak
        {9.5, 11.4, 10, false},
        {13.5, 10.1, 10, false},  // a start far off in the faint pixels
        {10, 11.5, 11.5, true},   // 2.12 from the peak
        {10, 10.2, 8.2, false},
    };
    for (const auto& c : cases) {
        alglib::real_1d_array start, fit;
        start.setlength(2);
        fit.setlength(2);
        start[0] = c.startX;
        start[1] = 10;
        fit[0] = c.fitX;
        fit[1] = c.fitY;
        alglib::minlmreport rep;
        const auto r = pGetResALM({o}, 0, 0, fit, start, rep, use, defaults, 2.0);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].X, c.fallBack ? 11.25 : c.fitX) << c.fitX;
        EXPECT_EQ(r[0].Y, c.fallBack ? 9.75 : c.fitY) << c.fitX;
        // The amplitude comes from the fitted position, replaced or not.
        EXPECT_DOUBLE_EQ(r[0].A, calcA(o.Pixels, 0, 0, 1.2, c.fitX, c.fitY));
        EXPECT_EQ(r[0].Sig, 1.2);
    }
}

// A faint star (peak SNR 6, sigma 1.5) whose segment trails noise to its right, the values
// above the background of a generated frame: the start leans into the faint pixels, 2.6 px
// right, and the fit must still end on the star. A plain least-squares fit of the same
// Gaussian puts it at (956.12, 746.98).
TEST(GaussFit, AStarWhoseSegmentTrailsNoiseIsFittedOnTheStar) {
    const struct {
        int x, y;
        std::vector<double> values;
    } runs[] = {
        {955, 743, {29}},
        {954, 744, {46, 9, 73, 0}},
        {953, 745, {27, 51, 60, 66, 0, 52, 28, 14, 17, 0, 0}},
        {953, 746, {0, 2, 190, 126, 127, 133, 14, 0, 72, 28, 0, 0, 3}},
        {953, 747, {0, 49, 175, 169, 147, 66, 55, 34, 15, 6, 0, 3, 2, 63}},
        {953, 748, {0, 43, 110, 159, 112, 28, 28, 92, 5, 25, 53, 0, 13}},
        {953, 749, {45, 65, 70, 33, 66, 71, 23, 3}},
        {963, 749, {8, 19}},
        {954, 750, {0, 40, 45, 0, 37}},
        {956, 751, {0}},
    };
    TFittObject o;
    o.Peak.X = 956;
    o.Peak.Y = 747;
    double sw = 0, sx = 0, sy = 0;
    for (const auto& run : runs)
        for (size_t k = 0; k < run.values.size(); ++k) {
            const int x = run.x + int(k);
            o.Pixels.push_back(pixel{x, run.y, run.values[k], 0, 0});
            sw += run.values[k];
            sx += x * run.values[k];
            sy += run.y * run.values[k];
        }
    o.Xw = sx / sw;
    o.Yw = sy / sw;
    o.Asegm = sw;
    FitOptions options;
    options.sigma = 1.5;
    std::vector<pixel> pixels = o.Pixels;
    const auto r = Fit(pixels, {o}, options);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].X, 956.12, 0.1);
    EXPECT_NEAR(r[0].Y, 746.98, 0.1);
}

TEST(GaussFit, RejectionPassesDropAHotPixel) {
    const Star st{30.3, 29.8, 20000, 1.5};
    TFittObject o = Object(st, 4, [&](int x, int y) { return PointValue(st, x, y); });
    for (auto& p : o.Pixels)
        if (p.x == 33 && p.y == 31) p.A += 400;
    double errorOnePass = 0;
    for (const int passes : {1, 3}) {
        SCOPED_TRACE(passes);
        std::vector<pixel> pixels = GetUniqListPix({o});
        FitOptions opt;
        opt.numIterAP = passes;
        opt.nSkoAP = 3;
        std::vector<double> residuals;
        const auto r = Fit(pixels, {o}, opt, &residuals);
        EXPECT_EQ(residuals.size(), pixels.size());
        // The marks are set after every pass, also the only one.
        int marked = 0;
        for (const auto& p : pixels) {
            if (p.x == 33 && p.y == 31) {
                EXPECT_EQ(p.bad, 1);
            }
            marked += p.bad != 0;
        }
        EXPECT_LT(marked, int(pixels.size()) / 5);
        const double error = std::hypot(r[0].X - st.x, r[0].Y - st.y);
        if (passes == 1) {
            errorOnePass = error;
            EXPECT_GT(error, 2e-3);
        } else {
            EXPECT_LT(error, 1e-3);
            EXPECT_LT(error, errorOnePass / 5);
        }
    }
    // No second pass once the rejected share reaches percentAP, or when no more than
    // minCountPixAP pixels would remain: the one-pass result stands.
    struct Stop {
        int32_t percent, minCount;
    };
    for (const auto& c : std::vector<Stop>{{1, 10}, {20, 1000}}) {
        std::vector<pixel> pixels = GetUniqListPix({o});
        FitOptions opt;
        opt.numIterAP = 3;
        opt.nSkoAP = 3;
        opt.percentAP = c.percent;
        opt.minCountPixAP = c.minCount;
        const auto r = Fit(pixels, {o}, opt);
        EXPECT_DOUBLE_EQ(std::hypot(r[0].X - st.x, r[0].Y - st.y), errorOnePass) << c.percent << " " << c.minCount;
    }
}

TEST(GaussFit, DegenerateInputsReturnStartValues) {
    const Star st{15.4, 16.7, 6000, 1.6};
    TFittObject o = Object(st, 4, [&](int x, int y) { return PointValue(st, x, y); });
    // An unknown model type reports the start.
    std::vector<pixel> pixels = GetUniqListPix({o});
    FitOptions opt;
    opt.model = 7;
    auto r = Fit(pixels, {o}, opt);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Sig, 1.0);
    EXPECT_EQ(r[0].Iter, 0);
    EXPECT_NEAR(r[0].A, o.Asegm, 1e-9);

    // Equal values have no centroid; the fit neither throws nor runs.
    TFittObject flat = o;
    for (auto& p : flat.Pixels) p.A = 50;
    std::vector<pixel> fp = GetUniqListPix({flat});
    r = Fit(fp, {flat}, FitOptions{});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Iter, 0);

    // No objects, nothing to report.
    std::vector<pixel> none;
    EXPECT_TRUE(Fit(none, {}, FitOptions{}).empty());
}

// A window whose values do not add up to a positive flux cannot be fitted (its amplitude
// bounds would be inverted): every object gets the failure result at its peak pixel, never
// a weighted centre, which such values can put anywhere. At SNR 3 noise alone leaves some
// windows so; the others are fitted.
TEST(GaussFit, WindowsWithoutPositiveFluxGetTheFailureResult) {
    const double noise = 10, s = 1.0;
    const double flux = 3 * noise * 2 * kPi * s * s;  // the peak 3 times the noise
    std::mt19937 gen(5);
    std::normal_distribution<double> n(0.0, noise);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    int failed = 0, fitted = 0;
    for (int d = 0; d < 1000; ++d) {
        const Star st{30 + u(gen), 30 + u(gen), flux, s};
        TFittObject o = Object(st, 5, [&](int x, int y) { return PointValue(st, x, y) + n(gen); });
        std::vector<pixel> pixels = GetUniqListPix({o});
        double sum = 0;
        for (const auto& p : pixels) sum += p.A;
        for (const double sigma : {0.0, s}) {
            FitOptions opt;
            opt.sigma = sigma;
            std::vector<pixel> px = pixels;
            std::vector<double> residuals{1, 2};
            const auto r = Fit(px, {o}, opt, &residuals);
            ASSERT_EQ(r.size(), 1u);
            if (sum > 0) {
                ++fitted;
                EXPECT_NE(r[0].FitQ1, -1) << d;
                EXPECT_EQ(residuals.size(), pixels.size());
                continue;
            }
            ++failed;
            SCOPED_TRACE(testing::Message() << "draw " << d << ", sum " << sum << ", sigma " << sigma);
            EXPECT_EQ(r[0].X, o.Peak.X);
            EXPECT_EQ(r[0].Y, o.Peak.Y);
            EXPECT_EQ(r[0].A, 1.0);
            EXPECT_EQ(r[0].FitQ1, -1);
            EXPECT_EQ(r[0].FitQ2, -1);
            EXPECT_EQ(r[0].Iter, 0);
            EXPECT_EQ(r[0].TypeEndIter, 0);
            EXPECT_TRUE(residuals.empty());
            EXPECT_EQ(px, pixels);  // no rejection marks
        }
    }
    // Both kinds of window occurred.
    EXPECT_GT(failed, 4);
    EXPECT_GT(fitted, 1000);
}

// The fitter keeps optimiser states between fits of the same shape; what one fit leaves in
// a state never changes another. Fits of many shapes (pixel counts, free parameters,
// models, more shapes than are kept) give the same results in any order.
TEST(GaussFit, FitsDoNotDependOnTheFitsBefore) {
    struct Problem {
        std::vector<pixel> pixels;
        std::vector<TFittObject> group;
        FitOptions opt;
    };
    std::vector<Problem> problems;
    std::mt19937 gen(9);
    std::normal_distribution<double> n(0.0, 10.0);
    // Two different stars of each shape, so that each kept state serves different fits.
    // Shapes: pixel count, width given or fitted, analytic model or not.
    std::set<std::tuple<size_t, bool, bool>> shapes;
    int k = 0;
    for (double radius = 2.0; radius <= 9.0; radius += 0.25, ++k) {
        for (int variant = 0; variant < 4; ++variant) {
            for (int twin = 0; twin < 2; ++twin) {
                const Star st{25.3 + 0.1 * k + 0.3 * twin, 24.6 - 0.2 * twin, 6000.0 - 2000 * twin,
                              1.2 + 0.05 * (k % 10)};
                TFittObject o = Object(st, radius, [&](int x, int y) { return PointValue(st, x, y) + n(gen); });
                Problem p{GetUniqListPix({o}), {o}, FitOptions{}};
                p.opt.model = (k + variant) % 3;
                p.opt.sigma = variant / 2 ? st.s : 0.0;
                shapes.insert({p.pixels.size(), p.opt.sigma > 0, p.opt.model == 0});
                problems.push_back(p);
            }
        }
    }
    // More than the 64 states a thread keeps: states are dropped and made again.
    ASSERT_GT(shapes.size(), 64U);
    for (int twin = 0; twin < 2; ++twin) {
        const Star s1{20.2, 20.4 + 0.3 * twin, 12000, 1.5}, s2{24.7, 21.3, 5000.0 + 1000 * twin, 1.5};
        auto value = [&](int x, int y) { return PointValue(s1, x, y) + PointValue(s2, x, y) + n(gen); };
        const TFittObject a = Object(s1, 3.5, value), b = Object(s2, 3.0, value);
        problems.push_back({GetUniqListPix({a, b}), {a, b}, FitOptions{}});
    }

    auto run = [&](size_t i) {
        std::vector<pixel> px = problems[i].pixels;
        return Fit(px, problems[i].group, problems[i].opt);
    };
    std::vector<std::vector<TALM>> first;
    for (size_t i = 0; i < problems.size(); ++i) first.push_back(run(i));
    std::vector<size_t> order(problems.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (int round = 0; round < 3; ++round) {
        std::shuffle(order.begin(), order.end(), gen);
        for (size_t i : order) {
            SCOPED_TRACE(testing::Message() << "problem " << i << ", round " << round);
            const auto r = run(i);
            ASSERT_EQ(r.size(), first[i].size());
            for (size_t j = 0; j < r.size(); ++j) EXPECT_EQ(r[j], first[i][j]);
        }
    }
}
