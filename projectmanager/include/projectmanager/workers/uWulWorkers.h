#pragma once
// The worker threads of a project page. Each open project has five of them, each with
// its own database client (and service client where it talks to the service): the
// searcher records frame files below the raw-source folders, the registrar uploads
// configuration files and frames, the puller, the downloader and the renderer follow.
//
// A worker cycles DoStep, a sliced sleep of Interval ms and an age check until it is
// told to terminate. Pause and terminate requests are plain flags that the worker polls
// at least every 100 ms while it waits. It reaches its page only through synchronised
// calls (it waits until the page's thread has run them); a worker whose page goes away
// first is released from such a wait.
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "projectmanager/entries/uWulCaches.h"
#include "projectmanager/entries/uWulEntries.h"
#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

class TWulDatabaseClient;
class TWulServiceClient;
class TWorker;

// One series line of the page: the series' counts with the texts shown and the times
// its processing part and its download part last changed.
struct TSeriesStatus : TWulEntrySeriesQuantity {
    TWulDateTime ProcessingChangeTime{};
    TWulDateTime DownloadChangeTime{};
    std::string ProcessingStatusText, ProcessingCountsText, ProcessingIdleText;
    std::string DownloadStatusText, DownloadCountsText, DownloadIdleText;
};
using TSeriesStatuses = std::vector<TSeriesStatus>;

// Everything the page shows, computed by the renderer.
struct TRendered {
    std::string ProjectSpecText;
    std::string ProjectStatusText;
    // Stages search, registration, processing, downloading; failed, success, progress,
    // idle time.
    std::string Frames[4][4];
    TSeriesStatuses Series;
};

// What a worker needs of its page. Every call arrives in the thread of Context().
class TWorkerHost {
public:
    virtual ~TWorkerHost() = default;
    virtual int64_t HostProjectId() const = 0;
    // The object whose thread runs the synchronised calls (the page itself).
    virtual QObject* Context() = 0;
    // A worker was created and is about to start.
    virtual void WorkerStarted(TWorker* worker) = 0;
    // The worker's end notification; the worker waits until it has run.
    virtual void WorkerEnded(TWorker* worker) = 0;
    // The renderer's texts; the renderer waits until they are shown.
    virtual void ShowRendered(const TRendered& /*rendered*/) {}
};

class TWorker : public QThread {
public:
    // Raised only inside a worker to leave its current work.
    class ETerminated : public EWulError {
    public:
        using EWulError::EWulError;
        const char* ClassName() const noexcept override { return "ETerminated"; }
    };
    class EPaused : public EWulError {
    public:
        using EWulError::EWulError;
        const char* ClassName() const noexcept override { return "EPaused"; }
    };

    using TFeedback = std::function<void()>;
    using TClock = std::function<TWulDateTime()>;

    static constexpr size_t StackSize = 4194304;
    static constexpr uint32_t DefaultInterval = 1000;
    static constexpr int SleepSliceMs = 100;
    static constexpr std::chrono::minutes MaxAge{15};

    ~TWorker() override;

    // A new worker of the class for the host, started at once; with a predecessor, it
    // takes over from it.
    template <typename W>
    static W* Create(TWorkerHost& host, TWorker* predecessor = nullptr) {
        auto* worker = new W(host);
        worker->Launch(predecessor);
        return worker;
    }
    // A new worker of the same class as this one, taking over from it, started.
    virtual TWorker* CreateFrom() = 0;
    virtual const char* ClassName() const = 0;

    // ---- Main thread ----

    // Stores the feedback and sets Paused. A worker that has ended already confirms at
    // once: its feedback is queued for the host's thread.
    void Pause(TFeedback feedback);
    // Clears Paused and the feedback.
    void Resume();
    void Terminate() { requestInterruption(); }
    // Run by the host in its WorkerEnded: marks the worker ended and confirms a pause it
    // had not confirmed yet, so nobody waits for it for ever.
    void NotifyEnded();
    bool Ended() const { return ended_; }
    bool PauseConfirmed() const { return pauseConfirmed_; }

    // ---- Any thread ----

    int64_t ProjectId() const { return projectId_; }
    uint32_t Interval() const { return interval_; }
    void SetInterval(uint32_t interval) { interval_ = interval; }
    bool Paused() const { return paused_; }
    TWulDateTime StartTime() const { return startTime_; }
    // Set when the worker ended because of its age: the host replaces it and frees it.
    bool FreeOnTerminate() const { return freeOnTerminate_; }
    bool Terminated() const { return isInterruptionRequested(); }

