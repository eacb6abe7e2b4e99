/*
 * Shows the program's settings on three pages chosen from a tree and carries them between the
 * boxes and KezProfile, KezLanguage and the object lists. Most changes are applied as soon as a
 * box is switched; the developer mode waits for SaveSettings. The tree rows and the pages share
 * one order, so a row's index is also its page's index. The objects page is refreshed from the
 * lists just before it is shown, and its boxes find their lists through a numeric tag.
 */
#include "ufmProfile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>

#include "uKezAnchors.h"
#include "uKezApplication.h"
#include "uKezLanguage.h"
#include "uKezObjects.h"
#include "uKezProfile.h"
#include "ufmMessageDlg.h"
#include "ufrFrameDock.h"

TfmProfile* fmProfile = nullptr;

namespace {

const char* const kSection = "fmProfile";
const char* const kTag = "kezTag";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Also the guard for the direct uses of KezProfile->Ini in SaveSettings and LoadSettings, which
// run only when this is true.
bool SavesWindows() { return KezProfile && KezProfile->Ini && KezProfile->AppSaveWindows; }

// The lists whose automatic opening the boxes of the objects page switch, by tag, with
// the application mode that has them (every mode but the full one shows only its own).
struct AutoOpenList {
    int tag;
    TAppMode group;
    TKezObjectList* (*list)(const TKezObjects&);
};
// The tags must follow the order of AutoDataOpenBoxes, which the constructor numbers 10, 20, 30
// and so on. Each function reads the pointer from KezObjects when called, so no list pointer is
// kept here.
const AutoOpenList kLists[] = {
    {10, amAster, [](const TKezObjects& o) -> TKezObjectList* { return o.AsteroidQvt; }},
    {20, amAster, [](const TKezObjects& o) -> TKezObjectList* { return o.AsteroidMpc; }},
    {30, amSat, [](const TKezObjects& o) -> TKezObjectList* { return o.SatelliteQvt; }},
    {40, amSat, [](const TKezObjects& o) -> TKezObjectList* { return o.SatelliteCat; }},
    {50, amStar, [](const TKezObjects& o) -> TKezObjectList* { return o.StarVsx; }}};

const AutoOpenList* ListOfTag(int tag) {
    for (const auto& l : kLists)
        if (l.tag == tag) return &l;
    return nullptr;
}

// The list a box switches; none for another tag or a list that does not exist.
TKezObjectList* ListOfBox(const QCheckBox* box) {
    const AutoOpenList* entry = ListOfTag(box->property(kTag).toInt());
    return entry && KezObjects ? entry->list(*KezObjects) : nullptr;
}

QCheckBox* NewBox(QWidget* page, int x, int y, int w) {
    auto* box = new QCheckBox(page);
    box->setGeometry(x, y, w, 22);
    SetAnchors(box, akLeft | akTop | akRight);
    return box;
}

QLabel* NewLabel(QWidget* page, int x, int y, int w, int h, bool wrap) {
    auto* label = new QLabel(page);
    label->setGeometry(x, y, w, h);
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetAnchors(label, akLeft | akTop | akRight);
    return label;
}

}  // namespace

