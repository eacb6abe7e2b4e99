#pragma once
// The plate-constant model of a count given as an int, as the reduction's entry points
// take it: a negative count is refused like any other count without a plate.
#include <memory>
#include <string>

#include "measure/astrometry/PlateConstants.h"
#include "vastrel/core/FuncRes.h"

namespace Plates {

inline std::unique_ptr<CalcConstPlatesBase> MakePlateModelOf(int count, bool isDirect) {
    if (count < 0) {
        vastrelUtils::ThrowErrCode(403, "plate with " + std::to_string(count) +
                                            " constants per equation; a plate has 3, 6, 10 or 21");
    }
    return MakePlateModel(static_cast<std::size_t>(count), isDirect);
}

}  // namespace Plates
