// Moves of data between frames and fragments. Windows come from the fragment grid; a
// window that reaches past the frame or the fragment (grids outside the design) is cut
// to what exists rather than read or written out of bounds.
#include <algorithm>
#include <cstdint>

#include "FragmentWindow.h"
#include "measure/correlation/Fragments.h"

namespace {

using fragwindow::Clip;
using fragwindow::Span;

// Sets (fill, 0) on rows [r0, r1) x columns [c0, c1), cut to the fragment.
void Fill(fftw_complex* f, const TSize& F, int64_t r0, int64_t r1, int64_t c0, int64_t c1,
          double fill) {
    // Clamping lets addBorder pass strips that are partly or wholly outside; an empty range writes
    // nothing.
    r0 = std::max<int64_t>(r0, 0);
    c0 = std::max<int64_t>(c0, 0);
    r1 = std::min<int64_t>(r1, F.Y);
    c1 = std::min<int64_t>(c1, F.X);
    for (int64_t r = r0; r < r1; ++r) {
        for (int64_t c = c0; c < c1; ++c) {
            f[r * F.X + c][0] = fill;
            f[r * F.X + c][1] = 0.0;
        }
    }
}

}  // namespace

namespace vastrelMath {

// Copies the read window into the real parts of the fragment and zeroes the imaginary ones there.
// Cells outside the window keep their old content, so addBorder has to fill them before a
// transform.
void readFrame(const Matrix2D<double>& frame, const TParamReadWriteFrag& read, const TSize& F,
               fftw_complex* fragment) {
    if (read.SizeX < 1 || read.SizeY < 1) return;
    // The span counts from the window's start: with SrcX = -3 it begins at c = 3, which is frame
    // column 0.
    const Span s = Clip(read, int64_t(frame.rows), int64_t(frame.cols), F.Y, F.X);
    for (int64_t r = s.r0; r < s.r1; ++r) {
        const double* src = frame.data + (read.SrcY + r) * int64_t(frame.cols) + read.SrcX;
        fftw_complex* dst = fragment + (read.DstY + r) * int64_t(F.X) + read.DstX;
        for (int64_t c = s.c0; c < s.c1; ++c) {
            dst[c][0] = src[c];
            dst[c][1] = 0.0;
        }
    }
}

// Fills the strips of the fragment that the read window of the same variant leaves uncovered.
// Variant, borders and F must be those given to setParamFragment, otherwise strips overwrite frame
// data or stale values remain.
void addBorder(fftw_complex* fragment, const double fill, const int variant, const TBorder& B1,
               const TBorder& B2, const TSize& F) {
    const int64_t Fx = F.X, Fy = F.Y;
    const int64_t L1 = B1.Left, T1 = B1.Top, R1 = B1.Right, Bo1 = B1.Bottom;
    const int64_t R2 = B2.Right, Bo2 = B2.Bottom;
    auto fill_ = [&](int64_t r0, int64_t r1, int64_t c0, int64_t c1) {
        Fill(fragment, F, r0, r1, c0, c1, fill);
    };
    switch (variant) {
        case 1:
            fill_(0, T1, 0, Fx);
            // Starts below the top strip, which already covers the corner.
            fill_(T1, Fy, 0, L1);
            break;
        case 2:
            fill_(0, T1, 0, Fx);
            break;
        case 3:
            fill_(0, T1, 0, Fx);
            fill_(T1, Fy, Fx - R2, Fx);
            break;
        case 4:
            fill_(0, Fy, 0, L1);
            break;
        // An inner part has frame data on all sides, so there is nothing to fill.
        case 5:
            break;
        case 6:
            // Last column: only the right side lacks data, and its width comes from the last
            // part's border.
            fill_(0, Fy, Fx - R2, Fx);
            break;
        case 7:
            fill_(0, Fy, 0, L1);
            fill_(Fy - Bo2, Fy, L1, Fx);
            break;
        case 8:
            fill_(Fy - Bo2, Fy, 0, Fx);
            break;
        case 9:
            fill_(0, Fy, Fx - R2, Fx);
            fill_(Fy - Bo2, Fy, 0, Fx - R2);
            break;
        case 10:
            fill_(0, Fy, 0, L1);
            fill_(0, T1, L1, Fx);
            // A single row lacks data both above and below, so both strips are filled here.
            fill_(Fy - Bo1, Fy, L1, Fx);
            break;
        case 11:
            fill_(0, T1, 0, Fx);
            fill_(Fy - Bo1, Fy, 0, Fx);
            break;
        case 12:
            fill_(0, T1, 0, Fx);
            fill_(Fy - Bo1, Fy, 0, Fx);
            fill_(T1, Fy - Bo1, Fx - R2, Fx);
            break;
        case 13:
            fill_(0, T1, 0, Fx);
            fill_(T1, Fy, 0, L1);
            fill_(T1, Fy, Fx - R1, Fx);
            break;
        case 14:
            fill_(0, Fy, 0, L1);
            fill_(0, Fy, Fx - R1, Fx);
            break;
        case 15:
            fill_(0, Fy, 0, L1);
            fill_(0, Fy, Fx - R1, Fx);
            fill_(Fy - Bo2, Fy, L1, Fx - R1);
            break;
        // A single part is framed on all four sides; the horizontal strips leave out the corners
        // already filled.
        default:
            fill_(0, Fy, 0, L1);
            fill_(0, Fy, Fx - R1, Fx);
            fill_(0, T1, L1, Fx - R1);
            fill_(Fy - Bo1, Fy, L1, Fx - R1);
            break;
    }
}

// Squares the real part and ignores the imaginary one, so it suits real images only. Source and
// destination may be the same array.
void calcPow2Image(const fftw_complex* source, const int columns, const int rows,
                   fftw_complex* destination) {
    if (columns <= 0 || rows <= 0) return;
    const int64_t n = int64_t(columns) * rows;
    for (int64_t k = 0; k < n; ++k) {
        destination[k][0] = source[k][0] * source[k][0];
        destination[k][1] = 0.0;
    }
}

// The reverse of readFrame: the fragment is now the source, so its sizes come first in Clip. Only
// real parts are stored, and destination cells outside the window stay as they are.
void saveFrame(Matrix2D<double>& destination, const fftw_complex* fragment,
               const TParamReadWriteFrag& write, const TSize& F) {
    if (write.SizeX < 1 || write.SizeY < 1) return;
    const Span s = Clip(write, F.Y, F.X, int64_t(destination.rows), int64_t(destination.cols));
    for (int64_t r = s.r0; r < s.r1; ++r) {
        const fftw_complex* src = fragment + (write.SrcY + r) * int64_t(F.X) + write.SrcX;
        double* dst = destination.data + (write.DstY + r) * int64_t(destination.cols) + write.DstX;
        for (int64_t c = s.c0; c < s.c1; ++c) dst[c] = src[c][0];
    }
}

// Stores the normalised correlation a * b * Re / deviation. The mask and the deviation have the
// fragment's layout and share the index k with the correlation.
void saveFrameCorr(Matrix2D<double>& destination, const fftw_complex* correlation,
                   const bool* valid, const double* deviation, const TParamReadWriteFrag& write,
                   const TSize& F, const double a, const double b) {
    if (write.SizeX < 1 || write.SizeY < 1) return;
    const Span s = Clip(write, F.Y, F.X, int64_t(destination.rows), int64_t(destination.cols));
    for (int64_t r = s.r0; r < s.r1; ++r) {
        double* dst = destination.data + (write.DstY + r) * int64_t(destination.cols) + write.DstX;
        for (int64_t c = s.c0; c < s.c1; ++c) {
            const int64_t k = (write.SrcY + r) * int64_t(F.X) + write.SrcX + c;
            // The mask is checked first, so deviation is not divided by where valid is false; such
            // cells get 0. Correlation 6 with a = 0.5, b = 2 and deviation 3 gives 2.
            dst[c] = valid[k] ? a * b * correlation[k][0] / deviation[k] : 0.0;
        }
    }
}

}  // namespace vastrelMath

