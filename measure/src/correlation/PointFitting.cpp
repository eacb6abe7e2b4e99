/*
 * Turns contours into point-object results. Each contour that is neither flagged nor carrying
 * Numbers becomes a group of one object; a background plane is estimated from a square of the
 * frame around it and subtracted from its pixels, and then a Gaussian fit, a saturated-star
 * placement or a plain fallback fills its result entry. extractBackground has to run before
 * checkplato and the fit, because it changes the group's pixels in place and fills the strobe they
 * work with. The square lives in a buffer each thread keeps between fits, together with the side
 * last filled, so contours can be fitted in parallel without sharing it.
 */
#include "measure/correlation/PointFitting.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <tuple>

#include "measure/correlation/FitDebugFiles.h"
#include "measure/correlation/FittingObjects.h"
#include "measure/correlation/GaussFit.h"
#include "measure/correlation/SuperObject.h"
#include "vastrel/core/Parallel.h"
#include "vastrel/io/Log.h"
#include "vastrel/files/Paths.h"
#include "vastrel/text/Text.h"

namespace FittingNeighbours {

const std::string Slash = "/";

namespace {

// Fresh anonymous pages, zero already: a thread gets pages only for the squares it fills
// (a star's is some 30 rows of 40 cells), not for all 1.25 MiB at its first fit.
struct PlateBuffer {
    double (*cells)[kPlateSide] = nullptr;
    int32_t used = 0;  // the side of the square last filled: beyond it the buffer is zero
    static constexpr size_t kBytes = sizeof(double) * kPlateSide * kPlateSide;
    PlateBuffer() {
        // mmap reports failure as MAP_FAILED, not as null, so a null check would let a failed
        // mapping through.
        void* at = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) throw std::bad_alloc();
        cells = static_cast<double(*)[kPlateSide]>(at);
    }
    // The destructor unmaps the pages, so a copy would unmap the same range a second time.
    PlateBuffer(const PlateBuffer&) = delete;
    PlateBuffer& operator=(const PlateBuffer&) = delete;
    ~PlateBuffer() { (void)munmap(cells, kBytes); }
};

// Made at the thread's first call: a thread that never fits does not pay for it.
PlateBuffer& ThreadPlate() {
    // The buffer is freed when its thread ends, so a pointer taken from it must not outlive the
    // thread or be handed to another one that fits at the same time.
    thread_local std::unique_ptr<PlateBuffer> buffer;
    if (!buffer) buffer = std::make_unique<PlateBuffer>();
    return *buffer;
}

}  // namespace

// Gives the calling thread's own buffer, the one extractBackground fills. Whoever writes through
// this pointer must leave the cells outside the last filled square at zero, since the next fill
// clears no further than that square and its own.
double (*plate_mas())[kPlateSide] { return ThreadPlate().cells; }

namespace {

// Contours below which the fits run on the calling thread alone.
constexpr size_t kThreadedContours = 16;

bool Saturated(const TRecPeak& peak) { return peak.Type == ptPeak1; }

// Whether the contours that get fitted write distinct result entries; ones that share an
// entry are fitted in order on one thread, the last one's result staying.
bool DistinctSlots(const std::vector<TObjKontur>& contours, size_t slots) {
    std::vector<bool> taken(slots);
    for (const TObjKontur& c : contours) {
        // The first two tests match the contours the fitting loop skips. With KonturIndex values
        // 0, 3, 3 the third contour finds its slot taken and the answer is false; if the second 3
        // were flagged, the answer would be true.
        if (c.Flag || !c.Numbers.empty() || c.KonturIndex < 0 || size_t(c.KonturIndex) >= slots) continue;
        if (taken[size_t(c.KonturIndex)]) return false;
        taken[size_t(c.KonturIndex)] = true;
    }
    return true;
}

// ExtractPlate_multi without the copy of the group it returns.
void SubtractPlate(PlateCalc::plate& plate, bool positiveOnly, std::vector<TFittObject>& group,
                   int32_t x0, int32_t y0);

// A mask smaller than the frame (or none) masks nothing outside its own cells.
bool Masked(const Matrix2D<bool>& mask, int64_t row, int64_t col) {
    if (row < 0 || col < 0) return false;
    const auto r = static_cast<uint64_t>(row);
    const auto c = static_cast<uint64_t>(col);
    // The size tests stand before the read, so a cell outside a small or empty mask is answered
    // without touching its data.
    return r < mask.rows && c < mask.cols && mask.data != nullptr && mask(r, c);
}

}  // namespace

