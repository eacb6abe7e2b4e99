/*
 * Builds the plot window of a survey viewer and ties its controls, charts and data together.
 * Loading a folder fills survey_; choosing a series fills the object grid, and choosing an object
 * leads to PlotSelectedObject, which turns the track into plot_ and hands it to the three charts.
 * Mouse signals come back from the charts as value points, move the edges in plot_ and mark points
 * of the track as removed. Grid helpers count rows from 1, survey_ from 0. busy_ holds off the
 * timer's rescan during a load, and plotted_ tells the mouse handlers whether plot_ holds an
 * object.
 */
#include "uSivrant.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "SaveModel.h"
#include "SurveyLoader.h"
#include "WindowTexts.h"
#include "uSivChart.h"
#include "vastrel/files/Paths.h"

namespace {

// fromStdString reads the bytes as UTF-8, and toStdString, used for the way back, writes UTF-8, so
// folder names with other letters survive the round trip.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Least inner size of the window, without its frame. LeastSize cuts it down on a small screen, and
// ScreenRoom falls back on it when Qt reports no screen at all.
constexpr int kLeastWidth = 1250;
constexpr int kLeastHeight = 800;

// The grid starts with no rows and hidden; FillSeriesGrid shows both grids once a survey has been
// loaded. Whole single rows are selected, so the current row alone tells which series or object is
// meant.
QTableWidget* NewGrid(QWidget* parent, const QStringList& headers) {
    auto* grid = new QTableWidget(0, headers.size(), parent);
    grid->setHorizontalHeaderLabels(headers);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->hide();
    return grid;
}

// The row must exist before the call. setItem hands the item to the grid, which deletes the one it
// replaces, so a cell may be written again and again, as ShowRemovedCount does.
void SetCell(QTableWidget* grid, int row, int column, const std::string& text) {
    grid->setItem(row, column, new QTableWidgetItem(Q(text)));
}

// A chart with its options box to the right, inside its titled box.
TCaptionBox* ChartBox(const QString& title, QWidget* chart, QWidget* options, QWidget* parent) {
    // The row goes into Body because the box itself already has a layout, the one with the caption
    // above the body. Adding the widgets to the row also makes Body their parent, whatever parent
    // they were built with.
    auto* box = new TCaptionBox(title, parent);
    auto* row = new QHBoxLayout(box->Body);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(chart, 1);
    row->addWidget(options, 0);
    return box;
}

// One flag per point, in the order of track.Points: flag i belongs to point i. The charts look
// points up by that index, so nothing may be skipped or sorted here.
std::vector<uint8_t> KeptFlags(const TrackOrvex& track) {
    std::vector<uint8_t> kept;
    for (const auto& p : track.Points) kept.push_back(p.Kept);
    return kept;
}

}  // namespace

// The caption is a label above the framed body, and callers put their own layout on Body. The body
// takes the spare height, so a caption folding onto a second line makes the body shorter, not the
// box taller, while there is room.
TCaptionBox::TCaptionBox(const QString& title, QWidget* parent)
    : QWidget(parent), Caption(new QLabel(title, this)), Body(new QFrame(this)) {
    // A long caption folds onto more lines; it never widens the window.
    Caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Caption->setWordWrap(true);
    Body->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(Caption);
    column->addWidget(Body, 1);
}

QString TCaptionBox::title() const { return Caption->text(); }

void TCaptionBox::setTitle(const QString& title) { Caption->setText(title); }

