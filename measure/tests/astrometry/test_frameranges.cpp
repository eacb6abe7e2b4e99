// Bounds of object lists and the grid index over them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "measure/astrometry/FrameRanges.h"
#include "vastrel/records/Convert.h"

using namespace vastrelUtils;

namespace {

// Fills X_bf and Y_bf only, while FitBlob fills X_f and Y_f only. A grid function that read the
// other pair of fields would see the defaults and fail the tests.
TRecLabelPervichka_File BaseBlob(double x, double y) {
    TRecLabelPervichka_File b;
    b.X_bf = x;
    b.Y_bf = y;
    return b;
}

TRecLabelPervichka_File FitBlob(double x, double y) {
    TRecLabelPervichka_File b;
    b.X_f = x;
    b.Y_f = y;
    return b;
}

using Cell = std::vector<int32_t>;

// Every index held by the grid, with the cell it is in.
std::vector<std::pair<int, std::pair<int, int>>> Indexed(const TMUKCells& cells) {
    std::vector<std::pair<int, std::pair<int, int>>> out;
    for (size_t ix = 0; ix < cells.size(); ++ix)
        for (size_t iy = 0; iy < cells[ix].size(); ++iy)
            for (int32_t i : cells[ix][iy]) out.push_back({i, {static_cast<int>(ix), static_cast<int>(iy)}});
    // Sorted by index, so the outcome can be compared with a written list whatever order the cells
    // were walked in. An index held twice would appear twice.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(FrameRanges, GridOfTwoBlobs) {
    TMUK g;
    // The bounds are the extremes widened by 1 on both sides, 10 - 1 = 9 and 20 + 1 = 21, and the
    // step is the width over the cell count: 12 / 4 = 3 and 22 / 4 = 5.5.
    PMakeMUKXYBase({BaseBlob(10, 5), BaseBlob(20, 25)}, 4, g);
    EXPECT_EQ(g.xMin, 9);
    EXPECT_EQ(g.xMax, 21);
    EXPECT_EQ(g.yMin, 4);
    EXPECT_EQ(g.yMax, 26);
    EXPECT_EQ(g.stepX, 3);
    EXPECT_EQ(g.stepY, 5.5);
    EXPECT_EQ(g.cellCount, 4);
    // Four steps make five cells on an axis, because a value at the upper bound has the index (21
    // - 9) / 3 = 4.
    ASSERT_EQ(g.cells.size(), 5u);
    ASSERT_EQ(g.cells[4].size(), 5u);
    EXPECT_EQ(g.cells[0][0], Cell{0});
    EXPECT_EQ(g.cells[3][3], Cell{1});
    EXPECT_EQ(Indexed(g.cells).size(), 2u);
}

TEST(FrameRanges, GridOfOneBlob) {
    TMUK g;
    PMakeMUKXYBase({BaseBlob(50, 60)}, 2, g);
    EXPECT_EQ(g.xMin, 49);
    EXPECT_EQ(g.xMax, 51);
    // The margin of 1 gives even a single position a width of 2, so the step is not 0.
    EXPECT_EQ(g.stepX, 1);
    EXPECT_EQ(g.stepY, 1);
    EXPECT_EQ(g.cells[1][1], Cell{0});
}

TEST(FrameRanges, CellOfAValue) {
    struct Case {
        double value, origin, step;
        int32_t cell;
    };
    // The quotient is cut towards zero: (5 - 10) / 2 = -2.5 gives -2, and (9 - 10) / 2 = -0.5
    // gives 0, so a value less than one step below the origin still counts as cell 0. A step of 0
    // gives -1, which is outside the grid.
    const Case cases[] = {
        {5, 10, 2, -2}, {9, 10, 2, 0}, {10, 10, 2, 0}, {13.9, 10, 2, 1}, {14, 10, 2, 2}, {7, 3, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(getInd(c.value, c.origin, c.step), c.cell) << c.value;
}

// Converting a NaN, or a double that int32_t cannot hold, is undefined in C++, so such quotients
// need an answer of their own. It must lie far outside a grid and leave room for i + 1 and i - 1,
// which rules out both ends of int32_t.
TEST(FrameRanges, QuotientsNoCellHoldsStayOutside) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double v : {1e300, -1e300, inf, -inf, nan, 3e9, -3e9}) {
        const int32_t i = getInd(v, 0, 1);
        // Far from any grid, and a neighbour step does not overflow.
        EXPECT_TRUE(i < -1000000 || i > 1000000) << v;
        EXPECT_TRUE(i + 1 > i && i - 1 < i) << v;
    }
    EXPECT_EQ(getInd(2147483000.0, 0, 1) > 1000000, true);

    // Positions that are not numbers or lie far away are left out of a grid built by hand.
    TMUK g;
    g.xMin = 0;
    g.yMin = 0;
    g.stepX = 1;
    g.stepY = 1;
    g.cellCount = 3;
    const std::vector<TRecLabelPervichka_File> blobs = {BaseBlob(1, 1),      BaseBlob(nan, 1),   BaseBlob(1, 1e300),
                                                        BaseBlob(-1e300, 2), BaseBlob(inf, inf), BaseBlob(3, 3),
                                                        BaseBlob(4, 0),      BaseBlob(-0.5, 2)};
    PCalcMUKXYBase(blobs, g);
    const auto got = Indexed(g.cells);
    // Blob 5 at (3, 3) falls in the last cell, index 3 for a count of 3, while blob 6 at x = 4 is
    // one past it. Blob 7 stays because -0.5 is cut to 0.
    const std::vector<std::pair<int, std::pair<int, int>>> want = {{0, {1, 1}}, {5, {3, 3}}, {7, {0, 2}}};
    EXPECT_EQ(got, want);

    // Sky grids too.
    std::vector<TRecTRI> stars(3);
    stars[0].RA = 1;
    stars[0].DE = 1;
    stars[1].RA = nan;
    stars[1].DE = 1;
    stars[2].RA = 1;
    stars[2].DE = 1e300;
    TMUKCells cells;
    PCalcMUKRADE(stars, 2, 0, 2, 0, 2, cells);
    EXPECT_EQ(Indexed(cells), (std::vector<std::pair<int, std::pair<int, int>>>{{0, {1, 1}}}));
}

TEST(FrameRanges, EveryBlobOfARandomListIsFoundNearItsPosition) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(0, 2048);
    std::vector<TRecLabelPervichka_File> blobs;
    for (int i = 0; i < 400; ++i) blobs.push_back(FitBlob(pos(rng), pos(rng)));
    TMUK g;
    PMakeMUKXY(blobs, 16, g);
    std::set<int32_t> seen;
    for (size_t ix = 0; ix < g.cells.size(); ++ix)
        for (size_t iy = 0; iy < g.cells[ix].size(); ++iy) {
            const Cell& c = g.cells[ix][iy];
            EXPECT_TRUE(std::is_sorted(c.begin(), c.end()));
            for (int32_t i : c) {
                // A failed insert would mean a blob held in two places. Together with the size
                // check at the end, this shows that the 400 blobs are indexed exactly once.
                EXPECT_TRUE(seen.insert(i).second);
                EXPECT_EQ(getInd(blobs[i].X_f, g.xMin, g.stepX), static_cast<int32_t>(ix));
                EXPECT_EQ(getInd(blobs[i].Y_f, g.yMin, g.stepY), static_cast<int32_t>(iy));
            }
        }
    EXPECT_EQ(seen.size(), blobs.size());
}

