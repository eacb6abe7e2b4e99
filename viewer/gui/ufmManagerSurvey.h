#pragma once
// The tool window of the survey manager: the open series and their frames.
// It stays empty until its content is built.
#include "ufmFormDock.h"

class QAction;

class TfmManagerSurvey : public TfmFormDock {
    Q_OBJECT
public:
    TfmManagerSurvey();
    void UpdateLanguage() override;

    // Its commands that the main window's File menu also offers; none until they exist.
    QAction* anFitsAdd = nullptr;
    QAction* anZoneAdd = nullptr;
    QAction* anZoneDelAll = nullptr;
};

// The one window of the run.
extern TfmManagerSurvey* fmManagerSurvey;
