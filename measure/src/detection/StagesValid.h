#pragma once
// The check shared by the option records that carry the detection's, the correlation's
// and both fits' options: the first sub-record that is not valid, its field named with the
// sub-record's prefix (segments.statistics.sigma and so on).
#include <string>

namespace FullBranch {

template <typename Options>
bool StagesValid(const Options& o, std::string* why) {
    std::string inner;
    const auto part = [&](const char* name, bool valid) {
        if (!valid && why) *why = name + inner;
        return valid;
    };
    return part("segments.", o.segments.IsValid(&inner)) && part("correlation.", o.correlation.IsValid(&inner)) &&
           part("pointFit.", o.pointFit.IsValid(&inner)) && part("streakFit.", o.streakFit.IsValid(&inner));
}

}  // namespace FullBranch
