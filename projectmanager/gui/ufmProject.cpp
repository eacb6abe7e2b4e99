/*
 * Shows one project as a page with its description, status, frame grid and series grid, and keeps
 * five worker slots for it. Rendered texts come in through ShowRendered, which also rebuilds the
 * series objects that the menu actions read through SelectedSeries. Stopping the project and
 * choosing a download folder follow one pattern: mark the page busy, pause the workers concerned,
 * make the change when the last of them has reported its pause, then resume them. Closing is
 * asynchronous too: RequestClose terminates the workers, and once none is left running a queued
 * CallOnTerminate hands the page to the callback that frees it.
 */
#include "ufmProject.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMetaObject>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <set>
#include <vector>

#include "projectmanager/database/uWulDatabase.h"
#include "projectmanager/log/uWulLog.h"
#include "projectmanager/service/uWulService.h"
#include "projectmanager/sysutils/uWulDialogs.h"
#include "ufmProjectDetails.h"
#include "ufmRawSourcesDetails.h"

namespace wul {

namespace {

// Projects that have a page. The project lock is re-entrant, so a second page made in
// the thread of the first would pass it; this set keeps that page out too.
std::set<int64_t>& ProjectsWithPage() {
    // Returned by reference, so the constructor's insert and the destructor's erase work on the
    // same set.
    static std::set<int64_t> projects;
    return projects;
}

}  // namespace

// Takes the project for this page or throws EProject. The destructor does not run after a throw
// here, so the id enters the set only once both checks have passed; a refused second page
// therefore leaves the first page's entry alone. The set is tested before TryEnter, so a refused
// page does not enter the re-entrant lock a second time.
TfmProject::TfmProject(int64_t projectId, TWulProjectStatus status, QWidget* parent)
    : TForm(parent), projectId_(projectId), status_(status) {
    Locker = std::make_unique<TWulProjectLocker>(projectId);
    if (ProjectsWithPage().count(projectId) != 0 || !Locker->TryEnter())
        throw EProject("Some thread is already working with project " + std::to_string(projectId));
    ProjectsWithPage().insert(projectId);

    auto* layout = new QVBoxLayout(this);
    lblSpec = new TLabel(QString(), this);
    lblStatus = new QLabel(this);
    grdFrames = new QTableWidget(this);
    grdSeries = new QTableWidget(this);
    lblSpec->setAlignment(Qt::AlignCenter);
    // The description takes the page's width rather than widening the page; its download
    // folder gives way instead (showEvent).
    lblSpec->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblStatus->setAlignment(Qt::AlignCenter);
    SetupFramesGrid(grdFrames);
    // The grid looks up a row's series through this callback when it needs it, so it follows
    // seriesObjects_ as ShowRendered changes it and gets null for a row without an object.
    SetupSeriesGrid(grdSeries, [this](int row) { return SeriesObject(row); });
    layout->addWidget(lblSpec);
    layout->addWidget(lblStatus);
    layout->addWidget(grdFrames, 0, Qt::AlignHCenter);
    layout->addWidget(grdSeries, 1);

    pmMain = new QMenu(this);
    actStopProject = NewAction("Stop project", {});
    pmMain->addSeparator();
    actBrowseSeries = NewAction("Browse series", QKeySequence("Ctrl+O"));
    actDownloadSeries = NewAction("Download series as...", QKeySequence("Ctrl+S"));
    actDownloadAllSeries = NewAction("Download all series as...", QKeySequence("Ctrl+Shift+S"));
    pmMain->addSeparator();
    actDetailsRawSources = NewAction("Details by raw sources", QKeySequence("Ctrl+R"));
    actDetailsSeries = NewAction("Details by series", QKeySequence("Ctrl+I"));
    actDetailsFrames = NewAction("Details by all frames", QKeySequence("Ctrl+Shift+I"));
    // NewStatus is set before the start because the change is made later, in
    // CompleteUpdateProjectStatus, which reads it from the member.
    connect(actStopProject, &QAction::triggered, this, [this] {
        NewStatus = lpsClose;
        StartUpdateProjectStatus();
    });
    connect(actDetailsRawSources, &QAction::triggered, this, [this] { ShowRawSourcesDetails(projectId_); });
    connect(actDetailsFrames, &QAction::triggered, this, [this] { ShowProjectDetails(projectId_, 0); });
    connect(actDetailsSeries, &QAction::triggered, this, [this] {
        if (const TSeriesObject* series = SelectedSeries()) ShowProjectDetails(projectId_, series->SeriesId);
    });
    connect(actBrowseSeries, &QAction::triggered, this, &TfmProject::BrowseSeries);
    connect(actDownloadSeries, &QAction::triggered, this, [this] {
        const TSeriesObject* series = SelectedSeries();
        if (series == nullptr) return;
        // The id and name are kept in members because they are needed after this handler: the name
        // for the folder, the id again when the pauses are complete. If the name cannot be read,
        // no download is started.
        DownloadSeriesId = series->SeriesId;
        try {
            TWulDatabaseClient database(projectId_);
            DownloadSeriesName = database.SelectSeriesSpec(DownloadSeriesId).Name;
        } catch (const std::exception& error) {
            ShowError(Caption().toStdString(), error.what());
            return;
        }
        StartDownloadSeries();
    });
    connect(actDownloadAllSeries, &QAction::triggered, this, [this] {
        // Id 0 stands for all series; the later steps test it to choose between one series and the
        // whole project.
        DownloadSeriesId = 0;
        DownloadSeriesName.clear();
        StartDownloadSeries();
    });
    connect(grdSeries, &QTableWidget::itemSelectionChanged, this, &TfmProject::UpdateActions);
    connect(grdFrames, &QTableWidget::doubleClicked, actDetailsFrames, &QAction::trigger);
    connect(grdSeries, &QTableWidget::doubleClicked, actDetailsSeries, &QAction::trigger);
    UpdateActions();

    // The workers get a reference to the page, so they are created after its widgets and actions
    // exist.
    workers_[wsSearcher] = TWorker::Create<TSearcher>(*this);
    workers_[wsRegistrar] = TWorker::Create<TRegistrar>(*this);
    workers_[wsPuller] = TWorker::Create<TPuller>(*this);
    workers_[wsDownloader] = TWorker::Create<TDownloader>(*this);
    workers_[wsRenderer] = TWorker::Create<TRenderer>(*this);
    setWindowTitle(Caption());
}

// Ends the workers before anything they refer to goes away. Leaving them to QObject's own deletion
// of children would be too late, since the page's members are destroyed before that. The project
// is given up last, so another page can take it only when this one's workers are gone.
TfmProject::~TfmProject() {
    for (TWorker*& worker : workers_) {
        delete worker;
        worker = nullptr;
    }
    // Predecessors still being freed are children of the page: end them while the page
    // they report to still exists.
    std::vector<TWorker*> predecessors;
    // Collected first and deleted afterwards, because deleting a child changes the list being
    // walked.
    for (QObject* child : children())
        if (auto* worker = dynamic_cast<TWorker*>(child)) predecessors.push_back(worker);
    for (TWorker* worker : predecessors) delete worker;
    // The override cursor belongs to the whole application and would outlive a page freed while
    // busy.
    if (busy_) QApplication::restoreOverrideCursor();
    ProjectsWithPage().erase(projectId_);
    Locker->Leave();
}

QString TfmProject::Caption() const { return QString("Project %1").arg(projectId_); }

// Adds the action to the page, the menu and actlMain. The page needs it for the shortcut, which
// works while the focus is in the page or its children; SetBusy switches the actions through
// actlMain. Menu order is the order of the calls, and pmMain must exist before the first one.
QAction* TfmProject::NewAction(const QString& caption, const QKeySequence& shortcut) {
    auto* action = new QAction(caption, this);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(action);
    pmMain->addAction(action);
    actlMain.append(action);
    return action;
}

// The object stays owned by the page. The pointer holds only until ShowRendered drops the row, so
// it should not be kept across a return to the event loop.
const TSeriesObject* TfmProject::SeriesObject(int row) const {
    return row >= 0 && row < static_cast<int>(seriesObjects_.size()) ? seriesObjects_[static_cast<size_t>(row)].get()
                                                                      : nullptr;
}

// The selection is tested first because a table can keep a current row when nothing is selected.
const TSeriesObject* TfmProject::SelectedSeries() const {
    if (grdSeries->selectedItems().isEmpty()) return nullptr;
    return SeriesObject(grdSeries->currentRow());
}

// Sets the actions that depend on the selected series as well as on the busy state. The other
// actions are switched by SetBusy alone.
void TfmProject::UpdateActions() {
    const TSeriesObject* series = SelectedSeries();
    actDownloadSeries->setEnabled(!busy_ && series != nullptr);
    actDownloadAllSeries->setEnabled(!busy_);
    actBrowseSeries->setEnabled(!busy_ && series != nullptr && !series->DownloadDirectory.empty());
    actDetailsSeries->setEnabled(!busy_ && series != nullptr);
}

void TfmProject::contextMenuEvent(QContextMenuEvent* event) { pmMain->popup(event->globalPos()); }

void TfmProject::showEvent(QShowEvent* event) {
    TForm::showEvent(event);
    FitFramesGrid(grdFrames);
    // The download folder in the description gives way to the label's width.
    lblSpec->OnGetDisplayText = [](TLabel* sender, QString& text) {
        text = SpecDisplayText(text, sender->fontMetrics(), sender->width());
    };
    lblSpec->Refresh();
}

void TfmProject::resizeEvent(QResizeEvent* event) {
    TForm::resizeEvent(event);
    // The shortened folder text depends on the label's width, so it has to be worked out again
    // after a resize.
    lblSpec->Refresh();
}

// ---- Workers ----

void TfmProject::WorkerStarted(TWorker*) { ++WorkerCount; }

// The count goes down before WorkerTerminated tests it. With two workers running during a close,
// the first end leaves 1 and nothing more happens; the second leaves 0 and queues CallOnTerminate.
void TfmProject::WorkerEnded(TWorker* worker) {
    --WorkerCount;
    worker->NotifyEnded();
    WorkerTerminated(worker);
}

// A worker that frees itself on termination gives up its slot, normally to a successor it creates.
// During a close the slot becomes null instead, so no new worker starts and the destructor does
// not delete the old one through the slot. Other workers stay in their slots until the destructor
// deletes them.
void TfmProject::WorkerTerminated(TWorker* worker) {
    if (worker->FreeOnTerminate()) {
        for (TWorker*& slot : workers_) {
            if (slot != worker) continue;
            slot = CloseCallback ? nullptr : worker->CreateFrom();
            break;
        }
        // Deletion waits for the thread's finished signal, since a QThread must not be destroyed
        // while it is still running.
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    }
    if (WorkerCount <= 0 && CloseCallback)
        QMetaObject::invokeMethod(this, &TfmProject::CallOnTerminate, Qt::QueuedConnection);
}

// The first request wins; a later one is ignored along with its stop flag. CloseCallback doubles
// as the sign that the page is closing, so it is set before the workers are terminated and
// WorkerTerminated can see it.
void TfmProject::RequestClose(TCloseCallback callback, bool stop) {
    if (CloseCallback) return;
    CloseCallback = std::move(callback);
    StopOnClose = stop;
    if (WorkerCount <= 0) {
        // Queued even when no worker runs, so the page is not freed inside the caller's call to
        // RequestClose.
        QMetaObject::invokeMethod(this, &TfmProject::CallOnTerminate, Qt::QueuedConnection);
        return;
    }
    for (TWorker* worker : workers_)
        if (worker != nullptr) worker->Terminate();
}

void TfmProject::CallOnTerminate() {
    // A failure to set the status is logged and does not hold up the close.
    if (StopOnClose) {
        try {
            ApplyProjectStatus(lpsClose);
        } catch (const std::exception& error) {
            WulLogFmt("TfmProject.CallOnTerminate(), Project %lld, %s, %s", static_cast<long long>(projectId_),
                      ExceptionClassName(error).c_str(), error.what());
        }
    }
    // The callback frees the page.
    TCloseCallback callback = CloseCallback;
    // Called through the local copy, because the member is destroyed along with the page while the
    // call is still in progress.
    if (callback) callback(this);
}

// Status 0 becomes lpsOpen and any other value lpsClose. The service is asked first and the
// database written only after it has answered true, so without a connection or with a false answer
// the database keeps its old status and the method returns without an exception.
void TfmProject::ApplyProjectStatus(int32_t status) {
    const TWulProjectStatus value = status == 0 ? lpsOpen : lpsClose;
    TWulServiceClient service;
    if (!service.Connect()) return;
    if (!service.UpdateProjectStatus(projectId_, value)) return;
    TWulDatabaseClient database(projectId_);
    database.UpdateProjectStatus(value);
}

// An empty slot still gives its feedback, or PendingPauses would not reach zero. It is queued so
// that it cannot run while the caller is still looping over the slots.
void TfmProject::PauseWorker(TSlot slot, std::function<void()> feedback) {
    if (workers_[slot] != nullptr)
        workers_[slot]->Pause(std::move(feedback));
    else
        QMetaObject::invokeMethod(this, std::move(feedback), Qt::QueuedConnection);
}

void TfmProject::ResumeWorker(TSlot slot) {
    if (workers_[slot] != nullptr) workers_[slot]->Resume();
}

// ---- Stop of the project ----

void TfmProject::StartUpdateProjectStatus() {
    const std::string caption = Caption().toStdString();
    if (WulDialogs().Show(TWulDialogKind::Confirmation, caption,
                          "Do you really want to stop (set status to close) Project " + std::to_string(projectId_),
                          {"Yes", "No", "Cancel"}) != 0)
        return;
    try {
        SetBusy(true);
        // Must equal the number of slots in the loop below, and is set before the first pause
        // because each feedback counts it down: 3, 2, 1, and at 0 the status is changed.
        PendingPauses = 3;
        for (TSlot slot : {wsRegistrar, wsPuller, wsRenderer})
            PauseWorker(slot, [this] { CompleteUpdateProjectStatus(); });
    } catch (const std::exception& error) {
        WulLogFmt("TfmProject.StartUpdateProjectStatus(), Project %lld, %s, %s", static_cast<long long>(projectId_),
                  ExceptionClassName(error).c_str(), error.what());
        ShowError(caption, error.what());
    }
}

void TfmProject::CompleteUpdateProjectStatus() {
    // Feedback before the last one only counts; the change waits until all the requested pauses
    // are reported.
    if (--PendingPauses > 0) return;
    try {
        ApplyProjectStatus(NewStatus);
    } catch (const std::exception& error) {
        WulLogFmt("TfmProject.CompleteUpdateProjectStatus(), Project %lld, %s, %s",
                  static_cast<long long>(projectId_), ExceptionClassName(error).c_str(), error.what());
        ShowError(Caption().toStdString(),
                  "Failed to update project status " + std::to_string(projectId_) + ". " + error.what());
    }
    // Reached after a failed update as well, so the workers do not stay paused. The slots must be
    // the same ones that were paused.
    for (TSlot slot : {wsRegistrar, wsPuller, wsRenderer}) ResumeWorker(slot);
    SetBusy(false);
}

// ---- Rendered texts ----

void TfmProject::ShowRendered(const TRendered& rendered) {
    lblSpec->SetCaption(QString::fromStdString(rendered.ProjectSpecText));
    lblStatus->setText(QString::fromStdString(rendered.ProjectStatusText));
    // Repainting is held back while the cells are filled, so the grid is not drawn half updated.
    grdFrames->setUpdatesEnabled(false);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            // The four values go to columns 1 to 4; column 0 is not touched here. Items are
            // created at the first rendering and only get new text afterwards.
            QTableWidgetItem* item = grdFrames->item(row, column + 1);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignCenter);
                grdFrames->setItem(row, column + 1, item);
            }
            item->setText(QString::fromStdString(rendered.Frames[row][column]));
        }
    grdFrames->setUpdatesEnabled(true);
    grdSeries->setUpdatesEnabled(false);
    const int rows = static_cast<int>(rendered.Series.size());
    grdSeries->setRowCount(rows);
    // Keeps one object per row: a shorter list frees the surplus objects, a longer one adds null
    // entries that the loop below fills.
    seriesObjects_.resize(rendered.Series.size());
    const int rowHeight = SeriesRowHeight(grdSeries);
    for (int row = 0; row < rows; ++row) {
        const TSeriesStatus& s = rendered.Series[static_cast<size_t>(row)];
        std::unique_ptr<TSeriesObject>& object = seriesObjects_[static_cast<size_t>(row)];
        // An existing object is overwritten in place. The values are given by position, so their
        // order must match the fields of TSeriesObject.
        if (!object) object = std::make_unique<TSeriesObject>();
        *object = TSeriesObject{s.Id, s.Name, s.RawSourceDirectory, s.DownloadDirectory,
                                s.ProcessingStatusText, s.ProcessingCountsText, s.ProcessingIdleText,
                                s.DownloadStatusText, s.DownloadCountsText, s.DownloadIdleText};
        for (int column = 0; column < 3; ++column) {
            QTableWidgetItem* item = grdSeries->item(row, column);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignCenter);
                grdSeries->setItem(row, column, item);
            }
            // The whole texts; the grid draws them fitted to the cells.
            item->setText(SeriesCellText(*object, column, grdSeries->fontMetrics(), -1));
        }
        grdSeries->setRowHeight(row, rowHeight);
    }
    grdSeries->setUpdatesEnabled(true);
    // New data can change the selected series' download folder without a change of selection, so
    // the actions are set again here.
    UpdateActions();
}

