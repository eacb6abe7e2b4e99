/*
 * Keeps a list of values and, once needed, a second list of their absolute values, and derives
 * means, spreads, quantiles and class counts from them. The mean, standard deviation and RMS are
 * stored behind flags, so they are computed once; initialize drops everything before taking a new
 * list. Quantiles and extremes sort the list they read, which destroys its original order, while
 * class counts work in any order. An empty absolute list means that it has not been built yet.
 */
#include "Statistic.h"

#include <algorithm>
#include <cmath>
#include <limits>

statistic::statistic() = default;

statistic::statistic(const std::vector<double>& values) : deviation(values) {}

statistic::statistic(const std::vector<double>& x, const std::vector<double>& y) {
    const size_t n = std::min(x.size(), y.size());
    deviation.resize(n);
    for (size_t i = 0; i < n; ++i) deviation[i] = x[i] - y[i];
}

statistic::~statistic() = default;

void statistic::initialize(const std::vector<double>& values) {
    // The reset must come first, since it also empties `deviation`.
    _setup();
    deviation = values;
}

// Assigning a fresh object clears both lists, the figures and the flags together, and covers any
// field added later with a default value.
void statistic::_setup() { *this = statistic(); }

double statistic::getAverValue() {
    if (!isAverValue) _calcMathematicalExpectation();
    return averValue;
}

double statistic::getStandardDeviation() {
    if (!isStandardDeviation) _calcStandardDeviation();
    return standardDeviation;
}

double statistic::getRMS() {
    if (!isRMS) _calcRMS();
    return RMS;
}

double statistic::getAsymmetryCoeff() {
    _calcAsymmetryCoeff();
    return asymmetryCoeff;
}

double statistic::getKurtosisCoeff() {
    _calcKurtosisCoeff();
    return kurtosisCoeff;
}

size_t statistic::getCountInRangeDeviation(double a, double b) const {
    // A value equal to b belongs to the next class. NaN fails both comparisons and is not counted.
    return static_cast<size_t>(std::count_if(deviation.begin(), deviation.end(),
                                             [&](double v) { return a <= v && v < b; }));
}

size_t statistic::getCountInRangeDeviationAbs(double a, double b) {
    if (deviationAbs.empty()) _initDeviationAbs();
    return static_cast<size_t>(std::count_if(deviationAbs.begin(), deviationAbs.end(),
                                             [&](double v) { return a <= v && v < b; }));
}

