#include "measure/detection/SegmentGrowing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "measure/detection/SegmentMasks.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/core/TargetRegions.h"
#include "vastrel/numerics/FrameOps.h"

namespace vastrelMath {

namespace {

// Queue entries added when fewer than 10 are left: one examination queues at most 8.
constexpr size_t kQueueSlack = 9;
constexpr size_t kQueueGrowth = 101;
// Windows up to this side are enlarged before the morphology.
constexpr int kLargestScaledSide = 14;

// std::trunc, which the library gives as a call where the instruction set has no rounding
// instruction of its own: a value below 2^52 in magnitude has its integer part as a 64-bit
// integer exactly, with the sign kept for a zero; larger ones, infinities and NaN are their
// own.
inline double Trunc(double x) {
    return std::fabs(x) < 0x1p52 ? std::copysign(double(int64_t(x)), x) : x;
}

void SetPosition(TMUK& entry, int row, int column) {
    entry.queueRow = row;
    entry.queueColumn = column;
}

// The arrays of one growing. A frame has tens of thousands of contours, most of them tiny,
// and fresh arrays for each cost more than the growing itself: each thread keeps those of
// windows up to kKeptSide and clears them for the next growing.
struct Arrays {
    Matrix2D<double> D, Ds;
    Matrix2D<short> M, Ms, E, B, S1, S2, S3, S4;
};
constexpr int kKeptSide = 128;

Arrays& ThreadArrays() {
    thread_local Arrays arrays;
    return arrays;
}

// m as a rows x cols array whose cells are all written next, keeping its storage when it
// has that size.
template <typename T>
Matrix2D<T>& Sized(Matrix2D<T>& m, uint64_t rows, uint64_t cols) {
    if (m.rows != rows || m.cols != cols || !m.data) m = Matrix2D<T>::Uninitialised(rows, cols, m.id);
    return m;
}

// m as a rows x cols array of zeros, keeping its storage when it has that size.
template <typename T>
Matrix2D<T>& Zeros(Matrix2D<T>& m, uint64_t rows, uint64_t cols) {
    if (m.rows != rows || m.cols != cols || !m.data)
        m = Matrix2D<T>(rows, cols);
    else
        std::fill(m.data, m.data + m.size(), T());
    return m;
}

// m, rows x cols, with its storage kept when it has that size, 0 outside rows i0 .. i1 and
// columns j0 .. j1 (bounds included), which the caller writes next.
template <typename T>
Matrix2D<T>& ZerosOutside(Matrix2D<T>& m, uint64_t rows, uint64_t cols, int64_t i0, int64_t i1, int64_t j0,
                          int64_t j1) {
    Sized(m, rows, cols);
    const int64_t R = int64_t(rows), C = int64_t(cols);
    if (i0 > i1 || j0 > j1 || i0 < 0 || j0 < 0 || i1 >= R || j1 >= C) {
        std::fill(m.data, m.data + m.size(), T());
        return m;
    }
    std::fill(m.data, m.data + i0 * C, T());
    for (int64_t i = i0; i <= i1; ++i) {
        T* row = m.data + i * C;
        std::fill(row, row + j0, T());
        std::fill(row + j1 + 1, row + C, T());
    }
    std::fill(m.data + (i1 + 1) * C, m.data + R * C, T());
    return m;
}

// Whether no other object holds a pixel: a label of -1, or not held.
inline bool Free(int32_t label) { return label == -1; }
inline bool Free(bool held) { return !held; }

// Marks the n pixels of a window row that lie above the threshold and, with Held, that no
// other object holds (owners: their labels or held marks): 1 in m, the value in d; 0
// elsewhere. Without branches, so that it vectorises: noise makes the test a coin toss.
// Without Marks (a threshold of 0 or more), m is not written. Returns the smallest
// positive value written in d (infinity when none is), which a minimum gives whatever its
// order.
// Four elements at a time in vectors (a window's row is a few vectors long, which the
// compiler's own loop left mostly to its scalar remainder); the last four of a row that is
// no whole number of vectors are made again from the same inputs, a shorter row one by one.
template <bool Held, bool Marks, typename Owner>
[[gnu::always_inline]] inline double SelectRowBody(const double* values, const Owner* owners, int64_t n,
                                                   double threshold, short* m, double* d) {
    constexpr double kNone = std::numeric_limits<double>::infinity();
    using V = double __attribute__((vector_size(32)));
    using M = decltype(V{} > 0.0);
    // Labels, or held marks read as the bytes of 0 or 1 they are.
    using O = std::conditional_t<std::is_same_v<Owner, bool>, uint8_t, Owner>;
    typedef O Os __attribute__((vector_size(4 * sizeof(O))));
    using Ms = short __attribute__((vector_size(8)));
    V least = {kNone, kNone, kNone, kNone};
    const auto four = [&](int64_t k) {
        V v;
        std::memcpy(&v, values + k, sizeof v);
        M take = v > threshold;
        if constexpr (Held && std::is_same_v<Owner, bool>) {
            // Each lane tests its own byte of the four marks: a byte-to-lane conversion
            // came out as a dozen scalar instructions.
            uint32_t o;
            std::memcpy(&o, owners + k, sizeof o);
            const M bytes = {0xff, 0xff00, 0xff0000, 0xff000000};
            take &= (M{o, o, o, o} & bytes) == 0;
        } else if constexpr (Held) {
            Os o;
            std::memcpy(&o, owners + k, sizeof o);
            take &= __builtin_convertvector(o, M) == -1;
        }
        if constexpr (Marks) {
            const Ms marks = __builtin_convertvector(take, Ms) & short(1);
            std::memcpy(m + k, &marks, sizeof marks);
        }
        const V taken = V(M(v) & take);
        std::memcpy(d + k, &taken, sizeof taken);
        if constexpr (Marks) {
            const M smaller = (taken > 0.0) & (taken < least);
            least = V((M(taken) & smaller) | (M(least) & ~smaller));
        } else {
            // Marks made from the values come with a threshold of 0 or more, above which
            // every value taken is positive: the least is a minimum over the lanes taken.
            const V candidate = take ? v : V{kNone, kNone, kNone, kNone};
            least = candidate < least ? candidate : least;
        }
    };
    if (n >= 4) {
        int64_t k = 0;
        for (; k + 4 <= n; k += 4) four(k);
        if (k < n) four(n - 4);
        double lanes[4];
        std::memcpy(lanes, &least, sizeof lanes);
        return std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
    }
    double smallest = kNone;
    for (int64_t k = 0; k < n; ++k) {
        const double v = values[k];
        bool take = v > threshold;
        if constexpr (Held) take = take & Free(owners[k]);
        if constexpr (Marks) m[k] = short(take);
        d[k] = take ? v : 0.0;
        if (d[k] > 0) smallest = std::min(smallest, d[k]);
    }
    return smallest;
}

// The smallest positive value (infinity when none is): four running minima in a vector,
// which the compiler left as four scalar ones when they were written as an array; a
// minimum does not depend on the order.
[[gnu::always_inline]] inline double SmallestPositive(const double* v, uint64_t n) {
    constexpr double kNone = std::numeric_limits<double>::infinity();
    using V = double __attribute__((vector_size(32)));
    using M = decltype(V{} > 0.0);
    V least = {kNone, kNone, kNone, kNone};
    uint64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        V x;
        std::memcpy(&x, v + i, sizeof x);
        const M smaller = (x > 0.0) & (x < least);
        least = V((M(x) & smaller) | (M(least) & ~smaller));
    }
    double lanes[4];
    std::memcpy(lanes, &least, sizeof lanes);
    for (; i < n; ++i)
        if (v[i] > 0) lanes[0] = std::min(lanes[0], v[i]);
    return std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
}

// The faintest selected pixel becomes 0, and the background between objects stays 0.
[[gnu::always_inline]] inline void LevelBody(double* d, uint64_t n) {
    const double faintest = SmallestPositive(d, n);
    if (std::isinf(faintest))
        std::fill(d, d + n, 0.0);
    else
        for (uint64_t i = 0; i < n; ++i) d[i] = std::max(d[i] - faintest, 0.0);
}

[[gnu::always_inline]] inline void MarksBody(const double* d, uint64_t n, short* m) {
    for (uint64_t i = 0; i < n; ++i) m[i] = short(d[i] > 0);
}

// MarksBody then LevelBody on n elements, the faintest value given, the levelled values left
// as their integer parts (by trunc, Trunc's or the instruction's, which agree): all the
// growing compares of them.
template <typename Truncate>
[[gnu::always_inline]] inline void MarksAndTruncatedLevelBody(double* d, uint64_t n, double faintest, short* m,
                                                              Truncate trunc) {
    if (std::isinf(faintest)) {
        MarksBody(d, n, m);
        std::fill(d, d + n, 0.0);
        return;
    }
    for (uint64_t i = 0; i < n; ++i) {
        const double v = d[i];
        m[i] = short(v > 0);
        d[i] = trunc(std::max(v - faintest, 0.0));
    }
}

// The window loops are made for both instruction sets: comparisons, selections and one
// subtraction each, which round alike on both.
template <bool Held, bool Marks, typename Owner>
double SelectRowPlain(const double* values, const Owner* owners, int64_t n, double threshold, short* m, double* d) {
    return SelectRowBody<Held, Marks, Owner>(values, owners, n, threshold, m, d);
}
void LevelPlain(double* d, uint64_t n) { LevelBody(d, n); }
void MarksPlain(const double* d, uint64_t n, short* m) { MarksBody(d, n, m); }
void MarksAndTruncatedLevelPlain(double* d, uint64_t n, double faintest, short* m) {
    MarksAndTruncatedLevelBody(d, n, faintest, m, Trunc);
}

#if defined(__x86_64__)
ORVEX_AVX2_BEGIN
template <bool Held, bool Marks, typename Owner>
double SelectRowAvx2(const double* values, const Owner* owners, int64_t n, double threshold, short* m, double* d) {
    return SelectRowBody<Held, Marks, Owner>(values, owners, n, threshold, m, d);
}
void LevelAvx2(double* d, uint64_t n) { LevelBody(d, n); }
void MarksAvx2(const double* d, uint64_t n, short* m) { MarksBody(d, n, m); }
// The instruction set has a rounding instruction, four values at a time.
void MarksAndTruncatedLevelAvx2(double* d, uint64_t n, double faintest, short* m) {
    MarksAndTruncatedLevelBody(d, n, faintest, m, [](double x) { return __builtin_trunc(x); });
}
ORVEX_TARGET_END
const bool kAvx2 = vastrelMath::HasAvx2();
#else
template <bool Held, bool Marks, typename Owner>
double SelectRowAvx2(const double* values, const Owner* owners, int64_t n, double threshold, short* m, double* d) {
    return SelectRowBody<Held, Marks, Owner>(values, owners, n, threshold, m, d);
}
constexpr auto LevelAvx2 = LevelPlain;
constexpr auto MarksAvx2 = MarksPlain;
constexpr auto MarksAndTruncatedLevelAvx2 = MarksAndTruncatedLevelPlain;
constexpr bool kAvx2 = false;
#endif

template <bool Held, bool Marks, typename Owner>
double SelectRow(const double* values, const Owner* owners, int64_t n, double threshold, short* m, double* d) {
    if (kAvx2) return SelectRowAvx2<Held, Marks, Owner>(values, owners, n, threshold, m, d);
    return SelectRowPlain<Held, Marks, Owner>(values, owners, n, threshold, m, d);
}

// The barrier of the growing (the inner boundary of the selected area), element by
// element: barrier(row, column) != 0 where the growing may not enter.
// Grows the segment into S1, an N x N array of zeros; returns the rows it marked.
template <typename Barrier>
WindowRows GrowSegment(const Barrier& barrier, const Matrix2D<double>& Ds, std::vector<TMUK>& queue, int N,
                       int32_t growthLimit, double tolerance, bool& edge, bool debugPrint, Matrix2D<short>& S1);

template <typename Barrier>
void Morphology(const TSegmentThreshold& settings, const Matrix2D<double>& frame, const Matrix2D<double>& D,
                const Matrix2D<double>& Ds, int S, int N, const Barrier& barrier, bool& edge, TObjKontur& contour,
                std::vector<TMUK>& queue, Arrays& a);

// The barrier as an array, its centre element set as the growing starts there.
struct ArrayBarrier {
    Matrix2D<short>& B;
    ArrayBarrier(Matrix2D<short>& b, int N) : B(b) {
        const int o = int(double(N) * 0.5);
        if (N > 0) B(o, o) = 1;
    }
    short operator()(int row, int column) const { return B(row, column); }
    void Ready(int /*row*/) const {}
    static constexpr bool kTruncated = false;  // the levelled values as they are
};

// The barrier of a marks map read where the growing asks: the map less its erosion (5 of a
// cross all 1) on the inner elements, 0 on the outer ones, the centre 1. The growing asks
// of a few elements; the whole arrays cost more than the growing.
struct MarksBarrier {
    const Matrix2D<short>& Ms;
    int N, o;
    int64_t first, lastRow, lastColumn;
    MarksBarrier(const Matrix2D<short>& ms, int n, int margin)
        : Ms(ms), N(n), o(int(double(n) * 0.5)), first(std::max<int64_t>(int64_t(margin) + 1, 1)),
          lastRow(std::min<int64_t>(int64_t(n) - margin + 1, int64_t(ms.rows) - 2)),
          lastColumn(std::min<int64_t>(int64_t(n) - margin + 1, int64_t(ms.cols) - 2)) {
        if (margin > n - margin) first = INT64_MAX;  // no erosion at all
    }
    short operator()(int row, int column) const {
        if (row == o && column == o) return 1;
        if (row < 1 || column < 1 || row > N - 2 || column > N - 2) return 0;
        const short m = Ms(row, column);
        const bool eroded = row >= first && row <= lastRow && column >= first && column <= lastColumn && m == 1 &&
                            Ms(row - 1, column) == 1 && Ms(row + 1, column) == 1 && Ms(row, column - 1) == 1 &&
                            Ms(row, column + 1) == 1;
        return short(m - short(eroded));
    }
    void Ready(int /*row*/) const {}
    static constexpr bool kTruncated = false;
};

// The dilated selection of a window, levelled (integer parts), and its marks, made a few
// rows at a time as the growing comes near them: a noise contour's growing reads few of the
// window's rows.
// The faintest value is the whole selection's, as the dilation only spreads its values.
class LazyRows {
public:
    LazyRows(const Matrix2D<double>& selection, double faintest, Matrix2D<double>& levelled, Matrix2D<short>& marks)
        : D_(selection), Ds_(levelled), Ms_(marks), faintest_(faintest) {}
    // Rows r0 .. r1 (those inside the window) made.
    void Need(int64_t r0, int64_t r1) {
        r0 = std::max<int64_t>(r0, 0);
        r1 = std::min<int64_t>(r1, int64_t(D_.rows) - 1);
        if (r0 >= lo_ && r1 <= hi_) return;
        // Just the rows asked for: the growing asks two rows beyond the one it is at, and a
        // noise contour's stays within a few rows, so rows made ahead were mostly not read.
        const int64_t k0 = r0, k1 = r1;
        if (lo_ > hi_) {
            Make(k0, k1);
            lo_ = k0;
            hi_ = k1;
            return;
        }
        if (r0 < lo_) {
            Make(k0, lo_ - 1);
            lo_ = k0;
        }
        if (r1 > hi_) {
            Make(hi_ + 1, k1);
            hi_ = k1;
        }
    }

private:
    void Make(int64_t k0, int64_t k1) {
        delatationRows(D_, k0, k1, Ds_);
        const uint64_t cols = D_.cols;
        for (int64_t k = k0; k <= k1; ++k)
            (kAvx2 ? MarksAndTruncatedLevelAvx2 : MarksAndTruncatedLevelPlain)(
                Ds_.data + uint64_t(k) * cols, cols, faintest_, Ms_.data + uint64_t(k) * cols);
    }
    const Matrix2D<double>& D_;
    Matrix2D<double>& Ds_;
    Matrix2D<short>& Ms_;
    double faintest_;
    int64_t lo_ = 0, hi_ = -1;
};

// The marks' barrier on rows made as the growing asks for them: a cell's barrier reads its
// marks one row each way, and the growing asks of the rows next to the one it is at.
struct LazyBarrier {
    MarksBarrier marks;
    LazyRows* rows;
    short operator()(int row, int column) const { return marks(row, column); }
    void Ready(int row) const { rows->Need(int64_t(row) - 2, int64_t(row) + 2); }
    static constexpr bool kTruncated = true;  // the rows' levelled values are integer parts
};

}  // namespace

