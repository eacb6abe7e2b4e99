#pragma once
// Bounding boxes of object lists and the grid index TMUK over them: the box is cut into
// equal cells, each keeping the indices of the objects that fall into it, so that a
// search near a position visits a cell and its eight neighbours instead of the list.
// A grid holds indices, not objects: it is valid while its list is unchanged.
#include <cstdint>
#include <vector>

#include "vastrel/records/Blob.h"
#include "vastrel/records/FitResult.h"
#include "vastrel/core/Matrix2D.h"
#include "vastrel/records/Neighbours.h"

using TMUKCells = std::vector<std::vector<std::vector<int32_t>>>;

struct TMUK {
    double xMin = 0;  // first coordinate: X, or right ascension
    double xMax = 0;
    double yMin = 0;  // second coordinate: Y, or declination
    double yMax = 0;
    double stepX = 0;
    double stepY = 0;
    TMUKCells cells;        // cells[ix][iy]: indices into the list, increasing
    // A vector of grids doubles as the segment growing's queue of pixel positions.
    int32_t queueRow = 0;
    int32_t queueColumn = 0;
    int32_t cellCount = 0;  // n: cells run from 0 to n on each axis
};

namespace vastrelUtils {

// Bounds of X_bf, Y_bf (Base) or X_f, Y_f, widened by 1 pixel on every side. An empty
// list gives zero bounds.
void CalcDiapXYFrameBase(const std::vector<TRecLabelPervichka_File>& blobs, double& xMin, double& xMax, double& yMin,
                         double& yMax);
void CalcDiapXYFrame(const std::vector<TRecLabelPervichka_File>& blobs, double& xMin, double& xMax, double& yMin,
                     double& yMax);
// Bounds of frame position, sky position and magnitude of catalogue stars, not
// widened. Right ascensions across 0/360 give raMin above raMax (359.5 and 0.3 give
// 359.5 and 0.3).
void CalcDiapXYFrame(const std::vector<TRecCatLight>& stars, double& xMin, double& xMax, double& yMin, double& yMax,
                     double& raMin, double& raMax, double& deMin, double& deMax, double& mMin, double& mMax);
void CalcDiapXYFrame(const std::vector<TRecCat2>& stars, double& xMin, double& xMax, double& yMin, double& yMax,
                     double& raMin, double& raMax, double& deMin, double& deMax, double& mMin, double& mMax);
// Plain bounds of right ascension and declination.
void SearcMinMaxRADE(const std::vector<TRecTRI>& stars, double& raMin, double& deMin, double& raMax, double& deMax);

// Cell of a value: (value - origin) / step cut toward zero; -1 when step is 0. A
// quotient that is not finite or far outside any grid gives a cell index that no grid
// holds (and whose neighbours no grid holds either).
int32_t getInd(double value, double origin, double step);

// Frame grids by X_bf, Y_bf of the objects (turned into blob records first; fit results
// by their positions, which are those of their records).
void PMakeMUKXYBase(const std::vector<TObjKontur>& contours, int n, TMUK& grid);
void PMakeMUKXYBase(const std::vector<TRecLabelPervichka_File>& blobs, int n, TMUK& grid);
void PMakeMUKXYBase(const std::vector<VihodFullBranch_file>& results, int n, TMUK& grid);
// The bounds, steps and cell count of that grid of the results, its cells left empty: for a
// caller that looks a result's cell up with GridCell where it needs it.
void PMakeMUKXYFrame(const std::vector<VihodFullBranch_file>& results, int n, TMUK& grid);
// The cell of a position in a frame grid, as the grids file their objects; false where
// the grid has no cell for it.
bool GridCell(const TMUK& grid, double x, double y, int32_t& ix, int32_t& iy);
void PMakeMUKXYBase(const std::vector<TRecTRI>& stars, int n, TMUK& grid);
void PMakeMUKXYBase(const std::vector<VihodExt>& results, int n, TMUK& grid);
// One grid per frame over its blobs; the output list takes the number of frames.
void PMakeMUKXYBase(const std::vector<THeadBlobs>& frames, int n, std::vector<TMUK>& grids);
// Fills the cells from the bounds, steps and cell count already in the grid.
void PCalcMUKXYBase(const std::vector<TRecLabelPervichka_File>& blobs, TMUK& grid);

// Frame grids by X_f, Y_f (pixel x, y for pixels).
void PMakeMUKXY(const std::vector<pixel>& pixels, int n, TMUK& grid);
void PMakeMUKXY(const std::vector<TRecLabelPervichka_File>& blobs, int n, TMUK& grid);
void PCalcMUKXY(const std::vector<TRecLabelPervichka_File>& blobs, TMUK& grid);

// Sky grid by right ascension (first index) and declination: bounds without widening,
// then the cells; steps and cell count are not written.
void PMakeMUKRADE(const std::vector<TRecTRI>& stars, int n, TMUK& grid);
// Fill n + 1 by n + 1 cells by sky position. Cells that already exist keep their
// indices; counts (of the TRecCat2 form) start again from 0.
void PCalcMUKRADE(const std::vector<TRecTRI>& stars, int n, double raMin, double raMax, double deMin, double deMax,
                  TMUKCells& cells);
void PCalcMUKRADE(const std::vector<TRecCat2>& stars, int n, double raMin, double raMax, double deMin, double deMax,
                  std::vector<std::vector<int32_t>>& counts, TMUKCells& cells);

}  // namespace vastrelUtils
