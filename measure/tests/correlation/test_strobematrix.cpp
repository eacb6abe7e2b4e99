// Strobe matrices of point lists: box, origin, value per point type, later points winning,
// fresh identifiers.
#include <gtest/gtest.h>

#include <vector>

#include "measure/correlation/StrobeMatrix.h"

using namespace vastrelMath;

namespace {

pixel Px(int x, int y, double a) {
    pixel p;
    p.x = x;
    p.y = y;
    p.A = a;
    return p;
}

// Copies the cells in storage order, which is row by row, so one comparison covers both the values
// and their places.
std::vector<double> Values(const Matrix2D<double>& m) {
    return std::vector<double>(m.data, m.data + m.size());
}

}  // namespace

TEST(ListToStrob, PixelBoxOriginAndScale) {
    // The starting values differ from the expected origin, so the checks below fail if the call
    // leaves them unwritten.
    int32_t x0 = -1, y0 = -1;
    const Matrix2D<double> one = ListToStrob(std::vector<pixel>{Px(7, 3, 5)}, x0, y0, 2.0);
    EXPECT_EQ(one.rows, 1u);
    EXPECT_EQ(one.cols, 1u);
    EXPECT_EQ(one(0, 0), 10.0);
    EXPECT_EQ(x0, 7);
    EXPECT_EQ(y0, 3);

    // Negative coordinates, a shared cell (the later point wins) and empty cells.
    const std::vector<pixel> l = {Px(2, 1, 4), Px(0, 0, 1), Px(-1, 1, 3), Px(2, 1, 6)};
    // x runs from -1 to 2 and y from 0 to 1, hence 4 columns and 2 rows. A point lands at (y - y0)
    // * cols + (x - x0): Px(-1, 1, 3) at 1 * 4 + 0 = 4, and both points at (2, 1) at 7, where 6
    // replaces 4.
    const Matrix2D<double> s = ListToStrob(l, x0, y0, 1.0);
    EXPECT_EQ(x0, -1);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(s.rows, 2u);
    EXPECT_EQ(s.cols, 4u);
    EXPECT_EQ(Values(s), (std::vector<double>{0, 1, 0, 0, 3, 0, 0, 6}));

    const Matrix2D<double> again = ListToStrob(l, x0, y0, 1.0);
    EXPECT_NE(again.id, s.id);
    // Holds only while nothing between the two calls draws another identifier.
    EXPECT_EQ(again.id, s.id + 1);
}

TEST(ListToStrob, PixelDTruncatesTowardZero) {
    int32_t x0 = 9, y0 = 9;
    pixelD a, b, c;
    a.x = -0.5, a.y = 2.9, a.A = 1;
    b.x = 0.5, b.y = 2.1, b.A = 2;
    c.x = 1.99, c.y = 3.5, c.A = 3;
    // Truncation puts -0.5 and 0.5 both in column 0, and 2.9 and 2.1 both in row 2, so a and b
    // share a cell and b's 2 stays. Rounding down would start the box at -1 and make it three
    // columns wide.
    const Matrix2D<double> s = ListToStrob(std::vector<pixelD>{a, b, c}, x0, y0);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y0, 2);
    EXPECT_EQ(s.rows, 2u);
    EXPECT_EQ(s.cols, 2u);
    EXPECT_EQ(Values(s), (std::vector<double>{2, 0, 0, 3}));
}

TEST(ListToStrob, FittedPixelsByMode) {
    TIPXY p1, p2;
    p1.X = 4, p1.Y = 6, p1.P = 1.5, p1.I = 2.5;
    p2.X = 6, p2.Y = 5, p2.P = -1, p2.I = 7;
    const std::vector<TIPXY> l = {p1, p2};
    struct Case {
        int mode;
        std::vector<double> want;
    };
    // Mode 0 stores P and mode 1 stores I; other modes leave zeros, yet the box still follows the
    // points.
    const Case cases[] = {{0, {0, 0, -1, 1.5, 0, 0}}, {1, {0, 0, 7, 2.5, 0, 0}},
                          {2, {0, 0, 0, 0, 0, 0}},   {-1, {0, 0, 0, 0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const Matrix2D<double> s = ListToStrob(l, c.mode);
        EXPECT_EQ(s.rows, 2u);
        EXPECT_EQ(s.cols, 3u);
        EXPECT_EQ(Values(s), c.want);
    }
}

TEST(ListToStrob, AperturePixelsByIndex) {
    pixelAper a, b;
    a.x = 2, a.y = 3, a.A = 9, a.Values = {1, 2};
    b.x = 3, b.y = 4, b.A = -4, b.Values = {5};
    const std::vector<pixelAper> l = {a, b};
    struct Case {
        int index;
        std::vector<double> want;  // 2 x 2, row-major
    };
    // Index 1 is past b's list: that cell reads 0.
    const Case cases[] = {{-1, {9, 0, 0, -4}}, {-2, {0, 0, 0, 0}}, {0, {1, 0, 0, 5}}, {1, {2, 0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Index -1 takes A, while an index from 0 up picks from Values.
        const Matrix2D<double> s = ListToStrob(l, c.index);
        EXPECT_EQ(s.rows, 2u);
        EXPECT_EQ(s.cols, 2u);
        EXPECT_EQ(Values(s), c.want);
    }
}

TEST(ListToStrob, EmptyListsGiveEmptyStrobes) {
    int32_t x0 = 5, y0 = 5;
    EXPECT_EQ(ListToStrob(std::vector<pixel>{}, x0, y0, 1.0).size(), 0u);
    // An empty list resets the origin to 0 instead of keeping the caller's 5.
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(ListToStrob(std::vector<pixelD>{}, x0, y0).size(), 0u);
    EXPECT_EQ(ListToStrob(std::vector<TIPXY>{}, 1).size(), 0u);
}
