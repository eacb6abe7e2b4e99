#pragma once
// The segment of the object around a peak: pixels strictly above a brightness
// threshold that no other object holds, reached from the peak downhill (or uphill by at
// most a relative tolerance) inside a square window around it. While the segment
// touches the window's edge the window grows and the segment is grown again. Windows of
// side 14 or less are worked on a three times finer grid so that the morphology has room.
#include <cstdint>
#include <vector>

#include "measure/astrometry/FrameRanges.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"
#include "vastrel/records/RecPeak.h"

// Settings of one growing.
struct TSegmentThreshold {
    int32_t HalfSize = 0;        // the window covers the peak's row and column +- HalfSize
    int32_t DilationArm = 1;     // arm of the final dilation of the segment
    int32_t GrowthLimit = 0;     // queue entries one growing examines at most
    int32_t ErosionCount = 5;    // count of the cross erosion
    int32_t Margin = 3;          // erosion margin and index of the tested edge ring
    int32_t Scale = 3;           // enlargement of windows of side 14 or less
    double BrightnessThreshold = 0;  // pixels must lie strictly above it
    double UphillTolerance = 0;      // largest relative rise when growing uphill
    bool Dilation = true;            // whether the final dilation is allowed
    bool DebugPrint = false;         // print the intermediate maps to standard output

    bool operator==(const TSegmentThreshold&) const = default;
};

namespace vastrelMath {

// Every field but the half size.
void setSegmentThreshold(double brightnessThreshold, double uphillTolerance, int32_t dilationArm,
                         int32_t growthLimit, bool debugPrint, TSegmentThreshold& settings);

// Grows the segment of `peak` into `contour` (its peak block, outline, segment pixels,
// Radius and Asegm) with half sizes initial, initial + step, ... while the segment
// reaches the window's edge, at most maxPasses times. labels: -1 = free; the segment
// takes no pixel held by another object; an empty map holds none. edge tells whether the last pass touched the
// edge (true when no pass ran); passes gets the number of passes. `queue` is the
// growth queue of positions (TMUK::queueRow/queueColumn), lengthened when needed;
// `unused` is left unchanged.
void calcSegmentIteration(double brightnessThreshold, double background, const TRecPeak& peak,
                          int32_t initialHalfSize, int32_t step, int32_t maxPasses, double uphillTolerance,
                          const Matrix2D<double>& frame, const Matrix2D<int32_t>& labels, bool& edge,
                          TObjKontur& contour, int32_t dilationArm, int32_t growthLimit, int32_t& passes,
                          int32_t& unused, std::vector<TMUK>& queue, bool debugPrint);

// Which pixels of a frame other objects hold, a bit for each: a window's rows of it lie in
// a page or two, where those of a map of a byte a pixel lie in a page each.
class HeldPixels {
public:
    // Nothing held on a frame of rows x cols.
    void Reset(uint64_t rows, uint64_t cols);
    void Hold(int64_t row, int64_t column) {
        bits_[uint64_t(row) * words_ + (uint64_t(column) >> 6)] |= uint64_t(1) << (uint64_t(column) & 63);
    }
    void Drop(int64_t row, int64_t column) {
        bits_[uint64_t(row) * words_ + (uint64_t(column) >> 6)] &= ~(uint64_t(1) << (uint64_t(column) & 63));
    }
    bool Has(int64_t row, int64_t column) const {
        return (bits_[uint64_t(row) * words_ + (uint64_t(column) >> 6)] >> (uint64_t(column) & 63)) & 1;
    }
    // Asks memory for the word of a pixel.
    void Prefetch(int64_t row, int64_t column) const {
        __builtin_prefetch(bits_.data() + uint64_t(row) * words_ + (uint64_t(column) >> 6));
    }
    // Whether a pixel of columns c0 .. c1 (bounds included) of a row is held.
    bool Any(int64_t row, int64_t c0, int64_t c1) const;
    // to[k] = Has(row, c0 + k) for k < n.
    void Take(int64_t row, int64_t c0, int64_t n, bool* to) const;
    uint64_t rows() const { return rows_; }
    uint64_t cols() const { return cols_; }

private:
    std::vector<uint64_t> bits_;
    uint64_t words_ = 0, rows_ = 0, cols_ = 0;
};

// The same where only whether another object holds a pixel matters: `held` true there (an
// empty map holds none). A quarter of a label map's memory.
void calcSegmentIteration(double brightnessThreshold, double background, const TRecPeak& peak,
                          int32_t initialHalfSize, int32_t step, int32_t maxPasses, double uphillTolerance,
                          const Matrix2D<double>& frame, const Matrix2D<bool>& held, bool& edge,
                          TObjKontur& contour, int32_t dilationArm, int32_t growthLimit, int32_t& passes,
                          int32_t& unused, std::vector<TMUK>& queue, bool debugPrint);
// The same with the held pixels as bits (of the frame's size), which a row with none of
// them held costs no reading of a map.
void calcSegmentIteration(double brightnessThreshold, double background, const TRecPeak& peak,
                          int32_t initialHalfSize, int32_t step, int32_t maxPasses, double uphillTolerance,
                          const Matrix2D<double>& frame, const HeldPixels& held, bool& edge, TObjKontur& contour,
                          int32_t dilationArm, int32_t growthLimit, int32_t& passes, int32_t& unused,
                          std::vector<TMUK>& queue, bool debugPrint);

// Asks memory for rows r0 .. r1, columns c0 .. c1 (bounds included) of a frame, with their
// held marks (when given), a row at a time while the next growing on this thread selects
// its window's rows, the rest when it has: the window of the peak the caller grows after
// that one. Windows lie far apart in memory, and one asked for at once held the growing up
// until its rows were on their way. The frame and the marks must outlive the request; the
// next request, or DropNextRows, sends what is left.
void AskForNextRows(const Matrix2D<double>& frame, const HeldPixels* held, int64_t r0, int64_t r1, int64_t c0,
                    int64_t c1);
void DropNextRows();

// One growing at the settings' half size.
void calcSegment(const TSegmentThreshold& settings, const Matrix2D<double>& frame, const Matrix2D<int32_t>& labels,
                 bool& edge, TObjKontur& contour, std::vector<TMUK>& queue);
void calcSegment(const TSegmentThreshold& settings, const Matrix2D<double>& frame, const Matrix2D<bool>& held,
                 bool& edge, TObjKontur& contour, std::vector<TMUK>& queue);

// The steps of one growing on the window D (side W), its enlargement Ds (side N = S x W)
// and the barrier B: growing, outline, reduction, the disc of tiny segments, the edge
// test and the pixel lists.
void morfologia(const TSegmentThreshold& settings, const Matrix2D<double>& frame, const Matrix2D<double>& D,
                const Matrix2D<double>& Ds, int S, int N, Matrix2D<short>& B, bool& edge, TObjKontur& contour,
                std::vector<TMUK>& queue);

// Grows from the centre of the N x N grid: 1 for pixels reached downhill, 2 uphill
// within the tolerance. edge is set when the growth reaches the outer two rings or stops
// at the growth limit with entries still queued.
Matrix2D<short> getSegmentPixels(Matrix2D<short>& B, const Matrix2D<double>& Ds, std::vector<TMUK>& queue, int N,
                                 int32_t growthLimit, double tolerance, bool& edge, bool debugPrint);

// Offers (row, column) to the segment: a is the current pixel's value, b the offered
// one's, barrier B's element there.
void addPixel(int32_t& queued, std::vector<TMUK>& queue, double a, double b, short barrier, int row, int column,
              Matrix2D<short>& S1, double tolerance, bool debugPrint);

}  // namespace vastrelMath
