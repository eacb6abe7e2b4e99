// Reading object lists of growing length: the time per row should stay flat (the
// columns are mapped once per file), so the fitted complexity comes out as O(N).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "vastrel/formats/ObjectList.h"

namespace vu = vastrelUtils;

namespace {

// A track-set list of n rows in tracks of ten measurements.
std::string MakeList(const std::string& path, int64_t n) {
    std::vector<TrackVtorichka> tracks;
    for (int64_t i = 0; i < n; i += 10) {
        TrackVtorichka t;
        t.Header.N = static_cast<int32_t>(i / 10);
        t.Header.ObjectName = "PK19A" + std::to_string(i);
        t.Header.TrMade = hmHOUGH;
        for (int64_t k = i; k < i + 10 && k < n; ++k) {
            TRecLabelPervichka_File b;
            b.date = 58849 + static_cast<int32_t>(k % 30);
            b.time = static_cast<double>(k % 1000) / 1000.0;
            b.RA = static_cast<double>(k % 360) + 0.123456;
            b.DE = static_cast<double>(k % 90) - 45.5;
            b.X_f = static_cast<double>(k % 4096) + 0.25;
            b.Y_f = static_cast<double>(k % 4096) + 0.75;
            b.m = 15.25;
            b.iF = static_cast<int32_t>(k - i);
            b.QVTID = "Q" + std::to_string(k);
            t.Blobs.push_back(b);
        }
        t.MPCData.resize(t.Blobs.size());
        tracks.push_back(std::move(t));
    }
    vu::sListTrack(path, "", "", tracks, "", false, true, "");
    return path;
}

void BM_ReadObjectList(benchmark::State& state) {
    orvextest::TempDir dir;
    const std::string path = MakeList(dir.file("obj.txt"), state.range(0));
    size_t rows = 0;
    for (auto _ : state) {
        const auto tracks = vu::lListTrack(path);
        rows = 0;
        for (const auto& t : tracks) rows += t.Blobs.size();
        benchmark::DoNotOptimize(rows);
    }
    if (rows != static_cast<size_t>(state.range(0))) state.SkipWithError("rows lost");
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_ReadObjectList)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
