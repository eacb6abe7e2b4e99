/*
 * Shows a project's raw sources in a two-column tree of directories and configuration files. Each
 * refresh reads the entries from the database into RawSources, has RawSourceNodes turn them into a
 * list of nodes, and builds one tree item per node. The checkable Tree View action is passed to
 * that step as a flag, so toggling it runs the whole refresh again, including the query.
 */
#include "ufmRawSourcesDetails.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

#include "projectmanager/database/uWulDatabase.h"
#include "projectmanager/details/uWulDetails.h"
#include "uWulControls.h"
#include "udmMain.h"

namespace wul {

TfmRawSourcesDetails::TfmRawSourcesDetails(int64_t projectId, QWidget* parent)
    : QDialog(parent), ProjectId(projectId) {
    setWindowTitle(QString("Details: Project %1, Raw Sources").arg(projectId));
    DatabaseClient = std::make_unique<TWulDatabaseClient>(projectId);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    vstRawSources = new QTreeWidget(this);
    vstRawSources->setColumnCount(2);
    vstRawSources->setHeaderLabels({"Directory", "Configuration file"});
    vstRawSources->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstRawSources->setRootIsDecorated(true);
    vstRawSources->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    vstRawSources->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    vstRawSources->header()->setMinimumSectionSize(ScalePixels(this, 120));
    vstRawSources->header()->setSectionsMovable(true);
    vstRawSources->header()->setStyleSheet(
        "QHeaderView::section { background-color: #E8E8E8; color: #555555; border: none;"
        " border-left: 1px solid #C0C0C0; border-right: 1px solid #C0C0C0; margin: 3px 1px; }");
    vstRawSources->setStyleSheet(
        "QTreeWidget { selection-background-color: #F5F5F5; selection-color: palette(window-text); }");
    layout->addWidget(vstRawSources);

    actRefresh = new QAction("Refresh", this);
    actRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    connect(actRefresh, &QAction::triggered, this, &TfmRawSourcesDetails::RefreshTree);
    actTreeView = new QAction("Tree View", this);
    actTreeView->setShortcut(QKeySequence(int(Qt::CTRL) | int(Qt::Key_T)));
    actTreeView->setCheckable(true);
    // Checked before toggled is connected; the other way round this call would already load the
    // tree, and the constructor would load it a second time at its end.
    actTreeView->setChecked(true);
    connect(actTreeView, &QAction::toggled, this, &TfmRawSourcesDetails::RefreshTree);
    actAdjust = new QAction("Adjust", this);
    actAdjust->setShortcut(QKeySequence(int(Qt::CTRL) | int(Qt::Key_Q)));
    connect(actAdjust, &QAction::triggered, this, &TfmRawSourcesDetails::AdjustColumns);
    addActions({actRefresh, actTreeView, actAdjust});
    pmMain = new QMenu(this);
    pmMain->addActions({actRefresh, actTreeView, actAdjust});
    vstRawSources->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vstRawSources, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmMain->popup(vstRawSources->viewport()->mapToGlobal(at)); });
    resize(ScalePixels(this, 600), ScalePixels(this, 400));
    // Needs the client, the tree and the state of actTreeView, so it comes after all of them.
    RefreshTree();
}

// Defined where uWulDatabase.h is included, since deleting the database client needs its full
// type.
TfmRawSourcesDetails::~TfmRawSourcesDetails() = default;

void TfmRawSourcesDetails::RefreshTree() {
    vstRawSources->setUpdatesEnabled(false);
    vstRawSources->clear();
    // Emptied first because the query only adds entries; otherwise each refresh would append to
    // the previous result.
    RawSources.Clear();
    DatabaseClient->SelectRawSources([this](const TWulEntryRawSource& entry) { RawSources.Add(entry); });
    const std::vector<TWulRawSourceNode> nodes = RawSourceNodes(RawSources, actTreeView->isChecked());
    // Lets a node find its parent's item by position. The tree owns the items and clear() deletes
    // them on the next refresh, so these pointers must not be kept.
    std::vector<QTreeWidgetItem*> items;
    const QIcon folder = ActionIcon(14);
    for (const TWulRawSourceNode& node : nodes) {
        // A negative Parent makes a top-level item; otherwise it is an index into the items made
        // so far, so a parent must come before its children. Parents -1, 0, 0 give one root with
        // two children.
        auto* item = node.Parent >= 0 ? new QTreeWidgetItem(items[static_cast<size_t>(node.Parent)])
                                      : new QTreeWidgetItem(vstRawSources);
        item->setText(0, QString::fromStdString(node.DirectoryText));
        item->setText(1, QString::fromStdString(node.ConfFileText));
        item->setIcon(0, folder);
        items.push_back(item);
    }
    // Expanded before the columns are fitted, because items in collapsed branches are not
    // measured.
    vstRawSources->expandAll();
    AdjustColumns();
    vstRawSources->setUpdatesEnabled(true);
}

void TfmRawSourcesDetails::AdjustColumns() {
    for (int c = 0; c < vstRawSources->columnCount(); ++c) vstRawSources->resizeColumnToContents(c);
}

// Blocks until the window is closed; the form lives on the stack and is destroyed on return.
void ShowRawSourcesDetails(int64_t projectId) {
    TfmRawSourcesDetails form(projectId);
    form.exec();
}

}  // namespace wul
