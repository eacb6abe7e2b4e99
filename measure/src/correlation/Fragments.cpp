// Sizes of the fragment grid and the windows of its parts.
#include <cmath>
#include <cstdint>

#include "measure/correlation/Fragments.h"

namespace {

// A count below 1 would divide by zero; it is taken as a single part.
int AtLeastOne(int n) { return n < 1 ? 1 : n; }

// Largest prime factor of m (m >= 1; 1 for m = 1).
int64_t LargestFactor(int64_t m) {
    // Trial division: every divisor found is removed completely, so a later divisor that divides m
    // is prime and larger than those before it.
    int64_t largest = 1;
    while (m % 2 == 0) {
        m /= 2;
        largest = 2;
    }
    // The limit shrinks together with m, which ends the search early once the small factors are
    // gone.
    for (int64_t e = 3; e * e <= m; e += 2) {
        while (m % e == 0) {
            m /= e;
            largest = e;
        }
    }
    // What is left above 1 is a prime larger than the divisors removed. For 34 the 2 is divided
    // out and 17 remains.
    return m > 1 ? m : largest;
}

// Smallest 13-smooth number not below n; 1 (no prime factor at all) for n <= 1.
int64_t Smooth(int64_t n) {
    // Steps up by one until it fits: 17 is prime and goes to 18, and 34 = 2 * 17 goes to 35 = 5 *
    // 7. FFTW is fast on sizes made of such small factors.
    int64_t m = n < 1 ? 1 : n;
    while (LargestFactor(m) > 13) ++m;
    return m;
}

// An odd difference gives its extra row or column to the bottom or right: 7 becomes 3 and 4.
void Split(int dx, int dy, TBorder& b) {
    b.Top = dy / 2;
    b.Bottom = dy - dy / 2;
    b.Left = dx / 2;
    b.Right = dx - dx / 2;
}

}  // namespace

TSize setSize(const int X, const int Y) { return TSize{X, Y}; }

// Number of parts per axis for a wished part size T. Size 1000 with T = 300 gives 3, and with T =
// 400 the ratio 2.5 rounds up to 3. T below 1, or not smaller than the frame, gives a single part.
TSize calcNumFrag(const TSize& frameSize, const int T) {
    auto axis = [T](int size) {
        if (T < 1 || T >= size) return 1;
        // std::round takes halves away from zero.
        return static_cast<int>(std::round(static_cast<double>(size) / static_cast<double>(T)));
    };
    return TSize{axis(frameSize.X), axis(frameSize.Y)};
}

// Divides an axis into equal parts, the last of which also takes the remainder: size 100 in 3
// parts gives 33 and a last part of 34. With more parts than pixels, part is 0 and the last one
// holds the whole axis.
void calcSizePartAxis(const int n, const int size, int& part, int& lastPart) {
    const int k = AtLeastOne(n);
    part = size / k;
    lastPart = size - part * (k - 1);
}

void calcSizePart(const TSize& n, const TSize& frameSize, TSize& P, TSize& L) {
    calcSizePartAxis(n.X, frameSize.X, P.X, L.X);
    calcSizePartAxis(n.Y, frameSize.Y, P.Y, L.Y);
}

// Part plus window, raised to a size that transforms fast: 33 + 1 = 34 becomes 35.
void calcSizeFragAxis(const int a, const int b, int& result) {
    result = static_cast<int>(Smooth(int64_t(a) + b));
}

void calcSizeFrag(const TSize& L, const TSize& W, TSize& F) {
    calcSizeFragAxis(L.X, W.X, F.X);
    calcSizeFragAxis(L.Y, W.Y, F.Y);
}

// Border that brings size a up to size b, split between the two sides of each axis.
TBorder calcSizeBorder(const TSize& a, const TSize& b) {
    TBorder border;
    Split(b.X - a.X, b.Y - a.Y, border);
    return border;
}

// Regular and last parts share one fragment size F, so the larger last part gets the narrower
// border B2.
void calcBorder(const TSize& P, const TSize& L, const TSize& F, TBorder& B1, TBorder& B2) {
    B1 = calcSizeBorder(P, F);
    B2 = calcSizeBorder(L, F);
}

// Returns how much to add to n to reach a 13-smooth size, not the factors: 17 gives 1 and 16 gives
// 0.
int PrimeFactors(int n) { return static_cast<int>(Smooth(n) - n); }

bool isOdd(const int v) { return v % 2 != 0; }

int calcSizeGlobalBorder(const int a, const int b) { return b - a; }

void calcIntegerSizePart(const int size, const int count, int& part, int& lastPart) {
    calcSizePartAxis(count, size, part, lastPart);
}

// Plain sum, without the raising to a fast size that calcSizeFragAxis does.
void calcIntegerSizeFrag(const int a, const int b, int& result) { result = a + b; }

