#include "vastrel/numerics/Background.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "vastrel/core/Parallel.h"
#include "vastrel/numerics/Statistics.h"

namespace vastrelMath {

namespace {

constexpr double kNoNoise = 99999.0;  // noise when nothing counts; start of the previous noise
constexpr double kNoiseFloor = 1.0;    // lowest noise a segment reports
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double averageOf(int64_t n, const double* values, const bool* mask, uint64_t& count) {
    double sum = 0;
    uint64_t used = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (mask[i]) continue;
        sum += values[i];
        ++used;
    }
    count = used;
    return used == 0 ? kNaN : sum / static_cast<double>(used);
}

double skoOf(int64_t n, const double* values, const bool* mask, uint64_t& count, double mean) {
    double sum = 0;
    uint64_t used = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (mask[i]) continue;
        sum += (values[i] - mean) * (values[i] - mean);
        ++used;
    }
    count = used;
    return used == 0 ? kNaN : std::sqrt(sum / static_cast<double>(used));
}

void blankOf(int64_t n, const double* values, bool* mask, double low, double high) {
    for (int64_t i = 0; i < n; ++i)
        if (values[i] < low || values[i] > high) mask[i] = true;
}

// The array clipping over n values (n may exceed what an int holds).
void clipArray(int64_t n, const double* values, int passes, double k, double eps, double& mean, double& noise) {
    noise = -1;
    if (!(1000.0 > eps) || passes <= 0) return;
    if (n <= 0 || values == nullptr) {
        mean = kNaN;
        noise = kNaN;
        return;
    }
    const std::unique_ptr<bool[]> flags(new bool[static_cast<size_t>(n)]());
    bool* mask = flags.get();
    double previous = -1;
    for (int pass = 0; pass < passes; ++pass) {
        uint64_t count = 0;
        mean = averageOf(n, values, mask, count);
        noise = skoOf(n, values, mask, count, mean);
        blankOf(n, values, mask, mean - k * noise, mean + k * noise);
        if (std::fabs(noise - previous) <= eps) break;
        previous = noise;
    }
}

// Rows of one block of the clipping sums. Each block is summed in row order and the
// blocks' sums are added in block order, so the result does not depend on how many
// threads share the blocks; a rectangle of one block sums as a plain loop would.
constexpr uint64_t kBlockRows = 64;
// Pixels below which a rectangle is not worth sharing between threads.
constexpr uint64_t kThreadedPixels = uint64_t(1) << 20;

struct Partial {
    double sum = 0;
    uint64_t n = 0;
};

// Runs block(from, to, partial) for the blocks of rows [r0, r1) and adds their partials
// in block order. Each block touches only its own rows.
template <typename Block>
Partial OverBlocks(uint64_t r0, uint64_t r1, uint64_t width, Block block) {
    const uint64_t blocks = (r1 - r0 + kBlockRows - 1) / kBlockRows;
    std::vector<Partial> partials(blocks);
    const int threads = (r1 - r0) * width >= kThreadedPixels ? WorkerThreads() : 1;
    ParallelFor(blocks, threads, [&](uint64_t b) {
        const uint64_t from = r0 + b * kBlockRows;
        block(from, std::min(from + kBlockRows, r1), partials[b]);
    });
    Partial total;
    for (const Partial& p : partials) {
        total.sum += p.sum;
        total.n += p.n;
    }
    return total;
}

}  // namespace

std::vector<double> pcMathSKOSegment(const Matrix2D<double>& frame, uint64_t passes, double k,
                                     Matrix2D<bool>& mask, Segment& segment, double eps) {
    std::vector<double> noises;
    segment.sko = kNoNoise;
    if (!(1.0 + eps > eps) || passes == 0) return noises;

    // A rectangle reaching past the frame or the mask is cut to them rather than read
    // out of range.
    const uint64_t rowLimit = (frame.data && mask.data) ? std::min(frame.rows, mask.rows) : 0;
    const uint64_t colLimit = (frame.data && mask.data) ? std::min(frame.cols, mask.cols) : 0;
    const uint64_t r0 = segment.rowBegin;
    const uint64_t r1 = std::min(segment.rowEnd, rowLimit);
    const uint64_t c0 = segment.colBegin;
    const uint64_t c1 = std::min(segment.colEnd, colLimit);
    const bool empty = r0 >= r1 || c0 >= c1;
    const uint64_t width = empty ? 0 : c1 - c0;

    // The sum and count of the unmasked non-zero values; after the first pass they come
    // from the loop that clips the previous pass's outliers. Skipped pixels add 0, which
    // leaves a sum as it is and spares the loops a branch.
    Partial values;
    if (!empty) {
        values = OverBlocks(r0, r1, width, [&](uint64_t from, uint64_t to, Partial& out) {
            double sum = 0;
            uint64_t n = 0;
            for (uint64_t r = from; r < to; ++r) {
                const double* row = frame.data + r * frame.cols;
                const bool* used = mask.data + r * mask.cols;
                for (uint64_t c = c0; c < c1; ++c) {
                    const bool skip = used[c] || row[c] == 0.0;
                    sum += skip ? 0.0 : row[c];
                    n += !skip;
                }
            }
            out = {sum, n};
        });
    }

    double previous = kNoNoise;
    uint64_t pass = 0;
    for (;;) {
        segment.count = 0;
        double noise = previous;
        const uint64_t n = values.n;
        const double mean = empty || n == 0 ? 0.0 : values.sum / static_cast<double>(n);
        if (empty) {
            segment.mean = 0;
        } else {
            segment.mean = mean;
            const Partial squares = OverBlocks(r0, r1, width, [&](uint64_t from, uint64_t to, Partial& out) {
                double sum = 0;
                for (uint64_t r = from; r < to; ++r) {
                    const double* row = frame.data + r * frame.cols;
                    const bool* used = mask.data + r * mask.cols;
                    for (uint64_t c = c0; c < c1; ++c) {
                        const double d = row[c] - mean;
                        sum += (used[c] || row[c] == 0.0) ? 0.0 : d * d;
                    }
                }
                out.sum = sum;
            });
            if (n > 0) {
                const double s = std::sqrt(squares.sum / static_cast<double>(n));
                if (s != 0.0) noise = s;
            }
            segment.count = n;
        }
        segment.sko = noise;
        noises.push_back(noise);
        const double d = std::fabs(noise - previous);
        const bool more = d > eps && pass + 1 < passes;

        // The last permitted pass leaves the mask as it is. When another pass follows, the
        // clipping loop also sums what it leaves for that pass.
        if (!empty && pass + 1 < passes) {
            const double low = mean - k * noise;
            const double high = mean + k * noise;
            values = OverBlocks(r0, r1, width, [&, low, high, more](uint64_t from, uint64_t to, Partial& out) {
                double sum = 0;
                uint64_t kept = 0;
                for (uint64_t r = from; r < to; ++r) {
                    const double* row = frame.data + r * frame.cols;
                    bool* used = mask.data + r * mask.cols;
                    if (!more) {
                        for (uint64_t c = c0; c < c1; ++c) {
                            const double v = row[c];
                            used[c] = used[c] || v < low || v > high || v == 0.0;
                        }
                        continue;
                    }
                    for (uint64_t c = c0; c < c1; ++c) {
                        const double v = row[c];
                        const bool skip = used[c] || v < low || v > high || v == 0.0;
                        used[c] = skip;
                        sum += skip ? 0.0 : v;
                        kept += !skip;
                    }
                }
                out = {sum, kept};
            });
        }
        ++pass;
        if (!more) break;
        previous = noise;
    }
    if (segment.sko < kNoiseFloor) segment.sko = kNoiseFloor;
    return noises;
}

