/*
 * Fits the texts of the frames grid and the series grid to their cells, paints both grids and
 * keeps the series columns spread over the client width. The setup functions install a header and
 * a delegate that draw their sections and cells themselves; the series delegate asks a callback
 * for the object of a row and has SeriesCellText shape it to the cell. A spreader owned by the
 * series grid answers viewport resizes with SpreadColumns and user drags with SizeColumn. The
 * measuring functions allow for the margins that the painters leave, so the two must change
 * together.
 */
#include "uProjectGrids.h"

#include <QEvent>
#include <QPainter>
#include <QTableWidget>

#include <algorithm>
#include <climits>
#include <cmath>

#include "uWulControls.h"

namespace wul {

namespace {

const QColor kTitleColour(0x55, 0x55, 0x55);
const QColor kSeriesTitleFill(0xE8, 0xE8, 0xE8);
const QColor kSeriesTitleLine(0xC0, 0xC0, 0xC0);
const QColor kSelectedRowFill(0xF5, 0xF5, 0xF5);

// Only the enabled state picks the colour group, so the text keeps its active colour when the
// window loses the focus.
QColor TextColour(const QWidget* widget) {
    return widget->palette().color(widget->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
}

QFont BoldFont(const QWidget* widget) {
    QFont font = widget->font();
    font.setBold(true);
    return font;
}

// A quoted folder shortened as a path so that prefix, folder and closing quote fit.
QString QuotedPath(const QString& prefix, const std::string& folder, const QFontMetrics& metrics, int width) {
    // Below 0 means no limit, the convention shared with CutToFit and SeriesCellText.
    if (width < 0) return prefix + "\"" + QString::fromStdString(folder) + "\"";
    // The prefix and both quotes are paid for first: if they take 30 of 100 pixels, the folder is
    // shortened to 70 and its closing quote stays visible.
    const int room = width - metrics.horizontalAdvance(prefix + "\"\"");
    return prefix + "\"" + PathEllipsis(QString::fromStdString(folder), metrics, room) + "\"";
}

// Under the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int Round(double value) { return static_cast<int>(std::nearbyint(value)); }

// Keeps the series columns spread over the grid's client width: when the grid changes
// size, and when the user sizes a column.
class TColumnSpreader : public QObject {
public:
    explicit TColumnSpreader(QTableWidget* grid) : QObject(grid), grid_(grid), viewport_(grid->viewport()) {
        // The viewport is watched, not the grid, because its width is the room the columns really
        // have, without the frame and the scroll bar.
        viewport_->installEventFilter(this);
        connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this,
                [this](int column, int, int) { ColumnSized(column); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Compared with the viewport kept, not asked of the grid: the filter also sees
        // the events of the grid's end, when the grid is no scroll area any more.
        if (watched == viewport_ && event->type() == QEvent::Resize) Spread();
        return QObject::eventFilter(watched, event);
    }

private:
    TColumnWidths Widths() const {
        return {grid_->columnWidth(0), grid_->columnWidth(1), grid_->columnWidth(2)};
    }
    // setColumnWidth emits sectionResized at once, which leads back to ColumnSized. The flag makes
    // those calls return; without it, widths only partly applied would be balanced again in the
    // middle of the loop.
    void Apply(const TColumnWidths& widths) {
        applying_ = true;
        for (int c = 0; c < 3; ++c)
            if (grid_->columnWidth(c) != widths[static_cast<size_t>(c)]) grid_->setColumnWidth(c, widths[static_cast<size_t>(c)]);
        applying_ = false;
    }
    void Spread() {
        TColumnWidths widths = Widths();
        SpreadColumns(widths, grid_->viewport()->width(), SeriesColumnMinimum(grid_));
        Apply(widths);
    }
    // The signal comes after the header has taken the new width, so Widths() already holds what
    // the user dragged to, and SizeColumn only has to limit it and adjust a neighbour.
    void ColumnSized(int column) {
        if (applying_ || column < 0 || column > 2) return;
        TColumnWidths widths = Widths();
        SizeColumn(widths, column, grid_->viewport()->width(), SeriesColumnMinimum(grid_));
        Apply(widths);
    }

    QTableWidget* grid_;
    QWidget* viewport_;
    bool applying_ = false;
};

}  // namespace

QString CutToFit(const QString& text, const QFontMetrics& metrics, int width) {
    if (width < 0 || text.size() <= 3 || metrics.horizontalAdvance(text) <= width) return text;
    // Counts the leading characters that fit, one more at a time. If 7 characters of "Processing"
    // fit, 4 are kept and the result is "Proc..."; if 3 or fewer fit, only the dots remain.
    int fit = 0;
    while (fit < text.size() && metrics.horizontalAdvance(text.left(fit + 1)) <= width) ++fit;
    return fit > 3 ? text.left(fit - 3) + "..." : QString("...");
}

QString SeriesCellText(const TSeriesObject& series, int column, const QFontMetrics& metrics, int width) {
    switch (column) {
        case 0: {
            // The name is filled in last, so a percent sign with a digit inside it is not taken
            // for a place to fill.
            QString text = QString("ID %1, \"%2\"\n").arg(series.SeriesId).arg(QString::fromStdString(series.SeriesName));
            text += QuotedPath("RS ", series.RawSourceDirectory, metrics, width) + "\n";
            // The line break before this is added even without a download folder, so the text
            // keeps three lines, the last one empty, and the centred text does not shift.
            if (!series.DownloadDirectory.empty()) text += QuotedPath("DD ", series.DownloadDirectory, metrics, width);
            return text;
        }
        // Only the status line is cut; the counts and the idle time are passed on whole, as are
        // the three download texts of column 2.
        case 1:
            return CutToFit(QString::fromStdString(series.ProcessingStatusText), metrics, width) + "\n" +
                   QString::fromStdString(series.ProcessingCountsText + "\n" + series.ProcessingIdleText);
        case 2:
            return QString::fromStdString(series.DownloadStatusText + "\n" + series.DownloadCountsText + "\n" +
                                          series.DownloadIdleText);
        default:
            return {};
    }
}

QString SpecDisplayText(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines = text.split('\n');
    // A width below 0 gets past this test, but QuotedPath then gives the folder back whole, so the
    // text comes out unchanged.
    if (lines.size() < 3 || metrics.horizontalAdvance(lines[1]) <= width) return text;
    const QString prefix = "Download directory \"";
    QString folder = lines[1];
    // The line is taken apart only when it has exactly this form; another second line stays as it
    // is, even if too wide.
    if (!folder.startsWith(prefix) || !folder.endsWith('"')) return text;
    // Takes off the prefix with its opening quote and the closing quote. With the folder /a/b the
    // line has 25 characters and the prefix 20, so 4 are taken from position 20.
    folder = folder.mid(prefix.size(), folder.size() - prefix.size() - 1);
    lines[1] = QuotedPath("Download directory ", folder.toStdString(), metrics, width);
    return lines.join('\n');
}

void SpreadColumns(TColumnWidths& w, int clientWidth, int minimum) {
    // Each round moves the widths closer; a bound keeps a round that changes nothing
    // from running for ever.
    for (int round = 0; round < 1000; ++round) {
        const int sum = w[0] + w[1] + w[2];
        if (sum == clientWidth) return;
        const TColumnWidths before = w;
        // Guards the divisions below. The columns restart at the minimum, and the next round
        // spreads them from there.
        if (sum <= 0) {
            w = {minimum, minimum, minimum};
            continue;
        }
        // Columns 1 and 2 change by their share of the sum taken before either moved, and column 0
        // gets the rest. With minimum 100, widths 100, 200, 100 in a client of 800 become 200,
        // 400, 200, and the next round returns.
        const double difference = clientWidth - sum;
        w[1] = std::max(minimum, Round(w[1] + difference * w[1] / sum));
        w[2] = std::max(minimum, Round(w[2] + difference * w[2] / sum));
        w[0] = std::max(minimum, clientWidth - w[1] - w[2]);
        if (w == before) break;
    }
    // Rounding can leave a pixel or two that no proportional step moves; the wider of
    // the two right columns gives them up while it stays above the minimum.
    const int excess = w[0] + w[1] + w[2] - clientWidth;
    // With minimum 80 and client width 300, the widths 80, 141, 80 no longer move, because 141
    // less 141/301 rounds back to 141. The excess of 1 comes off here and leaves 140. If three
    // minimums do not fit, the maximum below keeps the column at its minimum.
    if (excess > 0) {
        // A reference, so that the assignment changes the caller's array.
        int& wider = w[1] >= w[2] ? w[1] : w[2];
        wider = std::max(minimum, wider - excess);
    }
}

void SizeColumn(TColumnWidths& w, int column, int clientWidth, int minimum) {
    switch (column) {
        case 0:
            // Column 0 may grow only until column 1 is down to the minimum; column 2 is not
            // touched. With client 600, minimum 100 and column 2 at 200, a drag to 450 ends at 300
            // and leaves column 1 with 100.
            w[0] = std::min(clientWidth - w[2] - minimum, std::max(w[0], minimum));
            w[1] = clientWidth - w[0] - w[2];
            break;
        case 1:
            w[1] = std::min(clientWidth - w[0] - minimum, std::max(w[1], minimum));
            w[2] = clientWidth - w[0] - w[1];
            break;
        case 2:
            // Column 2 has no neighbour to its right, so a drag of its own edge is undone: it gets
            // back what the other two leave.
            w[2] = clientWidth - w[0] - w[1];
            break;
        default:
            break;
    }
}

// ---- TGridHeader ----

TGridHeader::TGridHeader(QWidget* parent, const QColor& fill, bool separators)
    : QHeaderView(Qt::Horizontal, parent), fill_(fill), separators_(separators) {
    // Besides drawing, this font is what FitFramesGrid and SeriesColumnMinimum measure the titles
    // with; bold titles measured in the grid's plain font could come out too narrow.
    setFont(BoldFont(this));
    setHighlightSections(false);
}

void TGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    // An invalid fill colour stands for the palette's base colour, looked up at each painting so
    // that it follows a palette change.
    painter->fillRect(rect, fill_.isValid() ? fill_ : palette().color(QPalette::Base));
    painter->setFont(font());
    painter->setPen(isEnabled() ? kTitleColour : palette().color(QPalette::Disabled, QPalette::Text));
    // A title without an alignment of its own is centred; SetupFramesGrid sets one for the first
    // column.
    const QVariant alignment = model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole);
    const int flags = alignment.isValid() ? alignment.toInt() : Qt::AlignCenter;
    const int margin = ScalePixels(this, 8);
    painter->drawText(rect.adjusted(margin, 0, -margin, 0), flags | Qt::AlignVCenter,
                      model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString());
    if (separators_) {
        painter->setPen(QPen(kSeriesTitleLine, 1));
        const int inset = ScalePixels(this, 3);
        const int top = rect.top() + inset;
        const int bottom = rect.bottom() - inset;
        const int last = model()->columnCount() - 1;
        // An inner border gets two lines side by side, the right edge of one section and the left
        // edge of the next, while the outer edges of the grid get none.
        if (logicalIndex < last) painter->drawLine(rect.right(), top, rect.right(), bottom);
        if (logicalIndex > 0) painter->drawLine(rect.left(), top, rect.left(), bottom);
    }
    painter->restore();
}

// ---- Delegates ----

void TFramesGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The delegate needs the option to carry its widget, as item views provide, since colours and
    // scaling come from it. The base class is not called, so no selection or focus frame is drawn.
    const QWidget* grid = option.widget;
    painter->save();
    painter->fillRect(option.rect, grid->palette().color(QPalette::Base));
    painter->setPen(TextColour(grid));
    painter->setFont(option.font);
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    // Only the horizontal part of the item's alignment is kept; the vertical centring is added
    // when drawing, and the two vertical flags would otherwise mix.
    const int horizontal = alignment.isValid() ? alignment.toInt() & Qt::AlignHorizontal_Mask : Qt::AlignHCenter;
    const int margin = ScalePixels(grid, 8);
    painter->drawText(option.rect.adjusted(margin, 0, -margin, 0), horizontal | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

TSeriesGridDelegate::TSeriesGridDelegate(QObject* parent, TSeriesOfRow seriesOfRow)
    : QStyledItemDelegate(parent), seriesOfRow_(std::move(seriesOfRow)) {}

void TSeriesGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QWidget* grid = option.widget;
    painter->save();
    painter->fillRect(option.rect, (option.state & QStyle::State_Selected) != 0
                                       ? kSelectedRowFill
                                       : grid->palette().color(QPalette::Base));
    painter->setPen(TextColour(grid));
    painter->setFont(option.font);
    const int margin = ScalePixels(grid, Margin);
    const QRect cell = option.rect.adjusted(margin, 0, -margin, 0);
    // Both an empty callback and a null answer for the row are allowed; the cell then shows the
    // item's own text. The pointer is used only during this call.
    const TSeriesObject* series = seriesOfRow_ ? seriesOfRow_(index.row()) : nullptr;
    const QString text = series != nullptr ? SeriesCellText(*series, index.column(), option.fontMetrics, cell.width())
                                           : index.data(Qt::DisplayRole).toString();
    // Without Qt::TextSingleLine the line breaks in the text start new lines, for which
    // SeriesRowHeight makes room.
    painter->drawText(cell, Qt::AlignCenter, text);
    painter->restore();
}

// ---- Grids ----

void SetupFramesGrid(QTableWidget* grid) {
    grid->setHorizontalHeader(new TGridHeader(grid, QColor(), false));
    // The counts come before the labels and items: labels are set only for columns that exist, and
    // the alignment of title 0 needs its header item.
    grid->setColumnCount(5);
    grid->setRowCount(4);
    grid->setHorizontalHeaderLabels({"[FRAMES]", "Failed", "Success", "Progress", "Idle Time"});
    grid->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->verticalHeader()->hide();
    grid->setShowGrid(false);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A view does not take ownership of its delegate; the parent given here deletes it with the
    // grid.
    grid->setItemDelegate(new TFramesGridDelegate(grid));
    const char* const stages[] = {"Search", "Registration", "Processing", "Downloading"};
    for (int row = 0; row < 4; ++row) {
        auto* title = new QTableWidgetItem(stages[row]);
        title->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->setItem(row, 0, title);
    }
}

void FitFramesGrid(QTableWidget* grid) {
    const QFontMetrics cells = grid->fontMetrics();
    const QFontMetrics titles(grid->horizontalHeader()->font());
    // Room for the 8 pixels that the header and the delegate leave on either side of a text.
    const int extra = ScalePixels(grid, 16);
    int width = 0;
    for (int column = 0; column < grid->columnCount(); ++column) {
        int widest = titles.horizontalAdvance(grid->horizontalHeaderItem(column)->text());
        if (column == 0) {
            for (int row = 0; row < grid->rowCount(); ++row)
                if (const QTableWidgetItem* item = grid->item(row, 0))
                    widest = std::max(widest, cells.horizontalAdvance(item->text()));
        } else {
            // A fixed sample instead of the current values keeps the columns from changing width
            // as counts and times change.
            widest = std::max(widest, cells.horizontalAdvance("00:00:00"));
        }
        grid->setColumnWidth(column, widest + extra);
        width += widest + extra;
    }
    int height = grid->horizontalHeader()->sizeHint().height();
    for (int row = 0; row < grid->rowCount(); ++row) height += grid->rowHeight(row);
    const int frame = 2 * grid->frameWidth();
    // The scroll bars are switched off, so the fixed size has to hold the header, the rows and the
    // frame on both sides. It follows the fonts of this moment; a later font change needs another
    // call.
    grid->setFixedSize(width + frame, height + frame);
}

void SetupSeriesGrid(QTableWidget* grid, TSeriesGridDelegate::TSeriesOfRow seriesOfRow) {
    auto* header = new TGridHeader(grid, kSeriesTitleFill, true);
    grid->setHorizontalHeader(header);
    grid->setColumnCount(3);
    grid->setHorizontalHeaderLabels({"[SERIES]", "Processing Status", "Downloading Status"});
    // First index the column, second the line of the cell that the hint explains, in the order in
    // which SeriesCellText writes the lines.
    const char* const hints[3][3] = {
        {"#1 ID, Name", "#2 Raw Source Directory (RS)", "#3 Download Directory (DD)"},
        {"#1 Status, Report", "#2 Frames Quantites: execute, failed, success",
         "#3 Idle Time: time without any change in processing status"},
        {"#1 Status, Progress/Report", "#2 Frames Quantites: failed, success",
         "#3 Idle Time: time without any change in downloading status"}};
    for (int column = 0; column < 3; ++column)
        grid->horizontalHeaderItem(column)->setToolTip(
            QString("%1\n%2\n%3").arg(hints[column][0], hints[column][1], hints[column][2]));
    header->setSectionResizeMode(QHeaderView::Interactive);
    // A stretched last section would be sized by the header itself and work against the spreader.
    header->setStretchLastSection(false);
    // The header's own lower limit is put out of the way; SpreadColumns and SizeColumn apply the
    // one from SeriesColumnMinimum.
    header->setMinimumSectionSize(1);
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setShowGrid(false);
    grid->setWordWrap(false);
    // An ever-present scroll bar keeps the viewport width, and with it the column widths, the same
    // whether or not the rows fit.
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->setItemDelegate(new TSeriesGridDelegate(grid, std::move(seriesOfRow)));
    // Owned by the grid through its constructor. It connects to the header in place at that
    // moment, so it must be made after setHorizontalHeader.
    new TColumnSpreader(grid);
}

int SeriesRowHeight(const QTableWidget* grid) {
    // A font height of 15 at 96 dpi gives 3 * 15 + 12 = 57 pixels.
    return 3 * grid->fontMetrics().height() + ScalePixels(grid, 12);
}

int SeriesColumnMinimum(const QTableWidget* grid) {
    const QFontMetrics titles(grid->horizontalHeader()->font());
    int widest = 0;
    for (int column = 0; column < grid->columnCount(); ++column)
        if (const QTableWidgetItem* item = grid->horizontalHeaderItem(column))
            widest = std::max(widest, titles.horizontalAdvance(item->text()));
    // The addition matches the header's 8 pixel margins: a widest title of 120 pixels gives a
    // minimum of 136 at 96 dpi.
    return widest + ScalePixels(grid, 16);
}

}  // namespace wul
