/*
 * Does whole-frame arithmetic, flips, binning and medians, and converts between frames and contour
 * pixel lists. Frames come either as raw arrays with two sizes, handled as one run of a*b values,
 * or as Matrix2D, whose rows lie one after another in data. Both forms of findMax go through
 * LargestOf, and InversArray builds on the raw one. SegmentToMatrix takes its box from SearchMM,
 * while MatrixToSegment goes the other way and gathers labelled pixels into contours. Nothing is
 * kept between calls: results go to the return value, the caller's storage or, for coutArray, the
 * console.
 */
#include "vastrel/numerics/FrameOps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <locale>
#include <sstream>

namespace vastrelMath {
namespace {

// Element count of a raw array; sizes whose product is not positive give 0.
int64_t RawCount(int a, int b) {
    // Widened before multiplying: 50000 by 50000 is 2500000000, more than a 32-bit int holds.
    const int64_t n = static_cast<int64_t>(a) * static_cast<int64_t>(b);
    return n > 0 ? n : 0;
}

template <typename T>
void Fill(Matrix2D<T>& m, T value) {
    if (m.empty()) return;
    std::fill(m.data, m.data + m.size(), value);
}

// The largest of n values as the plain loop (v > max ? v : max, in order) gives it, to the
// bit: the first value when it is not a number, else the largest number. Four running
// maxima side by side rather than one chain; only a largest value of 0 depends on the
// order (which zero comes first), and that is taken again in order.
double LargestOf(const double* values, int64_t n) {
    const auto plain = [&] {
        double m = values[0];
        for (int64_t i = 1; i < n; ++i)
            if (values[i] > m) m = values[i];
        return m;
    };
    if (n < 16) return plain();
    // All lanes start from values[0], so a NaN there fails each later comparison and comes out as
    // the result, as in the plain loop.
    double lanes[4] = {values[0], values[0], values[0], values[0]};
    int64_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k) lanes[k] = values[i + k] > lanes[k] ? values[i + k] : lanes[k];
    // The up to three values left over go to lane 0; with n = 18 these are indexes 16 and 17.
    for (; i < n; ++i) lanes[0] = values[i] > lanes[0] ? values[i] : lanes[0];
    double m = lanes[0];
    for (int k = 1; k < 4; ++k) m = lanes[k] > m ? lanes[k] : m;
    // Both zeros compare equal to 0. With -1 first, -0.0 at index 1, 0.0 at index 4 and the rest
    // negative, the plain loop keeps -0.0, but the merge meets lane 0 first and would give 0.0.
    return m == 0 ? plain() : m;
}

}  // namespace

void InversArray(int a, int b, double* values) {
    const int64_t n = RawCount(a, b);
    if (n == 0 || values == nullptr) return;
    // The maximum has to be taken before the loop, which overwrites the values it comes from. 2,
    // 5, 9 become 7, 4, 0.
    const double mx = findMax(values, a, b);
    for (int64_t i = 0; i < n; ++i) values[i] = std::fabs(mx - values[i]);
}

void SubtractionArray(int a, int b, double* target, const double* values) {
    const int64_t n = RawCount(a, b);
    for (int64_t i = 0; i < n; ++i) target[i] -= values[i];
}

// Element i is read before it is written, so result may be the same array as first or second.
void SubtractionArray(int a, int b, const double* first, const double* second, double* result) {
    const int64_t n = RawCount(a, b);
    for (int64_t i = 0; i < n; ++i) result[i] = first[i] - second[i];
}

void DivArray(int a, int b, double* values, double divisor) {
    const int64_t n = RawCount(a, b);
    for (int64_t i = 0; i < n; ++i) values[i] /= divisor;
}

void AddDataArray(const double* source, int a, int b, double* target) {
    const int64_t n = RawCount(a, b);
    for (int64_t i = 0; i < n; ++i) target[i] += source[i];
}

double findMax(const double* values, int a, int b) {
    if (values == nullptr) return std::numeric_limits<double>::quiet_NaN();
    return LargestOf(values, RawCount(a, b));
}

// An empty frame gives NaN, which no pixel comparison can mistake for a real maximum, since
// comparisons with NaN are false.
double findMax(const Matrix2D<double>& frame) {
    if (frame.empty()) return std::numeric_limits<double>::quiet_NaN();
    return LargestOf(frame.data, int64_t(frame.size()));
}

void SetDataArray(Matrix2D<bool>& mask, bool flag) { Fill(mask, flag); }
void SetDataArray(Matrix2D<double>& frame, double value) { Fill(frame, value); }
void SetDataArray(Matrix2D<int>& frame, int value) { Fill(frame, value); }

