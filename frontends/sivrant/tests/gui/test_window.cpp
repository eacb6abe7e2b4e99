// The plot window offscreen over the test survey: loading through the folder dialog and
// at start, the grids, plotting the selected object, the reference options, errors of a
// list, the window's size, and its settings in the home folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QScatterSeries>

#include <filesystem>
#include <string>
#include <vector>

#include "SivrantTestEnv.h"

namespace fs = std::filesystem;
using namespace sivranttest;

namespace {

// Provides just the Qt application. Each test makes its own Survey and window, because several of
// them need settings or lists written before the window starts.
class Window : public ::testing::Test {
protected:
    void SetUp() override { EnsureQtApp(); }
};

// Chooses the survey folder through the folder dialog of "..."; with `message`, also
// answers the message box that follows and returns its text.
std::string ChooseSurvey(TForm1& form, const Survey& s, bool message = false) {
    // Filled by the inner handler while Button1's click is still running, so capturing this local
    // by reference holds.
    std::string text;
    // Registered before the click below, because the click does not return until the dialog is
    // closed.
    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(QString::fromStdString(s.root));
        // The object name of the file name field in Qt's own file dialog. With the directory set
        // to the root above, typing "survey" chooses <root>/survey.
        auto* line = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(line, nullptr);
        line->setText("survey");
        // The message box opens after the dialog closes but within the same click, so its handler
        // has to be set before the dialog is accepted.
        if (message)
            WhenModal([&](QWidget* box) {
                // The text stays empty if the box is not a QMessageBox; it is accepted either way
                // so that the click can return.
                if (auto* m = qobject_cast<QMessageBox*>(box)) text = m->text().toStdString();
                static_cast<QDialog*>(box)->accept();
            });
        // accept() is protected in QFileDialog but public in QDialog, hence the cast; the call is
        // virtual and still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
    });
    form.Button1->click();
    return text;
}

// The row counts from zero here, while SeriesRow, ObjectRow and SelectRow count from 1, so callers
// pass n1 - 1.
std::vector<std::string> Row(const QTableWidget* grid, int row) {
    std::vector<std::string> cells;
    for (int c = 0; c < grid->columnCount(); ++c) cells.push_back(Cell(grid, row, c));
    return cells;
}

