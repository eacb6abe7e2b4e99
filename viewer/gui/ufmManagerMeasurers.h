#pragma once
// The tool window of the hand measurement of objects.
// It stays empty until its content is built.
#include <Qt>

#include "ufmFormDock.h"

class TKezFits;

class TfmManagerMeasurers : public TfmFormDock {
    Q_OBJECT
public:
    TfmManagerMeasurers();
    void UpdateLanguage() override;

    // A click with Ctrl held on the image view (x, y in the picture's pixels). Until
    // the active measurer frame takes clicks, a left click brings the window up.
    void ImageMouseDown(Qt::MouseButton button, QWidget* image, int x, int y, TKezFits* fits);
};

// The one window of the run.
extern TfmManagerMeasurers* fmManagerMeasurers;
