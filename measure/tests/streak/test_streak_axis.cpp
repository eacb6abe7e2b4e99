// The streak-axis frame and the Xiaolin Wu line. The line is judged by the textbook
// algorithm written out in Python below and run by Debian's python3, with the integer
// part taken by truncation towards zero and rounding half away from zero; the same
// algorithm with floor (as the textbook's ipart is often read) draws negative lines
// differently, which the test shows, so the negative cases do test the difference.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "measure/streak/StreakAxis.h"
#include "vastrel/core/FuncRes.h"

using namespace vastrelMath;

namespace {

// Input is rows of four doubles. For each line the output holds the cell count, the cells as x, y,
// coverage, the step count, the steps, the steep flag and the gradient. Textbook() reads the
// stream back in this same order, so a change here needs one there. The third argument selects the
// integer part, and the fractions follow from it.
const char* const kTextbookWu = R"PY(
import math
import sys

import numpy as np


def wu(x0, y0, x1, y1, ipart):
    def fpart(v):
        return v - ipart(v)

    def rfpart(v):
        return 1 - fpart(v)

    def rnd(v):
        return math.copysign(math.floor(abs(v) + 0.5), v)

    cells, steps = [], []
    steep = abs(y1 - y0) > abs(x1 - x0)
    if steep:
        x0, y0 = y0, x0
        x1, y1 = y1, x1
    if x0 > x1:
        x0, x1 = x1, x0
        y0, y1 = y1, y0
    dx = x1 - x0
    dy = y1 - y0
    gradient = 1.0 if dx == 0.0 else dy / dx

    def plot(x, y, c):
        cells.append((y, x, c) if steep else (x, y, c))

    xend = rnd(x0)
    yend = y0 + gradient * (xend - x0)
    xgap = rfpart(x0 + 0.5)
    xpxl1 = xend
    ypxl1 = ipart(yend)
    plot(xpxl1, ypxl1, rfpart(yend) * xgap)
    plot(xpxl1, ypxl1 + 1, fpart(yend) * xgap)
    steps.append(xpxl1)
    intery = yend + gradient

    xend = rnd(x1)
    yend = y1 + gradient * (xend - x1)
    xgap = fpart(x1 + 0.5)
    xpxl2 = xend
    ypxl2 = ipart(yend)

    x = xpxl1 + 1
    while x < xpxl2:
        plot(x, ipart(intery), rfpart(intery))
        plot(x, ipart(intery) + 1, fpart(intery))
        steps.append(x)
        intery = intery + gradient
        x += 1

    plot(xpxl2, ypxl2, rfpart(yend) * xgap)
    plot(xpxl2, ypxl2 + 1, fpart(yend) * xgap)
    steps.append(xpxl2)
    return cells, steps, steep, gradient


ipart = {"trunc": lambda v: float(math.trunc(v)), "floor": lambda v: float(math.floor(v))}[sys.argv[3]]
lines = np.fromfile(sys.argv[1], dtype=np.float64).reshape(-1, 4)
out = []
for x0, y0, x1, y1 in lines:
    cells, steps, steep, gradient = wu(float(x0), float(y0), float(x1), float(y1), ipart)
    out.append(len(cells))
    for c in cells:
        out.extend(c)
    out.append(len(steps))
    out.extend(steps)
    out.extend([1.0 if steep else 0.0, gradient])
np.array(out, dtype=np.float64).tofile(sys.argv[2])
)PY";

// The name labels failures, and its beginning also matters: the floor test treats names starting
// with "negative" as the lines that must differ.
struct Line {
    const char* name;
    double x0, y0, x1, y1;
};

// The result of one drawing. Cells come in pairs, two per step, with the coverage in A. Steps are
// columns, or rows when steep is set, and the gradient is then taken along the rows as well.
struct Drawn {
    std::vector<pixelD> cells;
    std::vector<int32_t> steps;
    bool steep = false;
    double gradient = 0;
};

