// Saving from the window through the built quessel: the task in the program folder, the
// reports without the points removed in the charts, the log and the message, and a
// failure that must not read as a save.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SaveModel.h"
#include "SivrantTestEnv.h"
#include "vastrel/config/Tasks.h"
#include "vastrel/formats/Mea.h"

namespace fs = std::filesystem;
using namespace sivranttest;

namespace {

// Saves from a shown window and reads back what the save leaves behind: the task file in the
// program folder, the reports in the output folder and the lines of the log.
class Saving : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        s_ = std::make_unique<Survey>();
        // The extra line presets the output folder, where the tests look for the reports.
        RememberSurvey(*s_, "LabeledEdit1=" + s_->output + "\n");
        form_ = OpenWindow(*s_);
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        // The window's own size, larger than the offscreen screen: room to aim the drags.
        form_->resize(1326, 741);
        n1_ = SeriesRowOf(*form_, s_->n1List);
        SelectRow(form_->StringGrid1, n1_);
        // Lets the charts take their new size, on which the pixels computed from plotted values
        // depend.
        QTest::qWait(50);
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when form_ may still be null.
        if (form_) form_->close();
    }
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        for (const QString& l : form_->Memo1->toPlainText().split('\n'))
            if (!l.isEmpty()) lines.push_back(l.toStdString());
        return lines;
    }
    TConvMea Task() const {
        TConvMea task;
        // EXPECT, since ASSERT cannot be used in a function that returns a value; after a failure
        // the task is returned as ltaskconv left it.
        EXPECT_TRUE(vastrelUtils::ltaskconv(s_->program + "/thresh.xml", task));
        return task;
    }
    std::string TaskPath() const { return s_->program + "/thresh.xml"; }

    std::unique_ptr<Survey> s_;
    std::unique_ptr<TForm1> form_;
    int n1_ = 0;
};

TEST_F(Saving, SurveyWithRemovedPoints) {
    // Points 1 and 2 of SAT-A removed on the RA chart.
    TSivChart* ra = form_->Chart2;
    const TPointSeries& pts = form_->Plot().charts[kRaChart].series[0];
    const QPoint p1 = PixelOf(ra, pts.x[1], pts.y[1]), p2 = PixelOf(ra, pts.x[2], pts.y[2]);
    // Pixel y grows downwards: the drag starts 12 pixels left of point 1 and below both points,
    // and ends 12 pixels right of point 2 and above both. Point 2 is the later one, so it lies
    // further right.
    Drag(ra, Qt::LeftButton, Qt::ControlModifier, QPoint(p1.x() - 12, std::max(p1.y(), p2.y()) + 12),
         QPoint(p2.x() + 12, std::min(p1.y(), p2.y()) - 12));
    ASSERT_EQ(Cell(form_->StringGrid2, 0, 4), "2");

    form_->RadioButton11->click();  // MEA
    form_->RadioButton6->click();   // a file per series
    form_->CheckBox2->setChecked(false);
    const std::string message = AnswerMessage([&] { form_->Button5->click(); });

    const TConvMea task = Task();
    EXPECT_EQ(task.whatSave, "survey");
    EXPECT_EQ(task.toSeparateFile, "eachseria");
    EXPECT_EQ(task.outputformat, "mea");
    ASSERT_EQ(task.paths.size(), 2u) << "one seria per series";
    // Looked up by path, as the test does not assume which series comes first.
    const auto n1 = std::find_if(task.paths.begin(), task.paths.end(), [&](const auto& p) { return p.path == s_->n1List; });
    ASSERT_NE(n1, task.paths.end());
    ASSERT_EQ(n1->excludes.size(), 1u);
    // The leading 0 is SAT-A's index in the list; 1 and 2 are the removed points.
    EXPECT_EQ(n1->excludes[0].items, (std::vector<int32_t>{0, 1, 2}));

    const std::string a = s_->output + "/n1.mea", b = s_->output + "/n2.mea";
    // The message and the log name the reports in grid order, so the expected order depends on the
    // row of n1.
    const std::string first = n1_ == 1 ? a : b, second = n1_ == 1 ? b : a;
    EXPECT_EQ(message, "saved: " + first + ";" + second + ";");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"saved:", first, second}));
    ASSERT_TRUE(fs::exists(a));
    ASSERT_TRUE(fs::exists(b));
    const auto tracks = vastrelUtils::plMEATrack(a, "");
    ASSERT_FALSE(tracks.empty());
    EXPECT_EQ(tracks[0].Header.ObjectName, "25544");
    std::vector<long> seconds;
    // Date plus time counts days; less kMjd and times 86400 it gives seconds, so 0.02 day becomes
    // 1728. Rounding absorbs the floating-point error of the day count.
    for (const auto& m : tracks[0].Blobs)
        seconds.push_back(std::lround((m.date + m.time - kMjd) * 86400.0 - kStartSeconds));
    EXPECT_EQ(seconds, (std::vector<long>{0, 1728, 2160})) << "the removed measurements are left out";
}

