#include "measure/detection/PeakDetector.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "vastrel/core/FuncRes.h"
#include "vastrel/core/Parallel.h"
#include "vastrel/core/TargetRegions.h"
#include "vastrel/numerics/FrameOps.h"
#include "vastrel/numerics/SeriesMag.h"

namespace {

constexpr int kMinBorder = 5;
// Rows a thread of the correlation peak scan gets at the least.
constexpr int64_t kRowsPerBand = 256;

constexpr int kFrameSizeMismatch = 1401;

template <typename A, typename B>
void RequireSameSize(const Matrix2D<A>& a, const Matrix2D<B>& b, const char* what) {
    if (a.rows != b.rows || a.cols != b.cols)
        vastrelUtils::ThrowErrCode(kFrameSizeMismatch, std::string("peak detection: ") + what + " is " +
                                                           std::to_string(b.rows) + " x " + std::to_string(b.cols) +
                                                           ", the image " + std::to_string(a.rows) + " x " +
                                                           std::to_string(a.cols));
}

// The scan rectangle clipped to the frame and shrunk by the margins: rows [r0, r1),
// columns [c0, c1).
struct ScanRange {
    int64_t r0, r1, c0, c1;
};
ScanRange Range(uint64_t rows, uint64_t cols, int firstRow, int firstColumn, int rowEnd, int columnEnd,
                int rowMargin, int columnMargin) {
    ScanRange s;
    s.r0 = std::max<int64_t>(firstRow, 0) + rowMargin;
    s.r1 = std::min<int64_t>(rowEnd, int64_t(rows)) - rowMargin;
    s.c0 = std::max<int64_t>(firstColumn, 0) + columnMargin;
    s.c1 = std::min<int64_t>(columnEnd, int64_t(cols)) - columnMargin;
    return s;
}

constexpr int kDr[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr int kDc[8] = {-1, 0, 1, -1, 1, -1, 0, 1};

// Strict maximum over the 8 neighbours, or a flat top: no greater neighbour and
// 1 .. limit - 1 neighbours that are neither greater nor smaller (NaN counts there).
bool LocalMaximum(const Matrix2D<double>& f, int64_t r, int64_t c, bool allowFlat, int equalLimit) {
    const double k = f(r, c);
    int lower = 0, equal = 0;
    for (int n = 0; n < 8; ++n) {
        const double v = f(r + kDr[n], c + kDc[n]);
        if (k > v)
            ++lower;
        else if (k < v)
            return false;
        else
            ++equal;
    }
    if (lower == 8) return true;
    return allowFlat && equalLimit >= 2 && equal >= 1 && equal <= equalLimit - 1;
}

int BrightNeighbours(const Matrix2D<double>& f, int64_t r, int64_t c, double level) {
    int n = 0;
    for (int i = 0; i < 8; ++i)
        if (f(r + kDr[i], c + kDc[i]) > level) ++n;
    return n;
}

// Sum of (value - background) over rows r - 3 .. r + 2 and columns c - 3 .. c + 2, in
// noise units when the noise is positive.
double SummedSnr(const Matrix2D<double>& image, int64_t r, int64_t c, double background, double noise) {
    double s = 0;
    for (int64_t i = r - 3; i <= r + 2; ++i)
        for (int64_t j = c - 3; j <= c + 2; ++j) s += image(i, j) - background;
    return noise > 0 ? s / noise : s;
}

// The flags of RowCandidates for the n pixels from row on (a frame row of `cols`
// elements): 1 for a finite pixel with (maxima) no greater neighbour among the 8. Written
// once for both instruction sets; comparisons only, so that both give the same flags.
[[gnu::always_inline]] inline void RowFlags(const double* row, int64_t cols, int64_t n, bool maxima, uint8_t* flag) {
    constexpr double kMax = std::numeric_limits<double>::max();
    if (maxima) {
        const double* const up = row - cols;
        const double* const down = row + cols;
        for (int64_t c = 0; c < n; ++c) {
            const double k = row[c];
            // NaN neighbours are not greater, as in LocalMaximum.
            const bool none = !(k < row[c - 1]) & !(k < row[c + 1]) & !(k < up[c - 1]) & !(k < up[c]) &
                              !(k < up[c + 1]) & !(k < down[c - 1]) & !(k < down[c]) & !(k < down[c + 1]);
            flag[c] = uint8_t((std::fabs(k) <= kMax) & none);
        }
    } else {
        for (int64_t c = 0; c < n; ++c) flag[c] = uint8_t(std::fabs(row[c]) <= kMax);
    }
}

void RowFlagsPlain(const double* row, int64_t cols, int64_t n, bool maxima, uint8_t* flag) {
    RowFlags(row, cols, n, maxima, flag);
}

// Doubles in the order of their values as unsigned integers (-0 just below +0), and back.
uint64_t OrderKey(double v) {
    const uint64_t b = std::bit_cast<uint64_t>(v);
    return b >> 63 ? ~b : b | (uint64_t(1) << 63);
}
double FromOrderKey(uint64_t k) { return std::bit_cast<double>(k >> 63 ? k & ~(uint64_t(1) << 63) : ~k); }

// The least finite value whose correlation SNR, as cSN3 rounds it, is at least minSnr
// (+infinity when none is): that SNR never falls as the value grows, so the scan's test of
// a pixel is one comparison with this, of the same outcome as the division.
double LeastPassing(double background, double noise, double minSnr) {
    const auto passes = [&](double k) { return vastrelMath::cSN3(k, background, noise) >= minSnr; };
    constexpr double kMax = std::numeric_limits<double>::max();
    if (!passes(kMax)) return std::numeric_limits<double>::infinity();
    uint64_t lo = OrderKey(-kMax), hi = OrderKey(kMax);  // passes(hi), and the least passing is at lo or above
    if (passes(-kMax)) return -kMax;
    while (hi - lo > 1) {
        const uint64_t mid = lo + (hi - lo) / 2;
        (passes(FromOrderKey(mid)) ? hi : lo) = mid;
    }
    return FromOrderKey(hi);
}

// The first test of the correlation scan, which nearly every pixel fails: its correlation
// SNR (as cSN3 makes it) at least `minSnr`, or its image value at the plateau threshold.
// Where the frame's maximum is not known yet, the sweep takes it (`top` set): the plateau
// threshold is then that of the largest image value swept so far, which is never above the
// frame's, so that the pixels passed are a few more than the threshold passes.
struct Gate {
    const double* image;  // the image, of the correlation frame's size
    double least, plateau;  // least: LeastPassing of the correlation's background, noise and minSnr
    // Each image row's largest value, where known: a row below the plateau threshold passes
    // no pixel by its image, which is then not read.
    const double* rowLargest = nullptr;
    // Work on each row of the correlation frame as it is read, where there is some.
    const std::function<void(int64_t)>* along = nullptr;
    struct Top {
        uint64_t cols = 0;
        double background = 0, coefficient = 0;
        double largest = -std::numeric_limits<double>::infinity();  // of the pixels swept; NaN left out
    };
    std::optional<Top> top;
    // The largest of the n values from v on, NaN left out.
    static double Largest(const double* v, int64_t n, double m) {
        for (int64_t i = 0; i < n; ++i) m = v[i] > m ? v[i] : m;
        return m;
    }
    // Row r's largest value inside the scan (`inside`) and beside it taken; the threshold follows.
    void Row(int64_t r, int64_t c0, int64_t c1, double inside) {
        if (!top) return;
        const double* row = image + r * int64_t(top->cols);
        top->largest = Largest(row + c1, int64_t(top->cols) - c1, Largest(row, c0, std::max(top->largest, inside)));
        plateau = Provisional(*top);
    }
    static double Provisional(const Top& t) {
        if (!(t.largest > -std::numeric_limits<double>::infinity())) return -std::numeric_limits<double>::infinity();
        double tolerance = 0;
        return PeakDetector::PlateauThreshold(t.largest, t.background, t.coefficient, tolerance);
    }
};

// 1 for a finite pixel of `row` that passes the gate (`image` the image's same pixels). Its
// few passes are then looked at for a greater neighbour one by one, by LocalMaximum, rather
// than every pixel's eight neighbours. Comparisons only, so both instruction sets give the
// same flags.
[[gnu::always_inline]] inline void GateFlags(const double* row, const double* image, int64_t n, const Gate& gate,
                                             uint8_t* flag) {
    constexpr double kMax = std::numeric_limits<double>::max();
    const double least = gate.least, plateau = gate.plateau;
    for (int64_t c = 0; c < n; ++c) {
        const double k = row[c];
        flag[c] = uint8_t((std::fabs(k) <= kMax) & ((k >= least) | (image[c] >= plateau)));
    }
}

void GateFlagsPlain(const double* row, const double* image, int64_t n, const Gate& gate, uint8_t* flag) {
    GateFlags(row, image, n, gate, flag);
}

// Image pixels of a row strictly above the plateau threshold, as (row, column) in order.
using Positions = std::vector<std::pair<int64_t, int64_t>>;

void AbovePlain(const double* image, int64_t n, double level, int64_t r, int64_t c0, Positions& above) {
    for (int64_t c = 0; c < n; ++c)
        if (image[c] > level) above.emplace_back(r, c0 + c);
}

#if defined(__x86_64__)
ORVEX_AVX2_BEGIN
void RowFlagsAvx2(const double* row, int64_t cols, int64_t n, bool maxima, uint8_t* flag) {
    RowFlags(row, cols, n, maxima, flag);
}
// The columns c0 + c of the n pixels of `row` that pass the gate, in order, as GateFlags
// flags them: sixteen pixels at a time are let go on the gate's two comparisons, which
// nearly every pixel fails, before a block that one passes is tested for finite values.
// A pixel above the plateau threshold passes the gate: with `above`, those of a block that
// passes go there (row r).
// Returns the largest of the image's n values (NaN left out; minus infinity when there is
// none).
double GateColumnsAvx2(const double* row, const double* image, int64_t n, const Gate& gate, int64_t c0,
                       std::vector<int64_t>& columns, int64_t r, Positions* above) {
    const __m256d least = _mm256_set1_pd(gate.least), plateau = _mm256_set1_pd(gate.plateau);
    const __m256d largest = _mm256_set1_pd(std::numeric_limits<double>::max());
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    // max_pd(x, m) is x > m ? x : m, which leaves a NaN out.
    __m256d top = _mm256_set1_pd(-std::numeric_limits<double>::infinity());
    int64_t c = 0;
    for (; c + 16 <= n; c += 16) {
        __m256d pass[4];
        for (int q = 0; q < 4; ++q) {
            const __m256d v = _mm256_loadu_pd(image + c + 4 * q);
            top = _mm256_max_pd(v, top);
            pass[q] = _mm256_or_pd(_mm256_cmp_pd(_mm256_loadu_pd(row + c + 4 * q), least, _CMP_GE_OQ),
                                   _mm256_cmp_pd(v, plateau, _CMP_GE_OQ));
        }
        if (_mm256_movemask_pd(_mm256_or_pd(_mm256_or_pd(pass[0], pass[1]), _mm256_or_pd(pass[2], pass[3]))) == 0)
            continue;
        uint32_t bits = 0;
        for (int q = 0; q < 4; ++q) {
            const __m256d finite =
                _mm256_cmp_pd(_mm256_and_pd(_mm256_loadu_pd(row + c + 4 * q), magnitude), largest, _CMP_LE_OQ);
            bits |= uint32_t(_mm256_movemask_pd(_mm256_and_pd(pass[q], finite))) << (4 * q);
        }
        for (; bits != 0; bits &= bits - 1) columns.push_back(c0 + c + std::countr_zero(bits));
        if (!above) continue;
        uint32_t high = 0;
        for (int q = 0; q < 4; ++q)
            high |= uint32_t(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(image + c + 4 * q), plateau, _CMP_GT_OQ)))
                    << (4 * q);
        for (; high != 0; high &= high - 1) above->emplace_back(r, c0 + c + std::countr_zero(high));
    }
    if (c < n) {
        uint8_t flag[16];
        GateFlags(row + c, image + c, n - c, gate, flag);
        for (int64_t i = 0; i < n - c; ++i)
            if (flag[i]) columns.push_back(c0 + c + i);
        if (above) AbovePlain(image + c, n - c, gate.plateau, r, c0 + c, *above);
    }
    double lanes[4];
    _mm256_storeu_pd(lanes, top);
    double m = lanes[0];
    for (int k = 1; k < 4; ++k) m = lanes[k] > m ? lanes[k] : m;
    return Gate::Largest(image + c, n - c, m);
}