void PlusCount(Matrix2D<double>& frame, double value) {
    if (frame.empty()) return;
    for (uint64_t i = 0; i < frame.size(); ++i) frame.data[i] += value;
}

double CalculateAverage(const Matrix2D<double>& frame) {
    if (frame.empty()) return 0;
    double s = 0;
    for (uint64_t i = 0; i < frame.size(); ++i) s += frame.data[i];
    return s / static_cast<double>(frame.size());
}

// Takes the mean from the caller and divides by the full count, not count - 1: values 2 and 4 with
// mean 3 give sqrt(2 / 2) = 1. An empty frame gives NaN here, whereas CalculateAverage gives 0.
double CalculateSKO(const Matrix2D<double>& frame, double mean) {
    if (frame.empty()) return std::numeric_limits<double>::quiet_NaN();
    double s = 0;
    for (uint64_t i = 0; i < frame.size(); ++i) {
        const double d = frame.data[i] - mean;
        s += d * d;
    }
    return std::sqrt(s / static_cast<double>(frame.size()));
}

// Copies by position in the buffer, not by row and column, so rows line up only when both widths
// agree. From 2x3 into 3x2, the source's (1, 0) is index 3 and lands at (1, 1).
void CopyDataArray(const Matrix2D<double>& source, Matrix2D<double>& target) {
    if (source.empty() || target.empty()) return;
    const uint64_t n = std::min(source.size(), target.size());
    std::copy(source.data, source.data + n, target.data);
}

// The mirror position is counted from the source's height: with 4 source rows and 3 target rows,
// row 0 would go to row 3 and is dropped, and row 1 goes to row 2. Target cells outside the copied
// part keep their values. The two frames must not share storage, or later rows would be read after
// being overwritten.
void FlipYDataArray(const Matrix2D<double>& source, Matrix2D<double>& target) {
    if (source.empty() || target.empty()) return;
    const uint64_t len = std::min(source.cols, target.cols);
    for (uint64_t r = 0; r < source.rows; ++r) {
        const uint64_t to = source.rows - 1 - r;
        if (to >= target.rows) continue;
        std::copy(source.data + r * source.cols, source.data + r * source.cols + len, target.data + to * target.cols);
    }
}

// Reverses the whole buffer, so between equal shapes both rows and columns turn round: in a 2x3
// frame (0, 0) goes to (1, 2). A smaller source fills the end of the target and leaves its
// beginning as it was.
void FlipXDataArray(const Matrix2D<double>& source, Matrix2D<double>& target) {
    if (source.empty() || target.empty()) return;
    const uint64_t N = target.size();
    const uint64_t n = std::min(source.size(), N);
    for (uint64_t i = 0; i < n; ++i) target.data[N - 1 - i] = source.data[i];
}

Matrix2D<double> BinningMatrix2d(const Matrix2D<double>& frame, int k) {
    if (k < 1) return Matrix2D<double>();
    const uint64_t kk = static_cast<uint64_t>(k);
    // Integer division drops incomplete blocks at the far edges: 5x7 with k = 2 gives 2x3, and the
    // last row and column are not read.
    Matrix2D<double> out(frame.rows / kk, frame.cols / kk);
    if (out.empty() || frame.empty()) return out;
    const double area = static_cast<double>(kk) * static_cast<double>(kk);
    for (uint64_t R = 0; R < out.rows; ++R)
        for (uint64_t C = 0; C < out.cols; ++C) {
            double s = 0;
            for (uint64_t r = R * kk; r < R * kk + kk; ++r)
                for (uint64_t c = C * kk; c < C * kk + kk; ++c) s += frame(r, c);
            out(R, C) = s / area;
        }
    return out;
}

void SetBlankBadPix(const std::vector<pixel>& pixels, Matrix2D<bool>& mask) {
    if (mask.empty()) return;
    for (const pixel& p : pixels) {
        // Negative coordinates go before the cast, where -1 would wrap to a huge unsigned number.
        if (p.x < 0 || p.y < 0) continue;
        const uint64_t x = static_cast<uint64_t>(p.x);
        const uint64_t y = static_cast<uint64_t>(p.y);
        if (x >= mask.cols || y >= mask.rows) continue;
        mask(y, x) = true;
    }
}

