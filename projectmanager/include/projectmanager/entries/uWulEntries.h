#pragma once
// Value records ("entries") in which rows of a project database and items of the
// service's answers move between the database, the service client, the workers and the
// windows, and the lists that own them. Copying an entry copies its texts; nothing in an
// entry points to another object. A default-made entry is a cleared one.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace wul {

enum TWulProjectStatus : int32_t { lpsOpen = 0, lpsClose = 1 };

struct TWulEntryProjectSpec {
    int64_t Id = 0;
    std::string Name;
    TWulProjectStatus Status = lpsClose;
    int64_t UserId = 0;
    std::string DownloadDirectory;
    int32_t RawSourceCount = 0;
    int32_t TaskFileCount = 0;
    void Clear() { *this = {}; }
};

struct TWulEntryConfFile {
    int64_t Id = 0;
    std::string FileName;
    std::string OriginFileName;
    void Clear() { *this = {}; }
};

struct TWulEntryTaskFile {
    int64_t Id = 0;
    std::string FileName;
    std::string OriginFileName;
    void Clear() { *this = {}; }
};

struct TWulEntryRawSource {
    TWulEntryConfFile ConfFile;
    std::string Directory;
    void Clear() { *this = {}; }
    static TWulEntryRawSource Make(int64_t id, const std::string& fileName, const std::string& originFileName,
                                   const std::string& directory) {
        return {{id, fileName, originFileName}, directory};
    }
};

using TWulEntryRawSourceArray = std::vector<TWulEntryRawSource>;
using TWulEntryTaskFileArray = std::vector<TWulEntryTaskFile>;

struct TWulEntryFitsFileSearch {
    int64_t Id = 0;
    std::string OriginFileName;
    int32_t Status = 0;
    std::string Report;
    void Clear() { *this = {}; }
    bool operator==(const TWulEntryFitsFileSearch&) const = default;
};

struct TWulEntryFitsFileRegister {
    int64_t Id = 0;
    std::string OriginFileName;
    int64_t RegId = 0;
    std::string RegName;
    int64_t ConfFileId = 0;
    int32_t Status = 0;
    std::string Report;
    void Clear() { *this = {}; }
    bool operator==(const TWulEntryFitsFileRegister&) const = default;
};

struct TWulEntryFitsFilePull {
    int64_t RegId = 0;
    std::string RegName;
    int64_t ResId = 0;
    std::string ResName;
    int64_t ConfFileId = 0;
    int64_t SeriesId = 0;
    int32_t Status = 0;
    std::string Report;
    void Clear() { *this = {}; }
};

struct TWulEntryFitsFileInput {
    int64_t Id = 0;
    std::string OriginFileName;
    int32_t Status = 5;
    std::string Report;
    void Clear() { *this = {}; }
};

struct TWulEntryFitsFileOutput {
    int64_t Id = 0;
    std::string OriginFileName;
    int64_t ConfFileId = 0;
    int64_t SeriesId = 0;
    void Clear() { *this = {}; }
};

struct TWulEntryFitsFileDownload {
    int64_t ResId = 0;
    std::string ResName;
    int64_t SeriesId = 0;
    int32_t DownloadStatus = 0;
    std::string DownloadReport;
    void Clear() { *this = {}; }
};

struct TWulEntryFitsFileSpec {
    std::string OriginFileName;
    int64_t RegId = 0;
    std::string RegName;
    int64_t ResId = 0;
    std::string ResName;
    int32_t Status = 0;
    std::string Report;
    int32_t DownloadStatus = 0;
    std::string DownloadReport;
    int64_t ConfFileId = 0;
    std::string ConfFileOriginFileName;
    int64_t SeriesId = 0;
    std::string SeriesName;
    std::string DownloadDirectory;
    void Clear() { *this = {}; }
};

struct TWulEntrySeriesPull {
    int64_t Id = 0;
    std::string Name;
    int64_t ConfFileId = 0;
    int32_t Status = 2;
    std::string Report;
    void Clear() { *this = {}; }
};

struct TWulEntrySeriesDownload {
    int64_t Id = 0;
    std::string Name;
    std::string ConfFileName;
    std::string RawSourceDirectory;
    std::string DownloadDirectory;
    int32_t DownloadCapacity = 0;
    int32_t DownloadStatus = 0;
    std::string DownloadReport;
    void Clear() { *this = {}; }
};

struct TWulEntrySeriesQuantity {
    int64_t Id = 0;
    std::string Name;
    int32_t Status = 0;
    std::string Report;
    std::string RawSourceDirectory;
    std::string DownloadDirectory;
    int32_t DownloadStatus = 0;
    std::string DownloadReport;
    int32_t ExecuteCount = 0;          // frames in status 4
    int32_t SuccessCount = 0;          // 5
    int32_t FailedCount = 0;           // 6
    int32_t DownloadSuccessCount = 0;  // frames with download status 2
    int32_t DownloadFailedCount = 0;   // 3
    void Clear() { *this = {}; }
};

struct TWulEntrySeriesSpec {
    int64_t Id = 0;
    std::string Name;
    int32_t Status = 0;
    std::string Report;
    int64_t ConfFileId = 0;
    std::string ConfFileOriginFileName;
    std::string RawSourceDirectory;
    std::string DownloadDirectory;
    int32_t DownloadStatus = 0;
    std::string DownloadReport;
    void Clear() { *this = {}; }
};

// The twelve frame counters of a project, in the order the statistic query gives them.
struct TWulFitsFileCounters {
    int32_t All = 0;
    int32_t Status[7] = {};  // frames in status 0 to 6
    int32_t NoDownload = 0;  // frames without a download status
    int32_t Download[3] = {};  // frames in download status 1 to 3
    void Clear() { *this = {}; }
};

