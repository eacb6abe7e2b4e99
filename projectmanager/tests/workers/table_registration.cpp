// Speed of the searcher and the registrar over a project of 2,000 synthetic frames,
// against the fake service, with the references measured in the same run: `find`
// feeding a small CFITSIO header reader over the same files, and one `curl` upload of a
// frame to the same fake. Prints a table; not a test.
//
//   build-release/bench/projectmanager_workers_table_registration [frames]
#include <fitsio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <vector>

#include "../support/WorkerSetup.h"

using namespace wul;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

int32_t CountFrames(int64_t projectId, int status) {
    TWulDatabaseClient database(projectId);
    const TWulFitsFileCounters counters = database.SelectFitsFileStatistic();
    return status < 0 ? counters.All : counters.Status[status];
}

// `find` lists the frames, each header is opened and its NAXIS read.
double FindAndReadHeaders(const std::string& dir, int& read) {
    const auto start = Clock::now();
    pmtest::ProcessResult found = pmtest::RunProcess({"/usr/bin/find", dir, "-type", "f", "-iname", "*.fits"});
    read = 0;
    size_t from = 0;
    for (size_t end; (end = found.output.find('\n', from)) != std::string::npos; from = end + 1) {
        const std::string name = found.output.substr(from, end - from);
        fitsfile* file = nullptr;
        int status = 0;
        int naxis = 0;
        if (fits_open_diskfile(&file, name.c_str(), READONLY, &status) == 0) {
            fits_get_img_dim(file, &naxis, &status);
            fits_close_file(file, &status);
            if (status == 0 && naxis > 0) ++read;
        }
    }
    return Seconds(start);
}

double CurlUpload(const pmtest::WorkerSetup& setup, const std::string& frame, int64_t projectId) {
    const auto start = Clock::now();
    pmtest::ProcessResult result = pmtest::RunProcess(
        {"/usr/bin/curl", "-s", "-o", "/dev/null", "--cacert", pmtest::TrustedPki().Authority.CertificateFile, "-H",
         "token: token-" + std::to_string(pmtest::kNewProjectUserId), "-H", "settingsFileId: 900", "-H",
         "typeProcessing: TYPE_PROCESSING_DEFAULT", "-F", "inputFitFile=@" + frame,
         setup.Fake.Url("/user/" + std::to_string(pmtest::kNewProjectUserId) + "/project/" +
                        std::to_string(projectId) + "/fitfile")});
    if (result.exitCode != 0) throw std::runtime_error("curl failed");
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
    pmtest::CoreApp();
    pmtest::WorkerSetup setup({500, 501});
    setup.AddRawSource(501, 901, setup.RawA);
    for (int i = 0; i < frames; ++i) {
        orvextest::SynthFrame frame;
        frame.width = 64;
        frame.height = 64;
        frame.seed = static_cast<uint32_t>(i + 1);
        const std::string dir = setup.RawA + "/n" + std::to_string(i % 10);
        std::filesystem::create_directories(dir);
        if (orvextest::WriteSyntheticFrame(dir + "/f" + std::to_string(i) + ".fits", frame) != 0) return 1;
    }

    // The reference walk: once to warm the cache, then the median of five.
    int read = 0;
    FindAndReadHeaders(setup.RawA, read);
    std::vector<double> walks;
    for (int i = 0; i < 5; ++i) walks.push_back(FindAndReadHeaders(setup.RawA, read));
    std::sort(walks.begin(), walks.end());
    const double walk = walks[walks.size() / 2];

    // The searcher alone.
    double search = 0;
    {
        pmtest::TestHost host(500);
        const auto start = Clock::now();
        std::unique_ptr<TWorker> searcher(TWorker::Create<TSearcher>(host));
        pmtest::SpinUntil([&] { return CountFrames(500, -1) >= frames; }, std::chrono::minutes(10));
        search = Seconds(start);
    }
    // The pauses the searcher must make: 20 ms per 100 files found and 40 ms per batch of
    // new frames. A batch ends when 100 wait, before every 1000th file and after the walk;
    // an empty one makes no pause.
    int flushes = 0;
    int waiting = 0;
    auto flush = [&] {
        if (waiting > 0) ++flushes;
        waiting = 0;
    };
    for (int found = 1; found <= frames; ++found) {
        if (found % 1000 == 0) flush();
        if (++waiting == 100) flush();
    }
    flush();
    const double prescribed = (frames / 100) * 0.020 + flushes * 0.040;

    // Searcher and registrar of a second project over the same files, to the last upload.
    double registration = 0;
    {
        pmtest::TestHost host(501);
        const auto start = Clock::now();
        std::unique_ptr<TWorker> searcher(TWorker::Create<TSearcher>(host));
        std::unique_ptr<TWorker> registrar(TWorker::Create<TRegistrar>(host));
        pmtest::SpinUntil([&] { return CountFrames(501, 2) >= frames; }, std::chrono::minutes(30));
        registration = Seconds(start);
    }
    double curl = 0;
    constexpr int kCurlRuns = 20;
    for (int i = 0; i < kCurlRuns; ++i) curl += CurlUpload(setup, setup.RawA + "/n0/f0.fits", 500);
    curl /= kCurlRuns;

    const double searchRate = frames / std::max(1e-9, search - prescribed);
    const double walkRate = read / std::max(1e-9, walk);
    const double perFrame = registration / frames;
    std::printf("frames                                    %d\n", frames);
    std::printf("find + CFITSIO headers                    %.3f s  %.0f frames/s\n", walk, walkRate);
    std::printf("searcher                                  %.3f s  (prescribed pauses %.3f s)\n", search, prescribed);
    std::printf("searcher less pauses                      %.0f frames/s  (%.2f of the walk; target >= 0.5)\n",
                searchRate, searchRate / walkRate);
    std::printf("page to last status 2                     %.3f s  %.2f ms per frame\n", registration, perFrame * 1e3);
    std::printf("one curl upload                           %.2f ms\n", curl * 1e3);
    std::printf("registration target (20 ms + 2 x curl)    %.2f ms per frame: %s\n", (0.020 + 2 * curl) * 1e3,
                perFrame <= 0.020 + 2 * curl ? "met" : "missed");
    return 0;
}
