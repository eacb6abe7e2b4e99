#pragma once
// The tool window of the photometry task editor.
// It stays empty until its content is built.
#include "ufmFormDock.h"

class TfmPhotomTask : public TfmFormDock {
    Q_OBJECT
public:
    TfmPhotomTask();
    void UpdateLanguage() override;
};

// The one window of the run.
extern TfmPhotomTask* fmPhotomTask;
