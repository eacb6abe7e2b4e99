/*
 * Turns contours into fit objects, sorts them into a grid of frame tiles and groups those that lie
 * close together. make_area builds the tiles: each contour goes to the tile holding its peak, gets
 * its pixel values from the frame, and every tile lists itself and the tiles around it.
 * search_neighbors then takes these tiles and compares peaks across neighbouring tiles only, using
 * Flag to mark objects still free and Aux1 to number the groups. Bounding boxes are computed along
 * the way, with maxima that start from 0.
 */
#include "measure/correlation/FittingObjects.h"

#include <cmath>

namespace vastrelMath {

namespace {

constexpr int kNoPixels = 1003;

// Box with the largest values starting from 0 and the smallest from the first pixel:
// a list of negative positions still gets a maximum of 0.
TStrobe boxFromFirst(const std::vector<pixel>& pixels) {
    TStrobe b;
    // An empty list has no first pixel to start from, so the box stays as default-constructed.
    if (pixels.empty()) return b;
    b.xmin = pixels[0].x;
    b.ymin = pixels[0].y;
    b.xmax = 0;
    b.ymax = 0;
    for (const auto& p : pixels) {
        if (p.x < b.xmin) b.xmin = p.x;
        if (p.y < b.ymin) b.ymin = p.y;
        if (p.x > b.xmax) b.xmax = p.x;
        if (p.y > b.ymax) b.ymax = p.y;
    }
    return b;
}

}  // namespace

// Copies the contour's peak, measures, pixels and state into a new object and derives its Bounds.
// A contour without pixels is reported through res, yet the object is still returned with its
// other fields filled in.
TFittObject ObjKonturToFittObject(const TObjKontur& contour, int32_t number, TFuncRes& res) {
    TFittObject o;
    o.Number = number;
    o.Peak = contour.Peak;
    // Assigning through the base type copies the whole block of shared measures at once and leaves
    // the object's own fields alone.
    static_cast<TSegmentMeasures&>(o) = static_cast<const TSegmentMeasures&>(contour);
    o.Pixels = contour.Pixels;
    res = SetStrobObject(o, o.Pixels);
    o.SourceState = contour.State;
    return o;
}

// Drops the result code, so a caller that must notice a contour without pixels needs the overload
// with res.
TFittObject ObjKonturToFittObject(const TObjKontur& contour, int32_t number) {
    TFuncRes ignored;
    return ObjKonturToFittObject(contour, number, ignored);
}

// Gives code 1003 and leaves Bounds untouched when the list is empty; otherwise sets Bounds and
// gives code 0. The pixels are passed apart from the object and are not stored in it.
TFuncRes SetStrobObject(TFittObject& object, const std::vector<pixel>& pixels) {
    if (pixels.empty()) return vastrelUtils::GetErrCode(kNoPixels, "object without pixels");
    object.Bounds = boxFromFirst(pixels);
    return vastrelUtils::GetErrCode(0, "");
}

void cMinMax(const TObjKontur& contour, int32_t& minX, int32_t& minY, int32_t& maxX,
             int32_t& maxY) {
    const TStrobe b = boxFromFirst(contour.Pixels);
    minX = b.xmin;
    minY = b.ymin;
    maxX = b.xmax;
    maxY = b.ymax;
}

double distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Converting to double before subtracting keeps far-apart coordinates from overflowing
    // int32_t.
    const double dx = static_cast<double>(x2) - x1;
    const double dy = static_cast<double>(y2) - y1;
    return std::sqrt(dx * dx + dy * dy);
}

// Returns the contour's positions with amplitudes read from the frame, in the same order and
// number. The frame is indexed by row first, hence (y, x).
std::vector<pixel> pGetPixel(const TObjKontur& contour, const Matrix2D<double>& frame) {
    std::vector<pixel> out;
    out.reserve(contour.Pixels.size());
    for (const auto& p : contour.Pixels) {
        pixel q;
        q.x = p.x;
        q.y = p.y;
        // A position off the frame reads nothing and keeps its place in the list at 0.
        if (p.x >= 0 && p.y >= 0 && static_cast<uint64_t>(p.x) < frame.cols &&
            static_cast<uint64_t>(p.y) < frame.rows)
            q.A = frame(static_cast<uint64_t>(p.y), static_cast<uint64_t>(p.x));
        out.push_back(q);
    }
    return out;
}

namespace {

// Tiles count as neighbours when an edge or corner of one coincides with that of the other. The
// comparison is exact, which works because X2 and Y2 of a tile are exclusive and equal the start
// of the next one.
bool touches(const area& H, const area& M) {
    return (H.X2 == M.X1 && H.Y1 == M.Y1) ||  // right
           (H.Y2 == M.Y1 && H.X1 == M.X1) ||  // below
           (M.X2 == H.X1 && M.Y1 == H.Y1) ||  // left
           (M.Y2 == H.Y1 && M.X1 == H.X1) ||  // above
           (H.Y2 == M.Y1 && H.X2 == M.X1) ||  // below right
           (H.Y1 == M.Y2 && H.X1 == M.X2) ||  // above left
           (H.Y1 == M.Y2 && H.X2 == M.X1) ||  // above right
           (H.Y2 == M.Y1 && H.X1 == M.X2);    // below left
}

}  // namespace