TfmProfile::TfmProfile() {
    setObjectName("fmProfile");
    resize(600, 371);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setGeometry(0, 0, 600, 343);
    Splitter1->setChildrenCollapsible(false);
    SetAnchors(Splitter1, akAll);

    TreeView1 = new QTreeWidget(Splitter1);
    TreeView1->setHeaderHidden(true);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The order of these items must match that of the pages added below, and UpdateLanguage sets
    // their texts by the same positions 0 to 2.
    for (const char* name : {"ItemConfig", "ItemLanguage", "ItemObjects"}) {
        auto* item = new QTreeWidgetItem(TreeView1);
        item->setData(0, Qt::UserRole, name);
    }

    Notebook1 = new QStackedWidget(Splitter1);
    PageConfig = new QWidget();
    PageLanguage = new QWidget();
    PageObjects = new QWidget();
    for (QWidget* page : {PageConfig, PageLanguage, PageObjects}) {
        // The pages get their design size before they are filled: a control at 8 with a width of
        // 328 then leaves 8 pixels on the right of 344, the margin its right anchor is set up
        // with.
        page->resize(344, 343);
        Notebook1->addWidget(page);
    }
    Splitter1->setSizes({248, 352});

    cbDevMode = NewBox(PageConfig, 8, 8, 328);
    cbAppSaveParameters = NewBox(PageConfig, 8, 8 + 22 + 20, 328);
    cbAppSaveWindows = NewBox(PageConfig, 8, 8 + 22 + 20 + 22 + 10, 328);

    lbLanguageSelect = NewLabel(PageLanguage, 8, 8, 328, 20, false);
    cmbLanguage = new QComboBox(PageLanguage);
    cmbLanguage->setEditable(false);
    cmbLanguage->setGeometry(8, 32, 160, 26);
    lbLanguageTip = NewLabel(PageLanguage, 8, 68, 328, 60, true);

    lbPageObjects = NewLabel(PageObjects, 8, 8, 328, 40, true);
    lbAppMode = NewLabel(PageObjects, 8, 52, 328, 20, false);
    int y = 80;
    // Pointers to the members are used because the boxes do not exist yet. AutoDataOpenBoxes
    // copies the pointers, so it can be called only after this loop.
    for (QCheckBox** box : {&cbAsteroidQvtAutoDataOpen, &cbAsteroidMpcAutoDataOpen, &cbSatelliteQvtAutoDataOpen,
                            &cbSatelliteCatAutoDataOpen, &cbStarVsxAutoDataOpen}) {
        *box = NewBox(PageObjects, 8, y, 328);
        y += 26;
    }
    int tag = 10;
    for (QCheckBox* box : AutoDataOpenBoxes()) {
        box->setProperty(kTag, tag);
        tag += 10;
        connect(box, &QCheckBox::toggled, this, [this, box] { CheckBoxAutoDataOpen(box); });
    }

    Panel1 = new QWidget(this);
    Panel1->setGeometry(8, 347, 584, 20);
    SetAnchors(Panel1, akLeft | akRight | akBottom);
    lbFileName = new QLabel(Panel1);
    lbFileName->setGeometry(0, 0, 584, 20);
    lbFileName->setEnabled(false);
    SetAnchors(lbFileName, akAll);
    // This label has no text; it lies over the greyed file name, covers the same area and carries
    // the event filter, so a double click on the name arrives here.
    lbFileNameHood = new QLabel(Panel1);
    lbFileNameHood->setGeometry(0, 0, 584, 20);
    lbFileNameHood->setAttribute(Qt::WA_TranslucentBackground);
    lbFileNameHood->installEventFilter(this);
    SetAnchors(lbFileNameHood, akAll);

    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { TreeView1Change(); });
    // The activated signal comes from a choice by the user, not from code, so filling the box and
    // setting its index below does not switch the language.
    connect(cmbLanguage, QOverload<int>::of(&QComboBox::activated), this, [this] { cmbLanguageSelect(); });
    connect(cbDevMode, &QCheckBox::toggled, this, [this] { cbDevModeChange(); });
    connect(cbAppSaveParameters, &QCheckBox::toggled, this, [this] { cbAppSaveParametersChange(); });
    connect(cbAppSaveWindows, &QCheckBox::toggled, this, [this] { cbAppSaveWindowsChange(); });

    Modal = true;
    SelectTreeItem(0);
    if (KezProfile) {
        // The handlers are already connected, so a change made here runs them; they write back the
        // value just read from the profile.
        cbAppSaveParameters->setChecked(KezProfile->AppSaveParameters);
        cbAppSaveWindows->setChecked(KezProfile->AppSaveWindows);
    }
    for (const auto& code : TKezLanguage::Languages()) cmbLanguage->addItem(Q(code));
    // Without a language object, or with a language missing from the box, the index is -1 and
    // nothing is selected.
    cmbLanguage->setCurrentIndex(KezLanguage ? cmbLanguage->findText(Q(KezLanguage->GetLanguage())) : -1);
}

std::vector<QCheckBox*> TfmProfile::AutoDataOpenBoxes() const {
    return {cbAsteroidQvtAutoDataOpen, cbAsteroidMpcAutoDataOpen, cbSatelliteQvtAutoDataOpen,
            cbSatelliteCatAutoDataOpen, cbStarVsxAutoDataOpen};
}