namespace {

// "field = value: rule" into *why, and false.
bool Refuse(std::string* why, const std::string& field, double value, const std::string& rule) {
    // Whole values are written with 0 as the digits argument and others with 6. A NaN is unequal
    // to its own trunc, so it takes the 6. A null why drops the text but still gives the refusal.
    if (why) *why = field + " = " + vastrelUtils::Str9(value, value == std::trunc(value) ? 0 : 6) + ": " + rule;
    return false;
}

bool Number(double v) { return std::isfinite(v); }

// A sub-record's refusal with its name before the field.
bool Within(const char* record, bool valid, const std::string& why, std::string* out) {
    // The reason arrives by reference: the caller's IsValid fills it while the arguments are
    // evaluated, and it is read here afterwards, so the order of evaluation does not matter. A
    // refused minimumSide of the background record comes out as "background.minimumSide = ...".
    if (!valid && out) *out = std::string(record) + "." + why;
    return valid;
}

}  // namespace

bool TBackgroundOptions::IsValid(std::string* why) const {
    if (method < ugUndefined || method > ugNoSubtraction)
        return Refuse(why, "method", method, "not a background estimator (-1 to 5)");
    if (minimumSide < 0) return Refuse(why, "minimumSide", minimumSide, "a side of pixels below 0");
    // Written as !(x >= 0) rather than x < 0 because a comparison with NaN is false: this form
    // refuses NaN, and Number then refuses infinity.
    if (!(sideFactor >= 0) || !Number(sideFactor)) return Refuse(why, "sideFactor", sideFactor, "not a number of 0 or more");
    return true;
}

bool TAnomalousPixelOptions::IsValid(std::string* why) const {
    if (rounds < 0) return Refuse(why, "rounds", rounds, "below 0");
    if (percent < 0 || percent > 100) return Refuse(why, "percent", percent, "not a per cent (0 to 100)");
    if (minimumPixels < 0) return Refuse(why, "minimumPixels", minimumPixels, "below 0");
    if (!(sigmas > 0) || !Number(sigmas)) return Refuse(why, "sigmas", sigmas, "not a number above 0");
    return true;
}

// The first refusal ends the check, so why names one field even when several are wrong. The
// sub-records come first, then the model, tolerances, iteration limit, scales and strobe side.
bool TPointFitOptions::IsValid(std::string* why) const {
    std::string inner;
    if (!Within("background", background.IsValid(&inner), inner, why)) return false;
    if (!Within("anomalous", anomalous.IsValid(&inner), inner, why)) return false;
    if (model < mdUndefined || model > mdPixelNumeric) return Refuse(why, "model", model, "not a fitting model (-1 to 2)");
    const std::pair<const char*, double> tolerances[] = {
        {"functionTolerance", functionTolerance}, {"gradientTolerance", gradientTolerance},
        {"stepTolerance", stepTolerance}};
    for (const auto& [field, value] : tolerances)
        if (!(value >= 0) || !Number(value)) return Refuse(why, field, value, "not a number of 0 or more");
    if (iterationLimit < 0) return Refuse(why, "iterationLimit", iterationLimit, "below 0");
    // Unlike the tolerances above, which may be 0, a scale must be strictly positive.
    const std::pair<const char*, double> scales[] = {
        {"amplitudeScale", amplitudeScale}, {"positionScale", positionScale}, {"widthScale", widthScale}};
    for (const auto& [field, value] : scales)
        if (!(value > 0) || !Number(value)) return Refuse(why, field, value, "not a number above 0");
    if (strobeSide < 1) return Refuse(why, "strobeSide", strobeSide, "not a side of pixels above 0");
    return true;
}

