#pragma once
// Statistics over lists of numbers and pixel samples. Every spread (SKO) is the
// population form, divided by n.
#include <cstdint>
#include <vector>

#include "vastrel/core/Matrix2D.h"

namespace vastrelMath {

// Means, sums and products; an empty input gives 0. A mask flag true leaves a value out.
double CalculateAverage(const std::vector<pixel>& pixels);
double CalculateAverage(const std::vector<double>& values);
double CalculateAverage(const std::vector<uint64_t>& values);
double CalculateSumma(const std::vector<double>& values);
double CalculateSumma(const std::vector<double>& values, std::vector<bool> mask);
double CalculateSqr(std::vector<double> values);
double CalculateSqr(std::vector<double> values, std::vector<bool> mask);
double CalculateSqr(double x);
double CalculateRSS(const std::vector<double>& values);
// Sum of a[i] * b[i] over the length of a (b at least as long).
double CalculateUmn(std::vector<double> a, std::vector<double> b);
double CalculateUmn(std::vector<double> a, std::vector<double> b, std::vector<bool> mask);
// (sum of a) * (sum of b)
double CalculateMulti(std::vector<double> a, std::vector<double> b);
// pow(v[i], p) at unmasked positions, 0 elsewhere.
std::vector<double> CalculatePow(std::vector<double> values, const double& p, std::vector<bool> mask);

// Root mean square deviation from the given mean.
double CalculateSKO(const std::vector<pixel>& pixels, double mean);
double CalculateSKO(const std::vector<double>& values, double mean);
// sqrt(mean of squares - square of the mean); rounding may make it NaN for equal values.
double CalculateSKO(const std::vector<double>& values);

// Extremes; 0 for an empty input. The *Ind forms give the first position of the extreme.
int FindMax(const int* values, int n);
double FindMax(const std::vector<double>& values);
double FindMin(const std::vector<double>& values);
int FindMax(const std::vector<int>& values);
int FindMin(const std::vector<int>& values);
int FindMaxInd(const std::vector<double>& values);
int FindMinInd(const std::vector<double>& values);

// Median by partial selection; the vector is partially reordered. Even counts give the
// mean of the two middle values.
double Median(std::vector<double>& values);
double median_vector(std::vector<double>& values);
// Lower median of a sorted copy; the vector is left as it is.
double Median2(std::vector<double>& values);

// Adds x (count and tag) to the first bin with low <= x < high; no such bin, no change.
void PutDataToHisto(double x, int tag, std::vector<THisto>& bins);
// Histogram of `bins` equal bins between the smallest and the largest value; sorts the
// vector. The items are positions in the sorted vector.
std::vector<THisto> calcGisto(std::vector<double>& values, int bins);
// Repeated histogram zooming on the mode; the histogram of the last pass.
std::vector<THisto> calcGistoIteratio(const std::vector<double>& values, int bins, int passes);

// Keeps only the values within [lower, upper], in order. Upper bound first.
void BracData(std::vector<double>& values, double upper, double lower);
void BracData(std::vector<pixel>& pixels, double upper, double lower);

}  // namespace vastrelMath
