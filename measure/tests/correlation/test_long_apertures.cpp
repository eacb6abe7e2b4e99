// Long apertures: membership, the scans' frame limits, masks and thresholds, the turned
// rectangle's whole box, and agreement with shapely's turned rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "ThrownCode.h"
#include "measure/correlation/LongApertures.h"

using namespace vastrelMath;

namespace {

// Expected pixels are kept as column and row, the same x and y that a collected pixel carries,
// while frames and masks are indexed (row, column). Mixing the two orders is the easiest mistake
// to make in this file.
struct Point {
    int x, y;
};

// Up to 100 columns wide, no two pixels share a value, so a value names its pixel and swapped
// indices show: (2, 5) holds 1205 and (5, 2) holds 1502.
Matrix2D<double> Ramp(int rows, int cols) {
    Matrix2D<double> f(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) f(r, c) = 1000 + 100 * r + c;
    return f;
}

// The callers pass lists of whole numbers, which doubles add exactly, so the result can be
// compared with a scan's own sum by EXPECT_EQ.
double Sum(const std::vector<pixel>& list) {
    double s = 0;
    for (const pixel& p : list) s += p.A;
    return s;
}

// Pixels of an aperture scanned over the square of offsets -half .. half around
// (row, column), as a scan bounded by the length alone does.
std::vector<Point> SquareScan(int row, int column, int half, double length, double width, double angle, int rows,
                              int cols) {
    std::vector<Point> out;
    // Rows run outermost and columns within them because ExpectSameList compares by index, so the
    // order is part of what is expected. Row 0 and column 0 are dropped by the strict tests
    // against zero, as in the scans.
    for (int i = -half; i <= half; ++i)
        for (int j = -half; j <= half; ++j)
            if (pCheckBelongPxlLongAperture(j, i, 0, 0, length, width, angle) && row + i > 0 && row + i < rows &&
                column + j > 0 && column + j < cols)
                out.push_back({column + j, row + i});
    return out;
}

// An ASSERT here returns from this helper only, so a calling loop goes on to its next case after a
// mismatch; the caller's SCOPED_TRACE tells which case it was.
void ExpectSameList(const std::vector<pixel>& got, const std::vector<Point>& want, const Matrix2D<double>& frame,
                    double background) {
    // The sizes must agree first, since the loop indexes both lists up to the length of the
    // collected one.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(got[k].x, want[k].x) << k;
        ASSERT_EQ(got[k].y, want[k].y) << k;
        ASSERT_EQ(got[k].A, frame(want[k].y, want[k].x) - background) << k;
        ASSERT_EQ(got[k].bad, 0);
        ASSERT_EQ(got[k].mark2, 0);
    }
}

}  // namespace

TEST(LongApertures, CoordinateTransforms) {
    EXPECT_EQ(shiftCoordinatePxl(7.5, 2.25), 5.25);
    double u = 0, v = 0;
    // The axes turn, not the point: u = x cos + y sin and v = y cos - x sin. For (2, 1) at 30
    // degrees that is about 2.232 and -0.134.
    rotationCoordinatePxl(2, 1, 30, u, v);
    EXPECT_NEAR(u, 2 * std::cos(M_PI / 6) + std::sin(M_PI / 6), 1e-15);
    EXPECT_NEAR(v, std::cos(M_PI / 6) - 2 * std::sin(M_PI / 6), 1e-15);
    // Taking the centre (3, 3) off (5, 4) leaves (2, 1), so the same two numbers as above must
    // come back.
    transformationCoordinatePxl(5, 4, 3, 3, 30, u, v);
    EXPECT_NEAR(u, 2 * std::cos(M_PI / 6) + std::sin(M_PI / 6), 1e-15);
    EXPECT_NEAR(v, std::cos(M_PI / 6) - 2 * std::sin(M_PI / 6), 1e-15);
    // Upright angles turn exactly.
    const double angles[][3] = {{90, 1, -2}, {-270, 1, -2}, {450, 1, -2}, {180, -2, -1}, {-90, -1, 2}, {360, 2, 1}};
    for (const auto& a : angles) {
        // Each row holds the angle and the expected u and v. The comparison is exact, which a
        // plain cosine would miss: cos(M_PI / 2) is about 6e-17 in doubles, not zero. At 90
        // degrees (2, 1) becomes (1, -2), and -270 and 450 must give the same.
        rotationCoordinatePxl(2, 1, a[0], u, v);
        EXPECT_EQ(u, a[1]) << a[0];
        EXPECT_EQ(v, a[2]) << a[0];
    }
}

