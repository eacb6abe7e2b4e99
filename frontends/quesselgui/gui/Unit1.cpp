/*
 * Builds the conversion window and turns what the user picked into one converter run per file. The
 * constructor creates the widgets with their defaults and connects them, then FormCreate lays the
 * saved settings over those defaults. Choosing files just stores their paths in files_;
 * Button2Click takes one snapshot of the fields and passes it with each path to ConvertFile, whose
 * log lines go to Memo1. The radio buttons are addressed by number through Radio and RadioHandler,
 * so settings, format names and enabled states can be handled in loops. Closing the window writes
 * the settings back.
 */
#include "Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Both children get this widget as parent, so Qt deletes them with it. The zero margins let the
// edit line up with plain widgets in the surrounding layouts.
TLabeledEdit::TLabeledEdit(const QString& label, const QString& text, QWidget* parent)
    : QWidget(parent), EditLabel(new QLabel(label, this)), Edit(new QLineEdit(text, this)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    box->addWidget(EditLabel);
    box->addWidget(Edit);
    EditLabel->setBuddy(Edit);
}

QString TLabeledEdit::Text() const { return Edit->text(); }

void TLabeledEdit::SetText(const QString& text) { Edit->setText(text); }

// The order of the steps matters: settingsPath_ must be set before FormCreate reads it, the
// widgets must exist before they are connected, and FormCreate comes after the connections so that
// restored values reach the handlers.
TForm1::TForm1(const QString& programFolder, const QString& programName, QWidget* parent) : QWidget(parent) {
    programFolder_ = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    const QString name =
        programName.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName() : programName;
    // The program name becomes the name of the settings file: "quesselgui" gives ".quesselgui" in
    // the home folder. A renamed program therefore starts with settings of its own.
    settingsPath_ = Q(SettingsPath(name.toStdString()));

    setWindowTitle("Optical measurement conversion program (v2.1)");
    resize(789, 508);

    Button1 = new QPushButton("select files", this);

    GroupBox1 = new QGroupBox("format of loaded measurements", this);
    // Qt makes radio buttons of the same parent exclude each other. The parents GroupBox1 here and
    // GroupBox2 below are what keep the input choice and the output choice independent.
    RadioButton1 = new QRadioButton("MEA", GroupBox1);
    RadioButton2 = new QRadioButton("TELEGRAM", GroupBox1);
    RadioButton3 = new QRadioButton("TDM", GroupBox1);
    RadioButton4 = new QRadioButton("VOVED", GroupBox1);
    RadioButton1->setChecked(true);
    auto* inputs = new QGridLayout(GroupBox1);
    inputs->addWidget(RadioButton1, 0, 0);
    inputs->addWidget(RadioButton2, 0, 1);
    inputs->addWidget(RadioButton3, 0, 2);
    inputs->addWidget(RadioButton4, 0, 3);

    PageControl1 = new QTabWidget(this);
    // The pages start without a parent; addTab hands them to PageControl1, which then owns them.
    auto* mainPage = new QWidget();
    auto* headersPage = new QWidget();
    PageControl1->addTab(mainPage, "main");
    PageControl1->addTab(headersPage, "headers");

    GroupBox2 = new QGroupBox("saved measurements format", mainPage);
    RadioButton5 = new QRadioButton("MEA", GroupBox2);
    RadioButton6 = new QRadioButton("TELEGRAM", GroupBox2);
    RadioButton7 = new QRadioButton("TDM", GroupBox2);
    RadioButton9 = new QRadioButton("TDM(xml)", GroupBox2);
    RadioButton8 = new QRadioButton("VOVED", GroupBox2);
    RadioButton9->setChecked(true);
    auto* outputs = new QGridLayout(GroupBox2);
    outputs->addWidget(RadioButton5, 0, 0);
    outputs->addWidget(RadioButton6, 0, 1);
    outputs->addWidget(RadioButton7, 0, 2);
    outputs->addWidget(RadioButton9, 1, 0);
    outputs->addWidget(RadioButton8, 1, 1);

    LabeledEdit1 = new TLabeledEdit("directory to save", "", mainPage);
    Button3 = new QPushButton("...", mainPage);
    Button3->setFixedWidth(32);
    CheckBox2 = new QCheckBox("auto name", mainPage);
    CheckBox2->setChecked(true);
    CheckBox1 = new QCheckBox("auto ext.", mainPage);
    CheckBox1->setChecked(true);
    LabeledEdit2 = new TLabeledEdit("own extension", "", mainPage);

    auto* folderRow = new QHBoxLayout();
    folderRow->addWidget(LabeledEdit1, 1);
    folderRow->addWidget(Button3, 0, Qt::AlignBottom);
    auto* mainBox = new QVBoxLayout(mainPage);
    mainBox->addWidget(GroupBox2);
    mainBox->addLayout(folderRow);
    mainBox->addWidget(CheckBox2);
    mainBox->addWidget(CheckBox1);
    mainBox->addWidget(LabeledEdit2);
    mainBox->addStretch(1);

    // No made-up codes: what the user leaves empty is asked for at "convert", instead of
    // a placeholder ending up in every converted file.
    LabeledEdit3 = new TLabeledEdit("Originator code", "", headersPage);
    LabeledEdit4 = new TLabeledEdit("Station code", "", headersPage);
    ComboBox1 = new QComboBox(headersPage);
    // Editable, so that a frame outside the list can be typed in or restored from the settings.
    ComboBox1->setEditable(true);
    ComboBox1->addItems({"ICRF", "ITRF2000", "ITRF-93", "ITRF-97", "TOD"});
    ComboBox1->setEditText("ICRF");
    auto* headersBox = new QVBoxLayout(headersPage);
    headersBox->addWidget(LabeledEdit3);
    headersBox->addWidget(LabeledEdit4);
    headersBox->addWidget(ComboBox1);
    headersBox->addStretch(1);

    Button2 = new QPushButton("convert", this);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* left = new QVBoxLayout();
    left->addWidget(Button1);
    left->addWidget(GroupBox1);
    left->addWidget(PageControl1, 1);
    left->addWidget(Button2);
    auto* whole = new QHBoxLayout(this);
    whole->addLayout(left, 0);
    whole->addWidget(Memo1, 1);

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setFileMode(QFileDialog::ExistingFiles);
    SelectDirectoryDialog1 = new QFileDialog(this);
    SelectDirectoryDialog1->setFileMode(QFileDialog::Directory);
    SelectDirectoryDialog1->setOption(QFileDialog::ShowDirsOnly, true);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Change);
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox1Change);
    // Handlers run whenever a button becomes checked, by a click or by restored settings,
    // so the enabled states always follow the checked buttons.
    for (int b = 1; b <= 9; ++b)
        connect(Radio(b), &QRadioButton::toggled, this, [this, b](bool checked) {
            // Checking one button unchecks another of its group, and both emit toggled. The test
            // lets the newly checked one alone run its handler.
            if (checked) (this->*RadioHandler(b))();
        });

    FormCreate();

    // Without a screen the position is left as it is. Subtracting half the window's size puts its
    // middle on the middle of the usable screen area: at 789 by 508 that is 394 to the left and
    // 253 up.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The array is ordered by number, so button n sits at n - 1, although RadioButton9 stands before
