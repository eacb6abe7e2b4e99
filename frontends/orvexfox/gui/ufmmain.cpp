/*
 * Collects the user's entries in one window, turns them into a command line, runs that client as a
 * child process and streams its output into a text box. BuildForm creates the controls and
 * connections; the first show loads address, user and password from the profile, and an accepted
 * close writes them back. A start runs from btnStartClick through SetRunning and
 * PrepareCommandLine to RunAndStream, which stays on the window's thread until the client ends and
 * handles events itself, so stop and close arrive from inside its loop. They share pssGuest: its
 * state tells whether a run is on, and its tag property tells the loop that Stop ended it. Errors
 * travel back as exceptions and are shown by btnStartClick.
 */
#include "ufmmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextCodec>
#include <QTextDecoder>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "uKezStrConvert.h"
#include "uprofile.h"

namespace {

const char* const kCaption = "orvexfox - simple client for data processing";
// These two texts are the last item of a path list. PathSelected knows that item by its position
// and not by its text.
const char* const kSelectFiles = "select files...";
const char* const kSelectDirectory = "select directory...";
// Property on pssGuest: 0 when a run begins, 1 once Stop has killed it.
const char* const kTagProperty = "tag";

// Both directions go through UTF-8, so names with other than ASCII letters survive the round trip.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The logo: a small sky with a bright star, drawn rather than loaded.
QPixmap MakeLogo() {
    QPixmap logo(170, 64);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 64);
    sky.setColorAt(0, QColor(18, 32, 74));
    sky.setColorAt(1, QColor(58, 92, 160));
    p.setBrush(sky);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, 170, 64), 8, 8);
    p.setBrush(QColor(255, 236, 170));
    p.drawEllipse(QPointF(26, 24), 7, 7);
    p.setPen(QPen(QColor(255, 236, 170), 1.5));
    p.drawLine(QPointF(12, 24), QPointF(40, 24));
    p.drawLine(QPointF(26, 10), QPointF(26, 38));
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setBold(true);
    font.setPointSize(14);
    p.setFont(font);
    // The name starts at x 46, right of the star's rays, which end at 40, and stops at y 34, which
    // leaves the lower part of the picture free for the address label.
    p.drawText(QRectF(46, 4, 120, 30), Qt::AlignLeft | Qt::AlignVCenter, "orvexfox");
    return logo;
}

// An eye for the button that shows the password.
QIcon MakeEyeIcon() {
    QPixmap eye(20, 20);
    eye.fill(Qt::transparent);
    QPainter p(&eye);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    QPainterPath outline;
    // Two curves between the corners (2, 10) and (18, 10). A control point at y 2 pulls the curve
    // only halfway, to y 6 in the middle, so the outline is flatter than the numbers suggest.
    outline.moveTo(2, 10);
    outline.quadTo(10, 2, 18, 10);
    outline.quadTo(10, 18, 2, 10);
    p.drawPath(outline);
    p.setBrush(QColor(60, 60, 60));
    p.drawEllipse(QPointF(10, 10), 3, 3);
    return QIcon(eye);
}

// Returns the pointer with its own type, so creating, naming and assigning a widget fit in one
// expression.
template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

// Rounds halves to even, as the layout rule asks.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// A label ending in a star marks a required entry; the star is the single source for the tooltip.
QLabel* FieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    if (text.endsWith('*')) label->setToolTip("required parameter");
    return label;
}

TPathCombo* PathCombo(const QString& name, const char* lastItem, QWidget* parent) {
    auto* combo = new TPathCombo(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    // By default Enter would append the typed text as a new last item, and PathSelected would then
    // take that text for the entry that opens the dialog.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItem(lastItem);
    // Adding the first item to an empty combo box selects it. Index and text are cleared so that
    // the chooser text does not stand there as if it were a path.
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
    return combo;
}

// Not editable, so the text read by Entries is one of these six, with "origin" as the default.
QComboBox* FormatCombo(const QString& name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems({"origin", "fits", "tiff", "jpeg", "png", "bmp"});
    combo->setCurrentIndex(0);
    return combo;
}

QLineEdit* Edit(const QString& name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

}  // namespace

EGuestParamsException::EGuestParamsException(const std::string& message, QWidget* control)
    : EGuestException(message) {
    // Without a control the exception carries just its message.
    if (!control) return;
    // A disabled widget cannot take the focus, and btnStartClick has disabled the parameter box by
    // the time an entry is refused, so every ancestor is enabled first.
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget()) w->setEnabled(true);
    control->setFocus();
}

