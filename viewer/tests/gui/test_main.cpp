// The main window offscreen, started in the test's process: the first start, stored window
// states, the splash, the updater, the window list, the menu locks and shortcuts, the
// close query, the exception display and the icon pairs of actions.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "DialogScript.h"
#include "DockTestEnv.h"
#include "MainWindowRun.h"
#include "ModalDriver.h"
#include "ViewerTestEnv.h"
#include "SyntheticFrame.h"
#include "uKezProfile.h"
#include "uKezSurvey.h"
#include "udmIcon.h"
#include "ufmAbout.h"
#include "ufmImageHeader.h"
#include "ufmImageView.h"
#include "ufmManagerObjects.h"
#include "ufmManagerSurvey.h"
#include "ufmMessageDlg.h"
#include "ufmProfile.h"
#include "ufrFrameDock.h"
#include "ufrProgress.h"

namespace fs = std::filesystem;

namespace {

using orvextest::ReadAll;
using viewertest::MainWindowRun;
using viewertest::PumpUntil;
using viewertest::ViewerFolders;

// Answers the next message dialog with a button and keeps its text.
struct Answer {
    // The handler keeps a pointer to this object, so an Answer has to be made before the dialog
    // opens and must outlive it. A modal widget of another class is left alone, and the strings
    // then stay empty.
    explicit Answer(int result) {
        viewertest::WhenModal([this, result](QWidget* w) {
            auto* dlg = qobject_cast<TfmMessageDlg*>(w);
            if (!dlg) return;
            text = dlg->Memo1->toPlainText().toStdString();
            title = dlg->windowTitle().toStdString();
            for (QPushButton* b : dlg->Buttons()) buttons.push_back(b->text().toStdString());
            dlg->done(result);
        });
    }
    // Empty until a message dialog has been answered, so a test can wait on text to learn that one
    // appeared.
    std::string text, title;
    std::vector<std::string> buttons;
};

// Keeps the order of ToolForms, not the stacking order, so comparing the result with a list checks
// both which windows show and their sequence.
std::vector<TfmFormDock*> Visible(TfmMain* main) {
    std::vector<TfmFormDock*> out;
    for (TfmFormDock* f : main->ToolForms())
        if (f->DockFrame->IsShowing()) out.push_back(f);
    return out;
}

TEST(MainWindow, FirstStartPlacesTheThreeDefaultWindows) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmMain* main = run.main;
    EXPECT_TRUE(main->isMaximized());
    EXPECT_EQ(main->windowTitle(), "peerlux - viewing and editing orvex-data");
    EXPECT_EQ(main->CurrentMenu(), main->MainMenu1);
    EXPECT_EQ(main->ToolForms().size(), 14u);
    // The dock area's size depends on the screen, so the expected places are worked out from the
    // live width and height.
    const int w = main->DockArea->width(), h = main->DockArea->height();
    EXPECT_EQ(Visible(main), (std::vector<TfmFormDock*>{fmManagerSurvey, fmManagerObjects, fmImageView}));
    // The braces hold left, top, right and bottom: a strip 380 wide over the full height. The
    // survey window takes the left edge and the objects window the right one, from w - 380 to w.
    EXPECT_EQ(fmManagerSurvey->DockFrame->Bounds(), (TDockRect{0, 0, 380, h}));
    EXPECT_EQ(fmManagerSurvey->DockFrame->Anchors(), unsigned(akTop | akLeft | akBottom));
    EXPECT_EQ(fmManagerObjects->DockFrame->Bounds(), (TDockRect{w - 380, 0, w, h}));
    EXPECT_EQ(fmManagerObjects->DockFrame->Anchors(), unsigned(akTop | akRight | akBottom));
    // Bounds() takes left, top, width and height instead of two corners. In an area of 1000 by 700
    // the 400 by 400 window would sit at (300, 150).
    EXPECT_EQ(fmImageView->DockFrame->Bounds(), TDockRect::Bounds((w - 400) / 2, (h - 400) / 2, 400, 400));
    EXPECT_EQ(fmImageView->DockFrame->Anchors(), 0u);
    // With no active frame there is nothing to close, so both commands start disabled.
    EXPECT_FALSE(main->anFitsActiveDel->isEnabled());
    EXPECT_FALSE(main->anZoneActiveDel->isEnabled());
}

