#pragma once
#include "measure/correlation/ObjStrob.h"
// Where a mark lies in the window cut around it, the brightest acceptable pixel near a
// point, moving results between window and frame coordinates, and the overlapping tiles
// a frame is processed in. Windows are Matrix2D (row, column); x is the column.
#include <cstdint>
#include <vector>

#include "vastrel/records/FitResult.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/RecPeak.h"
#include "vastrel/text/Text.h"

// A frame rectangle, all bounds inclusive.

// The position of (x, y) inside the window of crop size L cut around it from a W x H
// image (the window is clamped at the image's edges).
void getXYCrop(const Matrix2D<double>& window, int32_t x, int32_t y, int32_t W, int32_t H, int32_t L,
               int32_t& column, int32_t& row);

// The brightest pixel of the 2R x 2R square around the start that is not a hot or cold
// pixel by DetectBadPix::cHotOtklik with the thresholds b + c*d and b + c*e. Pixels of
// the square outside the window, and those too near its edge for the bad-pixel test,
// are skipped. Without a pixel above 0 the start stays, with value 0.
void getXYPeak(const Matrix2D<double>& window, int32_t R, const TRecPeak& start, double b, double c, double d,
               double e, int32_t& column, int32_t& row, double& value);
// The largest correlation value of the same square (no bad-pixel test); value is the
// window's value there, truncated.
void getXYPeak(const Matrix2D<double>& window, const Matrix2D<double>& corr, double unused1, double unused2,
               int32_t R, const TRecPeak& start, double b, double c, double d, double e, int32_t& column,
               int32_t& row, double& value);

// Subtract (dx, dy) from every position of every element, in place.
void shiftKontur(int32_t dx, int32_t dy, std::vector<TObjKontur>& contours);
void shiftRes_Sav(int32_t dx, int32_t dy, std::vector<VihodExt>& results);
void shiftpixelList(int32_t dx, int32_t dy, std::vector<pixel>& pixels);
void shiftUserBlank(int32_t dx, int32_t dy, std::vector<TStrobe>& rects);

// Tiles of a W x H frame, tile columns outer: tile (i, j) starts at (i*dw, j*dh) and
// reaches cover pixels into its neighbours; the last tile column and row take the rest.
// Tile sizes must be positive.
std::vector<ObjStrob> setParamSegmentation(int32_t W, int32_t H, int32_t dw, int32_t dh, int32_t cover);
