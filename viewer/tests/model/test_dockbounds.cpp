// The arithmetic of the dock frames: border zones, resizing, keeping a frame inside the
// main window, the scale of stored places and the stacking order text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uKezDockBounds.h"

namespace {

TEST(DockBounds, ZonesOfA393By274Frame) {
    struct Case {
        int x, y, zone;
    };
    // The border is 8 pixels wide and the last pixel is 392, 273, so the right band is 385 to 392
    // and the bottom one 266 to 273. Zones count by rows from the top left; 4 is both the right
    // edge and the inside, as 392, 265 and 200, 100 show.
    const Case cases[] = {
        {0, 0, 0},     {7, 7, 0},     {8, 0, 1},     {384, 7, 1},   {385, 0, 2},   {392, 7, 2},
        {0, 8, 3},     {7, 265, 3},   {8, 8, 4},     {200, 100, 4}, {392, 265, 4}, {0, 266, 5},
        {7, 273, 5},   {8, 266, 6},   {384, 273, 6}, {385, 266, 7}, {392, 273, 7}, {3, 3, 0},
        {100, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(DockHitZone(c.x, c.y, 393, 274), c.zone);
    }
}

TEST(DockBounds, ResizingMovesOnlyTheZonesEdges) {
    const TDockRect b{100, 100, 500, 400};
    struct Case {
        int zone, px, py;
        TDockRect expected;
    };
    // Side zones ignore the pointer's other coordinate, as the 999 in zone 3 shows. The minimum of
    // 200 by 100 counts from the fixed edge: the left edge stops at 500 - 200 = 300 and the top at
    // 400 - 100 = 300.
    const Case cases[] = {
        {0, 50, 60, {50, 60, 500, 400}},     {1, 50, 60, {100, 60, 500, 400}},
        {2, 600, 60, {100, 60, 600, 400}},   {3, 50, 999, {50, 100, 500, 400}},
        {4, 600, 999, {100, 100, 600, 400}}, {5, 50, 450, {50, 100, 500, 450}},
        {6, 999, 450, {100, 100, 500, 450}}, {7, 600, 450, {100, 100, 600, 450}},
        // Past the opposite edge: the minimum size, the opposite edge in place.
        {3, 480, 0, {300, 100, 500, 400}},   {1, 0, 390, {100, 300, 500, 400}},
        {4, 0, 0, {100, 100, 300, 400}},     {6, 0, 0, {100, 100, 500, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        EXPECT_EQ(DockResize(b, c.zone, c.px, c.py, 200, 100), c.expected);
    }
}

TEST(DockBounds, KeptInsideTheClientArea) {
    struct Case {
        TDockRect in, out;
    };
    // A frame that fits is moved and keeps its size: -30, -20 shifts by 30 and 20, and 850, 650
    // shifts back by 50 each.
    const Case cases[] = {
        {{10, 10, 110, 110}, {10, 10, 110, 110}},
        {{-30, -20, 70, 80}, {0, 0, 100, 100}},
        {{750, 550, 850, 650}, {700, 500, 800, 600}},
        // Larger than the area: at 0 and cut.
        {{-50, 0, 950, 100}, {0, 0, 800, 100}},
        {{100, 0, 1100, 100}, {0, 0, 800, 100}},
        {{0, 100, 100, 800}, {0, 0, 100, 600}},
    };
    for (const auto& c : cases) EXPECT_EQ(DockKeepInside(c.in, 800, 600), c.out);
}

TEST(DockBounds, StoredPlacesScale) {
    // Bounds takes left, top, width and height, so the factor 1.5 turns the left 100 into 150 and
    // the width 300 into 450.
    EXPECT_EQ(DockScale(TDockRect::Bounds(100, 50, 300, 200), 1.5, 1.0), TDockRect::Bounds(150, 50, 450, 200));
    // Truncated, and never below 100 by 80.
    EXPECT_EQ(DockScale(TDockRect::Bounds(99, 99, 120, 90), 0.5, 0.5), TDockRect::Bounds(49, 49, 100, 80));
    // A zero on either side or a negative divisor gives the ratio 1, which leaves stored places
    // unscaled.
    EXPECT_DOUBLE_EQ(DockRatio(1200, 800), 1.5);
    EXPECT_DOUBLE_EQ(DockRatio(1200, 0), 1.0);
    EXPECT_DOUBLE_EQ(DockRatio(1200, -800), 1.0);
    EXPECT_DOUBLE_EQ(DockRatio(0, 800), 1.0);
}

TEST(DockBounds, OrderText) {
    EXPECT_EQ(DockOrderText({"fmA", "fmB", "fmC"}), "fmA:fmB:fmC");
    EXPECT_EQ(DockOrderNames("fmA:fmB:fmC"), (std::vector<std::string>{"fmA", "fmB", "fmC"}));
    // Empty names around the colons are dropped, so stray separators add no entries.
    EXPECT_EQ(DockOrderNames("::fmA::"), std::vector<std::string>{"fmA"});
    EXPECT_TRUE(DockOrderNames("").empty());
}

}  // namespace
