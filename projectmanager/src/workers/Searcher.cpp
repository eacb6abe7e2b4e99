// The searcher: every frame file below the raw-source folders becomes a frame row,
// checked as a FITS image; frames whose check failed are checked again at every step.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <set>

#include "projectmanager/database/uWulDatabase.h"
#include "projectmanager/files/uWulFitsFile.h"
#include "projectmanager/sysutils/uWulSysUtils.h"
#include "projectmanager/workers/uWulWorkers.h"

namespace wul {

namespace {

constexpr uint32_t FlushSnoozeMs = 20;
constexpr int64_t CheckEveryFiles = 100;
constexpr int64_t FlushEveryFiles = 1000;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The name endings of a mask such as "*.fits;*.fit".
std::vector<std::string> MaskEndings(const std::string& mask) {
    std::vector<std::string> endings;
    size_t start = 0;
    while (start <= mask.size()) {
        size_t end = mask.find(';', start);
        if (end == std::string::npos) end = mask.size();
        std::string part = TrimText(mask.substr(start, end - start));
        if (part.rfind('*', 0) == 0) part.erase(0, 1);
        if (!part.empty()) endings.push_back(Lower(part));
        start = end + 1;
    }
    return endings;
}

bool EndsWithAny(const std::string& name, const std::vector<std::string>& endings) {
    const std::string lower = Lower(name);
    for (const std::string& e : endings)
        if (lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) return true;
    return false;
}

}  // namespace

TSearcher::TSearcher(TWorkerHost& host) : TWorker(host) {}

TSearcher::~TSearcher() { Finish(); }

TWorker* TSearcher::CreateFrom() { return Create<TSearcher>(Host(), this); }

void TSearcher::AddRawSourceDir(std::vector<std::string>& dirs, const std::string& dir) {
    for (std::string& listed : dirs) {
        if (DirsShareRoot(listed, dir) && listed.size() > dir.size()) {
            listed = dir;
            return;
        }
    }
    dirs.push_back(dir);
}

bool TSearcher::MatchesMask(const std::string& fileName, const std::string& mask) {
    return EndsWithAny(std::filesystem::path(fileName).filename().string(), MaskEndings(mask));
}

void TSearcher::DoInitialize() {
    SetInterval(SearchInterval);
    database_ = NewDatabaseClient();
    // A frame row lost with the machine is found again at the next step; a commit that
    // waits for the disk costs more than the batch's whole walk.
    {
        std::lock_guard<TWulDatabase::TLocker> guard(database_->Database().Locker());
        database_->Database().SyncAtCheckpoints();
    }
    cache_ = std::make_unique<TCache>(CacheCapacity, CacheFlushInterval);
    dirs_.clear();
    database_->SelectRawSourceDirectories([this](const std::string& dir) { AddRawSourceDir(dirs_, dir); });
    frames_ = std::make_unique<TWulEntryFitsFileSearchList>();
    database_->SelectFitsFilesSearch([this](const TWulEntryFitsFileSearch& frame) { frames_->Add(frame); });
    frames_->SetSorted(true);
    masks_ = MaskEndings(TWulFitsFile::FileMask());
}

void TSearcher::DoFinalize() {
    cache_.reset();
    frames_.reset();
    database_.reset();
}

void TSearcher::DoStep() {
    cache_->SetOnFlush([this](TCache& cache) { FlushRecheck(cache); });
    for (int i = 0; i < frames_->Count(); ++i)
        if (frames_->ItemPtr(i)->Status == 1) cache_->Add(frames_->ItemPtr(i));
    cache_->Flush(true);

    filesFound_ = 0;
    cache_->SetOnFlush([this](TCache& cache) { FlushNew(cache); });
    try {
        for (const std::string& dir : dirs_) {
            SearchDir(dir);
            cache_->Flush(true);
        }
    } catch (...) {
        // Files found since the last flush (a pause or stop in the walk) leave the list,
        // which stays sorted, and are found again as new.
        DropBatch(*cache_);
        cache_->SetOnFlush({});
        cache_->Flush(true);
        throw;
    }
}

void TSearcher::SearchDir(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, error);
    // The walk does not follow linked folders, so a file that is no link itself resolves
    // to its folder's resolved name and its own: one resolution per folder, not per file.
    std::string folder;
    std::string resolvedFolder;
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code statError;
        if (!entry.is_regular_file(statError)) continue;
        const std::string fileName = entry.path().filename().string();
        if (!EndsWithAny(fileName, masks_)) continue;
        const std::string name = entry.path().string();
        if (entry.is_symlink(statError) || statError) {
            FileFound(name, ResolvedFileName(name));
            continue;
        }
        std::string parent = entry.path().parent_path().string();
        if (parent != folder) {
            resolvedFolder = ResolvedFileName(parent);
            folder = std::move(parent);
        }
        FileFound(name, (fs::path(resolvedFolder) / fileName).string());
    }
}

