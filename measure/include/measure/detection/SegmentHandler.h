#pragma once
// Background mean and noise (SKO) at any point of a frame whose background varies: the
// frame is cut into a grid of rectangular segments, each with its own sigma-clipped
// statistics, looked up by position. The first row and column of segments are shortened
// by the border; the last ones are moved inward to keep their full size.
#include <cstdint>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/Segment.h"

// Answers 0 and 0 everywhere.
class SegmentHandlerBase {
public:
    SegmentHandlerBase() = default;
    SegmentHandlerBase(const SegmentHandlerBase&) = default;
    SegmentHandlerBase& operator=(const SegmentHandlerBase&) = default;
    // Virtual, so a handler is released whole through a base pointer.
    virtual ~SegmentHandlerBase() = default;

    // y is the row, x the column (frame pixels).
    virtual void getMathSKO(double y, double x, double& mean, double& sko) const;
};

class SegmentHandler : public SegmentHandlerBase {
public:
    // No frame, no segments, both sizes the largest unsigned value.
    SegmentHandler();
    // The frame is not owned and must outlive the handler; no segments yet.
    SegmentHandler(const Matrix2D<double>& frame, uint32_t segmentHeight, uint32_t segmentWidth);
    SegmentHandler(const SegmentHandler&) = default;
    SegmentHandler& operator=(const SegmentHandler&) = default;

    // Replaces the grid and fills every segment's statistics; the mask (the frame's size)
    // gains the clipped pixels. Throws VastrelException without a frame or with a mask of
    // another size.
    void BuildSegments(uint32_t iterations, double k, double tolerance, int32_t border,
                       Matrix2D<bool>& mask);
    // The statistics of the segment that holds the point; a coordinate past the grid is
    // answered from the last segment of that axis, a negative one from the first. Throws
    // VastrelException before the grid is built.
    void getMathSKO(double y, double x, double& mean, double& sko) const override;
    // Fills and returns the segment of grid position (row, column) as BuildSegments does.
    Segment getSegmentInternal(const Matrix2D<double>& frame, uint32_t iterations, double k,
                               Matrix2D<bool>& mask, double tolerance, Segment& segment,
                               uint64_t row, uint64_t column, int32_t border) const;

    Matrix2D<Segment> GetSegments() const { return segments_; }
    uint32_t GetSegmentWidth() const { return width_; }
    uint32_t GetSegmentHeight() const { return height_; }
    // Every segment becomes an empty record.
    void Clear();

private:
    uint32_t width_;
    uint32_t height_;
    const Matrix2D<double>* frame_ = nullptr;
    Matrix2D<Segment> segments_;
};

// One pair of values for the whole frame: those of the segment it was made from.
class SingleSegmentHandler : public SegmentHandlerBase {
public:
    SingleSegmentHandler() = default;
    explicit SingleSegmentHandler(const Segment& segment) : segment_(segment) {}

    void getMathSKO(double y, double x, double& mean, double& sko) const override;
    const Segment& GetSegment() const { return segment_; }

private:
    Segment segment_;
};
