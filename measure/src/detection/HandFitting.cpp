#include "measure/detection/HandFitting.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "measure/correlation/CorrFrame.h"
#include "measure/correlation/PointFitting.h"
#include "measure/detection/Contours.h"
#include "measure/detection/PeakDetector.h"
#include "measure/detection/SettingsOptions.h"
#include "measure/detection/Window.h"
#include "StagesValid.h"
#include "measure/overlay/PeerLuxWriter.h"
#include "measure/streak/StreakFit.h"
#include "vastrel/fits/FitsImage.h"
#include "vastrel/numerics/Background.h"
#include "vastrel/numerics/ContourShape.h"
#include "vastrel/numerics/SeriesMag.h"
#include "vastrel/text/Text.h"

namespace FullBranch {

namespace {

using vastrelUtils::Str9;

// The level, in noise sigmas of the correlation frame, above which pixels joined to the
// peak belong to its object when the window's edges are looked for: well above the
// noise, below the ridge of a faint trail.
constexpr double kObjectLevel = 4.0;

// Whole-pixel corner of a window edge; positions beyond any frame stay beyond it
// without overflowing the integer.
int WindowEdge(double v) { return static_cast<int>(std::trunc(std::clamp(v, -1e9, 1e9))); }

// The fitters fit the width themselves when given a sigma that is not above 0.
double FitterSigma(double starSigma) { return starSigma > 0 && std::isfinite(starSigma) ? starSigma : -1.0; }

void MoveToFrame(int32_t x0, int32_t y0, VihodExt& r) {
    r.Peak.X += x0;
    r.Peak.Y += y0;
    r.X += x0;
    r.Y += y0;
    r.Xw += x0;
    r.Yw += y0;
    r.Xc += x0;
    r.Yc += y0;
}

}  // namespace

bool THandFitOptions::IsValid(std::string* why) const {
    if (windowSide < 1) {
        if (why) *why = "windowSide = " + vastrelUtils::IntToStr(windowSide) + ": not a side of pixels above 0";
        return false;
    }
    return StagesValid(*this, why);
}

double KernelSigma(double starSigma) { return starSigma > 0 && std::isfinite(starSigma) ? starSigma : 1.0; }

std::vector<TRecPeak> GetNearestPeak(double radius, const TRecPeak& mark, const std::vector<TRecPeak>& peaks,
                                     TRecPeak& chosen) {
    std::vector<TRecPeak> within;
    double best = 0;
    for (const TRecPeak& p : peaks) {
        const double dx = double(int64_t(p.X) - mark.X);
        const double dy = double(int64_t(p.Y) - mark.Y);
        if (!(std::sqrt(dx * dx + dy * dy) <= radius)) continue;
        within.push_back(p);
        if (p.SNNotNorm > best) {
            best = p.SNNotNorm;
            chosen = p;
        }
    }
    return within;
}

void ChooseTrailOrPoint(TObjKontur& segment, const Matrix2D<double>& window, double mean) {
    bool trail = false;
    if (segment.Exc > 0.8 && std::isfinite(segment.Xw) && std::isfinite(segment.Yw)) {
        // The pixel the weighted centre lies in: pixel centres are whole numbers, so the
        // nearest one. Truncating would take a pixel up to 1.4 pixels aside, off the
        // ridge of a slanting trail, and call the trail a point.
        const double column = std::floor(segment.Xw + 0.5), row = std::floor(segment.Yw + 0.5);
        // The weighted centre lies among the segment's pixels; a centre outside the
        // window (a segment without pixels) decides nothing.
        if (column >= 0 && row >= 0 && column < double(window.cols) && row < double(window.rows)) {
            const double centre = window(uint64_t(row), uint64_t(column));
            const double ratio = (segment.Peak.Brightness - mean) / (centre - mean);
            trail = ratio < 1.3;
        }
    }
    if (trail) {
        if (segment.Numbers.empty()) segment.Numbers.push_back(0);
        segment.Numbers.resize(1);
        return;
    }
    std::vector<pixel> kept;
    for (const pixel& p : segment.Pixels) {
        const double dx = double(int64_t(p.x) - segment.Peak.X);
        const double dy = double(int64_t(p.y) - segment.Peak.Y);
        if (std::sqrt(dx * dx + dy * dy) <= 3.0) kept.push_back(p);
    }
    segment.Pixels = std::move(kept);
}

bool ReachesWindowEdge(const Matrix2D<double>& corr, int32_t x, int32_t y, double level, uint64_t border,
                       const TWindowSides& open) {
    const int64_t rows = int64_t(corr.rows), cols = int64_t(corr.cols), b = int64_t(border);
    std::vector<uint8_t> seen(corr.size(), 0);
    std::vector<std::pair<int64_t, int64_t>> todo{{x, y}};
    while (!todo.empty()) {
        const auto [c, r] = todo.back();
        todo.pop_back();
        if (c < 0 || r < 0 || c >= cols || r >= rows) continue;
        uint8_t& done = seen[uint64_t(r * cols + c)];
        if (done || !(corr(uint64_t(r), uint64_t(c)) > level)) continue;
        done = 1;
        // The blank border is never above the level: its inner edge is the window's.
        if ((open.left && c <= b) || (open.top && r <= b) || (open.right && c >= cols - 1 - b) ||
            (open.bottom && r >= rows - 1 - b))
            return true;
        todo.insert(todo.end(), {{c + 1, r}, {c - 1, r}, {c, r + 1}, {c, r - 1}});
    }
    return false;
}

bool LightRunsToWindowEdge(const Matrix2D<double>& window, double noise, int32_t x, int32_t y, uint64_t border,
                           const TWindowSides& open) {
    if (!(noise > 0) || !std::isfinite(noise)) return false;
    const int64_t rows = int64_t(window.rows), cols = int64_t(window.cols), b = int64_t(border);
    // A band of five pixels across the line, less the sky of the bands 5 to 7 pixels aside:
    // light along the line, whatever the sky's slope across the window.
    constexpr int64_t kHalfBand = 2, kSideFrom = 5, kSideTo = 7;
    constexpr double kBandPixels = 2 * kHalfBand + 1;
    // Runs of 8 steps above twice their noise: a faint trail passes each, while noise
    // between a star and its neighbour fails one of them.
    constexpr size_t kRun = 8;
    constexpr double kSigmas = 2.0, kEdgeSigmas = 5.0;
    const double stepNoise =
        noise * std::sqrt(kBandPixels + kBandPixels * kBandPixels / (2 * (kSideTo - kSideFrom + 1)));
    auto at = [&](int64_t c, int64_t r, double& sum, int& n) {
        if (c < 0 || r < 0 || c >= cols || r >= rows) return;
        sum += window(uint64_t(r), uint64_t(c));
        ++n;
    };
    std::vector<double> steps;
    for (int degree = 0; degree < 180; ++degree) {
        const double a = degree * std::numbers::pi / 180;
        // Steps of one pixel along the axis nearer to the line, so that each step's band
        // holds pixels of its own.
        const bool alongRows = std::fabs(std::cos(a)) >= std::fabs(std::sin(a));
        const double slope = alongRows ? std::tan(a) : 1 / std::tan(a);
        for (const int way : {-1, 1}) {
            steps.clear();
            bool edge = false;
            for (int64_t i = 1;; ++i) {
                const int64_t major = (alongRows ? x : y) + way * i;
                const int64_t minor = std::llround(double(alongRows ? y : x) + double(way * i) * slope);
                const int64_t c = alongRows ? major : minor, r = alongRows ? minor : major;
                if (c < b || r < b || c > cols - 1 - b || r > rows - 1 - b) {
                    edge = (c < b && open.left) || (r < b && open.top) || (c > cols - 1 - b && open.right) ||
                           (r > rows - 1 - b && open.bottom);
                    break;
                }
                double band = 0, side = 0;
                int bandCount = 0, sideCount = 0;
                for (int64_t k = -kSideTo; k <= kSideTo; ++k) {
                    const int64_t d = k < 0 ? -k : k;
                    if (d > kHalfBand && d < kSideFrom) continue;
                    const int64_t pc = alongRows ? c : c + k, pr = alongRows ? r + k : r;
                    if (d <= kHalfBand)
                        at(pc, pr, band, bandCount);
                    else
                        at(pc, pr, side, sideCount);
                }
                steps.push_back(sideCount == 0 ? 0.0 : band - bandCount * side / sideCount);
            }
            if (!edge || steps.empty()) continue;
            const size_t run = std::min(kRun, steps.size());
            const double level = kSigmas * stepNoise * std::sqrt(double(run));
            double sum = 0;
            for (size_t i = 0; i < run; ++i) sum += steps[i];
            bool gap = !(sum > level);
            for (size_t i = run; i < steps.size() && !gap; ++i) {
                sum += steps[i] - steps[i - run];
                gap = !(sum > level);
            }
            if (gap) continue;
            // The light at the edge stands well above the noise of the many lines tried,
            // and is the trail's own, not the tail of a trail that ends a few pixels
            // short of it.
            if (!(sum > kEdgeSigmas * stepNoise * std::sqrt(double(run)))) continue;
            std::vector<double> sorted = steps;
            std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
            if (sum / double(run) >= 0.5 * sorted[sorted.size() / 2]) return true;
        }
    }
    return false;
}

void MarkSaturated(TObjKontur& segment) {
    double top = 0;
    for (const pixel& p : segment.Pixels) top = std::max(top, p.A);
    if (top < 60000) return;
    int count = 0;
    for (const pixel& p : segment.Pixels)
        if (std::fabs(p.A - top) < 100) ++count;
    if (count > 4) segment.Peak.Type = ptPeak1;
}

TFuncRes pProcessingDiurnalFrame_Hand(const TRecPeak& peak, FittingLogger& logger, const THandFitOptions& options,
                                      const vastrelMath::TRunFiles& files, const Matrix2D<double>& window,
                                      const Matrix2D<double>& corr, double sigma, double mean, double noise,
                                      double corrNoise, double /*level*/, std::vector<VihodExt>& results,
                                      THandFitSummary* summary) {
    logger.WriteInfo("Config=" + files.settings);
    std::vector<TRecPeak> peaks{peak};
    const Matrix2D<bool> mask(window.rows, window.cols);

    std::vector<TObjKontur> segments;
    double contourNoise = corrNoise, contourBackground = 0.0;
    const double levelFactor = std::isnan(peak.SN) ? 2.0 : std::clamp(peak.SN - 3.0, 2.0, 9.0);
    vastrelMath::BuildContourOnSelectedPeaks(options.segments, files, corr, window, segments, peaks, contourNoise,
                                             contourBackground, levelFactor);
    results.resize(segments.size());

    const double radiusSigma = KernelSigma(sigma);
    for (TObjKontur& s : segments)
        s.Peak.Radius = vastrelMath::calcGaussRadius(radiusSigma, s.Peak.Brightness - mean, 2 * noise);
    logger.WriteInfo("Calculating eccentricity");
    vastrelMath::CalcEccentricity(segments);
    for (TObjKontur& s : segments) {
        // The contour step measured the peak against the correlation noise with the sky
        // left in, which puts every mark on a frame with a sky background far above any
        // LEVELSNR; the peak's SNR is its brightness over the window's background.
        s.Peak.SN = vastrelMath::cSN3(s.Peak.Brightness, mean, noise);
        ChooseTrailOrPoint(s, window, mean);
        s.SN2 = s.Asegm / noise;
        MarkSaturated(s);
    }

    NeosKeltranaAnalytic::fitting_neos_corr(options.streakFit, files, segments, window, mask, noise, mean,
                                            FitterSigma(sigma), results, summary ? &summary->streakFit : nullptr);
    FittingNeighbours::MakeFittingNeighbours_corr(options.pointFit, files, segments, window, mask, noise, mean,
                                                  FitterSigma(sigma), results, summary ? &summary->pointFit : nullptr);
    if (summary) summary->segments = int32_t(segments.size());

    logger.WriteInfo("final.size=" + vastrelUtils::IntToStr(int(results.size())));
    if (!results.empty()) {
        logger.WriteInfo("fwhm=" + Str9(results.front().FWHM, 2));
        logger.WriteInfo("x=" + Str9(results.front().X, 2) + " y=" + Str9(results.front().Y, 2));
    }
    return vastrelUtils::GetErrCode(0, "");
}

namespace {

// The hand fitting with the window cut by `crop`, which is given the window's corners
// around the mark and clamps them to the frame.
template <typename Crop>
TFuncRes FitHandMark(const THandFitOptions& options, const vastrelMath::TRunFiles& files, double x, double y,
                     const TParamFittingHAND& task, FittingLogger& logger, const TFitHead& head,
                     std::vector<VihodExt>& results, THandFitSummary& summary, Crop crop) {
    logger.WriteInfo("lFITSCropArray");
    if (!std::isfinite(x) || !std::isfinite(y))
        vastrelUtils::ThrowErrCode(5, "hand mark is not a number: x=" + Str9(x, 1) + " y=" + Str9(y, 1));
    const int32_t h = static_cast<int32_t>(0.5 * options.windowSide);
    int x0 = WindowEdge(x - h), y0 = WindowEdge(y - h), x1 = WindowEdge(x + h), y1 = WindowEdge(y + h);
    const Matrix2D<double> window = crop(x0, y0, x1, y1);

    const int32_t xi = WindowEdge(x), yi = WindowEdge(y);
    TRecPeak mark;
    getXYCrop(window, xi, yi, head.NAXIS1, head.NAXIS2, options.windowSide, mark.X, mark.Y);
    // A frame narrower (or lower) than the crop clamps the window on both sides; the mark
    // then lies where it is, not at the middle of a full crop.
    if (x0 == 0 && x1 >= head.NAXIS1) mark.X = xi - x0;
    if (y0 == 0 && y1 >= head.NAXIS2) mark.Y = yi - y0;
    if (mark.X < 0 || mark.Y < 0 || uint64_t(mark.X) >= window.cols || uint64_t(mark.Y) >= window.rows)
        vastrelUtils::ThrowErrCode(5, "hand mark x=" + Str9(x, 1) + " y=" + Str9(y, 1) + " lies outside " +
                                          task.FRAME);

    Matrix2D<bool> statMask(window.rows, window.cols);
    double noise = 0, mean = 0;
    vastrelMath::CalcStaticFit(window, statMask, noise, mean, options.segments.statistics);
    logger.WriteInfo("Math = " + Str9(mean, 1) + " RMS = " + Str9(noise, 1));
    logger.WriteInfo("XIn = " + Str9(x, 1) + " YIn = " + Str9(y, 1));

    // Without a folder the correlation step keeps no FFT plans on disk.
    vastrelMath::TRunFiles noPlans = files;
    noPlans.planFolder.clear();
    const vastrelMath::TCorrelationOptions& correlation = options.correlation;
    Matrix2D<double> corr(window.rows, window.cols);
    double scale = 1.0;
    const Matrix2D<double> corrNormalised = vastrelMath::GetCorrFrame(
        correlation, noPlans, window, KernelSigma(head.HeadBlob.SigFit), mean, corr, scale, &summary.correlation);
    const double corrNoise = scale * noise;

    mark.Brightness = std::trunc(window(uint64_t(mark.Y), uint64_t(mark.X)));
    const int32_t markColumn = mark.X, markRow = mark.Y;

    Matrix2D<bool> peakMask(window.rows, window.cols);
    PeakDetector detector;
    const std::vector<TRecPeak> found = detector.GetPeakSN3CorrNotNormCorr(
        window, corr, corrNormalised, task.LEVELSNR, task.LEVELSNR, 0, 99999, true,
        options.segments.statistics.border, mean, noise, 0, corrNoise, options.segments.equalNeighbours, 2.0, peakMask,
        0, 0, int(corr.rows), int(corr.cols), options.segments.plateauLevel, true);

    TRecPeak chosen;
    const std::vector<TRecPeak> near = GetNearestPeak(task.SEARCHPEAK, mark, found, chosen);
    // Only a peak that GetNearestPeak could choose replaces the mark.
    summary.windowX = x0;
    summary.windowY = y0;
    summary.windowWidth = int32_t(window.cols);
    summary.windowHeight = int32_t(window.rows);
    summary.peakFound = std::any_of(near.begin(), near.end(), [](const TRecPeak& p) { return p.SNNotNorm > 0; });
    if (summary.peakFound) mark = chosen;
    logger.WriteInfo("XPeak = " + Str9(mark.X, 1) + " YPeak = " + Str9(mark.Y, 1));
    logger.WriteInfo("XPeak = " + Str9(mark.X + x - markColumn, 1) + " YPeak = " + Str9(mark.Y + y - markRow, 1));

    // An object that goes on beyond the window (a trail longer than it) would be fitted
    // as the piece inside: off in position, too faint, perhaps taken for a point. Sides
    // at the frame's own edge do not count; nothing lies beyond them.
    const TWindowSides open{x0 > 0, y0 > 0, x1 < head.NAXIS1, y1 < head.NAXIS2};
    const uint64_t border =
        vastrelMath::CorrFrameBorder(correlation, KernelSigma(head.HeadBlob.SigFit), corr.rows, corr.cols);
    // The correlation frame shows an object of any shape; a trail that it breaks into
    // pieces (faint, or wider than the kernel) still shows as light along its line.
    if (ReachesWindowEdge(corr, mark.X, mark.Y, kObjectLevel * corrNoise, border, open) ||
        LightRunsToWindowEdge(window, noise, mark.X, mark.Y, border, open)) {
        logger.WriteInfo("the object reaches the edge of the window");
        const TFuncRes leaves = vastrelUtils::GetErrCode(
            vastrelUtils::CodeObjectLeavesWindow,
            "mark x=" + Str9(x, 1) + " y=" + Str9(y, 1) + ": the object reaches the edge of the " +
                vastrelUtils::IntToStr(int(window.cols)) + " x " + vastrelUtils::IntToStr(int(window.rows)) +
                " window at (" + vastrelUtils::IntToStr(x0) + ", " + vastrelUtils::IntToStr(y0) + ")");
        summary.state = THandFitSummary::State::LeavesWindow;
        summary.message = leaves.comment;
        return leaves;
    }

    pProcessingDiurnalFrame_Hand(mark, logger, options, files, window, corr, head.HeadBlob.SigFit, mean, noise,
                                 corrNoise, 0.1, results, &summary);
    for (VihodExt& r : results) MoveToFrame(x0, y0, r);

    if (files.diagnostics) {
        for (VihodExt& r : results)
            for (pixel& p : r.Pixels) {
                p.x += x0;
                p.y += y0;
            }
        PeerLuxWriter::sRes_SavBlobSegment(files.handOverlay, files.frame, results);
    }
    summary.state = THandFitSummary::State::Measured;
    summary.message =
        "measured: " + vastrelUtils::IntToStr(int(results.size())) + (results.size() == 1 ? " object" : " objects");
    return vastrelUtils::GetErrCode(0, "");
}

}  // namespace

TFuncRes FitMark(const THandFitOptions& options, const vastrelMath::TRunFiles& files, double x, double y,
                 const TParamFittingHAND& task, FittingLogger& logger, const TFitHead& head,
                 const vastrelUtils::TOpenFitsFrame* frame, std::vector<VihodExt>& results, THandFitSummary* summary) {
    std::string why;
    if (!options.IsValid(&why)) vastrelUtils::ThrowErrCode(5, "hand fit options: " + why);
    THandFitSummary own;
    THandFitSummary& s = summary ? *summary : own;
    s = THandFitSummary{};
    return FitHandMark(options, files, x, y, task, logger, head, results, s, [&](int& x0, int& y0, int& x1, int& y1) {
        return frame ? frame->CropArray2(x0, y0, x1, y1) : vastrelUtils::lFITSCropArray2(task.FRAME, x0, y0, x1, y1);
    });
}

TFuncRes pFittingHand(const TPorogs& settings, double x, double y, const TParamFittingHAND& task,
                      FittingLogger& logger, const TFitHead& head, std::vector<VihodExt>& results) {
    const THandFitOptions options = HandFitOptions(settings);
    CheckSettings(options);
    return FitMark(options, RunFiles(settings), x, y, task, logger, head, nullptr, results);
}

TFuncRes pFittingHand(const TPorogs& settings, double x, double y, const TParamFittingHAND& task,
                      FittingLogger& logger, const TFitHead& head, const vastrelUtils::TOpenFitsFrame& frame,
                      std::vector<VihodExt>& results) {
    const THandFitOptions options = HandFitOptions(settings);
    CheckSettings(options);
    return FitMark(options, RunFiles(settings), x, y, task, logger, head, &frame, results);
}

void Res_SavToPervichka(const std::vector<VihodExt>& results, std::vector<TRecLabelPervichka_File>& blobs) {
    blobs.resize(results.size());
    for (size_t i = 0; i < results.size(); ++i) {
        TRecLabelPervichka_File& b = blobs[i];
        b.X_bf = results[i].X;
        b.Y_bf = results[i].Y;
        b.SNRpeak = results[i].Peak.SN;
        b.Astrob = results[i].Peak.SN;
        b.Exc = 0;
        b.Length = 1.0;
        b.Width = 1.0;
    }
}

}  // namespace FullBranch
