// Contours to fitting objects, boxes, the tiling of a frame into areas and the search for
// groups of overlapping objects.
#include <gtest/gtest.h>

#include <vector>

#include "measure/correlation/FittingObjects.h"

using namespace vastrelMath;

namespace {

// The two mark fields default to 0, so an expected pixel built without them also states that both
// are clear.
pixel px(int32_t x, int32_t y, double v, int32_t bad = 0, int32_t mark2 = 0) {
    pixel p;
    p.x = x;
    p.y = y;
    p.A = v;
    p.bad = bad;
    p.mark2 = mark2;
    return p;
}

// Nine pixels of value 1 around the peak, row by row from the top-left, so Pixels[0] is (x - 1, y
// - 1). The area test relies on that order when it expects (9, 9) for a peak at (10, 10).
TObjKontur contourAt(int32_t x, int32_t y, double radius, TPeakType type = ptPeak0) {
    TObjKontur c;
    c.Peak.X = x;
    c.Peak.Y = y;
    c.Peak.Type = type;
    c.Radius = radius;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) c.Pixels.push_back(px(x + dx, y + dy, 1.0));
    return c;
}

// The value encodes its own position: row 9, column 19 gives 9019. With fewer than 1000 columns no
// two cells share a value, so a read with swapped axes shows up as a wrong number.
Matrix2D<double> rampFrame(uint64_t rows, uint64_t cols) {
    Matrix2D<double> f(rows, cols);
    for (uint64_t r = 0; r < rows; ++r)
        for (uint64_t c = 0; c < cols; ++c) f(r, c) = 1000.0 * static_cast<double>(r) + static_cast<double>(c);
    return f;
}

}  // namespace

TEST(FittingObjects, ContourBecomesFittingObject) {
    TObjKontur c;
    c.Peak.X = 12;
    c.Peak.Y = 7;
    c.Peak.SN = 33.5;
    c.Peak.Type = ptPeak1;
    c.KonturIndex = 4;
    c.State = 3;
    c.Xw = 12.25;
    c.Radius = 2.5;
    c.Asegm = 900;
    c.Strob = TStrobe{1, 2, 3, 4};
    c.id_stroke = 6;
    c.Numbers = {1, 2};
    c.Pixels = {px(12, 7, 50), px(10, 9, 20), px(14, 6, 30)};

    // The counter is static and can have moved before this test, so the check is relative to its
    // value at this point.
    const int32_t before = TRecPeak::idCounter;
    TFuncRes res;
    const TFittObject o = ObjKonturToFittObject(c, 9, res);
    EXPECT_EQ(TRecPeak::idCounter, before + 1);  // one peak drawn, then overwritten
    EXPECT_EQ(res.code, 0);
    EXPECT_EQ(o.Number, 9);
    EXPECT_EQ(o.SourceState, 3);
    EXPECT_TRUE(o.Flag);
    EXPECT_EQ(o.Peak, c.Peak);  // Id included
    // Casting to the common base compares the measured part of both types in one step and leaves
    // their own fields out.
    EXPECT_EQ(static_cast<const TSegmentMeasures&>(o), static_cast<const TSegmentMeasures&>(c));
    EXPECT_EQ(o.Pixels, c.Pixels);
    // The box comes from the three pixels, x 10 to 14 and y 6 to 9, and not from the contour's own
    // Strob of 1, 2, 3, 4.
    EXPECT_EQ(o.Bounds, (TStrobe{10, 6, 14, 9}));
    EXPECT_EQ(o.Aux1, 0);
    EXPECT_EQ(o.Aux3, -1);
}

TEST(FittingObjects, BoxMaximaStartFromZero) {
    TObjKontur c;
    // Both coordinates are negative in both pixels, so the minima reach -5 and -8 while the maxima
    // keep their start value 0.
    c.Pixels = {px(-5, -3, 1), px(-2, -8, 1)};
    const TFittObject o = ObjKonturToFittObject(c, 0);
    EXPECT_EQ(o.Bounds, (TStrobe{-5, -8, 0, 0}));
    // Starting from 1 shows that cMinMax sets its outputs itself: maxima carried over from the
    // caller would stay 1, not 0.
    int32_t x1 = 1, y1 = 1, x2 = 1, y2 = 1;
    cMinMax(c, x1, y1, x2, y2);
    EXPECT_EQ((TStrobe{x1, y1, x2, y2}), (TStrobe{-5, -8, 0, 0}));
}

