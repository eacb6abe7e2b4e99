/*
 * Looks up frames and series in lists by name or id. The search list keeps a resolved name beside
 * each entry as its sort key, worked out on demand; SetSorted orders entries and keys together,
 * and IndexOf then uses a binary search. The pull lists scan from the front and return the first
 * match, or -1.
 */
#include <algorithm>

#include "projectmanager/entries/uWulEntries.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

TWulEntryFitsFileSearchList::TWulEntryFitsFileSearchList(int count) {
    for (int i = 0; i < count; ++i) Add(TWulEntryFitsFileSearch{});
}

// Fills the key cache even though it is const. A key remembers the name it was made from, so a
// changed OriginFileName is noticed and resolved again at the next call.
const std::string& TWulEntryFitsFileSearchList::KeyAt(size_t index) const {
    if (keys_.size() < items_.size()) keys_.resize(items_.size());
    TKey& key = keys_[index];
    const std::string& name = items_[index]->OriginFileName;
    if (key.Name != name) key = {name, ResolvedFileName(name)};
    return key.Resolved;
}

// Spares a second resolving when the caller already has the resolved name, which must be the one
// ResolvedFileName would give. The entry isn't put in sorted place; SetSorted(true) does that.
int TWulEntryFitsFileSearchList::AddResolved(const TWulEntryFitsFileSearch& entry, std::string resolvedName) {
    const int index = Add(entry);
    keys_.resize(items_.size());
    keys_.back() = {entry.OriginFileName, std::move(resolvedName)};
    return index;
}

void TWulEntryFitsFileSearchList::Delete(int index) {
    const size_t at = Checked(index);
    TWulEntryList::Delete(index);
    if (at < keys_.size()) keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(at));
    // Just a deletion inside the sorted head shortens it: with 5 sorted entries, deleting index 2
    // leaves 4, deleting index 6 leaves 5.
    if (at < sortedCount_) --sortedCount_;
}

void TWulEntryFitsFileSearchList::Clear() {
    TWulEntryList::Clear();
    keys_.clear();
    sortedCount_ = 0;
}

void TWulEntryFitsFileSearchList::SetSorted(bool value) {
    const bool wasSorted = sorted_;
    sorted_ = value;
    if (!value) return;
    const size_t count = items_.size();
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) {
        order[i] = i;
        KeyAt(i);
    }
    keys_.resize(count);
    const auto less = [this](size_t a, size_t b) { return keys_[a].Resolved < keys_[b].Resolved; };
    // Usually only the entries appended since the last sort are out of place: sort them
    // and merge them in, which gives the order a full stable sort gives.
    size_t head = wasSorted ? std::min(sortedCount_, count) : 0;
    // A name edited since the last sort can put the head out of order, and merging needs both
    // halves sorted, so then everything is sorted again.
    if (!std::is_sorted(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(head), less)) head = 0;
    const auto middle = order.begin() + static_cast<std::ptrdiff_t>(head);
    std::stable_sort(middle, order.end(), less);
    std::inplace_merge(order.begin(), middle, order.end(), less);

    std::vector<std::unique_ptr<TWulEntryFitsFileSearch>> items(count);
    std::vector<TKey> keys(count);
    // order[i] is the old position of the entry that belongs at i. Moving the pointers leaves the
    // entries themselves where they are in memory.
    for (size_t i = 0; i < count; ++i) {
        items[i] = std::move(items_[order[i]]);
        keys[i] = std::move(keys_[order[i]]);
    }
    items_ = std::move(items);
    keys_ = std::move(keys);
    sortedCount_ = count;
}

// A negative lastIndex searches the whole list. Unsorted, the names are compared as written;
// sorted, they are compared in resolved form, so two spellings of one file can match.
int TWulEntryFitsFileSearchList::IndexOf(const std::string& fileName, int lastIndex) const {
    int last = lastIndex < 0 ? Count() - 1 : std::min(lastIndex, Count() - 1);
    if (!sorted_) {
        for (int i = 0; i <= last; ++i)
            if (items_[static_cast<size_t>(i)]->OriginFileName == fileName) return i;
        return -1;
    }
    return IndexOfResolved(ResolvedFileName(fileName), last);
}

// Needs keys in ascending order up to lastIndex, so call SetSorted(true) after adding. Among equal
// keys it returns whichever the halving meets first.
int TWulEntryFitsFileSearchList::IndexOfResolved(const std::string& key, int lastIndex) const {
    int last = lastIndex < 0 ? Count() - 1 : std::min(lastIndex, Count() - 1);
    int low = 0;
    int high = last;
    while (low <= high) {
        int middle = low + (high - low) / 2;
        int c = key.compare(KeyAt(static_cast<size_t>(middle)));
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
