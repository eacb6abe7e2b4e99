#pragma once
// Piecewise correlation of a frame: the grid of parts, the borders that make every part a
// fragment of one 13-smooth size, the read and write windows of each part, and the moves
// of data between frames and fragments (complex fragments for the correlation frame,
// bordered Matrix2D fragments for the cross-correlation).
#include <cstdint>

#include "measure/correlation/FftwTypes.h"
#include "vastrel/core/Matrix2D.h"

// A size or a count per axis: X along the columns, Y along the rows.
struct TSize {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TSize&) const = default;
};

// Widths added around a part inside its fragment; the odd pixel goes after the part.
struct TBorder {
    int32_t Bottom = 0;
    int32_t Top = 0;
    int32_t Left = 0;
    int32_t Right = 0;
    bool operator==(const TBorder&) const = default;
};

// Rectangle copied from a source array to a destination array.
struct TParamReadWriteFrag {
    int32_t SrcX = 0;
    int32_t SrcY = 0;
    int32_t DstX = 0;
    int32_t DstY = 0;
    int32_t SizeX = 0;
    int32_t SizeY = 0;
    bool operator==(const TParamReadWriteFrag&) const = default;
};

// Sizes of the correlation grid.
TSize setSize(const int X, const int Y);
// Parts per axis for a target part size T: round(size / T) when T < size, else 1.
TSize calcNumFrag(const TSize& frameSize, const int T);
void calcSizePart(const TSize& n, const TSize& frameSize, TSize& P, TSize& L);
void calcSizePartAxis(const int n, const int size, int& part, int& lastPart);
// Smallest 13-smooth size not below L + W, per axis.
void calcSizeFrag(const TSize& L, const TSize& W, TSize& F);
void calcSizeFragAxis(const int a, const int b, int& result);
// B1 splits F - P, B2 splits F - L.
void calcBorder(const TSize& P, const TSize& L, const TSize& F, TBorder& B1, TBorder& B2);
TBorder calcSizeBorder(const TSize& a, const TSize& b);

// Smallest k >= 0 for which n + k has no prime factor above 13 (n >= 2).
int PrimeFactors(int n);
bool isOdd(const int v);
int calcSizeGlobalBorder(const int a, const int b);
void calcIntegerSizePart(const int size, const int count, int& part, int& lastPart);
void calcIntegerSizeFrag(const int a, const int b, int& result);
void calcSizeFragments(const int size1, const int size2, const int border1, const int border2,
                       const int count1, const int count2, int& part1, int& part2,
                       int& lastPart1, int& lastPart2, int& frag1, int& frag2, int& lastFrag1,
                       int& lastFrag2);
void calcSize(const int size1, const int size2, const TSize& W, const int count2,
              const int count1, TSize& P, TSize& L, TSize& PW, TSize& LW, TSize& padPW,
              TSize& padLW);
// Four borders for (regular X, regular Y), (regular X, last Y), (last X, regular Y),
// (last X, last Y) with S = c + d.
void calcBorder(const TSize& a, const TSize& b, const TSize& unused1, const TSize& c,
                const TSize& unused2, const TSize& d, TBorder& B1, TBorder& B2, TBorder& B3,
                TBorder& B4);
void caclOutSize(const int size1a, const int size2a, const int size1b, const int size2b,
                 int& out1, int& out2, int& pad1, int& pad2);
void caclOutSize4frequencyDomain(const int size1a, const int size2a, const int size1b,
                                 const int size2b, int& out1, int& out2, int& pad1, int& pad2,
                                 int& padPlus1, int& padPlus2);

// Padded copies of a matrix (fresh identifiers): centred with pY rows and pX columns on
// every side, or at the top-left with pY rows below and pX columns to the right.
Matrix2D<double> padarray(const Matrix2D<double>& m, const int pY, const int pX, const double v);
Matrix2D<double> padarray4frequencyDomain(const Matrix2D<double>& m, const int pY, const int pX,
                                          const double v);

namespace vastrelUtils {

// Place of part (i, j) in an nY x nX grid, 0..15 (0 also for indexes outside the grid).
int calcVariant(const int nY, const int nX, const int i, const int j);
// Read window (frame -> fragment) and write window (fragment -> frame) of part (i, j).
void setParamFragment(const int variant, const int i, const int j, const TSize& P, const TSize& L,
                      const TBorder& B1, const TBorder& B2, TParamReadWriteFrag& read,
                      TParamReadWriteFrag& write);
void calcSizeFragments(const int size1, const int size2, const int border1, const int border2,
                       const int count1, const int count2, int& part1, int& part2,
                       int& lastPart1, int& lastPart2, int& frag1, int& frag2, int& lastFrag1,
                       int& lastFrag2);
void selectSize(const int count1, const int count2, const int index1, const int index2,
                const int size1, const int size2, const int lastSize1, const int lastSize2,
                int& out1, int& out2);

// Part (i, j) of an nY x nX grid with bY rows and bX columns of neighbours (or the fill
// value beyond the frame) around it; the frame itself for a single part.
Matrix2D<double> getFragment(const Matrix2D<double>& frame, const int bY, const int bX,
                             const double fill, const int nY, const int nX, const int i,
                             const int j);
// Writes the interior of such a fragment back to its part of the destination.
void addFragment(const Matrix2D<double>& fragment, const int bY, const int bX, const int nY,
                 const int nX, const int i, const int j, Matrix2D<double>& destination);

}  // namespace vastrelUtils

namespace vastrelMath {

// Frame window -> fragment (real parts, imaginary 0); the fragment rows are F.X long.
void readFrame(const Matrix2D<double>& frame, const TParamReadWriteFrag& read, const TSize& F,
               fftw_complex* fragment);
// Fills every fragment cell the read window of the variant leaves uncovered with (fill, 0).
void addBorder(fftw_complex* fragment, const double fill, const int variant, const TBorder& B1,
               const TBorder& B2, const TSize& F);
// destination = (source real part^2, 0) over rows x columns.
void calcPow2Image(const fftw_complex* source, const int columns, const int rows,
                   fftw_complex* destination);
// Fragment window (real parts) -> frame.
void saveFrame(Matrix2D<double>& destination, const fftw_complex* fragment,
               const TParamReadWriteFrag& write, const TSize& F);
// a * b * correlation / deviation where valid, 0 elsewhere.
void saveFrameCorr(Matrix2D<double>& destination, const fftw_complex* correlation,
                   const bool* valid, const double* deviation, const TParamReadWriteFrag& write,
                   const TSize& F, const double a, const double b);

}  // namespace vastrelMath