void setSegmentThreshold(double brightnessThreshold, double uphillTolerance, int32_t dilationArm,
                         int32_t growthLimit, bool debugPrint, TSegmentThreshold& settings) {
    settings.DilationArm = dilationArm;
    settings.GrowthLimit = growthLimit;
    settings.ErosionCount = 5;
    settings.Margin = 3;
    settings.Scale = 3;
    settings.BrightnessThreshold = brightnessThreshold;
    settings.UphillTolerance = uphillTolerance;
    settings.Dilation = true;
    settings.DebugPrint = debugPrint;
}

namespace {

// The rows AskForNextRows was given, from the next not yet asked for.
struct NextRows {
    const double* row = nullptr;  // the next row's first column
    uint64_t stride = 0;
    int64_t left = 0, columns = 0;
    const HeldPixels* held = nullptr;
    int64_t heldRow = 0, c0 = 0;  // of the next row
};
thread_local NextRows nextRows;

void AskForRow(NextRows& n) {
    constexpr int64_t kLine = 64 / int64_t(sizeof(double));
    for (int64_t c = 0; c < n.columns + kLine - 1; c += kLine) __builtin_prefetch(n.row + std::min(c, n.columns - 1));
    if (n.held) {
        n.held->Prefetch(n.heldRow, n.c0);
        n.held->Prefetch(n.heldRow, n.c0 + n.columns - 1);
    }
    n.row += n.stride;
    ++n.heldRow;
    --n.left;
}

// Two of the rows asked for, while a window row is selected: a window has some thirty.
void AskForSomeRows() {
    NextRows& n = nextRows;
    for (int k = 0; k < 1 && n.left > 0; ++k) AskForRow(n);
}

void AskForAllRows() {
    NextRows& n = nextRows;
    while (n.left > 0) AskForRow(n);
}

// The held marks of a window row taken from the bits, for the selection to read as a map's.
bool* HeldRow(const HeldPixels& bits, int64_t row, int64_t c0, int64_t n) {
    thread_local std::unique_ptr<bool[]> kept;
    thread_local int64_t room = 0;
    if (n > room) {
        kept = std::make_unique<bool[]>(size_t(n));
        room = n;
    }
    bits.Take(row, c0, n, kept.get());
    return kept.get();
}

// With bits (Owner bool), the held pixels are theirs and labels is not read.
template <typename Owner>
void Segment(const TSegmentThreshold& settings, const Matrix2D<double>& frame, const Matrix2D<Owner>& labels,
             bool& edge, TObjKontur& contour, std::vector<TMUK>& queue, const HeldPixels* bits = nullptr) {
    // An empty label map: no other object holds anything yet.
    const bool held = !labels.empty() || bits;
    if (!bits && held && (labels.rows != frame.rows || labels.cols != frame.cols))
        vastrelUtils::ThrowErrCode(1401, "segment growing: the label map is " + std::to_string(labels.rows) +
                                             " x " + std::to_string(labels.cols) + ", the frame " +
                                             std::to_string(frame.rows) + " x " + std::to_string(frame.cols));
    if (bits && (bits->rows() != frame.rows || bits->cols() != frame.cols))
        vastrelUtils::ThrowErrCode(1401, "segment growing: the held pixels are " + std::to_string(bits->rows()) +
                                             " x " + std::to_string(bits->cols()) + ", the frame " +
                                             std::to_string(frame.rows) + " x " + std::to_string(frame.cols));
    edge = false;
    contour.Border.clear();
    contour.Pixels.clear();

    const int h = std::max(settings.HalfSize, 0);
    const int W = 2 * h + 2;
    const int S = W <= kLargestScaledSide ? settings.Scale : 1;
    const int N = S * W;
    std::optional<Arrays> local;
    Arrays& a = N <= kKeptSide ? ThreadArrays() : local.emplace();
    // Above a threshold of 0 or more a selected pixel's value is positive: the marks are
    // where the values are, before the dilation and after it, and are made from them.
    const bool marksFromValues = settings.BrightnessThreshold >= 0;

    // Window element (i, j) stands for frame pixel (peak row - h - 1 + i, peak column - h - 1 +
    // j); of the frame, rows and columns from 1 on are read.
    const int64_t top = int64_t(contour.Peak.Y) - h - 1, left = int64_t(contour.Peak.X) - h - 1;
    const int64_t r0 = std::max<int64_t>(top + 1, 1);
    const int64_t r1 = std::min<int64_t>(top + 2 * h + 1, int64_t(frame.rows) - 1);
    const int64_t c0 = std::max<int64_t>(left + 1, 1);
    const int64_t c1 = std::min<int64_t>(left + 2 * h + 1, int64_t(frame.cols) - 1);
    // The selection below writes the elements of the frame's pixels; the others are 0.
    const auto zerosOutside = [&](auto& m) -> auto& {
        return c0 <= c1 && r0 <= r1 ? ZerosOutside(m, uint64_t(W), uint64_t(W), r0 - top, r1 - top, c0 - left, c1 - left)
                                    : Zeros(m, uint64_t(W), uint64_t(W));
    };
    Matrix2D<double>& D = zerosOutside(a.D);
    Matrix2D<short>& M = marksFromValues ? Sized(a.M, uint64_t(W), uint64_t(W)) : zerosOutside(a.M);
    double faintest = std::numeric_limits<double>::infinity();  // of the selection
    for (int64_t row = r0; c0 <= c1 && row <= r1; ++row) {
        const double* values = &frame(uint64_t(row), uint64_t(c0));
        short* m = &M(uint64_t(row - top), uint64_t(c0 - left));
        double* d = &D(uint64_t(row - top), uint64_t(c0 - left));
        const double t = settings.BrightnessThreshold;
        // A row of which no pixel is held is selected as with no map: the test of each
        // would pass.
        bool rowHeld = held;
        const Owner* owners = nullptr;
        if constexpr (std::is_same_v<Owner, bool>) {
            if (bits) {
                rowHeld = bits->Any(row, c0, c1);
                if (rowHeld) owners = HeldRow(*bits, row, c0, c1 - c0 + 1);
            }
        }
        if (rowHeld && !owners) owners = &labels(uint64_t(row), uint64_t(c0));
        double least = 0;
        if (rowHeld && marksFromValues)
            least = SelectRow<true, false, Owner>(values, owners, c1 - c0 + 1, t, m, d);
        else if (rowHeld)
            least = SelectRow<true, true, Owner>(values, owners, c1 - c0 + 1, t, m, d);
        else if (marksFromValues)
            least = SelectRow<false, false, Owner>(values, owners, c1 - c0 + 1, t, m, d);
        else
            least = SelectRow<false, true, Owner>(values, owners, c1 - c0 + 1, t, m, d);
        faintest = std::min(faintest, least);
        AskForSomeRows();
    }
    AskForAllRows();
    // Unenlarged windows of values above 0 are dilated and levelled only on the rows the
    // growing comes near (the marks with them); the others whole.
    const bool lazy = marksFromValues && S == 1 && settings.ErosionCount == 5 && !settings.DebugPrint;
    if (!lazy) {
        delatation(D, 1);
        if (marksFromValues)
            (kAvx2 ? MarksAvx2 : MarksPlain)(D.data, D.size(), M.data);
        else
            delatation(M, 1);
        if (settings.DebugPrint) {
            coutArray(D);
            coutArray(M);
        }
        (kAvx2 ? LevelAvx2 : LevelPlain)(D.data, D.size());
    }

    // Windows not enlarged are used as they are rather than copied.
    if (S != 1) {
        a.Ms = scalingArray(M, S);
        a.Ds = scalingArray(D, S);
    }
    const Matrix2D<short>& Ms = S != 1 ? a.Ms : M;
    const Matrix2D<double>& Ds = S != 1 ? a.Ds : D;
    // Barrier: the inner boundary of the selected area. Of the erosion by the cross, read
    // where the growing asks; the arrays are made only to be shown.
    if (lazy) {
        Matrix2D<double>& Ds = Sized(a.Ds, uint64_t(W), uint64_t(W));
        LazyRows rows(D, faintest, Ds, M);
        Morphology(settings, frame, D, Ds, S, N, LazyBarrier{MarksBarrier(M, N, settings.Margin), &rows}, edge,
                   contour, queue, a);
    } else if (settings.ErosionCount == 5 && !settings.DebugPrint && Ms.rows == uint64_t(N) && Ms.cols == uint64_t(N)) {
        Morphology(settings, frame, D, Ds, S, N, MarksBarrier(Ms, N, settings.Margin), edge, contour, queue, a);
    } else {
        Matrix2D<short>& E = Zeros(a.E, uint64_t(N), uint64_t(N));
        Matrix2D<short>& B = Zeros(a.B, uint64_t(N), uint64_t(N));
        erosia(Ms, N, settings.Margin, settings.ErosionCount, E);
        differenceArrays(Ms, E, B, N);
        if (settings.DebugPrint) {
            coutArray(Ms);
            coutArray(E);
            coutArray(B);
        }
        Morphology(settings, frame, D, Ds, S, N, ArrayBarrier(B, N), edge, contour, queue, a);
    }

    // The dilations reach one pixel beyond the selection; what another object already
    // holds stays with it.
    if (held)
        std::erase_if(contour.Pixels,
                      [&](const pixel& p) { return bits ? bits->Has(p.y, p.x) : !Free(labels(p.y, p.x)); });
}

template <typename Owner>
void SegmentIteration(double brightnessThreshold, double background, const TRecPeak& peak, int32_t initialHalfSize,
                      int32_t step, int32_t maxPasses, double uphillTolerance, const Matrix2D<double>& frame,
                      const Matrix2D<Owner>& labels, bool& edge, TObjKontur& contour, int32_t dilationArm,
                      int32_t growthLimit, int32_t& passes, std::vector<TMUK>& queue, bool debugPrint,
                      const HeldPixels* bits = nullptr) {
    TSegmentThreshold settings;
    setSegmentThreshold(brightnessThreshold, uphillTolerance, dilationArm, growthLimit, debugPrint, settings);
    settings.HalfSize = initialHalfSize;
    passes = 0;
    edge = true;
    contour.Peak = peak;
    if (maxPasses <= 0) return;
    do {
        Segment(settings, frame, labels, edge, contour, queue, bits);
        calcParamContour(contour, background);
        ++passes;
        settings.HalfSize = initialHalfSize + step * passes;
    } while (edge && passes < maxPasses);
}

}  // namespace

