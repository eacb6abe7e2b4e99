#pragma once
// Comparison of the per-frame accuracy figures of a series with reference figures.
#include <string>

class comparator {
public:
    // Figures, reference figures, flags or thresholds of one frame: one value for the Ra
    // residuals, one for the Dec residuals, one for the central angles.
    struct StatisticParameters {
        std::string frameName;
        double raValue = 0;
        double decValue = 0;
        double caValue = 0;
    };
};
