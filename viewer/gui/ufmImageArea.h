#pragma once
// The tool window "Image area": where the image view's window lies on the whole shown
// frame (an overview of the scene with the frame's outline and the visible window), and
// the window's centre in the active frame's pixels, the base frame's pixels or the sky.
// A click in the overview or a typed centre moves the view.
#include <QImage>

#include "ufmFormDock.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class TKezFits;
struct TKezSurveyEventArgs;

class TfmImageArea : public TfmFormDock {
    Q_OBJECT
public:
    TfmImageArea();
    void ShowDock() override;
    void FreeDock() override;
    void RefreshForm() override;
    void SaveSettings() override;
    void LoadSettings() override;
    void UpdateLanguage() override;

    void ComboBox1Change();
    // X, Y in the overview's pixels.
    void Image1MouseDown(int x, int y);
    void SpeedButton1Click();

    TKezFits* Fits = nullptr;
    double AreaScale = 1;
    int AreaOffsetX = 0;
    int AreaOffsetY = 0;
    // The overview as last drawn.
    QImage AreaImage;

    QComboBox* ComboBox1;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QToolButton* SpeedButton1;
    QLabel* Image1;
    QMenu* PopupMenu1;
    QAction* BtnDisplayCentrPoint;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ZonStateHandler(const TKezSurveyEventArgs& args);
    void FitStateHandler(const TKezSurveyEventArgs& args);
    void FitDrawHandler(const TKezSurveyEventArgs& args);
    void DrawArea();
    void UpdateCoord();
    void UpdateHints();
    // The edit's trimmed text as a number; false after telling the user.
    bool ReadEditNumber(QLineEdit* edit, double& value);
    void ShowValues(double a, double b);
    bool IsShowing() const;
};

// The one window of the run.
extern TfmImageArea* fmImageArea;