// Fragment sizes with a fixed border on both sides and no raising to a fast size. Size 100, count
// 3 and border 8 give parts 33 and 34 and fragments 49 and 50.
void calcSizeFragments(const int size1, const int size2, const int border1, const int border2,
                       const int count1, const int count2, int& part1, int& part2,
                       int& lastPart1, int& lastPart2, int& frag1, int& frag2, int& lastFrag1,
                       int& lastFrag2) {
    calcSizePartAxis(count1, size1, part1, lastPart1);
    calcSizePartAxis(count2, size2, part2, lastPart2);
    frag1 = part1 + 2 * border1;
    frag2 = part2 + 2 * border2;
    lastFrag1 = lastPart1 + 2 * border1;
    lastFrag2 = lastPart2 + 2 * border2;
}

// Index 1 stands for X and 2 for Y, but count2 comes before count1 in the list. The paddings are
// kept apart from PW and LW, so the transform size is the sum of both, for example PW.X = 34 with
// padPW.X = 1.
void calcSize(const int size1, const int size2, const TSize& W, const int count2,
              const int count1, TSize& P, TSize& L, TSize& PW, TSize& LW, TSize& padPW,
              TSize& padLW) {
    calcSizePartAxis(count1, size1, P.X, L.X);
    calcSizePartAxis(count2, size2, P.Y, L.Y);
    PW = TSize{P.X + W.X, P.Y + W.Y};
    LW = TSize{L.X + W.X, L.Y + W.Y};
    padPW = TSize{PrimeFactors(PW.X), PrimeFactors(PW.Y)};
    padLW = TSize{PrimeFactors(LW.X), PrimeFactors(LW.Y)};
}

// Borders that bring the parts a and b up to the common size c + d, for the four mixes of regular
// and last part.
void calcBorder(const TSize& a, const TSize& b, const TSize& /*unused1*/, const TSize& c,
                const TSize& /*unused2*/, const TSize& d, TBorder& B1, TBorder& B2, TBorder& B3,
                TBorder& B4) {
    const TSize S{c.X + d.X, c.Y + d.Y};
    const TBorder regular = calcSizeBorder(a, S);
    const TBorder last = calcSizeBorder(b, S);
    auto combine = [](const TBorder& x, const TBorder& y) {
        TBorder out;
        out.Left = x.Left;
        out.Right = x.Right;
        out.Top = y.Top;
        out.Bottom = y.Bottom;
        return out;
    };
    B1 = combine(regular, regular);
    // Left and right come from the first argument, top and bottom from the second, so B2 belongs
    // to a regular column in the last row and B3 to the last column in a regular row.
    B2 = combine(regular, last);
    B3 = combine(last, regular);
    B4 = combine(last, last);
}

// Size of a full linear convolution, raised to a fast size so that the cyclic transform does not
// wrap. Sizes 100 and 16 give 115, pad 2 and output 117 = 9 * 13.
void caclOutSize(const int size1a, const int size2a, const int size1b, const int size2b,
                 int& out1, int& out2, int& pad1, int& pad2) {
    const int sum1 = size1a + size1b - 1;
    const int sum2 = size2a + size2b - 1;
    pad1 = PrimeFactors(sum1);
    pad2 = PrimeFactors(sum2);
    out1 = sum1 + pad1;
    out2 = sum2 + pad2;
}

// Like caclOutSize but without the -1. Sizes 100 and 16 give 116, pad 1 and output 117.
void caclOutSize4frequencyDomain(const int size1a, const int size2a, const int size1b,
                                 const int size2b, int& out1, int& out2, int& pad1, int& pad2,
                                 int& padPlus1, int& padPlus2) {
    const int sum1 = size1a + size1b;
    const int sum2 = size2a + size2b;
    pad1 = PrimeFactors(sum1);
    pad2 = PrimeFactors(sum2);
    out1 = sum1 + pad1;
    out2 = sum2 + pad2;
    // Everything to add to the first operand alone to reach the output size: 1 + 16 = 17, and 100
    // + 17 = 117.
    padPlus1 = pad1 + size1b;
    padPlus2 = pad2 + size2b;
}

