// The whole-process side of the detection benchmark against source-extractor
// (scripts/bench.d/source-extractor): a program that does one thing per run, so that the
// operating system's accounting of the process (time, CPU, peak memory) is ours alone.
//
//   table_whole_frame frame DIR [SIDE [STARS]]  writes DIR/frame.fits and DIR/stars.txt
//                                        (4096 x 4096 and 5,000 stars unless given)
//   table_whole_frame detect FITS N CAT  detection alone (in the whole processing's strips),
//                                        N times in this process
//   table_whole_frame execute FITS N CAT the whole automatic processing, N times
//   table_whole_frame judge STARS CAT [ONE [SIDE]]  completeness by peak SNR and false
//                                        detections (pixels of CAT counted from ONE)
//
// detect and execute print the wall, CPU and system seconds of each call, the MiB of fresh
// frame-sized blocks it made and its page faults ("call 1 2.31 2.20 0.31 416 21000"), and
// write the detections of the last call to CAT as "x y" lines (0-based pixels; for execute
// the results of code "ok" that are not members of a combined segment). execute
// processes FITS itself, which takes the processing's header keys as a user's frame does:
// a caller that keeps the frame copies it first, outside the timed process. With N above 1
// FITS's bytes are kept in CAT's folder and put back before each later call, outside the
// call's time. The files of a run (CAT, the kept bytes and execute's result files) are
// written in CAT's folder only.
#include <fitsio.h>
#include <malloc.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "SyntheticFrame.h"
#include "measure/correlation/CorrFrame.h"
#include "measure/detection/FrameProcessing.h"
#include "measure/detection/FrameSegments.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/fits/FitsImage.h"
#include "vastrel/formats/BinaryFiles.h"
#include "vastrel/numerics/Background.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 4096;
constexpr int kStars = 5000;  // a fifth bright, the rest near the limit
// Sky in electrons at a gain of 1 e/ADU, read noise in electrons; the noise of the sky is
// then sqrt(1000 + 10^2) = 33.2 ADU.
constexpr double kSky = 1000, kReadNoise = 10, kSigma = 1.5;
const double kNoise = std::sqrt(kSky + kReadNoise * kReadNoise);

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// User and system CPU seconds of the whole process (all its threads), which a loaded
// machine inflates far less than the wall clock, and its page faults.
struct Cpu {
    double user = 0, system = 0;
    long faults = 0;
};
Cpu CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {double(u.ru_utime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec),
            double(u.ru_stime.tv_sec) + 1e-6 * double(u.ru_stime.tv_usec), u.ru_minflt + u.ru_majflt};
}

using Detections = std::vector<std::pair<double, double>>;

void WriteCatalogue(const std::string& path, const Detections& d) {
    std::ofstream out(path);
    out.precision(10);
    for (const auto& [x, y] : d) out << x << ' ' << y << '\n';
}

// A field of bright stars (peak SNR 20 to 1000, log-uniform) and four times as many near
// the detection limit (peak SNR 3 to 8, uniform); Poisson noise of sky and stars, Gaussian
// read noise.
int MakeFrame(const std::string& dir, int side, int count) {
    fs::create_directories(dir);
    orvextest::SynthFrame f;
    f.width = f.height = side;
    f.background = kSky;
    f.noise = 0;
    std::mt19937 gen(5000);
    std::uniform_real_distribution<double> pos(20.0, side - 20.0), logSnr(std::log(20.0), std::log(1000.0)),
        faint(3.0, 8.0);
    std::ofstream stars(dir + "/stars.txt");
    stars.precision(10);
    for (int i = 0; i < count; ++i) {
        const double x = pos(gen), y = pos(gen);
        const double snr = i < count / 5 ? std::exp(logSnr(gen)) : faint(gen);
        f.stars.push_back({x, y, snr * kNoise * 2 * std::numbers::pi * kSigma * kSigma, kSigma});
        stars << x << ' ' << y << ' ' << snr << '\n';
    }
    Matrix2D<double> image = orvextest::RenderFrame(f);
    std::mt19937_64 noise(4096);
    std::normal_distribution<double> read(0.0, kReadNoise);
    for (uint64_t i = 0; i < image.size(); ++i) {
        std::poisson_distribution<long> electrons(std::max(image.data[i], 0.0));
        image.data[i] = std::clamp(std::round(double(electrons(noise)) + read(noise)), 0.0, 65535.0);
    }
    // The header keys of an ordinary observation come from the frame writer; the pixels
    // are then replaced by the noisy ones.
    const std::string path = dir + "/frame.fits";
    if (orvextest::WriteSyntheticFrame(path, f) != 0) return 1;
    fitsfile* file = nullptr;
    int status = 0;
    fits_open_file(&file, path.c_str(), READWRITE, &status);
    fits_write_img(file, TDOUBLE, 1, LONGLONG(image.size()), image.data, &status);
    fits_close_file(file, &status);
    return status;
}

