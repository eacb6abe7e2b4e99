/*
 * Finds the coordinate ranges of object and star lists and sorts their entries into square grids,
 * so that neighbours can be looked up by cell. For frame grids, FrameOfGrid sets bounds, steps and
 * cell count, and then FillFrameGrid puts list indices into the cells with GridCell; the order
 * matters, as filling reads what framing has set. The PMake functions do both steps, the PCalc
 * ones for frame positions just refill an existing frame, and the RA/DE ones work from bounds
 * given as arguments. Cells hold indices rather than records, so a grid is valid only as long as
 * its list keeps its order.
 */
#include "measure/astrometry/FrameRanges.h"

#include <algorithm>
#include <cmath>

#include "vastrel/records/Convert.h"

namespace vastrelUtils {

namespace {

// Cell indices are kept well inside the range of int32, so that a caller stepping to a
// neighbour (index +- 1) never overflows and an object outside stays outside.
constexpr double kFarCell = 1073741824.0;  // 2^30

// Starts from the first entry, so no artificial limits are needed; an empty list gives four zeros.
// A later value that is not a number fails every comparison and leaves the bounds alone.
template <typename T, typename GetX, typename GetY>
void Bounds(const std::vector<T>& list, GetX getX, GetY getY, double& xMin, double& xMax, double& yMin, double& yMax) {
    xMin = xMax = yMin = yMax = 0;
    if (list.empty()) return;
    xMin = xMax = getX(list[0]);
    yMin = yMax = getY(list[0]);
    for (const T& item : list) {
        const double x = getX(item), y = getY(item);
        if (x < xMin) xMin = x;
        if (x > xMax) xMax = x;
        if (y < yMin) yMin = y;
        if (y > yMax) yMax = y;
    }
}

// Gives even a single object a range of 2, and so a step other than 0. An object at 50 gets the
// bounds 49 and 51; with n = 4 the step is 0.5 and the object falls in cell 2.
void Widen(double& xMin, double& xMax, double& yMin, double& yMax) {
    xMin -= 1;
    xMax += 1;
    yMin -= 1;
    yMax += 1;
}

// Right-ascension bounds that cross 0/360 when the list spans more than 200 degrees
// from its first entry: then values below 200 count one turn higher.
template <typename T>
void RABounds(const std::vector<T>& stars, double& raMin, double& raMax) {
    // The starting values lie outside 0 to 360 on the wrong sides, so the first star replaces
    // both. The list must not be empty, as its first entry is read next.
    raMin = 1000;
    raMax = -1;
    const double first = stars[0].RA;
    bool cross = false;
    for (const T& s : stars)
        if (std::fabs(s.RA - first) > 200) cross = true;
    for (const T& s : stars) {
        const double ra = (cross && s.RA < 200) ? s.RA + 360 : s.RA;
        if (ra < raMin) raMin = ra;
        if (ra > raMax) raMax = ra;
    }
    // Only the maximum is turned back, so raMin > raMax tells the caller that the range crosses 0.
    // Stars at 359, 1 and 2 count as 359, 361 and 362 and give raMin 359 and raMax 2.
    if (cross) raMax -= 360;
}

// The template serves both catalogue record types.
template <typename T>
void CatalogueBounds(const std::vector<T>& stars, double& xMin, double& xMax, double& yMin, double& yMax, double& raMin,
                     double& raMax, double& deMin, double& deMax, double& mMin, double& mMax) {
    Bounds(
        stars, [](const T& s) { return s.X; }, [](const T& s) { return s.Y; }, xMin, xMax, yMin, yMax);
    // Bounds takes any two values, so declination and magnitude share one pass.
    Bounds(
        stars, [](const T& s) { return s.DE; }, [](const T& s) { return s.m; }, deMin, deMax, mMin, mMax);
    // Keeps an empty list away from RABounds and gives it zeros, as Bounds does for the other
    // values.
    raMin = raMax = 0;
    if (!stars.empty()) RABounds(stars, raMin, raMax);
}

// A side has n + 1 cells, because a value at the upper bound gets index n: for 0 to 20 with n = 10
// the step is 2, and 20 falls in cell 10. A negative n gives no cells.
TMUKCells NewCells(int32_t n) {
    if (n < 0) return {};
    const size_t side = static_cast<size_t>(n) + 1;
    return TMUKCells(side, std::vector<std::vector<int32_t>>(side));
}

// Keeps what existing cells hold; rows and lists beyond n + 1 go.
template <typename C>
void ResizeSquare(std::vector<std::vector<C>>& rows, int n) {
    const size_t side = n < 0 ? 0 : static_cast<size_t>(n) + 1;
    rows.resize(side);
    for (auto& row : rows) row.resize(side);
}

// Index n is still inside, matching the n + 1 cells a side.
bool InGrid(int32_t ix, int32_t iy, int32_t n) { return ix >= 0 && iy >= 0 && std::max(ix, iy) <= n; }

// Throws away the old cells, then places the list by the bounds, steps and cell count already in
// the grid. Entries outside the grid are left out, and the indices within a cell rise.
template <typename T, typename GetX, typename GetY>
void FillFrameGrid(const std::vector<T>& blobs, TMUK& grid, GetX getX, GetY getY) {
    grid.cells = NewCells(grid.cellCount);
    for (size_t i = 0; i < blobs.size(); ++i) {
        int32_t ix = 0, iy = 0;
        if (GridCell(grid, getX(blobs[i]), getY(blobs[i]), ix, iy))
            grid.cells[static_cast<size_t>(ix)][static_cast<size_t>(iy)].push_back(static_cast<int32_t>(i));
    }
}

double BaseX(const TRecLabelPervichka_File& b) { return b.X_bf; }
double BaseY(const TRecLabelPervichka_File& b) { return b.Y_bf; }
double FitX(const TRecLabelPervichka_File& b) { return b.X_f; }
double FitY(const TRecLabelPervichka_File& b) { return b.Y_f; }

// An empty list isn't widened: its bounds and steps are 0, which makes GridCell refuse every
// position.
template <typename T, typename GetX, typename GetY>
void FrameOfGrid(const std::vector<T>& blobs, int n, TMUK& grid, GetX getX, GetY getY) {
    Bounds(blobs, getX, getY, grid.xMin, grid.xMax, grid.yMin, grid.yMax);
    if (!blobs.empty()) Widen(grid.xMin, grid.xMax, grid.yMin, grid.yMax);
    grid.cellCount = n;
    grid.stepX = (grid.xMax - grid.xMin) / n;
    grid.stepY = (grid.yMax - grid.yMin) / n;
}

// Framing must come first, since filling sizes the cells by cellCount and places entries by the
// steps.
template <typename T, typename GetX, typename GetY>
void MakeFrameGrid(const std::vector<T>& blobs, int n, TMUK& grid, GetX getX, GetY getY) {
    FrameOfGrid(blobs, n, grid, getX, getY);
    FillFrameGrid(blobs, grid, getX, getY);
}

double ResultX(const VihodFullBranch_file& r) { return r.X; }
double ResultY(const VihodFullBranch_file& r) { return r.Y; }

}  // namespace

void CalcDiapXYFrameBase(const std::vector<TRecLabelPervichka_File>& blobs, double& xMin, double& xMax, double& yMin,
                         double& yMax) {
    Bounds(blobs, BaseX, BaseY, xMin, xMax, yMin, yMax);
    if (!blobs.empty()) Widen(xMin, xMax, yMin, yMax);
}

void CalcDiapXYFrame(const std::vector<TRecLabelPervichka_File>& blobs, double& xMin, double& xMax, double& yMin,
                     double& yMax) {
    Bounds(blobs, FitX, FitY, xMin, xMax, yMin, yMax);
    if (!blobs.empty()) Widen(xMin, xMax, yMin, yMax);
}

void CalcDiapXYFrame(const std::vector<TRecCatLight>& stars, double& xMin, double& xMax, double& yMin, double& yMax,
                     double& raMin, double& raMax, double& deMin, double& deMax, double& mMin, double& mMax) {
    CatalogueBounds(stars, xMin, xMax, yMin, yMax, raMin, raMax, deMin, deMax, mMin, mMax);
}

void CalcDiapXYFrame(const std::vector<TRecCat2>& stars, double& xMin, double& xMax, double& yMin, double& yMax,
                     double& raMin, double& raMax, double& deMin, double& deMax, double& mMin, double& mMax) {
    CatalogueBounds(stars, xMin, xMax, yMin, yMax, raMin, raMax, deMin, deMax, mMin, mMax);
}

void SearcMinMaxRADE(const std::vector<TRecTRI>& stars, double& raMin, double& deMin, double& raMax, double& deMax) {
    Bounds(
        stars, [](const TRecTRI& s) { return s.RA; }, [](const TRecTRI& s) { return s.DE; }, raMin, raMax, deMin,
        deMax);
}

// The conversion cuts toward 0, so values less than one step below the origin also give 0. With
// origin 10 and step 2, 15 gives 2, 9 gives 0 and 8 gives -1. A step of 0 gives -1, which no grid
// accepts.
int32_t getInd(double value, double origin, double step) {
    if (step == 0) return -1;
    const double q = (value - origin) / step;
    // Converting a quotient an int32 cannot hold would be undefined.
    if (std::isnan(q)) return static_cast<int32_t>(-kFarCell);
    // Clamping also covers infinite quotients, which end up far outside the grid.
    return static_cast<int32_t>(std::clamp(q, -kFarCell, kFarCell));
}

// The cells hold positions in the converted blob list.
void PMakeMUKXYBase(const std::vector<TObjKontur>& contours, int n, TMUK& grid) {
    PMakeMUKXYBase(TObjKonturToBlobFromQVT(contours), n, grid);
}

void PMakeMUKXYBase(const std::vector<TRecLabelPervichka_File>& blobs, int n, TMUK& grid) {
    MakeFrameGrid(blobs, n, grid, BaseX, BaseY);
}

// A result's blob record has its position as its base position: the grid is made of the
// positions, without a copy of every record (the frame's results are merged into a grid of
// all those before them, a strip at a time).
void PMakeMUKXYBase(const std::vector<VihodFullBranch_file>& results, int n, TMUK& grid) {
    MakeFrameGrid(results, n, grid, ResultX, ResultY);
}

// Sets up the frame alone. GridCell works on such a grid, but the cells are empty and must not be
// indexed until they are filled.
void PMakeMUKXYFrame(const std::vector<VihodFullBranch_file>& results, int n, TMUK& grid) {
    FrameOfGrid(results, n, grid, ResultX, ResultY);
    grid.cells.clear();
}

// Can return false with usable indices: ix and iy may point outside the grid, from where a caller
// can still step to neighbours. When stepY is 0, iy is left as the caller passed it.
bool GridCell(const TMUK& grid, double x, double y, int32_t& ix, int32_t& iy) {
    ix = grid.stepX != 0 ? getInd(x, grid.xMin, grid.stepX) : -1;
    if (grid.stepY == 0) return false;
    iy = getInd(y, grid.yMin, grid.stepY);
    return InGrid(ix, iy, grid.cellCount);
}

void PMakeMUKXYBase(const std::vector<TRecTRI>& stars, int n, TMUK& grid) {
    PMakeMUKXYBase(TRecTRIoBlobFromQVT(stars), n, grid);
}

void PMakeMUKXYBase(const std::vector<VihodExt>& results, int n, TMUK& grid) {
    PMakeMUKXYBase(Res_SavoBlobFromQVT(results), n, grid);
}

// Grid f belongs to frame f, with bounds of its own, so cell indices of different grids can't be
// compared.
void PMakeMUKXYBase(const std::vector<THeadBlobs>& frames, int n, std::vector<TMUK>& grids) {
    grids.resize(frames.size());
    for (size_t f = 0; f < frames.size(); ++f) MakeFrameGrid(frames[f].Blobs, n, grids[f], BaseX, BaseY);
}

// Keeps the frame and replaces the contents, so a list other than the one that set the bounds can
// be placed in the same cells.
void PCalcMUKXYBase(const std::vector<TRecLabelPervichka_File>& blobs, TMUK& grid) {
    FillFrameGrid(blobs, grid, BaseX, BaseY);
}

// Setting X_f and Y_f is enough, because the overload called below reads no other field of a blob.
void PMakeMUKXY(const std::vector<pixel>& pixels, int n, TMUK& grid) {
    std::vector<TRecLabelPervichka_File> blobs(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        blobs[i].X_f = pixels[i].x;
        blobs[i].Y_f = pixels[i].y;
    }
    PMakeMUKXY(blobs, n, grid);
}

void PMakeMUKXY(const std::vector<TRecLabelPervichka_File>& blobs, int n, TMUK& grid) {
    MakeFrameGrid(blobs, n, grid, FitX, FitY);
}

void PCalcMUKXY(const std::vector<TRecLabelPervichka_File>& blobs, TMUK& grid) {
    FillFrameGrid(blobs, grid, FitX, FitY);
}

// Here x stands for RA and y for DE. The bounds aren't widened, so the star with the largest RA or
// DE relies on the extra cell at index n.
void PMakeMUKRADE(const std::vector<TRecTRI>& stars, int n, TMUK& grid) {
    SearcMinMaxRADE(stars, grid.xMin, grid.yMin, grid.xMax, grid.yMax);
    // A grid made anew must not keep the indices of an earlier list.
    grid.cells.clear();
    PCalcMUKRADE(stars, n, grid.xMin, grid.xMax, grid.yMin, grid.yMax, grid.cells);
}

// Adds to what the cells already hold, so a caller wanting this list alone must clear them first,
// as PMakeMUKRADE does. An empty list still leaves the cells sized.
void PCalcMUKRADE(const std::vector<TRecTRI>& stars, int n, double raMin, double raMax, double deMin, double deMax,
                  TMUKCells& cells) {
    ResizeSquare(cells, n);
    if (stars.empty()) return;
    const double stepRA = (raMax - raMin) / n;
    const double stepDE = (deMax - deMin) / n;
    // Without extent in one direction, as with a single star and its own bounds, no star is
    // placed.
    if (stepRA == 0 || stepDE == 0) return;
    for (size_t i = 0; i < stars.size(); ++i) {
        const int32_t iy = getInd(stars[i].DE, deMin, stepDE);
        if (iy < 0) continue;
        const int32_t ix = getInd(stars[i].RA, raMin, stepRA);
        if (InGrid(ix, iy, n))
            cells[static_cast<size_t>(ix)][static_cast<size_t>(iy)].push_back(static_cast<int32_t>(i));
    }
}

// The counts restart at 0 on each call while the cell lists are added to, so a count equals its
// list's length only if the cells came in empty.
void PCalcMUKRADE(const std::vector<TRecCat2>& stars, int n, double raMin, double raMax, double deMin, double deMax,
                  std::vector<std::vector<int32_t>>& counts, TMUKCells& cells) {
    ResizeSquare(counts, n);
    for (auto& row : counts) std::fill(row.begin(), row.end(), 0);
    ResizeSquare(cells, n);
    const double stepRA = (raMax - raMin) / n;
    const double stepDE = (deMax - deMin) / n;
    for (size_t i = 0; i < stars.size(); ++i) {
        const int32_t ix = stepRA != 0 ? getInd(stars[i].RA, raMin, stepRA) : -1;
        // A step of 0 in either direction skips all stars, leaving the counts at 0.
        if (stepDE == 0 || ix < 0) continue;
        const int32_t iy = getInd(stars[i].DE, deMin, stepDE);
        if (!InGrid(ix, iy, n)) continue;
        ++counts[static_cast<size_t>(ix)][static_cast<size_t>(iy)];
        cells[static_cast<size_t>(ix)][static_cast<size_t>(iy)].push_back(static_cast<int32_t>(i));
    }
}

}  // namespace vastrelUtils
