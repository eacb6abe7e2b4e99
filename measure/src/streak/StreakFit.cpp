#include "measure/streak/StreakFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>

#include "StreakContinuation.h"
#include "StreakContours.h"
#include "measure/correlation/FittingObjects.h"
#include "measure/correlation/SuperObject.h"
#include "measure/streak/BlurredSegment.h"
#include "vastrel/core/Parallel.h"
#include "vastrel/io/Log.h"

namespace NeosKeltranaAnalytic {

namespace {

// Pixels around a contour that a streak fit reads: two blur sigmas, at least 3 (a blur that
// is fitted starts unknown).
int32_t WingMargin(double sigma) {
    return sigma > 0 && sigma < 100 ? std::max(3, static_cast<int32_t>(std::ceil(2 * sigma))) : 3;
}

// How far past a fitted segment's ends the next round looks for the rest of the trail.
double Extension(double length, double sigma) { return std::max(6 * sigma, 0.5 * length); }

bool Lists(const std::vector<int32_t>& list, size_t j) {
    return std::find(list.begin(), list.end(), static_cast<int32_t>(j)) != list.end();
}

double Brightest(const std::vector<pixel>& pixels) {
    double top = -HUGE_VAL;
    for (const pixel& p : pixels) top = std::max(top, p.A);
    return top;
}

// The segment fits this thread made: a streak's fits are counted where it is fitted whole
// on one thread.
thread_local int64_t fitsMade = 0;

// The fit of a streak on the given frame pixels, started from the measures of `start`;
// empty when they hold no positive flux. `quick` as for make_alm_neosAnomalPixel_analytic.
std::vector<TfunkkoefBlurr> FitWide(const TStreakFitOptions& options, const TObjKontur& start, std::vector<pixel> pixels,
                                    int32_t index, const Matrix2D<double>& frame, const Matrix2D<bool>& mask,
                                    double noise, double background, double sigma, bool quick = false) {
    streakfit::PreparedContour wide =
        streakfit::PrepareOnPixels(options.background, start, std::move(pixels), index, frame, mask, noise, background);
    if (!wide.ready || !(wide.objects.front().Asegm > 0)) return {};
    std::vector<TXYA> strobe = GetStrobPixels(wide.objects);
    ++fitsMade;
    return make_alm_neosAnomalPixel_analytic(strobe, 0, options.iterationLimit, wide.objects, sigma, options.anomalous.rounds,
                                             options.anomalous.percent, options.anomalous.sigmas, options.anomalous.minimumPixels, false,
                                             quick);
}

// A box of frame pixels [x0, x1] x [y0, y1]; empty when x0 > x1.
struct PixelBox {
    double x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool Meets(const PixelBox& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
    PixelBox Grown(double by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
    PixelBox Joined(const PixelBox& o) const {
        if (x0 > x1) return o;
        if (o.x0 > o.x1) return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
};

PixelBox BoxOf(const std::vector<pixel>& pixels) {
    PixelBox b;
    for (const pixel& p : pixels)
        b = b.Joined({double(p.x), double(p.y), double(p.x), double(p.y)});
    return b;
}

// The contours' boxes filed by square cells of the frame: a frame has thousands of
// contours, a trail a few neighbours.
class BoxGrid {
public:
    explicit BoxGrid(const std::vector<PixelBox>& boxes) : boxes_(boxes) {
        bool any = false;
        for (const PixelBox& b : boxes) {
            if (!(b.x0 <= b.x1 && b.y0 <= b.y1)) continue;
            all_ = any ? all_.Joined(b) : b;
            any = true;
        }
        if (!any) return;
        // At most 1024 cells a side, however far apart the contours lie.
        side_ = std::max({64.0, (all_.x1 - all_.x0) / 1023, (all_.y1 - all_.y0) / 1023});
        nx_ = Cell(all_.x1, all_.x0) + 1;
        ny_ = Cell(all_.y1, all_.y0) + 1;
        cells_.resize(size_t(nx_ * ny_));
        for (size_t j = 0; j < boxes.size(); ++j) {
            const PixelBox& b = boxes[j];
            if (!(b.x0 <= b.x1 && b.y0 <= b.y1)) continue;
            for (int64_t cy = Cell(b.y0, all_.y0); cy <= Cell(b.y1, all_.y0); ++cy)
                for (int64_t cx = Cell(b.x0, all_.x0); cx <= Cell(b.x1, all_.x0); ++cx)
                    cells_[size_t(cy * nx_ + cx)].push_back(j);
        }
    }

    // The contours whose box meets `box`, in increasing order. A contour without pixels
    // is never among them.
    std::vector<size_t> Meeting(const PixelBox& box) const {
        std::vector<size_t> out;
        if (cells_.empty() || !(box.x0 <= box.x1 && box.y0 <= box.y1) || !box.Meets(all_)) return out;
        const int64_t cx0 = std::max<int64_t>(0, Cell(box.x0, all_.x0)), cx1 = std::min(nx_ - 1, Cell(box.x1, all_.x0));
        const int64_t cy0 = std::max<int64_t>(0, Cell(box.y0, all_.y0)), cy1 = std::min(ny_ - 1, Cell(box.y1, all_.y0));
        for (int64_t cy = cy0; cy <= cy1; ++cy)
            for (int64_t cx = cx0; cx <= cx1; ++cx)
                for (size_t j : cells_[size_t(cy * nx_ + cx)])
                    if (boxes_[j].Meets(box)) out.push_back(j);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

private:
    // The cell of a coordinate, clamped (a box may reach to infinity).
    int64_t Cell(double v, double origin) const {
        return static_cast<int64_t>(std::clamp((v - origin) / side_, -1.0, 1024.0));
    }
    const std::vector<PixelBox>& boxes_;
    PixelBox all_;
    double side_ = 64;
    int64_t nx_ = 0, ny_ = 0;
    std::vector<std::vector<size_t>> cells_;
};

// Contours lying on the fitted segment or its continuation, as the pieces of a trail that
// noise broke apart do: every pixel within the trail's width of its line and within a gap
// of its ends, none much brighter than the trail. Members of other strokes come with their
// stroke, not alone.
template <typename Taken>
std::vector<size_t> PiecesOnLine(const std::vector<TObjKontur>& contours, const BoxGrid& grid, size_t k,
                                 const TfunkkoefBlurr& fit, const Taken& taken, std::vector<size_t>& examined,
                                 double sigma, double background, double noise, double brightest) {
    std::vector<size_t> out;
    const double theta = fit.Angle / 180 * 3.14159265358979323846;
    const double c = std::cos(theta), s = std::sin(theta);
    const double s0 = sigma > 0 && sigma < 100 ? sigma : 1.5;
    const double width = 2 * s0 + 1;
    const double reach = fit.Length / 2 + Extension(fit.Length, s0);
    const double ceiling = 2 * (brightest - background) + 3 * noise;
    // A piece has pixels within `width` of the line and `reach` of the centre, so within
    // this box: the contours outside it are not read.
    const double hx = std::fabs(c) * reach + std::fabs(s) * width + 1;
    const double hy = std::fabs(s) * reach + std::fabs(c) * width + 1;
    PixelBox near{fit.X - hx, fit.Y - hy, fit.X + hx, fit.Y + hy};
    if (!std::isfinite(near.x0) || !std::isfinite(near.x1) || !std::isfinite(near.y0) || !std::isfinite(near.y1))
        near = {-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
    for (size_t j : grid.Meeting(near)) {
        const TObjKontur& o = contours[j];
        if (j != k) examined.push_back(j);
        if (j == k || taken(j) || o.State != 0 || o.Pixels.empty() || Lists(contours[k].Numbers, j))
            continue;
        if (o.Numbers.empty() && o.id_stroke >= 0) continue;
        // Most of its pixels near the line; a piece grown on the correlation frame is wider
        // than the trail.
        size_t near = 0;
        bool on = true;
        for (const pixel& p : o.Pixels) {
            const double along = (p.x - fit.X) * c + (p.y - fit.Y) * s;
            const double across = -(p.x - fit.X) * s + (p.y - fit.Y) * c;
            if (std::fabs(along) > reach || p.A - background > ceiling) {
                on = false;
                break;
            }
            if (std::fabs(across) <= width) ++near;
        }
        on = on && 5 * near >= 4 * o.Pixels.size();
        if (on) out.push_back(j);
    }
    return out;
}

constexpr int kJoinRounds = 6;

// A combined contour whose first fit measures a trail below this matched-filter SNR ends
// there. On star frames most combined contours are noise peaks grouped on a line, and the
// rounds that follow a trail along its line cost the most. A faint trail's first fit may
// hold only a part of it: at 5 some SNR-10 trails were measured from a piece only.
constexpr double kNoTrailSnr = 4;
// A first fit below half of that ends there whatever the start along the longest member
// gives: on star frames of 1024^2 to 8192^2 and 6,400 faint trails that start lifted a
// first fit over the test from 2.3 sigmas at the lowest, by at most 1.8 times.
constexpr double kNoRestartSnr = kNoTrailSnr / 2;

// The matched-filter SNR of a fitted segment: its model over the fitted pixels in noise
// sigmas; NaN where the fit holds no model or the noise is not known.
double FittedSnr(const TfunkkoefBlurr& fit, double noise) {
    if (fit.Model.empty() || !(noise > 0)) return std::numeric_limits<double>::quiet_NaN();
    double sum = 0;
    for (const pixel& p : fit.Model) sum += p.A * p.A;
    return std::sqrt(sum) / noise;
}

// The longest of a combined contour's members (the first of equal ones), or none: a
// contour of one member, or members without a length.
const TObjKontur* LongestMember(const std::vector<TObjKontur>& contours, const TObjKontur& contour) {
    if (contour.Numbers.size() < 2) return nullptr;
    const TObjKontur* longest = nullptr;
    for (const int32_t j : contour.Numbers) {
        if (j < 0 || size_t(j) >= contours.size()) continue;
        const TObjKontur& m = contours[size_t(j)];
        if (m.Length > 0 && std::isfinite(m.Length) && std::isfinite(m.Xw) && std::isfinite(m.Yw) &&
            std::isfinite(m.Angle) && (!longest || m.Length > longest->Length))
            longest = &m;
    }
    return longest;
}

// The segment's ends moved outwards to where the profile along its axis says the trail
// goes on: from each end outwards (up to `reach`) the end is put where the sum of the
// binned profile less half the trail's level per pixel of length is largest, the point
// of highest likelihood for an end in Gaussian noise. The fit alone moves an end only by
// what the few pixels beside it say.
TObjKontur ProfileEnds(const TObjKontur& contour, const TfunkkoefBlurr& fit, const std::vector<pixel>& band,
                       double background, double sigma, double reach) {
    TObjKontur start = contour;
    start.Xw = fit.X;
    start.Yw = fit.Y;
    start.Angle = fit.Angle;
    start.Length = fit.Length;
    if (!(fit.Length > 0) || !(reach > 0) || !(fit.A > 0)) return start;
    const double theta = fit.Angle / 180 * 3.14159265358979323846;
    const double c = std::cos(theta), s = std::sin(theta);
    const double half = fit.Length / 2;
    const auto bins = static_cast<size_t>(std::ceil(2 * (half + reach))) + 1;
    std::vector<double> profile(bins, 0.0);
    // Within two sigmas of the axis a trail puts 95 % of its light.
    for (const pixel& p : band) {
        const double along = (p.x - fit.X) * c + (p.y - fit.Y) * s;
        const double across = -(p.x - fit.X) * s + (p.y - fit.Y) * c;
        if (std::fabs(across) > 2 * sigma) continue;
        const double at = std::floor(along + half + reach);
        if (at >= 0 && at < double(bins)) profile[size_t(at)] += p.A - background;
    }
    const double level = 0.954 * fit.A / fit.Length;
    auto outwards = [&](double from, double step) {
        double sum = 0, best = 0, end = from;
        for (double t = from; std::fabs(t - from) <= reach; t += step) {
            const double at = std::floor(t + half + reach);
            if (at < 0 || at >= double(bins)) break;
            sum += profile[size_t(at)] - level / 2;
            if (sum > best) {
                best = sum;
                end = t + step;
            }
        }
        return end;
    };
    const double hi = outwards(half, 1.0), lo = outwards(-half, -1.0);
    const double mid = (hi + lo) / 2;
    start.Xw = fit.X + mid * c;
    start.Yw = fit.Y + mid * s;
    start.Length = hi - lo;
    return start;
}

// The larger move of the two ends of a fitted segment between two fits.
double EndsMoved(const TfunkkoefBlurr& a, const TfunkkoefBlurr& b) {
    auto end = [](const TfunkkoefBlurr& f, double side, double& x, double& y) {
        const double theta = f.Angle / 180 * 3.14159265358979323846;
        x = f.X + side * f.Length / 2 * std::cos(theta);
        y = f.Y + side * f.Length / 2 * std::sin(theta);
    };
    double worst = 0;
    for (double side : {-1.0, 1.0}) {
        double ax = 0, ay = 0, bx = 0, by = 0;
        end(a, side, ax, ay);
        // The angle may have turned by 180 degrees between the fits: the nearer end counts.
        end(b, side, bx, by);
        double d = std::hypot(ax - bx, ay - by);
        end(b, -side, bx, by);
        d = std::min(d, std::hypot(ax - bx, ay - by));
        worst = std::max(worst, d);
    }
    return worst;
}

// An end run out into the noise leaves the last fifth of the segment near the background,
// an end in place keeps it near the middle's level (0.8 of it for a 12-px trail, noise
// aside). Only an end below 0.75 of it is tried from other starts: on a star frame that
// leaves a seventh of the fits the restarts took for both ends of every trail; at 0.7 the
// 12-px trails at SNR 10 already lose what the restarts won. Which of the two ends is in doubt.
std::array<bool, 2> EndsInDoubt(const std::vector<pixel>& band, const TfunkkoefBlurr& fit, double background,
                                double s0) {
    constexpr double kRunOut = 0.75;
    const double theta = fit.Angle / 180 * 3.14159265358979323846;
    const double c = std::cos(theta), s = std::sin(theta);
    const double half = fit.Length / 2, fifth = fit.Length / 5;
    double sum[3] = {0, 0, 0};
    int n[3] = {0, 0, 0};
    for (const pixel& p : band) {
        const double along = (p.x - fit.X) * c + (p.y - fit.Y) * s;
        const double across = -(p.x - fit.X) * s + (p.y - fit.Y) * c;
        if (std::fabs(across) > s0 || std::fabs(along) > half) continue;
        const int i = along < -half + fifth ? 0 : along > half - fifth ? 2 : 1;
        sum[i] += p.A - background;
        ++n[i];
    }
    if (n[0] == 0 || n[1] == 0 || n[2] == 0) return {true, true};
    const double middle = sum[1] / n[1];
    if (!(middle > 0)) return {true, true};
    return {!(sum[0] / n[0] >= kRunOut * middle), !(sum[2] / n[2] >= kRunOut * middle)};
}

// At low SNR the fit's sum of squares along the trail has more than one minimum: an end
// that ran out into the noise (or a fit that started long) stays there. The segment is
// fitted again on one band around it from starts with each end in doubt drawn in by 0, 1/5
// or 2/5 of its length, and the least sum of squares kept.
std::vector<TfunkkoefBlurr> FitFromDrawnInEnds(const TStreakFitOptions& options, const TObjKontur& contour,
                                               const TfunkkoefBlurr& fit,
                                               const std::vector<const std::vector<pixel>*>& others, int32_t index,
                                               const Matrix2D<double>& frame, const Matrix2D<bool>& mask,
                                               double noise, double background, double sigma, double s0) {
    const std::vector<pixel> band =
        streakfit::BandPixels(fit.X, fit.Y, fit.Angle, fit.Length + 8 * s0, 3 * s0 + 1, frame, others);
    if (band.empty()) return {};
    const std::array<bool, 2> doubt = EndsInDoubt(band, fit, background, s0);
    if (!doubt[0] && !doubt[1]) return {};
    const double theta = fit.Angle / 180 * 3.14159265358979323846;
    const std::vector<double> drawnIn = {0.0, 0.2, 0.4}, kept = {0.0};
    std::vector<TfunkkoefBlurr> best;
    for (double a : doubt[0] ? drawnIn : kept)
        for (double b : doubt[1] ? drawnIn : kept) {
            const double lo = -fit.Length / 2 + a * fit.Length, hi = fit.Length / 2 - b * fit.Length;
            if (hi - lo < 2) continue;
            TObjKontur start = contour;
            start.Xw = fit.X + (lo + hi) / 2 * std::cos(theta);
            start.Yw = fit.Y + (lo + hi) / 2 * std::sin(theta);
            start.Angle = fit.Angle;
            start.Length = hi - lo;
            std::vector<TfunkkoefBlurr> again =
                FitWide(options, start, band, index, frame, mask, noise, background, sigma);
            // A fit that shrank below half the segment took up something else on the band (a
            // star's wing beside the trail).
            if (again.empty() || !(again.front().Length >= 0.5 * fit.Length)) continue;
            // The same pixels for every start: the smaller RMS is the smaller sum of squares.
            if (best.empty() || again.front().rms < best.front().rms) best = std::move(again);
        }
    return best;
}

// The box that a band of `length` along a fit and `width` to each side lies within.
PixelBox BandBox(const TfunkkoefBlurr& fit, double length, double width) {
    const double reach = length / 2 + 2 * width + 1;
    return {fit.X - reach, fit.Y - reach, fit.X + reach, fit.Y + reach};
}

// Whether a streak fitted on a contour's own pixels has light along it: fitted again, from
// it, on a band along it and past its ends (the background plate measured there), its
// model reaches `atLeast` matched-filter sigmas.
bool LightAlong(const TStreakFitOptions& options, const TObjKontur& contour, const TfunkkoefBlurr& fit,
                const std::vector<const std::vector<pixel>*>& others, int32_t index, const Matrix2D<double>& frame,
                const Matrix2D<bool>& mask, double noise, double background, double sigma, double s0,
                double atLeast) {
    std::vector<pixel> band = streakfit::BandPixels(fit.X, fit.Y, fit.Angle, fit.Length + 2 * Extension(fit.Length, s0),
                                                    3 * s0 + 1, frame, others);
    if (band.empty()) return false;
    TObjKontur start = contour;
    start.Xw = fit.X;
    start.Yw = fit.Y;
    start.Angle = fit.Angle;
    start.Length = fit.Length;
    const std::vector<TfunkkoefBlurr> again =
        FitWide(options, start, std::move(band), index, frame, mask, noise, background, sigma, true);
    return !again.empty() && FittedSnr(again.front(), noise) >= atLeast;
}

}  // namespace

namespace {

// What fitting one streak contour gives: its result, the contours it joined (taken from
// then on; a streak among them is reported as a part) and every contour whose being taken
// the fit asked about.
struct TrailOutcome {
    VihodExt result;
    std::vector<size_t> joined;
    std::vector<size_t> examined;
    std::exception_ptr error;
    int64_t fits = 0;
};

// The fit of streak contour k; `taken(j)` says whether an earlier streak took contour j.
template <typename Taken>
TrailOutcome FitTrail(const TStreakFitOptions& options, const std::vector<TObjKontur>& contours, const BoxGrid& grid,
                      size_t k, const Taken& takenBefore, const Matrix2D<double>& frame, const Matrix2D<bool>& mask,
                      double noise, double background, double sigma, const TObjKontur* start = nullptr) {
    const int32_t strobeSize = options.strobeSide;
    TrailOutcome out;
    struct FitsCounted {
        TrailOutcome& out;
        const int64_t before = fitsMade;
        ~FitsCounted() { out.fits = fitsMade - before; }
    } counted{out};
    const TObjKontur& contour = start ? *start : contours[k];
    VihodExt& result = out.result;
    std::vector<size_t>& joined = out.joined;
    const auto taken = [&](size_t j) {
        return takenBefore(j) || std::find(joined.begin(), joined.end(), j) != joined.end();
    };
    streakfit::PreparedContour prepared = streakfit::PrepareContour(
        options.background, contour, static_cast<int32_t>(k), frame, mask, noise, background);
    std::vector<TFittObject>& objects = prepared.objects;
    if (!prepared.ready) {
        result = SetFailNeos(objects.front(), strobeSize, background, noise, prepared.failure);
        return out;
    }
    // The fit reads the frame around the contour too: the trail's wings and ends below
    // the contour's threshold carry much of what places it, at low SNR most. Pieces of
    // the same trail that the contour missed are joined, and the trail fitted again.
    std::vector<pixel> own = contour.Pixels;
    // The other contours that reach into the box: the pixel readers below look at no
    // others.
    auto othersOf = [&](const PixelBox& box) {
        std::vector<const std::vector<pixel>*> others;
        for (size_t j : grid.Meeting(box))
            if (j != k && !Lists(contour.Numbers, j) &&
                std::find(joined.begin(), joined.end(), j) == joined.end())
                others.push_back(&contours[j].Pixels);
        return others;
    };
    const double s0 = sigma > 0 && sigma < 100 ? sigma : 1.5;
    const std::vector<pixel> widened =
        streakfit::WidenedPixels(own, frame, othersOf(BoxOf(own).Grown(WingMargin(sigma))), WingMargin(sigma));
    // The first fits decide whether the rounds run and where they start (most contours
    // of a star frame are noise that ends at the test below); the rounds' fits measure.
    std::vector<TfunkkoefBlurr> fits =
        FitWide(options, contour, widened, static_cast<int32_t>(k), frame, mask, noise, background, sigma, true);
    // A combined contour's axis runs through all its members: a noise blob grouped with a
    // faint trail's piece beside it turns the start across the trail, and the fit stays
    // there. It is started along its longest member too, and the smaller sum of squares
    // kept.
    if (const TObjKontur* longest = LongestMember(contours, contour);
        longest && !fits.empty() && !(FittedSnr(fits.front(), noise) < kNoRestartSnr)) {
        TObjKontur start = contour;
        start.Xw = longest->Xw;
        start.Yw = longest->Yw;
        start.Angle = longest->Angle;
        start.Length = longest->Length;
        std::vector<TfunkkoefBlurr> along =
            FitWide(options, start, widened, static_cast<int32_t>(k), frame, mask, noise, background, sigma, true);
        // The same pixels for both starts: the smaller RMS is the smaller sum of squares.
        if (!along.empty() && along.front().rms < fits.front().rms) fits = std::move(along);
    }
    // Noise that the combining grouped ends before the rounds, with the code bpx.
    if (!fits.empty() && FittedSnr(fits.front(), noise) < kNoTrailSnr) {
        result = SetFailNeos(objects.front(), strobeSize, background, noise, bcBpx);
        return out;
    }
    // A segment fitted shorter than half the blur sigma is a point's image, and its angle
    // is noise: there is no line to look along for the rest of a trail, nor ends to
    // draw in. A faint trail's contour gives its first fit most of the trail's length.
    const bool point = !fits.empty() && fits.front().Length < 0.5 * s0;
    // Each round reads a band along the fitted segment, past its ends: the part of a
    // faint trail that no contour held comes into the fit, and pieces on the line join.
    for (int round = 0; round < kJoinRounds && !fits.empty() && !point; ++round) {
        const TfunkkoefBlurr last = fits.front();
        for (size_t j : PiecesOnLine(contours, grid, k, last, taken, out.examined, sigma, background, noise,
                                     Brightest(contour.Pixels))) {
            joined.push_back(j);
            own.insert(own.end(), contours[j].Pixels.begin(), contours[j].Pixels.end());
        }
        const double bandLength = last.Length + 2 * Extension(last.Length, s0), bandWidth = 3 * s0 + 1;
        // The band lies within its half diagonal of the segment's centre.
        const double bandReach = bandLength / 2 + 2 * bandWidth + 1;
        const PixelBox bandBox{last.X - bandReach, last.Y - bandReach, last.X + bandReach, last.Y + bandReach};
        const std::vector<const std::vector<pixel>*> others =
            othersOf(BoxOf(own).Grown(WingMargin(sigma)).Joined(bandBox));
        std::vector<pixel> pixels = streakfit::WidenedPixels(own, frame, others, WingMargin(sigma));
        std::vector<pixel> band =
            streakfit::BandPixels(last.X, last.Y, last.Angle, bandLength, bandWidth, frame, others);
        pixels.insert(pixels.end(), band.begin(), band.end());
        // Where both hold a pixel the contour's own value stays (the earlier).
        std::stable_sort(pixels.begin(), pixels.end(), [](const pixel& a, const pixel& b) {
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        });
        pixels.erase(std::unique(pixels.begin(), pixels.end(),
                                 [](const pixel& a, const pixel& b) { return a.x == b.x && a.y == b.y; }),
                     pixels.end());
        const TObjKontur start = ProfileEnds(contour, last, band, background, s0, Extension(last.Length, s0));
        std::vector<TfunkkoefBlurr> again = FitWide(options, start, std::move(pixels), static_cast<int32_t>(k),
                                                    frame, mask, noise, background, sigma);
        if (again.empty()) break;
        fits = std::move(again);
        // Done when the ends stay (the centre may move only so far in one fit).
        if (EndsMoved(last, fits.front()) < 1) break;
    }
    if (!fits.empty() && !point) {
        const TfunkkoefBlurr& f = fits.front();
        // The band of FitFromDrawnInEnds.
        std::vector<TfunkkoefBlurr> settled =
            FitFromDrawnInEnds(options, contour, f, othersOf(BandBox(f, f.Length + 8 * s0, 3 * s0 + 1)),
                               static_cast<int32_t>(k), frame, mask, noise, background, sigma, s0);
        if (!settled.empty()) fits = std::move(settled);
    }
    if (fits.empty()) {
        std::vector<TXYA> pixels = GetStrobPixels(objects);
            fits = make_alm_neosAnomalPixel_analytic(pixels, 0, options.iterationLimit, objects, sigma, options.anomalous.rounds,
                                                 options.anomalous.percent, options.anomalous.sigmas, options.anomalous.minimumPixels, false);
        // The pixels around the contour hold no light above their plate: fitted on its own
        // pixels, raised to the plate where below it, noise gives a streak too. A combined
        // contour ends there with bpx unless the light goes on along the streak found (the
        // piece of a trail beside a noise peak): following the trail from there costs the most.
        if (contour.Numbers.size() >= 2 && !fits.empty()) {
            const TfunkkoefBlurr& f = fits.front();
            const PixelBox box = BandBox(f, f.Length + 2 * Extension(f.Length, s0), 3 * s0 + 1);
            if (!LightAlong(options, contour, f, othersOf(box), static_cast<int32_t>(k), frame, mask, noise,
                            background, sigma, s0, kNoTrailSnr)) {
                result = SetFailNeos(objects.front(), strobeSize, background, noise, bcBpx);
                return out;
            }
        }
    }
    // The trail followed where it goes on past the fitted ends; where it still does, the
    // fit measured a piece of it.
    const bool piece = streakfit::FollowTrail(
        options, contour, fits,
        [&](double x0, double y0, double x1, double y1) { return othersOf({x0, y0, x1, y1}); },
        static_cast<int32_t>(k), frame, mask, noise, background, sigma);
    result = TfunkkoefBlurr_To_VihodExt(fits.front(), objects.front(), strobeSize, background, noise,
                                        piece ? bcPartStroke : bcOk);
    return out;
}

// Whether two fitted segments are one: each end of either within `width` of an end of the
// other (the angles may differ by 180 degrees).
bool SameSegment(const VihodExt& a, const VihodExt& b, double width) {
    if (!(a.Length > 0) || !(b.Length > 0)) return false;
    const auto end = [](const VihodExt& f, double side) {
        const double t = f.Angle / 180 * 3.14159265358979323846;
        return std::pair{f.X + side * f.Length / 2 * std::cos(t), f.Y + side * f.Length / 2 * std::sin(t)};
    };
    const auto near = [&](std::pair<double, double> p, std::pair<double, double> q) {
        return std::hypot(p.first - q.first, p.second - q.second) <= width;
    };
    return (near(end(a, -1), end(b, -1)) && near(end(a, 1), end(b, 1))) ||
           (near(end(a, -1), end(b, 1)) && near(end(a, 1), end(b, -1)));
}

// The streaks fitted whole that give the segment of an earlier one kept again: pieces of
// one trail, each followed along it onto the whole of it.
std::vector<size_t> RepeatedTrails(const std::vector<VihodExt>& results, const std::vector<size_t>& trails,
                                   double sigma) {
    const double width = 2 * (sigma > 0 && sigma < 100 ? sigma : 1.5);
    std::vector<size_t> whole;
    for (size_t k : trails)
        if (k < results.size() && results[k].Code == bcOk && results[k].Model == prLong &&
            std::isfinite(results[k].X) && std::isfinite(results[k].Y))
            whole.push_back(k);
    // Segments that are one have centres within the width: found by x, taken in order.
    std::vector<size_t> byX(whole.size());
    for (size_t i = 0; i < byX.size(); ++i) byX[i] = i;
    std::sort(byX.begin(), byX.end(), [&](size_t a, size_t b) { return results[whole[a]].X < results[whole[b]].X; });
    std::vector<std::pair<size_t, size_t>> same;
    for (size_t u = 0; u < byX.size(); ++u)
        for (size_t v = u + 1; v < byX.size(); ++v) {
            const VihodExt &a = results[whole[byX[u]]], &b = results[whole[byX[v]]];
            if (b.X - a.X > width) break;
            if (SameSegment(a, b, width)) same.emplace_back(std::min(byX[u], byX[v]), std::max(byX[u], byX[v]));
        }
    std::sort(same.begin(), same.end());
    std::vector<bool> repeat(whole.size(), false);
    std::vector<size_t> repeats;
    for (const auto& [i, j] : same)
        if (!repeat[i] && !repeat[j]) {
            repeat[j] = true;
            repeats.push_back(whole[j]);
        }
    return repeats;
}

// Below this many streak contours they are fitted on the calling thread alone.
constexpr size_t kThreadedTrails = 16;
// A lone trail's fit takes milliseconds and needs nothing of the others': two are worth
// sharing out (a strip has a few, and on one thread they held the others idle).
constexpr size_t kThreadedLoneTrails = 2;

// The streak contours, those with members; an entry the caller did not provide is not
// written.
std::vector<size_t> Trails(const std::vector<TObjKontur>& contours, const std::vector<VihodExt>& results) {
    std::vector<size_t> trails;
    for (size_t k = 0; k < contours.size() && k < results.size(); ++k)
        if (!contours[k].Numbers.empty()) trails.push_back(k);
    return trails;
}

}  // namespace

bool TStreakFitOptions::IsValid(std::string* why) const {
    std::string inner;
    if (!background.IsValid(&inner)) {
        if (why) *why = "background." + inner;
        return false;
    }
    if (!anomalous.IsValid(&inner)) {
        if (why) *why = "anomalous." + inner;
        return false;
    }
    if (iterationLimit < 0) {
        if (why) *why = "iterationLimit = " + std::to_string(iterationLimit) + ": below 0";
        return false;
    }
    if (strobeSide < 1) {
        if (why) *why = "strobeSide = " + std::to_string(strobeSide) + ": not a side of pixels above 0";
        return false;
    }
    return true;
}

void fitting_neos_corr(const TStreakFitOptions& options, const vastrelMath::TRunFiles& files,
                       const std::vector<TObjKontur>& contours, const Matrix2D<double>& frame,
                       const Matrix2D<bool>& mask, double noise, double background, double sigma,
                       std::vector<VihodExt>& results, TStreakFitSummary* summary) {
    fitting_neos_corr(options, files, contours, frame, mask, noise, background, sigma, results,
                      Trails(contours, results).size() >= kThreadedTrails ? vastrelMath::WorkerThreads() : 1,
                      summary);
}

void fitting_neos_corr(const TStreakFitOptions& options, const vastrelMath::TRunFiles& files,
                       const std::vector<TObjKontur>& contours, const Matrix2D<double>& frame,
                       const Matrix2D<bool>& mask, double noise, double background, double sigma,
                       std::vector<VihodExt>& results, int threads, TStreakFitSummary* summary) {
    std::string why;
    if (!options.IsValid(&why)) vastrelUtils::ThrowErrCode(5, "streak fit options: " + why);
    const int32_t strobeSize = options.strobeSide;
    vastrelUtils::slog(files.log, "Start fitting_neos_corr");
    // Contours joined to a streak fitted before; a streak among them is reported as a part.
    std::vector<bool> taken(contours.size(), false);
    std::vector<PixelBox> boxes;
    boxes.reserve(contours.size());
    for (const TObjKontur& c : contours) boxes.push_back(BoxOf(c.Pixels));
    const BoxGrid grid(boxes);
    const std::vector<size_t> trails = Trails(contours, results);

    const auto fit = [&](size_t k, const auto& takenBefore) {
        return FitTrail(options, contours, grid, k, takenBefore, frame, mask, noise, background, sigma);
    };
    int64_t fits = 0;
    const auto commit = [&](size_t k, const TrailOutcome& o) {
        fits += o.fits;
        results[k] = o.result;
        for (size_t j : o.joined) {
            taken[j] = true;
            // A streak joined here is a part of this one.
            if (!contours[j].Numbers.empty() && j < results.size())
                results[j] = SetFailNeos(vastrelMath::ObjKonturToFittObject(contours[j], static_cast<int32_t>(j)),
                                         strobeSize, background, noise, bcPartStroke);
        }
    };
    const auto takenNow = [&](size_t j) { return bool(taken[j]); };

    // In order, each streak seeing what the ones before it took. With processors to spare
    // every streak is first fitted on its own as though none were taken, at once; then, in
    // order, a fit is kept where none of the contours it asked about has been taken since
    // (on a star frame nearly all), and made again where one has: the results are those
    // of the fits in order.
    std::vector<TrailOutcome> ahead;
    if (threads > 1 && trails.size() > 1) {
        ahead.resize(trails.size());
        vastrelMath::ParallelFor(trails.size(), threads, [&](uint64_t i) {
            try {
                ahead[i] = fit(trails[i], [](size_t) { return false; });
            } catch (...) {
                ahead[i].error = std::current_exception();
            }
        });
    }
    for (size_t i = 0; i < trails.size(); ++i) {
        const size_t k = trails[i];
        if (taken[k]) continue;
        const bool kept = !ahead.empty() && std::none_of(ahead[i].examined.begin(), ahead[i].examined.end(),
                                                         [&](size_t j) { return bool(taken[j]); });
        if (kept) {
            if (ahead[i].error) std::rethrow_exception(ahead[i].error);
            commit(k, ahead[i]);
        } else {
            commit(k, fit(k, takenNow));
        }
    }
    // Two pieces of one trail, each followed along it onto the whole, measure it twice: the
    // later is reported as a part (its fit kept, as for a piece whose trail goes on).
    for (size_t k : RepeatedTrails(results, trails, sigma)) results[k].Code = bcPartStroke;
    vastrelUtils::slog(files.log, "End fitting_neos_corr");
    if (!summary) return;
    TStreakFitSummary s;
    s.state = TStreakFitSummary::State::Fitted;
    s.message = "fitted";
    s.fits = fits;
    for (size_t k : trails) {
        const VihodExt& r = results[k];
        ++s.objects;
        if (r.Code == bcPartStroke)
            ++s.pieces;
        else if (r.Code != bcOk)
            ++s.failed;
        // ALGLIB's stops: 1, 2 and 4 are tolerances met, 5 the iteration limit.
        if (r.Code == bcOk || r.Code == bcPartStroke) {
            s.converged += r.Termination >= 1 && r.Termination <= 4;
            s.iterationLimit += r.Termination == 5;
        }
        s.iterations += r.Iterations;
    }
    *summary = s;
}

std::vector<size_t> FitLoneTrails(const TStreakFitOptions& options, const std::vector<TObjKontur>& contours,
                                  const std::vector<size_t>& candidates, const Matrix2D<double>& frame,
                                  const Matrix2D<bool>& mask, double noise, double background, double sigma,
                                  std::vector<VihodExt>& results, TStreakFitSummary* summary,
                                  const std::vector<TLineStart>& starts) {
    const size_t n = std::count_if(candidates.begin(), candidates.end(),
                                   [&](size_t k) { return k < contours.size() && k < results.size(); });
    return FitLoneTrails(options, contours, candidates, frame, mask, noise, background, sigma, results, summary,
                         starts, n >= kThreadedLoneTrails ? vastrelMath::WorkerThreads() : 1);
}

std::vector<size_t> FitLoneTrails(const TStreakFitOptions& options, const std::vector<TObjKontur>& contours,
                                  const std::vector<size_t>& candidates, const Matrix2D<double>& frame,
                                  const Matrix2D<bool>& mask, double noise, double background, double sigma,
                                  std::vector<VihodExt>& results, TStreakFitSummary* summary,
                                  const std::vector<TLineStart>& starts, int threads) {
    std::string why;
    if (!options.IsValid(&why)) vastrelUtils::ThrowErrCode(5, "streak fit options: " + why);
    std::vector<size_t> which;
    for (size_t k : candidates)
        if (k < contours.size() && k < results.size()) which.push_back(k);
    if (which.empty()) return {};
    std::vector<PixelBox> boxes;
    boxes.reserve(contours.size());
    for (const TObjKontur& c : contours) boxes.push_back(BoxOf(c.Pixels));
    const BoxGrid grid(boxes);
    std::vector<TrailOutcome> fitted(which.size());
    const double s0 = sigma > 0 && sigma < 100 ? sigma : 1.5;
    vastrelMath::ParallelFor(which.size(), threads, [&](uint64_t i) {
        try {
            // A piece with a line to follow starts there, the band along it read as its own.
            std::optional<TObjKontur> along;
            if (const size_t at = size_t(std::find(candidates.begin(), candidates.end(), which[i]) - candidates.begin());
                at < starts.size() && starts[at].length > 0 && std::isfinite(starts[at].x) &&
                std::isfinite(starts[at].y) && std::isfinite(starts[at].angle)) {
                const TLineStart& l = starts[at];
                along = contours[which[i]];
                along->Xw = l.x;
                along->Yw = l.y;
                along->Angle = l.angle;
                along->Length = l.length;
                const double reach = l.length / 2 + 3 * s0 + 2;
                std::vector<const std::vector<pixel>*> others;
                for (size_t j : grid.Meeting({l.x - reach, l.y - reach, l.x + reach, l.y + reach}))
                    if (j != which[i]) others.push_back(&contours[j].Pixels);
                others.push_back(&along->Pixels);
                std::vector<pixel> band = streakfit::BandPixels(l.x, l.y, l.angle, l.length, 3 * s0 + 1, frame, others);
                along->Pixels.insert(along->Pixels.end(), band.begin(), band.end());
            }
            fitted[i] = FitTrail(options, contours, grid, which[i], [](size_t) { return false; }, frame, mask, noise,
                                 background, sigma, along ? &*along : nullptr);
        } catch (...) {
            fitted[i].error = std::current_exception();
        }
    });
    // A star's image, or two stars' in one contour, fits a segment of a few sigmas; a
    // trail's is longer.
    std::vector<size_t> measured;
    TStreakFitSummary s;
    for (size_t i = 0; i < which.size(); ++i) {
        if (fitted[i].error) std::rethrow_exception(fitted[i].error);
        const VihodExt& r = fitted[i].result;
        s.fits += fitted[i].fits;
        if ((r.Code != bcOk && r.Code != bcPartStroke) || r.Model != prLong || !(r.Length >= kTrailLengthSigmas * s0))
            continue;
        results[which[i]] = r;
        measured.push_back(which[i]);
    }
    // A piece followed along its line onto a trail already measured (by a combined
    // contour or another piece) reports it again: it is a part of that one.
    std::vector<size_t> all = Trails(contours, results);
    all.insert(all.end(), measured.begin(), measured.end());
    for (size_t k : RepeatedTrails(results, all, sigma))
        if (std::find(measured.begin(), measured.end(), k) != measured.end()) results[k].Code = bcPartStroke;
    for (size_t k : measured) {
        const VihodExt& r = results[k];
        ++s.objects;
        s.pieces += r.Code == bcPartStroke;
        s.converged += r.Termination >= 1 && r.Termination <= 4;
        s.iterationLimit += r.Termination == 5;
        s.iterations += r.Iterations;
    }
    if (summary) {
        s.state = TStreakFitSummary::State::Fitted;
        s.message = "fitted";
        *summary = s;
    }
    return measured;
}

VihodExt TfunkkoefBlurr_To_VihodExt(const TfunkkoefBlurr& record, const TFittObject& object,
                                    int32_t strobeSize, double background, double noise,
                                    BlobCode code) {
    VihodExt r = streakfit::ResultHead(object, code);
    r.Index = object.Number;
    r.X = record.X;
    r.Y = record.Y;
    r.A = record.A;
    r.sig = record.Sigma;
    r.rms = record.rms;
    r.Iterations = record.Iterations;
    r.Termination = record.Termination;
    r.Angle = record.Angle;
    r.Length = record.Length;
    r.PixelCount = static_cast<int32_t>(object.Pixels.size());
    r.Pixels = object.Pixels;
    vastrelMath::CalcAndCheckSomeFittParams(object, strobeSize, background, noise, r);
    return r;
}

VihodExt SetFailNeos(const TFittObject& object, int32_t strobeSize, double background,
                     double noise, BlobCode code) {
    VihodExt r = streakfit::ResultHead(object, code);
    r.Index = object.Number;
    r.X = object.Peak.X;
    r.Y = object.Peak.Y;
    // Angle and length are the fit's; a failed fit has none.
    r.Angle = 0;
    r.Length = 0;
    vastrelMath::CalcAndCheckSomeFittParams(object, strobeSize, background, noise, r);
    return r;
}

std::vector<TXYA> GetStrobPixels(const std::vector<TFittObject>& objects) {
    return streakfit::StrobPixels(objects);
}

std::vector<TfunkkoefBlurr> pIterations_alm_neos_analytic(const FittingNeighbours::TAnomalousPixelOptions& anomalous,
                                                          const std::vector<TFittObject>& objects, double /*unused*/,
                                                          int32_t iterLimit, double sigma, bool fitSigma) {
    std::vector<TXYA> pixels = GetStrobPixels(objects);
    return make_alm_neosAnomalPixel_analytic(pixels, 0.0, iterLimit, objects, sigma, anomalous.rounds,
                                             anomalous.percent, anomalous.sigmas, anomalous.minimumPixels, fitSigma);
}

int compare(double a, double b) {
    if (a < b) return -1;
    if (a > b) return 1;
    return 0;
}

void searchMaxSize(const std::vector<const TObjKontur*>& contours, int32_t& width,
                   int32_t& height) {
    for (const TObjKontur* c : contours) {
        if (c == nullptr) continue;
        width = std::max(width, c->Strob.xmax - c->Strob.xmin + 1);
        height = std::max(height, c->Strob.ymax - c->Strob.ymin + 1);
    }
}

void SearchMinMax(const std::vector<pixel>& pixels, int32_t& xmin, int32_t& ymin, int32_t& xmax,
                  int32_t& ymax) {
    vastrelMath::searchMinMaxXY(pixels, xmin, ymin, xmax, ymax);
}

}  // namespace NeosKeltranaAnalytic
