// Fisher criteria of plate constants: each zeroes some constants of a copy of the plate
// and compares the residual sums of squares of the reduced and the full plate, without
// refitting.
#include <string>

#include "measure/astrometry/PlateResiduals.h"
#include "vastrel/core/FuncRes.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/text/Text.h"

namespace {

// A half-open run of constant indices: start belongs to it, end does not, so end - start is its
// size.
struct Group {
    uint64_t start;
    uint64_t end;
};

// The plate with the given constants of both lists set to 0.
TPlateRec Reduced(TPlateRec plate, const std::vector<uint64_t>& indices) {
    // Works on the by-value parameter, so the caller's plate keeps its constants.
    for (uint64_t i : indices) {
        // An index has to exist in both lists, since the same constant is zeroed for both
        // coordinates.
        if (i >= plate.CO1.size() || i >= plate.CO2.size()) {
            vastrelUtils::ThrowErrCode(403, "constant " + std::to_string(i) + " beyond a plate of " +
                                                std::to_string(plate.CO1.size()) + " and " +
                                                std::to_string(plate.CO2.size()) + " constants");
        }
        plate.CO1[i] = 0;
        plate.CO2[i] = 0;
    }
    return plate;
}

// Start 3 and end 6 give 3, 4, 5; a start at or past the end gives an empty list.
std::vector<uint64_t> Range(uint64_t start, uint64_t end) {
    std::vector<uint64_t> out;
    for (uint64_t i = start; i < end; ++i) out.push_back(i);
    return out;
}

}  // namespace

// Relative growth of the squares from a to b, scaled by (c - d) / e. With a = 2, b = 3, c = 12, d
// = 2, e = 5 it is 5 / 4 * 10 / 5 = 2.5. The result is negative when b is smaller than a in size;
// a and e are divisors and must not be 0.
double ResidualsChecker::CalcFisher(double a, double b, double c, double d, double e) {
    return ((b * b - a * a) / (a * a)) * ((c - d) / e);
}

// The base must come from the full plate with the same stars, flip, count and direct, or the two
// residuals can't be compared. The name has no effect on the result.
CriteriaResult ResidualsChecker::CalcKoeffFisher(TPlateRec plate, const std::vector<TStarsRec>& stars,
                                                 const std::string& /*name*/, bool flip, int count, bool direct,
                                                 const AstroResult& base, double c, double d, double e,
                                                 const std::vector<uint64_t>& indices) {
    CriteriaResult result;
    // Fills just the inherited residual part; the Fisher values are added below, and the index
    // range is left to the caller.
    static_cast<AstroResult&>(result) =
        CalculateModelsResidualsInternal(Reduced(std::move(plate), indices), stars, flip, count, direct);
    result.FisherRa = CalcFisher(base.RSSRa, result.RSSRa, c, d, e);
    result.FisherDe = CalcFisher(base.RSSDe, result.RSSDe, c, d, e);
    return result;
}

namespace {

CriteriaExportResult Criteria(ResidualsChecker& checker, const TPlateRec& plate, const std::vector<TStarsRec>& stars,
                              const std::string& name, bool flip, int count, bool direct,
                              const std::vector<Group>& groups) {
    CriteriaExportResult out;
    const double n = static_cast<double>(stars.size());
    // Computed once and shared as the reference for all groups.
    out.base = checker.CalculateModelsResidualsInternal(plate, stars, flip, count, direct);
    for (const Group& g : groups) {
        // The full plate is passed by value each time, so zeroed constants don't pile up from one
        // group to the next.
        CriteriaResult r = checker.CalcKoeffFisher(plate, stars, name, flip, count, direct, out.base, n, 2,
                                                   static_cast<double>(g.end - g.start), Range(g.start, g.end));
        r.StartIndex = g.start;
        r.EndIndex = g.end;
        out.criteria.push_back(r);
    }
    return out;
}

}  // namespace

// Tests the constants one at a time, in groups of size 1. A count of 0 yields no criteria, but the
// base residuals are still computed.
CriteriaExportResult ResidualsChecker::CalculateFisherCriteriaForEach(const TPlateRec& plate,
                                                                      const std::vector<TStarsRec>& stars,
                                                                      const std::string& name, bool flip, int count,
                                                                      bool direct) {
    std::vector<Group> groups;
    for (int i = 0; i < count; ++i) groups.push_back({static_cast<uint64_t>(i), static_cast<uint64_t>(i) + 1});
    return Criteria(*this, plate, stars, name, flip, count, direct, groups);
}

// Tests whole blocks of constants. The first block is used whatever the count, so both lists of
// the plate need at least 3 constants.
CriteriaExportResult ResidualsChecker::CalculateFisherCriteria(const TPlateRec& plate,
                                                               const std::vector<TStarsRec>& stars,
                                                               const std::string& name, bool flip, int count,
                                                               bool direct) {
    std::vector<Group> groups = {{0, 3}};
    if (count > 5) groups.push_back({3, 6});
    if (count > 9) groups.push_back({6, 10});
    // The last two blocks need a count of exactly 21: a count of 10 gives three groups, 21 gives
    // five.
    if (count == 21) {
        groups.push_back({10, 15});
        groups.push_back({15, 21});
    }
    return Criteria(*this, plate, stars, name, flip, count, direct, groups);
}

void ResidualsChecker::SaveFisher(const std::string& path, CriteriaExportResult result) {
    std::string text = "StartIndex\tEndIndex\tFisherRa\tFisherDe";
    for (const CriteriaResult& r : result.criteria) {
        // Rows begin with their line feed, so the text has none at its end before Write adds it.
        // EndIndex is exclusive: constants 3 to 5 appear as 3 and 6.
        text += "\n" + std::to_string(r.StartIndex) + "\t" + std::to_string(r.EndIndex) + "\t" +
                vastrelUtils::Str9(r.FisherRa, 20) + "\t" + vastrelUtils::Str9(r.FisherDe, 20);
    }
    // Write ends the text with a line feed and replaces the file in one rename.
    vastrelUtils::Write(path, text);
}
