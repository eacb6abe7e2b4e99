#pragma once
// The frame of the user marks (developer mode only): four pages (the file loaded, saved,
// reloaded and closed; the frame whose marks are shown with a text filter; the draw
// switches of the list and of each mark kind; whether selecting a mark moves the view to
// it), a grid of one page of marks edited in place, and the page navigator, whose add and
// delete buttons add and delete marks. All data work goes through the list; the frame
// keeps nothing of the marks besides the rows on screen.
#include <QColor>
#include <QPoint>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "uKezObjData.h"
#include "ufrObjCustom.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class TfrDataNavigator;
class TKezVariantUsr;
struct TKezObjectsEventArgs;
struct TKezSurveyEventArgs;

class TfrObjVariantUsr : public TfrObjCustom {
    Q_OBJECT
public:
    explicit TfrObjVariantUsr(QWidget* owner);
    static bool IsAvailable();

    void Release() override;
    void SaveSettings() override;
    void LoadSettings() override;
    void UpdateLanguage() override;

    // The grid's columns after the fixed one, in their designed order.
    enum { colX, colY, colDraw, colKind, colColor, colSize, colText, colCount };

    void TabPageClick(int page);
    void BtnDataLoadClick();
    void BtnDataCloseClick();
    void BtnDataReloadClick();
    void BtnDataSaveClick();
    void ComboBoxFilterEditingDone();
    void BtnDataFilterOnClick();
    void BtnDataFilterOffClick();
    void BtnDisplayClick();
    void BtnLegendClick();
    void BtnKindClick();
    void GridEditButtonClick();
    // An edited cell (grid row, column position): written when it passes its check,
    // else given its old text back.
    void GridValidateEntry(int position, int row, const std::string& oldText, const std::string& newText);
    void GridCheckboxToggled(int row);
    // A title click: position -1 is the fixed corner cell.
    void GridHeaderClick(int position);
    // A click on the fixed cell of a row.
    void GridRowHeaderClick(int row);
    void GridSelection(int position, int row);
    void GridNavigatorItemAddClick();
    void GridNavigatorItemDelClick();
    void ItmColumnDefaultClick();
    void SetColumnVisible(int position, bool visible);

    // The search: the count of the chosen frame's marks under the filter, from the
    // first item.
    void RefreshData();
    // The table of the frame chosen in the combo box; empty when none.
    std::string GetTableName() const;
    // The mark id of a data row.
    int64_t RowId(int row) const;
    // The text of a data cell: Draw gives "1" or "0".
    std::string CellText(int row, int position) const;
    // -1 unsorted, 0 ascending, 1 descending: the mark of a column title.
    int SortMark(int position) const;
    int SortColumn() const { return sortColumn_; }
    const std::string& PendingError() const { return pendingError_; }
    // The grid column of a position and back (the fixed column comes first).
    static int GridColumn(int position) { return position + 1; }
    static int ColumnIndex(int column) { return column - 1; }

    QToolButton* TabPage1 = nullptr;
    QToolButton* TabPage2 = nullptr;
    QToolButton* TabPage3 = nullptr;
    QToolButton* TabPage4 = nullptr;
    QStackedWidget* Notebook1 = nullptr;
    QLineEdit* EditDataSource = nullptr;
    QPushButton* BtnDataLoad = nullptr;
    QPushButton* BtnDataClose = nullptr;
    QPushButton* BtnDataReload = nullptr;
    QPushButton* BtnDataSave = nullptr;
    QComboBox* ComboBoxFilter = nullptr;
    QLineEdit* EditDataFilter = nullptr;
    QToolButton* BtnDataFilterExact = nullptr;
    QPushButton* BtnDataFilterOn = nullptr;
    QPushButton* BtnDataFilterOff = nullptr;
    QToolButton* BtnDisplay = nullptr;
    QToolButton* BtnLegend = nullptr;
    std::array<QToolButton*, 6> BtnKind{};
    QCheckBox* ChbFitNav = nullptr;
    QCheckBox* ChbFitNavScl = nullptr;
    QTableWidget* Grid = nullptr;
    TfrDataNavigator* GridNavigator = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* ItmSeparator = nullptr;
    QAction* ItmDefault = nullptr;

private:
    void Handlers(bool add);
    void OpenHandler(const TKezObjectsEventArgs& args);
    void SaveHandler(const TKezObjectsEventArgs& args);
    void EditHandler(const TKezObjectsEventArgs& args);
    void CloseHandler(const TKezObjectsEventArgs& args);
    void DrawHandler(const TKezObjectsEventArgs& args);
    void ProcessHandler(const TKezObjectsEventArgs& args);
    void ZonStateHandler(const TKezSurveyEventArgs& args);

    // The progress panel and the progress handler around one operation of the list.
    void WithProgress(const std::string& caption, bool cancel, const std::function<void()>& operation);
    void DataOpen(const std::string& path, const std::string& caption);
    void DataSave(const std::string& caption);
    bool ConfirmSave(const std::string& caption);
    void ShowResult(const std::string& text);
    void SetError(const std::exception* failure);
    // A failure of an operation the frame did not start is shown at once.
    void ReportForeign(const std::string& text);
    void SetFilterControls(bool enabled);
    void ClearGrid();
    // The count of the chosen frame's marks under the filter.
    int32_t CountMarks();
    std::string AddFilter(std::string sql, TKezSqlValues& values) const;
    std::string AddOrder(std::string sql) const;
    void FillPage();
    void GridNavigatorChangeItem(int32_t index);
    // The navigator's count and index without its change event.
    void SetItemsQuietly(int32_t count, int32_t index);
    // Shows the item's page and selects it, after the navigator took count and index.
    void ShowItem(int32_t count, int32_t index);
    void UpdateCell(int row, int position, const std::string& text);
    void UpdateSortImages();
    void BuildColumnMenu();
    void PopupMenu1Popup();
    void AddCellRow(const TKezQuery& q);

    TKezVariantUsr* list_ = nullptr;
    int sortColumn_ = -1;
    bool ascending_ = true;
    int64_t lastSelected_ = -1;
    std::string pendingError_;
    // An open, save or close the frame runs itself; its failure waits for its result.
    bool busy_ = false;
    bool cancelled_ = false;
    bool cellHandler_ = true;
    bool selectionHandler_ = true;
    QColor lastColor_ = Qt::black;
    QPoint menuAt_;
};