// RadioButton8 on the form. A number outside 1 to 9 gives nullptr, which the loops here never ask
// for.
QRadioButton* TForm1::Radio(int number) const {
    QRadioButton* const all[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5,
                                 RadioButton6, RadioButton7, RadioButton8, RadioButton9};
    return number >= 1 && number <= 9 ? all[number - 1] : nullptr;
}

TForm1::Handler TForm1::RadioHandler(int number) {
    // RadioButton9 (TDM as XML) does what RadioButton7 (TDM) does.
    static const Handler kHandlers[] = {&TForm1::RadioButton1Click, &TForm1::RadioButton2Click,
                                        &TForm1::RadioButton3Click, &TForm1::RadioButton4Click,
                                        &TForm1::RadioButton5Click, &TForm1::RadioButton6Click,
                                        &TForm1::RadioButton7Click, &TForm1::RadioButton8Click,
                                        &TForm1::RadioButton7Click};
    // The number indexes the table directly, so the caller must keep it within 1 to 9.
    return kHandlers[number - 1];
}

std::string TForm1::InputFormatName() const {
    for (int b = 1; b <= 4; ++b)
        if (Radio(b)->isChecked()) return InputFormatNameOf(b);
    return "";
}

// Buttons 5 to 9 form the output group. With RadioButton9 checked the answer is "tdm.xml", which
// also becomes the automatic extension.
std::string TForm1::OutputFormatName() const {
    for (int b = 5; b <= 9; ++b)
        if (Radio(b)->isChecked()) return OutputFormatNameOf(b);
    return "";
}

// The keys are the widgets' names and also the keys of the settings file. ApplySettings looks up
// the same names, so a new widget must be added in both methods, and a renamed key loses the value
// already saved under the old one.
TQuesselGuiSettings TForm1::CurrentSettings() const {
    TQuesselGuiSettings s;
    s.flags["CheckBox1"] = CheckBox1->isChecked();
    s.flags["CheckBox2"] = CheckBox2->isChecked();
    for (int b = 1; b <= 9; ++b) s.flags["RadioButton" + std::to_string(b)] = Radio(b)->isChecked();
    s.texts["ComboBox1"] = ComboBox1->currentText().toStdString();
    s.texts["LabeledEdit1"] = LabeledEdit1->Text().toStdString();
    s.texts["LabeledEdit2"] = LabeledEdit2->Text().toStdString();
    s.texts["LabeledEdit3"] = LabeledEdit3->Text().toStdString();
    s.texts["LabeledEdit4"] = LabeledEdit4->Text().toStdString();
    return s;
}

