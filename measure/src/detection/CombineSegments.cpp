#include "measure/detection/CombineSegments.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <utility>

#include "measure/astrometry/Lines.h"
#include "measure/detection/CandidateTests.h"
#include "measure/detection/Contours.h"
#include "measure/detection/SegmentGrowing.h"
#include "measure/overlay/PeerLuxWriter.h"
#include "vastrel/core/Parallel.h"
#include "vastrel/numerics/BoundedLeastSquares.h"
#include "vastrel/numerics/ContourShape.h"
#include "vastrel/numerics/FrameOps.h"
#include "vastrel/numerics/LineBand.h"
#include "vastrel/numerics/VectorMath.h"

#include "CellLists.h"

namespace vastrelMath {

namespace {

bool Inside(const pixel& p, int32_t width, int32_t height) {
    return p.x >= 0 && p.y >= 0 && p.x < width && p.y < height;
}

// Which pixels still hold a label, as bits: a contour drawn into a group clears its own.
void ClearLabels(const TObjKontur& contour, int32_t width, int32_t height, HeldPixels& labelled) {
    for (const pixel& p : contour.Pixels)
        if (Inside(p, width, height)) labelled.Drop(p.y, p.x);
}

// Whether a pixel within r of the box of the contour's pixels (inside the frame) holds a
// label.
bool LabelNear(const TObjKontur& contour, int32_t r, int32_t width, int32_t height, const HeldPixels& labelled) {
    if (contour.Pixels.empty()) return false;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    SearchMM(contour.Pixels, minX, minY, maxX, maxY);
    const int64_t x0 = std::max<int64_t>(int64_t(minX) - r, 0), y0 = std::max<int64_t>(int64_t(minY) - r, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(maxX) + r, int64_t(width) - 1);
    const int64_t y1 = std::min<int64_t>(int64_t(maxY) + r, int64_t(height) - 1);
    for (int64_t y = y0; y <= y1; ++y)
        if (labelled.Any(y, x0, x1)) return true;
    return false;
}

double SpreadAbout(const std::vector<double>& v) {
    double mean = 0;
    for (double a : v) mean += a;
    mean /= double(v.size());
    double s = 0;
    for (double a : v) s += (a - mean) * (a - mean);
    return s;
}

double PeakDistance(const TObjKontur& a, const TObjKontur& b) {
    return std::hypot(double(a.Peak.X) - b.Peak.X, double(a.Peak.Y) - b.Peak.Y);
}

void RemoveAt(std::vector<int32_t>& group, size_t position) {
    group.erase(group.begin() + std::ptrdiff_t(position));
}

// A group names contours of the list it was made on; a stale index is no member.
bool ValidGroup(const std::vector<int32_t>& group, size_t count) {
    return std::all_of(group.begin(), group.end(), [&](int32_t m) { return m >= 0 && size_t(m) < count; });
}

// Which contour's label a pixel holds: the last of the contours listing it, as a map of
// labels written in their order would hold. Found among the contours whose box holds the
// pixel, listed by cells of the frame: the merging asks once for each member it draws into
// a group, and a frame-sized map of labels cost a write and a clearing of every contour's
// pixels, each row on pages of its own, and its pages for every frame size.
class LabelOwners {
public:
    LabelOwners(const std::vector<TObjKontur>& contours, int32_t width, int32_t height)
        : cols_((width + kSide - 1) / kSide),
          rows_((height + kSide - 1) / kSide),
          boxes_(Boxes(contours, width, height)),
          members_(size_t(cols_) * size_t(rows_), Entries()) {}

