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

}  // namespace vastrelMath::candidatesums
