/*
 * Basic statistics over value and pixel lists: sums, means, spreads, extremes, medians, histograms
 * and range filtering. In the masked versions a true flag leaves the value out. Empty input gives
 * 0 or an empty result instead of an error, so a caller who must tell "no data" from a real 0 has
 * to check the size first. Some functions reorder or shorten the list they are given, namely
 * Median, calcGisto and BracData.
 */
#include "vastrel/numerics/Statistics.h"

#include <algorithm>
#include <cmath>

#include "vastrel/numerics/Sort.h"

namespace vastrelMath {

namespace {

// A mask shorter than its value list leaves the uncovered values in.
bool masked(const std::vector<bool>& mask, size_t i) { return i < mask.size() && mask[i]; }

}  // namespace

double CalculateAverage(const std::vector<pixel>& pixels) {
    if (pixels.empty()) return 0;
    double sum = 0;
    for (const pixel& p : pixels) sum += p.A;
    return sum / static_cast<double>(pixels.size());
}

double CalculateAverage(const std::vector<double>& values) {
    if (values.empty()) return 0;
    return CalculateSumma(values) / static_cast<double>(values.size());
}

double CalculateAverage(const std::vector<uint64_t>& values) {
    if (values.empty()) return 0;
    // Summed as double, since a uint64_t total could wrap around.
    double sum = 0;
    for (uint64_t v : values) sum += static_cast<double>(v);
    return sum / static_cast<double>(values.size());
}

double CalculateSumma(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return sum;
}

double CalculateSumma(const std::vector<double>& values, std::vector<bool> mask) {
    double sum = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if (!masked(mask, i)) sum += values[i];
    return sum;
}

// For a list this is the sum of squares, whereas the scalar overload just squares its argument.
double CalculateSqr(std::vector<double> values) { return CalculateRSS(values); }

double CalculateSqr(std::vector<double> values, std::vector<bool> mask) {
    double sum = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if (!masked(mask, i)) sum += values[i] * values[i];
    return sum;
}

double CalculateSqr(double x) { return x * x; }

double CalculateRSS(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v * v;
    return sum;
}

// Sum of products over the common length; extra elements of the longer list are ignored.
double CalculateUmn(std::vector<double> a, std::vector<double> b) {
    const size_t n = std::min(a.size(), b.size());
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

double CalculateUmn(std::vector<double> a, std::vector<double> b, std::vector<bool> mask) {
    const size_t n = std::min(a.size(), b.size());
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        if (!masked(mask, i)) sum += a[i] * b[i];
    return sum;
}

// Product of the two sums, not the sum of products: {1, 2} and {3, 4} give 3 * 7 = 21, where
// CalculateUmn gives 11.
double CalculateMulti(std::vector<double> a, std::vector<double> b) {
    return CalculateSumma(a) * CalculateSumma(b);
}

std::vector<double> CalculatePow(std::vector<double> values, const double& p, std::vector<bool> mask) {
    // Masked places stay 0 and are not removed, so the result keeps the positions of the input.
    std::vector<double> out(values.size(), 0.0);
    for (size_t i = 0; i < values.size(); ++i)
        if (!masked(mask, i)) out[i] = std::pow(values[i], p);
    return out;
}

double CalculateSKO(const std::vector<pixel>& pixels, double mean) {
    if (pixels.empty()) return 0;
    double sum = 0;
    for (const pixel& p : pixels) sum += (p.A - mean) * (p.A - mean);
    return std::sqrt(sum / static_cast<double>(pixels.size()));
}

// Root mean square deviation from the mean passed in, divided by n and not n - 1. The mean is not
// checked against the values.
double CalculateSKO(const std::vector<double>& values, double mean) {
    if (values.empty()) return 0;
    double sum = 0;
    for (double v : values) sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(values.size()));
}

double CalculateSKO(const std::vector<double>& values) {
    if (values.empty()) return 0;
    const double n = static_cast<double>(values.size());
    const double mean = CalculateSumma(values) / n;
    const double meanSq = CalculateRSS(values) / n;
    return std::sqrt(meanSq - mean * mean);
}

int FindMax(const int* values, int n) {
    if (values == nullptr || n < 1) return 0;
    int best = values[0];
    for (int i = 1; i < n; ++i) best = std::max(best, values[i]);
    return best;
}

double FindMax(const std::vector<double>& values) {
    return values.empty() ? 0.0 : values[static_cast<size_t>(FindMaxInd(values))];
}

double FindMin(const std::vector<double>& values) {
    return values.empty() ? 0.0 : values[static_cast<size_t>(FindMinInd(values))];
}

int FindMax(const std::vector<int>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

int FindMin(const std::vector<int>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// The strict comparison returns the first of equal maxima. An empty list gives 0, which is no
// valid index, so FindMax tests for empty before using it. A NaN in front is never replaced, while
// later ones are passed over.
int FindMaxInd(const std::vector<double>& values) {
    size_t best = 0;
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i] > values[best]) best = i;
    return static_cast<int>(best);
}

int FindMinInd(const std::vector<double>& values) {
    size_t best = 0;
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i] < values[best]) best = i;
    return static_cast<int>(best);
}