    // The owner of a pixel inside the frame that some contour lists.
    int32_t Owner(const std::vector<TObjKontur>& contours, int32_t x, int32_t y) const {
        const size_t c = size_t(y / kSide) * size_t(cols_) + size_t(x / kSide);
        // Each cell lists its contours in their order: the last that lists the pixel owns it.
        for (const uint32_t* k = members_.end(c); k != members_.begin(c);) {
            const uint32_t i = *--k;
            const Box& b = boxes_[i];
            if (x < b.x0 || x > b.x1 || y < b.y0 || y > b.y1) continue;
            const std::vector<pixel>& pixels = contours[i].Pixels;
            if (std::any_of(pixels.begin(), pixels.end(), [&](const pixel& p) { return p.x == x && p.y == y; }))
                return int32_t(i);
        }
        return -1;
    }

private:
    static constexpr int32_t kSide = 64;
    // The box of a contour's pixels inside the frame; empty for none.
    struct Box {
        int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    };
    static std::vector<Box> Boxes(const std::vector<TObjKontur>& contours, int32_t width, int32_t height) {
        std::vector<Box> boxes(contours.size());
        for (size_t i = 0; i < contours.size(); ++i)
            for (const pixel& p : contours[i].Pixels)
                if (Inside(p, width, height)) {
                    Box& b = boxes[i];
                    b.x0 = std::min(b.x0, p.x);
                    b.x1 = std::max(b.x1, p.x);
                    b.y0 = std::min(b.y0, p.y);
                    b.y1 = std::max(b.y1, p.y);
                }
        return boxes;
    }
    // Each contour in every cell its box meets, the contours in order.
    std::vector<std::pair<uint32_t, uint32_t>> Entries() const {
        std::vector<std::pair<uint32_t, uint32_t>> entries;
        for (size_t i = 0; i < boxes_.size(); ++i) {
            const Box& b = boxes_[i];
            if (b.x0 > b.x1) continue;
            for (int32_t r = b.y0 / kSide; r <= b.y1 / kSide; ++r)
                for (int32_t c = b.x0 / kSide; c <= b.x1 / kSide; ++c)
                    entries.push_back({uint32_t(size_t(r) * size_t(cols_) + size_t(c)), uint32_t(i)});
        }
        return entries;
    }
    int32_t cols_, rows_;
    std::vector<Box> boxes_;
    CellLists<uint32_t> members_;
};

}  // namespace

TSegmentGroups MergeSegments(int32_t width, int32_t height, const std::vector<TObjKontur>& contours, int32_t radius) {
    TSegmentGroups groups;
    if (width <= 0 || height <= 0) return groups;
    // Each contour labels its pixels in turn, a later one taking a pixel over; a label's
    // bit says whether it still counts.
    HeldPixels labelled;
    labelled.Reset(uint64_t(height), uint64_t(width));
    for (const TObjKontur& contour : contours)
        for (const pixel& p : contour.Pixels)
            if (Inside(p, width, height)) labelled.Hold(p.y, p.x);
    const LabelOwners owners(contours, width, height);

    const int32_t r = std::max(radius, 0);
    for (size_t i = 0; i < contours.size(); ++i) {
        const TObjKontur& first = contours[i];
        if (first.Pixels.empty()) continue;
        const pixel& p0 = first.Pixels.front();
        // A contour already drawn into an earlier group has lost its labels.
        if (!Inside(p0, width, height) || !labelled.Has(p0.y, p0.x)) continue;
        std::vector<int32_t> group{int32_t(i)};
        ClearLabels(first, width, height, labelled);
        for (size_t g = 0; g < group.size(); ++g) {
            const int32_t e = group[g];
            // Most contours have no neighbour within the radius: where none holds a pixel
            // of the box about them, no pixel's window holds one either. A member's own
            // labels are cleared when it joins.
            if (!LabelNear(contours[size_t(e)], r, width, height, labelled)) continue;
            for (const pixel& p : contours[size_t(e)].Pixels) {
                const int32_t y0 = std::max(p.y - r, 0), y1 = std::min(p.y + r, height - 1);
                const int32_t x0 = std::max(p.x - r, 0), x1 = std::min(p.x + r, width - 1);
                for (int32_t y = y0; y <= y1; ++y) {
                    if (!labelled.Any(y, x0, x1)) continue;
                    for (int32_t x = x0; x <= x1; ++x) {
                        if (!labelled.Has(y, x)) continue;
                        const int32_t m = owners.Owner(contours, x, y);
                        if (m < 0 || m == e) continue;
                        group.push_back(m);
                        ClearLabels(contours[size_t(m)], width, height, labelled);
                    }
                }
            }
        }
        if (group.size() >= 2) groups.push_back(std::move(group));
    }
    return groups;
}

TSegmentGroups getBadAreaGroups(const std::vector<TStrobe>& badAreas, const std::vector<TObjKontur>& contours,
                                TSegmentGroups& groups) {
    TSegmentGroups taken;
    for (const TStrobe& area : badAreas) {
        for (size_t g = 0; g < groups.size();) {
            const std::vector<int32_t>& group = groups[g];
            bool inside = false;
            if (!group.empty() && group.front() >= 0 && size_t(group.front()) < contours.size()) {
                const TRecPeak& peak = contours[size_t(group.front())].Peak;
                inside = area.xmin < peak.X && peak.X < area.xmax && area.ymin < peak.Y && peak.Y < area.ymax;
            }
            if (inside) {
                taken.push_back(group);
                groups.erase(groups.begin() + std::ptrdiff_t(g));
            } else {
                ++g;
            }
        }
    }
    return taken;
}

bool removeBadAreaSegments(const std::vector<TStrobe>& badAreas, const std::vector<TObjKontur>& contours,
                           TSegmentGroups& groups, std::vector<TObjKontur>& result) {
    TSegmentGroups bad = getBadAreaGroups(badAreas, contours, groups);
    std::erase_if(bad, [&](const std::vector<int32_t>& g) { return g.empty() || !ValidGroup(g, contours.size()); });
    if (bad.empty()) return false;

    std::vector<TObjKontur> merged;
    merged.reserve(bad.size());
    for (const std::vector<int32_t>& group : bad) {
        // Members without a positive SNR would leave a contour with no peak of its own;
        // the first member then gives the record.
        const TObjKontur* best = &contours[size_t(group.front())];
        double bestSnr = 0;
        for (int32_t m : group) {
            const TObjKontur& c = contours[size_t(m)];
            if (c.Peak.SN > bestSnr) {
                bestSnr = c.Peak.SN;
                best = &c;
            }
        }
        TObjKontur k = *best;
        k.Pixels.clear();
        for (int32_t m : group) {
            const std::vector<pixel>& p = contours[size_t(m)].Pixels;
            k.Pixels.insert(k.Pixels.end(), p.begin(), p.end());
        }
        merged.push_back(std::move(k));
    }
    for (const std::vector<int32_t>& group : bad)
        for (int32_t m : group)
            if (size_t(m) < result.size()) result[size_t(m)].Flag = true;

    std::vector<TObjKontur> kept;
    kept.reserve(result.size() + merged.size());
    for (TObjKontur& c : result)
        if (!c.Flag) kept.push_back(std::move(c));
    for (TObjKontur& c : merged) kept.push_back(std::move(c));
    result = std::move(kept);
    return true;
}

double calcResLine(const std::vector<TObjKontur>& contours, const std::vector<int32_t>& group, int32_t& worst) {
    worst = 0;
    std::vector<double> x, y;
    x.reserve(group.size());
    y.reserve(group.size());
    for (int32_t m : group) {
        x.push_back(contours[size_t(m)].Peak.X);
        y.push_back(contours[size_t(m)].Peak.Y);
    }
    if (x.empty()) return 0;
    int w = 0;
    // A steep line is fitted as x over y: its residuals then lie across the line, as
    // those of a flat line do, and a vertical line has a slope at all.
    const double variance = SpreadAbout(y) > SpreadAbout(x) ? cMNKvar(y, x, w) : cMNKvar(x, y, w);
    worst = w;
    return std::sqrt(variance);
}

void CheckPeaksOnLine(const std::vector<TObjKontur>& contours, double tolerance, TSegmentGroups& groups) {
    for (size_t g = 0; g < groups.size();) {
        std::vector<int32_t>& group = groups[g];
        if (group.size() <= 2 || !ValidGroup(group, contours.size())) {
            ++g;
            continue;
        }
        std::vector<int32_t> work = group;
        const size_t keep = std::max<size_t>(3, size_t(std::trunc(0.75 * double(group.size()))));
        while (work.size() > keep) {
            int32_t worst = 0;
            if (!(calcResLine(contours, work, worst) > tolerance)) break;
            RemoveAt(work, size_t(worst));
        }
        int32_t worst = 0;
        if (calcResLine(contours, work, worst) > tolerance) {
            groups.erase(groups.begin() + std::ptrdiff_t(g));
            continue;
        }
        group = std::move(work);
        ++g;
    }
}

void Check2PeaksToSameBright(const std::vector<TObjKontur>& contours, double ratio, TSegmentGroups& groups) {
    std::erase_if(groups, [&](const std::vector<int32_t>& group) {
        if (group.size() != 2 || !ValidGroup(group, contours.size())) return false;
        const double a = contours[size_t(group[0])].Peak.SN, b = contours[size_t(group[1])].Peak.SN;
        return std::max(a, b) / std::min(a, b) > ratio;
    });
}

void getFarestPeaks(const std::vector<int32_t>& group, const std::vector<TObjKontur>& contours, int32_t& first,
                    int32_t& second) {
    first = second = -1;
    double best = 0;
    for (size_t i = 0; i < group.size(); ++i)
        for (size_t j = i + 1; j < group.size(); ++j) {
            const double d = PeakDistance(contours[size_t(group[i])], contours[size_t(group[j])]);
            if (d > best) {
                best = d;
                first = int32_t(i);
                second = int32_t(j);
            }
        }
}

void CheckFarestPeakToSameBright(const std::vector<TObjKontur>& contours, double ratio, TSegmentGroups& groups) {
    for (std::vector<int32_t>& group : groups) {
        if (group.size() <= 2 || !ValidGroup(group, contours.size())) continue;
        int32_t a = -1, b = -1;
        getFarestPeaks(group, contours, a, b);
        if (a < 0) continue;
        const double snrA = contours[size_t(group[size_t(a)])].Peak.SN;
        const double snrB = contours[size_t(group[size_t(b)])].Peak.SN;
        const size_t bright = snrB > snrA ? size_t(b) : size_t(a);
        const double s = contours[size_t(group[bright])].Peak.SN;
        for (size_t m = 0; m < group.size(); ++m) {
            if (m == bright) continue;
            if (s / contours[size_t(group[m])].Peak.SN > ratio) {
                RemoveAt(group, bright);
                break;
            }
        }
    }
}

void RemoveSamePixels(const Matrix2D<double>& frame, int32_t width, int32_t height, std::vector<pixel>& pixels) {
    std::vector<int64_t> index;
    index.reserve(pixels.size());
    for (const pixel& p : pixels)
        if (Inside(p, width, height) && uint64_t(p.y) < frame.rows && uint64_t(p.x) < frame.cols)
            index.push_back(int64_t(p.y) * width + p.x);
    std::sort(index.begin(), index.end());
    index.erase(std::unique(index.begin(), index.end()), index.end());
    pixels.clear();
    pixels.reserve(index.size());
    for (int64_t i : index) {
        pixel p;
        p.x = int32_t(i % width);
        p.y = int32_t(i / width);
        p.A = frame(uint64_t(p.y), uint64_t(p.x));
        pixels.push_back(p);
    }
}

void addCombineSegments(int32_t strobeSize, const Matrix2D<double>& frame, double background, double noise,
                        const TSegmentGroups& groups, std::vector<TObjKontur>& contours) {
    for (const std::vector<int32_t>& group : groups) {
        if (group.size() < 2 || !ValidGroup(group, contours.size())) continue;
        TObjKontur k;
        k.Peak = contours[size_t(group.front())].Peak;
        for (int32_t m : group)
            if (contours[size_t(m)].Peak.Type == ptPeak1) k.Peak = contours[size_t(m)].Peak;
        const auto index = int32_t(contours.size());
        for (int32_t m : group) {
            TObjKontur& member = contours[size_t(m)];
            k.Pixels.insert(k.Pixels.end(), member.Pixels.begin(), member.Pixels.end());
            k.Numbers.push_back(m);
            member.id_stroke = index;
        }
        RemoveSamePixels(frame, int32_t(frame.cols), int32_t(frame.rows), k.Pixels);
        // The shape measure reorders the pixels it is given; the combined segment keeps
        // them by row, then column.
        std::vector<pixel> ordered = k.Pixels;
        calcEccentricityInternal(k);
        k.Pixels = std::move(ordered);
        k.Peak.X = int32_t(std::trunc(k.Xc));
        k.Peak.Y = int32_t(std::trunc(k.Yc));
        calcAsegment(frame, strobeSize, background, noise, k);
        contours.push_back(std::move(k));
    }
}

std::vector<TObjKontur> CombineSegmentCorr(const TSegmentOptions& options, const TRunFiles& files,
                                           const Matrix2D<double>& frame,
                                           double background, double noise, std::vector<TObjKontur> contours) {
    const auto width = int32_t(frame.cols), height = int32_t(frame.rows);
    const auto radius = int32_t(std::trunc(options.combineRadius));
    const std::string debug = files.debugFolder + files.debugPrefix;
    const bool overlays = files.diagnostics;

    std::vector<TObjKontur> result = std::move(contours);
    TSegmentGroups groups = MergeSegments(width, height, result, radius);
    // Unless bad-area groups were merged, the result is the contours and its groups are
    // those already found. Only bad areas need the contours as they were beside it.
    if (!options.badImageAreas.empty()) {
        const std::vector<TObjKontur> given = result;
        if (removeBadAreaSegments(options.badImageAreas, given, groups, result))
            groups = MergeSegments(width, height, result, radius);
    }
    if (overlays)
        PeerLuxWriter::sContoursCorrCombineStrobeTOC(debug + "Segments_Combine_1.toc", result, groups, files.frame);

    CheckPeaksOnLine(result, options.lineTolerance, groups);
    if (overlays)
        PeerLuxWriter::sContoursCorrCombineStrobeTOC(debug + "Segments_Combine_PeaksOnLine_2.toc", result, groups,
                                                     files.frame);
    Check2PeaksToSameBright(result, options.brightnessRatio, groups);
    if (overlays)
        PeerLuxWriter::sContoursCorrCombineStrobeTOC(debug + "Segments_Combine_2PeaksToSameBright_3.toc", result,
                                                     groups, files.frame);
    CheckFarestPeakToSameBright(result, options.brightnessRatio, groups);
    if (overlays)
        PeerLuxWriter::sContoursCorrCombineStrobeTOC(debug + "Segments_Combine_FarestPeakToSameBright_4.toc", result,
                                                     groups, files.frame);

    addCombineSegments(options.strobeSide, frame, background, noise, groups, result);
    if (overlays)
        PeerLuxWriter::sContoursCorrCombineTOC(debug + "Segments_Combine_Result_5.toc", result, files.frame);
    return result;
}

namespace {

// The pixels of a band that BandSums reads, as columns.
struct BandReading {
    std::vector<double> v, w;
    std::vector<int> which;
    std::vector<std::array<double, 3>> rows;  // row, first and last column
    std::vector<std::array<size_t, 4>> runs;  // GapSums: each row's pixels of either half, first to past the last
};

BandReading& ThreadBandReading() {
    thread_local BandReading pixels;
    return pixels;
}

// The rows' stretches that may cross the band (positions along the line in [lo, hi], across
// it in [across0, across1]), each asked of memory at once: the band's rows lie far apart in
// the frame, and reading them one after the other waits on each. Room for every pixel of
// them, written through plain pointers: pushed one by one, each pixel reloaded the lists.
void BandRows(const Matrix2D<double>& frame, double x0, double y0, double c, double s, double lo, double hi,
              double across0, double across1, BandReading& px) {
    double ys[4];
    int i = 0;
    for (double t : {lo, hi})
        for (double u : {across0, across1}) ys[i++] = y0 + t * s + u * c;
    const double top = std::max(0.0, std::floor(*std::min_element(ys, ys + 4)));
    const double bottom = std::min(double(frame.rows) - 1, std::ceil(*std::max_element(ys, ys + 4)));
    px.rows.clear();
    for (double y = top; y <= bottom; ++y) {
        double from = 0, to = double(frame.cols) - 1;
        const double dy = y - y0;
        NarrowToBand(from, to, c, dy * s - x0 * c, lo, hi);
        NarrowToBand(from, to, -s, dy * c + x0 * s, across0, across1);
        if (from > to) continue;
        px.rows.push_back({y, from, to});
        __builtin_prefetch(&frame(uint64_t(y), uint64_t(from)));
    }
    size_t most = 0;
    for (const auto& row : px.rows) most += size_t(row[2] - row[1]) + 1;
    if (px.v.size() < most) {
        px.v.resize(most);
        px.w.resize(most);
        px.which.resize(most);
    }
}

// Weighted sums of the light on a band of the line (positions along it in [lo, hi],
// across it in [across0, across1]), each pixel weighted as a PSF of sigma about `centre`
// across the line; `pick` says which sum a pixel at (along, across) goes to (-1 none).
// The weights are taken together once the band's pixels are read.
template <size_t N, typename Pick>
void BandSums(const Matrix2D<double>& frame, double background, double x0, double y0, double c, double s, double lo,
              double hi, double across0, double across1, double centre, double sigma, const Pick& pick,
              std::array<double, N>& sum, std::array<double, N>& sum2) {
    const double k = -1 / (2 * sigma * sigma);
    BandReading& px = ThreadBandReading();
    BandRows(frame, x0, y0, c, s, lo, hi, across0, across1, px);
    double* const values = px.v.data();
    double* const weights = px.w.data();
    int* const picked = px.which.data();
    size_t n = 0;
    for (const auto& [y, from, to] : px.rows) {
        const double dy = y - y0;
        const double* pixels = &frame(uint64_t(y), 0);
        // Along and across are each monotonic in x, rounding and all: the row's pixels in
        // the band are one run, found from its ends, and those inside need no bounds test.
        const auto outside = [&](double x) {
            const double t = (x - x0) * c + dy * s, u = -(x - x0) * s + dy * c;
            return t < lo || t > hi || u < across0 || u > across1;
        };
        double first = from, last = to;
        while (first <= last && outside(first)) ++first;
        while (last > first && outside(last)) --last;
        for (double x = first; x <= last; ++x) {
            const double t = (x - x0) * c + dy * s, u = -(x - x0) * s + dy * c;
            const int which = pick(t, u);
            if (which < 0) continue;
            const double v = pixels[int64_t(x)] - background;  // x >= 0: a signed index is one conversion
            if (!std::isfinite(v)) continue;
            values[n] = v;
            weights[n] = k * (u - centre) * (u - centre);
            picked[n] = which;
            ++n;
        }
    }
    vastrelMath::vecmath::Exp(weights, weights, n);
    // Each sum in registers, in the pixels' order: summed through the arrays, each pixel
    // waited on the store of the one before. Two sums in one pass over the pixels.
    if constexpr (N == 2) {
        double a = sum[0], a2 = sum2[0], b = sum[1], b2 = sum2[1];
        for (size_t j = 0; j < n; ++j)
            if (picked[j] == 0) {
                a += weights[j] * values[j];
                a2 += weights[j] * weights[j];
            } else if (picked[j] == 1) {
                b += weights[j] * values[j];
                b2 += weights[j] * weights[j];
            }
        sum = {a, b};
        sum2 = {a2, b2};
        return;
    }
    for (size_t m = 0; m < N; ++m) {
        double a = sum[m], a2 = sum2[m];
        for (size_t j = 0; j < n; ++j)
            if (size_t(picked[j]) == m) {
                a += weights[j] * values[j];
                a2 += weights[j] * weights[j];
            }
        sum[m] = a;
        sum2[m] = a2;
    }
}

// BandSums of the gap between two pieces to the bit (along the line strictly between lo
// and hi, the half before `middle` first, across it within `half` of it), for the pairs
// of every frame, nearly all with no light between: a row's pixels in the gap are one run,
// its halves two runs of it, since along and across are monotonic in x, rounding and all.
// Each pixel is then only read and weighted, and each half's sums take their runs in the
// pixels' order.
void GapSums(const Matrix2D<double>& frame, double background, double x0, double y0, double c, double s, double lo,
             double hi, double half, double middle, double sigma, std::array<double, 2>& sum,
             std::array<double, 2>& sum2) {
    const double k = -1 / (2 * sigma * sigma), centre = 0;
    BandReading& px = ThreadBandReading();
    BandRows(frame, x0, y0, c, s, lo, hi, -half, half, px);
    double* const values = px.v.data();
    double* const weights = px.w.data();
    px.runs.clear();
    size_t n = 0;
    for (const auto& [y, from, to] : px.rows) {
        const double dy = y - y0;
        const double* pixels = &frame(uint64_t(y), 0);
        const auto along = [&](double x) { return (x - x0) * c + dy * s; };
        const auto inside = [&](double x) {
            const double t = along(x), u = -(x - x0) * s + dy * c;
            return t > lo && t < hi && u >= -half && u <= half;
        };
        double first = from, last = to;
        while (first <= last && !inside(first)) ++first;
        while (last > first && !inside(last)) --last;
        if (first > last) continue;
        // The first column of the row's other half (last + 1 where the row has none): from
        // where the line's middle crosses the row, a step or two either way.
        const bool firstHalf = along(first) < middle;
        const auto same = [&](double x) { return (along(x) < middle) == firstHalf; };
        const double cross = c != 0 ? x0 + (middle - dy * s) / c : HUGE_VAL;
        double other = cross > first + 1 ? (cross < last + 1 ? double(int64_t(cross)) : last + 1) : first + 1;
        while (other > first + 1 && !same(other - 1)) --other;
        while (other <= last && same(other)) ++other;
        const size_t begin = n;
        const auto read = [&](double left, double right) {
            for (double x = left; x <= right; ++x) {
                const double u = -(x - x0) * s + dy * c;
                const double v = pixels[int64_t(x)] - background;  // x >= 0: a signed index is one conversion
                if (!std::isfinite(v)) continue;
                values[n] = v;
                weights[n] = k * (u - centre) * (u - centre);
                ++n;
            }
        };
        read(first, other - 1);
        const size_t split = n;
        read(other, last);
        if (firstHalf)
            px.runs.push_back({begin, split, split, n});
        else
            px.runs.push_back({split, n, begin, split});
    }
    vastrelMath::vecmath::Exp(weights, weights, n);
    double a = sum[0], a2 = sum2[0], b = sum[1], b2 = sum2[1];
    for (const auto& [from0, to0, from1, to1] : px.runs) {
        for (size_t j = from0; j < to0; ++j) {
            a += weights[j] * values[j];
            a2 += weights[j] * weights[j];
        }
        for (size_t j = from1; j < to1; ++j) {
            b += weights[j] * values[j];
            b2 += weights[j] * weights[j];
        }
    }
    sum = {a, b};
    sum2 = {a2, b2};
}

}  // namespace

LightBetween LightBetweenSegments(const TObjKontur& a, const TObjKontur& b, const Matrix2D<double>& frame,
                                  double background, double noise, double sigma, double gapAtLeast) {
    LightBetween out;
    const double s0 = sigma > 0 && sigma < 100 ? sigma : 1.5;
    const double dx = b.Xw - a.Xw, dy = b.Yw - a.Yw, d = std::hypot(dx, dy);
    if (a.Pixels.empty() || b.Pixels.empty() || !(d > 0) || !std::isfinite(d) || frame.empty() || !(noise > 0))
        return out;
    const double c = dx / d, s = dy / d;
    // The gap lies between a's farthest pixel towards b and b's nearest one; each piece's
    // own stretch from its far side to its near one.
    const auto stretch = [&](const TObjKontur& k) {
        std::pair<double, double> span{1e300, -1e300};
        for (const pixel& p : k.Pixels) {
            const double t = (p.x - a.Xw) * c + (p.y - a.Yw) * s;
            span = {std::min(span.first, t), std::max(span.second, t)};
        }
        return span;
    };
    const std::pair<double, double> sa = stretch(a), sb = stretch(b);
    const double a0 = sa.first, a1 = sa.second, b0 = sb.first, b1 = sb.second;
    const double from = a1 + 0.5, to = b0 - 0.5;
    if (!(to > from)) return out;
    out.gapLength = to - from;
    const double half = 2 * s0, side = 4 * s0;
    const double middle = (from + to) / 2;
    // The gap by halves first: most pairs have no light between them.
    std::array<double, 2> gap{0, 0}, gap2{0, 0};
    GapSums(frame, background, a.Xw, a.Yw, c, s, from, to, half, middle, s0, gap, gap2);
    const double g = gap[0] + gap[1], g2 = gap2[0] + gap2[1];
    if (g2 > 0) {
        out.gap = g / (noise * std::sqrt(g2));
        out.gapLevel = g / g2;
    }
    for (int h = 0; h < 2; ++h)
        if (gap2[size_t(h)] > 0) out.halfLevel[h] = gap[size_t(h)] / gap2[size_t(h)];
    if (!(out.gap >= gapAtLeast)) return out;
    std::array<double, 1> pieces{0}, pieces2{0};
    BandSums(frame, background, a.Xw, a.Yw, c, s, std::min(a0, from), std::max(b1, to), -half, half, 0, s0,
             [&](double t, double) { return (t >= a0 && t <= a1) || (t >= b0 && t <= b1) ? 0 : -1; }, pieces,
             pieces2);
    if (pieces2[0] > 0) out.piecesLevel = pieces[0] / pieces2[0];
    std::array<double, 1> beside{0}, beside2{0};
    const auto inGap = [&](double t, double) { return t > from && t < to ? 0 : -1; };
    BandSums(frame, background, a.Xw, a.Yw, c, s, from, to, side - half, side + half, side, s0, inGap, beside,
             beside2);
    BandSums(frame, background, a.Xw, a.Yw, c, s, from, to, -side - half, -side + half, -side, s0, inGap, beside,
             beside2);
    if (beside2[0] > 0) out.sideLevel = beside[0] / beside2[0];
    return out;
}

namespace {

// The light between two pieces of one trail: its least SNR, its level against the pieces'
// (least and most), each half's against all of it and against the pieces', and the most
// beside it.
constexpr double kGapSnr = 3.5, kGapLevel = 0.4, kGapTop = 1.5, kHalfLevel = 0.5, kHalfPieces = 0.3,
                 kSideLevel = 0.5;
// Pieces of a trail that broke lie near the contours' threshold.
constexpr double kFaintPiece = 8;
constexpr double kLineAngle = 30;

double AxisDifference(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 180.0);
    return std::min(d, 180 - d);
}

bool Piece(const TObjKontur& k) {
    return k.Numbers.empty() && k.id_stroke == -1 && k.State == 0 && !k.Pixels.empty() && k.Peak.SN < kFaintPiece &&
           std::isfinite(k.Xw) && std::isfinite(k.Yw);
}

// Whether a pixel of `k` lies on the line from a to b, strictly between them, within `width`.
bool OnLineBetween(const TObjKontur& k, const TObjKontur& a, const TObjKontur& b, double width) {
    const double dx = b.Xw - a.Xw, dy = b.Yw - a.Yw, d = std::hypot(dx, dy);
    const double c = dx / d, s = dy / d;
    return std::any_of(k.Pixels.begin(), k.Pixels.end(), [&](const pixel& p) {
        const double t = (p.x - a.Xw) * c + (p.y - a.Yw) * s;
        const double u = -(p.x - a.Xw) * s + (p.y - a.Yw) * c;
        return t > 0 && t < d && std::fabs(u) <= width;
    });
}

int32_t Root(std::vector<int32_t>& parent, int32_t i) {
    while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    return i;
}

}  // namespace