TEST_F(Window, ChoosingASurveyFillsTheGridsAndPlotsTheFirstObject) {
    Survey s;
    auto form = OpenWindow(s);
    EXPECT_EQ(form->windowTitle(), "sivrant");
    // isHidden and not isVisible: the window itself is not shown in this test, so isVisible would
    // be false for its children in any case.
    EXPECT_TRUE(form->StringGrid1->isHidden()) << "hidden until the first fill";
    EXPECT_TRUE(form->StringGrid2->isHidden());
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer1->interval(), 3000);

    ChooseSurvey(*form, s);
    EXPECT_EQ(form->Edit1->text().toStdString(), s.survey);
    // Choosing a survey also sets the output folder to the survey folder.
    EXPECT_EQ(form->LabeledEdit1->Text().toStdString(), s.survey);
    EXPECT_FALSE(form->StringGrid1->isHidden());
    EXPECT_FALSE(form->StringGrid2->isHidden());
    EXPECT_EQ(Title(form->GroupBox2), "Shown 2 series");

    ASSERT_EQ(form->StringGrid1->rowCount(), 2);
    // The rows are looked up by path, so the test holds whichever of the two lists comes first.
    const int n1 = SeriesRowOf(*form, s.n1List), n2 = SeriesRowOf(*form, s.n2List);
    ASSERT_GT(n1, 0);
    ASSERT_GT(n2, 0);
    // The cells are the row number, the series name and the number of objects in the list.
    EXPECT_EQ(Row(form->StringGrid1, n1 - 1), (std::vector<std::string>{std::to_string(n1), "/n1/ satellites", "3"}));
    EXPECT_EQ(Row(form->StringGrid1, n2 - 1), (std::vector<std::string>{std::to_string(n2), "/n2/ asteroids", "1"}));
    // The telescope of the first track of the first series; the first series is selected.
    EXPECT_EQ(form->LabeledEdit5->Text().toStdString(), n1 == 1 ? "Test-250" : "");
    EXPECT_EQ(form->SeriesRow(), 1);
    EXPECT_EQ(form->ObjectRow(), 1);

    SelectRow(form->StringGrid1, n1);
    ASSERT_EQ(form->StringGrid2->rowCount(), 3);
    // The cells are the row number, the object's name, its ExternalId, its number of points and
    // the number of removed points. SAT-B has neither an MPC nor a NORAD identifier, so its third
    // cell is empty.
    EXPECT_EQ(Row(form->StringGrid2, 0), (std::vector<std::string>{"1", "SAT-A", "25544 (NORAD)", "5", "0"}));
    EXPECT_EQ(Row(form->StringGrid2, 1), (std::vector<std::string>{"2", "SAT-B", "", "3", "0"}));
    EXPECT_EQ(Row(form->StringGrid2, 2), (std::vector<std::string>{"3", "SAT-C", "43013 (NORAD)", "2", "0"}));
    EXPECT_EQ(form->ObjectRow(), 1) << "choosing a series plots its first object";
    EXPECT_EQ(Title(form->GroupBox1), "plot: start time: 2021-03-14 20:00:00.000");
    EXPECT_EQ(form->Chart1->KeptSeries(kApparent)->count(), 5);
    EXPECT_EQ(form->Chart2->KeptSeries(0)->count(), 5);
    EXPECT_EQ(form->Chart3->KeptSeries(0)->count(), 5);
    // rfind with position 0 tries the start of the text alone, so a result of 0 means that the
    // title begins with this text.
    EXPECT_EQ(Title(form->GroupBox5).rfind("RA[deg]   abs: mean[deg]=150.019,", 0), 0u) << Title(form->GroupBox5);

    SelectRow(form->StringGrid2, 3);
    EXPECT_EQ(form->Chart2->KeptSeries(0)->count(), 2);
    // The start time belongs to the plotted object: SAT-C begins 50 s after SAT-A.
    EXPECT_EQ(Title(form->GroupBox1), "plot: start time: 2021-03-14 20:00:50.000");

    SelectRow(form->StringGrid1, n2);
    ASSERT_EQ(form->StringGrid2->rowCount(), 1);
    // AST-1 has an MPC identifier, which ExternalId prefers over a NORAD number.
    EXPECT_EQ(Row(form->StringGrid2, 0), (std::vector<std::string>{"1", "AST-1", "2004 MN4 (MPC)", "4", "0"}));
    EXPECT_EQ(form->Chart1->KeptSeries(kApparent)->count(), 4);
}