void MakeFittingNeighbours_corr(const TPointFitOptions& options, const vastrelMath::TRunFiles& files,
                                const std::vector<TObjKontur>& contours, const Matrix2D<double>& frame,
                                const Matrix2D<bool>& mask, double noise, double background, double sigma,
                                std::vector<VihodExt>& results, TPointFitSummary* summary) {
    std::string why;
    // Options are checked before any contour is looked at, so a refusal comes with results and
    // summary still untouched.
    if (!options.IsValid(&why)) vastrelUtils::ThrowErrCode(5, "point fit options: " + why);
    vastrelUtils::slog(files.log, "Start MakeFittingNeighbours_corr");
    // A contour's fit reads only the frame and mask and writes only its own result, so the
    // contours are shared among threads; the results do not depend on how.
    const int threads = contours.size() >= kThreadedContours && DistinctSlots(contours, results.size())
                            ? vastrelMath::WorkerThreads()
                            : 1;
    vastrelMath::ParallelFor(contours.size(), threads, [&](uint64_t i) {
        const TObjKontur& c = contours[i];
        // Skipped contours leave their result entries exactly as the caller passed them in.
        if (c.Flag || !c.Numbers.empty()) return;
        const auto index = static_cast<int32_t>(i);
        // The group is local to this call. The fit subtracts background from its pixels and may
        // drop some, while the contours themselves stay constant for the other threads.
        std::vector<TFittObject> group = pGetGroup(contours, index);
        fittPointObject(options, c, group, frame, mask, noise, background, sigma, index, false, results);
    });
    vastrelUtils::slog(files.log, "End MakeFittingNeighbours_corr");
    if (!summary) return;
    // Counted after the parallel loop has finished and on the calling thread, so the counters need
    // no locking.
    TPointFitSummary s;
    s.state = TPointFitSummary::State::Fitted;
    s.message = "fitted";
    for (size_t i = 0; i < contours.size(); ++i) {
        const TObjKontur& c = contours[i];
        // pGetGroup numbers the object of contour i by i, and its result goes there.
        if (c.Flag || !c.Numbers.empty() || i >= results.size()) continue;
        const VihodExt& r = results[i];
        ++s.objects;
        // Each object takes one branch: failed, saturated or fitted. Only the last looks at
        // Termination: 2 adds to converged, 5 to iterationLimit, and a value such as 7 to neither,
        // so the counts need not add up to objects.
        if (r.Code != bcOk) {
            ++s.failed;
        } else if (r.Model == prLongStar) {
            ++s.saturated;
        } else {
            // ALGLIB's stops: 1, 2 and 4 are tolerances met, 5 the iteration limit.
            s.converged += r.Termination >= 1 && r.Termination <= 4;
            s.iterationLimit += r.Termination == 5;
        }
        // Added for failed and saturated objects too, whatever their entries hold.
        s.iterations += r.Iterations;
    }
    *summary = s;
}

