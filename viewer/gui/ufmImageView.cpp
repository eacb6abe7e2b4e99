#include "ufmImageView.h"

#include "uKezLanguage.h"

TfmImageView* fmImageView = nullptr;

TfmImageView::TfmImageView() { setObjectName("fmImageView"); }

void TfmImageView::UpdateLanguage() {
    SetCaption(rsfmimageviewcaption);
    TfmFormDock::UpdateLanguage();
}
