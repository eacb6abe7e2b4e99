#include "vastrel/numerics/Background.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define ORVEX_BACKGROUND_AVX2 1
#endif

#include "vastrel/core/Parallel.h"
#include "vastrel/core/TargetRegions.h"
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
// Pixels below which a rectangle is not worth sharing between threads. A block's sum is one
// chain of additions whose latency bounds a sweep, so only a rectangle of more runs than one
// gains; from about 2^16 pixels such a sweep on two threads already beats one, waking
// included (five blocks of rows 2,048 pixels wide, a strip's sampled rows, take 17 % less).
constexpr uint64_t kThreadedPixels = uint64_t(1) << 17;

struct Partial {
    double sum = 0;
    uint64_t n = 0;
    double squares = 0;  // only the sweeps that sum squares beside the values
};

// The rectangle, and where the frame's and the mask's rows start.
struct Area {
    const double* frame;
    uint64_t frameStride;
    bool* mask;
    uint64_t maskStride;
    uint64_t r0, r1, c0, c1;
};

// What a sweep adds per pixel. Counts: whether a pixel the mask leaves is used (not 0,
// and for the clipping sweep not an outlier); Term: what a used pixel adds. A pixel not
// used adds +0, which leaves a sum as it is (no sum here is ever -0). The clipping sweep
// masks the pixels it does not use.
struct SumOfValues {
    static constexpr bool kCounts = true;
    static constexpr bool kMasks = false;
    static constexpr bool kSquares = false;
    static constexpr bool kOwnMask = false;
    bool Counts(double v) const { return v != 0.0; }
    double Term(double v) const { return v; }
#if defined(__SSE2__)
    __m128d Counts(__m128d v) const { return _mm_cmpneq_pd(v, _mm_setzero_pd()); }
    __m128d Term(__m128d v) const { return v; }
#endif
};

struct SumOfSquares {
    double mean;
    static constexpr bool kCounts = false;
    static constexpr bool kMasks = false;
    static constexpr bool kSquares = false;
    static constexpr bool kOwnMask = false;
    bool Counts(double v) const { return v != 0.0; }
    double Term(double v) const {
        const double d = v - mean;
        return d * d;
    }
#if defined(__SSE2__)
    __m128d Counts(__m128d v) const { return _mm_cmpneq_pd(v, _mm_setzero_pd()); }
    __m128d Term(__m128d v) const {
        const __m128d d = _mm_sub_pd(v, _mm_set1_pd(mean));
        return _mm_mul_pd(d, d);
    }
#endif
};

struct ClipAndSum {
    double low, high;
    static constexpr bool kCounts = true;
    static constexpr bool kMasks = true;
    static constexpr bool kSquares = false;
    static constexpr bool kOwnMask = false;
    bool Counts(double v) const { return !(v < low) & !(v > high) & (v != 0.0); }
    double Term(double v) const { return v; }
#if defined(__SSE2__)
    __m128d Counts(__m128d v) const {
        const __m128d out = _mm_or_pd(_mm_cmplt_pd(v, _mm_set1_pd(low)), _mm_cmpgt_pd(v, _mm_set1_pd(high)));
        return _mm_andnot_pd(out, _mm_cmpneq_pd(v, _mm_setzero_pd()));
    }
    __m128d Term(__m128d v) const { return v; }
#endif
};

// The squares of the values a sweep counts about a centre near their mean (the mean then
// corrects them).
struct SquaresAbout {
    double centre;
    double Square(double v) const {
        const double d = v - centre;
        return d * d;
    }
#if defined(__SSE2__)
    __m128d Square(__m128d v) const {
        const __m128d d = _mm_sub_pd(v, _mm_set1_pd(centre));
        return _mm_mul_pd(d, d);
    }
#endif
};

// The values SumOfValues counts, with their squares, in one sweep.
struct SumAndSquares : SumOfValues, SquaresAbout {
    static constexpr bool kSquares = true;
};

// ClipAndSum, with the squares of what it leaves.
struct ClipSumAndSquares : ClipAndSum, SquaresAbout {
    static constexpr bool kSquares = true;
};

// The last pass of a sampled clipping in one sweep: the values ClipAndSum{low, high}
// counts, their squares about a centre near their mean (the mean then corrects them), and
// a mask of what that clip and the last one, [keepLow, keepHigh], take.
struct LastPass {
    ClipAndSum clip;
    double keepLow, keepHigh, centre;
    static constexpr bool kCounts = true;
    static constexpr bool kMasks = true;
    static constexpr bool kSquares = true;
    static constexpr bool kOwnMask = true;
    bool Counts(double v) const { return clip.Counts(v); }
    double Term(double v) const { return v; }
    double Square(double v) const {
        const double d = v - centre;
        return d * d;
    }
    bool Keeps(double v) const { return !(v < keepLow) & !(v > keepHigh); }
#if defined(__SSE2__)
    __m128d Counts(__m128d v) const { return clip.Counts(v); }
    __m128d Term(__m128d v) const { return v; }
    __m128d Square(__m128d v) const {
        const __m128d d = _mm_sub_pd(v, _mm_set1_pd(centre));
        return _mm_mul_pd(d, d);
    }
    __m128d Keeps(__m128d v) const {
        const __m128d out =
            _mm_or_pd(_mm_cmplt_pd(v, _mm_set1_pd(keepLow)), _mm_cmpgt_pd(v, _mm_set1_pd(keepHigh)));
        return _mm_andnot_pd(out, _mm_castsi128_pd(_mm_set1_epi64x(-1)));
    }
#endif
};

// A LastPass whose rows 0, step, 2 step, ... of the rectangle (those the passes before it
// were made on) take their own: there the last clip was the passes' too, so it counts.
struct LastPasses {
    LastPass other, sampled;
    uint64_t step;
};

// The op of a rectangle's row `offset`: one for every row but in LastPasses.
template <typename Op>
const Op& OpOfRow(const Op& op, uint64_t) {
    return op;
}
inline const LastPass& OpOfRow(const LastPasses& op, uint64_t offset) {
    return offset % op.step == 0 ? op.sampled : op.other;
}
template <typename Op>
using RowOp = std::decay_t<decltype(OpOfRow(std::declval<const Op&>(), 0))>;

