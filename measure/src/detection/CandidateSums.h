#pragma once
// The candidate tests' own sums, for the library's tests: not an interface of the tests.
#include <cstddef>
#include <vector>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"

namespace vastrelMath::candidatesums {

struct TLinesBeyond {
    size_t kept = 0;    // quads that took the norms kept for a window with every place open
    size_t summed = 0;  // quads summed with the places that count
    size_t differ = 0;  // quads whose signal or norm differ in a bit from their plain sums
};

// Every line beyond each testable segment's centre, as the tests take it (the other
// segments' pixels left out, and with `wings` the bright neighbours' wings too), against
// the same sums made with every place's weight read.
TLinesBeyond CompareLinesBeyond(const std::vector<TObjKontur>& segments, const Matrix2D<double>& frame,
                                double background, double noise, double sigma, bool wings);

}  // namespace vastrelMath::candidatesums