TEST_F(Saving, ObjectRowAndGroup) {
    SelectRow(form_->StringGrid2, 3);
    form_->LabeledEdit4->SetText("45");
    form_->LabeledEdit5->SetText("T9");
    // Cleared first, so that the check after the next click shows "group" itself setting the box.
    form_->CheckBox2->setChecked(false);
    form_->RadioButton8->click();  // "group"
    EXPECT_TRUE(form_->CheckBox2->isChecked()) << "\"group\" sets \"long name\"";
    AnswerMessage([&] { form_->Button3->click(); });
    TConvMea task = Task();
    EXPECT_EQ(task.whatSave, "object");
    // The task counts objects from zero: row 3 of the grid is object 2.
    EXPECT_EQ(task.object, 2);
    EXPECT_EQ(task.toSeparateFile, "eachgroup");
    EXPECT_EQ(task.interval, 45);
    EXPECT_TRUE(task.longname);
    EXPECT_EQ(task.outputformat, "tdm.xml");
    EXPECT_EQ(task.outputextension, "tdm.xml");
    // Saving one object names just the list of the series on view.
    ASSERT_EQ(task.paths.size(), 1u);
    EXPECT_EQ(task.paths[0].path, s_->n1List);
    EXPECT_EQ(task.PARTICIPANT_1, "T9");

    // "seria" with "auto" writes the series' own telescopes.
    form_->CheckBox3->setChecked(true);
    AnswerMessage([&] { form_->Button4->click(); });
    task = Task();
    EXPECT_EQ(task.whatSave, "seria");
    EXPECT_TRUE(task.autoTelescope);
    ASSERT_EQ(task.paths.size(), 1u);
    // The telescope of the loaded series, not the T9 typed above.
    EXPECT_EQ(task.paths[0].telescope, "Test-250");
}

TEST_F(Saving, FailuresShowTheirCode) {
    // Without quessel in the program folder: no result, shown as a failure.
    fs::remove(s_->program + "/quessel");
    const std::string result = s_->program + "/thresh.result.xml";
    const std::string message = AnswerMessage([&] { form_->Button4->click(); });
    EXPECT_EQ(message, "not saved: code=2 No result file: " + result);
    // The log carries the same text as the message but puts the path on a line of its own.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"not saved: code=2 No result file", result}));

    // A group length that is no integer stops the save before anything is written.
    fs::remove(TaskPath());
    // The last character is the letter O, not a zero, so the text is no integer.
    form_->LabeledEdit4->SetText("6O");
    const std::string error = AnswerMessage([&] { form_->Button5->click(); });
    EXPECT_NE(error.find("\"6O\""), std::string::npos) << error;
    // The task file was removed above, so one found here would have been written by this save.
    EXPECT_FALSE(fs::exists(TaskPath()));
    // Still the two lines of the first failure: the refused save logs nothing.
    EXPECT_EQ(LogLines().size(), 2u);
}

}  // namespace
