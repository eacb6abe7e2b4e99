#include "ufmManagerMeasurers.h"

#include "uKezLanguage.h"

TfmManagerMeasurers* fmManagerMeasurers = nullptr;

TfmManagerMeasurers::TfmManagerMeasurers() { setObjectName("fmManagerMeasurers"); }

void TfmManagerMeasurers::UpdateLanguage() {
    SetCaption(rsfmmanagermeasurerscaption);
    TfmFormDock::UpdateLanguage();
}

void TfmManagerMeasurers::ImageMouseDown(Qt::MouseButton button, QWidget*, int, int, TKezFits*) {
    if (button == Qt::LeftButton) ShowDock();
}
