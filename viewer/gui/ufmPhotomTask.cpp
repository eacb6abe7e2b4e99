/*
 * Collects the objects of a photometry task from the object lists of the active series. Both entry
 * points look the object up with ReadObject and change the task only when it was found:
 * NewTaskObject appends to the items, NewTaskStarVsx replaces them after a question. Errors thrown
 * on the way are shown in a message and go no further.
 */
#include "ufmPhotomTask.h"

#include "uKezLanguage.h"
#include "uKezObjects.h"
#include "uKezStrConvert.h"
#include "ufmMessageDlg.h"

TfmPhotomTask* fmPhotomTask = nullptr;

TfmPhotomTask::TfmPhotomTask() { setObjectName("fmPhotomTask"); }

void TfmPhotomTask::UpdateLanguage() {
    SetCaption(rsfmphotomtaskcaption);
    TfmFormDock::UpdateLanguage();
}

void TfmPhotomTask::ImageMouseDown(Qt::MouseButton button, QWidget*, int, int, TKezFits*) {
    if (button == Qt::LeftButton) ShowDock();
}

namespace {

TKezMarkList* KindList(int32_t listKind) {
    if (!KezObjects) return nullptr;
    switch (listKind) {
    case 0: return KezObjects->AsteroidQvt;
    case 1: return KezObjects->SatelliteQvt;
    case 2: return KezObjects->StarVsx;
    default: return nullptr;
    }
}

}  // namespace

// False, with item untouched, when there is no active series, the kind is unknown, the list is
// closed or the number has no row. The state is checked before the list's database is used.
bool TfmPhotomTask::ReadObject(int32_t number, int32_t listKind, TTaskItem& item) {
    TKezMarkList* list = KindList(listKind);
    if (!KezObjects || !KezObjects->Zone() || !list || list->State == lsClosed) return false;
    TKezQuery& q = list->DataBase->Query;
    const std::string name = listKind == 2 ? "FName" : "FQVTName";
    q.Open("select " + name + ", FRA, FDE from Marks where FN = ? limit 1", {int64_t(number)});
    const bool found = !q.Eof();
    if (found) {
        item.Name = q.Field(0).AsString();
        // Coordinates are copied for variable stars alone; for the other kinds Ra and De stay NAN.
        if (listKind == 2) {
            item.Ra = q.Field(1).AsFloat();
            item.De = q.Field(2).AsFloat();
        }
    }
    q.Close();
    return found;
}

void TfmPhotomTask::NewTaskObject(int32_t number, int32_t listKind, int32_t role) {
    try {
        TTaskItem item;
        item.Role = role;
        if (!ReadObject(number, listKind, item)) return;
        // The research object decides the type of the task: a satellite (kind 1) with role 0 makes
        // it 1, while other roles leave it as it was.
        if (role == 0) taskType_ = listKind;
        items_.push_back(item);
        ShowDock();
    } catch (const std::exception& e) {
        ShowMessageDlg(FormatDot(rstextexception, {ExceptionClassName(e), std::string(e.what())}), mtError, {mbOK},
                       this, true);
    }
}

void TfmPhotomTask::NewTaskStarVsx(int32_t number) {
    try {
        TTaskItem item;
        if (!ReadObject(number, 2, item)) return;
        // Asked after the lookup, so a star that is not found raises no question. An answer other
        // than Yes keeps the present task.
        if (ShowMessageDlg(rstextnewphotomtask + "?", mtConfirmation, {mbYes, mbNo}, this, true) != mrYes) return;
        items_ = {item};
        taskType_ = 2;
        ShowDock();
    } catch (const std::exception& e) {
        ShowMessageDlg(FormatDot(rstextexception, {ExceptionClassName(e), std::string(e.what())}), mtError, {mbOK},
                       this, true);
    }
}
