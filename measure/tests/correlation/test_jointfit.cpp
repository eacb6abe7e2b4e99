// Joint fits of close pairs with our own bounded Levenberg-Marquardt against ALGLIB's
// optimiser, which fitted them before: over a table of separations, flux ratios and
// signal-to-noise ratios the positions agree within a twentieth of their Cramér-Rao bound,
// and the scatter about the truth, in units of the bound, is no worse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

#include "measure/correlation/GaussFit.h"
#include "measure/correlation/JointFit.h"
#include "measure/correlation/PointFitting.h"
#include "measure/correlation/SuperObject.h"
#include "test_pointfitting_support.h"

using namespace FittingNeighbours;
using fittest::kPi;

namespace {

constexpr double kNoise = 10;
constexpr double kWidth = 1.5;

struct Star {
    double x, y, flux;
};

double Value(const Star& st, int x, int y) {
    const double dx = x - st.x, dy = y - st.y;
    return st.flux / (2 * kPi * kWidth * kWidth) * std::exp(-(dx * dx + dy * dy) / (2 * kWidth * kWidth));
}

// The disc of radius 3 around the star's nearest pixel, the way a contour hands it over,
// with the peak pixel's signal-to-noise ratio (which shares the flux between the objects).
template <typename F>
TFittObject Object(const Star& st, F value) {
    const int cx = int(std::lround(st.x)), cy = int(std::lround(st.y));
    TFittObject o = fittest::DiscObject(cx, cy, 3.0, value);
    o.Peak.SN = value(cx, cy) / kNoise;
    return o;
}

// What the fit frees besides the positions: with a width given, the widths are fixed at
// it and the amplitudes free or not; the common background may be free.
struct Layout {
    double sigma = 0;  // 0: the widths are free
    bool useAALM = true;
    bool fitBkg = false;
};

// The fit with the default settings; maxIter replaces the iteration limit when positive.
std::vector<TALM> FitWith(JointOptimiser optimiser, const std::vector<pixel>& pixels,
                          const std::vector<TFittObject>& group, int32_t maxIter = 0,
                          const Layout& layout = {}, double epsx = 0) {
    SetJointOptimiser(optimiser);
    std::vector<pixel> px = pixels;
    std::vector<TFittObject> g = group;
    vastrelMath::CalcSumBr_multiProporcia(px, g);
    std::ofstream closed1, closed2;
    std::vector<double> residuals;
    const TDevFitting dev;
    auto r = alm_Gauss2DAnomalPixel(px, g, kNoise, ObjStrob{}, 0, layout.sigma, layout.fitBkg,
                                    layout.sigma <= 0, layout.useAALM, dev.ALM_epsf, dev.ALM_epsg,
                                    epsx > 0 ? epsx : dev.ALM_epsx, maxIter > 0 ? maxIter : dev.ALM_iter,
                                    dev.ALM_scaleA, dev.ALM_scaleXY, dev.ALM_scaleS, "", 0, residuals,
                                    false, dev.numIterAP, dev.percentAP, dev.nSkoAP, dev.minCountPixAP,
                                    closed1, closed2);
    SetJointOptimiser(JointOptimiser::Own);
    return r;
}

// Cramér-Rao bounds of (X, Y) of each star, over the fitted pixels, with the parameters
// the layout frees.
std::vector<double> Bounds(const std::vector<pixel>& pixels, const std::vector<Star>& stars,
                           const Layout& layout = {}) {
    // Per star the free ones of (A, sigma, X, Y); a free background last.
    std::vector<size_t> free;
    if (layout.sigma <= 0 || layout.useAALM) free.push_back(0);
    if (layout.sigma <= 0) free.push_back(1);
    free.insert(free.end(), {2, 3});
    const size_t n = stars.size() * free.size() + (layout.fitBkg ? 1 : 0);
    std::vector<std::vector<double>> F(n, std::vector<double>(n, 0));
    for (const auto& p : pixels) {
        std::vector<double> g;
        for (const Star& st : stars) {
            const auto all = fittest::GaussGradient(st.flux, kWidth, st.x, st.y, p.x, p.y);
            for (size_t c : free) g.push_back(all[c]);
        }
        if (layout.fitBkg) g.push_back(1);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) F[i][j] += g[i] * g[j] / (kNoise * kNoise);
    }
    const auto inv = fittest::Invert(F);
    std::vector<double> out;
    for (size_t k = 0; k < stars.size(); ++k) {
        const size_t x = k * free.size() + free.size() - 2;
        out.push_back(std::sqrt(inv[x][x]));
        out.push_back(std::sqrt(inv[x + 1][x + 1]));
    }
    return out;
}