// Two runs share one set of folders: the first changes the layout and ends with its block, the
// second has to rebuild that layout from the ini file alone.
TEST(MainWindow, StoredPlacesComeBackAtTheNextStart) {
    ViewerFolders f;
    {
        MainWindowRun run(f);
        fmManagerSurvey->DockFrame->SetBounds({50, 60, 350, 400});
        fmImageHeader->ShowDock();
        // Image header was shown last and would lie on top; raising the survey window reverses
        // that, so the stacking check after the restart can't pass on show order alone.
        fmManagerSurvey->DockFrame->raise();
    }
    // Read only after the first run has been destroyed, when the stored places must be on disk.
    const std::string ini = ReadAll(f.Ini());
    EXPECT_NE(ini.find("[fmManagerSurvey]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[TKezDockLinker]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[fmMain]"), std::string::npos) << ini;
    MainWindowRun run(f);
    EXPECT_EQ(fmManagerSurvey->DockFrame->Bounds(), (TDockRect{50, 60, 350, 400}));
    EXPECT_EQ(Visible(run.main),
              (std::vector<TfmFormDock*>{fmManagerSurvey, fmManagerObjects, fmImageView, fmImageHeader}));
    // The list above follows ToolForms and says nothing about stacking, so the topmost of the two
    // windows is asked for separately.
    EXPECT_EQ(TfmFormDock::TopForm(fmManagerSurvey, fmImageHeader), fmManagerSurvey);
}

// Of the four stored values only 0 brings back the stored rectangle. The other three give a
// maximised window, whose normal geometry ignores the stored place.
TEST(MainWindow, StoredWindowStates) {
    struct Case {
        int state;
        bool maximised;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{3, true}}) {
        SCOPED_TRACE(c.state);
        // Fresh folders for each state, so the ini file of one case can't reach the next.
        ViewerFolders f;
        fs::create_directories(f.Cfg() + "peerlux");
        // The file must exist before the run starts, because the window state is read during the
        // start.
        orvextest::WriteAll(f.Ini(), "[fmMain]\nWindowState=" + std::to_string(c.state) +
                                         "\nLeft=20\nTop=30\nRight=520\nBottom=430\n");
        MainWindowRun run(f, false);
        EXPECT_EQ(run.main->isMaximized(), c.maximised);
        if (!c.maximised) {
            // The ini stores edges while QRect takes a size: 520 - 20 gives the width 500 and 430
            // - 30 the height 400.
            EXPECT_EQ(run.main->geometry(), QRect(20, 30, 500, 400));
        } else {
            const QRect work = ScreenWorkArea();
            // The size to return to is 800 by 600, centred in the work area. For a work area of
            // 1920 by 1080 at the origin the corner would be (560, 240).
            EXPECT_EQ(run.main->normalGeometry().size(), QSize(800, 600));
            EXPECT_EQ(run.main->normalGeometry().topLeft(),
                      QPoint(work.left() + (work.width() - 800) / 2, work.top() + (work.height() - 600) / 2));
        }
    }
}