// The Python drawings of the lines, one per line, with the given integer part.
std::vector<Drawn> Textbook(const std::vector<Line>& lines, const std::string& ipart) {
    orvextest::TempDir dir;
    orvextest::WriteAll(dir.file("wu.py"), kTextbookWu);
    std::vector<double> ends;
    for (const Line& l : lines) ends.insert(ends.end(), {l.x0, l.y0, l.x1, l.y1});
    orvextest::WriteDoubles(dir.file("in.bin"), ends);
    // A function that returns a value cannot use gtest's ASSERT macros, so a failed run is only
    // recorded here and the callers check the number of drawings.
    EXPECT_EQ(orvextest::RunPython({dir.file("wu.py"), dir.file("in.bin"), dir.file("out.bin"), ipart}), 0);
    const std::vector<double> v = orvextest::ReadDoubles(dir.file("out.bin"));
    std::vector<Drawn> out;
    size_t i = 0;
    auto next = [&] { return i < v.size() ? v[i++] : std::nan(""); };
    for (size_t k = 0; k < lines.size(); ++k) {
        Drawn d;
        // Counts and steps travel as doubles like everything else in the file, and are cast back
        // here.
        const auto cells = static_cast<size_t>(next());
        for (size_t c = 0; c < cells; ++c) {
            // Only x, y and A are filled, and Same() compares only these three.
            pixelD p;
            p.x = next();
            p.y = next();
            p.A = next();
            d.cells.push_back(p);
        }
        const auto steps = static_cast<size_t>(next());
        for (size_t s = 0; s < steps; ++s) d.steps.push_back(static_cast<int32_t>(next()));
        d.steep = next() != 0;
        d.gradient = next();
        out.push_back(d);
    }
    return out;
}

// Starts from a fresh Drawn because xiaolinWu appends to its lists; reusing one would mix two
// lines.
Drawn Ours(const Line& l) {
    Drawn d;
    xiaolinWu(l.x0, l.y0, l.x1, l.y1, d.cells, d.steps, d.steep, d.gradient);
    return d;
}

// Order matters: the cells must match one by one. Positions, steps, steepness and gradient have to
// be equal exactly, while coverage may differ by 1e-15 for rounding. The sizes are compared first,
// so the loop can index both lists.
bool Same(const Drawn& a, const Drawn& b) {
    if (a.steep != b.steep || a.gradient != b.gradient || a.steps != b.steps ||
        a.cells.size() != b.cells.size())
        return false;
    for (size_t i = 0; i < a.cells.size(); ++i)
        if (a.cells[i].x != b.cells[i].x || a.cells[i].y != b.cells[i].y ||
            std::fabs(a.cells[i].A - b.cells[i].A) > 1e-15)
            return false;
    return true;
}

// AppendsToItsLists picks entries 5 and 8 by index, so new lines belong at the end.
const std::vector<Line> kLines = {
    {"diagonal |dy| = |dx|", 1.2, 2.3, 5.2, 6.3},
    {"anti-diagonal |dy| = |dx|", 5.2, 2.3, 1.2, 6.3},
    {"vertical", 3.4, 1.1, 3.4, 7.8},
    {"horizontal", 0.2, 4.6, 6.7, 4.6},
    {"equal points", 2.5, 3.5, 2.5, 3.5},
    {"right to left", 9.3, 1.2, 1.7, 3.9},
    {"steep, bottom to top", 2.0, 9.6, 3.1, 0.4},
    {"no interior step", 1.2, 1.0, 1.9, 2.0},
    {"negative, shallow", -3.7, -2.2, 2.4, -5.9},
    {"negative, half-way ends", -6.5, -1.5, -2.5, -0.25},
    {"negative, steep", -1.3, -0.4, -2.9, -8.6},
};

}  // namespace

TEST(XiaolinWu, MatchesTheTextbookLine) {
    const std::vector<Drawn> expected = Textbook(kLines, "trunc");
    ASSERT_EQ(expected.size(), kLines.size());
    for (size_t k = 0; k < kLines.size(); ++k) {
        SCOPED_TRACE(kLines[k].name);
        const Drawn d = Ours(kLines[k]);
        EXPECT_TRUE(Same(d, expected[k]));
        // Two cells per step, in pairs.
        EXPECT_EQ(d.cells.size(), 2 * d.steps.size());
    }
}

