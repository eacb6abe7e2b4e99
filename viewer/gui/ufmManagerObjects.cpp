#include "ufmManagerObjects.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "udmIcon.h"
#include "uKezLanguage.h"
#include "uKezObjects.h"
#include "uKezProfile.h"
#include "uKezStrConvert.h"
#include "uKezSurvey.h"
#include "ufmMessageDlg.h"
#include "ufrObjAsteroidMpc.h"
#include "ufrObjAsteroidQvt.h"
#include "ufrObjSatelliteCat.h"
#include "ufrObjSatelliteQvt.h"
#include "ufrObjStarVsx.h"
#include "ufrObjVariantUsr.h"
#include "ufrProgress.h"

TfmManagerObjects* fmManagerObjects = nullptr;

namespace {

QToolButton* ToolButton(QWidget* parent, const char* name, int image) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    if (dmIcon && image < static_cast<int>(dmIcon->ilObjEnabled.size()))
        b->setIcon(QIcon(dmIcon->ilObjEnabled[static_cast<std::size_t>(image)]));
    return b;
}

// The progress panel of the menu's operations, ended also when they fail.
template <class F>
void WithProgress(QWidget* owner, const std::string& caption, F f) {
    ShowProgress(caption, "", -1, false, owner);
    struct Finish {
        ~Finish() { GetProgress()->Finish(); }
    } finish;
    f();
}

}  // namespace

TfmManagerObjects::TfmManagerObjects() {
    setObjectName("fmManagerObjects");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel1 = new QWidget(this);
    panel1->setObjectName("Panel1");
    auto* top = new QHBoxLayout(panel1);
    top->setContentsMargins(4, 2, 4, 2);
    Label1 = new QLabel(panel1);
    ComboBox1 = new QComboBox(panel1);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(false);
    BtnViewAll = ToolButton(panel1, "BtnViewAll", 14);
    BtnViewAll->setCheckable(true);
    BtnCalculateAll = ToolButton(panel1, "BtnCalculateAll", 15);
    BtnCalculateAll->setEnabled(false);
    BtnDataOps = ToolButton(panel1, "BtnDataOps", 16);
    BtnDataOps->setEnabled(false);
    PopupMenu1 = new QMenu(this);
    BtnOpenAll = PopupMenu1->addAction(QString());
    BtnSaveAll = PopupMenu1->addAction(QString());
    BtnCloseAll = PopupMenu1->addAction(QString());
    for (QAction* a : {BtnOpenAll, BtnSaveAll, BtnCloseAll}) a->setEnabled(false);
    BtnDataOps->setMenu(PopupMenu1);
    BtnDataOps->setPopupMode(QToolButton::InstantPopup);
    top->addWidget(Label1);
    top->addWidget(ComboBox1, 1);
    top->addWidget(BtnViewAll);
    top->addWidget(BtnCalculateAll);
    top->addWidget(BtnDataOps);
    layout->addWidget(panel1);
    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    auto* body = new QVBoxLayout(Panel2);
    body->setContentsMargins(0, 0, 0, 0);
    Label2 = new QLabel(Panel2);
    Label2->setStyleSheet("color: red");
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2->setWordWrap(true);
    Label2->hide();
    body->addWidget(Label2);
    layout->addWidget(Panel2, 1);

    if (KezObjects && KezObjects->EngineReady()) {
        const auto add = [this](TfrObjCustom* frame, const char* name) {
            Panel2->layout()->addWidget(frame);
            items_.push_back({frame, name});
            ComboBox1->addItem(frame->windowTitle());
        };
        if (TfrObjAsteroidQvt::IsAvailable() && KezObjects->AsteroidQvt) add(new TfrObjAsteroidQvt(Panel2), "TfrObjAsteroidQvt");
        if (TfrObjAsteroidMpc::IsAvailable() && KezObjects->AsteroidMpc) add(new TfrObjAsteroidMpc(Panel2), "TfrObjAsteroidMpc");
        if (TfrObjSatelliteQvt::IsAvailable() && KezObjects->SatelliteQvt)
            add(new TfrObjSatelliteQvt(Panel2), "TfrObjSatelliteQvt");
        if (TfrObjSatelliteCat::IsAvailable() && KezObjects->SatelliteCat)
            add(new TfrObjSatelliteCat(Panel2), "TfrObjSatelliteCat");
        if (TfrObjStarVsx::IsAvailable() && KezObjects->StarVsx) add(new TfrObjStarVsx(Panel2), "TfrObjStarVsx");
        if (TfrObjVariantUsr::IsAvailable() && KezObjects->VariantUsr)
            add(new TfrObjVariantUsr(Panel2), "TfrObjVariantUsr");
    }
    if (Available()) {
        SelectFrame(0);
        Handlers(true);
        Label2->hide();
    } else {
        Label1->setEnabled(false);
        ComboBox1->setEnabled(false);
        BtnCalculateAll->setEnabled(false);
        Label2->show();
    }
    BtnViewAll->setChecked(!KezObjects || KezObjects->DrawEnable());

    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this] { ComboBox1Change(); });
    connect(BtnViewAll, &QToolButton::toggled, this, [this] {
        if (viewAllHandler_) BtnViewAllClick();
    });
    connect(BtnCalculateAll, &QToolButton::clicked, this, &TfmManagerObjects::BtnCalculateAllClick);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TfmManagerObjects::PopupMenu1Popup);
    connect(BtnOpenAll, &QAction::triggered, this, &TfmManagerObjects::BtnOpenAllClick);
    connect(BtnSaveAll, &QAction::triggered, this, &TfmManagerObjects::BtnSaveAllClick);
    connect(BtnCloseAll, &QAction::triggered, this, &TfmManagerObjects::BtnCloseAllClick);
}

