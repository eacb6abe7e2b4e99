/*
 * Gathers labelled image segments that lie close together into groups of label numbers, and splits
 * groups again around their largest members. GetPairSegment scans a label map and may list one
 * segment in several groups, which DeleteDoublePair can fold together. DividedGroup works from the
 * segments' pixel lists instead, and overwrites members already taken with -1, which the size
 * search passes over. A separate routine, cGistoAngles, clusters angles, and its groups hold
 * positions in the angle list rather than labels.
 */
#include "measure/detection/SegmentGroups.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vastrel/numerics/Statistics.h"

namespace vastrelMath {

namespace {

bool Holds(const TSegmentGroup& g, int32_t v) { return std::find(g.begin(), g.end(), v) != g.end(); }

// Null for -1 and for an index beyond the results, so callers can pass blanked members without
// testing them first.
const std::vector<pixel>* PixelsOf(int32_t i, const std::vector<VihodExt>& results) {
    return (i >= 0 && size_t(i) < results.size()) ? &results[size_t(i)].Pixels : nullptr;
}

}  // namespace

bool CheckGroupsWithSameSegments(const TSegmentGroup& a, const TSegmentGroup& b) {
    return std::any_of(a.begin(), a.end(), [&b](int32_t v) { return v != -1 && Holds(b, v); });
}

void AddSegmentToGroup(int32_t index, TSegmentGroup& group) {
    if (!Holds(group, index)) group.push_back(index);
}

// Segment i must already have a group, otherwise nothing is added and the result is false.
bool TryAddSegmentToGroup(int32_t i, int32_t j, TSegmentGroups& groups,
                          std::vector<int32_t>& groupOf) {
    if (j == i || j == -1 || i < 0 || size_t(i) >= groupOf.size() || j < 0 ||
        size_t(j) >= groupOf.size())
        return false;
    const int32_t g = groupOf[size_t(i)];
    if (g < 0 || size_t(g) >= groups.size()) return false;
    AddSegmentToGroup(j, groups[size_t(g)]);
    // Only the lookup moves to g: if j was in another group, its entry there stays, so two groups
    // can then share j.
    groupOf[size_t(j)] = g;
    return true;
}

int32_t CreateNewGroupSegment(int32_t index, TSegmentGroups& groups) {
    groups.push_back(TSegmentGroup{index});
    return int32_t(groups.size() - 1);
}

// The groups must be distinct: given the same one twice, it would end up empty. b is emptied
// rather than removed, so positions in the list of groups stay valid.
void pAddSegmentToGroup(TSegmentGroup& a, TSegmentGroup& b) {
    for (int32_t v : b) AddSegmentToGroup(v, a);
    b.clear();
}

bool addToGroup(TSegmentGroup& a, TSegmentGroups& groups) {
    for (int32_t v : a) {
        for (auto& g : groups) {
            // a may itself be an element of groups, and would otherwise match itself.
            if (&g == &a || !Holds(g, v)) continue;
            g.insert(g.end(), a.begin(), a.end());
            a.clear();
            return true;
        }
    }
    return false;
}

// count receives the number of merges, not of groups left.
TSegmentGroups DeleteDoublePair(TSegmentGroups groups, int32_t& count) {
    count = 0;
    for (size_t i = 0; i + 1 < groups.size(); ++i) {
        for (size_t k = i + 1; k < groups.size(); ++k) {
            // Groups emptied by an earlier merge stay in place until the final copy drops them.
            if (groups[k].empty() || !CheckGroupsWithSameSegments(groups[i], groups[k])) continue;
            pAddSegmentToGroup(groups[i], groups[k]);
            ++count;
        }
    }
    TSegmentGroups result;
    for (auto& g : groups)
        if (!g.empty()) result.push_back(std::move(g));
    return result;
}

TSegmentGroups GetPairSegment(int32_t n, int32_t radius, const Matrix2D<int32_t>& map) {
    TSegmentGroups groups;
    // The scan leaves out a border of two elements, so a side of 5 is the smallest with an element
    // to visit.
    if (n <= 0 || map.empty() || map.rows < 5 || map.cols < 5) return groups;
    std::vector<int32_t> groupOf(size_t(n), -1);
    const int64_t lastRow = int64_t(map.rows) - 3;
    const int64_t lastCol = int64_t(map.cols) - 3;
    const auto label = [&](int64_t r, int64_t c) {
        const int32_t v = map(uint64_t(r), uint64_t(c));
        return (v >= 0 && v < n) ? v : -1;
    };
    const int64_t R = std::max<int32_t>(radius, 0);
    for (int64_t r = 2; r <= lastRow; ++r) {
        for (int64_t c = 2; c <= lastCol; ++c) {
            const int32_t s = label(r, c);
            if (s == -1) continue;
            // While s has no group, the window scan below adds nothing; the group is made after
            // it, and neighbours join from the next element of s onwards.
            const bool had = groupOf[size_t(s)] != -1;
            for (int64_t rr = std::max<int64_t>(r - R, 2); rr <= std::min(r + R, lastRow); ++rr)
                for (int64_t cc = std::max<int64_t>(c - R, 2); cc <= std::min(c + R, lastCol); ++cc)
                    TryAddSegmentToGroup(s, label(rr, cc), groups, groupOf);
            if (!had) groupOf[size_t(s)] = CreateNewGroupSegment(s, groups);
        }
    }
    return groups;
}

void InOneSegments(TObjKontur& a, const TObjKontur& b) {
    for (const pixel& p : b.Pixels)
        if (CheckNewInPixObj(a.Pixels, p)) a.Pixels.push_back(p);
}

bool CheckNewInPixObj(const std::vector<pixel>& pixels, const pixel& p) {
    return std::none_of(pixels.begin(), pixels.end(),
                        [&p](const pixel& q) { return q.x == p.x && q.y == p.y; });
}

// Returns a position in the group, not a label, or -1 when no member has a result. The first of
// equally large segments wins.
int32_t FindMoreBigSegment(const TSegmentGroup& group, const std::vector<VihodExt>& results) {
    int32_t best = -1;
    size_t most = 0;
    for (size_t i = 0; i < group.size(); ++i) {
        const auto* px = PixelsOf(group[i], results);
        if (!px) continue;
        if (best == -1 || px->size() > most) {
            best = int32_t(i);
            most = px->size();
        }
    }
    return best;
}

// True when two pixels coincide or are neighbours, diagonals included. Each pixel may be compared
// with each of the other segment, so the cost grows with the product of their sizes.
bool CheckSegmentForAddedToSegmet(int32_t a, int32_t b, const std::vector<VihodExt>& results) {
    const auto* pa = PixelsOf(a, results);
    const auto* pb = PixelsOf(b, results);
    if (!pa || !pb) return false;
    for (const pixel& p : *pa)
        for (const pixel& q : *pb)
            if (std::abs(p.x - q.x) <= 1 && std::abs(p.y - q.y) <= 1) return true;
    return false;
}

// Takes just the members touching the biggest one directly; those touching only a taken member
// stay for a later round.
TSegmentGroup FindSegmentWhichAddedToBiggest(int32_t position, TSegmentGroup& group,
                                             const std::vector<VihodExt>& results) {
    if (position < 0 || size_t(position) >= group.size()) return {};
    const int32_t big = group[size_t(position)];
    TSegmentGroup taken{big};
    for (auto& e : group) {
        if (e == -1 || e == big) continue;
        if (CheckSegmentForAddedToSegmet(big, e, results)) {
            taken.push_back(e);
            e = -1;
        }
    }
    // Blanking the chosen member lets DividedGroup end, as each round leaves fewer candidates.
    group[size_t(position)] = -1;
    return taken;
}

// Works on its own copy, as members are blanked. With sizes 50, 20 and 10, where the first touches
// the second and the second the third, the result is {first, second} and {third}.
TSegmentGroups DividedGroup(TSegmentGroup group, const std::vector<VihodExt>& results) {
    TSegmentGroups result;
    for (;;) {
        const int32_t p = FindMoreBigSegment(group, results);
        if (p == -1) break;
        result.push_back(FindSegmentWhichAddedToBiggest(p, group, results));
    }
    return result;
}

TSegmentGroups pDividedGroup(const TSegmentGroups& groups, const std::vector<VihodExt>& results) {
    TSegmentGroups result;
    for (const auto& g : groups) {
        TSegmentGroups part = DividedGroup(g, results);
        result.insert(result.end(), part.begin(), part.end());
    }
    return result;
}

TSegmentGroups cGistoAngles(const std::vector<double>& angles, double tolerance,
                            std::vector<double>& means, std::vector<double>& spreads,
                            int32_t& largestCount, int32_t& largestPosition) {
    // One group per angle guarantees an empty one whenever an angle matches none, so target is
    // never null below. Unused groups remain, empty, at the end.
    TSegmentGroups groups(angles.size());
    largestCount = 0;
    largestPosition = 0;
    // Angles about 180 apart count as near: with a tolerance of 5, 2 and 179 differ by 177, which
    // is 3 from 180.
    const auto near = [tolerance](double a, double f) {
        const double d = std::fabs(a - f);
        return d <= tolerance || std::fabs(d - 180.0) <= tolerance;
    };
    for (size_t i = 0; i < angles.size(); ++i) {
        TSegmentGroup* target = nullptr;
        for (auto& g : groups) {
            // Compared with the group's first member alone, so the grouping depends on the order
            // of the angles.
            if (!g.empty() && near(angles[i], angles[size_t(g.front())])) {
                target = &g;
                break;
            }
        }
        if (!target)
            for (auto& g : groups)
                if (g.empty()) {
                    target = &g;
                    break;
                }
        target->push_back(int32_t(i));
    }
    for (size_t k = 0; k < groups.size(); ++k) {
        const auto& g = groups[k];
        std::vector<double> values;
        for (int32_t m : g) {
            double v = angles[size_t(m)];
            // A value about 180 above the first member is lowered before averaging: 179 after a
            // first 2 becomes -1, giving a mean of 0.5 instead of 90.5.
            if (std::fabs((v - 180.0) - angles[size_t(g.front())]) <= tolerance) v -= 180.0;
            values.push_back(v);
        }
        const double mean = CalculateAverage(values);
        // Appended for empty groups too, so entry k belongs to group k if the vectors came in
        // empty.
        means.push_back(mean);
        spreads.push_back(CalculateSKO(values, mean));
        if (int32_t(g.size()) > largestCount) {
            largestCount = int32_t(g.size());
            largestPosition = int32_t(k);
        }
    }
    return groups;
}

}  // namespace vastrelMath