TEST(MainWindow, SplashShowsTheAboutBoxInsideTheProgressPanel) {
    ViewerFolders f;
    MainWindowRun run(f, false, 600);
    TfmMain* main = run.main;
    // A QPointer turns null when its object is deleted, which lets the end of the test prove that
    // the panel and the about box are gone.
    QPointer<TfrProgress> panel;
    QPointer<TfmAbout> about;
    // Each flag starts at the opposite of what is expected below, so a value that was not recorded
    // makes the test fail.
    bool seen = false, locked = false, toolsMade = true, closed = true, panelChrome = true, aboutButton = true;
    bool aboutWindow = true, marquee = false;
    QRect bar, text, line;
    QSize panelSize, aboutSize;
    QPoint panelPos;
    // The splash runs inside the start; a timer looks at it meanwhile.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        // One look is enough. Later ticks must not overwrite the values or ask for a second close.
        if (seen) return;
        panel = main->DockArea->findChild<TfrProgress*>();
        about = panel ? panel->findChild<TfmAbout*>() : nullptr;
        // The panel may not exist yet, or its about box may still be hidden; the next tick then
        // tries again.
        if (!about || !about->isVisible()) return;
        seen = true;
        locked = main->CurrentMenu() == main->MainMenuFake;
        toolsMade = !main->ToolForms().empty();
        panelChrome = !panel->Panel1->isHidden() || !panel->Bevel1->isHidden();
        aboutButton = !about->Button1->isHidden();
        aboutWindow = about->isWindow();
        marquee = panel->IsMarquee();
        bar = panel->ProgressBar1->geometry();
        text = about->Label1->geometry();
        line = about->Bevel1->geometry();
        panelSize = panel->size();
        aboutSize = about->size();
        panelPos = panel->pos();
        // A close asked for during the splash is refused, without a question.
        closed = main->close();
    });
    look.start(20);
    // Runs the event loop until the start is over; the splash and the timer that watches it both
    // live inside this wait.
    ASSERT_TRUE(PumpUntil([&] { return main->Started(); }));
    look.stop();
    // Without a successful look the recorded values are only their initial ones, so the checks
    // below would mean nothing.
    ASSERT_TRUE(seen);
    EXPECT_FALSE(panelChrome);
    EXPECT_FALSE(aboutButton);
    EXPECT_FALSE(aboutWindow);
    EXPECT_TRUE(marquee);
    EXPECT_TRUE(locked);
    EXPECT_FALSE(toolsMade);
    EXPECT_FALSE(closed);
    EXPECT_EQ(panelSize, aboutSize);
    EXPECT_EQ(bar.width(), 120);
    // Half of the bar's width of 120 is 60, so this compares the bar's centre with the centre of
    // the label.
    EXPECT_EQ(bar.x() + 60, text.x() + text.width() / 2);
    EXPECT_EQ(bar.y(), line.y() + line.height() + 6);
    // The panel is as large as the about box and centred in the dock area, with the same integer
    // division as the code under test must give.
    EXPECT_EQ(panelPos, QPoint((main->DockArea->width() - panelSize.width()) / 2,
                               (main->DockArea->height() - panelSize.height()) / 2));
    // The close refused during the splash must leave no trace: the window is still there and the
    // start has run to its end.
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(panel.isNull());
    EXPECT_TRUE(about.isNull());
    EXPECT_EQ(main->CurrentMenu(), main->MainMenu1);
    EXPECT_EQ(main->ToolForms().size(), 14u);
}

TEST(MainWindow, TheUpdaterIsStartedAtEachStart) {
    ViewerFolders f;
    // The path ends in %exe%, but the script below is written without any suffix, so the
    // placeholder has to become nothing here.
    f.WriteProfile(
        "<?xml version=\"1.0\"?>\n<root><modulesPaths><ProductUpdater>up/updater%exe%</ProductUpdater>"
        "</modulesPaths></root>\n");
    fs::create_directories(f.Prog() + "up");
    const std::string record = f.Base() + "updater.record";
    // The script writes its arguments, one per line, and then its working folder to a temporary
    // file, and renames that at the end. The wait below looks only for the final name, so it can't
    // read a half-written record.
    viewertest::WriteScript(f.Prog() + "up/updater",
                            "printf '%s\\n' \"$@\" > " + record + ".tmp\npwd >> " + record + ".tmp\nmv " + record +
                                ".tmp " + record + "\n");
    MainWindowRun run(f);
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(record); }, 10000));
    // Exactly one argument is passed, and the working folder is the program folder, which pwd
    // prints without a trailing slash.
    EXPECT_EQ(ReadAll(record), "update-application\n" + f.Base() + "prog\n");
}