// GateColumnsAvx2 of a row whose image has no pixel at the plateau threshold: the columns
// whose correlation passes, the image not read.
void CorrGateColumnsAvx2(const double* row, int64_t n, const Gate& gate, int64_t c0, std::vector<int64_t>& columns) {
    const __m256d least = _mm256_set1_pd(gate.least);
    const __m256d largest = _mm256_set1_pd(std::numeric_limits<double>::max());
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    int64_t c = 0;
    for (; c + 16 <= n; c += 16) {
        __m256d v[4], pass[4];
        for (int q = 0; q < 4; ++q) {
            v[q] = _mm256_loadu_pd(row + c + 4 * q);
            pass[q] = _mm256_cmp_pd(v[q], least, _CMP_GE_OQ);
        }
        if (_mm256_movemask_pd(_mm256_or_pd(_mm256_or_pd(pass[0], pass[1]), _mm256_or_pd(pass[2], pass[3]))) == 0)
            continue;
        uint32_t bits = 0;
        for (int q = 0; q < 4; ++q) {
            const __m256d finite = _mm256_cmp_pd(_mm256_and_pd(v[q], magnitude), largest, _CMP_LE_OQ);
            bits |= uint32_t(_mm256_movemask_pd(_mm256_and_pd(pass[q], finite))) << (4 * q);
        }
        for (; bits != 0; bits &= bits - 1) columns.push_back(c0 + c + std::countr_zero(bits));
    }
    constexpr double kMax = std::numeric_limits<double>::max();
    for (; c < n; ++c)
        if ((std::fabs(row[c]) <= kMax) & (row[c] >= gate.least)) columns.push_back(c0 + c);
}
ORVEX_TARGET_END
const bool kAvx2 = vastrelMath::HasAvx2();
#else
constexpr auto RowFlagsAvx2 = RowFlagsPlain;
constexpr bool kAvx2 = false;
#endif

