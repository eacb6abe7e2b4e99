// The conversion window, offscreen, converting real files through the built quessel (a
// link in a program folder of the test), with its settings in a home folder of the test.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QuesselGuiTestEnv.h"
#include "Unit1.h"

namespace fs = std::filesystem;
using orvextest::ReadAll;
using orvextest::WriteAll;
using quesselguitest::Folders;
using quesselguitest::WhenModal;

namespace {

// An empty memo still gives one empty line, so back() on the result is valid.
std::vector<std::string> Lines(const QPlainTextEdit* memo) {
    std::vector<std::string> lines;
    for (const QString& l : memo->toPlainText().split('\n')) lines.push_back(l.toStdString());
    return lines;
}

// Picks out the lines ConversionLogLine made, leaving the file lists, blank lines and "not
// converted" messages aside. The position 0 in rfind makes it a test for the beginning of the
// line.
std::vector<std::string> ConvertingLines(const QPlainTextEdit* memo) {
    std::vector<std::string> out;
    for (const auto& l : Lines(memo))
        if (l.rfind("converting: ", 0) == 0) out.push_back(l);
    return out;
}

// Drives a real TForm1 through its widgets. Open gives a window with its defaults, OpenFilled one
// that passes the header check, and Choose puts files into it the way a user would. Each test
// makes its own Folders first, because the window takes its program folder from there and its
// settings from the home folder.
class Form : public ::testing::Test {
protected:
    // Widgets cannot be created before the Qt application exists.
    void SetUp() override { quesselguitest::EnsureQtApp(); }

    // The fixed program name decides the settings file, ".quesselgui", whatever the test program
    // is called.
    std::unique_ptr<TForm1> Open(const Folders& f) {
        return std::make_unique<TForm1>(QString::fromStdString(f.program), "quesselgui");
    }
    // A window with the header codes every conversion needs filled in.
    std::unique_ptr<TForm1> OpenFilled(const Folders& f) {
        // The default input is MEA, which needs both the originator and the station code; without
        // them "convert" would stop at the header check.
        auto form = Open(f);
        form->LabeledEdit3->SetText("000");
        form->LabeledEdit4->SetText("K12");
        return form;
    }