TLabeledEdit::TLabeledEdit(const QString& label, const QString& text, QWidget* parent)
    : QWidget(parent), EditLabel(new QLabel(label, this)), Edit(new QLineEdit(text, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(EditLabel);
    row->addWidget(Edit, 1);
    // With a buddy, a shortcut letter marked by & in the label's text would move the focus to the
    // edit field.
    EditLabel->setBuddy(Edit);
}

QString TLabeledEdit::Text() const { return Edit->text(); }

void TLabeledEdit::SetText(const QString& text) { Edit->setText(text); }

// The order matters: first the controls and their starting states, then the connections, so that
// setting a default runs no handler; then the size, and last the settings with the survey they
// name, which need both the controls and the handlers in place.
TForm1::TForm1(const QString& programFolder, const QString& programName, QWidget* parent) : QWidget(parent) {
    // An empty argument means the folder of the running program. The loop below strips slashes
    // from the end but leaves a lone root: "/opt/tool//" becomes "/opt/tool", and "/" stays "/".
    programFolder_ = (programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder).toStdString();
    while (programFolder_.size() > 1 && programFolder_.back() == '/') programFolder_.pop_back();
    // The settings path is derived from the program's file name unless the caller gives another
    // name.
    const QString name =
        programName.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName() : programName;
    settingsPath_ = SettingsPath(name.toStdString());
    setWindowTitle("sivrant");

    // ---- the plot area ----
    GroupBox1 = new TCaptionBox("plot", this);

    Chart1 = new TSivChart(kMagChart, this);
    MagOptionsBox = new QGroupBox("mag (mean\\rms)", this);
    CheckBox11 = new QCheckBox("Apparent", MagOptionsBox);
    CheckBox11->setChecked(true);
    CheckBox10 = new QCheckBox("Instrument", MagOptionsBox);
    CheckBox15 = new QCheckBox("Instr1000km", MagOptionsBox);
    CheckBox13 = new QCheckBox("Ensemble", MagOptionsBox);
    CheckBox14 = new QCheckBox("InstrComp", MagOptionsBox);
    CheckBox1 = new QCheckBox("maximize", MagOptionsBox);
    auto* magOptions = new QVBoxLayout(MagOptionsBox);
    // The order on the screen is not the order of the flags: Options lists the same boxes as 11,
    // 10, 13, 14, 15. A box added here needs its place there as well.
    for (QCheckBox* c : {CheckBox11, CheckBox10, CheckBox15, CheckBox13, CheckBox14}) magOptions->addWidget(c);
    magOptions->addStretch(1);
    magOptions->addWidget(CheckBox1);
    GroupBox4 = ChartBox("MAG", Chart1, MagOptionsBox, GroupBox1);

    // Makes the options box of a coordinate chart and stores the new buttons through the
    // references, so one lambda fills the members of both RA and DE. Radio buttons with the same
    // parent exclude one another, so the separate boxes keep the two abs/res choices independent.
    auto coordinateOptions = [this](QRadioButton*& abs, QRadioButton*& res, QCheckBox*& catalog) {
        auto* box = new QGroupBox("data (mean\\rms)", this);
        abs = new QRadioButton("abs", box);
        abs->setChecked(true);
        res = new QRadioButton("res", box);
        catalog = new QCheckBox("catalog", box);
        auto* column = new QVBoxLayout(box);
        column->addWidget(abs);
        column->addWidget(res);
        column->addWidget(catalog);
        column->addStretch(1);
        // The magnitude box has its complete layout by now, so its size hint is final. Giving the
        // three option boxes this same width leaves the three charts equally wide, one above the
        // other.
        box->setFixedWidth(MagOptionsBox->sizeHint().width());
        return box;
    };
    Chart2 = new TSivChart(kRaChart, this);
    GroupBox5 = ChartBox("RA", Chart2, coordinateOptions(RadioButton1, RadioButton2, CheckBox4), GroupBox1);
    Chart3 = new TSivChart(kDeChart, this);
    GroupBox6 = ChartBox("DE", Chart3, coordinateOptions(RadioButton3, RadioButton4, CheckBox5), GroupBox1);
    MagOptionsBox->setFixedWidth(MagOptionsBox->sizeHint().width());

    // A caption of its own, which folds where a box's title would be cut.
    GroupBox8 = new TCaptionBox(
        "action help: lmb+moving=zooming; rmb+moving=panning; dbl lmb=return zoom; ctrl+lmb+moving=selecting points",
        GroupBox1);
    ToggleBox1 = new QPushButton("undo for object", GroupBox8->Body);
    // Being checkable, the button can also show a state: RectGrown presses it when a rectangle
    // takes points out.
    ToggleBox1->setCheckable(true);
    // The box of its own keeps sec and min a separate exclusive pair from the other radio buttons
    // of the window.
    AxisBox = new QGroupBox("axis x (dt)", GroupBox8->Body);
    RadioButton13 = new QRadioButton("sec", AxisBox);
    RadioButton13->setChecked(true);
    RadioButton15 = new QRadioButton("min", AxisBox);
    auto* axisRow = new QHBoxLayout(AxisBox);
    axisRow->setContentsMargins(4, 0, 4, 0);
    axisRow->addWidget(RadioButton13);
    axisRow->addWidget(RadioButton15);
    auto* helpRow = new QHBoxLayout(GroupBox8->Body);
    helpRow->setContentsMargins(4, 2, 4, 2);
    helpRow->addWidget(ToggleBox1);
    helpRow->addWidget(AxisBox);
    helpRow->addStretch(1);

    auto* plotColumn = new QVBoxLayout(GroupBox1->Body);
    plotColumn->setContentsMargins(4, 4, 4, 4);
    // Equal stretch shares the height among the three charts, while the help row keeps its natural
    // height. Hidden boxes take no room, which is what CheckBox1Change relies on.
    plotColumn->addWidget(GroupBox4, 1);
    plotColumn->addWidget(GroupBox5, 1);
    plotColumn->addWidget(GroupBox6, 1);
    plotColumn->addWidget(GroupBox8, 0);

    // ---- the input area ----
    GroupBox2 = new QGroupBox("input data", this);
    // With this width fixed, a wider window gives its extra width to the plots.
    GroupBox2->setFixedWidth(398);
    Edit1 = new QLineEdit(GroupBox2);
    Button1 = new QPushButton("...", GroupBox2);
    Button1->setFixedWidth(32);
    CheckBox12 = new QCheckBox("scan", GroupBox2);
    auto* folderRow = new QHBoxLayout();
    folderRow->addWidget(Edit1, 1);
    folderRow->addWidget(Button1);
    folderRow->addWidget(CheckBox12);

    GroupBox3 = new QGroupBox("select data (survey, list of series)", GroupBox2);
    StringGrid1 = NewGrid(GroupBox3, {"#", "seria", "obj"});
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The name column takes what the two fixed columns of 25 pixels leave over. This line has to
    // follow the call without a column, which sets the mode of the whole header.
    StringGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    StringGrid1->setColumnWidth(0, 25);
    StringGrid1->setColumnWidth(2, 25);
    (new QVBoxLayout(GroupBox3))->addWidget(StringGrid1);

    GroupBox7 = new QGroupBox("select object", GroupBox2);
    StringGrid2 = NewGrid(GroupBox7, {"#", "internal id", "external id", "points", "removed"});
    StringGrid2->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every column as wide as its names and title, the last one filling the grid: a grid
    // too narrow for them scrolls sideways rather than cutting them.
    StringGrid2->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    StringGrid2->horizontalHeader()->setStretchLastSection(true);
    (new QVBoxLayout(GroupBox7))->addWidget(StringGrid2);

    GroupBox9 = new QGroupBox("reports", GroupBox2);
    PageControl1 = new QTabWidget(GroupBox9);
    TabSheet1 = new QWidget();
    TabSheet2 = new QWidget();
    PageControl1->addTab(TabSheet1, "save");
    PageControl1->addTab(TabSheet2, "log");
    (new QVBoxLayout(GroupBox9))->addWidget(PageControl1);

    LabeledEdit1 = new TLabeledEdit("select a directory for save", "", TabSheet1);
    Button6 = new QPushButton("...", TabSheet1);
    Button6->setFixedWidth(32);
    SaveBox = new QGroupBox("save", TabSheet1);
    Button3 = new QPushButton("object", SaveBox);
    Button4 = new QPushButton("seria", SaveBox);
    Button5 = new QPushButton("survey", SaveBox);
    auto* saveColumn = new QVBoxLayout(SaveBox);
    for (QPushButton* b : {Button3, Button4, Button5}) saveColumn->addWidget(b);
    SplitBox = new QGroupBox("into a file:", TabSheet1);
    RadioButton5 = new QRadioButton("all objects", SplitBox);
    RadioButton5->setChecked(true);
    RadioButton6 = new QRadioButton("seria", SplitBox);
    RadioButton7 = new QRadioButton("object", SplitBox);
    RadioButton8 = new QRadioButton("group", SplitBox);
    // Save reads this text as a whole number on each save, whichever split is chosen.
    LabeledEdit4 = new TLabeledEdit("group is [min]", "60", SplitBox);
    auto* splitGrid = new QGridLayout(SplitBox);
    splitGrid->addWidget(RadioButton5, 0, 0);
    splitGrid->addWidget(RadioButton6, 0, 1);
    splitGrid->addWidget(RadioButton7, 1, 0);
    splitGrid->addWidget(RadioButton8, 1, 1);
    splitGrid->addWidget(LabeledEdit4, 2, 0, 1, 2);
    FormatBox = new QGroupBox("format", TabSheet1);
    RadioButton9 = new QRadioButton("TDM", FormatBox);
    RadioButton9->setChecked(true);
    RadioButton11 = new QRadioButton("MEA", FormatBox);
    RadioButton10 = new QRadioButton("MPC", FormatBox);
    RadioButton14 = new QRadioButton("Magnitudes", FormatBox);
    RadioButton12 = new QRadioButton("AAVSO(ens.)", FormatBox);
    auto* formatGrid = new QGridLayout(FormatBox);
    formatGrid->addWidget(RadioButton9, 0, 0);
    formatGrid->addWidget(RadioButton11, 0, 1);
    formatGrid->addWidget(RadioButton10, 1, 0);
    formatGrid->addWidget(RadioButton14, 1, 1);
    formatGrid->addWidget(RadioButton12, 2, 0);
    MiscBox = new QGroupBox("misc.", TabSheet1);
    CheckBox2 = new QCheckBox("long name", MiscBox);
    CheckBox2->setChecked(true);
    LabeledEdit5 = new TLabeledEdit("Telesc", "Telescope", MiscBox);
    CheckBox3 = new QCheckBox("auto", MiscBox);
    auto* miscColumn = new QVBoxLayout(MiscBox);
    miscColumn->addWidget(CheckBox2);
    miscColumn->addWidget(LabeledEdit5);
    miscColumn->addWidget(CheckBox3);
    // The layouts must exist before this loop, since layout() gives null for a box without one.
    for (QGroupBox* b : {SaveBox, SplitBox, FormatBox, MiscBox}) {
        b->layout()->setContentsMargins(3, 1, 3, 1);
        b->layout()->setSpacing(1);
    }

    auto* outRow = new QHBoxLayout();
    outRow->addWidget(LabeledEdit1, 1);
    outRow->addWidget(Button6);
    auto* boxes = new QGridLayout();
    boxes->setSpacing(2);
    boxes->addWidget(SaveBox, 0, 0);
    boxes->addWidget(SplitBox, 0, 1);
    boxes->addWidget(MiscBox, 1, 0);
    boxes->addWidget(FormatBox, 1, 1);
    auto* saveTab = new QVBoxLayout(TabSheet1);
    saveTab->setContentsMargins(2, 2, 2, 2);
    saveTab->setSpacing(2);
    saveTab->addLayout(outRow);
    saveTab->addLayout(boxes);
    saveTab->addStretch(1);

    Memo1 = new QPlainTextEdit(TabSheet2);
    Memo1->setReadOnly(true);
    (new QVBoxLayout(TabSheet2))->addWidget(Memo1);

    auto* inputColumn = new QVBoxLayout(GroupBox2);
    inputColumn->setContentsMargins(4, 4, 4, 4);
    inputColumn->addLayout(folderRow);
    inputColumn->addWidget(GroupBox3, 1);
    inputColumn->addWidget(GroupBox7, 1);
    inputColumn->addWidget(GroupBox9, 1);

    auto* whole = new QHBoxLayout(this);
    whole->setContentsMargins(2, 2, 2, 2);
    whole->addWidget(GroupBox1, 1);
    whole->addWidget(GroupBox2, 0);

    // One dialog serves both folder buttons, so the second opens where the first was left.
    SelectDirectoryDialog1 = new QFileDialog(this);
    SelectDirectoryDialog1->setFileMode(QFileDialog::Directory);
    SelectDirectoryDialog1->setOption(QFileDialog::ShowDirsOnly, true);

    Timer1 = new QTimer(this);
    // Milliseconds between two ticks. A tick does nothing unless the scan box is checked.
    Timer1->setInterval(3000);

    // ---- events ----
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    // clicked comes from the user and not from setChecked, so pressing the button in RectGrown
    // does not put the removed points back.
    connect(ToggleBox1, &QPushButton::clicked, this, &TForm1::ToggleBox1Click);
    // Also clicked and not toggled: restoring a saved "group" choice leaves the long name box as
    // it is.
    connect(RadioButton8, &QRadioButton::clicked, this, &TForm1::RadioButton8Click);
    // The plot options use toggled, which setChecked raises too. Code that changes them while
    // plotting therefore has to block their signals, or the plot would be made again from within
    // itself.
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Change);
    connect(CheckBox4, &QCheckBox::toggled, this, &TForm1::CheckBox4Change);
    connect(CheckBox5, &QCheckBox::toggled, this, &TForm1::CheckBox5Change);
    for (QCheckBox* c : {CheckBox11, CheckBox10, CheckBox15, CheckBox13, CheckBox14})
        connect(c, &QCheckBox::toggled, this, &TForm1::CheckBox10Change);
    // A switch of a group unchecks one button and checks another: the handler of the
    // newly checked one runs once.
    const std::pair<QRadioButton*, void (TForm1::*)()> radios[] = {
        {RadioButton1, &TForm1::RadioButton1Change},   {RadioButton2, &TForm1::RadioButton2Change},
        {RadioButton3, &TForm1::RadioButton3Change},   {RadioButton4, &TForm1::RadioButton4Change},
        {RadioButton13, &TForm1::RadioButton13Change}, {RadioButton15, &TForm1::RadioButton15Change},
    };
    // The handler is copied by an init capture because C++17 does not let a lambda capture a
    // structured binding by its name.
    for (const auto& [button, handler] : radios)
        connect(button, &QRadioButton::toggled, this, [this, handler = handler](bool checked) {
            if (checked) (this->*handler)();
        });
    // Qt gives rows from 0, and -1 when there is no current cell; the handlers take them from 1.
    // Moving to another column of the same row changes nothing in the plot and is passed over.
    connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (row >= 0 && row != previous) StringGrid1Selection(row + 1);
    });
    connect(StringGrid2, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (row >= 0 && row != previous) StringGrid2Selection(row + 1);
    });
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(Chart1, &TSivChart::MouseDown, this, &TForm1::Chart1MouseDown);
    connect(Chart2, &TSivChart::MouseDown, this, &TForm1::Chart2MouseDown);
    connect(Chart3, &TSivChart::MouseDown, this, &TForm1::Chart3MouseDown);
    for (TSivChart* chart : {Chart1, Chart2, Chart3}) {
        // The number is captured by value, so the same three handlers serve each chart and know
        // which one the mouse is in.
        const TChartNo no = chart->No();
        connect(chart, &TSivChart::RectStarted, this, [this, no](double x, double y) { RectStarted(no, x, y); });
        connect(chart, &TSivChart::RectGrown, this, [this, no](double x, double y) { RectGrown(no, x, y); });
        connect(chart, &TSivChart::EdgeDragged, this,
                [this, no](TEdge edge, double x, double y) { EdgeDragged(no, edge, x, y); });
    }

    setMinimumSize(LeastSize());
    // The minimum wins over the wanted size. On a screen with 1920 x 1040 free, 1326 x 741 fits as
    // it is and is then raised to the least height, giving 1326 x 800.
    resize(QSize(1326, 741).boundedTo(ScreenRoom()).expandedTo(minimumSize()));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Applying the settings can raise toggled signals and loading the survey fills the grids, so
    // the window must be complete here. The timer starts afterwards, so the first rescan comes
    // after the initial load.
    FormCreate();
    Timer1->start();
}

