/*
 * Picks out the pixels of a rectangle turned by an angle in degrees about a centre, to mark them
 * in a mask or to list them with the background taken off and return their sum. The area functions
 * share one scan, which clips the rectangle's bounding box to the frame and hands over the pixels
 * that pass the same test as the single-pixel check. Columns run along x and rows along y, and row
 * 0 and column 0 are never visited. Pixel lists are appended to, not cleared, so a caller may
 * gather several apertures in one list.
 */
#include "measure/correlation/LongApertures.h"

#include <algorithm>
#include <cmath>

#include "vastrel/core/FuncRes.h"

namespace {

constexpr int kSizeMismatch = 1401;
constexpr double kPi = 3.141592653589793;

// cos and sin of an angle in degrees. Whole multiples of 90 degrees are taken exactly:
// cos(pi / 2) = 6e-17 would otherwise push offsets lying exactly on an upright
// aperture's side out on one side only.
void CosSinDegrees(double angle, double& c, double& s) {
    if (std::isfinite(angle) && std::fmod(angle, 90.0) == 0) {
        // Brings any number of turns down to a table index 0 to 3: 450 degrees gives 5, then 1
        // (cos 0, sin 1); -90 gives -1, then 3 (cos 0, sin -1).
        double quarter = std::fmod(angle / 90.0, 4.0);
        if (quarter < 0) quarter += 4;
        static constexpr double kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
        c = kCos[static_cast<int>(quarter)];
        s = kSin[static_cast<int>(quarter)];
        return;
    }
    const double radians = angle / 180 * kPi;
    c = std::cos(radians);
    s = std::sin(radians);
}

// Turns the offset into the aperture's own axes and compares it with the half sizes, sides
// included. With length 10, width 4 and 90 degrees, the offset dx = 2, dy = 5 gives along 5 and
// across -2, a corner that still counts. A NaN fails both comparisons and is outside.
bool Inside(double dx, double dy, double length, double width, double c, double s) {
    const double along = dx * c + dy * s;
    const double across = dy * c - dx * s;
    return std::fabs(across) <= width / 2 && std::fabs(along) <= length / 2;
}

// Calls take(row, column) for every pixel of the aperture around the whole-pixel centre
// that lies in rows 1 .. rows - 1 and columns 1 .. cols - 1, row by row. The scan covers
// the turned rectangle's bounding box, so no part of a wide or turned aperture is cut.
template <class Take>
void ScanLongAperture(double rowCentre, double colCentre, double length, double width, double angle, uint64_t rows,
                      uint64_t cols, Take take) {
    double c = 0, s = 0;
    CosSinDegrees(angle, c, s);
    // Half the height and width of the turned rectangle's box, rounded up: length 10 and width 4
    // at 90 degrees give 5 rows and 2 columns either side.
    const double halfRows = std::ceil((length * std::fabs(s) + width * std::fabs(c)) / 2);
    const double halfCols = std::ceil((length * std::fabs(c) + width * std::fabs(s)) / 2);
    // Written as negations so that a NaN size or angle is refused along with a negative extent.
    if (!(halfRows >= 0) || !(halfCols >= 0) || !std::isfinite(rowCentre) || !std::isfinite(colCentre)) return;
    // Subtracting 1.0 rather than 1 keeps this in floating point: a frame of 0 rows gives -1 here,
    // where unsigned arithmetic would wrap to a huge limit.
    const double rowLo = std::max(rowCentre - halfRows, 1.0), rowHi = std::min(rowCentre + halfRows, rows - 1.0);
    const double colLo = std::max(colCentre - halfCols, 1.0), colHi = std::min(colCentre + halfCols, cols - 1.0);
    if (!(rowLo <= rowHi) || !(colLo <= colHi)) return;
    // The casts to unsigned rely on the return above, which leaves both limits at 1 or more.
    for (auto r = static_cast<uint64_t>(rowLo); r <= static_cast<uint64_t>(rowHi); ++r)
        for (auto k = static_cast<uint64_t>(colLo); k <= static_cast<uint64_t>(colHi); ++k)
            if (Inside(static_cast<double>(k) - colCentre, static_cast<double>(r) - rowCentre, length, width, c, s))
                take(r, k);
}

void Append(std::vector<pixel>& pixels, uint64_t row, uint64_t column, double value) {
    pixel p;
    p.x = static_cast<int32_t>(column);
    p.y = static_cast<int32_t>(row);
    p.A = value;
    pixels.push_back(p);
}

}  // namespace

