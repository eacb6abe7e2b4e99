// The Profile window and the about box in a started main window, offscreen: modal place,
// language, developer mode, saving switches, the ini file line, the pages, and the about
// box's lines, width and link. The desktop's opener is a fake "xdg-open" first on PATH.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "DockTestEnv.h"
#include "MainWindowRun.h"
#include "ModalDriver.h"
#include "ViewerTestEnv.h"
#include "uKezGlobals.h"
#include "uKezObjects.h"
#include "uKezProfile.h"
#include "ufmAbout.h"
#include "ufmManagerSurvey.h"
#include "ufmMessageDlg.h"
#include "ufmProfile.h"
#include "ufrFrameDock.h"

namespace fs = std::filesystem;

namespace {

using orvextest::ReadAll;
using viewertest::MainWindowRun;
using viewertest::PumpUntil;
using viewertest::ViewerFolders;

// A fake opener that writes its arguments to a file.
struct FakeOpener {
    // Must exist before the command that opens something, and stay alive until the result has been
    // read.
    FakeOpener() {
        record = bin.dir.file("opened");
        // Writes one argument per line, so a result with a single line also proves that a single
        // argument was passed. The text goes to a .tmp file and is then renamed, so that Wait()
        // cannot find a half-written record.
        bin.Add("xdg-open", "printf '%s\\n' \"$@\" > " + record + ".tmp\nmv " + record + ".tmp " + record + "\n");
    }
    std::string Wait() {
        // The opener is a separate process, so its record appears some time after the call.
        // Waiting for the file ends early on success and gives up at the limit.
        PumpUntil([&] { return fs::exists(record); }, 10000);
        return ReadAll(record);
    }
    viewertest::FakeBin bin;
    std::string record;
};

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

TEST(Profile, ModalSixHundredByFourHundredInTheMiddleAtFirst) {
    ViewerFolders f;
    MainWindowRun run(f);
    TfmMain* main = run.main;
    // The call returns while the window is still up. Modal here means disabled neighbours and a
    // replaced menu, not a nested event loop, so the checks can simply follow.
    main->anProfile->trigger();
    TfrFrameDock* frame = fmProfile->DockFrame;
    const int w = main->DockArea->width(), h = main->DockArea->height();
    EXPECT_TRUE(frame->IsShowing());
    // Centred by halving the free space: in an area of 1000 by 700 the window would start at 200,
    // 150.
    EXPECT_EQ(frame->Bounds(), TDockRect::Bounds((w - 600) / 2, (h - 400) / 2, 600, 400));
    EXPECT_TRUE(fmProfile->Modal);
    EXPECT_EQ(KezDockLinker->ActiveFrame, frame);
    EXPECT_TRUE(frame->isEnabled());
    // The other tool windows are greyed while the modal one is up, and the real menu gives way to
    // the fake one.
    EXPECT_FALSE(fmManagerSurvey->DockFrame->isEnabled());
    EXPECT_EQ(main->CurrentMenu(), main->MainMenuFake);
    EXPECT_EQ(frame->Panel1->text(), "Profile");
    EXPECT_EQ(fmProfile->TreeView1->topLevelItem(0)->text(0), "Configuration");
    EXPECT_EQ(fmProfile->Notebook1->currentWidget(), fmProfile->PageConfig);
    EXPECT_TRUE(fmProfile->cbAppSaveWindows->isChecked());
    EXPECT_EQ(fmProfile->cmbLanguage->currentText(), "en");
    EXPECT_EQ(fmProfile->lbFileName->text().toStdString(), "File name profile: " + f.Ini());
    EXPECT_FALSE(fmProfile->lbFileName->isEnabled());
    // A fake menu item brings the window forward instead of opening a menu.
    fmManagerSurvey->DockFrame->raise();
    main->MainMenuFake->actions()[0]->trigger();
    // The survey manager was raised first, so the profile can only be on top here because the fake
    // menu item raised it.
    EXPECT_EQ(TfmFormDock::TopForm(fmProfile, fmManagerSurvey), fmProfile);
    fmProfile->HideDock();
    // Hiding the window ends the modal state and puts the real menu back.
    EXPECT_EQ(main->CurrentMenu(), main->MainMenu1);
}

TEST(Profile, RussianRefreshesEveryWindow) {
    ViewerFolders f;
    // Installed before the viewer starts, so that the language files are in place at startup.
    f.InstallRussian();
    MainWindowRun run(f);
    TfmMain* main = run.main;
    fmProfile->ShowDock();
    fmProfile->cmbLanguage->setCurrentIndex(fmProfile->cmbLanguage->findText("ru"));
    // Setting the index from code is not a choice by the user and does not raise Qt's activated
    // signal, so the test calls the handler itself.
    fmProfile->cmbLanguageSelect();
    EXPECT_EQ(KezLanguage->GetLanguage(), "ru");
    EXPECT_EQ(fmProfile->cmbLanguage->currentText(), "ru");
    // The rs... strings are variables that a language change rewrites, so a label is compared with
    // the current value. The check after it makes sure that value is no longer the English one, or
    // the comparison would prove little.
    EXPECT_EQ(fmProfile->TreeView1->topLevelItem(1)->text(0).toStdString(), rsfmprofileitemlanguage);
    EXPECT_NE(rsfmprofileitemlanguage, "Language");
    for (TfmFormDock* form : main->ToolForms()) {
        SCOPED_TRACE(form->Name());
        EXPECT_EQ(form->DockFrame->Panel1->text(), form->windowTitle());
        EXPECT_EQ(form->DockFrame->SpeedButton1->toolTip().toStdString(), rswinclose);
    }
    EXPECT_EQ(fmManagerSurvey->DockFrame->Panel1->text().toStdString(), "Менеджер обзора");
    EXPECT_EQ(main->miFile->title().toStdString(), rsfmmainmifile);
    // The fake menu carries titles of its own, which must be translated along with the real ones.
    EXPECT_EQ(main->MainMenuFake->actions()[0]->text().toStdString(), rsfmmainmifile);
    EXPECT_NE(rsfmmainmifile, "File");
    // Back to English.
    fmProfile->cmbLanguage->setCurrentIndex(fmProfile->cmbLanguage->findText("en"));
    fmProfile->cmbLanguageSelect();
    EXPECT_EQ(fmManagerSurvey->DockFrame->Panel1->text(), "Manager of Survey");
    fmProfile->HideDock();
}

TEST(Profile, AnUnloadableLanguageLeavesTheBoxAtTheLanguageSet) {
    ViewerFolders f;
    MainWindowRun run(f);
    // No Russian files were installed in this test, so the change must fail and the box go back to
    // the language still in use.
    fmProfile->cmbLanguage->setCurrentIndex(fmProfile->cmbLanguage->findText("ru"));
    fmProfile->cmbLanguageSelect();
    EXPECT_EQ(KezLanguage->GetLanguage(), "en");
    EXPECT_EQ(fmProfile->cmbLanguage->currentText(), "en");
}

TEST(Profile, DeveloperModeWarnsOncePerChange) {
    ViewerFolders f;
    MainWindowRun run(f);
    std::vector<std::string> warnings;
    // Switches the mode and records the warning if one comes. The driver is set before the change,
    // because the box opens as a result of it.
    const auto toggle = [&](bool on) {
        viewertest::WhenModal(
            [&](QWidget* w) {
                if (auto* dlg = qobject_cast<TfmMessageDlg*>(w)) {
                    warnings.push_back(dlg->Memo1->toPlainText().toStdString());
                    dlg->done(mrOk);
                }
            },
            400);
        fmProfile->cbDevMode->setChecked(on);
        // Waits slightly longer than the 400 given to WhenModal, so that a change without a
        // warning does not leave a driver waiting into the next one.
        PumpUntil([] { return false; }, 450);
    };
    fmProfile->ShowDock();
    toggle(true);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "For changes to take effect, you must restart your application");
    // Only switching on warns: the count goes 1, 1, 2 over on, off, on.
    toggle(false);
    EXPECT_EQ(warnings.size(), 1u);
    toggle(true);
    EXPECT_EQ(warnings.size(), 2u);
    // The profile takes the mode when the settings are saved, for the next start.
    EXPECT_FALSE(KezProfile->DevMode);
    fmProfile->HideDock();
    // Ending the run writes the settings, so the ini file can be read only after this.
    run.End();
    viewertest::ExpectProfileFlags(ReadAll(f.Ini()), "1", "1", "1");
}