template <typename Op>
void AddPixel(const Op& op, double v, bool& used, double& sum, uint64_t& n, double& squares) {
    const bool counts = !used & op.Counts(v);
    if constexpr (Op::kOwnMask)
        used = !(counts & op.Keeps(v));
    else if constexpr (Op::kMasks)
        used = !counts;
    sum += counts ? op.Term(v) : 0.0;
    if constexpr (Op::kSquares) squares += counts ? op.Square(v) : 0.0;
    n += counts;
}

// Row `first` of a block and the rows as far into each of the L - 1 blocks after it.
template <int L>
void RowOfEachBlock(const Area& a, uint64_t first, const double* row[L], bool* used[L]) {
    for (int l = 0; l < L; ++l) {
        row[l] = a.frame + (first + uint64_t(l) * kBlockRows) * a.frameStride;
        used[l] = a.mask + (first + uint64_t(l) * kBlockRows) * a.maskStride;
    }
}

// L neighbouring blocks of `rows` rows from `from` on, one pixel of each in turn: every
// block is still one chain of additions in its own order, but the chains run side by side.
template <int L, typename Op>
void SumLanes(const Area& a, uint64_t from, uint64_t rows, const Op& op, Partial* out) {
    double sum[L] = {}, squares[L] = {};
    uint64_t n[L] = {};
    for (uint64_t r = 0; r < rows; ++r) {
        const double* row[L];
        bool* used[L];
        RowOfEachBlock<L>(a, from + r, row, used);
        const auto& rop = OpOfRow(op, from + r - a.r0);
        for (uint64_t c = a.c0; c < a.c1; ++c)
            for (int l = 0; l < L; ++l) AddPixel(rop, row[l][c], used[l][c], sum[l], n[l], squares[l]);
    }
    for (int l = 0; l < L; ++l) out[l] = {sum[l], n[l], squares[l]};
}

// The mask bytes of as many pixels as Word has bytes, from their bits.
template <typename Word>
constexpr std::array<Word, (1u << sizeof(Word))> BytesOfBits() {
    std::array<Word, (1u << sizeof(Word))> t{};
    for (unsigned bits = 0; bits < t.size(); ++bits)
        for (unsigned i = 0; i < sizeof(Word); ++i)
            if (bits >> i & 1u) t[bits] |= Word(1) << (8 * i);
    return t;
}

#if defined(__SSE2__)
// 8 pixels' mask bytes from their 8 bits, and the bits set in a byte.
constexpr std::array<uint64_t, 256> kBytesOfBits = BytesOfBits<uint64_t>();
constexpr std::array<uint8_t, 256> kBitCount = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned bits = 0; bits < 256; ++bits)
        for (unsigned i = 0; i < 8; ++i) t[bits] = uint8_t(t[bits] + (bits >> i & 1u));
    return t;
}();

// The pixels the mask leaves, as 4 pairs of all-ones lanes, from 8 of its bytes.
void Kept(uint64_t maskBytes, __m128d keep[4]) {
    const __m128i bytes = _mm_cmpeq_epi8(_mm_set_epi64x(0, int64_t(maskBytes)), _mm_setzero_si128());
    const __m128i twice = _mm_unpacklo_epi8(bytes, bytes);
    const __m128i low = _mm_unpacklo_epi16(twice, twice);
    const __m128i high = _mm_unpackhi_epi16(twice, twice);
    keep[0] = _mm_castsi128_pd(_mm_unpacklo_epi32(low, low));
    keep[1] = _mm_castsi128_pd(_mm_unpackhi_epi32(low, low));
    keep[2] = _mm_castsi128_pd(_mm_unpacklo_epi32(high, high));
    keep[3] = _mm_castsi128_pd(_mm_unpackhi_epi32(high, high));
}

