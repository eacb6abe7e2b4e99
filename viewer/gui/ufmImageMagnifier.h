#pragma once
// The tool window of the magnifier of the view.
// It stays empty until its content is built.
#include "ufmFormDock.h"

class TfmImageMagnifier : public TfmFormDock {
    Q_OBJECT
public:
    TfmImageMagnifier();
    void UpdateLanguage() override;
};

// The one window of the run.
extern TfmImageMagnifier* fmImageMagnifier;
