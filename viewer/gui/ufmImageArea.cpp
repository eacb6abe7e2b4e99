#include "ufmImageArea.h"

#include "uKezLanguage.h"

TfmImageArea* fmImageArea = nullptr;

TfmImageArea::TfmImageArea() { setObjectName("fmImageArea"); }

void TfmImageArea::UpdateLanguage() {
    SetCaption(rsfmimageareacaption);
    TfmFormDock::UpdateLanguage();
}
