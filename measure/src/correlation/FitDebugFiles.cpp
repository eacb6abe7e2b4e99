/*
 * Writes the state of a fit as tab-separated text: pixels of a group, the parameter vector with
 * its sigma, and the optimiser's report. The writers share no state and leave opening and closing
 * to the caller; a stream that is not open makes them return without output. Folder names are
 * padded to a fixed width so that they sort in numeric order.
 */
#include "measure/correlation/FitDebugFiles.h"

#include <algorithm>

#include "optimization.h"
#include "vastrel/text/Text.h"

namespace FittingNeighbours {

// Completes a number of the given length to six characters: length 2 gives four zeros, length 6 or
// more gives none. A negative length counts as 0.
std::string calcStringZeros(int32_t length) {
    if (length > 5) return {};
    return std::string(static_cast<size_t>(6 - std::max(length, 0)), '0');
}

// Index 42 becomes "000042/"; an index of seven digits keeps its digits and simply makes a longer
// name.
std::string DebugFolderName(int32_t index) {
    const std::string n = vastrelUtils::IntToStr(index);
    return calcStringZeros(static_cast<int32_t>(n.size())) + n + "/";
}

void WritePixList(std::ofstream& out, const std::vector<TFittObject>& group) {
    if (!out.is_open()) return;
    for (size_t j = 0; j < group.size(); ++j) {
        for (const auto& p : group[j].Pixels) {
            // The last column is the object's position in the group, not its Number.
            out << vastrelUtils::FloatToStr(p.x) << '\t' << vastrelUtils::FloatToStr(p.y) << '\t'
                << vastrelUtils::FloatToStr(p.A) << '\t'
                << vastrelUtils::IntToStr(static_cast<int>(j)) << '\n';
        }
    }
}

void WriteDataFitVector(std::ofstream& out, const alglib::real_1d_array& x, int32_t objects,
                        double sigma) {
    if (!out.is_open()) return;
    for (int32_t i = 0; i < objects; ++i) {
        // Three values per object, as the usual (amplitude, X, Y) layout has; with fewer
        // free parameters the positions past the vector's end have no value to write.
        for (int32_t k = 0; k < 3; ++k) {
            const alglib::ae_int_t at = 3 * alglib::ae_int_t(i) + k;
            if (at < x.length()) out << vastrelUtils::FloatToStr(x[at]) << '\t';
        }
        out << vastrelUtils::FloatToStr(sigma) << '\t';
    }
    out << '\n';
}

void WriteDataFitReport(std::ofstream& out, const alglib::minlmreport& report) {
    if (!out.is_open()) return;
    out << vastrelUtils::IntToStr(static_cast<int>(report.terminationtype)) << '\t'
        << vastrelUtils::IntToStr(static_cast<int>(report.iterationscount)) << '\t'
        << vastrelUtils::IntToStr(static_cast<int>(report.nfunc)) << '\t'
        << vastrelUtils::IntToStr(static_cast<int>(report.njac)) << '\t' << '\n';
}

}  // namespace FittingNeighbours
