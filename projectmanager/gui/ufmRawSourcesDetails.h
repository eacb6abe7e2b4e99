#pragma once
// The read-only window of a project's raw sources: a list sorted by folder, or a tree in
// which a raw source inside another's folder is shown below it.
#include <QDialog>

#include <cstdint>
#include <memory>

#include "projectmanager/entries/uWulEntries.h"

class QAction;
class QMenu;
class QTreeWidget;

namespace wul {

class TWulDatabaseClient;

class TfmRawSourcesDetails : public QDialog {
    Q_OBJECT
public:
    explicit TfmRawSourcesDetails(int64_t projectId, QWidget* parent = nullptr);
    ~TfmRawSourcesDetails() override;

    QTreeWidget* vstRawSources;
    QAction* actRefresh;
    QAction* actAdjust;
    QAction* actTreeView;
    QMenu* pmMain;

    void RefreshTree();
    void AdjustColumns();

private:
    int64_t ProjectId;
    TWulEntryRawSourceList RawSources;
    std::unique_ptr<TWulDatabaseClient> DatabaseClient;
};

void ShowRawSourcesDetails(int64_t projectId);

}  // namespace wul