    // Chooses files of one folder through the window's file dialog.
    void Choose(TForm1& form, const std::string& folder, const std::vector<std::string>& names) {
        // Set up before the click, because exec() blocks inside click() until the dialog is
        // closed.
        WhenModal([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->setDirectory(QString::fromStdString(folder));
            // The names typed into the dialog's file name line, several of them quoted.
            QString selection = names.size() == 1 ? QString::fromStdString(names[0]) : QString();
            // Runs for two or more names only, giving for example "obs.mea" "bad.mea" with the
            // quotes included; a single name was already taken unquoted above.
            for (size_t i = 0; names.size() > 1 && i < names.size(); ++i)
                selection += "\"" + QString::fromStdString(names[i]) + "\" ";
            // This is the object name of the line edit in Qt's own file dialog, so the lookup
            // depends on that dialog being used and not a native one.
            auto* line = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(line, nullptr);
            line->setText(selection.trimmed());
            // QFileDialog overrides accept() as protected, so it is called through the base class,
            // where it is public. The override still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
        form.Button1->click();
        QStringList expected;
        for (const auto& n : names) expected << QString::fromStdString(folder + "/" + n);
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_EQ(form.ChosenFiles(), expected);
    }
};

// Converts a good and a bad file in one run, and shows that a failure reported by the converter
// does not stop the loop and that the task and result files vanish after success only.
TEST_F(Form, ConvertsAGoodFileAndKeepsTheTaskOfAFailedOne) {
    Folders f;
    WriteAll(f.data + "/obs.mea", quesselguitest::MeaFile());
    // The second line is the one the converter names in its message, which the expected log below
    // repeats.
    WriteAll(f.data + "/bad.mea", "this is no measurement file\nat all\n");
    auto form = OpenFilled(f);
    // The expected names below are those of the inputs with a new extension.
    form->CheckBox2->setChecked(false);  // auto name off
    Choose(*form, f.data, {"obs.mea", "bad.mea"});
    const auto chosen = Lines(form->Memo1);
    ASSERT_GE(chosen.size(), 3u);
    // Compares the last three lines, so earlier log content does not matter.
    EXPECT_EQ(std::vector<std::string>(chosen.end() - 3, chosen.end()),
              (std::vector<std::string>{"files selected:", f.data + "/obs.mea", f.data + "/bad.mea"}));

    form->Button2->click();
    EXPECT_EQ(ConvertingLines(form->Memo1),
              (std::vector<std::string>{
                  "converting: obs.mea [mea] -->" + f.data + "/obs.tdm.xml, code=0 comment=OK",
                  "converting: bad.mea [mea] -->" + f.data +
                      "/bad.mea: line 2: not a measurement of seven fields: at all, code=-1 comment=file reading "
                      "error, check format is correct"}));
    EXPECT_NE(ReadAll(f.data + "/obs.tdm.xml").find("25544"), std::string::npos) << "the converted output";
    EXPECT_FALSE(fs::exists(f.data + "/obs.convert_xml"));
    EXPECT_FALSE(fs::exists(f.data + "/obs.result"));
    // The code was -1, so ConvertFile kept both files.
    EXPECT_TRUE(fs::exists(f.data + "/bad.convert_xml"));
    EXPECT_TRUE(fs::exists(f.data + "/bad.result"));
    EXPECT_NE(ReadAll(f.data + "/bad.convert_xml").find("<path_in>" + f.data + "/bad.mea</path_in>"),
              std::string::npos);

    // "convert" again converts the same files again.
    form->Button2->click();
    // The log is appended to, so two lines from the first run and two from the second make four.
    // The failed file is tried again as well.
    EXPECT_EQ(ConvertingLines(form->Memo1).size(), 4u);
}

// Runs OutputExtension and OutputFolderFor through the window: own extension with and without the
// dot, an empty one, the automatic one, and an output folder that exists or does not.
TEST_F(Form, ExtensionAndOutputFolder) {
    Folders f;
    WriteAll(f.data + "/obs.mea", quesselguitest::MeaFile());
    fs::create_directories(f.data + "/out");
    auto form = OpenFilled(f);
    form->CheckBox2->setChecked(false);
    // The automatic extension is the format's name, so the cases with autoExt expect ".telegram".
    form->RadioButton6->click();  // TELEGRAM
    Choose(*form, f.data, {"obs.mea"});
    struct Case {
        bool autoExt;
        std::string ownExt, folder, output;
    };
    const std::vector<Case> cases = {
        {false, "mpc", "", f.data + "/obs.mpc"},
        {false, ".mpc", "", f.data + "/obs.mpc"},
        {false, "", "", f.data + "/obs."},
        {true, "ignored", "", f.data + "/obs.telegram"},
        {true, "", f.data + "/out", f.data + "/out/obs.telegram"},
        {true, "", f.data + "/no/such", f.data + "/obs.telegram"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ownExt + " " + c.folder);
        // Each case must see its own log line only.
        form->Memo1->clear();
        // Two cases share an output path with an earlier one, as both spellings of "mpc" give
        // obs.mpc. Without the removal a file left over from before would satisfy the check.
        fs::remove(c.output);
        form->CheckBox1->setChecked(c.autoExt);
        // Works on a disabled edit too, which lets the "ignored" case prove that the text has no
        // effect while auto ext. is on.
        form->LabeledEdit2->SetText(QString::fromStdString(c.ownExt));
        form->LabeledEdit1->SetText(QString::fromStdString(c.folder));
        form->Button2->click();
        // The output path in the log comes from the converter's result, so it confirms the folder
        // and extension that were really used.
        EXPECT_EQ(ConvertingLines(form->Memo1),
                  (std::vector<std::string>{"converting: obs.mea [mea] -->" + c.output + ", code=0 comment=OK"}));
        EXPECT_TRUE(fs::exists(c.output));
    }
}

TEST_F(Form, WithoutConverterTheResultIsMissing) {
    // With false the program folder has no converter, so the run produces no result file.
    Folders f(false);
    WriteAll(f.data + "/obs.mea", quesselguitest::MeaFile());
    auto form = OpenFilled(f);
    Choose(*form, f.data, {"obs.mea"});
    form->Button2->click();
    // The missing result is reported as an ordinary log line with code 2 and the path that was
    // looked for; no message box opens, and the test would hang on one.
    EXPECT_EQ(ConvertingLines(form->Memo1),
              (std::vector<std::string>{"converting: obs.mea [mea] -->" + f.data +
                                        "/obs.result, code=2 comment=No result file"}));
    EXPECT_TRUE(fs::exists(f.data + "/obs.convert_xml")) << "left for inspection";
}

// Covers the exception path of Button2Click: a message box appears and the remaining files are
// left alone, unlike a failure reported by the converter.
TEST_F(Form, TaskThatCannotBeWrittenEndsTheRun) {
    Folders f;
    WriteAll(f.data + "/a.mea", quesselguitest::MeaFile());
    WriteAll(f.data + "/b.mea", quesselguitest::MeaFile());
    // A folder where the first task would go.
    fs::create_directories(f.data + "/a.convert_xml");
    auto form = OpenFilled(f);
    Choose(*form, f.data, {"a.mea", "b.mea"});
    QString shown;
    // The box is modal and blocks inside click(), so the code that reads and closes it must be in
    // place beforehand.
    WhenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        shown = box->text();
        box->accept();
    });
    form->Button2->click();
    // Checks for the path alone, not the full wording of the message.
    EXPECT_TRUE(shown.contains(QString::fromStdString(f.data + "/a.convert_xml"))) << shown.toStdString();
    // The exception leaves ConvertFile before it can return a line, so nothing is logged for the
    // first file either.
    EXPECT_TRUE(ConvertingLines(form->Memo1).empty());
    EXPECT_FALSE(fs::exists(f.data + "/b.convert_xml")) << "the files after it are not converted";
    EXPECT_FALSE(fs::exists(f.data + "/b.tdm.xml"));
}

// The header codes that go into every converted file are the user's: left empty they
// are asked for, and no placeholder ("TELESCOPE", "ORIGINATOR") reaches a file.
TEST_F(Form, HeaderCodesAreAskedForNotMadeUp) {
    Folders f;
    WriteAll(f.data + "/obs.mea", quesselguitest::MeaFile());
    // Opened without the codes, since their absence is what is tested.
    auto form = Open(f);
    form->CheckBox2->setChecked(false);
    Choose(*form, f.data, {"obs.mea"});
    struct Step {
        const char* originator;
        const char* station;
        const char* said;  // the log's last line, or empty when converted
    };
    const Step steps[] = {
        {"", "", "not converted: no station code: fill in \"Station code\" on the page \"headers\""},
        {"", "  ", "not converted: no station code: fill in \"Station code\" on the page \"headers\""},
        {"", "K12", "not converted: no originator code: fill in \"Originator code\" on the page \"headers\""},
        {"000", "K12", ""},
    };
    // The steps share one window and one file choice, so a refused attempt must leave files_
    // intact for the last step to succeed.
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.originator) + "/" + step.station);
        form->LabeledEdit3->SetText(step.originator);
        form->LabeledEdit4->SetText(step.station);
        form->Button2->click();
        if (*step.said) {
            // The station is checked first, so with both codes empty the message names the
            // station. Two blanks count as empty.
            EXPECT_EQ(Lines(form->Memo1).back(), step.said);
            EXPECT_FALSE(fs::exists(f.data + "/obs.tdm.xml"));
            EXPECT_FALSE(fs::exists(f.data + "/obs.convert_xml")) << "quessel is not run";
        }
    }
    // Exactly one line means that the three refused attempts never reached ConvertFile.
    ASSERT_EQ(ConvertingLines(form->Memo1),
              (std::vector<std::string>{"converting: obs.mea [mea] -->" + f.data + "/obs.tdm.xml, code=0 comment=OK"}));
    const std::string tdm = ReadAll(f.data + "/obs.tdm.xml");
    EXPECT_NE(tdm.find("K12"), std::string::npos) << tdm;
    EXPECT_NE(tdm.find("ICRF"), std::string::npos) << tdm;
    EXPECT_NE(tdm.find("<ORIGINATOR>000</ORIGINATOR>"), std::string::npos) << tdm;
    // Searching with ">" and "<" around the word matches element contents only. The tag
    // <ORIGINATOR> itself has "<" before the name and does not match.
    for (const std::string placeholder : {"TELESCOPE", "ORIGINATOR", "REFERENCE FRAME"})
        EXPECT_EQ(tdm.find(">" + placeholder + "<"), std::string::npos) << placeholder << "\n" << tdm;
}