// ---- settings ----

std::vector<std::pair<const char*, QAbstractButton*>> TForm1::FlagControls() const {
    // The strings are the keys under which the states are saved and found again, so a changed key
    // loses its stored value. What is not listed, such as abs/res, catalog, the magnitude boxes
    // and the long name, starts with the constructor's defaults.
    return {{"RadioButton5", RadioButton5},   {"RadioButton6", RadioButton6},   {"RadioButton7", RadioButton7},
            {"RadioButton8", RadioButton8},   {"RadioButton9", RadioButton9},   {"RadioButton10", RadioButton10},
            {"RadioButton11", RadioButton11}, {"RadioButton14", RadioButton14}, {"RadioButton12", RadioButton12},
            {"RadioButton13", RadioButton13}, {"RadioButton15", RadioButton15}, {"CheckBox3", CheckBox3},
            {"CheckBox12", CheckBox12}};
}

std::vector<std::pair<const char*, QLineEdit*>> TForm1::TextControls() const {
    return {{"Edit1", Edit1},
            {"LabeledEdit1", LabeledEdit1->Edit},
            {"LabeledEdit4", LabeledEdit4->Edit},
            {"LabeledEdit5", LabeledEdit5->Edit}};
}

// Flags come first, then texts; the second member tells the two kinds apart, and the member for
// the other kind is left false or empty.
TSivrantSettings TForm1::CurrentSettings() const {
    TSivrantSettings s;
    for (const auto& [key, button] : FlagControls()) s.push_back({key, true, button->isChecked(), ""});
    for (const auto& [key, edit] : TextControls()) s.push_back({key, false, false, edit->text().toStdString()});
    return s;
}