TEST(FittingObjects, ContourWithoutPixelsGivesResultCode) {
    TObjKontur c;
    c.State = 2;
    TFuncRes res;
    // An empty pixel list yields code 1003 and a zero box, but the object is still filled:
    // SourceState carries the contour's State.
    const TFittObject o = ObjKonturToFittObject(c, 5, res);
    EXPECT_EQ(res.code, 1003);
    EXPECT_EQ(o.Bounds, TStrobe{});
    EXPECT_TRUE(o.Pixels.empty());
    EXPECT_EQ(o.SourceState, 2);
    EXPECT_EQ(ObjKonturToFittObject(c, 5).Bounds, TStrobe{});

    // SetStrobObject reports the same code on an empty list yet leaves an existing box alone.
    TFittObject keep;
    keep.Bounds = TStrobe{1, 2, 3, 4};
    EXPECT_EQ(SetStrobObject(keep, {}).code, 1003);
    EXPECT_EQ(keep.Bounds, (TStrobe{1, 2, 3, 4}));
    // A non-empty list replaces the box; merging with 1, 2, 3, 4 would have kept 1 and 2 as the
    // minima.
    EXPECT_EQ(SetStrobObject(keep, {px(8, 3, 1), px(6, 5, 1)}).code, 0);
    EXPECT_EQ(keep.Bounds, (TStrobe{6, 3, 8, 5}));
}

TEST(FittingObjects, ContourStrobe) {
    TObjKontur c;
    // With no pixels the start values come back, huge minima and zero maxima, so a left edge
    // greater than the right one marks an empty contour. The result is also stored in c.Strob.
    EXPECT_EQ(BlobSeparator::calcStrob(c), (TStrobe{99999999, 99999999, 0, 0}));
    EXPECT_EQ(c.Strob, (TStrobe{99999999, 99999999, 0, 0}));
    c.Pixels = {px(4, 9, 1), px(7, 2, 1), px(5, 5, 1)};
    EXPECT_EQ(BlobSeparator::calcStrob(c), (TStrobe{4, 2, 7, 9}));
    EXPECT_EQ(c.Strob, (TStrobe{4, 2, 7, 9}));
}

TEST(FittingObjects, DistanceAndFramePixels) {
    EXPECT_DOUBLE_EQ(distance(1, 2, 4, 6), 5.0);
    EXPECT_DOUBLE_EQ(distance(-3, 0, 0, -4), 5.0);

    const Matrix2D<double> f = rampFrame(10, 20);
    TObjKontur c;
    c.Pixels = {px(3, 4, -1, 1, 1), px(19, 9, -1, 2, 0)};
    // Position (3, 4) means column 3, row 4, hence 4003. The value -1 and the marks of the source
    // pixel give way to the frame value and zeros.
    const std::vector<pixel> got = pGetPixel(c, f);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], px(3, 4, 4003));
    EXPECT_EQ(got[1], px(19, 9, 9019));
    EXPECT_TRUE(pGetPixel(TObjKontur{}, f).empty());

    // Positions off the frame read nothing.
    c.Pixels = {px(-1, 0, 5), px(20, 3, 5), px(2, 10, 5), px(0, -7, 5), px(0, 0, 5)};
    // Column 20 and row 10 are one past the end of the 10 x 20 frame. Such pixels stay in the list
    // with value 0, so indices still match the contour; (0, 0) is on the frame, where the ramp
    // itself is 0.
    const std::vector<pixel> off = pGetPixel(c, f);
    ASSERT_EQ(off.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(off[i], px(c.Pixels[i].x, c.Pixels[i].y, 0)) << i;
}

