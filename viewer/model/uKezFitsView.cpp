// A frame's display state: the scene it shows, zoom, flips, rotation, tone, palette,
// histogram range, the alignment of STEP frames onto the base frame, and the redraw.
#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "uKez2EquSys.h"
#include "uKezSurvey.h"

namespace {

// A NaN on either side counts as not near, so the setters that use this take it as a change.
bool Near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

// Halves away from zero.
int32_t RoundAway(double v) {
    // The comparisons are written negated so that a NaN fails them as well. It gives 0, like a
    // value outside the 32-bit range, whose cast would be undefined.
    const double r = std::round(v);
    if (!(r >= std::numeric_limits<int32_t>::min()) || !(r <= std::numeric_limits<int32_t>::max())) return 0;
    return static_cast<int32_t>(r);
}

// To eight decimals, halves away from zero, so that a multiple of 90 degrees gives exact
// zeros and ones.
double Round8(double v) { return std::round(v * 1e8) / 1e8; }

// The value is whole after the floor, so RoundAway adds only its range check: an infinite or too
// large value gives 0.
int32_t Floor32(double v) { return RoundAway(std::floor(v)); }
int32_t Ceil32(double v) { return RoundAway(std::ceil(v)); }

// Sutherland-Hodgman: the part of a convex polygon on the side of one edge.
template <class Inside, class Cross>
std::vector<TKezPointD> ClipEdge(const std::vector<TKezPointD>& in, Inside inside, Cross cross) {
    // Walks the edges a to b, the last one closing back to the first point. A point inside is
    // kept, and an edge whose ends lie on different sides adds its crossing. An empty polygon
    // gives an empty one.
    std::vector<TKezPointD> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const TKezPointD& a = in[i];
        const TKezPointD& b = in[(i + 1) % in.size()];
        const bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        if (ia != ib) out.push_back(cross(a, b));
    }
    return out;
}

std::vector<TKezPointD> ClipToRect(std::vector<TKezPointD> poly, double w, double h) {
    auto atX = [](double x) {
        return [x](const TKezPointD& a, const TKezPointD& b) {
            // ClipEdge asks for a crossing only when a and b lie on different sides of the line,
            // so the divisor is not zero. With a.X = -2, b.X = 6 and x = 0, t is 0.25.
            const double t = (x - a.X) / (b.X - a.X);
            return TKezPointD{x, a.Y + t * (b.Y - a.Y)};
        };
    };
    auto atY = [](double y) {
        return [y](const TKezPointD& a, const TKezPointD& b) {
            const double t = (y - a.Y) / (b.Y - a.Y);
            return TKezPointD{a.X + t * (b.X - a.X), y};
        };
    };
    // Each pass clips what the one before left. A convex polygon gains at most one point per pass,
    // so four corners become eight points at most, which is the size of the array in
    // GetVisibleRegion.
    poly = ClipEdge(poly, [](const TKezPointD& p) { return p.X >= 0; }, atX(0));
    poly = ClipEdge(poly, [w](const TKezPointD& p) { return p.X <= w; }, atX(w));
    poly = ClipEdge(poly, [](const TKezPointD& p) { return p.Y >= 0; }, atY(0));
    poly = ClipEdge(poly, [h](const TKezPointD& p) { return p.Y <= h; }, atY(h));
    return poly;
}

}  // namespace

// Bottom left, top middle, bottom right: 100 by 50 at the origin gives (0,50), (50,0), (100,50).
// With a width and height other than 0 they are not on one line, and the first two are on
// different rows.
std::array<TKezPointD, 3> RectTriangle(double x, double y, double width, double height) {
    return {TKezPointD{x, y + height}, TKezPointD{x + width * 0.5, y}, TKezPointD{x + width, y + height}};
}

// ---- setters ----

void TKezFits::SetBasePoints(const std::array<TKezPointD, 3>& points) {
    // Like the other setters here, this stores the value and raises a flag but draws nothing.
    // UpdateBaseMatrix works out the new alignment at the next redraw.
    bool same = true;
    for (std::size_t i = 0; i < 3; ++i)
        same = same && Near(points[i].X, basePoints_[i].X, 1e-8) && Near(points[i].Y, basePoints_[i].Y, 1e-8);
    if (same) return;
    basePoints_ = points;
    changes_ |= fcBasePoints;
}