// Each value looks for a control with its key and its kind; a value that matches none is passed
// over. Setting the folder's text loads nothing by itself: FormCreate does that afterwards.
void TForm1::ApplySettings(const TSivrantSettings& settings) {
    for (const TSettingValue& s : settings) {
        for (const auto& [key, edit] : TextControls())
            if (!s.flag && s.key == key) edit->setText(Q(s.text));
        for (const auto& [key, button] : FlagControls()) {
            if (!s.flag || s.key != key) continue;
            // A radio button of a group is only ever checked: that unchecks the others.
            if (s.checked || !qobject_cast<QRadioButton*>(button)) button->setChecked(s.checked);
        }
    }
}

void TForm1::FormCreate() {
    // The controls' present states go in as the starting values, so an entry that LoadSettings
    // does not change keeps the constructor's default.
    TSivrantSettings s = CurrentSettings();
    LoadSettings(settingsPath_, s);
    ApplySettings(s);
    const std::string folder = Edit1->text().toStdString();
    // The folder of the last session is opened again. An empty or vanished one is skipped without
    // a message, and the window then starts with both grids hidden.
    if (!folder.empty() && vastrelUtils::DirectoryExists(folder) && LoadSurveyFolder(folder)) FillSeriesGrid(true);
}

void TForm1::FormClose() {
    // A failed write goes to the log alone and does not stop the window from closing.
    if (!SaveSettings(settingsPath_, CurrentSettings()))
        Memo1->appendPlainText(Q("settings not written: " + settingsPath_));
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Stopped first, so that no rescan starts while the window is going away.
    Timer1->stop();
    FormClose();
    event->accept();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The zero delay puts the fit off until the event loop runs again, after the show event is
    // finished. With this as the context, the call is dropped if the window is destroyed before
    // then.
    QTimer::singleShot(0, this, [this] { FitScreen(); });
}

void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The window manager frames the window after it is shown, and moves it when it does:
    // only then is the frame's size known (a window of 800 pixels plus its title bar would
    // reach off a screen of 800).
    const QRect frame = frameGeometry(), inner = geometry();
    // The frame's thickness on each side: with the frame's top at 0 and the inner area's top at
    // 30, the top margin is 30.
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    // FitScreen moves the window and so brings further move events. Comparing with the margins it
    // last fitted ends the chain: the same frame asks for no second fit.
    if (isVisible() && margins != fittedFrame_) QTimer::singleShot(0, this, [this] { FitScreen(); });
}