TEST(MainWindow, WindowListShowsTheVisibleWindows) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmMain* main = run.main;
    main->anWinCloseAllExecute();
    EXPECT_TRUE(Visible(main).empty());
    main->miWindowClick();
    // With no window showing, only the three fixed entries are left, without a separator.
    EXPECT_EQ(main->miWindow->actions().size(), 3);
    EXPECT_FALSE(main->anWinCloseAll->isEnabled());
    // Shown in the reverse of the order in which they are listed below, so a list built in show
    // order would fail.
    fmImageHeader->ShowDock();
    fmManagerObjects->ShowDock();
    main->miWindowClick();
    const QList<QAction*> items = main->miWindow->actions();
    // Three fixed entries, one separator and two windows make six. The assert protects the
    // indexing that follows.
    ASSERT_EQ(items.size(), 6);
    EXPECT_TRUE(items[3]->isSeparator());
    // In the linker's order, which is the order the windows were made in.
    EXPECT_EQ(items[4]->text(), "Manager of Objects");
    EXPECT_EQ(items[5]->text(), "Image header");
    EXPECT_TRUE(main->anWinCloseAll->isEnabled());
    // Opened again, the list is rebuilt, not appended to.
    main->miWindowClick();
    EXPECT_EQ(main->miWindow->actions().size(), 6);
    // An item brings its window forward.
    fmImageHeader->DockFrame->lower();
    // The actions are fetched anew because the list was rebuilt since items was filled; index 5 is
    // again Image header.
    main->miWindow->actions()[5]->trigger();
    EXPECT_EQ(TfmFormDock::TopForm(fmImageHeader, fmManagerObjects), fmImageHeader);
    main->anWinCloseAll->trigger();
    EXPECT_TRUE(Visible(main).empty());
}

TEST(MainWindow, PositionCommands) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmMain* main = run.main;
    const int w = main->DockArea->width();
    fmImageHeader->ShowDock();
    // Placed so that 200 of its 300 pixels stick out on the right and 50 of its 250 at the top.
    fmImageHeader->DockFrame->SetBounds(TDockRect::Bounds(w - 100, -50, 300, 250));
    main->anWinPosFixed->trigger();
    // The window is moved just far enough to fit, to left w - 300 and top 0, and keeps its size.
    EXPECT_EQ(fmImageHeader->DockFrame->Bounds(), TDockRect::Bounds(w - 300, 0, 300, 250));
    main->anWinPosDefault->trigger();
    // Going back to the default layout also hides Image header, which is not among the three.
    EXPECT_EQ(Visible(main), (std::vector<TfmFormDock*>{fmManagerSurvey, fmManagerObjects, fmImageView}));
}

TEST(MainWindow, LocksNestAndALockedMenuFiresNoShortcut) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmMain* main = run.main;
    // Qt delivers window shortcuts only in the active window, so without activation the locked
    // half of this test would pass for the wrong reason.
    main->activateWindow();
    QApplication::setActiveWindow(main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    // All windows are hidden first, so that a shortcut which fires can be seen by the window it
    // shows.
    main->anWinCloseAllExecute();

    // The modal Profile window locks once, a progress panel over it a second time.
    fmProfile->ShowDock();
    // The lock counts downwards: 0 is unlocked, and each holder takes off one. The profile makes
    // it -1 and the panel over it -2.
    EXPECT_EQ(main->MenuLock, -1);
    EXPECT_EQ(main->CurrentMenu(), main->MainMenuFake);
    EXPECT_TRUE(fmProfile->DockFrame->isEnabled());
    EXPECT_FALSE(fmManagerSurvey->DockFrame->isEnabled());
    ShowProgress("Job", "text", -1, false, nullptr);
    EXPECT_EQ(main->MenuLock, -2);
    // Only the topmost holder stays usable, so the panel now disables the profile window as well.
    EXPECT_FALSE(fmProfile->DockFrame->isEnabled());
    QTest::keyClick(main, Qt::Key_F1, Qt::ControlModifier);
    QTest::keyClick(main, Qt::Key_F3);
    EXPECT_FALSE(fmManagerSurvey->DockFrame->IsShowing());
    EXPECT_FALSE(fmImageHeader->DockFrame->IsShowing());
    // The fake menu has the real one's captions; its items bring the panel forward.
    ASSERT_EQ(main->MainMenuFake->actions().size(), main->MainMenu1->actions().size());
    EXPECT_EQ(main->MainMenuFake->actions()[0]->text(), "File");
    GetProgress()->Finish();
    // Finishing the panel gives back one level only. The profile is usable again, while the fake
    // menu and the disabled survey window remain.
    EXPECT_EQ(main->MenuLock, -1);
    EXPECT_EQ(main->CurrentMenu(), main->MainMenuFake);
    EXPECT_TRUE(fmProfile->DockFrame->isEnabled());
    EXPECT_FALSE(fmManagerSurvey->DockFrame->isEnabled());
    fmProfile->HideDock();
    // The last holder is gone, so the count is back at 0 and the real menu and the other windows
    // return.
    EXPECT_EQ(main->MenuLock, 0);
    EXPECT_EQ(main->CurrentMenu(), main->MainMenu1);
    EXPECT_TRUE(fmManagerSurvey->DockFrame->isEnabled());

    // Unlocked, the same keys work.
    QTest::keyClick(main, Qt::Key_F1, Qt::ControlModifier);
    QTest::keyClick(main, Qt::Key_F3);
    EXPECT_TRUE(fmManagerSurvey->DockFrame->IsShowing());
    EXPECT_TRUE(fmImageHeader->DockFrame->IsShowing());
    QTest::keyClick(main, Qt::Key_F2, Qt::ControlModifier);
    EXPECT_TRUE(fmManagerObjects->DockFrame->IsShowing());
}

