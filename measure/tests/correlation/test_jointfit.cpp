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

// The fit with the default settings; maxIter replaces the iteration limit when positive.
std::vector<TALM> FitWith(JointOptimiser optimiser, const std::vector<pixel>& pixels,
                          const std::vector<TFittObject>& group, int32_t maxIter = 0) {
    SetJointOptimiser(optimiser);
    std::vector<pixel> px = pixels;
    std::vector<TFittObject> g = group;
    vastrelMath::CalcSumBr_multiProporcia(px, g);
    std::ofstream closed1, closed2;
    std::vector<double> residuals;
    const TDevFitting dev;
    auto r = alm_Gauss2DAnomalPixel(px, g, kNoise, ObjStrob{}, 0, 0, false, true, dev.useAALM,
                                    dev.ALM_epsf, dev.ALM_epsg, dev.ALM_epsx, maxIter > 0 ? maxIter : dev.ALM_iter,
                                    dev.ALM_scaleA, dev.ALM_scaleXY, dev.ALM_scaleS, "", 0, residuals,
                                    false, dev.numIterAP, dev.percentAP, dev.nSkoAP, dev.minCountPixAP,
                                    closed1, closed2);
    SetJointOptimiser(JointOptimiser::Own);
    return r;
}

// Cramér-Rao bounds of (X, Y) of both stars when both fluxes, widths and positions are
// free, over the fitted pixels.
std::vector<double> PairBounds(const std::vector<pixel>& pixels, const Star& a, const Star& b) {
    std::vector<std::vector<double>> F(8, std::vector<double>(8, 0));
    for (const auto& p : pixels) {
        auto ga = fittest::GaussGradient(a.flux, kWidth, a.x, a.y, p.x, p.y);
        const auto gb = fittest::GaussGradient(b.flux, kWidth, b.x, b.y, p.x, p.y);
        ga.insert(ga.end(), gb.begin(), gb.end());
        for (size_t i = 0; i < 8; ++i)
            for (size_t j = 0; j < 8; ++j) F[i][j] += ga[i] * ga[j] / (kNoise * kNoise);
    }
    const auto inv = fittest::Invert(F);
    return {std::sqrt(inv[2][2]), std::sqrt(inv[3][3]), std::sqrt(inv[6][6]), std::sqrt(inv[7][7])};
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
        const auto bound = PairBounds(pixels, a, b);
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
