#pragma once
// The library's one quicksort scheme and the number sorts built on it.
// Every sort of the library goes through quickSortInternal / quickSortInternalDown:
// the order they leave equal keys in shows in stored results, so the partition below
// must not be replaced by std::sort or any other algorithm.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Record of quickSortFarPointsInternal; the sort key is the last field.
struct FarPoint {
    double x = 0;
    double y = 0;
    double dist = 0;
};

namespace vastrelUtils {

// Sorts values[left..right] ascending in place and swaps the index entries alongside.
// index must hold at least right + 1 entries. Recurses into the left part only.
template <typename T>
void quickSortInternal(std::vector<T>& values, int left, int right, std::vector<size_t>& index) {
    while (left < right) {
        const T pivot = values[static_cast<size_t>((left + right) / 2)];
        int i = left;
        int j = right;
        while (i <= j) {
            while (values[static_cast<size_t>(i)] < pivot) ++i;
            while (values[static_cast<size_t>(j)] > pivot) --j;
            if (i <= j) {
                std::swap(values[static_cast<size_t>(i)], values[static_cast<size_t>(j)]);
                std::swap(index[static_cast<size_t>(i)], index[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        }
        if (left < j) quickSortInternal(values, left, j, index);
        if (i >= right) return;
        left = i;
    }
}

// The same scheme with both comparisons reversed: descending.
template <typename T>
void quickSortInternalDown(std::vector<T>& values, int left, int right, std::vector<size_t>& index) {
    while (left < right) {
        const T pivot = values[static_cast<size_t>((left + right) / 2)];
        int i = left;
        int j = right;
        while (i <= j) {
            while (values[static_cast<size_t>(i)] > pivot) ++i;
            while (values[static_cast<size_t>(j)] < pivot) --j;
            if (i <= j) {
                std::swap(values[static_cast<size_t>(i)], values[static_cast<size_t>(j)]);
                std::swap(index[static_cast<size_t>(i)], index[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        }
        if (left < j) quickSortInternalDown(values, left, j, index);
        if (i >= right) return;
        left = i;
    }
}

// Ascending copy of values; index receives the permutation (entry k = input position of
// result element k). An empty input leaves index empty.
template <typename T>
std::vector<T> QuickSort(const std::vector<T>& values, std::vector<size_t>& index) {
    std::vector<T> sorted(values);
    index.resize(values.size());
    if (!sorted.empty()) {
        std::vector<size_t> fresh(sorted.size());
        for (size_t k = 0; k < fresh.size(); ++k) fresh[k] = k;
        quickSortInternal(sorted, 0, static_cast<int>(sorted.size()) - 1, fresh);
        index = std::move(fresh);
    }
    return sorted;
}

// Descending copy; an empty input leaves the caller's index list as it was.
template <typename T>
std::vector<T> QuickSortDown(const std::vector<T>& values, std::vector<size_t>& index) {
    std::vector<T> sorted(values);
    if (!sorted.empty()) {
        std::vector<size_t> fresh(sorted.size());
        for (size_t k = 0; k < fresh.size(); ++k) fresh[k] = k;
        quickSortInternalDown(sorted, 0, static_cast<int>(sorted.size()) - 1, fresh);
        index = std::move(fresh);
    }
    return sorted;
}

// Ascending copy without an index list.
std::vector<double> QuickSort1(const std::vector<double>& values);

// Ascending by dist in place, whole records moved, by the same scheme.
void quickSortFarPointsInternal(std::vector<FarPoint>& points, int left, int right);

// Sort in place and return the permutation.
std::vector<size_t> SortDouble(std::vector<double>& values);
std::vector<size_t> SortDoubleDown(std::vector<double>& values);
std::vector<size_t> SortSizeT(std::vector<size_t>& values);
std::vector<size_t> SortSizeTDown(std::vector<size_t>& values);
void SortInt(std::vector<int>& values);

// Order of residuals by absolute value, ascending; the caller's vector is untouched.
std::vector<size_t> SortByResMNK(std::vector<double> residuals);

// Byte-wise "less" for texts: common length first, then the shorter one.
bool mycomp(std::string a, std::string b);

}  // namespace vastrelUtils
