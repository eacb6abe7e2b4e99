#include "ufmPhotomTask.h"

#include "uKezLanguage.h"

TfmPhotomTask* fmPhotomTask = nullptr;

TfmPhotomTask::TfmPhotomTask() { setObjectName("fmPhotomTask"); }

void TfmPhotomTask::UpdateLanguage() {
    SetCaption(rsfmphotomtaskcaption);
    TfmFormDock::UpdateLanguage();
}

void TfmPhotomTask::ImageMouseDown(Qt::MouseButton button, QWidget*, int, int, TKezFits*) {
    if (button == Qt::LeftButton) ShowDock();
}
