#pragma once
// The tool window of the photometry task editor.
// It stays empty until its content is built.
#include <Qt>

#include "ufmFormDock.h"

class TKezFits;

class TfmPhotomTask : public TfmFormDock {
    Q_OBJECT
public:
    TfmPhotomTask();
    void UpdateLanguage() override;

    // A click with Ctrl held on the image view (x, y in the picture's pixels). Until
    // the edited photometry task takes clicks, a left click brings the window up.
    void ImageMouseDown(Qt::MouseButton button, QWidget* image, int x, int y, TKezFits* fits);
};

// The one window of the run.
extern TfmPhotomTask* fmPhotomTask;
