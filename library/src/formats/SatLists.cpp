/*
 * Converts satellite lists between text files and plain records, and formats one coordinate record
 * as a tab-separated row. The readers take their lines from ReadFromFile, so a file that is
 * missing or cannot be opened yields nothing rather than an error. Saving goes through Write,
 * which throws when the lines do not all reach the file.
 */
#include "vastrel/formats/SatLists.h"

#include "SatListsText.h"
#include "vastrel/text/Text.h"
#include "vastrel/formats/TextFile.h"

namespace vastrelUtils {

std::vector<TSatName> lNameSat(const std::string& path) {
    std::vector<TSatName> result;
    const std::vector<std::string> lines = ReadFromFile(path);
    // The first line is not an entry. An empty line still makes one, so lines[n] becomes result[n
    // - 1].
    for (std::size_t n = 1; n < lines.size(); ++n) {
        std::vector<std::string> f = vastrelSatText::Fields(lines[n], "\t");
        TSatName e;
        if (!f.empty()) e.Number = vastrelSatText::ReadInt(f[0]);
        if (f.size() > 1) e.Text1 = f[1];
        if (f.size() > 2) e.Text2 = f[2];
        result.push_back(std::move(e));
    }
    return result;
}

std::vector<TTLEstr> l3LEstr(const std::string& path) {
    std::vector<TTLEstr> result;
    TTLEstr held;
    for (const auto& line : ReadFromFile(path)) {
        if (line.empty()) continue;
        switch (line[0]) {
            case '0': held.Line0 = line; break;
            case '1': held.Line1 = line; break;
            case '2':
                // This line closes a set; one cut off before it is not returned.
                held.Line2 = line;
                result.push_back(held);
                break;
            default: break;
        }
    }
    return result;
}

void s3LEstr(const std::string& path, const std::vector<TTLEstr>& sets) {
    std::vector<std::string> lines;
    for (const auto& s : sets) {
        lines.push_back(s.Line0.empty() ? std::string("0") : s.Line0);
        lines.push_back(s.Line1);
        lines.push_back(s.Line2);
    }
    Write(path, lines);
}

// Adds to groups without clearing it. A "2" line joins the last group there and is dropped when
// there is none.
void lDunmere_tle(const std::string& path, std::vector<std::vector<std::string>>& groups) {
    for (const auto& line : ReadFromFile(path)) {
        std::vector<std::string> f = vastrelSatText::Fields(line, " ");
        if (f.size() < 6) continue;
        if (f[0] == "1") {
            groups.push_back({line});
        } else if (f[0] == "2" && !groups.empty()) {
            groups.back().push_back(line);
        }
    }
}

std::string DiffSysCoordSatToStr(const TCoordSat& record) {
    // Index 14 goes between 10 and 11, and 0 to 7 come last: Values[8] is column 3, Values[0]
    // column 18.
    static constexpr int kOrder[] = {8, 9, 10, 14, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 0, 1, 2, 3, 4, 5, 6, 7};
    std::string line = record.Text + "\t" + Str9(record.Value23, 9);
    for (int i : kOrder) line += "\t" + Str9(record.Values[static_cast<std::size_t>(i)], 9);
    return line;
}

}  // namespace vastrelUtils