TEST_F(Window, AFolderWithoutListsShowsNoSeries) {
    Survey s;
    // The remembered survey folder is the output folder, which holds no lists, so the window meets
    // the case as it starts, without the dialog.
    orvextest::WriteAll(s.home + "/.sivrant", "[LoginInfo]\nEdit1=" + s.output + "\nLabeledEdit5=MyTel\n");
    auto form = OpenWindow(s);
    EXPECT_TRUE(form->Survey().empty());
    // Finding no list still counts as a fill: the grids are shown without rows. After a list that
    // does not read, or without the survey folder, they stay hidden.
    EXPECT_FALSE(form->StringGrid1->isHidden());
    EXPECT_EQ(form->StringGrid1->rowCount(), 0);
    EXPECT_EQ(form->StringGrid2->rowCount(), 0);
    EXPECT_EQ(Title(form->GroupBox2), "Shown 0 series");
    // The log says what was looked for, and where.
    const std::string log = form->Memo1->toPlainText().toStdString();
    EXPECT_NE(log.find("No series in " + s.output + ": no object list found; object lists are the files named "
                       "*obj-*-qvt*.txt below it"),
              std::string::npos)
        << log;
    EXPECT_EQ(form->LabeledEdit5->Text(), "MyTel") << "no track to take a telescope from";
    // Nothing to act on: the buttons and the mouse change nothing.
    form->ToggleBox1->click();
    // With no object plotted there is no nearest point, so the title below stays without a start
    // time.
    QTest::mouseClick(form->Chart2->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(Title(form->GroupBox1), "plot");
    const std::string message = AnswerMessage([&] { form->Button4->click(); });
    EXPECT_EQ(message, "not saved: code=-1 nothing to save: nothing to save");
    // The save is refused before the task is written.
    EXPECT_FALSE(fs::exists(s.program + "/thresh.xml"));
}

TEST_F(Window, ReferenceOptionsFollowTheObject) {
    Survey s;
    RememberSurvey(s);
    auto form = OpenWindow(s);
    SelectRow(form->StringGrid1, SeriesRowOf(*form, s.n1List));
    // SAT-A has a NORAD number: "res" shows residuals in arcseconds.
    EXPECT_TRUE(form->RadioButton2->isEnabled());
    // CheckBox4 is "catalog"; it and "res" both need reference positions, so they are enabled and
    // disabled with the object's references.
    EXPECT_TRUE(form->CheckBox4->isEnabled());
    form->RadioButton2->click();
    EXPECT_EQ(Title(form->GroupBox5).rfind("RA[arcsec]", 0), 0u);
    EXPECT_FALSE(form->CheckBox4->isEnabled()) << "\"res\" disables \"catalog\"";
    // A residual is the measured value less the reference, in arcseconds: -0.0001 degrees times
    // 3600 is -0.36.
    EXPECT_NEAR(form->Plot().charts[kRaChart].series[0].y[0], (150.000 - 150.0001) * 3600, 1e-6);
    form->RadioButton1->click();
    EXPECT_TRUE(form->CheckBox4->isEnabled()) << "only while \"res\" is selected";
    // "catalog" selects "abs", disables "res" and shows the references.
    form->RadioButton2->click();
    // Back to "abs" first: "catalog" is disabled while "res" is selected, and clicking a disabled
    // box does nothing.
    form->RadioButton1->click();
    form->CheckBox4->click();
    EXPECT_TRUE(form->RadioButton1->isChecked());
    EXPECT_FALSE(form->RadioButton2->isEnabled());
    EXPECT_EQ(form->Chart2->ReferenceSeries()->count(), 5);
    // A chart series keeps its own visible flag, so this holds although the window is not shown.
    EXPECT_TRUE(form->Chart2->ReferenceSeries()->isVisible());
    EXPECT_EQ(form->Chart2->ReferenceSeries()->at(0).y(), 150.0001);
    // A point without a reference repeats its own value, which keeps the reference series at 5
    // points with the same indices as the measured ones.
    EXPECT_EQ(form->Chart2->ReferenceSeries()->at(1).y(), 150.020) << "no reference: the point itself";
    form->CheckBox4->click();
    EXPECT_TRUE(form->RadioButton2->isEnabled());
    // Clearing "catalog" hides the series and makes "res" available again.
    EXPECT_FALSE(form->Chart2->ReferenceSeries()->isVisible());

    // SAT-B has no references: "abs" selected, "res" and "catalog" disabled.
    form->RadioButton4->click();
    // RadioButton4, the "res" of DE, was selected just before, so choosing SAT-B has to move that
    // choice back to "abs" as well.
    SelectRow(form->StringGrid2, 2);
    EXPECT_TRUE(form->RadioButton1->isChecked());
    EXPECT_TRUE(form->RadioButton3->isChecked());
    // The element type is spelled out because the list mixes radio buttons and check boxes, from
    // which no common type would be deduced.
    for (QWidget* w : std::vector<QWidget*>{form->RadioButton2, form->RadioButton4, form->CheckBox4, form->CheckBox5})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_FALSE(form->CheckBox4->isChecked());
    EXPECT_EQ(Title(form->GroupBox6).rfind("DE[deg]", 0), 0u);

    // The magnitude boxes show and hide their series.
    form->CheckBox10->click();
    // The instrumental magnitudes are hidden until CheckBox10 is clicked.
    EXPECT_TRUE(form->Chart1->KeptSeries(kInstr)->isVisible());
    form->CheckBox11->click();
    EXPECT_FALSE(form->Chart1->KeptSeries(kApparent)->isVisible());
    EXPECT_EQ(form->Chart1->KeptSeries(kApparent)->count(), 3) << "hidden, still filled";
}

TEST_F(Window, SizeAndMaximize) {
    Survey s;
    auto form = OpenWindow(s);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // 1326 x 741 and at least 1250 x 800, within the screen's free area less the window's
    // frame (the offscreen screen is smaller than either; on a large one the window has
    // exactly these sizes).
    const QSize room =
        form->screen()->availableGeometry().size() - (form->frameGeometry().size() - form->size());
    // On a screen smaller than the window the free room sets the width; otherwise it is 1326.
    EXPECT_EQ(form->width(), std::min(1326, room.width()));
    EXPECT_EQ(form->height(), std::min(800, room.height())) << "741 is below the least height";
    // boundedTo takes the smaller width and the smaller height separately, so the least size never
    // exceeds the screen.
    EXPECT_EQ(form->minimumSize(), QSize(1250, 800).boundedTo(room));
    form->resize(300, 200);
    // Lets pending resize events run before the size is read.
    QApplication::processEvents();
    // 300 x 200 is below the least size in both directions, so the window stops at that size.
    EXPECT_EQ(form->size(), QSize(1250, 800).boundedTo(room));

    form->CheckBox1->click();
    // isVisible works here because the window is shown. CheckBox1 hides the RA and DE boxes and
    // the mouse help, and the magnitude box stays.
    EXPECT_FALSE(form->GroupBox5->isVisible());
    EXPECT_FALSE(form->GroupBox6->isVisible());
    EXPECT_FALSE(form->GroupBox8->isVisible());
    EXPECT_TRUE(form->GroupBox4->isVisible());
    form->CheckBox1->click();
    EXPECT_TRUE(form->GroupBox5->isVisible());
    EXPECT_TRUE(form->GroupBox8->isVisible());
    form->close();
}

TEST_F(Window, AListThatDoesNotReadLeavesTheSurveyAsItWas) {
    Survey s;
    fs::create_directories(s.survey + "/n9/vastrel/data");
    const std::string bad = s.survey + "/n9/vastrel/data/obj-satellites-qvt.txt";
    // The value has the letter O where a zero would be, so it does not read as a Float.
    orvextest::WriteAll(bad, "v2\nN:Int\tRA:Float\n1\t15O.5\n---\n");
    RememberSurvey(s);
    // Declared outside the lambda so that the window outlives the AnswerMessage call.
    std::unique_ptr<TForm1> form;
    // The survey is remembered, so the list is read and the message box raised while the window is
    // being opened.
    const std::string shown = AnswerMessage([&] { form = OpenWindow(s); });
    EXPECT_NE(shown.find(bad), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"15O.5\""), std::string::npos) << shown;
    // One bad list keeps the whole survey from loading, although n1 and n2 read well.
    EXPECT_TRUE(form->Survey().empty());
    EXPECT_TRUE(form->StringGrid1->isHidden());

    // Once the list reads, the survey loads; turning bad again keeps the loaded survey.
    orvextest::WriteAll(bad, "v2\nN:Int\tRA:Float\n1\t150.5\n---\n");
    ChooseSurvey(*form, s);
    ASSERT_EQ(form->Survey().size(), 3u);
    // A copy to compare with after the failed load.
    const TSurveyTrackOrvex before = form->Survey();
    orvextest::WriteAll(bad, "v2\nN:Int\tRA:Float\n1\tx\n---\n");
    // The final true makes ChooseSurvey answer the message box that follows the folder dialog as
    // well.
    const std::string again = ChooseSurvey(*form, s, true);
    EXPECT_NE(again.find("\"x\""), std::string::npos) << again;
    // All three series are kept, n9 with the values it had when it last read.
    EXPECT_EQ(form->Survey(), before);
    EXPECT_EQ(form->StringGrid1->rowCount(), 3);
}

