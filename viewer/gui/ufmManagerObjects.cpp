#include "ufmManagerObjects.h"

#include "uKezLanguage.h"

TfmManagerObjects* fmManagerObjects = nullptr;

TfmManagerObjects::TfmManagerObjects() { setObjectName("fmManagerObjects"); }

void TfmManagerObjects::UpdateLanguage() {
    SetCaption(rsfmmanagerobjectscaption);
    TfmFormDock::UpdateLanguage();
}
