#pragma once
// The frame of the satellites the processing found: the asteroid frame's tool bar and
// grid with editable name and NORAD columns, the hand-off of the selected objects to the
// measurement analysis, the merge of several passes of one satellite into a new measured
// track, and a choice of three report formats.
#include <memory>

#include "uReduManager.h"
#include "ufrObjMarkFrame.h"

class QFileDialog;
class TfrObjSatelliteQvt;

// The analysis source of the frame's selection.
class TReduObjSatelQvtSourceRoot : public TReduObjCustomSourceRoot {
public:
    TReduObjSatelQvtSourceRoot(TReduManager* manager, TfrObjSatelliteQvt* frame);
    std::string GetCaption() const override;
    // The pending numbers: the objects of the grid's selection, top to bottom.
    void LoadItems() override;

private:
    TfrObjSatelliteQvt* frame_;
};

class TfrObjSatelliteQvt : public TfrObjMarkFrame {
    Q_OBJECT
public:
    explicit TfrObjSatelliteQvt(QWidget* owner);
    static bool IsAvailable();
    void Release() override;
    void UpdateLanguage() override;

    QToolButton* BtnReduce = nullptr;
    QToolButton* BtnMerge = nullptr;
    QToolButton* BtnReportFormat = nullptr;
    QMenu* PmReportFormat = nullptr;
    QAction* miReportFormatTelegram = nullptr;
    QAction* miReportFormatMea = nullptr;
    QAction* miReportFormatMpc = nullptr;
    QFileDialog* odMerge = nullptr;

    TKezSatelliteQvt* SatList() const;
    TReduObjSatelQvtSourceRoot* SourceRoot() const { return sourceRoot_.get(); }

    void BtnReduceClick();
    void BtnMergeClick();
    void BtnReportFormatClick();
    // The text the grid keeps after an edit of a name or NORAD cell.
    std::string Grid1ValidateEntry(int column, int row, const std::string& oldText, const std::string& newText);
    // The object numbers of every row of every selected range, range by range, each top
    // to bottom, each once.
    std::vector<int32_t> SelectedObjects() const;

protected:
    void BtnReportClick(QToolButton* button) override;
    void BtnPhotomTaskClick() override;
    void BtnAddClick() override;
    void ObjectBox(const std::string& table, int32_t number, std::vector<TKezPointD>& box) override;
    void SaveFrameSettings() override;
    void LoadFrameSettings() override;
    int32_t DefaultDrawEnsemble() const override;

private:
    void SatHandler(const TKezObjectsEventArgs& args);
    void SatHandlers(bool add);
    void Merge(TKezZone* zone);

    std::unique_ptr<TReduObjSatelQvtSourceRoot> sourceRoot_;
};