namespace {

// Element floor(p n / 100 - 0.5) of a sorted list, in whole numbers so that no product
// overflows: (2 p n - 100) / 200, and 0 where that would be negative.
double percentileOf(const std::vector<double>& sorted, uint32_t q) {
    if (sorted.empty()) return 0;
    // Ten values at q = 50 give 1000, then (1000 - 100) / 200 = 4, the fifth smallest; q = 100
    // gives 9, the last. Clipping q keeps the index within the list.
    const uint64_t twicePn = 2u * uint64_t(std::min<uint32_t>(q, 100)) * uint64_t(sorted.size());
    // The numbers are unsigned, so the small case is tested before subtracting: 24 values at q = 1
    // give 48, which would wrap around.
    const uint64_t index = twicePn < 100 ? 0 : (twicePn - 100) / 200;
    return sorted[static_cast<size_t>(index)];
}

// Ascending with NaN last: a plain < on NaN is no strict order, and std::sort may then
// run past the list.
void sortAscending(std::vector<double>& values) {
    std::sort(values.begin(), values.end(),
              [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
}

}  // namespace

double statistic::getQuantile(uint32_t q) {
    _sortDeviation();
    return percentileOf(deviation, q);
}

double statistic::getQuantileAbs(uint32_t q) {
    _sortDeviationAbs();
    return percentileOf(deviationAbs, q);
}

// At q = 100 the index is n - 1, the end of the ascending list. NaN sorts there too, so a list
// containing one reports NaN as its maximum.
double statistic::getMaxDeviation() { return getQuantile(100); }

double statistic::getMinDeviation() {
    _sortDeviation();
    return deviation.empty() ? 0 : deviation.front();
}

double statistic::getMaxDeviationAbs() { return getQuantileAbs(100); }

double statistic::getMinDeviationAbs() {
    _sortDeviationAbs();
    return deviationAbs.empty() ? 0 : deviationAbs.front();
}

void statistic::calcAllStatisticParameters() {
    // Rebuilding the absolute list also clears its sorted flag, so the sort below really runs.
    _initDeviationAbs();
    _sortDeviation();
    _sortDeviationAbs();
    _calcMathematicalExpectation();
    _calcStandardDeviation();
    _calcRMS();
    _calcAsymmetryCoeff();
    _calcKurtosisCoeff();
}

void statistic::_initDeviationAbs() {
    if (deviation.empty()) return;
    deviationAbs.resize(deviation.size());
    for (size_t i = 0; i < deviation.size(); ++i) deviationAbs[i] = std::fabs(deviation[i]);
    // The rebuilt list follows the order of `deviation`, whatever order it had before.
    isSortedDeviationAbs = false;
}

void statistic::_sortDeviation() {
    if (isSortedDeviation) return;
    sortAscending(deviation);
    isSortedDeviation = true;
}

void statistic::_sortDeviationAbs() {
    // Building comes before the flag test, because it resets that flag.
    if (deviationAbs.empty()) _initDeviationAbs();
    if (isSortedDeviationAbs) return;
    sortAscending(deviationAbs);
    isSortedDeviationAbs = true;
}

// A running mean, so no sum of all values is ever formed.
void statistic::_calcMathematicalExpectation() {
    double m = 0;
    // For 2, 4, 9 the mean goes 2, then 2 + 2/2 = 3, then 3 + 6/3 = 5.
    for (size_t i = 0; i < deviation.size(); ++i) m += (deviation[i] - m) / double(i + 1);
    averValue = m;
    isAverValue = true;
}

// Each term is divided as it is added; one value gives 0/0.
void statistic::_calcStandardDeviation() {
    const double m = getAverValue();
    // Converted to double before subtracting, so an empty list gives -1 instead of wrapping; the
    // loop then does not run and the result is 0.
    const double divisor = double(deviation.size()) - 1.0;
    double s = 0;
    for (double v : deviation) s += (v - m) * (v - m) / divisor;
    standardDeviation = std::sqrt(s);
    isStandardDeviation = true;
}

void statistic::_calcRMS() {
    if (deviationAbs.empty()) _initDeviationAbs();
    const double divisor = double(deviationAbs.size()) - 1.0;
    double s = 0;
    // Squares are taken about zero, not the mean: 3 and 4 give sqrt(25 / 1) = 5. A single nonzero
    // value is divided by 0 and gives infinity.
    for (double v : deviationAbs) s += v * v / divisor;
    RMS = std::sqrt(s);
    isRMS = true;
}

void statistic::_calcAsymmetryCoeff() { isAsymmetryCoeff = true; }

void statistic::_calcKurtosisCoeff() { isKurtosisCoeff = true; }

double statistic::getCalcCorrelation(const std::vector<double>& x, const std::vector<double>& y) {
    if (x.size() != y.size()) return std::numeric_limits<double>::quiet_NaN();
    const size_t n = x.size();
    if (n == 0) return 0;
    statistic sx(x), sy(y);
    const double mx = sx.getAverValue(), my = sy.getAverValue();
    double sum = 0;
    // Reads x and y themselves, so the pairs stay matched.
    for (size_t i = 0; i < n; ++i) sum += (y[i] - my) * (x[i] - mx);
    // The sum is divided by n but the deviations use n - 1, so identical lists 1, 2, 3 give 2/3. A
    // constant list has deviation 0 and yields NaN.
    return sum / double(n) / sx.getStandardDeviation() / sy.getStandardDeviation();
}
