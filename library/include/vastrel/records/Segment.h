#pragma once
// Statistics of one rectangle of a frame: rows [rowBegin, rowEnd) and columns
// [colBegin, colEnd). The background statistics fill mean, sko and count; the two
// lists belong to the frame segment handler and are only carried along here.
#include <cstdint>
#include <vector>

struct Segment {
    double mean = 0;
    double sko = 0;        // never below 1.0 after a clipping run; 99999 when nothing counted
    uint64_t count = 0;    // pixels used in the last pass
    uint64_t rowBegin = 0;
    uint64_t rowEnd = 0;
    uint64_t colBegin = 0;
    uint64_t colEnd = 0;
    std::vector<double> listA;
    std::vector<double> listB;

    bool operator==(const Segment&) const = default;
};
