// The downloader: the results of every finished series, one per processed frame plus
// the series result with its configuration, into a folder of the series below the
// project's download folder.
#include <algorithm>
#include <filesystem>

#include "projectmanager/database/uWulDatabase.h"
#include "projectmanager/service/uWulService.h"
#include "projectmanager/workers/uWulWorkers.h"

namespace wul {

namespace {

// Subfolder of the series folder that takes the series result; frame results go into the series
// folder itself.
constexpr const char* ResultFolder = "vastrel";

// Decides whether PrepareSeries stores a series again, so a field that PrepareSeries may change
// has to be compared here or its change would be lost.
bool SameDownload(const TWulEntrySeriesDownload& a, const TWulEntrySeriesDownload& b) {
    return a.Id == b.Id && a.Name == b.Name && a.ConfFileName == b.ConfFileName &&
           a.RawSourceDirectory == b.RawSourceDirectory && a.DownloadDirectory == b.DownloadDirectory &&
           a.DownloadCapacity == b.DownloadCapacity && a.DownloadStatus == b.DownloadStatus &&
           a.DownloadReport == b.DownloadReport;
}

std::string WithSeparator(const std::string& dir) {
    return !dir.empty() && dir.back() == '/' ? dir : dir + "/";
}

// With the error code, a path that cannot be examined counts as no folder instead of throwing.
bool IsDir(const std::string& dir) {
    std::error_code error;
    return std::filesystem::is_directory(dir, error);
}

}  // namespace

TDownloader::TDownloader(TWorkerHost& host) : TWorker(host) {}

// Finish is called here because the clients and overrides of this class are already gone when the
// base destructor runs.
TDownloader::~TDownloader() { Finish(); }

TWorker* TDownloader::CreateFrom() { return Create<TDownloader>(Host(), this); }

void TDownloader::DoInitialize() {
    SetInterval(DownloadInterval);
    database_ = NewDatabaseClient();
    service_ = NewServiceClient();
}

void TDownloader::DoFinalize() {
    service_.reset();
    database_.reset();
}

std::string TDownloader::SeriesFolderName(const std::string& name, int64_t id) {
    // The name comes from the service: it must not lead out of the download folder.
    std::string folder = name;
    for (char& c : folder)
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    // A name of only dots and spaces, such as "..", is replaced by the id. With id 42, ".."
    // becomes "42", while "a/b" becomes "a_b".
    if (folder.find_first_not_of(". ") == std::string::npos) folder.clear();
    return folder.empty() ? std::to_string(id) : folder;
}

// One pass over all series. The download folder, source folders and series are read afresh, so
// changes in the database take effect on the next pass. The helpers share series_, seriesIndex_
// and frames_, so the index must be set and the frames loaded before they run.
void TDownloader::DoStep() {
    Snooze(StepSnoozeMs);
    downloadRoot_ = database_->SelectDownloadDirectory();
    Snooze(StepSnoozeMs);
    rawSourceDirs_.clear();
    database_->SelectRawSourceDirectories([this](const std::string& dir) { rawSourceDirs_.push_back(dir); });
    Snooze(StepSnoozeMs);
    series_.Clear();
    database_->SelectSeriesDownloads([this](const TWulEntrySeriesDownload& series) { series_.Add(series); });
    for (seriesIndex_ = 0; seriesIndex_ < series_.Count(); ++seriesIndex_) {
        if (!PrepareSeries()) continue;
        Snooze(StepSnoozeMs);
        frames_.Clear();
        database_->SelectFitsFilesDownload(series_.Get(seriesIndex_).Id,
                                           [this](const TWulEntryFitsFileDownload& frame) { frames_.Add(frame); });
        // The series result is asked for only when no frame failed. Otherwise the series stays at
        // status 1, and the next pass retries the frames not yet at 2.
        if (FetchFrameResults() && FetchSeriesResult()) RenameConfFile();
    }
}

// Brings a series to status 1, meaning there is work to do, and returns whether it is there.
// Status 2 means finished and 3 failed; a failed series passes through the folder steps again on
// the next pass, so it is retried.
bool TDownloader::PrepareSeries() {
    Snooze(StepSnoozeMs);
    const TWulEntrySeriesDownload stored = series_.Get(seriesIndex_);
    TWulEntrySeriesDownload series = stored;
    series.DownloadCapacity = database_->CountSeriesFitsFiles(series.Id);
    if (series.DownloadStatus == 2) {
        // A changed frame count reopens a finished series. If 10 frames were stored and 12 are
        // counted now, it goes back to 1, and FetchFrameResults skips the frames already at 2.
        if (series.DownloadCapacity != stored.DownloadCapacity) {
            series.DownloadStatus = 1;
            series.DownloadReport.clear();
        }
    } else if (!downloadRoot_.empty() || !series.DownloadDirectory.empty()) {
        // The folder is chosen once and stored, so a later change of the download root does not
        // move a series that already has one.
        if (series.DownloadDirectory.empty()) {
            // Finds the shortest source folder that holds the series, to rebuild the path below
            // it. With sources /raw and /raw/night, a series in /raw/night/m31 and the download
            // root /dl, relative is "/night/m31" and the series goes below /dl/night/m31. If no
            // source folder holds it, relative is empty and the series goes directly below the
            // root.
            std::string root = series.RawSourceDirectory;
            for (const std::string& dir : rawSourceDirs_)
                if (DirInDir(root, dir) && dir.size() < root.size()) root = dir;
            const std::string relative = series.RawSourceDirectory.substr(root.size());
            series.DownloadDirectory =
                WithSeparator(downloadRoot_ + relative) + SeriesFolderName(series.Name, series.Id);
        }
        std::error_code error;
        std::filesystem::create_directories(WithSeparator(series.DownloadDirectory) + ResultFolder, error);
        // The error code is not consulted; what counts is that both folders exist now, whether
        // just made or already there.
        if (IsDir(series.DownloadDirectory) && IsDir(WithSeparator(series.DownloadDirectory) + ResultFolder)) {
            series.DownloadStatus = 1;
            series.DownloadReport.clear();
        } else {
            series.DownloadStatus = 3;
            series.DownloadReport = "Failed to create directory";
        }
    }
    // Writes to the database only on a change, and updates the list too, because the later steps
    // read the series from there.
    if (!SameDownload(series, stored)) {
        database_->UpdateSeriesDownload(series);
        series_.Put(seriesIndex_, series);
    }
    return series.DownloadStatus == 1;
}

// Fetches each frame not yet at status 2 and returns false if one fails, but still tries the rest.
// With no frames it returns true, so the series result is fetched anyway.
bool TDownloader::FetchFrameResults() {
    Snooze(StepSnoozeMs);
    const TWulEntrySeriesDownload series = series_.Get(seriesIndex_);
    bool result = true;
    for (int i = 0; i < frames_.Count(); ++i) {
        TWulEntryFitsFileDownload frame = frames_.Get(i);
        if (frame.DownloadStatus == 2) continue;
        Snooze(StepSnoozeMs);
        frame.DownloadStatus = 1;
        frame.DownloadReport.clear();
        // Stored before the download starts, so a frame cut short by the program's end is left at
        // 1 and fetched again.
        database_->UpdateFitsFileDownload(frame);
        if (service_->DownloadIntraFrameResult(ProjectId(), series.Id, frame.ResId, series.DownloadDirectory)) {
            frame.DownloadStatus = 2;
        } else {
            frame.DownloadStatus = 3;
            frame.DownloadReport = service_->LastError();
            result = false;
        }
        database_->UpdateFitsFileDownload(frame);
        frames_.Put(i, frame);
    }
    return result;
}

// Status 2 is set only after the service reports success, and it is what makes PrepareSeries pass
// the series over from then on. After a failure the report keeps the service's error until the
// next attempt clears it.
bool TDownloader::FetchSeriesResult() {
    Snooze(StepSnoozeMs);
    TWulEntrySeriesDownload series = series_.Get(seriesIndex_);
    series.DownloadStatus = 1;
    series.DownloadReport.clear();
    database_->UpdateSeriesDownload(series);
    if (service_->DownloadInterFrameResult(ProjectId(), series.Id, WithSeparator(series.DownloadDirectory) + ResultFolder)) {
        series.DownloadStatus = 2;
    } else {
        series.DownloadStatus = 3;
        series.DownloadReport = service_->LastError();
    }
    series_.Put(seriesIndex_, series);
    database_->UpdateSeriesDownload(series);
    return series.DownloadStatus == 2;
}

// Gives the downloaded configuration the file name recorded in ConfFileName. It runs after the
// series is stored as finished, so a rename that fails is not tried again on the next pass.
void TDownloader::RenameConfFile() {
    const TWulEntrySeriesDownload series = series_.Get(seriesIndex_);
    const std::filesystem::path folder = WithSeparator(series.DownloadDirectory) + ResultFolder;
    std::error_code error;
    std::vector<std::filesystem::path> confs;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".conf" && it->is_regular_file(error)) confs.push_back(it->path());
    if (confs.empty()) return;
    // "First" as the platform lists them is arbitrary; take the first by name.
    std::sort(confs.begin(), confs.end());
    // Only the last part of the recorded path is used: "/conf/a/x.conf" gives "x.conf" in the
    // result folder.
    const std::string target = std::filesystem::path(series.ConfFileName).filename().string();
    if (target.empty()) return;
    std::filesystem::rename(confs.front(), folder / target, error);  // a failed rename is ignored
}

}  // namespace wul
