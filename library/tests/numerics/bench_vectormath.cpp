// exp, erf and erfc over arrays against the C library's functions called one value at a
// time, the plain loop a fit's model would run. The arguments are those of a streak fit's
// pixels: the erf arguments of a segment's two ends over a box around a trail of 6 px
// (arg 0) or 40 px (arg 1), blur sigma 1.5, mixed erf and erfc as the model's sum takes
// them; exp over the exponents across such a trail. Each iteration takes the box 200 times
// over, as the iterations of a fit do.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "vastrel/numerics/VectorMath.h"

namespace {

struct Arguments {
    std::vector<double> erfArgs, expArgs, out;
    std::vector<char> complement;
};

Arguments Trail(double length) {
    Arguments a;
    const double s = 1.5, u = 1 / (2 * std::sqrt(2.0) * length * s), m = length * length;
    for (int copy = 0; copy < 200; ++copy)
        for (int y = -6; y <= 6; ++y)
            for (int x = -int(length / 2) - 8; x <= int(length / 2) + 8; ++x) {
                const double along = x * length;
                const double K = m + 2 * along, J = m - 2 * along;
                const double uK = u * K, uJ = u * J;
                a.erfArgs.push_back(uJ < 0 ? -uJ : uK < 0 ? -uK : uK);
                a.complement.push_back(char(uJ < 0 || uK < 0));
                a.expArgs.push_back(-double(y * y) / (2 * s * s));
            }
    a.out.resize(a.erfArgs.size());
    return a;
}

double Length(const benchmark::State& state) { return state.range(0) == 0 ? 6.0 : 40.0; }

// Times `take(a)`, which fills a.out, over the arguments of the state's trail.
template <typename Take>
void Measure(benchmark::State& state, Take take) {
    Arguments a = Trail(Length(state));
    for (auto _ : state) {
        take(a);
        benchmark::DoNotOptimize(a.out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(a.out.size()));
}

void BM_ErfOrErfc(benchmark::State& state) {
    Measure(state, [](Arguments& a) {
        vastrelMath::vecmath::ErfOrErfc(a.erfArgs.data(), reinterpret_cast<const bool*>(a.complement.data()),
                                        a.out.data(), a.out.size());
    });
}
BENCHMARK(BM_ErfOrErfc)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_QuickErfOrErfc(benchmark::State& state) {
    Measure(state, [](Arguments& a) {
        vastrelMath::vecmath::QuickErfOrErfc(a.erfArgs.data(), reinterpret_cast<const bool*>(a.complement.data()),
                                             a.out.data(), a.out.size());
    });
}
BENCHMARK(BM_QuickErfOrErfc)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ErfOrErfc_Reference(benchmark::State& state) {
    Measure(state, [](Arguments& a) {
        for (size_t i = 0; i < a.out.size(); ++i)
            a.out[i] = a.complement[i] ? std::erfc(a.erfArgs[i]) : std::erf(a.erfArgs[i]);
    });
}
BENCHMARK(BM_ErfOrErfc_Reference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Exp(benchmark::State& state) {
    Measure(state, [](Arguments& a) { vastrelMath::vecmath::Exp(a.expArgs.data(), a.out.data(), a.out.size()); });
}
BENCHMARK(BM_Exp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Exp_Reference(benchmark::State& state) {
    Measure(state, [](Arguments& a) {
        for (size_t i = 0; i < a.out.size(); ++i) a.out[i] = std::exp(a.expArgs[i]);
    });
}
BENCHMARK(BM_Exp_Reference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
