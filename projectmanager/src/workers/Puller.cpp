// The puller: the service's statistic of the project merged into its database (project
// status, frame statuses and results, the series the service formed).
#include "projectmanager/database/uWulDatabase.h"
#include "projectmanager/log/uWulLog.h"
#include "projectmanager/service/uWulService.h"
#include "projectmanager/workers/uWulWorkers.h"

namespace wul {

namespace {

// Result files carry this prefix before the registration name of their frame.
constexpr size_t ResultPrefixLength = 5;  // "STEP-"

// Tells whether the service's copy of a series differs from the database's in one of these five
// fields; when none does, the second pass of ApplySeriesStatistic() writes nothing for it.
bool SameSeries(const TWulEntrySeriesPull& a, const TWulEntrySeriesPull& b) {
    return a.Id == b.Id && a.Name == b.Name && a.ConfFileId == b.ConfFileId && a.Status == b.Status &&
           a.Report == b.Report;
}

}  // namespace

TPuller::TPuller(TWorkerHost& host) : TWorker(host) {}

// Finish() belongs here and not only in the base destructor: it calls the virtual DoFinalize(),
// which no longer reaches this class once ~TWorker runs.
TPuller::~TPuller() { Finish(); }

TWorker* TPuller::CreateFrom() { return Create<TPuller>(Host(), this); }

void TPuller::DoInitialize() {
    SetInterval(PullInterval);
    database_ = NewDatabaseClient();
    service_ = NewServiceClient();
    // The cache holds list indexes, not entries. Frames, series inserts and series updates share
    // it in turn, each setting its own flush callback first.
    cache_ = std::make_unique<TWulIntegerCache>(CacheCapacity, CacheFlushInterval);
}

void TPuller::DoFinalize() {
    cache_.reset();
    service_.reset();
    database_.reset();
}

// Without a statistic the database stays untouched, and the next step asks again.
void TPuller::DoStep() {
    if (!GetStatistic()) return;
    SaveProjectStatus();
    ApplyFitsFileStatistic();
    ApplySeriesStatistic();
}

bool TPuller::GetStatistic() {
    inputs_.Clear();
    outputs_.Clear();
    series_.Clear();
    try {
        int32_t closed = 0;
        if (!service_->GetStatistic(ProjectId(), closed, inputs_, outputs_, series_)) return false;
        // Only the value 1 counts as closed; every other value leaves the project open.
        projectStatus_ = closed == 1 ? 1 : 0;
        return true;
    } catch (const std::exception& error) {
        // A failed request costs one step only. Left uncaught, the exception would reach run() and
        // end the worker.
        WulLogFmt("TfmProject.TPuller.GetStatistic(), Project %lld, %s, %s", static_cast<long long>(ProjectId()),
                  ExceptionClassName(error).c_str(), error.what());
        return false;
    }
}

void TPuller::SaveProjectStatus() {
    Snooze(StepSnoozeMs);
    database_->UpdateProjectStatus(projectStatus_ == 1 ? lpsClose : lpsOpen);
}

void TPuller::ApplyFitsFileStatistic() {
    Snooze(StepSnoozeMs);
    pulls_.Clear();
    database_->SelectFitsFilesPull([this](const TWulEntryFitsFilePull& pull) { pulls_.Add(pull); });
    Snooze(StepSnoozeMs);
    // One flag per database row, so a row changed by both an input and a result is queued once.
    std::vector<bool> marked(static_cast<size_t>(pulls_.Count()), false);
    for (int i = 0; i < inputs_.Count(); ++i) {
        const TWulEntryFitsFileInput input = inputs_.Get(i);
        const int index = pulls_.IndexOfRegId(input.Id);
        if (index < 0) continue;
        TWulEntryFitsFilePull pull = pulls_.Get(index);
        if (pull.Status == input.Status && pull.Report == input.Report) continue;
        pull.Status = input.Status;
        pull.Report = input.Report;
        // The entry is a copy, so it must be put back before the flush reads the list and before
        // the results loop looks at the same row.
        pulls_.Put(index, pull);
        marked[static_cast<size_t>(index)] = true;
    }
    for (int i = 0; i < outputs_.Count(); ++i) {
        const TWulEntryFitsFileOutput output = outputs_.Get(i);
        // The prefix is cut by length alone: "STEP-a.fits" gives "a.fits", and a name of five
        // characters or fewer gives an empty one.
        const std::string regName =
            output.OriginFileName.size() > ResultPrefixLength ? output.OriginFileName.substr(ResultPrefixLength) : "";
        const int index = pulls_.IndexOfRegName(regName, output.ConfFileId);
        if (index < 0) continue;
        TWulEntryFitsFilePull pull = pulls_.Get(index);
        // The series id decides whether a result is news for the row.
        if (pull.SeriesId == output.SeriesId) continue;
        pull.ResId = output.Id;
        pull.ResName = output.OriginFileName;
        pull.SeriesId = output.SeriesId;
        pulls_.Put(index, pull);
        marked[static_cast<size_t>(index)] = true;
    }
    Snooze(StepSnoozeMs);
    // Set before the first Add(), since the cache still carries the series callback of the
    // previous step.
    cache_->SetOnFlush([this](TWulIntegerCache& cache) { SaveFitsFileBatch(cache); });
    for (size_t i = 0; i < marked.size(); ++i)
        if (marked[i]) cache_->Add(static_cast<int32_t>(i));
    // Forces the rest out before the series use the cache; an index left over would be read
    // against the wrong list.
    cache_->Flush(true);
}

// Writes one batch in one transaction. The snooze comes before StartTransaction() because it may
// throw for a pause or stop, which must not leave a transaction open.
void TPuller::SaveFitsFileBatch(TWulIntegerCache& cache) {
    Snooze(StepSnoozeMs);
    database_->StartTransaction();
    for (int32_t i = 0; i < cache.Count(); ++i) database_->UpdateFitsFilePull(pulls_.Get(cache.Items(i)));
    database_->Commit();
}

void TPuller::ApplySeriesStatistic() {
    Snooze(StepSnoozeMs);
    dbSeries_.Clear();
    database_->SelectSeries([this](const TWulEntrySeriesPull& series) { dbSeries_.Add(series); });
    Snooze(StepSnoozeMs);
    // Every series the database lacks is inserted, whatever the two counts: a series that
    // vanished from the service must not hold back a new one.
    cache_->SetOnFlush([this](TWulIntegerCache& cache) { SaveSeriesBatch(cache, true); });
    for (int i = 0; i < series_.Count(); ++i) {
        const TWulEntrySeriesPull series = series_.Get(i);
        if (dbSeries_.IndexOfId(series.Id) >= 0) continue;
        // The series joins dbSeries_ before it is queued, so a second entry with the same id is
        // found there and not inserted twice.
        cache_->Add(dbSeries_.Add(series));
    }
    // Inserts must be out before the callback changes, or they would be written as updates.
    cache_->Flush(true);
    Snooze(StepSnoozeMs);
    cache_->SetOnFlush([this](TWulIntegerCache& cache) { SaveSeriesBatch(cache, false); });
    for (int i = 0; i < series_.Count(); ++i) {
        const TWulEntrySeriesPull series = series_.Get(i);
        const int index = dbSeries_.IndexOfId(series.Id);
        // Series inserted by the first pass already hold the service's values here, so they
        // compare equal and are not written again.
        if (index < 0 || SameSeries(dbSeries_.Get(index), series)) continue;
        dbSeries_.Put(index, series);
        cache_->Add(index);
    }
    cache_->Flush(true);
}

// Values are read from dbSeries_ at flush time, which is why callers store an entry there before
// they queue its index.
void TPuller::SaveSeriesBatch(TWulIntegerCache& cache, bool insert) {
    Snooze(StepSnoozeMs);
    database_->StartTransaction();
    for (int32_t i = 0; i < cache.Count(); ++i) {
        const TWulEntrySeriesPull series = dbSeries_.Get(cache.Items(i));
        if (insert)
            database_->InsertSeries(series);
        else
            database_->UpdateSeriesStatus(series);
    }
    database_->Commit();
}

}  // namespace wul