TEST(Profile, WithoutSavingWindowPositionsNoWindowKeyIsWritten) {
    ViewerFolders f;
    {
        MainWindowRun run(f);
        fmProfile->ShowDock();
        fmProfile->cbAppSaveWindows->setChecked(false);
        fmProfile->cbAppSaveParameters->setChecked(false);
        // These two switches reach the profile at once, unlike the developer mode, which waits for
        // the saving of the settings.
        EXPECT_FALSE(KezProfile->AppSaveWindows);
        EXPECT_FALSE(KezProfile->AppSaveParameters);
        fmProfile->HideDock();
    }
    // The block above ended the first run, so the file is complete. The switches themselves are
    // still written; otherwise the choice not to save would be lost at the next start.
    const std::string ini = ReadAll(f.Ini());
    viewertest::ExpectProfileFlags(ini, "0", "0", "0");
    for (const char* key : {"Left=", "Showing=", "Anchors=", "WindowState=", "ClientWidth=", "Order=",
                            "SplitterPosition=", "TreeViewSelected="})
        EXPECT_EQ(ini.find(key), std::string::npos) << key << "\n" << ini;
    // At the next start the window comes to the middle again.
    MainWindowRun run(f);
    const int w = run.main->DockArea->width(), h = run.main->DockArea->height();
    EXPECT_FALSE(fmProfile->cbAppSaveWindows->isChecked());
    EXPECT_EQ(fmProfile->DockFrame->Bounds(), TDockRect::Bounds((w - 600) / 2, (h - 400) / 2, 600, 400));
}

