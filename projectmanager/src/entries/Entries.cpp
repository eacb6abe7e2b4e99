#include <algorithm>

#include "projectmanager/entries/uWulEntries.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

TWulEntryFitsFileSearchList::TWulEntryFitsFileSearchList(int count) {
    for (int i = 0; i < count; ++i) Add(TWulEntryFitsFileSearch{});
}

void TWulEntryFitsFileSearchList::SetSorted(bool value) {
    sorted_ = value;
    if (!value) return;
    // Each name's links are resolved once rather than at every comparison.
    std::vector<std::pair<std::string, std::unique_ptr<TWulEntryFitsFileSearch>>> keyed;
    keyed.reserve(items_.size());
    for (auto& item : items_) {
        std::string key = ResolvedFileName(item->OriginFileName);
        keyed.emplace_back(std::move(key), std::move(item));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) items_[i] = std::move(keyed[i].second);
}

int TWulEntryFitsFileSearchList::IndexOf(const std::string& fileName, int lastIndex) const {
    int last = lastIndex < 0 ? Count() - 1 : std::min(lastIndex, Count() - 1);
    if (!sorted_) {
        for (int i = 0; i <= last; ++i)
            if (items_[static_cast<size_t>(i)]->OriginFileName == fileName) return i;
        return -1;
    }
    std::string key = ResolvedFileName(fileName);
    int low = 0;
    int high = last;
    while (low <= high) {
        int middle = low + (high - low) / 2;
        int c = key.compare(ResolvedFileName(items_[static_cast<size_t>(middle)]->OriginFileName));
        if (c == 0) return middle;
        if (c < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

int TWulEntryFitsFilePullList::IndexOfRegId(int64_t regId) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<size_t>(i)]->RegId == regId) return i;
    return -1;
}

int TWulEntryFitsFilePullList::IndexOfRegName(const std::string& regName, int64_t confFileId) const {
    for (int i = 0; i < Count(); ++i) {
        const auto& e = *items_[static_cast<size_t>(i)];
        if (e.ConfFileId == confFileId && e.RegName == regName) return i;
    }
    return -1;
}

int TWulEntrySeriesPullList::IndexOfId(int64_t id) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<size_t>(i)]->Id == id) return i;
    return -1;
}

}  // namespace wul