// 2 * P neighbouring blocks as SumLanes sums them, two blocks to a vector: the blocks
// 2p and 2p + 1 are its lanes, and a pair of columns of both is transposed to be added
// one column after the other.
template <int P, typename AnyOp>
void SumPairs(const Area& a, uint64_t from, const AnyOp& ops, Partial* out) {
    using Op = RowOp<AnyOp>;
    constexpr int L = 2 * P;
    __m128d acc[P], acc2[P];
    for (int p = 0; p < P; ++p) acc[p] = acc2[p] = _mm_setzero_pd();
    uint64_t n[L] = {};
    const uint64_t vectorEnd = a.c0 + (a.c1 - a.c0) / 8 * 8;
    for (uint64_t r = 0; r < kBlockRows; ++r) {
        const double* row[L];
        bool* used[L];
        RowOfEachBlock<L>(a, from + r, row, used);
        const Op& op = OpOfRow(ops, from + r - a.r0);
        // One pair of blocks: 8 columns of both rows. Where the mask leaves out none of
        // them (most of the frame) it is not applied.
        const auto pair = [&](int p, uint64_t c) __attribute__((always_inline)) {
            const double* x = row[2 * p] + c;
            const double* y = row[2 * p + 1] + c;
            uint64_t maskX = 0, maskY = 0;
            std::memcpy(&maskX, used[2 * p] + c, 8);
            std::memcpy(&maskY, used[2 * p + 1] + c, 8);
            unsigned bitsX = 0, bitsY = 0, keptX = 0, keptY = 0;
            const auto columns = [&](auto masked) __attribute__((always_inline)) {
                __m128d keepX[4], keepY[4];
                if constexpr (masked) {
                    Kept(maskX, keepX);
                    Kept(maskY, keepY);
                }
                for (int j = 0; j < 4; ++j) {
                    const __m128d vx = _mm_loadu_pd(x + 2 * j);
                    const __m128d vy = _mm_loadu_pd(y + 2 * j);
                    __m128d cx = op.Counts(vx);
                    __m128d cy = op.Counts(vy);
                    if constexpr (masked) {
                        cx = _mm_and_pd(cx, keepX[j]);
                        cy = _mm_and_pd(cy, keepY[j]);
                    }
                    const __m128d tx = _mm_and_pd(cx, op.Term(vx));
                    const __m128d ty = _mm_and_pd(cy, op.Term(vy));
                    acc[p] = _mm_add_pd(acc[p], _mm_unpacklo_pd(tx, ty));
                    acc[p] = _mm_add_pd(acc[p], _mm_unpackhi_pd(tx, ty));
                    if constexpr (Op::kSquares) {
                        const __m128d sx = _mm_and_pd(cx, op.Square(vx));
                        const __m128d sy = _mm_and_pd(cy, op.Square(vy));
                        acc2[p] = _mm_add_pd(acc2[p], _mm_unpacklo_pd(sx, sy));
                        acc2[p] = _mm_add_pd(acc2[p], _mm_unpackhi_pd(sx, sy));
                    }
                    if constexpr (Op::kCounts || Op::kMasks) {
                        bitsX |= unsigned(_mm_movemask_pd(cx)) << (2 * j);
                        bitsY |= unsigned(_mm_movemask_pd(cy)) << (2 * j);
                    }
                    if constexpr (Op::kOwnMask) {
                        keptX |= unsigned(_mm_movemask_pd(_mm_and_pd(cx, op.Keeps(vx)))) << (2 * j);
                        keptY |= unsigned(_mm_movemask_pd(_mm_and_pd(cy, op.Keeps(vy)))) << (2 * j);
                    }
                }
            };
            if ((maskX | maskY) == 0)
                columns(std::false_type{});
            else
                columns(std::true_type{});
            if constexpr (Op::kCounts) {
                n[2 * p] += kBitCount[bitsX];
                n[2 * p + 1] += kBitCount[bitsY];
            }
            if constexpr (Op::kMasks) {
                if constexpr (!Op::kOwnMask) {
                    keptX = bitsX;
                    keptY = bitsY;
                }
                const uint64_t nowX = kBytesOfBits[~keptX & 0xffu];
                const uint64_t nowY = kBytesOfBits[~keptY & 0xffu];
                if (nowX != maskX) std::memcpy(used[2 * p] + c, &nowX, 8);
                if (nowY != maskY) std::memcpy(used[2 * p + 1] + c, &nowY, 8);
            }
        };
        // The pairs written out one after the other, inlined, keep their sums in registers.
        const auto pairs = [&]<int... p>(uint64_t c, std::integer_sequence<int, p...>)
                               __attribute__((always_inline)) { (pair(p, c), ...); };
        for (uint64_t c = a.c0; c < vectorEnd; c += 8) pairs(c, std::make_integer_sequence<int, P>{});
        if (vectorEnd == a.c1) continue;
        for (int p = 0; p < P; ++p) {
            double sum[2], squares[2];
            _mm_storeu_pd(sum, acc[p]);
            _mm_storeu_pd(squares, acc2[p]);
            for (int l = 0; l < 2; ++l)
                for (uint64_t c = vectorEnd; c < a.c1; ++c)
                    AddPixel(op, row[2 * p + l][c], used[2 * p + l][c], sum[l], n[2 * p + l], squares[l]);
            acc[p] = _mm_loadu_pd(sum);
            acc2[p] = _mm_loadu_pd(squares);
        }
    }
    for (int p = 0; p < P; ++p) {
        double sum[2], squares[2];
        _mm_storeu_pd(sum, acc[p]);
        _mm_storeu_pd(squares, acc2[p]);
        out[2 * p] = {sum[0], n[2 * p], squares[0]};
        out[2 * p + 1] = {sum[1], n[2 * p + 1], squares[1]};
    }
}
#endif

#if defined(ORVEX_BACKGROUND_AVX2)
constexpr std::array<uint32_t, 16> kBytesOf4Bits = BytesOfBits<uint32_t>();

// The sweeps of SumPairs<2> four blocks to a vector, where the processor has AVX2: the
// blocks are its lanes, and four columns of the four are transposed to be added one column
// after the other, so that every block is the same chain of additions as before. Its
// comparisons are those of the SSE2 forms (ordered < and >, unordered !=).
ORVEX_AVX2_BEGIN
namespace avx2 {

inline __m256d NonZero(__m256d v) { return _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_NEQ_UQ); }
inline __m256d Outside(__m256d v, double low, double high) {
    return _mm256_or_pd(_mm256_cmp_pd(v, _mm256_set1_pd(low), _CMP_LT_OQ),
                        _mm256_cmp_pd(v, _mm256_set1_pd(high), _CMP_GT_OQ));
}
inline __m256d Squared(__m256d v, double centre) {
    const __m256d d = _mm256_sub_pd(v, _mm256_set1_pd(centre));
    return _mm256_mul_pd(d, d);
}

inline __m256d Counts(const SumOfValues&, __m256d v) { return NonZero(v); }
inline __m256d Counts(const SumOfSquares&, __m256d v) { return NonZero(v); }
inline __m256d Counts(const ClipAndSum& op, __m256d v) {
    return _mm256_andnot_pd(Outside(v, op.low, op.high), NonZero(v));
}
inline __m256d Counts(const LastPass& op, __m256d v) { return Counts(op.clip, v); }
inline __m256d Term(const SumOfValues&, __m256d v) { return v; }
inline __m256d Term(const SumOfSquares& op, __m256d v) { return Squared(v, op.mean); }
inline __m256d Term(const ClipAndSum&, __m256d v) { return v; }
inline __m256d Term(const LastPass&, __m256d v) { return v; }
inline __m256d Square(const LastPass& op, __m256d v) { return Squared(v, op.centre); }
inline __m256d Square(const SquaresAbout& op, __m256d v) { return Squared(v, op.centre); }
// Counts of a clip whose range leaves out 0 (it lies wholly above or below it): the test of
// 0 then says nothing more. NaN counts, as in Counts.
inline __m256d InRange(const ClipAndSum& op, __m256d v) {
    return _mm256_and_pd(_mm256_cmp_pd(v, _mm256_set1_pd(op.low), _CMP_NLT_UQ),
                         _mm256_cmp_pd(v, _mm256_set1_pd(op.high), _CMP_NGT_UQ));
}
inline __m256d InRange(const LastPass& op, __m256d v) { return InRange(op.clip, v); }
template <typename Op>
constexpr bool kHasRange = std::is_base_of_v<ClipAndSum, Op> || std::is_same_v<Op, LastPass>;
template <bool Inside, typename Op>
inline __m256d CountsOf(const Op& op, __m256d v) {
    if constexpr (Inside)
        return InRange(op, v);
    else
        return Counts(op, v);
}
inline bool LeavesOutZero(const ClipAndSum& clip) { return clip.low > 0.0 || clip.high < 0.0; }
template <typename Op>
bool LeavesOutZero(const Op& op) {
    if constexpr (std::is_same_v<Op, LastPasses>)
        return LeavesOutZero(op.other.clip) && LeavesOutZero(op.sampled.clip);
    else if constexpr (kHasRange<Op>)
        return LeavesOutZero(static_cast<const ClipAndSum&>(op));
    else
        return false;
}