TEST(Profile, StoredPlaceAndPageComeBack) {
    struct Case {
        int stored, page;
    };
    // A stored page outside 0 to 2 falls back to the first one: both 3 and -1 give 0. Each case
    // gets its own folders and its own start.
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.stored);
        ViewerFolders f;
        fs::create_directories(f.Cfg() + "peerlux");
        orvextest::WriteAll(f.Ini(), "[fmProfile]\nLeft=20\nTop=30\nRight=520\nBottom=430\nShowing=0\n"
                                     "SplitterPosition=180\nTreeViewSelected=" + std::to_string(c.stored) + "\n");
        MainWindowRun run(f);
        // The four stored values are edges, not sizes: 20 to 520 and 30 to 430 make a window of
        // 500 by 400.
        EXPECT_EQ(fmProfile->DockFrame->Bounds(), (TDockRect{20, 30, 520, 430}));
        EXPECT_EQ(fmProfile->TreeView1->indexOfTopLevelItem(fmProfile->TreeView1->currentItem()), c.page);
        EXPECT_EQ(fmProfile->Notebook1->currentIndex(), c.page);
        run.End();
        const std::string ini = ReadAll(f.Ini());
        // What is written back is the page really shown, so a stored 3 is replaced by 0.
        EXPECT_NE(ini.find("TreeViewSelected=" + std::to_string(c.page)), std::string::npos) << ini;
    }
}

// The order matters: the test of the objects page uses the same index for these boxes, for its
// lists and for its expected flags. The pointers belong to the current profile window, so fetch
// them again after each start.
std::vector<QCheckBox*> AutoDataOpenBoxes() {
    return {fmProfile->cbAsteroidQvtAutoDataOpen, fmProfile->cbAsteroidMpcAutoDataOpen,
            fmProfile->cbSatelliteQvtAutoDataOpen, fmProfile->cbSatelliteCatAutoDataOpen,
            fmProfile->cbStarVsxAutoDataOpen};
}

void ShowObjectsPage() {
    fmProfile->ShowDock();
    fmProfile->TreeView1->setCurrentItem(fmProfile->TreeView1->topLevelItem(2));
    // A failed ASSERT in this helper returns to the caller, which goes on with its own checks.
    ASSERT_EQ(fmProfile->Notebook1->currentWidget(), fmProfile->PageObjects);
}

