/*
 * Prepares the texts and rows that show a series, its frames and its raw source directories. A
 * series becomes label and value rows, while a frame becomes a list of cells that lines up with a
 * shared title list; DetailsCopyText joins both into one tab-separated text. Status codes become
 * words by indexing constant tables. RawSourceNodes works apart from these and turns a list of
 * directories into nodes, flat or nested, emptying the list it is given.
 */
#include <algorithm>
#include <functional>

#include "projectmanager/details/uWulDetails.h"
#include "projectmanager/files/uWulConfFile.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

namespace {

// The count passed in must match the length of the table, since it is the sole bound on the index.
// With a count of 4, codes 0 to 3 pick a word, and -1 or 4 gives "Unknown".
std::string Text(const char* const* texts, int count, int32_t status) {
    return status >= 0 && status < count ? texts[status] : "Unknown";
}

// Ids of the frame columns are left empty while the service has given none.
std::string IdText(int64_t id) { return id == 0 ? std::string() : std::to_string(id); }

}  // namespace

std::string SeriesStatusText(int32_t status) {
    static const char* const texts[] = {"Queue", "Execute", "Success", "Failed"};
    return Text(texts, 4, status);
}

// The position in the table is the status code, so the order must follow the frame codes in
// Statuses.h: 0 is "Search Success", 4 is "Execute", 6 is "Failed". A new code needs its text in
// the same place and a larger count.
std::string FitsFileStatusText(int32_t status) {
    static const char* const texts[] = {"Search Success",   "Search Failed", "Register Success", "Register Failed",
                                        "Execute",          "Success",       "Failed"};
    return Text(texts, 7, status);
}

// Code 0 gives an empty text, so a frame or series with that code shows a blank cell rather than
// "Unknown".
std::string DownloadStatusText(int32_t status) {
    static const char* const texts[] = {"", "Execute", "Success", "Failed"};
    return Text(texts, 4, status);
}

std::vector<TWulDetailsRow> SeriesDetailsRows(int64_t projectId, int64_t seriesId, const TWulEntrySeriesSpec& series) {
    return {{"PROJECT ID", std::to_string(projectId)},
            {"SERIES ID", std::to_string(seriesId)},
            {"SERIES NAME", series.Name},
            {"SERIES STATUS", SeriesStatusText(series.Status)},
            {"SERIES REPORT", series.Report},
            {"CONFFILE ID", std::to_string(series.ConfFileId)},
            {"CONFFILE FILENAME", TWulConfFile::ShortName(series.ConfFileOriginFileName)},
            {"RAWSOURCE DIRECTORY", series.RawSourceDirectory},
            {"DOWNLOAD DIRECTORY", series.DownloadDirectory},
            {"DOWNLOAD STATUS", DownloadStatusText(series.DownloadStatus)},
            {"DOWNLOAD REPORT", series.DownloadReport}};
}

// These 14 titles match the cells of FitsFileDetailsCells by position alone. Adding, removing or
// moving a column has to be done in both functions, or values end up under the wrong title.
const std::vector<std::string>& FitsFileDetailsTitles() {
    static const std::vector<std::string> titles = {
        "ORIGIN FILENAME", "REG ID",           "REG FILENAME",      "RES ID",     "RES FILENAME",
        "STATUS",          "REPORT",           "DOWNLOAD STATUS",   "DOWNLOAD REPORT", "DOWNLOAD FILENAME",
        "CONFFILE ID",     "CONFFILE FILENAME", "SERIES ID",        "SERIES NAME"};
    return titles;
}