void TForm1::FitScreen() {
    const QRect frame = frameGeometry(), inner = geometry();
    // Noted before the resize and the move below, whose events compare against it.
    fittedFrame_ = QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                            frame.bottom() - inner.bottom());
    // The minimum is renewed before the resize, because an older, larger minimum would keep the
    // window from shrinking to the room. LeastSize is itself bounded by that room.
    setMinimumSize(LeastSize());
    const QSize room = ScreenRoom();
    if (width() > room.width() || height() > room.height()) resize(size().boundedTo(room));
    if (QScreen* screen = this->screen()) {
        const QRect free = screen->availableGeometry();
        const QRect now = frameGeometry();
        // The first point pulls the window left and up by what sticks out at the right and bottom,
        // the second pushes it right and down by what is missing at the left and top. With the
        // free area ending at x = 1279 and the frame at 1300, the shift is -21; a window that lies
        // inside gets a shift of 0.
        move(pos() + QPoint(std::min(0, free.right() - now.right()), std::min(0, free.bottom() - now.bottom())) +
             QPoint(std::max(0, free.left() - now.left()), std::max(0, free.top() - now.top())));
    }
}

QSize TForm1::ScreenRoom() const {
    const QScreen* screen = this->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return QSize(kLeastWidth, kLeastHeight);
    // The largest inner size whose frame still fits: the screen's free area less what the frame
    // adds. With 1280 x 800 free and a title bar of 30 and no side borders, the room is 1280 x
    // 770, and LeastSize becomes 1250 x 770. Before the frame is known, the difference is zero.
    return screen->availableGeometry().size() - (frameGeometry().size() - size());
}

// 1250 x 800, or the screen's free room when it is smaller: a window kept larger than a
// 1280 x 800 screen with its title bar could not be seen whole.
QSize TForm1::LeastSize() const { return QSize(kLeastWidth, kLeastHeight).boundedTo(ScreenRoom()); }

void TForm1::FormResize() {
    // The three charts share the plot area equally and the grids and reports the input
    // area (the layouts' stretch); only the least size is kept here.
    const QSize least = LeastSize();
    // The resize raises another resize event, which comes back here; the size then meets the least
    // one in both directions, so the second pass does nothing.
    if (width() < least.width() || height() < least.height()) resize(size().expandedTo(least));
}

// ---- survey and grids ----

void TForm1::ShowError(const std::string& message) { QMessageBox::critical(this, windowTitle(), Q(message)); }

// Returns false only when LoadSurvey throws; the error has been shown by then, and survey_ and
// surveyFolder_ still hold the previous survey. A folder without series counts as loaded, with its
// reasons written to the log.
bool TForm1::LoadSurveyFolder(const std::string& folder) {
    // The progress callback runs the event loop, so clicks and timer ticks arrive in the middle of
    // the load. The flag makes Button1Click and Timer1Timer turn back and not start on survey_ a
    // second time.
    busy_ = true;
    try {
        survey_ = LoadSurvey(folder, [this](int32_t kept, bool added) {
            if (added) GroupBox2->setTitle("Found " + QString::number(kept) + " series");
            QCoreApplication::processEvents();
        });
    } catch (const std::exception& e) {
        // Each way out has to clear the flag, or opening a folder and rescanning would stay
        // blocked for the rest of the session.
        busy_ = false;
        ShowError(e.what());
        return false;
    }
    busy_ = false;
    // Set together with survey_, since FillSeriesGrid derives the displayed names from the series'
    // paths and this folder.
    surveyFolder_ = folder;
    // "Shown 0 series" alone does not say what was missing.
    if (survey_.empty()) {
        try {
            for (const std::string& line : NoSeriesReasons(folder)) Memo1->appendPlainText(Q(line));
        } catch (const std::exception& e) {
            // The load itself has succeeded, so a failure to find the reasons is logged and not
            // reported as an error.
            Memo1->appendPlainText(Q(std::string(e.what())));
        }
    }
    return true;
}

void TForm1::Button1Click() {
    // The flag is tested before the dialog opens, so a click during a running load does nothing.
    if (busy_ || SelectDirectoryDialog1->exec() != QDialog::Accepted) return;
    const QStringList chosen = SelectDirectoryDialog1->selectedFiles();
    if (chosen.isEmpty()) return;
    const QString folder = chosen.front();
    // Cleared before the load, so the charts do not go on showing an object of the old survey.
    // After a failed load they stay empty.
    ClearCharts();
    if (!LoadSurveyFolder(folder.toStdString())) return;
    FillSeriesGrid(true);
    // The folder is written after a successful load, so a failed choice does not replace the one
    // used by the rescan and saved in the settings. The save directory follows the survey's folder
    // until Button6Click picks another.
    Edit1->setText(folder);
    LabeledEdit1->SetText(folder);
}

void TForm1::Button6Click() {
    if (SelectDirectoryDialog1->exec() != QDialog::Accepted) return;
    const QStringList chosen = SelectDirectoryDialog1->selectedFiles();
    if (!chosen.isEmpty()) LabeledEdit1->SetText(chosen.front());
}

// Counted from 1; with no current row Qt gives -1 and the result is 0. ObjectRow works the same
// way.
int TForm1::SeriesRow() const { return StringGrid1->currentRow() + 1; }

int TForm1::ObjectRow() const { return StringGrid2->currentRow() + 1; }

// Takes a row counted from 1 and moves the selection without a signal. The caller runs the
// selection handler itself where it wants one, so the plot is made once and not twice.
void TForm1::SelectRow(QTableWidget* grid, int row) {
    const QSignalBlocker quiet(grid);
    grid->setCurrentCell(row - 1, 0);
}

// After a fresh load selectFirst is true and the first series is opened; the rescan passes false
// and restores the user's rows itself. With an empty survey the selection call still matters: it
// empties the object grid and clears the charts.
void TForm1::FillSeriesGrid(bool selectFirst) {
    StringGrid1->show();
    StringGrid2->show();
    {
        // Changing the number of rows can move the current cell; without the blocker that would
        // start the selection handler on a half-filled grid.
        const QSignalBlocker quiet(StringGrid1);
        StringGrid1->clearContents();
        StringGrid1->setRowCount(static_cast<int>(survey_.size()));
        for (size_t i = 0; i < survey_.size(); ++i) {
            const int row = static_cast<int>(i);
            SetCell(StringGrid1, row, 0, std::to_string(i + 1));
            SetCell(StringGrid1, row, 1, SeriesGridName(survey_[i].Path, surveyFolder_));
            SetCell(StringGrid1, row, 2, std::to_string(survey_[i].Tracks.size()));
        }
    }
    // The first track of the first series supplies the telescope's name for saving; without such a
    // track the field keeps its text.
    if (!survey_.empty() && !survey_.front().Tracks.empty())
        LabeledEdit5->SetText(Q(survey_.front().Tracks.front().Telescope));
    if (selectFirst) {
        SelectRow(StringGrid1, 1);
        StringGrid1Selection(1);
    }
    // Replaces the running "Found" count that the load left in the title.
    GroupBox2->setTitle("Shown " + QString::number(survey_.size()) + " series");
}

