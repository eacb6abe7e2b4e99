/*
 * Fills a dialog from the project's database: a two-column grid of labels and values for one
 * series above a table of frames. The series id given at construction steers the later steps: 0
 * hides the upper grid and shows the full set of frame columns, while another id loads that series
 * and hides the trailing columns. The constructor builds widgets and actions first, then runs the
 * same two refresh steps that F5 repeats. Copying reads the cells back from the tables, not from
 * the database, so it follows the current sort order and the hidden columns.
 */
#include "ufmProjectDetails.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "projectmanager/database/uWulDatabase.h"
#include "projectmanager/details/uWulDetails.h"
#include "uWulControls.h"

namespace wul {

namespace {

// The same grey as the #555555 in the frame table's header style; change both to keep the captions
// alike.
const QColor Label(0x55, 0x55, 0x55);

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Series id 0 stands for the whole project: project 7 gives "Details: Project 7, Frames" with id 0
// and "Details: Project 7, Series 3" with id 3.
std::string Caption(int64_t projectId, int64_t seriesId) {
    return "Details: Project " + std::to_string(projectId) + ", " +
           (seriesId == 0 ? std::string("Frames") : "Series " + std::to_string(seriesId));
}

// Columns of file names, drawn shortened as paths.
constexpr int PathColumns[] = {0, 9, 11};

}  // namespace

TfmProjectDetails::TfmProjectDetails(int64_t projectId, int64_t seriesId, QWidget* parent)
    : QDialog(parent), ProjectId(projectId), SeriesId(seriesId) {
    setWindowTitle(Q(Caption(projectId, seriesId)));
    DatabaseClient = std::make_unique<TWulDatabaseClient>(projectId);
    auto* layout = new QVBoxLayout(this);

    // The row count is set only here and RefreshSeries just fills cells, so keep it in step with
    // the number of rows SeriesDetailsRows returns.
    const int rows = 11;
    grdSeries = new QTableWidget(rows, 2, this);
    grdSeries->horizontalHeader()->hide();
    grdSeries->verticalHeader()->hide();
    grdSeries->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdSeries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdSeries->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grdSeries->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdSeries->setStyleSheet("QTableWidget { selection-background-color: #F5F5F5; selection-color: palette(text); }");
    grdSeries->installEventFilter(this);
    layout->addWidget(grdSeries);

    const std::vector<std::string>& titles = FitsFileDetailsTitles();
    grdFrames = new QTableWidget(0, static_cast<int>(titles.size()), this);
    for (size_t c = 0; c < titles.size(); ++c)
        grdFrames->setHorizontalHeaderItem(static_cast<int>(c), new QTableWidgetItem(Q(titles[c])));
    grdFrames->verticalHeader()->hide();
    grdFrames->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdFrames->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdFrames->horizontalHeader()->setMinimumSectionSize(ScalePixels(this, 20));
    grdFrames->horizontalHeader()->setStyleSheet(
        "QHeaderView::section { background-color: #E8E8E8; color: #555555; border: none;"
        " border-left: 1px solid #C0C0C0; border-right: 1px solid #C0C0C0; margin: 3px 1px; }");
    grdFrames->setStyleSheet("QTableWidget { selection-background-color: #F5F5F5; selection-color: palette(text); }");
    // A view does not take ownership of its delegates; the grid given as parent frees them.
    for (int c : PathColumns) grdFrames->setItemDelegateForColumn(c, new TPathCellDelegate(grdFrames));
    layout->addWidget(grdFrames, 1);

    auto action = [this](const QString& caption, const QKeySequence& key, void (TfmProjectDetails::*run)()) {
        auto* a = new QAction(caption, this);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
        // Adding the action to the dialog lets its shortcut work while the menu is closed.
        addAction(a);
        return a;
    };
    actRefresh = action("Refresh", QKeySequence(Qt::Key_F5), &TfmProjectDetails::Refresh);
    actAdjust = action("Adjust", QKeySequence(int(Qt::CTRL) | int(Qt::Key_Q)), &TfmProjectDetails::AdjustColumns);
    actCopy = action("Copy", QKeySequence(int(Qt::CTRL) | int(Qt::Key_C)), &TfmProjectDetails::actCopyExecute);
    pmMain = new QMenu(this);
    pmMain->addActions({actRefresh, actAdjust, actCopy});
    setContextMenuPolicy(Qt::CustomContextMenu);
    for (QTableWidget* grid : {grdSeries, grdFrames}) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        // A scroll area reports this position in viewport coordinates, so it is mapped from the
        // viewport; mapping from the grid would shift the menu by the frame and header.
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, grid](const QPoint& at) { pmMain->popup(grid->viewport()->mapToGlobal(at)); });
        // A double click in either grid refits the columns of the frame table only.
        connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { AdjustColumns(); });
    }
    resize(ScalePixels(this, 800), ScalePixels(this, 600));

    // Both steps use the database client and the finished grids, so they must stay at the end.
    RefreshSeries();
    RefreshFrames();
}