// Columns c0 <= c < c1 of row r of f that the scan hands on, in order: finite pixels and,
// when maxima are asked for, only those without a greater neighbour among the 8 (which
// LocalMaximum then decides on); with a gate, the finite pixels that pass it (LocalMaximum
// alone decides on their neighbours). The tests are made for every pixel without
// branching, so that the few that pass cost no mispredicted jumps for the many that do not.
// With a gate and `above`, the row's image pixels above the plateau threshold go there.
// A gate taking the frame's maximum takes the row's values.
void RowCandidates(const Matrix2D<double>& f, int64_t r, int64_t c0, int64_t c1, bool testLocalMaximum,
                   Gate* gate, std::vector<uint8_t>& flags, std::vector<int64_t>& columns,
                   Positions* above = nullptr) {
    columns.clear();
    const int64_t n = c1 - c0;
    if (n <= 0) {
        if (gate) gate->Row(r, 0, 0, -std::numeric_limits<double>::infinity());
        return;
    }
#if defined(__x86_64__)
    if (gate && kAvx2) {
        const int64_t at = r * int64_t(f.cols) + c0;
        if (gate->rowLargest && !gate->top && !(gate->rowLargest[r] >= gate->plateau)) {
            CorrGateColumnsAvx2(f.data + at, n, *gate, c0, columns);
            return;
        }
        gate->Row(r, c0, c1, GateColumnsAvx2(f.data + at, gate->image + at, n, *gate, c0, columns, r, above));
        return;
    }
#endif
    // Whole words of flags, the ones past the row 0 (those of the row are all written).
    flags.resize(size_t((n + 7) / 8 * 8));
    std::fill(flags.begin() + n, flags.end(), uint8_t(0));
    const int64_t cols = int64_t(f.cols);
    const double* const row = f.data + r * cols + c0;
    uint8_t* const flag = flags.data();
    if (gate) {
        GateFlagsPlain(row, gate->image + r * cols + c0, n, *gate, flag);
        if (above) AbovePlain(gate->image + r * cols + c0, n, gate->plateau, r, c0, *above);
        gate->Row(r, c0, c1, gate->top ? Gate::Largest(gate->image + r * cols + c0, n, gate->top->largest) : 0.0);
    } else
        (kAvx2 ? RowFlagsAvx2 : RowFlagsPlain)(row, cols, n, testLocalMaximum, flag);
    for (int64_t w = 0; w < n; w += 8) {
        uint64_t word;
        std::memcpy(&word, flag + w, sizeof word);
        for (; word != 0; word &= word - 1) columns.push_back(c0 + w + std::countr_zero(word) / 8);
    }
}