void calcSegmentIteration(double brightnessThreshold, double background, const TRecPeak& peak,
                          int32_t initialHalfSize, int32_t step, int32_t maxPasses, double uphillTolerance,
                          const Matrix2D<double>& frame, const Matrix2D<int32_t>& labels, bool& edge,
                          TObjKontur& contour, int32_t dilationArm, int32_t growthLimit, int32_t& passes,
                          int32_t& /*unused*/, std::vector<TMUK>& queue, bool debugPrint) {
    SegmentIteration(brightnessThreshold, background, peak, initialHalfSize, step, maxPasses, uphillTolerance, frame,
                     labels, edge, contour, dilationArm, growthLimit, passes, queue, debugPrint);
}

void calcSegmentIteration(double brightnessThreshold, double background, const TRecPeak& peak,
                          int32_t initialHalfSize, int32_t step, int32_t maxPasses, double uphillTolerance,
                          const Matrix2D<double>& frame, const Matrix2D<bool>& held, bool& edge,
                          TObjKontur& contour, int32_t dilationArm, int32_t growthLimit, int32_t& passes,
                          int32_t& /*unused*/, std::vector<TMUK>& queue, bool debugPrint) {
    SegmentIteration(brightnessThreshold, background, peak, initialHalfSize, step, maxPasses, uphillTolerance, frame,
                     held, edge, contour, dilationArm, growthLimit, passes, queue, debugPrint);
}

