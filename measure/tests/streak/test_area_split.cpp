// The split of a super-object's brightness by a line: the area parts of crossed cells
// against shapely's polygon and half-plane intersection, the brightness per side against
// a Monte-Carlo estimate, and the sub-pixel walk's rows where the line meets corners,
// runs along a grid line or passes within a millionth of a corner.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "PythonRun.h"
#include "TempDir.h"
#include "measure/streak/StreakCentre.h"

using namespace vastrelMath;

namespace {

// Per case: cell, the two border points, the line's reference point; out: the area of the
// cell on the reference point's side of the line.
const char* const kShapelyAreas = R"PY(
import sys
import numpy as np
from shapely.geometry import Polygon, box
rows = np.fromfile(sys.argv[1]).reshape(-1, 8)
out = []
for cx, cy, xa, ya, xb, yb, xr, yr in rows:
    dx, dy = xb - xa, yb - ya
    n = np.hypot(dx, dy)
    ux, uy = dx / n, dy / n
    # the normal pointing to the reference point's side
    nx, ny = -uy, ux
    if (xr - xa) * nx + (yr - ya) * ny < 0:
        nx, ny = -nx, -ny
    big = 1e3
    half = Polygon([(xa - big * ux, ya - big * uy), (xa + big * ux, ya + big * uy),
                    (xa + big * ux + big * nx, ya + big * uy + big * ny),
                    (xa - big * ux + big * nx, ya - big * uy + big * ny)])
    out.append(box(cx, cy, cx + 1, cy + 1).intersection(half).area)
np.array(out).tofile(sys.argv[2])
)PY";

TEST(AreaSplit, CellPartsSumToOneAndEqualShapelysAreas) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0, 12);
    std::vector<double> cases, sref;
    for (int line = 0; line < 60; ++line) {
        const double x1 = u(rng), y1 = u(rng), x2 = u(rng), y2 = u(rng);
        double A = 0, B = 0, C = 0;
        cGeneralEquationLine(x1, y1, x2, y2, A, B, C);
        // A reference point clearly off the line, on a random side.
        const double n = std::hypot(A, B), side = line % 2 ? 1.0 : -1.0;
        const double xr = 0.5 * (x1 + x2) + side * 3 * A / n, yr = 0.5 * (y1 + y2) + side * 3 * B / n;
        double nrx = 0, nry = 0;
        calculationCoordinatesNormalVector(A, B, C, xr, yr, nrx, nry);
        for (const auto& r : DDAf_line_subpixel(x1, y1, x2, y2)) {
            double ref = 0, other = 0;
            calculatingAreaPartPixel(r[0], r[1], r[2], r[3], r[4], r[5], A, B, C, nrx, nry, ref, other);
            EXPECT_NEAR(ref + other, 1, 1e-12);
            cases.insert(cases.end(), {r[0], r[1], r[2], r[3], r[4], r[5], xr, yr});
            sref.push_back(ref);
        }
    }
    ASSERT_GT(sref.size(), 300u);
    orvextest::TempDir dir;
    orvextest::WriteAll(dir.file("a.py"), kShapelyAreas);
    orvextest::WriteDoubles(dir.file("in"), cases);
    ASSERT_EQ(orvextest::RunPython({dir.file("a.py"), dir.file("in"), dir.file("out")}), 0);
    const std::vector<double> expected = orvextest::ReadDoubles(dir.file("out"));
    ASSERT_EQ(expected.size(), sref.size());
    for (size_t i = 0; i < sref.size(); ++i) EXPECT_NEAR(sref[i], expected[i], 1e-9) << "row " << i;
}

TEST(AreaSplit, BrightnessPerSideEqualsAMonteCarloEstimate) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u01(0, 1);
    TParamNumericallyModel model;
    double total = 0;
    for (int y = 10; y < 18; ++y)
        for (int x = 20; x < 30; ++x) {
            model.Pixels.push_back(pixel{x, y, 1 + 9 * u01(rng), 0, 0});
            total += model.Pixels.back().A;
        }
    struct Line {
        double x1, y1, x2, y2, xr, yr;
    };
    // Segments that reach beyond the object, so every crossed cell is split by area.
    for (const Line& l : {Line{15.3, 5.2, 34.1, 22.7, 30, 10}, Line{24.37, 2, 24.37, 25, 20, 14},
                          Line{12, 13.61, 40, 13.61, 25, 20}, Line{31.2, 6.4, 18.9, 21.3, 20, 10}}) {
        SCOPED_TRACE(std::to_string(l.x1) + "," + std::to_string(l.y1));
        TParamNumericallyModel m = model;
        double V1 = 0, V2 = 0;
        calcPartVolumeSuperObj(m, l.x1, l.y1, l.x2, l.y2, l.xr, l.yr, V1, V2);
        EXPECT_NEAR(V1 + V2, total, 1e-9 * total);
        const double sx = l.x2 - l.x1, sy = l.y2 - l.y1;
        const double refSide = sx * (l.yr - l.y1) - sy * (l.xr - l.x1);
        double mc = 0;
        const int draws = 4000;
        for (const pixel& p : model.Pixels) {
            int in = 0;
            for (int k = 0; k < draws; ++k) {
                const double px = p.x + u01(rng), py = p.y + u01(rng);
                if ((sx * (py - l.y1) - sy * (px - l.x1)) * refSide > 0) ++in;
            }
            mc += p.A * in / draws;
        }
        // Each split pixel adds at most A^2 / (4 draws) of variance.
        EXPECT_NEAR(V1, mc, 4 * std::sqrt(20 * 100.0 / (4 * draws)));
        for (const pixel& p : m.Pixels) {
            EXPECT_TRUE(p.bad == 0 || p.bad == 1);
            if (p.bad == 1) {
                EXPECT_EQ(p.mark2, 0);
            } else {
                EXPECT_NE(p.mark2, 0);
            }
        }
    }
}