TEST(Profile, ObjectsPageShowsTheListsOfTheModeAndSwitchesTheirAutomaticOpening) {
    struct Case {
        const char* type;
        // One flag per box, in the order of AutoDataOpenBoxes().
        std::vector<bool> shown;
        const char* modeText;
    };
    const Case cases[] = {{"FULL", {true, true, true, true, true}, "all objects (full)"},
                          {"SAT", {false, false, true, true, false}, "satellites (sat)"},
                          {"AS", {true, true, false, false, false}, "asteroids (as)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ViewerFolders f;
        // The application class is read at startup, so the profile must be written before the run
        // begins.
        f.WriteProfile(std::string("<?xml version=\"1.0\"?>\n<root><Type>") + c.type + "</Type></root>\n");
        MainWindowRun run(f);
        ASSERT_TRUE(KezObjects->EngineReady());
        ShowObjectsPage();
        EXPECT_TRUE(fmProfile->PageObjects->isEnabled());
        EXPECT_EQ(fmProfile->lbAppMode->text().toStdString(), std::string("application class: ") + c.modeText);
        const std::vector<QCheckBox*> boxes = AutoDataOpenBoxes();
        const std::vector<TKezObjectList*> lists = {KezObjects->AsteroidQvt, KezObjects->AsteroidMpc,
                                                    KezObjects->SatelliteQvt, KezObjects->SatelliteCat,
                                                    KezObjects->StarVsx};
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            SCOPED_TRACE(boxes[i]->text().toStdString());
            EXPECT_EQ(!boxes[i]->isHidden(), c.shown[i]);
            // A list outside the application class is not created and its pointer is null. The
            // continue below keeps the later steps from using it.
            EXPECT_EQ(lists[i] != nullptr, c.shown[i]);
            if (!c.shown[i]) continue;
            EXPECT_TRUE(boxes[i]->isEnabled());
            EXPECT_EQ(boxes[i]->checkState(), Qt::Checked);
            // A click switches the list's automatic opening, and back.
            QTest::mouseClick(boxes[i], Qt::LeftButton, {}, QPoint(6, boxes[i]->height() / 2));
            EXPECT_FALSE(lists[i]->AutoDataOpen);
            boxes[i]->setChecked(true);
            EXPECT_TRUE(lists[i]->AutoDataOpen);
        }
        // The page shows what the lists hold each time it comes up.
        for (TKezObjectList* list : KezObjects->Lists()) list->AutoDataOpen = false;
        // Choosing the item that is already current would change nothing. The way over the first
        // page makes the objects page come up anew and read the lists again.
        fmProfile->TreeView1->setCurrentItem(fmProfile->TreeView1->topLevelItem(0));
        fmProfile->TreeView1->setCurrentItem(fmProfile->TreeView1->topLevelItem(2));
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (c.shown[i]) {
                EXPECT_EQ(boxes[i]->checkState(), Qt::Unchecked) << i;
            }
        }
        fmProfile->HideDock();
    }
}

TEST(Profile, ObjectsPageIsGreyedWhenTheEngineIsNotReady) {
    ViewerFolders f;
    // The object lists start with their run folder out of reach: no database can be made.
    std::string runFolder;
    // The observer hears of the global objects as they are made. The folder is swapped once the
    // survey exists and put back once the object lists exist, so only what starts in between meets
    // the missing folder.
    SetGlobalObjectsObserver([&](const std::string& e) {
        if (e == "+TKezSurvey") {
            runFolder = KezProfile->TempDir;
            KezProfile->TempDir = f.Base() + "gone/";
        } else if (e == "+TKezObjects") {
            KezProfile->TempDir = runFolder;
        }
    });
    MainWindowRun run(f);
    // The observer refers to local variables of this test and must not outlive them.
    SetGlobalObjectsObserver(nullptr);
    ASSERT_FALSE(KezObjects->EngineReady());
    // rfind with position 0 finds the text only at the very beginning, so this is a test for a
    // prefix and allows any details after it.
    EXPECT_EQ(KezObjects->EngineError().rfind("Class name: EKezSqlError\r\nMessage: TKezDataBase.Connect: ", 0), 0u)
        << KezObjects->EngineError();
    ShowObjectsPage();
    EXPECT_FALSE(fmProfile->PageObjects->isEnabled());
    for (QCheckBox* box : AutoDataOpenBoxes()) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_FALSE(box->isEnabled());
        // With no list behind the box there is no value to show, hence the third state instead of
        // on or off.
        EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
        // Nothing to switch: no list exists.
        box->setCheckState(Qt::Unchecked);
    }
    EXPECT_TRUE(KezObjects->Lists().empty());
    EXPECT_EQ(fmProfile->cbAsteroidQvtAutoDataOpen->text(), "Asteroids - Data of Vastrel");
    fmProfile->HideDock();
}