TEST(XiaolinWu, FloorWouldDrawNegativeLinesOtherwise) {
    const std::vector<Drawn> floor = Textbook(kLines, "floor");
    ASSERT_EQ(floor.size(), kLines.size());
    for (size_t k = 0; k < kLines.size(); ++k) {
        SCOPED_TRACE(kLines[k].name);
        // For coordinates at or above zero, truncation and floor agree. Below zero they part: -2.2
        // gives -2 with fraction -0.2 by truncation, but -3 with fraction 0.8 by floor, so both
        // the cell and the coverage change.
        const bool negative = std::string(kLines[k].name).rfind("negative", 0) == 0;
        EXPECT_EQ(Same(Ours(kLines[k]), floor[k]), !negative);
    }
}

TEST(XiaolinWu, EdgeCases) {
    Drawn d = Ours({"", 1.2, 2.3, 5.2, 6.3});
    // Steep needs |dy| strictly greater than |dx|, so an exact diagonal is still walked by
    // columns.
    EXPECT_FALSE(d.steep);
    EXPECT_EQ(d.gradient, 1.0);

    d = Ours({"", 3.4, 1.1, 3.4, 7.8});
    EXPECT_TRUE(d.steep);
    // For a steep line the axes are exchanged first, so the gradient is dx / dy = 0 / 6.7 and no
    // division by zero arises.
    EXPECT_EQ(d.gradient, 0.0);
    EXPECT_EQ(d.steps, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));  // rows
    // The line at x = 3.4 lies between columns 3 and 4, so each row gives a pair of cells there.
    // Both cells of pair i / 2 belong to the same step, which is their row.
    for (size_t i = 0; i < d.cells.size(); i += 2) {
        EXPECT_EQ(d.cells[i].x, 3.0);
        EXPECT_EQ(d.cells[i + 1].x, 4.0);
        EXPECT_EQ(d.cells[i].y, d.steps[i / 2]);
    }

    d = Ours({"", 2.5, 3.5, 2.5, 3.5});
    EXPECT_FALSE(d.steep);
    // With no extent in either direction the gradient is set to 1 instead of dividing 0 by 0.
    EXPECT_EQ(d.gradient, 1.0);
    EXPECT_EQ(d.cells.size(), 4u);
    // Both ends round to column 3, since 2.5 rounds away from zero, and each end is drawn. The
    // step therefore appears twice, with four cells in all; callers cannot assume that steps are
    // unique.
    EXPECT_EQ(d.steps, (std::vector<int32_t>{3, 3}));

    d = Ours({"", 1.2, 1.0, 1.9, 2.0});
    // Here |dy| = 1 exceeds |dx| = 0.7, so the steps are rows 1 and 2. They are adjacent, which
    // leaves only the two ends to draw.
    EXPECT_EQ(d.steps, (std::vector<int32_t>{1, 2}));

    // Besides NaN and infinity, 2e9 is refused too, although it would still fit an int32_t, whose
    // largest value is 2147483647.
    for (const double bad : {std::nan(""), HUGE_VAL, 2e9}) {
        std::vector<pixelD> cells;
        std::vector<int32_t> steps;
        bool steep = false;
        double g = 0;
        EXPECT_THROW(xiaolinWu(0, 0, bad, 1, cells, steps, steep, g), VastrelException);
        // The exception comes before any cell is appended, so the caller's list is unchanged.
        EXPECT_TRUE(cells.empty());
    }
}

TEST(XiaolinWu, AppendsToItsLists) {
    const std::vector<Line> two = {kLines[5], kLines[8]};
    const std::vector<Drawn> expected = Textbook(two, "trunc");
    ASSERT_EQ(expected.size(), 2u);
    Drawn both;
    // The seeds stand for what a caller already collected. They must survive at the front, and the
    // new cells and steps follow in drawing order.
    both.cells = {pixelD{-1, -1, 9, 0, 0}};
    both.steps = {77};
    for (const Line& l : two) xiaolinWu(l.x0, l.y0, l.x1, l.y1, both.cells, both.steps, both.steep, both.gradient);
    Drawn joined;
    joined.cells = {pixelD{-1, -1, 9, 0, 0}};
    joined.steps = {77};
    for (const Drawn& e : expected) {
        joined.cells.insert(joined.cells.end(), e.cells.begin(), e.cells.end());
        joined.steps.insert(joined.steps.end(), e.steps.begin(), e.steps.end());
    }
    // The lists grow with each call, but steepness and gradient are overwritten and describe the
    // last line only.
    joined.steep = expected.back().steep;
    joined.gradient = expected.back().gradient;
    EXPECT_TRUE(Same(both, joined));
}

