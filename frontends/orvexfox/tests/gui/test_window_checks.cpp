/*
 * Puts one fault at a time into an otherwise valid form, clicks Start and checks how the window
 * refuses. The table test runs once per row: it fills the process page, lets the row spoil an
 * entry, and compares the message, the focused control and the idle state afterwards. Two further
 * tests cover a client program that is gone from the folder and the way the exception's
 * constructor moves the focus. A reply to the message box is arranged before each click, because
 * the click comes back only after the box is closed.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QRadioButton>

#include "FoxWindow.h"

namespace {

using foxtest::FoxWindow;

// The row changes a form that FillProcess left complete, so its message can come only from that
// change. Messages may repeat between rows; the control then tells them apart.
struct CheckCase {
    const char* message;
    std::function<void(FoxWindow&)> set;  // after FillProcess
    // A function instead of a widget pointer, since the table exists before the window of the
    // running test does.
    QWidget* (*control)(TfmMain&);        // the focused control; null: none in particular
};

QWidget* EmailOf(TfmMain& w) { return w.edEmail; }
QWidget* PasswordOf(TfmMain& w) { return w.edPassword; }
QWidget* ConfigOf(TfmMain& w) { return w.cmbPConfig; }
QWidget* LctaskOf(TfmMain& w) { return w.cmbPLctask; }
QWidget* RawOf(TfmMain& w) { return w.cmbPSeriesRaw; }
QWidget* ResOf(TfmMain& w) { return w.cmbPSeriesRes; }
QWidget* RProjectOf(TfmMain& w) { return w.edRProjectId; }
QWidget* RSeriesOf(TfmMain& w) { return w.edRSeriesId; }
QWidget* RResOf(TfmMain& w) { return w.cmbRSeriesRes; }
QWidget* IProjectOf(TfmMain& w) { return w.edIProjectId; }

// Completes the receive page, so that a row can empty one entry afterwards and leave the other two
// valid. Address and credentials still come from FillProcess.
void Receive(FoxWindow& f) {
    f.w->rbReceive->setChecked(true);
    f.w->edRProjectId->setText("1");
    f.w->edRSeriesId->setText("2");
    f.w->cmbRSeriesRes->setEditText("res");
}

class WindowChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(WindowChecks, MessageFocusAndNothingStarted) {
    const CheckCase& c = GetParam();
    FoxWindow f;
    f.FillProcess();
    c.set(f);
    auto seen = foxtest::AnswerNextMessage(QMessageBox::Ok);
    f.w->btnStart->click();
    // The remaining checks describe the box, so they make no sense without one.
    ASSERT_TRUE(seen->seen) << "no error dialog";
    EXPECT_EQ(seen->text.toStdString(), c.message);
    EXPECT_EQ(seen->icon, QMessageBox::Critical);
    EXPECT_EQ(seen->title, QApplication::applicationDisplayName());
    // The address is shown in a label, not typed into an entry, so its row names no control.
    if (c.control) {
        EXPECT_EQ(f.w->focusWidget(), c.control(*f.w));
    }
    EXPECT_FALSE(f.GuestStarted());
    EXPECT_TRUE(f.Idle());
}

// An entry can have two faults with different messages: an empty raw path asks for a path, while
// the name of a folder that does not exist reports it as not found. An empty lctask has no row
// because it is optional; only a named but missing file is refused.
const CheckCase kCases[] = {
    {"Enter orvex service address", [](FoxWindow& f) { f.w->lbAddress->setText(""); }, nullptr},
    {"Enter your email", [](FoxWindow& f) { f.w->edEmail->clear(); }, EmailOf},
    {"Enter your password", [](FoxWindow& f) { f.w->edPassword->clear(); }, PasswordOf},
    {"Config file not found", [](FoxWindow& f) { f.w->cmbPConfig->setEditText(""); }, ConfigOf},
    {"Lctask file not found",
     [](FoxWindow& f) { f.w->cmbPLctask->setEditText(QString::fromStdString(f.folder.File("missing.xml"))); },
     LctaskOf},
    {"Enter path to series raw", [](FoxWindow& f) { f.w->cmbPSeriesRaw->setEditText(""); }, RawOf},
    {"Series raw folder not found",
     [](FoxWindow& f) { f.w->cmbPSeriesRaw->setEditText(QString::fromStdString(f.folder.File("nowhere"))); }, RawOf},
    {"Enter path to series res", [](FoxWindow& f) { f.w->cmbPSeriesRes->setEditText(""); }, ResOf},
    {"For series res, enter a path different from series raw",
     [](FoxWindow& f) { f.w->cmbPSeriesRes->setEditText(f.w->cmbPSeriesRaw->currentText()); }, ResOf},
    {"Enter project id",
     [](FoxWindow& f) {
         Receive(f);
         f.w->edRProjectId->clear();
     },
     RProjectOf},
    {"Enter series id",
     [](FoxWindow& f) {
         Receive(f);
         f.w->edRSeriesId->clear();
     },
     RSeriesOf},
    {"Enter path to series res",
     [](FoxWindow& f) {
         // The message is the same as for the process page, so only the focus shows that the
         // receive page was checked.
         Receive(f);
         f.w->cmbRSeriesRes->setEditText("");
     },
     RResOf},
    {"Enter project id", [](FoxWindow& f) { f.w->rbInfo->setChecked(true); }, IProjectOf},
};

INSTANTIATE_TEST_SUITE_P(Table, WindowChecks, ::testing::ValuesIn(kCases));

TEST(WindowChecks, AMissingClientIsNamedWithItsPath) {
    FoxWindow f;
    f.FillProcess();
    // Removed after the form is complete, which leaves the absent program as the only reason to
    // refuse.
    std::filesystem::remove(f.folder.File("orvexguest"));
    auto seen = foxtest::AnswerNextMessage(QMessageBox::Ok);
    f.w->btnStart->click();
    ASSERT_TRUE(seen->seen);
    EXPECT_EQ(seen->text.toStdString(), "No orvexguest executable found:\n" + f.folder.File("orvexguest"));
    EXPECT_TRUE(f.Idle());
}

TEST(WindowChecks, TheFocusReachesAControlInADisabledGroup) {
    // The parameter group is disabled while a start is prepared; the faulty control's
    // ancestors are enabled so that it can take the focus.
    FoxWindow f;
    QWidget* outer = new QWidget(f.w.get());
    auto* inner = new QLineEdit(outer);
    // Disabling a parent disables its children too in Qt, and a child cannot be enabled alone
    // while an ancestor is disabled.
    outer->setEnabled(false);
    f.w->activateWindow();
    // Constructing the exception is enough to enable the ancestors and set the focus; nothing has
    // to be thrown.
    EGuestParamsException e("message", inner);
    EXPECT_STREQ(e.what(), "message");
    EXPECT_TRUE(outer->isEnabled());
    EXPECT_TRUE(inner->isEnabled());
    EXPECT_EQ(f.w->focusWidget(), inner);
    // A null control is allowed and leaves just the message.
    EGuestParamsException none("only a message", nullptr);
    EXPECT_STREQ(none.what(), "only a message");
}

}  // namespace