void calcSegmentIteration(double brightnessThreshold, double background, const TRecPeak& peak,
                          int32_t initialHalfSize, int32_t step, int32_t maxPasses, double uphillTolerance,
                          const Matrix2D<double>& frame, const HeldPixels& held, bool& edge, TObjKontur& contour,
                          int32_t dilationArm, int32_t growthLimit, int32_t& passes, int32_t& /*unused*/,
                          std::vector<TMUK>& queue, bool debugPrint) {
    SegmentIteration(brightnessThreshold, background, peak, initialHalfSize, step, maxPasses, uphillTolerance, frame,
                     Matrix2D<bool>(), edge, contour, dilationArm, growthLimit, passes, queue, debugPrint, &held);
}

void AskForNextRows(const Matrix2D<double>& frame, const HeldPixels* held, int64_t r0, int64_t r1, int64_t c0,
                    int64_t c1) {
    AskForAllRows();
    r0 = std::max<int64_t>(r0, 0);
    r1 = std::min<int64_t>(r1, int64_t(frame.rows) - 1);
    c0 = std::max<int64_t>(c0, 0);
    c1 = std::min<int64_t>(c1, int64_t(frame.cols) - 1);
    if (frame.empty() || r0 > r1 || c0 > c1) return;
    if (held && (held->rows() != frame.rows || held->cols() != frame.cols)) held = nullptr;
    nextRows = {frame.data + uint64_t(r0) * frame.cols + uint64_t(c0), frame.cols, r1 - r0 + 1, c1 - c0 + 1, held, r0,
                c0};
}

