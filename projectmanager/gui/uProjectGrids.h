#pragma once
// How the project page draws, sizes and explains its two grids: the frame counts per
// stage and the series lines. The texts come from the renderer; here they are only
// fitted to the cells.
#include <QHeaderView>
#include <QStyledItemDelegate>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QTableWidget;

namespace wul {

// What the page keeps of one series line.
struct TSeriesObject {
    int64_t SeriesId = 0;
    std::string SeriesName, RawSourceDirectory, DownloadDirectory;
    std::string ProcessingStatusText, ProcessingCountsText, ProcessingIdleText;
    std::string DownloadStatusText, DownloadCountsText, DownloadIdleText;
};

// A status text cut to what fits the width: longer than three characters and too wide,
// it keeps the fitting characters less three and ends with "...", or is "..." alone.
// A width below 0 takes any text.
QString CutToFit(const QString& text, const QFontMetrics& metrics, int width);

// The text of a series cell of that width (without its margins): column 0 the series
// with its folders shortened as paths, column 1 the processing status cut to fit with
// counts and idle time, column 2 the download texts, each on three lines. A width
// below 0 gives the whole texts.
QString SeriesCellText(const TSeriesObject& series, int column, const QFontMetrics& metrics, int width);

// The description's second line (the download folder) shortened to the width when it is
// wider; texts of fewer than three lines are left as they are.
QString SpecDisplayText(const QString& text, const QFontMetrics& metrics, int width);

using TColumnWidths = std::array<int, 3>;

// Spreads the client width over the three series columns in proportion, none below the
// minimum; when three minimums do not fit, the columns stay at the minimum.
void SpreadColumns(TColumnWidths& widths, int clientWidth, int minimum);
// The widths after the user sized one column: the column takes what it may, the one to
// its right gives way, and column 2 fills what is left.
void SizeColumn(TColumnWidths& widths, int column, int clientWidth, int minimum);

// The fixed row of a grid: window-coloured or filled, bold titles in #555555 (grey when
// disabled), with thin lines between the columns of the series grid.
class TGridHeader : public QHeaderView {
    Q_OBJECT
public:
    TGridHeader(QWidget* parent, const QColor& fill, bool separators);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    QColor fill_;
    bool separators_;
};

// Cells of the frames grid: the window colour, never a selection, text centred
// vertically.
class TFramesGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Cells of the series grid, drawn from the series objects of their rows.
class TSeriesGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using TSeriesOfRow = std::function<const TSeriesObject*(int row)>;
    TSeriesGridDelegate(QObject* parent, TSeriesOfRow seriesOfRow);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The margin on either side of a cell's text.
    static constexpr int Margin = 6;

private:
    TSeriesOfRow seriesOfRow_;
};

// Sets up the frames grid's columns, drawing and hints-free fixed row.
void SetupFramesGrid(QTableWidget* grid);
// Sizes the frames grid to its contents: column 0 to its widest text, the others to the
// widest of their titles and "00:00:00", each with 16 pixels more.
void FitFramesGrid(QTableWidget* grid);
// Sets up the series grid's columns, drawing, hints and column spreading.
void SetupSeriesGrid(QTableWidget* grid, TSeriesGridDelegate::TSeriesOfRow seriesOfRow);
// The height of a series row: three text lines and 12 pixels.
int SeriesRowHeight(const QTableWidget* grid);
// The minimum width of a series column: the widest title and 16 pixels.
int SeriesColumnMinimum(const QTableWidget* grid);

}  // namespace wul
