#include "ufmImageHeader.h"

#include "uKezLanguage.h"

TfmImageHeader* fmImageHeader = nullptr;

TfmImageHeader::TfmImageHeader() { setObjectName("fmImageHeader"); }

void TfmImageHeader::UpdateLanguage() {
    SetCaption(rsfmimageheadercaption);
    TfmFormDock::UpdateLanguage();
}