// The signal goes out before the list opens. Its handlers run at once on the same thread, so the
// popup already shows the refreshed items.
void TPathCombo::showPopup() {
    emit DropDown();
    QComboBox::showPopup();
}

// An empty folder means the one the application's binary lies in; finding it needs an existing
// application object.
TfmMain::TfmMain(const std::string& programDir, QWidget* parent)
    : QWidget(parent), programDir_(programDir.empty() ? S(QCoreApplication::applicationDirPath()) : programDir) {
    BuildForm();
}

TfmMain::~TfmMain() {
    // A client still running when the window goes is ended with its children.
    Stop();
}

// Builds the whole form once, from the constructor. Widgets and dialogs get parents, so Qt deletes
// them with the window and the members are plain pointers. The connections come after the controls
// they use.
void TfmMain::BuildForm() {
    setObjectName("fmMain");
    setWindowTitle(kCaption);
    resize(675, 500);
    setMinimumSize(600, 500);
    const QPixmap logo = MakeLogo();
    setWindowIcon(QIcon(logo));

    // Credentials: the logo with the address over it, the user and the password.
    panCredentials = Named(new QWidget(this), "panCredentials");
    auto* credentials = new QHBoxLayout(panCredentials);
    credentials->setContentsMargins(6, 6, 6, 6);
    imgLogo = Named(new QLabel(panCredentials), "imgLogo");
    imgLogo->setPixmap(logo);
    imgLogo->setFixedSize(logo.size());
    // The label carries a layout of its own, so the address lies on top of the picture; the
    // stretch above it pushes it to the bottom edge.
    auto* overLogo = new QVBoxLayout(imgLogo);
    overLogo->setContentsMargins(4, 2, 6, 2);
    overLogo->addStretch();
    lbAddress = Named(new QLabel("localhost", imgLogo), "lbAddress");
    lbAddress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbAddress->setStyleSheet("color: #c8c8c8;");
    lbAddress->setToolTip("double click to change the service address");
    lbAddress->installEventFilter(this);
    overLogo->addWidget(lbAddress);
    credentials->addWidget(imgLogo);
    edEmail = Edit("edEmail", panCredentials);
    edEmail->setPlaceholderText("email");
    edPassword = Edit("edPassword", panCredentials);
    edPassword->setPlaceholderText("password");
    edPassword->installEventFilter(this);
    btnPasswordShow = Named(new QToolButton(panCredentials), "btnPasswordShow");
    btnPasswordShow->setAutoRaise(true);
    btnPasswordShow->setToolTip("show password");
    btnPasswordShow->setIcon(MakeEyeIcon());
    credentials->addWidget(edEmail);
    credentials->addWidget(edPassword);
    credentials->addWidget(btnPasswordShow);
    credentials->addStretch();
    panCredentials->installEventFilter(this);

    // The task: control, mode and parameters over the output.
    panTask = Named(new QWidget(this), "panTask");
    auto* task = new QVBoxLayout(panTask);
    task->setContentsMargins(0, 0, 0, 0);
    splitTask = Named(new QSplitter(Qt::Vertical, panTask), "splitTask");
    // Dragging the handle cannot fold a pane away, so both keep their minimum height of 50, the
    // same limit LayOutTask applies.
    splitTask->setChildrenCollapsible(false);
    task->addWidget(splitTask);
    panTask->installEventFilter(this);

    panInput = Named(new QWidget(splitTask), "panInput");
    panInput->setMinimumHeight(50);
    auto* input = new QHBoxLayout(panInput);
    input->setContentsMargins(6, 0, 6, 0);
    auto* leftColumn = new QVBoxLayout;
    gboxControl = Named(new QGroupBox("control", panInput), "gboxControl");
    auto* control = new QVBoxLayout(gboxControl);
    btnStart = Named(new QPushButton("start", gboxControl), "btnStart");
    btnStop = Named(new QPushButton("stop", gboxControl), "btnStop");
    btnStop->setEnabled(false);
    control->addWidget(btnStart);
    control->addWidget(btnStop);
    gboxMode = Named(new QGroupBox("mode", panInput), "gboxMode");
    auto* mode = new QVBoxLayout(gboxMode);
    rbProcess = Named(new QRadioButton("process", gboxMode), "rbProcess");
    rbReceive = Named(new QRadioButton("receive", gboxMode), "rbReceive");
    rbInfo = Named(new QRadioButton("info", gboxMode), "rbInfo");
    rbProcess->setChecked(true);
    mode->addWidget(rbProcess);
    mode->addWidget(rbReceive);
    mode->addWidget(rbInfo);
    mode->addStretch();
    leftColumn->addWidget(gboxControl);
    leftColumn->addWidget(gboxMode);
    leftColumn->addStretch();
    input->addLayout(leftColumn);

    gboxParams = Named(new QGroupBox("params", panInput), "gboxParams");
    auto* params = new QVBoxLayout(gboxParams);
    nbParams = Named(new QStackedWidget(gboxParams), "nbParams");
    params->addWidget(nbParams);
    input->addWidget(gboxParams, 1);

    pageProcess = Named(new QWidget(nbParams), "pageProcess");
    cmbPConfig = PathCombo("cmbPConfig", kSelectFiles, pageProcess);
    cmbPLctask = PathCombo("cmbPLctask", kSelectFiles, pageProcess);
    cmbPSeriesRaw = PathCombo("cmbPSeriesRaw", kSelectDirectory, pageProcess);
    cmbPSeriesRes = PathCombo("cmbPSeriesRes", kSelectDirectory, pageProcess);
    cmbPFormatRes = FormatCombo("cmbPFormatRes", pageProcess);
    pageReceive = Named(new QWidget(nbParams), "pageReceive");
    edRProjectId = Edit("edRProjectId", pageReceive);
    edRSeriesId = Edit("edRSeriesId", pageReceive);
    cmbRSeriesRes = PathCombo("cmbRSeriesRes", kSelectDirectory, pageReceive);
    cmbRFormatRes = FormatCombo("cmbRFormatRes", pageReceive);
    pageInfo = Named(new QWidget(nbParams), "pageInfo");
    edIProjectId = Edit("edIProjectId", pageInfo);
    // Rows appear on their page in this order. A new entry also needs a line in Entries to reach
    // the command, and a case in ControlOf if an error is to lead the user back to it.
    const std::vector<std::pair<QWidget*, std::vector<std::pair<QString, QWidget*>>>> pages = {
        {pageProcess,
         {{"configure file*", cmbPConfig},
          {"lctask file", cmbPLctask},
          {"series raw folder *", cmbPSeriesRaw},
          {"series res folder *", cmbPSeriesRes},
          {"series res format", cmbPFormatRes}}},
        {pageReceive,
         {{"project id *", edRProjectId},
          {"series id *", edRSeriesId},
          {"series res folder *", cmbRSeriesRes},
          {"series res format", cmbRFormatRes}}},
        {pageInfo, {{"project id *", edIProjectId}}},
    };
    // Every entry starts at one left on all pages: the widest label's width plus 24.
    int widestLabel = 0;
    // The grids are kept for a second pass, because the widest label is known only after the rows
    // of every page have been made.
    std::vector<QGridLayout*> grids;
    for (const auto& [page, rows] : pages) {
        auto* grid = new QGridLayout(page);
        grid->setContentsMargins(0, 4, 4, 4);
        int row = 0;
        for (const auto& [text, entry] : rows) {
            QLabel* label = FieldLabel(text, page);
            widestLabel = std::max(widestLabel, label->sizeHint().width());
            grid->addWidget(label, row, 0);
            grid->addWidget(entry, row, 1);
            ++row;
        }
        // After the loop, row is the first unused one; letting it take the spare height keeps the
        // entries together at the top.
        grid->setRowStretch(row, 1);
        grid->setColumnStretch(1, 1);
        grids.push_back(grid);
        nbParams->addWidget(page);
    }
    for (QGridLayout* grid : grids) {
        // With no spacing and no left margin, the first column's width alone decides where the
        // entries start.
        grid->setHorizontalSpacing(0);
        grid->setColumnMinimumWidth(0, widestLabel + 24);
    }
    nbParams->setCurrentWidget(pageProcess);

    panOutput = Named(new QWidget(splitTask), "panOutput");
    panOutput->setMinimumHeight(50);
    auto* output = new QVBoxLayout(panOutput);
    output->setContentsMargins(6, 0, 6, 6);
    memoOutput = Named(new QPlainTextEdit(panOutput), "memoOutput");
    memoOutput->setReadOnly(true);
    memoOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoOutput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoOutput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    output->addWidget(memoOutput);
    splitTask->addWidget(panInput);
    splitTask->addWidget(panOutput);
    // When the splitter grows, the output takes the additional height and the parameters keep
    // theirs.
    splitTask->setStretchFactor(0, 0);
    splitTask->setStretchFactor(1, 1);

    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(2);
    window->addWidget(panCredentials);
    window->addWidget(panTask, 1);

    odFile = Named(new QFileDialog(this, "select file"), "odFile");
    odFile->setFileMode(QFileDialog::ExistingFile);
    odFile->setOption(QFileDialog::DontUseNativeDialog);
    odDirectory = Named(new QFileDialog(this, "select directory"), "odDirectory");
    odDirectory->setFileMode(QFileDialog::Directory);
    odDirectory->setOption(QFileDialog::ShowDirsOnly);
    odDirectory->setOption(QFileDialog::DontUseNativeDialog);

    pssGuest = Named(new QProcess(this), "pssGuest");
    // Standard error joins standard output, so the one readAll in RunAndStream gets both and error
    // messages appear among the normal text.
    pssGuest->setProcessChannelMode(QProcess::MergedChannels);
    pssGuest->setProperty(kTagProperty, 0);

    connect(btnStart, &QPushButton::clicked, this, &TfmMain::btnStartClick);
    connect(btnStop, &QPushButton::clicked, this, &TfmMain::btnStopClick);
    // The password can be read only while the button is held down.
    connect(btnPasswordShow, &QToolButton::pressed, this, [this] { edPassword->setEchoMode(QLineEdit::Normal); });
    connect(btnPasswordShow, &QToolButton::released, this, [this] { edPassword->setEchoMode(QLineEdit::Password); });
    for (auto [rb, page] : {std::pair{rbProcess, pageProcess}, {rbReceive, pageReceive}, {rbInfo, pageInfo}}) {
        // toggled fires for the button being switched off as well as for the one switched on; the
        // test on "on" leaves one page change. The page is captured by initializer because C++17
        // does not let a lambda capture a structured binding by name.
        connect(rb, &QRadioButton::toggled, this, [this, page = page](bool on) {
            if (on) nbParams->setCurrentWidget(page);
        });
    }
    // The folder is listed each time the list opens, so files added while the window is up appear
    // without a restart.
    connect(cmbPConfig, &TPathCombo::DropDown, this,
            [this] { MergeFileList(cmbPConfig, ListConfigFiles(programDir_)); });
    connect(cmbPLctask, &TPathCombo::DropDown, this,
            [this] { MergeFileList(cmbPLctask, ListLctaskFiles(programDir_)); });
    const std::pair<TPathCombo*, bool> pathCombos[] = {
        {cmbPConfig, false}, {cmbPLctask, false}, {cmbPSeriesRaw, true}, {cmbPSeriesRes, true}, {cmbRSeriesRes, true}};
    for (const auto& [combo, folder] : pathCombos) {
        // activated is sent for a choice made by the user and not for setCurrentIndex, so changes
        // made in code do not open a dialog.
        connect(combo, qOverload<int>(&QComboBox::activated), this,
                [this, combo = combo, folder = folder](int index) { PathSelected(combo, index, folder); });
    }
    LayOutInput();
}