// Defined here because the header only forward-declares TWulDatabaseClient, and unique_ptr needs
// the full type to delete it.
TfmProjectDetails::~TfmProjectDetails() = default;

void TfmProjectDetails::Refresh() {
    RefreshSeries();
    RefreshFrames();
}

// Overwrites cells in place; setItem deletes the item it replaces, so repeated refreshes do not
// pile up items. With series id 0 it returns before any query, and the hidden grid is what makes
// CopyText leave the series out.
void TfmProjectDetails::RefreshSeries() {
    if (SeriesId == 0) {
        grdSeries->hide();
        return;
    }
    grdSeries->setUpdatesEnabled(false);
    const std::vector<TWulDetailsRow> rows =
        SeriesDetailsRows(ProjectId, SeriesId, DatabaseClient->SelectSeriesSpec(SeriesId));
    for (size_t r = 0; r < rows.size(); ++r) {
        auto* label = new QTableWidgetItem(Q(rows[r].first));
        label->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setForeground(Label);
        auto* value = new QTableWidgetItem(Q(rows[r].second));
        value->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grdSeries->setItem(static_cast<int>(r), 0, label);
        grdSeries->setItem(static_cast<int>(r), 1, value);
    }
    grdSeries->setUpdatesEnabled(true);
    SizeSeriesGrid();
}

// Fits each column to its widest text plus a margin, shares out spare width, and fixes the height
// so that all rows show. RefreshSeries calls it after new texts, eventFilter after a resize.
void TfmProjectDetails::SizeSeriesGrid() {
    const int margin = ScalePixels(this, 12);
    int widths[2] = {0, 0};
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < grdSeries->rowCount(); ++r)
            if (const QTableWidgetItem* item = grdSeries->item(r, c))
                widths[c] = std::max(widths[c], grdSeries->fontMetrics().horizontalAdvance(item->text()) + margin);
    const int client = grdSeries->viewport()->width();
    // Half of the spare width goes to the labels and the values take what remains, so an odd pixel
    // is not lost: with client 501 and widths 100 and 200, rest is 201 and the columns become 200
    // and 301. Without spare width the columns keep their text widths and the grid scrolls
    // sideways.
    if (client > widths[0] + widths[1]) {
        const int rest = client - widths[0] - widths[1];
        widths[0] += rest / 2;
        widths[1] = client - widths[0];
    }
    grdSeries->setColumnWidth(0, widths[0]);
    grdSeries->setColumnWidth(1, widths[1]);
    // Takes the first row's height for every row. The difference between grid and viewport height
    // adds the frame and the horizontal scroll bar: 11 rows of 30 with 20 around them give 350.
    const int height = grdSeries->rowHeight(0) * grdSeries->rowCount();
    grdSeries->setFixedHeight(height + grdSeries->height() - grdSeries->viewport()->height());
}

// Refits the series grid only while it is visible. The event is still passed on, so the grid also
// gets to handle its own resize.
bool TfmProjectDetails::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grdSeries && event->type() == QEvent::Resize && grdSeries->isVisible()) SizeSeriesGrid();
    return QDialog::eventFilter(watched, event);
}

