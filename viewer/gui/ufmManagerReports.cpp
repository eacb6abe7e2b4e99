#include "ufmManagerReports.h"

#include "uKezLanguage.h"

TfmManagerReports* fmManagerReports = nullptr;

TfmManagerReports::TfmManagerReports() { setObjectName("fmManagerReports"); }

void TfmManagerReports::UpdateLanguage() {
    SetCaption(rsfmmanagerreportscaption);
    TfmFormDock::UpdateLanguage();
}