// Takes the series row counted from 1. A row of 0 or beyond the survey just leaves the grid empty,
// which Timer1Timer uses when no series is selected.
void TForm1::FillObjectGrid(int seriesRow) {
    const QSignalBlocker quiet(StringGrid2);
    StringGrid2->clearContents();
    StringGrid2->setRowCount(0);
    if (survey_.empty() || seriesRow < 1 || static_cast<size_t>(seriesRow) > survey_.size()) return;
    const TListOfTracks& tracks = survey_[seriesRow - 1].Tracks;
    // Row k + 1 is always object k: an object without points leaves an empty row.
    int rows = 0;
    // Trailing objects without points get no row. With 5, 0, 3 and 0 points the result is 3 rows,
    // the second of them blank, so a row still leads straight to its track.
    for (size_t k = 0; k < tracks.size(); ++k)
        if (!tracks[k].Points.empty()) rows = static_cast<int>(k) + 1;
    StringGrid2->setRowCount(rows);
    for (int k = 0; k < rows; ++k) {
        const TrackOrvex& t = tracks[k];
        if (t.Points.empty()) continue;
        SetCell(StringGrid2, k, 0, std::to_string(k + 1));
        SetCell(StringGrid2, k, 1, t.Name);
        SetCell(StringGrid2, k, 2, ExternalId(t));
        SetCell(StringGrid2, k, 3, std::to_string(t.Points.size()));
        SetCell(StringGrid2, k, 4, std::to_string(RemovedCount(t)));
    }
}

// Opens the first object that has points: with 0, 0 and 7 points, first becomes 3. If no object
// has points, or the row lies outside the survey, first stays 0 and the charts are cleared.
void TForm1::StringGrid1Selection(int row) {
    FillObjectGrid(row);
    int first = 0;
    if (row >= 1 && static_cast<size_t>(row) <= survey_.size()) {
        const TListOfTracks& tracks = survey_[row - 1].Tracks;
        for (size_t k = 0; k < tracks.size() && first == 0; ++k)
            if (!tracks[k].Points.empty()) first = static_cast<int>(k) + 1;
    }
    if (first == 0) {
        ClearCharts();
        return;
    }
    SelectRow(StringGrid2, first);
    StringGrid2Selection(first);
}

// The row is not needed here, because PlotSelectedObject reads the current rows from both grids.
void TForm1::StringGrid2Selection(int) { PlotSelectedObject(); }

// A tick works on the folder now in the edit field, and leaves grids and charts alone unless
// RescanSurvey reports a change or throws. The zoom and the selection therefore survive quiet
// ticks.
void TForm1::Timer1Timer() {
    if (busy_ || !CheckBox12->isChecked()) return;
    const std::string folder = Edit1->text().toStdString();
    if (folder.empty() || !vastrelUtils::DirectoryExists(folder)) return;
    busy_ = true;
    bool changed = false;
    std::string failure;
    try {
        changed = RescanSurvey(folder, survey_);
        surveyFolder_ = folder;
    } catch (const std::exception& e) {
        // Series updated before the list that failed stay updated.
        changed = true;
        failure = e.what();
    }
    if (changed) {
        // Read before the refill, which may shift or drop the current row.
        const int seriesRow = SeriesRow(), objectRow = ObjectRow();
        FillSeriesGrid(false);
        // The old row is kept if it still exists, otherwise the last one is taken: row 5 of a list
        // that now has 3 becomes 3. With nothing selected or an empty list the result is 0.
        const int series = std::min(seriesRow, StringGrid1->rowCount());
        if (series >= 1) {
            SelectRow(StringGrid1, series);
            // Called directly and not through StringGrid1Selection, which would jump to the first
            // object and lose the user's choice.
            FillObjectGrid(series);
            const int object = std::min(objectRow, StringGrid2->rowCount());
            if (object >= 1) {
                SelectRow(StringGrid2, object);
                StringGrid2Selection(object);
            } else {
                ClearCharts();
            }
        } else {
            FillObjectGrid(0);
            ClearCharts();
        }
    }
    // busy_ is still set while the message is open. Its event loop lets the timer tick on, and
    // without the flag a lasting failure would pile up one message after another.
    if (!failure.empty()) ShowError(failure);
    busy_ = false;
}

// ---- plotting ----

TSivChart* TForm1::ChartOf(TChartNo no) const { return no == kMagChart ? Chart1 : no == kRaChart ? Chart2 : Chart3; }

TPlotOptions TForm1::Options() const {
    TPlotOptions o;
    // The place in this list is the number of the magnitude series: 0 apparent, 1 instrument, 2
    // ensemble, 3 InstrComp, 4 Instr1000km. This differs from the order of the boxes in the
    // window.
    o.magShown = {CheckBox11->isChecked(), CheckBox10->isChecked(), CheckBox13->isChecked(), CheckBox14->isChecked(),
                  CheckBox15->isChecked()};
    o.raResiduals = RadioButton2->isChecked();
    o.raCatalog = CheckBox4->isChecked();
    o.deResiduals = RadioButton4->isChecked();
    o.deCatalog = CheckBox5->isChecked();
    o.minutes = RadioButton15->isChecked();
    return o;
}

// Gives null when no row is selected or a row lies outside the data. The pointer goes into
// survey_, so it must not be kept beyond a load or rescan; the handlers ask for it anew.
TrackOrvex* TForm1::SelectedTrack() {
    const int s = SeriesRow() - 1, o = ObjectRow() - 1;
    if (s < 0 || static_cast<size_t>(s) >= survey_.size()) return nullptr;
    auto& tracks = survey_[s].Tracks;
    if (o < 0 || static_cast<size_t>(o) >= tracks.size()) return nullptr;
    return &tracks[o];
}

