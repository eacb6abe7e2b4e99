#pragma once
// Background level and noise of a frame by iterative sigma clipping. In masks true
// leaves a pixel out; a value of exactly 0 counts as missing data.
#include <cstdint>
#include <memory>
#include <vector>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/Segment.h"

namespace vastrelMath {

// Clips the segment's rectangle of the frame; returns the noise of each pass and leaves
// mean, sko (at least 1.0) and count in the segment. The mask gains the clipped pixels.
// A rectangle of a million pixels or more takes its passes, mean and noise on every fourth
// row; the count and the mask are every row's.
std::vector<double> pcMathSKOSegment(const Matrix2D<double>& frame, uint64_t passes, double k,
                                     Matrix2D<bool>& mask, Segment& segment, double eps);

// pcMathSKOSegment on the caller's segment; outputs (mean, noise).
std::vector<double> pcMathSKO(const Matrix2D<double>& frame, int passes, double k, Matrix2D<bool>& mask,
                              double& mean, double& noise, double eps, Segment& segment);

// Over the frame less its border; outputs (mean, noise).
std::vector<double> pcMathSKO(const Matrix2D<double>& frame, const TStatThresh& thresh, Matrix2D<bool>& mask,
                              double& mean, double& noise, double eps);

// As the border form of pcMathSKO with eps 1.0; outputs in the order (noise, mean).
std::vector<double> CalcStaticFit(const Matrix2D<double>& frame, Matrix2D<bool>& mask, double& noise,
                                  double& mean, const TStatThresh& thresh);

// CalcStaticFit's noise, mean and passes for a caller that knows every value of the frame
// finite and reads nothing of the mask afterwards: a large rectangle's sweep of every row
// after its sampled passes, which only completes the count and the mask and finds a NaN, is
// not made, and the mask is left as those passes leave it.
std::vector<double> CalcStaticFitOfFinite(const Matrix2D<double>& frame, Matrix2D<bool>& mask, double& noise,
                                          double& mean, const TStatThresh& thresh);

// CalcStaticFit with its last sweep, where a large rectangle has one (the sweep of every row
// after the sampled passes, which completes the mask and finds a NaN), left to the caller a
// row at a time, in a sweep of its own over the frame: Row (a row of the rectangle, each at
// most once, rows on any threads at once; others are let be), then Finish, which makes the
// rows not made. Noise, mean and passes, known at the start, are CalcStaticFit's, and so is
// the mask after Finish, unless it finds a NaN that the passes counted: it then gives
// CalcStaticFit's figures (NaN) and returns false.
class StaticFitByRows {
public:
    StaticFitByRows(const Matrix2D<double>& frame, Matrix2D<bool>& mask, const TStatThresh& thresh);
    ~StaticFitByRows();
    StaticFitByRows(const StaticFitByRows&) = delete;
    StaticFitByRows& operator=(const StaticFitByRows&) = delete;
    void Row(uint64_t r);
    bool Finish();

    double noise = 0, mean = 0;
    std::vector<double> passes;

private:
    struct Sweep;
    std::unique_ptr<Sweep> sweep_;
};

// Mean by clipping, noise from the values below the mean and their mirror images.
void CalcStaticFit_method2(const Matrix2D<double>& frame, double& noise, double& mean);

// Clipping of a plain array of a * b values with a private mask; zeros count here and
// the noise has no lower limit. Outputs (mean, noise).
void pcMathSKO(int a, int b, const double* values, int passes, double k, double eps, double& mean,
               double& noise);

// Mean of the unmasked values (NaN when none); count receives their number.
double CalculateAverage(int n, const double* values, const bool* mask, uint64_t& count);
// Root mean square deviation of the unmasked values from mean.
double CalculateSKO(int n, const double* values, const bool* mask, uint64_t& count, double mean);
// Masks every value below low or above high.
void BlankARR(int n, const double* values, bool* mask, double low, double high);

// Replace every element below (above) the threshold by value, in place.
void BlankMin(Matrix2D<double>& frame, double threshold, double value);
void BlankMax(Matrix2D<double>& frame, double threshold, double value);

}  // namespace vastrelMath
