// 100 hand marks (80 stars, 20 trails) measured by one run of mezlar on a 4096 x 4096
// frame, against source-extractor run on the whole frame. Marks per second, and the
// times of both, per run of the program. Also mode peak with 1,000 marks on the same
// frame, per run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "vastrel/config/MezlarTask.h"

namespace fs = std::filesystem;
using orvextest::ShellQuote;
using orvextest::WriteAll;

namespace {

constexpr int kSide = 4096;
// The 80 and 20 make the 100 marks of one run. Both this star count and the 1,000 of mode peak
// index straight into the list of 3000 stars built in Scene, so neither may grow beyond that list.
constexpr int kStars = 80, kTrails = 20;
constexpr int kPeakMarks = 1000;

// Built programs land in bin/ beside the bench/ folder of this benchmark.
std::string BuiltMezlar() {
    char self[4096] = {};
    // readlink writes no terminating zero, so the string below is built from the returned length.
    // For a benchmark at /b/bench/bench_marks, the two parent_path calls give /b, and the result
    // is /b/bin/mezlar.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "mezlar";
    return (fs::path(std::string(self, size_t(n))).parent_path().parent_path() / "bin" / "mezlar").string();
}

// Holds the input that the three benchmarks share. The constructor writes the folders, settings,
// frame and tasks in that order, and the benchmarks then only start programs on these paths and
// read the result files back.
struct Scene {
    orvextest::TempDir dir;
    std::string prog, series, frame, task, data, result, peakTask, peakData, peakResult;
    std::vector<vastrelUtils::TMezlarMark> marks;

