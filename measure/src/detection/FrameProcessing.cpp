#include "measure/detection/FrameProcessing.h"

#include <fitsio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <string>
#include <type_traits>

#include "measure/correlation/CorrFrame.h"
#include "measure/correlation/FitCriteria.h"
#include "measure/correlation/FittingObjects.h"
#include "measure/correlation/FwhmStats.h"
#include "measure/correlation/PointFitting.h"
#include "measure/detection/CandidateTests.h"
#include "measure/detection/CombineSegments.h"
#include "measure/detection/FitStatistics.h"
#include "measure/detection/FrameSegments.h"
#include "measure/detection/Masks.h"
#include "measure/detection/SettingsOptions.h"
#include "measure/detection/TrailCandidates.h"
#include "measure/detection/Window.h"
#include "StagesValid.h"
#include "measure/overlay/PeerLuxWriter.h"
#include "measure/streak/StreakFit.h"
#include "vastrel/core/Parallel.h"
#include "vastrel/files/Paths.h"
#include "vastrel/files/Replace.h"
#include "vastrel/fits/FitsHeader.h"
#include "vastrel/fits/FitsImage.h"
#include "vastrel/fits/FitsWrite.h"
#include "vastrel/formats/BinaryFiles.h"
#include "vastrel/numerics/Background.h"
#include "vastrel/records/Convert.h"
#include "vastrel/text/Text.h"
#include "vastrel/time/Dates.h"