TEST(Profile, DoubleClickOnTheFileLineOpensTheIniFile) {
    ViewerFolders f;
    // Declared before the run and therefore destroyed after it, so the fake opener is there for
    // the viewer's whole life.
    FakeOpener opener;
    MainWindowRun run(f);
    fmProfile->ShowDock();
    // The label with the file name is disabled, and Qt gives a disabled widget no mouse events, so
    // the double click goes to lbFileNameHood instead.
    QTest::mouseDClick(fmProfile->lbFileNameHood, Qt::LeftButton);
    EXPECT_EQ(opener.Wait(), f.Ini() + "\n");
    fmProfile->HideDock();
}

TEST(About, LinesWidthAndLink) {
    ViewerFolders f;
    f.WriteProfile("<?xml version=\"1.0\"?>\n<root><Type>SAT</Type><Version>2.3.4.5</Version></root>\n");
    FakeOpener opener;
    MainWindowRun run(f);
    {
        TfmAbout about;
        EXPECT_EQ(about.windowTitle(), "About peerlux");
        const std::string text = about.Label1->text().toStdString();
        // The checked beginning fixes the order of the lines and the blank ones between them, with
        // the package version taken from the profile written above.
        EXPECT_EQ(text.rfind("package version: 2.3.4.5\n\napplication version: 1.0.0.0\n\n"
                             "application class: satellites (sat)\n\n",
                             0),
                  0u)
            << text;
        EXPECT_EQ(Count(text, "developer mode"), 0);
        EXPECT_NE(text.find(KezProfile->AppInfo.LegalCopyright + "\n" + KezProfile->AppInfo.LegalTrademarks),
                  std::string::npos);
        // The closing line has 36 characters, so this checks that nothing follows it. The number
        // must change with the text.
        EXPECT_EQ(text.substr(text.size() - 36), "peerlux is part of the orvex package");
        EXPECT_GE(about.width(), 360);
        EXPECT_LE(about.width(), 720);
        EXPECT_EQ(about.Label2->text().toStdString(), kAppWebSite);
        about.Label2Click();
        EXPECT_EQ(opener.Wait(), std::string(kAppWebSite) + "\n");
    }
    // Set directly on the profile. A new box is built afterwards, since the text was already put
    // together in the first one.
    KezProfile->DevMode = true;
    {
        TfmAbout about;
        const std::string text = about.Label1->text().toStdString();
        EXPECT_NE(text.find("application class: satellites (sat)\ndeveloper mode\n\n"), std::string::npos) << text;
    }
    // The comment line decides the width, within the designed width and twice it.
    const std::string comments = rsfmaboutfilecomments;
    // A line of 400 wide letters runs into the upper limit of 720, and the single letter further
    // down into the lower one of 360. A new box is made for each text.
    rsfmaboutfilecomments = std::string(400, 'w');
    EXPECT_EQ(TfmAbout().width(), 720);
    rsfmaboutfilecomments = "p";
    EXPECT_EQ(TfmAbout().width(), 360);
    // The string is global, so the original is put back for whatever runs later in the same
    // process.
    rsfmaboutfilecomments = comments;
}

TEST(About, ShownModallyFromTheMenu) {
    ViewerFolders f;
    MainWindowRun run(f);
    std::string title;
    bool wasShown = false;
    // Set before the action is triggered, because that call returns only after the box is closed.
    // Without the click in here it would keep waiting.
    viewertest::WhenModal([&](QWidget* w) {
        wasShown = ShownAbout() == w;
        title = w->windowTitle().toStdString();
        QTest::mouseClick(static_cast<TfmAbout*>(w)->Button1, Qt::LeftButton);
    });
    run.main->anAbout->trigger();
    EXPECT_TRUE(wasShown);
    EXPECT_EQ(title, "About peerlux");
    // After the box has closed, the pointer to the shown one must be cleared, or it would refer to
    // a window that is gone.
    EXPECT_EQ(ShownAbout(), nullptr);
}

}  // namespace
