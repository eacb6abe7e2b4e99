#pragma once
// Whether a fitted streak is the whole trail or a piece of it: the light along the
// segment's axis past its ends, and the segment followed along it.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "measure/streak/BlurredSegment.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"
#include "measure/streak/StreakFitOptions.h"

namespace streakfit {

// The light past each end of a fitted segment (0 the end at -Length/2 along the angle, 1
// the other), less the segment's own blurred end: over the trail's width, weighted as the
// trail's profile across, from the end's blur outwards, summed over every stretch from two
// blur sigmas to twice the segment's length (at least six sigmas). `snr` is the largest
// signal-to-noise ratio of the stretches whose both halves hold at least 0.3 of the
// segment's level (a trail goes on at about its level: a star further out with sky between
// does not), `stretch` how far past the fitted end that stretch reaches. Pixels brighter
// than the trail can be (a star's core) are left out. `only` 0 or 1 reads that end alone.
struct PastEnds {
    std::array<double, 2> snr{0, 0};
    std::array<double, 2> stretch{0, 0};
};
PastEnds LightPastEnds(const NeosKeltranaAnalytic::TfunkkoefBlurr& fit, const Matrix2D<double>& frame,
                       double background, double noise, double sigma, int only = -1);

// A trail goes on past an end when its ratio reaches this: on trails that end where the fit
// does, the noise keeps the largest stretch below it nearly always.
constexpr double kGoesOn = 4.0;

inline bool GoesOn(const PastEnds& p) { return p.snr[0] >= kGoesOn || p.snr[1] >= kGoesOn; }

// How far from the segment's centre LightPastEnds and FollowPastEnds read the frame.
double PastEndsReach(const NeosKeltranaAnalytic::TfunkkoefBlurr& fit, double sigma);

// Where the trail goes on past an end, the segment fitted again on a band along it drawn
// out to where the light past that end was strongest, from the segment as it is and from
// the one drawn out, the least sum of squares kept. Contours on that band lying along it
// (the pieces the trail broke into) are read as the trail; the others listed are not.
// Empty when neither end goes on or no fit holds.
std::vector<NeosKeltranaAnalytic::TfunkkoefBlurr> FollowPastEnds(
    const NeosKeltranaAnalytic::TStreakFitOptions& options, const TObjKontur& contour, const NeosKeltranaAnalytic::TfunkkoefBlurr& fit,
    const PastEnds& past, const std::vector<const std::vector<pixel>*>& others, int32_t index,
    const Matrix2D<double>& frame, const Matrix2D<bool>& mask, double noise, double background, double sigma);

// The contours' pixel lists that reach into the box x0, y0, x1, y1 of the frame, less the
// fitted contour's own.
using OthersInBox = std::function<std::vector<const std::vector<pixel>*>(double, double, double, double)>;

// The fitted segment (the front of `fits`) followed while the trail goes on past an end, a
// few times at most: along its axis, or along the axis turned by a few degrees about an
// end or the centre when only that one goes on. True when the trail still goes on past
// the result along its own axis: the fit measured a piece of a longer trail.
bool FollowTrail(const NeosKeltranaAnalytic::TStreakFitOptions& options, const TObjKontur& contour,
                 std::vector<NeosKeltranaAnalytic::TfunkkoefBlurr>& fits, const OthersInBox& others, int32_t index,
                 const Matrix2D<double>& frame, const Matrix2D<bool>& mask, double noise, double background,
                 double sigma);

}  // namespace streakfit
