/*
 * Thin wrappers over the library's quicksort, plus an in-place quicksort for FarPoint and a string
 * comparison. The wrappers that return an index give, for each sorted place, the position the
 * value had before, so that parallel lists can be reordered to match.
 */
#include "vastrel/numerics/Sort.h"

#include <cmath>

namespace vastrelUtils {

std::vector<double> QuickSort1(const std::vector<double>& values) {
    std::vector<size_t> index;
    return QuickSort(values, index);
}

// Sorts the inclusive range left to right by dist; an empty list passed as 0 and -1 does nothing.
// Only the left part recurses, the right one is handled by the loop.
void quickSortFarPointsInternal(std::vector<FarPoint>& points, int left, int right) {
    while (left < right) {
        // The pivot is copied because the swaps may move its element.
        const double pivot = points[static_cast<size_t>((left + right) / 2)].dist;
        int i = left;
        int j = right;
        while (i <= j) {
            while (points[static_cast<size_t>(i)].dist < pivot) ++i;
            while (points[static_cast<size_t>(j)].dist > pivot) --j;
            // Equal elements are swapped as well, so that both indices move on and the loop ends.
            if (i <= j) {
                std::swap(points[static_cast<size_t>(i)], points[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        }
        if (left < j) quickSortFarPointsInternal(points, left, j);
        if (i >= right) return;
        left = i;
    }
}

// {30, 10, 20} becomes {10, 20, 30} and the index is {1, 2, 0}.
std::vector<size_t> SortDouble(std::vector<double>& values) {
    std::vector<size_t> index;
    values = QuickSort(values, index);
    return index;
}

std::vector<size_t> SortDoubleDown(std::vector<double>& values) {
    std::vector<size_t> index;
    values = QuickSortDown(values, index);
    return index;
}

std::vector<size_t> SortSizeT(std::vector<size_t>& values) {
    std::vector<size_t> index;
    values = QuickSort(values, index);
    return index;
}

std::vector<size_t> SortSizeTDown(std::vector<size_t>& values) {
    std::vector<size_t> index;
    values = QuickSortDown(values, index);
    return index;
}

void SortInt(std::vector<int>& values) {
    std::vector<size_t> index;
    values = QuickSort(values, index);
}

// Works on its own copy, so the caller's signs survive: {-3, 1, -2} gives {1, 2, 0}, smallest
// magnitude first.
std::vector<size_t> SortByResMNK(std::vector<double> residuals) {
    for (double& r : residuals) r = std::fabs(r);
    std::vector<size_t> index;
    QuickSort(residuals, index);
    return index;
}

bool mycomp(std::string a, std::string b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t k = 0; k < common; ++k) {
        // Comparing as unsigned puts bytes from 128 up after ASCII, whether or not char is signed.
        const auto ca = static_cast<unsigned char>(a[k]);
        const auto cb = static_cast<unsigned char>(b[k]);
        if (ca != cb) return ca < cb;
    }
    // A prefix comes first, and equal strings give false, as a strict ordering for std::sort
    // requires.
    return a.size() < b.size();
}

}  // namespace vastrelUtils
