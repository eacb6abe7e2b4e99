#include "ufmManagerReductions.h"

#include "uKezLanguage.h"

TfmManagerReductions* fmManagerReductions = nullptr;

TfmManagerReductions::TfmManagerReductions() { setObjectName("fmManagerReductions"); }

void TfmManagerReductions::UpdateLanguage() {
    SetCaption(rsfmmanagerreductionscaption);
    TfmFormDock::UpdateLanguage();
}