void TfmManagerObjects::Handlers(bool add) {
    if (KezSurvey) {
        const auto h = MakeSurveyHandler(&TfmManagerObjects::ZonStateHandler, this);
        add ? KezSurvey->Events.AddHandler(h, evnZonState) : KezSurvey->Events.RemoveHandler(h, evnZonState);
    }
    if (KezObjects) {
        const auto h = MakeObjectsHandler(&TfmManagerObjects::DrawEnableHandler, this);
        add ? KezObjects->Events.AddHandler(h, evnObjDrawEnable) : KezObjects->Events.RemoveHandler(h, evnObjDrawEnable);
    }
}

void TfmManagerObjects::FreeDock() {
    if (Available()) Handlers(false);
    for (Item& i : items_) i.frame->Release();
    items_.clear();
    currentFrame_ = nullptr;
    TfmFormDock::FreeDock();
}

bool TfmManagerObjects::Available() const { return KezObjects && KezObjects->EngineReady() && !items_.empty(); }

TfrObjCustom* TfmManagerObjects::FrameAt(int index) const {
    return index >= 0 && index < static_cast<int>(items_.size()) ? items_[static_cast<std::size_t>(index)].frame
                                                                   : nullptr;
}

int TfmManagerObjects::IndexOfClass(const std::string& className) const {
    const QString wanted = QString::fromStdString(className);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (QString::fromStdString(items_[i].className).compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

void TfmManagerObjects::SelectFrame(int index) {
    TfrObjCustom* frame = FrameAt(index);
    if (!frame || frame == currentFrame_) return;
    if (currentFrame_) currentFrame_->HideFrame();
    ComboBox1->setCurrentIndex(index);
    currentFrame_ = frame;
    currentFrame_->ShowFrame();
}

void TfmManagerObjects::ComboBox1Change() { SelectFrame(ComboBox1->currentIndex()); }

std::string TfmManagerObjects::InfoText() const {
    if (!KezObjects || !KezObjects->EngineReady())
        return rsfmmanagerobjectserror + "\n" + (KezObjects ? KezObjects->EngineError() : std::string());
    if (items_.empty()) return FormatDot(rsfmmanagerobjectsappmodenotsupport, {GetAppModeText()});
    return {};
}

void TfmManagerObjects::ZonStateHandler(const TKezSurveyEventArgs& args) {
    BtnCalculateAll->setEnabled(args.State);
    BtnDataOps->setEnabled(args.State);
    BtnOpenAll->setEnabled(args.State);
}

void TfmManagerObjects::DrawEnableHandler(const TKezObjectsEventArgs& args) {
    viewAllHandler_ = false;
    BtnViewAll->setChecked(args.DrawEnable);
    viewAllHandler_ = true;
}

void TfmManagerObjects::BtnViewAllClick() {
    if (KezObjects) KezObjects->SetDrawEnable(BtnViewAll->isChecked());
}

void TfmManagerObjects::BtnCalculateAllClick() {
    ShowMessageDlg(rstextfeaturenotimplemented, mtInformation, {mbOK}, this, true);
}

void TfmManagerObjects::PopupMenu1Popup() {
    if (!KezObjects) return;
    BtnSaveAll->setEnabled(KezObjects->Modified());
    BtnCloseAll->setEnabled(KezObjects->AnyOpen() || KezObjects->Modified());
}

bool TfmManagerObjects::AskChanged(const std::string& question, bool& yes) {
    yes = false;
    if (!KezObjects->Modified()) return true;
    const int answer = ShowMessageDlg(rstextobjectswerechanged + ".\n" + question, mtConfirmation,
                                      {mbYes, mbNo, mbCancel}, this, true);
    yes = answer == mrYes;
    return answer == mrYes || answer == mrNo;
}

void TfmManagerObjects::BtnOpenAllClick() {
    if (!KezObjects) return;
    bool yes = false;
    if (!AskChanged(rstextconfirmlostchanges, yes) || (KezObjects->Modified() && !yes)) return;
    WithProgress(this, Caption(), [] {
        KezObjects->ReopenAll();
        KezObjects->Redraw();
    });
}

void TfmManagerObjects::BtnSaveAllClick() {
    if (!KezObjects || !KezObjects->Modified()) return;
    WithProgress(this, Caption(), [] { KezObjects->SaveAll(); });
}

void TfmManagerObjects::SaveFailureHandler(const TKezObjectsEventArgs& args) {
    if (args.Failure) saveFailures_.push_back(ExceptionClassName(*args.Failure) + ": " + args.Failure->what());
}

void TfmManagerObjects::BtnCloseAllClick() {
    if (!KezObjects) return;
    bool save = false;
    if (!AskChanged(rstextconfirmsavechanges, save)) return;
    saveFailures_.clear();
    const auto h = MakeObjectsHandler(&TfmManagerObjects::SaveFailureHandler, this);
    const std::vector<TKezObjectList*> lists = KezObjects->Lists();
    for (TKezObjectList* l : lists) KezObjects->Events.AddHandler(h, l->ListEvents().Save);
    WithProgress(this, Caption(), [this, save] {
        if (save) KezObjects->SaveAll();
        // A failed save keeps every list, so nothing the user wanted kept is lost.
        if (save && (!saveFailures_.empty() || KezObjects->Modified())) return;
        KezObjects->CloseAll();
        KezObjects->Redraw();
    });
    for (TKezObjectList* l : lists) KezObjects->Events.RemoveHandler(h, l->ListEvents().Save);
    if (save && !saveFailures_.empty()) {
        std::string text;
        for (const std::string& f : saveFailures_) text += f + "\n";
        ShowMessageDlg(text, mtError, {mbOK}, this, true);
    }
}

void TfmManagerObjects::UpdateLanguage() {
    SetCaption(rsfmmanagerobjectscaption);
    Label1->setText(QString::fromStdString(rstextclass));
    ComboBox1->setToolTip(QString::fromStdString(rstextobjectsselectclass));
    BtnViewAll->setToolTip(QString::fromStdString(rstextobjdrawenable));
    BtnCalculateAll->setToolTip(QString::fromStdString(rstextobjectscalculate));
    BtnDataOps->setToolTip(QString::fromStdString(rstextobjectsops));
    BtnOpenAll->setText(QString::fromStdString(rstextreloadall));
    BtnSaveAll->setText(QString::fromStdString(rstextsaveall));
    BtnCloseAll->setText(QString::fromStdString(rstextunloadall));
    for (std::size_t i = 0; i < items_.size(); ++i) {
        items_[i].frame->UpdateLanguage();
        ComboBox1->setItemText(static_cast<int>(i), items_[i].frame->windowTitle());
    }
    if (!Available()) Label2->setText(QString::fromStdString("\n\n\n\n" + InfoText()));
    TfmFormDock::UpdateLanguage();
}

void TfmManagerObjects::SaveSettings() {
    TfmFormDock::SaveSettings();
    for (Item& i : items_) i.frame->SaveSettings();
    if (!KezProfile || !KezProfile->Ini) return;
    if (KezProfile->AppSaveWindows && !items_.empty() && ComboBox1->currentIndex() >= 0)
        KezProfile->Ini->WriteString(Name(), "ItemActive", items_[static_cast<std::size_t>(ComboBox1->currentIndex())].className);
    if (KezProfile->AppSaveParameters && KezObjects)
        KezProfile->Ini->WriteBool("KezObjects", "DrawEnable", KezObjects->DrawEnable());
}

void TfmManagerObjects::LoadSettings() {
    TfmFormDock::LoadSettings();
    for (Item& i : items_) i.frame->LoadSettings();
    if (!KezProfile || !KezProfile->Ini) return;
    if (KezProfile->AppSaveWindows && Available()) {
        const int index = IndexOfClass(KezProfile->Ini->ReadString(Name(), "ItemActive", ""));
        if (index >= 0) SelectFrame(index);
    }
    if (KezProfile->AppSaveParameters && KezObjects)
        KezObjects->SetDrawEnable(KezProfile->Ini->ReadBool("KezObjects", "DrawEnable", true));
}
