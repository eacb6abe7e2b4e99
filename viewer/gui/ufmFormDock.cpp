/*
 * Connects a form with the dock frame that hosts it, passing showing, hiding, freeing and caption
 * refreshes on to that frame. AttachDock creates the frame and registers for language changes once
 * the form is fully constructed; the destructor undoes the registration. Settings are moved
 * between the frame and the ini file only while the profile saves windows.
 */
#include "ufmFormDock.h"

#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "ufrFrameDock.h"

namespace {

bool SavesWindows() { return KezProfile && KezProfile->Ini && KezProfile->AppSaveWindows; }

}  // namespace

TfmFormDock::TfmFormDock() : QWidget(nullptr) {
    setObjectName("fmFormDock");
    setWindowTitle("fmFormDock");
    resize(320, 239);
}

// Kept out of the constructor because UpdateLanguage is virtual: called from there, it would not
// reach the descendant's version. On failure the form is freed and the exception passed on, so
// Create returns no half-built form.
void TfmFormDock::AttachDock() {
    try {
        DockFrame = new TfrFrameDock(this);
        if (KezLanguage) KezLanguage->AddHandler(&TfmFormDock::UpdateLanguage, this);
        UpdateLanguage();
    } catch (...) {
        if (DockFrame)
            DockFrame->FreeDock();
        else
            delete this;
        throw;
    }
}

TfmFormDock::~TfmFormDock() {
    // Cleared first, so methods that test DockFrame no longer reach for the frame during
    // destruction.
    DockFrame = nullptr;
    if (KezLanguage) KezLanguage->RemoveHandler(&TfmFormDock::UpdateLanguage, this);
}

void TfmFormDock::ShowDock() {
    if (DockFrame) DockFrame->ShowDock(Modal);
}

void TfmFormDock::HideDock() {
    if (DockFrame) DockFrame->HideDock();
}

void TfmFormDock::FreeDock() {
    if (DockFrame)
        DockFrame->FreeDock();
    else
        delete this;
}

void TfmFormDock::FormState(int, bool&) {}

void TfmFormDock::UpdateLanguage() {
    if (DockFrame) DockFrame->UpdateLanguage();
}

void TfmFormDock::SaveSettings() {
    if (!SavesWindows() || !DockFrame) return;
    TStorIni& ini = *KezProfile->Ini;
    const std::string section = Name();
    const TDockRect b = DockFrame->Bounds();
    ini.WriteInteger(section, "Left", b.Left);
    ini.WriteInteger(section, "Top", b.Top);
    ini.WriteInteger(section, "Right", b.Right);
    ini.WriteInteger(section, "Bottom", b.Bottom);
    ini.WriteBool(section, "Showing", DockFrame->IsShowing());
    ini.WriteInteger(section, "Anchors", static_cast<int>(DockFrame->Anchors()));
}

void TfmFormDock::LoadSettings() {
    if (!SavesWindows() || !DockFrame) return;
    const TStorIni& ini = *KezProfile->Ini;
    const std::string section = Name();
    // The current bounds serve as defaults, so a key absent from the ini file leaves that edge
    // where it is.
    const TDockRect now = DockFrame->Bounds();
    TDockRect b;
    b.Left = ini.ReadInteger(section, "Left", now.Left);
    b.Top = ini.ReadInteger(section, "Top", now.Top);
    b.Right = ini.ReadInteger(section, "Right", now.Right);
    b.Bottom = ini.ReadInteger(section, "Bottom", now.Bottom);
    const bool showing = ini.ReadBool(section, "Showing", false);
    const int anchors = ini.ReadInteger(section, "Anchors", static_cast<int>(DockFrame->Anchors()));
    DockFrame->SetBounds(b);
    DockFrame->FitBounds(true);
    DockFrame->SetAnchorSet(static_cast<TAnchors>(anchors));
    // Shown last, after bounds and anchors are in place. A stored false does not hide a frame that
    // is already showing.
    if (showing) DockFrame->ShowDock(Modal);
}

// Qt paints later siblings over earlier ones, so the higher child index is on top: 5 beats 3,
// unless 5 is hidden and 3 is showing. If a form or its frame is missing, the first non-null
// argument is returned.
TfmFormDock* TfmFormDock::TopForm(TfmFormDock* a, TfmFormDock* b) {
    if (!a || !b || !a->DockFrame || !b->DockFrame) return a ? a : b;
    QWidget* parent = a->DockFrame->parentWidget();
    const QObjectList children = parent ? parent->children() : QObjectList();
    const int ia = static_cast<int>(children.indexOf(a->DockFrame));
    const int ib = static_cast<int>(children.indexOf(b->DockFrame));
    TfmFormDock* upper = ia > ib ? a : b;
    TfmFormDock* lower = upper == a ? b : a;
    if (!upper->DockFrame->IsShowing() && lower->DockFrame->IsShowing()) return lower;
    return upper;
}
