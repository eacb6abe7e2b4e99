#include "ufmManagerMeasurers.h"

#include "uKezLanguage.h"

TfmManagerMeasurers* fmManagerMeasurers = nullptr;

TfmManagerMeasurers::TfmManagerMeasurers() { setObjectName("fmManagerMeasurers"); }

void TfmManagerMeasurers::UpdateLanguage() {
    SetCaption(rsfmmanagermeasurerscaption);
    TfmFormDock::UpdateLanguage();
}
