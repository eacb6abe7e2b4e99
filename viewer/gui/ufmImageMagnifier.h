#pragma once
// The tool window "Magnifier": an enlarged square of the image view's picture around
// the mouse. The square follows the mouse but stops at the picture's edges.
#include <QRect>

#include "ufmFormDock.h"

class QImage;
class QLabel;
class QRadioButton;

class TfmImageMagnifier : public TfmFormDock {
    Q_OBJECT
public:
    TfmImageMagnifier();
    void ShowDock() override;
    void SaveSettings() override;
    void LoadSettings() override;
    void UpdateLanguage() override;

    // X, Y in the picture's pixels; no picture blanks the magnifier.
    void DrawArea(const QImage* bitmap, int x, int y);
    void BtnZoomClick(int tag);

    int Zoom = 2;
    // The picture's rectangle (left, top, right, bottom) last copied; empty when blank.
    QRect Source;

    QLabel* Image1;
    QLabel* Image2;
    QRadioButton* BtnZoom2;
    QRadioButton* BtnZoom4;
    QRadioButton* BtnZoom6;
    QRadioButton* BtnZoom8;

private:
    void Blank();
};

// The one window of the run.
extern TfmImageMagnifier* fmImageMagnifier;