// Checks the defaults of a window without saved settings, then which fields the radio buttons and
// check boxes enable.
TEST_F(Form, EnableRules) {
    Folders f;
    auto form = Open(f);
    EXPECT_EQ(form->windowTitle(), "Optical measurement conversion program (v2.1)");
    EXPECT_EQ(form->size(), QSize(789, 508));
    EXPECT_TRUE(form->RadioButton1->isChecked());
    EXPECT_TRUE(form->RadioButton9->isChecked());
    EXPECT_EQ(form->InputFormatName(), "mea");
    EXPECT_EQ(form->OutputFormatName(), "tdm.xml");
    EXPECT_TRUE(form->LabeledEdit3->isEnabled());
    EXPECT_TRUE(form->ComboBox1->isEnabled());
    EXPECT_FALSE(form->LabeledEdit2->isEnabled()) << "auto ext. is on";
    EXPECT_EQ(form->ComboBox1->currentText(), "ICRF");
    EXPECT_EQ(form->LabeledEdit3->Text(), "");
    EXPECT_EQ(form->LabeledEdit4->Text(), "");
    EXPECT_EQ(form->LabeledEdit2->EditLabel->text(), "own extension");

    // The expected state after one click; the cases build on each other, so their order is part of
    // the test.
    struct Case {
        QRadioButton* button;
        std::string input, output;
        bool originator, frame;
    };
    // Each click flips one of the two enabled states; the other keeps the last value.
    const std::vector<Case> cases = {
        {form->RadioButton2, "telegram", "tdm.xml", false, true}, {form->RadioButton5, "telegram", "mea", false, false},
        {form->RadioButton4, "voved", "mea", true, false},        {form->RadioButton7, "voved", "tdm", true, true},
        {form->RadioButton3, "tdm", "tdm", false, true},          {form->RadioButton8, "tdm", "voved", false, false},
        {form->RadioButton1, "mea", "voved", true, false},        {form->RadioButton9, "mea", "tdm.xml", true, true},
        {form->RadioButton6, "mea", "telegram", true, false},
    };
    // Input clicks may change only the originator edit and output clicks only the frame box. After
    // RadioButton2 and then RadioButton5 both are off, and RadioButton4 turns just the originator
    // back on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->text().toStdString() + " -> " + c.input + "/" + c.output);
        c.button->click();
        EXPECT_EQ(form->InputFormatName(), c.input);
        EXPECT_EQ(form->OutputFormatName(), c.output);
        EXPECT_EQ(form->LabeledEdit3->isEnabled(), c.originator);
        EXPECT_EQ(form->ComboBox1->isEnabled(), c.frame);
    }
    // Auto ext. starts checked, so the first click turns it off and enables the own extension; the
    // last click turns it on again.
    form->CheckBox1->click();
    EXPECT_TRUE(form->LabeledEdit2->isEnabled());
    form->CheckBox2->click();
    EXPECT_TRUE(form->LabeledEdit2->isEnabled()) << "auto name does not decide it";
    form->CheckBox1->click();
    EXPECT_FALSE(form->LabeledEdit2->isEnabled());
}

