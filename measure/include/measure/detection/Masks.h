#pragma once
// Small operations on masks (true = used or excluded), label maps (-1 or a caller's
// free value = free, else the index of the contour or group holding the element) and
// contours that the contour code, the bad-pixel detection and the frame processing
// share. Frames are Matrix2D (row y, column x). Rectangles are taken as the half-open
// box xmin <= x < xmax, ymin <= y < ymax. Pixels written into an array must lie inside it.
#include <cstdint>
#include <vector>

#include "vastrel/records/FitResult.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/Neighbours.h"
#include "vastrel/records/RecPeak.h"
#include "vastrel/text/Text.h"

namespace vastrelMath {

// ---- masks and arrays ----
void BlankByUser(const std::vector<TStrobe>& rects, Matrix2D<bool>& mask);
void BlankByUser(const std::vector<TStrobe>& rects, double value, int32_t width, int32_t height, double* array);
double BlankByUser(const std::vector<TObjKontur>& contours, double value, int32_t width, int32_t height,
                   double* array);
void SetCountInMatrix(double level, double value, Matrix2D<double>& frame, Matrix2D<bool>& mask);
void SetCountInMatrix(double level, double value, Matrix2D<double>& frame);
void SetTrueUsedSegment(const TObjKontur& contour, Matrix2D<bool>& mask);
void SetTrueUsedSegment(const std::vector<pixel>& pixels, Matrix2D<bool>& mask);
bool CheckPeakUsedInSegment(int32_t x, int32_t y, const Matrix2D<bool>& mask);
bool CheckNearSegmentBool(const Matrix2D<bool>& mask, const TObjKontur& contour);
void GetTrueFromMatrix(TObjKontur& contour, const Matrix2D<bool>& mask, const Matrix2D<double>& frame);

// ---- label maps ----
void FillMatrixByPix(int32_t value, const std::vector<pixel>& pixels, Matrix2D<int32_t>& labels);
// A free element takes the index; one held by contour h passes only when the pixel is
// strictly nearer the peak of contour `index` than h's peak.
void FillMatrixByPix(int32_t index, int32_t freeValue, const std::vector<TObjKontur>& contours,
                     const std::vector<pixel>& pixels, Matrix2D<int32_t>& labels);
void MakeArrObjPix(int32_t newValue, int32_t oldValue, const std::vector<pixel>& pixels, Matrix2D<int32_t>& labels);
// -1 everywhere, then each contour's index where still -1 (the earlier contour wins).
void MakeObjKontur(const std::vector<TObjKontur>& contours, Matrix2D<int32_t>& labels);
// Each contour's index at its pixels (a later contour wins).
void SetDataSegments(const std::vector<TObjKontur>& contours, Matrix2D<int32_t>& labels);
void SetBlankSegments(const TObjKontur& contour, int32_t value, int32_t width, int32_t height,
                      Matrix2D<int32_t>& labels);
// Frees every label with at most 3 labelled elements (itself included) in its square of
// radius r; row 0 and column 0 never count.
void BracSinglePix(Matrix2D<int32_t>& labels, int32_t r, int32_t freeValue);

// ---- peaks, sums and boxes ----
double cSumInSegment(const Matrix2D<double>& frame, const TObjKontur& contour, double background);
void SearchMaxPix(const std::vector<pixel>& pixels, TRecPeak& peak);
void pSearchMaxPeak(std::vector<TObjKontur>& contours);
std::vector<TRecPeak> GetPeaks(const std::vector<TObjKontur>& contours);
// {first row, last row, first column, last column} of the peaks widened by the margin.
std::vector<int64_t> GetPeaksArea(const Matrix2D<double>& frame, const std::vector<TRecPeak>& peaks,
                                  int64_t margin);
void SearchMinMax(const std::vector<pixel>& pixels, int32_t& xmin, int32_t& ymin, int32_t& xmax, int32_t& ymax);
void SearchMinMax(const std::vector<pixelD>& pixels, int32_t& xmin, int32_t& ymin, int32_t& xmax, int32_t& ymax);
void searchMinMaxIPXY(const std::vector<TIPXY>& pixels, double& xmin, double& xmax, double& ymin, double& ymax);
void searchMinMaxIPXY(const std::vector<pixel>& pixels, double& xmin, double& xmax, double& ymin, double& ymax);
// Frame: true on the edge or outside. Mask: true strictly inside (opposite sense).
bool CheckBorder(const Matrix2D<double>& frame, int64_t x, int64_t y);
bool CheckBorder(const Matrix2D<bool>& mask, int64_t x, int64_t y);

// ---- geometry and statistics ----
// The column with the longest run of positive values (row by row from the top) and the
// row with the longest run (column by column from the left).
void pSearchMaxDist(const Matrix2D<double>& matrix, int32_t& row, int32_t& column);
void pSearchXY(const TObjKontur& contour, int32_t& row, int32_t& column, int32_t& xmin, int32_t& ymin);
void cGeomCenter(TObjKontur& contour, const Matrix2D<double>& frame);
void pcGeomCenter(std::vector<TObjKontur>& contours, const Matrix2D<double>& frame);
pixel rotate_point(double cx, double cy, double angleDeg, const pixel& p);
pixelD rotate_point_dbl(double cx, double cy, double angleDeg, const pixelD& p);
TObjKontur pRotate_point(const TObjKontur& contour, double angleDeg);
double cPointToLine(double x1, double y1, double x2, double y2, double px, double py);
double CalcMath1Arr(const std::vector<double>& values, uint64_t start);
double CalcSKO1Arr(const std::vector<double>& values, uint64_t start, double mean);
std::vector<double> Brac1Arr(const std::vector<double>& values, double mean, double sigma, double factor);

}  // namespace vastrelMath
