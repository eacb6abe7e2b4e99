#pragma once
// The tool window of the view of the active frame.
// It stays empty until its content is built.
#include "ufmFormDock.h"

class TfmImageView : public TfmFormDock {
    Q_OBJECT
public:
    TfmImageView();
    void UpdateLanguage() override;
};

// The one window of the run.
extern TfmImageView* fmImageView;
