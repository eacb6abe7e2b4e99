#pragma once
// The read-only window of one series with its frames, or of every frame of a project,
// as plain tables that can be copied to the clipboard.
#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QTableWidget;

namespace wul {

class TWulDatabaseClient;

class TfmProjectDetails : public QDialog {
    Q_OBJECT
public:
    // Series id 0 shows every frame of the project.
    TfmProjectDetails(int64_t projectId, int64_t seriesId, QWidget* parent = nullptr);
    ~TfmProjectDetails() override;

    QTableWidget* grdSeries;
    QTableWidget* grdFrames;
    QAction* actRefresh;
    QAction* actAdjust;
    QAction* actCopy;
    QMenu* pmMain;

    // Both tables read again.
    void Refresh();
    void RefreshSeries();
    void RefreshFrames();
    void AdjustColumns();
    // The text actCopy puts on the clipboard.
    std::string CopyText() const;
    void actCopyExecute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SizeSeriesGrid();

    int64_t ProjectId;
    int64_t SeriesId;
    std::unique_ptr<TWulDatabaseClient> DatabaseClient;
};

// Creates the window without an owner, shows it modally and frees it.
void ShowProjectDetails(int64_t projectId, int64_t seriesId);

}  // namespace wul
