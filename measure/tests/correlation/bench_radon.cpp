// Radon transform of a 256 x 256 image on 180 directions x 256 samples. Its reference is the
// same transform with the spectrum on the radial lines taken by the direct sum.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "measure/correlation/NonEquispacedFft.h"
#include "measure/correlation/Radon.h"

namespace {

constexpr int kDirections = 180;

// The generator has a fixed seed, so both benchmarks transform the same image and their times can
// be compared.
std::vector<double> Image(int NN) {
    std::vector<double> f(std::size_t(NN) * NN);
    std::mt19937_64 gen(1);
    std::uniform_real_distribution<double> d(0.0, 1000.0);
    for (double& v : f) v = d(gen);
    return f;
}

void BM_Radon(benchmark::State& state) {
    const int NN = static_cast<int>(state.range(0)), S = NN;
    const std::vector<double> f = Image(NN);
    // At size 256 this gives 180 x 256 = 46,080 output samples, with one radius and one angle for
    // each.
    std::vector<double> Rf(kDirections * S), radius(Rf.size()), angle(Rf.size());
    for (auto _ : state) {
        vastrelMath::RadonTransformation(NN, kDirections, 0, 179, S, f.data(), Rf.data(), radius.data(),
                                         angle.data());
        benchmark::DoNotOptimize(Rf.data());
    }
}

void BM_Radon_Reference(benchmark::State& state) {
    const int NN = static_cast<int>(state.range(0)), S = NN, M = kDirections * S;
    const std::vector<double> f = Image(NN);
    std::vector<double> Rf(M), x(2 * M), w(M);
    std::vector<fftw_complex> coefficients(f.size()), slices(M);
    for (auto _ : state) {
        // The grid is built again in each timed pass, so its cost counts in the reference. Each of
        // the M nodes takes two entries of x.
        vastrelMath::polar_grid_mod2(kDirections, 0, 179, S, x.data(), w.data(), nullptr, nullptr);
        for (std::size_t i = 0; i < f.size(); ++i) coefficients[i][0] = f[i], coefficients[i][1] = 0;
        vastrelMath::NfftTrafoDirect(coefficients.data(), NN, NN, x.data(), M, slices.data());
        vastrelMath::RadonProjectionsFromSlices(slices.data(), kDirections, S, Rf.data());
        benchmark::DoNotOptimize(Rf.data());
    }
}

}  // namespace

BENCHMARK(BM_Radon)->Arg(256)->Unit(benchmark::kMillisecond);
// The direct sum pairs 65,536 coefficients with 46,080 nodes, about 3.0e9 terms in one transform,
// so the pass count is fixed at one instead of being left to the library.
BENCHMARK(BM_Radon_Reference)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1);
