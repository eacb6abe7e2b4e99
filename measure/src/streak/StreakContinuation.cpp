#include "StreakContinuation.h"

#include <algorithm>
#include <cmath>

#include "StreakContours.h"
#include "vastrel/numerics/LineBand.h"
#include "vastrel/numerics/VectorMath.h"

namespace streakfit {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The least level, as a share of the segment's, of light past an end that counts as the
// trail going on.
constexpr double kLevel = 0.3;

double Sigma(double sigma) { return sigma > 0 && sigma < 100 ? sigma : 1.5; }

// The model's blur reaches past the fitted end: what lies beyond this is not the segment's.
double Gap(double s0) { return 1.5 * s0; }
double Stretch(double length, double s0) { return std::max(6 * s0, 2 * length); }

// The fitted trail's level on its axis, per pixel.
double Peak(const NeosKeltranaAnalytic::TfunkkoefBlurr& fit, double s0) {
    return fit.A > 0 && std::isfinite(fit.A) ? fit.A / fit.Length / (std::sqrt(2 * kPi) * s0) : 0;
}

// erfc is 0 in doubles from about 27.3 on.
constexpr double kNoTail = 27.5;

// The pixels past an end that LightPastEnds reads, as columns; the first `n` entries of
// each are the pixels read (the columns only grow, so a row's pixels go in unchecked).
struct PastEndPixels {
    std::vector<double> along, v, w, w2, z, tail;
    size_t n = 0;
    void Clear() { n = 0; }
    // Room for `more` pixels after the first n.
    void Room(size_t more) {
        if (along.size() >= n + more) return;
        const size_t size = std::max(n + more, 2 * along.size());
        for (std::vector<double>* c : {&along, &v, &w, &w2, &z, &tail}) c->resize(size);
    }
};

PastEndPixels& ThreadPastEndPixels() {
    thread_local PastEndPixels pixels;
    return pixels;
}

bool Usable(const NeosKeltranaAnalytic::TfunkkoefBlurr& fit) {
    return std::isfinite(fit.X) && std::isfinite(fit.Y) && std::isfinite(fit.Angle) && fit.Length > 0 &&
           fit.Length < 1e5;
}

}  // namespace

double PastEndsReach(const NeosKeltranaAnalytic::TfunkkoefBlurr& fit, double sigma) {
    const double s0 = Sigma(sigma);
    return fit.Length / 2 + Gap(s0) + Stretch(fit.Length, s0) + 4 * s0 + 2;
}

