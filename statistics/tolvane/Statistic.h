#pragma once
// Descriptive statistics of one list of residuals, computed on first request and kept.
//
// The values are sorted in place, once, by the first percentile or extreme asked for;
// from then on they stay ascending. Spreads use the divisor n - 1, the RMS too. An
// empty list gives 0 for every figure, percentiles and extremes included.
#include <cstddef>
#include <cstdint>
#include <vector>

class statistic {
public:
    statistic();
    explicit statistic(const std::vector<double>& values);
    // Differences x[i] - y[i] over the shorter list's length.
    statistic(const std::vector<double>& x, const std::vector<double>& y);
    ~statistic();

    statistic(const statistic&) = default;
    statistic& operator=(const statistic&) = default;

    void initialize(const std::vector<double>& values);

    size_t getRowsCount() const { return deviation.size(); }
    double getAverValue();
    double getStandardDeviation();
    double getRMS();
    double getAsymmetryCoeff();
    double getKurtosisCoeff();
    // Values v with a <= v < b, and with a <= |v| < b.
    size_t getCountInRangeDeviation(double a, double b) const;
    size_t getCountInRangeDeviationAbs(double a, double b);
    // q-th percentile in percent (clipped to 100) of the values or of their absolute values.
    double getQuantile(uint32_t q);
    double getQuantileAbs(uint32_t q);
    double getMaxDeviation();
    double getMinDeviation();
    double getMaxDeviationAbs();
    double getMinDeviationAbs();
    void calcAllStatisticParameters();

    // (n - 1)/n times Pearson's coefficient; 0 for two empty lists, NaN for lists of
    // different lengths.
    static double getCalcCorrelation(const std::vector<double>& x, const std::vector<double>& y);

protected:
    void _setup();
    void _initDeviationAbs();
    void _sortDeviation();
    void _sortDeviationAbs();
    void _calcMathematicalExpectation();
    void _calcStandardDeviation();
    void _calcRMS();
    void _calcAsymmetryCoeff();
    void _calcKurtosisCoeff();

    std::vector<double> deviation;
    std::vector<double> deviationAbs;
    double averValue = 0;
    double standardDeviation = 0;
    double RMS = 0;
    double asymmetryCoeff = 0;
    double kurtosisCoeff = 0;
    bool isAverValue = false;
    bool isStandardDeviation = false;
    bool isRMS = false;
    bool isAsymmetryCoeff = false;
    bool isKurtosisCoeff = false;
    bool isSortedDeviation = false;
    bool isSortedDeviationAbs = false;
};
