// Sigma clipping cost. Each clipping pass reads the rectangle twice (deviations, then the
// clip that also sums the next pass's mean): the time must grow linearly with the pixel
// count (see the BigO line) and one pass must cost well under ten plain sweeps of the frame. The rate
// "pixels_per_s" of BM_FrameSweep divided by "pixel_passes_per_s" of BM_SigmaClip/4096
// is the number of sweeps one clipping pass costs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "vastrel/numerics/Background.h"

namespace {

Matrix2D<double> MakeSky(uint64_t side) {
    Matrix2D<double> f(side, side);
    std::mt19937 gen(99);
    std::normal_distribution<double> noise(1000.0, 15.0);
    for (uint64_t i = 0; i < side * side; ++i) f.data[i] = noise(gen);
    // A sprinkling of bright pixels for the clipping to remove.
    for (uint64_t i = 0; i < side * side; i += 997) f.data[i] += 20000.0;
    return f;
}

void BM_SigmaClip(benchmark::State& state) {
    const auto side = static_cast<uint64_t>(state.range(0));
    const Matrix2D<double> frame = MakeSky(side);
    const TStatThresh thresh{16, 5, 3.0};
    size_t passes = 0;
    for (auto _ : state) {
        Matrix2D<bool> mask(side, side);
        double mean = 0, noise = 0;
        // A negative tolerance runs every permitted pass, so the work is fixed.
        const auto list = vastrelMath::pcMathSKO(frame, thresh, mask, mean, noise, -1.0);
        passes += list.size();
        benchmark::DoNotOptimize(mean);
        benchmark::DoNotOptimize(noise);
    }
    const double pixels = static_cast<double>(side * side);
    state.SetComplexityN(static_cast<int64_t>(side * side));
    state.counters["passes"] = benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kAvgIterations);
    state.counters["pixel_passes_per_s"] =
        benchmark::Counter(pixels * static_cast<double>(passes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SigmaClip)->RangeMultiplier(2)->Range(512, 4096)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// One plain read of the frame: the unit the clipping passes are measured in.
void BM_FrameSweep(benchmark::State& state) {
    const auto side = static_cast<uint64_t>(state.range(0));
    const Matrix2D<double> frame = MakeSky(side);
    for (auto _ : state) {
        double sum = 0;
        for (uint64_t i = 0; i < side * side; ++i) sum += frame.data[i];
        benchmark::DoNotOptimize(sum);
    }
    state.counters["pixels_per_s"] =
        benchmark::Counter(static_cast<double>(side * side), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FrameSweep)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