PastEnds LightPastEnds(const NeosKeltranaAnalytic::TfunkkoefBlurr& fit, const Matrix2D<double>& frame,
                       double background, double noise, double sigma, int only) {
    PastEnds out;
    const double s0 = Sigma(sigma);
    // A segment longer than the frame is across is no trail on it (and its stretches would
    // read the whole frame).
    if (frame.empty() || !(noise > 0) || !std::isfinite(noise) || !std::isfinite(background) || !Usable(fit) ||
        fit.Length > double(frame.rows + frame.cols))
        return out;
    const double theta = fit.Angle / 180 * kPi;
    const double c = std::cos(theta), s = std::sin(theta);
    const double width = 2 * s0;
    const double a0 = fit.Length / 2 + Gap(s0);
    const auto bins = static_cast<size_t>(std::ceil(Stretch(fit.Length, s0)));
    const auto shortest = static_cast<size_t>(std::ceil(2 * s0));
    const double blur = fit.Sigma > 0 && fit.Sigma < 100 ? fit.Sigma : s0;
    // A pixel far above the trail's level is something else (a star's core).
    const double peak = Peak(fit, blur);
    const double ceiling = peak + 4 * noise;
    for (int end = 0; end < 2; ++end) {
        if (only >= 0 && end != only) continue;
        const double side = end == 0 ? -1.0 : 1.0;
        const double a1 = a0 + double(bins);
        double xs[4], ys[4];
        int i = 0;
        for (double a : {a0, a1})
            for (double w : {-width, width}) {
                xs[i] = fit.X + side * a * c - w * s;
                ys[i] = fit.Y + side * a * s + w * c;
                ++i;
            }
        const double bx0 = std::max(0.0, std::floor(*std::min_element(xs, xs + 4)));
        const double bx1 = std::min(double(frame.cols) - 1, std::ceil(*std::max_element(xs, xs + 4)));
        const double by0 = std::max(0.0, std::floor(*std::min_element(ys, ys + 4)));
        const double by1 = std::min(double(frame.rows) - 1, std::ceil(*std::max_element(ys, ys + 4)));
        if (bx1 < bx0 || by1 < by0) continue;
        // Per bin of length: the light weighted as the trail across, and the weights squared.
        // The pixels of the stretch are gathered first, their exponentials and erfcs taken
        // together, and summed in the order they were read.
        std::vector<double> sum(bins, 0.0), weight2(bins, 0.0);
        PastEndPixels& px = ThreadPastEndPixels();
        px.Clear();
        for (auto py = uint64_t(by0); py <= uint64_t(by1); ++py) {
            // Only the stretch of the row that crosses the band is read (the box of a band
            // askew is mostly outside it); a pixel of margin, the test below decides.
            double from = bx0, to = bx1;
            const double dy = double(py) - fit.Y;
            vastrelMath::NarrowToBand(from, to, side * c, side * dy * s - side * fit.X * c - a0, 0, double(bins));
            vastrelMath::NarrowToBand(from, to, -s, dy * c + fit.X * s, -width, width);
            if (!(from <= to)) continue;
            px.Room(size_t(uint64_t(to) - uint64_t(from) + 1));
            const double rowAlong = (double(py) - fit.Y) * s, rowAcross = (double(py) - fit.Y) * c;
            const double* row = &frame(py, 0);
            size_t k = px.n;
            for (auto x = uint64_t(from); x <= uint64_t(to); ++x) {
                const double along = side * ((double(x) - fit.X) * c + rowAlong) - a0;
                const double across = -(double(x) - fit.X) * s + rowAcross;
                if (along < 0 || along >= double(bins) || std::fabs(across) > width) continue;
                const double v = row[x] - background;
                if (!std::isfinite(v) || v > ceiling) continue;
                px.along[k] = along;
                px.v[k] = v;
                px.w[k] = -across * across / (2 * s0 * s0);
                if (blur != s0) px.w2[k] = -across * across / (2 * blur * blur);
                // Less the segment's own blurred end, where it reaches (the tail function
                // is exactly 0 further out).
                const double u = along + a0 - fit.Length / 2;
                px.z[k] = u / (std::sqrt(2.0) * blur);
                ++k;
            }
            px.n = k;
        }
        const size_t n = px.n;
        vastrelMath::vecmath::Exp(px.w.data(), px.w.data(), n);
        if (blur != s0) vastrelMath::vecmath::Exp(px.w2.data(), px.w2.data(), n);
        vastrelMath::vecmath::Erfc(px.z.data(), px.tail.data(), n);
        for (size_t k = 0; k < n; ++k) {
            const double w = px.w[k];
            const double model =
                px.z[k] >= kNoTail ? 0.0 : peak * 0.5 * px.tail[k] * (blur == s0 ? w : px.w2[k]);
            sum[size_t(px.along[k])] += w * (px.v[k] - model);
            weight2[size_t(px.along[k])] += w * w;
        }
        // Sums over the first b bins.
        std::vector<double> total(bins + 1, 0.0), total2(bins + 1, 0.0);
        for (size_t b = 0; b < bins; ++b) {
            total[b + 1] = total[b] + sum[b];
            total2[b + 1] = total2[b] + weight2[b];
        }
        // A trail going on has about the segment's level all along the stretch: a few per
        // cent of it (the PSF's wings beyond the model's at a high SNR) is not a trail, nor
        // is a star further out with sky between it and the end.
        auto level = [&](size_t from, size_t to) {
            return total[to] - total[from] >= kLevel * peak * (total2[to] - total2[from]);
        };
        for (size_t b = shortest; b <= bins; ++b) {
            if (!(total2[b] > 0)) continue;
            const double snr = total[b] / (noise * std::sqrt(total2[b]));
            if (snr > out.snr[size_t(end)] && level(0, b / 2) && level(b / 2, b)) {
                out.snr[size_t(end)] = snr;
                out.stretch[size_t(end)] = Gap(s0) + double(b);
            }
        }
    }
    return out;
}

