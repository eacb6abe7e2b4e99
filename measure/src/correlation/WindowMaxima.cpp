// Window maxima, contour sums, plate blanking and the bare file name of the matched-filter
// family.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "measure/correlation/MatchedFilter.h"

// Scans the square of half pixels each way about (x, y), x being the column, clipped to the frame
// with column 0 and row 0 left out. The first of equal values wins, so a tie goes to the lowest
// column, then the lowest row. When no value exceeds the A of a default pixel, that default comes
// back.
pixel MatchedFiltr::SearchMaxPix(int width, int height, const double* data, int x, int y,
                                 int half) {
    pixel best;
    for (int64_t xi = int64_t(x) - half; xi <= int64_t(x) + half; ++xi) {
        if (xi <= 0 || xi >= width) continue;
        for (int64_t yi = int64_t(y) - half; yi <= int64_t(y) + half; ++yi) {
            if (yi <= 0 || yi >= height) continue;
            const double v = data[xi + int64_t(width) * yi];
            if (v > best.A) {
                best.A = v;
                best.x = static_cast<int32_t>(xi);
                best.y = static_cast<int32_t>(yi);
            }
        }
    }
    return best;
}

// Unlike the overload over a plain array, the result holds the row in x and the column in y, and a
// tie goes to the lowest row first.
pixel MatchedFiltr::SearchMaxPix(const Matrix2D<int>& image, int row, int column, int half) {
    pixel best;
    const int64_t rows = int64_t(image.rows), cols = int64_t(image.cols);
    for (int64_t r = std::max<int64_t>(1, int64_t(row) - half); r <= int64_t(row) + half; ++r) {
        if (r >= rows) break;
        for (int64_t c = int64_t(column) - half; c <= int64_t(column) + half; ++c) {
            if (c <= 0 || c >= cols) continue;
            const double v = image.data[r * cols + c];
            if (v > best.A) {
                best.A = v;
                best.x = static_cast<int32_t>(r);
                best.y = static_cast<int32_t>(c);
            }
        }
    }
    return best;
}

void MatchedFiltr::pSearchMaxPix(const Matrix2D<int>& image, std::vector<TObjKontur>& contours,
                                 int half) {
    for (TObjKontur& k : contours) {
        // The weighted centre is taken as (row, column) here.
        const pixel best = SearchMaxPix(image, static_cast<int>(k.Xw), static_cast<int>(k.Yw), half);
        k.Peak.Brightness = best.A;
        k.Peak.X = best.x;
        k.Peak.Y = best.y;
    }
}

// Reads the image at the contour's positions, not the brightness stored in its pixels, and keeps
// the sign: values 12 and 9 over a background of 10 give 2 - 1 = 1. A skipped position takes no
// background off either.
double MatchedFiltr::cSumA(const Matrix2D<int>& image, const TObjKontur& contour,
                           double background) {
    double sum = 0.0;
    const int64_t rows = int64_t(image.rows), cols = int64_t(image.cols);
    for (const pixel& p : contour.Pixels) {
        // x is the row and y the column here.
        if (p.x <= 0 || p.x >= rows || p.y <= 0 || p.y >= cols) continue;
        sum += image.data[int64_t(p.x) * cols + p.y] - background;
    }
    return sum;
}

double MatchedFiltr::pcSumA(const Matrix2D<int>& image, const std::vector<TObjKontur>& contours,
                            double background, double& mean) {
    mean = 0.0;
    for (const TObjKontur& k : contours) mean += cSumA(image, k, background);
    // The mean is per contour, not per pixel; an empty list divides 0.0 by 0 and gives NaN.
    mean /= static_cast<double>(contours.size());
    return mean;
}

// The sign is returned instead of the difference, which as an int would make 0.2 and 0.7 equal.
int MatchedFiltr::compare(const void* a, const void* b) {
    const double x = *static_cast<const double*>(a);
    const double y = *static_cast<const double*>(b);
    if (x < y) return -1;
    if (x > y) return 1;
    return 0;
}

// plate[j][k] stands for frame column x0 + k and row y0 + j. The mask clears single cells, while a
// flag clears the 3 by 3 cells about it. Flags are read only under the plate, so one just outside
// does not clear the plate's edge. plateWidth can be at most 400, the row length of the array.
void MatchedFiltr::BlankPix(int x0, int y0, int plateWidth, int plateHeight, double (*plate)[400],
                            int frameWidth, int frameHeight, const Matrix2D<bool>& mask,
                            const bool* const* flags, double) {
    if (plateWidth <= 0 || plateHeight <= 0) return;
    for (int64_t j = 0; j < plateHeight; ++j) {
        const int64_t i = int64_t(y0) + j;
        if (i <= 0 || i >= frameHeight) continue;
        for (int64_t k = 0; k < plateWidth; ++k) {
            const int64_t c = int64_t(x0) + k;
            if (c <= 0 || c >= frameWidth) continue;
            // A mask smaller than the frame masks nothing beyond its own cells.
            if (uint64_t(i) < mask.rows && uint64_t(c) < mask.cols && mask.data[i * int64_t(mask.cols) + c])
                plate[j][k] = 0.0;
            if (!flags || !flags[i][c]) continue;
            for (int64_t jj = j - 1; jj <= j + 1; ++jj) {
                if (jj < 0 || jj >= plateHeight) continue;
                for (int64_t kk = k - 1; kk <= k + 1; ++kk)
                    if (kk >= 0 && kk < plateWidth) plate[jj][kk] = 0.0;
            }
        }
    }
}

std::string MatchedFiltr::ExtractOnlyFileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Sought in the name alone, once the folders are gone: run.1/frame gives frame, and m31.v2.fit
    // loses just its last part, giving m31.v2.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}