// ---- Lists ----

// A list of owned entries with value semantics: adding stores a copy, reading copies
// the stored entry out. Stored entries keep their address until they are deleted, so a
// cache may point at them while the list grows. An index outside 0 to Count() - 1 throws
// std::out_of_range.
template <typename T>
class TWulEntryList {
public:
    using Entry = T;

    int Count() const { return static_cast<int>(items_.size()); }
    void Clear() { items_.clear(); }
    void Delete(int index) { items_.erase(items_.begin() + Checked(index)); }
    int Add(const T& entry) {
        items_.push_back(std::make_unique<T>(entry));
        return Count() - 1;
    }
    T Get(int index) const { return *items_[Checked(index)]; }
    void Put(int index, const T& entry) { *items_[Checked(index)] = entry; }

protected:
    size_t Checked(int index) const {
        if (index < 0 || index >= Count())
            throw std::out_of_range("List index (" + std::to_string(index) + ") out of bounds");
        return static_cast<size_t>(index);
    }
    std::vector<std::unique_ptr<T>> items_;
};

// Walks a list from its first entry; the count is read at every step, so entries added
// meanwhile are visited too.
template <typename List>
class TWulEntryListEnumerator {
public:
    explicit TWulEntryListEnumerator(const List& list) : list_(&list) {}
    bool MoveNext() { return ++position_ < list_->Count(); }
    typename List::Entry Current() const { return list_->Get(position_); }

private:
    const List* list_;
    int position_ = -1;
};

class TWulEntryRawSourceList;
class TWulEntryFitsFileInputList;
class TWulEntryFitsFileOutputList;
class TWulEntrySeriesPullList;
using TWulEntryRawSourceListEnumerator = TWulEntryListEnumerator<TWulEntryRawSourceList>;
using TWulEntryFitsFileInputListEnumerator = TWulEntryListEnumerator<TWulEntryFitsFileInputList>;
using TWulEntryFitsFileOutputListEnumerator = TWulEntryListEnumerator<TWulEntryFitsFileOutputList>;
using TWulEntrySeriesPullListEnumerator = TWulEntryListEnumerator<TWulEntrySeriesPullList>;

class TWulEntryRawSourceList : public TWulEntryList<TWulEntryRawSource> {
public:
    TWulEntryRawSourceListEnumerator GetEnumerator() const { return TWulEntryRawSourceListEnumerator(*this); }
};

class TWulEntryFitsFileSearchList : public TWulEntryList<TWulEntryFitsFileSearch> {
public:
    // An empty list, then count cleared entries.
    explicit TWulEntryFitsFileSearchList(int count = 0);
    // The stored entry itself, valid until it is deleted.
    TWulEntryFitsFileSearch* ItemPtr(int index) { return items_[Checked(index)].get(); }
    bool Sorted() const { return sorted_; }
    // Stores the flag; true sorts the list at once by OriginFileName (CompareFileNames).
    void SetSorted(bool value);
    // Index of the entry for the file among the indexes 0 to lastIndex (below 0: the
    // last entry), or -1. Sorted: binary search with CompareFileNames, so entries added
    // after the last sort may be missed; unsorted: the names as written, from the start.
    int IndexOf(const std::string& fileName, int lastIndex) const;
    // IndexOf on a sorted list for a file whose links the caller has resolved already.
    int IndexOfResolved(const std::string& resolvedName, int lastIndex) const;
    // Add of an entry whose OriginFileName resolves to resolvedName, which is kept.
    int AddResolved(const TWulEntryFitsFileSearch& entry, std::string resolvedName);
    void Delete(int index);
    void Clear();

private:
    // An entry's name with its links resolved, kept with the name it was made from so
    // that an entry renamed in place is resolved again.
    struct TKey {
        std::string Name;
        std::string Resolved;
    };
    // The resolved name of entry index; resolving costs system calls per path part, so
    // it is done once per name, not at every comparison. Not for use by two threads.
    const std::string& KeyAt(size_t index) const;

    bool sorted_ = false;
    // Parallel to the entries (a default key is right for an empty name); may be shorter.
    mutable std::vector<TKey> keys_;
    // Entries in order at the end of the last sort; those appended since follow them.
    size_t sortedCount_ = 0;
};

class TWulEntryFitsFileRegisterList : public TWulEntryList<TWulEntryFitsFileRegister> {};

class TWulEntryFitsFilePullList : public TWulEntryList<TWulEntryFitsFilePull> {
public:
    int IndexOfRegId(int64_t regId) const;
    int IndexOfRegName(const std::string& regName, int64_t confFileId) const;
};

class TWulEntryFitsFileInputList : public TWulEntryList<TWulEntryFitsFileInput> {
public:
    TWulEntryFitsFileInputListEnumerator GetEnumerator() const { return TWulEntryFitsFileInputListEnumerator(*this); }
};

class TWulEntryFitsFileOutputList : public TWulEntryList<TWulEntryFitsFileOutput> {
public:
    TWulEntryFitsFileOutputListEnumerator GetEnumerator() const {
        return TWulEntryFitsFileOutputListEnumerator(*this);
    }
};

class TWulEntryFitsFileDownloadList : public TWulEntryList<TWulEntryFitsFileDownload> {};

class TWulEntrySeriesPullList : public TWulEntryList<TWulEntrySeriesPull> {
public:
    int IndexOfId(int64_t id) const;
    TWulEntrySeriesPullListEnumerator GetEnumerator() const { return TWulEntrySeriesPullListEnumerator(*this); }
};

class TWulEntrySeriesDownloadList : public TWulEntryList<TWulEntrySeriesDownload> {};

}  // namespace wul
