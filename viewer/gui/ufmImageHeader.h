#pragma once
// The tool window of the header of the active frame.
// It stays empty until its content is built.
#include "ufmFormDock.h"

class TfmImageHeader : public TfmFormDock {
    Q_OBJECT
public:
    TfmImageHeader();
    void UpdateLanguage() override;
};

// The one window of the run.
extern TfmImageHeader* fmImageHeader;