TEST(FrameRanges, FrameGridsOfOtherRecords) {
    std::vector<pixel> pixels(2);
    pixels[0].x = 3;
    pixels[0].y = 4;
    pixels[1].x = 7;
    pixels[1].y = 4;
    TMUK g;
    PMakeMUKXY(pixels, 2, g);
    EXPECT_EQ(g.xMin, 2);
    EXPECT_EQ(g.xMax, 8);
    EXPECT_EQ(g.yMin, 3);
    EXPECT_EQ(g.cells[0][1], Cell{0});
    EXPECT_EQ(g.cells[1][1], Cell{1});  // 5 / 3

    std::vector<TRecTRI> stars(2);
    stars[0].X = 100;
    stars[0].Y = 10;
    stars[1].X = 10;
    stars[1].Y = 100;
    PMakeMUKXYBase(stars, 3, g);
    EXPECT_EQ(g.xMin, 9);
    EXPECT_EQ(g.yMax, 101);
    EXPECT_EQ(g.cells[2][0], Cell{0});  // 91 / (92 / 3)
    EXPECT_EQ(g.cells[0][2], Cell{1});

    // Rebuilding replaces the cells whole.
    PMakeMUKXYBase({BaseBlob(0, 0)}, 1, g);
    // The grid before had 4 by 4 cells with two entries; a count of 1 leaves 2 by 2 and only the
    // new blob.
    EXPECT_EQ(g.cells.size(), 2u);
    EXPECT_EQ(Indexed(g.cells).size(), 1u);
}