// No Answer is prepared here: both refusals have to come without a question being asked.
TEST(MainWindow, CloseIsRefusedWhileAPanelOrTheProfileShows) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmMain* main = run.main;
    ShowProgress("Job", "text", 40, false, nullptr);
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    GetProgress()->Finish();
    fmProfile->ShowDock();
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(fmProfile->DockFrame->IsShowing());
    // While the profile shows, a further close() would be refused too, so it is hidden before the
    // run ends.
    fmProfile->HideDock();
}

TEST(MainWindow, ExitAsks) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmMain* main = run.main;
    {
        // Prepared before the trigger, because the dialog is modal: trigger() returns once it has
        // been answered, and the texts can be checked at once.
        Answer no(mrNo);
        main->anExit->trigger();
        EXPECT_EQ(no.text, "Do you really want to exit?");
        EXPECT_EQ(no.title, "Confirmation");
        EXPECT_EQ(no.buttons, (std::vector<std::string>{"Yes", "No", "Cancel"}));
    }
    // After No, the window and all its tool windows must be as they were.
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->ToolForms().size(), 14u);
    {
        Answer yes(mrYes);
        // Closing the window itself leads to the same question as the Exit command, and Yes lets
        // close() succeed.
        EXPECT_TRUE(main->close());
    }
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(main->ToolForms().empty());
    // Closing also resets the global form pointer and empties the linker's frame list, so tool
    // windows can't be used from here on.
    EXPECT_EQ(fmProfile, nullptr);
    EXPECT_TRUE(KezDockLinker->Frames.empty());
}

// No answer is prepared, as this way out skips the question. It must still take the tool windows
// down as an ordinary close does.
TEST(MainWindow, ASessionEndClosesWithoutTheQuestion) {
    ViewerFolders f;
    MainWindowRun run(f);
    run.main->CloseBySession();
    EXPECT_FALSE(run.main->isVisible());
    EXPECT_TRUE(run.main->ToolForms().empty());
}

TEST(MainWindow, ExceptionsFromEventHandlersAreShown) {
    ViewerFolders f;
    MainWindowRun run(f);
    Answer ok(mrOk);
    QTimer timer;
    timer.setSingleShot(true);
    // Thrown from inside the event loop, with no caller in this test to catch it. Qt does not turn
    // such exceptions into dialogs itself; the application has to.
    QObject::connect(&timer, &QTimer::timeout, [] { throw std::invalid_argument("bad value"); });
    timer.start(0);
    // The dialog opens from the event loop, so the test pumps events until Answer has recorded a
    // text.
    ASSERT_TRUE(PumpUntil([&] { return !ok.text.empty(); }, 10000));
    // The text is the exception's type name, an empty line and then what().
    EXPECT_EQ(ok.text, "std::invalid_argument\n\nbad value");
    EXPECT_EQ(ok.title, "Error");
}