    // The clock of the age checks (local time); tests replace it. Empty: the real one.
    static void SetClock(TClock clock);
    static TWulDateTime Now();

protected:
    explicit TWorker(TWorkerHost& host);

    virtual void TakeOver(TWorker* /*predecessor*/) {}
    virtual void DoInitialize() {}
    virtual void DoStep() {}
    virtual void DoFinalize() {}
    virtual void DoFeedback();

    void run() override;

    // Raises ETerminated or EPaused when told to; otherwise sleeps n ms in slices of at
    // most 100 ms, checking before each. With n 0 it only checks.
    void Snooze(uint32_t n);
    void CheckAndRaise() { Snooze(0); }
    void CheckAge();
    // Runs work in the host's thread and waits for it. False when the host released
    // the worker (it is going away) before the work ran.
    bool Synchronize(const std::function<void()>& work);

    // A database client of the worker's project; a connected service client, or
    // EProject "Failed to connect to the service[, reason]".
    std::unique_ptr<TWulDatabaseClient> NewDatabaseClient();
    std::unique_ptr<TWulServiceClient> NewServiceClient();

    TWorkerHost& Host() { return host_; }
    // The end of Destroy: ends the thread (terminate and wait), then DoFinalize, whose
    // errors are logged. Every class's destructor runs it while its own part exists.
    void Finish() noexcept;

private:
    struct TCall;
    void Launch(TWorker* predecessor);
    // Releases a worker that waits in Synchronize; the host is going away.
    void ReleaseWaits();

    TWorkerHost& host_;
    int64_t projectId_;
    std::atomic<uint32_t> interval_{DefaultInterval};
    std::atomic<bool> paused_{false};
    std::atomic<bool> freeOnTerminate_{false};
    TWulDateTime startTime_;
    std::mutex feedbackMutex_;
    TFeedback feedback_;
    // Main thread only.
    bool ended_ = false;
    bool pauseConfirmed_ = false;
    std::mutex callMutex_;
    std::shared_ptr<TCall> call_;
    bool released_ = false;
};

// The page's errors meant for the user (also the failed connection of a worker).
class EProject : public EWulError {
public:
    using EWulError::EWulError;
    const char* ClassName() const noexcept override { return "EProject"; }
};

// Records every frame file below the project's raw-source folders and checks it.
class TSearcher : public TWorker {
public:
    using TCache = TWulPointerCache<TWulEntryFitsFileSearch>;
    static constexpr uint32_t SearchInterval = 2000;
    static constexpr int32_t CacheCapacity = 100;
    static constexpr int32_t CacheFlushInterval = 500;

    explicit TSearcher(TWorkerHost& host);
    ~TSearcher() override;
    TWorker* CreateFrom() override;
    const char* ClassName() const override { return "TSearcher"; }

    // The folders a step searches, in order: a folder that shares a root with a longer
    // listed one replaces it; any other is appended.
    static void AddRawSourceDir(std::vector<std::string>& dirs, const std::string& dir);
    // True when the file name ends as one of the mask's "*.ext" parts, in any case.
    static bool MatchesMask(const std::string& fileName, const std::string& mask);

protected:
    void DoInitialize() override;
    void DoStep() override;
    void DoFinalize() override;

private:
    void SearchDir(const std::string& dir);
    // resolvedName: the file's name with its links resolved (ResolvedFileName).
    void FileFound(const std::string& fileName, std::string resolvedName);
    void FlushRecheck(TCache& cache);
    void FlushNew(TCache& cache);
    // Takes the entries of the pending items out of the frame list.
    void DropBatch(TCache& cache);

    std::unique_ptr<TWulDatabaseClient> database_;
    std::unique_ptr<TCache> cache_;
    std::vector<std::string> dirs_;
    std::unique_ptr<TWulEntryFitsFileSearchList> frames_;
    std::vector<std::string> masks_;
    int64_t filesFound_ = 0;
};

// Uploads the configuration file of each frame's folder and the frames waiting for it.
class TRegistrar : public TWorker {
public:
    static constexpr uint32_t RegisterInterval = 2000;
    static constexpr uint32_t FrameSnoozeMs = 10;

    explicit TRegistrar(TWorkerHost& host);
    ~TRegistrar() override;
    TWorker* CreateFrom() override;
    const char* ClassName() const override { return "TRegistrar"; }

protected:
    void DoInitialize() override;
    void DoStep() override;
    void DoFinalize() override;

private:
    bool RegisterConfFile(TWulEntryFitsFileRegister& frame);
    bool RegisterFitsFile(TWulEntryFitsFileRegister& frame);