TEST(LongApertures, Membership) {
    struct Case {
        double angle;
        int x, y;
        bool inside;
    } cases[] = {
        {0, 5, 1, true},    {0, -5, -1, true},  {0, 6, 0, false},    {0, 0, 2, false},
        {90, 1, 5, true},   {90, 5, 1, false},  {90, -1, 5, true},   {90, 1, -5, true},
        {90, -1, -5, true}, {90, 0, 6, false},  {180, 5, 1, true},   {180, -5, 1, true},
        {-90, -1, 5, true}, {270, 1, -5, true}, {45, 3, 3, true},    {45, 4, 4, false},
        {45, 1, -1, false}, {45, 0, 0, true},   {-30, 4, -2, true},  {-30, 4, 2, false},
    };
    // Length 10 and width 2 give half-sides 5 and 1, both inclusive. At 45 degrees (3, 3) lies
    // 4.24 along and is inside, (4, 4) lies 5.66 along and is outside, and (1, -1) lies 1.41
    // across and is outside.
    for (const Case& k : cases)
        EXPECT_EQ(pCheckBelongPxlLongAperture(k.x, k.y, 0, 0, 10, 2, k.angle), k.inside)
            << "angle " << k.angle << ", point " << k.x << ", " << k.y;
    // Square ends: just beyond an end is outside even well within the width, and just
    // beyond a side outside even well within the length.
    EXPECT_TRUE(pCheckBelongPxlLongAperture(5, 0, 0, 0.9, 10, 2, 0));
    // Moving the centre by -1e-9 puts the point 5.000000001 along, past the half-length of 5, so
    // membership has no tolerance wider than that.
    EXPECT_FALSE(pCheckBelongPxlLongAperture(5, 0, -1e-9, 0.9, 10, 2, 0));
    EXPECT_FALSE(pCheckBelongPxlLongAperture(0, 1, 3, -1e-9, 10, 2, 0));
    // The centre is taken off first.
    EXPECT_TRUE(pCheckBelongPxlLongAperture(105, 201, 100, 200, 10, 2, 0));
    EXPECT_FALSE(pCheckBelongPxlLongAperture(106, 200, 100, 200, 10, 2, 0));
}

TEST(LongApertures, NegativeLengthCollectsNothing) {
    const Matrix2D<double> frame = Ramp(30, 30);
    Matrix2D<int> ints(30, 30);
    Matrix2D<bool> mask(30, 30);
    // Two entries are there beforehand, so a scan that cleared the list would be noticed as well
    // as one that appended to it.
    std::vector<pixel> list(2);
    for (double angle : {0.0, 33.0, 90.0}) {
        EXPECT_EQ(calcPixLongApertur(frame, mask, 15, 15, 0, -6, 20, angle, -1e9, list), 0.0);
        EXPECT_EQ(calcPixLongApertur(15.0, 15.0, ints, 0, -6, 20, angle, list), 0.0);
        EXPECT_EQ(calcPixLongApertur(15, 15, frame, 0, -6, 20, angle, -1e9, list), 0.0);
        blanckPixLongApertur(15, 15, -6, 20, angle, mask);
    }
    EXPECT_EQ(list.size(), 2u);
    for (uint64_t k = 0; k < mask.size(); ++k) ASSERT_FALSE(mask.data[k]);
}