TEST(FittingObjects, OneAreaHoldsTheWholeFrame) {
    const Matrix2D<double> f = rampFrame(40, 50);
    std::vector<TObjKontur> cs = {contourAt(10, 10, 2), contourAt(48, 38, 2), contourAt(50, 5, 2)};
    cs[2].Pixels = {px(49, 5, 0)};  // peak at column C: outside every tile
    // The peak decides membership, not the pixels: the third contour has a pixel on the frame, but
    // its peak at 50 falls outside the half-open range 0 to 50.
    const std::vector<area> areas = make_area(cs, f, 1, 1);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].X1, 0);
    EXPECT_EQ(areas[0].Y1, 0);
    EXPECT_EQ(areas[0].X2, 50);
    EXPECT_EQ(areas[0].Y2, 40);
    EXPECT_EQ(areas[0].Neighbours, std::vector<int32_t>{0});
    // Number is the contour's index in the input list, which ties an object back to its contour.
    ASSERT_EQ(areas[0].Objects.size(), 2u);
    EXPECT_EQ(areas[0].Objects[0].Number, 0);
    EXPECT_EQ(areas[0].Objects[1].Number, 1);
    // Pixels carry the frame's values, not the contour's.
    EXPECT_EQ(areas[0].Objects[0].Pixels[0], px(9, 9, 9009));

    // A count of zero or less on either axis gives no areas.
    EXPECT_TRUE(make_area(cs, f, 0, 3).empty());
    EXPECT_TRUE(make_area(cs, f, 2, -1).empty());
}

TEST(FittingObjects, TilesAbsorbRemaindersAndPeaksOnEdgesGoRight) {
    const Matrix2D<double> f = rampFrame(30, 101);
    std::vector<TObjKontur> cs = {contourAt(49, 5, 1), contourAt(50, 5, 1), contourAt(99, 28, 1)};
    // The third argument splits the columns: 101 / 2 gives 50, and the last tile takes the
    // remaining 51. The peak at 50 belongs to the second tile although its pixels begin at column
    // 49.
    const std::vector<area> areas = make_area(cs, f, 2, 1);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].X1, 0);
    EXPECT_EQ(areas[0].X2, 50);
    EXPECT_EQ(areas[1].X1, 50);
    EXPECT_EQ(areas[1].X2, 101);
    ASSERT_EQ(areas[0].Objects.size(), 1u);
    EXPECT_EQ(areas[0].Objects[0].Number, 0);
    ASSERT_EQ(areas[1].Objects.size(), 2u);
    EXPECT_EQ(areas[1].Objects[0].Number, 1);
    EXPECT_EQ(areas[1].Objects[1].Number, 2);
    EXPECT_EQ(areas[0].Neighbours, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(areas[1].Neighbours, (std::vector<int32_t>{1, 0}));
}

TEST(FittingObjects, NeighbourAreasOfAThreeByThreeGrid) {
    const Matrix2D<double> f = rampFrame(31, 32);
    // 32 columns and 31 rows both give tiles of 10; the last ones grow to 12 columns and 11 rows.
    // An empty contour list still produces the full grid.
    const std::vector<area> areas = make_area({}, f, 3, 3);
    ASSERT_EQ(areas.size(), 9u);
    // Numbered column of tiles by column of tiles: index = i * 3 + j.
    EXPECT_EQ(areas[1].X1, 0);
    EXPECT_EQ(areas[1].Y1, 10);
    EXPECT_EQ(areas[3].X1, 10);
    EXPECT_EQ(areas[3].Y1, 0);
    EXPECT_EQ(areas[8].X2, 32);
    EXPECT_EQ(areas[8].Y2, 31);
    // Own index first, then the touching tiles in ascending order, diagonals included. The lists
    // are compared as vectors, so the order counts as well.
    const std::vector<std::vector<int32_t>> expected = {
        {0, 1, 3, 4},          {1, 0, 2, 3, 4, 5}, {2, 1, 4, 5},
        {3, 0, 1, 4, 6, 7},    {4, 0, 1, 2, 3, 5, 6, 7, 8},
        {5, 1, 2, 4, 7, 8},    {6, 3, 4, 7},       {7, 3, 4, 5, 6, 8},
        {8, 4, 5, 7}};
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(areas[i].Neighbours, expected[i]) << "area " << i;
}

