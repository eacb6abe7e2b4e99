/*
 * Divides the summed values of a set of pixels between the two sides of a line, splitting the
 * crossed pixels by area. DDAf_line_subpixel turns a segment into rows holding a cell, its border
 * points and a trailing value slot. calcPartVolumeSuperObj fills those slots from the pixels, has
 * each row's unit square clipped to share out its value, and gives the uncrossed pixels whole to
 * the side of their centres. Sides are told apart by comparing unit normals with that of a
 * reference point, so the line's direction does not matter. The remaining functions are small
 * coordinate and interpolation helpers.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "measure/streak/StreakAxis.h"
#include "measure/streak/StreakCentre.h"

namespace vastrelMath {

namespace {

// Compared with the gap in each coordinate separately, in pixels.
constexpr double kMergeDistance = 1e-6;

// Ordering by the first two elements brings equal rows together, which removeDuplicatePoint relies
// on because it looks no further back than the last row kept. Each row needs at least two
// elements.
template <typename Row>
std::vector<Row> SortRows(std::vector<Row> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a[0] < b[0] || (a[0] == b[0] && a[1] < b[1]);
    });
    return rows;
}

bool IsInteger(double v) { return std::floor(v) == v; }

// Crossings of the grid lines of one axis (the first coordinate of each point along it):
// one point before and after the segment's run, so the end cells get the infinite line's
// border points too.
void Crossings(double a1, double b1, double a2, double b2, bool exchanged,
               std::vector<std::vector<int32_t>>& cells, std::vector<std::vector<double>>& points) {
    // The slope below divides by a2 - a1, so a line square to this axis stops here and gets its
    // points from the call with the axes exchanged.
    if (a1 == a2) return;
    const bool firstLow = a1 < a2;
    const double aa = firstLow ? a1 : a2, ba = firstLow ? b1 : b2, ab = firstLow ? a2 : a1;
    const double k = (b2 - b1) / (a2 - a1);
    // Grid lines within the run, ends included: 0.5 to 2.5 gives 1 and 2, while 0.2 to 0.8 gives 1
    // and 0, meaning none is crossed.
    const double c0 = std::ceil(aa), cN = std::floor(ab);
    if (cN < c0) return;
    auto point = [&](double u, double w) {
        points.push_back(exchanged ? std::vector<double>{w, u} : std::vector<double>{u, w});
    };
    auto cell = [&](double u, double w) {
        const auto cu = int32_t(u), cw = int32_t(std::floor(w));
        cells.push_back(exchanged ? std::vector<int32_t>{cw, cu} : std::vector<int32_t>{cu, cw});
    };
    // Height at the first grid line. For (0.5, 0.5) to (2.5, 1.5) along x, k = 0.5 and w0 = 0.75,
    // so the points are (0, 0.25), (1, 0.75), (2, 1.25) and (3, 1.75).
    const double w0 = ba + (c0 - aa) * k;
    point(c0 - 1, w0 - k);
    const auto last = int64_t(std::fabs(cN - c0));
    double w = w0;
    for (int64_t i = 0; i <= last; ++i) {
        const double u = c0 + double(i);
        // A grid line is shared by the cells before and after it. The first line leaves out the
        // one before, as the end cells that DDAf_line_subpixel puts in beforehand cover the start
        // of the run.
        if (i > 0) cell(u - 1, w);
        cell(u, w);
        point(u, w);
        w += k;
    }
    point(cN + 1, w0 + (cN - c0 + 1) * k);
}

// Area of the part of the unit cell at (cx, cy) where the side function has the sign of
// the probe's: the square clipped by the half-plane.
double ClippedArea(double cx, double cy, double xA, double yA, double xB, double yB, double px, double py) {
    auto side = [&](double x, double y) { return (xB - xA) * (y - yA) - (yB - yA) * (x - xA); };
    // Makes the probe's side the positive one, whichever way round the line's two points come.
    const double sign = side(px, py) > 0 ? 1 : -1;
    const std::pair<double, double> square[4] = {{cx, cy}, {cx + 1, cy}, {cx + 1, cy + 1}, {cx, cy + 1}};
    std::vector<std::pair<double, double>> poly;
    for (int i = 0; i < 4; ++i) {
        const auto [x1, y1] = square[i];
        const auto [x2, y2] = square[(i + 1) % 4];
        const double f1 = sign * side(x1, y1), f2 = sign * side(x2, y2);
        // A corner exactly on the line is kept here, and the crossing test below asks for strictly
        // opposite signs, so the same point is not added twice.
        if (f1 >= 0) poly.push_back({x1, y1});
        if ((f1 > 0 && f2 < 0) || (f1 < 0 && f2 > 0)) {
            // The side function is linear along an edge: with 1 at one corner and -3 at the next,
            // the crossing lies at t = 0.25.
            const double t = f1 / (f1 - f2);
            poly.push_back({x1 + t * (x2 - x1), y1 + t * (y2 - y1)});
        }
    }
    // Shoelace sum, twice the signed area; its sign depends on the direction round the polygon and
    // is dropped. With no corner kept the loop does not run and the area is 0.
    double twice = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto& [x1, y1] = poly[i];
        const auto& [x2, y2] = poly[(i + 1) % poly.size()];
        twice += x1 * y2 - x2 * y1;
    }
    // Rounding could push the area just past 1, and the caller takes 1 - S1 as the other part.
    return std::clamp(std::fabs(twice) / 2, 0.0, 1.0);
}

// Gives 1 on the reference point's side and -1 on the opposite one. For a point exactly on the
// line the normal is 0 / 0, a NaN that fails both comparisons, so the result is 0.
int Side(double A, double B, double C, double x, double y, double nrx, double nry) {
    double nx = 0, ny = 0;
    calculationCoordinatesNormalVector(A, B, C, x, y, nx, ny);
    const double d = scalarProductVectors(nx, ny, nrx, nry);
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

}  // namespace

std::vector<std::vector<int32_t>> sortrows(const std::vector<std::vector<int32_t>>& rows) { return SortRows(rows); }

std::vector<std::vector<double>> sortrows(const std::vector<std::vector<double>>& rows) { return SortRows(rows); }

// Needs sorted rows, since each is compared with the last kept one alone.
std::vector<std::vector<int32_t>> removeDuplicatePoint(const std::vector<std::vector<int32_t>>& rows) {
    std::vector<std::vector<int32_t>> out;
    for (const auto& r : rows)
        if (out.empty() || out.back()[0] != r[0] || out.back()[1] != r[1]) out.push_back(r);
    return out;
}

// Needs sorted rows too. A corner of the grid is reached from both axes with slightly different
// rounding, so near points are merged as well as equal ones.
std::vector<std::vector<double>> removeDuplicatePoint(const std::vector<std::vector<double>>& rows) {
    std::vector<std::vector<double>> out;
    for (const auto& r : rows) {
        if (out.empty()) {
            out.push_back(r);
            continue;
        }
        std::vector<double>& kept = out.back();
        if (kept[0] == r[0] && kept[1] == r[1]) continue;
        if (std::fabs(kept[0] - r[0]) < kMergeDistance && std::fabs(kept[1] - r[1]) < kMergeDistance) {
            // The whole-number coordinate is the exact one, and the border tests of
            // findingPointsBelongingPixel depend on it. Kept (1.9999999, 1) followed by (2,
            // 0.99999995) becomes (2, 1).
            if (IsInteger(r[0])) kept[0] = r[0];
            if (IsInteger(r[1])) kept[1] = r[1];
            continue;
        }
        out.push_back(r);
    }
    return out;
}

// The tests include all four borders, so a point on a shared edge goes to both neighbouring cells.
TLineRows findingPointsBelongingPixel(const std::vector<std::vector<int32_t>>& cells,
                                      const std::vector<std::vector<double>>& points) {
    TLineRows rows;
    for (const auto& c : cells) {
        const double cx = c[0], cy = c[1];
        std::vector<double> row{cx, cy};
        for (const auto& p : points)
            if (cx <= p[0] && p[0] <= cx + 1 && cy <= p[1] && p[1] <= cy + 1) {
                row.push_back(p[0]);
                row.push_back(p[1]);
            }
        // Six numbers are the cell and two points, the least that defines a chord; a cell touched
        // at one corner is dropped. The 0 added is the slot for the pixel's value.
        if (row.size() >= 6) {
            row.push_back(0);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// A segment that crosses no grid line yields no points and therefore no rows, even though its end
// cells are listed.
TLineRows DDAf_line_subpixel(double x1, double y1, double x2, double y2) {
    std::vector<std::vector<int32_t>> cells{{int32_t(std::floor(x1)), int32_t(std::floor(y1))},
                                            {int32_t(std::floor(x2)), int32_t(std::floor(y2))}};
    std::vector<std::vector<double>> points;
    Crossings(x1, y1, x2, y2, false, cells, points);
    Crossings(y1, x1, y2, x2, true, cells, points);
    return findingPointsBelongingPixel(removeDuplicatePoint(sortrows(cells)),
                                       removeDuplicatePoint(sortrows(points)));
}

// Unit vector from the point towards the line: it runs to the foot of the perpendicular, so points
// on opposite sides get opposite vectors. For A = 0, B = -1, C = 0 and the point (0, 2), d = -2
// and the result is (0, -1).
void calculationCoordinatesNormalVector(double A, double B, double C, double x0, double y0,
                                        double& nx, double& ny) {
    const double d = A * x0 + B * y0 + C;
    const double n2 = A * A + B * B;
    nx = -A * d / n2;
    ny = -B * d / n2;
    const double len = std::sqrt(nx * nx + ny * ny);
    nx /= len;
    ny /= len;
}

// S1 must be the part on the side of the first probe. The probes lie outside the cell at opposite
// corners, chosen by the line's slope so that the line passes between them.
void squarePixelPartSelection2(double nrx, double nry, double A, double B, double C, double cx,
                               double cy, double S1, double S2, bool falling, double& Sref,
                               double& Sother) {
    const double p1x = cx - 1, p1y = falling ? cy - 1 : cy + 2;
    const double p2x = cx + 2, p2y = falling ? cy + 2 : cy - 1;
    if (Side(A, B, C, p1x, p1y, nrx, nry) > 0 && Side(A, B, C, p2x, p2y, nrx, nry) < 0) {
        Sref = S1;
        Sother = S2;
    } else {
        Sref = S2;
        Sother = S1;
    }
}

// The first probe must stay the same as in squarePixelPartSelection2, or the two parts would
// change places.
void calculatingAreaPartPixel(double cx, double cy, double xA, double yA, double xB, double yB,
                              double A, double B, double C, double nrx, double nry, double& Sref,
                              double& Sother) {
    const bool falling = yB < yA;
    const double p1x = cx - 1, p1y = falling ? cy - 1 : cy + 2;
    const double S1 = ClippedArea(cx, cy, xA, yA, xB, yB, p1x, p1y);
    squarePixelPartSelection2(nrx, nry, A, B, C, cx, cy, S1, 1 - S1, falling, Sref, Sother);
}

// Each row adds its value times its area parts: a value of 100 split 0.3 to 0.7 adds 30 and 70. A
// row whose slot is still 0 adds nothing.
void calculatingAreaPartPixelLine(const TLineRows& rows, double A, double B, double C, double nrx,
                                  double nry, double& S1, double& S2) {
    S1 = S2 = 0;
    for (const auto& r : rows) {
        double ref = 0, other = 0;
        calculatingAreaPartPixel(r[0], r[1], r[2], r[3], r[4], r[5], A, B, C, nrx, nry, ref, other);
        S1 += r.back() * ref;
        S2 += r.back() * other;
    }
}

namespace {

// Values of the crossed cells into the rows' trailing slots (the last pixel of a cell
// gives it); every pixel of a crossed cell gets bad = 1.
void ValuesOntoRows(std::vector<pixel>& pixels, TLineRows& rows) {
    // Index by cell, so each row finds its pixel without a search through the whole list.
    std::map<std::pair<int64_t, int64_t>, size_t> at;
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i].bad = pixels[i].mark2 = 0;
        at[{pixels[i].x, pixels[i].y}] = i;
    }
    std::map<std::pair<int64_t, int64_t>, bool> crossed;
    for (auto& r : rows) {
        if (!IsInteger(r[0]) || !IsInteger(r[1])) continue;
        const std::pair<int64_t, int64_t> cell{int64_t(r[0]), int64_t(r[1])};
        const auto it = at.find(cell);
        if (it == at.end()) continue;
        crossed[cell] = true;
        r.back() = pixels[it->second].A;
    }
    for (pixel& p : pixels)
        if (crossed.count({p.x, p.y}) != 0) p.bad = 1;
}

}  // namespace

void setPixelLine2SuperObj(TParamNumericallyModel& model, TLineRows& rows) {
    // With no pixels the rows are left untouched. Otherwise each row is compared with each pixel,
    // and the last match supplies the value.
    if (model.Pixels.empty()) return;
    for (pixel& p : model.Pixels) p.bad = p.mark2 = 0;
    for (auto& r : rows)
        for (pixel& p : model.Pixels)
            if (double(p.x) == r[0] && double(p.y) == r[1]) {
                p.bad = 1;
                if (r.size() > 6) r[6] = p.A;
            }
}

// V1 collects the side of (xr, yr) and V2 the other.
void calcPartVolumeSuperObj(TParamNumericallyModel& model, double x1, double y1, double x2,
                            double y2, double xr, double yr, double& V1, double& V2) {
    V1 = V2 = 0;
    double A = 0, B = 0, C = 0, nrx = 0, nry = 0;
    cGeneralEquationLine(x1, y1, x2, y2, A, B, C);
    calculationCoordinatesNormalVector(A, B, C, xr, yr, nrx, nry);
    TLineRows rows = DDAf_line_subpixel(x1, y1, x2, y2);
    // Has to come before the area sums, which read the slots, and before the pixel loop, which
    // reads the bad flags set here.
    ValuesOntoRows(model.Pixels, rows);
    double S1 = 0, S2 = 0;
    calculatingAreaPartPixelLine(rows, A, B, C, nrx, nry, S1, S2);
    for (pixel& p : model.Pixels) {
        // Crossed pixels are already counted through their area parts, so adding them here would
        // count them twice.
        if (p.bad == 1) {
            p.mark2 = 0;
            continue;
        }
        // The side is taken from the infinite line, so pixels beyond the segment's ends are
        // divided too. A centre exactly on the line adds to neither sum.
        const int side = Side(A, B, C, p.x + 0.5, p.y + 0.5, nrx, nry);
        if (side > 0) V1 += p.A;
        if (side < 0) V2 += p.A;
        p.mark2 = side;
    }
    V1 += S1;
    V2 += S2;
}

// ---- Small geometry ----

void coordTransXY(double x, double y, double x0, double y0, double angle, double& xr, double& yr) {
    // The angle is in degrees. At 90 about the origin, (0, 5) becomes (5, 0) up to rounding.
    const double phi = angle / 180 * 3.141592653589793;
    const double c = std::cos(phi), s = std::sin(phi);
    xr = (x - x0) * c + (y - y0) * s;
    yr = (y - y0) * c - (x - x0) * s;
}

std::vector<pixelD> coordTransform(const std::vector<pixelD>& points, double x0, double y0, double angle) {
    std::vector<pixelD> out;
    out.reserve(points.size());
    for (const pixelD& p : points) {
        pixelD q = p;
        coordTransXY(p.x, p.y, x0, y0, angle, q.x, q.y);
        out.push_back(q);
    }
    return out;
}

void calcShiftXY(double x0, double y0, double x1, double y1, int& dx, int& dy, double& fx, double& fy) {
    const double d = x1 - x0, e = y1 - y0;
    // Truncation is towards zero, so the fraction has the sign of the shift: -2.75 gives -2 and
    // -0.75.
    dx = int(std::trunc(d));
    dy = int(std::trunc(e));
    fx = d - dx;
    fy = e - dy;
}

void cGeneralEquationLine(double x1, double y1, double x2, double y2, double& A, double& B, double& C) {
    // Coefficients of A x + B y + C = 0, not normalised; two equal points make all three 0, which
    // describes no line.
    A = y2 - y1;
    B = -(x2 - x1);
    C = (x2 - x1) * y1 - (y2 - y1) * x1;
}

double calcCoordPointByEquationLineTwoPoint(double t, double q1, double t1, double q2, double t2) {
    // Also extrapolates outside t1 to t2, which must differ. With 10 at 2 and 20 at 4, t = 3 gives
    // 15.
    return q1 + (t - t1) * (q2 - q1) / (t2 - t1);
}

double scalarProductVectors(double ax, double ay, double bx, double by) { return ax * bx + ay * by; }

// Maps b to d and c to e linearly without clamping, so b and c must differ.
double rangeReduction(double a, double b, double c, double d, double e) { return (a - b) * (e - d) / (c - b) + d; }

int ipart(double x) { return int(std::trunc(x)); }

// Negative for negative input: -1.25 gives -0.25, and rfpart then gives 1.25.
double fpart(double x) { return x - std::trunc(x); }

double rfpart(double x) { return 1 - fpart(x); }

void swap(double& a, double& b) { std::swap(a, b); }

void pixelDList2vector(const std::vector<pixelD>& points, std::vector<double>* x, std::vector<double>* y,
                       std::vector<double>* values) {
    x->resize(points.size());
    y->resize(points.size());
    values->resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        (*x)[i] = points[i].x;
        (*y)[i] = points[i].y;
        (*values)[i] = points[i].A;
    }
}

}  // namespace vastrelMath
