#pragma once
// The candidate tests' own sums, for the library's tests: not an interface of the tests.
#include <cstddef>
#include <vector>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"

namespace vastrelMath::candidatesums {

struct TLineSums {
    size_t kept = 0;    // quads that took the norms kept for a window with every place open
    size_t summed = 0;  // quads summed through the window
    size_t differ = 0;  // sums that differ in a bit from the plain ones
};

// Every line through and beyond each testable segment's centre as the tests sum it (beyond
// it the other segments' pixels left out, and with `wings` the bright neighbours' wings
// too), against the plain sums of each line alone, every place's weight read.
TLineSums CompareLines(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame, double background,
                       double noise, double sigma, bool wings);

struct TQuickOutcomes {
    size_t told = 0;       // comparisons with a threshold that the run lines' bounds told
    size_t untold = 0;     // those they left to the plain sums
    size_t farUntold = 0;  // of those, ones whose threshold was 1e-6 or more of it from the strongest line
    size_t differ = 0;     // told otherwise than the plain sums tell them
};

// Each testable segment's lines through its centre and beyond it (the other segments' pixels
// left out) compared with thresholds at their strongest line's matched filter, a unit in
// the last place and 1e-13 of it either side, 1e-6 of it either side and the tests' own,
// as the run lines' bounds tell them against the plain sums.
TQuickOutcomes CompareQuick(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame,
                            double background, double noise, double sigma);

}  // namespace vastrelMath::candidatesums
