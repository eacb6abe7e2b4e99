// Correlation frame of whole frames (blob sigma 2, default part size): pixels per second,
// and the time per pixel against n log n growth between frame sizes.
#include <benchmark/benchmark.h>

#include <random>

#include "measure/correlation/CorrFrame.h"

namespace {

void BM_GetCorrFrame(benchmark::State& state) {
    const uint64_t side = static_cast<uint64_t>(state.range(0));
    Matrix2D<double> frame(side, side);
    std::mt19937_64 gen(1);
    std::normal_distribution<double> noise(1000.0, 10.0);
    for (uint64_t i = 0; i < frame.size(); ++i) frame.data[i] = noise(gen);
    TInput in;
    TDevFitting dev;
    for (auto _ : state) {
        Matrix2D<double> unnorm(side, side);
        double noiseFactor = 0;
        Matrix2D<double> norm =
            vastrelMath::GetCorrFrame(in, dev, frame, 2.0, 1000.0, unnorm, noiseFactor);
        benchmark::DoNotOptimize(norm.data);
    }
    const double pixels = static_cast<double>(side * side);
    state.counters["pixels/s"] =
        benchmark::Counter(pixels * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetComplexityN(static_cast<int64_t>(side * side));
}

}  // namespace

BENCHMARK(BM_GetCorrFrame)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
