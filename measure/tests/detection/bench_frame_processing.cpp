// Detection on a 4096 x 4096 frame of 5000 stars (peak SNRs 2 to 1000, log-uniform,
// fixed seed) against source-extractor on the same file: our detection (the frame read,
// its background, the correlation frame and pGetSegmentsDiurnal, thresholds at 5 sigma)
// and source-extractor (DETECT_THRESH 5, a Gaussian filter of the stars' width). For
// both: completeness over the stars with a peak SNR of 5 or more (a detection within
// 1.5 pixels), false detections per megapixel (farther than 2 pixels from every star),
// and the time per run. Then the whole automatic processing of the frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "TempDir.h"
#include "measure/correlation/CorrFrame.h"
#include "measure/detection/FrameProcessing.h"
#include "measure/detection/FrameSegments.h"
#include "vastrel/fits/FitsImage.h"
#include "vastrel/formats/BinaryFiles.h"
#include "vastrel/numerics/Background.h"

namespace fs = std::filesystem;
using orvextest::ShellQuote;

namespace {

constexpr int kSide = 4096;
// Peak SNRs are log-uniform from 2 to 1000, so a share of ln(200) / ln(500), about 0.85, reaches
// 5: some 4260 of the 5000 stars count towards completeness, and the rest only keep detections
// near them from being false.
constexpr int kStars = 5000;
constexpr double kBackground = 1000, kNoise = 10, kSigma = 1.5;

struct Star {
    double x, y, snr;
};

// The drawn frame, the list of its true stars and the source-extractor configuration, all in one
// temporary folder. The benchmarks read their input here and write their results beside it, so the
// object must outlive every run.
struct Scene {
    orvextest::TempDir dir;
    std::string frame;
    std::vector<Star> stars;

