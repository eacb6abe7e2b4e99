#pragma once
// Hot pixels (single pixels far brighter than their ring of neighbours) and cold pixels
// (single pixels far darker): tests at one position, scans of a frame, the whole-frame
// detection tile by tile from the FITS file, and the blanking of listed pixels.
#include <cstdint>
#include <vector>

#include "measure/correlation/RunFiles.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/text/Text.h"

namespace DetectBadPix {

// Thresholds used when the user configuration gives none (its values are then 0): a
// hot pixel lies above mean + 5 sigma, a cold one below mean - 5 sigma.
inline constexpr double DefaultHotPixels = 5.0;
inline constexpr double DefaultNegativePixels = 5.0;
// The configured factor, or the default when it is not positive.
double HotFactor(double configured);
double ColdFactor(double configured);

struct TBadPixelOptions {
    // How many noise sigmas above (hot) or below (cold) the tile's mean a bad pixel lies.
    double hotSigmas = DefaultHotPixels;
    double coldSigmas = DefaultNegativePixels;
    // The tile's background statistics (border, clipping passes, clipping level) and the
    // rectangles of frame pixels they leave out.
    TStatThresh statistics{5, 5, 3.0};
    std::vector<TStrobe> excludedAreas;
    // The tiles the frame is read in, pixels.
    int32_t tileWidth = 8000;
    int32_t tileHeight = 8000;

    // False, with the field, its value and the rule broken in *why, for a value the
    // detection cannot run with.
    bool IsValid(std::string* why) const;
    bool operator==(const TBadPixelOptions&) const = default;
};

// Hot test at (row, column); the caller keeps the ring at distance d + 1 inside the frame.
// A pixel above hotThreshold is hot when n pixels of the ring are below
// neighbourThreshold, or n are steep (the pixel above background more than ratio times
// as far as they are) with more than two low, or when it stands ratio times further
// above background than both its ring neighbours along its row or its column.
bool cHotOtklik(const Matrix2D<double>& frame, int32_t row, int32_t column, double hotThreshold,
                double neighbourThreshold, int32_t n, int32_t d, double background, double ratio);
// Cold test at (row, column); the caller keeps the eight neighbours inside the frame.
bool cColdOtklik(const Matrix2D<double>& frame, uint32_t row, uint32_t column, double coldThreshold,
                 double neighbourThreshold, int32_t n);

std::vector<pixel> Detect_Hot_Pix(const Matrix2D<double>& frame, double mean, double sigma, double kHot,
                                  double kNeighbour, int32_t n, int32_t d);
std::vector<pixel> Detect_Cold_Pix(const Matrix2D<double>& frame, double mean, double sigma, double kCold,
                                   double kNeighbour, int32_t n);
// Both scans with the neighbour factor 2, count 6 and the adjacent ring; the lists are
// replaced.
void pDetect_HOT_Cold_Pix(const Matrix2D<double>& frame, double kHot, double kCold, double mean, double sigma,
                          std::vector<pixel>& hot, std::vector<pixel>& cold);

// The frame files.frame tile by tile: hot and cold pixels in frame coordinates, written to
// files.hotPixels and files.coldPixels (and, with files.diagnostics, as overlays
// files.debugFolder + files.frameId + "_ArrHot.toc" and "_ArrCold.toc"), then appended
// (hot first) to `found`. Each tile is read whole with a margin of one pixel into its
// neighbours, so that only the frame's own edge goes untested. Throws VastrelException
// when the frame can't be read, and code 5 for options that are not valid.
void pDetectBadPix(const TBadPixelOptions& options, const vastrelMath::TRunFiles& files, std::vector<pixel>& found);

// The largest of the four diagonal neighbours inside the frame and not masked, at least 0.
double FindMaxBright8(int32_t x, int32_t y, const Matrix2D<bool>& mask, const Matrix2D<double>& frame);
// Every listed pixel inside the frame takes FindMaxBright8 of its position, listed
// pixels masked.
void BlankByHOTArroundBrightness(const std::vector<pixel>& pixels, Matrix2D<double>& frame);
// Every listed pixel inside width x height takes the value.
void BlankByHOT(const std::vector<pixel>& pixels, double value, int32_t width, int32_t height, double* array);

}  // namespace DetectBadPix