TSegmentGroups PiecesOnLines(const Matrix2D<double>& frame, double background, double noise, double sigma,
                             double tolerance, const std::vector<TObjKontur>& contours) {
    TSegmentGroups groups;
    const double s0 = sigma > 0 && sigma < 100 ? sigma : 1.5;
    const double reach = std::max(40.0, 26 * s0);
    std::vector<int32_t> pieces;
    for (size_t i = 0; i < contours.size(); ++i)
        if (Piece(contours[i])) pieces.push_back(int32_t(i));
    if (pieces.size() < 2) return groups;
    // Pieces by cells of the reach's side, row after row: each pair within reach is found
    // in the cell of its first piece or the eight about it.
    const auto cellOf = [&](const TObjKontur& k) {
        return std::pair{int64_t(std::max(0.0, k.Yw) / reach), int64_t(std::max(0.0, k.Xw) / reach)};
    };
    std::sort(pieces.begin(), pieces.end(), [&](int32_t a, int32_t b) {
        const auto p = cellOf(contours[size_t(a)]), q = cellOf(contours[size_t(b)]);
        return p != q ? p < q : a < b;
    });
    std::vector<std::pair<int64_t, int64_t>> cells(pieces.size());
    for (size_t u = 0; u < pieces.size(); ++u) cells[u] = cellOf(contours[size_t(pieces[u])]);
    // The other segments, by x of their centre, with how far their pixels reach from it:
    // made when a pair first has light between.
    struct Other {
        double x, y, radius;
        int32_t index;
    };
    std::vector<Other> others;
    double widest = 0;
    bool made = false;
    auto makeOthers = [&] {
        made = true;
        for (size_t i = 0; i < contours.size(); ++i) {
            const TObjKontur& k = contours[i];
            if (!k.Numbers.empty() || k.Pixels.empty() || !std::isfinite(k.Xw) || !std::isfinite(k.Yw)) continue;
            double r2 = 0;
            for (const pixel& p : k.Pixels)
                r2 = std::max(r2, (p.x - k.Xw) * (p.x - k.Xw) + (p.y - k.Yw) * (p.y - k.Yw));
            others.push_back({k.Xw, k.Yw, std::sqrt(r2), int32_t(i)});
            widest = std::max(widest, others.back().radius);
        }
        std::sort(others.begin(), others.end(), [](const Other& a, const Other& b) { return a.x < b.x; });
    };
    const double width = 2 * s0 + 1;
    auto blocked = [&](const TObjKontur& a, const TObjKontur& b, int32_t ia, int32_t ib) {
        if (!made) makeOthers();
        const double mx = (a.Xw + b.Xw) / 2, my = (a.Yw + b.Yw) / 2;
        const double half = std::hypot(b.Xw - a.Xw, b.Yw - a.Yw) / 2 + width;
        auto it = std::lower_bound(others.begin(), others.end(), mx - half - widest,
                                   [](const Other& o, double x) { return o.x < x; });
        for (; it != others.end() && it->x <= mx + half + widest; ++it)
            if (it->index != ia && it->index != ib && std::hypot(it->x - mx, it->y - my) <= half + it->radius &&
                OnLineBetween(contours[size_t(it->index)], a, b, width))
                return true;
        return false;
    };
    struct Pair {
        int32_t a, b;
        double gap;
    };
    // The pairs to look between, read tile by tile of the frame (the rows of pairs near
    // each other stay at hand).
    struct Candidate {
        uint64_t tile;
        int32_t a, b;
    };
    std::vector<Candidate> candidates;
    for (size_t u = 0; u < pieces.size(); ++u) {
        const TObjKontur& a = contours[size_t(pieces[u])];
        for (int64_t row = cells[u].first - 1; row <= cells[u].first + 1; ++row) {
            const auto from = std::lower_bound(cells.begin(), cells.end(), std::pair{row, cells[u].second - 1});
            const auto to = std::upper_bound(from, cells.end(), std::pair{row, cells[u].second + 1});
            for (auto v = size_t(from - cells.begin()); v < size_t(to - cells.begin()); ++v) {
                if (v <= u) continue;
                const TObjKontur& b = contours[size_t(pieces[v])];
                const double dx = b.Xw - a.Xw, dy = b.Yw - a.Yw;
                if (dx * dx + dy * dy > reach * reach || (dx == 0 && dy == 0)) continue;
                const double line = std::atan2(dy, dx) * 180 / 3.14159265358979323846;
                if (!(std::min(AxisDifference(a.Angle, line), AxisDifference(b.Angle, line)) <= kLineAngle)) continue;
                const auto tileRow = uint64_t(std::clamp((a.Yw + b.Yw) / 2, 0.0, 1e9)) / 64;
                const auto tileColumn = uint64_t(std::clamp((a.Xw + b.Xw) / 2, 0.0, 1e9)) / 256;
                candidates.push_back(
                    {tileRow << 32 | tileColumn, std::min(pieces[u], pieces[v]), std::max(pieces[u], pieces[v])});
            }
        }
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& p, const Candidate& q) {
        return p.tile != q.tile ? p.tile < q.tile : p.a != q.a ? p.a < q.a : p.b < q.b;
    });
    // Each pair's light read apart (on a star frame thousands, in blocks on threads when
    // so many), the pairs kept in order.
    std::vector<double> lit(candidates.size(), -1);
    constexpr size_t kBlock = 512;
    const uint64_t blocks = (candidates.size() + kBlock - 1) / kBlock;
    ParallelFor(blocks, blocks > 4 ? WorkerThreads() : 1, [&](uint64_t block) {
        for (size_t i = block * kBlock; i < std::min(candidates.size(), (block + 1) * kBlock); ++i) {
            const TObjKontur& a = contours[size_t(candidates[i].a)];
            const TObjKontur& b = contours[size_t(candidates[i].b)];
            const LightBetween l = LightBetweenSegments(a, b, frame, background, noise, s0, kGapSnr);
            if (l.gap >= kGapSnr && l.gapLevel >= kGapLevel * l.piecesLevel && l.gapLevel <= kGapTop * l.piecesLevel &&
                l.sideLevel <= kSideLevel * l.gapLevel &&
                std::min(l.halfLevel[0], l.halfLevel[1]) >= kHalfLevel * l.gapLevel &&
                std::min(l.halfLevel[0], l.halfLevel[1]) >= kHalfPieces * l.piecesLevel)
                lit[i] = l.gap;
        }
    });
    std::vector<Pair> pairs;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& k = candidates[i];
        if (!(lit[i] >= 0)) continue;
        if (blocked(contours[size_t(k.a)], contours[size_t(k.b)], k.a, k.b)) continue;
        pairs.push_back({k.a, k.b, lit[i]});
    }
    if (pairs.empty()) return groups;
    std::sort(pairs.begin(), pairs.end(), [](const Pair& p, const Pair& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; });
    std::vector<int32_t> parent(contours.size());
    for (size_t i = 0; i < parent.size(); ++i) parent[i] = int32_t(i);
    for (const Pair& p : pairs) parent[size_t(Root(parent, p.a))] = Root(parent, p.b);
    std::vector<std::vector<int32_t>> members(contours.size());
    for (const Pair& p : pairs)
        for (int32_t m : {p.a, p.b}) {
            std::vector<int32_t>& g = members[size_t(Root(parent, m))];
            if (std::find(g.begin(), g.end(), m) == g.end()) g.push_back(m);
        }
    for (std::vector<int32_t>& g : members) {
        if (g.size() < 2) continue;
        std::sort(g.begin(), g.end());
        int32_t worst = 0;
        if (g.size() > 2 && calcResLine(contours, g, worst) > tolerance) {
            const Pair* best = nullptr;
            for (const Pair& p : pairs)
                if (std::find(g.begin(), g.end(), p.a) != g.end() && (!best || p.gap > best->gap)) best = &p;
            g = {best->a, best->b};
        }
        groups.push_back(std::move(g));
    }
    std::sort(groups.begin(), groups.end(), [](const std::vector<int32_t>& p, const std::vector<int32_t>& q) {
        return p.front() < q.front();
    });
    return groups;
}