// Which of the counted pixels stay unmasked.
inline __m256d Kept(const LastPass& op, __m256d v, __m256d counted) {
    return _mm256_andnot_pd(Outside(v, op.keepLow, op.keepHigh), counted);
}

// Lane l of the result: element j of v[l], for j = 0..3 (a 4 x 4 transposition).
inline void Transpose(const __m256d v[4], __m256d column[4]) {
    const __m256d a0 = _mm256_unpacklo_pd(v[0], v[1]), a1 = _mm256_unpackhi_pd(v[0], v[1]);
    const __m256d a2 = _mm256_unpacklo_pd(v[2], v[3]), a3 = _mm256_unpackhi_pd(v[2], v[3]);
    column[0] = _mm256_permute2f128_pd(a0, a2, 0x20);
    column[1] = _mm256_permute2f128_pd(a1, a3, 0x20);
    column[2] = _mm256_permute2f128_pd(a0, a2, 0x31);
    column[3] = _mm256_permute2f128_pd(a1, a3, 0x31);
}

// The first K lanes of four columns; the others (a block shorter than the others, or none:
// a run's last blocks) add +0 and are never read. The pixels counted go to `counts`, one
// 64-bit counter a column (a count is exact in any order, so the blocks need none of their
// own). Where the mask left every pixel of the four columns (Masked false) and the op keeps
// them all, no mask byte changes and none is written: a mask's pages not yet touched stay so.
template <bool Masked, int K, bool Inside, typename Op>
inline void FourColumns(const Op& op, const double* const row[4], bool* const used[4], uint64_t c,
                        const uint32_t mask[4], __m256d& acc, __m256d& acc2, __m256i& counts) {
    __m256d v[K], counted[K], terms[4];
    for (int l = 0; l < K; ++l) {
        v[l] = _mm256_loadu_pd(row[l] + c);
        counted[l] = CountsOf<Inside>(op, v[l]);
        if constexpr (Masked) {
            const __m256i bytes = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(int(mask[l])));
            const __m256i keep = _mm256_cmpeq_epi64(bytes, _mm256_setzero_si256());
            counted[l] = _mm256_and_pd(counted[l], _mm256_castsi256_pd(keep));
        }
        terms[l] = _mm256_and_pd(counted[l], Term(op, v[l]));
    }
    for (int l = K; l < 4; ++l) terms[l] = _mm256_setzero_pd();
    __m256d column[4];
    Transpose(terms, column);
    for (int j = 0; j < 4; ++j) acc = _mm256_add_pd(acc, column[j]);
    if constexpr (Op::kSquares) {
        for (int l = 0; l < K; ++l) terms[l] = _mm256_and_pd(counted[l], Square(op, v[l]));
        Transpose(terms, column);
        for (int j = 0; j < 4; ++j) acc2 = _mm256_add_pd(acc2, column[j]);
    }
    // A counted lane is all ones, -1 as an integer.
    if constexpr (Op::kCounts)
        for (int l = 0; l < K; ++l) counts = _mm256_sub_epi64(counts, _mm256_castpd_si256(counted[l]));
    if constexpr (Op::kMasks) {
        __m256d kept[K];
        for (int l = 0; l < K; ++l) {
            if constexpr (Op::kOwnMask)
                kept[l] = Kept(op, v[l], counted[l]);
            else
                kept[l] = counted[l];
        }
        if constexpr (!Masked) {
            __m256d all = kept[0];
            for (int l = 1; l < K; ++l) all = _mm256_and_pd(all, kept[l]);
            if (_mm256_movemask_pd(all) == 0xf) return;
        }
        for (int l = 0; l < K; ++l) {
            const uint32_t now = kBytesOf4Bits[~unsigned(_mm256_movemask_pd(kept[l])) & 0xfu];
            if (now != mask[l]) std::memcpy(used[l] + c, &now, 4);
        }
    }
}

// The columns of a row of the first K lanes, four at a time.
template <int K, bool Inside, typename Op>
inline void RowOfLanes(const Op& op, const double* const row[4], bool* const used[4], uint64_t c0,
                       uint64_t vectorEnd, __m256d& acc, __m256d& acc2, __m256i& counts) {
    for (uint64_t c = c0; c < vectorEnd; c += 4) {
        uint32_t mask[4];
        uint32_t any = 0;
        for (int l = 0; l < K; ++l) {
            std::memcpy(&mask[l], used[l] + c, 4);
            any |= mask[l];
        }
        // Where the mask leaves out none of them (most of the frame) it is not applied.
        if (any == 0)
            FourColumns<false, K, Inside>(op, row, used, c, mask, acc, acc2, counts);
        else
            FourColumns<true, K, Inside>(op, row, used, c, mask, acc, acc2, counts);
    }
}

