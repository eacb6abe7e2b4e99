#pragma once
// The tool window of the reports of measured objects.
// It stays empty until its content is built.
#include "ufmFormDock.h"

class TfmManagerReports : public TfmFormDock {
    Q_OBJECT
public:
    TfmManagerReports();
    void UpdateLanguage() override;
};

// The one window of the run.
extern TfmManagerReports* fmManagerReports;