// Walks the rectangle in scan order and hands every pixel that is a finite local
// maximum of `peaks` (or any finite pixel) to `test`; `test` returns whether it was taken.
// `beside`, a frame of the same size that `test` reads at the pixel, is fetched ahead. With
// a gate, only the pixels that pass it are handed on (`test` returns at once for the others),
// and `above` gets the image pixels above its plateau threshold.
template <typename Test>
void Scan(const ScanRange& s, const Matrix2D<double>& peaks, const Matrix2D<double>& beside, bool testLocalMaximum,
          bool allowFlat, int equalLimit, Gate* gate, Test test, Positions* above = nullptr) {
    // How many pixels ahead of the one tested its frame's cell is fetched.
    constexpr size_t kAhead = 8;
    // A row's candidates are found this many rows ahead of their tests, which read both
    // frames two rows down: the sweep has just brought those rows in, where each test's
    // first read of them waited on memory.
    constexpr int64_t kRowsAhead = 2;
    std::vector<uint8_t> flags;
    std::array<std::vector<int64_t>, kRowsAhead + 1> found;
    const auto slot = [&](int64_t r) -> std::vector<int64_t>& { return found[size_t(r % (kRowsAhead + 1))]; };
    const auto candidates = [&](int64_t r) {
        RowCandidates(peaks, r, s.c0, s.c1, testLocalMaximum, gate, flags, slot(r), above);
        if (gate && gate->along) (*gate->along)(r);
    };
    for (int64_t r = s.r0; r < std::min(s.r0 + kRowsAhead, s.r1); ++r) candidates(r);
    for (int64_t r = s.r0; r < s.r1; ++r) {
        if (r + kRowsAhead < s.r1) candidates(r + kRowsAhead);
        const std::vector<int64_t>& columns = slot(r);
        const double* const near = beside.data + r * int64_t(beside.cols);
        for (size_t i = 0; i < std::min(kAhead, columns.size()); ++i) __builtin_prefetch(near + columns[i]);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i + kAhead < columns.size()) __builtin_prefetch(near + columns[i + kAhead]);
            const int64_t c = columns[i];
            if (testLocalMaximum && !LocalMaximum(peaks, r, c, allowFlat, equalLimit)) continue;
            test(r, c);
        }
    }
}