    Scene() {
        prog = dir.file("prog");
        series = dir.file("series");
        fs::create_directories(prog + "/orvex/logs");
        fs::create_directories(series + "/vastrel/logs");
        WriteAll(prog + "/orvex/orvex.xml", "<?xml version=\"1.0\"?>\n<root></root>\n");
        WriteAll(series + "/vastrel/series.conf",
                 "<?xml version=\"1.0\"?>\n<root>\n<Version>1</Version>\n<HeaderSettings><headerKeys>"
                 "<RA><string>CRVAL1</string></RA><DE><string>CRVAL2</string></DE>"
                 "<ObservationDate><string>DATE-OBS</string></ObservationDate>"
                 "<ObservationTime><string>DATE-OBS</string></ObservationTime>"
                 "<ExposureTime><string>EXPTIME</string></ExposureTime>"
                 "</headerKeys></HeaderSettings>\n</root>\n");
        // A link places the built program inside the prepared folder, next to orvex/, and the
        // benchmarks start it by that path.
        fs::create_symlink(BuiltMezlar(), prog + "/mezlar");

        // A field of 3000 stars, 20 trails among them; the marks fall near 80 of the
        // stars (with room around them) and on the trails' middles.
        orvextest::SynthFrame f;
        f.width = f.height = kSide;
        f.bitpix = 16;
        f.withPlate = true;
        f.plate = orvextest::LinearPlate(150.0, 30.0, 1.5, 10.0);
        f.SetKey("SIGMBLOB", 1.5);
        f.SetKey("PPM1_1", 1.0);
        f.SetKey("PPM1_2", 0.0);
        // The fixed seed repeats the same field from run to run, so times can be compared. All
        // draws share this generator: one more draw early on shifts every later star and trail.
        std::mt19937 gen(7);
        // Flux is uniform in its logarithm, so about half of the stars fall between 2e3 and 2e4
        // and half between 2e4 and 2e5. The margin of 60 px also keeps trails inside the frame, as
        // the longest reaches 19.5 px from its middle.
        std::uniform_real_distribution<double> pos(60.0, kSide - 60.0), logFlux(std::log(2e3), std::log(2e5));
        for (int i = 0; i < 3000; ++i) f.stars.push_back({pos(gen), pos(gen), std::exp(logFlux(gen)), 1.5});
        std::uniform_real_distribution<double> turn(0, 180);
        for (int i = 0; i < kTrails; ++i) {
            // Lengths run from 20 to 39 px. The drawn point is the middle: with l = 20 and a = 0
            // the trail goes from x - 10 to x + 10. Half a turn covers all directions, since a
            // trail has no front end.
            const double x = pos(gen), y = pos(gen), a = turn(gen) * std::numbers::pi / 180, l = 20 + i;
            f.trails.push_back({x - l / 2 * std::cos(a), y - l / 2 * std::sin(a), x + l / 2 * std::cos(a),
                                y + l / 2 * std::sin(a), 2e5, 1.5});
            // The mark is set about 0.9 px off the true middle, so the program does not start from
            // the exact answer. Trail marks come first in the list, star marks after them.
            marks.push_back({x + 0.7, y - 0.6, "", ""});
        }
        for (int i = 0; i < kStars; ++i) marks.push_back({f.stars[size_t(i)].x + 0.8, f.stars[size_t(i)].y - 0.5, "", ""});
        frame = series + "/frame.fits";
        orvextest::WriteSyntheticFrame(frame, f);

        const std::string work = dir.file("work");
        fs::create_directories(work);
        task = work + "/" + vastrelUtils::MezlarTaskFile;
        data = work + "/" + vastrelUtils::MezlarDataFile;
        result = work + "/" + vastrelUtils::MezlarResultFile;
        vastrelUtils::TMezlarMarksTask t;
        t.Frame = frame;
        t.Marks = marks;
        t.Data = data;
        t.Code = result;
        vastrelUtils::WriteMarksTask(task, t);

        // Mode peak reads the same task form; its marks lie a pixel or so off 1,000 stars.
        const std::string peakWork = dir.file("peak");
        // The task, data and result files have the same names in both modes, so peak needs its own
        // folder to keep from overwriting the files of mode marks.
        fs::create_directories(peakWork);
        peakTask = peakWork + "/" + vastrelUtils::MezlarTaskFile;
        peakData = peakWork + "/" + vastrelUtils::MezlarDataFile;
        peakResult = peakWork + "/" + vastrelUtils::MezlarResultFile;
        vastrelUtils::TMezlarMarksTask p;
        p.Frame = frame;
        for (int i = 0; i < kPeakMarks; ++i)
            p.Marks.push_back({f.stars[size_t(i)].x + 1.2, f.stars[size_t(i)].y - 0.9, "", ""});
        p.Data = peakData;
        p.Code = peakResult;
        vastrelUtils::WriteMarksTask(peakTask, p);

        WriteAll(dir.file("bench.param"), "X_IMAGE\nY_IMAGE\nFLAGS\n");
        // bench.param and bench.cat are relative names, so source-extractor has to be started from
        // this folder.
        WriteAll(dir.file("bench.sex"),
                 "CATALOG_NAME bench.cat\nCATALOG_TYPE ASCII_HEAD\nPARAMETERS_NAME bench.param\n"
                 "DETECT_TYPE CCD\nDETECT_MINAREA 5\nDETECT_THRESH 5\nANALYSIS_THRESH 5\nFILTER N\n"
                 "DEBLEND_NTHRESH 32\nDEBLEND_MINCONT 0.005\nCLEAN Y\nSATUR_LEVEL 65000\nBACK_SIZE 64\n"
                 "BACK_FILTERSIZE 3\nCHECKIMAGE_TYPE NONE\nVERBOSE_TYPE QUIET\n");
    }
};

// The scene is built on the first call, and later benchmarks reuse it. The callers ask for it
// before their timing loop, which keeps the building out of the measured time.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_MezlarMarks(benchmark::State& state) {
    Scene& s = TheScene();
    // An iteration is a whole process, so its start and its reading of the frame count in the
    // time.
    for (auto _ : state) {
        if (orvextest::RunTool(ShellQuote(s.prog + "/mezlar") + " " + ShellQuote(s.task) + " marks") != 0) {
            state.SkipWithError("mezlar failed");
            return;
        }
    }
    std::vector<vastrelUtils::TMezlarResult> results;
    std::string error;
    // Read after the loop, outside the timing; a count that differs from the marks sent fails the
    // benchmark rather than giving a false rate.
    if (!vastrelUtils::ReadMezlarResults(s.result, results, error) || results.size() != s.marks.size()) {
        state.SkipWithError(("results: " + error).c_str());
        return;
    }
    int measured = 0;
    for (const auto& r : results) measured += r.Code == 0;
    state.counters["measured"] = measured;
    // kIsRate divides by the elapsed time: 100 marks over 5 iterations that take 10 s in total
    // give 50 marks/s. Marks that failed to measure count here too; "measured" shows how many
    // succeeded.
    state.counters["marks/s"] =
        benchmark::Counter(double(s.marks.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MezlarPeak(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) {
        if (orvextest::RunTool(ShellQuote(s.prog + "/mezlar") + " " + ShellQuote(s.peakTask) + " peak") != 0) {
            state.SkipWithError("mezlar failed");
            return;
        }
    }
    std::vector<vastrelUtils::TMezlarResult> results;
    std::string error;
    if (!vastrelUtils::ReadMezlarResults(s.peakResult, results, error) || results.size() != size_t(kPeakMarks)) {
        state.SkipWithError(("results: " + error).c_str());
        return;
    }
    int placed = 0;
    for (const auto& r : results) placed += r.Code == 0;
    state.counters["placed"] = placed;
    state.counters["marks/s"] =
        benchmark::Counter(double(kPeakMarks) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SourceExtractorWholeFrame(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) {
        if (orvextest::RunTool("cd " + ShellQuote(s.dir.str()) + " && source-extractor " + ShellQuote(s.frame) +
                               " -c bench.sex") != 0) {
            state.SkipWithError("source-extractor failed");
            return;
        }
    }
}

}  // namespace

// The work is done in a child process, so this process's own CPU time would say little; real time
// is used instead, for the rates as well. The fixed count of 5 keeps the slow runs few.
BENCHMARK(BM_MezlarMarks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_MezlarPeak)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SourceExtractorWholeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
