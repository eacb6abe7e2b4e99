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

std::string TfmManagerMeasurers::OpenMeasurer(const std::string& frameClass) {
    // The measurer frames that the object lists hand new objects to.
    if (frameClass != "TfrMeaAsteroidQvt" && frameClass != "TfrMeaSatelliteQvt")
        throw EKezMeasurer("Unknown format: " + frameClass);
    currentMeasurer_ = frameClass;
    ShowDock();
    return currentMeasurer_;
}