void TfmProjectDetails::RefreshFrames() {
    grdFrames->setUpdatesEnabled(false);
    // With sorting on, setting a cell in the sorted column could move the row at once, and the
    // remaining cells would land in another row.
    grdFrames->setSortingEnabled(false);
    const int count = static_cast<int>(FitsFileDetailsTitles().size());
    // Set on every refresh from the series id: columns from FitsFileSeriesColumns on show only in
    // the view of the whole project.
    for (int c = FitsFileSeriesColumns; c < count; ++c) grdFrames->setColumnHidden(c, SeriesId != 0);
    grdFrames->setRowCount(0);
    DatabaseClient->SelectFitsFileSpecs(SeriesId, [this](const TWulEntryFitsFileSpec& frame) {
        const std::vector<std::string> cells = FitsFileDetailsCells(frame);
        const int row = grdFrames->rowCount();
        grdFrames->insertRow(row);
        for (size_t c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(Q(cells[c]));
            item->setTextAlignment(Qt::AlignCenter);
            grdFrames->setItem(row, static_cast<int>(c), item);
        }
    });
    // Turning sorting on sorts by the indicated column at once; with no column indicated the rows
    // stay in the order they were read. This also drops a sort the user chose before the refresh.
    grdFrames->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grdFrames->setSortingEnabled(true);
    AdjustColumns();
    grdFrames->setUpdatesEnabled(true);
}

// Sets each column to the wider of its title and its longest cell text, plus a margin. Title and
// cells are measured with their own fonts, and path columns count with their full text.
void TfmProjectDetails::AdjustColumns() {
    const int margin = ScalePixels(this, 12);
    const QFontMetrics metrics = grdFrames->fontMetrics();
    const QFontMetrics titleMetrics = grdFrames->horizontalHeader()->fontMetrics();
    for (int c = 0; c < grdFrames->columnCount(); ++c) {
        int width = titleMetrics.horizontalAdvance(grdFrames->horizontalHeaderItem(c)->text());
        for (int r = 0; r < grdFrames->rowCount(); ++r)
            if (const QTableWidgetItem* item = grdFrames->item(r, c))
                width = std::max(width, metrics.horizontalAdvance(item->text()));
        grdFrames->setColumnWidth(c, width + margin);
    }
}

std::string TfmProjectDetails::CopyText() const {
    std::vector<TWulDetailsRow> series;
    // isHidden tells whether the grid was hidden on purpose; isVisible would also be false before
    // the dialog is shown and would drop the series.
    if (!grdSeries->isHidden())
        for (int r = 0; r < grdSeries->rowCount(); ++r) {
            const QTableWidgetItem* label = grdSeries->item(r, 0);
            const QTableWidgetItem* value = grdSeries->item(r, 1);
            series.emplace_back(label ? label->text().toStdString() : "", value ? value->text().toStdString() : "");
        }
    std::vector<std::string> titles;
    // Holds the indexes of the shown columns, so that titles and cells are picked from the same
    // columns in the same order.
    std::vector<int> columns;
    for (int c = 0; c < grdFrames->columnCount(); ++c)
        if (!grdFrames->isColumnHidden(c)) {
            columns.push_back(c);
            titles.push_back(grdFrames->horizontalHeaderItem(c)->text().toStdString());
        }
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < grdFrames->rowCount(); ++r) {
        std::vector<std::string> cells;
        for (int c : columns) {
            const QTableWidgetItem* item = grdFrames->item(r, c);
            cells.push_back(item ? item->text().toStdString() : "");
        }
        rows.push_back(std::move(cells));
    }
    return DetailsCopyText(series, titles, rows);
}

void TfmProjectDetails::actCopyExecute() { QApplication::clipboard()->setText(Q(CopyText())); }

// The call returns only after the window is closed, since exec runs its own event loop.
void ShowProjectDetails(int64_t projectId, int64_t seriesId) {
    TfmProjectDetails form(projectId, seriesId);
    form.exec();
}

}  // namespace wul
