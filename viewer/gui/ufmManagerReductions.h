#pragma once
// The tool window of the analysis of measured objects. Until the analysis itself is
// built it lists the tracks the analysis manager loaded from its source.
#include "ufmFormDock.h"

class QLabel;
class QListWidget;

class TfmManagerReductions : public TfmFormDock {
    Q_OBJECT
public:
    TfmManagerReductions();
    ~TfmManagerReductions() override;
    void UpdateLanguage() override;
    // Shows the manager's source and tracks again.
    void RefreshTracks();

    QLabel* LabelSource = nullptr;
    QListWidget* ListTracks = nullptr;
};

// The one window of the run.
extern TfmManagerReductions* fmManagerReductions;
