#pragma once
// Operations on the small square windows that the segment growing cuts around a peak:
// value windows (Matrix2D<double>) and marker maps (Matrix2D<short>, 0 = outside the
// segment, positive = inside). Cross-shaped dilation and erosion, nearest-neighbour
// enlargement and reduction, the disc stamped on tiny segments, the edge-ring test, the
// conversion of a map into frame pixels and the contour's radius and brightness sum.
// Element (row, column); no operation reads or writes outside the matrices it is given.
#include <cstdint>
#include <vector>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"
#include "vastrel/records/RecPeak.h"

namespace vastrelMath {

// Rows first .. last of a map (bounds included) outside of which it is all 0: an operation
// given them looks at those rows alone (and their neighbours as its arms reach) and gives
// what it gives on the whole map. A contour's window is mostly rows of zeros.
struct WindowRows {
    int64_t first = 0, last = INT64_MAX;
};

// Every positive element spreads its value along its row and column by `arm` elements
// into elements that are exactly 0, never into the first or last row (vertical arm) or
// column (horizontal arm). Values come from the input only; where arms meet, the first
// source in row-major order wins. The matrix keeps its id.
void delatation(Matrix2D<double>& matrix, int arm);
void delatation(Matrix2D<short>& matrix, int arm);
// The same of a map that is 0 outside `rows`; the result is 0 outside them widened by the arm.
void delatation(Matrix2D<short>& matrix, int arm, WindowRows rows);
// Rows k0 .. k1 of delatation(matrix, 1), written into `out` (of the matrix's size; code
// 1401 otherwise), whose other rows are left as they were.
void delatationRows(const Matrix2D<double>& matrix, int64_t k0, int64_t k1, Matrix2D<double>& out);

// For rows and columns b + 1 .. n - b + 1 (limited to the inner elements of both maps):
// destination = 1 where count is 5 and the element and its four direct neighbours all
// equal 1 in the source, or where count is 0 and they do not; 0 elsewhere in the range.
// Nothing is written when b > n - b.
void erosia(const Matrix2D<short>& source, int n, int b, int count, Matrix2D<short>& destination,
            WindowRows rows = {});

// Each element becomes a factor x factor block (factor 1: an exact copy with the same
// id). A factor below 1 throws VastrelException 5.
Matrix2D<short> scalingArray(const Matrix2D<short>& matrix, int factor);
Matrix2D<double> scalingArray(const Matrix2D<double>& matrix, int factor);
// rows / factor x cols / factor; each element takes the first non-zero element of its
// block in row-major order (factor 1: an exact copy). A factor below 1 throws.
Matrix2D<short> rescalingArray(const Matrix2D<short>& map, int factor);

// When the map holds exactly 3 positive elements, sets the 5 x 5 square without its
// corners around (c, c), c = rows / 2, to 1 and returns true.
bool addCross(Matrix2D<short>& map, const Matrix2D<double>& values, WindowRows rows = {});

// 1 when an element equal to 1 lies on row i + 1, row rows - i - 2, column i + 1 or
// column cols - i - 2; else 0.
int checkOutBorder(const Matrix2D<short>& map, int i, WindowRows rows = {});

// Frame pixels of the positive map elements, the map centred on the peak: element
// (i, j) is frame row peak.Y + i - e and column peak.X + j - e, e = (rows - 1) / 2 + 1.
// Pixels in the first four or last three rows or columns of the frame are left out.
std::vector<pixel> creatingListPixels(const Matrix2D<double>& frame, const Matrix2D<short>& map,
                                      const TRecPeak& peak, WindowRows rows = {});

// Radius = mean distance of the outline from the peak (+2 for 4 or more outline
// pixels) and Asegm = sum of (value - background) over the segment; both 0 without an
// outline.
void calcParamContour(TObjKontur& contour, double background);
// Sum of (value - background) over the pixels; 0 for none.
double CalcSumBr_Contour(const std::vector<pixel>& pixels, double background);

// C = A - B on rows and columns 1 .. n - 2.
void differenceArrays(const Matrix2D<short>& a, const Matrix2D<short>& b, Matrix2D<short>& c, int n,
                      WindowRows rows = {});
// B = 1 where A > 0, else 0, on rows and columns 1 .. n - 2.
void copyArray(const Matrix2D<short>& a, Matrix2D<short>& b, int n, WindowRows rows = {});
// Inner elements marked 1 whose value is strictly above all 8 neighbours' values, as
// pixels with the row in x and the column in y.
std::vector<pixel> gettingPeaks(Matrix2D<short> map, Matrix2D<double> values);

// A line break, then each row as its values followed by a blank.
void coutArray(Matrix2D<short> map);

}  // namespace vastrelMath
