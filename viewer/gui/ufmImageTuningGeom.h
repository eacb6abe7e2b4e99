#pragma once
// The tool window of the geometry of the view: scale, rotation, mirror.
// It stays empty until its content is built.
#include "ufmFormDock.h"

class TfmImageTuningGeom : public TfmFormDock {
    Q_OBJECT
public:
    TfmImageTuningGeom();
    void UpdateLanguage() override;
};

// The one window of the run.
extern TfmImageTuningGeom* fmImageTuningGeom;