// An index outside the tree falls back to the first row. The page change is called directly as
// well, because the tree sends no signal when the row is already the current one; running it twice
// gives the same page.
void TfmProfile::SelectTreeItem(int index) {
    if (index < 0 || index >= TreeView1->topLevelItemCount()) index = 0;
    TreeView1->setCurrentItem(TreeView1->topLevelItem(index));
    TreeView1Change();
}

void TfmProfile::TreeView1Change() {
    QTreeWidgetItem* item = TreeView1->currentItem();
    if (!item) return;
    const int index = TreeView1->indexOfTopLevelItem(item);
    if (index < 0 || index >= Notebook1->count()) return;
    // The engine's readiness, the mode and the lists can change while another page is shown, so
    // the boxes are brought up to date at this point.
    if (Notebook1->widget(index) == PageObjects) PageObjectsBeforeShow();
    Notebook1->setCurrentIndex(index);
}

void TfmProfile::cmbLanguageSelect() {
    if (!KezLanguage) return;
    KezLanguage->SetLanguage(cmbLanguage->currentText().toStdString());
    // The box shows the language really set, also when the chosen one could not be loaded.
    cmbLanguage->setCurrentIndex(cmbLanguage->findText(Q(KezLanguage->GetLanguage())));
}

void TfmProfile::lbFileNameHoodDblClick() {
    if (KezProfile && KezProfile->Ini) OpenDocument(KezProfile->Ini->FileName());
}

void TfmProfile::cbAppSaveParametersChange() {
    if (KezProfile) KezProfile->AppSaveParameters = cbAppSaveParameters->isChecked();
}

void TfmProfile::cbAppSaveWindowsChange() {
    if (KezProfile) KezProfile->AppSaveWindows = cbAppSaveWindows->isChecked();
}

// Warns only when the box differs from the value in the profile, and stores nothing; SaveSettings
// does that. With the mode off in the profile, ticking the box shows the restart message and
// clearing it again is silent.
void TfmProfile::cbDevModeChange() {
    if (!KezProfile || cbDevMode->isChecked() == KezProfile->DevMode) return;
    ShowMessageDlg(rsmustrestartapp, mtWarning, {mbOK}, this, true);
}

// Until the engine is ready the boxes are disabled in the middle state, which stands for an
// unknown value. After that, full mode shows all five, and another mode only those of its group:
// amSat shows tags 30 and 40 and hides 10, 20 and 50. Without a profile the mode counts as full.
void TfmProfile::PageObjectsBeforeShow() {
    const bool ready = KezObjects && KezObjects->EngineReady();
    PageObjects->setEnabled(ready);
    const TAppMode mode = KezProfile ? KezProfile->AppMode : amFull;
    for (QCheckBox* box : AutoDataOpenBoxes()) {
        // Keeps toggled from firing while the states are set, so that refreshing the page does not
        // write into the lists through CheckBoxAutoDataOpen.
        const QSignalBlocker quiet(box);
        if (!ready) {
            box->setEnabled(false);
            box->setTristate(true);
            box->setCheckState(Qt::PartiallyChecked);
            continue;
        }
        box->setEnabled(true);
        // Takes the middle state away again, so that clicks switch between on and off alone.
        box->setTristate(false);
        const AutoOpenList* entry = ListOfTag(box->property(kTag).toInt());
        if (mode != amFull && entry && mode != entry->group) {
            box->hide();
            continue;
        }
        box->show();
        const TKezObjectList* list = ListOfBox(box);
        // A list that does not exist shows as an unticked box, and ticking it then changes
        // nothing.
        box->setChecked(list && list->AutoDataOpen);
    }
}

void TfmProfile::CheckBoxAutoDataOpen(QCheckBox* box) {
    // The middle state is no answer about opening the list, so it is not stored as on or off.
    if (box->checkState() == Qt::PartiallyChecked) return;
    if (TKezObjectList* list = ListOfBox(box)) list->AutoDataOpen = box->isChecked();
}

void TfmProfile::ShowDock() {
    TfmFormDock::ShowDock();
    QWidget* area = DockFrame ? DockFrame->parentWidget() : nullptr;
    if (!area) return;
    const TDockRect b = DockFrame->Bounds();
    // Centres the frame in its area but keeps its corner at least 8 pixels inside: in an area 1000
    // wide a frame of 600 starts at 200, in one 500 wide at 8 instead of -50.
    const int left = std::max((area->width() - b.Width()) / 2, 8);
    const int top = std::max((area->height() - b.Height()) / 2, 8);
    DockFrame->SetBounds(TDockRect::Bounds(left, top, b.Width(), b.Height()));
}