TEST(LongApertures, FrameEdges) {
    const Matrix2D<double> frame = Ramp(6, 7);
    // Centred on (row 1, column 1), offsets -2 .. 2 both ways: rows and columns 0 are
    // never taken, the last row and column are.
    std::vector<pixel> list;
    // The threshold of -1e9 lets through whatever the ramp holds, so only geometry and frame
    // limits decide here and in the calls below.
    const double sum = calcPixLongApertur(1, 1, frame, 0, 4, 4, 0, -1e9, list);
    std::vector<Point> want;
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) want.push_back({c, r});
    ExpectSameList(list, want, frame, 0);
    EXPECT_EQ(sum, Sum(list));
    list.clear();
    // Around row 5, column 6 the aperture asks for rows 3 to 7 and columns 4 to 8; the 6 by 7
    // frame leaves rows 3 to 5 and columns 4 to 6, nine pixels.
    calcPixLongApertur(5, 6, frame, 0, 4, 4, 0, -1e9, list);
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list.front().x, 4);
    EXPECT_EQ(list.front().y, 3);
    EXPECT_EQ(list.back().x, 6);
    EXPECT_EQ(list.back().y, 5);
    // A centre far outside the frame, and an empty frame, collect nothing.
    list.clear();
    EXPECT_EQ(calcPixLongApertur(-50, 3, frame, 0, 10, 4, 0, -1e9, list), 0.0);
    EXPECT_EQ(calcPixLongApertur(3, 3, Matrix2D<double>(), 0, 10, 4, 0, -1e9, list), 0.0);
    EXPECT_TRUE(list.empty());
    // An upright aperture far longer than the frame, centred far beyond it, still covers
    // columns 1 .. 5 of every row it crosses.
    EXPECT_EQ(calcPixLongApertur(1e300, 3.0, Matrix2D<int>(6, 7), -1, 1e301, 4, 90, list), 25.0);
    // Rows 1 to 5 by columns 1 to 5. With a background of -1 each zero pixel contributes 1, so the
    // sum above is also a pixel count. The centre 1e300 does not fit an int, so it must be limited
    // before any conversion.
    EXPECT_EQ(list.size(), 25u);
    // Mask bounds for the marking scan.
    Matrix2D<bool> mask(4, 4);
    // Offsets of -4 to 4 around (0, 0) cover the whole 4 by 4 mask, so whatever stays unset is due
    // to the rule on row 0 and column 0.
    blanckPixLongApertur(0, 0, 8, 8, 0, mask);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(mask(r, c), r > 0 && c > 0) << r << "," << c;
}

TEST(LongApertures, VariantRules) {
    Matrix2D<double> frame = Ramp(20, 20);
    const double background = 1000;
    // (a) skips masked pixels and values equal to the threshold.
    Matrix2D<bool> mask(20, 20);
    mask(10, 9) = true;
    // The threshold is compared after the background is taken off: 1500 - 1000 equals 500, and
    // only strictly greater values are kept.
    frame(10, 11) = 1000 + 500;  // value - background == threshold
    std::vector<pixel> a;
    const double sumA = calcPixLongApertur(frame, mask, 10, 10, background, 4, 1, 0, 500, a);
    // Row 10, columns 8..12 (values 1008 .. 1012 above the background), minus 9 and 11.
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].x, 8);
    EXPECT_EQ(a[1].x, 10);
    EXPECT_EQ(a[2].x, 12);
    EXPECT_EQ(sumA, 1008 + 1010 + 1012);
    // (c) the same without the mask: only the equal value is skipped.
    std::vector<pixel> c;
    EXPECT_EQ(calcPixLongApertur(10, 10, frame, background, 4, 1, 0, 500, c), 1008 + 1009 + 1010 + 1012);
    EXPECT_EQ(c.size(), 4u);
    // (b) takes every pixel, negative ones too, around the truncated centre.
    Matrix2D<int> ints(20, 20);
    for (int r = 0; r < 20; ++r)
        for (int k = 0; k < 20; ++k) ints(r, k) = r * 20 + k;
    std::vector<pixel> b;
    // The centre (10.9, 5.99) becomes row 10, column 5; rounding would give row 11, column 6.
    // Length 2 then takes columns 4 to 6, whose values 204, 205 and 206 leave -1.5, -0.5 and 0.5.
    const double sumB = calcPixLongApertur(10.9, 5.99, ints, 205.5, 2, 1, 0, b);
    ASSERT_EQ(b.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(b[k].y, 10);
        EXPECT_EQ(b[k].x, 4 + k);
        EXPECT_EQ(b[k].A, 200 + 4 + k - 205.5);
    }
    EXPECT_EQ(sumB, -1.5 - 0.5 + 0.5);
    // Lists are appended to.
    calcPixLongApertur(10, 10, frame, background, 4, 1, 0, 500, c);
    EXPECT_EQ(c.size(), 8u);
    // Marking sets only.
    Matrix2D<bool> marks(20, 20);
    marks(0, 0) = true;
    blanckPixLongApertur(10, 10, 4, 1, 0, marks);
    int set = 0;
    for (uint64_t k = 0; k < marks.size(); ++k) set += marks.data[k];
    // Five pixels from columns 8 to 12 of row 10, plus the one at (0, 0) that was set beforehand
    // and must survive.
    EXPECT_EQ(set, 6);
    EXPECT_TRUE(marks(10, 12) && marks(10, 8) && marks(0, 0));
    // The mask is one column narrower than the frame, and the masked scan must throw instead of
    // reading it.
    EXPECT_EQ(orvextest::ThrownCode([&] {
                  std::vector<pixel> l;
                  calcPixLongApertur(frame, Matrix2D<bool>(20, 19), 10, 10, 0, 4, 1, 0, 0, l);
              }),
              1401);
}

