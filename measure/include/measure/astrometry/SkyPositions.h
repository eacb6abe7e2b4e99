#pragma once
// Sky positions to frame positions (CalcXY) and back (CalcRaDe) through a frame's
// plate constants, for one position or lists of the records that carry positions.
// Angles are degrees. Frame positions are pixel positions (X right, Y down) or
// centre-relative ones (pixels from a centre, Y up), as each overload says. All of them
// are thin wrappers over the library's plate (vastrel/SkyPlate.h): no fitting object is
// built, one position costs what one position of a list costs.
//
// The plate's constant count (3, 6, 10 or 21 per list) selects the model. A plate or
// count without a model, or a count that differs from the plate's lists, throws
// VastrelException (403) unless the list to convert is empty (then nothing changes).
//
// CalcXY solves the plate equations for every position (Newton steps from the solution
// of the linear terms). A position whose equations do not solve still gets the point of
// the smallest miss reached, but is logged and flagged: the function returns false and,
// given a report, appends the position's index in its list (0 for one position). A sky
// position that is not a number gets NaN, flagged the same way. Linear terms without a
// solution raise alglib::ap_error, as ALGLIB's equation solver does.
#include <cstddef>
#include <string>
#include <vector>

#include "measure/astrometry/PlateModels.h"
#include "vastrel/records/Blob.h"
#include "vastrel/records/Neighbours.h"

// Where CalcXY reports positions whose plate equations did not solve.
struct TPlateSolveReport {
    std::string logPath;                // log for one line per such position; standard output when empty
    std::vector<std::size_t> unsolved;  // their indices, appended
};

namespace vastrelUtils {

// Centre-relative (x, y) of a sky position through a plate of count constants per list.
bool CalcXY(double ra, double de, const TPlateRec& plate, int count, double& x, double& y,
            TPlateSolveReport* report = nullptr);
// Pixel position of a sky position (count from the plate): x = x0 + x', y = h - y' - y0
// about the frame's reference point (x0, y0) = (w * 0.5 + 0.5, h * 0.5 + 0.5), as
// CalcRaDe takes it, so a pixel taken to the sky and back is the same pixel. The plate's
// CRPIX1, CRPIX2 (the header's WCS reference) are not used.
bool CalcXY(double ra, double de, const TPlateRec& plate, double& x, double& y, TPlateSolveReport* report = nullptr);
// Each star's centre-relative X, Y from its RA, DE.
bool CalcXY(std::vector<TStarsRec>& stars, const TPlateRec& plate, int count, TPlateSolveReport* report = nullptr);
// Each record's pixel X, Y from its RA, DE, about the frame's reference point.
bool CalcXY(std::vector<TRecTRI>& stars, TPlateRec plate, int count, TPlateSolveReport* report = nullptr);
bool CalcXY(std::vector<TRecCat2>& stars, TPlateRec plate, int count, TPlateSolveReport* report = nullptr);
bool CalcXY(std::vector<TRecCatLight>& stars, const TPlateRec& plate, TPlateSolveReport* report = nullptr);
// Each blob's X_bf, Y_bf from its RA, DE, about the frame's reference point.
bool CalcXY(std::vector<TRecLabelPervichka_File>& blobs, const TPlateRec& plate,
            TPlateSolveReport* report = nullptr);

// Sky position of a pixel position; the pixel is taken relative to the frame's geometric
// centre (plate width and height), the reference point CalcXY uses too. ra in 0..360.
void CalcRaDe(double x, double y, const TPlateRec& plate, double& ra, double& de);
// Each star's RA, DE from its centre-relative X, Y.
void CalcRaDe(std::vector<TStarsRec>& stars, const TPlateRec& plate, int count);
// Each record's RA, DE from its pixel position, made centre-relative with the width and
// height given (not the plate's).
void CalcRaDe(std::vector<TRecTRI>& stars, const TPlateRec& plate, int count, int width, int height);
void CalcRaDe(std::vector<TRecLabelPervichka_File>& blobs, const TPlateRec& plate, int count, int width,
              int height);

}  // namespace vastrelUtils
