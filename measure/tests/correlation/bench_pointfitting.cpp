// Cost of the point fit: 1,000 isolated stars through the frame driver (background
// strobe, plate, Gaussian fit, result), and 1,000 stars in 500 close pairs fitted jointly.
// The counter "fits_per_second" counts stars.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "measure/correlation/GaussFit.h"
#include "measure/correlation/PointFitting.h"
#include "measure/correlation/SuperObject.h"
#include "test_pointfitting_support.h"
#include "SyntheticFrame.h"

namespace {

constexpr double kBkg = 1000;
constexpr int kSide = 32;  // 32 x 32 grid cells, 60 pixels apart

struct Field {
    Matrix2D<double> frame;
    std::vector<TObjKontur> contours;
};

// Stars on a grid, one per cell, or two per cell 4.5 pixels apart.
Field MakeField(bool pairs, int stars) {
    orvextest::SynthFrame f;
    f.width = f.height = kSide * 60 + 40;
    f.background = kBkg;
    f.noise = 10;
    f.seed = 77;
    std::vector<std::pair<int, int>> peaks;
    for (int i = 0; i < stars; ++i) {
        const int cell = pairs ? i / 2 : i;
        const double x = 40 + (cell % kSide) * 60 + 0.3 + (pairs && i % 2 ? 4.5 : 0);
        const double y = 40 + (cell / kSide) * 60 + 0.6 + (pairs && i % 2 ? 1.5 : 0);
        f.stars.push_back({x, y, 9000, 1.5});
        peaks.push_back({int(x + 0.5), int(y + 0.5)});
    }
    Field field;
    field.frame = orvextest::RenderFrame(f);
    for (size_t i = 0; i < peaks.size(); ++i)
        field.contours.push_back(
            fittest::DiscContour(field.frame, peaks[i].first, peaks[i].second, 3.0, int32_t(i), kBkg));
    return field;
}

void BM_IsolatedStars(benchmark::State& state) {
    const Field field = MakeField(false, 1000);
    const Matrix2D<bool> mask(field.frame.rows, field.frame.cols);
    TPorogs settings;
    std::vector<VihodExt> results(field.contours.size());
    for (auto _ : state) {
        FittingNeighbours::MakeFittingNeighbours_corr(settings, field.contours, field.frame, mask, 10, kBkg,
                                                      0, results);
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["fits_per_second"] =
        benchmark::Counter(double(field.contours.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_IsolatedStars)->Unit(benchmark::kMillisecond);

void BM_StarsInPairs(benchmark::State& state) {
    const Field field = MakeField(true, 1000);
    // Background-free groups of two, made once; the fit is what is measured.
    std::vector<std::vector<TFittObject>> groups;
    for (size_t i = 0; i + 1 < field.contours.size(); i += 2) {
        std::vector<TFittObject> g;
        for (size_t k = i; k < i + 2; ++k) {
            auto o = FittingNeighbours::pGetGroup(field.contours, int32_t(k)).front();
            for (auto& p : o.Pixels) p.A = std::max(0.0, p.A - kBkg);
            g.push_back(o);
        }
        groups.push_back(g);
    }
    std::ofstream closed1, closed2;
    for (auto _ : state) {
        for (auto& g : groups) {
            std::vector<pixel> pixels = FittingNeighbours::GetUniqListPix(g);
            vastrelMath::CalcSumBr_multiProporcia(pixels, g);
            std::vector<double> residuals;
            auto r = FittingNeighbours::alm_Gauss2DAnomalPixel(
                pixels, g, 10, ObjStrob{}, 0, 0, false, true, true, 1e-4, 1e-7, 1e-3, 30, 100, 1, 1, "", 0,
                residuals, false, 1, 20, 10, 10, closed1, closed2);
            benchmark::DoNotOptimize(r.data());
        }
    }
    state.counters["fits_per_second"] =
        benchmark::Counter(double(2 * groups.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StarsInPairs)->Unit(benchmark::kMillisecond);

}  // namespace