void TfmProfile::SaveSettings() {
    TfmFormDock::SaveSettings();
    // Stored whether or not windows are saved, since it is a program setting and not part of the
    // layout.
    if (KezProfile) KezProfile->DevMode = cbDevMode->isChecked();
    if (!SavesWindows()) return;
    KezProfile->Ini->WriteInteger(kSection, "SplitterPosition", Splitter1->sizes().value(0));
    KezProfile->Ini->WriteInteger(kSection, "TreeViewSelected", TreeView1->indexOfTopLevelItem(TreeView1->currentItem()));
}

void TfmProfile::LoadSettings() {
    TfmFormDock::LoadSettings();
    // The box now equals the profile, so its change handler returns without the restart message.
    if (KezProfile) cbDevMode->setChecked(KezProfile->DevMode);
    if (SavesWindows()) {
        const QList<int> sizes = Splitter1->sizes();
        // The saved position is the width of the tree, and the pages get the rest of the present
        // total: with sizes 248 and 347 and a saved 300, they become 300 and 295. A position
        // beyond the total leaves 0 for the second part, not a negative size.
        const int total = sizes.value(0) + sizes.value(1);
        const int position = KezProfile->Ini->ReadInteger(kSection, "SplitterPosition", sizes.value(0));
        Splitter1->setSizes({position, std::max(total - position, 0)});
        // A hand-edited index outside the three pages selects the first.
        SelectTreeItem(KezProfile->Ini->ReadInteger(kSection, "TreeViewSelected", 0));
        // A section already in the settings leaves the frame's bounds alone. Without one, or with
        // window saving off, the frame gets 600 by 400 in the middle of its area.
        if (KezProfile->Ini->SectionExists(kSection)) return;
    }
    QWidget* area = DockFrame ? DockFrame->parentWidget() : nullptr;
    if (!area) return;
    DockFrame->SetBounds(TDockRect::Bounds((area->width() - 600) / 2, (area->height() - 400) / 2, 600, 400));
}

void TfmProfile::UpdateLanguage() {
    SetCaption(rsfmprofilecaption);
    TreeView1->topLevelItem(0)->setText(0, Q(rsfmprofileitemconfig));
    TreeView1->topLevelItem(1)->setText(0, Q(rsfmprofileitemlanguage));
    TreeView1->topLevelItem(2)->setText(0, Q(rsfmprofileitemobjects));
    lbAppMode->setText(Q(rsappmode + ": " + GetAppModeText()));
    cbDevMode->setText(Q(rsdevmode));
    cbAppSaveParameters->setText(Q(rsfmprofileappsaveparameters));
    cbAppSaveWindows->setText(Q(rsfmprofileappsavewindows));
    lbLanguageSelect->setText(Q(rsfmprofileselectlanguage));
    // Without a settings file the name is filled in as empty text.
    lbFileName->setText(Q(Format(rsfmprofilefilename, {KezProfile && KezProfile->Ini ? KezProfile->Ini->FileName()
                                                                                       : std::string()})));
    lbLanguageTip->setText(Q(rsfmprofileitemlanguagetip));
    lbPageObjects->setText(Q(rsfmprofileitemobjectstip1));
    cbAsteroidQvtAutoDataOpen->setText(Q(ReplaceAppNames(rsfrobjasteroidqvtcaption)));
    cbAsteroidMpcAutoDataOpen->setText(Q(rsfrobjasteroidmpccaption));
    cbSatelliteQvtAutoDataOpen->setText(Q(ReplaceAppNames(rsfrobjsatelliteqvtcaption)));
    cbSatelliteCatAutoDataOpen->setText(Q(ReplaceAppNames(rsfrobjsatellitecatcaption)));
    cbStarVsxAutoDataOpen->setText(Q(rsfrobjstarvsxcaption));
    TfmFormDock::UpdateLanguage();
}

bool TfmProfile::eventFilter(QObject* watched, QEvent* event) {
    // The double click is consumed here; other events, and those of other widgets, go on to the
    // base class.
    if (watched == lbFileNameHood && event->type() == QEvent::MouseButtonDblClick) {
        lbFileNameHoodDblClick();
        return true;
    }
    return TfmFormDock::eventFilter(watched, event);
}
