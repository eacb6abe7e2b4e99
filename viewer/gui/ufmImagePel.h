#pragma once
// The tool window "Image pel": what lies under the mouse in the image view (its place in
// the view window, in the base frame and in the active frame, its right ascension and
// declination, the pixel's value) and the active frame's name, date, time and index.
#include <string>

#include "ufmFormDock.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class TKezFits;
struct TKezSurveyEventArgs;

// Right ascension in degrees as hours "hh:mm:ss.ss" (24 hours shown as 00).
std::string RaToHourText(double degrees);
// Declination in degrees as "+dd:mm:ss.s" or "-dd:mm:ss.s".
std::string DeToSignedText(double degrees);

class TfmImagePel : public TfmFormDock {
    Q_OBJECT
public:
    TfmImagePel();
    void FreeDock() override;
    void SaveSettings() override;
    void LoadSettings() override;
    // The form's width in which the widest value of each label shows whole.
    int WidthForValues() const;
    void UpdateLanguage() override;

    // X, Y in the image view's picture pixels; nothing changes without a frame.
    void ShowPel(TKezFits* frame, int x, int y);
    void CheckBoxClick(QCheckBox* box);
    void CheckBoxLabelClick(QLabel* label);
    void miRaDeClick();

    QCheckBox* CheckBoxXYW;
    QCheckBox* CheckBoxXYB;
    QCheckBox* CheckBoxXYA;
    QCheckBox* CheckBoxRaDe;
    QCheckBox* CheckBoxI;
    QLabel* LabelXYW;
    QLabel* LabelXYB;
    QLabel* LabelXYA;
    QLabel* LabelRaDe;
    QLabel* LabelI;
    QLabel* LabelBaseTxt;
    QLabel* LabelBase;
    QLabel* LabelNameTxt;
    QLabel* LabelName;
    QLabel* LabelDateTxt;
    QLabel* LabelDate;
    QLabel* LabelTimeTxt;
    QLabel* LabelTime;
    QLabel* LabelIndexTxt;
    QLabel* LabelIndex;
    QMenu* PmRaDe;
    QAction* miRaDe10dd;
    QAction* miRaDe16hd;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitStateHandler(const TKezSurveyEventArgs& args);
    void FitBaseHandler(const TKezSurveyEventArgs& args);
    void UpdateRaDeHints();
    bool IsShowing() const;
};

// The one window of the run.
extern TfmImagePel* fmImagePel;
