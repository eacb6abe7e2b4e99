#pragma once
// The tool window "Profile": whether windows and parameters are saved, the developer mode,
// the language, and which object lists open by themselves when a series becomes active;
// at the bottom the path of the ini file, which a double click opens. It is modal: while
// it shows, the other tool windows and the main window's menus are disabled. Its switches
// act on the profile at once, except the developer mode, which is stored with the form's
// settings and read at the next start.
#include <vector>

#include "ufmFormDock.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSplitter;
class QStackedWidget;
class QTreeWidget;
class QWidget;

class TfmProfile : public TfmFormDock {
    Q_OBJECT
public:
    TfmProfile();

    void ShowDock() override;
    void SaveSettings() override;
    void LoadSettings() override;
    void UpdateLanguage() override;

    void TreeView1Change();
    void cmbLanguageSelect();
    void lbFileNameHoodDblClick();
    void PageObjectsBeforeShow();
    void CheckBoxAutoDataOpen(QCheckBox* box);
    void cbDevModeChange();
    void cbAppSaveParametersChange();
    void cbAppSaveWindowsChange();

    QTreeWidget* TreeView1;
    QSplitter* Splitter1;
    QStackedWidget* Notebook1;
    QWidget* PageConfig;
    QWidget* PageLanguage;
    QWidget* PageObjects;
    QCheckBox* cbDevMode;
    QCheckBox* cbAppSaveParameters;
    QCheckBox* cbAppSaveWindows;
    QLabel* lbLanguageSelect;
    QComboBox* cmbLanguage;
    QLabel* lbLanguageTip;
    QLabel* lbPageObjects;
    QLabel* lbAppMode;
    QCheckBox* cbAsteroidQvtAutoDataOpen;
    QCheckBox* cbAsteroidMpcAutoDataOpen;
    QCheckBox* cbSatelliteQvtAutoDataOpen;
    QCheckBox* cbSatelliteCatAutoDataOpen;
    QCheckBox* cbStarVsxAutoDataOpen;
    QWidget* Panel1;
    QLabel* lbFileName;
    QLabel* lbFileNameHood;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SelectTreeItem(int index);
    std::vector<QCheckBox*> AutoDataOpenBoxes() const;
};

// The one settings window of the run.
extern TfmProfile* fmProfile;
