#pragma once
// The tool window of the hand measurement of objects.
// It stays empty until its content is built.
#include "ufmFormDock.h"

class TfmManagerMeasurers : public TfmFormDock {
    Q_OBJECT
public:
    TfmManagerMeasurers();
    void UpdateLanguage() override;
};

// The one window of the run.
extern TfmManagerMeasurers* fmManagerMeasurers;
