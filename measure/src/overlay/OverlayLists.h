#pragma once
// Helpers of the inspection overlays: the element a caller's index names, index and
// star labels.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "measure/overlay/OverlayFile.h"
#include "measure/overlay/PeerLuxWriter.h"
#include "vastrel/text/Text.h"
#include "vastrel/time/Coords.h"

namespace PeerLuxWriter {

// The element at an index that comes from the caller's data; null when the list does
// not hold it, so the figure that needs it is left out instead of reading past the list.
template <class T, class I>
const T* ElementAt(const std::vector<T>& list, I index) {
    static_assert(std::is_integral_v<I>);
    if constexpr (std::is_signed_v<I>) {
        if (index < 0) return nullptr;
    }
    if (static_cast<uint64_t>(index) >= list.size()) return nullptr;
    return &list[static_cast<size_t>(index)];
}

// Next value of a figure or colour counter: advanced by one, and set to `restart` when
// it reaches `end`.
inline int NextInCycle(int& counter, int end, int restart) {
    if (++counter == end) counter = restart;
    return counter;
}

// Groups, each drawn in the next colour of the seven-step cycle and with the next figure
// code of a cycle that starts at 2 and goes back to `restart` at `end`.
template <class Group, class Draw>
void WriteFigureGroups(const std::string& path, const std::vector<Group>& groups, int end, int restart, Draw draw) {
    OverlayFile file(path);
    int counter = 0;
    int figureCounter = 1;
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::string color = NextCycleColor(counter);
        const int figure = NextInCycle(figureCounter, end, restart);
        draw(file.stream(), g, groups[g], color, figure);
    }
    file.Commit();
}

// A position in a list as label text.
inline std::string Index(size_t i) { return std::to_string(i); }

// A catalogue star's label: its index, sky position (hh:mm:ss.s, +dd:mm:ss.s) and
// magnitude with one decimal.
template <class Star>
std::string StarLabel(size_t i, const Star& s) {
    return Index(i) + " " + vastrelUtils::RAToStr(s.RA, 1, ":", true) + " " +
           vastrelUtils::DEToStr(s.DE, 1, ":", true) + " " + vastrelUtils::Str9(s.m, 1);
}

}  // namespace PeerLuxWriter
