#include "ufmImageMagnifier.h"

#include "uKezLanguage.h"

TfmImageMagnifier* fmImageMagnifier = nullptr;

TfmImageMagnifier::TfmImageMagnifier() { setObjectName("fmImageMagnifier"); }

void TfmImageMagnifier::UpdateLanguage() {
    SetCaption(rsfmimagemagnifiercaption);
    TfmFormDock::UpdateLanguage();
}