void JoinPiecesOnLines(int32_t strobeSize, double tolerance, const Matrix2D<double>& frame, double background,
                       double noise, double sigma, std::vector<TObjKontur>& contours) {
    const TSegmentGroups groups = PiecesOnLines(frame, background, noise, sigma, tolerance, contours);
    if (!groups.empty()) addCombineSegments(strobeSize, frame, background, noise, groups, contours);
}

namespace {

// The list less the entries that `gone` names, every index it holds moved to the new
// places: a gone entry's is -1, so its members stand on their own.
template <class T>
void TakeOut(const std::vector<bool>& gone, const std::vector<int32_t>& renumber, std::vector<T>& list) {
    const size_t n = std::min(gone.size(), list.size());
    const auto moved = [&](int32_t old) { return old >= 0 && size_t(old) < n ? renumber[size_t(old)] : old; };
    std::vector<T> kept;
    kept.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        if (i < n && gone[i]) continue;
        T k = std::move(list[i]);
        for (int32_t& m : k.Numbers) m = moved(m);
        k.id_stroke = moved(k.id_stroke);
        k.KonturIndex = moved(k.KonturIndex);
        kept.push_back(std::move(k));
    }
    list = std::move(kept);
}

std::vector<bool> Gone(const std::vector<bool>& split, const std::vector<TObjKontur>& contours,
                       std::vector<int32_t>& renumber) {
    const size_t n = contours.size();
    std::vector<bool> gone(n);
    for (size_t i = 0; i < n && i < split.size(); ++i)
        gone[i] = split[i] && !contours[i].Numbers.empty() && ValidGroup(contours[i].Numbers, n);
    renumber.assign(n, -1);
    int32_t next = 0;
    for (size_t i = 0; i < n; ++i)
        if (!gone[i]) renumber[i] = next++;
    return gone;
}

}  // namespace

size_t SplitCombined(const std::vector<bool>& split, std::vector<TObjKontur>& contours) {
    std::vector<int32_t> renumber;
    const std::vector<bool> gone = Gone(split, contours, renumber);
    const auto count = size_t(std::count(gone.begin(), gone.end(), true));
    if (count > 0) TakeOut(gone, renumber, contours);
    return count;
}