// Only the double click on the address is swallowed. Everything else is passed on, so the watched
// widgets still handle their own focus and resize events.
bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lbAddress && event->type() == QEvent::MouseButtonDblClick) {
        EditAddress();
        return true;
    }
    if (watched == edPassword) {
        // Hidden while typed; shown again when left empty, so that the hint reads.
        if (event->type() == QEvent::FocusIn) edPassword->setEchoMode(QLineEdit::Password);
        if (event->type() == QEvent::FocusOut && edPassword->text().isEmpty())
            edPassword->setEchoMode(QLineEdit::Normal);
    }
    if (event->type() == QEvent::Resize) {
        if (watched == panCredentials) LayOutCredentials();
        if (watched == panTask) LayOutTask();
    }
    return QWidget::eventFilter(watched, event);
}

void TfmMain::LayOutCredentials() {
    // The 100 pixels are kept for the eye button and the margins. A panel 675 wide with the logo's
    // 170 leaves 405, which gives the password 162 and the user 243; the caps of 200 and 450 apply
    // to wider windows. The lower bound of 0 avoids negative widths in a narrow panel.
    const int w = std::max(0, panCredentials->width() - imgLogo->width() - 100);
    edPassword->setFixedWidth(std::min(RoundEven(0.4 * w), 200));
    edEmail->setFixedWidth(std::min(RoundEven(0.6 * w), 450));
}

