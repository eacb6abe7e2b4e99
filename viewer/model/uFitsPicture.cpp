// TFitsBitmap's picture: the geometry, the palettes, the tone, the histogram and the
// rendering of a scene rectangle into an image.
#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>

#include "uFitsBitmap.h"

// ---- matrices and geometry ----

TFitsMatrix TFitsMatrix::operator*(const TFitsMatrix& o) const {
    // The result is collected apart from both operands, so either may also be the target of the
    // assignment. Applied to a point, the product maps through o first and through this matrix
    // second, which is the order TFitsGeometry::Apply relies on.
    TFitsMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.M[i][j] = M[i][0] * o.M[0][j] + M[i][1] * o.M[1][j] + M[i][2] * o.M[2][j];
    return r;
}

// Only the first two rows are read, the third being taken as (0, 0, 1). With a = e = 2, c = 10 and
// b = d = 0 the determinant is 4 and the new shift is (0 - 10 * 2) / 4 = -5, so x = 10 goes back
// to 0.5 * 10 - 5 = 0.
TFitsMatrix TFitsMatrix::Inverse() const {
    const double a = M[0][0], b = M[0][1], c = M[0][2], d = M[1][0], e = M[1][1], f = M[1][2];
    const double det = a * e - b * d;
    // The NaN matrix needs no test by its users: RenderScene's bounds comparisons are false for
    // NaN, so such a geometry draws a black picture.
    if (det == 0 || !std::isfinite(det)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return Of(nan, nan, nan, nan, nan, nan);
    }
    return Of(e / det, -b / det, (b * f - c * e) / det, -d / det, a / det, (c * d - a * f) / det);
}

void TFitsGeometry::Reset() { Set(TFitsMatrix::Identity()); }

void TFitsGeometry::Apply(const TFitsMatrix& m) { Set(m * matrix_); }

// The single place where the matrix changes, which keeps the stored inverse in step with it;
// RenderScene reads nothing but the inverse.
void TFitsGeometry::Set(const TFitsMatrix& m) {
    matrix_ = m;
    inverse_ = m.Inverse();
}

// ---- palettes ----

namespace {

// The cut to 0 .. 1 is part of the palette formulas, which run outside that range on purpose to
// get flat stretches.
uint32_t Rgb(double r, double g, double b) {
    auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

template <class F>
TFitsPalette MakePalette(const char* name, F colour) {
    TFitsPalette p{name, {}};
    for (int i = 0; i < 256; ++i) p.Colors[static_cast<std::size_t>(i)] = colour(i / 255.0);
    return p;
}

// Black to white; black through dark red, red, orange and yellow to white; cyan to
// magenta; black to white through blue-tinted greys; dark blue, blue, cyan, yellow,
// red, dark red.
const TFitsPalette kGrayScale = MakePalette("GrayScale", [](double t) { return Rgb(t, t, t); });
// Each channel rises over its own third of the range. At t = 0.5 they are 1.5, 0.5 and -0.5, cut
// to full red, half green and no blue: orange.
const TFitsPalette kHot = MakePalette("Hot", [](double t) { return Rgb(3 * t, 3 * t - 1, 3 * t - 2); });
const TFitsPalette kCool = MakePalette("Cool", [](double t) { return Rgb(t, 1 - t, 1); });
const TFitsPalette kBonnet =
    MakePalette("Bonnet", [](double t) { return Rgb(std::pow(t, 1.25), std::pow(t, 1.1), std::pow(t, 0.8)); });
// Three equal tents with flat tops, centred at t = 0.75 (red), 0.5 (green) and 0.25 (blue). At t =
// 0 only blue is above zero, at 0.5, which gives the dark blue end.
const TFitsPalette kJet = MakePalette("Jet", [](double t) {
    return Rgb(1.5 - std::fabs(4 * t - 3), 1.5 - std::fabs(4 * t - 2), 1.5 - std::fabs(4 * t - 1));
});

}  // namespace

const std::vector<const TFitsPalette*>& FitsPalettes() {
    static const std::vector<const TFitsPalette*> all{&kGrayScale, &kHot, &kCool, &kBonnet, &kJet};
    return all;
}

// The match is exact, case included. SetPicturePalette throws on the null given for an unknown
// name, so callers must choose a fallback themselves.
const TFitsPalette* FindFitsPalette(const std::string& name) {
    for (const TFitsPalette* p : FitsPalettes())
        if (name == p->Name) return p;
    return nullptr;
}

const TFitsPalette* DefaultFitsPalette() { return &kGrayScale; }

// ---- tone and histogram ----

double ToneLevel(const TFitsTone& tone, double t) {
    const double p = tone.Gamma == 0 ? 1.0 : std::pow(t, tone.Gamma);
    // Contrast turns the curve about the middle: with contrast 2, gamma 1 and brightness 0, t =
    // 0.25 gives 0, t = 0.5 gives 127.5 and t = 0.75 gives 255.
    return std::clamp(255 * ((p - 0.5) * tone.Contrast + 0.5 + tone.Brightness), 0.0, 255.0);
}

int TFitsHistogram::Index(double value) const {
    const double i = std::floor((value - Min) * Scale);
    // Written as a negation so that NaN goes to bin 0 too. The upper limit is compared while still
    // a double, since converting a value beyond int would be undefined.
    if (!(i >= 0)) return 0;
    return i >= Count() ? Count() - 1 : static_cast<int>(i);
}

void TFitsBitmap::SetPictureTone(const TFitsTone& tone) {
    // The negated ranges also refuse NaN, for which every comparison is false.
    if (!(tone.Brightness >= -1 && tone.Brightness <= 1) || !(tone.Contrast >= 0 && tone.Contrast <= 3) ||
        !(tone.Gamma >= 0 && tone.Gamma <= 3))
        throw EFitsError(Format("Incorrect tone (%s, %s, %s)", {FloatToStrDot(tone.Brightness),
                                                                 FloatToStrDot(tone.Contrast),
                                                                 FloatToStrDot(tone.Gamma)}));
    tone_ = tone;
}

void TFitsBitmap::SetPicturePalette(const TFitsPalette* palette, int32_t order) {
    if (!palette) throw EFitsError("Incorrect palette");
    palette_ = palette;
    paletteOrder_ = order == 1 ? 1 : 0;
}

void TFitsBitmap::BuildHistogram() {
    // Returning here leaves the range alone, so one chosen through SetPictureHistRange survives
    // the call made by each RenderScene.
    if (histogram_.Built()) return;
    LoadPixels();
    TFitsHistogram h;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    std::size_t count = 0;
    for (float v : pixels_) {
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, double(v));
        hi = std::max(hi, double(v));
        ++count;
    }
    h.Bins.assign(static_cast<std::size_t>(bins_), 0);
    if (count > 0) {
        h.Min = lo;
        // The largest value lands exactly on index bins_, one past the end, and Index cuts it back
        // to the last bin. When all values are equal the scale of 1 avoids a division by zero and
        // puts every pixel into bin 0.
        h.Scale = hi > lo ? bins_ / (hi - lo) : 1.0;
        h.Offset = -lo * h.Scale;
        for (float v : pixels_)
            if (std::isfinite(v)) ++h.Bins[static_cast<std::size_t>(h.Index(v))];
        // The first bin whose running count reaches the share.
        const double lowShare = 0.005 * double(count), highShare = 0.995 * double(count);
        double sum = 0;
        // -1 stands for not found yet. Of 1000 finite pixels the low bin is the one where the
        // running sum reaches 5, the high bin where it reaches 995; the sum ends at the full
        // count, so both are found.
        h.DefaultLow = h.DefaultHigh = -1;
        for (int i = 0; i < bins_; ++i) {
            sum += h.Bins[static_cast<std::size_t>(i)];
            if (h.DefaultLow < 0 && sum >= lowShare) h.DefaultLow = i;
            if (h.DefaultHigh < 0 && sum >= highShare) h.DefaultHigh = i;
        }
        h.Peak = static_cast<int>(std::max_element(h.Bins.begin(), h.Bins.end()) - h.Bins.begin());
    } else {
        // A frame without a finite pixel still gets its zeroed bins, so it counts as built and is
        // not scanned again.
        h.DefaultLow = 0;
        h.DefaultHigh = bins_ - 1;
    }
    histogram_ = std::move(h);
    histLow_ = histogram_.DefaultLow;
    histHigh_ = histogram_.DefaultHigh;
}