void DropNextRows() { nextRows = {}; }

void HeldPixels::Reset(uint64_t rows, uint64_t cols) {
    rows_ = rows;
    cols_ = cols;
    words_ = (cols + 63) / 64;
    bits_.assign(rows * words_, 0);
}

bool HeldPixels::Any(int64_t row, int64_t c0, int64_t c1) const {
    if (c0 > c1) return false;
    const uint64_t* bits = bits_.data() + uint64_t(row) * words_;
    const uint64_t w0 = uint64_t(c0) >> 6, w1 = uint64_t(c1) >> 6;
    // The columns from c0 on of the first word, up to c1 of the last.
    const uint64_t from = ~uint64_t(0) << (uint64_t(c0) & 63), upTo = ~uint64_t(0) >> (63 - (uint64_t(c1) & 63));
    if (w0 == w1) return (bits[w0] & from & upTo) != 0;
    if ((bits[w0] & from) != 0 || (bits[w1] & upTo) != 0) return true;
    for (uint64_t w = w0 + 1; w < w1; ++w)
        if (bits[w] != 0) return true;
    return false;
}

void HeldPixels::Take(int64_t row, int64_t c0, int64_t n, bool* to) const {
    const uint64_t* bits = bits_.data() + uint64_t(row) * words_;
    for (int64_t k = 0; k < n; ++k) {
        const uint64_t c = uint64_t(c0 + k);
        to[k] = (bits[c >> 6] >> (c & 63)) & 1;
    }
}