// The frame read, its statistics, the correlation frame and the segments, with the
// default thresholds of the automatic processing and the stars' sigma, in the strips the
// automatic processing searches a rectangle of the frame's size in: each strip read on its
// own, with its own statistics, its segments kept where it answers for their peaks. The
// strips' arrays are made once and taken again by the next strip.
Detections Detect(const std::string& path, const std::string& work) {
    const TFitHead head = vastrelUtils::lHeadInf(path);
    if (head.Status != 0) throw std::runtime_error("cannot read the header of " + path);
    const std::vector<FullBranch::TFrameStrip> strips = FullBranch::FrameStrips(head.NAXIS1, head.NAXIS2);
    Detections d;
    for (size_t s = 0; s < strips.size(); ++s) {
        const ObjStrob& t = strips[s].area;
        const ObjStrob& own = strips[s].own;
        Matrix2D<double> image = Matrix2D<double>::Uninitialised(uint64_t(t.Ymax - t.Ymin + 1),
                                                                 uint64_t(t.Xmax - t.Xmin + 1),
                                                                 Matrix2D<double>::idCounter++);
        vastrelUtils::lFITSCropArrayCrop(path, t.Xmin, t.Ymin, t.Xmax + 1, t.Ymax + 1, image);
        vastrelMath::TSegmentOptions fitt;
        vastrelMath::TRunFiles input;
        input.planFolder = work;
        // The arrays in the order and lifetimes of the automatic processing's.
        Matrix2D<bool> blank(image.rows, image.cols);
        double noise = 0, mean = 0;
        vastrelMath::CalcStaticFit(image, blank, noise, mean, fitt.statistics);
        std::fill(blank.data, blank.data + blank.size(), false);
        Matrix2D<double> corr;
        double scale = 1.0;
        vastrelMath::TNormalisedCorr third = vastrelMath::GetCorrFrames({}, input, image, kSigma, mean, corr, scale);
        // The next strip has the same size and kernel: its spectra stay.
        vastrelMath::ReleaseCorrFrameWork(s + 1 < strips.size());
        Matrix2D<bool> segmentMask(image.rows, image.cols);
        const std::vector<TObjKontur> segments =
            vastrelMath::pGetSegmentsDiurnal(fitt, input, image, std::move(corr), std::move(third), blank,
                                             segmentMask, noise, mean, scale, kSigma, false, nullptr,
                                             vastrelMath::SegmentMaskAfter::Dropped);
        for (const TObjKontur& k : segments) {
            const int64_t x = int64_t(k.Peak.X) + t.Xmin, y = int64_t(k.Peak.Y) + t.Ymin;
            if (k.Numbers.empty() && x >= own.Xmin && x <= own.Xmax && y >= own.Ymin && y <= own.Ymax)
                d.emplace_back(k.Xw + t.Xmin, k.Yw + t.Ymin);
        }
    }
    return d;
}

// FullBranch::Execute with default settings on the frame given (it writes its header).
Detections Execute(const std::string& path, const std::string& work) {
    TPorogs p;
    p.Input.FitPath = path;
    p.Input.BlobPath = work + "/execute.blob";
    p.Input.PixObjPath = work + "/execute.pixobj";
    p.Input.WorkFolder = work;
    if (FullBranch::Execute(FittingLogger::Instance(), p, {}).code != 0) throw std::runtime_error("Execute failed");
    Detections d;
    // What a user takes from the result file: the objects measured (code "ok"), a combined
    // segment's members with it.
    for (const VihodFullBranch_file& r : vastrelUtils::lVihodFullBranch_file(p.Input.BlobPath))
        if (r.id_stroke == -1 && r.Code == bcOk) d.emplace_back(r.X, r.Y);
    return d;
}

std::vector<std::vector<double>> ReadColumns(const std::string& path) {
    std::vector<std::vector<double>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::vector<double> row;
        for (double v; fields >> v;) row.push_back(v);
        if (row.size() >= 2) rows.push_back(row);
    }
    return rows;
}

