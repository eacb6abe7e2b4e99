// Segment groups: merging groups that share members, groups from a label map, splitting a
// group of fitted objects around its biggest member, and angle groups modulo 180.
#include <gtest/gtest.h>

#include <vector>

#include "measure/detection/SegmentGroups.h"

using namespace vastrelMath;

namespace {

TEST(SegmentGroups, MergingGroupsThatShareMembers) {
    int32_t count = -1;
    EXPECT_EQ(DeleteDoublePair({{0, 1}, {2, 3}, {1, 2}}, count), (TSegmentGroups{{0, 1, 2}, {2, 3}}));
    EXPECT_EQ(count, 1);
    // The first group grows as it merges; -1 entries never link groups.
    EXPECT_EQ(DeleteDoublePair({{5, -1}, {-1, 7}, {7, 5}, {8}, {7, 9}}, count),
              (TSegmentGroups{{5, -1, 7, 9}, {-1, 7}, {8}}));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(DeleteDoublePair({}, count).empty());
    EXPECT_EQ(count, 0);

    TSegmentGroups groups{{1, 2}, {3}};
    TSegmentGroup a{4, 3, 9};
    EXPECT_TRUE(addToGroup(a, groups));
    EXPECT_EQ(groups[1], (TSegmentGroup{3, 4, 3, 9}));  // no duplicate check here
    EXPECT_TRUE(a.empty());
    TSegmentGroup lone{42};
    EXPECT_FALSE(addToGroup(lone, groups));
    EXPECT_EQ(lone, TSegmentGroup{42});

    std::vector<int32_t> groupOf{0, -1, -1};
    TSegmentGroups g{{0}};
    EXPECT_TRUE(TryAddSegmentToGroup(0, 2, g, groupOf));
    EXPECT_TRUE(TryAddSegmentToGroup(0, 2, g, groupOf));
    EXPECT_EQ(g[0], (TSegmentGroup{0, 2}));
    EXPECT_EQ(groupOf[2], 0);
    EXPECT_FALSE(TryAddSegmentToGroup(1, 2, g, groupOf));  // segment 1 has no group
    EXPECT_FALSE(TryAddSegmentToGroup(0, 0, g, groupOf));
    EXPECT_FALSE(TryAddSegmentToGroup(0, -1, g, groupOf));
}

Matrix2D<int32_t> Map(uint64_t rows, uint64_t cols) {
    Matrix2D<int32_t> m(rows, cols);
    for (uint64_t i = 0; i < m.size(); ++i) m.data[i] = -1;
    return m;
}

TEST(SegmentGroups, PairsFromALabelMap) {
    Matrix2D<int32_t> m = Map(12, 12);
    m(3, 3) = 0;
    m(3, 4) = 0;
    m(3, 6) = 1;  // 2 columns from segment 0
    m(8, 8) = 2;  // far from both
    m(0, 4) = 3;  // in the margin above segment 0, within the radius
    m(3, 10) = 4; // in the margin beside segment 1
    const TSegmentGroups groups = GetPairSegment(5, 2, m);
    // Segment 0 opens its group at (3, 3) and pulls 1 in from (3, 4); 1 is then already
    // grouped, 2 opens its own; the margin is never read.
    EXPECT_EQ(groups, (TSegmentGroups{{0, 1}, {2}}));

    EXPECT_TRUE(GetPairSegment(1, 2, Map(4, 12)).empty());
    Matrix2D<int32_t> small = Map(5, 5);
    small(2, 2) = 0;
    EXPECT_EQ(GetPairSegment(1, 1, small), (TSegmentGroups{{0}}));
}

VihodExt Result(std::vector<std::pair<int, int>> cells) {
    VihodExt r;
    for (auto [x, y] : cells) r.Pixels.push_back(pixel{x, y, 1.0, 0, 0});
    return r;
}

TEST(SegmentGroups, DividingAroundTheBiggest) {
    std::vector<VihodExt> results = {
        Result({{0, 0}, {1, 0}}),                    // 0 touches 1
        Result({{2, 1}, {3, 1}, {4, 1}, {5, 1}}),    // 1 biggest
        Result({{6, 2}}),                            // 2 touches 1 diagonally
        Result({{8, 1}, {9, 1}, {8, 2}}),            // 3 touches only 4
        Result({{7, 3}}),                            // 4 touches 2 and 3, not 1
    };
    EXPECT_TRUE(CheckSegmentForAddedToSegmet(1, 2, results));
    EXPECT_FALSE(CheckSegmentForAddedToSegmet(1, 4, results));
    EXPECT_EQ(FindMoreBigSegment({0, 3, 1, 2}, results), 2);
    EXPECT_EQ(FindMoreBigSegment({-1, -1}, results), -1);
    EXPECT_EQ(FindMoreBigSegment({}, results), -1);

    // The biggest takes only those touching it directly: 0 and 2, not 4 through 2.
    EXPECT_EQ(DividedGroup({0, 1, 2, 3, 4}, results), (TSegmentGroups{{1, 0, 2}, {3, 4}}));
    EXPECT_TRUE(DividedGroup({-1, -1}, results).empty());
    EXPECT_EQ(pDividedGroup({{4}, {0, 1}}, results), (TSegmentGroups{{4}, {1, 0}}));

    TSegmentGroup group{0, 1, 2, 3};
    EXPECT_EQ(FindSegmentWhichAddedToBiggest(1, group, results), (TSegmentGroup{1, 0, 2}));
    EXPECT_EQ(group, (TSegmentGroup{-1, -1, -1, 3}));
}

TEST(SegmentGroups, PixelsJoinOnce) {
    TObjKontur a, b;
    a.Pixels = {{1, 1, 5, 0, 0}, {2, 1, 6, 0, 0}};
    b.Pixels = {{2, 1, 9, 0, 0}, {3, 1, 7, 0, 0}, {3, 1, 8, 0, 0}};
    InOneSegments(a, b);
    ASSERT_EQ(a.Pixels.size(), 3u);
    EXPECT_EQ(a.Pixels[1].A, 6);
    EXPECT_EQ(a.Pixels[2], (pixel{3, 1, 7, 0, 0}));
}

TEST(SegmentGroups, AngleGroupsModulo180) {
    const struct {
        const char* name;
        std::vector<double> angles;
        double tolerance;
        TSegmentGroups groups;
        std::vector<double> means, spreads;
        int32_t count, position;
    } cases[] = {
        {"across 0", {1, 179}, 2, {{0, 1}, {}}, {0, 0}, {1, 0}, 2, 0},
        {"two groups", {45, 90, 47, 91, 43}, 3, {{0, 2, 4}, {1, 3}, {}, {}, {}}, {45, 90.5, 0, 0, 0},
         {1.632993161855452, 0.5, 0, 0, 0}, 3, 0},
        {"larger later", {10, 100, 101, 99}, 2, {{0}, {1, 2, 3}, {}, {}}, {10, 100, 0, 0},
         {0, 0.816496580927726, 0, 0}, 3, 1},
        {"none", {}, 2, {}, {}, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> means, spreads;
        int32_t count = -1, position = -1;
        EXPECT_EQ(cGistoAngles(c.angles, c.tolerance, means, spreads, count, position), c.groups);
        ASSERT_EQ(means.size(), c.means.size());
        for (size_t i = 0; i < means.size(); ++i) {
            EXPECT_NEAR(means[i], c.means[i], 1e-12);
            EXPECT_NEAR(spreads[i], c.spreads[i], 1e-12);
        }
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(position, c.position);
    }
}

}  // namespace
