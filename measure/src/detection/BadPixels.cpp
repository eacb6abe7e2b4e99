/*
 * Finds hot and cold pixels of a FITS frame and can paint listed pixels over. The search goes tile
 * by tile: each tile is read with a margin from its neighbours, gets a mean and sigma of its own,
 * and has its pixels compared with thresholds made from these and with the pixels around them, so
 * that a lone outlier is told from a star. Positions return to frame coordinates before the tiles'
 * lists are joined, written out and appended to the caller's list. The painting functions work
 * separately, on a list of pixels and a frame in memory.
 */
#include "measure/detection/BadPixels.h"

#include <algorithm>
#include <cmath>

#include "measure/detection/Masks.h"
#include "measure/overlay/PeerLuxWriter.h"
#include "measure/detection/Window.h"
#include "vastrel/numerics/Background.h"
#include "vastrel/formats/BinaryFiles.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/fits/FitsImage.h"
#include "vastrel/numerics/FrameOps.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/files/Paths.h"

namespace DetectBadPix {

double HotFactor(double configured) { return configured > 0 ? configured : DefaultHotPixels; }
double ColdFactor(double configured) { return configured > 0 ? configured : DefaultNegativePixels; }

bool TBadPixelOptions::IsValid(std::string* why) const {
    auto fail = [&](const std::string& field, double value, const std::string& rule) {
        if (why) *why = field + " = " + vastrelUtils::Str9(value, value == std::trunc(value) ? 0 : 6) + ": " + rule;
        return false;
    };
    // Written as !(x > 0) so that NaN fails too; infinity passes that comparison and needs
    // isfinite.
    if (!(hotSigmas > 0) || !std::isfinite(hotSigmas)) return fail("hotSigmas", hotSigmas, "not a number above 0");
    if (!(coldSigmas > 0) || !std::isfinite(coldSigmas)) return fail("coldSigmas", coldSigmas, "not a number above 0");
    if (statistics.border < 0) return fail("statistics.border", statistics.border, "a border of pixels below 0");
    if (statistics.iterations < 0) return fail("statistics.iterations", statistics.iterations, "below 0");
    if (!(statistics.sigma > 0) || !std::isfinite(statistics.sigma))
        return fail("statistics.sigma", statistics.sigma, "not a number above 0");
    if (tileWidth < 1) return fail("tileWidth", tileWidth, "not a width of pixels above 0");
    if (tileHeight < 1) return fail("tileHeight", tileHeight, "not a height of pixels above 0");
    return true;
}

// Row and column must lie at least d + 1 from every edge, since the whole ring is read. A pixel
// above the hot threshold passes if n of the ring are low, if n are steep and at least 3 low, or
// as a spike.
bool cHotOtklik(const Matrix2D<double>& frame, int32_t row, int32_t column, double hotThreshold,
                double neighbourThreshold, int32_t n, int32_t d, double background, double ratio) {
    const double v = std::trunc(frame(row, column));
    if (!(v > hotThreshold)) return n <= 0;
    const int32_t s = d + 1;
    const int32_t ring[8][2] = {{-s, 0}, {s, 0}, {0, -s}, {0, s}, {-s, -s}, {-s, s}, {s, -s}, {s, s}};
    int32_t low = 0;
    int32_t steep = 0;
    for (const auto& o : ring) {
        const double r = frame(row + o[0], column + o[1]);
        if (r < neighbourThreshold) ++low;
        // With background 100, v = 400 and ratio 6, a neighbour of 140 is steep (300 / 40 = 7.5)
        // and one of 160 is not (300 / 60 = 5). A neighbour below the background gives a negative
        // quotient and can count only as low.
        if ((v - background) / (r - background) > ratio) ++steep;
    }
    // A single pixel far above both its neighbours along a row or a column is hot
    // whatever lies beyond them: on a star's wing the ring's pixels towards the star are
    // neither low nor steep.
    const double rise = v - background;
    const auto farAbove = [&](double a, double b) {
        // Multiplied out rather than divided, so a neighbour at or below the background passes for
        // any rise above 0.
        return rise > ratio * (a - background) && rise > ratio * (b - background);
    };
    const bool spike = farAbove(frame(row, column - s), frame(row, column + s)) ||
                       farAbove(frame(row - s, column), frame(row + s, column));
    return low >= n || (steep >= n && low > 2) || spike;
}

bool cColdOtklik(const Matrix2D<double>& frame, uint32_t row, uint32_t column, double coldThreshold,
                 double neighbourThreshold, int32_t n) {
    if (!(frame(row, column) < coldThreshold)) return n <= 0;
    int32_t above = 0;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            if (dr == 0 && dc == 0) continue;
            // Adding -1 wraps in unsigned arithmetic to the row before, which holds from row 1 on;
            // row 0 would wrap to the largest value, so callers start at 1.
            if (frame(row + dr, column + dc) > neighbourThreshold) ++above;
        }
    return above >= n;
}