std::vector<NeosKeltranaAnalytic::TfunkkoefBlurr> FollowPastEnds(
    const NeosKeltranaAnalytic::TStreakFitOptions& options, const TObjKontur& contour, const NeosKeltranaAnalytic::TfunkkoefBlurr& fit,
    const PastEnds& past, const std::vector<const std::vector<pixel>*>& others, int32_t index,
    const Matrix2D<double>& frame, const Matrix2D<bool>& mask, double noise, double background, double sigma) {
    if (!GoesOn(past) || !Usable(fit)) return {};
    const double s0 = Sigma(sigma);
    const double theta = fit.Angle / 180 * kPi;
    const double c = std::cos(theta), s = std::sin(theta);
    const double lo = -fit.Length / 2 - (past.snr[0] >= kGoesOn ? past.stretch[0] : 0);
    const double hi = fit.Length / 2 + (past.snr[1] >= kGoesOn ? past.stretch[1] : 0);
    const double mid = (lo + hi) / 2, x = fit.X + mid * c, y = fit.Y + mid * s;
    const double bandWidth = 3 * s0 + 1;
    // Contours lying along the drawn-out segment are the trail's pieces: most of their
    // pixels within its width, none much brighter than it.
    const double ceiling = 2 * Peak(fit, s0) + 3 * noise;
    std::vector<const std::vector<pixel>*> kept;
    for (const std::vector<pixel>* o : others) {
        size_t near = 0;
        bool bright = false;
        for (const pixel& p : *o) {
            const double along = (p.x - x) * c + (p.y - y) * s;
            const double across = -(p.x - x) * s + (p.y - y) * c;
            if (p.A - background > ceiling) bright = true;
            if (std::fabs(across) <= 2 * s0 + 1 && std::fabs(along) <= (hi - lo) / 2 + 2 * s0) ++near;
        }
        if (bright || o->empty() || 5 * near < 4 * o->size()) kept.push_back(o);
    }
    const std::vector<pixel> band = BandPixels(x, y, fit.Angle, hi - lo + 8 * s0, bandWidth, frame, kept);
    if (band.empty()) return {};
    std::vector<NeosKeltranaAnalytic::TfunkkoefBlurr> best;
    for (const auto& [from, to] : {std::pair{-fit.Length / 2, fit.Length / 2}, std::pair{lo, hi}}) {
        TObjKontur start = contour;
        start.Xw = fit.X + (from + to) / 2 * c;
        start.Yw = fit.Y + (from + to) / 2 * s;
        start.Angle = fit.Angle;
        start.Length = to - from;
        PreparedContour prepared = PrepareOnPixels(options.background, start, band, index, frame, mask, noise, background);
        if (!prepared.ready || !(prepared.objects.front().Asegm > 0)) continue;
        std::vector<TXYA> strobe = StrobPixels(prepared.objects);
        std::vector<NeosKeltranaAnalytic::TfunkkoefBlurr> again = NeosKeltranaAnalytic::make_alm_neosAnomalPixel_analytic(
            strobe, 0, options.iterationLimit, prepared.objects, sigma, options.anomalous.rounds, options.anomalous.percent,
            options.anomalous.sigmas, options.anomalous.minimumPixels, false);
        if (again.empty() || !(again.front().Length >= 0.5 * fit.Length)) continue;
        // The same pixels for both starts: the smaller RMS is the smaller sum of squares.
        if (best.empty() || again.front().rms < best.front().rms) best = std::move(again);
    }
    return best;
}

