#include "ufmImageTuningGeom.h"

#include "uKezLanguage.h"

TfmImageTuningGeom* fmImageTuningGeom = nullptr;

TfmImageTuningGeom::TfmImageTuningGeom() { setObjectName("fmImageTuningGeom"); }

void TfmImageTuningGeom::UpdateLanguage() {
    SetCaption(rsfmimagetuninggeomcaption);
    TfmFormDock::UpdateLanguage();
}