// The blocks from `from` on, up to four of them and the last perhaps short, as lanes of one
// vector. The lanes with a row at a given row of the blocks come first: a row goes on the
// path of as many lanes as have it.
template <typename AnyOp>
void SumQuad(const Area& a, uint64_t from, const AnyOp& ops, Partial* out) {
    __m256d acc = _mm256_setzero_pd(), acc2 = _mm256_setzero_pd();
    __m256i counts = _mm256_setzero_si256();
    uint64_t n[4] = {};
    uint64_t rowsOf[4];
    for (int l = 0; l < 4; ++l) {
        const uint64_t begin = from + uint64_t(l) * kBlockRows;
        rowsOf[l] = begin < a.r1 ? std::min(kBlockRows, a.r1 - begin) : 0;
    }
    const uint64_t vectorEnd = a.c0 + (a.c1 - a.c0) / 4 * 4;
    const bool inside = LeavesOutZero(ops);
    for (uint64_t r = 0; r < rowsOf[0]; ++r) {
        const double* row[4] = {};
        bool* used[4] = {};
        int lanes = 0;
        for (int l = 0; l < 4; ++l)
            if (r < rowsOf[l]) {
                const uint64_t at = from + uint64_t(l) * kBlockRows + r;
                row[l] = a.frame + at * a.frameStride;
                used[l] = a.mask + at * a.maskStride;
                lanes = l + 1;
            }
        // The lanes' rows lie whole blocks apart: one op serves all four.
        const auto& op = OpOfRow(ops, from + r - a.r0);
        const auto rowOf = [&](auto inside) {
            constexpr bool kInside = decltype(inside)::value;
            switch (lanes) {
                case 4: return RowOfLanes<4, kInside>(op, row, used, a.c0, vectorEnd, acc, acc2, counts);
                case 3: return RowOfLanes<3, kInside>(op, row, used, a.c0, vectorEnd, acc, acc2, counts);
                case 2: return RowOfLanes<2, kInside>(op, row, used, a.c0, vectorEnd, acc, acc2, counts);
                default: return RowOfLanes<1, kInside>(op, row, used, a.c0, vectorEnd, acc, acc2, counts);
            }
        };
        if constexpr (kHasRange<std::decay_t<decltype(op)>>) {
            if (inside)
                rowOf(std::true_type{});
            else
                rowOf(std::false_type{});
        } else {
            rowOf(std::false_type{});
        }
        if (vectorEnd == a.c1) continue;
        alignas(32) double sum[4], squares[4];
        _mm256_store_pd(sum, acc);
        _mm256_store_pd(squares, acc2);
        for (int l = 0; l < lanes; ++l)
            for (uint64_t c = vectorEnd; c < a.c1; ++c)
                AddPixel(op, row[l][c], used[l][c], sum[l], n[l], squares[l]);
        acc = _mm256_load_pd(sum);
        acc2 = _mm256_load_pd(squares);
    }
    alignas(32) double sum[4], squares[4];
    _mm256_store_pd(sum, acc);
    _mm256_store_pd(squares, acc2);
    alignas(32) uint64_t columns[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(columns), counts);
    // The first block, always there, takes the count of the vector's columns.
    n[0] += columns[0] + columns[1] + columns[2] + columns[3];
    for (int l = 0; l < 4; ++l)
        if (rowsOf[l] > 0) out[l] = {sum[l], n[l], squares[l]};
}

// R rows of CountAndMask side by side, eight pixels of each at a time (the rows' reads in
// flight together). A pixel is kept where it counts and the last clip leaves it: where it
// lies in both ranges at once (fmax and fmin pass over a bound that is NaN, as the unordered
// comparisons do) and, if that range holds 0 (ZeroIn), is not 0. Where the mask left all
// eight and all are kept (most of a frame) they count and nothing is written; else the kept
// pixels' bits give the mask bytes and the count, and only where the mask changes (a pixel
// the pass counted, or a 0, that the clips take) is the pass's own count of the eight taken
// as well. Returns the count; `nan` is set where a row holds a NaN (counted or not: the
// caller looks again).
template <int R, bool ZeroIn>
uint64_t CountAndMaskRowsOf(const LastPass* const op[R], const double* const row[R], bool* const used[R],
                            uint64_t c0, uint64_t end, bool& nan) {
    __m256d low[R], high[R];
    for (int k = 0; k < R; ++k) {
        low[k] = _mm256_set1_pd(std::fmax(op[k]->clip.low, op[k]->keepLow));
        high[k] = _mm256_set1_pd(std::fmin(op[k]->clip.high, op[k]->keepHigh));
    }
    uint64_t n = 0;
    __m256d unordered = _mm256_setzero_pd();
    for (uint64_t c = c0; c < end; c += 8)
        for (int k = 0; k < R; ++k) {
            const __m256d v0 = _mm256_loadu_pd(row[k] + c), v1 = _mm256_loadu_pd(row[k] + c + 4);
            const auto keeps = [&](__m256d v) __attribute__((always_inline)) {
                const __m256d in =
                    _mm256_and_pd(_mm256_cmp_pd(v, low[k], _CMP_NLT_UQ), _mm256_cmp_pd(v, high[k], _CMP_NGT_UQ));
                if constexpr (ZeroIn) return _mm256_and_pd(in, _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_NEQ_UQ));
                return in;
            };
            const __m256d k0 = keeps(v0), k1 = keeps(v1);
            unordered = _mm256_or_pd(unordered, _mm256_cmp_pd(v0, v1, _CMP_UNORD_Q));
            uint64_t mask = 0;
            std::memcpy(&mask, used[k] + c, 8);
            if (mask == 0 && _mm256_movemask_pd(_mm256_and_pd(k0, k1)) == 0xf) {
                n += 8;
                continue;
            }
            unsigned kept = unsigned(_mm256_movemask_pd(k0)) | unsigned(_mm256_movemask_pd(k1)) << 4;
            unsigned clear = 0xffu;
            if (mask != 0)
                clear = unsigned(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_cvtsi64_si128(int64_t(mask)), _mm_setzero_si128())));
            kept &= clear;
            n += kBitCount[kept & 0xffu];
            const uint64_t now = kBytesOfBits[~kept & 0xffu];
            if (now == mask) continue;
            const unsigned counted = (unsigned(_mm256_movemask_pd(Counts(op[k]->clip, v0))) |
                                      unsigned(_mm256_movemask_pd(Counts(op[k]->clip, v1))) << 4) &
                                     clear;
            n += kBitCount[counted & ~kept & 0xffu];
            std::memcpy(used[k] + c, &now, 8);
        }
    if (_mm256_movemask_pd(unordered) != 0) nan = true;
    return n;
}

template <int R>
uint64_t CountAndMaskRows(const LastPass* const op[R], const double* const row[R], bool* const used[R],
                          uint64_t c0, uint64_t end, bool& nan) {
    bool zeroIn = false;
    for (int k = 0; k < R; ++k)
        zeroIn |= !(std::fmax(op[k]->clip.low, op[k]->keepLow) > 0.0 || std::fmin(op[k]->clip.high, op[k]->keepHigh) < 0.0);
    return zeroIn ? CountAndMaskRowsOf<R, true>(op, row, used, c0, end, nan)
                  : CountAndMaskRowsOf<R, false>(op, row, used, c0, end, nan);
}

}  // namespace avx2
ORVEX_TARGET_END
#endif

