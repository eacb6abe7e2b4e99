#pragma once
// Material for deciding whether a faint neighbour is an object of its own or part of the
// main object: each neighbour gives a pair (main object, neighbour) to be fitted jointly
// and one merged object holding the main object's pixels plus the neighbour's.
#include <cstdint>
#include <vector>

#include "vastrel/records/FitResult.h"
#include "vastrel/core/Matrix2D.h"

namespace FittingNeighbours {

// Per neighbour list of at least two entries (indexes into results, the main object
// first): the fitting objects of the results' contours with frame values, Aux1 = the
// list's position, ordered by their contours' pixel counts, largest (the main object)
// first. Entries whose result or contour does not exist are left out.
std::vector<std::vector<TFittObject>> Res_SavToNeighObject(
    const std::vector<std::vector<int32_t>>& neighbours, const std::vector<VihodExt>& results,
    const Matrix2D<double>& frame, const std::vector<TObjKontur>& contours);

// For every group of two or more objects and every j >= 1: {(object 0, object j), merged}.
std::vector<std::vector<std::vector<TFittObject>>> NeighObjectToVENOCHEK(
    const std::vector<std::vector<TFittObject>>& groups, const Matrix2D<double>& frame,
    const std::vector<TObjKontur>& contours);

// The first object with the pixels of the second object's contour appended (raw frame
// values, mark2 = 1) and its box recomputed. Pixels outside the frame are not taken.
std::vector<TFittObject> Added2In1(std::vector<TFittObject>& pair, const Matrix2D<double>& frame,
                                   const std::vector<TObjKontur>& contours);

}  // namespace FittingNeighbours