void fittPointObject(const TPointFitOptions& options, const TObjKontur& contour,
                     std::vector<TFittObject>& group, const Matrix2D<double>& frame,
                     const Matrix2D<bool>& mask, double noise, double background, double sigma,
                     int32_t index, bool debug, std::vector<VihodExt>& results) {
    std::string folder;
    // Streams are made only for debug output; the other fits share two that never open.
    thread_local std::ofstream closedPixelList, closedFitData;
    // The streams live in these optionals until the function returns, which keeps the pointers
    // below valid; emplace returns a reference to the stream it has just built.
    std::optional<std::ofstream> ownPixelList, ownFitData;
    std::ofstream* pixelListStream = &closedPixelList;
    std::ofstream* fitDataStream = &closedFitData;
    if (debug && checGlobularCluster(group)) {
        const std::string n = vastrelUtils::IntToStr(index);
        const std::string z = calcStringZeros(static_cast<int32_t>(n.size()));
        folder = z + n + Slash;
        vastrelUtils::CreateDir(folder, true);
        // Truncation makes a repeated debug run replace the files of the earlier one instead of
        // appending to them.
        const auto mode = std::ios::out | std::ios::trunc;
        pixelListStream = &ownPixelList.emplace(folder + z + n + ".pixlist", mode);
        fitDataStream = &ownFitData.emplace(folder + z + n + ".datafit", mode);
    }

    std::vector<TALM> fits;
    TTypeBlob model = prShort;
    // A contour with a nonzero State skips the background step, so its result comes from the
    // segmentation values and its pixels are not subtracted.
    if (contour.State != 0) {
        fits = GetFailBlobbyPlate(group);
    } else {
        ObjStrob strobe;
        const PlateCalc::plate plate =
            extractBackground(group, options.background, options.background.method,
                              options.background.positiveOnly, noise, background, frame, mask, strobe);
        // The flatness test needs pixels after subtraction: an object whose pixels were all
        // clamped to 0 is flat only now. It also goes before the saturation test, so a saturated
        // object with equal pixels takes the fallback values.
        if (plate.Fail || checkplato(group)) {
            fits = GetFailBlobbyPlate(group);
        } else if (!group.empty() && Saturated(group.front().Peak)) {
            fits = PlatoFitt(group);
            model = prLongStar;
        } else {
            // The argument sigma <= 0 decides whether the width is fitted: a positive sigma is
            // passed on as a given width, while 0 or less asks for it to be fitted. With no pixels
            // the call returns false and fits stays empty, so the loop below writes nothing.
            alm_Gauss2D_Iterations(options.anomalous, group, noise, background, strobe, options.model, false, sigma <= 0,
                                   options.fitAmplitude, options.functionTolerance, options.gradientTolerance,
                                   options.stepTolerance, options.iterationLimit, options.amplitudeScale,
                                   options.positionScale, options.widthScale, index, debug, sigma, folder,
                                   *pixelListStream, *fitDataStream, fits);
        }
    }
    // Set again from the contour because the fallback branches leave prShort. A saturated contour
    // with a nonzero State thus carries the fallback values but the model prLongStar.
    if (Saturated(contour.Peak)) model = prLongStar;

    // Entry k of fits belongs to object k of the group, so every routine that fills fits must keep
    // the group's order and add one entry per object.
    for (size_t k = 0; k < fits.size() && k < group.size(); ++k) {
        const TFittObject& o = group[k];
        // An entry the caller did not provide is not written.
        if (o.KonturIndex < 0 || static_cast<size_t>(o.KonturIndex) >= results.size()) continue;
        results[static_cast<size_t>(o.KonturIndex)] =
            GetResalm_Gauss2D(fits[k], o, model, options.strobeSide, background, noise,
                              static_cast<BlobCode>(o.State));
    }
    if (ownPixelList && ownPixelList->is_open()) ownPixelList->close();
    if (ownFitData && ownFitData->is_open()) ownFitData->close();
}

std::vector<TFittObject> pGetGroup(const std::vector<TObjKontur>& contours, int32_t index) {
    std::vector<TFittObject> group;
    // An index out of range gives an empty group, not an error.
    if (index < 0 || static_cast<size_t>(index) >= contours.size()) return group;
    group.push_back(vastrelMath::ObjKonturToFittObject(contours[static_cast<size_t>(index)], index));
    return group;
}

// Places a square centred on the strobe and gives its corner in x0 and y0. The returned side is
// not limited to kPlateSide, though the corner is computed from the limited one, so a caller must
// clamp it before indexing the buffer.
int64_t PlateSquare(const ObjStrob& strobe, const TBackgroundOptions& options, int32_t& x0, int32_t& y0) {
    const int64_t dx = int64_t(strobe.Xmax) - strobe.Xmin;
    const int64_t dy = int64_t(strobe.Ymax) - strobe.Ymin;
    // For a strobe of x 100 to 110 and y 200 to 206, with factor 3 and minimum side 20, the
    // candidates are 20, 30 and 18. The side is 30 and the corner x0 = 100 + 5 - 15 = 90, y0 = 200
    // + 3 - 15 = 188.
    const int64_t side = std::max({int64_t(options.minimumSide), static_cast<int64_t>(double(dx) * options.sideFactor),
                                   static_cast<int64_t>(options.sideFactor * double(dy))});
    const int32_t count = static_cast<int32_t>(std::clamp<int64_t>(side, 0, kPlateSide));
    // The corner may be negative for an object near the frame's edge; the copy in
    // extractBackground clips it. The cast cuts toward zero, so -10.5 becomes -10.
    x0 = static_cast<int32_t>(strobe.Xmin + 0.5 * double(dx) - 0.5 * count);
    y0 = static_cast<int32_t>(strobe.Ymin + 0.5 * double(dy) - 0.5 * count);
    return side;
}