void TfmMain::LayOutInput() {
    int widestRadio = 0;
    for (QRadioButton* rb : {rbProcess, rbReceive, rbInfo}) widestRadio = std::max(widestRadio, rb->sizeHint().width());
    // Both boxes get one width so that they line up; the 16 added to the widest radio button make
    // room for the frame around it.
    const int width = std::max(gboxControl->sizeHint().width(), widestRadio + 16);
    gboxMode->setFixedWidth(width);
    gboxControl->setFixedWidth(width);
}

void TfmMain::LayOutTask() {
    const int total = splitTask->height() - splitTask->handleWidth();
    // No usable height yet. Returning before taskLaidOut_ is set leaves the first layout to a
    // later resize with a real size.
    if (total <= 0) return;
    int input = splitTask->sizes().value(0);
    if (!taskLaidOut_) {
        // The whole process page shows at first; the output takes the rest.
        taskLaidOut_ = true;
        input = panInput->sizeHint().height();
    }
    // Leaves the output its minimum: with 400 in total and 380 wanted, the input gets 350 and the
    // output 50. Below 100 in total the input's own minimum wins, so 80 is split into 50 and 30.
    input = std::max(panInput->minimumHeight(), std::min(input, total - panOutput->minimumHeight()));
    splitTask->setSizes({input, total - input});
}

void TfmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window can be shown more than once. Running FormShow again would overwrite what the user
    // typed with the stored values and start the updater a second time.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TfmMain::FormShow() {
    QFont mono("Monospace", 10);
    mono.setStyleHint(QFont::Monospace);
    memoOutput->setFont(mono);
    // The profile stays open from here until closeEvent saves to it and releases it, so a null
    // pointer means there is nothing to save.
    profile_ = std::make_unique<TProfile>(programDir_);
    lbAddress->setText(Q(profile_->GetAddress()));
    edEmail->setText(Q(profile_->GetAuthUser()));
    edPassword->setText(Q(profile_->GetAuthPass()));
    // The event filter hides the text when the field gets the focus, which may not have happened
    // yet, so the loaded password is hidden here.
    edPassword->setEchoMode(QLineEdit::Password);
    // The updater runs on its own; whether it could start is not our concern.
    QProcess::startDetached(Q(UpdaterPath(programDir_)), {"update-application"}, Q(programDir_));
}

void TfmMain::closeEvent(QCloseEvent* event) {
    // During a run this is called from the event handling inside RunAndStream. The client goes on
    // while the question is open, but its output is not shown until the box closes.
    if (Running()) {
        QMessageBox ask(QMessageBox::Warning, QApplication::applicationDisplayName(),
                        "Terminate communication with server and close application?",
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        // No, Cancel and closing the box all keep the window and the run.
        if (ask.exec() != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        // Does nothing if the client ended by itself while the question was open. Otherwise the
        // loop in RunAndStream, still on the stack, finishes after this handler has returned.
        SetRunning(false);
    }
    if (profile_) {
        profile_->SetAddress(S(lbAddress->text()));
        profile_->SetAuthUser(S(edEmail->text()));
        profile_->SetAuthPass(S(edPassword->text()));
        // Released after saving, so a second close event skips this block.
        profile_.reset();
    }
    event->accept();
}

void TfmMain::EditAddress() {
    bool ok = false;
    const QString entered =
        QInputDialog::getText(this, windowTitle(), "enter orvex service address, by default: localhost",
                              QLineEdit::Normal, lbAddress->text(), &ok);
    if (!ok) return;
    const std::string address = TrimText(S(entered));
    // An entry that is empty after trimming goes back to the default; Cancel has already returned
    // above and leaves the address alone.
    lbAddress->setText(address.empty() ? QString("localhost") : Q(address));
}

// A client that is still starting counts as running.
bool TfmMain::Running() const { return pssGuest->state() != QProcess::NotRunning; }

void TfmMain::SetRunning(bool value) {
    // A request for the state already reached is ignored, so a second start cannot launch another
    // client. Setting true returns only after the client has ended.
    if (value == Running()) return;
    if (value) {
        PrepareCommandLine();
        RunAndStream();
    } else {
        Stop();
    }
}

void TfmMain::btnStartClick() {
    // The entries are locked before the start because SetRunning(true) handles events until the
    // client ends; a second click on start would otherwise come in halfway through the first.
    btnStart->setEnabled(false);
    gboxMode->setEnabled(false);
    gboxParams->setEnabled(false);
    btnStop->setEnabled(true);
    try {
        SetRunning(true);
    } catch (const std::exception& e) {
        // The exception skips the lines after the try block, so the controls are restored here,
        // before the message box opens.
        btnStart->setEnabled(true);
        gboxMode->setEnabled(true);
        gboxParams->setEnabled(true);
        btnStop->setEnabled(false);
        ShowError(e.what());
        return;
    }
    btnStart->setEnabled(true);
    gboxMode->setEnabled(true);
    gboxParams->setEnabled(true);
    btnStop->setEnabled(false);
}

// Usually called from processEvents inside RunAndStream, which then sees the client end and
// returns to btnStartClick.
void TfmMain::btnStopClick() { Stop(); }

void TfmMain::ShowError(const std::string& message) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), Q(message), QMessageBox::Ok, this);
    box.exec();
}

