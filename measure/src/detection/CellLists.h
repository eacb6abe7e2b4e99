#pragma once
// Items by cell of a grid, in one array (a cell's in the order they were given): made in
// two passes over the (cell, item) pairs, not one list a cell, which cost an allocation
// for each of a strip's thousands of cells.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vastrelMath {

template <class T>
class CellLists {
public:
    CellLists(size_t cells, const std::vector<std::pair<uint32_t, T>>& entries) : starts_(cells + 1, 0) {
        for (const auto& e : entries) ++starts_[e.first + 1];
        for (size_t c = 0; c < cells; ++c) starts_[c + 1] += starts_[c];
        std::vector<uint32_t> next(starts_.begin(), starts_.end() - 1);
        items_.resize(entries.size());
        for (const auto& e : entries) items_[next[e.first]++] = e.second;
    }

    const T* begin(size_t cell) const { return items_.data() + starts_[cell]; }
    const T* end(size_t cell) const { return items_.data() + starts_[cell + 1]; }

private:
    std::vector<uint32_t> starts_;
    std::vector<T> items_;
};

}  // namespace vastrelMath