PlateCalc::plate extractBackground(std::vector<TFittObject>& group, const TBackgroundOptions& options,
                                   int32_t method, bool positiveOnly, double noise,
                                   double background, const Matrix2D<double>& frame,
                                   const Matrix2D<bool>& mask, ObjStrob& strobe) {
    (void)noise;
    PlateCalc::plate plate;

    strobe = ObjStrob{};
    if (!group.empty()) {
        const TStrobe& b0 = group.front().Bounds;
        // The union starts from the first object's bounds, not from the default strobe, whose own
        // values would otherwise be drawn into the minimum and maximum.
        strobe = ObjStrob{b0.xmin, b0.ymin, b0.xmax, b0.ymax};
        for (const auto& o : group) {
            strobe.Xmin = std::min(strobe.Xmin, o.Bounds.xmin);
            strobe.Ymin = std::min(strobe.Ymin, o.Bounds.ymin);
            strobe.Xmax = std::max(strobe.Xmax, o.Bounds.xmax);
            strobe.Ymax = std::max(strobe.Ymax, o.Bounds.ymax);
        }
    }
    int32_t x0 = 0, y0 = 0;
    const int64_t side = PlateSquare(strobe, options, x0, y0);
    const int32_t count = static_cast<int32_t>(std::clamp<int64_t>(side, 0, kPlateSide));

    // Only the estimators read the square: the plain average and no subtraction leave it
    // as it is, as does a saturated object, whose background is the frame's.
    const bool saturated = !group.empty() && Saturated(group.front().Peak);
    PlateBuffer& buffer = ThreadPlate();
    double (*const cells)[kPlateSide] = buffer.cells;
    if (!saturated && method != ugAverage && method != ugNoSubtraction) {
        // The buffer is all zeros outside the square it was last filled in (it starts zero,
        // and every fill clears what the last one used first), so only that square and
        // this one are cleared.
        int32_t& used = buffer.used;
        // After a square of side 120, one of side 40 clears 120 by 120 cells and records 40; a
        // following one of 60 clears 60 by 60. Clearing just the new side would leave old pixels
        // outside it and break the rule for later, larger squares.
        const int32_t clear = std::max(used, count);
        for (int32_t i = 0; i < clear; ++i) std::fill(cells[i], cells[i] + clear, 0.0);
        // Recorded even when nothing is copied below, since the cells are zero by now and the next
        // call relies on this side.
        used = count;

        const auto cols = static_cast<int64_t>(frame.cols);
        const auto rows = static_cast<int64_t>(frame.rows);
        if (side > 0) {
            // The frame's first five rows and columns never enter the background.
            const int64_t i0 = std::max<int64_t>(y0, 5);
            // Cells are addressed relative to the unclipped corner, so clipping does not shift the
            // picture. With y0 = -3 and count 40, copying starts at frame row 5, which is cell row
            // 8; rows 0 to 7 of the square stay zero.
            const int64_t i1 = std::min<int64_t>(int64_t(y0) + count, rows);
            const int64_t j0 = std::max<int64_t>(x0, 5);
            const int64_t j1 = std::min<int64_t>(int64_t(x0) + count, cols);
            for (int64_t i = i0; i < i1; ++i)
                for (int64_t j = j0; j < j1; ++j) cells[i - y0][j - x0] = frame.data[i * cols + j];
            // Masked pixels are cleared, except in the frame's first row and column.
            if (mask.data) {
                // The mask is limited by its own size and indexed with its own column count, so
                // one smaller than the frame still lines up with the pixels it covers.
                const int64_t mi1 = std::min<int64_t>(i1, int64_t(mask.rows));
                const int64_t mj0 = std::max<int64_t>(x0, 1);
                const int64_t mj1 = std::min<int64_t>(j1, int64_t(mask.cols));
                for (int64_t i = std::max<int64_t>(y0, 1); i < mi1; ++i)
                    for (int64_t j = mj0; j < mj1; ++j)
                        if (mask.data[i * int64_t(mask.cols) + j]) cells[i - y0][j - x0] = 0;
            }
        }
    }

    if (saturated) {
        plate.C = background;
    } else {
        // The estimators see cell coordinates counted from the square's corner, so the plane they
        // return is relative to x0 and y0. An undefined method passes the options check and lands
        // in the default branch.
        switch (method) {
            case ugC:
                plate = PlateCalc::PlateCalculation::CalcCByStrobPixs(count, count, cells);
                break;
            case ugABCIteration:
                plate = PlateCalc::PlateCalculation::CalcConstPlateWithBrack(count, count, count * count,
                                                                             cells, 3.0);
                break;
            case ugAverage:
                plate.A = plate.B = 0;
                plate.C = background;
                break;
            case ugCIteration:
                plate = PlateCalc::PlateCalculation::CalcCByStrobPixsWithBrack(count, count,
                                                                               cells, 3.0);
                break;
            case ugNoSubtraction:
                plate.A = plate.B = plate.C = 0;
                break;
            default:
                plate = PlateCalc::PlateCalculation::CalcConstPlateMulti(count, count, count * count,
                                                                         cells);
                break;
        }
    }

    // Takes the same corner the square was filled with; another one would shift the plane. It can
    // raise plate.Fail itself, and the tests after it only raise the flag, never clear it.
    SubtractPlate(plate, positiveOnly, group, x0, y0);
    if (plate.A == 0 && plate.B == 0 && plate.C == 0) plate.Fail = true;
    // A strobe without a usable cell gives a constant that is not a number; such a plate
    // would make every pixel NaN, so it counts as failed.
    if (!std::isfinite(plate.A) || !std::isfinite(plate.B) || !std::isfinite(plate.C))
        plate.Fail = true;
    return plate;
}