// Full blocks summed side by side, `lanes` at a time; a last, shorter block alone. With
// AVX2 every run is four blocks, the last run's perhaps fewer or short: a rectangle of a few
// blocks (a strip's rows sampled) then goes four to a vector too.
struct Run {
    uint64_t firstBlock;
    int lanes;
};

constexpr int kLanes = 4;

std::vector<Run> RunsOf(uint64_t rows) {
    const uint64_t blocks = (rows + kBlockRows - 1) / kBlockRows;
    const uint64_t full = rows / kBlockRows;
    std::vector<Run> runs;
    uint64_t b = 0;
#if defined(ORVEX_BACKGROUND_AVX2)
    if (HasAvx2()) {
        for (; b < blocks; b += uint64_t(kLanes)) runs.push_back({b, kLanes});
        return runs;
    }
#endif
    for (int lanes = kLanes; lanes >= 1; lanes /= 2)
        for (; full - b >= uint64_t(lanes); b += uint64_t(lanes)) runs.push_back({b, lanes});
    if (b < blocks) runs.push_back({b, 1});
    return runs;
}

template <typename Op>
void SumRun(const Area& a, Run run, const Op& op, Partial* out) {
    const uint64_t from = a.r0 + run.firstBlock * kBlockRows;
#if defined(ORVEX_BACKGROUND_AVX2)
    if (run.lanes == 4 && HasAvx2()) return avx2::SumQuad(a, from, op, out);
#endif
#if defined(__SSE2__)
    switch (run.lanes) {
        case 4: return SumPairs<2>(a, from, op, out);
        case 2: return SumPairs<1>(a, from, op, out);
        default: return SumLanes<1>(a, from, std::min(kBlockRows, a.r1 - from), op, out);
    }
#else
    switch (run.lanes) {
        case 4: return SumLanes<4>(a, from, kBlockRows, op, out);
        case 2: return SumLanes<2>(a, from, kBlockRows, op, out);
        default: return SumLanes<1>(a, from, std::min(kBlockRows, a.r1 - from), op, out);
    }
#endif
}

// Sums op over the rectangle's blocks and adds the blocks' partials in block order.
template <typename Op>
Partial OverBlocks(const Area& a, const Op& op) {
    const std::vector<Run> runs = RunsOf(a.r1 - a.r0);
    std::vector<Partial> partials((a.r1 - a.r0 + kBlockRows - 1) / kBlockRows);
    const int threads = (a.r1 - a.r0) * (a.c1 - a.c0) >= kThreadedPixels ? WorkerThreads() : 1;
    ParallelFor(runs.size(), threads,
                [&](uint64_t i) { SumRun(a, runs[i], op, partials.data() + runs[i].firstBlock); });
    Partial total;
    for (const Partial& p : partials) {
        total.sum += p.sum;
        total.n += p.n;
        total.squares += p.squares;
    }
    return total;
}

// Rows r .. r + rows - 1 (at most 4) of CountAndMask: their count; `nan` is set where a
// pixel they counted is NaN.
uint64_t CountAndMaskRowsAt(const Area& a, const LastPasses& ops, uint64_t r, int rows, bool& nan) {
    constexpr int kRows = 4;
    uint64_t n = 0;
    const LastPass* op[kRows];
    const double* row[kRows];
    bool* used[kRows];
    for (int k = 0; k < rows; ++k) {
        op[k] = &OpOfRow(ops, r + uint64_t(k) - a.r0);
        row[k] = a.frame + (r + uint64_t(k)) * a.frameStride;
        used[k] = a.mask + (r + uint64_t(k)) * a.maskStride;
    }
    uint64_t c = a.c0;
    bool unordered = false;
#if defined(ORVEX_BACKGROUND_AVX2)
    if (HasAvx2()) {
        const uint64_t end = a.c0 + (a.c1 - a.c0) / 8 * 8;
        switch (rows) {
            case 4: n += avx2::CountAndMaskRows<4>(op, row, used, a.c0, end, unordered); break;
            case 3: n += avx2::CountAndMaskRows<3>(op, row, used, a.c0, end, unordered); break;
            case 2: n += avx2::CountAndMaskRows<2>(op, row, used, a.c0, end, unordered); break;
            default: n += avx2::CountAndMaskRows<1>(op, row, used, a.c0, end, unordered); break;
        }
        c = end;
    }
#endif
    for (int k = 0; k < rows; ++k)
        for (uint64_t x = c; x < a.c1; ++x) {
            const double v = row[k][x];
            const bool counts = !used[k][x] & op[k]->Counts(v);
            used[k][x] = !(counts & op[k]->Keeps(v));
            n += counts;
            unordered |= std::isnan(v);
        }
    // A NaN is never masked: one the pass counted is one left unmasked.
    if (unordered)
        for (int k = 0; k < rows; ++k)
            for (uint64_t x = a.c0; x < a.c1; ++x) nan |= std::isnan(row[k][x]) && !used[k][x];
    return n;
}

// The last pass of a sampled clipping on every row, as LastPasses counts and masks but
// with no sums: its count, and whether a pixel it counted is NaN. Rows go to threads in
// runs of a block; a count is exact in any order.
uint64_t CountAndMask(const Area& a, const LastPasses& ops, bool& nan) {
    const uint64_t runs = (a.r1 - a.r0 + kBlockRows - 1) / kBlockRows;
    std::vector<uint64_t> counts(runs);
    std::vector<uint8_t> nans(runs);
    const int threads = (a.r1 - a.r0) * (a.c1 - a.c0) >= kThreadedPixels ? WorkerThreads() : 1;
    ParallelFor(runs, threads, [&](uint64_t i) {
        uint64_t n = 0;
        bool rowNaN = false;
        const uint64_t first = a.r0 + i * kBlockRows, last = std::min(a.r1, first + kBlockRows);
        constexpr uint64_t kRows = 4;
        for (uint64_t r = first; r < last; r += kRows)
            n += CountAndMaskRowsAt(a, ops, r, int(std::min<uint64_t>(kRows, last - r)), rowNaN);
        counts[i] = n;
        nans[i] = rowNaN;
    });
    uint64_t n = 0;
    for (uint64_t i = 0; i < runs; ++i) {
        n += counts[i];
        nan |= nans[i] != 0;
    }
    return n;
}