TRecPeak MakePeak(int64_t r, int64_t c) {
    TRecPeak p;
    p.Type = ptPeak0;
    p.X = int32_t(c);
    p.Y = int32_t(r);
    return p;
}

}  // namespace

bool pCheckPixOnBlank(int32_t row, int32_t column, const Matrix2D<bool>& mask) {
    for (int64_t i = int64_t(row) - 1; i <= int64_t(row) + 1; ++i)
        for (int64_t j = int64_t(column) - 1; j <= int64_t(column) + 1; ++j)
            if (i >= 0 && j >= 0 && uint64_t(i) < mask.rows && uint64_t(j) < mask.cols && mask(i, j)) return true;
    return false;
}

double PeakDetector::findMaxInArea(int32_t x, int32_t y, int32_t half, const Matrix2D<double>& image) const {
    double best = 0;
    const int64_t r0 = std::max<int64_t>(int64_t(y) - half, 0);
    const int64_t r1 = std::min<int64_t>(int64_t(y) + half, int64_t(image.rows) - 1);
    const int64_t c0 = std::max<int64_t>(int64_t(x) - half, 0);
    const int64_t c1 = std::min<int64_t>(int64_t(x) + half, int64_t(image.cols) - 1);
    for (int64_t r = r0; r <= r1; ++r)
        for (int64_t c = c0; c <= c1; ++c) best = std::max(best, image(r, c));
    return best;
}

