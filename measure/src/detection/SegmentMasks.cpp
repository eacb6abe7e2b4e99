#include "measure/detection/SegmentMasks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>
#include <utility>

#include "vastrel/core/FuncRes.h"
#include "vastrel/core/TargetRegions.h"

namespace vastrelMath {

namespace {

// to[c] = from[c] where that is positive; branch-free, so that it vectorises.
template <typename T>
void TakePositive(T* __restrict to, const T* __restrict from, int64_t n) {
    for (int64_t c = 0; c < n; ++c) {
        const T f = from[c], t = to[c];
        to[c] = f > 0 ? f : t;
    }
}

// row[c] = own[c] where that is not 0.
template <typename T>
void KeepNonZero(T* __restrict row, const T* __restrict own, int64_t n) {
    for (int64_t c = 0; c < n; ++c) {
        const T o = own[c], r = row[c];
        row[c] = o == 0 ? r : o;
    }
}

template <typename T>
T Take(T from, T to) {
    return from > 0 ? from : to;
}

// Arm 1, that of the growing, in one pass a row: the same writers in the same order. Where
// a row or column has no neighbour to read the element itself stands in, which changes
// nothing: it is taken only when positive, and then it is kept anyway.
template <typename T, typename Inner>
[[gnu::always_inline]] inline void DilateRowsByOne(const Matrix2D<T>& matrix, int64_t k0, int64_t k1,
                                                   Matrix2D<T>& out, Inner inner) {
    const int64_t rows = int64_t(matrix.rows), cols = int64_t(matrix.cols);
    for (int64_t k = k0; k <= k1; ++k) {
        const T* const own = matrix.data + k * cols;
        const bool columns = k >= 1 && k < rows - 1;
        const T* const above = columns ? own - cols : own;
        const T* const below = columns ? own + cols : own;
        T* const row = out.data + k * cols;
        const auto ends = [&](int64_t c) {
            const T o = own[c];
            row[c] = o == 0 ? Take(above[c], Take(below[c], o)) : o;
        };
        ends(0);
        if (cols > 1) ends(cols - 1);
        inner(own, above, below, row, cols);
    }
}

template <typename T>
[[gnu::always_inline]] inline void DilateByOneBody(const Matrix2D<T>& matrix, int64_t k0, int64_t k1,
                                                   Matrix2D<T>& out) {
    DilateRowsByOne(matrix, k0, k1, out, [](const T* own, const T* above, const T* below, T* row, int64_t cols) {
        for (int64_t c = 1; c < cols - 1; ++c) {
            const T o = own[c];
            const T t = Take(above[c], Take(own[c - 1], Take(own[c + 1], Take(below[c], o))));
            row[c] = o == 0 ? t : o;
        }
    });
}

// The window operations of a contour's growing are written once and made for both
// instruction sets: selections and integer arithmetic only, so that both give the same
// arrays.
template <typename T>
void DilateByOnePlain(const Matrix2D<T>& matrix, int64_t k0, int64_t k1, Matrix2D<T>& out) {
    DilateByOneBody(matrix, k0, k1, out);
}

[[gnu::always_inline]] inline void ErodeBody(const Matrix2D<short>& source, int64_t firstRow, int64_t first,
                                             int64_t lastRow, int64_t lastColumn, short inverted,
                                             Matrix2D<short>& destination) {
    for (int64_t r = firstRow; r <= lastRow; ++r) {
        const short* up = &source(r - 1, 0);
        const short* mid = &source(r, 0);
        const short* down = &source(r + 1, 0);
        short* out = &destination(r, 0);
        for (int64_t c = first; c <= lastColumn; ++c) {
            const short full = short((mid[c] == 1) & (mid[c - 1] == 1) & (up[c] == 1) & (down[c] == 1) &
                                     (mid[c + 1] == 1));
            out[c] = short(full ^ inverted);
        }
    }
}

void ErodePlain(const Matrix2D<short>& source, int64_t firstRow, int64_t first, int64_t lastRow, int64_t lastColumn,
                short inverted, Matrix2D<short>& destination) {
    ErodeBody(source, firstRow, first, lastRow, lastColumn, inverted, destination);
}

#if defined(__x86_64__)
ORVEX_AVX2_BEGIN
// A vector of a row's inner elements from c on, as DilateByOneBody makes them.
template <typename T>
[[gnu::always_inline]] inline void DilateInnerAvx2(const T* own, const T* above, const T* below, T* row,
                                                   int64_t c) {
    typedef T V __attribute__((vector_size(32)));
    using M = decltype(V{} > T(0));
    V o, t, from;
    std::memcpy(&o, own + c, sizeof o);
    t = o;
    // Take(from, t) of the neighbours, the innermost first.
    for (const T* p : {below + c, own + c + 1, own + c - 1, above + c}) {
        std::memcpy(&from, p, sizeof from);
        const M positive = from > T(0);
        t = V((M(from) & positive) | (M(t) & ~positive));
    }
    const M zero = o == T(0);
    const V r = V((M(t) & zero) | (M(o) & ~zero));
    std::memcpy(row + c, &r, sizeof r);
}

// The inner elements a vector at a time. A window's row is a few vectors long, which the
// compiler's own loop (several vectors a step, after tests that the rows do not overlap)
// left mostly to its scalar remainder; here the last vector is drawn back to end at the last
// inner element and writes some elements a second time, from the same inputs. Comparisons
// and selections: the same elements as the plain code.
template <typename T>
void DilateByOneAvx2(const Matrix2D<T>& matrix, int64_t k0, int64_t k1, Matrix2D<T>& out) {
    constexpr int64_t L = int64_t(32 / sizeof(T));
    if (int64_t(matrix.cols) - 2 < L) {
        DilateByOneBody(matrix, k0, k1, out);
        return;
    }
    DilateRowsByOne(matrix, k0, k1, out, [](const T* own, const T* above, const T* below, T* row, int64_t cols) {
        int64_t c = 1;
        for (; c + L <= cols - 1; c += L) DilateInnerAvx2(own, above, below, row, c);
        if (c < cols - 1) DilateInnerAvx2(own, above, below, row, cols - 1 - L);
    });
}
void ErodeAvx2(const Matrix2D<short>& source, int64_t firstRow, int64_t first, int64_t lastRow, int64_t lastColumn,
               short inverted, Matrix2D<short>& destination) {
    ErodeBody(source, firstRow, first, lastRow, lastColumn, inverted, destination);
}
ORVEX_TARGET_END
const bool kAvx2 = vastrelMath::HasAvx2();
#else
template <typename T>
void DilateByOneAvx2(const Matrix2D<T>& matrix, int64_t k0, int64_t k1, Matrix2D<T>& out) {
    DilateByOneBody(matrix, k0, k1, out);
}
constexpr auto ErodeAvx2 = ErodePlain;
constexpr bool kAvx2 = false;
#endif

// Rows k0 .. k1 of the output.
template <typename T>
void DilateByOne(const Matrix2D<T>& matrix, int64_t k0, int64_t k1, Matrix2D<T>& out) {
    if (kAvx2)
        DilateByOneAvx2(matrix, k0, k1, out);
    else
        DilateByOnePlain(matrix, k0, k1, out);
}

// The rows of a map of `count` rows that `rows` names, widened by `by` on each side: [lo, hi],
// empty when lo > hi.
struct RowRange {
    int64_t lo, hi;
};
RowRange Within(WindowRows rows, int64_t count, int64_t by = 0) {
    const int64_t lo = rows.first <= by ? 0 : rows.first - by;
    const int64_t hi = rows.last >= count - 1 - by ? count - 1 : rows.last + by;
    return {lo, hi};
}

// Every positive element writes itself along its column and its row, `arm` elements each
// way (the first and last row and column excepted), into elements still 0; the first
// writer in row-major order wins. Read from the side of the element written: the first
// positive one of the elements above it (top down), beside it (left to right) and below it
// (top down) takes an element that is 0. Rows are made whole at a time, which vectorises.
template <typename T>
void Dilate(Matrix2D<T>& matrix, int arm, WindowRows within = {}) {
    const int64_t rows = int64_t(matrix.rows), cols = int64_t(matrix.cols);
    if (rows == 0 || cols == 0 || !matrix.data) return;
    // The result goes to the thread's spare array, which then takes the input's storage in
    // exchange: the windows of one frame's growings come in few sizes. Large ones are not kept.
    constexpr uint64_t kKeptBytes = uint64_t(1) << 20;
    thread_local Matrix2D<T> spare;
    Matrix2D<T> fresh;
    Matrix2D<T>& out = matrix.size() * sizeof(T) <= kKeptBytes ? spare : fresh;
    if (out.rows != matrix.rows || out.cols != matrix.cols || !out.data)
        out = Matrix2D<T>::Uninitialised(matrix.rows, matrix.cols, matrix.id);
    out.id = matrix.id;
    if (arm == 1) {
        // Rows beyond the reach of the map's non-zero ones come out 0.
        const RowRange k = Within(within, rows, 1);
        if (k.lo > 0) std::fill(out.data, out.data + std::min(k.lo, rows) * cols, T());
        if (k.hi < rows - 1) std::fill(out.data + std::max<int64_t>(k.hi + 1, 0) * cols, out.data + rows * cols, T());
        DilateByOne(matrix, k.lo, k.hi, out);
        std::swap(matrix, out);
        return;
    }
    const T* const in = matrix.data;
    // The later writer goes first, so that an earlier one overwrites it.
    const auto take = [](T* to, const T* from, int64_t n) { TakePositive(to, from, n); };
    for (int64_t k = 0; k < rows; ++k) {
        T* const row = out.data + k * cols;
        const T* const own = in + k * cols;
        std::copy(own, own + cols, row);
        const bool columns = k >= 1 && k < rows - 1;
        if (columns)
            for (int64_t r = std::min<int64_t>(k + arm, rows - 1); r > k; --r) take(row, in + r * cols, cols);
        for (int64_t d = arm; d >= -arm; --d) {
            if (d == 0) continue;
            const int64_t c0 = std::max<int64_t>(1, -d), c1 = std::min<int64_t>(cols - 1, cols - d);
            if (c0 < c1) take(row + c0, own + c0 + d, c1 - c0);
        }
        if (columns)
            for (int64_t r = k - 1; r >= std::max<int64_t>(k - arm, 0); --r) take(row, in + r * cols, cols);
        KeepNonZero(row, own, cols);
    }
    std::swap(matrix, out);
}

void RequireFactor(int factor, const char* what) {
    if (factor < 1)
        vastrelUtils::ThrowErrCode(5, std::string(what) + ": scale factor " + std::to_string(factor) +
                                          " is below 1");
}

template <typename T>
Matrix2D<T> Enlarge(const Matrix2D<T>& m, int factor) {
    RequireFactor(factor, "scalingArray");
    if (factor == 1) return m;
    const uint64_t s = uint64_t(factor);
    Matrix2D<T> out(m.rows * s, m.cols * s);
    for (uint64_t r = 0; r < out.rows; ++r)
        for (uint64_t c = 0; c < out.cols; ++c) out(r, c) = m(r / s, c / s);
    return out;
}

// Last index (exclusive) of the inner elements 1 .. n - 2 that lie in every map.
int64_t InnerEnd(int n, uint64_t size) { return std::min<int64_t>(int64_t(n) - 1, int64_t(size) - 1); }

}  // namespace

void delatation(Matrix2D<double>& matrix, int arm) { Dilate(matrix, arm); }
void delatation(Matrix2D<short>& matrix, int arm) { Dilate(matrix, arm); }
void delatation(Matrix2D<short>& matrix, int arm, WindowRows rows) { Dilate(matrix, arm, rows); }

void delatationRows(const Matrix2D<double>& matrix, int64_t k0, int64_t k1, Matrix2D<double>& out) {
    if (out.rows != matrix.rows || out.cols != matrix.cols)
        vastrelUtils::ThrowErrCode(1401, "delatationRows: the output is " + std::to_string(out.rows) + " x " +
                                             std::to_string(out.cols) + ", the map " + std::to_string(matrix.rows) +
                                             " x " + std::to_string(matrix.cols));
    if (matrix.empty()) return;
    DilateByOne(matrix, std::max<int64_t>(k0, 0), std::min<int64_t>(k1, int64_t(matrix.rows) - 1), out);
}

void erosia(const Matrix2D<short>& source, int n, int b, int count, Matrix2D<short>& destination,
            WindowRows rows) {
    if (b > n - b) return;
    // The cross reads one element on every side, so the range stays on inner elements.
    const int64_t first = std::max<int64_t>(int64_t(b) + 1, 1);
    int64_t lastRow = std::min<int64_t>(int64_t(n) - b + 1, int64_t(std::min(source.rows, destination.rows)) - 2);
    const int64_t lastColumn = std::min<int64_t>(int64_t(n) - b + 1,
                                                 int64_t(std::min(source.cols, destination.cols)) - 2);
    // Other counts give 0 everywhere; the whole cross is read (& rather than &&) so that
    // the rows vectorise.
    const short inverted = count == 0 ? 1 : 0;
    if (count != 5 && count != 0) {
        for (int64_t r = first; r <= lastRow; ++r)
            std::fill(&destination(r, 0) + first, &destination(r, 0) + lastColumn + 1, short(0));
        return;
    }
    // Of a source 0 outside its rows, only the count of 5 gives 0 there.
    int64_t firstRow = first;
    if (count == 5) {
        firstRow = std::max(firstRow, rows.first);
        lastRow = std::min(lastRow, rows.last);
    }
    (kAvx2 ? ErodeAvx2 : ErodePlain)(source, firstRow, first, lastRow, lastColumn, inverted, destination);
}

Matrix2D<short> scalingArray(const Matrix2D<short>& matrix, int factor) { return Enlarge(matrix, factor); }
Matrix2D<double> scalingArray(const Matrix2D<double>& matrix, int factor) { return Enlarge(matrix, factor); }

Matrix2D<short> rescalingArray(const Matrix2D<short>& map, int factor) {
    RequireFactor(factor, "rescalingArray");
    if (factor == 1) return map;
    const uint64_t s = uint64_t(factor);
    Matrix2D<short> out(map.rows / s, map.cols / s);
    for (uint64_t r = 0; r < out.rows; ++r)
        for (uint64_t c = 0; c < out.cols; ++c) {
            short v = 0;
            for (uint64_t i = 0; i < s && v == 0; ++i)
                for (uint64_t j = 0; j < s && v == 0; ++j) v = map(r * s + i, c * s + j);
            out(r, c) = v;
        }
    return out;
}

bool addCross(Matrix2D<short>& map, const Matrix2D<double>& /*values*/, WindowRows rows) {
    const RowRange k = Within(rows, int64_t(map.rows));
    const short* const from = map.data + std::max<int64_t>(k.lo, 0) * int64_t(map.cols);
    const short* const to = map.data + std::max<int64_t>(k.hi + 1, 0) * int64_t(map.cols);
    const auto positive = from < to ? std::count_if(from, to, [](short v) { return v > 0; }) : 0;
    if (positive != 3) return false;
    const int64_t centre = int64_t(double(map.rows) * 0.5);
    for (int64_t i = -2; i <= 2; ++i)
        for (int64_t j = -2; j <= 2; ++j) {
            if (std::abs(i) == 2 && std::abs(j) == 2) continue;
            const int64_t r = centre + i, c = centre + j;
            if (r >= 0 && c >= 0 && uint64_t(r) < map.rows && uint64_t(c) < map.cols) map(r, c) = 1;
        }
    return true;
}

int checkOutBorder(const Matrix2D<short>& map, int i, WindowRows within) {
    const int64_t rows = int64_t(map.rows), cols = int64_t(map.cols);
    const RowRange k = Within(within, rows);
    const auto rowHasOne = [&](int64_t r) {
        if (r < 0 || r >= rows) return false;
        for (int64_t c = 0; c < cols; ++c)
            if (map(r, c) == 1) return true;
        return false;
    };
    const auto columnHasOne = [&](int64_t c) {
        if (c < 0 || c >= cols) return false;
        for (int64_t r = k.lo; r <= k.hi; ++r)
            if (map(r, c) == 1) return true;
        return false;
    };
    return (rowHasOne(int64_t(i) + 1) || rowHasOne(rows - i - 2) || columnHasOne(int64_t(i) + 1) ||
            columnHasOne(cols - i - 2))
               ? 1
               : 0;
}

namespace {

// Calls take(k) for every k below n, in order, where v[k] > 0. A window is mostly zeros:
// four elements at a time are passed over while all four are 0.
template <typename Take>
void ForEachPositive(const short* v, uint64_t n, Take take) {
    uint64_t k = 0;
    for (; k + 4 <= n; k += 4) {
        uint64_t word;
        std::memcpy(&word, v + k, sizeof word);
        if (word == 0) continue;
        for (uint64_t i = k; i < k + 4; ++i)
            if (v[i] > 0) take(i);
    }
    for (; k < n; ++k)
        if (v[k] > 0) take(k);
}

}  // namespace

std::vector<pixel> creatingListPixels(const Matrix2D<double>& frame, const Matrix2D<short>& map,
                                      const TRecPeak& peak, WindowRows within) {
    if (!map.data) return {};
    const RowRange span = Within(within, int64_t(map.rows));
    // Element (i, j) is frame pixel (peak row + i - e, peak column + j - e); only pixels
    // more than 3 from the frame's edges are listed: the window's rows and columns of those,
    // found once rather than for every element.
    const int64_t e = (int64_t(map.rows) - 1) / 2 + 1;
    const int64_t top = int64_t(peak.Y) - e, left = int64_t(peak.X) - e;
    const int64_t i0 = std::max(span.lo, 4 - top), i1 = std::min(span.hi, int64_t(frame.rows) - 4 - top);
    const int64_t j0 = std::max<int64_t>(0, 4 - left), j1 = std::min(int64_t(map.cols), int64_t(frame.cols) - 3 - left);
    if (i0 > i1 || j0 >= j1) return {};
    // Listed in a thread's own list, then copied into one of their number: the lists of a
    // frame's contours are many, and growing each costs more.
    thread_local std::vector<pixel> out;
    out.clear();
    for (int64_t i = i0; i <= i1; ++i) {
        const int64_t y = top + i;
        const double* values = frame.data + uint64_t(y) * frame.cols;
        ForEachPositive(map.data + uint64_t(i) * map.cols + j0, uint64_t(j1 - j0), [&](uint64_t at) {
            const int64_t x = left + j0 + int64_t(at);
            out.push_back({int32_t(x), int32_t(y), values[x], 0, 0});
        });
    }
    std::vector<pixel> listed(out.begin(), out.end());
    // A large object's list is not kept for the next ones.
    constexpr size_t kKeptPixels = 1 << 14;
    if (out.capacity() > kKeptPixels) out = std::vector<pixel>();
    return listed;
}

double CalcSumBr_Contour(const std::vector<pixel>& pixels, double background) {
    double s = 0;
    for (const pixel& p : pixels) s += p.A - background;
    return s;
}

namespace {

// std::hypot of whole-pixel offsets up to kNear each way, taken once: the library's call
// costs more than the rest of a border pixel's share, and a window's border lies near its
// peak. hypot depends on the magnitudes alone.
constexpr int64_t kNear = 64;
struct NearDistances {
    double d[kNear + 1][kNear + 1];
    NearDistances() {
        for (int64_t i = 0; i <= kNear; ++i)
            for (int64_t j = 0; j <= kNear; ++j) d[i][j] = std::hypot(double(i), double(j));
    }
};

double Distance(int64_t dx, int64_t dy) {
    static const NearDistances near;
    if (dx < 0) dx = -dx;
    if (dy < 0) dy = -dy;
    return dx <= kNear && dy <= kNear ? near.d[dx][dy] : std::hypot(double(dx), double(dy));
}

}  // namespace

void calcParamContour(TObjKontur& contour, double background) {
    contour.Radius = 0;
    contour.Asegm = 0;
    if (contour.Border.empty()) return;
    double sum = 0;
    for (const pixel& p : contour.Border)
        sum += Distance(int64_t(p.x) - contour.Peak.X, int64_t(p.y) - contour.Peak.Y);
    contour.Radius = sum / double(contour.Border.size());
    if (contour.Border.size() >= 4) contour.Radius += 2;
    contour.Asegm = CalcSumBr_Contour(contour.Pixels, background);
}

void differenceArrays(const Matrix2D<short>& a, const Matrix2D<short>& b, Matrix2D<short>& c, int n,
                      WindowRows rows) {
    const int64_t lastRow = std::min({InnerEnd(n, a.rows), InnerEnd(n, b.rows), InnerEnd(n, c.rows)});
    const int64_t lastColumn = std::min({InnerEnd(n, a.cols), InnerEnd(n, b.cols), InnerEnd(n, c.cols)});
    for (int64_t r = std::max<int64_t>(1, rows.first); r < lastRow && r <= rows.last; ++r)
        for (int64_t k = 1; k < lastColumn; ++k) c(r, k) = short(a(r, k) - b(r, k));
}

void copyArray(const Matrix2D<short>& a, Matrix2D<short>& b, int n, WindowRows rows) {
    const int64_t lastRow = std::min(InnerEnd(n, a.rows), InnerEnd(n, b.rows));
    const int64_t lastColumn = std::min(InnerEnd(n, a.cols), InnerEnd(n, b.cols));
    for (int64_t r = std::max<int64_t>(1, rows.first); r < lastRow && r <= rows.last; ++r)
        for (int64_t k = 1; k < lastColumn; ++k) b(r, k) = short(a(r, k) > 0);
}

std::vector<pixel> gettingPeaks(Matrix2D<short> map, Matrix2D<double> values) {
    std::vector<pixel> out;
    const int64_t rows = int64_t(std::min(map.rows, values.rows)), cols = int64_t(std::min(map.cols, values.cols));
    for (int64_t r = 1; r < rows - 1; ++r)
        for (int64_t c = 1; c < cols - 1; ++c) {
            if (map(r, c) != 1) continue;
            const double v = values(r, c);
            bool top = true;
            for (int64_t i = r - 1; i <= r + 1 && top; ++i)
                for (int64_t j = c - 1; j <= c + 1 && top; ++j)
                    if ((i != r || j != c) && !(v > values(i, j))) top = false;
            if (top) out.push_back({int32_t(r), int32_t(c), v, 0, 0});
        }
    return out;
}

void coutArray(Matrix2D<short> map) {
    std::cout << std::endl;
    for (uint64_t r = 0; r < map.rows; ++r) {
        std::ostringstream line;
        line.imbue(std::locale::classic());
        for (uint64_t c = 0; c < map.cols; ++c) line << map(r, c) << ' ';
        std::cout << line.str() << std::endl;
    }
}

}  // namespace vastrelMath