size_t SplitCombined(const std::vector<bool>& split, std::vector<TObjKontur>& contours,
                     std::vector<VihodExt>& results) {
    std::vector<int32_t> renumber;
    const std::vector<bool> gone = Gone(split, contours, renumber);
    const auto count = size_t(std::count(gone.begin(), gone.end(), true));
    if (count == 0) return 0;
    TakeOut(gone, renumber, contours);
    TakeOut(gone, renumber, results);
    return count;
}

namespace {

// Half the width a Gaussian of the star's sigma is summed over: below 1e-3 beyond.
constexpr double kGaussReach = 3.7;
constexpr int kNoiseDirections = 36;

struct LineWeight {
    int32_t dx, dy;
    double w;
};

// The Gaussian of `sigma` drawn along a half-line of `length` from a pixel's centre, in
// kNoiseDirections directions.
std::vector<std::vector<LineWeight>> HalfLineWeights(double sigma, double length) {
    std::vector<std::vector<LineWeight>> lines(kNoiseDirections);
    const int reach = int(std::ceil(length + kGaussReach * sigma));
    const double across = 1 / (2 * sigma * sigma), edge = 1 / (std::sqrt(2.0) * sigma);
    const double cut = std::sqrt(2 * std::log(1000.0)) * sigma;
    // Each direction's weights are taken together (the vectorised kernels give the C
    // library's bits): its offsets first, with the arguments of their erfs and exponential.
    std::vector<std::pair<int, int>> offsets;
    std::vector<double> ahead, behind, exps;
    for (int k = 0; k < kNoiseDirections; ++k) {
        const double t = 2 * 3.14159265358979323846 * k / kNoiseDirections, c = std::cos(t), s = std::sin(t);
        offsets.clear();
        ahead.clear();
        behind.clear();
        exps.clear();
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const double u = dx * c + dy * s, v = -dx * s + dy * c;
                // Most of the window lies beside the half-line or behind its start, where
                // the weight is below 1e-3 by its Gaussian across alone.
                if (std::fabs(v) > cut || u < -cut) continue;
                offsets.emplace_back(dx, dy);
                ahead.push_back((length - u) * edge);
                behind.push_back(-u * edge);
                exps.push_back(-v * v * across);
            }
        vastrelMath::vecmath::Erf(ahead.data(), ahead.data(), ahead.size());
        vastrelMath::vecmath::Erf(behind.data(), behind.data(), behind.size());
        vastrelMath::vecmath::Exp(exps.data(), exps.data(), exps.size());
        for (size_t q = 0; q < offsets.size(); ++q) {
            const double m = 0.5 * (ahead[q] - behind[q]) * exps[q];
            if (m > 1e-3) lines[size_t(k)].push_back({offsets[q].first, offsets[q].second, m});
        }
    }
    return lines;
}

// The half-lines of HalfLineWeights on one frame: where a window lies inside the frame,
// each weight is read at its offset from the centre pixel.
struct FrameHalfLines {
    struct Line {
        std::vector<LineWeight> weights;
        std::vector<int64_t> offsets;
        double sum = 0, squares = 0;
    };
    std::vector<Line> lines;
    int64_t reach = 0;
};

FrameHalfLines OnFrame(std::vector<std::vector<LineWeight>> weights, const Matrix2D<double>& frame) {
    FrameHalfLines h;
    for (std::vector<LineWeight>& w : weights) {
        FrameHalfLines::Line line;
        for (const LineWeight& a : w) {
            line.offsets.push_back(int64_t(a.dy) * int64_t(frame.cols) + a.dx);
            line.sum += a.w;
            line.squares += a.w * a.w;
            h.reach = std::max<int64_t>({h.reach, std::abs(a.dx), std::abs(a.dy)});
        }
        line.weights = std::move(w);
        h.lines.push_back(std::move(line));
    }
    return h;
}

// The largest matched-filter SNR of the half-lines from pixel (x, y); the pixels outside
// the frame are left out of each.
double BestHalfLine(const Matrix2D<double>& frame, double background, double noise, const FrameHalfLines& h,
                    int64_t x, int64_t y) {
    double best = -HUGE_VAL;
    const bool inside = x >= h.reach && y >= h.reach && uint64_t(x + h.reach) < frame.cols &&
                        uint64_t(y + h.reach) < frame.rows;
    for (const FrameHalfLines::Line& line : h.lines) {
        double signal = 0, norm = 0;
        if (inside) {
            const double* centre = &frame(uint64_t(y), uint64_t(x));
            for (size_t i = 0; i < line.weights.size(); ++i) signal += centre[line.offsets[i]] * line.weights[i].w;
            signal -= background * line.sum;
            norm = line.squares;
        } else {
            for (const LineWeight& w : line.weights) {
                const int64_t r = y + w.dy, c = x + w.dx;
                if (r < 0 || c < 0 || uint64_t(r) >= frame.rows || uint64_t(c) >= frame.cols) continue;
                signal += (frame(uint64_t(r), uint64_t(c)) - background) * w.w;
                norm += w.w * w.w;
            }
        }
        if (norm > 0) best = std::max(best, signal / (noise * std::sqrt(norm)));
    }
    return best;
}

}  // namespace

std::vector<bool> NoiseGroups(const std::vector<TObjKontur>& contours, const Matrix2D<double>& frame,
                              double background, double noise, double sigma,
                              const TNoiseGroupThresholds& thresholds) {
    std::vector<bool> marked(contours.size());
    if (!(sigma > 0) || !(noise > 0) || frame.empty()) return marked;
    std::vector<size_t> groups;
    for (size_t i = 0; i < contours.size(); ++i) {
        const TObjKontur& k = contours[i];
        if (!k.Numbers.empty() && k.State == 0 && !k.Pixels.empty() && ValidGroup(k.Numbers, contours.size()))
            groups.push_back(i);
    }
    if (groups.empty()) return marked;
    const FrameHalfLines lines = OnFrame(HalfLineWeights(sigma, thresholds.lineLength), frame);
    std::vector<char> noiseOnly(groups.size(), 0);  // vector<bool> cannot be written from threads
    ParallelFor(groups.size(), groups.size() >= 64 ? WorkerThreads() : 1, [&](uint64_t g) {
        const TObjKontur& k = contours[groups[g]];
        for (int32_t m : k.Numbers) {
            const TObjKontur& member = contours[size_t(m)];
            if (!(LineSnr(frame, background, noise, sigma, {member.Xw, member.Yw, 0, 0}, 0, 0) < thresholds.point))
                return;
        }
        const TCandidateLine line = LineOfPixels(k.Pixels, background, sigma);
        if (!std::isfinite(line.x) || !std::isfinite(line.y)) return;
        const int64_t x = int64_t(std::lround(line.x)), y = int64_t(std::lround(line.y));
        noiseOnly[g] = BestHalfLine(frame, background, noise, lines, x, y) < thresholds.line ? 1 : 0;
    });
    for (size_t g = 0; g < groups.size(); ++g) marked[groups[g]] = noiseOnly[g] != 0;
    return marked;
}

std::vector<bool> PairsOfStars(const std::vector<TObjKontur>& contours, const Matrix2D<double>& frame,
                               double background, double noise, double sigma,
                               const TStarPairThresholds& thresholds) {
    std::vector<bool> marked(contours.size());
    if (!(sigma > 0) || !(noise > 0) || frame.empty()) return marked;
    const auto point = [&](double x, double y) { return LineSnr(frame, background, noise, sigma, {x, y, 0, 0}, 0, 0); };
    for (size_t i = 0; i < contours.size(); ++i) {
        const TObjKontur& k = contours[i];
        if (k.Numbers.size() < 2 || k.State != 0 || k.Pixels.empty() || !ValidGroup(k.Numbers, contours.size()))
            continue;
        // The two brightest members, the brighter first.
        std::pair<double, const TObjKontur*> first{-HUGE_VAL, nullptr}, second{-HUGE_VAL, nullptr};
        for (int32_t m : k.Numbers) {
            const TObjKontur& member = contours[size_t(m)];
            const std::pair<double, const TObjKontur*> here{point(member.Xw, member.Yw), &member};
            if (here.first > first.first) {
                second = first;
                first = here;
            } else if (here.first > second.first) {
                second = here;
            }
        }
        if (!(second.first >= thresholds.point)) continue;
        const TObjKontur &a = *first.second, &b = *second.second;
        if (!(point((a.Xw + b.Xw) / 2, (a.Yw + b.Yw) / 2) < thresholds.midway * second.first)) continue;
        const TCandidateLine line = LineOfPixels(k.Pixels, background, sigma);
        const double threshold = thresholds.line * first.first;
        marked[i] = LineSnrOrBound(frame, background, noise, sigma, line, -line.length / 2, line.length / 2,
                                   threshold) < threshold;
    }
    return marked;
}



