/*
 * Loads a tab-separated table: the second line gives the column keys, and each later line that is
 * not blank gives an integer row key and its values. The first line and the first field of the
 * second are skipped. Returns 4 for a missing file, 2 for fewer than three lines and 0 otherwise.
 */
#include "vastrel/formats/FisherTable.h"

#include <cstddef>

#include "vastrel/files/Paths.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

int lFisherTable(const std::string& path, double /*level*/, TFisherTable& table) {
    if (!FileExists(path)) return 4;
    const std::vector<std::string> lines = ReadFromFile(path);
    if (lines.size() < 3) return 2;

    const std::vector<std::string> keys = split("\t", lines[1], true);
    table.ColumnKeys.clear();
    for (std::size_t i = 1; i < keys.size(); ++i) table.ColumnKeys.push_back(CStrToD(keys[i]));

    table.RowKeys.clear();
    table.Rows.clear();
    for (std::size_t k = 2; k < lines.size(); ++k) {
        // A blank line holds no key: it is no row.
        if (lines[k].find_first_not_of(" \t") == std::string::npos) continue;
        const std::vector<std::string> f = split("\t", lines[k], true);
        table.RowKeys.push_back(CStrToI(f[0]));
        std::vector<double> row;
        for (std::size_t i = 1; i < f.size(); ++i) row.push_back(CStrToD(f[i]));
        table.Rows.push_back(std::move(row));
    }

    // A key that is not a number (NaN) counts as not zero.
    for (std::size_t i = table.ColumnKeys.size(); i-- > 0;) {
        // The search runs from the right, so the last non-zero key wins: keys 0.1, 0.05, 0 select
        // index 1. If all are zero, SelectedColumn is unchanged.
        if (!(table.ColumnKeys[i] == 0)) {
            table.SelectedColumn = static_cast<int32_t>(i);
            break;
        }
    }
    return 0;
}

}  // namespace vastrelUtils