std::vector<double> pcMathSKO(const Matrix2D<double>& frame, int passes, double k, Matrix2D<bool>& mask,
                              double& mean, double& noise, double eps, Segment& segment) {
    // A negative count would turn into an almost endless number of passes.
    const uint64_t n = passes > 0 ? static_cast<uint64_t>(passes) : 0;
    std::vector<double> noises = pcMathSKOSegment(frame, n, k, mask, segment, eps);
    mean = segment.mean;
    noise = segment.sko;
    return noises;
}

std::vector<double> pcMathSKO(const Matrix2D<double>& frame, const TStatThresh& thresh, Matrix2D<bool>& mask,
                              double& mean, double& noise, double eps) {
    if (frame.rows == 0 || frame.cols == 0) return {};
    Segment segment;
    if (thresh.border >= 0) {
        const auto border = static_cast<uint64_t>(thresh.border);
        segment.rowBegin = border;
        segment.colBegin = border;
        segment.rowEnd = frame.rows > border ? frame.rows - border : 0;
        segment.colEnd = frame.cols > border ? frame.cols - border : 0;
    }
    return pcMathSKO(frame, thresh.iterations, thresh.sigma, mask, mean, noise, eps, segment);
}

std::vector<double> CalcStaticFit(const Matrix2D<double>& frame, Matrix2D<bool>& mask, double& noise,
                                  double& mean, const TStatThresh& thresh) {
    return pcMathSKO(frame, thresh, mask, mean, noise, 1.0);
}

void CalcStaticFit_method2(const Matrix2D<double>& frame, double& noise, double& mean) {
    const uint64_t n = frame.data ? frame.rows * frame.cols : 0;
    double m = 0;
    double clipped = 0;
    clipArray(static_cast<int64_t>(n), frame.data, 5, 3.0, 1.0, m, clipped);
    mean = m;
    std::vector<double> lower;
    for (uint64_t i = 0; i < n; ++i)
        if (frame.data[i] < m) lower.push_back(frame.data[i]);
    const size_t below = lower.size();
    for (size_t i = 0; i < below; ++i) lower.push_back(2 * m - lower[i]);
    noise = CalculateSKO(lower);
}

void pcMathSKO(int a, int b, const double* values, int passes, double k, double eps, double& mean,
               double& noise) {
    int64_t n = static_cast<int64_t>(a) * static_cast<int64_t>(b);
    if (a < 0 || b < 0) n = 0;
    clipArray(n, values, passes, k, eps, mean, noise);
}

double CalculateAverage(int n, const double* values, const bool* mask, uint64_t& count) {
    return averageOf(std::max(n, 0), values, mask, count);
}

double CalculateSKO(int n, const double* values, const bool* mask, uint64_t& count, double mean) {
    return skoOf(std::max(n, 0), values, mask, count, mean);
}

void BlankARR(int n, const double* values, bool* mask, double low, double high) {
    blankOf(std::max(n, 0), values, mask, low, high);
}

void BlankMin(Matrix2D<double>& frame, double threshold, double value) {
    if (!frame.data) return;
    const uint64_t n = frame.rows * frame.cols;
    for (uint64_t i = 0; i < n; ++i)
        if (frame.data[i] < threshold) frame.data[i] = value;
}

void BlankMax(Matrix2D<double>& frame, double threshold, double value) {
    if (!frame.data) return;
    const uint64_t n = frame.rows * frame.cols;
    for (uint64_t i = 0; i < n; ++i)
        if (frame.data[i] > threshold) frame.data[i] = value;
}

}  // namespace vastrelMath
