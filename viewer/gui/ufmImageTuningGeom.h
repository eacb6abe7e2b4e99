#pragma once
// The tool window "Image tuning: geometry": the display scale, rotation and mirror of the
// active frame, a summary line and a small picture of the turned axes, and defaults.
// Its SetScale is the one way the view is zoomed: the image view's scale edit, buttons
// and wheel call it too, and every new scale text goes back through OnScaleText.
//
// Scale, rotation and mirror travel from frame to frame: the leaving frame hands them to
// the window, the next active frame gets them. Every change keeps the frame point at the
// centre of the view window there.
#include <functional>
#include <string>

#include "ufmFormDock.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QWidget;
class TKezFits;
struct TKezSurveyEventArgs;

// A control's tag: the number its click handler acts on.
int ControlTag(const QObject* control);
void SetControlTag(QObject* control, int tag);

// A display scale brought into 0.1 .. 9.99 (1 for no number).
double KeepScaleInRange(double x);

// Makes an edit take whole numbers as the viewer's scale and rotation edits do: digits and
// Backspace pass, Enter or Return calls onEnter, every other typed character is dropped.
void FilterWholeNumberKeys(QLineEdit* edit, std::function<void()> onEnter);

class TfmImageTuningGeom : public TfmFormDock {
    Q_OBJECT
public:
    TfmImageTuningGeom();

    void ShowDock() override;
    void FreeDock() override;
    void SaveSettings() override;
    void LoadSettings() override;
    void UpdateLanguage() override;

    // Cut to 0.1 .. 9.99.
    void SetScale(double x);
    // Brought into 0 <= x < 360.
    void SetRotation(double x);
    void SetMirror(bool x, bool y);

    // The scale in whole per cent, whenever the scale edit is refreshed.
    std::function<void(const std::string&)> OnScaleText;

    TKezFits* Fits = nullptr;
    double Scl = 1;
    double Rot = 0;
    bool MirX = false;
    bool MirY = false;

    void SpeedButtonPageClick(int tag);
    void BtnDefaultClick();
    void BtnDefaultItemClick(int tag);
    void EditSclKeyPress();
    void BtnSclClick(int tag);
    void EditRotKeyPress();
    void BtnRotClick(int tag);
    void BtnMirClick(int tag);

    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton3;
    QLabel* LabelPage;
    QStackedWidget* Notebook1;
    QToolButton* BtnSclDec;
    QToolButton* BtnSclInc;
    QLineEdit* EditScl;
    QPushButton* BtnScl100;
    QPushButton* BtnScl200;
    QPushButton* BtnScl400;
    QPushButton* BtnScl600;
    QPushButton* BtnSclMin;
    QPushButton* BtnSclMax;
    QToolButton* BtnRotDec;
    QToolButton* BtnRotInc;
    QLineEdit* EditRot;
    QPushButton* BtnRot000;
    QPushButton* BtnRot090;
    QPushButton* BtnRot180;
    QPushButton* BtnRot270;
    QRadioButton* BtnMirFyFx;
    QRadioButton* BtnMirFyTx;
    QRadioButton* BtnMirTyFx;
    QRadioButton* BtnMirTyTx;
    QToolButton* BtnMirrVert;
    QToolButton* BtnMirrHoriz;
    QLabel* LabelRes;
    QLabel* ImageRes;
    QPushButton* BtnDefault;
    QMenu* PopupDefault;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitStateHandler(const TKezSurveyEventArgs& args);
    void FitDrawHandler(const TKezSurveyEventArgs& args);
    // Re-centres the frame on the frame point that was at the view centre before.
    void Recentre();
    void UpdateScl();
    void UpdateRot();
    void UpdateMir();
    void UpdateRes();
    void DrawRes();
    void FormResize();

    QWidget* Panel1;
    QButtonGroup* pages_;
    bool mirrorHandlersDetached_ = false;
};

// The one window of the run.
extern TfmImageTuningGeom* fmImageTuningGeom;