namespace {

std::vector<int32_t> numbers(const std::vector<TFittObject>& g) {
    std::vector<int32_t> n;
    for (const auto& o : g) n.push_back(o.Number);
    return n;
}

}  // namespace

TEST(FittingObjects, NeighbourGroupsCollectDirectOverlapsOnly) {
    const Matrix2D<double> f = rampFrame(60, 60);
    // 0 and 1 overlap (d = 3 < 2 + 2); 1 and 2 overlap but 0 and 2 do not (d = 6);
    // 3 sits on 0's peak pixel (d = 0); 4 is saturated and overlaps 0; 5 is far away.
    std::vector<TObjKontur> cs = {contourAt(10, 10, 2), contourAt(13, 10, 2),
                                  contourAt(16, 10, 2), contourAt(10, 10, 2),
                                  contourAt(10, 12, 2, ptPeak1), contourAt(40, 40, 2)};
    const std::vector<area> areas = make_area(cs, f, 1, 1);

    // Object 0 seeds the first group and takes 1. Object 2 then finds 1 already used, and so does
    // 3, which is 3 pixels away from 1. Six objects therefore end in five groups.
    const auto grouped = search_neighbors(areas, true, false);
    ASSERT_EQ(grouped.size(), 5u);
    EXPECT_EQ(numbers(grouped[0]), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(grouped[0][0].Aux1, 1);
    EXPECT_EQ(grouped[0][1].Aux1, 1);
    EXPECT_FALSE(grouped[0][1].Flag);
    EXPECT_EQ(numbers(grouped[1]), std::vector<int32_t>{2});
    EXPECT_EQ(grouped[1][0].Aux1, 0);  // took nothing: 1 was already grouped
    EXPECT_EQ(numbers(grouped[2]), std::vector<int32_t>{3});
    EXPECT_EQ(numbers(grouped[3]), std::vector<int32_t>{4});
    EXPECT_EQ(numbers(grouped[4]), std::vector<int32_t>{5});
    for (size_t g = 1; g < grouped.size(); ++g) EXPECT_EQ(grouped[g][0].Aux1, 0);

    // The caller's areas are untouched.
    for (const auto& o : areas[0].Objects) EXPECT_TRUE(o.Flag);

    // Without grouping each overlapping object is a group of its own, ahead of its seed.
    const auto single = search_neighbors(areas, false, true);
    // Object 1 is found while 0 is the seed, so it comes out first; both carry Aux1 = 1 as in the
    // grouped call.
    ASSERT_EQ(single.size(), 6u);
    EXPECT_EQ(numbers(single[0]), std::vector<int32_t>{1});
    EXPECT_EQ(single[0][0].Aux1, 1);
    EXPECT_EQ(numbers(single[1]), std::vector<int32_t>{0});
    EXPECT_EQ(single[1][0].Aux1, 1);
    EXPECT_EQ(numbers(single[2]), std::vector<int32_t>{2});
    EXPECT_EQ(single[2][0].Aux1, 0);
}

TEST(FittingObjects, NeighbourGroupsReachIntoTouchingAreas) {
    const Matrix2D<double> f = rampFrame(40, 80);
    // Tiles of 20 columns: the seed in tile 1 reaches tile 2 (touching) but tile 3 is
    // not a neighbour of tile 1, so an overlap there stays unseen.
    std::vector<TObjKontur> cs = {contourAt(38, 20, 3), contourAt(41, 20, 3),
                                  contourAt(61, 20, 30)};
    // Peaks at 38, 41 and 61 fall into tiles 1, 2 and 3. Object 2 overlaps 0 by its radius (23 < 3
    // + 30) but lies two tiles away. Object 1 is in a tile next to it and overlaps it too, yet is
    // already grouped with 0.
    const std::vector<area> areas = make_area(cs, f, 4, 1);
    ASSERT_EQ(areas.size(), 4u);
    EXPECT_EQ(areas[1].Neighbours, (std::vector<int32_t>{1, 0, 2}));
    const auto groups = search_neighbors(areas, true, false);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(numbers(groups[0]), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(numbers(groups[1]), std::vector<int32_t>{2});
    EXPECT_EQ(groups[1][0].Aux1, 0);
}
