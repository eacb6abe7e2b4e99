#pragma once
// A peak found on a frame. Records that embed it (contours, fitting objects, fit
// results) copy it whole; only default construction draws a new peak number.
#include <atomic>
#include <cstdint>

#include "vastrel/text/Enums.h"

struct TRecPeak {
    // Next peak number; advanced once per default-constructed peak, never reset. Peaks
    // are made on several threads at once.
    static inline std::atomic<int32_t> idCounter{0};

    TPeakType Type = ptPeak0;
    int32_t X = 0;           // peak pixel, column
    int32_t Y = 0;           // peak pixel, row
    double Brightness = 0;   // frame value at the peak
    double SNNotNorm = 0;    // unnormalised correlation response
    double AuxValue = 0;     // carried along, read by no library routine
    double SN = 0;           // signal-to-noise ratio; peaks sort by it, largest first
    double Corr = 0;         // normalised correlation response
    double Radius = 0;       // taken by a contour whose own radius is 0
    int32_t AuxIndex = -1;   // carried along, read by no library routine
    int32_t Id;

    TRecPeak() : Id(idCounter++) {}
    TRecPeak(const TRecPeak&) = default;
    TRecPeak& operator=(const TRecPeak&) = default;
    bool operator==(const TRecPeak&) const = default;
};
