#pragma once
// A table of critical values of the Fisher distribution: a title line, a line of column
// keys (its first field is a label) and rows that each begin with an integer key.
#include <cstdint>
#include <string>
#include <vector>

struct TFisherTable {
    int32_t SelectedColumn = 0;  // index of the column chosen after reading
    std::vector<double> ColumnKeys;
    std::vector<int32_t> RowKeys;
    std::vector<std::vector<double>> Rows;  // a row may be shorter or longer than the keys
    bool operator==(const TFisherTable&) const = default;
};

namespace vastrelUtils {

// Fills the table: the column keys from line 2, a key and a row from every further line
// that is not blank. SelectedColumn becomes the index of the last column key that is not
// zero (it keeps its value when every key is zero). The level takes no part in reading.
// Returns 0; 4 for a missing file and 2 for one of fewer than three lines, the table
// then unchanged.
int lFisherTable(const std::string& path, double level, TFisherTable& table);

}  // namespace vastrelUtils