namespace {

// The least residual sum of squares of `data` against free multiples of the `shapes`, and
// each multiple over its standard error (the data in noise units): the normal equations
// solved with their inverse by Gauss-Jordan elimination; a shape that adds nothing to the
// others is left out (multiple 0).
struct TLeastSquares {
    double residual = 0;
    std::vector<double> amplitude, snr;
};
TLeastSquares LeastSquares(const std::vector<double>& data, const std::vector<std::vector<double>>& shapes) {
    const size_t k = shapes.size(), w = 2 * k + 1;
    TLeastSquares out;
    for (double d : data) out.residual += d * d;
    out.amplitude.assign(k, 0.0);
    out.snr.assign(k, 0.0);
    if (k == 0) return out;
    std::vector<double> m(k * w), rhs(k);
    for (size_t i = 0; i < k; ++i) {
        for (size_t j = 0; j < k; ++j) {
            double s = 0;
            for (size_t p = 0; p < data.size(); ++p) s += shapes[i][p] * shapes[j][p];
            m[i * w + j] = s;
        }
        m[i * w + k + i] = 1;
        double s = 0;
        for (size_t p = 0; p < data.size(); ++p) s += shapes[i][p] * data[p];
        rhs[i] = m[i * w + 2 * k] = s;
    }
    std::vector<size_t> pivot(k, k);
    std::vector<bool> used(k);
    for (size_t c = 0; c < k; ++c) {
        size_t best = k;
        for (size_t r = 0; r < k; ++r)
            if (!used[r] && (best == k || std::fabs(m[r * w + c]) > std::fabs(m[best * w + c]))) best = r;
        if (best == k || !(std::fabs(m[best * w + c]) > 1e-9 * (1 + std::fabs(m[c * w + c])))) continue;
        used[best] = true;
        pivot[c] = best;
        const double top = m[best * w + c];
        for (size_t j = 0; j < w; ++j) m[best * w + j] /= top;
        for (size_t r = 0; r < k; ++r) {
            if (r == best) continue;
            const double f = m[r * w + c];
            if (f != 0)
                for (size_t j = 0; j < w; ++j) m[r * w + j] -= f * m[best * w + j];
        }
    }
    for (size_t c = 0; c < k; ++c) {
        if (pivot[c] == k) continue;
        const double a = m[pivot[c] * w + 2 * k], variance = m[pivot[c] * w + k + c];
        out.residual -= a * rhs[c];
        out.amplitude[c] = a;
        if (variance > 0) out.snr[c] = a / std::sqrt(variance);
    }
    return out;
}

// Sigmas of the light past a streak's ends, over `reach` pixels beyond each, along its
// line or up to `turn` degrees off it (a piece's fitted angle may be that far from its
// trail's), each fitted together with the streak's own model on the bands along them: the
// most of them. A piece of a longer trail has the rest of the trail there; a line drawn
// through noise has nothing.
double LightBeyondEnds(const VihodExt& streak, const Matrix2D<double>& frame, double background, double noise,
                       double sigma, double reach, double turn) {
    const double s = streak.sig > 0 ? streak.sig : sigma;
    if (!(s > 0) || !(noise > 0) || !(reach > 0) || frame.empty() || !std::isfinite(streak.X) ||
        !std::isfinite(streak.Y) || !std::isfinite(streak.Angle) || !std::isfinite(streak.Length) ||
        std::fabs(streak.X) > 1e7 || std::fabs(streak.Y) > 1e7)
        return 0;
    const double t = streak.Angle * std::numbers::pi / 180, c = std::cos(t), sn = std::sin(t);
    const double half = std::clamp(streak.Length / 2, 0.0, 64.0), across = 3 * s + 1;
    const double out = half + reach + across;
    const int64_t x0 = std::max<int64_t>(int64_t(std::floor(streak.X - out)), 0);
    const int64_t y0 = std::max<int64_t>(int64_t(std::floor(streak.Y - out)), 0);
    const int64_t x1 = std::min<int64_t>(int64_t(std::ceil(streak.X + out)), int64_t(frame.cols) - 1);
    const int64_t y1 = std::min<int64_t>(int64_t(std::ceil(streak.Y + out)), int64_t(frame.rows) - 1);
    const double root2 = std::sqrt(2.0) * s;
    // A blurred segment from `from` to `to` along a line, `off` across it.
    const auto segment = [&](double along, double off, double from, double to) {
        return std::exp(-off * off / (2 * s * s)) * (std::erf((to - along) / root2) - std::erf((from - along) / root2));
    };
    if (x1 < x0 || y1 < y0) return 0;
    // The box's pixels on the streak and its model there are the same for every line past
    // it: found once, and each line's band looked for only in the box about it. Pixels go by
    // their place in the box's rows, as the sums take them.
    const int64_t width = x1 - x0 + 1;
    std::vector<int64_t> onStreak;
    std::vector<double> streakModel;
    for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x) {
            const double dx = double(x) - streak.X, dy = double(y) - streak.Y;
            const double along = dx * c + dy * sn, off = -dx * sn + dy * c;
            if (std::fabs(off) > across || std::fabs(along) > half + across) continue;
            onStreak.push_back((y - y0) * width + (x - x0));
            streakModel.push_back(segment(along, off, -half, half));
        }
    std::vector<int64_t> past;
    double most = 0;
    for (const double side : {-1.0, 1.0})
        for (double d = -turn; d <= turn + 1e-9; d += 5) {
            // The line past this end, turned by d degrees about it.
            const double ex = streak.X + side * half * c, ey = streak.Y + side * half * sn;
            const double u = t + d * std::numbers::pi / 180, uc = side * std::cos(u), us = side * std::sin(u);
            const auto further = [&](int64_t x, int64_t y) { return (double(x) - ex) * uc + (double(y) - ey) * us; };
            const auto aside = [&](int64_t x, int64_t y) { return -(double(x) - ex) * us + (double(y) - ey) * uc; };
            // The band's box from its corners, a pixel wider for the rounding of the test.
            double bx0 = ex, bx1 = ex, by0 = ey, by1 = ey;
            for (const double f : {-across, reach + across})
                for (const double a : {-across, across}) {
                    bx0 = std::min(bx0, ex + f * uc - a * us);
                    bx1 = std::max(bx1, ex + f * uc - a * us);
                    by0 = std::min(by0, ey + f * us + a * uc);
                    by1 = std::max(by1, ey + f * us + a * uc);
                }
            const int64_t px0 = std::max(x0, int64_t(std::floor(bx0)) - 1);
            const int64_t px1 = std::min(x1, int64_t(std::ceil(bx1)) + 1);
            const int64_t py0 = std::max(y0, int64_t(std::floor(by0)) - 1);
            const int64_t py1 = std::min(y1, int64_t(std::ceil(by1)) + 1);
            past.clear();
            for (int64_t y = py0; y <= py1; ++y)
                for (int64_t x = px0; x <= px1; ++x) {
                    const double f = further(x, y);
                    if (std::fabs(aside(x, y)) <= across && f >= -across && f <= reach + across)
                        past.push_back((y - y0) * width + (x - x0));
                }
            std::vector<double> data;
            std::vector<std::vector<double>> shapes(2);
            // The pixels on the streak or past its end, in the box's order.
            for (size_t i = 0, j = 0; i < onStreak.size() || j < past.size();) {
                const bool on = i < onStreak.size() && (j == past.size() || onStreak[i] <= past[j]);
                const int64_t at = on ? onStreak[i] : past[j];
                const int64_t y = y0 + at / width, x = x0 + at % width;
                data.push_back((frame(uint64_t(y), uint64_t(x)) - background) / noise);
                if (on) {
                    shapes[0].push_back(streakModel[i]);
                } else {
                    const double dx = double(x) - streak.X, dy = double(y) - streak.Y;
                    shapes[0].push_back(segment(dx * c + dy * sn, -dx * sn + dy * c, -half, half));
                }
                shapes[1].push_back(segment(further(x, y), aside(x, y), 0, reach));
                if (on) ++i;
                if (j < past.size() && past[j] == at) ++j;
            }
            if (!data.empty()) most = std::max(most, LeastSquares(data, shapes).snr[1]);
        }
    return most;
}

// The pixels a group's models are held against: the box of its pixels and of its fitted
// streak's extent, widened by 2 sigma, as the frame less its background in noise units.
struct GroupBox {
    std::vector<double> data;
    std::vector<std::pair<double, double>> at;
};
GroupBox BoxOfGroup(const TObjKontur& group, const VihodExt& streak, const Matrix2D<double>& frame,
                    double background, double noise, double sigma) {
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    SearchMM(group.Pixels, minX, minY, maxX, maxY);
    // The streak's own extent too: its fit may have followed a trail beyond the pieces.
    const double c = std::cos(streak.Angle * std::numbers::pi / 180), sn = std::sin(streak.Angle * std::numbers::pi / 180);
    const double half = std::isfinite(streak.Length) ? std::clamp(streak.Length / 2, 0.0, 64.0) : 0.0;
    if (std::isfinite(streak.X) && std::isfinite(streak.Y) && std::fabs(streak.X) < 1e7 && std::fabs(streak.Y) < 1e7) {
        minX = std::min(minX, int(std::floor(streak.X - half * std::fabs(c))));
        maxX = std::max(maxX, int(std::ceil(streak.X + half * std::fabs(c))));
        minY = std::min(minY, int(std::floor(streak.Y - half * std::fabs(sn))));
        maxY = std::max(maxY, int(std::ceil(streak.Y + half * std::fabs(sn))));
    }
    const int reach = int(std::ceil(2 * sigma));
    const int64_t x0 = std::max<int64_t>(int64_t(minX) - reach, 0), y0 = std::max<int64_t>(int64_t(minY) - reach, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(maxX) + reach, int64_t(frame.cols) - 1);
    const int64_t y1 = std::min<int64_t>(int64_t(maxY) + reach, int64_t(frame.rows) - 1);
    GroupBox box;
    for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x) {
            box.data.push_back((frame(uint64_t(y), uint64_t(x)) - background) / noise);
            box.at.emplace_back(double(x), double(y));
        }
    return box;
}

// A member's centre: its point fit's where that is "ok", else its peak.
std::pair<double, double> MemberCentre(size_t m, const std::vector<TObjKontur>& contours,
                                       const std::vector<VihodExt>& results) {
    if (m < results.size() && results[m].Code == bcOk && std::isfinite(results[m].X) && std::isfinite(results[m].Y))
        return {results[m].X, results[m].Y};
    return {double(contours[m].Peak.X), double(contours[m].Peak.Y)};
}