// Cuts the frame into a columns and b rows of tiles, stored column by column, so tile (i, j) has
// index i * b + j. A grid count of 0 or less gives an empty list.
template <typename T>
std::vector<area> pMake_area2(const std::vector<TObjKontur>& contours, const Matrix2D<T>& frame,
                              int32_t a, int32_t b) {
    std::vector<area> areas;
    if (a <= 0 || b <= 0) return areas;
    const auto C = static_cast<int32_t>(frame.cols);
    const auto R = static_cast<int32_t>(frame.rows);
    // Integer division; the last column and row take the remainder. With C = 10 and a = 3 the
    // width is 3 and the tiles cover 0 to 3, 3 to 6 and 6 to 10. If a exceeds C the width is 0 and
    // the last column covers everything.
    const int32_t w = C / a;
    const int32_t h = R / b;
    areas.reserve(static_cast<size_t>(a) * static_cast<size_t>(b));
    for (int32_t i = 0; i < a; ++i) {
        for (int32_t j = 0; j < b; ++j) {
            area t;
            t.X1 = i * w;
            t.X2 = (i == a - 1) ? C : t.X1 + w;
            t.Y1 = j * h;
            t.Y2 = (j == b - 1) ? R : t.Y1 + h;
            for (size_t k = 0; k < contours.size(); ++k) {
                const TRecPeak& p = contours[k].Peak;
                // Half-open ranges put a peak on a shared edge into one tile only. A peak outside
                // the frame falls into no tile and its contour is left out.
                if (p.X < t.X1 || p.X >= t.X2 || p.Y < t.Y1 || p.Y >= t.Y2) continue;
                TFittObject o = ObjKonturToFittObject(contours[k], static_cast<int32_t>(k));
                // Replaces the contour's own amplitudes by frame values; Bounds, set just before
                // from the same positions, stays valid.
                o.Pixels = pGetPixel(contours[k], frame);
                t.Objects.push_back(std::move(o));
            }
            areas.push_back(std::move(t));
        }
    }
    for (size_t h1 = 0; h1 < areas.size(); ++h1) {
        // The tile itself comes first, because objects within one tile must be compared as well.
        areas[h1].Neighbours.push_back(static_cast<int32_t>(h1));
        for (size_t m = 0; m < areas.size(); ++m)
            if (m != h1 && touches(areas[h1], areas[m]))
                areas[h1].Neighbours.push_back(static_cast<int32_t>(m));
    }
    return areas;
}

template std::vector<area> pMake_area2<double>(const std::vector<TObjKontur>&,
                                               const Matrix2D<double>&, int32_t, int32_t);

std::vector<area> make_area(const std::vector<TObjKontur>& contours,
                            const Matrix2D<double>& frame, int32_t a, int32_t b) {
    return pMake_area2(contours, frame, a, b);
}

// Takes each free object as a seed and joins the free objects near it. Only distance to the seed
// counts: an object close to a joined one but not to the seed is left for a later group. The tiles
// are taken by value, so the flags cleared here do not reach the caller's copy. The last parameter
// has no effect.
std::vector<std::vector<TFittObject>> search_neighbors(std::vector<area> areas, bool grouping,
                                                       bool) {
    std::vector<std::vector<TFittObject>> groups;
    int32_t c = 1;
    for (auto& home : areas) {
        for (auto& s : home.Objects) {
            if (!s.Flag) continue;
            std::vector<TFittObject> group;
            // Cleared before the search, since the seed's own tile is among those searched.
            s.Flag = false;
            s.Aux1 = c;
            group.push_back(s);
            bool found = false;
            for (const int32_t ni : home.Neighbours) {
                if (ni < 0 || static_cast<size_t>(ni) >= areas.size()) continue;
                for (auto& o : areas[static_cast<size_t>(ni)].Objects) {
                    if (!o.Flag) continue;
                    const double d = distance(s.Peak.X, s.Peak.Y, o.Peak.X, o.Peak.Y);
                    // Circles must overlap: radii 3 and 4 join at distance 6.9 but not at 7. The
                    // lower limit leaves out peaks at the same position, and an object of type
                    // ptPeak1 joins nothing on either side.
                    if (d < s.Radius + o.Radius && d > 0.001 && s.Peak.Type != ptPeak1 &&
                        o.Peak.Type != ptPeak1) {
                        o.Flag = false;
                        o.Aux1 = s.Aux1;
                        if (grouping)
                            group.push_back(o);
                        else
                            groups.push_back({o});
                        found = true;
                    }
                }
            }
            groups.push_back(std::move(group));
            ++c;
            // A seed that joined nothing is marked by 0. Its number is already used up, so the
            // group numbers in the result can have gaps. The seed is element 0 of the list just
            // added.
            if (!found) groups.back()[0].Aux1 = 0;
        }
    }
    return groups;
}

}  // namespace vastrelMath

namespace BlobSeparator {

TStrobe calcStrob(TObjKontur& contour) {
    // Start values for the search: a contour without pixels keeps this inverted box, with minima
    // above the maxima, and it is stored in Strob as well.
    TStrobe b{99999999, 99999999, 0, 0};
    for (const auto& p : contour.Pixels) {
        if (p.x < b.xmin) b.xmin = p.x;
        if (p.y < b.ymin) b.ymin = p.y;
        if (p.x > b.xmax) b.xmax = p.x;
        if (p.y > b.ymax) b.ymax = p.y;
    }
    contour.Strob = b;
    return b;
}

}  // namespace BlobSeparator