// at() throws std::out_of_range for an absent key, so the settings must hold every key that
// CurrentSettings writes. When two flags of a group are true the later button wins: with 1 and 3
// both set, 3 ends up checked.
void TForm1::ApplySettings(const TQuesselGuiSettings& s) {
    CheckBox1->setChecked(s.flags.at("CheckBox1"));
    CheckBox2->setChecked(s.flags.at("CheckBox2"));
    // Checking one button of a group unchecks the others; a group's checked button cannot
    // be unchecked by itself, so only the checked states are applied.
    for (int b = 1; b <= 9; ++b)
        if (s.flags.at("RadioButton" + std::to_string(b))) Radio(b)->setChecked(true);
    ComboBox1->setEditText(Q(s.texts.at("ComboBox1")));
    LabeledEdit1->SetText(Q(s.texts.at("LabeledEdit1")));
    LabeledEdit2->SetText(Q(s.texts.at("LabeledEdit2")));
    LabeledEdit3->SetText(Q(s.texts.at("LabeledEdit3")));
    LabeledEdit4->SetText(Q(s.texts.at("LabeledEdit4")));
}

void TForm1::FormCreate() {
    // Starting from the widgets' own state gives LoadSettings the full list of keys to look for
    // and keeps the default wherever the file has no value.
    TQuesselGuiSettings s = CurrentSettings();
    LoadSettings(settingsPath_.toStdString(), s);
    ApplySettings(s);
    // The enabled states of the states now shown.
    CheckBox1Change();
    // Checking a button that is already checked emits no signal, so restored settings equal to the
    // defaults would run no handler. Running them here covers that case.
    for (int b = 1; b <= 9; ++b)
        if (Radio(b)->isChecked()) (this->*RadioHandler(b))();
}

void TForm1::FormClose() { SaveSettings(settingsPath_.toStdString(), CurrentSettings()); }

// Qt calls this when the window is asked to close. A window destroyed without being closed leaves
// the settings file as it was.
void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TForm1::Button1Click() {
    // A cancelled dialog keeps the earlier files_ and logs nothing; a confirmed one replaces the
    // list instead of adding to it.
    if (OpenDialog1->exec() != QDialog::Accepted) return;
    files_ = OpenDialog1->selectedFiles();
    Memo1->appendPlainText("");
    Memo1->appendPlainText("files selected:");
    for (const QString& f : files_) Memo1->appendPlainText(f);
}

void TForm1::Button3Click() {
    if (SelectDirectoryDialog1->exec() != QDialog::Accepted) return;
    const QStringList chosen = SelectDirectoryDialog1->selectedFiles();
    if (!chosen.isEmpty()) LabeledEdit1->SetText(chosen.front());
}

void TForm1::Button2Click() {
    const std::string converter = (programFolder_ + "/quessel").toStdString();
    Memo1->appendPlainText("");
    // One snapshot serves the whole run, so the files all get the same values. The text of a
    // disabled edit is read as well.
    TConversionChoice choice;
    choice.inputFormat = InputFormatName();
    choice.outputFormat = OutputFormatName();
    choice.outFolderText = LabeledEdit1->Text().toStdString();
    choice.autoExt = CheckBox1->isChecked();
    choice.ownExt = LabeledEdit2->Text().toStdString();
    choice.autoName = CheckBox2->isChecked();
    choice.originator = LabeledEdit3->Text().toStdString();
    choice.station = LabeledEdit4->Text().toStdString();
    choice.referenceFrame = ComboBox1->currentText().toStdString();
    // With no files chosen there is nothing to complain about: the click adds an empty line to the
    // log and ends.
    if (!files_.isEmpty()) {
        const std::string missing = MissingHeaderValue(choice);
        if (!missing.empty()) {
            Memo1->appendPlainText(Q("not converted: " + missing));
            return;
        }
    }
    for (const QString& file : files_) {
        // A failure reported by the converter comes back as a log line and the loop goes on. An
        // exception, such as for a task that cannot be written, ends the run.
        try {
            Memo1->appendPlainText(Q(ConvertFile(file.toStdString(), choice, converter)));
        } catch (const std::exception& e) {
            // The files after this one are not converted.
            QMessageBox::critical(this, windowTitle(), QString::fromLocal8Bit(e.what()));
            return;
        }
    }
}

// The own extension counts only while "auto ext." is off. CheckBox2 is connected here too, but has
// no influence on the result.
void TForm1::CheckBox1Change() { LabeledEdit2->setEnabled(!CheckBox1->isChecked()); }

// The input handlers switch the originator edit to match MissingHeaderValue, which demands that
// code for buttons 1 and 4 and not for 2 and 3.
void TForm1::RadioButton1Click() { LabeledEdit3->setEnabled(true); }
void TForm1::RadioButton2Click() { LabeledEdit3->setEnabled(false); }
void TForm1::RadioButton3Click() { LabeledEdit3->setEnabled(false); }
void TForm1::RadioButton4Click() { LabeledEdit3->setEnabled(true); }
// The output handlers switch the reference frame box. It is on for TDM alone, plain or XML, since
// both share the handler of button 7.
void TForm1::RadioButton5Click() { ComboBox1->setEnabled(false); }
void TForm1::RadioButton6Click() { ComboBox1->setEnabled(false); }
void TForm1::RadioButton7Click() { ComboBox1->setEnabled(true); }
void TForm1::RadioButton8Click() { ComboBox1->setEnabled(false); }