// The models of a group on the pixels of its box (BoxOfGroup), which callers that hold
// the pixels against more models make once.
TGroupModels GroupModelsInBox(const GroupBox& box, const TObjKontur& group, const std::vector<TObjKontur>& contours,
                              const std::vector<VihodExt>& results, size_t index, const Matrix2D<double>& frame,
                              double noise, double sigma) {
    TGroupModels g;
    if (index >= results.size() || group.Pixels.empty() || !(sigma > 0) || !(noise > 0) || frame.empty()) return g;
    const VihodExt& streak = results[index];
    const double s = streak.sig > 0 ? streak.sig : sigma;
    const double c = std::cos(streak.Angle * std::numbers::pi / 180), sn = std::sin(streak.Angle * std::numbers::pi / 180);
    const double half = std::isfinite(streak.Length) ? std::clamp(streak.Length / 2, 0.0, 64.0) : 0.0;
    const std::vector<double>& data = box.data;
    const std::vector<std::pair<double, double>>& at = box.at;
    const double root2 = std::sqrt(2.0) * s;
    const size_t n = data.size();
    // The exponentials and erfs of every pixel are gathered and taken together (the
    // vectorised kernels give the C library's bits), then combined as one pixel at a time.
    // A streak fitted shorter than a hundredth of its sigma is the star's Gaussian.
    const bool gaussian = half < 0.01 * s;
    // The thirds of the streak: a trail's light is even along it, to its ends; a streak
    // that a fit drew from noise peaks onto a star, or from a star into the noise, runs
    // past the light at one end.
    const bool inThirds = !gaussian && 2 * half >= s;
    // Per pixel: the exponential across, then the erfs at the streak's ends and, for the
    // thirds, at their four edges (an inner edge ends one third and starts the next).
    std::array<double, 4> edges{};
    for (size_t t = 0; t < 4; ++t) edges[t] = -half + 2 * half * double(t) / 3;
    const size_t erfs = gaussian ? 0 : inThirds ? 6 : 2;
    // Term j of pixel p at j n + p: each term's run has arguments of one kind (the kernels'
    // quickest case) where the pixels' own alternate.
    std::vector<double> across(n), terms(n * erfs);
    for (size_t p = 0; p < n; ++p) {
        const double dx = at[p].first - streak.X, dy = at[p].second - streak.Y;
        const double along = dx * c + dy * sn, off = -dx * sn + dy * c;
        across[p] = gaussian ? -(along * along + off * off) / (2 * s * s) : -off * off / (2 * s * s);
        if (gaussian) continue;
        terms[p] = (half - along) / root2;
        terms[n + p] = (half + along) / root2;
        if (inThirds)
            for (size_t t = 0; t < 4; ++t) terms[(2 + t) * n + p] = (edges[t] - along) / root2;
    }
    vastrelMath::vecmath::Exp(across.data(), across.data(), n);
    vastrelMath::vecmath::Erf(terms.data(), terms.data(), terms.size());
    std::vector<double> line(n);
    std::vector<std::vector<double>> thirds;
    if (inThirds) thirds.assign(3, std::vector<double>(n));
    for (size_t p = 0; p < n; ++p) {
        if (gaussian) {
            line[p] = across[p];
            continue;
        }
        line[p] = across[p] * (terms[p] + terms[n + p]);
        if (inThirds)
            for (size_t t = 0; t < 3; ++t) thirds[t][p] = across[p] * (terms[(3 + t) * n + p] - terms[(2 + t) * n + p]);
    }
    std::vector<std::vector<double>> points;
    for (int32_t m : group.Numbers) {
        if (m < 0 || size_t(m) >= contours.size()) continue;
        const auto [px, py] = MemberCentre(size_t(m), contours, results);
        std::vector<double> shape(n);
        for (size_t p = 0; p < n; ++p) {
            const double dx = at[p].first - px, dy = at[p].second - py;
            shape[p] = -(dx * dx + dy * dy) / (2 * sigma * sigma);
        }
        vastrelMath::vecmath::Exp(shape.data(), shape.data(), n);
        points.push_back(std::move(shape));
    }
    g.pixels = double(data.size());
    g.none = LeastSquares(data, {}).residual;
    const TLeastSquares whole = LeastSquares(data, {line});
    g.streak = whole.residual;
    if (!thirds.empty()) {
        // The thirds add up to the streak: where its light is even, each third's amplitude
        // is the streak's. The middle one may hold less: a star between two others.
        const TLeastSquares t = LeastSquares(data, thirds);
        for (size_t q : {size_t(0), size_t(2)}) {
            if (t.snr[q] == 0 || t.amplitude[q] == 0) continue;
            const double shortBy = (whole.amplitude[0] - t.amplitude[q]) * t.snr[q] / t.amplitude[q];
            if (shortBy <= g.emptiestEnd) continue;
            g.emptiestEnd = shortBy;
            g.emptiestEndLight = t.snr[q];
        }
    }
    const TLeastSquares all = LeastSquares(data, points);
    g.points = all.residual;
    g.memberSnr = all.snr;
    // The two strongest members alone: three points or more along a bright trail come near
    // its line, two of them do not.
    std::vector<std::vector<double>> two = points;
    if (two.size() > 2) {
        std::vector<size_t> order(points.size());
        for (size_t q = 0; q < order.size(); ++q) order[q] = q;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return all.snr[a] > all.snr[b]; });
        two = {points[order[0]], points[order[1]]};
    }
    const TLeastSquares p = LeastSquares(data, two);
    g.twoPoints = p.residual;
    if (!points.empty()) {
        const auto best = size_t(std::max_element(all.snr.begin(), all.snr.end()) - all.snr.begin());
        g.onePoint = LeastSquares(data, {points[best]}).residual;
    }
    // What the two leave at the streak's centre, under the star's Gaussian.
    std::vector<double>& star = across;
    for (size_t q = 0; q < n; ++q) {
        const double dx = at[q].first - streak.X, dy = at[q].second - streak.Y;
        star[q] = -(dx * dx + dy * dy) / (2 * sigma * sigma);
    }
    vastrelMath::vecmath::Exp(star.data(), star.data(), n);
    double sum = 0, weights = 0;
    for (size_t q = 0; q < n; ++q) {
        double left = data[q];
        for (size_t m = 0; m < two.size(); ++m) left -= p.amplitude[m] * two[m][q];
        const double w = star[q];
        sum += left * w;
        weights += w * w;
    }
    g.leftAtCentre = weights > 0 ? sum / std::sqrt(weights) : 0;
    return g;
}

}  // namespace

TGroupModels GroupModels(const TObjKontur& group, const std::vector<TObjKontur>& contours,
                         const std::vector<VihodExt>& results, size_t index, const Matrix2D<double>& frame,
                         double background, double noise, double sigma) {
    if (index >= results.size() || group.Pixels.empty() || !(sigma > 0) || !(noise > 0) || frame.empty()) return {};
    return GroupModelsInBox(BoxOfGroup(group, results[index], frame, background, noise, sigma), group, contours,
                            results, index, frame, noise, sigma);
}

namespace {

bool OffAStarsWing(const VihodExt& streak, const TGroupModels& g, double sigma, const TGroupFitThresholds& thresholds) {
    return streak.Length >= thresholds.thirdsFrom * sigma && g.emptiestEnd > thresholds.emptyBeside &&
           g.emptiestEndLight < thresholds.endLight;
}

// The extent of a box's pixels.
struct BoxBounds {
    double lowX = HUGE_VAL, lowY = HUGE_VAL, highX = -HUGE_VAL, highY = -HUGE_VAL;
};
BoxBounds BoundsOf(const GroupBox& box) {
    BoxBounds b;
    for (const auto& [x, y] : box.at) {
        b.lowX = std::min(b.lowX, x);
        b.lowY = std::min(b.lowY, y);
        b.highX = std::max(b.highX, x);
        b.highY = std::max(b.highY, y);
    }
    return b;
}

// The fit of stars' Gaussians to a box's pixels.
TBoundedLeastSquaresOptions StarFitOptions(const GroupBox& box) {
    TBoundedLeastSquaresOptions options;
    options.stepTolerance = 1e-4;
    options.iterationLimit = 30;
    // Steps that the pixels' noise cannot tell apart decide nothing here.
    options.noiseTolerance = 0.05;
    options.residuals = box.data.size();
    return options;
}

// N Gaussians of one sigma, their amplitudes and centres free (a1 x1 y1 a2 x2 y2 ...), against
// a group's pixels in noise units.
template <size_t N>
class StarsInBox : public TLeastSquaresProblem {
public:
    StarsInBox(const GroupBox& box, double sigma) : box_(box), across_(1 / (2 * sigma * sigma)) {}

    double Evaluate(const std::vector<double>& x, TNormalEquations* at) override {
        constexpr size_t n = 3 * N;
        if (at) at->Clear();
        double sum = 0;
        for (size_t p = 0; p < box_.data.size(); ++p) {
            std::array<double, n> d{};
            double model = 0;
            for (size_t k = 0; k < N; ++k) {
                const double dx = box_.at[p].first - x[3 * k + 1], dy = box_.at[p].second - x[3 * k + 2];
                const double e = std::exp(-(dx * dx + dy * dy) * across_);
                model += x[3 * k] * e;
                d[3 * k] = e;
                d[3 * k + 1] = x[3 * k] * e * 2 * across_ * dx;
                d[3 * k + 2] = x[3 * k] * e * 2 * across_ * dy;
            }
            const double r = box_.data[p] - model;
            sum += r * r;
            if (!at) continue;
            for (size_t a = 0; a < n; ++a) {
                at->g[a] += d[a] * r;
                for (size_t b = a; b < n; ++b) at->H[a * n + b] += d[a] * d[b];
            }
        }
        if (at)
            for (size_t a = 0; a < n; ++a) at->D[a] = at->H[a * n + a];
        return sum;
    }

private:
    const GroupBox& box_;
    double across_;
};
using PairOfStars = StarsInBox<2>;

}  // namespace