void TForm1::ClearCharts() {
    // With plotted_ false, the mouse handlers leave the emptied plot_ alone.
    plot_ = TObjectPlot();
    plotted_ = false;
    for (TSivChart* c : {Chart1, Chart2, Chart3}) c->Clear();
}

// Draws the selected object anew with the present options; the selection and the option handlers
// end up here. The order is fixed: correct the controls first, then read Options, then build
// plot_, then hand it to the charts. The zoom is lost on the way, so handlers that just change
// which points are kept use ShowKept instead.
void TForm1::PlotSelectedObject() {
    if (survey_.empty()) return;
    TrackOrvex* track = SelectedTrack();
    // The charts never show an object other than the selected one.
    if (!track || track->Points.empty()) {
        ClearCharts();
        return;
    }
    GroupBox1->setTitle(Q(StartTimeCaption(*track)));
    {
        // Their toggled handlers call this method, so a change made here with signals on would
        // start it again from inside.
        const QSignalBlocker b1(RadioButton1), b2(RadioButton2), b3(RadioButton3), b4(RadioButton4), b5(CheckBox4),
            b6(CheckBox5);
        const bool refs = HasReferences(*track);
        // Without references there is nothing to subtract or overlay: both coordinate charts go
        // back to abs, and catalog is switched off.
        if (!refs) {
            RadioButton1->setChecked(true);
            RadioButton3->setChecked(true);
            CheckBox4->setChecked(false);
            CheckBox5->setChecked(false);
        }
        // With references "res" and "catalog" are open, each while the other is not chosen.
        RadioButton2->setEnabled(refs && !CheckBox4->isChecked());
        CheckBox4->setEnabled(refs && !RadioButton2->isChecked());
        RadioButton4->setEnabled(refs && !CheckBox5->isChecked());
        CheckBox5->setEnabled(refs && !RadioButton4->isChecked());
    }
    // Read after the block above, which may have changed the very buttons that Options looks at.
    const TPlotOptions options = Options();
    plot_ = PlotObject(*track, options);
    plotted_ = true;
    const std::vector<uint8_t> kept = KeptFlags(*track);
    // The magnitude chart gets a flag for each of its series, the coordinate charts a single true
    // for their one point series.
    const std::vector<bool> magShown(options.magShown.begin(), options.magShown.end());
    for (TChartNo no : {kMagChart, kRaChart, kDeChart})
        ChartOf(no)->ShowPlot(plot_.charts[no], plot_.labels, no == kMagChart ? magShown : std::vector<bool>{true},
                              FullExtent(plot_, no, options), kept);
    MakeStatistics();
}

// Recolours the points in the three charts and leaves zoom and rectangle as they are, so it can
// run at each mouse move of a drag.
void TForm1::ShowKept() {
    const TrackOrvex* track = SelectedTrack();
    if (!track) return;
    const std::vector<uint8_t> kept = KeptFlags(*track);
    for (TSivChart* c : {Chart1, Chart2, Chart3}) c->ShowKept(kept);
}

// Puts the statistics into the boxes' captions. It has to run after each change of the kept flags
// or of abs/res, since nothing else refreshes them.
void TForm1::MakeStatistics() {
    const TrackOrvex* track = SelectedTrack();
    if (!track) return;
    const TStatCaptions c = StatisticsCaptions(*track, RadioButton2->isChecked(), RadioButton4->isChecked());
    GroupBox5->setTitle(Q(c.ra));
    GroupBox6->setTitle(Q(c.de));
    GroupBox4->setTitle(Q(c.mag));
}

// Rewrites the one cell with the count and does not refill the grid, which would lose the current
// row during a drag.
void TForm1::ShowRemovedCount() {
    const TrackOrvex* track = SelectedTrack();
    const int row = ObjectRow() - 1;
    if (!track || row < 0 || row >= StringGrid2->rowCount()) return;
    SetCell(StringGrid2, row, 4, std::to_string(RemovedCount(*track)));
}

void TForm1::RadioButton13Change() { PlotSelectedObject(); }
void TForm1::RadioButton15Change() { PlotSelectedObject(); }
// Going back to abs needs just the redraw: res is already unchecked when this runs, so
// PlotSelectedObject enables the catalog box again.
void TForm1::RadioButton1Change() { PlotSelectedObject(); }
void TForm1::RadioButton3Change() { PlotSelectedObject(); }

// Residuals and the catalog series exclude each other, so choosing res switches catalog off and
// locks it. The blocker keeps CheckBox4Change from plotting a first time before the call below.
// RadioButton4Change does the same for DE.
void TForm1::RadioButton2Change() {
    {
        const QSignalBlocker quiet(CheckBox4);
        CheckBox4->setChecked(false);
        CheckBox4->setEnabled(false);
    }
    PlotSelectedObject();
}

void TForm1::RadioButton4Change() {
    {
        const QSignalBlocker quiet(CheckBox5);
        CheckBox5->setChecked(false);
        CheckBox5->setEnabled(false);
    }
    PlotSelectedObject();
}

// The other side of that exclusion: checking catalog forces abs and locks res, unchecking it opens
// res again. For an object without references PlotSelectedObject then locks both. CheckBox5Change
// is the same for DE.
void TForm1::CheckBox4Change() {
    {
        const QSignalBlocker q1(RadioButton1), q2(RadioButton2);
        if (CheckBox4->isChecked()) RadioButton1->setChecked(true);
        RadioButton2->setEnabled(!CheckBox4->isChecked());
    }
    PlotSelectedObject();
}

void TForm1::CheckBox5Change() {
    {
        const QSignalBlocker q1(RadioButton3), q2(RadioButton4);
        if (CheckBox5->isChecked()) RadioButton3->setChecked(true);
        RadioButton4->setEnabled(!CheckBox5->isChecked());
    }
    PlotSelectedObject();
}

// The plot is made again and no series is merely hidden, so FullExtent is asked with the new
// choice of series.
void TForm1::CheckBox10Change() { PlotSelectedObject(); }

void TForm1::CheckBox1Change() {
    const bool maximized = CheckBox1->isChecked();
    // The hidden boxes give their height to the magnitude chart through the layout. Their charts
    // are still filled by PlotSelectedObject, so they are up to date when shown again.
    for (QWidget* w : std::initializer_list<QWidget*>{GroupBox5, GroupBox6, GroupBox8}) w->setVisible(!maximized);
}

