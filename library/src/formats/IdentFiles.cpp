/*
 * Writes and reads a tab-separated table with one row per link of a record, and writes a second
 * table pairing objects with catalogue entries. SaveIndIC and LoadIndIC share a nine-column layout
 * in which record and frame numbers start at 1, while in memory both start at 0. sRefStars takes
 * the first two links of a record as indexes into its two lists and looks them up through At.
 */
#include "vastrel/formats/IdentFiles.h"

#include <climits>
#include <cstddef>
#include <cstdint>

#include "vastrel/files/Paths.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/text/Enums.h"
#include "vastrel/text/Text.h"

namespace vastrelUtils {

namespace {

// The object of the list that a link's index names; none outside the list.
const TRecLabelPervichka_File* At(const std::vector<TRecLabelPervichka_File>& list, int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
    return &list[static_cast<std::size_t>(index)];
}

}  // namespace

int SaveIndIC(const std::string& path, const std::vector<TRepresent>& records) {
    if (!DirectoryExists(ExtractPath(path))) return 4;
    std::vector<std::string> lines{"i\tIC\tj\tframe\tiblob\tkFstar\tpr\tX\tY\tmFcat"};
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TRepresent& r = records[i];
        // A record without links gives no row, so its number is simply missing from the table.
        for (std::size_t j = 0; j < r.Links.size(); ++j) {
            const TIndVK& l = r.Links[j];
            // Widening before the addition keeps a frame of INT_MAX from overflowing.
            lines.push_back(std::to_string(i + 1) + "\t" + std::to_string(j + 1) + "\t" +
                            std::to_string(static_cast<int64_t>(l.frame) + 1) + "\t" + IntToStr(l.iblob) + "\t" +
                            IntToStr(r.kFstar) + "\t" + TPrVKBracToStr(l.pr) + "\t" + Str9(r.X, 2) + "\t" +
                            Str9(r.Y, 2) + "\t" + Str9(r.mFcat, 3));
        }
    }
    Write(path, lines);
    return 0;
}

// Returns 4 for a missing file, 2 for an empty one and 0 otherwise. Links are appended, so records
// should come in empty. The IC, X and Y columns are not read back.
int LoadIndIC(const std::string& path, std::vector<TRepresent>& records) {
    if (!FileExists(path)) return 4;
    const std::vector<std::string> lines = ReadFromFile(path);
    if (lines.empty()) return 2;
    // The line count is the highest record number accepted below, so indexing by number stays in
    // bounds.
    records.resize(lines.size());
    std::size_t last = 0;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const std::vector<std::string> f = split("\t", lines[k], true);
        if (f.size() != 9) continue;
        const int n = CStrToI(f[0]);
        if (n < 1 || static_cast<std::size_t>(n) > lines.size()) continue;
        TRepresent& r = records[static_cast<std::size_t>(n) - 1];
        r.kFstar = CStrToI(f[4]);
        r.mFcat = CStrToD(f[8]);
        TIndVK link;
        const int frame = CStrToI(f[2]);
        // INT_MIN has no predecessor, so it is kept as it is.
        link.frame = frame == INT_MIN ? INT_MIN : frame - 1;
        link.iblob = CStrToI(f[3]);
        std::string pr = f[5];
        link.pr = TPrVKBracToStr(mytrim(pr));
        r.Links.push_back(link);
        last = static_cast<std::size_t>(n);
    }
    // Rows ascend as SaveIndIC writes them, so the last accepted number is the record count.
    // Numbers skipped in between stay as records without links.
    records.resize(last);
    return 0;
}

void sRefStars(const std::string& path, const std::vector<TRepresent>& records,
               const std::vector<TRecLabelPervichka_File>& objects,
               const std::vector<TRecLabelPervichka_File>& catalogue) {
    std::vector<std::string> lines{"xBlob\tyBlob\tRACat\tDECat\txCat\tyCat\tmCat"};
    for (const TRepresent& r : records) {
        if (r.Links.size() < 2) continue;
        const TRecLabelPervichka_File* o = At(objects, r.Links[0].iblob);
        const TRecLabelPervichka_File* c = At(catalogue, r.Links[1].iblob);
        if (o == nullptr || c == nullptr) continue;
        lines.push_back(Str9(o->X_bf, 3) + "\t" + Str9(o->Y_bf, 3) + "\t" + Str9(c->RA, 6) + "\t" + Str9(c->DE, 6) +
                        "\t" + Str9(c->X_bf, 3) + "\t" + Str9(c->Y_bf, 3) + "\t" + Str9(c->m, 3));
    }
    Write(path, lines);
}

}  // namespace vastrelUtils