struct Cell {
    double separation;  // pixels
    double ratio;       // fainter flux over brighter
    double snr;         // the brighter star's peak over the noise
};

struct CellResult {
    double worstShift = 0;       // largest |own - ALGLIB| over the bound, any coordinate
    double rmsOwn[2] = {0, 0};   // per star, RMS error over the bound of X and Y together
    double rmsAlglib[2] = {0, 0};
    int draws = 0;
    int cutShort = 0;  // draws where ALGLIB stopped on its iteration limit
};

CellResult RunCell(const Cell& c, int draws, uint32_t seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, kNoise);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    CellResult out;
    double sumOwn[2] = {0, 0}, sumAlglib[2] = {0, 0};
    for (int d = 0; d < draws; ++d) {
        const double angle = 2 * kPi * unit(gen);
        const double flux = c.snr * kNoise * 2 * kPi * kWidth * kWidth;
        const Star a{30 + unit(gen), 30 + unit(gen), flux};
        const Star b{a.x + c.separation * std::cos(angle), a.y + c.separation * std::sin(angle),
                     flux * c.ratio};
        // One noise value per pixel, whichever object's list it is in.
        std::vector<double> field(64 * 64);
        for (auto& v : field) v = noise(gen);
        auto value = [&](int x, int y) { return Value(a, x, y) + Value(b, x, y) + field[size_t(y * 64 + x)]; };
        std::vector<TFittObject> group{Object(a, value), Object(b, value)};
        if (group[0].Peak == group[1].Peak) continue;  // one contour, not a pair
        const std::vector<pixel> pixels = GetUniqListPix(group);
        const auto bound = Bounds(pixels, {a, b});
        const auto own = FitWith(JointOptimiser::Own, pixels, group);
        const auto alglib = FitWith(JointOptimiser::Alglib, pixels, group);
        // Where ALGLIB ran out of iterations along a long flat valley its position is
        // wherever it stopped; there ours is held to ALGLIB's own minimum, given the
        // iterations to reach it.
        const bool cutShort = alglib[0].TypeEndIter == 5;
        out.cutShort += cutShort;
        const auto reference = cutShort ? FitWith(JointOptimiser::Alglib, pixels, group, 1000) : alglib;
        const Star truth[2] = {a, b};
        for (size_t k = 0; k < 2; ++k) {
            const double bx = bound[2 * k], by = bound[2 * k + 1];
            out.worstShift = std::max({out.worstShift, std::fabs(own[k].X - reference[k].X) / bx,
                                       std::fabs(own[k].Y - reference[k].Y) / by});
            auto square = [&](const TALM& r) {
                const double ex = (r.X - truth[k].x) / bx, ey = (r.Y - truth[k].y) / by;
                return 0.5 * (ex * ex + ey * ey);
            };
            sumOwn[k] += square(own[k]);
            sumAlglib[k] += square(alglib[k]);
        }
        ++out.draws;
    }
    for (size_t k = 0; k < 2; ++k) {
        out.rmsOwn[k] = std::sqrt(sumOwn[k] / out.draws);
        out.rmsAlglib[k] = std::sqrt(sumAlglib[k] / out.draws);
    }
    return out;
}

}  // namespace