// Large rectangles are clipped on every fourth row, mean and noise included: the figures
// of a million pixels and more differ from those of every row by the noise of a noise
// estimate (a part in a thousand), and cost a quarter. Only the count and the mask of what
// the clips take are made on every row, in one sweep that sums nothing. A frame of 1024
// pixels square is one, less its border.
constexpr uint64_t kSampledPixels = 1000000;
constexpr uint64_t kRowStep = 4;
// Pixels of the sampled rows the last pass must count for its mean and noise to stand for
// every row's (within a third of a per cent); fewer, and every row's are summed.
constexpr uint64_t kFewestSampled = uint64_t(1) << 16;

// What the clips of the passes leave: the ranges in common of those before the last pass,
// and the last pass's own clip (none when the pass limit ends it).
struct Clips {
    double low = -std::numeric_limits<double>::infinity(), high = std::numeric_limits<double>::infinity();
    bool last = false;
    double lastLow = 0, lastHigh = 0;
};

// A centre for a pass's squares near the mean of what it counts: the mean of the unmasked
// finite non-zero values in [low, high] on the rectangle's first, middle and last rows, or
// `otherwise` where there are none.
double CentreOf(const Area& a, double low, double high, double otherwise) {
    double sum = 0;
    uint64_t n = 0;
    for (const uint64_t r : {a.r0, a.r0 + (a.r1 - a.r0) / 2, a.r1 - 1}) {
        const double* row = a.frame + r * a.frameStride;
        const bool* used = a.mask + r * a.maskStride;
        for (uint64_t c = a.c0; c < a.c1; ++c)
            if (!used[c] && row[c] != 0.0 && std::isfinite(row[c]) && !(row[c] < low) && !(row[c] > high)) {
                sum += row[c];
                ++n;
            }
    }
    return n ? sum / double(n) : otherwise;
}

// The root mean square about `mean` of n values whose squares about `centre` add to
// `squares`; -1 where the correction would leave too few digits of it (a centre far from the
// mean, or no spread at all): the squares are then summed again about the mean.
double ShiftedRoot(double squares, uint64_t n, double mean, double centre) {
    const double meanSquare = squares / double(n);
    const double shift = mean - centre;
    const double variance = meanSquare - shift * shift;
    if (!(variance > 0.0) || !(variance * 100.0 >= meanSquare)) return -1.0;
    return std::sqrt(variance);
}

// The clipping passes of pcMathSKOSegment over the rectangle, and their clips. With clips
// (the sampled rows of a large rectangle, whose passes only choose the clips) every sweep
// also sums the squares of what it counts about a centre taken from three of its rows, so
// that a pass is one sweep, and the last clip is left to the sweep of every row that follows.
std::vector<double> ClipPasses(const Area& area, uint64_t passes, double k, double eps, Segment& segment,
                               Clips* clips) {
    std::vector<double> noises;
    const bool empty = area.r0 >= area.r1 || area.c0 >= area.c1;
    const bool fused = clips != nullptr;
    // The sum and count of the unmasked non-zero values; after the first pass they come
    // from the sweep that clips the previous pass's outliers.
    Partial values;
    double centre = 0;
    if (!empty) {
        if (fused) {
            constexpr double kAll = std::numeric_limits<double>::infinity();
            centre = CentreOf(area, -kAll, kAll, 0.0);
            values = OverBlocks(area, SumAndSquares{{}, {centre}});
        } else {
            values = OverBlocks(area, SumOfValues{});
        }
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
        } else if (fused) {
            segment.mean = mean;
            if (n > 0) {
                double s = ShiftedRoot(values.squares, n, mean, centre);
                if (s < 0) s = std::sqrt(OverBlocks(area, SumOfSquares{mean}).sum / static_cast<double>(n));
                if (s != 0.0) noise = s;
            }
            segment.count = n;
        } else {
            segment.mean = mean;
            const Partial squares = OverBlocks(area, SumOfSquares{mean});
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
        // clipping sweep also sums what it leaves for that pass.
        if (!empty && pass + 1 < passes) {
            const double low = mean - k * noise, high = mean + k * noise;
            if (!fused) {
                values = OverBlocks(area, ClipAndSum{low, high});
            } else if (more) {
                centre = CentreOf(area, low, high, mean);
                values = OverBlocks(area, ClipSumAndSquares{{low, high}, {centre}});
            }
            if (clips) {
                if (clips->last) {
                    clips->low = std::max(clips->low, clips->lastLow);
                    clips->high = std::min(clips->high, clips->lastHigh);
                }
                *clips = {clips->low, clips->high, true, low, high};
            }
        } else if (clips && clips->last) {
            // The pass limit: the clip before this pass was not the last after all.
            *clips = {std::max(clips->low, clips->lastLow), std::min(clips->high, clips->lastHigh), false, 0, 0};
        }
        ++pass;
        if (!more) break;
        previous = noise;
    }
    return noises;
}

}  // namespace

