#pragma once
// Rejection of pixels whose fit residual lies far from the others, between the passes of
// a fit. A pixel's bad field is its rejection mark (0 in use, anything else rejected).
#include <cstdint>
#include <vector>

#include "vastrel/core/Matrix2D.h"

// One observed pixel of a streak fit.
struct TXYA {
    int32_t X = 0;
    int32_t Y = 0;
    double A = 0;
    int32_t Bad = 0;  // 0 in use, 1 rejected
    bool operator==(const TXYA&) const = default;
};

class anomalousPixels {
public:
    anomalousPixels() = delete;

    static void setPixListBlank(std::vector<pixel>& pixels);
    static void setPixListBlank(std::vector<TXYA>& pixels);
    // Entries with a non-zero mark.
    static int32_t calcNumberBadPix(const std::vector<pixel>& pixels);
    static int32_t calcNumberBadPix(const std::vector<TXYA>& pixels);
    // Mean value of the pixels in use; NaN when none is.
    static double calcMean(const std::vector<pixel>& pixels);
    // RMS deviation from mean over the pixels in use (divided by their count); 0 becomes
    // 1e-5; NaN when none is in use.
    static double calcRms(const std::vector<pixel>& pixels, double mean);
    // bad = 0 when lower < value < upper, else 1.
    static void calcbrac(std::vector<pixel>& pixels, double upper, double lower);

    // From the residuals in use: mean m and deviation s (1e-5 when 0). Every residual,
    // rejected before or not, is marked 0 strictly inside m +- k s and 1 otherwise; the
    // marks go to the fitted pixel of the same position, and the fitted pixels in use are
    // returned (tags 0). fitted must be in the order of residuals; residuals beyond the
    // end of fitted are marked but have nothing to pass their mark to.
    static std::vector<pixel> calculationPixelFitting(std::vector<pixel>& residuals,
                                                      std::vector<pixel>& fitted, double k);
    static std::vector<TXYA> calculationPixelFitting(std::vector<pixel>& residuals,
                                                     std::vector<TXYA>& fitted, double k);
};
