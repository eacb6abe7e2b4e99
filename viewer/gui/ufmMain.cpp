/*
 * Runs the main window: its menus, the splash, the dockable tool windows and the rules for
 * closing. The constructor prepares only the frame and the handlers; FormShowAsync, queued for the
 * event loop, then creates the tool forms, loads their settings and refreshes them, in that order.
 * Progress panels and modal frames report through handlers that disable the docks and call
 * LockMenu, which counts the locks in MenuLock. Closing goes through FormCloseQuery, and a real
 * hide afterwards saves the tool settings before it frees the forms.
 */
#include "ufmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

#include "uKezApplication.h"
#include "uKezLanguage.h"
#include "uKezLanguageGui.h"
#include "uKezObjects.h"
#include "uKezProfile.h"
#include "uKezSurvey.h"
#include "uKezTools.h"
#include "uKezToolsGui.h"
#include "udmIcon.h"
#include "ufmAbout.h"
#include "ufmImageArea.h"
#include "ufmImageHeader.h"
#include "ufmImageMagnifier.h"
#include "ufmImagePel.h"
#include "ufmImageTuningColor.h"
#include "ufmImageTuningGeom.h"
#include "ufmImageView.h"
#include "ufmManagerMeasurers.h"
#include "ufmManagerObjects.h"
#include "ufmManagerReductions.h"
#include "ufmManagerReports.h"
#include "ufmManagerSurvey.h"
#include "ufmMessageDlg.h"
#include "ufmPhotomTask.h"
#include "ufmProfile.h"
#include "ufrFrameDock.h"
#include "ufrProgress.h"
#include "vastrel/files/Paths.h"

// Set at the start of the constructor; the destructor clears it only if it still points to the
// window being destroyed.
TfmMain* fmMain = nullptr;
int TfmMain::SplashTime = 3000;

namespace {

const char* const kSection = "fmMain";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Guards every use of the ini in this file: when it is false, LoadWindow takes its centred
// default, SaveWindow writes nothing and FormShowAsync arranges the tools by default.
bool SavesWindows() { return KezProfile && KezProfile->Ini && KezProfile->AppSaveWindows; }

// The client area of the main window: it tells when its size changes, after the anchored
// frames have followed.
class TDockArea : public QWidget {
public:
    explicit TDockArea(QWidget* parent) : QWidget(parent) { setObjectName("DockArea"); }
    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (OnResize) OnResize();
    }
};

void ShowError(const std::exception& e) {
    ShowMessageDlg(Format(rstextexception, {ExceptionClassName(e), e.what()}), mtError, {mbOK}, nullptr, true);
}

// Each tool window: its global reference, made and freed with it.
template <class T>
void MakeTool(T*& global) {
    global = TfmFormDock::Create<T>();
}

template <class T>
void FreeTool(T*& global) {
    if (!global) return;
    T* form = global;
    // Cleared before FreeDock, so code that looks at the global while the form is being freed
    // finds null; ToolForms skips such entries.
    global = nullptr;
    form->FreeDock();
}

}  // namespace

