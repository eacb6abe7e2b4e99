#pragma once
// The tool window of the tone, palette and histogram of the view.
// It stays empty until its content is built.
#include "ufmFormDock.h"

class TfmImageTuningColor : public TfmFormDock {
    Q_OBJECT
public:
    TfmImageTuningColor();
    void UpdateLanguage() override;
};

// The one window of the run.
extern TfmImageTuningColor* fmImageTuningColor;