// Changes group in place and also returns a copy of it. A second call on the same group would
// subtract the plane twice.
std::vector<TFittObject> ExtractPlate_multi(PlateCalc::plate& plate, bool positiveOnly,
                                            std::vector<TFittObject>& group, int32_t x0,
                                            int32_t y0) {
    SubtractPlate(plate, positiveOnly, group, x0, y0);
    return group;
}

namespace {

void SubtractPlate(PlateCalc::plate& plate, bool positiveOnly, std::vector<TFittObject>& group,
                   int32_t x0, int32_t y0) {
    for (auto& o : group) {
        if (o.Pixels.empty()) {
            // An object without pixels fails the plate for the whole group, as the group shares
            // one plate; the other objects are still subtracted.
            o.SourceState = 1;
            plate.Fail = true;
            continue;
        }
        size_t nonPositive = 0;
        std::vector<pixel> kept;
        for (auto& p : o.Pixels) {
            // B is the slope along x and A along y. With A = 0.1, B = 0.2, C = 100 and corner (90,
            // 188), the pixel (100, 198) of value 150 loses 2 + 1 + 100 and keeps 47.
            p.A -= plate.B * (p.x - x0) + plate.A * (p.y - y0) + plate.C;
            if (p.A <= 0) {
                p.A = 0;
                ++nonPositive;
            } else if (positiveOnly) {
                kept.push_back(p);
            }
        }
        // Taken before Pixels may be replaced by the shorter kept list; compared with the new
        // size, the all-lost test below would be wrong.
        const size_t total = o.Pixels.size();
        if (positiveOnly) o.Pixels = std::move(kept);
        // With 3 of 10 pixels at or below the background, the object is marked and the plate stays
        // usable; with 10 of 10, nothing is left to fit and the plate fails.
        if (nonPositive == total) {
            o.SourceState = 1;
            plate.Fail = true;
        } else if (nonPositive > 0) {
            o.SourceState = 1;
        }
    }
}

}  // namespace