std::vector<TRecPeak> PeakDetector::GetPeakSN3CorrNotNormCorr(
    const Matrix2D<double>& image, const Matrix2D<double>& corr, const Matrix2D<double>& third, double minSnr,
    double minCorrSnr, double minThird, double neighbourTestSnr, bool allowFlatTops, int border,
    double imageBackground, double imageNoise, double corrBackground, double corrNoise, int equalLimit,
    double neighbourFactor, Matrix2D<bool>& mask, int firstRow, int firstColumn, int rowEnd, int columnEnd,
    double plateauCoefficient, bool testLocalMaximum) {
    RequireSameSize(image, mask, "the mask");
    const std::vector<CorrPeakCandidate> candidates =
        ScanCorrCandidates(image, corr, third, minSnr, minCorrSnr, minThird, neighbourTestSnr, allowFlatTops, border,
                           imageBackground, imageNoise, corrBackground, corrNoise, equalLimit, neighbourFactor,
                           firstRow, firstColumn, rowEnd, columnEnd, plateauCoefficient, testLocalMaximum);
    return TakeCorrCandidates(candidates, image, imageBackground, imageNoise, mask);
}

std::vector<CorrPeakCandidate> PeakDetector::ScanCorrCandidates(
    const Matrix2D<double>& image, const Matrix2D<double>& corr, const Matrix2D<double>& third, double minSnr,
    double minCorrSnr, double minThird, double neighbourTestSnr, bool allowFlatTops, int border,
    double imageBackground, double imageNoise, double corrBackground, double corrNoise, int equalLimit,
    double neighbourFactor, int firstRow, int firstColumn, int rowEnd, int columnEnd, double plateauCoefficient,
    bool testLocalMaximum) const {
    RequireSameSize(image, third, "the third frame");
    return ScanCorrCandidates(
        image, corr, [&](int64_t r, int64_t c) { return findMaxInArea(int32_t(c), int32_t(r), 2, third); }, minSnr,
        minCorrSnr, minThird, neighbourTestSnr, allowFlatTops, border, imageBackground, imageNoise, corrBackground,
        corrNoise, equalLimit, neighbourFactor, firstRow, firstColumn, rowEnd, columnEnd, plateauCoefficient,
        testLocalMaximum);
}