// Changes every kind of setting in one window, closes it, checks the file's text, and then opens a
// second window that must show the same state.
TEST_F(Form, SettingsKeptInTheHomeFolder) {
    Folders f;
    {
        auto form = Open(f);
        EXPECT_EQ(form->SettingsFile().toStdString(), f.home + "/.quesselgui");
        form->CheckBox1->setChecked(false);
        form->CheckBox2->setChecked(false);
        form->RadioButton3->click();
        form->RadioButton6->click();
        // The comma and the space test that a text QSettings could take for a list comes back
        // unchanged.
        form->LabeledEdit1->SetText("/data/out, night 2");
        form->LabeledEdit2->SetText("mpc");
        form->LabeledEdit3->SetText("OBS1");
        form->LabeledEdit4->SetText("T9");
        form->ComboBox1->setEditText("ITRF-93");
        // The settings are written by closeEvent, so the window is shown and closed instead of
        // merely destroyed.
        form->show();
        form->close();
    }
    const std::string ini = ReadAll(f.home + "/.quesselgui");
    for (const char* line : {"[LoginInfo]", "CheckBox1=0", "CheckBox2=0", "RadioButton1=0", "RadioButton3=1",
                             "RadioButton6=1", "RadioButton9=0", "LabeledEdit2=mpc", "LabeledEdit4=T9",
                             "ComboBox1=ITRF-93"}) {
        SCOPED_TRACE(line);
        // The added line end makes the whole value count: "LabeledEdit4=T9" would not match a line
        // with "T9x".
        EXPECT_NE(ini.find(std::string(line) + "\n"), std::string::npos) << ini;
    }
    // Flags are stored as 0 and 1, so neither word may appear anywhere in the file.
    EXPECT_EQ(ini.find("true"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("false"), std::string::npos) << ini;

    auto again = Open(f);
    EXPECT_FALSE(again->CheckBox1->isChecked());
    EXPECT_FALSE(again->CheckBox2->isChecked());
    EXPECT_TRUE(again->RadioButton3->isChecked());
    // RadioButton1 is on by default; restoring RadioButton3 has to switch it off through the
    // exclusive group.
    EXPECT_FALSE(again->RadioButton1->isChecked());
    EXPECT_TRUE(again->RadioButton6->isChecked());
    EXPECT_FALSE(again->RadioButton9->isChecked());
    EXPECT_EQ(again->LabeledEdit1->Text(), "/data/out, night 2");
    EXPECT_EQ(again->LabeledEdit2->Text(), "mpc");
    EXPECT_EQ(again->LabeledEdit3->Text(), "OBS1");
    EXPECT_EQ(again->LabeledEdit4->Text(), "T9");
    EXPECT_EQ(again->ComboBox1->currentText(), "ITRF-93");
    // The enabled states follow the restored choices.
    EXPECT_TRUE(again->LabeledEdit2->isEnabled());
    // The restored TDM input needs no originator, and the restored TELEGRAM output has no use for
    // the frame box.
    EXPECT_FALSE(again->LabeledEdit3->isEnabled());
    EXPECT_FALSE(again->ComboBox1->isEnabled());
}

// Picks the output folder through Button3 and its dialog instead of typing it.
TEST_F(Form, OutputFolderChosenThroughTheFolderDialog) {
    Folders f;
    auto form = Open(f);
    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // The dialog starts in the parent folder, so that the typed name "data" selects the folder
        // itself.
        dialog->setDirectory(QString::fromStdString(fs::path(f.data).parent_path().string()));
        auto* line = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(line, nullptr);
        line->setText("data");
        static_cast<QDialog*>(dialog)->accept();
    });
    form->Button3->click();
    // The full path is expected, although just its last part was typed.
    EXPECT_EQ(form->LabeledEdit1->Text().toStdString(), f.data);
}

}  // namespace
