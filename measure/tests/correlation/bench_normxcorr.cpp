// corr2 of a 2048 x 2048 frame with a 13 x 13 template. Its reference is
// skimage.feature.match_template on the same data (padded input, the same pad value), timed
// in /usr/bin/python3: corr2 should take at most twice as long.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "measure/correlation/NormXCorr.h"

namespace {

constexpr int kSide = 13;
constexpr double kPad = 500;

Matrix2D<double> Frame(int side) {
    Matrix2D<double> m{uint64_t(side), uint64_t(side)};
    std::mt19937_64 gen(1);
    std::uniform_real_distribution<double> d(0.0, 1000.0);
    for (uint64_t k = 0; k < m.size(); ++k) m.data[k] = d(gen);
    return m;
}

TParamNumericallyModel Template() {
    TParamNumericallyModel t;
    std::mt19937_64 gen(2);
    std::uniform_real_distribution<double> d(0.0, 10.0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            pixel p;
            p.x = x;
            p.y = y;
            p.A = d(gen);
            t.Pixels.push_back(p);
        }
    t.Xc = t.Yc = (kSide - 1) / 2;
    return t;
}

void BM_Corr2(benchmark::State& state) {
    const Matrix2D<double> frame = Frame(int(state.range(0)));
    const TParamNumericallyModel t = Template();
    Matrix2D<double> raw;
    double rms = 0, dc = 0, inv = 0;
    for (auto _ : state) {
        const Matrix2D<double> out = corr2(frame, t, raw, kPad, rms, dc, inv);
        benchmark::DoNotOptimize(out.data);
    }
}

// Seconds match_template takes on the same frame and template: the best of a few runs.
// -1 when that fails.
double SkimageSeconds(int side) {
    const Matrix2D<double> frame = Frame(side);
    std::vector<double> box;
    for (const pixel& p : Template().Pixels) box.push_back(p.A);
    orvextest::TempDir dir;
    orvextest::WriteDoubles(dir.file("f.bin"), std::vector<double>(frame.data, frame.data + frame.size()));
    orvextest::WriteDoubles(dir.file("t.bin"), box);
    const std::string script =
        "import sys, timeit, numpy as np\n"
        "from skimage.feature import match_template\n"
        "n, s, pad = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])\n"
        "f = np.fromfile(sys.argv[4]).reshape(n, n)\n"
        "t = np.fromfile(sys.argv[5]).reshape(s, s)\n"
        "run = lambda: match_template(f, t, pad_input=True, mode='constant', constant_values=pad)\n"
        "sec = min(timeit.repeat(run, number=1, repeat=5))\n"
        "open(sys.argv[6], 'w').write(repr(sec))\n";
    const std::string out = dir.file("t.txt");
    if (orvextest::RunPython({"-W", "ignore", "-c", script, std::to_string(side), std::to_string(kSide),
                              std::to_string(kPad), dir.file("f.bin"), dir.file("t.bin"), out}) != 0)
        return -1;
    double seconds = -1;
    std::ifstream(out) >> seconds;
    return seconds;
}

// Reported as if each iteration took skimage's time, so the figure sits beside ours.
void BM_Corr2_Reference(benchmark::State& state) {
    static const double seconds = SkimageSeconds(int(state.range(0)));
    if (seconds <= 0) {
        state.SkipWithError("skimage reference failed");
        return;
    }
    for (auto _ : state) state.SetIterationTime(seconds);
}

}  // namespace

BENCHMARK(BM_Corr2)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Corr2_Reference)->Arg(2048)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