// Where a square bounded by the length holds the whole rectangle, the scans give exactly
// that square's pixels in its order; a wide or turned rectangle is collected whole.
TEST(LongApertures, ScanCoversTheWholeRectangle) {
    const int rows = 60, cols = 60;
    const Matrix2D<double> frame = Ramp(rows, cols);
    Matrix2D<int> ints(rows, cols);
    // The integer frame repeats the ramp's values, so lists collected from it can be checked
    // against the double frame too.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) ints(r, c) = 1000 + 100 * r + c;
    std::mt19937 gen(21);
    std::uniform_real_distribution<double> length(1, 40), width(0.2, 8), turn(-360, 360);
    std::uniform_int_distribution<int> centre(-5, 64), quarter(-4, 4);
    int compared = 0;
    for (int n = 0; n < 400; ++n) {
        // Every fourth case has a whole length and a width in half pixels, and every third is
        // turned by a multiple of 90 degrees, so some sides fall exactly on pixel centres. The
        // cases share one generator, so an added draw changes those after it.
        const double l = n % 4 == 0 ? std::round(length(gen)) : length(gen);
        const double w = n % 4 == 0 ? std::round(width(gen) * 2) / 2 : width(gen);
        const double angle = n % 3 == 0 ? 90.0 * quarter(gen) : turn(gen);
        const int row = centre(gen), column = centre(gen);
        const double t = angle / 180 * M_PI;
        // Half the longer side of the upright box around the turned rectangle. Length 10 and width
        // 2 give 5 at 0 degrees and about 4.24 at 45.
        const double halfBox = std::max(l * std::fabs(std::cos(t)) + w * std::fabs(std::sin(t)),
                                        l * std::fabs(std::sin(t)) + w * std::fabs(std::cos(t))) / 2;
        SCOPED_TRACE(testing::Message() << "l " << l << ", w " << w << ", angle " << angle << ", centre " << row << ", "
                                        << column);
        // SquareScan is a fair reference only if its square holds the whole rectangle. Length 10
        // gives offsets up to 6, enough for a half-box of 5; length 4 with width 12 gives 3
        // against 6 and is skipped. The 1e-6 keeps rounding from deciding a borderline case.
        if (halfBox <= static_cast<int>(l / 2 + 1) - 1e-6) {
            const std::vector<Point> want =
                SquareScan(row, column, static_cast<int>(l / 2 + 1), l, w, angle, rows, cols);
            std::vector<pixel> c;
            const double sumC = calcPixLongApertur(row, column, frame, 0, l, w, angle, -1e9, c);
            EXPECT_EQ(sumC, Sum(c));
            ExpectSameList(c, want, frame, 0);
            Matrix2D<bool> none(rows, cols);
            std::vector<pixel> a;
            // This overload takes the column before the row, unlike the one above; the randomly
            // drawn centres would expose a swap.
            calcPixLongApertur(frame, none, column, row, 0, l, w, angle, -1e9, a);
            ExpectSameList(a, want, frame, 0);
            ++compared;
        }
        // The square is one pixel smaller here, so upright rectangles never qualify: their
        // half-box is at least l / 2. At 45 degrees, length 10 and width 2 do, with 4.24 against
        // 5.
        if (halfBox <= static_cast<int>(l / 2) - 1e-6) {
            const std::vector<Point> want = SquareScan(row, column, static_cast<int>(l / 2), l, w, angle, rows, cols);
            std::vector<pixel> b;
            // The centre is truncated toward zero.
            const double rowAt = row + (row >= 0 ? 0.75 : -0.75), columnAt = column + (column >= 0 ? 0.25 : -0.25);
            // A row of -3 is passed as -3.75 and must come back to -3, where rounding down would
            // give -4.
            const double sumB = calcPixLongApertur(rowAt, columnAt, ints, 0, l, w, angle, b);
            EXPECT_EQ(sumB, Sum(b));
            ExpectSameList(b, want, frame, 0);
        }
    }
    // Guards against a change to the ranges that would leave the comparison above with hardly any
    // cases.
    EXPECT_GT(compared, 100);
    // Wider than long: 5 columns by 13 rows, where the square of the length reaches only
    // rows -3 .. 3.
    std::vector<pixel> wide;
    calcPixLongApertur(30, 30, frame, 0, 4, 12, 0, -1e9, wide);
    EXPECT_EQ(wide.size(), 65u);
    EXPECT_EQ(wide.front().y, 24);
    EXPECT_EQ(wide.back().y, 36);
    // The square of offsets -3 to 3 keeps 7 of the 13 rows, 35 pixels of the 65, which shows that
    // the scan needs the width as well as the length.
    std::vector<Point> cut = SquareScan(30, 30, 3, 4, 12, 0, rows, cols);
    EXPECT_EQ(cut.size(), 35u);
    // A turned square's corners reach past the square of its length.
    Matrix2D<bool> mask(rows, cols);
    blanckPixLongApertur(30, 30, 10, 14, 30, mask);
    int marked = 0, beyond = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // The half-box is about 8.6 pixels around (30, 30), well within the frame, so the mask
            // must equal plain membership with no frame limit interfering. Offsets above 6 lie
            // outside the square that length 10 alone would give.
            const bool in = pCheckBelongPxlLongAperture(c, r, 30, 30, 10, 14, 30);
            EXPECT_EQ(mask(r, c), in) << r << "," << c;
            marked += in;
            beyond += in && (std::abs(r - 30) > 6 || std::abs(c - 30) > 6);
        }
    EXPECT_GT(beyond, 0);
    EXPECT_GT(marked, 120);
}