namespace FullBranch {

namespace {

using vastrelUtils::IntToStr;
using vastrelUtils::Str9;

// The pre-fitting needs this many segments to estimate anything, and more than
// kHistogramMinimum well-fitted stars for the histogram pick.
constexpr size_t kMinimumSegments = 5;
constexpr size_t kHistogramMinimum = 49;
// Pixels this many noise units below the mean are defects; they take the mean.
constexpr double kLowCut = 5.0;
constexpr double kFwhmPerSigma = 2.355;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return double(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()) * 0.001;
}

std::string F(double v) { return Str9(v, 6); }

// The user's rectangles blanked in a fresh mask of the image's size.
Matrix2D<bool> UserMask(const TFrameProcessingOptions& options, const Matrix2D<double>& image) {
    Matrix2D<bool> mask(image.rows, image.cols);
    vastrelMath::BlankByUser(options.segments.excludedAreas, mask);
    return mask;
}

void LogSegmentKinds(FittingLogger& logger, const std::vector<TObjKontur>& segments) {
    const auto trails = std::count_if(segments.begin(), segments.end(),
                                      [](const TObjKontur& s) { return !s.Numbers.empty(); });
    logger.WriteInfo("blob separation, neos = " + IntToStr(int(trails)) +
                     ", short = " + IntToStr(int(segments.size() - size_t(trails))));
}

void Add(FittingNeighbours::TPointFitSummary& sum, const FittingNeighbours::TPointFitSummary& pass) {
    if (!pass.Fitted()) return;
    sum.state = pass.state;
    sum.message = pass.message;
    sum.objects += pass.objects;
    sum.failed += pass.failed;
    sum.saturated += pass.saturated;
    sum.converged += pass.converged;
    sum.iterationLimit += pass.iterationLimit;
    sum.iterations += pass.iterations;
}

void Add(NeosKeltranaAnalytic::TStreakFitSummary& sum, const NeosKeltranaAnalytic::TStreakFitSummary& pass) {
    if (!pass.Fitted()) return;
    sum.state = pass.state;
    sum.message = pass.message;
    sum.objects += pass.objects;
    sum.failed += pass.failed;
    sum.pieces += pass.pieces;
    sum.converged += pass.converged;
    sum.iterationLimit += pass.iterationLimit;
    sum.iterations += pass.iterations;
}

void Add(vastrelMath::TSegmentSummary& sum, const vastrelMath::TSegmentSummary& pass) {
    if (!pass.Found()) return;
    sum.state = pass.state;
    sum.message = pass.message;
    sum.segments += pass.segments;
    sum.points += pass.points;
    sum.combined += pass.combined;
    sum.plateaus += pass.plateaus;
}

bool SamePeak(const VihodFullBranch_file& a, const VihodExt& b) { return a.PeakX == b.Peak.X && a.PeakY == b.Peak.Y; }

// Whether a collected result in the 3 x 3 cells around the result's cell has its peak pixel.
bool Duplicate(const VihodExt& r, const TMUK& grid, const std::vector<VihodFullBranch_file>& all) {
    if (!std::isfinite(r.X) || !std::isfinite(r.Y)) return false;
    const int64_t c = vastrelUtils::getInd(r.X, grid.xMin, grid.stepX);
    const int64_t row = vastrelUtils::getInd(r.Y, grid.yMin, grid.stepY);
    for (int64_t ix = std::max<int64_t>(0, c - 1); ix <= c + 1; ++ix) {
        if (size_t(ix) >= grid.cells.size()) break;
        const auto& column = grid.cells[size_t(ix)];
        for (int64_t iy = std::max<int64_t>(0, row - 1); iy <= row + 1; ++iy) {
            if (size_t(iy) >= column.size()) break;
            for (int32_t k : column[size_t(iy)])
                if (k >= 0 && size_t(k) < all.size() && SamePeak(all[size_t(k)], r)) return true;
        }
    }
    return false;
}

std::vector<bool> KeptResults(const std::vector<VihodExt>& results, const TMUK& grid,
                              const std::vector<VihodFullBranch_file>& all) {
    std::vector<bool> kept(results.size());
    for (size_t i = 0; i < results.size(); ++i) kept[i] = !Duplicate(results[i], grid, all);
    return kept;
}

// The same test without the grid's lists: a repeat has the result's peak pixel, so only the
// collected results of that peak's row are looked at, each with the cell the grid would file
// it in. A grid of 500 x 500 lists made anew for every strip cost more than the merge.
class CollectedPeaks {
public:
    CollectedPeaks(const std::vector<VihodFullBranch_file>& all, int n, int32_t height)
        : rows_(size_t(std::max(height, 0)) + 1) {
        vastrelUtils::PMakeMUKXYFrame(all, n, grid_);
        std::vector<uint32_t> count(rows_ + 1);
        for (const VihodFullBranch_file& r : all) ++count[Row(r.PeakY) + 1];
        for (size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
        start_ = count;
        entries_.resize(start_.back());
        for (const VihodFullBranch_file& r : all) {
            Entry e{r.PeakX, r.PeakY, 0, 0, false};
            e.filed = vastrelUtils::GridCell(grid_, r.X, r.Y, e.ix, e.iy);
            entries_[count[Row(r.PeakY)]++] = e;
        }
    }

    bool Repeats(const VihodExt& r) const {
        if (!std::isfinite(r.X) || !std::isfinite(r.Y)) return false;
        const int64_t c = vastrelUtils::getInd(r.X, grid_.xMin, grid_.stepX);
        const int64_t row = vastrelUtils::getInd(r.Y, grid_.yMin, grid_.stepY);
        const size_t at = Row(r.Peak.Y);
        for (uint32_t k = start_[at]; k < start_[at + 1]; ++k) {
            const Entry& e = entries_[k];
            if (e.filed && e.peakX == r.Peak.X && e.peakY == r.Peak.Y && std::abs(e.ix - c) <= 1 &&
                std::abs(e.iy - row) <= 1)
                return true;
        }
        return false;
    }

private:
    struct Entry {
        int32_t peakX, peakY, ix, iy;
        bool filed;  // the grid has a cell for it
    };
    // Peaks outside the frame's rows share the last list.
    size_t Row(int32_t y) const { return y >= 0 && size_t(y) + 1 < rows_ ? size_t(y) : rows_ - 1; }

    size_t rows_;
    TMUK grid_;
    std::vector<uint32_t> start_;
    std::vector<Entry> entries_;
};

bool ValidIndex(int32_t m, size_t count) { return m >= 0 && size_t(m) < count; }

// The part of a frame rectangle that answers for the objects in it: the rectangle less
// the outer half of every overlap with a neighbour. Objects near a rectangle's inner edge
// are cut by it there (and the correlation frame is zeroed along it), so they are taken
// from the neighbour, which sees them whole; with one rectangle it is the whole frame.
struct TOwnArea {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1)
    bool Holds(int64_t x, int64_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

TOwnArea OwnArea(const std::vector<ObjStrob>& tiles, size_t k, int32_t width, int32_t height) {
    const ObjStrob& t = tiles[k];
    TOwnArea a{0, 0, width, height};
    for (const ObjStrob& u : tiles) {
        if (u.Xmin < t.Xmin && u.Xmax >= t.Xmin) a.x0 = std::max<int64_t>(a.x0, t.Xmin + (u.Xmax - t.Xmin + 1) / 2);
        if (u.Xmin > t.Xmin && t.Xmax >= u.Xmin) a.x1 = std::min<int64_t>(a.x1, u.Xmin + (t.Xmax - u.Xmin + 1) / 2);
        if (u.Ymin < t.Ymin && u.Ymax >= t.Ymin) a.y0 = std::max<int64_t>(a.y0, t.Ymin + (u.Ymax - t.Ymin + 1) / 2);
        if (u.Ymin > t.Ymin && t.Ymax >= u.Ymin) a.y1 = std::min<int64_t>(a.y1, u.Ymin + (t.Ymax - u.Ymin + 1) / 2);
    }
    return a;
}

// Whether a peak lies outside a part's own area (bounds inclusive): another part measures it.
bool Elsewhere(const ObjStrob& own, const TRecPeak& peak) {
    return peak.X < own.Xmin || peak.X > own.Xmax || peak.Y < own.Ymin || peak.Y > own.Ymax;
}

// The own area in the pixels of the part at `part`, its bounds inclusive.
ObjStrob InPart(const TOwnArea& a, const ObjStrob& part) {
    return {int32_t(a.x0 - part.Xmin), int32_t(a.y0 - part.Ymin), int32_t(a.x1 - 1 - part.Xmin),
            int32_t(a.y1 - 1 - part.Ymin)};
}

// Drops the results (and segments) whose peak pixel lies outside the own area; members of
// a combined segment follow it. Member lists and combined indices are renumbered.
void KeepOwnObjects(const TOwnArea& area, std::vector<VihodExt>& results, std::vector<TObjKontur>& segments) {
    const size_t n = std::min(results.size(), segments.size());
    std::vector<bool> keep(n);
    for (size_t i = 0; i < n; ++i) keep[i] = area.Holds(results[i].Peak.X, results[i].Peak.Y);
    for (size_t i = 0; i < n; ++i) {
        const int32_t c = segments[i].id_stroke;
        if (segments[i].Numbers.empty() && ValidIndex(c, n)) keep[i] = keep[size_t(c)];
    }
    std::vector<int32_t> renumber(n, -1);
    int32_t next = 0;
    for (size_t i = 0; i < n; ++i)
        if (keep[i]) renumber[i] = next++;
    auto moved = [&](int32_t old) { return ValidIndex(old, n) ? renumber[size_t(old)] : old; };

    std::vector<VihodExt> keptResults;
    std::vector<TObjKontur> keptSegments;
    keptResults.reserve(size_t(next));
    keptSegments.reserve(size_t(next));
    for (size_t i = 0; i < n; ++i) {
        if (!keep[i]) continue;
        TObjKontur s = std::move(segments[i]);
        VihodExt r = std::move(results[i]);
        std::vector<int32_t> members;
        for (int32_t m : s.Numbers)
            if (moved(m) != -1) members.push_back(moved(m));
        s.Numbers = members;
        r.Numbers = std::move(members);
        s.id_stroke = moved(s.id_stroke);
        r.id_stroke = moved(r.id_stroke);
        s.KonturIndex = r.KonturIndex = renumber[i];
        keptSegments.push_back(std::move(s));
        keptResults.push_back(std::move(r));
    }
    results = std::move(keptResults);
    segments = std::move(keptSegments);
}

// The point candidates that the cheap tests found without an object are held out of the
// point fits (which skip flagged segments) and end with the failure code "bpx", the
// centroid as their position.
class HeldOutOfFits {
public:
    HeldOutOfFits(std::vector<TObjKontur>& segments, std::vector<bool> ends)
        : segments_(segments), ends_(std::move(ends)) {
        for (size_t i = 0; i < segments_.size(); ++i)
            if (ends_[i]) segments_[i].Flag = true;
    }
    HeldOutOfFits(const HeldOutOfFits&) = delete;
    HeldOutOfFits& operator=(const HeldOutOfFits&) = delete;

    void End(int32_t strobeSide, double background, double noise, std::vector<VihodExt>& results) {
        std::vector<size_t> ending;
        for (size_t i = 0; i < segments_.size() && i < results.size(); ++i)
            if (ends_[i]) ending.push_back(i);
        // Thousands on a star frame, each its own segment and result: shared out.
        const auto end = [&](uint64_t j) {
            const size_t i = ending[j];
            TObjKontur& k = segments_[i];
            k.Flag = false;
            // Moved in: a list made from braces would copy the object and its pixels.
            std::vector<TFittObject> group;
            group.push_back(vastrelMath::ObjKonturToFittObject(k, int32_t(i)));
            results[i] =
                FittingNeighbours::GetResalm_Gauss2D(FittingNeighbours::GetFailBlobbyPlate(group).front(), group.front(),
                                                     prShort, strobeSide, background, noise, bcBpx);
        };
        vastrelMath::ParallelFor(ending.size(), ending.size() >= kThreadedEnds ? vastrelMath::WorkerThreads() : 1, end);
    }

private:
    static constexpr size_t kThreadedEnds = 256;
    std::vector<TObjKontur>& segments_;
    std::vector<bool> ends_;
};

// A large rectangle is processed in strips of whole rows: every array of the detection
// (frame, correlation frames, masks, label map) then has a strip's size, so the peak
// memory follows the frame's width, not its area. A strip reaches far enough into the next
// one to hold a trail of 50 pixels and the correlation's zeroed border beside its own
// area. The overlap is work done twice, so a rectangle goes in at most kMostStrips strips
// of at least kStripRows rows (of kStripPixels where it is narrow), and one too short for
// two of them goes whole.
constexpr int64_t kStripPixels = int64_t(1) << 21;
constexpr int32_t kStripRows = 768;
constexpr int32_t kMostStrips = 5;
constexpr int32_t kStripOverlap = 128;

struct TPiece {
    ObjStrob area;
    size_t rectangle = 0;  // the user's rectangle it is a strip of
};

std::vector<TPiece> Pieces(const std::vector<ObjStrob>& rectangles) {
    std::vector<TPiece> pieces;
    for (size_t k = 0; k < rectangles.size(); ++k) {
        const ObjStrob& t = rectangles[k];
        const int32_t width = t.Xmax - t.Xmin + 1, height = t.Ymax - t.Ymin + 1;
        const int64_t rows =
            std::max({int64_t(kStripRows), kStripPixels / std::max(width, 1), int64_t(height / kMostStrips)});
        const auto strips = int32_t(std::max<int64_t>(height / rows, 1));
        for (ObjStrob strip : setParamSegmentation(width, height, width, height / strips, kStripOverlap)) {
            strip.Xmin += t.Xmin;
            strip.Xmax += t.Xmin;
            strip.Ymin += t.Ymin;
            strip.Ymax += t.Ymin;
            pieces.push_back({strip, k});
        }
    }
    return pieces;
}

// The histogram pick of the pre-fitting's star statistics, when there are enough stars
// and the pick is not empty.
bool HistogramStatistics(const std::string& logPath, std::vector<VihodExt>& selection, TPreFitStatistics& s) {
    if (selection.size() <= kHistogramMinimum) return false;
    std::vector<int32_t> used;
    std::vector<VihodExt> picked = pcHISTO_Sig(logPath, selection, s.Fwhm, s.FwhmSko, s.Eccentricity, s.Width,
                                               s.Length, s.RmsFit, s.RmsFitSko, s.Sigma, used);
    // An empty pick (all sigmas equal: the bins have no width) would make every value,
    // and so the frame's star sigma, 0; the plain averages take its place.
    if (picked.empty()) return false;
    s.FromHistogram = true;
    s.Used = std::move(picked);
    return true;
}

// The plain averages of the pre-fitting's star statistics.
void PlainStatistics(std::vector<VihodExt>& selection, const Matrix2D<double>& image, double mean,
                     TPreFitStatistics& s) {
    FWHM::calcFHWA(selection, image, mean, s.Fwhm, s.FwhmSko);
    FWHM::calcObjectParams(selection, image, mean, s.Eccentricity, s.Width, s.Length, s.RmsFit, s.RmsFitSko,
                           s.Sigma);
}

// The preselection takes a rectangle's peaks above its SNR alone where there are any, all
// of them where there are none. A rectangle in strips preselects in each: a strip with no
// such peak (an empty band of sky) gives its noise peaks, whose fits would outnumber the
// stars of the others. Where a strip gave stars above the SNR, the others' are left out.
void KeepStrongWhereAny(double minSnr, std::vector<VihodExt>& selection) {
    const auto strong = [&](const VihodExt& v) { return v.Peak.SN > minSnr; };
    if (std::any_of(selection.begin(), selection.end(), strong))
        std::erase_if(selection, [&](const VihodExt& v) { return !strong(v); });
}

// The background of a rectangle from those of its strips: the mean and the spread about
// it of all their pixels, each strip's taken as its mean and noise.
class TBackgrounds {
public:
    void Add(double mean, double noise, const Matrix2D<double>& strip) {
        const double n = double(strip.rows) * double(strip.cols);
        sum_ += n * mean;
        squares_ += n * (noise * noise + mean * mean);
        pixels_ += n;
    }
    bool Empty() const { return pixels_ == 0; }
    double Mean() const { return pixels_ > 0 ? sum_ / pixels_ : 0.0; }
    double Noise() const { return pixels_ > 0 ? std::sqrt(std::max(squares_ / pixels_ - Mean() * Mean(), 0.0)) : 0.0; }

private:
    double sum_ = 0, squares_ = 0, pixels_ = 0;
};

// What the pre-fitting of a rectangle finds before its star statistics: the background and
// the well-fitted lone point objects.
struct TPreFitSelection {
    double mean = 0, noise = 0;
    std::vector<VihodExt> selection;
};

// The results and the pixel objects, written side by side where a thread is free: each
// file's flush to the disk waits while the other is written. The pixel objects go to a
// temporary file beside theirs and take its place only once the results are written, so
// that where the results cannot be written the old pixel-object file stays beside the old
// results, not replaced by one of a run that failed.
void WriteResultFiles(const vastrelMath::TRunFiles& files, const std::vector<VihodFullBranch_file>& results,
                      const std::vector<TObjKontur>& segments) {
    vastrelUtils::FileReplacement pixels(files.pixelObjects);
    if (!pixels.opened()) {
        vastrelUtils::SaveToFile(files.results, results);
        vastrelUtils::ThrowErrCode(7, files.pixelObjects);
    }
    vastrelMath::BesideEachOther([&] { vastrelUtils::SaveToFile(files.results, results); },
                                 [&] { vastrelUtils::PutPixelObj(pixels, segments); },
                                 vastrelMath::WorkerThreads() > 1);
    if (!pixels.commit()) vastrelUtils::ThrowErrCode(7, files.pixelObjects);
}

}  // namespace

bool TFrameProcessingOptions::IsValid(std::string* why) const {
    const std::pair<const char*, int32_t> sizes[] = {{"tileWidth", tileWidth}, {"tileHeight", tileHeight}};
    for (const auto& [field, value] : sizes)
        if (value < 1) {
            if (why) *why = std::string(field) + " = " + IntToStr(value) + ": not a side of pixels above 0";
            return false;
        }
    if (tileOverlap < 0) {
        if (why) *why = "tileOverlap = " + IntToStr(tileOverlap) + ": an overlap of pixels below 0";
        return false;
    }
    return StagesValid(*this, why);
}

TPreFitStatistics PreFitStatistics(const std::string& logPath, std::vector<VihodExt> selection,
                                   const Matrix2D<double>& image, double mean) {
    TPreFitStatistics s;
    if (HistogramStatistics(logPath, selection, s)) return s;
    PlainStatistics(selection, image, mean, s);
    return s;
}

namespace {

// The statistics of a part's pixels (the user's rectangles left out), with which its
// pre-fitting starts, and the log's line on them. They read only the part: the next strip's
// are made beside the rest of a strip's pre-fitting.
struct TPreFitStart {
    Matrix2D<bool> maskA;  // the user's rectangles, made before the statistics
    double mean = 0, noise = 0;
    std::string line;
};

void MakePreFitStart(const TFrameProcessingOptions& options, const Matrix2D<double>& image, TPreFitStart& s) {
    const std::vector<double> passes =
        vastrelMath::CalcStaticFit(image, s.maskA, s.noise, s.mean, options.segments.statistics);
    s.line = "Math(RAW)= " + F(s.mean) + " RMS(RAW)= " + F(s.noise) + " (iter)=";
    for (double v : passes) s.line += F(v) + " ";
}

// With `own` (the part's pixels, inclusive), only the stars whose peak lies in it are
// fitted and selected: the others are another part's. With `start`, the part's statistics
// are made already.
TPreFitSelection PreFitSelection(const TFrameProcessingOptions& options, const vastrelMath::TRunFiles& files,
                                 Matrix2D<double>& image, FittingLogger& logger, TFrameProcessingSummary* summary,
                                 const ObjStrob* own = nullptr, TPreFitStart* start = nullptr) {
    logger.WriteInfo("Start pre-fitting_corr");
    TPreFitStart made;
    if (!start) {
        made.maskA = UserMask(options, image);
        MakePreFitStart(options, image, made);
    }
    TPreFitStart& s = start ? *start : made;
    Matrix2D<bool> maskA = std::move(s.maskA);
    double noise = s.noise, mean = s.mean;
    logger.WriteInfo(s.line);

    vastrelMath::BlankByUser(options.segments.excludedAreas, mean, int32_t(image.cols), int32_t(image.rows),
                             image.data);
    vastrelMath::SetCountInMatrix(mean - kLowCut * noise, mean, image);

    std::vector<TObjKontur> segments;
    {
        // The correlation frames serve the segments alone: they go before the fits. The
        // normalised one is computed at the peaks where it can be (else freed as soon as
        // its peaks are read), the unnormalised one freed once the contours are grown on
        // it. The correlation's work arrays go once the frames are made, and the segment
        // mask (cleared by the segments) is made after them, so that about three
        // frame-sized arrays are held at a time.
        const auto start = Clock::now();
        Matrix2D<double> corr;  // sized by the correlation, which writes every cell
        double scale = 1.0;
        vastrelMath::TNormalisedCorr third =
            vastrelMath::GetCorrFrames(options.correlation, files, image, 1.0, mean, corr, scale);
        // The next strip's correlation has the same super-object.
        vastrelMath::ReleaseCorrFrameWork(own != nullptr);
        logger.WriteInfo("time getCorrFrame=" + Str9(SecondsSince(start), 2) + ", start pGetAndADDSegments[pre]");
        auto maskB = Matrix2D<bool>::Uninitialised(image.rows, image.cols, Matrix2D<bool>::idCounter++);
        segments = vastrelMath::pGetSegmentsDiurnal(options.segments, files, image, std::move(corr), std::move(third),
                                                    maskA, maskB, noise, mean, scale, 1.0, true);
    }
    if (segments.size() < kMinimumSegments) vastrelUtils::ThrowErrCode(1003, "");
    LogSegmentKinds(logger, segments);

    std::vector<VihodExt> results(segments.size());
    // A point fit reads only its own contour: the others' results do not depend on which
    // are left out. The diagnostics list every fit.
    std::vector<bool> elsewhere(segments.size());
    if (own && !files.diagnostics)
        for (size_t i = 0; i < segments.size(); ++i) {
            TObjKontur& k = segments[i];
            elsewhere[i] = !k.Flag && Elsewhere(*own, k.Peak);
            if (elsewhere[i]) k.Flag = true;
        }
    logger.WriteInfo("Start Fitting short");
    FittingNeighbours::TPointFitSummary preFits;
    FittingNeighbours::MakeFittingNeighbours_corr(options.pointFit, files, segments, image, maskA, noise, mean, 0.0,
                                                  results, &preFits);
    for (size_t i = 0; i < segments.size(); ++i)
        if (elsewhere[i]) segments[i].Flag = false;
    if (summary) Add(summary->preFit, preFits);
    logger.WriteInfo("End Fitting short");
    for (VihodExt& r : results)
        if (r.Peak.Type == ptPeak1) r.Code = bcPltEr;
    if (files.diagnostics)
        PeerLuxWriter::sRes_SavBlob2(files.debugFolder + "BlobFitt_pre.toc", files.frame, results);

    TPreFitSelection found{mean, noise, {}};
    for (size_t i = 0; i < results.size(); ++i)
        if (!elsewhere[i] && results[i].Code == bcOk && segments[i].Numbers.empty() && results[i].Peak.Type != ptPeak1)
            found.selection.push_back(results[i]);
    return found;
}

void EndPreFit(FittingLogger& logger, const vastrelMath::TRunFiles& files, const TPreFitStatistics& s, double mean,
               double noise, THeadBlob& record) {
    if (s.FromHistogram && files.diagnostics)
        PeerLuxWriter::sSTDTOC(files.debugFolder + "RMSFit_PreFit_Used.toc", files.frame, s.Used);
    logger.WriteInfo("End pre-fitting_corr");
    logger.WriteInfo("");

    record.SigFit = s.Sigma;
    record.FwhmMath = s.Fwhm;
    record.FwhmSTD = s.FwhmSko;
    record.Ecentricity = s.Eccentricity;
    record.Width = s.Width;
    record.Length = s.Length;
    record.RMSFit = s.RmsFit;
    record.RMSFitSTD = s.RmsFitSko;
    record.StepMath = record.RawMath = mean;
    record.StepSTD = record.RawSTD = noise;
    sloggerStatist(logger, s.Fwhm, s.FwhmSko, s.Fwhm / kFwhmPerSigma, s.Sigma, s.RmsFit, s.Eccentricity, s.Width,
                   s.Length);
}

}  // namespace

void preFittingDiurnal_corr(const TFrameProcessingOptions& options, const vastrelMath::TRunFiles& files,
                            Matrix2D<double>& image, FittingLogger& logger, THeadBlob& record,
                            TFrameProcessingSummary* summary) {
    TPreFitSelection found = PreFitSelection(options, files, image, logger, summary);
    const TPreFitStatistics s = PreFitStatistics(files.log, std::move(found.selection), image, found.mean);
    EndPreFit(logger, files, s, found.mean, found.noise, record);
}

TFuncRes pProcessingDiurnalFrameCorr_auto(FittingLogger& logger, const TFrameProcessingOptions& options,
                                          const vastrelMath::TRunFiles& files, Matrix2D<double>& image,
                                          const TFitHead& head, std::vector<TObjKontur>& segments,
                                          std::vector<VihodExt>& results, const double& sigma, THeadBlob& record,
                                          TFrameProcessingSummary* summary, const ObjStrob* own, bool cut) {
    const double starSigma = sigma;
    logger.WriteInfo("pProcessingDiurnalFrame");
    double mean = record.RawMath, noise = record.RawSTD;
    if (!cut) vastrelMath::SetCountInMatrix(mean - kLowCut * noise, mean, image);

    Matrix2D<bool> maskA;
    {
        // As in the pre-fitting: the masks after the correlation frames, the third frame
        // freed by the segments.
        Matrix2D<double> corr;  // sized by the correlation, which writes every cell
        double scale = 1.0;
        vastrelMath::TNormalisedCorr third =
            vastrelMath::GetCorrFrames(options.correlation, files, image, starSigma, mean, corr, scale);
        vastrelMath::ReleaseCorrFrameWork(own != nullptr);
        if (files.diagnostics) {
            const std::string path =
                files.debugFolder + "/" + files.frameId + "_" + Str9(starSigma, 1) + "_CorrNeNorm.fits";
            vastrelUtils::psFit(path, corr, DOUBLE_IMG, TDOUBLE);
            vastrelUtils::sDataStrFit(path, "DATE-OBS",
                                      vastrelUtils::MJDToDate(head.MJDDay, "-") + "T" +
                                          vastrelUtils::DayToTime(head.DayFraction, 0, ":"),
                                      "");
        }

        logger.WriteInfo("pGetAndADDSegments");
        maskA = Matrix2D<bool>(image.rows, image.cols);
        // Left unset: the segments clear it and blank the user's areas in it themselves.
        auto maskB = Matrix2D<bool>::Uninitialised(image.rows, image.cols, Matrix2D<bool>::idCounter++);
        vastrelMath::TSegmentSummary found;
        segments = vastrelMath::pGetSegmentsDiurnal(options.segments, files, image, std::move(corr), std::move(third),
                                                    maskA, maskB, noise, mean, scale, starSigma, false, &found,
                                                    vastrelMath::SegmentMaskAfter::Dropped);
        if (summary) Add(summary->segments, found);
    }
    // The detection's arrays given back stay kept through the fits, whose memory is small
    // beside them: the next strip's (and pass's) arrays are made in their pages, not in
    // fresh ones that the kernel zeroes at their first touch.
    record.RawMath = record.StepMath = mean;
    record.RawSTD = record.StepSTD = noise;
    record.SigFit = starSigma;
    // Groups that the combining made of a star and the noise beside it or of two stars side
    // by side, however close: their members are measured each on its own. Found before the
    // pieces of faint trails are joined and split after, so that the joining sees the
    // segments as they were.
    std::vector<bool> split, pairs;
    vastrelMath::BesideEachOther(
        [&] { split = vastrelMath::GroupsWithoutLine(segments, image, mean, noise, starSigma); },
        [&] { pairs = vastrelMath::PairsOfStars(segments, image, mean, noise, starSigma); },
        vastrelMath::WorkerThreads() > 1);
    for (size_t i = 0; i < split.size() && i < pairs.size(); ++i) split[i] = split[i] || pairs[i];
    // A faint trail breaks where the noise dips: its pieces, each too short to be a streak,
    // are joined where the light goes on between them.
    vastrelMath::JoinPiecesOnLines(options.segments.strobeSide, options.segments.lineTolerance, image, mean, noise,
                                   starSigma, segments);
    logger.WriteInfo("combined segments without a line of light (split): " +
                     IntToStr(int(vastrelMath::SplitCombined(split, segments))));
    vastrelMath::pCheckPlatoLineSegment(segments);
    LogSegmentKinds(logger, segments);

    results.clear();
    results.resize(segments.size());
    std::vector<bool> ends = vastrelMath::SegmentsWithoutObject(segments, image, mean, noise, starSigma);
    logger.WriteInfo("segments without an object (no fit): " +
                     IntToStr(int(std::count(ends.begin(), ends.end(), true))));
    HeldOutOfFits held(segments, std::move(ends));
    const bool trails = std::any_of(segments.begin(), segments.end(),
                                    [](const TObjKontur& s) { return !s.Numbers.empty(); });
    const bool points = std::any_of(segments.begin(), segments.end(),
                                    [](const TObjKontur& s) { return s.Numbers.empty() && !s.Flag; });
    // A short trail whose contour did not fall apart is a point candidate: where its light
    // lies along a line and the streak fit measures a trail there, it is reported as one
    // and kept out of the point fits (which skip flagged segments).
    // A lone segment whose peak is outside the own area is dropped after the fits, as
    // another part of the frame measures it: it is not fitted, only given its peak. A
    // point fit reads only its own contour, so the others' results stay as they were.
    std::vector<size_t> elsewhere;
    const auto away = [&](size_t k) { return std::binary_search(elsewhere.begin(), elsewhere.end(), k); };
    // The lone segments that may be short trails, and the faint pieces too short for a line
    // of their own that follow the line their light goes on along. They read the segments
    // and the frame alone, as the streak fits of the combined segments do, and no lone
    // segment is a noise group: with a processor to spare they are found beside those fits.
    // The list of lone segments outside the own area is made here too, not before the fits:
    // made before, it left the heap so that the 20,000-star frame of 4096 px peaked 4 MiB higher.
    std::vector<size_t> candidates;
    std::vector<vastrelMath::TPieceLine> pieceLines;
    const auto findCandidates = [&] {
        if (own)
            for (size_t i = 0; i < segments.size(); ++i) {
                const TObjKontur& k = segments[i];
                if (!k.Numbers.empty() || k.Flag || k.id_stroke != -1) continue;
                if (Elsewhere(*own, k.Peak)) elsewhere.push_back(i);
            }
        if (!points) return;
        candidates = vastrelMath::ElongatedPoints(segments, image, mean, noise, starSigma);
        std::erase_if(candidates, away);
        pieceLines = vastrelMath::FaintPiecesOnLines(segments, image, mean, noise, starSigma, candidates);
    };
    if (trails) {
        // Groups of noise peaks end with "bpx" before their streak fits: a contour's state
        // is the failure its fit reports, and no other streak joins it. Put back after, as
        // the segments are written with their state.
        const std::vector<bool> noiseGroups = vastrelMath::NoiseGroups(segments, image, mean, noise, starSigma);
        for (size_t i = 0; i < segments.size(); ++i)
            if (noiseGroups[i]) segments[i].State = bcBpx;
        logger.WriteInfo("combined segments of noise (no fit): " +
                         IntToStr(int(std::count(noiseGroups.begin(), noiseGroups.end(), true))));
        NeosKeltranaAnalytic::TStreakFitSummary fitted;
        const auto fitStreaks = [&] {
            NeosKeltranaAnalytic::fitting_neos_corr(options.streakFit, files, segments, image, maskA, noise, mean,
                                                    starSigma, results, &fitted);
        };
        vastrelMath::BesideEachOther(fitStreaks, findCandidates, points && vastrelMath::WorkerThreads() > 1);
        if (summary) Add(summary->streakFit, fitted);
        for (size_t i = 0; i < segments.size(); ++i)
            if (noiseGroups[i]) segments[i].State = 0;
    } else {
        findCandidates();
    }
    std::vector<size_t> lone;
    if (points) {
        NeosKeltranaAnalytic::TStreakFitSummary fitted;
        std::vector<NeosKeltranaAnalytic::TLineStart> starts(candidates.size());
        for (const vastrelMath::TPieceLine& p : pieceLines) {
            if (away(p.index)) continue;
            const double middle = (p.from + p.to) / 2;
            candidates.push_back(p.index);
            starts.push_back({p.x + middle * std::cos(p.angle), p.y + middle * std::sin(p.angle),
                              p.angle * 180 / 3.14159265358979323846, p.to - p.from});
        }
        std::vector<VihodExt> before;
        before.reserve(candidates.size());
        for (size_t k : candidates) before.push_back(k < results.size() ? results[k] : VihodExt{});
        lone = NeosKeltranaAnalytic::FitLoneTrails(options.streakFit, segments, candidates, image, maskA, noise, mean,
                                                   starSigma, results, &fitted, starts);
        if (summary) Add(summary->streakFit, fitted);
        // A faint star's contour grown towards a neighbour was fitted as a streak onto the
        // neighbour's wing: the point fits measure it at the star.
        const std::vector<size_t> stars =
            vastrelMath::LoneStreaksOfStars(segments, results, lone, image, mean, noise, starSigma);
        for (size_t k : stars)
            results[k] = before[size_t(std::find(candidates.begin(), candidates.end(), k) - candidates.begin())];
        std::erase_if(lone, [&](size_t k) { return std::find(stars.begin(), stars.end(), k) != stars.end(); });
        for (size_t k : lone) segments[k].Flag = true;
    }
    for (size_t k : elsewhere) segments[k].Flag = true;
    if (points) {
        FittingNeighbours::TPointFitSummary fitted;
        FittingNeighbours::MakeFittingNeighbours_corr(options.pointFit, files, segments, image, maskA, noise, mean,
                                                      starSigma, results, &fitted);
        if (summary) Add(summary->pointFit, fitted);
    }
    for (size_t k : lone) segments[k].Flag = false;
    for (size_t k : elsewhere)
        if (k < results.size()) results[k].Peak = segments[k].Peak;
    held.End(options.pointFit.strobeSide, mean, noise, results);
    // A noise peak that a faint line beside it kept as a possible trail's piece, fitted as
    // a faint point, ends as the candidates the tests end before their fits: its fit's
    // result has a failure code. So does one its own light kept whose fit is faint with no
    // line beside it.
    // After the fits a combined segment is judged by what its models explain of its light:
    // stars side by side stand as the points they were measured as (a noise peak set free
    // with them ends with "bpx"), noise peaks joined end with "bpx".
    // The judgement reads the streaks' results and their members' alone, which the faint
    // points' ends leave as they are: both tests read and neither writes, side by side.
    // The segments another strip measures stay flagged through them: they have no fit.
    std::vector<bool> faintPoints, memberEnds;
    std::vector<vastrelMath::TGroupAfterFits> after;
    vastrelMath::BesideEachOther(
        [&] { faintPoints = vastrelMath::PointsOnFaintLines(segments, results, image, mean, noise, starSigma); },
        [&] { after = vastrelMath::GroupsAfterFits(segments, results, image, mean, noise, starSigma, memberEnds); },
        vastrelMath::WorkerThreads() > 1);
    for (size_t k : elsewhere) segments[k].Flag = false;
    if (summary) summary->pointFit.failed += int32_t(std::count(faintPoints.begin(), faintPoints.end(), true));
    HeldOutOfFits faint(segments, std::move(faintPoints));
    faint.End(options.pointFit.strobeSide, mean, noise, results);
    std::vector<bool> apart(after.size());
    size_t noiseStreaks = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        apart[i] = after[i] == vastrelMath::TGroupAfterFits::Points;
        if (after[i] != vastrelMath::TGroupAfterFits::Noise) continue;
        results[i].Code = bcBpx;
        ++noiseStreaks;
    }
    HeldOutOfFits(segments, std::move(memberEnds)).End(options.pointFit.strobeSide, mean, noise, results);
    logger.WriteInfo("combined segments measured as their members' points: " +
                     IntToStr(int(vastrelMath::SplitCombined(apart, segments, results))) +
                     ", streaks of noise: " + IntToStr(int(noiseStreaks)));

