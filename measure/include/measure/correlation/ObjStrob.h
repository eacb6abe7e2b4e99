#pragma once
#include <cstdint>

// A frame rectangle, inclusive: the strobe of a fitting group, a tile of a frame.
struct ObjStrob {
    int32_t Xmin = 0;  // first column
    int32_t Ymin = 0;  // first row
    int32_t Xmax = 0;  // last column
    int32_t Ymax = 0;  // last row
    bool operator==(const ObjStrob&) const = default;
};