TEST(JointFit, MatchesAlglibWithinABoundAndIsNoLessPrecise) {
    std::vector<Cell> cells;
    for (const double separation : {3.0, 4.0, 5.0, 7.0})
        for (const double ratio : {1.0, 0.5, 0.25})
            for (const double snr : {10.0, 30.0, 100.0, 300.0}) cells.push_back({separation, ratio, snr});
    const int draws = 20;
    int cutShort = 0;
    std::printf("%6s %6s %6s %10s %22s %22s %6s\n", "sep", "ratio", "snr", "shift/CRB", "RMS/CRB own (1, 2)",
                "RMS/CRB ALGLIB (1, 2)", "limit");
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        SCOPED_TRACE(testing::Message() << "separation " << c.separation << ", ratio " << c.ratio << ", SNR " << c.snr);
        const CellResult r = RunCell(c, draws, 100 + uint32_t(i));
        std::printf("%6.1f %6.2f %6.0f %10.4f %10.3f %10.3f  %10.3f %10.3f %6d\n", c.separation, c.ratio,
                    c.snr, r.worstShift, r.rmsOwn[0], r.rmsOwn[1], r.rmsAlglib[0], r.rmsAlglib[1], r.cutShort);
        cutShort += r.cutShort;
        ASSERT_GT(r.draws, draws / 2);
        EXPECT_LE(r.worstShift, 0.05);
        for (size_t k = 0; k < 2; ++k) EXPECT_LE(r.rmsOwn[k], r.rmsAlglib[k] * 1.01) << "star " << k + 1;
    }
    // The iteration limit is the exception, not how ALGLIB's fits end.
    EXPECT_LE(cutShort, int(cells.size()) * draws / 100);
}

// The other layouts of the fit (a width given, with the amplitudes free or fixed; a free
// background) and a group of three: the same agreement with ALGLIB.
TEST(JointFit, OtherLayoutsAndGroupsOfThreeMatchAlglib) {
    struct Case {
        const char* name;
        Layout layout;
        bool third;
    };
    const std::vector<Case> cases{{"width given", {kWidth, true, false}, false},
                                  {"width given, amplitudes fixed", {kWidth, false, false}, false},
                                  {"free background", {0, true, true}, false},
                                  {"three stars", {}, true},
                                  {"three stars, width given", {kWidth, true, false}, true}};
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0.0, kNoise);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double worst = 0;
        int fitted = 0;
        for (int d = 0; d < 40; ++d) {
            const double flux = 30 * kNoise * 2 * kPi * kWidth * kWidth;
            std::vector<Star> stars{{30 + unit(gen), 30 + unit(gen), flux}};
            stars.push_back({stars[0].x + 4.0, stars[0].y + 1.5 * unit(gen), 0.5 * flux});
            if (c.third) stars.push_back({stars[0].x + 1.5 * unit(gen), stars[0].y + 4.5, 0.7 * flux});
            std::vector<double> field(64 * 64);
            for (auto& v : field) v = noise(gen);
            auto value = [&](int x, int y) {
                double v = field[size_t(y * 64 + x)];
                for (const Star& st : stars) v += Value(st, x, y);
                return v;
            };
            std::vector<TFittObject> group;
            for (const Star& st : stars) group.push_back(Object(st, value));
            const std::vector<pixel> pixels = GetUniqListPix(group);
            const auto bound = Bounds(pixels, stars, c.layout);
            const auto own = FitWith(JointOptimiser::Own, pixels, group, 0, c.layout);
            auto alglib = FitWith(JointOptimiser::Alglib, pixels, group, 0, c.layout);
            if (alglib[0].TypeEndIter == 5) alglib = FitWith(JointOptimiser::Alglib, pixels, group, 1000, c.layout);
            ASSERT_EQ(own.size(), stars.size());
            for (size_t k = 0; k < stars.size(); ++k) {
                // Near the truth: fitted, not the fall-back to the weighted centre.
                fitted += std::hypot(own[k].X - stars[k].x, own[k].Y - stars[k].y) < 0.5;
                worst = std::max({worst, std::fabs(own[k].X - alglib[k].X) / bound[2 * k],
                                  std::fabs(own[k].Y - alglib[k].Y) / bound[2 * k + 1]});
                if (c.layout.sigma > 0) {
                    EXPECT_EQ(own[k].Sig, kWidth);
                }
            }
        }
        std::printf("%-32s shift/CRB %.4f\n", c.name, worst);
        EXPECT_LE(worst, 0.05);
        EXPECT_GT(fitted, 40 * int(c.third ? 3 : 2) * 9 / 10);
    }
}