// Completeness by peak SNR (a detection within 1.5 px of the star) and detections farther
// than 2 px from every star, per megapixel. source-extractor's pixels count from 1: its
// catalogue is given with ONE=1.
int Judge(const std::string& starsPath, const std::string& catPath, double origin, int side) {
    const auto stars = ReadColumns(starsPath);
    const auto cat = ReadColumns(catPath);
    constexpr int cell = 8;
    const int cells = side / cell + 1;
    std::vector<std::vector<int>> grid(size_t(cells) * cells);
    for (size_t i = 0; i < stars.size(); ++i) {
        // A star list of a larger frame than the side said would index past the grid.
        const double x = stars[i][0], y = stars[i][1];
        if (stars[i].size() < 3 || !(x >= 0 && y >= 0 && x < side && y < side))
            throw std::invalid_argument("judge: star " + std::to_string(i + 1) + " of " + starsPath +
                                        " is no star (x y snr) of a frame of " + std::to_string(side) +
                                        " px: give the frame's side");
        grid[size_t(int(y) / cell) * cells + size_t(int(x) / cell)].push_back(int(i));
    }
    std::vector<bool> found(stars.size());
    int falses = 0;
    for (const auto& row : cat) {
        const double x = row[0] - origin, y = row[1] - origin;
        bool near = false;
        const int cx = std::clamp(int(x) / cell, 0, cells - 1), cy = std::clamp(int(y) / cell, 0, cells - 1);
        for (int gy = std::max(cy - 1, 0); gy <= std::min(cy + 1, cells - 1); ++gy)
            for (int gx = std::max(cx - 1, 0); gx <= std::min(cx + 1, cells - 1); ++gx)
                for (int i : grid[size_t(gy) * cells + size_t(gx)]) {
                    const double d = std::hypot(stars[size_t(i)][0] - x, stars[size_t(i)][1] - y);
                    if (d <= 1.5) found[size_t(i)] = true;
                    if (d <= 2.0) near = true;
                }
        if (!near) ++falses;
    }
    const double edges[] = {3, 3.5, 4, 4.5, 5, 5.5, 6, 8, 1e9};
    std::printf("detections %zu false/Mpix %.2f completeness", cat.size(), falses / (double(side) * side / 1e6));
    for (size_t b = 0; b + 1 < std::size(edges); ++b) {
        int n = 0, hit = 0;
        for (size_t i = 0; i < stars.size(); ++i)
            if (stars[i][2] >= edges[b] && stars[i][2] < edges[b + 1]) {
                ++n;
                hit += found[i];
            }
        std::printf(" SNR%g:%.3f", edges[b], n ? double(hit) / n : 0.0);
    }
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The allocator kept as mezlar keeps it (see its main).
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    const std::vector<std::string> a(argv + 1, argv + argc);
    try {
        if (a.size() >= 2 && a.size() <= 4 && a[0] == "frame") {
            const int side = a.size() > 2 ? std::stoi(a[2]) : kSide, stars = a.size() > 3 ? std::stoi(a[3]) : kStars;
            if (side < 64 || stars < 0) throw std::invalid_argument("frame: a side of 64 or more, stars 0 or more");
            return MakeFrame(a[1], side, stars);
        }
        if (a.size() >= 3 && a.size() <= 5 && a[0] == "judge")
            return Judge(a[1], a[2], a.size() > 3 ? std::stod(a[3]) : 0.0, a.size() > 4 ? std::stoi(a[4]) : kSide);
        if (a.size() == 4 && (a[0] == "detect" || a[0] == "execute")) {
            // A bare file name lies in the current folder, not in the root.
            const fs::path folder = fs::path(a[3]).parent_path();
            const std::string work = (folder.empty() ? fs::path(".") : folder).string();
            const int calls = std::stoi(a[2]);
            // Every call of execute starts from the frame as given.
            const std::string kept = work + "/execute-input.fits";
            const bool keep = a[0] == "execute" && calls > 1;
            if (keep) fs::copy_file(a[1], kept, fs::copy_options::overwrite_existing);
            Detections d;
            for (int i = 0; i < calls; ++i) {
                if (keep && i > 0) fs::copy_file(kept, a[1], fs::copy_options::overwrite_existing);
                const auto start = Clock::now();
                const Cpu before = CpuSeconds();
                const std::size_t mapped = vastrelMath::MappedLargeBytes();
                d = a[0] == "detect" ? Detect(a[1], work) : Execute(a[1], work);
                const Cpu after = CpuSeconds();
                const double user = after.user - before.user, system = after.system - before.system;
                std::printf("call %d %.4f %.4f %.4f %.0f %ld\n", i + 1, Seconds(start), user + system, system,
                            double(vastrelMath::MappedLargeBytes() - mapped) / (1 << 20), after.faults - before.faults);
            }
            if (keep) fs::remove(kept);
            WriteCatalogue(a[3], d);
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    std::cerr << "usage: table_whole_frame frame DIR [SIDE [STARS]] | detect|execute FITS N CATALOGUE | "
                 "judge STARS CAT [ONE [SIDE]]\n";
    return 2;
}
