#include "measure/detection/CombineSegments.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "measure/astrometry/Lines.h"
#include "measure/detection/Contours.h"
#include "measure/overlay/PeerLuxWriter.h"
#include "vastrel/numerics/ContourShape.h"

namespace vastrelMath {

namespace {

bool Inside(const pixel& p, int32_t width, int32_t height) {
    return p.x >= 0 && p.y >= 0 && p.x < width && p.y < height;
}

void ClearLabels(const TObjKontur& contour, int32_t width, int32_t height, Matrix2D<int32_t>& labels) {
    for (const pixel& p : contour.Pixels)
        if (Inside(p, width, height)) labels(uint64_t(p.y), uint64_t(p.x)) = -1;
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

}  // namespace

TSegmentGroups MergeSegments(int32_t width, int32_t height, const std::vector<TObjKontur>& contours, int32_t radius) {
    TSegmentGroups groups;
    if (width <= 0 || height <= 0) return groups;
    // Labels are contour indices on the thread's map of the contour building, -1 free.
    Matrix2D<int32_t> labels = TakeLabelMap(uint64_t(height), uint64_t(width));
    auto label = [&](const pixel& p) -> int32_t& { return labels(uint64_t(p.y), uint64_t(p.x)); };
    for (size_t i = 0; i < contours.size(); ++i)
        for (const pixel& p : contours[i].Pixels)
            if (Inside(p, width, height)) label(p) = int32_t(i);

    const int32_t r = std::max(radius, 0);
    for (size_t i = 0; i < contours.size(); ++i) {
        const TObjKontur& first = contours[i];
        if (first.Pixels.empty()) continue;
        const pixel& p0 = first.Pixels.front();
        // A contour already drawn into an earlier group has lost its labels.
        if (!Inside(p0, width, height) || label(p0) == -1) continue;
        std::vector<int32_t> group{int32_t(i)};
        ClearLabels(first, width, height, labels);
        for (size_t g = 0; g < group.size(); ++g) {
            const int32_t e = group[g];
            for (const pixel& p : contours[size_t(e)].Pixels) {
                const int32_t y0 = std::max(p.y - r, 0), y1 = std::min(p.y + r, height - 1);
                const int32_t x0 = std::max(p.x - r, 0), x1 = std::min(p.x + r, width - 1);
                for (int32_t y = y0; y <= y1; ++y)
                    for (int32_t x = x0; x <= x1; ++x) {
                        const int32_t m = labels(uint64_t(y), uint64_t(x));
                        if (m == -1 || m == e) continue;
                        group.push_back(m);
                        ClearLabels(contours[size_t(m)], width, height, labels);
                    }
            }
        }
        if (group.size() >= 2) groups.push_back(std::move(group));
    }
    KeepLabelMap(labels, contours);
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

std::vector<TObjKontur> CombineSegmentCorr(const TInput& input, const TFitt& fitt, const Matrix2D<double>& frame,
                                           double background, double noise, std::vector<TObjKontur> contours) {
    const auto width = int32_t(frame.cols), height = int32_t(frame.rows);
    const auto radius = int32_t(std::trunc(fitt.combineRadius));
    const std::string debug = input.DebugFolder + input.DebugPrefix;
    const bool overlays = !input.DontCreateTmp;

    std::vector<TObjKontur> result = std::move(contours);
    TSegmentGroups groups = MergeSegments(width, height, result, radius);
    // Unless bad-area groups were merged, the result is the contours and its groups are
    // those already found. Only bad areas need the contours as they were beside it.
    if (!fitt.AreaWithBadImages.empty()) {
        const std::vector<TObjKontur> given = result;
        if (removeBadAreaSegments(fitt.AreaWithBadImages, given, groups, result))
            groups = MergeSegments(width, height, result, radius);
    }
    if (overlays)
        PeerLuxWriter::sContoursCorrCombineStrobeTOC(debug + "Segments_Combine_1.toc", result, groups, input.FitPath);

    CheckPeaksOnLine(result, fitt.PeaksOnLineThreshold, groups);
    if (overlays)
        PeerLuxWriter::sContoursCorrCombineStrobeTOC(debug + "Segments_Combine_PeaksOnLine_2.toc", result, groups,
                                                     input.FitPath);
    Check2PeaksToSameBright(result, fitt.SameBrightThreshold, groups);
    if (overlays)
        PeerLuxWriter::sContoursCorrCombineStrobeTOC(debug + "Segments_Combine_2PeaksToSameBright_3.toc", result,
                                                     groups, input.FitPath);
    CheckFarestPeakToSameBright(result, fitt.SameBrightThreshold, groups);
    if (overlays)
        PeerLuxWriter::sContoursCorrCombineStrobeTOC(debug + "Segments_Combine_FarestPeakToSameBright_4.toc", result,
                                                     groups, input.FitPath);

    addCombineSegments(fitt.A3StrobeSize, frame, background, noise, groups, result);
    if (overlays)
        PeerLuxWriter::sContoursCorrCombineTOC(debug + "Segments_Combine_Result_5.toc", result, input.FitPath);
    return result;
}

}  // namespace vastrelMath