std::vector<pixel> Detect_Hot_Pix(const Matrix2D<double>& frame, double mean, double sigma, double kHot,
                                  double kNeighbour, int32_t n, int32_t d) {
    std::vector<pixel> out;
    const int64_t rows = static_cast<int64_t>(frame.rows);
    const int64_t cols = static_cast<int64_t>(frame.cols);
    const double tHot = mean + kHot * sigma;
    const double tNeighbour = mean + kNeighbour * sigma;
    // Keeps the ring inside the frame: with 10 rows and d = 0, rows 1 to 8 are tested. The bounds
    // are signed, so a frame too small for a ring runs no iterations.
    for (int64_t r = d + 1; r <= rows - d - 2; ++r)
        for (int64_t c = d + 1; c <= cols - d - 2; ++c)
            if (cHotOtklik(frame, int32_t(r), int32_t(c), tHot, tNeighbour, n, d, mean, 6.0))
                out.push_back({int32_t(c), int32_t(r), frame(r, c), 0});
    return out;
}

std::vector<pixel> Detect_Cold_Pix(const Matrix2D<double>& frame, double mean, double sigma, double kCold,
                                   double kNeighbour, int32_t n) {
    std::vector<pixel> out;
    const int64_t rows = static_cast<int64_t>(frame.rows);
    const int64_t cols = static_cast<int64_t>(frame.cols);
    const double tCold = mean - kCold * sigma;
    const double tNeighbour = mean - kNeighbour * sigma;
    for (int64_t r = 1; r <= rows - 2; ++r)
        for (int64_t c = 1; c <= cols - 2; ++c)
            if (cColdOtklik(frame, uint32_t(r), uint32_t(c), tCold, tNeighbour, n))
                out.push_back({int32_t(c), int32_t(r), frame(r, c), 0});
    return out;
}

// Both lists are replaced, not extended. The neighbour thresholds lie 2 sigma from the mean, and
// the cold test wants 6 of the 8 neighbours above its own, which leaves room for two more dark
// pixels beside a cold one.
void pDetect_HOT_Cold_Pix(const Matrix2D<double>& frame, double kHot, double kCold, double mean, double sigma,
                          std::vector<pixel>& hot, std::vector<pixel>& cold) {
    hot = Detect_Hot_Pix(frame, mean, sigma, kHot, 2.0, 6, 0);
    cold = Detect_Cold_Pix(frame, mean, sigma, kCold, 2.0, 6);
}

