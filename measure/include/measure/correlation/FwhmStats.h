#pragma once
// A frame's FWHM and shape statistics from its fit results, by simple iterative
// clipping. A clipping pass that would leave no value at all (equal values, a single
// result) keeps the list as it is.
#include <vector>

#include "vastrel/records/FitResult.h"
#include "vastrel/core/Matrix2D.h"

class FWHM {
public:
    FWHM() = delete;

    // Descending order of the peaks' SN.
    static bool sort_by_Snr(const VihodExt& a, const VihodExt& b);
    // Sorts results by descending peak SN, then the mean FWHM and its SKO after one
    // clipping at one SKO. frame and background have no effect.
    static void calcFHWA(std::vector<VihodExt>& results, const Matrix2D<double>& frame,
                         double background, double& fwhm, double& sko);
    // Means after two passes of 3-SKO clipping on Length (applied to all lists alike).
    // frame and background have no effect.
    static void calcObjectParams(std::vector<VihodExt>& results, const Matrix2D<double>& frame,
                                 double background, double& exc, double& width, double& length,
                                 double& rmsRel, double& rmsRelSko, double& sigma);
    static void calcObjectParams(std::vector<TObjKontur> contours, double& exc, double& width,
                                 double& length, double& angle);
};