void TSearcher::FileFound(const std::string& fileName, std::string resolvedName) {
    ++filesFound_;
    if (filesFound_ % CheckEveryFiles == 0) Snooze(FlushSnoozeMs);
    if (filesFound_ % FlushEveryFiles == 0) cache_->Flush(true);
    const int sortedCount = frames_->Count() - cache_->Count();
    // An empty sorted part holds nothing (a last index below 0 would mean the whole list).
    if (sortedCount > 0 && frames_->IndexOfResolved(resolvedName, sortedCount - 1) >= 0) return;
    TWulEntryFitsFileSearch entry;
    entry.OriginFileName = fileName;
    const int index = frames_->AddResolved(entry, std::move(resolvedName));
    cache_->Add(frames_->ItemPtr(index));
}

void TSearcher::FlushRecheck(TCache& cache) {
    Snooze(FlushSnoozeMs);
    for (int32_t i = 0; i < cache.Count() && !Terminated(); ++i) {
        TCache::TItem& item = *cache.Items(i);
        item.Data.Report.clear();
        std::string report;
        if (TWulFitsFile::CheckFile(item.Data.OriginFileName, report)) {
            item.Data.Status = 0;
            item.Data.Report.clear();
        } else {
            item.Data.Report = report;
        }
    }
    if (Terminated() || !cache.HasChanges()) return;
    Snooze(FlushSnoozeMs);
    database_->StartTransaction();
    for (int32_t i = 0; i < cache.Count(); ++i) {
        TCache::TItem& item = *cache.Items(i);
        if (!(item.Data == *item.Ptr)) database_->UpdateFitsFileSearch(item.Data);
    }
    database_->Commit();
    for (int32_t i = 0; i < cache.Count(); ++i) *cache.Items(i)->Ptr = cache.Items(i)->Data;
}

void TSearcher::FlushNew(TCache& cache) {
    try {
        Snooze(FlushSnoozeMs);
        for (int32_t i = 0; i < cache.Count() && !Terminated(); ++i) {
            TCache::TItem& item = *cache.Items(i);
            std::string report;
            const bool ok = TWulFitsFile::CheckFile(item.Data.OriginFileName, report);
            item.Data.Status = ok ? 0 : 1;
            item.Data.Report = ok ? std::string() : report;
        }
        if (Terminated()) {
            DropBatch(cache);
            return;
        }
        Snooze(FlushSnoozeMs);
        database_->StartTransaction();
        for (int32_t i = 0; i < cache.Count(); ++i) {
            TCache::TItem& item = *cache.Items(i);
            item.Data.Id = database_->InsertFitsFile(item.Data);
        }
        database_->Commit();
    } catch (...) {
        DropBatch(cache);
        throw;
    }
    for (int32_t i = 0; i < cache.Count(); ++i) *cache.Items(i)->Ptr = cache.Items(i)->Data;
    frames_->SetSorted(true);
}

void TSearcher::DropBatch(TCache& cache) {
    std::set<const TWulEntryFitsFileSearch*> batch;
    for (int32_t i = 0; i < cache.Count(); ++i) batch.insert(cache.Items(i)->Ptr);
    // The batch sits unsorted at the end of the list.
    for (int i = frames_->Count() - 1; i >= 0 && !batch.empty(); --i) {
        if (batch.erase(frames_->ItemPtr(i)) == 0) break;
        frames_->Delete(i);
    }
}

}  // namespace wul