// Turns the alignment onto the base frame on or off. When off, UpdateBaseMatrix puts the identity
// in place of the fitted map.
void TKezFits::SetGeomBase(bool value) {
    if (value == geomBase_) return;
    geomBase_ = value;
    changes_ |= fcGeomBase;
}

void TKezFits::SetSceneRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (x == sceneX_ && y == sceneY_ && width == sceneWidth_ && height == sceneHeight_) return;
    sceneX_ = x;
    sceneY_ = y;
    sceneWidth_ = width;
    sceneHeight_ = height;
    // This flag makes DoRedraw render again even when no matrix has changed.
    changes_ |= fcScene;
}

void TKezFits::SetSceneCenter(double x, double y) {
    const TKezPointD c = GetSceneCenter();
    if (Near(c.X, x, 1e-8) && Near(c.Y, y, 1e-8)) return;
    // The corner is a whole number, so the centre reached can be half a pixel off the one asked
    // for. For x = 100 and a width of 101, 49.5 becomes 50 and the centre is 100.5; asking for 100
    // again then still raises the flag.
    sceneX_ = RoundAway(x - sceneWidth_ * 0.5);
    sceneY_ = RoundAway(y - sceneHeight_ * 0.5);
    changes_ |= fcScene;
}

void TKezFits::SetViewCenter(double x, double y) {
    double sx = 0, sy = 0;
    // Uses the Geometry of the last UpdateMatrix. A zoom, flip or rotation set since then is not
    // in it yet, which is why DoRedraw updates the matrix before it calls this.
    Geometry.FrameToScene(x, y, sx, sy);
    SetSceneCenter(sx, sy);
}

void TKezFits::SetTone(double brightness, double contrast, double gamma) {
    const TFitsTone& t = PictureTone();
    if (brightness == t.Brightness && contrast == t.Contrast && gamma == t.Gamma) return;
    SetPictureTone({brightness, contrast, gamma});
    changes_ |= fcTone;
}

void TKezFits::SetPalette(const TFitsPalette* palette, int32_t order) {
    // The palette is compared by address, so an equal palette held elsewhere counts as a change.
    if (palette == PicturePalette() && order == PicturePaletteOrder()) return;
    SetPicturePalette(palette, order);
    changes_ |= fcPalette;
}

void TKezFits::SetHistRange(int32_t low, int32_t high) {
    if (high < low) SetPictureHistRange(low, high);  // refused with its message
    BuildHistogram();
    if (low == PictureHistLow() && high == PictureHistHigh()) return;
    SetPictureHistRange(low, high);
    changes_ |= fcHistRange;
}

void TKezFits::SetHistValues(double low, double high) {
    double curLow = 0, curHigh = 0;
    // GetHistValues also builds the histogram, so its scale and offset can be read below.
    GetHistValues(curLow, curHigh);
    if (Near(low, curLow, 1e-4) && Near(high, curHigh, 1e-4)) return;
    const TFitsHistogram& h = Histogram();
    // The inverse of GetHistValues: with Scale 2 and Offset 10, the value 45 becomes level 100.
    // Levels are whole, so the value read back can differ a little from the one set.
    SetPictureHistRange(RoundAway(h.Scale * low + h.Offset), RoundAway(h.Scale * high + h.Offset));
    changes_ |= fcHistRange;
}

void TKezFits::SetHistShift(double low, double high) {
    double curLow = 0, curHigh = 0;
    GetHistShift(curLow, curHigh);
    if (Near(low, curLow, 1e-4) && Near(high, curHigh, 1e-4)) return;
    const TFitsHistogram& h = Histogram();
    // A shift is a fraction of the histogram's count, measured from the default limit: with a
    // count of 1000 and DefaultLow 200, a low of 0.05 gives 250. SetHistRange raises the flag, and
    // only if the rounded range differs.
    SetHistRange(RoundAway(h.Count() * low + h.DefaultLow), RoundAway(h.Count() * high + h.DefaultHigh));
}

void TKezFits::SetScale(double zoom) {
    if (Near(zoom, zoom_, 1e-8)) return;
    // Stored as given; the limits 0.1 and 6 are applied by CenterOnPoints to its own fit, not
    // here.
    zoom_ = zoom;
    changes_ |= fcScale;
}