TEST(MainWindow, JavaProfileToolFailureIsShown) {
    ViewerFolders f;
    MainWindowRun run(f);
    Answer ok(mrOk);
    run.main->anProfileQvt->trigger();
    // The test puts no thresholds.jar into the program folder, so the tool fails before it can
    // run, and the message names the full path it looked for.
    EXPECT_EQ(ok.text, "Class name: EKezExceptionTools\nMessage: File not found\n" + f.Prog() + "thresholds.jar");
    // A failed start must not leave a progress job or a menu lock behind.
    EXPECT_TRUE(KezProgressLinker->Idle());
    EXPECT_EQ(run.main->CurrentMenu(), run.main->MainMenu1);
    EXPECT_EQ(run.main->anProfileQvt->text(), "Profile vastrel");
    EXPECT_EQ(run.main->anProfile->text(), "Profile peerlux");
}

// Icons come in pairs, an even index for enabled and the next odd one for disabled. This needs
// only the Qt application and the icon lists, not the main window.
TEST(MainWindow, SetActionEnabledShowsTheMatchingIconOfThePair) {
    viewertest::EnsureQtApp();
    TdmIcon icons;
    // The global points at a local object, so it is set back to null before the test ends.
    dmIcon = &icons;
    EXPECT_EQ(icons.ilCommon.size(), 40u);
    EXPECT_EQ(icons.ilObjEnabled.size(), 32u);
    EXPECT_EQ(icons.ilObjDisabled.size(), 32u);
    ASSERT_EQ(icons.ilObjSmall.size(), 2u);
    EXPECT_EQ(icons.ilObjSmall[0].size(), QSize(6, 6));
    QAction action(nullptr);
    SetActionImageIndex(&action, 6);
    SetActionEnabled(&action, false);
    EXPECT_FALSE(action.isEnabled());
    EXPECT_EQ(ActionImageIndex(&action), 7);
    EXPECT_EQ(action.icon().pixmap(16, 16).toImage(), icons.ilCommon[7].toImage());
    // Disabling twice must leave the index at 7 and not step on to 8.
    SetActionEnabled(&action, false);
    EXPECT_EQ(ActionImageIndex(&action), 7);
    SetActionEnabled(&action, true);
    EXPECT_TRUE(action.isEnabled());
    EXPECT_EQ(ActionImageIndex(&action), 6);
    // If both pictures of the pair were equal, the pixmap comparison above would prove nothing.
    EXPECT_NE(icons.ilCommon[6].toImage(), icons.ilCommon[7].toImage());
    QAction plain(nullptr);
    // An action without an image index keeps -1 and gets no icon; only its enabled state changes.
    SetActionEnabled(&plain, false);
    EXPECT_EQ(ActionImageIndex(&plain), -1);
    EXPECT_TRUE(plain.icon().isNull());
    dmIcon = nullptr;
}

