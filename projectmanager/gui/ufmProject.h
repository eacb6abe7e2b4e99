#pragma once
// The page of one project in a tab of the main window. It holds the project's lock for
// its whole life and owns the project's five workers (searcher, registrar, puller,
// downloader, renderer); workers that end because of their age are replaced until the
// page is closing. A close request is answered once no worker runs any more.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "projectmanager/entries/uWulEntries.h"
#include "projectmanager/workers/uWulWorkers.h"
#include "uProjectGrids.h"
#include "uWulControls.h"

class QAction;
class QMenu;
class QTableWidget;

namespace wul {

class TfmProject : public TForm, public TWorkerHost {
    Q_OBJECT
public:
    using TCloseCallback = std::function<void(TfmProject* page)>;
    using TWorker = wul::TWorker;
    using TSearcher = wul::TSearcher;
    using TRegistrar = wul::TRegistrar;
    using TPuller = wul::TPuller;
    using TDownloader = wul::TDownloader;
    using TRenderer = wul::TRenderer;
    using EProject = wul::EProject;

    // The workers' slots, in the order they are made.
    enum TSlot { wsSearcher, wsRegistrar, wsPuller, wsDownloader, wsRenderer, WorkerSlots };

    // Takes the project's lock without waiting (EProject "Some thread is already working
    // with project %d" when another page or thread holds it) and starts the workers.
    TfmProject(int64_t projectId, TWulProjectStatus status, QWidget* parent = nullptr);
    // Frees the workers (each ends its thread first), then the lock.
    ~TfmProject() override;

    int64_t ProjectId() const { return projectId_; }
    TWulProjectStatus ProjectStatus() const { return status_; }
    // The caption of the page's tab.
    QString Caption() const;
    // Stores the callback and the stop flag and ends the workers; the callback runs once,
    // from the event loop, when none runs any more. A second request is ignored.
    void RequestClose(TCloseCallback callback, bool stop);
    bool CloseRequested() const { return static_cast<bool>(CloseCallback); }
    bool StopRequested() const { return StopOnClose; }

    // The current worker of a slot; none after it was cleared while closing.
    TWorker* Worker(TSlot slot) const { return workers_[slot]; }
    int32_t WorkerCount = 0;
    int32_t PendingPauses = 0;
    int32_t NewStatus = 0;
    bool StopOnClose = false;
    TCloseCallback CloseCallback;
    int64_t DownloadSeriesId = 0;
    std::string DownloadSeriesName;
    std::string DownloadDir;
    bool Busy() const { return busy_; }

    TLabel* lblSpec;
    QLabel* lblStatus;
    QTableWidget* grdFrames;
    QTableWidget* grdSeries;
    QList<QAction*> actlMain;
    QMenu* pmMain;
    QAction* actStopProject;
    QAction* actBrowseSeries;
    QAction* actDownloadSeries;
    QAction* actDownloadAllSeries;
    QAction* actDetailsRawSources;
    QAction* actDetailsSeries;
    QAction* actDetailsFrames;

    // Stop of the project: asks, then pauses registrar, puller and renderer; once all
    // three confirmed, the project is closed on the service and in the database.
    void StartUpdateProjectStatus();
    void CompleteUpdateProjectStatus();
    // Closes (1) or opens (0) the project on the service and, only if it agreed, in the
    // database. Failures change nothing and are not reported.
    void ApplyProjectStatus(int32_t status);
    // Download of the selected series (DownloadSeriesId, DownloadSeriesName) or of all
    // series (id 0): asks for a folder, then StartDownloadSeries with it.
    void StartDownloadSeries();
    // Checks the chosen folder (it exists and shares no root with a raw-source folder),
    // then pauses downloader and renderer; errors are shown, not raised.
    void StartDownloadSeries(const std::string& chosen);
    void CompleteDownloadSeries();
    void SetBusy(bool busy);
    // Pauses the worker of the slot with the feedback; an ended or missing worker
    // confirms at once (queued).
    void PauseWorker(TSlot slot, std::function<void()> feedback);
    void ResumeWorker(TSlot slot);

    // ---- TWorkerHost ----
    int64_t HostProjectId() const override { return projectId_; }
    QObject* Context() override { return this; }
    void WorkerStarted(TWorker* worker) override;
    void WorkerEnded(TWorker* worker) override;
    // The renderer's texts into the labels and grids (the series grid's first column
    // keeps the series id and download folder of each row).
    void ShowRendered(const TRendered& rendered) override;
    // Opens the selected series' download folder, or shows that it does not exist.
    void BrowseSeries();
    // The series object of a data row of grdSeries, or none.
    const TSeriesObject* SeriesObject(int row) const;
    // The series object of the selected row, or none.
    const TSeriesObject* SelectedSeries() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void WorkerTerminated(TWorker* worker);
    void CallOnTerminate();
    void UpdateActions();
    QAction* NewAction(const QString& caption, const QKeySequence& shortcut);

    std::unique_ptr<TWulProjectLocker> Locker;
    int64_t projectId_;
    TWulProjectStatus status_;
    TWorker* workers_[WorkerSlots] = {};
    bool busy_ = false;
    std::vector<std::unique_ptr<TSeriesObject>> seriesObjects_;
};

}  // namespace wul
