#pragma once
// What the details windows of a project show, as text: the rows of one series, the
// columns of its frames (or of every frame of the project), the text they copy to the
// clipboard, and the raw sources as a list or as a tree of folders.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "projectmanager/entries/uWulEntries.h"

namespace wul {

// The texts of the project database's status codes: "Queue", "Execute", "Success",
// "Failed"; "Search Success" to "Failed" for frames; downloads empty for 0 (none).
// A code outside the table is "Unknown".
std::string SeriesStatusText(int32_t status);
std::string FitsFileStatusText(int32_t status);
std::string DownloadStatusText(int32_t status);

// A label and its value.
using TWulDetailsRow = std::pair<std::string, std::string>;

// The eleven rows of a series, from "PROJECT ID" to "DOWNLOAD REPORT".
std::vector<TWulDetailsRow> SeriesDetailsRows(int64_t projectId, int64_t seriesId, const TWulEntrySeriesSpec& series);

// The titles of the fourteen frame columns; the first ten are those of one series.
const std::vector<std::string>& FitsFileDetailsTitles();
constexpr int FitsFileSeriesColumns = 10;
// The fourteen cells of a frame.
std::vector<std::string> FitsFileDetailsCells(const TWulEntryFitsFileSpec& frame);

// The clipboard text: the series rows (when there are any) as label, tab, value, each
// with a line feed, then an empty line; then the titles and every row, cells joined by
// tabs, each with a line feed.
std::string DetailsCopyText(const std::vector<TWulDetailsRow>& seriesRows, const std::vector<std::string>& titles,
                            const std::vector<std::vector<std::string>>& rows);

// A raw source as a node of the raw-source view.
struct TWulRawSourceNode {
    TWulEntryRawSource Entry;
    int Parent = -1;                // index of the parent node, -1 at the top level
    std::string DirectoryText;      // the folder, relative to the parent's under one
    std::string ConfFileText;       // short name of the chosen configuration file
};

// The raw sources sorted by folder. As a tree, each goes under the last node (in the
// tree's order) whose folder holds it or is it; else every node is at the top level.
// Nodes come in the order they were added, so a parent always comes before its children.
// The list is emptied.
std::vector<TWulRawSourceNode> RawSourceNodes(TWulEntryRawSourceList& list, bool treeView);

}  // namespace wul