void TfmProject::BrowseSeries() {
    const TSeriesObject* series = SelectedSeries();
    if (series == nullptr || series->DownloadDirectory.empty()) return;
    const QString dir = QString::fromStdString(series->DownloadDirectory);
    // The folder is recorded in the project's data and may have been moved or deleted since, so it
    // is checked on disk before it is opened.
    if (!QFileInfo(dir).isDir()) {
        ShowError(Caption().toStdString(), "Download Directory \"" + series->DownloadDirectory + "\" does not exist");
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
}

// ---- Download request ----

void TfmProject::StartDownloadSeries() {
    const QString chosen = QFileDialog::getExistingDirectory(this, "Select directory...");
    // An empty path means that the dialog was canceled.
    if (chosen.isEmpty()) return;
    StartDownloadSeries(chosen.toStdString());
}

// Checks the chosen folder and works out the target before any worker is paused, so a refused
// folder leaves the page and its workers as they were. The database is changed later, in
// CompleteDownloadSeries.
void TfmProject::StartDownloadSeries(const std::string& chosen) {
    const std::string caption = Caption().toStdString();
    try {
        // Trailing separators go first so that the series folder can be joined with a single
        // slash: "/data/out/" becomes "/data/out" and then "/data/out/" plus the folder name.
        const std::string dir = WithoutTrailingSeparators(chosen);
        std::error_code missing;
        // With the error code argument an unreachable path gives false instead of a filesystem
        // exception, so the user gets the message below.
        if (!std::filesystem::is_directory(dir, missing))
            throw EProject("Series download directory \"" + dir + "\" does not exist");
        std::vector<std::string> rawSources;
        {
            // The inner block closes this database client before the pauses begin; the completing
            // step opens its own.
            TWulDatabaseClient database(projectId_);
            database.SelectRawSourceDirectories([&](const std::string& raw) { rawSources.push_back(raw); });
        }
        // Results must never be written into the raw data.
        for (const std::string& raw : rawSources)
            if (DirsShareRoot(dir, raw))
                throw EProject("Series download directory \"" + dir + "\" and raw source directory \"" + raw +
                               "\" share the same root");
        // A single series gets a folder of its own below the chosen one, named from its name and
        // id. For all series the chosen folder is used as it is.
        DownloadDir = DownloadSeriesId != 0
                          ? dir + "/" + TDownloader::SeriesFolderName(DownloadSeriesName, DownloadSeriesId)
                          : dir;
        SetBusy(true);
        // One for each slot in the loop below; the second feedback brings it to 0 and starts the
        // database change.
        PendingPauses = 2;
        for (TSlot slot : {wsDownloader, wsRenderer}) PauseWorker(slot, [this] { CompleteDownloadSeries(); });
    } catch (const EProject& error) {
        // A refused folder is an ordinary answer to the user, so it is shown without being logged;
        // other errors are both logged and shown.
        ShowError(caption, error.what());
    } catch (const std::exception& error) {
        WulLogFmt("TfmProject.StartDownloadSeries(), Project %lld, %s, %s", static_cast<long long>(projectId_),
                  ExceptionClassName(error).c_str(), error.what());
        ShowError(caption, error.what());
    }
}

// Runs once for each pause and does its work at the last one, while the downloader and the
// renderer are both paused. It relies on DownloadSeriesId and DownloadDir being unchanged since
// the request.
void TfmProject::CompleteDownloadSeries() {
    if (--PendingPauses > 0) return;
    try {
        TWulDatabaseClient database(projectId_);
        if (DownloadSeriesId != 0)
            database.ResetSeriesDownload(DownloadSeriesId, DownloadDir);
        else
            database.SetDownloadDirectory(DownloadDir);
    } catch (const std::exception& error) {
        WulLogFmt("TfmProject.CompleteDownloadSeries(), Project %lld, %s, %s", static_cast<long long>(projectId_),
                  ExceptionClassName(error).c_str(), error.what());
        ShowError(Caption().toStdString(),
                  (DownloadSeriesId != 0 ? "Failed to set download directory for series " + std::to_string(DownloadSeriesId)
                                         : "Failed to set download directory for project " + std::to_string(projectId_)) +
                      ". " + error.what());
    }
    // Both workers are resumed even when the database change failed.
    for (TSlot slot : {wsDownloader, wsRenderer}) ResumeWorker(slot);
    SetBusy(false);
}

void TfmProject::SetBusy(bool busy) {
    // Qt stacks override cursors, so one is set or restored only when the state really changes.
    // Two calls with true in a row set one cursor, and a single false removes it.
    if (busy != busy_) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    busy_ = busy;
    for (QWidget* w : std::initializer_list<QWidget*>{lblSpec, lblStatus, grdFrames, grdSeries}) w->setEnabled(!busy);
    for (QAction* action : actlMain) action->setEnabled(!busy);
    // Has to follow the loop, which enables all the actions when the page is no longer busy; this
    // disables again those that lack a suitable series.
    UpdateActions();
}

}  // namespace wul
