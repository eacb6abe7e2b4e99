#pragma once
// Cutting a window of the fragment grid to the arrays it moves data between. Windows of
// grids outside the design can reach past the frame or the fragment; they are cut to what
// exists rather than read or written out of bounds.
#include <algorithm>
#include <cstdint>

#include "measure/correlation/Fragments.h"

namespace fragwindow {

// Cells (r, c), r in [r0, r1) and c in [c0, c1), of a window for which both the source
// cell (SrcY + r, SrcX + c) and the destination cell (DstY + r, DstX + c) exist.
struct Span {
    int64_t r0 = 0, r1 = 0, c0 = 0, c1 = 0;
};

inline Span Clip(const TParamReadWriteFrag& w, int64_t srcRows, int64_t srcCols, int64_t dstRows,
                 int64_t dstCols) {
    Span s;
    s.r0 = std::max<int64_t>({0, -int64_t(w.SrcY), -int64_t(w.DstY)});
    s.c0 = std::max<int64_t>({0, -int64_t(w.SrcX), -int64_t(w.DstX)});
    s.r1 = std::min<int64_t>({int64_t(w.SizeY), srcRows - w.SrcY, dstRows - w.DstY});
    s.c1 = std::min<int64_t>({int64_t(w.SizeX), srcCols - w.SrcX, dstCols - w.DstX});
    return s;
}

}  // namespace fragwindow