TEST_F(Window, SettingsKeptInTheHomeFolder) {
    Survey s;
    {
        // The first window lives in its own block, so it is closed and destroyed before the file
        // is read and the next window opens.
        auto form = OpenWindow(s);
        EXPECT_EQ(form->SettingsFile().toStdString(), s.home + "/.sivrant");
        form->Edit1->setText(QString::fromStdString(s.survey));
        form->LabeledEdit1->SetText(QString::fromStdString(s.output));
        form->LabeledEdit4->SetText("45");
        form->LabeledEdit5->SetText("MyTel");
        form->RadioButton7->click();
        form->RadioButton10->click();
        form->RadioButton15->click();
        form->CheckBox3->click();
        form->CheckBox12->click();
        form->CheckBox2->click();  // "long name" is not kept
        form->show();
        form->close();
    }
    const std::string ini = orvextest::ReadAll(s.home + "/.sivrant");
    // The whole text is compared, so the keys, their order and the absence of CheckBox2 are all
    // fixed here; a setting added to the file has to be added to this text too.
    EXPECT_EQ(ini, "[LoginInfo]\nRadioButton5=0\nRadioButton6=0\nRadioButton7=1\nRadioButton8=0\nRadioButton9=0\n"
                   "RadioButton10=1\nRadioButton11=0\nRadioButton14=0\nRadioButton12=0\nRadioButton13=0\n"
                   "RadioButton15=1\nCheckBox3=1\nCheckBox12=1\nEdit1=" +
                       s.survey + "\nLabeledEdit1=" + s.output + "\nLabeledEdit4=45\nLabeledEdit5=MyTel\n");

    // Restored; the survey loads and its first track's telescope replaces the remembered one.
    auto again = OpenWindow(s);
    EXPECT_TRUE(again->RadioButton7->isChecked());
    EXPECT_FALSE(again->RadioButton5->isChecked());
    EXPECT_TRUE(again->RadioButton10->isChecked());
    EXPECT_TRUE(again->RadioButton15->isChecked());
    EXPECT_TRUE(again->CheckBox3->isChecked());
    EXPECT_TRUE(again->CheckBox12->isChecked());
    // CheckBox2 has no line in the file, so this is the window's own start value and not the state
    // left by the click above.
    EXPECT_TRUE(again->CheckBox2->isChecked());
    EXPECT_EQ(again->LabeledEdit1->Text().toStdString(), s.output);
    EXPECT_EQ(again->LabeledEdit4->Text(), "45");
    ASSERT_EQ(again->Survey().size(), 2u);
    // Compared with the loaded survey itself, because the first series may be n1, with Test-250,
    // or n2, whose telescope is empty.
    EXPECT_EQ(again->LabeledEdit5->Text().toStdString(), again->Survey()[0].Tracks[0].Telescope);
    SelectRow(again->StringGrid1, SeriesRowOf(*again, s.n1List));
    // The axis is in minutes from the restored RadioButton15: the mark at 864 s reads 14.40.
    EXPECT_TRUE(again->Chart2->AxisX()->categoriesLabels().contains("14.40")) << "minutes";

    // Without the survey folder the remembered telescope stays.
    fs::rename(s.survey, s.root + "/moved");
    // `again` is still open and has not written its settings, so the file still holds MyTel and
    // not the telescope of its first track.
    auto third = OpenWindow(s);
    EXPECT_EQ(third->LabeledEdit5->Text(), "MyTel");
    EXPECT_TRUE(third->Survey().empty());
    // The folder is gone, so nothing was filled and the grid stays as hidden as in a new window.
    EXPECT_TRUE(third->StringGrid1->isHidden());
}

}  // namespace
