#pragma once
// The survey manager: the tool window through which series of frames are opened,
// updated, filtered, activated and closed. Two grids: the open series, and the frames of
// the series selected in the first one. Loading, searching and activating run behind the
// progress panel; questions and reports go through the message dialog.
//
// At most one series is active, and only the active series has its object lists loaded:
// commands that would close or leave the active series first offer to save the lists
// when they hold unsaved changes (AskSaveObjects).
#include <QStyledItemDelegate>

#include <string>
#include <vector>

#include "ufmFormDock.h"

class QAction;
class QFileDialog;
class QFontMetrics;
class QLabel;
class QMenu;
class QSplitter;
class QTableWidget;
class QToolButton;
class TKezFits;
class TKezZone;
struct TKezSurveyEventArgs;

// A folder path shortened to fit a width: its head, " ... /" and its last element; when
// even that is too wide, "... " and the end of it.
QString ShortenFolderText(const QString& path, const QFontMetrics& metrics, int width);

// The "Name" cell of the series grid, drawn shortened.
class TZoneNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The standard padding of a cell on every side.
    static constexpr int kPadding = 2;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TfmManagerSurvey : public TfmFormDock {
    Q_OBJECT
public:
    TfmManagerSurvey();

    void FreeDock() override;
    void SaveSettings() override;
    void LoadSettings() override;
    void UpdateLanguage() override;

    // Behind the progress panel (running, with the cancel button); the panel is finished
    // also when the step fails, and the failure passes on.
    void ActivateFits(TKezFits* fits, const std::string& caption, const std::string& text);
    void ActivateZone(TKezZone* zone, const std::string& caption, const std::string& text);
    void SaveObjects(const std::string& caption, const std::string& text);
    // With unsaved object lists: "title:\r\nname\r\n\r\nSave ...?" Yes/No/Cancel. True to go
    // on: No, or Yes and a save (its panel captioned saveCaption, the title when empty)
    // that left nothing unsaved; a failed save is shown and stops the command.
    bool AskSaveObjects(const std::string& title, const std::string& name, const std::string& saveCaption = "");

    void anFitsAddExecute();
    void anFitsUpdExecute();
    void anFitsDelExecute();
    void anFitsStateExecute();
    void anZoneAddExecute();
    void anZoneAddRecursionExecute();
    void anZoneUpdExecute();
    void anZoneUpdAllExecute();
    void anZoneDelExecute();
    void anZoneDelAllExecute();
    void anZoneStateExecute();
    void anZoneFilterRawExecute();
    void anZoneFilterStepExecute();
    void ToolBar1ButtonClick(QToolButton* button);
    void StringGrid1HeaderClick(int row);
    void StringGrid1Selection(int row);
    void StringGrid2HeaderClick(int row);
    void StringGrid2Selection(int row);

    // The series and frame of the grids' rows (data rows from 0).
    TKezZone* ZoneOfRow(int row) const;
    TKezFits* FitsOfRow(int row) const;
    // The series whose frames the frames grid shows, or none.
    TKezZone* ShownZone() const { return shownZone_; }

    std::string LastDir;
    // Files to load: sorted without regard to case, a name kept once (names that differ
    // only in case are two files here).
    std::vector<std::string> FileList;
    void AddToFileList(const std::string& path);

    QAction* anZoneAdd;
    QAction* anZoneAddRecursion;
    QAction* anZoneUpd;
    QAction* anZoneUpdAll;
    QAction* anZoneDel;
    QAction* anZoneDelAll;
    QAction* anZoneState;
    QAction* anZoneFilterRaw;
    QAction* anZoneFilterStep;
    QAction* anFitsAdd;
    QAction* anFitsUpd;
    QAction* anFitsDel;
    QAction* anFitsState;
    QAction* miZoneSearchModeStep;
    QLabel* Label1;
    QLabel* Label2;
    QWidget* ToolBar1;
    QToolButton* ToolButton1;
    QToolButton* ToolButton2;
    QToolButton* ToolButton3;
    QToolButton* ToolButton4;
    QToolButton* ToolButton5;
    QWidget* ToolBar2;
    QTableWidget* StringGrid1;
    QTableWidget* StringGrid2;
    QSplitter* Splitter1;
    QMenu* PopupMenu1;
    QMenu* PopupMenu2;
    QFileDialog* OpenDialog1;
    QFileDialog* SelectDirectoryDialog1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddSeries(bool recursive);
    void LoadFrames(const std::vector<std::string>& files);
    void FilterZone(TKezZone* zone, int kind);
    void InsertZoneRow(TKezZone* zone);
    void UpdateZoneRow(int row);
    void DeleteZoneRow(int row);
    void SelectZoneRow(int row, bool byUser);
    void InsertFitsRow(TKezFits* fits);
    void UpdateFitsRow(int row);
    void DeleteFitsRow(int row);
    void FillFitsGrid();
    void SelectFitsRow(int row);
    void UpdateFitsGridColor();
    void RenumberRows(QTableWidget* grid, int from);
    void SetZoneActionsEnabled(bool enabled);
    void SetZoneCounts(int row, int raw, int step);
    int SelectedRow(QTableWidget* grid) const;
    void SelectRow(QTableWidget* grid, int row);

    void ZonCreateHandler(const TKezSurveyEventArgs& args);
    void ZonStateHandler(const TKezSurveyEventArgs& args);
    void ZonFreeHandler(const TKezSurveyEventArgs& args);
    void FitCreateHandler(const TKezSurveyEventArgs& args);
    void FitStateHandler(const TKezSurveyEventArgs& args);
    void FitFreeHandler(const TKezSurveyEventArgs& args);

    std::vector<TKezZone*> zoneRows_;
    std::vector<TKezFits*> fitsRows_;
    TKezZone* shownZone_ = nullptr;
    // Selections made by the window itself run no selection handler.
    int gridLock_ = 0;
};

// The one window of the run.
extern TfmManagerSurvey* fmManagerSurvey;
