#pragma once
// The tool window of the analysis of measured objects.
// It stays empty until its content is built.
#include "ufmFormDock.h"

class TfmManagerReductions : public TfmFormDock {
    Q_OBJECT
public:
    TfmManagerReductions();
    void UpdateLanguage() override;
};

// The one window of the run.
extern TfmManagerReductions* fmManagerReductions;