void TKezFits::SetFlip(bool horizontal, bool vertical) {
    if (horizontal == flipX_ && vertical == flipY_) return;
    flipX_ = horizontal;
    flipY_ = vertical;
    changes_ |= fcFlip;
}

void TKezFits::SetRotation(double degrees) {
    // Angles are not reduced to one turn: 0 and 360 count as different and cause a redraw, though
    // they give the same matrix.
    if (Near(degrees, rotation_, 1e-8)) return;
    rotation_ = degrees;
    changes_ |= fcRotation;
}

void TKezFits::SetObjVersion(int32_t version) {
    if (version == objVersion_) return;
    objVersion_ = version;
    changes_ |= fcObjVersion;
}

// ---- getters ----

TKezPointD TKezFits::GetSceneCenter() const { return {sceneX_ + sceneWidth_ * 0.5, sceneY_ + sceneHeight_ * 0.5}; }

TKezPointD TKezFits::GetViewCenter() const {
    const TKezPointD c = GetSceneCenter();
    TKezPointD f;
    // The reverse of SetViewCenter, through the same Geometry, so a pending zoom or rotation does
    // not show here before a redraw.
    Geometry.SceneToFrame(c.X, c.Y, f.X, f.Y);
    return f;
}

int32_t TKezFits::GetVisibleRegion(std::array<TKezPointD, 8>& points) const {
    // The corners of the scene go round in order and are mapped onto the frame, where a rotation
    // makes them a slanted quadrilateral. What is left of it inside the frame is the region, and 0
    // points means that nothing of the frame is in view.
    const double x0 = sceneX_, y0 = sceneY_, x1 = x0 + sceneWidth_, y1 = y0 + sceneHeight_;
    std::vector<TKezPointD> poly;
    for (const auto& [sx, sy] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x1, y1}, std::pair{x0, y1}}) {
        TKezPointD p;
        Geometry.SceneToFrame(sx, sy, p.X, p.Y);
        // The crossings cannot be worked out from an infinite or NaN corner, so the region is
        // given as empty.
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return 0;
        poly.push_back(p);
    }
    poly = ClipToRect(poly, Width(), Height());
    const std::size_t n = std::min<std::size_t>(poly.size(), points.size());
    for (std::size_t i = 0; i < n; ++i) points[i] = poly[i];
    return static_cast<int32_t>(n);
}

TKezRect TKezFits::GetVisibleBounds() const {
    const double x0 = sceneX_, y0 = sceneY_, x1 = x0 + sceneWidth_, y1 = y0 + sceneHeight_;
    // Starting from the infinities lets the first corner replace them all. A NaN corner changes
    // nothing, and an infinity that remains becomes 0 in Floor32 or Ceil32.
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (const auto& [sx, sy] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x1, y1}, std::pair{x0, y1}}) {
        double fx = 0, fy = 0;
        Geometry.SceneToFrame(sx, sy, fx, fy);
        minX = std::min(minX, fx);
        minY = std::min(minY, fy);
        maxX = std::max(maxX, fx);
        maxY = std::max(maxY, fy);
    }
    // Not clipped to the frame, so the edges can be negative or past its size. The last two values
    // are the right and bottom edges here, while GetSceneRegion puts a width and height there.
    return {Floor32(minX), Floor32(minY), Ceil32(maxX), Ceil32(maxY)};
}

TKezRect TKezFits::GetSceneRegion() const {
    const double w = Width(), h = Height();
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (const auto& [fx, fy] : {std::pair{0.0, 0.0}, std::pair{w, 0.0}, std::pair{w, h}, std::pair{0.0, h}}) {
        double sx = 0, sy = 0;
        Geometry.FrameToScene(fx, fy, sx, sy);
        minX = std::min(minX, sx);
        minY = std::min(minY, sy);
        maxX = std::max(maxX, sx);
        maxY = std::max(maxY, sy);
    }
    // Rounded outwards, so that the whole frame lies within the region. The size is taken from the
    // rounded edges, not from the exact ones.
    const int32_t left = Floor32(minX), top = Floor32(minY);
    return {left, top, Ceil32(maxX) - left, Ceil32(maxY) - top};
}

