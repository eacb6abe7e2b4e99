#pragma once
// The tool window of the object manager: one frame per list kind of the application mode,
// chosen in a combo box, the switch that draws objects over frames, and reloading, saving
// and unloading the lists of the active series.
#include <string>
#include <vector>

#include "ufmFormDock.h"

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QToolButton;
class TfrObjCustom;
struct TKezObjectsEventArgs;
struct TKezSurveyEventArgs;

class TfmManagerObjects : public TfmFormDock {
    Q_OBJECT
public:
    TfmManagerObjects();
    void FreeDock() override;
    void SaveSettings() override;
    void LoadSettings() override;
    void UpdateLanguage() override;

    void SelectFrame(int index);
    TfrObjCustom* FrameAt(int index) const;
    // The item whose frame's class name equals the text (any case), -1 when none.
    int IndexOfClass(const std::string& className) const;
    bool Available() const;
    std::string InfoText() const;
    TfrObjCustom* CurrentFrame() const { return currentFrame_; }

    void ComboBox1Change();
    void BtnViewAllClick();
    void BtnCalculateAllClick();
    void PopupMenu1Popup();
    void BtnOpenAllClick();
    void BtnSaveAllClick();
    void BtnCloseAllClick();

    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QToolButton* BtnViewAll = nullptr;
    QToolButton* BtnCalculateAll = nullptr;
    QToolButton* BtnDataOps = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* BtnOpenAll = nullptr;
    QAction* BtnSaveAll = nullptr;
    QAction* BtnCloseAll = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* Label2 = nullptr;

private:
    void ZonStateHandler(const TKezSurveyEventArgs& args);
    void DrawEnableHandler(const TKezObjectsEventArgs& args);
    void SaveFailureHandler(const TKezObjectsEventArgs& args);
    void Handlers(bool add);
    bool AskChanged(const std::string& question, bool& yes);

    struct Item {
        TfrObjCustom* frame;
        std::string className;
    };
    std::vector<Item> items_;
    TfrObjCustom* currentFrame_ = nullptr;
    bool viewAllHandler_ = true;
    std::vector<std::string> saveFailures_;
};

// The one window of the run.
extern TfmManagerObjects* fmManagerObjects;
