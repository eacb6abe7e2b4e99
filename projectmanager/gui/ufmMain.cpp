/*
 * Runs the main window from sign-in to an orderly close. The slow parts of sign-in and update
 * check run in worker threads, and their endings come back to the window's own thread, where the
 * controls are changed. A busy count spans such work and refuses a second job or a close by the
 * user meanwhile. A successful sign-in stores the credentials, starts the connection watch and
 * enables the tabs. Closing asks first and then requests each project page to close; with pages
 * open, the window goes only when the last of them has reported back.
 */
#include "ufmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

#include "projectmanager/files/uWulConfFile.h"
#include "projectmanager/files/uWulFitsFile.h"
#include "projectmanager/files/uWulPrograms.h"
#include "projectmanager/log/uWulLog.h"
#include "projectmanager/profile/uWulProfile.h"
#include "projectmanager/service/uWulService.h"
#include "projectmanager/sysutils/uWulDialogs.h"
#include "udmMain.h"
#include "ufmNewProject.h"
#include "ufmProject.h"

namespace wul {

// Set once the window is fully built and cleared by its destructor.
TfmMain* fmMain = nullptr;

namespace {

const char* const Caption = "Orvex Project Manager";
const char* const WebSite = "https://orvex.example.org";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Without a data module the button simply has no picture. The disabled picture is supplied
// explicitly, so Qt does not derive one of its own.
QToolButton* SpeedButton(const QString& text, TdmMain::TImage image, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (dmMain != nullptr) {
        QIcon icon(dmMain->imglMainEnabled[image]);
        icon.addPixmap(dmMain->imglMainDisabled[image], QIcon::Disabled);
        button->setIcon(icon);
        button->setIconSize(QSize(24, 24));
    }
    return button;
}

QLabel* Heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    label->setFont(font);
    return label;
}

// The month names are English whatever the system's language is, as in "5 March 2024". The time of
// day is cut off by rounding down to whole days, and months count from 1, hence the subtraction.
QString DateText(const TWulDateTime& date) {
    using namespace std::chrono;
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    const year_month_day ymd{floor<days>(date)};
    return QString("%1 %2 %3")
        .arg(static_cast<unsigned>(ymd.day()))
        .arg(months[static_cast<unsigned>(ymd.month()) - 1])
        .arg(static_cast<int>(ymd.year()));
}

}  // namespace

// ---- TStatusBarInfo ----

TStatusBarInfo::TStatusBarInfo(QWidget* parent) : QWidget(parent) {
    // Shown until SetPanelText replaces them: the first after a successful sign-in, the second
    // with the first connection report.
    texts_[0] = "credentials";
    texts_[1] = "connection status";
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TStatusBarInfo::SetPanelText(int index, const QString& text) {
    // Any index other than 0 means the second panel, so the array is never left.
    texts_[index == 0 ? 0 : 1] = text;
    update();
}

QSize TStatusBarInfo::sizeHint() const { return {200, fontMetrics().height() + ScalePixels(this, 8)}; }

// The first panel starts at the left edge; the second is set against the right edge with one
// margin left free. At 96 dpi, in a bar 600 wide, a second text of 100 pixels gets a width of 116
// and starts at 600 - 16 - 116 = 468.
QRect TStatusBarInfo::PanelRect(int index) const {
    const int margin = ScalePixels(this, 16);
    if (index == 0) return QRect(0, 0, fontMetrics().horizontalAdvance(texts_[0]) + margin, height());
    const int width = fontMetrics().horizontalAdvance(texts_[1]) + margin;
    return QRect(this->width() - margin - width, 0, width, height());
}

void TStatusBarInfo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QColor(0x55, 0x55, 0x55));
    for (int i = 0; i < 2; ++i) painter.drawText(PanelRect(i), Qt::AlignCenter, texts_[i]);
    painter.setPen(palette().color(QPalette::Mid));
    const QRect first = PanelRect(0);
    painter.drawLine(first.right(), first.top() + 2, first.right(), first.bottom() - 2);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Releasing the button outside the label takes the click back, as with an ordinary button.
    if (rect().contains(event->pos())) emit clicked();
}

void TClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    QLabel::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

// ---- TfmMain ----

TfmMain::TfmMain(QWidget* parent) : TForm(parent) {
    setWindowTitle(Caption);
    setGeometry(100, 100, 700, 500);
    setMinimumSize(600, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pageControl = new TPageControl(this);
    // The tabs stay disabled until SigninDone() has seen a successful sign-in.
    pageControl->setEnabled(false);
    layout->addWidget(pageControl, 1);
    sbarInfo = new TStatusBarInfo(this);
    layout->addWidget(sbarInfo);
    BuildDashboard();
    BuildCredentials();
    // Comes after both build steps because it fills the controls they create.
    FormCreate();
    fmMain = this;
}

TfmMain::~TfmMain() {
    // A thread still running reports to this window: let it end first.
    for (QThread* thread : {signinThread_.data(), updateThread_.data()})
        while (thread != nullptr && !thread->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    StopConnectionStatus();
    // The override cursor belongs to the whole application and would outlive the window. One
    // restore is enough, since BeginBusy() sets it only once however deep the count is.
    if (busy_ > 0) QApplication::restoreOverrideCursor();
    if (fmMain == this) fmMain = nullptr;
}

void TfmMain::BuildDashboard() {
    // The dashboard has to be the first sheet added: the loops over project pages start at index
    // 1, and closing treats a tab count of 1 as no projects left.
    tabDashboard = pageControl->AddSheet("Dashboard");
    auto* dashboard = new QWidget(tabDashboard);
    tabDashboard->layout()->addWidget(dashboard);
    auto* row = new QHBoxLayout(dashboard);
    row->addStretch(1);

    panDashboardMenu = new QFrame(dashboard);
    auto* menu = new QVBoxLayout(panDashboardMenu);
    lblProjects = Heading("Projects", panDashboardMenu);
    sbtnMyProjects = SpeedButton("My Projects", TdmMain::imgProjects, panDashboardMenu);
    sbtnMyProjects->setEnabled(false);
    sbtnNewProject = SpeedButton("New Project", TdmMain::imgNewProject, panDashboardMenu);
    sbtnTrackProject = SpeedButton("Track Project", TdmMain::imgTrackProject, panDashboardMenu);
    sbtnTrackProject->setEnabled(false);
    lblTools = Heading("Tools", panDashboardMenu);
    sbtnPeerLux = SpeedButton("PeerLux", TdmMain::imgPeerLux, panDashboardMenu);
    sbtnOrvexConfigManager = SpeedButton("Orvex Config Manager", TdmMain::imgConfigManager, panDashboardMenu);
    for (QWidget* w : std::initializer_list<QWidget*>{lblProjects, sbtnMyProjects, sbtnNewProject, sbtnTrackProject})
        menu->addWidget(w);
    menu->addSpacing(ScalePixels(this, 16));
    for (QWidget* w : std::initializer_list<QWidget*>{lblTools, sbtnPeerLux, sbtnOrvexConfigManager}) menu->addWidget(w);
    menu->addStretch(1);
    row->addWidget(panDashboardMenu);
    row->addSpacing(ScalePixels(this, 32));

    panDashboardAbout = new QFrame(dashboard);
    auto* about = new QVBoxLayout(panDashboardAbout);
    about->setAlignment(Qt::AlignHCenter);
    imgAbout = new QLabel(panDashboardAbout);
    imgAboutGray = new QLabel(panDashboardAbout);
    if (dmMain != nullptr) {
        imgAbout->setPixmap(dmMain->About);
        imgAboutGray->setPixmap(dmMain->AboutGray);
    }
    // The window starts signed out, which the gray picture stands for; SigninDone() swaps the two.
    imgAbout->hide();
    // The two pictures share one place.
    auto* pictures = new QWidget(panDashboardAbout);
    auto* stack = new QGridLayout(pictures);
    stack->setContentsMargins(0, 0, 0, 0);
    // Both pictures sit in the same grid cell and only one is visible at a time, so swapping them
    // does not move the labels below.
    stack->addWidget(imgAbout, 0, 0, Qt::AlignCenter);
    stack->addWidget(imgAboutGray, 0, 0, Qt::AlignCenter);
    about->addWidget(pictures, 0, Qt::AlignHCenter);
    lblVersionInfo = new TLabel(QString(), panDashboardAbout);
    lblVersionInfo->setAlignment(Qt::AlignCenter);
    lblVersionInfo->setWordWrap(true);
    lblVersionInfo->setMaximumWidth(280);
    about->addWidget(lblVersionInfo, 0, Qt::AlignHCenter);
    lblWebSite = new TClickLabel(WebSite, panDashboardAbout);
    lblWebSite->setStyleSheet("color: blue;");
    lblWebSite->setCursor(Qt::PointingHandCursor);
    connect(lblWebSite, &TClickLabel::clicked, this, &TfmMain::lblWebSiteClick);
    about->addWidget(lblWebSite, 0, Qt::AlignHCenter);
    sbtnCheckUpdate = SpeedButton("Check for Updates", TdmMain::imgCheckUpdate, panDashboardAbout);
    // Replaces the expanding width that SpeedButton() gives, so the button keeps its natural size
    // in the middle of the column.
    sbtnCheckUpdate->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    about->addWidget(sbtnCheckUpdate, 0, Qt::AlignHCenter);
    about->addStretch(1);
    row->addWidget(panDashboardAbout);
    row->addStretch(1);

    connect(sbtnNewProject, &QToolButton::clicked, this, &TfmMain::sbtnNewProjectClick);
    connect(sbtnPeerLux, &QToolButton::clicked, this, &TfmMain::sbtnPeerLuxClick);
    connect(sbtnOrvexConfigManager, &QToolButton::clicked, this, &TfmMain::sbtnOrvexConfigManagerClick);
    connect(sbtnCheckUpdate, &QToolButton::clicked, this, &TfmMain::sbtnCheckUpdateClick);
}

void TfmMain::BuildCredentials() {
    // The panel is a child of the window but in no layout: it floats above the page control. That
    // is why its size and place are set by hand, here and after each change.
    panCredentials = new QFrame(this);
    panCredentials->setFrameShape(QFrame::StyledPanel);
    panCredentials->setAutoFillBackground(true);
    panCredentials->setFixedWidth(ScalePixels(this, 320));
    auto* row = new QHBoxLayout(panCredentials);
    row->setAlignment(Qt::AlignTop);
    imgCredentials = new TClickLabel(panCredentials);
    imgCredentials->setFixedSize(32, 32);
    if (dmMain != nullptr) imgCredentials->setPixmap(dmMain->Credentials);
    row->addWidget(imgCredentials, 0, Qt::AlignTop);
    auto* fields = new QVBoxLayout();
    row->addLayout(fields, 1);
    lblCredentials = new QLabel("Sign in failed", panCredentials);
    lblCredentials->setStyleSheet("color: red;");
    lblCredentials->setWordWrap(true);
    lblCredentials->hide();
    edtServerAddress = new QLineEdit(panCredentials);
    edtServerAddress->setPlaceholderText("Server Address");
    edtUserEmail = new QLineEdit(panCredentials);
    edtUserEmail->setPlaceholderText("User Email");
    edtUserPassword = new QLineEdit(panCredentials);
    edtUserPassword->setPlaceholderText("User Password");
    chbShowPassword = new QCheckBox("show password", panCredentials);
    sbtnSignin = new QToolButton(panCredentials);
    sbtnSignin->setText("Sign in");
    sbtnSignin->setStyleSheet("color: blue;");
    sbtnSignin->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (dmMain != nullptr) {
        sbtnSignin->setIcon(QIcon(dmMain->imglMainEnabled[TdmMain::imgSignin]));
        sbtnSignin->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    // The failure shows under the button: the fields stay where the user aims at them.
    for (QWidget* w : std::initializer_list<QWidget*>{edtServerAddress, edtUserEmail, edtUserPassword,
                                                      chbShowPassword, sbtnSignin, lblCredentials})
        fields->addWidget(w);

    // These connections exist before FormCreate() fills the fields. A stored password put into its
    // field therefore runs cmpCredentialsChange(), and that is what masks it from the start.
    for (QLineEdit* edit : {edtServerAddress, edtUserEmail, edtUserPassword}) {
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { cmpCredentialsChange(edit); });
        connect(edit, &QLineEdit::returnPressed, this, &TfmMain::sbtnSigninClick);
    }
    connect(chbShowPassword, &QCheckBox::toggled, this, [this] { cmpCredentialsChange(chbShowPassword); });
    connect(sbtnSignin, &QToolButton::clicked, this, &TfmMain::sbtnSigninClick);
    connect(imgCredentials, &TClickLabel::doubleClicked, this, &TfmMain::imgCredentialsDblClick);
    panCredentials->adjustSize();
    // Brings the panel to the front of the page control, which covers the same area.
    panCredentials->raise();
    PlaceCredentials();
}

QString TfmMain::VersionText() {
    // Without an installed profile the version details come from BuildVersionInfo(), so the
    // dashboard has a text in either case.
    const TVersionInfo info = WulProfile() != nullptr ? WulProfile()->VersionInfo() : BuildVersionInfo();
    return Q(info.ProductName) + "\nVersion: " + Q(info.ProductVersion) + "\nRelease date: " +
           DateText(info.ProductDate) + "\n \n" + Q(info.FileDescription) + "\nVersion: " + Q(info.FileVersion) +
           "\n \n" + Q(info.LegalCopyright) + "\n" + Q(info.CompanyName);
}

void TfmMain::FormCreate() {
    Credentials = std::make_unique<TWulServiceCredentials>();
    Credentials->Load();
    lblVersionInfo->SetCaption(VersionText());
    edtServerAddress->setText(Q(Credentials->ServerAddress));
    edtUserEmail->setText(Q(Credentials->User));
    edtUserPassword->setText(Q(Credentials->Password));
    // The quiet form: a failure to start the updater at program start goes to the log and does not
    // disturb the user.
    TryUpdateProduct(false);
    pageControl->OnTabCloseButtonRender = [this](TPageControl* sender, TTabSheet* sheet, bool& visible) {
        pageControlTabCloseButtonRender(sender, sheet, visible);
    };
    pageControl->OnTabCloseButtonClick = [this](TPageControl* sender, TTabSheet* sheet) {
        pageControlTabCloseButtonClick(sender, sheet);
    };
}

// Calls may nest, and only the outermost pair touches the cursor. After two BeginBusy() calls the
// first EndBusy() leaves the count at 1 and the wait cursor in place.
void TfmMain::BeginBusy() {
    if (busy_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TfmMain::EndBusy() {
    // A call without a matching BeginBusy() changes nothing, so the count cannot fall below zero.
    if (busy_ > 0 && --busy_ == 0) {
        QApplication::restoreOverrideCursor();
        // A session that ended meanwhile closes the window now.
        if (sessionClose_) QMetaObject::invokeMethod(this, &TfmMain::CloseBySession, Qt::QueuedConnection);
    }
}

// Runs the work in a new thread and then done in the window's thread. The window is the context
// object of the connection, which makes Qt queue done over to it and drop the call if the window
// is gone. The thread object deletes itself after done, so callers should keep the result only in
// a guarded pointer.
QThread* TfmMain::RunInThread(std::function<void()> work, std::function<void()> done) {
    QThread* thread = QThread::create(std::move(work));
    // Connected before the start, so that even work that ends at once is noticed.
    connect(thread, &QThread::finished, this, [thread, done = std::move(done)] {
        done();
        thread->deleteLater();
    });
    thread->start();
    return thread;
}

void TfmMain::ShowErrorBox(const std::string& message) { ShowError(windowTitle().toStdString(), message); }

// ---- Sign-in ----

void TfmMain::sbtnSigninClick() {
    // The Enter key in a field leads here as well as the button, so a running job or a disabled
    // panel has to be checked for here.
    if (Busy() || !panCredentials->isEnabled()) return;
    BeginBusy();
    panCredentials->setEnabled(false);
    lblCredentials->hide();
    SignedIn = false;
    SignInError.clear();
    ErrorControl = nullptr;
    // The values are copied out of the fields before the thread starts, and the panel is disabled
    // by then, so the worker reads credentials that typing cannot change. Address and email lose
    // their outer blanks; the password is taken exactly as typed, since a blank may be part of it.
    Credentials->ServerAddress = TrimText(edtServerAddress->text().toStdString());
    Credentials->User = TrimText(edtUserEmail->text().toStdString());
    Credentials->Password = edtUserPassword->text().toStdString();
    // Checked in this order, and the first empty value is the one reported. The field's
    // placeholder names it, as in "User Email is not specified", and the field gets the focus
    // afterwards.
    const std::pair<QLineEdit*, const std::string*> values[] = {{edtServerAddress, &Credentials->ServerAddress},
                                                                {edtUserEmail, &Credentials->User},
                                                                {edtUserPassword, &Credentials->Password}};
    for (const auto& [edit, value] : values) {
        if (value->empty()) {
            SignInError = edit->placeholderText().toStdString() + " is not specified";
            ErrorControl = edit;
            // No thread was started, but the ending is the same: SigninDone() enables the panel
            // again and balances BeginBusy().
            SigninDone();
            return;
        }
    }
    signinThread_ = RunInThread([this] { ExecuteSignin(); }, [this] { SigninDone(); });
}

// Runs in the worker thread and touches no controls. The outcome is left in SignedIn and
// SignInError, which SigninDone() reads after the thread has finished. An exception must not leave
// the thread's function, so it becomes the error text, and SignedIn keeps the false it was given
// before the start.
void TfmMain::ExecuteSignin() {
    try {
        TWulServiceClient client(Credentials.get());
        SignedIn = client.Connect();
        SignInError = SignedIn ? std::string() : client.LastError();
    } catch (const std::exception& error) {
        SignInError = error.what();
        WulLogFmt("TfmMain.ExecuteSignin(), %s, %s", ExceptionClassName(error).c_str(), error.what());
    }
}

void TfmMain::SigninDone() {
    if (SignedIn) {
        // Credentials that cannot be stored (no cipher key can be had) fail the sign-in
        // here rather than leave the window half signed in.
        try {
            Credentials->Save();
        } catch (const std::exception& error) {
            SignedIn = false;
            SignInError = error.what();
            WulLogFmt("TfmMain.sbtnSigninClick(), %s, %s", ExceptionClassName(error).c_str(), error.what());
        }
    }
    // Asked again because a failed save has just turned the success into a failure.
    if (SignedIn) {
        sbarInfo->SetPanelText(0, Q(Credentials->ServerAddress + ", " + Credentials->User));
        StartConnectionStatus([this](bool connected) { ConnectionStatusChanged(connected); });
        // After a success the panel is hidden but stays disabled, so sbtnSigninClick() would still
        // turn a further attempt down.
        panCredentials->hide();
        pageControl->setEnabled(true);
        imgAboutGray->hide();
        imgAbout->show();
    } else {
        // The panel is enabled before the focus is set below, since a disabled field cannot take
        // it.
        panCredentials->setEnabled(true);
        lblCredentials->setText(Q("Sign in failed! " + SignInError));
        lblCredentials->show();
        panCredentials->adjustSize();
        PlaceCredentials();
        if (ErrorControl != nullptr) ErrorControl->setFocus();
    }
    // Has to come last: it may queue the close of a session that ended during the sign-in, and by
    // then the window is in a settled state.
    EndBusy();
}

void TfmMain::ConnectionStatusChanged(bool connected) {
    sbarInfo->SetPanelText(1, connected ? "connection success" : "connection failure");
}

// ---- Credentials panel ----

void TfmMain::cmpCredentialsChange(QObject* sender) {
    // Any edit makes the old failure message out of date.
    lblCredentials->hide();
    if (sender == edtUserPassword || sender == chbShowPassword) {
        // An empty field is left unmasked; the first typed character arrives here as a change and
        // masks it, unless the box is checked.
        const bool clear = chbShowPassword->isChecked() || edtUserPassword->text().isEmpty();
        edtUserPassword->setEchoMode(clear ? QLineEdit::Normal : QLineEdit::Password);
    }
    // A collapsed panel has a fixed height to keep, so it is only centred again.
    if (!credentialsCollapsed_) panCredentials->adjustSize();
    PlaceCredentials();
}

void TfmMain::imgCredentialsDblClick() {
    credentialsCollapsed_ = !credentialsCollapsed_;
    if (credentialsCollapsed_) {
        // The same gap is left below the picture as above it: a picture 32 high at y = 9 gives a
        // panel of 2 * 9 + 32 = 50.
        panCredentials->setFixedHeight(2 * imgCredentials->y() + imgCredentials->height());
    } else {
        // Fixing the height had set both the minimum and the maximum, so both are released before
        // the panel can grow back to its contents.
        panCredentials->setMinimumHeight(0);
        panCredentials->setMaximumHeight(QWIDGETSIZE_MAX);
        panCredentials->adjustSize();
    }
    PlaceCredentials();
}

// Centred across the window at a fixed distance from its top: a panel 320 wide in a window of 700
// starts at x = 190.
void TfmMain::PlaceCredentials() { panCredentials->move((width() - panCredentials->width()) / 2, 32); }

void TfmMain::resizeEvent(QResizeEvent* event) {
    TForm::resizeEvent(event);
    // No layout moves the panel, so each resize has to centre it again.
    PlaceCredentials();
}

// ---- Dashboard ----

TfmProject* TfmMain::OpenProjectPage(int64_t projectId, TWulProjectStatus status) {
    // The tab is added without a caption, as the text comes from the page, which does not exist
    // yet.
    TTabSheet* sheet = pageControl->AddSheet(QString());
    try {
        auto* page = new TfmProject(projectId, status);
        sheet->SetForm(page);
        page->show();
        pageControl->setTabText(pageControl->indexOf(sheet), page->Caption());
        pageControl->setCurrentWidget(sheet);
        return page;
    } catch (...) {
        // removeTab() only takes the sheet out of the page control, so it is deleted separately.
        // After a failure no empty tab is left, and the exception goes on to the caller, which
        // shows it.
        pageControl->removeTab(pageControl->indexOf(sheet));
        delete sheet;
        throw;
    }
}

void TfmMain::sbtnNewProjectClick() {
    try {
        int64_t projectId = 0;
        // The project number is used only when the dialog reports success; otherwise no tab is
        // opened.
        if (ShowNewProject(this, projectId)) OpenProjectPage(projectId, lpsOpen);
    } catch (const std::exception& error) {
        ShowErrorBox(error.what());
    }
}

void TfmMain::sbtnPeerLuxClick() {
    try {
        TWulFitsFile::RunViewer();
    } catch (const std::exception& error) {
        ShowErrorBox(error.what());
    }
}

void TfmMain::sbtnOrvexConfigManagerClick() {
    try {
        TWulConfFile::RunEditor();
    } catch (const std::exception& error) {
        ShowErrorBox(error.what());
    }
}

void TfmMain::lblWebSiteClick() { QDesktopServices::openUrl(QUrl(lblWebSite->text())); }

// The caption is read here because UpdateProduct() is also run by a worker thread, which should
// not ask the window for it.
void TfmMain::TryUpdateProduct(bool verbose) { UpdateProduct(verbose, windowTitle().toStdString()); }

// Starts the updater as a separate program and uses nothing of the window. A failure is logged in
// any case and shown only in the verbose form, so no exception gets out to end the worker thread.
void TfmMain::UpdateProduct(bool verbose, const std::string& caption) {
    try {
        TWulProfile* profile = WulProfile();
        if (profile == nullptr) throw EfmMain("No profile is installed");
        StartInProgramFolder<EfmMain>("Update executable", profile->ModulePath("ProductUpdater", "orvexupdater%exe%"),
                                      {"--verbosewindow", verbose ? "true" : "false", "update-application"});
        // The verbose form runs in the worker thread, so this wait does not block the window; it
        // keeps the dashboard gray and busy for five seconds after the updater has started.
        if (verbose) std::this_thread::sleep_for(std::chrono::milliseconds(5000));
    } catch (const std::exception& error) {
        WulLogFmt("TfmMain.TryUpdateProduct(), %s, %s", ExceptionClassName(error).c_str(), error.what());
        if (verbose) ShowError(caption, error.what());
    }
}

void TfmMain::sbtnCheckUpdateClick() {
    if (Busy()) return;
    BeginBusy();
    pageControl->setEnabled(false);
    imgAbout->hide();
    imgAboutGray->show();
    // The caption is copied in the window's thread before the worker starts.
    updateThread_ = RunInThread([caption = windowTitle().toStdString()] { UpdateProduct(true, caption); },
                                [this] {
                                    // Enabling without a check is right here: the button lies
                                    // inside the page control, so it could be clicked only while
                                    // that was enabled, which means signed in.
                                    pageControl->setEnabled(true);
                                    imgAbout->show();
                                    imgAboutGray->hide();
                                    EndBusy();
                                });
}

// ---- Project tabs ----

std::vector<TfmProject*> TfmMain::ProjectPages() const {
    // Index 0 is the dashboard. Sheets whose form is not a project page, or which have none yet,
    // are left out.
    std::vector<TfmProject*> pages;
    for (int i = 1; i < pageControl->count(); ++i)
        if (TTabSheet* sheet = pageControl->Sheet(i))
            if (auto* page = qobject_cast<TfmProject*>(sheet->Form())) pages.push_back(page);
    return pages;
}

void TfmMain::pageControlTabCloseButtonRender(TPageControl* sender, TTabSheet* sheet, bool& visible) {
    int position = 0;  // among the visible tabs
    // Counts the visible tabs in front of the sheet. The dashboard, first in the row, gets
    // position 0 and no close button; a project tab right after it gets 1 and may have one. A
    // disabled sheet is already closing and loses its button.
    for (int i = 0; i < sender->count(); ++i) {
        if (sender->Sheet(i) == sheet) break;
        if (sender->isTabVisible(i)) ++position;
    }
    visible = sheet != nullptr && position > 0 && sheet->isEnabled();
}

void TfmMain::pageControlTabCloseButtonClick(TPageControl*, TTabSheet* sheet) {
    auto* page = sheet != nullptr ? qobject_cast<TfmProject*>(sheet->Form()) : nullptr;
    if (page == nullptr) return;
    const int index = pageControl->indexOf(sheet);
    const std::string question =
        "Do you really want to close the \"" + pageControl->tabText(index).toStdString() + "\" thread?";
    bool stop = false;
    if (page->ProjectStatus() == lpsOpen) {
        const int answer = WulDialogs().Show(TWulDialogKind::Confirmation, windowTitle().toStdString(),
                                             question + "\n\nProject " + std::to_string(page->ProjectId()) +
                                                 " will be stopped",
                                             {"Close and Stop", "Just Close", "Cancel"});
        // Closing goes on for the first two buttons only; Cancel, which is 2, and -1 leave the
        // project open.
        if (answer != 0 && answer != 1) return;
        stop = answer == 0;
    } else {
        const int answer =
            WulDialogs().Show(TWulDialogKind::Confirmation, windowTitle().toStdString(), question, {"Yes", "No", "Cancel"});
        if (answer != 0) return;
    }
    // Marks the page as closing ahead of the request: the render handler now refuses this sheet a
    // close button, so the user is not asked about it twice.
    sheet->setEnabled(false);
    pageControl->setTabText(index, pageControl->tabText(index) + " [x]");
    // The tab stays until the page calls back through pageControlTabClose(), which removes it.
    page->RequestClose([this](TfmProject* closed) { pageControlTabClose(closed); }, stop);
}

void TfmMain::pageControlTabClose(TfmProject* page) {
    // The tab is looked up by its page, as its index may have changed since the request when other
    // tabs were closed.
    for (int i = 1; i < pageControl->count(); ++i) {
        TTabSheet* sheet = pageControl->Sheet(i);
        if (sheet != nullptr && sheet->Form() == page) {
            pageControl->removeTab(i);
            // The call comes on behalf of the page inside this sheet, so the deletion waits for
            // the event loop instead of pulling the page from under running code.
            sheet->deleteLater();
            break;
        }
    }
    // Only the dashboard is left, so the close that waited for the pages can finish. With the flag
    // set, closeEvent() accepts without asking again.
    if (Closing && pageControl->count() == 1) {
        closeQueryCleared_ = true;
        close();
    }
}

// ---- Closing ----

bool TfmMain::StartClosing(bool stopOpenProjects) {
    Closing = true;
    BeginBusy();
    pageControl->setEnabled(false);
    pageControl->setCurrentIndex(0);
    imgAboutGray->show();
    imgAbout->hide();
    // A separate list is walked because pages may leave the page control as they close, which
    // would shift the tab indexes.
    const std::vector<TfmProject*> pages = ProjectPages();
    if (!pages.empty()) setWindowTitle(windowTitle() + " [close]");
    for (TfmProject* page : pages)
        page->RequestClose([this](TfmProject* closed) { pageControlTabClose(closed); },
                           stopOpenProjects && page->ProjectStatus() == lpsOpen);
    return pages.empty();
}

// Closes without a question and without stopping open projects. The flag is set before the test,
// so that a request arriving during a job is remembered and EndBusy() calls here again.
void TfmMain::CloseBySession() {
    sessionClose_ = true;
    if (Closing || Busy()) return;  // a running close goes on; a sign-in or update check ends first
    if (StartClosing(false)) {
        closeQueryCleared_ = true;
        close();
    }
}

void TfmMain::closeEvent(QCloseEvent* event) {
    // The question is settled and the pages are gone, so this close goes through.
    if (closeQueryCleared_) {
        FormClose();
        event->accept();
        return;
    }
    // The close is refused until something below accepts it, so every early return leaves the
    // window open.
    event->ignore();
    if (Busy()) return;
    const std::string caption = windowTitle().toStdString();
    const std::string question = "Do you really want to close the application?";
    bool stop = false;
    std::string ids;
    for (TfmProject* page : ProjectPages())
        if (page->ProjectStatus() == lpsOpen) ids += std::to_string(page->ProjectId()) + ", ";
    if (ids.empty()) {
        if (WulDialogs().Show(TWulDialogKind::Confirmation, caption, question, {"Yes", "No", "Cancel"}) != 0) return;
    } else {
        // Cuts the separator after the last number: "7, 12, " becomes "7, 12". The list is not
        // empty here, so there are always two characters to cut.
        ids.resize(ids.size() - 2);
        const int answer = WulDialogs().Show(TWulDialogKind::Confirmation, caption,
                                             question + "\n\nProjects [" + ids + "] will be stopped",
                                             {"Close and Stop", "Just Close", "Cancel"});
        if (answer != 0 && answer != 1) return;
        stop = answer == 0;
    }
    // Without project pages this same event closes the window. Otherwise it stays ignored, and
    // pageControlTabClose() calls close() again later.
    if (StartClosing(stop)) {
        closeQueryCleared_ = true;
        FormClose();
        event->accept();
    }
}

void TfmMain::FormClose() {
    StopConnectionStatus();
    // The sign-in thread works on these credentials through a plain pointer. Both ways of closing
    // wait until no job is running, so none can still be using them here.
    Credentials.reset();
}

}  // namespace wul
