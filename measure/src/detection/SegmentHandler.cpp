/*
 * Cuts a frame into a grid of segments, has mean and sko computed for each under a mask, and
 * answers lookups by position. BuildSegments must run before SegmentHandler::getMathSKO, which
 * throws while the grid is empty. The base and single-segment variants answer the same query
 * without looking at the position.
 */
#include "measure/detection/SegmentHandler.h"

#include <cmath>
#include <limits>

#include "vastrel/core/FuncRes.h"
#include "vastrel/numerics/Background.h"

namespace {

constexpr int kBadInput = 1003;

// Range [begin, end) of grid position g along an axis of n pixels cut into pieces of size
// s; the first piece starts at the border, the last is moved inward to full size.
void Range(uint64_t g, uint64_t s, uint64_t n, int64_t border, uint64_t& begin, uint64_t& end) {
    // With n = 100, s = 30 and border = 5, the pieces are [5, 30), [30, 60), [60, 90) and [65,
    // 95), so the last overlaps its neighbour.
    int64_t b = int64_t(g * s);
    int64_t e = int64_t((g + 1) * s);
    if (b == 0) b = border;
    if (uint64_t(e) >= n) {
        e = int64_t(n) - border;
        b = int64_t(n) - border - int64_t(s);
    }
    // Clamped while still signed: a piece longer than the axis gives a negative begin, which would
    // wrap to a huge unsigned value.
    begin = uint64_t(std::max<int64_t>(b, 0));
    end = uint64_t(std::max<int64_t>(e, 0));
}

uint64_t Index(double v, uint64_t size, uint64_t count) {
    // The negated test also sends NaN to segment 0.
    if (!(v >= 0)) return 0;
    const double i = std::floor(v / double(size));
    // Compared as double before the cast, since converting an out-of-range double is undefined.
    // count must not be 0, or count - 1 wraps.
    return i >= double(count) ? count - 1 : uint64_t(i);
}

}  // namespace

void SegmentHandlerBase::getMathSKO(double, double, double& mean, double& sko) const {
    mean = 0;
    sko = 0;
}

SegmentHandler::SegmentHandler()
    : width_(std::numeric_limits<uint32_t>::max()),
      height_(std::numeric_limits<uint32_t>::max()),
      segments_(0, 0) {}

// Only the frame's address is kept, so the frame must outlive every BuildSegments call.
SegmentHandler::SegmentHandler(const Matrix2D<double>& frame, uint32_t segmentHeight,
                               uint32_t segmentWidth)
    : width_(segmentWidth), height_(segmentHeight), frame_(&frame), segments_(0, 0) {}

void SegmentHandler::BuildSegments(uint32_t iterations, double k, double tolerance,
                                   int32_t border, Matrix2D<bool>& mask) {
    if (!frame_) vastrelUtils::ThrowErrCode(kBadInput, "segment handler without a frame");
    if (width_ == 0 || height_ == 0)
        vastrelUtils::ThrowErrCode(kBadInput, "segment size 0");
    if (mask.rows != frame_->rows || mask.cols != frame_->cols)
        vastrelUtils::ThrowErrCode(kBadInput, "mask and frame differ in size");
    // Rounds up so that a partial piece gets its own segment: 100 rows at height 30 give 4.
    const uint64_t n = (frame_->rows + height_ - 1) / height_;
    const uint64_t m = (frame_->cols + width_ - 1) / width_;
    segments_ = Matrix2D<Segment>(n, m);
    for (uint64_t g = 0; g < n; ++g)
        for (uint64_t i = 0; i < m; ++i)
            getSegmentInternal(*frame_, iterations, k, mask, tolerance, segments_(g, i), g, i,
                               border);
}

Segment SegmentHandler::getSegmentInternal(const Matrix2D<double>& frame, uint32_t iterations,
                                           double k, Matrix2D<bool>& mask, double tolerance,
                                           Segment& segment, uint64_t row, uint64_t column,
                                           int32_t border) const {
    // The bounds are set first because the statistics call takes the segment that holds them.
    Range(row, height_, frame.rows, border, segment.rowBegin, segment.rowEnd);
    Range(column, width_, frame.cols, border, segment.colBegin, segment.colEnd);
    vastrelMath::pcMathSKOSegment(frame, iterations, k, mask, segment, tolerance);
    return segment;
}

void SegmentHandler::getMathSKO(double y, double x, double& mean, double& sko) const {
    if (segments_.empty())
        vastrelUtils::ThrowErrCode(kBadInput, "segment statistics asked before they are built");
    const Segment& s = segments_(Index(y, height_, segments_.rows), Index(x, width_, segments_.cols));
    mean = s.mean;
    sko = s.sko;
}

void SegmentHandler::Clear() {
    // The grid keeps its dimensions, so lookups after a build and Clear read reset segments
    // instead of throwing.
    for (uint64_t i = 0; i < segments_.size(); ++i) segments_.data[i] = Segment{};
}

void SingleSegmentHandler::getMathSKO(double, double, double& mean, double& sko) const {
    mean = segment_.mean;
    sko = segment_.sko;
}