// True when some object has nothing a profile could be fitted to: no pixels, or all of exactly the
// same value. A single pixel counts as flat, and an empty group gives false.
bool checkplato(const std::vector<TFittObject>& group) {
    for (const auto& o : group) {
        if (o.Pixels.empty()) return true;
        const double first = o.Pixels.front().A;
        if (std::all_of(o.Pixels.begin(), o.Pixels.end(), [&](const pixel& p) { return p.A == first; }))
            return true;
    }
    return false;
}

// One peak inside the window is enough, limits included. Here it decides, together with debug,
// whether fittPointObject creates a folder and opens its two files.
bool checGlobularCluster(const std::vector<TFittObject>& group) {
    return std::any_of(group.begin(), group.end(), [](const TFittObject& o) {
        return o.Peak.X >= 1028 && o.Peak.X <= 1062 && o.Peak.Y >= 600 && o.Peak.Y <= 638;
    });
}

// Builds results without a fit: position and amplitude come from the segmentation, and -1 in both
// quality fields tells them from fitted ones. It does not read the pixels, so it works after a
// failed plate has spoiled them.
std::vector<TALM> GetFailBlobbyPlate(const std::vector<TFittObject>& group) {
    std::vector<TALM> out;
    for (const auto& o : group) {
        TALM r;
        r.X = o.Xw;
        r.Y = o.Yw;
        // Keeps the amplitude at 1 or more: 0.3 becomes 1, and a NaN gives 1 as well, since max
        // returns its first argument when the comparison is false.
        r.A = std::max(1.0, o.Asegm);
        r.FitQ1 = r.FitQ2 = -1;
        out.push_back(r);
    }
    return out;
}

namespace {

// Indexes of the pixels sharing the most frequent value of key; the smallest such key
// wins ties.
template <typename Key>
std::vector<int32_t> Widest(const TFittObject& object, Key key) {
    // The map walks its keys in rising order and the test below is strict, which settles ties:
    // rows 7 and 9 with three pixels each give row 7.
    std::map<int32_t, std::vector<int32_t>> lines;
    for (size_t i = 0; i < object.Pixels.size(); ++i)
        lines[key(object.Pixels[i])].push_back(static_cast<int32_t>(i));
    const std::vector<int32_t>* best = nullptr;
    for (const auto& [k, idx] : lines)
        if (best == nullptr || idx.size() > best->size()) best = &idx;
    return best ? *best : std::vector<int32_t>{};
}

}  // namespace

// Groups by y, so the result is the fullest row and its size measures the width along x. Pixels
// are counted, not the span, so gaps in the row do not add to it.
std::vector<int32_t> cXWide(const TFittObject& object) {
    return Widest(object, [](const pixel& p) { return p.y; });
}

std::vector<int32_t> cYWide(const TFittObject& object) {
    return Widest(object, [](const pixel& p) { return p.x; });
}

std::vector<TALM> PlatoFitt(const std::vector<TFittObject>& group) {
    std::vector<TALM> out;
    for (const auto& o : group) {
        TALM r;
        r.X = o.Xw;
        r.Y = o.Yw;
        const auto xw = cXWide(o);
        const auto yw = cYWide(o);
        if (!xw.empty() && !yw.empty()) {
            const size_t nx = xw.size();
            const size_t ny = yw.size();
            const pixel& first = o.Pixels[static_cast<size_t>(xw.front())];
            // Integer division makes this a ratio of at least 4: 15 to 4 gives 3 and fails, 16 to
            // 4 gives 4 and passes. For such a tall object Y moves to its widest row, whose y all
            // pixels in xw share, while X stays at Xw. Both sizes are at least 1 here.
            if (ny / nx > 3) {
                r.Y = first.y;
            } else if (nx / ny > 3) {
                r.X = first.x;
            }
        }
        r.A = std::max(1.0, o.Asegm);
        r.FitQ1 = r.FitQ2 = -1;
        out.push_back(r);
    }
    return out;
}