TEST(StreakAxis, RotationFormulasAndRoundTrip) {
    const std::vector<pixel> pixels = {{12, 7, 3.5, 1, -1}, {9, 11, -2, 0, 1}, {10, 9, 0, 4, 0}};
    const double xc = 10.25, yc = 8.75;
    // The angle is in degrees. The set includes a negative one and one beyond a full turn, 400,
    // which has to act like 40.
    for (const double angle : {0.0, 30.0, 90.0, -127.5, 400.0}) {
        SCOPED_TRACE("angle " + std::to_string(angle));
        const double phi = angle / 180 * 3.141592653589793;
        const std::vector<pixelD> r = coordTransform(pixels, xc, yc, angle);
        ASSERT_EQ(r.size(), pixels.size());
        for (size_t i = 0; i < r.size(); ++i) {
            // Worked case: pixel (12, 7) has dx = 1.75 and dy = -1.75. At 90 degrees it goes to x
            // = dy = -1.75 and y = -dx = -1.75.
            const double dx = pixels[i].x - xc, dy = pixels[i].y - yc;
            EXPECT_DOUBLE_EQ(r[i].x, std::cos(phi) * dx + std::sin(phi) * dy);
            EXPECT_DOUBLE_EQ(r[i].y, std::cos(phi) * dy - std::sin(phi) * dx);
            // The brightness and both marks pass through the rotation unchanged.
            EXPECT_EQ(r[i].A, pixels[i].A);
            EXPECT_EQ(r[i].bad, pixels[i].bad);
            EXPECT_EQ(r[i].mark2, pixels[i].mark2);
        }
        // The inverse takes the same centre and angle as the forward call; the caller does not
        // negate the angle.
        const std::vector<pixelD> back = coordTransformInvers(r, xc, yc, angle);
        ASSERT_EQ(back.size(), pixels.size());
        for (size_t i = 0; i < back.size(); ++i) {
            EXPECT_NEAR(back[i].x, pixels[i].x, 1e-12);
            EXPECT_NEAR(back[i].y, pixels[i].y, 1e-12);
            EXPECT_EQ(back[i].A, pixels[i].A);
            EXPECT_EQ(back[i].bad, pixels[i].bad);
            EXPECT_EQ(back[i].mark2, pixels[i].mark2);
            double x = 0, y = 0;
            coordTransXYInvers(r[i].x, r[i].y, xc, yc, angle, x, y);
            // The single-point inverse has to match the list version bit for bit, so either can be
            // used for the same point.
            EXPECT_EQ(x, back[i].x);
            EXPECT_EQ(y, back[i].y);
        }
    }
    // At 90 degrees the axis runs down the rows.
    const std::vector<pixelD> r = coordTransform({{10, 14, 1, 0, 0}}, 10, 9, 90);
    // The pixel is 5 rows below the centre and in its column, so its whole offset lands on x. A
    // tolerance is needed because the cosine of 90 degrees is not exactly zero in doubles.
    EXPECT_NEAR(r[0].x, 5, 1e-12);
    EXPECT_NEAR(r[0].y, 0, 1e-12);
    EXPECT_TRUE(coordTransform({}, 1, 2, 3).empty());
    EXPECT_TRUE(coordTransformInvers({}, 1, 2, 3).empty());
}

TEST(StreakAxis, BandIsOpenOnBothSides) {
    const std::vector<pixelD> points = {{-1, 0, 1, 0, 0}, {0, 5, 2, 0, 0}, {0.5, 1, 3, 0, 0},
                                        {2, 0, 4, 0, 0},  {1.999, 0, 5, 0, 0}, {0.0001, 0, 6, 0, 0}};
    const std::vector<pixelD> band = getPartPixels(points, 0, 2);
    std::vector<double> values;
    for (const auto& p : band) values.push_back(p.A);
    // The A values serve as labels. The points at x = 0 and x = 2 lie on the limits and drop out,
    // while 0.5, 1.999 and 0.0001 stay in their input order.
    EXPECT_EQ(values, (std::vector<double>{3, 5, 6}));
    EXPECT_TRUE(getPartPixels({}, 0, 2).empty());
    // Reversed limits are not swapped; no x can lie above 2 and below 0, so the band is empty.
    EXPECT_TRUE(getPartPixels(points, 2, 0).empty());
}
