/*
 * Rejects outlying pixels by a band of k deviations around the mean residual.
 * calculationPixelFitting takes the band from the residuals still in use, flags the residuals with
 * calcbrac, copies each flag to the fitted pixel of the same index and returns the pixels that
 * stay. A flag of 0 means in use, anything else rejected. The two lists must therefore run in the
 * same order.
 */
#include "measure/correlation/AnomalousPixels.h"

#include <cmath>

namespace {

// Mean and population deviation of the residuals in use; 0/0 when none is, so that every
// comparison with the band fails and everything is rejected. A zero deviation becomes
// 1e-5, so equal residuals all stay inside the band.
void bandOf(const std::vector<pixel>& residuals, double k, double& lower, double& upper) {
    // Residuals 1, 1, 1, 5 have mean 2 and deviation sqrt(12 / 4) = 1.73; with k = 1.5 the band is
    // -0.6 to 4.6 and the 5 falls out.
    double sum = 0;
    double count = 0;
    for (const auto& p : residuals)
        if (p.bad == 0) {
            sum += p.A;
            count += 1;
        }
    const double m = sum / count;
    double ss = 0;
    for (const auto& p : residuals)
        if (p.bad == 0) ss += (p.A - m) * (p.A - m);
    double sigma = std::sqrt(ss / count);
    if (sigma == 0) sigma = 1e-5;
    lower = m - k * sigma;
    upper = m + k * sigma;
}

}  // namespace

void anomalousPixels::setPixListBlank(std::vector<pixel>& pixels) {
    for (auto& p : pixels) p.bad = 0;
}

void anomalousPixels::setPixListBlank(std::vector<TXYA>& pixels) {
    for (auto& p : pixels) p.Bad = 0;
}

int32_t anomalousPixels::calcNumberBadPix(const std::vector<pixel>& pixels) {
    int32_t n = 0;
    for (const auto& p : pixels)
        if (p.bad != 0) ++n;
    return n;
}

int32_t anomalousPixels::calcNumberBadPix(const std::vector<TXYA>& pixels) {
    int32_t n = 0;
    for (const auto& p : pixels)
        if (p.Bad != 0) ++n;
    return n;
}

// With no pixel in use this is 0/0, a NaN, which calcRms and calcbrac then carry on as a rejection
// of everything.
double anomalousPixels::calcMean(const std::vector<pixel>& pixels) {
    double sum = 0;
    double count = 0;
    for (const auto& p : pixels)
        if (p.bad == 0) {
            sum += p.A;
            count += 1;
        }
    return sum / count;
}

// The mean is the caller's and should come from the same flags. The 1e-5 floor keeps a band built
// on the result from having zero width.
double anomalousPixels::calcRms(const std::vector<pixel>& pixels, double mean) {
    double ss = 0;
    double count = 0;
    for (const auto& p : pixels)
        if (p.bad == 0) {
            ss += (p.A - mean) * (p.A - mean);
            count += 1;
        }
    const double rms = std::sqrt(ss / count);
    return rms == 0 ? 1e-5 : rms;
}

// Mind the order: upper comes before lower. Every flag is set afresh, so a pixel rejected earlier
// returns if its value lies inside the band; a value on the edge or a NaN is rejected.
void anomalousPixels::calcbrac(std::vector<pixel>& pixels, double upper, double lower) {
    for (auto& p : pixels) p.bad = (lower < p.A && p.A < upper) ? 0 : 1;
}

// Changes the flags in both lists as well as returning the kept pixels, so a repeated call
// computes its band without the pixels rejected before.
std::vector<pixel> anomalousPixels::calculationPixelFitting(std::vector<pixel>& residuals,
                                                            std::vector<pixel>& fitted,
                                                            double k) {
    std::vector<pixel> kept;
    if (residuals.empty()) return kept;
    double lower = 0;
    double upper = 0;
    bandOf(residuals, k, lower, upper);
    calcbrac(residuals, upper, lower);
    // Stops at the shorter list; fitted pixels beyond it keep their old flag and are not returned.
    for (size_t i = 0; i < residuals.size() && i < fitted.size(); ++i) {
        fitted[i].bad = residuals[i].bad;
        if (fitted[i].bad == 0) {
            pixel p;
            p.x = fitted[i].x;
            p.y = fitted[i].y;
            p.A = fitted[i].A;
            kept.push_back(p);
        }
    }
    return kept;
}

// Same selection for TXYA pixels, whose flag is Bad; the kept copies carry 0.
std::vector<TXYA> anomalousPixels::calculationPixelFitting(std::vector<pixel>& residuals,
                                                           std::vector<TXYA>& fitted, double k) {
    std::vector<TXYA> kept;
    if (residuals.empty()) return kept;
    double lower = 0;
    double upper = 0;
    bandOf(residuals, k, lower, upper);
    calcbrac(residuals, upper, lower);
    for (size_t i = 0; i < residuals.size() && i < fitted.size(); ++i) {
        if (residuals[i].bad != 0) {
            fitted[i].Bad = 1;
        } else {
            kept.push_back(TXYA{fitted[i].X, fitted[i].Y, fitted[i].A, 0});
            fitted[i].Bad = 0;
        }
    }
    return kept;
}