// Marks a square of side 2r + 1, cut to the mask; r = 0 marks one pixel. The limits are 64-bit so
// that row + r cannot overflow, and a square wholly outside leaves the loops empty.
void SetTrueUsedPix(int row, int column, int r, Matrix2D<bool>& mask) {
    if (r < 0 || mask.empty()) return;
    const int64_t rows = static_cast<int64_t>(mask.rows);
    const int64_t cols = static_cast<int64_t>(mask.cols);
    // Row 0 and column 0 are never marked, as the window centre leaves them out too.
    const int64_t r0 = std::max<int64_t>(int64_t(row) - r, 1);
    const int64_t r1 = std::min<int64_t>(int64_t(row) + r, rows - 1);
    const int64_t c0 = std::max<int64_t>(int64_t(column) - r, 1);
    const int64_t c1 = std::min<int64_t>(int64_t(column) + r, cols - 1);
    for (int64_t i = r0; i <= r1; ++i)
        for (int64_t j = c0; j <= c1; ++j) mask(static_cast<uint64_t>(i), static_cast<uint64_t>(j)) = true;
}

// x and y carry the start point in and the centroid out. The window begins at row and column 1, so
// a found centroid has both coordinates at least 1, and 0, 0 can only mean that there was none.
void cWeightXY2(const Matrix2D<double>& frame, int r, double& x, double& y) {
    const double tx = std::trunc(x);
    const double ty = std::trunc(y);
    // Tested as doubles, before the casts below, because casting NaN or an out-of-range double to
    // an integer is undefined. NaN fails these comparisons.
    const bool inside = !frame.empty() && tx >= 0 && ty >= 0 && tx < static_cast<double>(frame.cols) &&
                        ty < static_cast<double>(frame.rows);
    if (r <= 0 || !inside) {
        x = 0;
        y = 0;
        return;
    }
    const int64_t ix = static_cast<int64_t>(tx);
    const int64_t iy = static_cast<int64_t>(ty);
    const int64_t rows = static_cast<int64_t>(frame.rows);
    const int64_t cols = static_cast<int64_t>(frame.cols);
    // The window is 2r x 2r with the start point r rows and columns from its first corner.
    const int64_t r0 = std::max<int64_t>(iy - r, 1);
    // The far side stops one short of r: a start at row 10 with r = 3 covers rows 7 to 12.
    const int64_t r1 = std::min<int64_t>(iy + r - 1, rows - 1);
    const int64_t c0 = std::max<int64_t>(ix - r, 1);
    const int64_t c1 = std::min<int64_t>(ix + r - 1, cols - 1);
    auto at = [&](int64_t i, int64_t j) { return frame(static_cast<uint64_t>(i), static_cast<uint64_t>(j)); };
    // A start point in row 0 or column 0 lies outside the clipped window, yet its value still
    // counts towards the floor.
    double floorValue = at(iy, ix);
    for (int64_t i = r0; i <= r1; ++i)
        for (int64_t j = c0; j <= c1; ++j) floorValue = std::min(floorValue, at(i, j));
    double S = 0, X = 0, Y = 0;
    for (int64_t i = r0; i <= r1; ++i)
        for (int64_t j = c0; j <= c1; ++j) {
            // Taking off the floor keeps weights from going negative, which could push the
            // centroid outside the window. Weights 1 at column 4 and 3 at column 5 give x = 19 / 4
            // = 4.75.
            const double w = at(i, j) - floorValue;
            S += w;
            X += w * static_cast<double>(j);
            Y += w * static_cast<double>(i);
        }
    // A flat or empty window has no weight, and this test keeps it from dividing by 0.
    if (S > 0) {
        x = X / S;
        y = Y / S;
    } else {
        x = 0;
        y = 0;
    }
}

void SearchMM(const std::vector<pixel>& pixels, int& minX, int& minY, int& maxX, int& maxY) {
    if (pixels.empty()) {
        // The maxima lie below the minima, so max - min + 1 gives a size of 0 for an empty list.
        minX = minY = 0;
        maxX = maxY = -1;
        return;
    }
    // In locals: the four references may alias the list, and through them each pixel was
    // stored four times and reloaded. Not in vectors: the pixels lie a whole pixel apart,
    // and without SSE4.1 each vector's minimum takes more instructions than the plain loop.
    int x0 = pixels[0].x, x1 = x0, y0 = pixels[0].y, y1 = y0;
#if defined(__clang__)
#pragma clang loop vectorize(disable)
#endif
    for (const pixel& p : pixels) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    minX = x0;
    minY = y0;
    maxX = x1;
    maxY = y1;
}

