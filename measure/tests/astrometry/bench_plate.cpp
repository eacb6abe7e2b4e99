// Costs of the plate reduction: a fifth-order plate fitted to 2,000 reference stars (one
// constant list, and the whole re-centring pipeline), numpy's lstsq on the same scaled
// design matrix as the reference, and positions reduced each way through such a plate,
// 100,000 at once and one at a time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "measure/astrometry/PlateConstants.h"
#include "measure/astrometry/SkyPositions.h"
#include "test_plate_synth.h"
#include "vastrel/sky/Sky.h"

namespace {

using namespace platesynth;

constexpr double kRa0 = 150.0, kDe0 = 35.0;
constexpr std::size_t kStars = 2000;

std::vector<TStarsRec> FitStars() {
    const Plate p = MakeDirectPlate(21, 7);
    return StarsFromDirect(p, kRa0, kDe0, kStars, 1000, 11);
}

// xi of every star about the first centre, the targets of one list's fit.
std::vector<double> XiTargets(const std::vector<TStarsRec>& stars) {
    std::vector<double> xi(stars.size());
    for (std::size_t i = 0; i < stars.size(); ++i) {
        double eta = 0;
        vastrelUtils::calculateHiEta(kRa0 * kDeg, kDe0 * kDeg, stars[i].RA * kDeg, stars[i].DE * kDeg, xi[i], eta,
                                     true);
    }
    return xi;
}

void BM_FifthOrderOneFit2000Stars(benchmark::State& state) {
    const auto stars = FitStars();
    const auto xi = XiTargets(stars);
    for (auto _ : state) {
        // A fresh model each time: a model keeps the factorisation of its last stars.
        PlateMNK::PlateMNKFifthDirect fit;
        int code = -1, iterations = -1;
        auto c = fit.CalculateDirect(&xi, &stars, code, iterations, nullptr);
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_FifthOrderOneFit2000Stars)->Unit(benchmark::kMillisecond);

void BM_FifthOrderFit2000Stars(benchmark::State& state) {
    const auto stars = FitStars();
    for (auto _ : state) {
        auto model = CalcConstPlates::MakePlateModel(21, true);
        int code = -1, iterations = -1, passes = -1;
        TPlateRec r = model->calculateConstPlates(stars, 21, 0, 0, kRa0, kDe0, 10, code, iterations, passes, true,
                                                  false);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_FifthOrderFit2000Stars)->Unit(benchmark::kMillisecond);

// Seconds numpy's lstsq takes on the fifth-order design matrix of the stars as the fit
// solves it, the plate terms at each star with every column scaled to unit norm: the
// best of several timed runs in /usr/bin/python3. -1 when that fails.
double NumpyLstsqSeconds() {
    const auto stars = FitStars();
    const auto xi = XiTargets(stars);
    std::vector<double> a(stars.size() * 21), norm(21, 0.0);
    for (std::size_t i = 0; i < stars.size(); ++i) {
        ReductionModelsNs::PlateTerms(21, stars[i].X, stars[i].Y, &a[i * 21]);
        for (std::size_t k = 0; k < 21; ++k) norm[k] += a[i * 21 + k] * a[i * 21 + k];
    }
    for (std::size_t i = 0; i < stars.size(); ++i) {
        for (std::size_t k = 0; k < 21; ++k) a[i * 21 + k] /= std::sqrt(norm[k]);
    }
    orvextest::TempDir dir;
    const std::string outPath = dir.file("t.txt");
    orvextest::WriteDoubles(dir.file("a.bin"), a);
    orvextest::WriteDoubles(dir.file("b.bin"), xi);
    const std::string script =
        "import sys, timeit, numpy as np\n"
        "a = np.fromfile(sys.argv[1]).reshape(-1, 21)\n"
        "b = np.fromfile(sys.argv[2])\n"
        "f = lambda: np.linalg.lstsq(a, b, rcond=None)\n"
        "t = min(timeit.repeat(f, number=50, repeat=20)) / 50\n"
        "open(sys.argv[3], 'w').write(repr(t))\n";
    if (orvextest::RunPython({"-c", script, dir.file("a.bin"), dir.file("b.bin"), outPath}) != 0) return -1;
    double t = -1;
    std::ifstream(outPath) >> t;
    return t;
}

// Reported as if each iteration took numpy's time, so the figure sits beside ours.
void BM_NumpyLstsq2000x21(benchmark::State& state) {
    static const double seconds = NumpyLstsqSeconds();
    if (seconds <= 0) {
        state.SkipWithError("numpy reference failed");
        return;
    }
    for (auto _ : state) state.SetIterationTime(seconds);
}
BENCHMARK(BM_NumpyLstsq2000x21)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

TPlateRec FifthPlate() {
    const Plate p = MakeDirectPlate(21, 7, 1024, 2, 20 * kScale);
    TPlateRec plate;
    plate.RA = kRa0;
    plate.DE = kDe0;
    plate.NAXIS1 = 2048;
    plate.NAXIS2 = 2048;
    plate.CRPIX1 = 1024.5;
    plate.CRPIX2 = 1024.5;
    plate.CO1 = p.co1;
    plate.CO2 = p.co2;
    return plate;
}

std::vector<TRecLabelPervichka_File> Blobs(std::size_t n) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(1, 2048);
    std::vector<TRecLabelPervichka_File> blobs(n);
    for (auto& b : blobs) {
        b.X_bf = u(gen);
        b.Y_bf = u(gen);
    }
    return blobs;
}

void BM_FrameToSky100k(benchmark::State& state) {
    const TPlateRec plate = FifthPlate();
    auto blobs = Blobs(100000);
    for (auto _ : state) {
        vastrelUtils::CalcRaDe(blobs, plate, 21, 2048, 2048);
        benchmark::DoNotOptimize(blobs.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * blobs.size()));
}
BENCHMARK(BM_FrameToSky100k)->Unit(benchmark::kMillisecond);

void BM_SkyToFrame100k(benchmark::State& state) {
    const TPlateRec plate = FifthPlate();
    auto blobs = Blobs(100000);
    vastrelUtils::CalcRaDe(blobs, plate, 21, 2048, 2048);
    for (auto _ : state) {
        const bool ok = vastrelUtils::CalcXY(blobs, plate);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * blobs.size()));
}
BENCHMARK(BM_SkyToFrame100k)->Unit(benchmark::kMillisecond);

// The one-position forms over 10,000 positions, one call each.
void BM_FrameToSkyOneAtATime(benchmark::State& state) {
    const TPlateRec plate = FifthPlate();
    const auto blobs = Blobs(10000);
    for (auto _ : state) {
        for (const auto& b : blobs) {
            double ra = 0, de = 0;
            vastrelUtils::CalcRaDe(b.X_bf, b.Y_bf, plate, ra, de);
            benchmark::DoNotOptimize(ra);
            benchmark::DoNotOptimize(de);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * blobs.size()));
}
BENCHMARK(BM_FrameToSkyOneAtATime)->Unit(benchmark::kMillisecond);

void BM_SkyToFrameOneAtATime(benchmark::State& state) {
    const TPlateRec plate = FifthPlate();
    auto blobs = Blobs(10000);
    vastrelUtils::CalcRaDe(blobs, plate, 21, 2048, 2048);
    for (auto _ : state) {
        for (const auto& b : blobs) {
            double x = 0, y = 0;
            const bool ok = vastrelUtils::CalcXY(b.RA, b.DE, plate, x, y);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(x);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * blobs.size()));
}
BENCHMARK(BM_SkyToFrameOneAtATime)->Unit(benchmark::kMillisecond);

}  // namespace
