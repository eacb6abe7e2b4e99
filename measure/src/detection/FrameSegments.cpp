#include "measure/detection/FrameSegments.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "measure/detection/CombineSegments.h"
#include "measure/detection/Contours.h"
#include "measure/detection/Masks.h"
#include "measure/detection/PeakDetector.h"
#include "measure/overlay/PeerLuxWriter.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/core/Parallel.h"
#include "vastrel/io/Log.h"
#include "vastrel/numerics/Background.h"
#include "vastrel/numerics/ContourShape.h"
#include "vastrel/numerics/SeriesMag.h"
#include "vastrel/text/Text.h"

bool sortRecPeakMinBySNR(const TRecPeak& a, const TRecPeak& b) { return a.SN < b.SN; }

namespace vastrelMath {

bool TSegmentOptions::IsValid(std::string* why) const {
    auto fail = [&](const std::string& field, double value, const std::string& rule) {
        if (why) *why = field + " = " + vastrelUtils::Str9(value, value == std::trunc(value) ? 0 : 6) + ": " + rule;
        return false;
    };
    const auto finite = [](double v) { return std::isfinite(v); };
    if (statistics.border < 0) return fail("statistics.border", statistics.border, "a border of pixels below 0");
    if (statistics.iterations < 0) return fail("statistics.iterations", statistics.iterations, "below 0");
    if (!(statistics.sigma > 0) || !finite(statistics.sigma))
        return fail("statistics.sigma", statistics.sigma, "not a number above 0");
    const std::pair<const char*, double> levels[] = {{"peakSnr", peakSnr},
                                                     {"correlationSnr", correlationSnr},
                                                     {"preselectionSnr", preselectionSnr},
                                                     {"contourLevel", contourLevel},
                                                     {"plateauContourLevel", plateauContourLevel}};
    for (const auto& [field, value] : levels)
        if (!finite(value)) return fail(field, value, "not a number");
    if (preselectionLimit < 0) return fail("preselectionLimit", preselectionLimit, "below 0");
    if (equalNeighbours < 0) return fail("equalNeighbours", equalNeighbours, "below 0");
    const std::pair<const char*, double> nonNegative[] = {{"plateauLevel", plateauLevel},
                                                          {"uphillTolerance", uphillTolerance},
                                                          {"combineRadius", combineRadius},
                                                          {"lineTolerance", lineTolerance}};
    for (const auto& [field, value] : nonNegative)
        if (!(value >= 0) || !finite(value)) return fail(field, value, "not a number of 0 or more");
    if (!(brightnessRatio > 0) || !finite(brightnessRatio))
        return fail("brightnessRatio", brightnessRatio, "not a number above 0");
    if (contourHalfSize < 0) return fail("contourHalfSize", contourHalfSize, "a half size of pixels below 0");
    if (strobeSide < 1) return fail("strobeSide", strobeSide, "not a side of pixels above 0");
    return true;
}

namespace {

void CheckSegmentOptions(const TSegmentOptions& options) {
    std::string why;
    if (!options.IsValid(&why)) vastrelUtils::ThrowErrCode(5, "segment options: " + why);
}

}  // namespace

namespace {

using vastrelUtils::IntToStr;
using vastrelUtils::Str9;

// Growth of plateau contours on the frame and of correlation contours on the correlation
// frame: passes, growth limit, initial half size and step.
constexpr int32_t kPasses = 4, kGrowthLimit = 100000;
constexpr int32_t kPlateauHalfSize = 50, kPlateauStep = 300;
constexpr int32_t kCorrHalfSize = 15, kCorrStep = 40;
constexpr double kPlateauUphill = 1.0;
// Neighbour-test limit of the peak search: with the preselection every weak peak must
// show bright neighbours, without it only those below SNR 20.
constexpr double kPreselectNeighbourSnr = 9999, kNeighbourSnr = 20;
constexpr int32_t kPreselectCells = 4;

std::string F(double v) { return Str9(v, 6); }

bool WithinOf(double angle, double target, double tolerance) { return std::fabs(angle - target) <= tolerance; }

bool Horizontal(double angle, double tolerance) {
    const double a = std::fabs(angle);
    return WithinOf(a, 0, tolerance) || WithinOf(a, 180, tolerance);
}

bool Vertical(double angle, double tolerance) { return WithinOf(std::fabs(angle), 90, tolerance); }

int64_t Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void GetNumPeaks(int32_t quota, int32_t cells, int32_t width, int32_t height, std::vector<TRecPeak>& peaks) {
    if (cells <= 0) {
        peaks.clear();
        return;
    }
    const int64_t cw = width / cells, ch = height / cells;
    const size_t perCell = size_t(std::max(quota, 0) / (cells * cells));
    std::vector<TRecPeak> kept;
    for (int64_t cx = 0; cx < cells; ++cx)
        for (int64_t cy = 0; cy < cells; ++cy) {
            std::vector<TRecPeak> cell;
            for (const TRecPeak& p : peaks)
                if (cx * cw <= p.X && p.X < (cx + 1) * cw && cy * ch <= p.Y && p.Y < (cy + 1) * ch)
                    cell.push_back(p);
            std::stable_sort(cell.begin(), cell.end(), sortRecPeakBySNR);
            if (cell.size() > perCell) cell.resize(perCell);
            kept.insert(kept.end(), cell.begin(), cell.end());
        }
    peaks = std::move(kept);
}

void PreselectPeaks(double minSnr, int32_t quota, int32_t width, int32_t height, std::vector<TRecPeak>& peaks) {
    std::stable_sort(peaks.begin(), peaks.end(), sortRecPeakBySNR);
    std::vector<TRecPeak> strong;
    for (const TRecPeak& p : peaks)
        if (p.SN > minSnr) strong.push_back(p);
    if (!strong.empty()) peaks = std::move(strong);
    GetNumPeaks(quota, kPreselectCells, width, height, peaks);
}

void pcGaussRadius(std::vector<TRecPeak>& peaks, double sigma, double noise, double background,
                   const Matrix2D<double>& frame) {
    for (TRecPeak& p : peaks) {
        if (p.X < 0 || p.Y < 0 || uint64_t(p.X) >= frame.cols || uint64_t(p.Y) >= frame.rows) {
            p.Radius = 1;
            continue;
        }
        const double a = frame(uint64_t(p.Y), uint64_t(p.X)) - background;
        if (a < 0) {
            p.Radius = 1;
            continue;
        }
        const double r = calcGaussRadius(sigma, a, 2 * noise);
        p.Radius = std::isnan(r) ? 1 : r;
    }
}

void CheckBadSegmentNearPlato(int32_t index, std::vector<TObjKontur>& contours, const TMUK& grid,
                              double distanceFactor, double limit) {
    if (index < 0 || size_t(index) >= contours.size()) return;
    const TObjKontur& p = contours[size_t(index)];
    const int32_t c = grid.stepX != 0 ? vastrelUtils::getInd(p.Peak.X, grid.xMin, grid.stepX) : 0;
    const int32_t r = grid.stepY != 0 ? vastrelUtils::getInd(p.Peak.Y, grid.yMin, grid.stepY) : 0;
    const double reach = distanceFactor * p.Radius;
    for (int64_t ix = int64_t(c) - 1; ix <= int64_t(c) + 1; ++ix) {
        if (ix < 0 || size_t(ix) >= grid.cells.size()) continue;
        for (int64_t iy = int64_t(r) - 1; iy <= int64_t(r) + 1; ++iy) {
            if (iy < 0 || size_t(iy) >= grid.cells[size_t(ix)].size()) continue;
            for (int32_t q : grid.cells[size_t(ix)][size_t(iy)]) {
                if (q == index || q < 0 || size_t(q) >= contours.size()) continue;
                TObjKontur& other = contours[size_t(q)];
                const double d = std::hypot(double(p.Peak.X) - other.Peak.X, double(p.Peak.Y) - other.Peak.Y);
                if (d < reach && other.Peak.Corr < limit) other.State = bcNearPlato;
            }
        }
    }
}

void pCheckBadSegmentNearPlato(std::vector<TObjKontur>& contours) {
    if (std::none_of(contours.begin(), contours.end(), [](const TObjKontur& k) { return k.Peak.Type == ptPeak1; }))
        return;
    TMUK grid;
    vastrelUtils::PMakeMUKXYBase(contours, 100, grid);
    for (size_t i = 0; i < contours.size(); ++i)
        if (contours[i].Peak.Type == ptPeak1) CheckBadSegmentNearPlato(int32_t(i), contours, grid, 2.0, 0.6);
}

void CheckPlatoLineSegment(int32_t index, std::vector<TObjKontur>& contours, double tolerance) {
    if (index < 0 || size_t(index) >= contours.size()) return;
    const TObjKontur& i = contours[size_t(index)];
    const bool horizontal = Horizontal(i.Angle, tolerance);
    std::vector<size_t> row{size_t(index)};
    for (size_t j = 0; j < contours.size(); ++j) {
        if (j == size_t(index)) continue;
        const TObjKontur& o = contours[j];
        if (o.Numbers.empty() || o.State != bcOk) continue;
        const bool aligned = horizontal ? Horizontal(o.Angle, tolerance) && std::fabs(i.Yw - o.Yw) < 5
                                        : Vertical(o.Angle, tolerance) && std::fabs(i.Xw - o.Xw) < 5;
        if (aligned) row.push_back(j);
    }
    if (row.size() < 3) return;
    for (size_t k : row) {
        contours[k].State = bcNearPlato;
        for (int32_t m : contours[k].Numbers)
            if (m >= 0 && size_t(m) < contours.size()) contours[size_t(m)].State = bcNearPlato;
    }
}

void pCheckPlatoLineSegment(std::vector<TObjKontur>& contours) {
    constexpr double kTolerance = 3;
    for (size_t i = 0; i < contours.size(); ++i) {
        const TObjKontur& k = contours[i];
        if (k.Length >= 50 && !k.Numbers.empty() &&
            (Horizontal(k.Angle, kTolerance) || Vertical(k.Angle, kTolerance)))
            CheckPlatoLineSegment(int32_t(i), contours, kTolerance);
    }
}

namespace {

// first(k) for every contour, then what CalcEccentricity does: each contour on its own, so
// that a frame's many contours are shared among threads. With shapeLater, for contours
// whose shape is measured again before anything reads it, only the order the measure gives
// their pixels: the measure of a contour's shape starts anew from its pixels, in that
// order, but a plateau's, which starts from its centre.
template <typename First>
void MeasureContours(std::vector<TObjKontur>& contours, First first, bool shapeLater = false) {
    constexpr size_t kThreadedContours = 2048;
    const int threads = contours.size() >= kThreadedContours ? WorkerThreads() : 1;
    ParallelFor(contours.size(), threads, [&](uint64_t i) {
        TObjKontur& k = contours[i];
        first(k);
        if (k.Radius == 0) k.Radius = k.Peak.Radius;
        k.KonturIndex = static_cast<int32_t>(i);
        if (shapeLater && k.Peak.Type != ptPeak1)
            calcLength(k.Pixels);
        else
            calcEccentricityInternal(k);
    });
}

// Starts work on a second thread; when no thread can be had, does it here and returns no
// future.
std::future<void> Beside(const std::function<void()>& work) {
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        work();
        return {};
    }
}

// What the plateau stage of the contour building leaves for the rest, with its log lines,
// which the caller writes.
struct PlateauStage {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::vector<TRecPeak> peaks;
    std::vector<TObjKontur> contours;
    std::vector<std::string> log;
};

// The plateaus' peaks and (withPlateau) contours on the frame: it needs neither the
// correlation frame nor its statistics.
PlateauStage BuildPlateaus(const TSegmentOptions& options, const TRunFiles& files,
                           const Matrix2D<double>& frame, double frameMaximum, double sigma,
                           bool withPlateau, Matrix2D<bool>& contourMask, Matrix2D<bool>& searchMask,
                           double frameNoise, double frameMean, const PixelsAbove* above = nullptr) {
    PlateauStage stage;
    const bool overlays = files.diagnostics;
    const std::string debug = files.debugFolder;
    std::vector<TRecPeak>& plateauPeaks = stage.peaks;
    std::vector<TObjKontur>& plateaus = stage.contours;

    PeakDetector detector;
    detector.KnowFrameMaximum(frame, frameMaximum);
    plateauPeaks = detector.SearchPlatoPeaks(options, frame, frameMean, frameNoise, searchMask, above);
    if (overlays) PeerLuxWriter::PeaksToTOC(debug + "0_BuildContour_PlatoPeaks.toc", files.frame, plateauPeaks);

    if (withPlateau) {
        std::stable_sort(plateauPeaks.begin(), plateauPeaks.end(), sortRecPeakBySNR);
        stage.log.push_back("found plato-peaks: " + IntToStr(int(plateauPeaks.size())));
        pcGaussRadius(plateauPeaks, sigma, frameNoise, frameMean, frame);
        plateaus = pContourNew(plateauPeaks, frame, frameMean, frameNoise, kPlateauUphill, kPasses,
                               options.plateauContourLevel, kGrowthLimit, kPlateauHalfSize, kPlateauStep,
                               options.strobeSide, contourMask);
        for (TObjKontur& k : plateaus) {
            calcAsegment(frame, options.strobeSide, frameMean, frameNoise, k);
            for (const pixel& p : k.Pixels) searchMask(uint64_t(p.y), uint64_t(p.x)) = true;
            cMathAndWeightXY(k.Pixels, cMinC(k.Pixels), k.Xw, k.Yw, k.Xc, k.Yc);
            k.Peak.X = int32_t(std::trunc(k.Xw));
            k.Peak.Y = int32_t(std::trunc(k.Yw));
        }
        if (overlays)
            PeerLuxWriter::sContoursCorrTOC(debug + files.debugPrefix + "1_BuildContour_SegmentsPlato_Pix.toc",
                                            plateaus, files.frame);
        stage.log.push_back("'Plato' segments: " + IntToStr(int(plateaus.size())));
    }
    return stage;
}

// The correlation frame's peak candidates: every test of the peak search but the search
// mask's, which waits for the plateaus. The third frame is needed for nothing else; with
// thirdLater its maxima are left 0 (which passes a threshold of 0 or below) for the
// peaks kept to take later (ThirdMaxima). A non-null `above` gets the frame's pixels above
// the plateau threshold that the scan passed, for the plateau search. A frame's maximum not
// given (NaN) is taken by the scan's sweep, and given back in `taken`; one given with the
// frame's rows' largest values (rowLargest) spares the scan the rows below the plateau
// threshold. `along` is work on each correlation row the scan reads (AlongTheScan).
std::vector<CorrPeakCandidate> ScanCandidates(const TSegmentOptions& options, const Matrix2D<double>& frame,
                                              double frameMaximum, const Matrix2D<double>& corr,
                                              const TNormalisedCorr& third,
                                              double thirdThreshold, double corrNoise, double corrMean, bool preselect,
                                              double frameNoise, double frameMean, bool thirdLater = false,
                                              PixelsAbove* above = nullptr, double* taken = nullptr,
                                              const double* rowLargest = nullptr,
                                              const std::function<void(int64_t)>& along = {}) {
    if (third.rows() != frame.rows || third.cols() != frame.cols)
        vastrelUtils::ThrowErrCode(1401, "peak detection: the third frame is " + std::to_string(third.rows()) + " x " +
                                             std::to_string(third.cols()) + ", the image " +
                                             std::to_string(frame.rows) + " x " + std::to_string(frame.cols));
    PeakDetector detector;
    if (!std::isnan(frameMaximum)) detector.KnowFrameMaximum(frame, frameMaximum, rowLargest);
    detector.AlongTheScan(along);
    return detector.ScanCorrCandidates(
        frame, corr, [&](int64_t r, int64_t c) { return thirdLater ? 0.0 : third.MaxAround(r, c, 2); },
        options.peakSnr,
        options.correlationSnr, thirdThreshold, preselect ? kPreselectNeighbourSnr : kNeighbourSnr, true,
        options.statistics.border, frameMean, frameNoise, corrMean, corrNoise, options.equalNeighbours, 2.0, 0, 0,
        int(corr.rows), int(corr.cols), options.plateauLevel, true, above, taken);
}

// Whether the scan may leave the third frame's maxima to the peaks it keeps: a maximum is 0
// or more, so a threshold of 0 or below passes every candidate; a frame computed at the
// cells asked for holds no frame-sized array while it waits.
bool ThirdMaximaLater(const TNormalisedCorr& third, double thirdThreshold) {
    return third.computed() && thirdThreshold <= 0;
}

// The third frame's 5 x 5 maxima of the peaks (their Corr), as the scan takes them.
void ThirdMaxima(const TNormalisedCorr& third, std::vector<TRecPeak>& peaks) {
    constexpr size_t kThreadedPeaks = 512;
    ParallelFor(peaks.size(), peaks.size() >= kThreadedPeaks ? WorkerThreads() : 1,
                [&](uint64_t i) { peaks[i].Corr = third.MaxAround(peaks[i].Y, peaks[i].X, 2); });
}

// The rest of BuildContourCorrCombine, after the plateau stage and the candidates' scan. A
// non-null ownCorr (the correlation frame itself) is let go once the contours are grown on
// it. A non-null thirdLater gives the peaks kept their third frame's maxima, which the scan
// left to them. With shapeLater the caller measures the shapes of the contours it gets, and
// the merging reads none of them (but plateaus'): the single contours' shapes are left to
// it, unless the diagnostics show them. With rawMaskUnread the frame is known finite and
// the caller reads nothing of the contour mask after: the frame's statistics without the
// segments need not complete it.
std::vector<TObjKontur> BuildCorrContours(const TSegmentOptions& options, const TRunFiles& files,
                                          const Matrix2D<double>& frame,
                                          const Matrix2D<double>& corr,
                                          const std::vector<CorrPeakCandidate>& candidates, double corrNoise,
                                          double corrMean, double sigma, double uphillTolerance, bool preselect,
                                          bool withPlateau, Matrix2D<bool>& contourMask, Matrix2D<bool>& searchMask,
                                          double& frameNoise, double& frameMean, PlateauStage& stage,
                                          Matrix2D<double>* ownCorr = nullptr,
                                          const TNormalisedCorr* thirdLater = nullptr, bool shapeLater = false,
                                          bool rawMaskUnread = false) {
    const auto start = stage.start;
    const std::string& log = files.log;
    const bool overlays = files.diagnostics;
    const std::string debug = files.debugFolder;
    const std::vector<TRecPeak>& plateauPeaks = stage.peaks;
    std::vector<TObjKontur>& plateaus = stage.contours;
    PeakDetector detector;

    vastrelUtils::slog(log, "Threshold.bright=" + Str9(options.peakSnr * frameNoise + frameMean, 1));
    vastrelUtils::slog(log, "Threshold.notnorm=" + Str9(corrNoise * options.correlationSnr + corrMean, 1));
    std::vector<TRecPeak> peaks = detector.TakeCorrCandidates(candidates, frame, frameMean, frameNoise, searchMask);
    vastrelUtils::slog(log, "SN3-Corr peaks: " + IntToStr(int(peaks.size())));
    // The diagnostics show every peak's third maximum; else only the peaks kept need it.
    if (thirdLater && overlays) ThirdMaxima(*thirdLater, peaks);
    pcGaussRadius(peaks, sigma, frameNoise, frameMean, frame);
    if (overlays) PeerLuxWriter::PeaksToTOC(debug + "2_BuildContour_PeaksCorr.toc", files.frame, peaks);

    if (preselect)
        PreselectPeaks(options.preselectionSnr, options.preselectionLimit, int32_t(frame.cols), int32_t(frame.rows),
                       peaks);
    if (thirdLater && !overlays) ThirdMaxima(*thirdLater, peaks);
    vastrelUtils::slog(log, "SN3 peaks: " + IntToStr(int(peaks.size())));

    // The frame's statistics without the segments need only the contour mask, complete once
    // the contours are grown: meanwhile they are made on a second thread.
    struct {
        std::vector<double> passes;
        double noise = 0, mean = 0;
        bool started = false;
    } raw;
    const auto rawStatistics = [&] {
        raw.passes = rawMaskUnread ? CalcStaticFitOfFinite(frame, contourMask, raw.noise, raw.mean, options.statistics)
                                   : CalcStaticFit(frame, contourMask, raw.noise, raw.mean, options.statistics);
    };
    std::future<void> rawDone;

    std::vector<TObjKontur> result;
    if (peaks.empty()) {
        result = std::move(plateaus);
    } else {
        if (!withPlateau) peaks.insert(peaks.end(), plateauPeaks.begin(), plateauPeaks.end());
        std::stable_sort(peaks.begin(), peaks.end(), sortRecPeakMinBySNR);
        if (overlays) PeerLuxWriter::PeaksToTOC(debug + "2_BuildContour_PeaksCorr.toc", files.frame, peaks);
        std::vector<TObjKontur> singles =
            pContourNew(peaks, corr, corrMean, corrNoise, uphillTolerance, kPasses, options.contourLevel,
                        kGrowthLimit, kCorrHalfSize, kCorrStep, options.strobeSide, contourMask);
        if (ownCorr) *ownCorr = Matrix2D<double>();
        if (!preselect) {
            raw.started = true;
            rawDone = Beside(rawStatistics);
        }
        MeasureContours(
            singles,
            [&](TObjKontur& k) {
                for (pixel& p : k.Pixels) p.A = frame(uint64_t(p.y), uint64_t(p.x));
                calcAsegment(frame, options.strobeSide, frameMean, frameNoise, k);
            },
            shapeLater && !overlays);
        vastrelUtils::slog(log, "simple segments= " + IntToStr(int(singles.size())));
        const bool plateauFirst = options.combinePlateaus;
        if (plateauFirst) singles.insert(singles.end(), plateaus.begin(), plateaus.end());
        if (overlays)
            PeerLuxWriter::sContoursCorrTOC(debug + "3_BuildContour_SingleSegmentsCorr.toc", singles, files.frame);
        result = CombineSegmentCorr(options, files, frame, frameMean, frameNoise, std::move(singles));
        vastrelUtils::slog(log, "Combine segments= " + IntToStr(int(result.size())));
        if (!plateauFirst) result.insert(result.end(), plateaus.begin(), plateaus.end());
        pCheckBadSegmentNearPlato(result);
    }

    if (!preselect) {
        if (!raw.started) rawStatistics();
        if (rawDone.valid()) rawDone.get();
        frameNoise = raw.noise;
        frameMean = raw.mean;
        const std::vector<double>& passes = raw.passes;
        std::string line = "Math(RAW_segment)= " + Str9(frameMean, 2) + " RMS(RAW_segment)= " + Str9(frameNoise, 2) +
                           " (iter)=";
        for (double v : passes) line += Str9(v, 2) + " ";
        vastrelUtils::slog(log, line);
    }
    if (overlays)
        PeerLuxWriter::sContoursCorrTOC(debug + "4_BuildContour_TotalSegmentsCorr.toc", result, files.frame);
    vastrelUtils::slog(log, "Build contour time: " + std::to_string(Seconds(start)) + " seconds. " +
                                " total segments= " + IntToStr(int(result.size())));
    return result;
}

}  // namespace

std::vector<TObjKontur> BuildContourCorrCombine(const TSegmentOptions& options, const TRunFiles& files,
                                                const Matrix2D<double>& frame,
                                                const Matrix2D<double>& corr, const Matrix2D<double>& third,
                                                double thirdThreshold, double corrNoise, double corrMean,
                                                double sigma, double uphillTolerance, bool preselect,
                                                bool withPlateau, Matrix2D<bool>& contourMask,
                                                Matrix2D<bool>& searchMask, double& frameNoise, double& frameMean) {
    // The plateau threshold of both searches comes from the frame's maximum.
    const double top = PeakDetector().FrameMaximum(frame);
    PlateauStage stage = BuildPlateaus(options, files, frame, top, sigma, withPlateau, contourMask, searchMask,
                                       frameNoise, frameMean);
    for (const std::string& line : stage.log) vastrelUtils::slog(files.log, line);
    const std::vector<CorrPeakCandidate> candidates = ScanCandidates(
        options, frame, top, corr, TNormalisedCorr::Viewing(third), thirdThreshold, corrNoise, corrMean, preselect,
        frameNoise, frameMean);
    return BuildCorrContours(options, files, frame, corr, candidates, corrNoise, corrMean, sigma, uphillTolerance,
                             preselect, withPlateau, contourMask, searchMask, frameNoise, frameMean, stage);
}

namespace {

// pGetSegmentsDiurnal; a non-null ownThird is let go as soon as the candidates are scanned,
// a non-null ownCorr once the contours are grown on it.
// The correlation frames, the frame and the masks are frame-sized: the plateaus and the
// contours (with their pixels) come after a third frame held
// whole is gone, so that no more than four of them are held at a time.
std::vector<TObjKontur> SegmentsDiurnal(const TSegmentOptions& options, const TRunFiles& files,
                                        const Matrix2D<double>& frame,
                                        const Matrix2D<double>& corr, Matrix2D<double>* ownCorr,
                                        const TNormalisedCorr& third, TNormalisedCorr* ownThird,
                                        Matrix2D<bool>& blankMask, Matrix2D<bool>& segmentMask,
                                        double& frameNoise, double& frameMean, double& coefficient, double sigma,
                                        bool preselect, TSegmentSummary* summary,
                                        SegmentMaskAfter maskAfter = SegmentMaskAfter::Read) {
    CheckSegmentOptions(options);
    // The sums of a third frame computed from this frame read every value of it finite.
    const bool fromFrame = third.computedFrom(frame);
    const bool rawMaskUnread = maskAfter == SegmentMaskAfter::Dropped && fromFrame;
    const std::string& log = files.log;
    vastrelUtils::slog(log, "start pGetSegmentsDiurnal");
    BlankByUser(options.excludedAreas, blankMask);
    vastrelUtils::slog(log, "RMS(Corr)_byCoef.= " + F(frameNoise * coefficient) + ", Coef.= " + F(coefficient));

    double corrNoise = 0, corrMean = 0;
    // The correlation frame of a frame whose every value its sums read finite: its
    // statistics' sweep of every row goes along the scan, which reads the rows anyway.
    std::optional<StaticFitByRows> corrStatistics;
    if (fromFrame) {
        corrStatistics.emplace(corr, blankMask, options.statistics);
        corrNoise = corrStatistics->noise;
        corrMean = corrStatistics->mean;
    } else {
        CalcStaticFit(corr, blankMask, corrNoise, corrMean, options.statistics);
    }
    // The third frame's maxima are taken of the peaks kept, where it is computed at the cells.
    const bool later = ThirdMaximaLater(third, 0);
    // The scan reads every pixel of the frame but a border: it takes the frame's maximum,
    // whose plateau threshold both searches use, and the plateau search takes the pixels
    // above that threshold from it.
    PixelsAbove above;
    double top = std::numeric_limits<double>::quiet_NaN();
    // The sums of a third frame computed from this frame took each row's largest value: the
    // frame's maximum is theirs (a largest 0, whose sign depends on the order, taken again).
    const double* rowLargest = nullptr;
    if (fromFrame && third.rowLargest().size() == frame.rows && frame.rows > 0) {
        rowLargest = third.rowLargest().data();
        top = *std::max_element(third.rowLargest().begin(), third.rowLargest().end());
        if (top == 0) top = PeakDetector().FrameMaximum(frame);
    }
    const double told = top;
    std::function<void(int64_t)> along;
    if (corrStatistics) along = [&](int64_t r) { corrStatistics->Row(uint64_t(r)); };
    std::vector<CorrPeakCandidate> candidates =
        ScanCandidates(options, frame, top, corr, third, 0, corrNoise, corrMean, preselect, frameNoise, frameMean,
                       later, &above, &top, rowLargest, along);
    if (corrStatistics && !corrStatistics->Finish()) {
        // Its last sweep found a NaN (sums past the largest double): the figures are NaN,
        // and the scan is made again with them.
        corrNoise = corrStatistics->noise;
        corrMean = corrStatistics->mean;
        top = told;
        candidates = ScanCandidates(options, frame, top, corr, third, 0, corrNoise, corrMean, preselect, frameNoise,
                                    frameMean, later, &above, &top, rowLargest);
    }
    // A frame held whole leaves its block to the masks to come: their pages are then not
    // fresh.
    if (ownThird && !later) *ownThird = TNormalisedCorr();

    Matrix2D<bool> searchMask(frame.rows, frame.cols);
    // Every cell written: the processing hands this mask over unset.
    std::fill(segmentMask.data, segmentMask.data + segmentMask.size(), false);
    BlankByUser(options.excludedAreas, searchMask);
    BlankByUser(options.excludedAreas, segmentMask);
    PlateauStage plateaus =
        BuildPlateaus(options, files, frame, top, sigma, true, segmentMask, searchMask, frameNoise, frameMean, &above);
    // The contours' memory comes on top of what the masks left of it.
    ReleaseLargeBlocks();

    vastrelUtils::slog(log, "Math(Fit)= " + Str9(frameMean, 2) + " RMS(Fit)= " + Str9(frameNoise, 2));
    vastrelUtils::slog(log, "Math(Corr)= " + Str9(corrMean, 2) + " RMS(Corr)= " + Str9(corrNoise, 2));
    for (const std::string& line : plateaus.log) vastrelUtils::slog(log, line);
    std::vector<TObjKontur> result =
        BuildCorrContours(options, files, frame, corr, candidates, corrNoise, corrMean, sigma, 0.1, preselect, true,
                          segmentMask, searchMask, frameNoise, frameMean, plateaus, ownCorr, later ? &third : nullptr,
                          true, rawMaskUnread);
    result.shrink_to_fit();
    vastrelUtils::slog(log, "Calculating eccentricity");
    MeasureContours(result, [](TObjKontur&) {});
    vastrelUtils::slog(log, "end pGetSegmentsDiurnal");
    if (summary) {
        TSegmentSummary found;
        found.state = TSegmentSummary::State::Found;
        found.message = "found";
        for (const TObjKontur& k : result) {
            ++found.segments;
            (k.Numbers.empty() ? found.points : found.combined) += 1;
            found.plateaus += k.Peak.Type == ptPeak1;
        }
        *summary = found;
    }
    return result;
}

}  // namespace

std::vector<TObjKontur> pGetSegmentsDiurnal(const TSegmentOptions& options, const TRunFiles& files,
                                            const Matrix2D<double>& frame,
                                            const Matrix2D<double>& corr, const Matrix2D<double>& third,
                                            Matrix2D<bool>& blankMask, Matrix2D<bool>& segmentMask,
                                            double& frameNoise, double& frameMean, double& coefficient, double sigma,
                                            bool preselect, TSegmentSummary* summary) {
    return SegmentsDiurnal(options, files, frame, corr, nullptr, TNormalisedCorr::Viewing(third), nullptr, blankMask,
                           segmentMask, frameNoise, frameMean, coefficient, sigma, preselect, summary);
}

std::vector<TObjKontur> pGetSegmentsDiurnal(const TSegmentOptions& options, const TRunFiles& files,
                                            const Matrix2D<double>& frame,
                                            const Matrix2D<double>& corr, Matrix2D<double>&& third,
                                            Matrix2D<bool>& blankMask, Matrix2D<bool>& segmentMask,
                                            double& frameNoise, double& frameMean, double& coefficient, double sigma,
                                            bool preselect, TSegmentSummary* summary) {
    return pGetSegmentsDiurnal(options, files, frame, corr, TNormalisedCorr::Owning(std::move(third)), blankMask,
                               segmentMask, frameNoise, frameMean, coefficient, sigma, preselect, summary);
}

std::vector<TObjKontur> pGetSegmentsDiurnal(const TSegmentOptions& options, const TRunFiles& files,
                                            const Matrix2D<double>& frame,
                                            const Matrix2D<double>& corr, TNormalisedCorr&& third,
                                            Matrix2D<bool>& blankMask, Matrix2D<bool>& segmentMask,
                                            double& frameNoise, double& frameMean, double& coefficient, double sigma,
                                            bool preselect, TSegmentSummary* summary) {
    return SegmentsDiurnal(options, files, frame, corr, nullptr, third, &third, blankMask, segmentMask, frameNoise,
                           frameMean, coefficient, sigma, preselect, summary);
}

std::vector<TObjKontur> pGetSegmentsDiurnal(const TSegmentOptions& options, const TRunFiles& files,
                                            const Matrix2D<double>& frame,
                                            Matrix2D<double>&& corr, TNormalisedCorr&& third,
                                            Matrix2D<bool>& blankMask, Matrix2D<bool>& segmentMask,
                                            double& frameNoise, double& frameMean, double& coefficient, double sigma,
                                            bool preselect, TSegmentSummary* summary, SegmentMaskAfter maskAfter) {
    return SegmentsDiurnal(options, files, frame, corr, &corr, third, &third, blankMask, segmentMask, frameNoise,
                           frameMean, coefficient, sigma, preselect, summary, maskAfter);
}

}  // namespace vastrelMath