const TFitsPalette* TKezFits::GetPalette(int32_t& order) const {
    order = PicturePaletteOrder();
    return PicturePalette();
}

void TKezFits::GetHistRange(int32_t& low, int32_t& high) const {
    low = PictureHistLow();
    high = PictureHistHigh();
}

void TKezFits::GetHistValues(double& low, double& high) {
    BuildHistogram();
    const TFitsHistogram& h = Histogram();
    low = (PictureHistLow() - h.Offset) / h.Scale;
    high = (PictureHistHigh() - h.Offset) / h.Scale;
}

void TKezFits::GetHistShift(double& low, double& high) {
    BuildHistogram();
    const TFitsHistogram& h = Histogram();
    // The cast makes this a floating-point division. Level 250 with a default of 200 and a count
    // of 1000 gives 0.05, the value SetHistShift takes.
    low = double(PictureHistLow() - h.DefaultLow) / h.Count();
    high = double(PictureHistHigh() - h.DefaultHigh) / h.Count();
}

void TKezFits::GetHistDefault(int32_t& low, int32_t& high) {
    BuildHistogram();
    low = Histogram().DefaultLow;
    high = Histogram().DefaultHigh;
}

TKezFitsViewState TKezFits::GetViewState() {
    // A copy of the whole state at one moment, which DoRedraw hands to the listeners. It is not
    // const because the histogram getters may have to build the histogram.
    TKezFitsViewState v;
    v.SceneX = sceneX_;
    v.SceneY = sceneY_;
    v.SceneWidth = sceneWidth_;
    v.SceneHeight = sceneHeight_;
    v.SceneCenter = GetSceneCenter();
    v.ViewCenter = GetViewCenter();
    v.RegionCount = GetVisibleRegion(v.Region);
    v.Bounds = GetVisibleBounds();
    v.Tone = PictureTone();
    v.Palette = GetPalette(v.PaletteOrder);
    GetHistRange(v.HistLow, v.HistHigh);
    GetHistValues(v.HistLowValue, v.HistHighValue);
    GetHistShift(v.HistShiftLow, v.HistShiftHigh);
    v.Scale = zoom_;
    v.FlipX = flipX_;
    v.FlipY = flipY_;
    v.Rotation = rotation_;
    return v;
}

// ---- geometry ----

void TKezFits::SceneToFrameUnaligned(double x, double y, double& fx, double& fy) {
    // Geometry is swapped for the user's matrix alone, which leaves out the alignment onto the
    // base frame, and is put back afterwards. The frame is therefore changed for the length of the
    // call.
    const TFitsGeometry saved = Geometry;
    Geometry.Set(userMatrix_);
    Geometry.SceneToFrame(x, y, fx, fy);
    Geometry = saved;
}

void TKezFits::FrameToSceneUnaligned(double x, double y, double& sx, double& sy) {
    const TFitsGeometry saved = Geometry;
    Geometry.Set(userMatrix_);
    Geometry.FrameToScene(x, y, sx, sy);
    Geometry = saved;
}

