#pragma once
// Contours turned into fitting objects, the boxes kept in both records, and a tiling of
// a frame into areas with the search for groups of objects whose discs overlap, so that
// overlapping objects can be fitted together.
//
// x is the column and y the row; boxes are inclusive. Every fitting object made here
// draws one peak number (its default construction) before the contour's peak is copied
// over it.
#include <cstdint>
#include <vector>

#include "vastrel/records/FitResult.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/core/Matrix2D.h"

namespace vastrelMath {

// One tile of a frame: columns X1 <= x < X2, rows Y1 <= y < Y2, the tiles it touches
// (its own index first) and the fitting objects whose peak lies in it.
struct area {
    int32_t X1 = 0;
    int32_t Y1 = 0;
    int32_t X2 = 0;
    int32_t Y2 = 0;
    std::vector<int32_t> Neighbours;
    std::vector<TFittObject> Objects;
};

// Fitting object of a contour: peak and segment measures copied, Number = number,
// SourceState = the contour's State, Pixels and Bounds from the contour's pixels.
// A contour without pixels gets Bounds (0, 0, 0, 0); the second form reports it as
// code 1003 in res (0 otherwise).
TFittObject ObjKonturToFittObject(const TObjKontur& contour, int32_t number);
TFittObject ObjKonturToFittObject(const TObjKontur& contour, int32_t number, TFuncRes& res);

// Bounds of the object = box of the pixels (largest values start from 0, smallest from
// the first pixel). An empty list leaves Bounds alone and returns code 1003.
TFuncRes SetStrobObject(TFittObject& object, const std::vector<pixel>& pixels);

// Box of the contour's pixels: (smallest x, smallest y) and (largest x, largest y), the
// largest starting from 0 and the smallest from the first pixel; (0, 0) and (0, 0) for a
// contour without pixels.
void cMinMax(const TObjKontur& contour, int32_t& minX, int32_t& minY, int32_t& maxX,
             int32_t& maxY);

double distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The contour's pixel positions with the frame's values (row y, column x), tags 0;
// a position off the frame gets the value 0.
std::vector<pixel> pGetPixel(const TObjKontur& contour, const Matrix2D<double>& frame);

// a x b tiles (a across, b down), numbered column of tiles by column of tiles
// (index = i * b + j); the last column and row of tiles absorb the remainders. Each
// contour goes, as fitting object numbered by its position and with frame values, into
// the tile that holds its peak. Empty for a <= 0 or b <= 0.
template <typename T>
std::vector<area> pMake_area2(const std::vector<TObjKontur>& contours, const Matrix2D<T>& frame,
                              int32_t a, int32_t b);
std::vector<area> make_area(const std::vector<TObjKontur>& contours,
                            const Matrix2D<double>& frame, int32_t a, int32_t b);

// Groups of objects to fit together, on a copy of the areas. Each free object seeds a
// group (Aux1 = group number from 1) and takes the free objects of its own and the
// touching areas whose peak lies closer than the sum of the radii (but not on the same
// pixel, and neither peak saturated). With grouping clear every such object is a group
// of its own, listed before its seed's group. A seed that took nothing has Aux1 = 0 in
// its group. The last flag has no effect.
std::vector<std::vector<TFittObject>> search_neighbors(std::vector<area> areas, bool grouping,
                                                       bool unused);

}  // namespace vastrelMath

// Detection's helpers for segments; extended by the detection code.
namespace BlobSeparator {
// Strob of the contour = box of its pixels, (99999999, 99999999, 0, 0) for no pixels;
// returns it.
TStrobe calcStrob(TObjKontur& contour);
}  // namespace BlobSeparator
