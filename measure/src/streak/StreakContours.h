#pragma once
// What both streak fitters do alike: a contour made ready for fitting (its fitting
// object, the background plate removed, its brightness summed), the strobe pixel list of
// the objects, and the head of their results.
#include <cstdint>
#include <vector>

#include "measure/correlation/AnomalousPixels.h"
#include "measure/correlation/StrobePlate.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/FitResult.h"
#include "measure/correlation/PointFitting.h"

namespace streakfit {

struct PreparedContour {
    std::vector<TFittObject> objects;  // one, numbered by the contour's index
    PlateCalc::plate plate;
    bool ready = false;       // else the contour gets the failure result of code failure
    BlobCode failure = bcOk;  // the contour's State, ok without pixels, pltEr for the plate
};

// The contour's fitting object; unless its State is not 0 or it has no pixels, the
// background plate (by the options' method) is subtracted from its pixels and, when the
// plate holds, its Asegm summed.
PreparedContour PrepareContour(const FittingNeighbours::TBackgroundOptions& options, const TObjKontur& contour,
                               int32_t index, const Matrix2D<double>& frame, const Matrix2D<bool>& mask,
                               double noise, double background);

// The contour's pixels (with their values) and the frame's within `margin` pixels
// (Euclidean) of them (with the frame's), row by row, less those that belong to the other
// contours listed.
std::vector<pixel> WidenedPixels(const std::vector<pixel>& pixels, const Matrix2D<double>& frame,
                                 const std::vector<const std::vector<pixel>*>& others, int32_t margin);

// The frame's pixels within `width` of the segment through (x, y) at `angle` degrees, of
// the given length, row by row, less those of the other contours listed.
std::vector<pixel> BandPixels(double x, double y, double angle, double length, double width,
                              const Matrix2D<double>& frame, const std::vector<const std::vector<pixel>*>& others);

// The contour made ready for fitting on the given pixels (the contour's own, or more): the
// plate is measured as PrepareContour does, and subtracted from every pixel without
// raising those below it to 0 (that would lift the faint wings and ends a fit of the whole
// trail reads).
PreparedContour PrepareOnPixels(const FittingNeighbours::TBackgroundOptions& options, const TObjKontur& contour,
                                std::vector<pixel> pixels, int32_t index, const Matrix2D<double>& frame,
                                const Matrix2D<bool>& mask, double noise, double background);

// Every object's pixels, object after object, tagged with the object's position.
std::vector<TXYA> StrobPixels(const std::vector<TFittObject>& objects);

// A streak result's head: the object's peak and segment measures, kind prLong, the code.
VihodExt ResultHead(const TFittObject& object, BlobCode code);

}  // namespace streakfit
