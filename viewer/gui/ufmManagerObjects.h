#pragma once
// The tool window of the object manager: the object lists of the active series.
// It stays empty until its content is built.
#include "ufmFormDock.h"

class TfmManagerObjects : public TfmFormDock {
    Q_OBJECT
public:
    TfmManagerObjects();
    void UpdateLanguage() override;
};

// The one window of the run.
extern TfmManagerObjects* fmManagerObjects;