std::vector<std::string> FitsFileDetailsCells(const TWulEntryFitsFileSpec& frame) {
    std::string downloaded;
    // The path of the downloaded file is shown just for code 2, DownloadSuccess; with another code
    // the cell stays empty. The separator is added when it is lacking, so "/data" and "/data/"
    // with "a.fits" both give "/data/a.fits".
    if (frame.DownloadStatus == 2) {
        downloaded = frame.DownloadDirectory;
        if (downloaded.empty() || downloaded.back() != '/') downloaded += '/';
        downloaded += frame.ResName;
    }
    return {frame.OriginFileName,
            IdText(frame.RegId),
            frame.RegName,
            IdText(frame.ResId),
            frame.ResName,
            FitsFileStatusText(frame.Status),
            frame.Report,
            DownloadStatusText(frame.DownloadStatus),
            frame.DownloadReport,
            downloaded,
            IdText(frame.ConfFileId),
            TWulConfFile::ShortName(frame.ConfFileOriginFileName),
            IdText(frame.SeriesId),
            frame.SeriesName};
}

std::string DetailsCopyText(const std::vector<TWulDetailsRow>& seriesRows, const std::vector<std::string>& titles,
                            const std::vector<std::vector<std::string>>& rows) {
    std::string text;
    for (const auto& [label, value] : seriesRows) text += label + "\t" + value + "\n";
    // The blank line parts the series block from the frame table, so it is left out when there are
    // no series rows and the text then starts with the titles.
    if (!seriesRows.empty()) text += "\n";
    auto line = [&text](const std::vector<std::string>& cells) {
        for (size_t i = 0; i < cells.size(); ++i) text += (i > 0 ? "\t" : "") + cells[i];
        text += "\n";
    };
    line(titles);
    for (const auto& row : rows) line(row);
    return text;
}

std::vector<TWulRawSourceNode> RawSourceNodes(TWulEntryRawSourceList& list, bool treeView) {
    std::vector<TWulEntryRawSource> entries;
    for (TWulEntryRawSourceListEnumerator it = list.GetEnumerator(); it.MoveNext();) entries.push_back(it.Current());
    // The entries have been copied out by now; the caller's list is empty from here on.
    list.Clear();
    // A parent is looked for among the nodes already placed, so the sort decides which directories
    // can become parents of later ones. Being stable, it keeps entries that compare equal in their
    // list order.
    std::stable_sort(entries.begin(), entries.end(), [](const TWulEntryRawSource& a, const TWulEntryRawSource& b) {
        return CompareFileNames(a.Directory, b.Directory) < 0;
    });

    std::vector<TWulRawSourceNode> nodes;
    std::vector<std::vector<int>> children;  // of each node, in the order added
    std::vector<int> roots;
    for (const TWulEntryRawSource& entry : entries) {
        int parent = -1;
        if (treeView) {
            // The tree's order: each node, then its children's subtrees.
            std::function<void(const std::vector<int>&)> walk = [&](const std::vector<int>& level) {
                for (int n : level) {
                    // The walk doesn't stop at a match, so the last one wins. Children are visited
                    // after their node, which favours the deepest directory: with "/a" and "/a/b"
                    // placed and both matching "/a/b/c", the parent ends up as "/a/b".
                    if (DirInDir(entry.Directory, nodes[n].Entry.Directory)) parent = n;
                    walk(children[n]);
                }
            };
            walk(roots);
        }
        TWulRawSourceNode node;
        node.Entry = entry;
        node.Parent = parent;
        node.DirectoryText = entry.Directory;
        if (parent >= 0) {
            const std::string prefix = nodes[parent].Entry.Directory + "/";
            // Below a parent just the rest of the path is shown: "/a/b/c" under "/a/b" reads "c".
            // When the text doesn't begin with the parent's directory and a slash, the full
            // directory stays.
            if (entry.Directory.compare(0, prefix.size(), prefix) == 0 && entry.Directory.size() > prefix.size())
                node.DirectoryText = entry.Directory.substr(prefix.size());
        }
        node.ConfFileText = TWulConfFile::ShortName(entry.ConfFile.OriginFileName);
        // Nodes refer to each other by index because the vector may move its elements as it grows.
        // The children list gets one element for each node, which keeps both vectors on the same
        // indexes.
        const int index = static_cast<int>(nodes.size());
        nodes.push_back(std::move(node));
        children.emplace_back();
        (parent >= 0 ? children[parent] : roots).push_back(index);
    }
    return nodes;
}

}  // namespace wul