void pDetectBadPix(const TBadPixelOptions& options, const vastrelMath::TRunFiles& files, std::vector<pixel>& found) {
    std::string why;
    if (!options.IsValid(&why)) vastrelUtils::ThrowErrCode(5, "bad-pixel options: " + why);
    const std::string& path = files.frame;
    if (!vastrelUtils::FileExists(path)) vastrelUtils::ThrowErrCode(1, path);
    const TFitHead head = vastrelUtils::lHeadInf(path);
    if (head.Status != 0 || head.NAXIS1 <= 0 || head.NAXIS2 <= 0) vastrelUtils::ThrowErrCode(950, path);
    const int32_t W = head.NAXIS1;
    const int32_t H = head.NAXIS2;
    const double kHot = options.hotSigmas;
    const double kCold = options.coldSigmas;

    std::vector<pixel> hotAll, coldAll;
    for (const ObjStrob& t : setParamSegmentation(W, H, options.tileWidth, options.tileHeight, 0)) {
        // Copied for each tile, because the areas are shifted to that tile's origin below and the
        // shifts would add up in a shared list.
        std::vector<TStrobe> excluded = options.excludedAreas;
        // One pixel into the neighbouring tiles, so the tile's own edge pixels have their
        // ring of neighbours and are tested like any other.
        const int32_t ex0 = std::max(t.Xmin - 1, 0);
        const int32_t ey0 = std::max(t.Ymin - 1, 0);
        const int32_t ex1 = std::min(t.Xmax + 1, W - 1);
        const int32_t ey1 = std::min(t.Ymax + 1, H - 1);
        Matrix2D<double> tile(uint64_t(ey1 - ey0 + 1), uint64_t(ex1 - ex0 + 1));
        // The crop's end is exclusive, hence the + 1: a tile of columns 100 to 199 inside a wider
        // frame is read from 99 up to 201, which is 102 columns.
        vastrelUtils::lFITSCropArrayCrop(path, ex0, ey0, ex1 + 1, ey1 + 1, tile);

        shiftUserBlank(ex0, ey0, excluded);
        Matrix2D<bool> mask(tile.rows, tile.cols);
        vastrelMath::BlankByUser(excluded, mask);
        double mean = 0, sigma = 0;
        // The mask reaches the statistics alone; the detectors do not see it, so a pixel in an
        // excluded area can still be reported.
        vastrelMath::pcMathSKO(tile, options.statistics, mask, mean, sigma, 1.0);

        std::vector<pixel> hot, cold;
        pDetect_HOT_Cold_Pix(tile, kHot, kCold, mean, sigma, hot, cold);
        shiftpixelList(-ex0, -ey0, hot);
        shiftpixelList(-ex0, -ey0, cold);
        // Margin pixels belong to the neighbouring tile, which reports them itself.
        auto inTile = [&t](const pixel& p) { return p.x >= t.Xmin && p.x <= t.Xmax && p.y >= t.Ymin && p.y <= t.Ymax; };
        for (const pixel& p : hot)
            if (inTile(p)) hotAll.push_back(p);
        for (const pixel& p : cold)
            if (inTile(p)) coldAll.push_back(p);
    }

    vastrelUtils::sBadPix(files.hotPixels, hotAll);
    vastrelUtils::sBadPix(files.coldPixels, coldAll);
    if (files.diagnostics) {
        const std::string frameName = vastrelUtils::ExtractFileName(path, "/");
        const std::string base = files.debugFolder + files.frameId;
        PeerLuxWriter::sContoursTOC(base + "_ArrHot.toc", frameName, hotAll);
        PeerLuxWriter::sContoursTOC(base + "_ArrCold.toc", frameName, coldAll);
    }
    found.insert(found.end(), hotAll.begin(), hotAll.end());
    found.insert(found.end(), coldAll.begin(), coldAll.end());
}

// Takes the four diagonal neighbours, leaving out those off the frame or masked. The search starts
// from 0, so negative neighbours, or none left, give 0; diagonals of 120, 95 and a masked 3000
// give 120.
double FindMaxBright8(int32_t x, int32_t y, const Matrix2D<bool>& mask, const Matrix2D<double>& frame) {
    double best = 0;
    const int32_t d[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& o : d) {
        const int64_t cx = int64_t(x) + o[0];
        const int64_t cy = int64_t(y) + o[1];
        if (cx < 0 || cy < 0 || cx >= int64_t(frame.cols) || cy >= int64_t(frame.rows)) continue;
        if (cx < int64_t(mask.cols) && cy < int64_t(mask.rows) && mask(cy, cx)) continue;
        best = std::max(best, frame(cy, cx));
    }
    return best;
}

void BlankByHOTArroundBrightness(const std::vector<pixel>& pixels, Matrix2D<double>& frame) {
    Matrix2D<bool> mask(frame.rows, frame.cols);
    // All listed pixels are masked before the first is replaced, so no replacement is drawn from
    // another listed pixel or from a value already painted over, and the list's order does not
    // matter.
    for (const pixel& p : pixels)
        if (p.x >= 0 && p.y >= 0 && uint64_t(p.x) < mask.cols && uint64_t(p.y) < mask.rows) mask(p.y, p.x) = true;
    for (const pixel& p : pixels) {
        if (p.x < 0 || p.y < 0 || uint64_t(p.x) >= frame.cols || uint64_t(p.y) >= frame.rows) continue;
        frame(p.y, p.x) = FindMaxBright8(p.x, p.y, mask, frame);
    }
}

// The array is row-major with width values to a row: pixel (5, 2) in a width of 1000 is element
// 2005. Pixels outside are passed over.
void BlankByHOT(const std::vector<pixel>& pixels, double value, int32_t width, int32_t height, double* array) {
    for (const pixel& p : pixels)
        if (p.x >= 0 && p.x < width && p.y >= 0 && p.y < height) array[int64_t(p.y) * width + p.x] = value;
}

}  // namespace DetectBadPix