bool FollowTrail(const NeosKeltranaAnalytic::TStreakFitOptions& options, const TObjKontur& contour,
                 std::vector<NeosKeltranaAnalytic::TfunkkoefBlurr>& fits, const OthersInBox& others, int32_t index,
                 const Matrix2D<double>& frame, const Matrix2D<bool>& mask, double noise, double background,
                 double sigma) {
    if (fits.empty()) return false;
    // The axis to follow: the fitted one, or where the light past it does not go on, the
    // fitted one turned about the centre by up to 30 degrees (a piece fitted together with
    // a noise blob beside the trail lies askew), at a higher ratio for the more axes read.
    constexpr double kTurn = 30, kTurnStep = 5, kTurnedGoesOn = kGoesOn + 1;
    // A piece's axis a few degrees off the trail's moves a long rest of it off the band's
    // middle: where an end shows light short of the ratio, the axis turned about that end
    // is read too: two more axes an end, so at the ratio of the fitted one.
    constexpr double kPivot = 2.5, kPivotFrom = 2.5;
    PastEnds onAxis;
    auto axisOf = [&](const NeosKeltranaAnalytic::TfunkkoefBlurr& f, NeosKeltranaAnalytic::TfunkkoefBlurr& axis) {
        PastEnds best = LightPastEnds(f, frame, background, noise, sigma);
        onAxis = best;
        axis = f;
        if (GoesOn(best)) return best;
        double top = 0;
        for (int end = 0; end < 2; ++end) {
            if (!(onAxis.snr[size_t(end)] >= kPivotFrom)) continue;
            const double side = end == 0 ? -1.0 : 1.0, theta = f.Angle / 180 * kPi;
            const double ex = f.X + side * f.Length / 2 * std::cos(theta);
            const double ey = f.Y + side * f.Length / 2 * std::sin(theta);
            for (const double turn : {-kPivot, kPivot}) {
                NeosKeltranaAnalytic::TfunkkoefBlurr turned = f;
                turned.Angle += turn;
                const double t = turned.Angle / 180 * kPi;
                turned.X = ex - side * f.Length / 2 * std::cos(t);
                turned.Y = ey - side * f.Length / 2 * std::sin(t);
                const PastEnds p = LightPastEnds(turned, frame, background, noise, sigma, end);
                if (p.snr[size_t(end)] >= kGoesOn && p.snr[size_t(end)] > top) {
                    top = p.snr[size_t(end)];
                    best = p;
                    axis = turned;
                }
            }
        }
        for (double turn = kTurnStep; turn <= kTurn; turn += kTurnStep)
            for (const double side : {-1.0, 1.0}) {
                NeosKeltranaAnalytic::TfunkkoefBlurr turned = f;
                turned.Angle += side * turn;
                const PastEnds p = LightPastEnds(turned, frame, background, noise, sigma);
                const double snr = std::max(p.snr[0], p.snr[1]);
                if (snr >= kTurnedGoesOn && snr > top) {
                    top = snr;
                    best = p;
                    axis = turned;
                }
            }
        return best;
    };
    NeosKeltranaAnalytic::TfunkkoefBlurr axis;
    PastEnds past = axisOf(fits.front(), axis);
    // Each step reaches at most twice the segment's length past an end: a short piece of a
    // long trail takes more than one.
    constexpr int kSteps = 3;
    for (int step = 0; step < kSteps && GoesOn(past); ++step) {
        const double r = PastEndsReach(axis, sigma);
        std::vector<NeosKeltranaAnalytic::TfunkkoefBlurr> followed =
            FollowPastEnds(options, contour, axis, past, others(axis.X - r, axis.Y - r, axis.X + r, axis.Y + r),
                           index, frame, mask, noise, background, sigma);
        if (followed.empty()) break;
        fits = std::move(followed);
        past = axisOf(fits.front(), axis);
    }
    // The result is judged on its own axis only: turned ones find stars near a short
    // streak of a star frame.
    return GoesOn(onAxis);
}

}  // namespace streakfit