bool alm_Gauss2D_Iterations(const TAnomalousPixelOptions& anomalous, std::vector<TFittObject>& group,
                            double noise, double background, ObjStrob& strobe, int32_t modelType,
                            bool fitBkg, bool fitSigma, bool useAALM, double epsf, double epsg,
                            double epsx, int32_t maxIter, double scaleA, double scaleXY,
                            double scaleS, int32_t index, bool debug, double sigma,
                            const std::string& folder, std::ofstream& pixelListStream,
                            std::ofstream& fitDataStream, std::vector<TALM>& results) {
    (void)background;
    std::vector<pixel> pix = GetUniqListPix(group);
    // Returns before results is assigned, so the caller's list stays as it was.
    if (pix.empty()) return false;
    vastrelMath::CalcSumBr_multiProporcia(pix, group);
    std::vector<double> residuals;
    results = alm_Gauss2DAnomalPixel(pix, group, noise, strobe, modelType, sigma, fitBkg, fitSigma,
                                     useAALM, epsf, epsg, epsx, maxIter, scaleA, scaleXY, scaleS,
                                     folder, index, residuals, debug, anomalous.rounds, anomalous.percent,
                                     anomalous.sigmas, anomalous.minimumPixels, pixelListStream, fitDataStream);
    return true;
}

std::vector<pixel> GetUniqListPix(const std::vector<TFittObject>& group) {
    std::vector<pixel> out;
    for (size_t j = 0; j < group.size(); ++j) {
        for (pixel p : group[j].Pixels) {
            // The field bad carries the index of the owning object in the group from here on,
            // replacing whatever the copied pixel held.
            p.bad = static_cast<int32_t>(j);
            out.push_back(p);
        }
    }
    if (group.size() >= 2) {
        // The stable sort keeps equal pixels in group order and unique keeps the first, so a pixel
        // shared by objects 0 and 2 stays with 0. Two entries at the same place with values 50 and
        // 48 both remain. A single object skips this and keeps its pixel order.
        std::stable_sort(out.begin(), out.end(), [](const pixel& a, const pixel& b) {
            return std::tie(a.x, a.y, a.A) < std::tie(b.x, b.y, b.A);
        });
        out.erase(std::unique(out.begin(), out.end(),
                              [](const pixel& a, const pixel& b) {
                                  return a.x == b.x && a.y == b.y && a.A == b.A;
                              }),
                  out.end());
    }
    return out;
}

void copy_mas2(int32_t x0, int32_t y0, int32_t width, int32_t height, double (*buffer)[100],
               int32_t cols, int32_t rows, const Matrix2D<double>& frame) {
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) buffer[i][j] = 0;
    // The end is computed in 64 bits, so a large corner plus height cannot overflow.
    for (int64_t y = y0; y < int64_t(y0) + height && y < rows; ++y) {
        for (int64_t x = x0; x < int64_t(x0) + width && x < cols; ++x) {
            const int64_t bi = y - y0;
            // Offsets count from the requested corner even where pixels are skipped: with x0 = -2,
            // columns -2 to 0 are left out and column 1 lands in buffer column 3.
            const int64_t bj = x - x0;
            // Also within the matrix actually handed over.
            if (x > 0 && y > 0 && bi <= 99 && bj <= 99 && uint64_t(y) < frame.rows &&
                uint64_t(x) < frame.cols)
                buffer[bi][bj] = frame(uint64_t(y), uint64_t(x));
        }
    }
}

void BlankPix(int32_t x0, int32_t y0, int32_t width, int32_t height, double (*buffer)[kPlateSide],
              int32_t cols, int32_t rows, const Matrix2D<bool>& mask, double unused) {
    (void)unused;
    // Width and height must not exceed kPlateSide, because the offsets index the buffer directly.
    // The corner must be the one the buffer was filled from, or the wrong cells are zeroed; cells
    // that are not masked keep their values.
    for (int64_t y = y0; y < int64_t(y0) + height; ++y) {
        for (int64_t x = x0; x < int64_t(x0) + width; ++x) {
            if (x > 0 && x < cols && y > 0 && y < rows && Masked(mask, y, x))
                buffer[y - y0][x - x0] = 0;
        }
    }
}

}  // namespace FittingNeighbours
