// Fragment grid: 13-smooth sizes, parts, borders, variants and windows; moves between
// frames and fragments.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "measure/correlation/Fragments.h"

namespace {

struct FftwFree {
    void operator()(fftw_complex* p) const { fftw_free(p); }
};
using CArray = std::unique_ptr<fftw_complex, FftwFree>;

// NaN stands for not written; CheckGrid uses isnan on the real part to see which call filled a
// cell.
CArray MakeNaN(size_t n) {
    auto* p = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
    for (size_t i = 0; i < n; ++i) p[i][0] = p[i][1] = std::numeric_limits<double>::quiet_NaN();
    return CArray(p);
}

// Largest prime factor by plain trial division (1 for 1).
int LargestPrime(int m) {
    // Dividing out p completely before moving on means that a composite p no longer divides m, so
    // largest takes primes alone. For 910 the loop finds 2, 5, 7 and 13 and returns 13.
    int largest = 1;
    for (int p = 2; p <= m; ++p)
        while (m % p == 0) {
            m /= p;
            largest = p;
        }
    return largest;
}

// PrimeFactors returns a distance, not factors: the amount to add to n to reach the next size
// whose prime factors are at most 13. For 763 that is 5, and for a size that already qualifies,
// such as 13, it is 0.
TEST(SmoothSizes, ExamplesAndExhaustiveCheck) {
    struct Case {
        int n, next;
    };
    for (const Case cs : {Case{763, 768}, Case{905, 910}, Case{1013, 1014}, Case{1031, 1040},
                          Case{4100, 4116}, Case{113, 117}, Case{2, 2}, Case{13, 13}, Case{17, 18},
                          Case{1, 1}}) {
        EXPECT_EQ(cs.n + PrimeFactors(cs.n), cs.next) << cs.n;
    }
    // Two conditions pin the result down: the size reached is 13-smooth, and each size skipped on
    // the way has a larger prime factor, so no smaller choice exists.
    for (int n = 2; n <= 5000; ++n) {
        const int m = n + PrimeFactors(n);
        ASSERT_LE(LargestPrime(m), 13) << n;
        for (int k = n; k < m; ++k) ASSERT_GT(LargestPrime(k), 13) << n << " skips " << k;
    }
    int f = 0;
    // Part plus super-object, then rounded up: 750 + 13 = 763 becomes 768, and 892 + 13 = 905
    // becomes 910.
    calcSizeFragAxis(750, 13, f);
    EXPECT_EQ(f, 768);
    calcSizeFragAxis(892, 13, f);
    EXPECT_EQ(f, 910);
}

// The count is size / T rounded to nearest with halves going up: 1400 gives 1, 1500 gives 2 and
// 2500 gives 3.
TEST(GridSizes, PartCountsPartsAndBorders) {
    struct Case {
        int size, T, n;
    };
    for (const Case cs : {Case{1400, 1000, 1}, Case{1500, 1000, 2}, Case{2672, 1000, 3},
                          Case{4096, 1000, 4}, Case{1000, 1000, 1}, Case{999, 1000, 1},
                          Case{2500, 1000, 3}}) {
        // The other axis holds 7, far below T, so a mix-up of X and Y would change the count for
        // the larger sizes.
        EXPECT_EQ(calcNumFrag(setSize(cs.size, 7), cs.T).X, cs.n) << cs.size;
        EXPECT_EQ(calcNumFrag(setSize(7, cs.size), cs.T).Y, cs.n) << cs.size;
    }
    int part = 0, last = 0;
    // 2672 / 3 is 890 and the remainder goes to the last part: 2672 - 2 * 890 = 892.
    calcSizePartAxis(3, 2672, part, last);
    EXPECT_EQ(part, 890);
    EXPECT_EQ(last, 892);

    // An odd difference puts the odd pixel after the part.
    const TBorder b = calcSizeBorder(setSize(0, 0), setSize(19, 19));
    EXPECT_EQ(b.Top, 9);
    EXPECT_EQ(b.Bottom, 10);
    EXPECT_EQ(b.Left, 9);
    EXPECT_EQ(b.Right, 10);
}

// The grid of a frame of `cols` x `rows`, target T, super-object W.
struct Grid {
    TSize frame, n, P, L, F;
    TBorder B1, B2;
    // The steps depend on each other in this order: count, part sizes, fragment size, borders. The
    // fragment is sized from the last part L, which is at least as large as P, so one size F fits
    // both; B1 then fills up the regular parts and B2 the last ones.
    Grid(int cols, int rows, int T, TSize W) {
        frame = setSize(cols, rows);
        n = calcNumFrag(frame, T);
        calcSizePart(n, frame, P, L);
        calcSizeFrag(L, W, F);
        calcBorder(P, L, F, B1, B2);
    }
};

TEST(GridSizes, ExampleFrame) {
    // 2672 rows by 1500 columns, T 1000, 13 x 13 super-object.
    const Grid g(1500, 2672, 1000, setSize(13, 13));
    EXPECT_EQ(g.n, setSize(2, 3));
    EXPECT_EQ(g.P, setSize(750, 890));
    EXPECT_EQ(g.L, setSize(750, 892));
    EXPECT_EQ(g.F, setSize(768, 910));
    // Rows: 910 - 890 = 20 gives 10 and 10, and 910 - 892 = 18 gives 9 and 9 for the last part.
    // Columns: 768 - 750 = 18 gives 9 and 9 in both.
    EXPECT_EQ(g.B1, (TBorder{10, 10, 9, 9}));
    EXPECT_EQ(g.B2, (TBorder{9, 9, 9, 9}));

    TParamReadWriteFrag rd, wr;
    // Row index 2 is the last of three, and with two columns j is either first or last, hence
    // variants 7 and 9.
    for (int j : {0, 1}) {
        const int v = vastrelUtils::calcVariant(g.n.Y, g.n.X, 2, j);
        EXPECT_EQ(v, j == 0 ? 7 : 9);
        vastrelUtils::setParamFragment(v, 2, j, g.P, g.L, g.B1, g.B2, rd, wr);
        // The last part starts at row 2 * 890 = 1780, and its top border of 9 moves the read to
        // 1771. From there 901 rows remain up to 2672, so the lowest 9 of the 910 fragment rows
        // are left to addBorder.
        EXPECT_EQ(rd.SrcY, 1771);
        EXPECT_EQ(rd.DstY, 0);
        EXPECT_EQ(rd.SizeY, 901);  // frame rows 1771..2671 into fragment rows 0..900
        // Writing skips the top border and returns the 892 rows of the part itself.
        EXPECT_EQ(wr.SrcY, 9);
        EXPECT_EQ(wr.DstY, 1780);
        EXPECT_EQ(wr.SizeY, 892);
    }

    // A 100 x 100 frame is one part at (Left, Top) of a 117 x 117 fragment.
    const Grid one(100, 100, 1000, setSize(13, 13));
    EXPECT_EQ(one.n, setSize(1, 1));
    EXPECT_EQ(one.F, setSize(117, 117));
    // 100 + 13 = 113 grows to 117, leaving 17 per axis: 8 before the part and 9 after it. The
    // initialiser order is Bottom, Top, Left, Right.
    EXPECT_EQ(one.B1, (TBorder{9, 8, 8, 9}));
    EXPECT_EQ(vastrelUtils::calcVariant(1, 1, 0, 0), 0);
    vastrelUtils::setParamFragment(0, 0, 0, one.P, one.L, one.B1, one.B2, rd, wr);
    // Fields run SrcX, SrcY, DstX, DstY, SizeX, SizeY. For a single part the write is the read
    // with source and destination exchanged.
    EXPECT_EQ(rd, (TParamReadWriteFrag{0, 0, 8, 8, 100, 100}));
    EXPECT_EQ(wr, (TParamReadWriteFrag{8, 8, 0, 0, 100, 100}));
}

TEST(GridSizes, VariantTable) {
    struct Case {
        int nY, nX, i, j, variant;
    };
    // Variant 0 covers a single part and indices outside the grid. Grids with several rows and
    // columns use 1 to 9, counted row by row over first, middle and last; a single row uses 10 to
    // 12 and a single column 13 to 15. With two parts on an axis there is no middle, so (1, 1) of
    // 2 x 2 is 9.
    const Case cases[] = {
        {1, 1, 0, 0, 0},  {1, 4, 0, 0, 10}, {1, 4, 0, 2, 11}, {1, 4, 0, 3, 12}, {3, 1, 0, 0, 13},
        {3, 1, 1, 0, 14}, {3, 1, 2, 0, 15}, {3, 3, 0, 0, 1},  {3, 3, 0, 1, 2},  {3, 3, 0, 2, 3},
        {3, 3, 1, 0, 4},  {3, 3, 1, 1, 5},  {3, 3, 1, 2, 6},  {3, 3, 2, 0, 7},  {3, 3, 2, 1, 8},
        {3, 3, 2, 2, 9},  {2, 2, 1, 1, 9},  {2, 5, 0, 3, 2},  {3, 3, 3, 0, 0},  {3, 3, 0, -1, 0},
        {1, 2, 0, 2, 0},  {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vastrelUtils::calcVariant(c.nY, c.nX, c.i, c.j), c.variant)
            << c.nY << "x" << c.nX << " (" << c.i << "," << c.j << ")";
}

// Every part of the grid: addBorder and readFrame together set each fragment cell exactly
// once; the fragment is the frame window around the part (fill beyond the frame edges);
// the write windows put every frame cell back exactly once.
void CheckGrid(int cols, int rows, int T, TSize W, std::vector<int>& seenVariants) {
    const Grid g(cols, rows, T, W);
    Matrix2D<double> frame(rows, cols);
    // Values start at 1 and differ from cell to cell, so none can be confused with the fill of -7
    // or with a cell still at 0.
    for (uint64_t k = 0; k < frame.size(); ++k) frame.data[k] = double(k + 1);
    Matrix2D<double> back(rows, cols);
    Matrix2D<int> writes(rows, cols);
    const double fill = -7.0;
    const size_t nF = size_t(g.F.X) * g.F.Y;
    CArray bordered = MakeNaN(nF), read = MakeNaN(nF);

    for (int i = 0; i < g.n.Y; ++i) {
        for (int j = 0; j < g.n.X; ++j) {
            const int v = vastrelUtils::calcVariant(g.n.Y, g.n.X, i, j);
            seenVariants.push_back(v);
            SCOPED_TRACE("grid " + std::to_string(cols) + "x" + std::to_string(rows) + " part (" +
                         std::to_string(i) + "," + std::to_string(j) + ") variant " +
                         std::to_string(v));
            TParamReadWriteFrag rd, wr;
            vastrelUtils::setParamFragment(v, i, j, g.P, g.L, g.B1, g.B2, rd, wr);
            // Both buffers serve the next part too, so the previous contents must go first. The
            // checks look at the real part alone, so resetting that is enough.
            for (size_t k = 0; k < nF; ++k) {
                bordered.get()[k][0] = read.get()[k][0] = std::numeric_limits<double>::quiet_NaN();
            }
            // addBorder fills what lies outside the frame and readFrame copies the rest. They get
            // separate buffers here, because in a shared one an overlap would go unseen.
            vastrelMath::addBorder(bordered.get(), fill, v, g.B1, g.B2, g.F);
            vastrelMath::readFrame(frame, rd, g.F, read.get());

            const bool lastRow = i == g.n.Y - 1, lastCol = j == g.n.X - 1;
            // The expected border is chosen independently of setParamFragment: B2 on the last row
            // or column, B1 elsewhere. On an axis with one part P equals L, so both borders agree.
            const int top = lastRow ? g.B2.Top : g.B1.Top;
            const int left = lastCol ? g.B2.Left : g.B1.Left;
            // Frame position of fragment cell (0, 0). It can be negative in the first row or
            // column of parts, for example -10 with the example frame's top border, and cells
            // there expect the fill.
            const int y0 = g.P.Y * i - top, x0 = g.P.X * j - left;
            int twice = 0, never = 0, wrong = 0;
            for (int r = 0; r < g.F.Y; ++r) {
                for (int c = 0; c < g.F.X; ++c) {
                    const size_t k = size_t(r) * g.F.X + c;
                    const bool b = !std::isnan(bordered.get()[k][0]);
                    const bool d = !std::isnan(read.get()[k][0]);
                    // These count cells filled by both calls and by neither; both must end at 0
                    // for the two to cover the fragment without overlap or gap.
                    twice += b && d;
                    never += !b && !d;
                    const double got = b ? bordered.get()[k][0] : read.get()[k][0];
                    const int fy = y0 + r, fx = x0 + c;
                    const bool inside = fy >= 0 && fy < rows && fx >= 0 && fx < cols;
                    const double want = inside ? frame(fy, fx) : fill;
                    if (b || d) wrong += got != want;
                    // Merge for the write-back below.
                    if (b) read.get()[k][0] = got;
                }
            }
            EXPECT_EQ(twice, 0);
            EXPECT_EQ(never, 0);
            EXPECT_EQ(wrong, 0);

            // After the merge the buffer holds the complete fragment, and the write window takes
            // its interior without the borders.
            vastrelMath::saveFrame(back, read.get(), wr, g.F);
            for (int r = 0; r < wr.SizeY; ++r)
                for (int c = 0; c < wr.SizeX; ++c) ++writes(wr.DstY + r, wr.DstX + c);
        }
    }
    int bad = 0;
    // One write per cell means the write windows neither overlap nor leave a gap. Comparing values
    // alone would not reveal an overlap, since both writes carry the same value.
    for (uint64_t k = 0; k < frame.size(); ++k) bad += writes.data[k] != 1;
    EXPECT_EQ(bad, 0) << "frame cells not written exactly once";
    for (uint64_t k = 0; k < frame.size(); ++k) ASSERT_EQ(back.data[k], frame.data[k]) << k;
}

TEST(GridWindows, EveryCellOnceForEveryVariant) {
    // Collects the variants met by the five grids below. The loop at the end requires each of 0 to
    // 15, so dropping or resizing a grid can fail the test.
    std::vector<int> seen;
    // Unequal sides make a swap of the two axes visible.
    const TSize W = setSize(13, 11);
    CheckGrid(40, 50, 1000, W, seen);     // single part
    CheckGrid(250, 60, 80, W, seen);      // one row of parts
    CheckGrid(60, 250, 80, W, seen);      // one column of parts
    // 330 / 80 rounds to 4 and 250 / 80 to 3, enough for first, middle and last on both axes.
    CheckGrid(330, 250, 80, W, seen);     // 3 x 4 grid
    CheckGrid(1500, 2672, 1000, setSize(13, 13), seen);  // the example frame
    for (int v = 0; v <= 15; ++v)
        EXPECT_NE(std::find(seen.begin(), seen.end(), v), seen.end()) << "variant " << v;
}

TEST(GridSizes, FurtherSizingFunctions) {
    EXPECT_TRUE(isOdd(7));
    // -3 % 2 is -1 in C++, so a comparison of the remainder with 1 would miss negative odd
    // numbers.
    EXPECT_TRUE(isOdd(-3));
    EXPECT_FALSE(isOdd(0));
    EXPECT_EQ(calcSizeGlobalBorder(5, 12), 7);
    int a = 0, b = 0;
    calcIntegerSizePart(101, 4, a, b);
    EXPECT_EQ(a, 25);
    EXPECT_EQ(b, 26);
    // The plain sum 25 + 13, without rounding up to a smooth size.
    calcIntegerSizeFrag(25, 13, a);
    EXPECT_EQ(a, 38);

    int p1, p2, l1, l2, f1, f2, lf1, lf2;
    // 101 / 4 gives 25 with 26 for the last part, and 50 / 3 gives 16 with 18. The fragment adds a
    // border on both sides: 25 + 2 * 3 = 31 and 18 + 2 * 2 = 22.
    vastrelUtils::calcSizeFragments(101, 50, 3, 2, 4, 3, p1, p2, l1, l2, f1, f2, lf1, lf2);
    EXPECT_EQ((std::vector<int>{p1, p2, l1, l2, f1, f2, lf1, lf2}),
              (std::vector<int>{25, 16, 26, 18, 31, 20, 32, 22}));
    int q[8];
    calcSizeFragments(101, 50, 3, 2, 4, 3, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
    EXPECT_EQ((std::vector<int>(q, q + 8)), (std::vector<int>{p1, p2, l1, l2, f1, f2, lf1, lf2}));

    // Index 3 is the last of 4 and selects 26; index 1 of 3 is not the last and selects 16.
    vastrelUtils::selectSize(4, 3, 3, 1, 25, 16, 26, 18, a, b);
    EXPECT_EQ(a, 26);
    EXPECT_EQ(b, 16);

    // calcSize takes the second count before the first.
    TSize P, L, PW, LW, padPW, padLW;
    // PW and LW are part plus super-object before padding, and the pads bring them to the smooth
    // size: 763 + 5 = 768, 903 + 7 = 910 and 905 + 5 = 910.
    calcSize(1500, 2672, setSize(13, 13), 3, 2, P, L, PW, LW, padPW, padLW);
    EXPECT_EQ(P, setSize(750, 890));
    EXPECT_EQ(L, setSize(750, 892));
    EXPECT_EQ(PW, setSize(763, 903));
    EXPECT_EQ(LW, setSize(763, 905));
    EXPECT_EQ(padPW, setSize(5, 7));  // 768, 910
    EXPECT_EQ(padLW, setSize(5, 5));

    // Ten-argument borders: S = L + W + padding.
    TBorder B1, B2, B3, B4;
    const TSize S1 = setSize(763, 905), S2 = setSize(5, 5);
    // S1 and S2 add up to 768 x 910. The last part is narrower than the regular one here, so it
    // gets the wider side borders: 768 - 748 = 20 against 768 - 750 = 18.
    calcBorder(setSize(750, 890), setSize(748, 892), TSize{}, S1, TSize{}, S2, B1, B2, B3, B4);
    EXPECT_EQ(B1, (TBorder{10, 10, 9, 9}));   // regular X, regular Y
    EXPECT_EQ(B2, (TBorder{9, 9, 9, 9}));     // regular X, last Y
    EXPECT_EQ(B3, (TBorder{10, 10, 10, 10})); // last X, regular Y
    EXPECT_EQ(B4, (TBorder{9, 9, 10, 10}));   // last X, last Y

    int o1, o2, d1, d2, e1, e2;
    // The full convolution size 100 + 17 - 1 = 116 is raised by 1 to 117, and 60 + 9 - 1 = 68 is
    // raised by 2 to 70.
    caclOutSize(100, 60, 17, 9, o1, o2, d1, d2);
    EXPECT_EQ((std::vector<int>{o1, o2, d1, d2}), (std::vector<int>{117, 70, 1, 2}));
    // This form starts from the plain sums 117 and 69, so the raises are 0 and 1. The last two
    // outputs are the total growth per axis, 117 - 100 = 17 and 70 - 60 = 10.
    caclOutSize4frequencyDomain(100, 60, 17, 9, o1, o2, d1, d2, e1, e2);
    EXPECT_EQ((std::vector<int>{o1, o2, d1, d2, e1, e2}), (std::vector<int>{117, 70, 0, 1, 17, 10}));
}

TEST(Transfer, SquaresAndCorrelationWriteBack) {
    CArray src = MakeNaN(6), dst = MakeNaN(6);
    for (int k = 0; k < 6; ++k) {
        src.get()[k][0] = k - 2.5;
        // This imaginary part must not reach the result: the square is that of the real part, and
        // the output's imaginary part is 0.
        src.get()[k][1] = 9.0;
    }
    vastrelMath::calcPow2Image(src.get(), 3, 2, dst.get());
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(dst.get()[k][0], (k - 2.5) * (k - 2.5));
        EXPECT_EQ(dst.get()[k][1], 0.0);
    }

    // A 3 x 4 fragment, window of 2 x 2 from (1, 1) to frame (0, 1).
    const TSize F = setSize(4, 3);
    CArray corr = MakeNaN(12);
    bool valid[12];
    double dev[12];
    for (int k = 0; k < 12; ++k) {
        corr.get()[k][0] = k;
        // Cell 6 is row 1, column 2 of the fragment, which lies inside the window used below, so
        // the invalid case is met.
        valid[k] = k != 6;
        dev[k] = 2.0;
    }
    Matrix2D<double> out(2, 3);
    for (uint64_t k = 0; k < 6; ++k) out.data[k] = -1;
    const TParamReadWriteFrag wr{1, 1, 1, 0, 2, 2};
    // A valid cell becomes corr * 0.5 * 3 / dev: source cell 5 gives 1.5 * 5 / 2 = 3.75. An
    // invalid one is written as 0, while frame cells outside the window keep their -1.
    vastrelMath::saveFrameCorr(out, corr.get(), valid, dev, wr, F, 0.5, 3.0);
    EXPECT_EQ(out(0, 0), -1.0);
    EXPECT_DOUBLE_EQ(out(0, 1), 1.5 * 5 / 2.0);
    EXPECT_EQ(out(0, 2), 0.0);  // invalid cell
    EXPECT_DOUBLE_EQ(out(1, 1), 1.5 * 9 / 2.0);
    EXPECT_DOUBLE_EQ(out(1, 2), 1.5 * 10 / 2.0);

    // One row of three cells: fragment row 2, values 8 to 10, goes to frame row 1.
    vastrelMath::saveFrame(out, corr.get(), TParamReadWriteFrag{0, 2, 0, 1, 3, 1}, F);
    EXPECT_EQ(out(1, 0), 8.0);
    EXPECT_EQ(out(1, 2), 10.0);
    // Empty windows write nothing.
    vastrelMath::saveFrame(out, corr.get(), TParamReadWriteFrag{0, 0, 0, 0, 0, 3}, F);
    EXPECT_EQ(out(0, 0), -1.0);
}

TEST(Transfer, WindowsReachingPastTheArraysAreCut) {
    Matrix2D<double> frame(4, 4);
    for (uint64_t k = 0; k < 16; ++k) frame.data[k] = double(k);
    const TSize F = setSize(3, 3);
    CArray frag = MakeNaN(9);
    // Starts left of and above the frame, and runs past the fragment.
    vastrelMath::readFrame(frame, TParamReadWriteFrag{-1, -1, 0, 0, 5, 5}, F, frag.get());
    EXPECT_TRUE(std::isnan(frag.get()[0][0]));
    EXPECT_EQ(frag.get()[1 * 3 + 1][0], 0.0);
    EXPECT_EQ(frag.get()[2 * 3 + 2][0], 5.0);
    Matrix2D<double> out(2, 2);
    // The 9 x 9 request from (1, 1) is limited to 2 x 2 by the fragment as well as by the output.
    vastrelMath::saveFrame(out, frag.get(), TParamReadWriteFrag{1, 1, 0, 0, 9, 9}, F);
    EXPECT_EQ(out(0, 0), 0.0);
    EXPECT_EQ(out(1, 1), 5.0);
}

TEST(MatrixFragments, SinglePartIsTheFrameItself) {
    Matrix2D<double> frame(7, 9);
    for (uint64_t k = 0; k < frame.size(); ++k) frame.data[k] = double(k) * 0.5;
    // With a 1 x 1 grid the borders of 3 and 4 and the fill have no effect, and the result keeps
    // the frame's id. The write-back below therefore passes borders of 0.
    const Matrix2D<double> f = vastrelUtils::getFragment(frame, 3, 4, -1.0, 1, 1, 0, 0);
    EXPECT_EQ(f.rows, 7u);
    EXPECT_EQ(f.cols, 9u);
    EXPECT_EQ(f.id, frame.id);
    Matrix2D<double> back(7, 9);
    vastrelUtils::addFragment(f, 0, 0, 1, 1, 0, 0, back);
    for (uint64_t k = 0; k < frame.size(); ++k) EXPECT_EQ(back.data[k], frame.data[k]);
}

TEST(MatrixFragments, BorderedPartsAndRoundTrip) {
    Matrix2D<double> frame(100, 100);
    for (uint64_t k = 0; k < frame.size(); ++k) frame.data[k] = double(k);
    // The part is 50 x 50 plus 5 cells on each side. For part (0, 0) the top and left borders lie
    // off the frame and take the fill; the right and lower ones hold frame cells 50 to 54 of the
    // neighbouring parts.
    const Matrix2D<double> f = vastrelUtils::getFragment(frame, 5, 5, -3.0, 2, 2, 0, 0);
    ASSERT_EQ(f.rows, 60u);
    ASSERT_EQ(f.cols, 60u);
    EXPECT_NE(f.id, frame.id);
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 60; ++c) {
            if (r < 5 || c < 5)
                EXPECT_EQ(f(r, c), -3.0);
            else
                EXPECT_EQ(f(r, c), frame(r - 5, c - 5));
        }

    // 3 x 3 grid of a 47 x 53 frame (last row and column of parts larger): every part cut
    // out with its borders and written back rebuilds the frame.
    Matrix2D<double> odd(47, 53);
    for (uint64_t k = 0; k < odd.size(); ++k) odd.data[k] = double(k) + 1;
    Matrix2D<double> back(47, 53);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // 47 / 3 gives 15 rows with 17 in the last part, and 53 / 3 gives 17 columns with 19.
            // The borders add 2 * 4 = 8 rows and 2 * 6 = 12 columns.
            const Matrix2D<double> part = vastrelUtils::getFragment(odd, 4, 6, 0.0, 3, 3, i, j);
            EXPECT_EQ(part.rows, uint64_t((i == 2 ? 47 - 15 * 2 : 15) + 8));
            EXPECT_EQ(part.cols, uint64_t((j == 2 ? 53 - 17 * 2 : 17) + 12));
            // Borders, grid and position must be the ones used for cutting, since they determine
            // what is stripped and where the interior goes.
            vastrelUtils::addFragment(part, 4, 6, 3, 3, i, j, back);
        }
    for (uint64_t k = 0; k < odd.size(); ++k) ASSERT_EQ(back.data[k], odd.data[k]) << k;

