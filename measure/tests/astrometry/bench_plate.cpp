// Costs of the plate reduction: a fifth-order plate fitted to 2,000 reference stars with
// its centre iteration, and 100,000 positions reduced each way through such a plate.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "measure/astrometry/PlateConstants.h"
#include "measure/astrometry/SkyPositions.h"
#include "test_plate_synth.h"

namespace {

using namespace platesynth;

constexpr double kRa0 = 150.0, kDe0 = 35.0;

void BM_FifthOrderFit2000Stars(benchmark::State& state) {
    const Plate p = MakeDirectPlate(21, 7);
    const auto stars = StarsFromDirect(p, kRa0, kDe0, 2000, 1000, 11);
    for (auto _ : state) {
        auto model = CalcConstPlates::MakePlateModel(21, true);
        int code = -1, iterations = -1, passes = -1;
        TPlateRec r = model->calculateConstPlates(stars, 21, 0, 0, kRa0, kDe0, 10, code, iterations, passes, true,
                                                  false);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_FifthOrderFit2000Stars)->Unit(benchmark::kMillisecond);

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
}
BENCHMARK(BM_SkyToFrame100k)->Unit(benchmark::kMillisecond);

}  // namespace