// The grid of fit results is made of their positions directly: it is the grid of their
// blob records, bounds, steps and cells, whatever the list (positions that are not numbers
// or lie far off included).
TEST(FrameRanges, GridOfResultsIsThatOfTheirBlobRecords) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> pos(-5, 4100);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> at;
        int n;
    };
    std::vector<std::pair<double, double>> many;
    for (int i = 0; i < 3000; ++i) many.push_back({pos(rng), pos(rng)});
    std::vector<std::pair<double, double>> odd = many;
    odd[5] = {nan, 100};
    odd[17] = {200, nan};
    odd[0] = {1e300, -1e300};
    const Case cases[] = {
        {"none", {}, 10},
        {"one", {{12.5, 40.25}}, 10},
        {"all at one place", {{7, 7}, {7, 7}, {7, 7}}, 3},
        {"many", many, 500},
        {"many, coarse", many, 1},
        {"not numbers and far off", odd, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VihodFullBranch_file> results(c.at.size());
        for (size_t i = 0; i < c.at.size(); ++i) {
            results[i].X = c.at[i].first;
            results[i].Y = c.at[i].second;
        }
        TMUK direct, viaBlobs;
        PMakeMUKXYBase(results, c.n, direct);
        PMakeMUKXYBase(Res_SavoBlobFromQVT(results), c.n, viaBlobs);
        // NaN is unequal to itself, so a bound or step that is NaN in both grids counts as
        // agreement.
        for (const auto& [a, b] : {std::pair{direct.xMin, viaBlobs.xMin}, {direct.xMax, viaBlobs.xMax},
                                   {direct.yMin, viaBlobs.yMin}, {direct.yMax, viaBlobs.yMax},
                                   {direct.stepX, viaBlobs.stepX}, {direct.stepY, viaBlobs.stepY}})
            EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << a << " against " << b;
        EXPECT_EQ(direct.cellCount, viaBlobs.cellCount);
        EXPECT_TRUE(direct.cells == viaBlobs.cells);
    }
}

TEST(FrameRanges, OneGridPerFrame) {
    std::vector<THeadBlobs> frames(2);
    frames[0].Blobs = {BaseBlob(10, 10), BaseBlob(30, 30)};
    // More grids than frames: the list must be cut to the number of frames.
    std::vector<TMUK> grids(5);
    PMakeMUKXYBase(frames, 2, grids);
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(grids[0].xMin, 9);
    EXPECT_EQ(grids[0].stepX, 11);
    EXPECT_EQ(grids[0].cells[0][0], Cell{0});
    EXPECT_EQ(grids[0].cells[1][1], Cell{1});
    // A frame without blobs: an empty grid with its bounds at 0.
    EXPECT_EQ(grids[1].xMin, 0);
    EXPECT_EQ(grids[1].xMax, 0);
    EXPECT_TRUE(Indexed(grids[1].cells).empty());
}

TEST(FrameRanges, BoundsOfBlobs) {
    const std::vector<TRecLabelPervichka_File> blobs = {BaseBlob(5, 6), BaseBlob(-3, 9), BaseBlob(2, 1)};
    double x0, x1, y0, y1;
    CalcDiapXYFrameBase(blobs, x0, x1, y0, y1);
    EXPECT_EQ(x0, -4);
    EXPECT_EQ(x1, 6);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(y1, 10);
    CalcDiapXYFrame({FitBlob(1, 2), FitBlob(3, -4)}, x0, x1, y0, y1);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(x1, 4);
    EXPECT_EQ(y0, -5);
    EXPECT_EQ(y1, 3);
    // An empty list writes zeros, without the margin of 1: y1 still held 3 from the call before.
    CalcDiapXYFrameBase({}, x0, x1, y0, y1);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y1, 0);
}

