#include "ufmImagePel.h"

#include "uKezLanguage.h"

TfmImagePel* fmImagePel = nullptr;

TfmImagePel::TfmImagePel() { setObjectName("fmImagePel"); }

void TfmImagePel::UpdateLanguage() {
    SetCaption(rsfmimagepelcaption);
    TfmFormDock::UpdateLanguage();
}