namespace {

// The sweep of every row that ends a large rectangle's sampled passes: it completes the
// count and the mask and finds a NaN the passes counted.
struct LastSweep {
    Area area{};
    LastPasses lasts{};
    bool pending = false;
};

// pcMathSKOSegment; with `later` a large rectangle's mean and noise are those of its
// sampled rows' passes alone, and its last sweep is left in *later, not made.
std::vector<double> ClipSegment(const Matrix2D<double>& frame, uint64_t passes, double k, Matrix2D<bool>& mask,
                                Segment& segment, double eps, LastSweep* later) {
    segment.sko = kNoNoise;
    if (!(1.0 + eps > eps) || passes == 0) return {};

    // A rectangle reaching past the frame or the mask is cut to them rather than read
    // out of range.
    const uint64_t rowLimit = (frame.data && mask.data) ? std::min(frame.rows, mask.rows) : 0;
    const uint64_t colLimit = (frame.data && mask.data) ? std::min(frame.cols, mask.cols) : 0;
    const Area area{frame.data,       frame.cols,
                    mask.data,        mask.cols,
                    segment.rowBegin, std::min(segment.rowEnd, rowLimit),
                    segment.colBegin, std::min(segment.colEnd, colLimit)};
    std::vector<double> noises;
    const uint64_t rows = area.r1 > area.r0 ? area.r1 - area.r0 : 0, cols = area.c1 > area.c0 ? area.c1 - area.c0 : 0;
    if (passes > 1 && rows * cols >= kSampledPixels && rows >= kRowStep * kBlockRows) {
        // Rows r0, r0 + 4, ...: the same rectangle with rows four times as long.
        Area sampled = area;
        sampled.frame += area.r0 * area.frameStride;
        sampled.mask += area.r0 * area.maskStride;
        sampled.frameStride *= kRowStep;
        sampled.maskStride *= kRowStep;
        sampled.r0 = 0;
        sampled.r1 = (rows + kRowStep - 1) / kRowStep;
        Clips clips;
        noises = ClipPasses(sampled, passes, k, eps, segment, &clips);
        // The last pass on every row: what the clips before it leave and the mask of what
        // they and the last clip take. The sampled rows were not swept with the last clip:
        // there it counts as well.
        constexpr double kAll = std::numeric_limits<double>::infinity();
        const LastPass last{{clips.low, clips.high},
                            clips.last ? clips.lastLow : -kAll,
                            clips.last ? clips.lastHigh : kAll,
                            segment.mean};
        LastPasses lasts{last, last, kRowStep};
        if (clips.last)
            lasts.sampled.clip = {std::max(clips.low, clips.lastLow), std::min(clips.high, clips.lastHigh)};
        if (segment.count >= kFewestSampled) {
            // Mean and noise are the sampled rows' last pass (the noise of a quarter of the
            // pixels lies within a part in a thousand of every row's); the sweep of every
            // row only counts and masks, with no chain of additions to wait on.
            if (later) {
                *later = {area, lasts, true};
            } else {
                bool nan = false;
                segment.count = CountAndMask(area, lasts, nan);
                if (nan) segment.mean = segment.sko = noises.back() = kNaN;
            }
        } else {
            // Too few of the sampled pixels count (a mostly masked rectangle): the figures
            // come from every row. Its squares are taken about the sampled rows' mean.
            const Partial values = OverBlocks(area, lasts);
            segment.count = values.n;
            segment.mean = values.n ? values.sum / double(values.n) : 0.0;
            segment.sko = noises.size() > 1 ? noises[noises.size() - 2] : kNoNoise;
            if (values.n > 0) {
                const double shift = segment.mean - last.centre;
                const double s = std::sqrt(std::max(values.squares / double(values.n) - shift * shift, 0.0));
                if (s != 0.0) segment.sko = s;
            }
            noises.back() = segment.sko;
        }
    } else {
        noises = ClipPasses(area, passes, k, eps, segment, nullptr);
    }
    if (segment.sko < kNoiseFloor) segment.sko = kNoiseFloor;
    return noises;
}

// The frame less the border of the thresholds (none below 0).
Segment Bordered(const Matrix2D<double>& frame, const TStatThresh& thresh) {
    Segment segment;
    if (thresh.border >= 0) {
        const auto border = static_cast<uint64_t>(thresh.border);
        segment.rowBegin = border;
        segment.colBegin = border;
        segment.rowEnd = frame.rows > border ? frame.rows - border : 0;
        segment.colEnd = frame.cols > border ? frame.cols - border : 0;
    }
    return segment;
}

// The border form of pcMathSKO, its last sweep left in *later or made (ClipSegment).
std::vector<double> StaticFit(const Matrix2D<double>& frame, Matrix2D<bool>& mask, double& noise, double& mean,
                              const TStatThresh& thresh, double eps, LastSweep* later) {
    if (frame.rows == 0 || frame.cols == 0) return {};
    Segment segment = Bordered(frame, thresh);
    // A negative count would turn into an almost endless number of passes.
    const uint64_t passes = thresh.iterations > 0 ? static_cast<uint64_t>(thresh.iterations) : 0;
    std::vector<double> noises = ClipSegment(frame, passes, thresh.sigma, mask, segment, eps, later);
    mean = segment.mean;
    noise = segment.sko;
    return noises;
}

}  // namespace

std::vector<double> pcMathSKOSegment(const Matrix2D<double>& frame, uint64_t passes, double k,
                                     Matrix2D<bool>& mask, Segment& segment, double eps) {
    return ClipSegment(frame, passes, k, mask, segment, eps, nullptr);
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
    return StaticFit(frame, mask, noise, mean, thresh, eps, nullptr);
}

std::vector<double> CalcStaticFit(const Matrix2D<double>& frame, Matrix2D<bool>& mask, double& noise,
                                  double& mean, const TStatThresh& thresh) {
    return pcMathSKO(frame, thresh, mask, mean, noise, 1.0);
}

std::vector<double> CalcStaticFitOfFinite(const Matrix2D<double>& frame, Matrix2D<bool>& mask, double& noise,
                                          double& mean, const TStatThresh& thresh) {
    LastSweep left;
    return StaticFit(frame, mask, noise, mean, thresh, 1.0, &left);
}

struct StaticFitByRows::Sweep {
    LastSweep last;
    std::vector<uint8_t> made, nan;  // by row of the rectangle
};

StaticFitByRows::StaticFitByRows(const Matrix2D<double>& frame, Matrix2D<bool>& mask, const TStatThresh& thresh)
    : sweep_(std::make_unique<Sweep>()) {
    passes = StaticFit(frame, mask, noise, mean, thresh, 1.0, &sweep_->last);
    if (!sweep_->last.pending) return;
    const Area& a = sweep_->last.area;
    sweep_->made.assign(a.r1 - a.r0, 0);
    sweep_->nan.assign(a.r1 - a.r0, 0);
}

StaticFitByRows::~StaticFitByRows() = default;

void StaticFitByRows::Row(uint64_t r) {
    const LastSweep& s = sweep_->last;
    if (!s.pending || r < s.area.r0 || r >= s.area.r1 || sweep_->made[r - s.area.r0]) return;
    bool nan = false;
    CountAndMaskRowsAt(s.area, s.lasts, r, 1, nan);
    sweep_->made[r - s.area.r0] = 1;
    sweep_->nan[r - s.area.r0] = nan;
}

bool StaticFitByRows::Finish() {
    LastSweep& s = sweep_->last;
    if (!s.pending) return true;
    bool nan = false;
    for (uint64_t r = s.area.r0; r < s.area.r1; ++r) {
        Row(r);
        nan |= sweep_->nan[r - s.area.r0] != 0;
    }
    s.pending = false;
    if (!nan) return true;
    mean = noise = passes.back() = kNaN;
    return false;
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