    std::unique_ptr<TWulDatabaseClient> database_;
    std::unique_ptr<TWulServiceClient> service_;
    std::unique_ptr<TWulEntryRawSourceList> rawSources_;
    std::unique_ptr<TWulEntryFitsFileRegisterList> frames_;
};

// The statistic of the service into the database.
class TPuller : public TWorker {
public:
    static constexpr uint32_t PullInterval = 5000;
    explicit TPuller(TWorkerHost& host);
    ~TPuller() override;
    TWorker* CreateFrom() override;
    const char* ClassName() const override { return "TPuller"; }

    // The project status of the last statistic: 1 when the service closed the project.
    int32_t ProjectStatus() const { return projectStatus_; }

protected:
    void DoInitialize() override;
    void DoStep() override;
    void DoFinalize() override;

private:
    static constexpr int32_t CacheCapacity = 100;
    static constexpr int32_t CacheFlushInterval = 1000;
    static constexpr uint32_t StepSnoozeMs = 10;

    bool GetStatistic();
    void SaveProjectStatus();
    void ApplyFitsFileStatistic();
    void ApplySeriesStatistic();
    void SaveFitsFileBatch(TWulIntegerCache& cache);
    void SaveSeriesBatch(TWulIntegerCache& cache, bool insert);

    std::unique_ptr<TWulDatabaseClient> database_;
    std::unique_ptr<TWulServiceClient> service_;
    std::unique_ptr<TWulIntegerCache> cache_;
    TWulEntryFitsFilePullList pulls_;
    TWulEntrySeriesPullList dbSeries_;
    TWulEntryFitsFileInputList inputs_;
    TWulEntryFitsFileOutputList outputs_;
    TWulEntrySeriesPullList series_;
    int32_t projectStatus_ = 0;
};

// The results of finished series into their download folders.
class TDownloader : public TWorker {
public:
    static constexpr uint32_t DownloadInterval = 5000;
    explicit TDownloader(TWorkerHost& host);
    ~TDownloader() override;
    TWorker* CreateFrom() override;
    const char* ClassName() const override { return "TDownloader"; }

    // The series name as one folder name: separators replaced, "." and ".." refused;
    // the series id when nothing usable is left.
    static std::string SeriesFolderName(const std::string& name, int64_t id);

protected:
    void DoInitialize() override;
    void DoStep() override;
    void DoFinalize() override;

private:
    static constexpr uint32_t StepSnoozeMs = 10;

    bool PrepareSeries();
    bool FetchFrameResults();
    bool FetchSeriesResult();
    void RenameConfFile();

    std::unique_ptr<TWulDatabaseClient> database_;
    std::unique_ptr<TWulServiceClient> service_;
    std::string downloadRoot_;
    std::vector<std::string> rawSourceDirs_;
    TWulEntrySeriesDownloadList series_;
    TWulEntryFitsFileDownloadList frames_;
    int seriesIndex_ = 0;
};

// The texts the page shows.
class TRenderer : public TWorker {
public:
    static constexpr uint32_t RenderInterval = 3000;
    explicit TRenderer(TWorkerHost& host);
    ~TRenderer() override;
    TWorker* CreateFrom() override;
    const char* ClassName() const override { return "TRenderer"; }

    // "---" for none (not a number), else the percentage with one decimal, padded on
    // the left with zeros to six characters.
    static std::string ProgressText(double ratio);
    // Whole seconds as "h:nn:ss"; hours go beyond 24.
    static std::string IdleText(int64_t seconds);

protected:
    void TakeOver(TWorker* predecessor) override;
    void DoInitialize() override;
    void DoStep() override;
    void DoFinalize() override;

private:
    struct TStatisticRow {
        int32_t Failed = 0;
        int32_t Success = 0;
        double Ratio = 0;
        TWulDateTime ChangeTime{};
    };

    void RenderProjectSpec();
    void RenderFrameStatistics();
    void RenderSeriesStatuses();
    void MergeSeriesStatus(const TWulEntrySeriesQuantity& row);
    std::string IdleSince(TWulDateTime time) const;

    std::unique_ptr<TWulDatabaseClient> database_;
    TWulDateTime renderTime_{};
    TStatisticRow rows_[4];
    TRendered rendered_;
};

}  // namespace wul
