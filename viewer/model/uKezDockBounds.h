#pragma once
// The arithmetic of the dock frames, kept apart from the widgets: border zones, resizing by
// a border, keeping a frame inside the main window, the scale of stored places, the
// alignments of the window menu and the stacking order text. Rectangles are in the main
// window's client coordinates with the right and bottom edges exclusive (width = Right -
// Left), as the ini file stores them.
#include <string>
#include <vector>

struct TDockRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    static TDockRect Bounds(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }
    bool operator==(const TDockRect& o) const {
        return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
    }
};

// Sides of an anchor set as the ini file stores it: bit 0 top, bit 1 left, bit 2 right,
// bit 3 bottom.
enum TDockSide : unsigned { dsTop = 1, dsLeft = 2, dsRight = 4, dsBottom = 8 };

// The border zone under a point of a frame of width w and height h:
//   0 top-left  1 top     2 top-right
//   3 left      4 right
//   5 bottom-left 6 bottom 7 bottom-right
// The band is 8 pixels; inside the band rows, everything right of the left band is zone 4.
int DockHitZone(int x, int y, int w, int h);

// The bounds after dragging the border zone to the point (px, py) of the main window: the
// edges the zone names follow the point, never closer than the minimum size, the others
// stay.
TDockRect DockResize(const TDockRect& bounds, int zone, int px, int py, int minWidth, int minHeight);

// Keeps bounds inside a client area of cw by ch: a frame out at the left or top is moved
// to 0 and cut at the client size; one out at the right or bottom is moved back, not past
// 0, and cut at the client size.
TDockRect DockKeepInside(const TDockRect& bounds, int cw, int ch);

// Scales a stored place by the main window's size ratios (truncating; at least 100 by 80).
TDockRect DockScale(const TDockRect& bounds, double horizontal, double vertical);

// The ratio of the present client size to the stored one (the present size when none is
// stored); a ratio that is not above 0 is 1.
double DockRatio(int present, int stored);

// The bounds and anchors of a window-menu item (100 full screen; 210, 220, 230, 240 align
// top, left, right, bottom) in a client area of cw by ch. False for any other tag.
bool DockAlign(int tag, const TDockRect& bounds, int cw, int ch, TDockRect& result, unsigned& anchors);

// The stacking order text: names joined by ":", and split again (empty names dropped).
std::string DockOrderText(const std::vector<std::string>& names);
std::vector<std::string> DockOrderNames(const std::string& text);