// Copies every page, also the hidden ones; Mode tells which values count. Radio buttons in one box
// exclude each other, so neither of the first two means Info.
TGuestEntries TfmMain::Entries() const {
    TGuestEntries e;
    e.Address = S(lbAddress->text());
    e.Email = S(edEmail->text());
    e.Password = S(edPassword->text());
    e.Mode = rbProcess->isChecked() ? TGuestMode::Process
             : rbReceive->isChecked() ? TGuestMode::Receive
             : TGuestMode::Info;
    e.PConfig = S(cmbPConfig->currentText());
    e.PLctask = S(cmbPLctask->currentText());
    e.PSeriesRaw = S(cmbPSeriesRaw->currentText());
    e.PSeriesRes = S(cmbPSeriesRes->currentText());
    e.PFormatRes = S(cmbPFormatRes->currentText());
    e.RProjectId = S(edRProjectId->text());
    e.RSeriesId = S(edRSeriesId->text());
    e.RSeriesRes = S(cmbRSeriesRes->currentText());
    e.RFormatRes = S(cmbRFormatRes->currentText());
    e.IProjectId = S(edIProjectId->text());
    return e;
}

QWidget* TfmMain::ControlOf(TGuestField field) const {
    // There is no default case, so a compiler can warn when a new field is not handled. None gives
    // a null pointer, and the error is then shown without moving the focus.
    switch (field) {
        case TGuestField::None: return nullptr;
        case TGuestField::Email: return edEmail;
        case TGuestField::Password: return edPassword;
        case TGuestField::PConfig: return cmbPConfig;
        case TGuestField::PLctask: return cmbPLctask;
        case TGuestField::PSeriesRaw: return cmbPSeriesRaw;
        case TGuestField::PSeriesRes: return cmbPSeriesRes;
        case TGuestField::RProjectId: return edRProjectId;
        case TGuestField::RSeriesId: return edRSeriesId;
        case TGuestField::RSeriesRes: return cmbRSeriesRes;
        case TGuestField::IProjectId: return edIProjectId;
    }
    return nullptr;
}

void TfmMain::PrepareCommandLine() {
    TGuestCommand command;
    try {
        // If the entries are refused, pssGuest is left as it was. The error names a field and no
        // widget, so it is thrown again here with the control that belongs to it.
        command = PrepareGuestCommand(programDir_, Entries());
    } catch (const EGuestEntryError& e) {
        throw EGuestParamsException(e.what(), ControlOf(e.Field));
    }
    pssGuest->setWorkingDirectory(Q(command.WorkingDirectory));
    pssGuest->setProgram(Q(command.Program));
    QStringList args;
    // Arguments are handed over as a list and not as one line of text, so a path with blanks needs
    // no quotes.
    for (const auto& a : command.Arguments) args << Q(a);
    pssGuest->setArguments(args);
}