// Where the stars lie on both sides of 0, the bounds run through it: raMin is then larger than
// raMax, as in 359.5 to 1.0, and a reader must not take raMax - raMin for the width.
TEST(FrameRanges, BoundsOfCatalogueStars) {
    struct Case {
        std::vector<double> ra;
        double raMin, raMax;
    };
    const Case cases[] = {
        {{10, 20, 30}, 10, 30},
        {{359.5, 0.3}, 359.5, 0.3},
        {{0.3, 359.5, 1.0}, 359.5, 1.0},
        {{100, 150}, 100, 150},
    };
    for (const Case& c : cases) {
        std::vector<TRecCatLight> light;
        std::vector<TRecCat2> cat2;
        for (size_t i = 0; i < c.ra.size(); ++i) {
            TRecCatLight l;
            l.RA = c.ra[i];
            l.DE = -10.0 + i;
            l.X = 100.0 * i;
            l.Y = 50.0 - i;
            l.m = 12.0 + i;
            light.push_back(l);
            TRecCat2 s;
            s.RA = l.RA;
            s.DE = l.DE;
            s.X = l.X;
            s.Y = l.Y;
            s.m = l.m;
            cat2.push_back(s);
        }
        const double last = static_cast<double>(c.ra.size() - 1);
        double v[10];
        CalcDiapXYFrame(light, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
        // X, Y, RA, DE and m in turn, lower bound before upper, and with no margin of 1. Y falls
        // from star to star, so its minimum comes from the last one.
        const double want[10] = {0, 100 * last, 50 - last, 50, c.raMin, c.raMax, -10, -10 + last, 12, 12 + last};
        for (int k = 0; k < 10; ++k) EXPECT_NEAR(v[k], want[k], 1e-12) << c.ra[0] << " " << k;
        CalcDiapXYFrame(cat2, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
        for (int k = 0; k < 10; ++k) EXPECT_NEAR(v[k], want[k], 1e-12) << c.ra[0] << " " << k;
    }

    std::vector<TRecTRI> tri(2);
    tri[0].RA = 359.5;
    tri[0].DE = 4;
    tri[1].RA = 0.3;
    tri[1].DE = -2;
    double raMin, deMin, raMax, deMax;
    // Its arguments are both minima and then both maxima, unlike the pairs of CalcDiapXYFrame. It
    // knows no wrap, so 359.5 and 0.3 give nearly the whole circle.
    SearcMinMaxRADE(tri, raMin, deMin, raMax, deMax);
    EXPECT_EQ(raMin, 0.3);  // plain bounds
    EXPECT_EQ(raMax, 359.5);
    EXPECT_EQ(deMin, -2);
    EXPECT_EQ(deMax, 4);
}

TEST(FrameRanges, SkyGrids) {
    std::vector<TRecTRI> stars(3);
    const double pos[3][2] = {{10, 20}, {12, 21}, {11, 22}};
    for (int i = 0; i < 3; ++i) {
        stars[i].RA = pos[i][0];
        stars[i].DE = pos[i][1];
    }
    TMUK g;
    g.cells = TMUKCells(7, std::vector<Cell>(7, Cell{99}));  // an earlier grid
    PMakeMUKRADE(stars, 2, g);
    EXPECT_EQ(g.xMin, 10);
    EXPECT_EQ(g.xMax, 12);
    EXPECT_EQ(g.yMin, 20);
    EXPECT_EQ(g.yMax, 22);
    // The step behind the cells is (12 - 10) / 2 = 1 but it is not stored, so a caller has to work
    // it out from the bounds.
    EXPECT_EQ(g.stepX, 0);  // not written
    EXPECT_EQ(g.cellCount, 0);
    // Sky bounds have no margin, so the largest value sits on the upper bound: (12 - 10) / 1 = 2,
    // the extra cell.
    const std::vector<std::pair<int, std::pair<int, int>>> want = {{0, {0, 0}}, {1, {2, 1}}, {2, {1, 2}}};
    EXPECT_EQ(Indexed(g.cells), want);
    EXPECT_EQ(g.cells.size(), 3u);

    // One declination: nothing is indexed.
    for (auto& s : stars) s.DE = 5;
    // The declinations span nothing, so their step is 0, for which getInd gives -1, outside the
    // grid. The empty cells are still laid out.
    PMakeMUKRADE(stars, 2, g);
    EXPECT_TRUE(Indexed(g.cells).empty());
    EXPECT_EQ(g.cells.size(), 3u);
}

TEST(FrameRanges, CatalogueSkyGridCountsStartAgainWhileCellsAccumulate) {
    std::vector<TRecCat2> stars(3);
    const double pos[3][2] = {{10, 20}, {12, 22}, {10.2, 20.1}};
    for (int i = 0; i < 3; ++i) {
        stars[i].RA = pos[i][0];
        stars[i].DE = pos[i][1];
    }
    std::vector<std::vector<int32_t>> counts;
    TMUKCells cells;
    // A second pass on the same output: the counts start again and end at 2, while the list grows
    // to 0, 2, 0, 2. Whoever wants a fresh grid must empty the cells first. With a step of 0.5
    // star 2 falls in cell 0 by (10.2 - 10) / 0.5 = 0.4.
    for (int pass = 0; pass < 2; ++pass) PCalcMUKRADE(stars, 4, 10, 12, 20, 22, counts, cells);
    ASSERT_EQ(counts.size(), 5u);
    EXPECT_EQ(counts[0][0], 2);
    EXPECT_EQ(counts[4][4], 1);
    EXPECT_EQ(cells[0][0], (Cell{0, 2, 0, 2}));
    EXPECT_EQ(cells[4][4], (Cell{1, 1}));

    // A smaller grid cuts rows and lists.
    PCalcMUKRADE(stars, 1, 10, 12, 20, 22, counts, cells);
    ASSERT_EQ(counts.size(), 2u);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[1].size(), 2u);
    EXPECT_EQ(counts[0][0], 2);
    // Cell (1, 1) was empty in the grid of 4, so after the cut it holds only the entry of this
    // pass, where the step of 2 brings star 1 to index 1.
    EXPECT_EQ(cells[1][1], Cell{1});
}
