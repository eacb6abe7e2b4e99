#pragma once
// The two ends of an identification pair: the first link's index names the frame
// object, the second link's the catalogue star. A pair without the link, or an index
// outside its list, throws std::out_of_range.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "vastrel/records/Neighbours.h"

namespace vastrelMath::pairs {

template <typename Rec>
const Rec& Linked(const TRepresent& pair, std::size_t link, const std::vector<Rec>& list) {
    if (pair.Links.size() <= link) {
        throw std::out_of_range("identification pair with " + std::to_string(pair.Links.size()) + " links");
    }
    const int32_t index = pair.Links[link].iblob;
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
        throw std::out_of_range("identification pair names entry " + std::to_string(index) + " of a list of " +
                                std::to_string(list.size()));
    }
    return list[static_cast<std::size_t>(index)];
}

template <typename Obj>
const Obj& ObjectOf(const TRepresent& pair, const std::vector<Obj>& objects) {
    return Linked(pair, 0, objects);
}
template <typename Cat>
const Cat& StarOf(const TRepresent& pair, const std::vector<Cat>& catalogue) {
    return Linked(pair, 1, catalogue);
}

}  // namespace vastrelMath::pairs