// ---- the mouse in the charts ----

void TForm1::Chart1MouseDown(QPointF pos) { ChartMouseDown(kMagChart, pos); }
void TForm1::Chart2MouseDown(QPointF pos) { ChartMouseDown(kRaChart, pos); }
void TForm1::Chart3MouseDown(QPointF pos) { ChartMouseDown(kDeChart, pos); }

// Writes the point nearest to the mouse into the plot's title. It runs for each button press, so
// also at the start of a zoom or pan.
void TForm1::ChartMouseDown(TChartNo chart, QPointF pos) {
    const TrackOrvex* track = SelectedTrack();
    if (survey_.empty() || !plotted_ || !track) return;
    const TSivChart* view = ChartOf(chart);
    // The search works in viewport pixels, where the mouse position is given: the view turns value
    // points into pixels through the lambda. A negative index means no point was found, and the
    // title stays.
    const int32_t index = FindNearestSeriesPoint(
        plot_, chart, Options(), [view](double x, double y, double& px, double& py) { return view->ToPixel(x, y, px, py); },
        pos.x(), pos.y());
    if (index >= 0) GroupBox1->setTitle(Q(NearestPointCaption(*track, index)));
}

void TForm1::RectStarted(TChartNo chart, double x, double y) {
    if (!plotted_) return;
    TEdges& edges = plot_.charts[chart].edges;
    // The rectangle starts with no size: top and bottom are both y, left and right both x. The
    // reference changes plot_ itself, so PointsInRect later works with the same edges as the chart
    // draws.
    edges = {y, y, x, x};
    ChartOf(chart)->SetEdges(edges);
}

// Runs at each move of the drag, and points are removed while the mouse is still down. Nothing
// here puts a point back, so one that the rectangle once covered stays out even if the rectangle
// shrinks before the button is released; ToggleBox1Click brings it back.
void TForm1::RectGrown(TChartNo chart, double x, double y) {
    TrackOrvex* track = SelectedTrack();
    if (!plotted_ || !track) return;
    TEdges& edges = plot_.charts[chart].edges;
    // Left and top stay at the start point and are not sorted. From (10, 5) to (20, 8) the edges
    // are left 10, right 20, top 5, bottom 8; a drag to the left gives a right below left.
    edges.right = x;
    edges.bottom = y;
    ChartOf(chart)->SetEdges(edges);
    const std::vector<size_t> inside = PointsInRect(plot_, chart, Options());
    if (inside.empty()) return;
    RemovePoints(*track, inside);
    ShowKept();
    {
        const QSignalBlocker quiet(ToggleBox1);
        // The pressed button shows that points have been taken out. The user's next click releases
        // it and runs ToggleBox1Click.
        ToggleBox1->setChecked(true);
    }
    ShowRemovedCount();
    MakeStatistics();
}

// Moves one edge in plot_ and in the chart. Unlike RectGrown it removes no points, so the kept
// flags and the statistics stay as they were.
void TForm1::EdgeDragged(TChartNo chart, TEdge edge, double x, double y) {
    if (!plotted_) return;
    TEdges& edges = plot_.charts[chart].edges;
    DragEdge(edges, edge, x, y);
    ChartOf(chart)->SetEdges(edges);
}

// Puts back the points of the selected object alone; other objects keep their removed ones. Both
// states of the button do the same, since the handler does not look at it.
void TForm1::ToggleBox1Click() {
    TrackOrvex* track = SelectedTrack();
    if (survey_.empty() || !track) return;
    KeepAllPoints(*track);
    ShowKept();
    MakeStatistics();
    ShowRemovedCount();
}

// ---- saving ----

std::string TForm1::SplitText() const {
    // These words are arguments for SaveThroughConverter and not captions, so a button's text can
    // change without touching them. One button of the group is checked from the start and stays
    // exclusive, so the empty string is a mere fallback.
    if (RadioButton5->isChecked()) return "allobjects";
    if (RadioButton6->isChecked()) return "eachseria";
    if (RadioButton7->isChecked()) return "eachobject";
    if (RadioButton8->isChecked()) return "eachgroup";
    return std::string();
}

std::string TForm1::FormatText() const {
    // Fixed words for the converter as well; "Magnitudes" on the button, for example, is passed on
    // as "mag".
    if (RadioButton9->isChecked()) return "tdm.xml";
    if (RadioButton11->isChecked()) return "mea";
    if (RadioButton10->isChecked()) return "mpc";
    if (RadioButton14->isChecked()) return "mag";
    if (RadioButton12->isChecked()) return "aavso";
    return std::string();
}

// whatSave is "object", "seria" or "survey". The whole survey goes to the converter together with
// the selected rows counted from 0; a row that is not selected arrives as -1.
void TForm1::Save(const std::string& whatSave) {
    int32_t group = 0;
    TFuncRes res;
    try {
        // Inside the try, so that a conversion that throws is shown as an error and nothing is
        // saved.
        group = StrToInt(LabeledEdit4->Text().toStdString());
        res = SaveThroughConverter(survey_, SeriesRow() - 1, ObjectRow() - 1, group, true, CheckBox2->isChecked(),
                                   CheckBox3->isChecked(), programFolder_, whatSave, SplitText(), FormatText(),
                                   LabeledEdit1->Text().toStdString(), LabeledEdit5->Text().toStdString());
    } catch (const std::exception& e) {
        ShowError(e.what());
        return;
    }
    // The log is filled before the message opens, because the message holds this method up until
    // the user closes it.
    for (const std::string& line : SaveLogLines(res)) Memo1->appendPlainText(Q(line));
    if (res.code == 0)
        QMessageBox::information(this, windowTitle(), Q(SaveMessage(res)));
    else
        QMessageBox::warning(this, windowTitle(), Q(SaveMessage(res)));
}

void TForm1::Button3Click() { Save("object"); }
void TForm1::Button4Click() { Save("seria"); }
void TForm1::Button5Click() { Save("survey"); }

// Choosing the group split also checks the long name; the user can uncheck it afterwards, as it is
// set just at the click.
void TForm1::RadioButton8Click() { CheckBox2->setChecked(true); }
