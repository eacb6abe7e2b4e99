#include "ufmImageTuningColor.h"

#include "uKezLanguage.h"

TfmImageTuningColor* fmImageTuningColor = nullptr;

TfmImageTuningColor::TfmImageTuningColor() { setObjectName("fmImageTuningColor"); }

void TfmImageTuningColor::UpdateLanguage() {
    SetCaption(rsfmimagetuningcolorcaption);
    TfmFormDock::UpdateLanguage();
}