// Single objects, which ALGLIB fitted before the pairs' optimiser took them too: over
// signal-to-noise ratios and the fit's layouts, positions within a twentieth of the bound
// of ALGLIB's minimum and a scatter about the truth no worse than ALGLIB's own results.
TEST(JointFit, SingleObjectsMatchAlglib) {
    struct Case {
        const char* name;
        Layout layout;
    };
    const std::vector<Case> layouts{{"width free", {}},
                                    {"width given", {kWidth, true, false}},
                                    {"width given, amplitude fixed", {kWidth, false, false}},
                                    {"free background", {0, true, true}}};
    std::mt19937 gen(11);
    std::normal_distribution<double> noise(0.0, kNoise);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr int kDraws = 30;
    std::printf("%-30s %6s %10s %18s\n", "layout", "snr", "shift/CRB", "RMS/CRB own ALGLIB");
    for (const auto& c : layouts)
        for (const double snr : {5.0, 10.0, 30.0, 100.0, 300.0}) {
            SCOPED_TRACE(testing::Message() << c.name << ", SNR " << snr);
            double worst = 0, sumOwn = 0, sumAlglib = 0;
            for (int d = 0; d < kDraws; ++d) {
                const Star st{30 + unit(gen), 30 + unit(gen), snr * kNoise * 2 * kPi * kWidth * kWidth};
                std::vector<double> field(64 * 64);
                for (auto& v : field) v = noise(gen);
                auto value = [&](int x, int y) { return Value(st, x, y) + field[size_t(y * 64 + x)]; };
                const std::vector<TFittObject> group{Object(st, value)};
                const std::vector<pixel> pixels = GetUniqListPix(group);
                const auto bound = Bounds(pixels, {st}, c.layout);
                const auto own = FitWith(JointOptimiser::Own, pixels, group, 0, c.layout);
                auto alglib = FitWith(JointOptimiser::Alglib, pixels, group, 0, c.layout);
                // ALGLIB's minimum: on its own tolerance it stops up to a fifth of the bound
                // short of it at high signal-to-noise ratios, where the amplitude is fixed.
                const auto reference = FitWith(JointOptimiser::Alglib, pixels, group, 1000, c.layout, 1e-9);
                ASSERT_EQ(own.size(), 1u);
                worst = std::max({worst, std::fabs(own[0].X - reference[0].X) / bound[0],
                                  std::fabs(own[0].Y - reference[0].Y) / bound[1]});
                auto square = [&](const TALM& r) {
                    const double ex = (r.X - st.x) / bound[0], ey = (r.Y - st.y) / bound[1];
                    return 0.5 * (ex * ex + ey * ey);
                };
                sumOwn += square(own[0]);
                sumAlglib += square(alglib[0]);
            }
            const double rmsOwn = std::sqrt(sumOwn / kDraws), rmsAlglib = std::sqrt(sumAlglib / kDraws);
            std::printf("%-30s %6.0f %10.4f %8.3f %8.3f\n", c.name, snr, worst, rmsOwn, rmsAlglib);
            EXPECT_LE(worst, 0.05);
            EXPECT_LE(rmsOwn, rmsAlglib * 1.01);
        }
}