bool TKezFits::UpdateBaseMatrix() {
    // The result says whether Geometry has to be composed again. Frames of another kind, or
    // without a sky solution, keep the identity that ResetView gave them.
    if (kind_ != fkStep || !HasEquSys()) return false;
    // The base frame is its own reference, so its map is the identity, and moved base points do
    // not matter to it.
    if (IsBase()) {
        if (!(changes_ & fcBase)) return false;
        baseMatrix_ = TFitsMatrix::Identity();
        return true;
    }
    if (!(changes_ & (fcBase | fcBasePoints | fcGeomBase))) return false;
    if (!geomBase_) {
        baseMatrix_ = TFitsMatrix::Identity();
        return true;
    }
    const TKezFits* base = GetBase();
    if (!base) return true;
    // The reference points of the base frame (x, y) and the same sky points on this
    // frame (s, t); the affine map (s, t) -> (x, y) through the three pairs.
    double x[3], y[3], s[3], t[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = basePoints_[static_cast<std::size_t>(i)].X;
        y[i] = basePoints_[static_cast<std::size_t>(i)].Y;
        double ra = 0, de = 0;
        base->XYToRaDe(x[i], y[i], ra, de);
        RaDeToXY(ra, de, s[i], t[i]);
    }
    // Twice the signed area of the triangle on this frame, up to its sign; it is 0 when the points
    // are on one line.
    const double h = (s[1] - s[2]) * (t[0] - t[1]) - (s[0] - s[1]) * (t[1] - t[2]);
    // Points on one line of this frame, or the first two on one row, give no map: the
    // alignment stays as it was (the identity when there was none).
    double size = 0;
    // The largest coordinate difference makes the limits relative: h grows with its square and the
    // row difference in proportion, so small and large triangles are judged alike. The negated
    // tests also turn away a NaN.
    for (int i = 0; i < 3; ++i)
        size = std::max({size, std::fabs(s[i] - s[(i + 1) % 3]), std::fabs(t[i] - t[(i + 1) % 3])});
    if (!(std::fabs(h) > 1e-12 * size * size) || !(std::fabs(t[0] - t[1]) > 1e-12 * size)) return true;
    // Differences of the pairs remove c and f, then b and e are eliminated. For (s,t) = (0,50),
    // (50,0), (100,50) and x = s + 10, h is -5000, a is -5000 / -5000 = 1, b is 0 and c is 10: a
    // plain shift.
    const double a = ((x[1] - x[2]) * (t[0] - t[1]) - (x[0] - x[1]) * (t[1] - t[2])) / h;
    const double d = ((y[1] - y[2]) * (t[0] - t[1]) - (y[0] - y[1]) * (t[1] - t[2])) / h;
    // This divides by the row difference of the first two points, hence the separate test for it
    // above.
    const double b = ((x[0] - x[1]) - (s[0] - s[1]) * a) / (t[0] - t[1]);
    const double e = ((y[0] - y[1]) - (s[0] - s[1]) * d) / (t[0] - t[1]);
    const double c = x[0] - a * s[0] - b * t[0];
    const double f = y[0] - d * s[0] - e * t[0];
    for (double v : {a, b, c, d, e, f})
        if (!std::isfinite(v)) return true;
    baseMatrix_ = TFitsMatrix::Of(a, b, c, d, e, f);
    return true;
}

bool TKezFits::UpdateUserMatrix() {
    if (!(changes_ & (fcScale | fcRotation | fcFlip))) return false;
    // A flip is a negative scale: zoom 2 flipped horizontally gives sx = -2 and sy = 2. There is
    // no shift in this matrix; the scene's position does that.
    const double sx = flipX_ ? -zoom_ : zoom_, sy = flipY_ ? -zoom_ : zoom_;
    const double theta = rotation_ * std::numbers::pi / 180;
    const double c = Round8(std::cos(theta)), s = Round8(std::sin(theta));
    userMatrix_ = TFitsMatrix::Of(c, -s, 0, s, c, 0) * TFitsMatrix::Of(sx, 0, 0, 0, sy, 0);
    return true;
}

bool TKezFits::UpdateMatrix() {
    // Both are called before the test. Joined in one condition with ||, a changed base matrix
    // would skip the user's matrix, and its flags would then be cleared unused.
    const bool base = UpdateBaseMatrix();
    const bool user = UpdateUserMatrix();
    if (!base && !user) return false;
    Geometry.Reset();
    Geometry.Set(userMatrix_ * baseMatrix_);
    return true;
}

// ---- drawing ----

void TKezFits::Redraw() { DoRedraw(nullptr); }

void TKezFits::CenterOn(double x, double y) {
    // The point is handed on rather than applied here, because it has to be mapped with the matrix
    // that DoRedraw updates first.
    const TKezPointD centre{x, y};
    DoRedraw(&centre);
}