// A pixel goes to row y - minY + border and column x - minX + border. The caller needs minX and
// minY, less the border, to turn matrix positions back into frame coordinates.
Matrix2D<double> SegmentToMatrix(const std::vector<pixel>& pixels, double fill, int border, int& minX,
                                 int& minY) {
    if (pixels.empty()) {
        minX = minY = 0;
        return Matrix2D<double>();
    }
    int maxX = 0, maxY = 0;
    SearchMM(pixels, minX, minY, maxX, maxY);
    const int64_t rows = int64_t(maxY) - minY + 2 * int64_t(border) + 1;
    // For x from 10 to 14 and border 2 this is 4 + 4 + 1 = 9 columns, with x = 10 in column 2.
    const int64_t cols = int64_t(maxX) - minX + 2 * int64_t(border) + 1;
    if (rows <= 0 || cols <= 0) return Matrix2D<double>();
    Matrix2D<double> m(static_cast<uint64_t>(rows), static_cast<uint64_t>(cols));
    SetDataArray(m, fill);
    for (const pixel& p : pixels) {
        const int64_t r = int64_t(p.y) - minY + border;
        const int64_t c = int64_t(p.x) - minX + border;
        // Only a negative border can put a pixel outside.
        if (r < 0 || c < 0 || r >= rows || c >= cols) continue;
        // When a position occurs twice in the list, the later pixel's value stays.
        m(static_cast<uint64_t>(r), static_cast<uint64_t>(c)) = p.A;
    }
    return m;
}

void MatrixToSegment(const Matrix2D<double>& values, const Matrix2D<int>& labels,
                     std::vector<TObjKontur>& contours) {
    // resize keeps entries already there, and pixels are appended to them, so the caller should
    // pass an empty vector to get this frame's pixels alone.
    contours.resize(10000);
    int largest = 0;
    if (!labels.empty()) {
        for (uint64_t r = 0; r < labels.rows; ++r)
            for (uint64_t c = 0; c < labels.cols; ++c) {
                const int e = labels(r, c);
                // -1 is no contour; other negative labels name none either.
                if (e < 0) continue;
                // Grows well past the label so that rising labels do not resize each time: label
                // 12000 makes 17000 entries.
                if (static_cast<size_t>(e) >= contours.size()) contours.resize(static_cast<size_t>(e) + 5000);
                pixel p;
                p.x = static_cast<int32_t>(c);
                p.y = static_cast<int32_t>(r);
                p.A = (r < values.rows && c < values.cols && values.data) ? values(r, c) : 0.0;
                p.bad = 0;
                // The scan runs by row, then column, upwards, so a contour built from empty has
                // its pixels in the order that LengthAfter can simply reverse instead of sorting.
                contours[static_cast<size_t>(e)].Pixels.push_back(p);
                largest = std::max(largest, e);
            }
    }
    // The index stays equal to the label, so unused labels below the largest keep their entries.
    // One entry remains even when no label was found.
    contours.resize(static_cast<size_t>(largest) + 1);
}

Matrix2D<double> MedianFrame(const std::vector<Matrix2D<double>>& frames) {
    if (frames.empty()) return Matrix2D<double>();
    Matrix2D<double> out(frames[0].rows, frames[0].cols);
    if (out.empty()) return out;
    std::vector<double> work;
    work.reserve(frames.size());
    for (uint64_t p = 0; p < out.size(); ++p) {
        work.clear();
        // A frame shorter than the first has nothing at p and is left out there.
        for (const Matrix2D<double>& f : frames)
            if (f.data && p < f.size()) work.push_back(f.data[p]);
        // NaN sorts last, so a NaN pixel cannot break the ordering.
        std::sort(work.begin(), work.end(),
                  [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
        // NaN values count towards n and so shift the middle: 1, 2, 3, NaN gives (2 + 3) / 2 =
        // 2.5, and 1, NaN gives NaN.
        const size_t n = work.size();
        out.data[p] = (n % 2 == 1) ? work[n / 2] : (work[n / 2 - 1] + work[n / 2]) / 2.0;
    }
    return out;
}

void coutArray(const Matrix2D<double>& frame) {
    std::cout << std::endl;
    for (uint64_t r = 0; r < frame.rows; ++r) {
        std::ostringstream line;
        // The classic locale keeps the decimal point a point and adds no digit grouping, whatever
        // the global locale is.
        line.imbue(std::locale::classic());
        if (frame.data)
            for (uint64_t c = 0; c < frame.cols; ++c) line << frame(r, c) << ' ';
        std::cout << line.str() << std::endl;
    }
}

}  // namespace vastrelMath