TEST(AreaSplit, LineMissingTheObjectPutsEverythingOnOneSide) {
    TParamNumericallyModel m;
    for (int x = 0; x < 5; ++x) m.Pixels.push_back(pixel{x, 3, 2.0 + x, 0, 0});
    double V1 = 0, V2 = 0;
    calcPartVolumeSuperObj(m, -3, 10, 10, 12, 2, 3, V1, V2);
    EXPECT_DOUBLE_EQ(V1, 20);
    EXPECT_DOUBLE_EQ(V2, 0);
    calcPartVolumeSuperObj(m, -3, 10, 10, 12, 2, 30, V1, V2);
    EXPECT_DOUBLE_EQ(V1, 0);
    EXPECT_DOUBLE_EQ(V2, 20);
    for (const pixel& p : m.Pixels) EXPECT_EQ(p.mark2, -1);
}

TEST(AreaSplit, ReferencePointOnTheLine) {
    TParamNumericallyModel m;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) m.Pixels.push_back(pixel{x, y, 1.0 + x + 4 * y, 0, 0});
    double V1 = 0, V2 = 0;
    calcPartVolumeSuperObj(m, 1.25, -1, 2.75, 5, 2, 2, V1, V2);
    // No centre is on either side; only the crossed cells count, each with its S2 part on
    // the reference side.
    double crossed = 0, s1 = 0, s2 = 0;
    TLineRows rows = DDAf_line_subpixel(1.25, -1, 2.75, 5);
    setPixelLine2SuperObj(m, rows);
    double A = 0, B = 0, C = 0;
    cGeneralEquationLine(1.25, -1, 2.75, 5, A, B, C);
    calculatingAreaPartPixelLine(rows, A, B, C, std::nan(""), std::nan(""), s1, s2);
    for (const auto& r : rows) crossed += r[6];
    EXPECT_GT(crossed, 0);
    EXPECT_NEAR(V1 + V2, crossed, 1e-12);
    EXPECT_NEAR(V1, s1, 1e-12);
    for (const auto& r : rows) {
        const bool falling = r[5] < r[3];
        double ref = 0, other = 0;
        squarePixelPartSelection2(std::nan(""), std::nan(""), A, B, C, r[0], r[1], 0.25, 0.75, falling, ref, other);
        EXPECT_EQ(ref, 0.75);
    }
}

TEST(AreaSplit, RowsAtCornersAlongGridLinesAndNearCorners) {
    // Through the corners (1, 1), (2, 2), (3, 3): the cells beside the diagonal touch it
    // at one point only and give no row.
    const TLineRows diagonal = DDAf_line_subpixel(0.5, 0.5, 3.5, 3.5);
    const TLineRows expected{{0, 0, 0, 0, 1, 1, 0}, {1, 1, 1, 1, 2, 2, 0}, {2, 2, 2, 2, 3, 3, 0}, {3, 3, 3, 3, 4, 4, 0}};
    EXPECT_EQ(diagonal, expected);
    // A line along y = 2: the cells above it get rows with the whole cell on one side.
    const TLineRows along = DDAf_line_subpixel(0.5, 2, 3.5, 2);
    ASSERT_EQ(along.size(), 4u);
    for (size_t i = 0; i < along.size(); ++i) {
        EXPECT_EQ(along[i], (std::vector<double>{double(i), 2, double(i), 2, double(i + 1), 2, 0}));
        double ref = 0, other = 0;
        calculatingAreaPartPixel(along[i][0], along[i][1], i, 2, i + 1, 2, 0, -3, 6, 0, 1, ref, other);
        EXPECT_EQ(ref, 0);  // reference below the line
        EXPECT_EQ(other, 1);
    }
    // Passing 1e-7 from the corners: the crossings merge there, their exact integer
    // coordinates kept, and the rows are those of the exact diagonal.
    const TLineRows near = DDAf_line_subpixel(0.5, 0.5 + 1e-7, 3.5, 3.5 + 1e-7);
    ASSERT_EQ(near.size(), 4u);
    for (size_t i = 0; i < near.size(); ++i) {
        ASSERT_EQ(near[i].size(), 7u);
        EXPECT_EQ(near[i][0], double(i));
        EXPECT_EQ(near[i][4], double(i + 1));
        EXPECT_EQ(near[i][5], double(i + 1));
    }
    // The merge rule itself: exact repeats dropped, near ones merged keeping integers.
    const std::vector<std::vector<double>> merged =
        removeDuplicatePoint(std::vector<std::vector<double>>{{1.0, 2.0000004}, {1.0000003, 2.0}, {1.0000003, 2.0}, {1.5, 2.0}});
    EXPECT_EQ(merged, (std::vector<std::vector<double>>{{1.0, 2.0}, {1.5, 2.0}}));
    EXPECT_EQ(removeDuplicatePoint(std::vector<std::vector<int32_t>>{{1, 2}, {1, 2}, {1, 3}, {1, 2}}),
              (std::vector<std::vector<int32_t>>{{1, 2}, {1, 3}, {1, 2}}));
    EXPECT_EQ(sortrows(std::vector<std::vector<int32_t>>{{2, 1}, {1, 5}, {1, 2}}),
              (std::vector<std::vector<int32_t>>{{1, 2}, {1, 5}, {2, 1}}));
    // A segment inside one cell gives no rows.
    EXPECT_TRUE(DDAf_line_subpixel(3.2, 3.3, 3.7, 3.6).empty());
}

}  // namespace
