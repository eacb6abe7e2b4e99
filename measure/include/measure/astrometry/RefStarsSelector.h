#pragma once
// Thinning of a dense reference-star list before a plate fit: again and again the two
// candidate stars nearest to each other on the frame are taken, and the one whose
// measured sky position agrees worse with its catalogue position is dropped. What stays
// is spread over the frame and made of the better-matching stars. Nothing is kept
// between calls.
#include <cstdint>
#include <vector>

#include "vastrel/records/Blob.h"

namespace RefStarsSelector {

// "No neighbour yet" in the nearest-neighbour search; a new star carries kNewDistance.
inline constexpr double kNoNeighbour = 65525.0;
inline constexpr double kNewDistance = 65535.0;

struct Star_near {
    int32_t index = -1;    // position in the input list
    double x = -1.0;       // pixels
    double y = -1.0;
    double angle = 65535.0;  // signed central angle, radians, measured to catalogue position
    bool candidate = false;  // still selectable
    Star_near* nearest = nullptr;  // nearest other candidate
    double distance = kNewDistance;  // pixels to it
};

struct Star_near_vastrel : Star_near {
    const TRecLabelPervichka_File* record = nullptr;  // the star's input record
};

// Thins input down to `wanted` stars, dropping at most the fraction `maxFraction` of
// them, into output (in input order). Returns 0 when done; 1 for a fraction outside
// 0..1 (or not a number), 2 for a wanted count of 0 or less, 3 for an empty input, and
// then leaves output alone. A wanted count of at least the input's size copies it.
int selectRS_near_vastrel(std::vector<TRecLabelPervichka_File>& output,
                          const std::vector<TRecLabelPervichka_File>& input, int wanted, double maxFraction);

// One star per input record, every one a candidate, each linked to its nearest.
void _initStars_near_vastrel(std::vector<Star_near_vastrel>& stars, const std::vector<TRecLabelPervichka_File>& input);
// Nearest other candidate and its distance for every candidate; others get none and
// kNoNeighbour.
void _findNearestCandidateStars(std::vector<Star_near*>& stars);
// Of the closest pair of candidates (the first of equals), the star with the larger
// absolute angle stops being a candidate (on a tie, the first star's nearest); then the
// neighbours are found again. With fewer than two candidates nothing happens.
void _removeFromCandidate_oneNearestStar(std::vector<Star_near*>& stars);

double _getCalcDistatnceXY(double x1, double y1, double x2, double y2);
// Angle between two sky positions (radians in and out) from their unit vectors,
// asin(|P x Q|): exact below a quarter turn. Negative when the second position lies at
// the smaller right ascension within half a turn.
double _getCalcRaDeCentralAngel(double ra1, double de1, double ra2, double de2);

}  // namespace RefStarsSelector
