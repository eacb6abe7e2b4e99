// "scan": the window follows the lists of its survey folder on its 3-second timer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>

#include "SivrantTestEnv.h"

namespace fs = std::filesystem;
using namespace sivranttest;

namespace {

// Opens the window on a survey of two lists and selects the second object of n1, SAT-B, so that a
// kept selection can be told from a reset to row 1.
class Rescan : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        s_ = std::make_unique<Survey>();
        // Comes before OpenWindow: the window reads the remembered settings as it starts and loads
        // the survey from them.
        RememberSurvey(*s_);
        form_ = OpenWindow(*s_);
        ASSERT_EQ(form_->Survey().size(), 2u);
        n1_ = SeriesRowOf(*form_, s_->n1List);
        SelectRow(form_->StringGrid1, n1_);
        SelectRow(form_->StringGrid2, 2);
    }
    std::string NewList() const {
        fs::create_directories(s_->survey + "/n4/vastrel/data");
        return s_->survey + "/n4/vastrel/data/obj-asteroids-qvt.txt";
    }

    std::unique_ptr<Survey> s_;
    // Declared after s_ and so destroyed first, while the survey object still exists.
    std::unique_ptr<TForm1> form_;
    int n1_ = 0;
};

TEST_F(Rescan, ANewListShowsWithinOneTickAndTheSelectionStays) {
    form_->CheckBox12->setChecked(true);
    // The timer runs from the window's start; a tick comes at most 3 s after the list.
    WriteList(NewList(), AsteroidTracks());
    QElapsedTimer waited;
    waited.start();
    // One timer interval plus 3 s to spare; qWaitFor keeps the event loop running, without which
    // the timer could not fire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->StringGrid1->rowCount() == 3; }, 3000 + 3000))
        << "not shown after " << waited.elapsed() << " ms";
    EXPECT_EQ(Cell(form_->StringGrid1, 2, 1), "/n4/ asteroids");
    EXPECT_EQ(Title(form_->GroupBox2), "Shown 3 series");
    EXPECT_EQ(form_->SeriesRow(), n1_) << "the series on view stays selected";
    EXPECT_EQ(form_->ObjectRow(), 2) << "and its object";
    EXPECT_EQ(form_->Chart2->KeptSeries(0)->count(), 3) << "SAT-B is still plotted";
}

TEST_F(Rescan, DeletedAndRewrittenLists) {
    form_->CheckBox12->setChecked(true);
    // A rewritten list reloads in place.
    auto tracks = SatelliteTracks();
    // Index 1 is SAT-B, which goes from 3 points to 2.
    tracks[1].points.pop_back();
    WriteList(s_->n1List, tracks);
    // Called directly, so the test does not wait for the timer.
    form_->Timer1Timer();
    ASSERT_EQ(form_->Survey().size(), 2u);
    EXPECT_EQ(Cell(form_->StringGrid2, 1, 3), "2") << "SAT-B lost a point";
    EXPECT_EQ(form_->ObjectRow(), 2);
    EXPECT_EQ(form_->Chart2->KeptSeries(0)->count(), 2);

    // A deleted list disappears; the selection is kept within the rows that are left.
    fs::remove(s_->n1List);
    form_->Timer1Timer();
    ASSERT_EQ(form_->Survey().size(), 1u);
    EXPECT_EQ(form_->StringGrid1->rowCount(), 1);
    EXPECT_EQ(Cell(form_->StringGrid1, 0, 1), "/n2/ asteroids");
    EXPECT_EQ(form_->SeriesRow(), 1);
    // Object row 2 no longer exists, as n2 holds AST-1 alone, so the selection falls back to row
    // 1.
    EXPECT_EQ(form_->ObjectRow(), 1);
    EXPECT_EQ(form_->Chart1->KeptSeries(kApparent)->count(), 4) << "AST-1 on view";
}

TEST_F(Rescan, WithoutScanNothingChanges) {
    form_->CheckBox12->setChecked(false);
    const TSurveyTrackOrvex before = form_->Survey();
    // One list is added and another deleted before the tick, so following either change would
    // alter the survey.
    WriteList(NewList(), AsteroidTracks());
    fs::remove(s_->n2List);
    form_->Timer1Timer();
    EXPECT_EQ(form_->Survey(), before);
    EXPECT_EQ(form_->StringGrid1->rowCount(), 2);
    // The folder gone with "scan" set: nothing either.
    form_->CheckBox12->setChecked(true);
    // No list can be found under the old path now; the tick must not take this for a survey whose
    // lists were all deleted.
    fs::rename(s_->survey, s_->root + "/moved");
    form_->Timer1Timer();
    EXPECT_EQ(form_->Survey(), before);
}

TEST_F(Rescan, AListThatTurnsBadIsReportedAndTheOthersStay) {
    form_->CheckBox12->setChecked(true);
    orvextest::WriteAll(s_->n2List, "v2\nN:Int\tRA:Float\n1\tbad\n---\n");
    // The tick itself raises the message box, so it runs inside AnswerMessage, which returns the
    // box's text.
    const std::string shown = AnswerMessage([&] { form_->Timer1Timer(); });
    EXPECT_NE(shown.find(s_->n2List), std::string::npos) << shown;
    // n2 still counts as a series although its file no longer reads.
    ASSERT_EQ(form_->Survey().size(), 2u);
    EXPECT_EQ(form_->StringGrid1->rowCount(), 2);
    EXPECT_EQ(form_->SeriesRow(), n1_);
    EXPECT_EQ(form_->ObjectRow(), 2);
}

}  // namespace
