#pragma once
// The tool window of the area of the frame that the view shows.
// It stays empty until its content is built.
#include "ufmFormDock.h"

class TfmImageArea : public TfmFormDock {
    Q_OBJECT
public:
    TfmImageArea();
    void UpdateLanguage() override;
};

// The one window of the run.
extern TfmImageArea* fmImageArea;
