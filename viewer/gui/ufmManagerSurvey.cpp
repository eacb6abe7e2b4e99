#include "ufmManagerSurvey.h"

#include "uKezLanguage.h"

TfmManagerSurvey* fmManagerSurvey = nullptr;

TfmManagerSurvey::TfmManagerSurvey() { setObjectName("fmManagerSurvey"); }

void TfmManagerSurvey::UpdateLanguage() {
    SetCaption(rsfmmanagersurveycaption);
    TfmFormDock::UpdateLanguage();
}
