#pragma once
// The columns of a frame row that can lie in a band along a line: a band askew is read
// row by row, each row only where it crosses the band.
#include <algorithm>
#include <cmath>
#include <utility>

namespace vastrelMath {

// Narrows [from, to] to the integers x where lo <= offset + slope * x <= hi, give or take
// one; empty when to < from.
inline void NarrowToBand(double& from, double& to, double slope, double offset, double lo, double hi) {
    if (std::fabs(slope) < 1e-9) {
        if (offset < lo - 1e-6 || offset > hi + 1e-6) to = from - 1;
        return;
    }
    double a = (lo - offset) / slope, b = (hi - offset) / slope;
    if (a > b) std::swap(a, b);
    from = std::max(from, std::floor(a) - 1);
    to = std::min(to, std::ceil(b) + 1);
}

}  // namespace vastrelMath