std::vector<CorrPeakCandidate> PeakDetector::ScanCorrCandidates(
    const Matrix2D<double>& image, const Matrix2D<double>& corr, const ThirdMaxAt& thirdMaxAt, double minSnr,
    double minCorrSnr, double minThird, double neighbourTestSnr, bool allowFlatTops, int border,
    double imageBackground, double imageNoise, double corrBackground, double corrNoise, int equalLimit,
    double neighbourFactor, int firstRow, int firstColumn, int rowEnd, int columnEnd, double plateauCoefficient,
    bool testLocalMaximum, PixelsAbove* above, double* frameMaximum) const {
    RequireSameSize(image, corr, "the correlation frame");
    std::vector<CorrPeakCandidate> out;
    if (image.empty()) return out;

    const int b = std::max(border, kMinBorder);
    const double brightLevel = corrBackground + neighbourFactor * corrNoise;
    const ScanRange s = Range(image.rows, image.cols, firstRow, firstColumn, rowEnd, columnEnd, b, b);
    const double least = LeastPassing(corrBackground, corrNoise, minCorrSnr);
    // The plateau threshold needs the frame's maximum, a sweep of the frame of its own unless
    // told: a threshold that never falls as the maximum grows (with a number for the
    // background) lets the scan's sweep take it. Its tests are then made with the
    // threshold of the rows swept so far, and those of the pixels it passed made again
    // with the frame's once the sweep is done.
    const bool taken = !Knows(image) && plateauCoefficient >= 0 && std::isfinite(imageBackground);
    double tolerance = 0;
    const double told = taken ? 0.0 : CalcPlatoThreshBright(image, imageBackground, plateauCoefficient, tolerance);

    // A candidate as the tests with a threshold at or below the frame's leave it: whether
    // the frame's threshold keeps it is told by its value and brightness.
    struct Passed {
        CorrPeakCandidate candidate;
        double value;
        bool bright;
    };
    struct Band {
        std::vector<Passed> passed;
        Positions high;
        double largest = -std::numeric_limits<double>::infinity();
    };
    // Every test but the mask's depends on the frames alone: bands of rows are tested on
    // several threads; TakeCorrCandidates consults the mask (which each taken peak changes
    // for the next) in scan order, as a scan on one thread would.
    const auto scanBand = [&](int64_t r0, int64_t r1, Band& out) {
        ScanRange band = s;
        band.r0 = r0;
        band.r1 = r1;
        Gate gate{image.data, least, told, Knows(image) ? known_.rowLargest : nullptr, along_ ? &along_ : nullptr,
                  std::nullopt};
        if (taken) {
            gate.top = Gate::Top{image.cols, imageBackground, plateauCoefficient};
            // The band's first rows, whose tests come before the sweep has gone far.
            for (int64_t r = r0; r < std::min(r1, r0 + 3); ++r)
                gate.top->largest = Gate::Largest(image.data + r * int64_t(image.cols), int64_t(image.cols),
                                                  gate.top->largest);
            gate.plateau = Gate::Provisional(*gate.top);
        }
        Scan(band, corr, image, testLocalMaximum, allowFlatTops, equalLimit, &gate, [&](int64_t r, int64_t c) {
            const double plateau = gate.plateau;
            const double k = corr(r, c);
            const double corrSnr = vastrelMath::cSN3(k, corrBackground, corrNoise);
            const double v = image(r, c);
            // Most maxima of the correlation frame are noise too weak for either test; the
            // window maxima are needed only for the others.
            if (!(corrSnr >= minCorrSnr) && !(v >= plateau)) return;
            const double brightness = findMaxInArea(int32_t(c), int32_t(r), 2, image);
            const double snr = vastrelMath::cSN3(brightness, imageBackground, imageNoise);
            const bool bright = snr >= minSnr && corrSnr >= minCorrSnr && v != imageBackground;
            if (!bright && !(v >= plateau)) return;
            if (snr < neighbourTestSnr && BrightNeighbours(corr, r, c, brightLevel) < 3) return;
            // Asked for last: it may be computed rather than read.
            const double thirdMax = thirdMaxAt(r, c);
            if (!(bright && thirdMax >= minThird) && !(v >= plateau)) return;
            out.passed.push_back({{r, c, brightness, corrSnr, snr, thirdMax}, v, bright});
        }, above ? &out.high : nullptr);
        if (gate.top) out.largest = gate.top->largest;
    };
    const int64_t rows = std::max<int64_t>(s.r1 - s.r0, 0);
    const int64_t bands = std::clamp<int64_t>(rows / kRowsPerBand, 1, vastrelMath::WorkerThreads());
    std::vector<Band> parts(static_cast<size_t>(bands));
    const auto bandStart = [&](int64_t i) { return s.r0 + rows * i / bands; };
    vastrelMath::ParallelFor(uint64_t(bands), int(bands),
                             [&](uint64_t i) { scanBand(bandStart(int64_t(i)), bandStart(int64_t(i) + 1), parts[i]); });

    double plateau = told;
    if (taken) {
        // The frame's maximum as FrameMaximum gives it: the rows outside the scan's too, the
        // first value where it is not a number; a largest 0, whose sign depends on the order,
        // taken again in order.
        double largest = -std::numeric_limits<double>::infinity();
        for (const Band& part : parts) largest = std::max(largest, part.largest);
        const int64_t cols = int64_t(image.cols);
        const int64_t inside0 = std::clamp<int64_t>(s.r0, 0, int64_t(image.rows));
        const int64_t inside1 = std::clamp<int64_t>(s.r1, inside0, int64_t(image.rows));
        largest = Gate::Largest(image.data, inside0 * cols, largest);
        if (rows == 0) largest = Gate::Largest(image.data + inside0 * cols, (inside1 - inside0) * cols, largest);
        largest = Gate::Largest(image.data + inside1 * cols, (int64_t(image.rows) - inside1) * cols, largest);
        double maximum = std::isnan(image.data[0]) ? image.data[0] : largest;
        if (maximum == 0) maximum = FrameMaximum(image);
        plateau = PlateauThreshold(maximum, imageBackground, plateauCoefficient, tolerance);
        if (frameMaximum) *frameMaximum = maximum;
    } else if (frameMaximum) {
        *frameMaximum = Knows(image) ? known_.value : FrameMaximum(image);
    }
    if (above) {
        *above = {image.data, image.rows, image.cols, plateau, s.r0, std::max(s.r0, s.r1), s.c0, std::max(s.c0, s.c1), {}};
        for (const Band& part : parts)
            for (const auto& [r, c] : part.high)
                if (image(r, c) > plateau) above->pixels.emplace_back(r, c);
    }
    for (const Band& part : parts)
        for (const Passed& p : part.passed)
            if (p.value >= plateau || (p.bright && p.candidate.thirdMax >= minThird)) out.push_back(p.candidate);
    return out;
}