void calcSegment(const TSegmentThreshold& settings, const Matrix2D<double>& frame, const Matrix2D<int32_t>& labels,
                 bool& edge, TObjKontur& contour, std::vector<TMUK>& queue) {
    Segment(settings, frame, labels, edge, contour, queue);
}

void calcSegment(const TSegmentThreshold& settings, const Matrix2D<double>& frame, const Matrix2D<bool>& held,
                 bool& edge, TObjKontur& contour, std::vector<TMUK>& queue) {
    Segment(settings, frame, held, edge, contour, queue);
}

void morfologia(const TSegmentThreshold& settings, const Matrix2D<double>& frame, const Matrix2D<double>& D,
                const Matrix2D<double>& Ds, int S, int N, Matrix2D<short>& B, bool& edge, TObjKontur& contour,
                std::vector<TMUK>& queue) {
    std::optional<Arrays> local;
    Morphology(settings, frame, D, Ds, S, N, ArrayBarrier(B, N), edge, contour, queue,
               N <= kKeptSide ? ThreadArrays() : local.emplace());
}

namespace {

template <typename Barrier>
void Morphology(const TSegmentThreshold& settings, const Matrix2D<double>& frame, const Matrix2D<double>& D,
                const Matrix2D<double>& Ds, int S, int N, const Barrier& barrier, bool& edge, TObjKontur& contour,
                std::vector<TMUK>& queue, Arrays& a) {
    const uint64_t n = uint64_t(std::max(N, 0));
    Matrix2D<short>& S1 = Zeros(a.S1, n, n);
    const WindowRows grown =
        GrowSegment(barrier, Ds, queue, N, settings.GrowthLimit, settings.UphillTolerance, edge, settings.DebugPrint, S1);
    // What follows looks at the rows the segment reached alone (a noise contour's few of the
    // window's), where the maps keep their size and the erosion gives 0 off the segment.
    const bool fewRows = S == 1 && settings.ErosionCount == 5;
    const WindowRows rows = fewRows ? grown : WindowRows{};
    // Outline: the segment less its erosion.
    Matrix2D<short>& S2 = Zeros(a.S2, n, n);
    Matrix2D<short>& S3 = Zeros(a.S3, n, n);
    Matrix2D<short>& S4 = Zeros(a.S4, n, n);
    copyArray(S1, S2, N, rows);
    erosia(S2, N, settings.Margin, settings.ErosionCount, S3, rows);
    differenceArrays(S2, S3, S4, N, rows);

    Matrix2D<short> reducedS4, reducedS1;
    if (S != 1) {
        reducedS4 = rescalingArray(S4, S);
        reducedS1 = rescalingArray(S1, S);
    }
    const Matrix2D<short>& R1 = S != 1 ? reducedS4 : S4;
    Matrix2D<short>& R2 = S != 1 ? reducedS1 : S1;
    const bool stamped = addCross(R2, D, rows);
    // The disc stamped about the centre reaches two rows each way, the dilation its arm.
    const int64_t centre = int64_t(double(R2.rows) * 0.5);
    WindowRows outer = rows;
    if (fewRows) outer = {std::min(rows.first, centre - 2), std::max(rows.last, centre + 2)};
    if (settings.Dilation && !stamped && !edge) {
        delatation(R2, settings.DilationArm, outer);
        if (fewRows) outer = {outer.first - settings.DilationArm, outer.last + settings.DilationArm};
    }
    if (!edge) edge = checkOutBorder(R2, settings.Margin, outer) != 0;

    contour.Border = creatingListPixels(frame, R1, contour.Peak, rows);
    contour.Pixels = creatingListPixels(frame, R2, contour.Peak, outer);
}

}  // namespace