    Scene() {
        orvextest::SynthFrame f;
        f.width = f.height = kSide;
        f.background = kBackground;
        f.noise = kNoise;
        f.seed = 4096;
        std::mt19937 gen(5000);
        // The margin of 20 pixels keeps each star whole on the frame and also keeps the grid index
        // in Judge in range: a position stays below 4076, so its cell is at most 509 of 513.
        std::uniform_real_distribution<double> pos(20.0, kSide - 20.0), logSnr(std::log(2.0), std::log(1000.0));
        // A Gaussian of peak A holds a flux of 2 pi sigma^2 A. With sigma 1.5 and noise 10 the
        // unit is about 141.4, so a star of peak SNR 5 gets a flux of about 707.
        const double unit = 2 * std::numbers::pi * kSigma * kSigma * kNoise;  // flux of a peak SNR of 1
        for (int i = 0; i < kStars; ++i) {
            // Braces evaluate their initialisers from left to right, so x, y and the SNR are drawn
            // in a fixed order and the seed gives the same field each time. Parentheses would not
            // promise that.
            const Star s{pos(gen), pos(gen), std::exp(logSnr(gen))};
            stars.push_back(s);
            f.stars.push_back({s.x, s.y, s.snr * unit, kSigma});
        }
        frame = dir.file("frame.fits");
        orvextest::WriteSyntheticFrame(frame, f);

        // A 5 x 5 Gaussian filter of the stars' FWHM for source-extractor.
        std::ostringstream conv;
        conv << "CONV NORM\n# Gaussian of FWHM 3.5 pixels\n";
        for (int r = -2; r <= 2; ++r) {
            // The weights run from 1 at the centre to exp(-8 / 4.5), about 0.17, at the corners;
            // their sum is not 1, which is why the header asks for NORM.
            for (int c = -2; c <= 2; ++c) conv << std::exp(-(r * r + c * c) / (2 * kSigma * kSigma)) << ' ';
            conv << '\n';
        }
        orvextest::WriteAll(dir.file("gauss.conv"), conv.str());
        orvextest::WriteAll(dir.file("bench.param"), "X_IMAGE\nY_IMAGE\n");
        // The file names inside are relative, so source-extractor finds them only when it is
        // started in this folder, as BM_SourceExtractor does with cd. The column order of
        // bench.param is the order in which the catalogue is read back.
        orvextest::WriteAll(dir.file("bench.sex"),
                            "CATALOG_NAME bench.cat\nCATALOG_TYPE ASCII_HEAD\nPARAMETERS_NAME bench.param\n"
                            "DETECT_TYPE CCD\nDETECT_MINAREA 5\nDETECT_THRESH 5\nANALYSIS_THRESH 5\n"
                            "FILTER Y\nFILTER_NAME gauss.conv\nDEBLEND_NTHRESH 32\nDEBLEND_MINCONT 0.005\n"
                            "CLEAN Y\nSATUR_LEVEL 65000\nBACK_SIZE 64\nBACK_FILTERSIZE 3\n"
                            "CHECKIMAGE_TYPE NONE\nVERBOSE_TYPE QUIET\n");
    }
};

// Built on the first call and shared by the benchmarks. Each of them calls this before its timing
// loop, so drawing the frame is not timed.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

// Completeness over the stars of peak SNR 5 or more and false detections per megapixel,
// through a grid of 8-pixel cells.
void Judge(benchmark::State& state, const std::vector<std::pair<double, double>>& detections) {
    const Scene& s = TheScene();
    // A cell is wider than the 2-pixel limit, so the 3 x 3 cells around a detection hold every
    // star that could match it. The extra cell covers a side that is no multiple of 8.
    constexpr int cell = 8, cells = kSide / cell + 1;
    std::vector<std::vector<int>> grid(size_t(cells) * cells);
    for (size_t i = 0; i < s.stars.size(); ++i)
        grid[size_t(int(s.stars[i].y) / cell) * cells + size_t(int(s.stars[i].x) / cell)].push_back(int(i));
    std::vector<bool> found(s.stars.size());
    int falses = 0;
    for (const auto& [x, y] : detections) {
        bool near = false;
        const int cx = int(x) / cell, cy = int(y) / cell;
        for (int gy = std::max(cy - 1, 0); gy <= std::min(cy + 1, cells - 1); ++gy)
            for (int gx = std::max(cx - 1, 0); gx <= std::min(cx + 1, cells - 1); ++gx)
                for (int i : grid[size_t(gy) * cells + size_t(gx)]) {
                    const double d = std::hypot(s.stars[size_t(i)].x - x, s.stars[size_t(i)].y - y);
                    // The two limits differ on purpose of counting: a detection 1.7 pixels from a
                    // star neither finds it nor is false. One detection may find two close stars,
                    // and several on one star are not penalised.
                    if (d <= 1.5) found[size_t(i)] = true;
                    if (d <= 2.0) near = true;
                }
        if (!near) ++falses;
    }
    int bright = 0, hit = 0;
    for (size_t i = 0; i < s.stars.size(); ++i) {
        // Faint stars are left out only here; in the loop above they still count as neighbours, so
        // detecting one is not a false detection.
        if (s.stars[i].snr < 5) continue;
        ++bright;
        hit += found[i];
    }
    state.counters["stars_snr5"] = bright;
    state.counters["completeness"] = double(hit) / bright;
    // The frame has 16.78 megapixels, so 17 false detections give about 1.01.
    state.counters["false_per_Mpix"] = falses / (double(kSide) * kSide / 1e6);
    state.counters["detections"] = double(detections.size());
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Times three stages within each run and sums them over the runs. The file is read inside the loop
// because source-extractor reads it in each run too.
void BM_OurDetection(benchmark::State& state) {
    Scene& s = TheScene();
    std::vector<std::pair<double, double>> detections;
    double background = 0, correlation = 0, segmentation = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        int w = 0, h = 0;
        Matrix2D<double> image = vastrelUtils::lFITSArray(s.frame, w, h);
        vastrelMath::TSegmentOptions fitt;
        fitt.peakSnr = 5;
        fitt.correlationSnr = 5;
        vastrelMath::TRunFiles input;
        input.planFolder = s.dir.str();
        Matrix2D<bool> blank(image.rows, image.cols), segmentMask(image.rows, image.cols);
        double noise = 0, mean = 0;
        vastrelMath::CalcStaticFit(image, blank, noise, mean, fitt.statistics);
        // Whatever the statistics marked in the mask is dropped, so the segmentation starts with
        // no pixel blanked.
        std::fill(blank.data, blank.data + blank.size(), false);
        const auto t1 = Clock::now();
        Matrix2D<double> corr(image.rows, image.cols);
        double scale = 1.0;
        const Matrix2D<double> third =
            vastrelMath::GetCorrFrame({}, {.planFolder = input.planFolder}, image, kSigma, mean, corr, scale);
        const auto t2 = Clock::now();
        const std::vector<TObjKontur> segments = vastrelMath::pGetSegmentsDiurnal(
            fitt, input, image, corr, third, blank, segmentMask, noise, mean, scale, kSigma, false);
        const auto t3 = Clock::now();
        background += Seconds(t0, t1);
        correlation += Seconds(t1, t2);
        segmentation += Seconds(t2, t3);
        // Only the detections of the last run are judged; without this each star would be listed
        // once per run.
        detections.clear();
        for (const TObjKontur& k : segments)
            if (k.Numbers.empty()) detections.emplace_back(k.Xw, k.Yw);
    }
    const double n = double(state.iterations());
    state.counters["read_background_s"] = background / n;
    state.counters["corr_frame_s"] = correlation / n;
    state.counters["segments_s"] = segmentation / n;
    Judge(state, detections);
}

void BM_SourceExtractor(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) {
        // The time includes starting the shell and the program, besides the detection itself.
        if (orvextest::RunTool("cd " + ShellQuote(s.dir.str()) + " && source-extractor " + ShellQuote(s.frame) +
                               " -c bench.sex") != 0) {
            state.SkipWithError("source-extractor failed");
            return;
        }
    }
    std::vector<std::pair<double, double>> detections;
    std::ifstream in(s.dir.file("bench.cat"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        double x = 0, y = 0;
        if (fields >> x >> y) detections.emplace_back(x - 1, y - 1);  // FITS pixels count from 1
    }
    Judge(state, detections);
}

void BM_WholeExecute(benchmark::State& state) {
    Scene& s = TheScene();
    TPorogs p;
    p.Input.FitPath = s.dir.file("execute.fits");
    p.Input.BlobPath = s.dir.file("execute.blob");
    p.Input.PixObjPath = s.dir.file("execute.pixobj");
    p.Input.WorkFolder = s.dir.str();
    FittingLogger& logger = FittingLogger::Instance();
    for (auto _ : state) {
        state.PauseTiming();
        // Execute writes into the FITS file it is given, so each run gets a fresh copy, made while
        // the timer is paused. The shared frame stays as drawn for the other benchmarks.
        fs::copy_file(s.frame, p.Input.FitPath, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        if (FullBranch::Execute(logger, p, {}).code != 0) {
            state.SkipWithError("Execute failed");
            return;
        }
    }
    std::vector<std::pair<double, double>> detections;
    for (const VihodFullBranch_file& r : vastrelUtils::lVihodFullBranch_file(p.Input.BlobPath))
        if (r.id_stroke == -1) detections.emplace_back(r.X, r.Y);
    Judge(state, detections);
}

}  // namespace

// Wall-clock time is needed here: source-extractor works in a child process, whose CPU time this
// process's own clock would miss.
BENCHMARK(BM_OurDetection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SourceExtractor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WholeExecute)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