// Membership of random points, and the pixels the scans collect, against shapely's turned
// rectangle, boundary included. Upright cases with whole and half lengths and widths put
// many points exactly on the sides.
TEST(LongApertures, AgreesWithShapely) {
    // Points and scans arrive as records of seven doubles. Back come one flag per point and, per
    // scan, a pixel count followed by that many row and column pairs in row order. It uses covers,
    // which counts the boundary as inside, and starts at row and column 1 like the scans.
    const char* script = R"PY(
import sys, numpy as np
from shapely.geometry import Point, box
from shapely.affinity import rotate
from shapely.prepared import prep
def rect(l, w, a):
    return rotate(box(-l/2, -w/2, l/2, w/2), a % 360.0, origin=(0, 0))
pts = np.fromfile(sys.argv[1]).reshape(-1, 7)
inside = [1 if prep(rect(l, w, a)).covers(Point(x - xc, y - yc)) else 0 for x, y, xc, yc, l, w, a in pts]
np.array(inside, dtype=np.int32).tofile(sys.argv[2])
out = []
for row, col, l, w, a, rows, cols in np.fromfile(sys.argv[3]).reshape(-1, 7):
    if l < 0 or w < 0:      # a negative length or width holds nothing
        out.append(0); continue
    poly = rect(l, w, a); p = prep(poly)
    x0, y0, x1, y1 = poly.bounds
    found = [(int(r), int(c)) for r in range(max(1, int(np.floor(row + y0))), min(int(rows) - 1, int(np.ceil(row + y1))) + 1)
                               for c in range(max(1, int(np.floor(col + x0))), min(int(cols) - 1, int(np.ceil(col + x1))) + 1)
                               if p.covers(Point(c - col, r - row))]
    out.append(len(found))
    for r, c in found: out += [r, c]
np.array(out, dtype=np.int32).tofile(sys.argv[4])
)PY";
    std::mt19937 gen(42);
    std::uniform_real_distribution<double> length(0.3, 30), width(0.3, 30), turn(-360, 360), shift(-0.5, 0.5);
    std::uniform_int_distribution<int> offset(-20, 20), quarter(-4, 5), half(1, 40);
    std::vector<double> points;
    for (int n = 0; n < 20000; ++n) {
        const bool upright = n % 2 == 0;
        const double l = upright ? half(gen) / 2.0 : length(gen);
        const double w = upright ? half(gen) / 2.0 : width(gen);
        const double angle = upright ? 90.0 * quarter(gen) : turn(gen);
        const double xc = upright ? 0 : shift(gen), yc = upright ? 0 : shift(gen);
        // The integer division gives whole coordinates from -10 to 10. With upright cases centred
        // on zero, a length of 10 has its ends exactly at -5 and 5, where points can land.
        points.insert(points.end(), {double(offset(gen) / 2), double(offset(gen) / 2), xc, yc, l, w, angle});
    }
    const int rows = 48, cols = 52;
    std::vector<double> scans;
    for (int n = 0; n < 500; ++n) {
        const bool upright = n % 3 == 0;
        // Two cases in every fifteen get a negative length, for which the script reports a count
        // of 0 and the scan must collect nothing.
        const double l = upright ? half(gen) / 2.0 : length(gen) * (n % 5 == 1 ? -0.2 : 1.0);
        const double w = upright ? half(gen) / 2.0 : width(gen);
        const double angle = upright ? 90.0 * quarter(gen) : turn(gen);
        scans.insert(scans.end(), {double(offset(gen) + 24), double(offset(gen) + 26), l, w, angle, double(rows),
                                   double(cols)});
    }
    orvextest::TempDir dir;
    orvextest::WriteDoubles(dir.file("points.bin"), points);
    orvextest::WriteDoubles(dir.file("scans.bin"), scans);
    ASSERT_EQ(orvextest::RunPython({"-c", script, dir.file("points.bin"), dir.file("inside.bin"),
                                    dir.file("scans.bin"), dir.file("found.bin")}),
              0);
    const std::vector<int32_t> inside = orvextest::ReadInts(dir.file("inside.bin"));
    ASSERT_EQ(inside.size(), points.size() / 7);
    int in = 0, onSide = 0;
    for (std::size_t n = 0; n < inside.size(); ++n) {
        const double* p = &points[n * 7];
        const int x = static_cast<int>(p[0]), y = static_cast<int>(p[1]);
        ASSERT_EQ(pCheckBelongPxlLongAperture(x, y, p[2], p[3], p[4], p[5], p[6]), inside[n] == 1)
            << "point " << x << ", " << y << ", centre " << p[2] << ", " << p[3] << ", l " << p[4] << ", w " << p[5]
            << ", angle " << p[6];
        in += inside[n];
        double along = 0, across = 0;
        transformationCoordinatePxl(x, y, p[2], p[3], p[6], along, across);
        // Exact equality is meant: half-lengths and half-widths of upright cases are exact in
        // doubles and upright turns are exact, so a point on a side matches to the last bit.
        onSide += inside[n] && (std::fabs(along) == p[4] / 2 || std::fabs(across) == p[5] / 2);
    }
    EXPECT_GT(in, 2000);
    EXPECT_GT(onSide, 150);

    const std::vector<int32_t> found = orvextest::ReadInts(dir.file("found.bin"));
    // A zero frame with the threshold of -1 used below lets each pixel through, leaving geometry
    // and frame limits to decide.
    const Matrix2D<double> frame(rows, cols);
    std::size_t at = 0;
    int collected = 0;
    for (std::size_t n = 0; n < scans.size() / 7; ++n) {
        const double* s = &scans[n * 7];
        SCOPED_TRACE(testing::Message() << "centre " << s[0] << ", " << s[1] << ", l " << s[2] << ", w " << s[3]
                                        << ", angle " << s[4]);
        // The records vary in length, so one wrong count would shift those after it; this check
        // keeps the read of the count inside the array.
        ASSERT_LT(at, found.size());
        const int count = found[at++];
        std::vector<Point> want;
        // The script writes row then column, and Point takes column first, hence the swapped
        // indices.
        for (int k = 0; k < count; ++k, at += 2) want.push_back({found[at + 1], found[at]});
        std::vector<pixel> got;
        calcPixLongApertur(static_cast<int>(s[0]), static_cast<int>(s[1]), frame, 0, s[2], s[3], s[4], -1, got);
        ExpectSameList(got, want, frame, 0);
        Matrix2D<bool> mask(rows, cols);
        blanckPixLongApertur(static_cast<int>(s[0]), static_cast<int>(s[1]), s[2], s[3], s[4], mask);
        int marked = 0;
        for (uint64_t k = 0; k < mask.size(); ++k) marked += mask.data[k];
        // The marking scan is compared by count alone; the positions are checked through the
        // collected list.
        EXPECT_EQ(marked, count);
        collected += count;
    }
    // Ending exactly at the last number shows that the script and this loop agree on the record
    // layout.
    EXPECT_EQ(at, found.size());
    EXPECT_GT(collected, 20000);
}