// The action belongs to this window and starts without text, which UpdateLanguage supplies. A null
// shortcut means none.
QAction* TfmMain::NewAction(int imageIndex, const char* shortcut) {
    auto* action = new QAction(this);
    SetActionImageIndex(action, imageIndex);
    if (shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    return action;
}

TfmMain::TfmMain() {
    fmMain = this;
    setObjectName("fmMain");
    auto* area = new TDockArea(this);
    area->OnResize = [this] {
        if (!KezDockLinker) return;
        // A copy of the list, so the loop stays valid if the linker's own list is reordered
        // meanwhile.
        const std::vector<TfrFrameDock*> frames = KezDockLinker->Frames;
        for (TfrFrameDock* f : frames) f->FitBounds(false);
        // Passing false moves only the frames that are showing, so a window closed in the meantime
        // is not brought back by a late resize.
        if (defaultPlaces_.isValid() && !defaultPlaces_.hasExpired(kDefaultPlacesMs)) PlaceDefault(false);
    };
    DockArea = area;
    setCentralWidget(DockArea);
    SetMainForm(this);

    MenuLock = 0;
    // The order counts: BuildFakeMenu copies the top items BuildMenus has made, and UpdateLanguage
    // writes to the menus and actions of both, whose titles are still empty until then.
    BuildMenus();
    BuildFakeMenu();
    LoadWindow();
    UpdateLanguage();

    if (KezLanguage) KezLanguage->AddHandler(&TfmMain::UpdateLanguage, this);
    if (KezDockLinker) {
        KezDockLinker->MainForm = DockArea;
        KezDockLinker->SetHandler([this](TfrFrameDock* frame, bool shown) { OnModal(frame, shown); });
    }
    if (KezProgressLinker) {
        KezProgressLinker->Owner = DockArea;
        KezProgressLinker->SetHandler([this](TfrProgress* panel, int code) { OnProgress(panel, code); });
    }
    SetActionEnabled(anFitsActiveDel, false);
    SetActionEnabled(anZoneActiveDel, false);
    if (KezSurvey) {
        KezSurvey->Events.AddHandler(MakeSurveyHandler(&TfmMain::SurveyStateHandler, this), evnZonState);
        KezSurvey->Events.AddHandler(MakeSurveyHandler(&TfmMain::SurveyStateHandler, this), evnFitState);
    }
    // Queued, so the splash starts from the event loop, after the constructor has returned.
    QTimer::singleShot(0, this, [this] { FormShowAsync(); });
    if (auto* app = qobject_cast<TKezApplication*>(QCoreApplication::instance()))
        app->SetExceptionHandler([this](const std::exception& e) { FormException(e); });
}

TfmMain::~TfmMain() {
    // FormHide has usually freed the tools already; this catches a window destroyed without a real
    // hide before it.
    if (!ToolForms().empty()) FreeToolForms();
    if (KezSurvey) {
        KezSurvey->Events.RemoveHandler(MakeSurveyHandler(&TfmMain::SurveyStateHandler, this), evnZonState);
        KezSurvey->Events.RemoveHandler(MakeSurveyHandler(&TfmMain::SurveyStateHandler, this), evnFitState);
    }
    SaveWindow();
    if (KezLanguage) KezLanguage->RemoveHandler(&TfmMain::UpdateLanguage, this);
    if (KezDockLinker) {
        KezDockLinker->SetHandler(nullptr);
        // Only the owner this window set is withdrawn; one that other code has put there since is
        // kept.
        if (KezDockLinker->MainForm == DockArea) KezDockLinker->MainForm = nullptr;
    }
    if (KezProgressLinker) {
        KezProgressLinker->SetHandler(nullptr);
        if (KezProgressLinker->Owner == DockArea) KezProgressLinker->Owner = nullptr;
    }
    if (auto* app = qobject_cast<TKezApplication*>(QCoreApplication::instance())) app->SetExceptionHandler(nullptr);
    // The filter is still installed if the window goes while the menu is locked; otherwise Qt
    // ignores the call.
    qApp->removeEventFilter(this);
    if (GetMainForm() == this) SetMainForm(nullptr);
    if (fmMain == this) fmMain = nullptr;
}

void TfmMain::BuildMenus() {
    anFitsActiveDel = NewAction(4);
    anZoneActiveDel = NewAction(6);
    anProfile = NewAction(10);
    anProfileQvt = NewAction(12);
    anExit = NewAction(14);
    anImageView = NewAction(16);
    anImageTuningColor = NewAction(18);
    anImageTuningGeom = NewAction(20);
    anImageMagnifier = NewAction(22);
    anImagePel = NewAction(24);
    anImageArea = NewAction(26);
    anImageHeader = NewAction(28, "F3");
    anManagerSurvey = NewAction(30, "Ctrl+F1");
    anManagerObjects = NewAction(32, "Ctrl+F2");
    anManagerMeasurers = NewAction(34, "Ctrl+F3");
    anManagerReductions = NewAction(36, "Ctrl+F4");
    anPhotomTask = NewAction(-1, "Ctrl+F5");
    anManagerReports = NewAction(-1, "Ctrl+F6");
    anWinPosFixed = NewAction(-1);
    anWinPosDefault = NewAction(-1);
    anWinCloseAll = NewAction(-1);
    anAbout = NewAction(38);

    // Both bars live in one menu widget, so LockMenu only has to hide one and show the other, and
    // the window's menu widget is never replaced.
    auto* menus = new QWidget(this);
    auto* layout = new QVBoxLayout(menus);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MainMenu1 = new QMenuBar(menus);
    MainMenuFake = new QMenuBar(menus);
    layout->addWidget(MainMenu1);
    layout->addWidget(MainMenuFake);
    MainMenuFake->hide();
    setMenuWidget(menus);

    miFile = MainMenu1->addMenu(QString());
    // CreateToolForms later inserts the survey manager's open commands above this separator.
    miFile->addSeparator();
    miFile->addActions({anFitsActiveDel, anZoneActiveDel});
    miFile->addSeparator();
    miFile->addAction(anProfile);
    miFile->addSeparator();
    miFile->addAction(anProfileQvt);
    miFile->addSeparator();
    miFile->addAction(anExit);
    miImage = MainMenu1->addMenu(QString());
    miImage->addAction(anImageView);
    miImage->addSeparator();
    miImage->addActions({anImageTuningColor, anImageTuningGeom});
    miImage->addSeparator();
    miImage->addActions({anImageMagnifier, anImagePel, anImageArea});
    miImage->addSeparator();
    miImage->addAction(anImageHeader);
    miTools = MainMenu1->addMenu(QString());
    miTools->addAction(anManagerSurvey);
    miTools->addSeparator();
    miTools->addActions({anManagerObjects, anManagerMeasurers, anManagerReductions, anPhotomTask});
    miTools->addSeparator();
    miTools->addAction(anManagerReports);
    miWindow = MainMenu1->addMenu(QString());
    miWindow->addActions({anWinPosFixed, anWinPosDefault, anWinCloseAll});
    miHelp = MainMenu1->addMenu(QString());
    miHelp->addAction(anAbout);

    connect(miWindow, &QMenu::aboutToShow, this, [this] { miWindowClick(); });
    connect(anFitsActiveDel, &QAction::triggered, this, [this] { anFitsActiveDelExecute(); });
    connect(anZoneActiveDel, &QAction::triggered, this, [this] { anZoneActiveDelExecute(); });
    connect(anProfile, &QAction::triggered, this, [this] { anProfileExecute(); });
    connect(anProfileQvt, &QAction::triggered, this, [this] { anProfileQvtExecute(); });
    connect(anExit, &QAction::triggered, this, [this] { anExitExecute(); });
    connect(anWinPosFixed, &QAction::triggered, this, [this] { anWinPosFixedExecute(); });
    connect(anWinPosDefault, &QAction::triggered, this, [this] { anWinPosDefaultExecute(); });
    connect(anWinCloseAll, &QAction::triggered, this, [this] { anWinCloseAllExecute(); });
    connect(anAbout, &QAction::triggered, this, [this] { anAboutExecute(); });
    using TGetForm = TfmFormDock* (*)();
    // The tool globals are still null while the menus are built, so each entry holds a function
    // that reads its global at the moment of the click. An action triggered before the forms
    // exist, or after they are freed, gets null and does nothing.
    const std::pair<QAction*, TGetForm> shows[] = {
        {anImageView, [] () -> TfmFormDock* { return fmImageView; }},
        {anImageTuningColor, [] () -> TfmFormDock* { return fmImageTuningColor; }},
        {anImageTuningGeom, [] () -> TfmFormDock* { return fmImageTuningGeom; }},
        {anImageMagnifier, [] () -> TfmFormDock* { return fmImageMagnifier; }},
        {anImagePel, [] () -> TfmFormDock* { return fmImagePel; }},
        {anImageArea, [] () -> TfmFormDock* { return fmImageArea; }},
        {anImageHeader, [] () -> TfmFormDock* { return fmImageHeader; }},
        {anManagerSurvey, [] () -> TfmFormDock* { return fmManagerSurvey; }},
        {anManagerObjects, [] () -> TfmFormDock* { return fmManagerObjects; }},
        {anManagerMeasurers, [] () -> TfmFormDock* { return fmManagerMeasurers; }},
        {anManagerReductions, [] () -> TfmFormDock* { return fmManagerReductions; }},
        {anPhotomTask, [] () -> TfmFormDock* { return fmPhotomTask; }},
        {anManagerReports, [] () -> TfmFormDock* { return fmManagerReports; }},
    };
    for (const auto& [action, form] : shows) {
        // The init-capture is needed because C++17 does not let a lambda capture a structured
        // binding by name.
        connect(action, &QAction::triggered, this, [form = form] {
            if (TfmFormDock* f = form()) f->ShowDock();
        });
    }
}

// Copies only the top-level titles, as plain actions without submenus. The order must stay that of
// the real bar, since UpdateLanguage pairs the two by position.
void TfmMain::BuildFakeMenu() {
    MainMenuFake->clear();
    for (QAction* item : MainMenu1->actions()) {
        QAction* fake = MainMenuFake->addAction(item->text());
        connect(fake, &QAction::triggered, this, [this] { miFakeClick(); });
    }
}

// Tests isHidden() and not isVisible(), because a bar also counts as invisible while the main
// window itself is not shown.
QMenuBar* TfmMain::CurrentMenu() const { return MainMenuFake->isHidden() ? MainMenu1 : MainMenuFake; }

// The default is 800 by 600 centred in the work area: an area of 1920 by 1040 at 0,0 gives left
// 560 and top 220. The stored rectangle is used only with state 0; a window saved as minimised,
// maximised or full screen comes back maximised over the default rectangle.
void TfmMain::LoadWindow() {
    const QRect work = ScreenWorkArea();
    const int left = work.left() + (work.width() - 800) / 2;
    const int top = work.top() + (work.height() - 600) / 2;
    if (SavesWindows()) {
        const TStorIni& ini = *KezProfile->Ini;
        const int state = ini.ReadInteger(kSection, "WindowState", 2);
        const int l = ini.ReadInteger(kSection, "Left", left);
        const int t = ini.ReadInteger(kSection, "Top", top);
        const int r = ini.ReadInteger(kSection, "Right", left + 800);
        const int b = ini.ReadInteger(kSection, "Bottom", top + 600);
        if (state == 0) {
            setWindowState(Qt::WindowNoState);
            setGeometry(l, t, r - l, b - t);
            return;
        }
    }
    // The normal geometry is set before the maximised state, so that leaving that state has a
    // rectangle to return to.
    setGeometry(left, top, 800, 600);
    setWindowState(Qt::WindowMaximized);
}

void TfmMain::SaveWindow() {
    if (!SavesWindows()) return;
    TStorIni& ini = *KezProfile->Ini;
    int state = 0;
    // The states are Qt flags and a minimised window can carry the maximised one too, so minimised
    // is tested first. State 0 is the only one for which LoadWindow restores the rectangle.
    if (isMinimized())
        state = 1;
    else if (isFullScreen())
        state = 3;
    else if (isMaximized())
        state = 2;
    const QRect g = geometry();
    ini.WriteInteger(kSection, "WindowState", state);
    ini.WriteInteger(kSection, "Left", g.x());
    ini.WriteInteger(kSection, "Top", g.y());
    // Computed as x plus width, because QRect::right() is one less: 100 and 800 store 900, and
    // LoadWindow gets 800 back by subtraction.
    ini.WriteInteger(kSection, "Right", g.x() + g.width());
    ini.WriteInteger(kSection, "Bottom", g.y() + g.height());
}

void TfmMain::UpdateLanguage() {
    setWindowTitle(Q(ReplaceAppNames(rsfmmaincaption)));
    miFile->setTitle(Q(rsfmmainmifile));
    miImage->setTitle(Q(rsfmmainmiimage));
    miTools->setTitle(Q(rsfmmainmitools));
    miWindow->setTitle(Q(rsfmmainmiwindow));
    miHelp->setTitle(Q(rsfmmainmihelp));
    SetActionText(anFitsActiveDel, rsfmmainanfitsactivedel);
    SetActionText(anZoneActiveDel, rsfmmainanzoneactivedel);
    SetActionText(anProfile, rsfmprofilecaption + " " + GetAppName());
    SetActionText(anProfileQvt, rsfmprofilecaption + " " + GetAppVendor());
    SetActionText(anExit, rsfmmainanexit);
    SetActionText(anAbout, rsfmmainanabout);
    SetActionText(anWinPosFixed, rsfmmainanwinposfixed);
    SetActionText(anWinPosDefault, rsfmmainanwinposdefault);
    SetActionText(anWinCloseAll, rsfmmainanwincloseall);
    SetActionText(anManagerSurvey, rsfmmanagersurveycaption);
    SetActionText(anManagerObjects, rsfmmanagerobjectscaption);
    SetActionText(anManagerMeasurers, rsfmmanagermeasurerscaption);
    SetActionText(anManagerReductions, rsfmmanagerreductionscaption);
    SetActionText(anPhotomTask, rsfmphotomtaskcaption);
    SetActionText(anManagerReports, rsfmmanagerreportscaption);
    SetActionText(anImageView, rsfmimageviewcaption);
    SetActionText(anImageTuningColor, rsfmimagetuningcolorcaption);
    SetActionText(anImageTuningGeom, rsfmimagetuninggeomcaption);
    SetActionText(anImageMagnifier, rsfmimagemagnifiercaption);
    SetActionText(anImagePel, rsfmimagepelcaption);
    SetActionText(anImageArea, rsfmimageareacaption);
    SetActionText(anImageHeader, rsfmimageheadercaption);
    const QList<QAction*> real = MainMenu1->actions();
    const QList<QAction*> fake = MainMenuFake->actions();
    // Runs after the real titles are set, as it copies them; the double bound covers bars of
    // different length.
    for (int i = 0; i < real.size() && i < fake.size(); ++i) fake[i]->setText(real[i]->text());
}

// Does its work once: starting_ keeps out a second call during the splash and started_ one after
// it. While starting_ is set FormCloseQuery refuses to close, so a session close that arrives then
// is only remembered in sessionClose_ and repeated at the end.
void TfmMain::FormShowAsync() {
    if (started_ || starting_) return;
    starting_ = true;
    // The splash: the about box inside the progress panel, the bar under its text.
    TfrProgress* panel = ShowProgress("", "", -1, false, nullptr);
    // The box becomes a child of the panel, which would delete it along with itself. QPointer
    // turns null in that case, and the later delete does nothing.
    QPointer<TfmAbout> about;
    try {
        about = new TfmAbout();
        about->setParent(panel->Panel2, Qt::Widget);
        about->Button1->hide();
        // Size limits on the panel would clamp the resize to the about box below, so they are
        // lifted first.
        panel->setMinimumSize(0, 0);
        panel->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        panel->Bevel1->hide();
        panel->Panel1->hide();
        panel->resize(about->size());
        panel->Panel2->setGeometry(0, 0, about->width(), about->height());
        SetAnchors(panel->Panel2, akAll);
        about->move(0, 0);
        about->show();
        const QRect text = about->Label1->geometry();
        const QRect line = about->Bevel1->geometry();
        // Centres a bar 120 wide under the text and 6 pixels below the line: a text at x = 100
        // with width 200 puts the bar at 100 + 100 - 60 = 140, so it ends at 260.
        panel->ProgressBar1->setGeometry(text.x() + text.width() / 2 - 60, line.y() + line.height() + 6, 120,
                                         panel->ProgressBar1->height());
        SetAnchors(panel->ProgressBar1, akLeft | akTop);
        // The about box now fills the panel and would cover the bar.
        panel->ProgressBar1->raise();
        panel->CenterInParent();
        Delay(SplashTime);
    } catch (...) {
        delete about.data();
        GetProgress()->Finish();
        starting_ = false;
        throw;
    }
    delete about.data();
    GetProgress()->Finish();

    // The forms have to exist first: the next two steps walk ToolForms(), which leaves out any
    // global that is null.
    CreateToolForms();
    LoadToolSettings();
    RefreshToolForms();
    // SavesWindows() comes first because it also proves that KezProfile and its Ini can be
    // dereferenced. The default layout is used when saving is off or no ini file exists yet.
    if (!SavesWindows() || !vastrelUtils::FileExists(KezProfile->Ini->FileName())) SetDefaultPositions();
    StartUpdater();
    starting_ = false;
    started_ = true;
    if (sessionClose_) QTimer::singleShot(0, this, [this] { close(); });
}

void TfmMain::CreateToolForms() {
    MakeTool(fmProfile);
    MakeTool(fmManagerSurvey);
    MakeTool(fmManagerObjects);
    MakeTool(fmManagerReports);
    MakeTool(fmManagerMeasurers);
    MakeTool(fmManagerReductions);
    MakeTool(fmPhotomTask);
    MakeTool(fmImageView);
    MakeTool(fmImageTuningGeom);
    MakeTool(fmImageTuningColor);
    MakeTool(fmImageMagnifier);
    MakeTool(fmImageArea);
    MakeTool(fmImagePel);
    MakeTool(fmImageHeader);
    // The survey manager's own commands in the File menu: open at the top, close all after
    // the two close commands.
    QAction* first = miFile->actions().value(0);
    // Each is inserted before the same item, so they end up in the order of this list, above the
    // leading separator.
    for (QAction* a : {fmManagerSurvey->anFitsAdd, fmManagerSurvey->anZoneAdd})
        if (a) miFile->insertAction(first, a);
    const QList<QAction*> items = miFile->actions();
    // With both open commands in place the items run: two commands, separator, two close commands.
    // anZoneActiveDel is then at 4, and the new command goes before item 5. Past the end value()
    // would give null, and insertAction would append.
    const int after = static_cast<int>(items.indexOf(anZoneActiveDel)) + 1;
    if (fmManagerSurvey->anZoneDelAll) miFile->insertAction(items.value(after), fmManagerSurvey->anZoneDelAll);
}

// Lists the living tool forms in the order of their creation, the profile first. An empty result
// is how FormHide and the destructor know that there is nothing to free.
std::vector<TfmFormDock*> TfmMain::ToolForms() const {
    std::vector<TfmFormDock*> forms;
    for (TfmFormDock* f : std::initializer_list<TfmFormDock*>{
             fmProfile, fmManagerSurvey, fmManagerObjects, fmManagerReports, fmManagerMeasurers,
             fmManagerReductions, fmPhotomTask, fmImageView, fmImageTuningGeom, fmImageTuningColor,
             fmImageMagnifier, fmImageArea, fmImagePel, fmImageHeader})
        if (f) forms.push_back(f);
    return forms;
}

// The same forms with the profile last, which is the order FreeToolForms uses.
std::vector<TfmFormDock*> TfmMain::ToolFormsToEnd() const {
    std::vector<TfmFormDock*> forms;
    for (TfmFormDock* f : std::initializer_list<TfmFormDock*>{
             fmManagerSurvey, fmManagerObjects, fmManagerReports, fmManagerMeasurers, fmManagerReductions,
             fmPhotomTask, fmImageView, fmImageTuningGeom, fmImageTuningColor, fmImageMagnifier, fmImageArea,
             fmImagePel, fmImageHeader, fmProfile})
        if (f) forms.push_back(f);
    return forms;
}

void TfmMain::LoadToolSettings() {
    if (KezDockLinker) KezDockLinker->LoadClientSize();
    for (TfmFormDock* f : ToolForms()) f->LoadSettings();
    if (KezDockLinker) KezDockLinker->LoadOrder();
}

void TfmMain::RefreshToolForms() {
    for (TfmFormDock* f : ToolForms()) f->RefreshForm();
}

void TfmMain::SaveToolSettings() {
    // Needs living forms, so FormHide calls this before FreeToolForms.
    for (TfmFormDock* f : ToolFormsToEnd()) f->SaveSettings();
    if (KezDockLinker) {
        KezDockLinker->SaveClientSize();
        KezDockLinker->SaveOrder();
    }
}

void TfmMain::FreeToolForms() {
    FreeTool(fmManagerSurvey);
    FreeTool(fmManagerObjects);
    FreeTool(fmManagerReports);
    FreeTool(fmManagerMeasurers);
    FreeTool(fmManagerReductions);
    FreeTool(fmPhotomTask);
    FreeTool(fmImageView);
    FreeTool(fmImageTuningGeom);
    FreeTool(fmImageTuningColor);
    FreeTool(fmImageMagnifier);
    FreeTool(fmImageArea);
    FreeTool(fmImagePel);
    FreeTool(fmImageHeader);
    FreeTool(fmProfile);
}

// Hides all the tools, maximises the window if needed and lets PlaceDefault show three of them
// again; the others stay hidden until they are opened from the menu.
void TfmMain::SetDefaultPositions() {
    for (TfmFormDock* f : ToolForms()) f->HideDock();
    if (!isMaximized()) {
        // showMaximized() would also show the window, so one that is not visible yet only gets the
        // state flag.
        if (isVisible())
            showMaximized();
        else
            setWindowState(windowState() | Qt::WindowMaximized);
        // The window system tells the new size through the event queue, and a window
        // manager only after it has framed the window, well after this returns: until
        // then every size the docking area takes places the windows again.
        defaultPlaces_.start();
        // User input stays queued, so no click or key can start a command while the layout is half
        // done.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    PlaceDefault(true);
}

// In an area of 1600 by 900 the survey manager takes x 0 to 380 and the objects 1220 to 1600, both
// at full height, and the image view gets 400 by 400 at 600, 250. With show false, frames that are
// not showing are left alone.
void TfmMain::PlaceDefault(bool show) {
    const int l = 0, t = 0, r = DockArea->width(), b = DockArea->height();
    const auto place = [show](TfmFormDock* form, const TDockRect& bounds, TAnchors anchors) {
        if (!form || !form->DockFrame || (!show && !form->DockFrame->IsShowing())) return;
        form->DockFrame->SetAnchorSet(anchors);
        form->DockFrame->SetBounds(bounds);
        if (show) form->ShowDock();
    };
    place(fmManagerSurvey, {l, t, l + 380, b}, akTop | akLeft | akBottom);
    place(fmManagerObjects, {r - 380, t, r, b}, akTop | akRight | akBottom);
    place(fmImageView, TDockRect::Bounds((r - l - 400) / 2, (b - t - 400) / 2, 400, 400), 0);
}

// The menu command for the same fitting that each resize of the docking area does.
void TfmMain::FixPositions() {
    if (!KezDockLinker) return;
    const std::vector<TfrFrameDock*> frames = KezDockLinker->Frames;
    for (TfrFrameDock* f : frames) f->FitBounds(false);
}

void TfmMain::StartUpdater() {
    // Finding the path is inside the try as well: an exception leaving here would stop
    // FormShowAsync before it clears starting_, and the window would then refuse to close.
    try {
        const std::string path = GetModulePath("ProductUpdater", "orvexupdater%exe%");
        const std::string folder = KezProfile ? vastrelUtils::DeleteLastSlash(KezProfile->GetAppDir()) : std::string();
        StartProgram(path, folder, {"update-application"});
    } catch (...) {
        // The updater is optional: nothing is said when it cannot run.
    }
}

// MenuLock counts down from 0, one step for each lock. Two nested locks give -2; the first unlock
// gives -1 and the menu stays locked, the second gives 0 and opens it. An unlock too many is
// clamped to 0, so the next lock still works.
void TfmMain::LockMenu(bool unlock) {
    MenuLock += unlock ? 1 : -1;
    if (MenuLock >= 0) {
        MenuLock = 0;
        MainMenuFake->hide();
        MainMenu1->show();
        qApp->removeEventFilter(this);
    } else {
        MainMenu1->hide();
        MainMenuFake->show();
        // Installing it again on a nested lock does not add a second filter, as Qt only moves the
        // existing one; a single removal is therefore enough.
        qApp->installEventFilter(this);
    }
}

// Climbs the parents until it meets this window or another one. A dialog whose parent is the main
// window thus keeps its own shortcuts. This window is compared first, since it is a window too and
// would otherwise end the search with false.
bool TfmMain::OwnsShortcut(QObject* target) const {
    for (QObject* o = target; o; o = o->parent()) {
        if (o == this) return true;
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) return false;
    }
    return false;
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
    // FormShortCut: while the menu is locked, the shortcuts of this window are swallowed.
    if (event->type() == QEvent::Shortcut && MenuLock < 0 && OwnsShortcut(watched)) return true;
    return QMainWindow::eventFilter(watched, event);
}

// Code 0 locks the docks and the menu, any other code releases them, so each 0 needs one later
// non-zero code.
void TfmMain::OnProgress(TfrProgress*, int code) {
    const bool finished = code != 0;
    if (KezDockLinker) KezDockLinker->EnableAll(finished);
    LockMenu(finished);
    // FormCloseQuery refuses while progress is not idle, so a session close turned down then is
    // tried again here. The splash uses a progress panel too; started_ leaves that case to the end
    // of FormShowAsync.
    if (finished && sessionClose_ && started_) QTimer::singleShot(0, this, [this] { close(); });
}

void TfmMain::OnModal(TfrFrameDock* frame, bool shown) {
    // Opening disables all the frames, the modal one included, so EnableStep has to come
    // afterwards.
    if (KezDockLinker) KezDockLinker->EnableAll(!shown);
    LockMenu(!shown);
    // The modal window itself stays usable.
    if (frame) frame->EnableStep(true);
}

// Clicks on the locked bar do nothing while progress runs. If a modal frame holds the lock, they
// call its ShowDock with its present active state instead.
void TfmMain::miFakeClick() {
    if (KezProgressLinker && !KezProgressLinker->Idle()) return;
    if (KezDockLinker && KezDockLinker->IsActiveShowing())
        KezDockLinker->ActiveFrame->ShowDock(KezDockLinker->ActiveFrame->IsActive());
}

// Rebuilds the list of open windows each time the menu is about to show; the first
// windowListFixed_ items stay.
void TfmMain::miWindowClick() {
    const QList<QAction*> items = miWindow->actions();
    for (int i = windowListFixed_; i < items.size(); ++i) {
        miWindow->removeAction(items[i]);
        // The window items and their separator have the menu as parent and are deleted; actions
        // owned by the main window must survive.
        if (items[i]->parent() == miWindow) delete items[i];
    }
    int added = 0;
    if (KezDockLinker) {
        for (TfrFrameDock* frame : KezDockLinker->Frames) {
            TfmFormDock* form = frame->Form();
            if (!form || !frame->IsShowing() || form->isHidden()) continue;
            QAction* item = miWindow->addAction(form->windowTitle());
            // The form may be freed between the building of the menu and the click; the pointer is
            // then null and the click does nothing.
            QPointer<TfmFormDock> target(form);
            connect(item, &QAction::triggered, this, [this, target] {
                if (target) anWinShowExecute(target);
            });
            ++added;
        }
    }
    SetActionEnabled(anWinCloseAll, added > 0);
    if (added > 0) {
        // Added last, as it is wanted only when there are windows. It takes position
        // windowListFixed_, so the next rebuild removes it with the items after it.
        QAction* separator = new QAction(miWindow);
        separator->setSeparator(true);
        miWindow->insertAction(miWindow->actions().value(windowListFixed_), separator);
    }
}

void TfmMain::anWinShowExecute(TfmFormDock* form) {
    if (form) form->ShowDock();
}

// Serves both events the constructor registers: evnZonState switches the command for the series,
// the other one that for the frame. Both commands start disabled until an event turns them on.
void TfmMain::SurveyStateHandler(const TKezSurveyEventArgs& args) {
    SetActionEnabled(args.Event == evnZonState ? anZoneActiveDel : anFitsActiveDel, args.State);
}

bool TfmMain::AskSaveObjects(const std::string& seriesFolder) {
    // Without the survey manager nobody can be asked, so closing may go on only if there are no
    // unsaved changes.
    if (!fmManagerSurvey) return !KezObjects || !KezObjects->Modified();
    return fmManagerSurvey->AskSaveObjects(rstextzoneclosing, seriesFolder);
}

// The frame must not be null; both callers make sure of that. Any answer but Yes leaves it
// inactive.
void TfmMain::OfferActivation(const std::string& closedText, TKezFits* next) {
    const std::string name = next->GetFileName();
    if (ShowMessageDlg(closedText + "\r\n\r\n" + rstextfitsactivate + ":\r\n" + name, mtConfirmation,
                       {mbYes, mbNo, mbCancel}, nullptr, true) != mrYes)
        return;
    if (fmManagerSurvey)
        fmManagerSurvey->ActivateFits(next, rstextfitsactivate, name);
    else
        next->SetActive(true);
    ShowMessageDlg(rstextfitsactivatecomplete + ":\r\n" + name, mtInformation, {mbOK}, nullptr, true);
}

void TfmMain::anFitsActiveDelExecute() {
    TKezFits* fits = KezSurvey ? KezSurvey->GetActiveFits() : nullptr;
    if (!fits) return;
    TKezZone* zone = fits->GetZone();
    const bool single = fits->IsSingle();
    // Asked only for the last frame of a series, before anything is closed; a refusal leaves all
    // as it was.
    if (single && !AskSaveObjects(zone->GetFolder())) return;
    // Chosen before closing: the neighbour in the series, or, when the series closes with
    // its last frame, the first frame of the series after it (before it for the last).
    TKezFits* next = nullptr;
    if (!single) {
        const int32_t i = fits->GetIndex(fkAll);
        // Of 5 frames, closing index 2 picks 3, and closing the last, 4, picks 3. The series below
        // are chosen by the same rule.
        next = zone->GetFits(i + 1 < zone->FitsCount(fkAll) ? i + 1 : i - 1, fkAll);
    } else if (KezSurvey->ZoneCount() >= 2) {
        const int32_t z = zone->GetIndex();
        TKezZone* other = KezSurvey->GetZone(z + 1 < KezSurvey->ZoneCount() ? z + 1 : z - 1);
        if (other->FitsCount(fkAll) > 0) next = other->GetFits(0, fkAll);
    }
    // Copied before Release, after which neither the frame nor its series is touched again.
    const std::string name = fits->GetFileName();
    fits->Release();
    if (!next) return;
    // A neighbour in the same series is activated without a question; moving to another series is
    // offered to the user first.
    if (single)
        OfferActivation(rstextfitsclosingcomplete + ":\r\n" + name, next);
    else
        next->SetActive(true);
}

void TfmMain::anZoneActiveDelExecute() {
    TKezZone* zone = KezSurvey ? KezSurvey->GetActiveZone() : nullptr;
    if (!zone || !AskSaveObjects(zone->GetFolder())) return;
    const int32_t position = zone->GetIndex();
    const std::string name = zone->GetFolder();
    zone->Release();
    if (KezSurvey->ZoneCount() == 0) return;
    // Here the choice is made after closing, when the following series has moved into the freed
    // position. Of three, closing index 1 gives the former 2; closing index 2 leaves two, so 2 is
    // out of range and the first is taken.
    TKezZone* other = KezSurvey->GetZone(position < KezSurvey->ZoneCount() ? position : 0);
    if (other->FitsCount(fkAll) == 0) return;
    OfferActivation(rstextzoneclosingcomplete + ":\r\n" + name, other->GetFits(0, fkAll));
}

void TfmMain::anProfileExecute() {
    if (fmProfile) fmProfile->ShowDock();
}

void TfmMain::anProfileQvtExecute() {
    try {
        RunThresholdsTool(nullptr);
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TfmMain::anExitExecute() { close(); }

void TfmMain::anWinPosFixedExecute() { FixPositions(); }

void TfmMain::anWinPosDefaultExecute() { SetDefaultPositions(); }

void TfmMain::anWinCloseAllExecute() {
    if (!KezDockLinker) return;
    const std::vector<TfrFrameDock*> frames = KezDockLinker->Frames;
    // The forms are hidden and not freed, so the menus can show them again.
    for (TfrFrameDock* f : frames)
        if (f->Form()) f->Form()->HideDock();
}

void TfmMain::anAboutExecute() { ShowAbout(); }

void TfmMain::FormException(const std::exception& e) {
    ShowMessageDlg(ExceptionClassName(e) + "\n\n" + e.what(), mtError, {mbOK}, nullptr, true);
}

// True only if SaveAll did not throw and nothing is left modified. FormCloseQuery returns this
// result, so a failed save keeps the window open. The caller has to check KezObjects for null.
bool TfmMain::SaveObjects() {
    try {
        KezObjects->SaveAll();
    } catch (const std::exception& e) {
        ShowError(e);
        return false;
    }
    // A save that left changes behind must not let them be lost by what follows.
    if (KezObjects->Modified()) {
        ShowMessageDlg(rstextobjectswerechanged, mtError, {mbOK}, nullptr, true);
        return false;
    }
    return true;
}

// Startup, running progress and a modal frame refuse without a question, the last after its frame
// has been shown again. Unsaved changes come next, and Yes or No there replaces the plain exit
// question. A session close skips that plain question but not the one about changes.
bool TfmMain::FormCloseQuery() {
    if (starting_) return false;
    if (KezProgressLinker && !KezProgressLinker->Idle()) return false;
    if (KezDockLinker && KezDockLinker->IsActiveShowing()) {
        KezDockLinker->ActiveFrame->ShowDock(KezDockLinker->ActiveFrame->IsActive());
        return false;
    }
    if (KezObjects && KezObjects->Modified()) {
        switch (ShowMessageDlg(rsfmmainanexit + "\n\n" + rstextconfirmsavechanges, mtConfirmation,
                               {mbYes, mbNo, mbCancel}, nullptr, true)) {
            case mrYes: return SaveObjects();
            case mrNo: return true;
            default: return false;
        }
    }
    if (sessionClose_) return true;
    return ShowMessageDlg(rsfmmainconfirmexit, mtConfirmation, {mbYes, mbNo, mbCancel}, nullptr, true) == mrYes;
}

void TfmMain::CloseBySession() {
    // The flag stays set when the close is refused, which lets FormShowAsync or OnProgress repeat
    // it.
    sessionClose_ = true;
    close();
}

void TfmMain::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TfmMain::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    // A minimised window is hidden by the window system; only a real hide ends the tools.
    if (!event->spontaneous()) FormHide();
}

void TfmMain::FormHide() {
    // A hide can come before the tools exist or after they are freed; without this test it would
    // save the docking size and order with no forms present.
    if (ToolForms().empty()) return;
    SaveToolSettings();
    FreeToolForms();
}
