// The seven global objects: made in order, freed in reverse, and a start that cannot go
// on shown in an error dialog.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTextEdit>
#include <QtTest/QTest>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "ModalDriver.h"
#include "ViewerQtApp.h"
#include "ViewerTestEnv.h"
#include "uKezGlobals.h"
#include "uKezLanguage.h"
#include "uKezObjects.h"
#include "uKezProfile.h"
#include "uKezSurvey.h"
#include "uReduManager.h"
#include "ufmMessageDlg.h"
#include "ufrFrameDock.h"
#include "ufrProgress.h"

namespace fs = std::filesystem;

namespace {

// The run folder and the ini file are named after the running program, so the tests read its name
// from the system instead of fixing it. readlink writes no terminating zero, hence the string is
// built from the returned length; a failure gives an empty name.
std::string ProgramName() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return fs::path(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0)).stem().string();
}

// True as long as at least one of the seven pointers is set.
bool AnyGlobal() {
    return KezProfile || KezLanguage || KezDockLinker || KezProgressLinker || KezSurvey || KezObjects || ReduManager;
}

TEST(Globals, MadeInOrderFreedInReverse) {
    viewertest::EnsureQtApp();
    viewertest::ViewerFolders f;
    std::vector<std::string> events;
    // The observer gets "+" and the class name for an object made, "-" and the name for one freed.
    // It runs during CreateGlobalObjects, so it can check which globals are already set.
    SetGlobalObjectsObserver([&](const std::string& e) {
        // Each object finds the ones before it.
        if (e == "+TKezLanguage") {
            EXPECT_NE(KezProfile, nullptr);
        }
        if (e == "+TKezObjects") {
            EXPECT_NE(KezSurvey, nullptr);
        }
        events.push_back(e);
    });
    ASSERT_TRUE(CreateGlobalObjects());
    EXPECT_TRUE(KezProfile && KezLanguage && KezDockLinker && KezProgressLinker && KezSurvey && KezObjects && ReduManager);
    // A copy, because the profile is gone when the folder is looked for again below.
    const std::string runFolder = KezProfile->TempDir;
    // The temporary folder is new for this test, so the run gets the first number.
    EXPECT_EQ(runFolder, f.Tmp() + ProgramName() + "/00001/");
    EXPECT_TRUE(fs::is_directory(runFolder));
    EXPECT_EQ(KezLanguage->GetLanguage(), "en");
    FreeGlobalObjects();
    // Cleared only after the objects are freed, so that the "-" events are recorded, and before
    // the local events goes out of scope.
    SetGlobalObjectsObserver(nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"+TKezProfile", "+TKezLanguage", "+TKezDockLinker",
                                                "+TKezProgressLinker", "+TKezSurvey", "+TKezObjects", "+TReduManager",
                                                "-TReduManager", "-TKezObjects", "-TKezSurvey", "-TKezProgressLinker",
                                                "-TKezDockLinker", "-TKezLanguage", "-TKezProfile"}));
    EXPECT_FALSE(AnyGlobal());
    // The profile, freed last, took its run folder with it and wrote its flags.
    EXPECT_FALSE(fs::exists(runFolder));
    viewertest::ExpectProfileFlags(orvextest::ReadAll(f.Cfg() + ProgramName() + "/" + ProgramName() + ".ini"), "1",
                                   "1", "0");
}

TEST(Globals, UnusableTemporaryFolderShowsTheErrorDialog) {
    viewertest::EnsureQtApp();
    viewertest::ViewerFolders f;
    // A plain file stands where a folder is expected, so no folder can be made beneath it,
    // whatever rights the test runs with.
    orvextest::WriteAll(f.Base() + "afile", "");
    f.env.Set("TMPDIR", f.Base() + "afile");
    std::vector<std::string> events;
    SetGlobalObjectsObserver([&](const std::string& e) { events.push_back(e); });
    QString title, text;
    // Starts at a value no dialog can give, so a dialog that did not appear fails the check.
    int buttons = -1;
    // Registered beforehand because CreateGlobalObjects does not return while its dialog is open.
    // The click on the first button closes it.
    viewertest::WhenModal([&](QWidget* w) {
        auto* dlg = qobject_cast<TfmMessageDlg*>(w);
        ASSERT_NE(dlg, nullptr);
        title = dlg->windowTitle();
        text = dlg->Memo1->toPlainText();
        buttons = static_cast<int>(dlg->Buttons().size());
        QTest::mouseClick(dlg->Buttons().front(), Qt::LeftButton);
    });
    EXPECT_FALSE(CreateGlobalObjects());
    SetGlobalObjectsObserver(nullptr);
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(text.startsWith("Unable to create app temporary directory:\n" +
                                QString::fromStdString(f.Base() + "afile/" + ProgramName() + "/")))
        << text.toStdString();
    // The start failed before the first object was reported as made, so there is no "-" event
    // either.
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(AnyGlobal());
}

}  // namespace