namespace vastrelMath {

double shiftCoordinatePxl(double a, double b) { return a - b; }

// Gives u along the direction of the angle and v across it: at 90 degrees the point (0, 3) becomes
// u = 3, v = 0.
void rotationCoordinatePxl(double x, double y, double angle, double& u, double& v) {
    double c = 0, s = 0;
    CosSinDegrees(angle, c, s);
    u = x * c + y * s;
    v = y * c - x * s;
}

void transformationCoordinatePxl(double x, double y, double xc, double yc, double angle, double& along,
                                 double& across) {
    rotationCoordinatePxl(shiftCoordinatePxl(x, xc), shiftCoordinatePxl(y, yc), angle, along, across);
}

// Knows no frame and does not round the centre, so it can accept pixels of row 0 or column 0 that
// the scan leaves out.
bool pCheckBelongPxlLongAperture(int x, int y, double xc, double yc, double length, double width, double angle) {
    double c = 0, s = 0;
    CosSinDegrees(angle, c, s);
    return Inside(shiftCoordinatePxl(x, xc), shiftCoordinatePxl(y, yc), length, width, c, s);
}

// Only sets marks and clears none, so calls for several apertures add up in one mask.
void blanckPixLongApertur(int row, int column, double length, double width, double angle, Matrix2D<bool>& mask) {
    ScanLongAperture(row, column, length, width, angle, mask.rows, mask.cols,
                     [&](uint64_t r, uint64_t k) { mask(r, k) = true; });
}

// Here the column comes before the row, the reverse of the other overloads.
double calcPixLongApertur(const Matrix2D<double>& frame, const Matrix2D<bool>& mask, int column, int row,
                          double background, double length, double width, double angle, double threshold,
                          std::vector<pixel>& pixels) {
    // The scan is clipped to the frame alone, so a smaller mask would be read outside its bounds.
    if (mask.rows != frame.rows || mask.cols != frame.cols)
        vastrelUtils::ThrowErrCode(kSizeMismatch, "long aperture: the mask and the frame differ in size");
    double sum = 0;
    ScanLongAperture(row, column, length, width, angle, frame.rows, frame.cols, [&](uint64_t r, uint64_t k) {
        const double v = frame(r, k) - background;
        // A pixel exactly at the threshold is dropped, and so is a NaN.
        if (mask(r, k) || !(v > threshold)) return;
        Append(pixels, r, k, v);
        sum += v;
    });
    return sum;
}

// Cuts the fraction off the centre (12.7 becomes 12) and applies no threshold: pixels below the
// background are listed too, and lower the sum.
double calcPixLongApertur(double row, double column, const Matrix2D<int>& frame, double background, double length,
                          double width, double angle, std::vector<pixel>& pixels) {
    double sum = 0;
    ScanLongAperture(std::trunc(row), std::trunc(column), length, width, angle, frame.rows, frame.cols,
                     [&](uint64_t r, uint64_t k) {
                         const double v = frame(r, k) - background;
                         Append(pixels, r, k, v);
                         sum += v;
                     });
    return sum;
}

double calcPixLongApertur(int row, int column, const Matrix2D<double>& frame, double background, double length,
                          double width, double angle, double threshold, std::vector<pixel>& pixels) {
    double sum = 0;
    ScanLongAperture(row, column, length, width, angle, frame.rows, frame.cols, [&](uint64_t r, uint64_t k) {
        const double v = frame(r, k) - background;
        if (!(v > threshold)) return;
        Append(pixels, r, k, v);
        sum += v;
    });
    return sum;
}

}  // namespace vastrelMath
