// Commands that save the changed object lists before they close something: when the save
// fails (here a folder stands where the list file was, which no write replaces, not even
// root's), the list stays changed, the viewer says so and the command stops.
#include <gtest/gtest.h>

#include <QTableWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "DialogScript.h"
#include "MainWindowRun.h"
#include "SeriesFrames.h"
#include "ViewerTestEnv.h"
#include "uKezObjects.h"
#include "uKezSurvey.h"
#include "ufmMain.h"
#include "ufmManagerSurvey.h"
#include "ufmMessageDlg.h"
#include "TempDir.h"
#include "vastrel/formats/ObjectList.h"

namespace fs = std::filesystem;

namespace {

using viewertest::DialogScript;
using viewertest::MainWindowRun;
using viewertest::ViewerFolders;

// The message for a failed save. Two checks compare it with the whole text of a window, so added
// words would fail them.
const char* const kWereChanged = "Data of the objects of the active series were changed";

// A shown series whose MPC list has an unsaved change and can no longer be written.
struct ChangedSeries {
    // Needs a started viewer, as it works on the global survey and object lists; make it after
    // MainWindowRun. The order inside matters: the list file must exist before the frame is
    // activated, and be blocked only after it was opened and changed.
    explicit ChangedSeries(const ViewerFolders& f) {
        folder = f.Base() + "night/";
        list = folder + TKezObjects::AsteroidMpcFile;
        fs::create_directories(folder + "vastrel/data");
        // One object row, numbered 1, whose last value is 1. Hiding that object below turns the
        // last value into 0, which the saved file is later searched for.
        orvextest::WriteAll(list, "v2\n" + vastrelUtils::getHeadMPC() +
                                      "\n1\t1\t2024-05-06\t21:30:00.000\t2019 AB\t150\t30\t18.2\t0\t1\n---\n");
        TKezFits* fits = KezSurvey->AddFits(viewertest::WriteFrame(folder, "step001.fits", viewertest::At(0)));
        fits->SetActive(true);
        // EXPECT and not ASSERT here: ASSERT returns from the function, which GoogleTest does not
        // allow in a constructor.
        EXPECT_EQ(KezObjects->AsteroidMpc->State, lsOpen);
        KezObjects->AsteroidMpc->SetDraw({1}, false);
        EXPECT_TRUE(KezObjects->Modified());
        fs::remove(list);
        fs::create_directory(list);
    }
    // Lets the next save through.
    void Free() { fs::remove_all(list); }

    // The path in list names a folder until Free() is called, and a file again once a save has
    // gone through.
    std::string folder, list;
};

bool Contains(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

TEST(ObjectSave, ClosingASeriesInTheSurveyManagerStopsWhenTheSaveFails) {
    ViewerFolders f;
    MainWindowRun run(f);
    ChangedSeries s(f);
    TfmManagerSurvey* m = fmManagerSurvey;
    m->StringGrid1->selectRow(0);
    {
        DialogScript script;
        // Yes asks for the save, Ok closes the message that it failed.
        script.Answer(mrYes).Answer(mrOk);
        m->anZoneDelExecute();
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(script.unexpected.empty());
        // Exactly two windows: after the failure nothing more is asked and the command goes no
        // further.
        ASSERT_EQ(script.seen.size(), 2u);
        EXPECT_NE(script.seen[0].text.find("Save changes objects a active series?"), std::string::npos);
        EXPECT_EQ(script.seen[1].text, kWereChanged);
    }
    EXPECT_EQ(KezSurvey->ZoneCount(), 1) << "the series stays open";
    EXPECT_TRUE(KezObjects->Modified());
    // With the way free, Yes saves and the series closes.
    s.Free();
    {
        DialogScript script;
        script.Answer(mrYes);
        m->anZoneDelExecute();
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
    }
    EXPECT_EQ(KezSurvey->ZoneCount(), 0);
    // The row that ended in 1 now ends in 0 before the closing line, so the hidden object reached
    // the file.
    EXPECT_NE(orvextest::ReadAll(s.list).find("\t0\n---\n"), std::string::npos) << "saved with the change";
}

TEST(ObjectSave, TheMainWindowsCloseSeriesAndExitStopWhenTheSaveFails) {
    ViewerFolders f;
    MainWindowRun run(f);
    ChangedSeries s(f);
    TfmMain* main = run.main;
    {
        DialogScript script;
        script.Answer(mrYes).Answer(mrOk);
        // The same failure through the main window's own command, which must also leave the series
        // open.
        main->anZoneActiveDelExecute();
        EXPECT_TRUE(script.unexpected.empty());
        EXPECT_TRUE(Contains(script.Texts(), kWereChanged));
    }
    EXPECT_EQ(KezSurvey->ZoneCount(), 1);
    {
        DialogScript script;
        script.Answer(mrYes).Answer(mrOk);
        // close() returns false when the window refuses to close, so the failed save must hold up
        // the exit as well.
        EXPECT_FALSE(main->close());
        EXPECT_TRUE(script.unexpected.empty());
        ASSERT_EQ(script.seen.size(), 2u);
        // Leaving the program asks its own question, but a failed save gives the same message as
        // closing a series.
        EXPECT_EQ(script.seen[0].text, "Exit\n\nSave the made changes?");
        EXPECT_EQ(script.seen[1].text, kWereChanged);
    }
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(KezObjects->Modified());
    s.Free();
    {
        DialogScript script;
        // One answer is enough now: with the path free, the save succeeds and no message follows.
        script.Answer(mrYes);
        EXPECT_TRUE(main->close());
        EXPECT_TRUE(script.unexpected.empty());
    }
    EXPECT_FALSE(main->isVisible());
}

}  // namespace
