#include "measure/detection/Contours.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "measure/detection/SegmentGrowing.h"
#include "measure/detection/SegmentMasks.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/core/Parallel.h"
#include "vastrel/io/Log.h"
#include "vastrel/numerics/FrameOps.h"

namespace vastrelMath {

namespace {

constexpr size_t kQueueLength = 30001;
constexpr int32_t kDilationArm = 1;

// Raw strobe sum (positive values) and strobe sum (positive value - background, 1 when
// there is none) around the contour's peak.
void StrobeSums(const Matrix2D<double>& frame, int32_t side, double background, TObjKontur& contour) {
    contour.Astrob = CalcSumBrStrob(0.0, side, contour.Peak.X, contour.Peak.Y, frame);
    contour.Apre = CalcSumBrStrob(background, side, contour.Peak.X, contour.Peak.Y, frame);
    if (contour.Apre == 0) contour.Apre = 1;
}

// The thread's growth queue, kept between contours and calls. The growing lengthens it as it
// goes; the room reserved spares it moves, and only what the growings use is touched: most
// contours are tiny.
std::vector<TMUK>& Queue() {
    thread_local std::vector<TMUK> queue;
    if (queue.capacity() < kQueueLength) queue.reserve(kQueueLength);
    return queue;
}

// Asks for the rows of the window around a peak that its growing reads of the frame and of
// the held marks, so that they arrive while the previous peak grows: peaks lie far apart in
// memory. Large windows are left to the hardware.
void PrefetchWindow(const Matrix2D<double>& frame, const HeldPixels& held, const TRecPeak& peak, int32_t halfSize) {
    const int64_t h = int64_t(std::max(halfSize, 0)) + 1;
    if (h > 64) return;
    AskForNextRows(frame, &held, int64_t(peak.Y) - h, int64_t(peak.Y) + h, int64_t(peak.X) - h,
                   int64_t(peak.X) + h);
}

// A box of frame cells, bounds included.
struct Box {
    int64_t r0 = 0, r1 = -1, c0 = 0, c1 = -1;
};

// The cells of the held map a contour's growing may have read: the window of its last
// pass, and the pixels it dropped as held, which lie at most one cell beyond; two cells
// of margin.
Box ReadBox(const TRecPeak& peak, int32_t passes, int32_t initialHalfSize, int32_t step) {
    if (passes <= 0) return {};
    const int64_t h = std::max<int64_t>(int64_t(initialHalfSize) + int64_t(step) * (passes - 1), 0) + 2;
    return {int64_t(peak.Y) - h, int64_t(peak.Y) + h, int64_t(peak.X) - h, int64_t(peak.X) + h};
}

// Whether a pixel of the contour lies in the box.
bool Touches(const TObjKontur& contour, const Box& box) {
    return std::any_of(contour.Pixels.begin(), contour.Pixels.end(), [&](const pixel& p) {
        return box.r0 <= p.y && p.y <= box.r1 && box.c0 <= p.x && p.x <= box.c1;
    });
}

// The box of a contour's pixels (empty for none).
Box BoxOf(const TObjKontur& contour) {
    Box b{INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN};
    for (const pixel& p : contour.Pixels) {
        b.r0 = std::min<int64_t>(b.r0, p.y);
        b.r1 = std::max<int64_t>(b.r1, p.y);
        b.c0 = std::min<int64_t>(b.c0, p.x);
        b.c1 = std::max<int64_t>(b.c1, p.x);
    }
    return b;
}

bool Overlap(const Box& a, const Box& b) { return a.r0 <= b.r1 && b.r0 <= a.r1 && a.c0 <= b.c1 && b.c0 <= a.c1; }

// Below this many peaks the contours are grown on the calling thread alone; each thread of
// more grows this many peaks of a batch, kPeaksPerRun of them in a row.
constexpr size_t kThreadedPeaks = 512, kPeaksPerBatch = 64, kPeaksPerRun = 8;

std::string SizeText(uint64_t rows, uint64_t cols) { return std::to_string(rows) + " x " + std::to_string(cols); }

}  // namespace

double CalcSumBrStrob(double level, int32_t side, int32_t x, int32_t y, const Matrix2D<double>& frame) {
    const int64_t h = int64_t(std::trunc((double(side) - 1) * 0.5));
    const int64_t r0 = int64_t(y) - h, c0 = int64_t(x) - h;
    if (r0 < 0 || c0 < 0) return 0;
    // A window past the last row or column counts only the pixels inside the frame.
    const int64_t r1 = std::min<int64_t>(int64_t(y) + h, int64_t(frame.rows) - 1);
    const int64_t c1 = std::min<int64_t>(int64_t(x) + h, int64_t(frame.cols) - 1);
    double sum = 0;
    for (int64_t r = r0; r <= r1; ++r)
        for (int64_t c = c0; c <= c1; ++c) {
            const double d = frame(r, c) - level;
            if (d > 0) sum += d;
        }
    return sum;
}

void calcAsegment(const Matrix2D<double>& frame, int32_t strobeSize, double background, double noise,
                  TObjKontur& contour) {
    contour.Asegm = CalcSumBr_Contour(contour.Pixels, background);
    contour.SN2 = contour.Asegm / noise;
    StrobeSums(frame, strobeSize, background, contour);
}

std::vector<TObjKontur> pContourNew(const std::vector<TRecPeak>& peaks, const Matrix2D<double>& frame,
                                    double background, double noise, double uphillTolerance, int32_t maxPasses,
                                    double levelFactor, int32_t growthLimit, int32_t initialHalfSize, int32_t step,
                                    int32_t strobeSize, Matrix2D<bool>& mask) {
    return pContourNew(peaks, frame, background, noise, uphillTolerance, maxPasses, levelFactor, growthLimit,
                       initialHalfSize, step, strobeSize, mask,
                       peaks.size() >= kThreadedPeaks ? WorkerThreads() : 1);
}

std::vector<TObjKontur> pContourNew(const std::vector<TRecPeak>& peaks, const Matrix2D<double>& frame,
                                    double background, double noise, double uphillTolerance, int32_t maxPasses,
                                    double levelFactor, int32_t growthLimit, int32_t initialHalfSize, int32_t step,
                                    int32_t strobeSize, Matrix2D<bool>& mask, int threads) {
    if (mask.rows != frame.rows || mask.cols != frame.cols)
        vastrelUtils::ThrowErrCode(1401, "contours: the mask is " + SizeText(mask.rows, mask.cols) +
                                             ", the frame " + SizeText(frame.rows, frame.cols));
    for (const TRecPeak& p : peaks)
        if (p.X < 0 || p.Y < 0 || uint64_t(p.X) >= frame.cols || uint64_t(p.Y) >= frame.rows)
            vastrelUtils::ThrowErrCode(5, "contours: peak (" + std::to_string(p.X) + ", " + std::to_string(p.Y) +
                                              ") lies outside the frame of " + SizeText(frame.rows, frame.cols));

    const double level = background + levelFactor * noise;
    std::vector<TObjKontur> result;
    result.reserve(peaks.size());
    // Whether an earlier contour holds a pixel: a bit for each, an eighth of a map of
    // bytes, whose window rows lay in a page each.
    HeldPixels held;
    held.Reset(frame.rows, frame.cols);
    const auto isHeld = [&](const TRecPeak& p) { return held.Has(p.Y, p.X); };
    // Grows the contour of peak i against the pixels the contours before it hold; *reach
    // gets the box of the cells the growing read of the held map.
    const auto grow = [&](size_t i, Box* reach) {
        TObjKontur contour;
        contour.KonturIndex = int32_t(i);
        bool edge = true;
        int32_t passes = 0, unused = 0;
        calcSegmentIteration(level, background, peaks[i], initialHalfSize, step, maxPasses, uphillTolerance, frame,
                             held, edge, contour, kDilationArm, growthLimit, passes, unused, Queue(), false);
        StrobeSums(frame, strobeSize, background, contour);
        if (reach) *reach = ReadBox(peaks[i], passes, initialHalfSize, step);
        return contour;
    };
    const auto take = [&](TObjKontur&& contour) {
        for (const pixel& p : contour.Pixels) held.Hold(p.y, p.x);
        result.push_back(std::move(contour));
    };

    if (threads <= 1 || peaks.size() < 2) {
        for (size_t i = 0; i < peaks.size(); ++i) {
            if (i + 1 < peaks.size()) PrefetchWindow(frame, held, peaks[i + 1], initialHalfSize);
            const TRecPeak& peak = peaks[i];
            if (isHeld(peak)) continue;  // inside an earlier contour
            take(grow(i, nullptr));
        }
        DropNextRows();
    } else {
        // Each contour is grown once, in peak order, against its predecessors. Batches of
        // peaks are grown on several threads at once against what the batches before them
        // hold (the map is not written meanwhile); then, in order, a contour is kept when no
        // contour kept earlier in its batch put a pixel where its growing read the map,
        // and grown again when one did: the contours are those of one thread. Peaks of a
        // batch lie spread over the frame, so that few are grown twice.
        struct Ahead {
            TObjKontur contour;
            Box reach;
            bool grown = false;
        };
        const size_t batch = kPeaksPerBatch * size_t(threads);
        std::vector<Ahead> ahead(std::min(batch, peaks.size()));
        // Of this batch, indices into result and the boxes of their pixels: a batch keeps
        // hundreds, and a box tells at once of nearly every pair that it cannot touch.
        std::vector<std::pair<size_t, Box>> kept;
        kept.reserve(ahead.size());
        for (size_t first = 0; first < peaks.size(); first += batch) {
            const size_t count = std::min(batch, peaks.size() - first);
            // A few peaks in a row to a thread, each asking for the next one's window while
            // it grows one, as on one thread: without, the threads waited on the frame.
            ParallelFor((count + kPeaksPerRun - 1) / kPeaksPerRun, threads, [&](uint64_t run) {
                const size_t end = std::min(count, size_t(run + 1) * kPeaksPerRun);
                for (size_t k = size_t(run) * kPeaksPerRun; k < end; ++k) {
                    if (k + 1 < end) PrefetchWindow(frame, held, peaks[first + k + 1], initialHalfSize);
                    Ahead& a = ahead[k];
                    const TRecPeak& peak = peaks[first + k];
                    a.grown = !isHeld(peak);
                    if (a.grown) a.contour = grow(first + k, &a.reach);
                }
                DropNextRows();
            });
            kept.clear();
            for (size_t k = 0; k < count; ++k) {
                Ahead& a = ahead[k];
                const TRecPeak& peak = peaks[first + k];
                if (!a.grown || isHeld(peak)) continue;  // inside an earlier contour
                const bool stale = std::any_of(kept.begin(), kept.end(), [&](const std::pair<size_t, Box>& j) {
                    return Overlap(j.second, a.reach) && Touches(result[j.first], a.reach);
                });
                take(stale ? grow(first + k, nullptr) : std::move(a.contour));
                kept.emplace_back(result.size() - 1, BoxOf(result.back()));
            }
        }
    }
    for (const TObjKontur& contour : result)
        for (const pixel& p : contour.Pixels) mask(p.y, p.x) = true;
    return result;
}

void BuildContourOnSelectedPeaks(const TSegmentOptions& options, const TRunFiles& files, const Matrix2D<double>& growth,
                                 const Matrix2D<double>& values, std::vector<TObjKontur>& contours,
                                 std::vector<TRecPeak>& peaks, double& noise, double& background,
                                 double levelFactor) {
    if (growth.rows != values.rows || growth.cols != values.cols)
        vastrelUtils::ThrowErrCode(1401, "contours: the value frame is " + SizeText(values.rows, values.cols) +
                                             ", the growth frame " + SizeText(growth.rows, growth.cols));
    const auto start = std::chrono::steady_clock::now();
    vastrelUtils::slog(files.log, "Total peaks: " + std::to_string(peaks.size()));
    for (TRecPeak& p : peaks) p.SN = (p.Brightness - background) / noise;

    Matrix2D<bool> mask(values.rows, values.cols);
    contours = pContourNew(peaks, growth, background, noise, options.uphillTolerance, 4, levelFactor, 100000,
                           options.contourHalfSize, 40, options.strobeSide, mask);
    for (TObjKontur& contour : contours) {
        for (pixel& p : contour.Pixels) p.A = values(p.y, p.x);
        calcAsegment(values, options.strobeSide, background, noise, contour);
    }
    peaks.clear();
    peaks.shrink_to_fit();

    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    vastrelUtils::slog(files.log, "Total: " + std::to_string(contours.size()) +
                                          ". Build contour time: " + std::to_string(seconds) + " seconds");
}

}  // namespace vastrelMath
