// Every window and dialog of the project manager on a 1280 x 800 screen with a window
// manager: the main window signed out with its sign-in failure shown, signed in with a
// project page of several series, the new project window, the series and raw-source
// details and the task file editor. Each lies whole on the screen and nothing in it is
// too small for what it shows.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "../../projectmanager/tests/gui/GuiTest.h"
#include "../../projectmanager/tests/workers/DownloadRows.h"
#include "WindowFit.h"
#include "ufmMain.h"
#include "ufmNewProject.h"
#include "ufmProject.h"
#include "ufmProjectDetails.h"
#include "ufmRawSourcesDetails.h"
#include "ufmTaskFileEditor.h"

using namespace wul;
using guitest::Spin;
using windowfit::Joined;

namespace {

// Shows a window, waits until the window manager has framed it, and checks it.
void CheckWindow(QWidget* window, const std::string& name) {
    SCOPED_TRACE(name);
    windowfit::ShowDialog(window);
    EXPECT_EQ(Joined(windowfit::WindowProblems(window)), "");
}

TEST(EveryWindow, ProjectManagerWindowsAndDialogs) {
    guitest::App();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1280, 800));
    windowfit::WindowManager wm;
    ASSERT_TRUE(wm.Managing());
    guitest::Dialogs dialogs;
    pmtest::WorkerSetup setup;
    const std::string db = pmtest::WorkerSetup::DatabaseFile();
    pmtest::AddFinishedSeries(db, 9, "north field", {9001, 9002});
    pmtest::ExecSql(db, "insert into series values (11, 'cloudy night', 3, 'the frames of this series could not be "
                        "matched to the catalogue', " + std::to_string(pmtest::kRawAConfId) +
                        ", null, null, null, null)");

    TfmMain window;
    {
        // Signed out, with the failure of a sign-in without an address.
        const QString address = window.edtServerAddress->text();
        window.edtServerAddress->clear();
        CheckWindow(&window, "the main window signed out");
        window.sbtnSigninClick();
        ASSERT_TRUE(Spin([&] { return !window.Busy(); }));
        ASSERT_TRUE(window.lblCredentials->isVisible());
        windowfit::Settle();
        EXPECT_EQ(Joined(windowfit::WindowProblems(&window)), "") << "with the sign-in failure";
        window.edtServerAddress->setText(address);
    }
    window.sbtnSigninClick();
    ASSERT_TRUE(Spin([&] { return window.SignedIn && !window.Busy(); }));
    ASSERT_NE(window.OpenProjectPage(pmtest::kProjectId, lpsOpen), nullptr);
    windowfit::Settle(1000);
    EXPECT_EQ(Joined(windowfit::WindowProblems(&window)), "") << "signed in, with a project page";

    {
        TfmNewProject form(&window);
        CheckWindow(&form, "new project");
    }
    {
        TfmProjectDetails form(pmtest::kProjectId, 9, &window);
        CheckWindow(&form, "series details");
    }
    {
        TfmRawSourcesDetails form(pmtest::kProjectId, &window);
        CheckWindow(&form, "raw sources");
    }
    {
        TfmTaskFileEditor form("task one.xml",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PhotometryTask>\n  <Value>1</Value>\n"
                               "</PhotometryTask>\n",
                               &window);
        CheckWindow(&form, "task file editor");
    }
    window.CloseBySession();
    ASSERT_TRUE(Spin([&] { return !window.isVisible(); }));
}

}  // namespace
