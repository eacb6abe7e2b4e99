#pragma once
// What the object frames of the lists kept in SQLite share: the tool bar that opens,
// saves and unloads the list of the active series, the display switches, the per-object
// draw flag (one row, or every selected row with the space key), the navigator that
// brings the image view to the object of a row, and the answers to the list's events.
// The kinds differ in their list, file, buttons, columns and actions.
#include <QAction>
#include <QMenu>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

#include "uKezObjects.h"
#include "ufrObjCustom.h"

struct TKezSurveyEventArgs;

class TfrObjMarkFrame : public TfrObjCustom {
    Q_OBJECT
public:
    // What sets a kind apart.
    struct TKind {
        std::string Name;          // component name, the settings section ("frObjAsteroidQvt")
        std::string ListFile;      // after the series folder
        const std::string* CaptionText = nullptr;
        bool Tracks = false;       // track and measurement switches, DrawEnsemble
        bool Add = false;          // adds objects through the measurer
        bool Report = false;       // the optical observations report
        bool Photom = false;       // photometry task button
        bool HelpOpensFolder = false;
        std::vector<std::pair<std::string, int>> Columns;  // designed columns; width 0: the grid's default
    };

    TfrObjMarkFrame(QWidget* owner, TKezMarkList* list, TKind kind);
    void Release() override;
    void SaveSettings() override;
    void LoadSettings() override;
    void UpdateLanguage() override;

    // The components, named as the form names them.
    QToolBar* ToolBar1 = nullptr;
    QToolButton* BtnOpen = nullptr;
    QToolButton* BtnSave = nullptr;
    QToolButton* BtnAdd = nullptr;
    QToolButton* BtnClose = nullptr;
    QToolButton* BtnPhotomTask = nullptr;
    QToolButton* BtnReportSelect = nullptr;
    QToolButton* BtnReportCheck = nullptr;
    QToolButton* BtnView = nullptr;
    QToolButton* BtnViewTrack = nullptr;
    QToolButton* BtnViewMark = nullptr;
    QToolButton* BtnViewLegend = nullptr;
    QToolButton* BtnNavigator = nullptr;
    QToolButton* BtnHelp = nullptr;
    QTableWidget* Grid1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* BtnRebuildColumns = nullptr;
    QMenu* PmNavigator = nullptr;
    QAction* miNavigatorScale = nullptr;
    QAction* miNavigatorNearest = nullptr;

    TKezMarkList* List() const { return list_; }
    bool Navigator() const { return navigator_; }
    bool DrawClick() const { return drawClick_; }

    void BtnOpenClick();
    void BtnSaveClick();
    void BtnCloseClick();
    void BtnViewClick(QToolButton* button);
    void BtnNavigatorClick();
    void BtnHelpClick();
    void Grid1DblClick();
    void Grid1Selection(int row);
    void Grid1MouseDown(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void Grid1CheckboxToggled(int row);
    void Grid1KeyDown(int key);
    void NavigateToObject(int32_t number, bool zoom, bool nearest);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The actions kinds add: the report and the photometry task; the base does nothing.
    virtual void BtnReportClick(QToolButton*) {}
    virtual void BtnPhotomTaskClick() {}
    virtual void BtnAddClick() {}
    // The query of an object's box on a frame table and its two corners.
    virtual void ObjectBox(const std::string& table, int32_t number, std::vector<TKezPointD>& box);
    // The satellite frames' box: 40 by 40 pixels around the object's position.
    void SatelliteBox(const std::string& table, int32_t number, std::vector<TKezPointD>& box);
    // The frame section's keys of a kind, after "GridColumns".
    virtual void SaveFrameSettings() {}
    virtual void LoadFrameSettings() {}
    // What "DrawEnsemble" reads when it is not stored.
    virtual int32_t DefaultDrawEnsemble() const;
    int CurrentObjectRow() const;  // -1 when the current row holds no object
    // Opens the report frame for the active series behind the progress panel; a failure
    // is shown in a message.
    void OpenReport(const std::string& reportClass, const std::string& preset);

private:
    void ZonStateHandler(const TKezSurveyEventArgs& args);
    void ProcessHandler(const TKezObjectsEventArgs& args);
    void ListHandler(const TKezObjectsEventArgs& args);
    void Handlers(bool add);
    void SetViewButtons();
    void Progress();
    void SetListButtons(bool open);
    QToolButton* AddButton(const char* name, int image, bool check = false);

    TKezMarkList* list_;
    TKind kind_;
    bool navigator_ = true;
    bool drawClick_ = false;
    bool checkHandler_ = true;
    bool selectionHandler_ = true;
};