    for (TObjKontur& s : segments) std::vector<pixel>().swap(s.Border);
    for (VihodExt& r : results) {
        std::vector<pixel>().swap(r.Pixels);
        std::vector<TIPXY>().swap(r.Residuals);
    }
    return vastrelUtils::GetErrCode(0, "");
}

namespace {

// Appends the kept results and their segments. Segments of a list the caller gives up are
// moved rather than copied, all but those a combined segment lists as its members (which
// may be read again through it).
template <typename Segments>
void AppendKept(const std::vector<VihodExt>& results, Segments& segments, const std::vector<bool>& kept,
                std::vector<VihodFullBranch_file>& allResults, std::vector<TObjKontur>& allSegments) {
    constexpr bool kGivenUp = !std::is_const_v<Segments>;
    std::vector<bool> listed;
    if constexpr (kGivenUp) {
        listed.resize(segments.size());
        for (const TObjKontur& s : segments)
            for (int32_t m : s.Numbers)
                if (ValidIndex(m, segments.size())) listed[size_t(m)] = true;
    }
    for (size_t i = 0; i < results.size(); ++i) {
        if (!kept[i] || i >= segments.size()) continue;
        const VihodExt& r = results[i];
        auto& s = segments[i];
        // A member of a combined segment comes with it.
        if (s.id_stroke != -1 && s.Numbers.empty()) continue;
        const auto position = int32_t(allResults.size());
        allResults.push_back(vastrelUtils::VihodExt_To_VihodFullBranch(r));
        const size_t at = allSegments.size();
        if constexpr (kGivenUp) {
            if (!listed[i])
                allSegments.push_back(std::move(s));
            else
                allSegments.push_back(s);
        } else {
            allSegments.push_back(s);
        }
        for (size_t j = 0; j < allSegments[at].Numbers.size(); ++j) {
            const int32_t m = allSegments[at].Numbers[j];
            if (!ValidIndex(m, results.size()) || !ValidIndex(m, segments.size())) continue;
            VihodFullBranch_file member = vastrelUtils::VihodExt_To_VihodFullBranch(results[size_t(m)]);
            member.id_stroke = position;
            allResults.push_back(member);
            allSegments.push_back(segments[size_t(m)]);
        }
    }
}

template <typename Segments>
void Merge(int32_t width, int32_t height, const std::vector<VihodExt>& results, Segments& segments,
           std::vector<VihodFullBranch_file>& allResults, std::vector<TObjKontur>& allSegments) {
    if (allResults.empty()) {
        allResults = vastrelUtils::Res_SavTOVihodFullBranch_file(results);
        if constexpr (std::is_const_v<Segments>)
            allSegments = segments;
        else
            allSegments = std::move(segments);
        return;
    }
    const int n = std::min(std::max(width, height) / 5, 500);
    std::vector<bool> kept(results.size());
    {
        const CollectedPeaks collected(allResults, std::max(n, 1), height);
        for (size_t i = 0; i < results.size(); ++i) kept[i] = !collected.Repeats(results[i]);
    }
    AppendKept(results, segments, kept, allResults, allSegments);
}

}  // namespace

void addBlobList2(const std::vector<VihodExt>& results, const std::vector<TObjKontur>& segments, const TMUK& grid,
                  std::vector<VihodFullBranch_file>& allResults, std::vector<TObjKontur>& allSegments) {
    AppendKept(results, segments, KeptResults(results, grid, allResults), allResults, allSegments);
}

void addBlobList(const std::vector<VihodExt>& results, const std::vector<TObjKontur>& segments, const TMUK& grid,
                 std::vector<VihodFullBranch_file>& allResults, std::vector<TObjKontur>& allSegments) {
    for (size_t i = 0; i < results.size() && i < segments.size(); ++i) {
        if (Duplicate(results[i], grid, allResults)) continue;
        allResults.push_back(vastrelUtils::VihodExt_To_VihodFullBranch(results[i]));
        allSegments.push_back(segments[i]);
        for (int32_t m : segments[i].Numbers) {
            if (!ValidIndex(m, results.size()) || !ValidIndex(m, segments.size())) continue;
            allResults.push_back(vastrelUtils::VihodExt_To_VihodFullBranch(results[size_t(m)]));
            allSegments.push_back(segments[size_t(m)]);
        }
    }
}

void deletedoubleblobs(int32_t width, int32_t height, const std::vector<VihodExt>& results,
                       const std::vector<TObjKontur>& segments, std::vector<VihodFullBranch_file>& allResults,
                       std::vector<TObjKontur>& allSegments) {
    Merge(width, height, results, segments, allResults, allSegments);
}

bool CheckForPlato(const std::vector<pixel>& pixels) {
    double top = 0;
    for (const pixel& p : pixels) top = std::max(top, p.A);
    if (top < 60000) return false;
    const auto near = std::count_if(pixels.begin(), pixels.end(),
                                    [&](const pixel& p) { return std::fabs(p.A - top) < 100; });
    return near > 4;
}

void ShiftFrame(const Matrix2D<double>& source, double shift, int32_t firstColumn, Matrix2D<double>& target) {
    const double last = double(source.rows) - shift;
    if (!(last > 0) || firstColumn == int64_t(source.cols)) return;
    if (firstColumn < 0) vastrelUtils::ThrowErrCode(5, "ShiftFrame: first column " + IntToStr(firstColumn));
    const uint64_t columns = uint64_t(firstColumn) < source.cols ? source.cols - uint64_t(firstColumn) : 0;
    const auto rows = uint64_t(std::ceil(last));
    if (target.rows < rows || target.cols < columns)
        vastrelUtils::ThrowErrCode(1401, "ShiftFrame: the target is too small for " + std::to_string(rows) + " x " +
                                             std::to_string(columns));
    for (uint64_t i = 0; double(i) < last; ++i) {
        const double from = std::trunc(double(i) + shift);
        if (from < 0 || from >= double(source.rows)) continue;
        for (uint64_t j = 0; j < columns; ++j) target(i, j) = source(uint64_t(from), uint64_t(firstColumn) + j);
    }
}

std::vector<TFrameStrip> FrameStrips(int32_t width, int32_t height) {
    std::vector<TFrameStrip> strips;
    if (width <= 0 || height <= 0) return strips;
    std::vector<ObjStrob> areas;
    for (const TPiece& p : Pieces({ObjStrob{0, 0, width - 1, height - 1}})) areas.push_back(p.area);
    for (size_t k = 0; k < areas.size(); ++k) {
        const TOwnArea own = OwnArea(areas, k, width, height);
        strips.push_back({areas[k], {int32_t(own.x0), int32_t(own.y0), int32_t(own.x1 - 1), int32_t(own.y1 - 1)}});
    }
    return strips;
}

TFuncRes ProcessFrame(const TFrameProcessingOptions& options, const vastrelMath::TRunFiles& files,
                      FittingLogger& logger, TFrameProcessingSummary* summary) {
    std::string why;
    if (!options.IsValid(&why)) vastrelUtils::ThrowErrCode(5, "frame processing options: " + why);
    TFrameProcessingSummary own;
    TFrameProcessingSummary& done = summary ? *summary : own;
    done = TFrameProcessingSummary{};
    logger.WriteInfo("Start Diurnal Execute");
    const auto start = Clock::now();

    if (!vastrelUtils::FileExists(files.frame)) vastrelUtils::ThrowErrCode(1, files.frame);
    const TFitHead head = vastrelUtils::lHeadInf(files.frame);
    if (head.Status != 0 || head.NAXIS1 <= 0 || head.NAXIS2 <= 0) vastrelUtils::ThrowErrCode(950, files.frame);

    const std::vector<ObjStrob> tiles = setParamSegmentation(head.NAXIS1, head.NAXIS2, options.tileWidth,
                                                             options.tileHeight, options.tileOverlap);
    if (tiles.empty())
        vastrelUtils::ThrowErrCode(5, "frame rectangles of " + IntToStr(options.tileWidth) + " x " +
                                          IntToStr(options.tileHeight) + " pixels");
    std::vector<THeadBlob> records(tiles.size());
    const std::vector<TPiece> pieces = Pieces(tiles);
    std::vector<ObjStrob> areas;
    for (const TPiece& p : pieces) areas.push_back(p.area);

    std::vector<VihodFullBranch_file> allResults;
    std::vector<TObjKontur> allSegments;
    // A part of the frame, read whole (its bounds are inclusive), with the user's
    // rectangles, given in frame pixels, moved into it.
    // With `cut`, a part inside the frame is read with the detection's low cut made as its
    // values are turned into doubles (not in a sweep of its own); `*cutDone` says whether it was.
    const auto readLine = [&](const ObjStrob& t, size_t k) {
        return "[" + IntToStr(int(k + 1)) + "|" + IntToStr(int(pieces.size())) + "] coord. of crop: " +
               IntToStr(t.Xmin) + ";" + IntToStr(t.Ymin) + "-" + IntToStr(t.Xmax) + ";" + IntToStr(t.Ymax);
    };
    const auto inside = [&](const ObjStrob& t) {
        return t.Xmin >= 0 && t.Ymin >= 0 && t.Xmax < head.NAXIS1 && t.Ymax < head.NAXIS2;
    };
    // A part's matrix, to be read; the options with the user's rectangles moved into it.
    const auto partArrays = [&](const ObjStrob& t, TFrameProcessingOptions& local) {
        local = options;
        shiftUserBlank(t.Xmin, t.Ymin, local.segments.excludedAreas);
        shiftUserBlank(t.Xmin, t.Ymin, local.segments.badImageAreas);
        // A rectangle inside the frame is read whole: its cells need no clearing first.
        const uint64_t rows = uint64_t(t.Ymax - t.Ymin + 1), cols = uint64_t(t.Xmax - t.Xmin + 1);
        return inside(t) ? Matrix2D<double>::Uninitialised(rows, cols, Matrix2D<double>::idCounter++)
                         : Matrix2D<double>(rows, cols);
    };
    const auto fill = [&](const ObjStrob& t, Matrix2D<double>& image, const vastrelUtils::TLowCut* cut) {
        if (cut && inside(t))
            vastrelUtils::lFITSCropArrayCrop(files.frame, t.Xmin, t.Ymin, t.Xmax + 1, t.Ymax + 1, image, *cut);
        else
            vastrelUtils::lFITSCropArrayCrop(files.frame, t.Xmin, t.Ymin, t.Xmax + 1, t.Ymax + 1, image);
    };
    auto read = [&](const ObjStrob& t, size_t k, TFrameProcessingOptions& local,
                    const vastrelUtils::TLowCut* cut = nullptr, bool* cutDone = nullptr) {
        logger.WriteInfo(readLine(t, k));
        Matrix2D<double> image = partArrays(t, local);
        fill(t, image, cut);
        if (cutDone) *cutDone = cut && inside(t);
        return image;
    };
    // The main pass of a part whose pre-fitting is done; its own objects are merged into
    // the lists.
    // `left`: the parts still to measure, this one's included.
    auto measure = [&](const ObjStrob& t, const TOwnArea& own, const TFrameProcessingOptions& local,
                       Matrix2D<double>& image, THeadBlob& record, size_t left, bool cut = false) {
        std::vector<TObjKontur> segments;
        std::vector<VihodExt> results;
        const ObjStrob ownHere = InPart(own, t);
        pProcessingDiurnalFrameCorr_auto(logger, local, files, image, head, segments, results, record.SigFit, record,
                                         &done, pieces.size() > 1 ? &ownHere : nullptr, cut);
        shiftKontur(-t.Xmin, -t.Ymin, segments);
        shiftRes_Sav(-t.Xmin, -t.Ymin, results);
        if (pieces.size() > 1) KeepOwnObjects(own, results, segments);

        const size_t before = allResults.size();
        // Room for the strips to come, taken as this one: the lists grow once a strip, not
        // by doublings each holding the old block beside the new (with a crowded frame
        // that was the peak).
        const size_t room = before + results.size() * left;
        if (allResults.capacity() < room) allResults.reserve(room);
        if (allSegments.capacity() < room) allSegments.reserve(room);
        Merge(head.NAXIS1, head.NAXIS2, results, segments, allResults, allSegments);
        logger.WriteInfo("result blobs: befor:" + IntToStr(int(before)) + ", current: " +
                         IntToStr(int(results.size())) + ", result: " + IntToStr(int(allResults.size())));
        record.Angle = 0.0;
        record.TypeFrame = tfDiurnal;
    };
    auto whole = [&](const ObjStrob& t, size_t k, const TOwnArea& own, THeadBlob& record) {
        TFrameProcessingOptions local;
        Matrix2D<double> image = read(t, k, local);
        preFittingDiurnal_corr(local, files, image, logger, record, &done);
        // The pre-fitting leaves the frame cut at the background it records: the main
        // pass's cut would change no cell, and is not made again.
        measure(t, own, local, image, record, pieces.size() - k, true);
    };

    for (size_t first = 0; first < pieces.size();) {
        const size_t r = pieces[first].rectangle;
        size_t last = first;
        while (last + 1 < pieces.size() && pieces[last + 1].rectangle == r) ++last;
        const size_t next = last + 1;
        if (first == last) {
            whole(pieces[first].area, first, OwnArea(areas, first, head.NAXIS1, head.NAXIS2), records[r]);
            first = next;
            continue;
        }
        // A rectangle in strips takes the background and star of the whole rectangle: the
        // strips' pre-fittings give their backgrounds and well-fitted stars (each star from
        // the strip that owns it), the star statistics come from all of these together,
        // and then each strip is measured with them.
        std::vector<VihodExt> selection;
        TBackgrounds backgrounds;
        // A strip read and its statistics made, the rest of its pre-fitting to come.
        struct TStarted {
            TFrameProcessingOptions local;
            Matrix2D<double> image;
            TPreFitStart start;
        };
        // The arrays are made on the calling thread, a strip at a time; the read and the
        // statistics may run on another.
        const auto arrays = [&](size_t k, TStarted& s) {
            s.image = partArrays(pieces[k].area, s.local);
            s.start.maskA = UserMask(s.local, s.image);
        };
        const auto begin = [&](size_t k, TStarted& s) {
            fill(pieces[k].area, s.image, nullptr);
            MakePreFitStart(s.local, s.image, s.start);
        };
        // A strip that fails to be read fails after its line, as its read in turn did.
        const auto inTurn = [&](size_t k, TStarted& s) {
            try {
                arrays(k, s);
                begin(k, s);
            } catch (...) {
                logger.WriteInfo(readLine(pieces[k].area, k));
                throw;
            }
        };
        TStarted now;
        inTurn(first, now);
        bool readAhead = false;
        for (size_t k = first; k <= last; ++k) {
            const ObjStrob& t = pieces[k].area;
            const TOwnArea own = OwnArea(areas, k, head.NAXIS1, head.NAXIS2);
            const ObjStrob ownHere = InPart(own, t);
            // With a processor to spare the next strip is read and its statistics made beside
            // the rest of this one's pre-fitting, which reads nothing of it (the statistics
            // are one chain of sums, the read mostly one thread's, and both wait on memory
            // while the other threads would wait for them); its log lines come in turn.
            const bool ahead = k < last && vastrelMath::WorkerThreads() > 1;
            TStarted next;
            if (ahead) arrays(k + 1, next);
            logger.WriteInfo(readLine(t, k));
            TPreFitSelection found;
            bool tooFew = false;
            std::exception_ptr nextFailed;
            vastrelMath::BesideEachOther(
                [&] {
                    try {
                        found = PreFitSelection(now.local, files, now.image, logger, &done, &ownHere, &now.start);
                    } catch (const VastrelException& e) {
                        // Too few segments in this strip (a band the user blanked, an empty
                        // sky): the others answer for it.
                        if (e.getCode() != 1003) throw;
                        tooFew = true;
                    }
                },
                [&] {
                    if (!ahead) return;
                    try {
                        begin(k + 1, next);
                    } catch (...) {
                        nextFailed = std::current_exception();
                    }
                },
                ahead);
            if (tooFew) {
                logger.WriteInfo("too few segments for the pre-fitting in this strip");
            } else {
                shiftRes_Sav(-t.Xmin, -t.Ymin, found.selection);
                for (VihodExt& v : found.selection)
                    if (own.Holds(v.Peak.X, v.Peak.Y)) selection.push_back(std::move(v));
                backgrounds.Add(found.mean, found.noise, now.image);
            }
            if (nextFailed) {
                logger.WriteInfo(readLine(pieces[k + 1].area, k + 1));
                std::rethrow_exception(nextFailed);
            }
            readAhead = readAhead || ahead;
            // Read ahead, two strips' matrices were held at once, one more than in turn: the
            // last goes back to the system rather than wait, kept and unused, beside the main
            // pass's arrays (with 20,000 stars the peak on four threads was 5 MiB higher).
            if (k == last && readAhead) now.image.FreeToSystem();
            now = TStarted{};
            if (k < last && !ahead) inTurn(k + 1, next);
            now = std::move(next);
        }
        KeepStrongWhereAny(options.segments.preselectionSnr, selection);
        if (backgrounds.Empty() || selection.empty()) {
            // No strip was pre-fitted or none found a star: the rectangle goes whole after all.
            logger.WriteInfo("no stars in the strips for the star statistics: the rectangle goes whole");
            std::vector<VihodExt>().swap(selection);
            whole(tiles[r], first, OwnArea(tiles, r, head.NAXIS1, head.NAXIS2), records[r]);
            first = next;
            continue;
        }
        // Too few stars for the histogram pick take the plain averages, which read the
        // stars' own figures alone: the rectangle stays in strips (held whole, its arrays
        // would take several times the strips' memory).
        TPreFitStatistics s;
        if (!HistogramStatistics(files.log, selection, s)) PlainStatistics(selection, Matrix2D<double>(), 0.0, s);
        std::vector<VihodExt>().swap(selection);
        logger.WriteInfo("Math(RAW)= " + F(backgrounds.Mean()) + " RMS(RAW)= " + F(backgrounds.Noise()) + " of " +
                         IntToStr(int(next - first)) + " strips");
        EndPreFit(logger, files, s, backgrounds.Mean(), backgrounds.Noise(), records[r]);
        // The detection refines the background of each strip; the header gets theirs
        // together, as the pre-fitting's.
        TBackgrounds refined;
        // The detection's low cut, with the rectangle's background, is made as a strip is read.
        const vastrelUtils::TLowCut cut{records[r].RawMath - kLowCut * records[r].RawSTD, records[r].RawMath};
        for (size_t k = first; k <= last; ++k) {
            const ObjStrob& t = pieces[k].area;
            TFrameProcessingOptions local;
            bool cutDone = false;
            Matrix2D<double> image = read(t, k, local, &cut, &cutDone);
            // As the pre-fitting leaves a frame it had whole.
            vastrelMath::BlankByUser(local.segments.excludedAreas, records[r].RawMath, int32_t(image.cols),
                                     int32_t(image.rows), image.data);
            THeadBlob record = records[r];
            measure(t, OwnArea(areas, k, head.NAXIS1, head.NAXIS2), local, image, record, pieces.size() - k, cutDone);
            refined.Add(record.RawMath, record.RawSTD, image);
        }
        records[r].RawMath = records[r].StepMath = refined.Mean();
        records[r].RawSTD = records[r].StepSTD = refined.Noise();
        records[r].Angle = 0.0;
        records[r].TypeFrame = tfDiurnal;
        first = next;
    }

    // The strips' kernel spectra are kept no longer.
    vastrelMath::ReleaseCorrFrameWork();
    logger.WriteInfo("Writing result to " + files.results);
    if (files.diagnostics)
        PeerLuxWriter::sRes_SavBlob2(files.debugFolder + "ALLBlobFitt.toc", files.frame, allResults);
    WriteResultFiles(files, allResults, allSegments);
    if (vastrelUtils::sHeadBlob(files.frame, records.front()) != 0) vastrelUtils::ThrowErrCode(951, files.frame);

    logger.WriteInfo("End Diurnal execute successfuly in " + F(SecondsSince(start)) + " seconds.");
    done.state = TFrameProcessingSummary::State::Processed;
    done.rectangles = int32_t(tiles.size());
    done.results = int64_t(allResults.size());
    done.message = "processed: " + std::to_string(allResults.size()) + " results in " + std::to_string(tiles.size()) +
                   (tiles.size() == 1 ? " rectangle" : " rectangles");
    return vastrelUtils::GetErrCode(0, "");
}

TFuncRes Execute(FittingLogger& logger, const TPorogs& settings, const std::vector<pixel>& /*unused*/) {
    const TFrameProcessingOptions options = FrameProcessingOptions(settings);
    CheckSettings(options);
    return ProcessFrame(options, RunFiles(settings), logger);
}

}  // namespace FullBranch
