/*
 * Runs the test client through the window and checks its command line, its output, and how Stop,
 * closing and a failed start behave. The click on Start returns only when the run is over, yet
 * events are handled meanwhile. A test that must act or look during a run therefore sets up a
 * timer before the click and notes what it saw in local variables, which are checked afterwards.
 * The client leaves its arguments and process id in files in the program folder, and a file named
 * guest-mode there changes what it does.
 */
#include <gtest/gtest.h>

#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>

#include <cstdlib>

#include "FoxWindow.h"

namespace {

using foxtest::FoxWindow;
using Args = std::vector<std::string>;

TEST(GuestRun, ProcessModeStreamsTheOutputAndReturnsToIdle) {
    FoxWindow f;
    f.FillProcess();
    // While the client runs the window is in its running state.
    bool runningState = false;
    // Ticks arrive while the click below is still waiting for the client, which is the only time
    // the running state can be seen.
    QTimer probe;
    probe.setInterval(100);
    // Each tick during the run overwrites the result, so the last one decides. Ticks outside a run
    // leave it alone, and it stays false if no run was ever seen.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (f.w->Running())
            runningState = !f.w->btnStart->isEnabled() && f.w->btnStop->isEnabled() && !f.w->gboxMode->isEnabled() &&
                           !f.w->gboxParams->isEnabled();
    });
    probe.start();
    f.w->btnStart->click();
    probe.stop();
    EXPECT_TRUE(runningState);
    EXPECT_TRUE(f.Idle());
    // The password contains a blank and must arrive as one argument. The empty lctask entry must
    // leave out its option altogether, not pass an empty value.
    EXPECT_EQ(f.GuestArgs(), (Args{"--address", "localhost", "--authuser", "me@example.org", "--authpass", "pa ss",
                                   "process", "--config", f.folder.File("my.conf"), "--seriesraw",
                                   f.folder.File("raw"), "--seriesres", f.folder.File("res"), "--formatres",
                                   "origin"}));
    // Everything the client wrote, the last burst too, in order.
    std::string expected;
    // The client ends right after a burst of 400 lines, so output still waiting when it exits must
    // be read before the run counts as finished.
    for (int i = 1; i <= 10; ++i) expected += "tick " + std::to_string(i) + "\n";
    for (int i = 1; i <= 400; ++i) expected += "burst line " + std::to_string(i) + "\n";
    EXPECT_EQ(f.Memo(), expected);
    // The character count includes the final paragraph mark, so the last cursor position is one
    // less: an empty document counts 1 and has its cursor at 0. The cursor at the end keeps the
    // newest output in view.
    EXPECT_EQ(f.w->memoOutput->textCursor().position(), f.w->memoOutput->document()->characterCount() - 1);
    // The client runs in the program folder.
    EXPECT_TRUE(std::filesystem::exists(f.folder.File("guest-pid.txt")));
}

