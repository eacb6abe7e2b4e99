/*
 * Sums background-subtracted light in circular apertures, and thins a list of contours with
 * elongated ones. Both circle sums walk the same box with the same coverage formula; a rim pixel
 * far enough from the frame's edge can take its value from the super-resolution model instead of
 * the frame. CalcCircleAperture applies this to a results list, sharing out light that falls in
 * the circles of several group members. BracLongPeakBySegment marks the long aperture of each
 * contour it keeps in a mask, so the order of the contours decides which survive.
 */
#include "measure/detection/CircleApertures.h"

#include <algorithm>
#include <cmath>

#include "measure/correlation/LongApertures.h"

namespace vastrelMath {

namespace {

// The box of an aperture: rows [r0, r1) and columns [c0, c1), the last row and column of
// the frame left out.
struct Box {
    int64_t r0, r1, c0, c1;
};

Box ApertureBox(const Matrix2D<double>& frame, double y, double x, double radius) {
    // The margin of 5 exceeds the half pixel by which coverage extends past the radius, so the box
    // cuts off no covered pixel inside the frame. With radius 5 and y = 20, u is 10 and the rows
    // are 10 to 29.
    const double u = std::ceil(radius + 5);
    Box b;
    b.r0 = std::max<int64_t>(static_cast<int64_t>(y - u), 0);
    b.r1 = std::min<int64_t>(static_cast<int64_t>(y + u), int64_t(frame.rows) - 1);
    b.c0 = std::max<int64_t>(static_cast<int64_t>(x - u), 0);
    b.c1 = std::min<int64_t>(static_cast<int64_t>(x + u), int64_t(frame.cols) - 1);
    return b;
}

// Coverage of pixel (k, i): radius - distance of its centre + 0.5.
double Coverage(int64_t i, int64_t k, double y, double x, double radius) {
    // Not clamped: callers take 0 or less as outside and 1 or more as whole. For radius 5, a
    // centre 5.2 away gives 0.3, one 4.5 away gives 1, and one 5.5 away gives 0.
    return radius - std::hypot(double(k) + 0.5 - x, double(i) + 0.5 - y) + 0.5;
}

// Whether the super-resolution window around (k, i) lies inside the frame.
bool InsideModelBorder(const Matrix2D<double>& frame, const TSuperResolution& sr, int64_t i,
                       int64_t k) {
    const auto br = int64_t(sr.strobe.rows);
    const auto bc = int64_t(sr.strobe.cols);
    return i >= br && k >= bc && i < int64_t(frame.rows) - br && k < int64_t(frame.cols) - bc;
}

}  // namespace

// Appends to `pixels` without clearing it; the returned sum covers only the pixels added by this
// call.
double CircleAperture(const Matrix2D<double>& frame, double y, double x, double radius,
                      double background, double threshold, int32_t srParam1, int32_t srParam2,
                      bool useSuperResolution, TSuperResolution& sr, std::vector<pixel>& pixels) {
    const Box b = ApertureBox(frame, y, x, radius);
    double sum = 0;
    for (int64_t i = b.r0; i < b.r1; ++i) {
        for (int64_t k = b.c0; k < b.c1; ++k) {
            double c = Coverage(i, k, y, x, radius);
            if (c <= 0) continue;
            double v = frame(uint64_t(i), uint64_t(k)) - background;
            // Tested on the frame's own value, before the model may replace it. The negated form
            // also drops NaN.
            if (!(v > threshold)) continue;
            c = std::min(c, 1.0);
            const pixel p{int32_t(k), int32_t(i), v, 0, 0};
            // Only rim pixels go to the model. One too near the frame's edge, or with
            // super-resolution off, counts in full and is not scaled by its coverage.
            if (useSuperResolution && c < 1.0 && InsideModelBorder(frame, sr, i, k))
                v = pcSumSuperResolutionPix(x, y, p, frame, radius, sr, srParam1, srParam2, false,
                                            background);
            pixels.push_back(pixel{int32_t(k), int32_t(i), v, 0, 0});
            sum += v;
        }
    }
    return sum;
}

// Unlike CircleAperture, applies no threshold: every pixel with positive coverage enters the list
// and the magnitude totals with its plain frame value, and the model affects only the returned
// sum.
double calcPixCircleApertur(int32_t srParam1, int32_t srParam2, double y, double x,
                            const double& radius, const Matrix2D<double>& frame,
                            double background, std::vector<pixel>& pixels,
                            bool useSuperResolution, TSuperResolution& sr, double& magnitudeSum,
                            double& backgroundMagnitudeSum, double& differenceMagnitudeSum) {
    magnitudeSum = backgroundMagnitudeSum = differenceMagnitudeSum = 0;
    const Box b = ApertureBox(frame, y, x, radius);
    double sum = 0;
    for (int64_t i = b.r0; i < b.r1; ++i) {
        for (int64_t k = b.c0; k < b.c1; ++k) {
            const double c = Coverage(i, k, y, x, radius);
            if (c <= 0) continue;
            const double value = frame(uint64_t(i), uint64_t(k));
            const double v = value - background;
            const pixel p{int32_t(k), int32_t(i), v, 0, 0};
            pixels.push_back(p);
            const double m = cInstrumentMag(value);
            const double mb = cInstrumentMag(background);
            magnitudeSum += m;
            backgroundMagnitudeSum += mb;
            differenceMagnitudeSum += m - mb;
            // Whole pixels and those near the frame's edge add their full value. A remaining rim
            // pixel adds the model's value, or nothing when super-resolution is off.
            if (!InsideModelBorder(frame, sr, i, k) || c >= 1.0)
                sum += v;
            else if (useSuperResolution)
                sum += pcSumSuperResolutionPix(x, y, p, frame, radius, sr, srParam1, srParam2,
                                               false, background);
        }
    }
    return sum;
}

void CalcCircleAperture(const Matrix2D<double>& frame, double background, double noise,
                        std::vector<VihodExt>& results) {
    TSuperResolution sr;
    set_superresolution(5, 9, sr);
    // With noise 10, a pixel must stand more than 20 above the background to count.
    const double threshold = 2 * noise;
    constexpr double kRadius = 5;
    for (VihodExt& r : results) {
        if (r.Aux2 != -1) continue;  // measured as a neighbour of its group's head
        if (r.Numbers.empty()) {
            std::vector<pixel> pixels;
            r.Astrob = CircleAperture(frame, r.Peak.Y, r.Peak.X, kRadius, background, threshold,
                                      10, 9, true, sr, pixels);
            continue;
        }
        std::vector<std::vector<pixel>> lists;
        std::vector<double> amplitudes;
        // One list and one amplitude are pushed for each entry of Numbers, even for an index out
        // of range (empty list, amplitude 0), so position n means the same member in all three.
        for (size_t n = 0; n < r.Numbers.size(); ++n) {
            const int32_t j = r.Numbers[n];
            std::vector<pixel> pixels;
            if (j >= 0 && size_t(j) < results.size()) {
                CircleAperture(frame, results[size_t(j)].Peak.Y, results[size_t(j)].Peak.X,
                               kRadius, background, threshold, 10, 9, true, sr, pixels);
                amplitudes.push_back(results[size_t(j)].A);
            } else {
                amplitudes.push_back(0);
            }
            for (auto& p : pixels) p.mark2 = int32_t(n);
            lists.push_back(std::move(pixels));
        }
        for (size_t a = 0; a < lists.size(); ++a) {
            for (size_t b = a + 1; b < lists.size(); ++b) {
                const double total = amplitudes[a] + amplitudes[b];
                // Avoids dividing by zero when neither member has an amplitude.
                if (total == 0) continue;
                for (pixel& p : lists[a]) {
                    for (pixel& q : lists[b]) {
                        if (p.x != q.x || p.y != q.y) continue;
                        // Shares a common pixel in proportion to the amplitudes, so two members do
                        // not both count it in full. With amplitudes 300 and 100, a pixel of 80 in
                        // both lists becomes 60 and 20.
                        p.A *= amplitudes[a] / total;
                        q.A *= amplitudes[b] / total;
                    }
                }
            }
        }
        double all = 0;
        for (size_t n = 0; n < lists.size(); ++n) {
            double s = 0;
            for (const pixel& p : lists[n]) s += p.A;
            const int32_t j = r.Numbers[n];
            if (j >= 0 && size_t(j) < results.size()) results[size_t(j)].Astrob = s;
            all += s;
        }
        // Written after the members' own sums, so a head that is listed in its own Numbers ends
        // with the group's total.
        r.Astrob = all;
    }
}

std::vector<pixel> GetPixBelongAperture(int32_t rows, int32_t columns, double rowCentre,
                                        double columnCentre, double length, double width,
                                        double angle) {
    std::vector<pixel> pixels;
    // Truncation towards zero makes the window symmetric: length 15 gives offsets -7 to 7. The
    // window is a square set by length alone, so a width greater than the length would be cut off.
    const auto lo = static_cast<int64_t>(-0.5 * length);
    const auto hi = static_cast<int64_t>(0.5 * length);
    const auto r0 = static_cast<int64_t>(rowCentre);
    const auto c0 = static_cast<int64_t>(columnCentre);
    for (int64_t i = lo; i <= hi; ++i) {
        for (int64_t j = lo; j <= hi; ++j) {
            if (!pCheckBelongPxlLongAperture(int(j), int(i), 0, 0, length, width, angle)) continue;
            const int64_t y = r0 + i;
            const int64_t x = c0 + j;
            // Row 0 and column 0 are left out. Callers may index a rows by columns array with the
            // result unchecked.
            if (y >= 1 && y < rows && x > 0 && x < columns)
                pixels.push_back(pixel{int32_t(x), int32_t(y), 0, 0, 0});
        }
    }
    return pixels;
}

// Earlier contours win: each one kept masks its aperture, and a later one whose peak lies on the
// mask is erased. Sort the list by preference beforehand. A peak outside the frame is never
// erased.
void BracLongPeakBySegment(int32_t columns, int32_t rows, double length, double angle,
                           std::vector<TObjKontur>& contours) {
    Matrix2D<bool> mask(uint64_t(std::max(rows, 0)), uint64_t(std::max(columns, 0)));
    const auto inside = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && uint64_t(x) < mask.cols && uint64_t(y) < mask.rows;
    };
    for (size_t n = 0; n < contours.size();) {
        const int32_t x = contours[n].Peak.X;
        const int32_t y = contours[n].Peak.Y;
        if (inside(x, y) && mask(uint64_t(y), uint64_t(x))) {
            // The next contour moves into position n, so n must not advance here.
            contours.erase(contours.begin() + std::ptrdiff_t(n));
            continue;
        }
        // GetPixBelongAperture takes rows before columns and y before x, the reverse of this
        // function's own order.
        for (const pixel& p : GetPixBelongAperture(rows, columns, y, x, length, 5, angle))
            mask(uint64_t(p.y), uint64_t(p.x)) = true;
        ++n;
    }
}

}  // namespace vastrelMath
