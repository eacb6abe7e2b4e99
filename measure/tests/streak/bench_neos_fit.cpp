// Costs of the numerical streak fit on a 20-pixel trail (SNR 100, 37 degrees): one
// candidate fit (one chain length N), scipy.optimize.least_squares on the same model,
// pixels, start and bounds as its reference, and a whole trail through the driver (five
// candidates, the background plate and the initial blur), reported as trails per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "ap.h"
#include "measure/streak/InitialSigma.h"
#include "measure/streak/NeosKeltranaModel.h"
#include "neos_trails.h"

namespace {

// The trail's frame and contour, and its object as the driver fits it: background
// removed, flux summed, the initial blur and its bounds, the middle chain length.
struct Problem {
    Matrix2D<double> frame;
    TObjKontur contour;
    std::vector<TFittObject> objects;
    double sigma0 = 0, sigmaLow = 0, sigmaHigh = 0;
    int32_t N = 0;

    Problem() {
        const neostrails::Truth t = neostrails::TrailWithSnr(20, 37, 100);
        frame = neostrails::Frame(t, 77);
        contour = neostrails::Contour(frame, t);
        TFittObject o = vastrelMath::ObjKonturToFittObject(contour, 0);
        o.Asegm = 0;
        for (pixel& p : o.Pixels) {
            p.A = std::max(0.0, p.A - neostrails::kBackground);
            o.Asegm += p.A;
        }
        objects = {o};
        vastrelMath::initialApproximationSIG(o, 4, sigma0, sigmaLow, sigmaHigh);
        int32_t lo = 0, hi = 0;
        NeosKeltrana::CandidateRange(o.Length, sigma0, lo, hi);
        N = (lo + 1 + hi) / 2;
    }

    std::vector<NeosKeltrana::TfunkkoefBlurr> Fit() const {
        std::vector<TXYA> pixels = NeosKeltrana::GetStrobPixels(objects);
        return NeosKeltrana::make_alm_neosAnomalPixel(0, pixels, 20, objects, N, sigma0, sigmaLow, sigmaHigh, "",
                                                      true, 0, false, 1, 20, 10.0, 10);
    }
};

const Problem& TheProblem() {
    static const Problem p;
    return p;
}

void BM_NeosCandidateFit20px(benchmark::State& state) {
    const Problem& p = TheProblem();
    for (auto _ : state) {
        const auto records = p.Fit();
        benchmark::DoNotOptimize(records.data());
    }
    // The RMS residual reached, to set beside the reference's.
    state.counters["rms"] = p.Fit().front().Residual;
    state.counters["N"] = p.N;
}
BENCHMARK(BM_NeosCandidateFit20px)->Unit(benchmark::kMillisecond);

// Seconds scipy's least_squares (trf, 2-point Jacobian, the fit's bounds, default
// tolerances) takes on the same residuals from the same start: the best of several timed
// runs in /usr/bin/python3; and the RMS residual it reaches. -1 when that fails.
struct Reference {
    double seconds = -1, rms = -1;
};

Reference ScipySeconds() {
    const Problem& p = TheProblem();
    std::vector<double> pixels;
    for (const TXYA& px : NeosKeltrana::GetStrobPixels(p.objects)) {
        pixels.push_back(px.X);
        pixels.push_back(px.Y);
        pixels.push_back(px.A);
    }
    // Start and bounds exactly as the fit makes them.
    NeosKeltrana::TuseParamInLong use;
    use.useFi = use.useA = use.useSig = use.useX = use.useY = true;
    const std::vector<double> a0 = {NeosKeltrana::StartAmplitude(p.objects[0].Asegm, p.N, p.sigma0)};
    alglib::real_1d_array scale, lower, upper;
    const alglib::real_1d_array x =
        NeosKeltrana::pMakeInitParamsLong(1, p.objects, p.sigma0, a0, use, scale, 0, 0, 0, 0, 0);
    NeosKeltrana::pMake_BNDLong_LU(lower, upper, x, 1, NeosKeltrana::TBNDLong{0, 5, p.sigmaLow, p.sigmaHigh, -5, 5, -2, 2},
                                   use);
    std::vector<double> params;
    for (const alglib::real_1d_array* v : std::initializer_list<const alglib::real_1d_array*>{&x, &lower, &upper})
        for (alglib::ae_int_t k = 0; k < 5; ++k) params.push_back((*v)[k]);
    params.push_back(p.N);

    orvextest::TempDir dir;
    orvextest::WriteDoubles(dir.file("pixels.bin"), pixels);
    orvextest::WriteDoubles(dir.file("params.bin"), params);
    const std::string script =
        "import sys, timeit, numpy as np\n"
        "from scipy.optimize import least_squares\n"
        "x, y, v = np.fromfile(sys.argv[1]).reshape(-1, 3).T\n"
        "p = np.fromfile(sys.argv[2])\n"
        "x0, lo, hi, N = p[0:5], p[5:10], p[10:15], int(p[15])\n"
        "j = np.arange(N) - (N - 1) / 2\n"
        "def f(q):\n"
        "    fi, a, sg, X, Y = q\n"
        "    c, s = np.cos(fi / 180 * np.pi), np.sin(fi / 180 * np.pi)\n"
        "    dx = x[:, None] - (c * j * sg + X)\n"
        "    dy = y[:, None] - (s * j * sg + Y)\n"
        "    return v - a * a * np.exp((dx * dx + dy * dy) / (-2 * sg * sg)).sum(axis=1)\n"
        "fit = lambda: least_squares(f, x0, bounds=(lo, hi), method='trf', jac='2-point')\n"
        "r = fit()\n"
        "t = min(timeit.repeat(fit, number=5, repeat=10)) / 5\n"
        "open(sys.argv[3], 'w').write(repr(t) + ' ' + repr(float(np.sqrt(np.mean(r.fun ** 2)))))\n";
    const std::string out = dir.file("t.txt");
    Reference ref;
    if (orvextest::RunPython({"-c", script, dir.file("pixels.bin"), dir.file("params.bin"), out}) != 0) return ref;
    std::ifstream(out) >> ref.seconds >> ref.rms;
    return ref;
}

// Reported as if each iteration took scipy's time, so the figure sits beside ours.
void BM_NeosCandidateFit20px_Reference(benchmark::State& state) {
    static const Reference ref = ScipySeconds();
    if (ref.seconds <= 0) {
        state.SkipWithError("scipy reference failed");
        return;
    }
    for (auto _ : state) state.SetIterationTime(ref.seconds);
    state.counters["rms"] = ref.rms;
}
BENCHMARK(BM_NeosCandidateFit20px_Reference)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NeosTrail20px(benchmark::State& state) {
    const Problem& p = TheProblem();
    const Matrix2D<bool> mask(p.frame.rows, p.frame.cols);
    const NeosKeltranaAnalytic::TStreakFitOptions settings{};
    std::vector<VihodExt> results(1);
    for (auto _ : state) {
        NeosKeltrana::fitting_neos_corr(settings, {p.contour}, p.frame, mask, neostrails::kNoise,
                                        neostrails::kBackground, false, results);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NeosTrail20px)->Unit(benchmark::kMillisecond);

}  // namespace