namespace vastrelUtils {

// Returns part (i, j) with a border of bY rows and bX columns on each side, taken from the frame
// where it exists and set to fill elsewhere. With 10 columns, nX = 3, bX = 2 and j = 2 the part is
// 4 wide and the result 8: frame columns 4 to 9 and two columns of fill.
Matrix2D<double> getFragment(const Matrix2D<double>& frame, const int bY, const int bX,
                             const double fill, const int nY, const int nX, const int i,
                             const int j) {
    // A single part (or indexes outside the grid) is the frame itself, without borders.
    if (calcVariant(nY, nX, i, j) == 0) return frame;
    const int64_t rows = int64_t(frame.rows);
    const int64_t cols = int64_t(frame.cols);
    const int64_t partY = rows / nY;
    const int64_t partX = cols / nX;
    // The last part takes the remainder, by the same rule as calcSizePartAxis.
    const int64_t height = i == nY - 1 ? rows - partY * (nY - 1) : partY;
    const int64_t width = j == nX - 1 ? cols - partX * (nX - 1) : partX;
    // A negative border trims the part instead, and the size stops at 0 when nothing is left.
    const int64_t outRows = std::max<int64_t>(0, height + 2 * int64_t(bY));
    const int64_t outCols = std::max<int64_t>(0, width + 2 * int64_t(bX));
    Matrix2D<double> out(static_cast<uint64_t>(outRows), static_cast<uint64_t>(outCols));
    const int64_t y0 = partY * i - bY;
    const int64_t x0 = partX * j - bX;
    for (int64_t r = 0; r < outRows; ++r) {
        const int64_t fy = y0 + r;
        for (int64_t c = 0; c < outCols; ++c) {
            const int64_t fx = x0 + c;
            const bool inside = fy >= 0 && fy < rows && fx >= 0 && fx < cols;
            out.data[r * outCols + c] = inside ? frame.data[fy * cols + fx] : fill;
        }
    }
    return out;
}

// Puts the inside of a fragment from getFragment back in its place, overwriting the destination
// rather than summing. The destination must have the size of the original frame, because the part
// offsets are computed from it.
void addFragment(const Matrix2D<double>& fragment, const int bY, const int bX, const int nY,
                 const int nX, const int i, const int j, Matrix2D<double>& destination) {
    if (nY < 1 || nX < 1) return;
    const int64_t fRows = int64_t(fragment.rows);
    const int64_t fCols = int64_t(fragment.cols);
    // Borders that use up the whole fragment leave no inside to copy.
    if (bY >= fRows - bY || bX >= fCols - bX) return;
    const int64_t dRows = int64_t(destination.rows);
    const int64_t dCols = int64_t(destination.cols);
    const int64_t partY = dRows / nY;
    const int64_t partX = dCols / nX;
    // The extra limits matter for a negative border, which would otherwise start before the
    // fragment or run past its end.
    for (int64_t r = std::max<int64_t>(bY, 0); r < fRows - bY && r < fRows; ++r) {
        const int64_t dy = partY * i + r - bY;
        if (dy < 0 || dy >= dRows) continue;
        for (int64_t c = std::max<int64_t>(bX, 0); c < fCols - bX && c < fCols; ++c) {
            // Takes the border off again: with part width 3, j = 2 and bX = 2, fragment column 2
            // lands in column 6.
            const int64_t dx = partX * j + c - bX;
            if (dx < 0 || dx >= dCols) continue;
            destination.data[dy * dCols + dx] = fragment.data[r * fCols + c];
        }
    }
}

}  // namespace vastrelUtils