TEST(GuestRun, EachModeGivesItsCommandLine) {
    FoxWindow f;
    f.FillProcess();
    const std::string task = f.folder.File("task.xml");
    orvextest::WriteAll(task, "<main/>");
    struct Case {
        const char* name;
        std::function<void(TfmMain&)> set;
        // A pointer to member, because the table names a page of the form and not a widget of one
        // particular window.
        QWidget* TfmMain::*page;
        Args tail;
    };
    const std::string res = f.folder.File("res");
    const Case cases[] = {
        {"process with lctask, format tiff",
         [&](TfmMain& w) {
             w.rbProcess->setChecked(true);
             w.cmbPLctask->setEditText(QString::fromStdString(task));
             w.cmbPFormatRes->setCurrentText("tiff");
         },
         &TfmMain::pageProcess,
         {"process", "--config", f.folder.File("my.conf"), "--lctask", task, "--seriesraw", f.folder.File("raw"),
          "--seriesres", res, "--formatres", "tiff"}},
        {"receive",
         [&](TfmMain& w) {
             w.rbReceive->setChecked(true);
             w.edRProjectId->setText("12");
             w.edRSeriesId->setText("34");
             w.cmbRSeriesRes->setEditText(QString::fromStdString(res));
             w.cmbRFormatRes->setCurrentText("bmp");
         },
         &TfmMain::pageReceive,
         {"receive", "--projectid", "12", "--seriesid", "34", "--seriesres", res, "--formatres", "bmp"}},
        {"info",
         [](TfmMain& w) {
             w.rbInfo->setChecked(true);
             w.edIProjectId->setText("56");
         },
         &TfmMain::pageInfo, {"info", "--projectid", "56"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Arguments left by the case before would otherwise be read again if this client did not
        // start.
        std::filesystem::remove(f.folder.File("guest-args.bin"));
        // The cases share one window, so entries filled for one mode stay filled and must not leak
        // into the next mode's command line.
        c.set(*f.w);
        EXPECT_EQ(f.w->nbParams->currentWidget(), (*f.w).*(c.page));
        f.w->btnStart->click();
        Args expected = {"--address", "localhost", "--authuser", "me@example.org", "--authpass", "pa ss"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(f.GuestArgs(), expected);
        EXPECT_TRUE(f.Idle());
    }
}

TEST(GuestRun, StopEndsTheChildrenAndTheClient) {
    FoxWindow f;
    f.FillProcess();
    // Makes the client start a child process and go on working, so that there is something to
    // stop.
    orvextest::WriteAll(f.folder.File("guest-mode"), "child");
    // "ps" as the listing finds it on the path records how it was called.
    std::filesystem::create_directories(f.folder.dir.path() / "bin");
    f.folder.Place("fake_ps.sh", "bin/ps");
    const std::string psLog = f.folder.File("ps-args.bin");
    // Kept so that the search path can be put back right after the run; the variable belongs to
    // the whole test process.
    const std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (f.folder.File("bin") + ":" + oldPath).c_str(), 1);
    ::setenv("ORVEXFOX_PS_LOG", psLog.c_str(), 1);

    long child = 0;
    long client = 0;
    bool childAlive = false;
    QTimer stopper;
    stopper.setInterval(50);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        const std::string text = orvextest::ReadAll(f.folder.File("guest-child.txt"));
        // The newline shows that the child's number is completely written, and "working 3" that
        // output already streams into the window. Until both hold, the next tick tries again.
        if (text.empty() || text.back() != '\n' || f.Memo().find("working 3") == std::string::npos) return;
        // Stopped before the click, so that no later tick presses Stop a second time.
        stopper.stop();
        child = std::stol(text);
        client = std::stol(orvextest::ReadAll(f.folder.File("guest-pid.txt")));
        // Noted before Stop, as a child that had already ended by itself would make the later
        // check worthless.
        childAlive = !foxtest::ProcessGone(child);
        f.w->btnStop->click();
    });
    stopper.start();
    f.w->btnStart->click();
    ::setenv("PATH", oldPath.c_str(), 1);

    ASSERT_NE(child, 0) << "the client never started its child";
    EXPECT_TRUE(childAlive);
    // The child may take a moment to disappear, so the test waits for it. The client gets no such
    // delay: it must be gone when the click returns.
    EXPECT_TRUE(foxtest::WaitFor([&] { return foxtest::ProcessGone(child); }, 20000)) << "the child survived";
    EXPECT_TRUE(foxtest::ProcessGone(client));
    EXPECT_TRUE(f.Idle());
    const std::string memo = f.Memo();
    const std::string tail = "\ninterrupted by user...";
    // A shorter memo would make the subtraction below wrap around, since sizes are unsigned.
    ASSERT_GE(memo.size(), tail.size());
    EXPECT_EQ(memo.substr(memo.size() - tail.size()), tail);
    // The children are found by the client's process id, so the listing must have been asked for
    // exactly that parent.
    EXPECT_EQ(foxtest::SplitNul(orvextest::ReadAll(psLog)), (Args{"h", "--ppid", std::to_string(client), "-o", "pid"}));

    // The next run starts clean: no interruption line from the last one.
    std::filesystem::remove(f.folder.File("guest-mode"));
    f.w->btnStart->click();
    EXPECT_EQ(f.Memo().find("interrupted"), std::string::npos);
    EXPECT_NE(f.Memo().find("burst line 400"), std::string::npos);
}

// The first tick during the run closes the window and answers No, which must change nothing; the
// next one answers Yes, which must end the client and its child and close the window.
TEST(GuestRun, ClosingWhileTheClientRunsAsksFirst) {
    FoxWindow f;
    f.FillProcess();
    orvextest::WriteAll(f.folder.File("guest-mode"), "child");
    std::shared_ptr<foxtest::MessageSeen> first, second;
    bool stillOpen = false;
    bool stillRunning = false;
    int phase = 0;
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!f.w->Running()) return;
        if (phase == 0) {
            // Moved on before close(), so that each question is asked once.
            phase = 1;
            first = foxtest::AnswerNextMessage(QMessageBox::No);
            f.w->close();
            // Noted right after the refusal, because by the end of the test the window is closed
            // either way.
            stillOpen = f.w->isVisible();
            stillRunning = f.w->Running();
        } else if (phase == 1) {
            phase = 2;
            closer.stop();
            second = foxtest::AnswerNextMessage(QMessageBox::Yes);
            f.w->close();
        }
    });
    closer.start();
    f.w->btnStart->click();

    ASSERT_TRUE(first && first->seen);
    EXPECT_EQ(first->text.toStdString(), "Terminate communication with server and close application?");
    EXPECT_EQ(first->icon, QMessageBox::Warning);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(stillRunning);
    ASSERT_TRUE(second && second->seen);
    EXPECT_FALSE(f.w->isVisible());
    EXPECT_FALSE(f.w->Running());
    const long child = std::stol(orvextest::ReadAll(f.folder.File("guest-child.txt")));
    EXPECT_TRUE(foxtest::WaitFor([&] { return foxtest::ProcessGone(child); }, 20000));
    // Closing stored the profile.
    EXPECT_NE(orvextest::ReadAll(f.folder.Profile()).find("me@example.org"), std::string::npos);
}

// Without execute permission the file still exists, so the check for a missing client passes and
// the failure comes from the start itself.
TEST(GuestRun, AClientThatCannotStartIsReported) {
    FoxWindow f;
    f.FillProcess();
    ::chmod(f.folder.File("orvexguest").c_str(), 0644);
    auto seen = foxtest::AnswerNextMessage(QMessageBox::Ok);
    f.w->btnStart->click();
    ASSERT_TRUE(seen->seen);
    EXPECT_EQ(seen->icon, QMessageBox::Critical);
    EXPECT_NE(seen->text.toStdString().find(f.folder.File("orvexguest")), std::string::npos);
    // The password is on the command line, so the report may name the program but must not quote
    // its arguments.
    EXPECT_EQ(seen->text.toStdString().find("pa ss"), std::string::npos);
    EXPECT_TRUE(f.Idle());
}

}  // namespace
