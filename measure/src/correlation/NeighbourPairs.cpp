/*
 * Turns lists of neighbouring contours into fitting objects and offers, for a pair of them, both
 * the two separate objects and one merged object. Res_SavToNeighObject builds the sorted groups,
 * NeighObjectToVENOCHEK pairs a group's first object with the others, and Added2In1 does the
 * merging. Objects point back to their contour through KonturIndex, so both stages need the same
 * contours and frame.
 */
#include "measure/correlation/NeighbourPairs.h"

#include "measure/correlation/FittingObjects.h"
#include "vastrel/numerics/RecordSorts.h"

namespace FittingNeighbours {

std::vector<std::vector<TFittObject>> Res_SavToNeighObject(
    const std::vector<std::vector<int32_t>>& neighbours, const std::vector<VihodExt>& results,
    const Matrix2D<double>& frame, const std::vector<TObjKontur>& contours) {
    std::vector<std::vector<TFittObject>> groups;
    for (size_t i = 0; i < neighbours.size(); ++i) {
        const auto& list = neighbours[i];
        if (list.size() < 2) continue;
        std::vector<TFittObject> group;
        for (const int32_t entry : list) {
            // An entry indexes results, whose KonturIndex in turn indexes contours. Bad indices
            // are dropped at either step, so a group can shrink below two objects;
            // NeighObjectToVENOCHEK skips such groups.
            if (entry < 0 || static_cast<size_t>(entry) >= results.size()) continue;
            const int32_t e = results[static_cast<size_t>(entry)].KonturIndex;
            if (e < 0 || static_cast<size_t>(e) >= contours.size()) continue;
            const TObjKontur& contour = contours[static_cast<size_t>(e)];
            TFittObject o = vastrelMath::ObjKonturToFittObject(contour, e);
            o.Pixels = vastrelMath::pGetPixel(contour, frame);
            // Lists with fewer than two entries yield no group, so a group's position can differ
            // from i; Aux1 keeps the list's index.
            o.Aux1 = static_cast<int32_t>(i);
            group.push_back(std::move(o));
        }
        vastrelUtils::pSortObjects(group, contours);
        groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<std::vector<std::vector<TFittObject>>> NeighObjectToVENOCHEK(
    const std::vector<std::vector<TFittObject>>& groups, const Matrix2D<double>& frame,
    const std::vector<TObjKontur>& contours) {
    std::vector<std::vector<std::vector<TFittObject>>> variants;
    for (const auto& g : groups) {
        if (g.size() < 2) continue;
        for (size_t j = 1; j < g.size(); ++j) {
            // A group of three gives (g0, g1) and (g0, g2), not (g1, g2).
            std::vector<TFittObject> pair{g[0], g[j]};
            std::vector<TFittObject> merged = Added2In1(pair, frame, contours);
            variants.push_back({std::move(pair), std::move(merged)});
        }
    }
    return variants;
}

std::vector<TFittObject> Added2In1(std::vector<TFittObject>& pair, const Matrix2D<double>& frame,
                                   const std::vector<TObjKontur>& contours) {
    if (pair.empty()) return {};
    TFittObject merged = pair[0];
    if (pair.size() >= 2) {
        const int32_t e = pair[1].KonturIndex;
        if (e >= 0 && static_cast<size_t>(e) < contours.size()) {
            for (const pixel& p : contours[static_cast<size_t>(e)].Pixels) {
                // The value is read afresh from frame below, so pixels outside it must be skipped
                // first.
                if (p.x < 0 || p.y < 0 || static_cast<uint64_t>(p.x) >= frame.cols ||
                    static_cast<uint64_t>(p.y) >= frame.rows)
                    continue;
                merged.Pixels.push_back(pixel{p.x, p.y,
                                              frame(static_cast<uint64_t>(p.y), static_cast<uint64_t>(p.x)),
                                              p.bad, 1});
            }
        }
        vastrelMath::SetStrobObject(merged, merged.Pixels);
    }
    return {merged};
}

}  // namespace FittingNeighbours