// A lone object's own pass over its pixels against the general pass of a group, over
// signal-to-noise ratios from the faintest kept to the brightest, widths, sub-pixel
// offsets and the fit's layouts: every free parameter within a twentieth of its
// Cramér-Rao bound of the general pass's, after as many steps ending the same way (a pass
// whose derivatives were off would take other steps to much the same minimum).
TEST(JointFit, LoneObjectsOwnPassMatchesTheGeneralOne) {
    struct Case {
        const char* name;
        bool widthGiven;
        bool amplitudeFree;
        bool fitBkg;
    };
    const std::vector<Case> layouts{{"width free", false, true, false},
                                    {"width given", true, true, false},
                                    {"width given, amplitude fixed", true, false, false},
                                    {"free background", false, true, true},
                                    {"free background, width given", true, true, true},
                                    {"free background, width given, amplitude fixed", true, false, true}};
    std::mt19937 gen(23);
    std::normal_distribution<double> noise(0.0, kNoise);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr int kDraws = 6;
    std::printf("%-46s %6s %6s %12s\n", "layout", "width", "snr", "worst/CRB");
    for (const auto& c : layouts)
        for (const double width : {1.0, 1.5, 2.5})
            for (const double snr : {3.5, 5.0, 10.0, 30.0, 100.0, 300.0, 1000.0}) {
                SCOPED_TRACE(testing::Message() << c.name << ", width " << width << ", SNR " << snr);
                double worst = 0;
                for (int d = 0; d < kDraws; ++d) {
                    const double flux = snr * kNoise * 2 * kPi * width * width;
                    const double X = 30 + unit(gen), Y = 30 + unit(gen);
                    std::vector<double> field(64 * 64);
                    for (auto& v : field) v = noise(gen);
                    auto value = [&](int x, int y) {
                        const double dx = x - X, dy = y - Y;
                        return flux / (2 * kPi * width * width) * std::exp(-(dx * dx + dy * dy) / (2 * width * width)) +
                               field[size_t(y * 64 + x)];
                    };
                    TFittObject o = fittest::DiscObject(int(std::lround(X)), int(std::lround(Y)),
                                                        std::max(3.0, 2 * width), value);
                    o.Peak.SN = snr;
                    const std::vector<TFittObject> group{o};
                    const std::vector<pixel> pixels = GetUniqListPix(group);
                    // (A, s, X, Y), or (A, X, Y) with the width given.
                    const auto bound = fittest::CramerRao(pixels, flux, width, X, Y, kNoise, c.widthGiven);
                    const Layout layout{c.widthGiven ? width : 0, c.amplitudeFree, c.fitBkg};
                    SetGaussianForm(GaussianForm::Plain);
                    const auto plain = FitWith(JointOptimiser::Own, pixels, group, 0, layout);
                    SetGaussianForm(GaussianForm::Fast);
                    const auto fast = FitWith(JointOptimiser::Own, pixels, group, 0, layout);
                    ASSERT_EQ(plain.size(), 1u);
                    ASSERT_EQ(fast.size(), 1u);
                    EXPECT_EQ(fast[0].Iter, plain[0].Iter);
                    EXPECT_EQ(fast[0].TypeEndIter, plain[0].TypeEndIter);
                    const size_t xAt = c.widthGiven ? 1 : 2;
                    std::vector<double> shifts{std::fabs(fast[0].X - plain[0].X) / bound[xAt],
                                               std::fabs(fast[0].Y - plain[0].Y) / bound[xAt + 1]};
                    if (c.amplitudeFree) shifts.push_back(std::fabs(fast[0].A - plain[0].A) / bound[0]);
                    if (!c.widthGiven) shifts.push_back(std::fabs(fast[0].Sig - plain[0].Sig) / bound[1]);
                    for (const double s : shifts) worst = std::max(worst, s);
                }
                std::printf("%-46s %6.1f %6.1f %12.3g\n", c.name, width, snr, worst);
                EXPECT_LE(worst, 0.05);
            }
}