namespace {

// Fills the enlarged matrix with v first and then copies m over it at (top, left). The extra rows
// and columns must be at least top and left, or the copy would leave the new matrix.
Matrix2D<double> Pad(const Matrix2D<double>& m, int64_t top, int64_t left, int64_t extraRows,
                     int64_t extraCols, double v) {
    const uint64_t rows = m.rows + uint64_t(extraRows);
    const uint64_t cols = m.cols + uint64_t(extraCols);
    Matrix2D<double> out(rows, cols);
    std::fill(out.data, out.data + out.size(), v);
    for (uint64_t r = 0; r < m.rows; ++r)
        for (uint64_t c = 0; c < m.cols; ++c) out(r + uint64_t(top), c + uint64_t(left)) = m(r, c);
    return out;
}

}  // namespace

// Negative paddings would cut the matrix; they are taken as none.
Matrix2D<double> padarray(const Matrix2D<double>& m, const int pY, const int pX, const double v) {
    const int64_t y = std::max(pY, 0);
    const int64_t x = std::max(pX, 0);
    // Padding goes on both sides: a 3 x 4 matrix with pY = 1 and pX = 2 becomes 5 x 8, with its
    // data starting at (1, 2).
    return Pad(m, y, x, 2 * y, 2 * x, v);
}

// Adds rows below and columns to the right only, so element (0, 0) stays at the origin and the
// data gains no shift in the spectrum. A 3 x 4 matrix with pY = 1 and pX = 2 becomes 4 x 6.
Matrix2D<double> padarray4frequencyDomain(const Matrix2D<double>& m, const int pY, const int pX,
                                          const double v) {
    const int64_t y = std::max(pY, 0);
    const int64_t x = std::max(pX, 0);
    return Pad(m, 0, 0, y, x, v);
}
