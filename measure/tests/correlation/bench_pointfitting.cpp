// Cost of the point fit: 1,000 isolated stars through the frame driver (background
// strobe, plate, Gaussian fit, result), against the lowest-level fit of the same stars on
// their background-free pixels as its reference; and 1,000 stars in 500 close pairs fitted
// jointly, against the same fits with ALGLIB's optimiser. The counter "fits_per_second" counts
// stars; "rms_position" is the scatter of the
// fitted positions about the true ones (pixels).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "measure/correlation/GaussFit.h"
#include "measure/correlation/JointFit.h"
#include "measure/correlation/PointFitting.h"
#include "measure/correlation/SuperObject.h"
#include "test_pointfitting_support.h"
#include "SyntheticFrame.h"

namespace {

constexpr double kBkg = 1000;
constexpr int kSide = 32;  // 32 x 32 grid cells, 60 pixels apart

using Field = fittest::StarField;

// Root mean square distance of fitted positions from the true ones.
template <typename Position>
double RmsPosition(const Field& field, size_t n, Position position) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto [x, y] = position(i);
        sum += (x - field.truth[i].first) * (x - field.truth[i].first) +
               (y - field.truth[i].second) * (y - field.truth[i].second);
    }
    return std::sqrt(sum / double(n));
}

// Stars on a grid, one per cell, or two per cell 4.5 pixels apart.
Field MakeField(bool pairs, int stars) { return fittest::MakeStarField(pairs, stars, kSide); }

void BM_IsolatedStars(benchmark::State& state) {
    const Field field = MakeField(false, 1000);
    const Matrix2D<bool> mask(field.frame.rows, field.frame.cols);
    const FittingNeighbours::TPointFitOptions settings{};
    std::vector<VihodExt> results(field.contours.size());
    for (auto _ : state) {
        FittingNeighbours::MakeFittingNeighbours_corr(settings, {}, field.contours, field.frame, mask, 10, kBkg,
                                                      0, results);
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["fits_per_second"] =
        benchmark::Counter(double(field.contours.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rms_position"] = RmsPosition(field, results.size(), [&](size_t i) {
        return std::pair<double, double>{results[i].X, results[i].Y};
    });
}
BENCHMARK(BM_IsolatedStars)->Unit(benchmark::kMillisecond);

// The lowest-level fit alone on the pixels the driver hands it: each star's group after the
// background step, with its pixel list and flux shares, made before the timing.
void BM_IsolatedStars_Reference(benchmark::State& state) {
    const Field field = MakeField(false, 1000);
    const Matrix2D<bool> mask(field.frame.rows, field.frame.cols);
    const FittingNeighbours::TPointFitOptions dev{};
    struct Prepared {
        std::vector<TFittObject> group;
        std::vector<pixel> pixels;
        ObjStrob strobe;
    };
    std::vector<Prepared> stars;
    for (size_t i = 0; i < field.contours.size(); ++i) {
        Prepared p;
        p.group = FittingNeighbours::pGetGroup(field.contours, int32_t(i));
        FittingNeighbours::extractBackground(p.group, dev.background, dev.background.method, false, 10, kBkg,
                                             field.frame, mask, p.strobe);
        p.pixels = FittingNeighbours::GetUniqListPix(p.group);
        vastrelMath::CalcSumBr_multiProporcia(p.pixels, p.group);
        stars.push_back(std::move(p));
    }
    std::ofstream closed1, closed2;
    std::vector<TALM> results(stars.size());
    for (auto _ : state) {
        for (size_t i = 0; i < stars.size(); ++i) {
            std::vector<pixel> pixels = stars[i].pixels;
            std::vector<double> residuals;
            auto r = FittingNeighbours::alm_Gauss2DAnomalPixel(
                pixels, stars[i].group, 10, stars[i].strobe, dev.model, 0, false, true, dev.fitAmplitude,
                dev.functionTolerance, dev.gradientTolerance, dev.stepTolerance, dev.iterationLimit,
                dev.amplitudeScale, dev.positionScale, dev.widthScale, "", int32_t(i), residuals, false,
                dev.anomalous.rounds, dev.anomalous.percent, dev.anomalous.sigmas, dev.anomalous.minimumPixels,
                closed1, closed2);
            results[i] = r.front();
        }
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["fits_per_second"] =
        benchmark::Counter(double(stars.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rms_position"] = RmsPosition(field, results.size(), [&](size_t i) {
        return std::pair<double, double>{results[i].X, results[i].Y};
    });
}
BENCHMARK(BM_IsolatedStars_Reference)->Unit(benchmark::kMillisecond);

// Background-free groups of two, made once; the fit is what is measured. The reference
// fits them with ALGLIB's optimiser, which fitted groups before ours.
void StarsInPairs(benchmark::State& state, FittingNeighbours::JointOptimiser optimiser) {
    const Field field = MakeField(true, 1000);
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
    FittingNeighbours::SetJointOptimiser(optimiser);
    std::ofstream closed1, closed2;
    std::vector<TALM> results(field.contours.size());
    for (auto _ : state) {
        for (size_t k = 0; k < groups.size(); ++k) {
            auto& g = groups[k];
            std::vector<pixel> pixels = FittingNeighbours::GetUniqListPix(g);
            vastrelMath::CalcSumBr_multiProporcia(pixels, g);
            std::vector<double> residuals;
            auto r = FittingNeighbours::alm_Gauss2DAnomalPixel(
                pixels, g, 10, ObjStrob{}, 0, 0, false, true, true, 1e-4, 1e-7, 1e-3, 30, 100, 1, 1, "", 0,
                residuals, false, 1, 20, 10, 10, closed1, closed2);
            benchmark::DoNotOptimize(r.data());
            results[2 * k] = r[0];
            results[2 * k + 1] = r[1];
        }
    }
    FittingNeighbours::SetJointOptimiser(FittingNeighbours::JointOptimiser::Own);
    state.counters["fits_per_second"] =
        benchmark::Counter(double(2 * groups.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rms_position"] = RmsPosition(field, results.size(), [&](size_t i) {
        return std::pair<double, double>{results[i].X, results[i].Y};
    });
}

void BM_StarsInPairs(benchmark::State& state) { StarsInPairs(state, FittingNeighbours::JointOptimiser::Own); }
BENCHMARK(BM_StarsInPairs)->Unit(benchmark::kMillisecond);

void BM_StarsInPairs_Reference(benchmark::State& state) {
    StarsInPairs(state, FittingNeighbours::JointOptimiser::Alglib);
}
BENCHMARK(BM_StarsInPairs_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
