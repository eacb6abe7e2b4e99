#pragma once
// What the streak fits of a frame take (the background plate and the anomalous pixels as
// the point fits take them, the fit's iteration limit, the strobe side) and what a pass of
// them did.
#include <cstdint>
#include <string>

#include "measure/correlation/PointFitting.h"

namespace NeosKeltranaAnalytic {

struct TStreakFitOptions {
    FittingNeighbours::TBackgroundOptions background;
    FittingNeighbours::TAnomalousPixelOptions anomalous;
    // Iterations of each round of a blurred-segment fit (0: none).
    int32_t iterationLimit = 20;
    // Side, in pixels, of the square whose sum is each result's strobe brightness.
    int32_t strobeSide = 5;

    // False, with the field (background.method and so on for the sub-records), its value
    // and the rule broken in *why, for a value the fits cannot run with.
    bool IsValid(std::string* why) const;
    bool operator==(const TStreakFitOptions&) const = default;
};

// What a pass of streak fits did, from the results it wrote.
struct TStreakFitSummary {
    enum class State { NotRun, Fitted };
    State state = State::NotRun;
    std::string message = "not run";
    int32_t objects = 0;         // streak contours taken
    int32_t failed = 0;          // results with a failure code (no plate, no flux, ...)
    int32_t pieces = 0;          // fitted, but the trail goes on past the fitted ends
    int32_t converged = 0;       // the optimiser met a tolerance
    int32_t iterationLimit = 0;  // stopped at the iteration limit
    int64_t iterations = 0;      // over all fits
    int64_t fits = 0;            // segment fits from the contours' starts, restarts and rounds

    bool Fitted() const { return state == State::Fitted; }
};

}  // namespace NeosKeltranaAnalytic