std::vector<TRecPeak> PeakDetector::TakeCorrCandidates(const std::vector<CorrPeakCandidate>& candidates,
                                                       const Matrix2D<double>& image, double imageBackground,
                                                       double imageNoise, Matrix2D<bool>& mask) const {
    RequireSameSize(image, mask, "the mask");
    std::vector<TRecPeak> out;
    for (const CorrPeakCandidate& k : candidates) {
        if (pCheckPixOnBlank(int32_t(k.r), int32_t(k.c), mask)) continue;
        TRecPeak p = MakePeak(k.r, k.c);
        p.Brightness = k.brightness;
        p.SNNotNorm = k.corrSnr;
        p.AuxValue = SummedSnr(image, k.r, k.c, imageBackground, imageNoise);
        p.SN = k.snr;
        p.Corr = k.thirdMax;
        out.push_back(p);
        vastrelMath::SetTrueUsedPix(int(k.r), int(k.c), 0, mask);
    }
    return out;
}

std::vector<TRecPeak> PeakDetector::GetPeakSN3(const Matrix2D<double>& image, double minSnr, bool allowFlatTops,
                                               int16_t columnBorder, int16_t rowBorder, double background,
                                               double noise, int equalLimit, double neighbourFactor,
                                               Matrix2D<bool>& mask, int firstRow, int firstColumn, int rowEnd,
                                               int columnEnd, bool testLocalMaximum) {
    RequireSameSize(image, mask, "the mask");
    std::vector<TRecPeak> out;
    if (image.empty()) return out;

    const int rowMargin = std::max<int>(rowBorder, kMinBorder);
    const int columnMargin = std::max<int>(columnBorder, kMinBorder);
    const double brightLevel = background + neighbourFactor * noise;
    const ScanRange s =
        Range(image.rows, image.cols, firstRow, firstColumn, rowEnd, columnEnd, rowMargin, columnMargin);

    Scan(s, image, image, testLocalMaximum, allowFlatTops, equalLimit, nullptr, [&](int64_t r, int64_t c) {
        const double v = image(r, c);
        const double snr = vastrelMath::cSN3(v, background, noise);
        if (!(snr > minSnr)) return;
        if (BrightNeighbours(image, r, c, brightLevel) < 3) return;
        if (pCheckPixOnBlank(int32_t(r), int32_t(c), mask)) return;
        TRecPeak p = MakePeak(r, c);
        p.Brightness = v;
        p.AuxValue = SummedSnr(image, r, c, background, noise);
        p.SN = snr;
        out.push_back(p);
        vastrelMath::SetTrueUsedPix(int(r), int(c), 0, mask);
    });
    return out;
}