void TKezFits::DoRedraw(const TKezPointD* centre) {
    // The flags are cleared whatever happens below.
    struct ClearChanges {
        TKezFitsChanges& changes;
        ~ClearChanges() { changes = 0; }
    } clear{changes_};
    // The order matters: the centre is mapped through the new Geometry, and moving the scene can
    // raise fcScene, which the test below has to see.
    const bool geometry = UpdateMatrix();
    if (centre) SetViewCenter(centre->X, centre->Y);
    // Flags that lead to no new matrix, such as fcBasePoints on a raw frame, render nothing, but
    // the event below is still sent.
    if (geometry || (changes_ & (fcScene | fcTone | fcPalette | fcHistRange | fcObjVersion)))
        RenderScene(*bitmap_, sceneX_, sceneY_, sceneWidth_, sceneHeight_);
    const TKezFitsViewState view = GetViewState();
    TKezSurveyEventArgs args;
    args.Event = evnFitDraw;
    args.Zone = zone_;
    args.Fits = this;
    args.Bitmap = bitmap_.get();
    args.Changes = changes_;
    // The view is a local, valid only while Fire runs. A flag that a listener raises meanwhile is
    // cleared on return together with the others.
    args.View = &view;
    if (zone_) zone_->Fire(args);
}

void TKezFits::CenterOnPoints(const std::vector<TKezPointD>& points, int32_t lastIndex, bool fit) {
    // lastIndex is inclusive: 2 takes three points, a negative one takes none, and one past the
    // end takes them all.
    const std::size_t count = std::min<std::size_t>(points.size(), lastIndex < 0 ? 0 : std::size_t(lastIndex) + 1);
    if (count == 0) return;
    if (count == 1) {
        CenterOn(points[0].X, points[0].Y);
        return;
    }
    TKezPointD mean;
    double minX = points[0].X, minY = points[0].Y, maxX = minX, maxY = minY;
    for (std::size_t i = 0; i < count; ++i) {
        mean.X += points[i].X / double(count);
        mean.Y += points[i].Y / double(count);
        minX = std::min(minX, points[i].X);
        minY = std::min(minY, points[i].Y);
        maxX = std::max(maxX, points[i].X);
        maxY = std::max(maxY, points[i].Y);
    }
    if (fit) {
        const double left = std::floor(minX), top = std::floor(minY);
        const double right = left + std::ceil(maxX - minX), bottom = top + std::ceil(maxY - minY);
        double sMinX = std::numeric_limits<double>::infinity(), sMinY = sMinX, sMaxX = -sMinX, sMaxY = -sMinX;
        // All four corners are mapped, since under a rotation any of them can be the outermost one
        // in the scene.
        for (const auto& [fx, fy] :
             {std::pair{left, top}, std::pair{right, top}, std::pair{right, bottom}, std::pair{left, bottom}}) {
            double sx = 0, sy = 0;
            Geometry.FrameToScene(fx, fy, sx, sy);
            sMinX = std::min(sMinX, sx);
            sMinY = std::min(sMinY, sy);
            sMaxX = std::max(sMaxX, sx);
            sMaxY = std::max(sMaxY, sy);
        }
        double w = sMaxX - sMinX, h = sMaxY - sMinY;
        // Points on one row or column give a box without extent, which would make the division
        // below fail.
        if (w == 0) w = 1;
        if (h == 0) h = 1;
        // The tighter direction decides, with 15 percent to spare. A 200 by 100 box in a 600 by
        // 400 scene gives 400 / 115 = 3.48 and 600 / 230 = 2.61, so 2.61. The box was measured at
        // the present zoom, so the factor multiplies it.
        const double factor = std::min(sceneHeight_ / (h * 1.15), sceneWidth_ / (w * 1.15));
        SetScale(std::clamp(zoom_ * factor, 0.1, 6.0));
    }
    // Centres on the mean of the points, not the middle of their box, and redraws with the zoom
    // just set.
    CenterOn(mean.X, mean.Y);
}

void TKezFits::ResetView() {
    ClearBuffers();
    // The image is emptied but the object stays, so its address does not change.
    if (bitmap_) *bitmap_ = QImage();
    sceneX_ = sceneY_ = sceneWidth_ = sceneHeight_ = 0;
    baseMatrix_ = TFitsMatrix::Identity();
    userMatrix_ = TFitsMatrix::Identity();
    Geometry.Reset();
    basePoints_ = {};
    geomBase_ = false;
    zoom_ = 1.0;
    flipX_ = flipY_ = false;
    rotation_ = 0;
    objVersion_ = 0;
    // Every flag is raised so that the next redraw works out the matrices and renders, whatever is
    // set before it.
    changes_ = fcAll;
}
