#pragma once
// The tool window of the pixel probe of the view.
// It stays empty until its content is built.
#include "ufmFormDock.h"

class TfmImagePel : public TfmFormDock {
    Q_OBJECT
public:
    TfmImagePel();
    void UpdateLanguage() override;
};

// The one window of the run.
extern TfmImagePel* fmImagePel;
