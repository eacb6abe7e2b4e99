#pragma once
// What the peak and segment detection of a frame takes, and what it found.
#include <cstdint>
#include <string>
#include <vector>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/text/Text.h"

namespace vastrelMath {

struct TSegmentOptions {
    // Background statistics of the frame and of its correlation frame: the border left out
    // (pixels; peaks are looked for inside it too), the clipping passes and the clipping
    // level (noise sigmas).
    TStatThresh statistics{5, 5, 3.0};
    // Rectangles of frame pixels: where no object is taken, and where the segments of one
    // group become one segment.
    std::vector<TStrobe> excludedAreas;
    std::vector<TStrobe> badImageAreas;
    // Peaks: the SNR a peak needs on the frame and on the correlation frame, the SNR of the
    // pre-fitting's picks and how many it keeps over the frame, the equal neighbours a peak
    // may have, and the plateau level (share of the frame's top above the background).
    double peakSnr = 2.5;
    double correlationSnr = 2.5;
    double preselectionSnr = 7.0;
    int32_t preselectionLimit = 500;
    int32_t equalNeighbours = 3;
    double plateauLevel = 0.7;
    // Contours: the growth levels (noise sigmas) of the correlation and plateau contours,
    // the uphill tolerance and first half size (pixels) of a contour around a chosen peak,
    // and the side (pixels) of the square whose sum is a segment's strobe brightness.
    double contourLevel = 1.0;
    double plateauContourLevel = 1.0;
    double uphillTolerance = 5.0;
    int32_t contourHalfSize = 5;
    int32_t strobeSide = 5;
    // Combining: the distance (pixels) within which segments form a group, the spread
    // (pixels) of a group's peaks about a line, the brightness ratio beyond which two
    // pieces are not one object, and whether the plateaus are combined with the other
    // segments rather than added after.
    double combineRadius = 2.0;
    double lineTolerance = 2.0;
    double brightnessRatio = 3.0;
    bool combinePlateaus = false;

    // False, with the field, its value and the rule broken in *why, for a value the
    // detection cannot run with.
    bool IsValid(std::string* why) const;
    bool operator==(const TSegmentOptions&) const = default;
};

// What a detection pass found.
struct TSegmentSummary {
    enum class State { NotRun, Found };
    State state = State::NotRun;
    std::string message = "not run";
    int32_t segments = 0;  // all of them, combined ones and their members included
    int32_t points = 0;    // without a member list
    int32_t combined = 0;  // with one: the pieces of one object joined
    int32_t plateaus = 0;  // saturated peaks

    bool Found() const { return state == State::Found; }
};

}  // namespace vastrelMath