TEST(MainWindow, CloseActiveFitsAndSeriesFollowTheSurvey) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmMain* main = run.main;
    ASSERT_NE(KezSurvey, nullptr);
    // Writes a small frame into the folder named after the series and adds it to the survey. The
    // folder decides the series, so frames with the same folder end up together.
    auto frame = [&](const std::string& series, const std::string& name) {
        fs::create_directories(f.Base() + series);
        orvextest::SynthFrame s;
        s.width = 16;
        s.height = 12;
        s.RemoveKey("DATE-OBS");
        const std::string path = f.Base() + series + "/" + name;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and can't be
        // used in a lambda that returns a pointer.
        EXPECT_EQ(orvextest::WriteSyntheticFrame(path, s), 0);
        return KezSurvey->AddFits(path);
    };
    TKezFits* a = frame("s1", "step1.fits");
    TKezFits* b = frame("s1", "step2.fits");
    TKezFits* c = frame("s1", "step3.fits");
    // Adding frames does not activate one, so the commands stay disabled until SetActive.
    EXPECT_FALSE(main->anFitsActiveDel->isEnabled());
    b->SetActive(true);
    EXPECT_TRUE(main->anFitsActiveDel->isEnabled());
    EXPECT_TRUE(main->anZoneActiveDel->isEnabled());
    // The frame after the closed one shows next; after the last one, the one before it.
    main->anFitsActiveDel->trigger();
    // With a, b and c loaded and b closed, c follows it. Once c is closed nothing follows, so the
    // choice falls back to a.
    EXPECT_EQ(KezSurvey->GetActiveFits(), c);
    main->anFitsActiveDel->trigger();
    EXPECT_EQ(KezSurvey->GetActiveFits(), a);
    // The last frame closes its series.
    main->anFitsActiveDel->trigger();
    EXPECT_EQ(KezSurvey->ZoneCount(), 0);
    EXPECT_FALSE(main->anFitsActiveDel->isEnabled());
    EXPECT_FALSE(main->anZoneActiveDel->isEnabled());
    TKezFits* s2 = frame("s2", "raw1.fits");
    TKezFits* d = frame("s3", "raw1.fits");
    d->SetActive(true);
    {
        // The series closed: the first frame of the series now at its place is offered
        // (the first series when it was the last).
        viewertest::DialogScript answers;
        // No leaves the offered frame inactive, as the null active frame below shows.
        answers.Answer(mrNo);
        main->anZoneActiveDel->trigger();
        // The series are s2 and s3. Closing s3 leaves nothing at its place, so the offer wraps to
        // the first series, s2.
        EXPECT_EQ(answers.Texts(), std::vector<std::string>{"Series closed:\n" + f.Base() + "s3/\n\n" +
                                                            "Activation of Fits file:\n" + f.Base() +
                                                            "s2/raw1.fits"});
        EXPECT_TRUE(answers.unexpected.empty());
    }
    EXPECT_EQ(KezSurvey->ZoneCount(), 1);
    EXPECT_EQ(KezSurvey->GetZone(0)->GetFolder(), f.Base() + "s2/");
    EXPECT_EQ(KezSurvey->GetActiveFits(), nullptr);
    EXPECT_FALSE(main->anZoneActiveDel->isEnabled());
    {
        // The only frame of the last of two series: the first frame of the series before it,
        // activated on Yes and reported.
        TKezFits* e = frame("s4", "step1.fits");
        e->SetActive(true);
        viewertest::DialogScript answers;
        // Two dialogs come in turn: Yes accepts the activation, and OK dismisses the report that
        // it is complete.
        answers.Answer(mrYes).Answer(mrOk);
        main->anFitsActiveDel->trigger();
        EXPECT_EQ(answers.Texts(),
                  (std::vector<std::string>{"Fits file closed:\n" + f.Base() + "s4/step1.fits\n\n" +
                                                "Activation of Fits file:\n" + f.Base() + "s2/raw1.fits",
                                            "Activation of Fits file is complete:\n" + f.Base() + "s2/raw1.fits"}));
        EXPECT_TRUE(answers.unexpected.empty());
        // The offer was more than text: the frame named in it is now the active one.
        EXPECT_EQ(KezSurvey->GetActiveFits(), s2);
    }
    {
        // A script without answers: with the only series closed there is no frame left to offer,
        // so no dialog may appear.
        viewertest::DialogScript answers;
        main->anZoneActiveDel->trigger();
        EXPECT_TRUE(answers.unexpected.empty());
    }
    EXPECT_EQ(KezSurvey->ZoneCount(), 0);
    // Added but not activated, so the survey has a series while nothing is active.
    frame("s2", "raw1.fits");
    // Nothing to close: nothing happens.
    main->anZoneActiveDel->trigger();
    // Calls the handler directly, so its own check for a missing active frame is tested without
    // the action in between.
    main->anFitsActiveDelExecute();
    EXPECT_EQ(KezSurvey->ZoneCount(), 1);
}

}  // namespace