namespace vastrelUtils {

// Codes a part's place in the grid, which setParamFragment and addBorder switch on. 0 is a single
// part or indexes outside the grid, 1 to 9 are the places of a full grid row by row, 10 to 12
// those of a single row and 13 to 15 those of a single column. In a grid of 3 rows and 4 columns,
// i = 1 and j = 3 give 1 + 3 + 2 = 6.
int calcVariant(const int nY, const int nX, const int i, const int j) {
    if (i < 0 || j < 0 || i >= nY || j >= nX) return 0;
    if (nY == 1 && nX == 1) return 0;
    // First, middle or last as 0, 1 or 2; with two parts there is no middle.
    auto place = [](int k, int n) { return k == 0 ? 0 : (k == n - 1 ? 2 : 1); };
    if (nY == 1) return 10 + place(j, nX);
    if (nX == 1) return 13 + place(i, nY);
    return 1 + 3 * place(i, nY) + place(j, nX);
}

// Sets two windows for part (i, j): read copies the part with its surroundings from frame to
// fragment, write copies the part alone back from fragment to frame. Sides without a neighbour are
// left out of read, and addBorder fills them. B1 belongs to regular parts and B2 to last ones.
void setParamFragment(const int variant, const int i, const int j, const TSize& P, const TSize& L,
                      const TBorder& B1, const TBorder& B2, TParamReadWriteFrag& read,
                      TParamReadWriteFrag& write) {
    // Holds for the last part too, since all parts before it have the regular size.
    const int x = P.X * j;
    const int y = P.Y * i;
    const int Px = P.X, Py = P.Y, Lx = L.X, Ly = L.Y;
    const int L1 = B1.Left, T1 = B1.Top, R1 = B1.Right, Bo1 = B1.Bottom;
    const int L2 = B2.Left, T2 = B2.Top;
    auto set = [](TParamReadWriteFrag& w, int sx, int sy, int dx, int dy, int nx, int ny) {
        w = TParamReadWriteFrag{sx, sy, dx, dy, nx, ny};
    };
    switch (variant) {
        // First row and column: nothing lies above or to the left, so the data starts at (L1, T1)
        // in the fragment and extends only to the right and below.
        case 1:
            set(read, 0, 0, L1, T1, Px + R1, Py + Bo1);
            set(write, L1, T1, 0, 0, Px, Py);
            break;
        case 2:
            set(read, x - L1, 0, 0, T1, L1 + Px + R1, Py + Bo1);
            set(write, L1, T1, x, 0, Px, Py);
            break;
        // Last column: the window ends at the frame's edge, without a right border, and uses the
        // width and left border of the last part.
        case 3:
            set(read, x - L2, 0, 0, T1, L2 + Lx, Py + Bo1);
            set(write, L2, T1, x, 0, Lx, Py);
            break;
        case 4:
            set(read, 0, y - T1, L1, 0, Px + R1, T1 + Py + Bo1);
            set(write, L1, T1, 0, y, Px, Py);
            break;
        // Inner part: the window fills the whole fragment. With Px = 33, L1 = 3, R1 = 4 and j = 1
        // it reads columns 30 to 69 and writes 33 columns back from fragment column 3 to frame
        // column 33.
        case 5:
            set(read, x - L1, y - T1, 0, 0, L1 + Px + R1, T1 + Py + Bo1);
            set(write, L1, T1, x, y, Px, Py);
            break;
        case 6:
            set(read, x - L2, y - T1, 0, 0, L2 + Lx, T1 + Py + Bo1);
            set(write, L2, T1, x, y, Lx, Py);
            break;
        case 7:
            set(read, 0, y - T2, L1, 0, Px + R1, T2 + Ly);
            set(write, L1, T2, 0, y, Px, Ly);
            break;
        case 8:
            set(read, x - L1, y - T2, 0, 0, L1 + Px + R1, T2 + Ly);
            set(write, L1, T2, x, y, Px, Ly);
            break;
        case 9:
            set(read, x - L2, y - T2, 0, 0, L2 + Lx, T2 + Ly);
            set(write, L2, T2, x, y, Lx, Ly);
            break;
        // Single row: no neighbours above or below. calcSizePartAxis gives equal regular and last
        // sizes for a count of 1, so Py is the full height.
        case 10:
            set(read, 0, 0, L1, T1, Px + R1, Py);
            set(write, L1, T1, 0, 0, Px, Py);
            break;
        case 11:
            set(read, x - L1, 0, 0, T1, L1 + Px + R1, Py);
            set(write, L1, T1, x, 0, Px, Py);
            break;
        case 12:
            set(read, x - L2, 0, 0, T1, L2 + Lx, Py);
            set(write, L2, T1, x, 0, Lx, Py);
            break;
        case 13:
            set(read, 0, 0, L1, T1, Px, Py + Bo1);
            set(write, L1, T1, 0, 0, Px, Py);
            break;
        case 14:
            set(read, 0, y - T1, L1, 0, Px, T1 + Py + Bo1);
            set(write, L1, T1, 0, y, Px, Py);
            break;
        case 15:
            set(read, 0, y - T2, L1, 0, Px, T2 + Ly);
            set(write, L1, T2, 0, y, Px, Ly);
            break;
        // Variant 0: the whole frame goes inside the borders and comes back from there.
        default:
            set(read, 0, 0, L1, T1, Px, Py);
            set(write, L1, T1, 0, 0, Px, Py);
            break;
    }
}

void calcSizeFragments(const int size1, const int size2, const int border1, const int border2,
                       const int count1, const int count2, int& part1, int& part2,
                       int& lastPart1, int& lastPart2, int& frag1, int& frag2, int& lastFrag1,
                       int& lastFrag2) {
    ::calcSizeFragments(size1, size2, border1, border2, count1, count2, part1, part2, lastPart1,
                        lastPart2, frag1, frag2, lastFrag1, lastFrag2);
}

// The size of a part by its index on each axis; with a count of 1, index 0 is already the last
// part.
void selectSize(const int count1, const int count2, const int index1, const int index2,
                const int size1, const int size2, const int lastSize1, const int lastSize2,
                int& out1, int& out2) {
    out1 = index1 == count1 - 1 ? lastSize1 : size1;
    out2 = index2 == count2 - 1 ? lastSize2 : size2;
}

}  // namespace vastrelUtils