// From three values up this reorders the caller's list, so indices into it no longer hold
// afterwards. {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double>& values) {
    const size_t n = values.size();
    if (n == 0) return 0;
    if (n == 1) return values[0];
    if (n == 2) return (values[0] + values[1]) / 2;
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(values.begin(), mid, values.end());
    if (n % 2 == 1) return *mid;
    // The lower middle value is the largest of the part before mid.
    const auto lower = mid - 1;
    // After the first call everything before mid is no larger than *mid, so a second partial sort
    // of that part is enough.
    std::nth_element(values.begin(), lower, mid);
    return (*lower + *mid) / 2;
}

double median_vector(std::vector<double>& values) { return Median(values); }

double Median2(std::vector<double>& values) {
    const size_t n = values.size();
    if (n == 0) return 0;
    if (n <= 2) return values[0];
    // Sorts a copy, so the caller's order stays. For an even count above two the lower middle
    // value is taken and not the mean: {4, 1, 3, 2} gives 2.
    const std::vector<double> sorted = vastrelUtils::QuickSort1(values);
    return n % 2 == 1 ? sorted[n / 2] : sorted[n / 2 - 1];
}

void PutDataToHisto(double x, int tag, std::vector<THisto>& bins) {
    for (THisto& bin : bins) {
        // Bins include their lower bound and exclude the upper one. The value goes to the first
        // bin that fits, and one outside all bins is dropped.
        if (bin.low <= x && x < bin.high) {
            ++bin.count;
            bin.items.push_back(tag);
            return;
        }
    }
}

// Sorts the caller's list, and the items stored in the bins are positions in that sorted list.
// Read them against values as it stands after the call.
std::vector<THisto> calcGisto(std::vector<double>& values, int bins) {
    if (values.empty() || bins <= 0) return {};
    // stable_sort stays memory-safe even when NaN breaks the ordering.
    std::stable_sort(values.begin(), values.end());
    const double mn = values.front();
    const double mx = values.back();
    const double w = (mx - mn) / bins;
    std::vector<THisto> out(static_cast<size_t>(bins));
    for (int j = 0; j < bins; ++j) {
        // For 0, 1, 2, 3, 4 and two bins the width is 2 and the bins are [0, 2) and [2, 4).
        out[static_cast<size_t>(j)].low = mn + j * w;
        out[static_cast<size_t>(j)].high = mn + j * w + w;
    }
    // Bin bounds rise with j, so for ascending values the first matching bin never
    // moves back: skip bins whose upper bound the value has reached.
    size_t start = 0;
    double previous = values.front();
    for (size_t k = 0; k < values.size(); ++k) {
        const double v = values[k];
        // Happens only when a NaN has broken the sort order; the search then starts again from the
        // first bin.
        if (v < previous) start = 0;
        previous = v;
        while (start < out.size() && out[start].high <= v) ++start;
        // The lower bound is tested too, because rounding can leave a tiny gap between one bin's
        // high and the next bin's low.
        if (start < out.size() && out[start].low <= v && v < out[start].high) {
            ++out[start].count;
            out[start].items.push_back(static_cast<int32_t>(k));
        }
    }
    return out;
}

// Zooms in on the fullest bin: each pass rebuilds the histogram from the values in that bin and
// its neighbours. At most passes + 1 histograms are made, and a negative passes gives an empty
// list. Items in the result index the sorted working list of their own pass, not the caller's
// values.
std::vector<THisto> calcGistoIteratio(const std::vector<double>& values, int bins, int passes) {
    std::vector<THisto> current;
    if (values.empty() || bins <= 0) return current;
    std::vector<double> work(values);
    for (int pass = 0; pass <= passes; ++pass) {
        std::vector<THisto> histo = calcGisto(work, bins);
        size_t peak = 0;
        for (size_t j = 1; j < histo.size(); ++j)
            if (histo[j].count > histo[peak].count) peak = j;
        if (histo[peak].count == 0) {
            // Nothing counted (all work values equal): zooming further has nothing to
            // work on, so the last histogram that counted something stands.
            if (current.empty()) current = std::move(histo);
            break;
        }
        current = std::move(histo);
        const size_t last = current.size() - 1;
        if (current.size() >= 3) {
            // A peak at the edge is moved inwards so that three bins are still kept: with ten
            // bins, peak 9 becomes 8 and bins 7 to 9 go on.
            if (peak == 0) peak = 1;
            if (peak == last) peak = last - 1;
        }
        std::vector<double> next;
        const size_t from = peak == 0 ? 0 : peak - 1;
        const size_t to = std::min(peak + 1, last);
        for (size_t j = from; j <= to; ++j)
            for (int32_t item : current[j].items) next.push_back(work[static_cast<size_t>(item)]);
        work.swap(next);
    }
    return current;
}

// The upper limit comes before the lower one in the arguments. Both limits are kept, the order is
// preserved, and NaN fails the test and is dropped.
void BracData(std::vector<double>& values, double upper, double lower) {
    std::vector<double> kept;
    kept.reserve(values.size());
    for (double v : values)
        if (lower <= v && v <= upper) kept.push_back(v);
    values.swap(kept);
}

void BracData(std::vector<pixel>& pixels, double upper, double lower) {
    std::vector<pixel> kept;
    kept.reserve(pixels.size());
    for (const pixel& p : pixels)
        if (lower <= p.A && p.A <= upper) kept.push_back(p);
    pixels.swap(kept);
}

}  // namespace vastrelMath
