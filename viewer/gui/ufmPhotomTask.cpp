#include "ufmPhotomTask.h"

#include "uKezLanguage.h"

TfmPhotomTask* fmPhotomTask = nullptr;

TfmPhotomTask::TfmPhotomTask() { setObjectName("fmPhotomTask"); }

void TfmPhotomTask::UpdateLanguage() {
    SetCaption(rsfmphotomtaskcaption);
    TfmFormDock::UpdateLanguage();
}