void TfmMain::RunAndStream() {
    memoOutput->setFocus();
    memoOutput->clear();
    // Cleared before the start; a mark left by an earlier stop would report this run as
    // interrupted.
    pssGuest->setProperty(kTagProperty, 0);
    pssGuest->start(QIODevice::ReadOnly);
    // Waits without a time limit. On failure the exception goes up to btnStartClick, which unlocks
    // the controls and shows the text.
    if (!pssGuest->waitForStarted(-1))
        throw EGuestException("Failed to start " + S(pssGuest->program()) + ": " + S(pssGuest->errorString()));
    // The output arrives in pieces that may split a character.
    std::unique_ptr<QTextDecoder> decoder(QTextCodec::codecForName("UTF-8")->makeDecoder());
    do {
        if (pssGuest->bytesAvailable() > 0) {
            // Text is inserted at the cursor and replaces a selection, and the user may have
            // clicked into the output, so the cursor goes to the end first. Moving it again
            // afterwards keeps the newest line in view.
            memoOutput->moveCursor(QTextCursor::End);
            memoOutput->insertPlainText(decoder->toUnicode(pssGuest->readAll()));
            memoOutput->moveCursor(QTextCursor::End);
        }
        // Limits the loop to about twenty rounds a second. processEvents then delivers clicks and
        // lets QProcess take in new output and notice the end of the client.
        QThread::msleep(50);
        QCoreApplication::processEvents();
    } while (pssGuest->state() != QProcess::NotRunning || pssGuest->bytesAvailable() > 0);
    // Checked after the loop, which also empties the buffer once the client has ended, so the note
    // comes after the last output.
    if (pssGuest->property(kTagProperty).toInt() == 1) {
        memoOutput->moveCursor(QTextCursor::End);
        memoOutput->insertPlainText("\ninterrupted by user...");
        memoOutput->moveCursor(QTextCursor::End);
        pssGuest->setProperty(kTagProperty, 0);
    }
}

void TfmMain::Stop() {
    // Without a running client there is no process id to work with, so repeated calls and the one
    // from the destructor do nothing.
    if (!Running()) return;
    // The children first: once the client is gone they can no longer be found.
    KillChildProcesses(pssGuest->processId());
    // kill does not wait: the state changes when Qt handles the end of the process, and the loop
    // in RunAndStream goes on until then. It reads the mark only after its event handling has
    // returned, so setting it after the kill is early enough.
    pssGuest->kill();
    pssGuest->setProperty(kTagProperty, 1);
}

void TfmMain::MergeFileList(TPathCombo* combo, const std::vector<std::string>& listed) {
    std::vector<std::string> items;
    // The items include the chooser entry at the end; it must still be last after merging, as
    // PathSelected goes by position.
    for (int i = 0; i < combo->count(); ++i) items.push_back(S(combo->itemText(i)));
    const std::vector<std::string> merged = MergePathItems(items, listed);
    const QString text = combo->currentText();
    // Keeps the clearing and refilling below from sending selection and text signals.
    QSignalBlocker quiet(combo);
    combo->clear();
    for (const auto& item : merged) combo->addItem(Q(item));
    // clear has emptied the edit field. A typed path that is not in the list gives index -1, which
    // leaves the field empty, so the text is put back last.
    combo->setCurrentIndex(combo->findText(text));
    combo->setEditText(text);
}

void TfmMain::PathSelected(TPathCombo* combo, int index, bool folder) {
    // Only the last item opens a dialog: with three items that is index 2. Any other choice is a
    // path and is already in the edit field.
    if (index != combo->count() - 1) return;
    QFileDialog* dialog = folder ? odDirectory : odFile;
    QString chosen;
    // value(0) gives an empty string for an empty selection, so that case is treated like Cancel.
    if (dialog->exec() == QDialog::Accepted) chosen = dialog->selectedFiles().value(0);
    QSignalBlocker quiet(combo);
    // Nothing was chosen, so the field is emptied; otherwise the chooser text would stay and be
    // read as a path.
    if (chosen.isEmpty()) {
        combo->setCurrentIndex(-1);
        combo->setEditText(QString());
        return;
    }
    // Inserting at the front keeps the chooser entry last and makes the new path index 0.
    combo->insertItem(0, chosen);
    combo->setCurrentIndex(0);
}