    // Borders that leave no interior write nothing.
    Matrix2D<double> untouched(4, 4);
    // Two borders of 3 use up the 6 rows, so the interior height is 0.
    vastrelUtils::addFragment(Matrix2D<double>(6, 6), 3, 0, 2, 2, 0, 0, untouched);
    for (uint64_t k = 0; k < 16; ++k) EXPECT_EQ(untouched.data[k], 0.0);
}

TEST(MatrixFragments, Padding) {
    Matrix2D<double> m(2, 3);
    for (uint64_t k = 0; k < 6; ++k) m.data[k] = double(k + 1);
    // Padding goes on both sides, so 2 x 3 grows to (2 + 2) x (3 + 4) and m(0, 0) moves to (1, 2).
    const Matrix2D<double> p = padarray(m, 1, 2, 7.0);
    ASSERT_EQ(p.rows, 4u);
    ASSERT_EQ(p.cols, 7u);
    EXPECT_NE(p.id, m.id);
    for (uint64_t r = 0; r < 4; ++r)
        for (uint64_t c = 0; c < 7; ++c) {
            const bool in = r >= 1 && r <= 2 && c >= 2 && c <= 4;
            EXPECT_EQ(p(r, c), in ? m(r - 1, c - 2) : 7.0);
        }
    // Here the padding follows the data: the size grows by 1 row and 2 columns once, and m keeps
    // its place at (0, 0).
    const Matrix2D<double> q = padarray4frequencyDomain(m, 1, 2, 7.0);
    ASSERT_EQ(q.rows, 3u);
    ASSERT_EQ(q.cols, 5u);
    for (uint64_t r = 0; r < 3; ++r)
        for (uint64_t c = 0; c < 5; ++c) EXPECT_EQ(q(r, c), r < 2 && c < 3 ? m(r, c) : 7.0);
}

}  // namespace