Matrix2D<short> getSegmentPixels(Matrix2D<short>& B, const Matrix2D<double>& Ds, std::vector<TMUK>& queue, int N,
                                 int32_t growthLimit, double tolerance, bool& edge, bool debugPrint) {
    Matrix2D<short> S1(std::max(N, 0), std::max(N, 0));
    GrowSegment(ArrayBarrier(B, N), Ds, queue, N, growthLimit, tolerance, edge, debugPrint, S1);
    return S1;
}

namespace {

template <typename Barrier>
WindowRows GrowSegment(const Barrier& barrier, const Matrix2D<double>& Ds, std::vector<TMUK>& queue, int N,
                       int32_t growthLimit, double tolerance, bool& edge, bool debugPrint, Matrix2D<short>& S1) {
    edge = false;
    if (N <= 0) return {0, -1};
    const int o = int(double(N) * 0.5);
    if (queue.size() < 2) queue.resize(2);
    SetPosition(queue[1], o, o);
    int32_t queued = 1;

    // The growing compares the levelled values' integer parts.
    const auto level = [&](int row, int column) __attribute__((always_inline)) {
        if constexpr (Barrier::kTruncated)
            return Ds(row, column);
        else
            return Trunc(Ds(row, column));
    };
    int32_t j = 1;
    for (; j - 1 < growthLimit && j - 1 < queued; ++j) {
        if (int64_t(queue.size()) - queued <= int64_t(kQueueSlack)) queue.resize(queue.size() + kQueueGrowth);
        const int r = queue[j].queueRow, c = queue[j].queueColumn;
        if (r < 2 || r > N - 2 || c < 2 || c > N - 2) {
            edge = true;
            continue;
        }
        barrier.Ready(r);
        const double h = level(r, c);
        // addPixel takes nothing from a pixel of no value, nor an element already marked:
        // those are passed over before the barrier is asked for (unless every step is shown).
        if (h == 0 && !debugPrint) continue;
        const auto offer = [&](int row, int column) __attribute__((always_inline)) {
            if (debugPrint) {
                addPixel(queued, queue, h, level(row, column), barrier(row, column), row, column, S1,
                         tolerance, debugPrint);
                return;
            }
            // addPixel's tests, the barrier's last: a noise pixel's neighbours are mostly
            // marked already or too far uphill, and the barrier reads five marks.
            if (S1(row, column) != 0) return;
            const double b = level(row, column);
            const short mark = h - b >= 0 ? 1 : std::fabs(h - b) / h <= tolerance ? 2 : 0;
            if (mark == 0 || barrier(row, column) != 0) return;
            ++queued;
            if (size_t(queued) >= queue.size()) queue.resize(size_t(queued) + kQueueGrowth);
            SetPosition(queue[size_t(queued)], row, column);
            S1(row, column) = mark;
        };
        offer(r, c);
        offer(r + 1, c);
        offer(r - 1, c);
        offer(r, c + 1);
        offer(r, c - 1);
        // Diagonals only from a pixel brighter than its four direct neighbours.
        if (h > level(r + 1, c) && h > level(r - 1, c) && h > level(r, c + 1) && h > level(r, c - 1)) {
            offer(r - 1, c - 1);
            offer(r - 1, c + 1);
            offer(r + 1, c - 1);
            offer(r + 1, c + 1);
        }
    }
    const int32_t examined = j - 1;

    S1(o, o) = 1;
    if (o + 1 < N) S1(o + 1, o) = S1(o, o + 1) = 1;
    if (o >= 1) S1(o - 1, o) = S1(o, o - 1) = 1;
    if (debugPrint) coutArray(S1);
    if (examined == growthLimit && examined != queued) edge = true;
    // Every element marked was queued; the centre's cross is marked above.
    WindowRows rows{std::max(o - 1, 0), std::min(o + 1, N - 1)};
    for (int32_t k = 1; k <= queued; ++k) {
        rows.first = std::min<int64_t>(rows.first, queue[size_t(k)].queueRow);
        rows.last = std::max<int64_t>(rows.last, queue[size_t(k)].queueRow);
    }
    return rows;
}

}  // namespace

void addPixel(int32_t& queued, std::vector<TMUK>& queue, double a, double b, short barrier, int row, int column,
              Matrix2D<short>& S1, double tolerance, bool debugPrint) {
    if (a != 0 && barrier == 0 && S1(row, column) == 0) {
        short mark = 0;
        if (a - b >= 0)
            mark = 1;
        else if (std::fabs(a - b) / a <= tolerance)
            mark = 2;
        if (mark != 0) {
            ++queued;
            if (size_t(queued) >= queue.size()) queue.resize(size_t(queued) + kQueueGrowth);
            SetPosition(queue[queued], row, column);
            S1(row, column) = mark;
        }
    }
    if (debugPrint) coutArray(S1);
}

}  // namespace vastrelMath