void TFitsBitmap::SetHistogramBins(int count) {
    count = std::max(2, count);
    if (count == bins_) return;
    bins_ = count;
    // The range still counts in the old bins at this point; the next BuildHistogram replaces it
    // with the new default.
    histogram_ = TFitsHistogram();
}

void TFitsBitmap::SetPictureHistRange(int32_t low, int32_t high) {
    if (high < low) throw EFitsError(Format("Incorrect indexes (%d, %d)", {low, high}));
    // Must come before the assignments, because a first build sets the range to its default and
    // would overwrite them.
    BuildHistogram();
    histLow_ = low;
    histHigh_ = high;
}

// ---- rendering ----

void TFitsBitmap::RenderScene(QImage& image, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        image = QImage();
        return;
    }
    BuildHistogram();
    // Not covered by the line above: an existing histogram makes BuildHistogram return early, even
    // when the pixels have been let go since.
    LoadPixels();
    if (image.width() != width || image.height() != height || image.format() != QImage::Format_RGB32)
        image = QImage(width, height, QImage::Format_RGB32);
    const double vLow = histogram_.Value(histLow_);
    // The range includes the whole high bin, so low = high still spans one bin. With Min 0, Scale
    // 2, low 10 and high 19 it runs from 5 to 10, and a value of 7.5 gives t = 0.5.
    const double span = histogram_.Value(histHigh_ + 1) - vLow;
    const auto& colours = palette_->Colors;
    const bool inverse = paletteOrder_ == 1;
    auto colourOf = [&](double v) -> uint32_t {
        if (!std::isfinite(v)) return 0;
        const double t = span > 0 ? std::clamp((v - vLow) / span, 0.0, 1.0) : (v >= vLow ? 1.0 : 0.0);
        const int level = static_cast<int>(std::lround(ToneLevel(tone_, t)));
        return colours[static_cast<std::size_t>(inverse ? 255 - level : level)];
    };
    // Going backwards from image pixel to frame pixel gives each image pixel one answer, so
    // enlarging leaves no holes.
    const TFitsMatrix& inv = Geometry.Inverse();
    for (int32_t j = 0; j < height; ++j) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(j));
        const double sy = double(y) + j;
        for (int32_t i = 0; i < width; ++i) {
            const double sx = double(x) + i;
            const double fx = inv.M[0][0] * sx + inv.M[0][1] * sy + inv.M[0][2];
            const double fy = inv.M[1][0] * sx + inv.M[1][1] * sy + inv.M[1][2];
            // The nearest pixel stays a double until the bounds test has passed; NaN and huge
            // coordinates fail it and are never converted to an index.
            const double cx = std::floor(fx + 0.5), cy = std::floor(fy + 0.5);
            uint32_t colour = 0;
            if (cx >= 0 && cy >= 0 && cx < width_ && cy < height_)
                colour = colourOf(pixels_[static_cast<std::size_t>(cy) * static_cast<std::size_t>(width_) +
                                          static_cast<std::size_t>(cx)]);
            line[i] = 0xFF000000u | colour;
        }
    }
}