void StarsSideBySide(const std::vector<TObjKontur>& contours, const std::vector<VihodExt>& results,
                     const Matrix2D<double>& frame, double background, double noise, double sigma,
                     std::vector<TGroupAfterFits>& verdicts, std::vector<bool>& memberEnds,
                     const TStarsSideBySideThresholds& thresholds) {
    if (!(sigma > 0) || !(noise > 0) || frame.empty()) return;
    memberEnds.resize(contours.size());
    for (size_t i = 0; i < contours.size() && i < results.size() && i < verdicts.size(); ++i) {
        const TObjKontur& k = contours[i];
        const VihodExt& r = results[i];
        if (verdicts[i] != TGroupAfterFits::Kept || k.Numbers.size() < 2 || k.id_stroke != -1 || k.Flag ||
            r.Code != bcOk || r.Model != prLong || !(r.Length < thresholds.longest * sigma) ||
            !ValidGroup(k.Numbers, contours.size()))
            continue;
        if (k.Pixels.empty()) continue;
        const GroupBox box = BoxOfGroup(k, r, frame, background, noise, sigma);
        const TGroupModels g = GroupModelsInBox(box, k, contours, results, i, frame, noise, sigma);
        if (g.pixels == 0 || g.memberSnr.size() != k.Numbers.size()) continue;
        // The two strongest members start the pair.
        std::vector<size_t> order(k.Numbers.size());
        for (size_t q = 0; q < order.size(); ++q) order[q] = q;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return g.memberSnr[a] > g.memberSnr[b]; });
        // Where the members as they were measured stay well below `stars`, so does the pair.
        if (!(g.memberSnr[order[1]] >= thresholds.candidate)) continue;
        const auto [lowX, lowY, highX, highY] = BoundsOf(box);
        std::vector<double> x, scale, lower, upper;
        const std::pair<double, double> centres[2] = {MemberCentre(size_t(k.Numbers[order[0]]), contours, results),
                                                      MemberCentre(size_t(k.Numbers[order[1]]), contours, results)};
        for (const auto& [cx, cy] : centres) {
            const double a = std::max(LineSnr(frame, background, noise, sigma, {cx, cy, 0, 0}, 0, 0), 1.0) /
                             (std::sqrt(std::numbers::pi) * sigma);
            x.insert(x.end(), {a, std::clamp(cx, lowX, highX), std::clamp(cy, lowY, highY)});
            scale.insert(scale.end(), {a, 1.0, 1.0});
            lower.insert(lower.end(), {0.0, lowX, lowY});
            upper.insert(upper.end(), {HUGE_VAL, highX, highY});
        }
        PairOfStars problem(box, sigma);
        if (FitBoundedLeastSquares(problem, x, scale, lower, upper, StarFitOptions(box)).state !=
            TBoundedLeastSquaresSummary::State::Fitted)
            continue;
        // A third star between the two draws them towards it.
        const double apart = std::hypot(x[1] - x[4], x[2] - x[5]);
        const double members = std::hypot(centres[0].first - centres[1].first, centres[0].second - centres[1].second);
        if (!(apart >= thresholds.apart * sigma) || !(apart >= members - thresholds.closer * sigma)) continue;
        // The amplitudes' errors where the centres are.
        std::vector<std::vector<double>> shapes(2, std::vector<double>(box.data.size()));
        for (size_t q = 0; q < 2; ++q)
            for (size_t p = 0; p < box.data.size(); ++p) {
                const double dx = box.at[p].first - x[3 * q + 1], dy = box.at[p].second - x[3 * q + 2];
                shapes[q][p] = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
            }
        const TLeastSquares pair = LeastSquares(box.data, shapes);
        // What the pair leaves at the streak's centre, under the star's Gaussian: a third star
        // between the two, found by the streak's centre alone, keeps the streak.
        double sum = 0, weights = 0;
        for (size_t p = 0; p < box.data.size(); ++p) {
            const double left = box.data[p] - pair.amplitude[0] * shapes[0][p] - pair.amplitude[1] * shapes[1][p];
            const double dx = box.at[p].first - r.X, dy = box.at[p].second - r.Y;
            const double w = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
            sum += left * w;
            weights += w * w;
        }
        const double between = weights > 0 ? sum / std::sqrt(weights) : 0;
        const double better = g.streak - pair.residual;
        const bool clear = better > thresholds.better && between < thresholds.between;
        const bool close =
            better > thresholds.closeBetter && between < thresholds.closeBetween && apart <= r.Length;
        if (!(clear || close) || !(pair.snr[0] >= thresholds.stars) || !(pair.snr[1] >= thresholds.stars)) continue;
        verdicts[i] = TGroupAfterFits::Points;
        for (size_t q = 2; q < order.size(); ++q)
            if (g.memberSnr[order[q]] < thresholds.member) memberEnds[size_t(k.Numbers[order[q]])] = true;
    }
}

std::vector<TGroupAfterFits> GroupsAfterFits(const std::vector<TObjKontur>& contours,
                                             const std::vector<VihodExt>& results, const Matrix2D<double>& frame,
                                             double background, double noise, double sigma,
                                             std::vector<bool>& memberEnds, const TGroupFitThresholds& thresholds) {
    std::vector<TGroupAfterFits> verdict(contours.size(), TGroupAfterFits::Kept);
    memberEnds.assign(contours.size(), false);
    for (size_t i = 0; i < contours.size() && i < results.size(); ++i) {
        const TObjKontur& k = contours[i];
        const VihodExt& r = results[i];
        if (k.id_stroke != -1 || k.Flag || r.Code != bcOk || r.Model != prLong) continue;
        if (k.Numbers.empty()) {
            const TGroupModels g = GroupModels(k, contours, results, i, frame, background, noise, sigma);
            if (g.pixels == 0) continue;
            // One whose end third falls far short of its light, though some light lies there,
            // is a bright star's wing drawn on into the noise too where next to no light goes
            // on past its ends: a trail's thirds differ by what the noise makes, and a faint
            // trail through a bright star goes on past the streak.
            const bool hollow = r.Length >= thresholds.thirdsFrom * sigma && g.emptiestEnd > thresholds.emptyBeside;
            const bool faint = g.none - g.streak < thresholds.loneStreak;
            if (OffAStarsWing(r, g, sigma, thresholds)) {
                verdict[i] = TGroupAfterFits::Noise;
            } else if (faint || hollow) {
                const double past =
                    LightBeyondEnds(r, frame, background, noise, sigma, thresholds.beyond * sigma, thresholds.turn);
                if ((faint && past < thresholds.onLine) || (hollow && past < thresholds.hollowOnLine))
                    verdict[i] = TGroupAfterFits::Noise;
            }
            continue;
        }
        if (!ValidGroup(k.Numbers, contours.size())) continue;
        const TGroupModels g = GroupModels(k, contours, results, i, frame, background, noise, sigma);
        if (g.pixels == 0) continue;
        std::vector<double> strongest = g.memberSnr;
        std::sort(strongest.begin(), strongest.end(), std::greater<>());
        const double pairBetter = g.streak - g.twoPoints;
        const bool two = strongest.size() >= 2 &&
                         ((strongest[1] >= thresholds.stars && pairBetter > thresholds.pointsBetter) ||
                          (strongest[1] >= thresholds.fainterStars && pairBetter > thresholds.fainterBetter));
        const bool one = !strongest.empty() && strongest[0] >= thresholds.oneStar &&
                         g.streak - g.onePoint > thresholds.onePointBetter;
        const bool hollow = r.Length >= thresholds.thirdsFrom * sigma && g.emptiestEnd > thresholds.emptyEnd;
        const bool offWing = OffAStarsWing(r, g, sigma, thresholds);
        const double explained = std::sqrt(std::max(g.none - g.streak, 0.0));
        const bool shortFaint = r.Length < thresholds.thirdsFrom * sigma && explained < thresholds.point;
        if (((two || one || hollow) && g.leftAtCentre < thresholds.between) || offWing) {
            verdict[i] = TGroupAfterFits::Points;
            for (size_t q = 0; q < k.Numbers.size() && q < g.memberSnr.size(); ++q)
                if (g.memberSnr[q] < thresholds.member) memberEnds[size_t(k.Numbers[q])] = true;
        } else if (g.none - g.streak < thresholds.streak || shortFaint ||
                   (g.none - g.streak < thresholds.loneStreak &&
                    LightBeyondEnds(r, frame, background, noise, sigma, thresholds.beyond * sigma, thresholds.turn) <
                        thresholds.groupOnLine)) {
            verdict[i] = TGroupAfterFits::Noise;
        }
    }
    StarsSideBySide(contours, results, frame, background, noise, sigma, verdict, memberEnds);
    return verdict;
}

TLoneStreakModels LoneStreakModels(const std::vector<TObjKontur>& contours, size_t index, const VihodExt& streak,
                                   const Matrix2D<double>& frame, double background, double noise, double sigma) {
    TLoneStreakModels m;
    if (index >= contours.size() || contours[index].Pixels.empty() || !(sigma > 0) || !(noise > 0) || frame.empty() ||
        !std::isfinite(streak.X) || !std::isfinite(streak.Y) || !std::isfinite(streak.Angle))
        return m;
    const TObjKontur& segment = contours[index];
    const GroupBox box = BoxOfGroup(segment, streak, frame, background, noise, sigma);
    if (box.data.empty()) return m;
    const auto [lowX, lowY, highX, highY] = BoundsOf(box);
    const double px = std::clamp(double(segment.Peak.X), lowX, highX), py = std::clamp(double(segment.Peak.Y), lowY, highY);
    const double a = std::max(LineSnr(frame, background, noise, sigma, {px, py, 0, 0}, 0, 0), 1.0) /
                     (std::sqrt(std::numbers::pi) * sigma);
    std::vector<double> x{a, px, py}, scale{a, 1.0, 1.0}, lower{0.0, lowX, lowY}, upper{HUGE_VAL, highX, highY};
    StarsInBox<1> problem(box, sigma);
    if (FitBoundedLeastSquares(problem, x, scale, lower, upper, StarFitOptions(box)).state !=
        TBoundedLeastSquaresSummary::State::Fitted)
        return m;
    const auto star = [&](double cx, double cy) {
        std::vector<double> shape(box.data.size());
        for (size_t p = 0; p < box.data.size(); ++p) {
            const double dx = box.at[p].first - cx, dy = box.at[p].second - cy;
            shape[p] = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
        }
        return shape;
    };
    const double s = streak.sig > 0 ? streak.sig : sigma, root2 = std::sqrt(2.0) * s;
    const double c = std::cos(streak.Angle * std::numbers::pi / 180), sn = std::sin(streak.Angle * std::numbers::pi / 180);
    const double half = std::isfinite(streak.Length) ? std::clamp(streak.Length / 2, 0.0, 64.0) : 0.0;
    std::vector<double> line(box.data.size());
    for (size_t p = 0; p < box.data.size(); ++p) {
        const double dx = box.at[p].first - streak.X, dy = box.at[p].second - streak.Y;
        const double along = dx * c + dy * sn, across = -dx * sn + dy * c;
        line[p] = std::exp(-across * across / (2 * s * s)) *
                  (std::erf((half - along) / root2) + std::erf((half + along) / root2));
    }
    std::vector<std::vector<double>> withPoint{star(x[1], x[2])}, withStreak{std::move(line)};
    for (size_t j = 0; j < contours.size(); ++j) {
        const double cx = contours[j].Peak.X, cy = contours[j].Peak.Y;
        if (j == index || cx < lowX || cx > highX || cy < lowY || cy > highY) continue;
        withPoint.push_back(star(cx, cy));
        withStreak.push_back(withPoint.back());
        ++m.neighbours;
    }
    m.fitted = true;
    m.x = x[1];
    m.y = x[2];
    m.point = LeastSquares(box.data, withPoint).residual;
    m.streak = LeastSquares(box.data, withStreak).residual;
    return m;
}

std::vector<size_t> LoneStreaksOfStars(const std::vector<TObjKontur>& contours, const std::vector<VihodExt>& results,
                                       const std::vector<size_t>& lone, const Matrix2D<double>& frame,
                                       double background, double noise, double sigma, double pointBetter) {
    std::vector<size_t> stars;
    for (size_t k : lone) {
        if (k >= contours.size() || k >= results.size() || results[k].Code != bcOk) continue;
        const TLoneStreakModels m = LoneStreakModels(contours, k, results[k], frame, background, noise, sigma);
        if (m.fitted && m.streak - m.point > pointBetter) stars.push_back(k);
    }
    return stars;
}

}  // namespace vastrelMath
